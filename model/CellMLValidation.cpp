// The checks of a model against the rules of CellML 1.0 and ZYM's own rules for simulation.
// Every failed check adds one message and makes the result false; checking goes on, so that one
// call reports as many problems as possible.

#include "CellMLEncapsulation.h"
#include "CellMLModel.h"
#include "CellMLUnitsAnalysis.h"
#include "CommonModule.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

using K = TMathMLNodeKind;

bool Report(const TCellMLObject& Object, const std::string& Text, TMsgKind Kind = TMsgKind::Error) {
    CommonModule().AddMsg(Kind, Object.FileName, false, Text, -1, Object.LineNb);
    return Kind != TMsgKind::Error;
}

bool ReportAt(const std::string& FileName, int LineNb, const std::string& Text) {
    CommonModule().AddMsg(TMsgKind::Error, FileName, false, Text, -1, LineNb);
    return false;
}

std::string Quoted(std::string_view Name) { return "'" + std::string(Name) + "'"; }

bool IsRealNumber(const std::string& Text) {
    double Value = 0;
    return TCommonModule::StrToCellMLReal(Text, Value);
}

bool IsInteger(const std::string& Text) {
    size_t I = Text.empty() || (Text[0] != '+' && Text[0] != '-') ? 0 : 1;
    if (I == Text.size())
        return false;
    for (; I < Text.size(); ++I)
        if (Text[I] < '0' || Text[I] > '9')
            return false;
    return true;
}

bool IsInterfaceValue(const std::string& Value) {
    return Value == "in" || Value == "out" || Value == "none";
}

// The items of a list as they stand now: checks made inside a loop may sort the list.
template <typename T> std::vector<T*> Snapshot(const TCellMLList<T>& List) {
    std::vector<T*> Result;
    Result.reserve(List.Count());
    for (T* Item : List)
        Result.push_back(Item);
    return Result;
}

template <typename T> bool AllValid(const TCellMLList<T>& List) {
    bool Result = true;
    for (T* Item : Snapshot(List))
        Result = Item->IsValid() && Result;
    return Result;
}

