#include "CellMLFileToCellMLAPIEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"
#include "XmlDocument.h"

#include <stdexcept>

using K = TMathMLNodeKind;

namespace {

std::string Trim(const std::string& Text) {
    const char* Blanks = " \t\r\n";
    const size_t First = Text.find_first_not_of(Blanks);
    if (First == std::string::npos)
        return {};
    return Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
}

// An attribute that must be a number: its canonical text, or empty when absent.
std::string NumberAttribute(const TXmlNode& Node, const char* Name) {
    const std::string Value = Node.Attribute(Name);
    return Value.empty() ? Value : TCommonModule::SimplifyDblNbStr(Value);
}

// The MathML children that take part: elements only (comments never take an operand's place).
std::vector<TXmlNode> MathMLChildren(const TXmlNode& Node) {
    std::vector<TXmlNode> Result;
    for (const TXmlNode& Child : Node.Children())
        if (Child.IsElement())
            Result.push_back(Child);
    return Result;
}

} // namespace

TCellMLFileToCellMLAPIEngine::TCellMLFileToCellMLAPIEngine(std::string FileName, bool ReportErrors,
                                                           TCellMLModel* Model)
    : FileName(std::move(FileName)), Model(Model), ReportErrors(ReportErrors) {}

void TCellMLFileToCellMLAPIEngine::Execute() {
    if (ReportErrors)
        CommonModule().ClearSpecMsgs(FileName);
    try {
        TXmlDocument Document;
        Document.Load(FileName);
        for (const TXmlNode& Child : Document.Children())
            ParseCellMLDocument(Child);
    } catch (const std::exception& Error) {
        ErrorFound = true;
        if (ReportErrors)
            CommonModule().AddMsg(TMsgKind::Error, FileName, false, Error.what());
    }
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLDocument(const TXmlNode& Node) {
    if (!Node.IsElement() || Node.Name() != "model")
        return;
    Model->Name = Node.Attribute("name");
    for (const TXmlNode& Child : Node.Children())
        ParseCellMLModel(Child);
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLModel(const TXmlNode& Node) {
    if (!Node.IsElement())
        return;
    const std::string Name = Node.Name();
    if (Name == "units")
        ParseCellMLUnits(Node, nullptr);
    else if (Name == "component")
        ParseCellMLComponent(Node);
    else if (Name == "group")
        ParseCellMLGroup(Node);
    else if (Name == "connection")
        ParseCellMLConnection(Node);
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLUnits(const TXmlNode& Node, TCellMLComponent* Component) {
    TCellMLUnits* Units = Component ? Component->UnitsList.Add(std::make_unique<TCellMLUnits>(Component))
                                    : Model->UnitsList.Add(std::make_unique<TCellMLUnits>(Model));
    Units->Name = Node.Attribute("name");
    const std::string BaseUnits = Node.Attribute("base_units");
    if (!BaseUnits.empty() && BaseUnits != "yes" && BaseUnits != "no")
        throw std::runtime_error("the 'base_units' attribute must have a value equal to 'yes' or 'no'.");
    Units->BaseUnits = BaseUnits == "yes";
    for (const TXmlNode& Child : Node.Children())
        if (Child.IsElement() && Child.Name() == "unit")
            ParseCellMLUnit(Child, Units);
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLUnit(const TXmlNode& Node, TCellMLUnits* Units) {
    TCellMLUnit* Unit = Units->UnitList.Add(std::make_unique<TCellMLUnit>(Units));
    Unit->Name = Node.Attribute("units");
    const std::string Prefix = Node.Attribute("prefix");
    double Value = 0;
    Unit->Prefix = TCommonModule::StrToDouble(Prefix, Value) ? TCommonModule::SimplifyDblNbStr(Prefix)
                                                             : Prefix;
    Unit->Exponent = NumberAttribute(Node, "exponent");
    Unit->Multiplier = NumberAttribute(Node, "multiplier");
    Unit->Offset = NumberAttribute(Node, "offset");
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLComponent(const TXmlNode& Node) {
    TCellMLComponent* Component = Model->ComponentList.Add(std::make_unique<TCellMLComponent>(Model));
    Component->Name = Node.Attribute("name");
    for (const TXmlNode& Child : Node.Children()) {
        if (!Child.IsElement())
            continue;
        const std::string Name = Child.Name();
        if (Name == "units") {
            ParseCellMLUnits(Child, Component);
        } else if (Name == "variable") {
            TCellMLVariable* Variable =
                Component->VariableList.Add(std::make_unique<TCellMLVariable>(Component));
            Variable->Name = Child.Attribute("name");
            Variable->Units = Child.Attribute("units");
            Variable->InitialValue = NumberAttribute(Child, "initial_value");
            Variable->PublicInterface = Child.Attribute("public_interface");
            Variable->PrivateInterface = Child.Attribute("private_interface");
        } else if (Name == "math") {
            for (const TXmlNode& EquationNode : Child.Children()) {
                auto Equation = std::make_unique<TMathMLEquation>(Component);
                FirstEqMet = false;
                Equation->Tree = ParseMathMLEquation(EquationNode, false);
                if (Equation->Tree)
                    Component->EquationList.Add(std::move(Equation));
            }
        } else if (Name == "reaction") {
            throw std::runtime_error("this model appears to contain reactions, a feature that is "
                                     "not currently supported by ZYM.");
        }
    }
}

TMathMLTree TCellMLFileToCellMLAPIEngine::ParseNumber(const TXmlNode& Node) {
    const std::string Type = Node.Attribute("type");
    std::string Number;
    if (Type == "e-notation") {
        // <cn type="e-notation">mantissa<sep/>exponent</cn>
        std::string Mantissa, Exponent;
        bool AfterSep = false;
        for (const TXmlNode& Part : Node.Children()) {
            if (Part.IsElement() && Part.Name() == "sep")
                AfterSep = true;
            else if (Part.Kind() == TXmlNode::TKind::Text)
                (AfterSep ? Exponent : Mantissa) += Part.Text();
        }
        Mantissa = Trim(Mantissa);
        Exponent = Trim(Exponent);
        if (!AfterSep || Mantissa.empty() || Exponent.empty())
            throw std::runtime_error("'" + Trim(Node.Text()) + "' is not a valid floating point value");
        Number = Mantissa + "e" + Exponent;
    } else if (Type.empty() || Type == "real" || Type == "integer") {
        const std::string Base = Node.Attribute("base");
        if (!Base.empty() && Trim(Base) != "10")
            throw std::runtime_error("the 'cn' element in base " + Base + " is not supported.");
        Number = Trim(Node.Text());
    } else {
        throw std::runtime_error("the 'cn' element of type '" + Type + "' is not supported.");
    }
    return std::make_unique<TMathMLEquationBinTree>(FileName, Node.Attribute("cellml:units"),
                                                    TCommonModule::SimplifyDblNbStr(Number));
}

TMathMLTree TCellMLFileToCellMLAPIEngine::ParseMathMLEquation(const TXmlNode& Node, bool InsidePiecewise) {
    if (!Node.IsElement())
        return nullptr;
    const std::string Name = Node.Name();
    if (Name == "cn")
        return ParseNumber(Node);
    if (Name == "ci")
        return std::make_unique<TMathMLEquationBinTree>(FileName, Trim(Node.Text()));

    const std::vector<TXmlNode> Children = MathMLChildren(Node);
    if (Name == "apply") {
        if (Children.empty())
            return nullptr;
        const size_t NbOfOperands = Children.size() - 1;
        if (NbOfOperands <= 2) {
            TMathMLTree Result = ParseMathMLEquation(Children[0], InsidePiecewise);
            if (!Result)
                return nullptr;
            if (NbOfOperands >= 1)
                Result->Left = ParseMathMLEquation(Children[1], InsidePiecewise);
            if (NbOfOperands == 2)
                Result->Right = ParseMathMLEquation(Children[2], InsidePiecewise);
            return Result;
        }
        // op(a1, op(a2, ... op(an-1, an))): folded to the right.
        TMathMLTree Result = ParseMathMLEquation(Children[0], InsidePiecewise);
        if (!Result)
            return nullptr;
        Result->Left = ParseMathMLEquation(Children[NbOfOperands - 1], InsidePiecewise);
        Result->Right = ParseMathMLEquation(Children[NbOfOperands], InsidePiecewise);
        for (size_t Operand = NbOfOperands - 2; Operand >= 1; --Operand) {
            TMathMLTree Link = ParseMathMLEquation(Children[0], InsidePiecewise);
            if (!Link)
                return nullptr;
            Link->Left = ParseMathMLEquation(Children[Operand], InsidePiecewise);
            Link->Right = std::move(Result);
            Result = std::move(Link);
        }
        return Result;
    }
    if (Name == "piecewise") {
        if (InsidePiecewise)
            throw std::runtime_error("nested piecewise statements are not allowed.");
        auto Result = std::make_unique<TMathMLEquationBinTree>(FileName, K::piecewise);
        for (size_t I = 0; I < Children.size(); ++I) {
            TMathMLTree Case = ParseMathMLEquation(Children[I], true);
            if (I == 0) {
                Result->Left = std::move(Case);
            } else if (I == 1) {
                Result->Right = std::move(Case);
            } else {
                auto Link = std::make_unique<TMathMLEquationBinTree>(FileName, K::piecewise);
                Link->Left = std::move(Result);
                Link->Right = std::move(Case);
                Result = std::move(Link);
            }
        }
        return Result;
    }
    if (Name == "piece" || Name == "otherwise") {
        auto Result = std::make_unique<TMathMLEquationBinTree>(FileName, Name == "piece" ? K::piece : K::otherwise);
        if (Children.size() >= 1)
            Result->Left = ParseMathMLEquation(Children[0], InsidePiecewise);
        if (Name == "piece" && Children.size() >= 2)
            Result->Right = ParseMathMLEquation(Children[1], InsidePiecewise);
        return Result;
    }
    if (Name == "eq") {
        const K Kind = FirstEqMet ? K::eq : K::eqdef;
        FirstEqMet = true;
        return std::make_unique<TMathMLEquationBinTree>(FileName, Kind);
    }
    if (Name == "degree" || Name == "logbase") {
        auto Result = std::make_unique<TMathMLEquationBinTree>(FileName, Name == "degree" ? K::degree : K::logbase);
        if (!Children.empty())
            Result->Left = ParseMathMLEquation(Children[0], InsidePiecewise);
        return Result;
    }
    if (Name == "bvar")
        return Children.empty() ? nullptr : ParseMathMLEquation(Children[0], InsidePiecewise);

    const K Kind = NodeKindOfMathMLName(Name);
    if (Kind != K::none && Kind != K::cn && Kind != K::ci && Kind != K::piecewise &&
        Kind != K::piece && Kind != K::otherwise && Kind != K::degree && Kind != K::logbase)
        return std::make_unique<TMathMLEquationBinTree>(FileName, Kind);
    throw std::runtime_error("the '" + Name + "' element, which value is '" + Trim(Node.Text()) +
                             "', is not recognised.");
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLGroup(const TXmlNode& Node) {
    TCellMLGroup* Group = Model->GroupList.Add(std::make_unique<TCellMLGroup>(Model));
    for (const TXmlNode& Child : Node.Children()) {
        if (!Child.IsElement())
            continue;
        const std::string Name = Child.Name();
        if (Name == "relationship_ref") {
            const std::string Relationship = Child.Attribute("relationship");
            if (Relationship == "encapsulation") {
                if (!Child.Attribute("name").empty())
                    throw std::runtime_error("a group of 'encapsulation' type cannot have a name.");
                Group->Encapsulation = true;
            } else if (Relationship == "containment") {
                Group->Containment = true;
                Group->Name = Child.Attribute("name");
            } else {
                throw std::runtime_error("the 'relationship' attribute must have a value equal to "
                                         "'encapsulation' or 'containment'.");
            }
        } else if (Name == "component_ref") {
            TCellMLComponentRef* Ref =
                Group->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(Group));
            ParseCellMLComponentRef(Child, Ref);
        }
    }
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLComponentRef(const TXmlNode& Node, TCellMLComponentRef* Ref) {
    Ref->Name = Node.Attribute("component");
    for (const TXmlNode& Child : Node.Children()) {
        if (!Child.IsElement() || Child.Name() != "component_ref")
            continue;
        TCellMLComponentRef* Nested = Ref->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(Ref));
        ParseCellMLComponentRef(Child, Nested);
    }
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLConnection(const TXmlNode& Node) {
    TCellMLConnection* Connection = Model->ConnectionList.Add(std::make_unique<TCellMLConnection>(Model));
    for (const TXmlNode& Child : Node.Children()) {
        if (!Child.IsElement())
            continue;
        const std::string Name = Child.Name();
        if (Name == "map_components") {
            Connection->Component1 = Child.Attribute("component_1");
            Connection->Component2 = Child.Attribute("component_2");
        } else if (Name == "map_variables") {
            TCellMLMapVariables* Mapping =
                Connection->MapVariablesList.Add(std::make_unique<TCellMLMapVariables>(Connection));
            Mapping->Variable1 = Child.Attribute("variable_1");
            Mapping->Variable2 = Child.Attribute("variable_2");
        }
    }
}
