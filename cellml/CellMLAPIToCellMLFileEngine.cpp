#include "CellMLAPIToCellMLFileEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"
#include "SafeFile.h"
#include "XmlWriter.h"

#include <stdexcept>
#include <string>
#include <vector>

using K = TMathMLNodeKind;

namespace {

constexpr const char* CellMLNamespace = "http://www.cellml.org/cellml/1.0#";
constexpr const char* MetadataNamespace = "http://www.cellml.org/metadata/1.0#";
constexpr const char* MathMLNamespace = "http://www.w3.org/1998/Math/MathML";

TXmlElement* Element(TContext Context) { return static_cast<TXmlElement*>(Context); }

// True when the number text is set and its value differs from Value.
bool SetAndNot(const std::string& Number, double Value) {
    if (Number.empty())
        return false;
    double Read = 0;
    return !TCommonModule::StrToDouble(Number, Read) || Read != Value;
}

std::string GenerationComment() {
    std::string Comment = "\nThis CellML file was generated on " + TCommonModule::DateTimeText() + " using:\n\n";
    Comment += std::string(TCommonModule::ProgramName()) + " (" + std::string(TCommonModule::Version()) + ")\n";
    Comment += std::string(TCommonModule::NoticeLine()) + "\n";
    Comment += std::string(TCommonModule::HomePageAddress()) + " - " +
               std::string(TCommonModule::SupportEmailAddress()) + "\n\n";
    Comment += "CellML 1.0 was used to generate this cellular model\n";
    Comment += std::string(TCommonModule::CellMLSiteAddress()) + "\n";
    return Comment;
}

} // namespace

TCellMLAPIToCellMLFileEngine::TCellMLAPIToCellMLFileEngine(TCellMLModel* Model, std::string FileName)
    : TCellMLAPIEngine(Model), FileName(std::move(FileName)) {}

TCellMLAPIToCellMLFileEngine::~TCellMLAPIToCellMLFileEngine() = default;

std::string TCellMLAPIToCellMLFileEngine::BuildDocument() {
    Root = std::make_unique<TXmlElement>("model");
    TCellMLAPIEngine::Execute();
    return XmlDocumentText(GenerationComment(), *Root);
}

std::string TCellMLAPIToCellMLFileEngine::DocumentText(TCellMLModel* Model) {
    TCellMLAPIToCellMLFileEngine Engine(Model, std::string());
    return Engine.BuildDocument();
}

void TCellMLAPIToCellMLFileEngine::Execute() {
    CommonModule().ClearSpecMsgs(FileName);
    try {
        const std::string Text = BuildDocument();
        std::string Error;
        if (!WriteFileSafely(FileName, Text, Error))
            throw std::runtime_error(Error);
    } catch (const std::exception& Error) {
        ErrorFound = true;
        CommonModule().AddMsg(TMsgKind::Error, FileName, false, Error.what());
    }
    Root.reset();
}

void TCellMLAPIToCellMLFileEngine::StartCellMLModel(TCellMLModel* Model, TContext& Context) {
    Root->SetAttribute("name", Model->Name);
    Root->SetAttribute("cmeta:id", Model->Name);
    Root->SetAttribute("xmlns", CellMLNamespace);
    Root->SetAttribute("xmlns:cellml", CellMLNamespace);
    Root->SetAttribute("xmlns:cmeta", MetadataNamespace);
    Context = Root.get();
}

void TCellMLAPIToCellMLFileEngine::StartCellMLUnits(TCellMLUnits* Units, TContext& Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("units");
    Element_->SetAttribute("name", Units->Name);
    if (Units->BaseUnits)
        Element_->SetAttribute("base_units", "yes");
    Context = Element_;
}

void TCellMLAPIToCellMLFileEngine::CellMLUnit(TCellMLUnit* Unit, TContext Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("unit");
    Element_->SetAttribute("units", Unit->Name);
    if (!Unit->Prefix.empty() && Unit->Prefix != "0")
        Element_->SetAttribute("prefix", Unit->Prefix);
    if (SetAndNot(Unit->Exponent, 1))
        Element_->SetAttribute("exponent", Unit->Exponent);
    if (SetAndNot(Unit->Multiplier, 1))
        Element_->SetAttribute("multiplier", Unit->Multiplier);
    if (SetAndNot(Unit->Offset, 0))
        Element_->SetAttribute("offset", Unit->Offset);
}

void TCellMLAPIToCellMLFileEngine::StartCellMLComponent(TCellMLComponent* Component, TContext& Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("component");
    Element_->SetAttribute("name", Component->Name);
    Context = Element_;
}

void TCellMLAPIToCellMLFileEngine::CellMLVariable(TCellMLVariable* Variable, TPosition, TContext Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("variable");
    Element_->SetAttribute("name", Variable->Name);
    Element_->SetAttribute("units", Variable->Units);
    if (!Variable->InitialValue.empty())
        Element_->SetAttribute("initial_value", Variable->InitialValue);
    if (!Variable->PublicInterface.empty() && Variable->PublicInterface != "none")
        Element_->SetAttribute("public_interface", Variable->PublicInterface);
    if (!Variable->PrivateInterface.empty() && Variable->PrivateInterface != "none")
        Element_->SetAttribute("private_interface", Variable->PrivateInterface);
}

void TCellMLAPIToCellMLFileEngine::StartMathMLEquation(TContext& Context) {
    TXmlElement* Math = Element(Context)->AddChild("math");
    Math->SetAttribute("xmlns", MathMLNamespace);
    Context = Math;
}