bool Contains(const std::vector<std::string>& Names, std::string_view Name) {
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Model

bool TCellMLModel::Check() {
    bool Result = true;
    if (!IsCellMLIdentifier(Name))
        Result = Report(*this, Name.empty() ? "a name is required for the model"
                                            : Quoted(Name) + " is not a valid name for a model");
    Result = AllValid(UnitsList) && Result;
    Result = AllValid(ComponentList) && Result;
    Result = AllValid(GroupList) && Result;
    Result = AllValid(ConnectionList) && Result;
    if (Result && !FreeVariable.empty())
        Result = CheckFreeVariable();
    return Result;
}

bool TCellMLModel::CheckFreeVariable() {
    TCellMLVariable* Defining = nullptr;
    for (TCellMLComponent* Component : Snapshot(ComponentList)) {
        for (TCellMLVariable* Variable : Snapshot(Component->VariableList))
            if (Variable->Name == FreeVariable && Variable->PublicInterface != "in" &&
                Variable->PrivateInterface != "in") {
                Defining = Variable;
                break;
            }
        if (Defining)
            break;
    }
    if (!Defining)
        return true;

    const std::string& V = FreeVariable;
    bool Result = true;
    TCellMLUnits* Units = Defining->Component->FindUnit(Defining->Units);
    if (Units) {
        if (Units->UnitList.Count() != 1) {
            Result = ReportAt(FileName, Defining->LineNb,
                              "the unit of the free variable " + Quoted(V) +
                                  " must be made of only one base unit");
        } else {
            const TCellMLUnit* Unit = Units->UnitList[0];
            if (Unit->Name != "second")
                Result = ReportAt(Unit->FileName, Defining->LineNb,
                                  "the unit of the free variable " + Quoted(V) +
                                      " must be based on the 'second' unit");
            if (!Unit->Exponent.empty() || !Unit->Multiplier.empty() || !Unit->Offset.empty())
                Result = ReportAt(Unit->FileName, Defining->LineNb,
                                  "the unit of the free variable " + Quoted(V) +
                                      " can only be a factor of the 'second' unit");
        }
    } else if (Defining->Units != "second") {
        Result = ReportAt(FileName, Defining->LineNb,
                          "the unit of the free variable " + Quoted(V) +
                              " must be equivalent to the 'second' unit");
    }
    if (Result) {
        FreeVariableUnits = Defining->Units;
        FreeVariableUnitList = Units ? &Units->UnitList : nullptr;
    }
    for (TCellMLGroup* Group : GroupList) {
        if (!Group->Encapsulation)
            continue;
        const TCellMLComponentRef* Ref = FindInGroup(Group, Defining->Component->Name);
        if (Ref && Ref->ParentRef)
            Result = ReportAt(FileName, LineNb,
                              "the free variable " + Quoted(V) +
                                  " must be defined in a top component, unlike " +
                                  Quoted(Defining->Component->Name));
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Units

TCellMLModel* TCellMLUnits::OwnerModel() const { return Model ? Model : Component->Model; }

TCellMLUnits* TCellMLUnits::FindVisibleUnits(std::string_view UnitsName) const {
    return Component ? Component->FindUnit(UnitsName) : Model->FindUnit(UnitsName);
}

bool TCellMLUnits::IsValid() {
    bool Result = true;
    if (IsCellMLIdentifier(Name)) {
        // A component's definition hides a model-level one of the same name (CellML 1.0, section
        // 5.4.1.2); a standard unit is never redefined.
        const int Count = Component ? Component->NbOfOwnUnits(Name) : Model->NbOfUnits(Name);
        if (Count != 1)
            Result = Report(*this, Quoted(Name) + " is already defined");
    } else {
        Result = Report(*this, Name.empty() ? "a name is required for the unit"
                                            : Quoted(Name) + " is not a valid name for a unit");
    }
    if (BaseUnits) {
        if (!UnitList.Empty())
            return Report(*this,
                          Quoted(Name) + " cannot be both a base unit and based on other units");
        return Result;
    }
    if (UnitList.Empty())
        return Report(*this, Quoted(Name) + " must be based on at least one other unit");
    return AllValid(UnitList) && Result;
}

bool TCellMLUnit::CircularUnitDef() const {
    std::set<std::string> Visited;
    // Whether the walk from a units name comes back to this unit's name.
    auto Walk = [this, &Visited](auto& Self, const std::string& From) -> bool {
        if (!Visited.insert(From).second)
            return false;
        if (TCellMLModel::IsStandardUnit(From))
            return false;
        const TCellMLUnits* Definition = Units->FindVisibleUnits(From);
        if (!Definition || Definition->BaseUnits)
            return false;
        for (const TCellMLUnit* Unit : Definition->UnitList)
            if (Unit->Name == Name || Self(Self, Unit->Name))
                return true;
        return false;
    };
    return Walk(Walk, Name);
}

bool TCellMLUnit::IsValid() {
    const int Visible =
        Units->Component ? Units->Component->NbOfUnits(Name) : Units->Model->NbOfUnits(Name);
    if (Visible == 0)
        return Report(*this, Quoted(Name) + " is not defined anywhere");
    bool Result = true;
    if (CircularUnitDef())
        Result = Report(*this, Quoted(Name) + " is involved in a circular unit definition");
    if (!Prefix.empty() && PrefixVal(Prefix) == 0 && !IsInteger(Prefix))
        Result = Report(
            *this, "the prefix must be either a name of a prefix (e.g. 'centi') or an integer");
    if (!Exponent.empty() && !IsRealNumber(Exponent))
        Result = Report(*this, "the exponent must be a real number");
    if (!Multiplier.empty() && !IsRealNumber(Multiplier))
        Result = Report(*this, "the multiplier must be a real number");
    if (Offset.empty())
        return Result;
    double OffsetValue = 0;
    if (!TCommonModule::StrToCellMLReal(Offset, OffsetValue))
        return Report(*this, "the offset must be a real number");
    if (OffsetValue != 0) {
        if (Units->UnitList.Count() != 1)
            Result =
                Report(*this, "the offset has a value other than '0' and therefore prevents " +
                                  Quoted(Units->Name) + " from being based on more than one unit");
        double ExponentValue = 1;
        if (!Exponent.empty() &&
            (!TCommonModule::StrToCellMLReal(Exponent, ExponentValue) || ExponentValue != 1))
            Result =
                Report(*this, "the offset has a value other than '0' and therefore prevents the "
                              "exponent from having a value other than '1'");
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Components and variables

bool TCellMLComponent::IsValid() {
    bool Result = true;
    if (!IsCellMLIdentifier(Name))
        Result =
            Report(*this, Name.empty() ? "a name is required for the component"
                                       : Quoted(Name) + " is not a valid name for a component");
    else if (Model->NbOfComponents(Name) > 1)
        Result = Report(*this, Quoted(Name) + " is used to name more than one component");
    Result = AllValid(UnitsList) && Result;
    Result = AllValid(VariableList) && Result;
    Result = AllValid(EquationList) && Result;
    return Result;
}

bool TCellMLVariable::IsValid() {
    bool Result = true;
    if (!IsCellMLIdentifier(Name))
        Result = Report(*this, Name.empty() ? "a name is required for the variable"
                                            : Quoted(Name) + " is not a valid name for a variable");
    else if (Component->NbOfVariables(Name) > 1)
        Result = Report(*this, Quoted(Name) + " is used to name more than one variable");
    if (Component->NbOfUnits(Units) == 0)
        Result = Report(*this, Quoted(Units) + " is not defined anywhere");
    if (!PublicInterface.empty() && !IsInterfaceValue(PublicInterface))
        Result =
            Report(*this, "the public interface must have a value equal to 'in', 'out' or 'none'");
    if (!PrivateInterface.empty() && !IsInterfaceValue(PrivateInterface))
        Result =
            Report(*this, "the private interface must have a value equal to 'in', 'out' or 'none'");
    if (Result && PublicInterface == "in" && PrivateInterface == "in")
        Result = Report(*this,
                        "the public and private interfaces cannot both have a value equal to 'in'");
    if (!InitialValue.empty()) {
        if (!IsRealNumber(InitialValue))
            Result = Report(*this, "the initial value must be a real number");
        else if (PublicInterface == "in")
            Result =
                Report(*this, "an initial value cannot be defined when the public interface has a "
                              "value equal to 'in'");
        else if (PrivateInterface == "in")
            Result =
                Report(*this, "an initial value cannot be defined when the private interface has a "
                              "value equal to 'in'");
    }
    if (HasInterface("in")) {
        bool Mapped = false;
        for (const TCellMLConnection* Connection : Component->Model->ConnectionList) {
            const bool First = Connection->Component1 == Component->Name;
            const bool Second = Connection->Component2 == Component->Name;
            for (const TCellMLMapVariables* Mapping : Connection->MapVariablesList)
                if ((First && Mapping->Variable1 == Name) || (Second && Mapping->Variable2 == Name))
                    Mapped = true;
        }
        // CellML allows it; the variable then has no value (a run refuses it once it is used).
        if (!Mapped)
            Report(*this,
                   "the public/private interface attribute being equal to 'in', the variable "
                   "should be mapped",
                   TMsgKind::Warning);
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Equations

namespace {

// The checks of one node of an equation of the component.
bool IsCrtNodeValid(TMathMLEquation& Equation, TMathMLEquationBinTree& Node) {
    TCellMLComponent* Component = Equation.Component;
    switch (Node.Kind) {
    case K::cn:
        if (Node.Units.empty())
            return Report(Node, Quoted(Node.Text) + " does not have a unit");
        if (Component->NbOfUnits(Node.Units) == 0)
            return Report(Node, Quoted(Node.Units) + " is not defined anywhere");
        return true;
    case K::ci:
        if (!Component->FindVariable(Node.Text))
            return Report(Node, Quoted(Node.Text) + " is not defined anywhere");
        return true;
    case K::eqdef: {
        TMathMLEquationBinTree* Left = Node.Left.get();
        if (!Left || (Left->Kind != K::ci && Left->Kind != K::diff))
            return Report(Left ? *Left : Node,
                          "the left hand side of an equation must be a variable or "
                          "the derivative of a variable");
        TMathMLEquationBinTree* Defined = Left->Kind == K::ci ? Left : Left->Right.get();
        if (!Defined || Defined->Kind != K::ci)
            return Report(*Left,
                          "the left hand side of an equation must be a variable or the derivative "
                          "of a variable");
        Equation.FileName = Defined->FileName;
        Equation.LineNb = Defined->LineNb;
        if (Left->Kind == K::diff) {
            TCellMLModel* Model = Component->Model;
            const TMathMLEquationBinTree* Bound = Left->Left.get();
            const std::string BoundName = Bound ? Bound->Text : std::string();
            if (Model->FreeVariable.empty())
                Model->FreeVariable = BoundName;
            else if (Model->FreeVariable != BoundName)
                return Report(Equation, "only one free variable (here " +
                                            Quoted(Model->FreeVariable) + " and not " +
                                            Quoted(BoundName) +
                                            ") can be used to derive a variable.");
        }
        const TCellMLVariable* Variable = Component->FindVariable(Defined->Text);
        if (!Variable || Variable->HasInterface("in"))
            return Report(Equation, Quoted(Defined->Text) +
                                        " does not belong to the current component and "
                                        "therefore cannot be on the left hand side of an equation");
        return true;
    }
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_RELATION_KINDS: case ZYM_ARITHMETIC_KINDS:
    case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_LOGICAL_KINDS: case ZYM_QUALIFIER_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::diff:
        break;
        // clang-format on
    }
    return true;
}

} // namespace

bool TMathMLEquation::IsValid() {
    // Every node is checked, operands first, whatever happened before.
    bool Result = true;
    for (TMathMLEquationBinTree* Node : PostOrder(Tree.get()))
        Result = IsCrtNodeValid(*this, *Node) && Result;
    // Only an equation that defines something can be computed (a CellML file may hold others).
    if (Tree && Tree->Kind != K::eqdef)
        Result =
            Report(*Tree, "an equation must define a variable or the derivative of a variable");
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Groups

namespace {

void ForEachRef(TCellMLComponentRef* Ref, const std::function<void(TCellMLComponentRef*)>& Visit) {
    Visit(Ref);
    for (TCellMLComponentRef* Child : Ref->ComponentRefList)
        ForEachRef(Child, Visit);
}

void ForEachRef(TCellMLGroup* Group, const std::function<void(TCellMLComponentRef*)>& Visit) {
    for (TCellMLComponentRef* Top : Group->ComponentRefList)
        ForEachRef(Top, Visit);
}

// The hierarchy of a relationship, in one group or split over several (CellML 1.0, section
// 6.4.3.2): a component's children are given in one place, each of them once; a component is
// never under itself; and an encapsulated component has one parent only, where a contained one
// may be inside several components. Each group reports its own references.
bool IsHierarchyValid(TCellMLGroup* Group, const std::vector<TCellMLGroup*>& Groups,
                      const std::string& Type, bool OneParent) {
    std::map<std::string, std::vector<const TCellMLComponentRef*>> Placings; // by child
    std::map<std::string, std::vector<const TCellMLComponentRef*>> Parents;  // by parent
    for (TCellMLGroup* Other : Groups)
        ForEachRef(Other, [&](TCellMLComponentRef* Ref) {
            if (Ref->ParentRef)
                Placings[Ref->Name].push_back(Ref);
            if (!Ref->ComponentRefList.Empty())
                Parents[Ref->Name].push_back(Ref);
        });
    // Whether Name stands above the component Below, through any of the placings.
    auto IsAbove = [&Placings](const std::string& Name, const std::string& Below) {
        std::set<std::string> Visited;
        std::vector<std::string> Pending{Below};
        while (!Pending.empty()) {
            const std::string Crt = Pending.back();
            Pending.pop_back();
            if (Crt == Name)
                return true;
            if (!Visited.insert(Crt).second)
                continue;
            for (const TCellMLComponentRef* Placing : Placings[Crt])
                Pending.push_back(Placing->ParentRef->Name);
        }
        return false;
    };
    const std::string ByGroups = " by the groups of " + Type + " (CellML 1.0, section 6.4.3.2)";
    bool Result = true;
    ForEachRef(Group, [&](TCellMLComponentRef* Ref) {
        if (Parents[Ref->Name].size() > 1 && !Ref->ComponentRefList.Empty())
            Result = Report(*Ref, Quoted(Ref->Name) +
                                      " cannot have its children given in more than one place" +
                                      ByGroups);
        if (!Ref->ParentRef)
            return;
        const std::string& Parent = Ref->ParentRef->Name;
        const auto& Own = Placings[Ref->Name];
        // Placed twice inside one component: under it twice, or under it and under a component
        // it holds.
        for (const TCellMLComponentRef* Other : Own) {
            const std::string& OtherParent = Other->ParentRef->Name;
            if (Other == Ref || (!IsAbove(Parent, OtherParent) && !IsAbove(OtherParent, Parent)))
                continue;
            Result = Report(*Ref, Quoted(Ref->Name) + " cannot be placed more than once inside " +
                                      Quoted(IsAbove(Parent, OtherParent) ? Parent : OtherParent) +
                                      ByGroups);
            return;
        }
        const auto Under = [&Parent](const TCellMLComponentRef* Other) {
            return Other->ParentRef->Name == Parent;
        };
        if (OneParent && !std::all_of(Own.begin(), Own.end(), Under)) {
            Result = Report(*Ref, Quoted(Ref->Name) +
                                      " cannot be placed under more than one component" + ByGroups);
            return;
        }
        if (IsAbove(Ref->Name, Parent))
            Result = Report(*Ref, Quoted(Ref->Name) + " cannot be placed under itself" + ByGroups);
    });
    return Result;
}

} // namespace

bool TCellMLGroup::IsValid() {
    bool Result = true;
    if (Encapsulation)
        Result =
            IsHierarchyValid(this, EncapsulationGroups(*Model), "'encapsulation' type", true) &&
            Result;
    if (Containment)
        Result = IsHierarchyValid(this, ContainmentGroups(*Model, Name),
                                  Name.empty() ? std::string("'containment' type")
                                               : "'containment' type with the name " + Quoted(Name),
                                  false) &&
                 Result;
    if (!Encapsulation && !Containment && !OtherRelationship)
        Result = Report(*this, "a group must be of an 'encapsulation' and/or 'containment' type");
    if (ComponentRefList.Empty())
        Result = Report(*this, "a group must refer at least one component");
    if (Containment && !Name.empty() && !IsCellMLIdentifier(Name))
        Result = Report(*this, Quoted(Name) + " is not a valid name for a containment");
    return AllValid(ComponentRefList) && Result;
}

bool TCellMLComponentRef::IsValid() {
    if (!IsCellMLIdentifier(Name))
        return Report(*this,
                      Name.empty()
                          ? "the name of a component is required for the reference"
                          : Quoted(Name) + " is not a valid name of component for a reference");
    bool Result = true;
    if (NbOfComponents(Name) != 1)
        Result = Report(*this, Quoted(Name) + " is not defined anywhere");
    // Only a hierarchy needs children: a group of relationships of other vocabularies alone may
    // name a single component.
    if (Group && (Group->Encapsulation || Group->Containment) && ComponentRefList.Empty())
        Result = Report(*this, Quoted(Name) +
                                   " is a major component and must therefore include at least one "
                                   "reference to another component");
    return AllValid(ComponentRefList) && Result;
}

// ---------------------------------------------------------------------------------------------
// Connections

namespace {

// The two ends of a mapping face each other through one interface each (siblings through their
// public ones, a parent through its private one and its child through its public one): one of
// them must take the value in, the other give it out. Components that are not so related hide
// their variables from each other.
bool FaceEachOther(TCellMLMapVariables& Mapping) {
    TCellMLModel& Model = *Mapping.Connection->Model;
    TCellMLComponent* A = Model.FindComponent(Mapping.Connection->Component1);
    TCellMLComponent* B = Model.FindComponent(Mapping.Connection->Component2);
    TCellMLVariable* X = A ? A->FindVariable(Mapping.Variable1) : nullptr;
    TCellMLVariable* Y = B ? B->FindVariable(Mapping.Variable2) : nullptr;
    if (!X || !Y)
        return true;
    const bool AParent = Contains(Model.EncapsulationSets(A->Name).Encapsulated, B->Name);
    const TCellMLModel::TEncapsulationSets SetsB = Model.EncapsulationSets(B->Name);
    const bool BParent = Contains(SetsB.Encapsulated, A->Name);
    if (!AParent && !BParent && !Contains(SetsB.Siblings, A->Name))
        return Report(Mapping,
                      Quoted(A->Name + "." + X->Name) + " and " + Quoted(B->Name + "." + Y->Name) +
                          " cannot be mapped: their components are neither siblings nor parent and "
                          "child in the encapsulation hierarchy (CellML 1.0, section 3.4.6.4)");
    const std::string& FacingX = AParent ? X->PrivateInterface : X->PublicInterface;
    const std::string& FacingY = BParent ? Y->PrivateInterface : Y->PublicInterface;
    if ((FacingX == "in" && FacingY == "out") || (FacingX == "out" && FacingY == "in"))
        return true;
    const std::string AX = Quoted(A->Name + "." + X->Name);
    const std::string BY = Quoted(B->Name + "." + Y->Name);
    return Report(
        Mapping,
        AX + " and " + BY + " face each other through the " + (AParent ? "private" : "public") +
            " interface of " + AX + " and the " + (BParent ? "private" : "public") +
            " interface of " + BY +
            ", one of which must be 'in' and the other 'out' (CellML 1.0, section 3.4.6.4)");
}

} // namespace

bool TCellMLConnection::IsValid() {
    bool Result = true;
    if (Component1.empty() || Component2.empty()) {
        Result = Report(*this, "two components are required for a mapping");
    } else {
        const bool Exists1 = Model->NbOfComponents(Component1) == 1;
        const bool Exists2 = Model->NbOfComponents(Component2) == 1;
        if (!Exists1)
            Result = Report(*this, Quoted(Component1) + " is not defined anywhere");
        if (!Exists2)
            Result = Report(*this, Quoted(Component2) + " is not defined anywhere");
        if (Exists1 && Exists2) {
            if (Component1 == Component2) {
                Result = Report(*this, Quoted(Component1) + " cannot be mapped to itself");
            } else {
                for (const TCellMLConnection* Other : Model->ConnectionList)
                    if (Other != this &&
                        ((Other->Component1 == Component1 && Other->Component2 == Component2) ||
                         (Other->Component1 == Component2 && Other->Component2 == Component1))) {
                        Result = Report(*this, "only one mapping between " + Quoted(Component1) +
                                                   " and " + Quoted(Component2) + " is allowed");
                        break;
                    }
            }
        }
    }
    if (MapVariablesList.Empty())
        return Report(*this, "at least one set of variables must be mapped");
    Result = AllValid(MapVariablesList) && Result;
    // Only a connection found sound so far is looked at for the way its values flow.
    if (Result)
        for (TCellMLMapVariables* Mapping : Snapshot(MapVariablesList))
            Result = FaceEachOther(*Mapping) && Result;
    return Result;
}

namespace {

// A variable with an "in" interface may be fed by one proper source only.
bool IsMappedAtMostOnceOnly(TCellMLModel& Model, const TCellMLVariable& Variable) {
    const std::string& C = Variable.Component->Name;
    int Sources = 0;
    for (TCellMLConnection* Connection : Model.ConnectionList) {
        for (const TCellMLMapVariables* Mapping : Connection->MapVariablesList) {
            std::string OtherComponent, OtherVariable;
            if (Connection->Component1 == C && Mapping->Variable1 == Variable.Name) {
                OtherComponent = Connection->Component2;
                OtherVariable = Mapping->Variable2;
            } else if (Connection->Component2 == C && Mapping->Variable2 == Variable.Name) {
                OtherComponent = Connection->Component1;
                OtherVariable = Mapping->Variable1;
            } else {
                continue;
            }
            TCellMLComponent* Component = Model.FindComponent(OtherComponent);
            const TCellMLVariable* Other =
                Component ? Component->FindVariable(OtherVariable) : nullptr;
            if (!Other)
                continue;
            // Only an interface that faces this component feeds it: a sibling's public "out" or
            // the parent's private "out" for a public "in", an encapsulated component's public
            // "out" for a private "in". (The private "out" of a component this one encapsulates
            // faces that component's own children.)
            const TCellMLModel::TEncapsulationSets Sets = Model.EncapsulationSets(C);
            const bool Proper =
                Variable.PublicInterface == "in"
                    ? (Other->PublicInterface == "out" &&
                       Contains(Sets.Siblings, OtherComponent)) ||
                          (Other->PrivateInterface == "out" && Sets.Parent == OtherComponent)
                    : Other->PublicInterface == "out" &&
                          Contains(Sets.Encapsulated, OtherComponent);
            if (Proper)
                ++Sources;
        }
    }
    return Sources < 2;
}

} // namespace

bool TCellMLMapVariables::IsValid() {
    if (Variable1.empty() || Variable2.empty())
        return Report(*this, "two variables are required for a mapping");
    TCellMLModel& Model = *Connection->Model;
    TCellMLComponent* A = Model.FindComponent(Connection->Component1);
    TCellMLComponent* B = Model.FindComponent(Connection->Component2);
    TCellMLVariable* X = A ? A->FindVariable(Variable1) : nullptr;
    TCellMLVariable* Y = B ? B->FindVariable(Variable2) : nullptr;
    bool Result = A && B;
    if (A && !X)
        Result = Report(*this, Quoted(Variable1) + " is not defined in " + Quoted(A->Name));
    if (B && !Y)
        Result = Report(*this, Quoted(Variable2) + " is not defined in " + Quoted(B->Name));
    if (!X || !Y)
        return false;

    const TCellMLModel::TEncapsulationSets SetsA = Model.EncapsulationSets(A->Name);
    const TCellMLModel::TEncapsulationSets SetsB = Model.EncapsulationSets(B->Name);
    const std::string AX = Quoted(A->Name + "." + X->Name);
    const std::string BY = Quoted(B->Name + "." + Y->Name);

    // Direction: what goes in must come out of the other end.
    const bool XIn = X->HasInterface("in");
    const bool YIn = Y->HasInterface("in");
    if (XIn && YIn) {
        if (!X->HasInterface("out") && !Y->HasInterface("out"))
            Result = Report(*this,
                            "the public/private interface attribute of " + AX + " and " + BY +
                                " being equal to 'in', the public/private interface attribute of " +
                                BY + " or " + AX + ", respectively, must be equal to 'out'");
    } else if (XIn && !Y->HasInterface("out")) {
        Result =
            Report(*this, "the public/private interface attribute of " + AX +
                              " being equal to 'in', the public/private interface attribute of " +
                              BY + " must be equal to 'out'");
    } else if (YIn && !X->HasInterface("out")) {
        Result =
            Report(*this, "the public/private interface attribute of " + BY +
                              " being equal to 'in', the public/private interface attribute of " +
                              AX + " must be equal to 'out'");
    }

    for (const TCellMLVariable* V : {X, Y})
        if (V->HasInterface("in") && !IsMappedAtMostOnceOnly(Model, *V))
            Result = Report(*this, "the public/private interface attribute of " +
                                       Quoted(V->Component->Name + "." + V->Name) +
                                       " being equal to 'in', it can only be mapped to one other "
                                       "variable in the model");

    // Public "in": the source is a sibling's public "out" or the parent's private "out".
    auto ValidPublicIn = [](const TCellMLVariable& Source, const std::string& SourceComponent,
                            const TCellMLModel::TEncapsulationSets& Sets) {
        return (Source.PublicInterface == "out" && Contains(Sets.Siblings, SourceComponent)) ||
               (Source.PrivateInterface == "out" && Sets.Parent == SourceComponent);
    };
    const bool XPublicIn = X->PublicInterface == "in";
    const bool YPublicIn = Y->PublicInterface == "in";
    const bool XPublicOk = !XPublicIn || ValidPublicIn(*Y, B->Name, SetsA);
    const bool YPublicOk = !YPublicIn || ValidPublicIn(*X, A->Name, SetsB);
    const std::string PublicTail =
        " must have a public (or private) interface attribute equal to 'out' and owned "
        "by a component in the sibling set (or by the parent component)";
    if (XPublicIn && YPublicIn) {
        if (!XPublicOk && !YPublicOk)
            Result = Report(*this, "the public interface attribute of " + AX + " and " + BY +
                                       " being equal to 'in', " + BY + " or " + AX +
                                       ", respectively," + PublicTail);
    } else if (!XPublicOk) {
        Result = Report(*this, "the public interface attribute of " + AX +
                                   " being equal to 'in', " + BY + PublicTail);
    } else if (!YPublicOk) {
        Result = Report(*this, "the public interface attribute of " + BY +
                                   " being equal to 'in', " + AX + PublicTail);
    }

    // Private "in": the source is the public "out" of an encapsulated component.
    auto ValidPrivateIn = [](const TCellMLVariable& Source, const std::string& SourceComponent,
                             const TCellMLModel::TEncapsulationSets& Sets) {
        return Source.PublicInterface != "out" || Contains(Sets.Encapsulated, SourceComponent);
    };
    const bool XPrivateIn = X->PrivateInterface == "in";
    const bool YPrivateIn = Y->PrivateInterface == "in";
    const bool XPrivateOk = !XPrivateIn || ValidPrivateIn(*Y, B->Name, SetsA);
    const bool YPrivateOk = !YPrivateIn || ValidPrivateIn(*X, A->Name, SetsB);
    const std::string PrivateTail = " must have a public interface attribute equal to 'out' and "
                                    "owned by a component in the encapsulated set";
    if (XPrivateIn && YPrivateIn) {
        if (!XPrivateOk && !YPrivateOk)
            Result = Report(*this, "the private interface attribute of " + AX + " and " + BY +
                                       " being equal to 'in', " + BY + " or " + AX +
                                       ", respectively," + PrivateTail);
    } else if (!XPrivateOk) {
        Result = Report(*this, "the private interface attribute of " + AX +
                                   " being equal to 'in', " + BY + PrivateTail);
    } else if (!YPrivateOk) {
        Result = Report(*this, "the private interface attribute of " + BY +
                                   " being equal to 'in', " + AX + PrivateTail);
    }

    // Units of one dimension connect: the analysis converts the value where their scales
    // differ. Units ZYM cannot measure in base units (those resting on base units of the
    // model's own) connect only under one name.
    TBaseUnits XUnits, YUnits;
    const bool Measured =
        ReduceUnits(Model, A, X->Units, XUnits) && ReduceUnits(Model, B, Y->Units, YUnits);
    if (!Measured && X->Units != Y->Units)
        Result = Report(*this, AX + " (" + Quoted(X->Units) + ") and " + BY + " (" +
                                   Quoted(Y->Units) + ") must have the exact same unit");
    else if (Measured && !XUnits.SameDimensions(YUnits))
        Result =
            Report(*this, AX + " (" + Quoted(X->Units) + ") and " + BY + " (" + Quoted(Y->Units) +
                              ") cannot be connected: their units have different dimensions (" +
                              XUnits.Text() + " and " + YUnits.Text() + ")");

    return Result;
}
