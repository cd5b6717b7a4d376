#pragma once

#include "CellMLList.h"
#include "CellMLObject.h"
#include "MathMLEquationBinTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCellMLModel;
class TCellMLComponent;
class TCellMLUnits;
class TCellMLGroup;
class TCellMLConnection;

// One unit reference inside a units definition; Name is the units referred to.
class TCellMLUnit : public TCellMLNamedObject {
  public:
    explicit TCellMLUnit(TCellMLUnits* Units);

    // The power of ten of a prefix name (case-sensitive), 0 when the name is no prefix.
    static int PrefixVal(std::string_view Name);

    bool IsValid() override;
    // True when the units referred to lead back to themselves through their definitions.
    bool CircularUnitDef() const;

    TCellMLUnits* Units;
    std::string Prefix;
    std::string Exponent;
    std::string Multiplier;
    std::string Offset;
};

// One units definition, at model or at component level.
class TCellMLUnits : public TCellMLNamedObject {
  public:
    explicit TCellMLUnits(TCellMLModel* Model);
    explicit TCellMLUnits(TCellMLComponent* Component);

    bool IsValid() override;
    // The definition of a units name as seen from this one (its component's, else the model's).
    TCellMLUnits* FindVisibleUnits(std::string_view UnitsName) const;
    TCellMLModel* OwnerModel() const;

    TCellMLModel* Model = nullptr;
    TCellMLComponent* Component = nullptr;
    bool BaseUnits = false;
    TCellMLList<TCellMLUnit> UnitList;
};

class TCellMLVariable : public TCellMLNamedObject {
  public:
    explicit TCellMLVariable(TCellMLComponent* Component);

    bool IsValid() override;
    bool HasInterface(std::string_view Value) const {
        return PublicInterface == Value || PrivateInterface == Value;
    }

    TCellMLComponent* Component;
    std::string Units;
    std::string InitialValue;
    std::string PublicInterface;
    std::string PrivateInterface;
};

class TCellMLComponent : public TCellMLNamedObject {
  public:
    explicit TCellMLComponent(TCellMLModel* Model);

    bool IsValid() override;

    // The model's count of units of that name plus the component's own definitions of it.
    int NbOfUnits(std::string_view Name) const;
    // 1 for a standard unit, plus the component's own definitions of that name: those that may
    // not share it, since the component's own hide the model-level ones.
    int NbOfOwnUnits(std::string_view Name) const;
    // The component's own definition, else the model-level one, else null.
    TCellMLUnits* FindUnit(std::string_view Name);
    int NbOfVariables(std::string_view Name) const;
    TCellMLVariable* FindVariable(std::string_view Name) { return VariableList.Find(Name); }

    TCellMLModel* Model;
    TCellMLSortedList<TCellMLUnits> UnitsList;
    TCellMLSortedList<TCellMLVariable> VariableList;
    TCellMLList<TMathMLEquation> EquationList;
};

class TCellMLComponentRef : public TCellMLNamedObject {
  public:
    explicit TCellMLComponentRef(TCellMLGroup* Group);
    explicit TCellMLComponentRef(TCellMLComponentRef* ParentRef);

    bool IsValid() override;

    // References of that name in the subtree rooted here, this one included.
    int NbOfComponentRefs(std::string_view Name) const;
    // The model's number of components of that name, reached through the top-level group.
    int NbOfComponents(std::string_view Name) const;
    TCellMLGroup* GetTopOwnerGroup() const;

    TCellMLGroup* Group = nullptr;
    TCellMLComponentRef* ParentRef = nullptr;
    TCellMLList<TCellMLComponentRef> ComponentRefList;
};

class TCellMLGroup : public TCellMLNamedObject {
  public:
    explicit TCellMLGroup(TCellMLModel* Model);

    bool IsValid() override;

    // References of that name anywhere in the group's trees.
    int NbOfComponentRefs(std::string_view Name) const;

    TCellMLModel* Model;
    bool Encapsulation = false;
    bool Containment = false;
    // A relationship of another vocabulary than CellML's (named by an extension attribute).
    bool OtherRelationship = false;
    TCellMLList<TCellMLComponentRef> ComponentRefList;
};

class TCellMLMapVariables : public TCellMLObject {
  public:
    explicit TCellMLMapVariables(TCellMLConnection* Connection);

    bool IsValid() override;

    TCellMLConnection* Connection;
    std::string Variable1;
    std::string Variable2;
};

class TCellMLConnection : public TCellMLObject {
  public:
    explicit TCellMLConnection(TCellMLModel* Model);

    bool IsValid() override;