void TCellMLAPIToCellMLFileEngine::MathMLEquation(TMathMLEquation* Equation, TPosition, TContext& Context) {
    if (!Equation->Tree)
        return;
    EquationLineNb = Equation->Tree->LineNb;
    GenerateMathMLEquation(Equation->Tree.get(), Element(Context));
}

void TCellMLAPIToCellMLFileEngine::StartCellMLGroup(TCellMLGroup* Group, TContext& Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("group");
    if (Group->Encapsulation)
        Element_->AddChild("relationship_ref")->SetAttribute("relationship", "encapsulation");
    if (Group->Containment) {
        TXmlElement* Ref = Element_->AddChild("relationship_ref");
        Ref->SetAttribute("relationship", "containment");
        if (!Group->Name.empty())
            Ref->SetAttribute("name", Group->Name);
    }
    Context = Element_;
}

void TCellMLAPIToCellMLFileEngine::CellMLComponentRef(TCellMLComponentRef* ComponentRef,
                                                      TPosition Position, TContext Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("component_ref");
    Element_->SetAttribute("component", ComponentRef->Name);
    TCellMLAPIEngine::CellMLComponentRef(ComponentRef, Position, Element_);
}

void TCellMLAPIToCellMLFileEngine::StartCellMLConnection(TCellMLConnection* Connection, TContext& Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("connection");
    TXmlElement* Components = Element_->AddChild("map_components");
    Components->SetAttribute("component_1", Connection->Component1);
    Components->SetAttribute("component_2", Connection->Component2);
    Context = Element_;
}

void TCellMLAPIToCellMLFileEngine::CellMLMapVariables(TCellMLMapVariables* MapVariables, TContext Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("map_variables");
    Element_->SetAttribute("variable_1", MapVariables->Variable1);
    Element_->SetAttribute("variable_2", MapVariables->Variable2);
}

// ---------------------------------------------------------------------------------------------
// MathML

void TCellMLAPIToCellMLFileEngine::GenerateMathMLEquation(const TMathMLEquationBinTree* Node,
                                                          TXmlElement* Parent) {
    if (!Node)
        return;
    // Each node adds at most two levels (an apply and its operator's qualifier or case).
    if (Parent->Depth() + 2 > TXmlElement::MaxDepth)
        throw std::runtime_error("the equation on line " + std::to_string(EquationLineNb) +
                                 " is nested too deeply to be written as CellML: write it in several equations.");
    switch (Node->Kind) {
    case K::none:
        return;
    case K::cn: {
        TXmlElement* Cn = Parent->AddChild("cn");
        Cn->SetAttribute("cellml:units", Node->Units);
        Cn->SetText(Node->Text);
        return;
    }
    case K::ci:
        Parent->AddChild("ci")->SetText(Node->Text);
        return;
    case K::piecewise: {
        TXmlElement* Piecewise = Parent->AddChild("piecewise");
        for (const TMathMLEquationBinTree* Case : PiecewiseCases(Node))
            GenerateMathMLEquation(Case, Piecewise);
        return;
    }
    case K::piece: {
        TXmlElement* Piece = Parent->AddChild("piece");
        GenerateMathMLEquation(Node->Left.get(), Piece);
        GenerateMathMLEquation(Node->Right.get(), Piece);
        return;
    }
    case K::otherwise:
        GenerateMathMLEquation(Node->Left.get(), Parent->AddChild("otherwise"));
        return;
    case K::plus:
        if (Node->IsUnary()) {
            GenerateMathMLEquation(Node->Left.get(), Parent);
            return;
        }
        break;
    case K::diff: {
        TXmlElement* Apply = Parent->AddChild("apply");
        Apply->AddChild("diff");
        GenerateMathMLEquation(Node->Left.get(), Apply->AddChild("bvar"));
        GenerateMathMLEquation(Node->Right.get(), Apply);
        return;
    }
    case ZYM_QUALIFIER_KINDS:
        GenerateMathMLEquation(Node->Left.get(), Parent->AddChild(std::string(MathMLName(Node->Kind))));
        return;
    case ZYM_CONSTANT_KINDS:
        Parent->AddChild(std::string(MathMLName(Node->Kind)));
        return;
    case ZYM_RELATION_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_LOGICAL_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case K::eqdef: case K::minus: case K::times: case K::divide:
    case K::power: case K::root:
        break;
    }
    AddApply(Node, Parent);
}

void TCellMLAPIToCellMLFileEngine::AddApply(const TMathMLEquationBinTree* Node, TXmlElement* Parent) {
    TXmlElement* Apply = Parent->AddChild("apply");
    Apply->AddChild(std::string(MathMLName(Node->Kind)));
    TryAddSameElement(Node, Apply);
}

// A left-folded chain of one associative operator becomes one apply with all its operands.
void TCellMLAPIToCellMLFileEngine::TryAddSameElement(const TMathMLEquationBinTree* Node, TXmlElement* Apply) {
    const bool Foldable = Node->Kind == K::plus || Node->Kind == K::times || Node->Kind == K::and_ ||
                          Node->Kind == K::or_ || Node->Kind == K::xor_;
    // Down the chain of left operands: the innermost link holds the first two operands.
    std::vector<const TMathMLEquationBinTree*> Chain{Node};
    for (const TMathMLEquationBinTree* Left = Node->Left.get();
         Foldable && Left && Left->Kind == Node->Kind && !(Left->Kind == K::plus && Left->IsUnary());
         Left = Left->Left.get())
        Chain.push_back(Left);
    GenerateMathMLEquation(Chain.back()->Left.get(), Apply);
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
        GenerateMathMLEquation((*It)->Right.get(), Apply);
}