    TCellMLModel* Model;
    std::string Component1;
    std::string Component2;
    TCellMLList<TCellMLMapVariables> MapVariablesList;
};

// The role a variable plays, in the order in which exporters group their declarations.
enum class TCellMLModelVariableState : uint8_t {
    vsUnknown,
    vsFree,
    vsState,
    vsConstant,
    vsComputed,
    vsMapped,
    vsInitialised
};

// The model-wide record of one variable, built by model analysis.
class TCellMLModelVariable : public TCellMLNamedObject {
  public:
    using TCellMLNamedObject::TCellMLNamedObject;

    std::string ComponentName;
    std::string VariableName;
    TCellMLModelVariableState VarState = TCellMLModelVariableState::vsUnknown;
    std::string MapComponentName;
    std::string MapVariableName;
    std::string Units;
    std::string InitialValue;
    int Index = 0;
    uint8_t AlgebraicMark = 0;
    TMathMLEquationBinTree* AlgebraicEquation = nullptr;
    uint8_t OdeMark = 0;
    TMathMLEquationBinTree* OdeEquation = nullptr;
};

// One equation in computation order, built by model analysis.
class TCellMLModelEquation {
  public:
    std::string ComponentName;
    TMathMLEquationBinTree* Equation = nullptr;
};

// The root of the in-memory CellML model.
class TCellMLModel : public TCellMLNamedObject {
  public:
    explicit TCellMLModel(std::string FileName);

    // Checks the whole model, reports every problem, and analyses a sound model for
    // computation: true when no error was reported.
    bool IsValid() override;

    // The place of a component in the encapsulation hierarchy: its parent, the components it
    // may talk to as siblings, and those it encapsulates (names of existing components only).
    // Defined in CellMLEncapsulation.cpp, for the checks and the analysis alike.
    struct TEncapsulationSets {
        std::string Parent;
        std::vector<std::string> Siblings;
        std::vector<std::string> Encapsulated;
    };
    TEncapsulationSets EncapsulationSets(std::string_view ComponentName);

    // The model variable of a component's variable, followed through mappings to its source.
    TCellMLModelVariable* MapVariable(std::string_view ComponentName,
                                      std::string_view VariableName);
    static int CompareByLine(const TCellMLModelVariable& A, const TCellMLModelVariable& B);
    static int CompareByVarState(const TCellMLModelVariable& A, const TCellMLModelVariable& B);

    static bool IsStandardUnit(std::string_view Name);

    // 1 for a standard unit, plus the number of model-level definitions of that name.
    int NbOfUnits(std::string_view Name) const;
    // The model-level definition of that name; standard units are never found.
    TCellMLUnits* FindUnit(std::string_view Name) { return UnitsList.Find(Name); }
    int NbOfComponents(std::string_view Name) const;
    TCellMLComponent* FindComponent(std::string_view Name) { return ComponentList.Find(Name); }
    int NbOfEncapsulations() const;
    int NbOfContainments(std::string_view Name) const;
    // Depth-first search of the subtree rooted at the reference, the reference itself first.
    static TCellMLComponentRef* FindComponentRef(std::string_view Name, TCellMLComponentRef* Ref);

    std::string FreeVariable;
    std::string FreeVariableUnits;
    TCellMLList<TCellMLUnit>* FreeVariableUnitList = nullptr;
    TCellMLSortedList<TCellMLUnits> UnitsList;
    TCellMLSortedList<TCellMLComponent> ComponentList;
    TCellMLList<TCellMLGroup> GroupList;
    TCellMLList<TCellMLConnection> ConnectionList;
    TCellMLSortedList<TCellMLModelVariable> ModelVariableList;
    TCellMLList<TCellMLModelEquation> ModelEquationList;
    // The equations the analysis adds where connected variables' units differ by a factor or
    // an offset: the receiving variable computed from its source's value, converted. They are
    // the model's computation only: the components' own lists never hold them.
    struct TConversionEquation {
        std::string ComponentName;
        std::unique_ptr<TMathMLEquationBinTree> Tree;
    };
    std::vector<TConversionEquation> ConversionEquations;
    int NbOfStateVariables = 0;
    bool FactorialUsed = false;

  private:
    // The checks of the model and all it holds (CellMLValidation.cpp): every problem reported,
    // true when none is an error.
    bool Check();
    bool CheckFreeVariable();
    // The analysis that prepares a checked model for computation (CellMLAnalysis.cpp).
    bool Analyse();
};

// True for a name that CellML and the text notation both accept: optional leading
// underscores, then an ASCII letter, then letters, digits and underscores; never a keyword.
bool IsCellMLIdentifier(std::string_view Name);
