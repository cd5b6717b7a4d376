/*
 * Turns a model into CellML 1.0 text by building an XML tree during the inherited walk, then
 * putting back metadata kept from a file. BuildDocument creates the root, runs the walk and, if
 * there is metadata, calls WriteMetadata before the tree becomes text. Each operation adds its
 * element under the one in the context and records it under a key; those records are what let
 * WriteMetadata match kept pieces to new elements, so it must run after the walk. Execute saves
 * the text to a file and turns exceptions into messages, while DocumentText returns the text and
 * lets exceptions through.
 */
#include "CellMLAPIToCellMLFileEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"
#include "SafeFile.h"
#include "XmlWriter.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using K = TMathMLNodeKind;

namespace {

constexpr const char* CellMLNamespace = "http://www.cellml.org/cellml/1.0#";
constexpr const char* MetadataNamespace = "http://www.cellml.org/metadata/1.0#";
constexpr const char* MathMLNamespace = "http://www.w3.org/1998/Math/MathML";

// The cast holds because this class puts nothing but TXmlElement pointers in the context; the null
// the walk starts with is replaced by StartCellMLModel before any child is visited.
TXmlElement* Element(TContext Context) { return static_cast<TXmlElement*>(Context); }

// True when the number text is set and its value differs from Value.
bool SetAndNot(const std::string& Number, double Value) {
    // An unset number counts as the default, so its attribute is left out.
    if (Number.empty())
        return false;
    double Read = 0;
    // Text that cannot be read as a number counts as different, so it is written as it stands
    // instead of being dropped silently.
    return !TCommonModule::StrToDouble(Number, Read) || Read != Value;
}

std::string GenerationComment() {
    std::string Comment =
        "\nThis CellML file was generated on " + TCommonModule::DateTimeText() + " using:\n\n";
    Comment += std::string(TCommonModule::ProgramName()) + " (" +
               std::string(TCommonModule::Version()) + ")\n";
    Comment += std::string(TCommonModule::NoticeLine()) + "\n";
    Comment += std::string(TCommonModule::HomePageAddress()) + " - " +
               std::string(TCommonModule::SupportEmailAddress()) + "\n\n";
    Comment += "CellML 1.0 was used to generate this cellular model\n";
    Comment += std::string(TCommonModule::CellMLSiteAddress()) + "\n";
    return Comment;
}

using TKey = TCellMLMetadata;

std::string Quoted(const std::string& Name) { return "'" + Name + "'"; }

// The variable an equation defines, as the metadata names equations.
std::string DefinedVariable(const TMathMLEquationBinTree* Tree) {
    // Anything but a definition with a left side gives an empty name.
    if (!Tree || Tree->Kind != K::eqdef || !Tree->Left)
        return {};
    const TMathMLEquationBinTree* Left = Tree->Left.get();
    // For dV/dt = ..., the left side is a diff node with t on its left and V on its right, so the
    // equation is named after V.
    if (Left->Kind == K::diff)
        Left = Left->Right.get();
    return Left && Left->Kind == K::ci ? Left->Text : std::string();
}

// Gives a piece of the group's key, not XML. A group with both relationships and the name heart
// gives "encapsulation+containment(heart)"; without containment the name is ignored.
std::string GroupRelationships(const TCellMLGroup* Group) {
    std::string Result = Group->Encapsulation ? "encapsulation" : "";
    if (Group->Containment)
        Result += std::string(Result.empty() ? "" : "+") + "containment" +
                  (Group->Name.empty() ? "" : "(" + Group->Name + ")");
    return Result;
}

// The component_ref tree of a group.
std::string GroupReferences(const TCellMLGroup* Group) {
    // Copies a list into a vector of borrowed pointers, the form in which GroupReferencesText gets
    // both the top references and, through the last lambda, the children of each one.
    const auto Refs = [](const TCellMLList<TCellMLComponentRef>& List) {
        std::vector<const TCellMLComponentRef*> Result;
        for (const TCellMLComponentRef* Ref : List)
            Result.push_back(Ref);
        return Result;
    };
    return GroupReferencesText(
        Refs(Group->ComponentRefList), [](const TCellMLComponentRef* Ref) { return Ref->Name; },
        [&Refs](const TCellMLComponentRef* Ref) { return Refs(Ref->ComponentRefList); });
}

} // namespace

TCellMLAPIToCellMLFileEngine::TCellMLAPIToCellMLFileEngine(TCellMLModel* Model,
                                                           std::string FileName)
    : TCellMLAPIEngine(Model), FileName(std::move(FileName)) {}

TCellMLAPIToCellMLFileEngine::~TCellMLAPIToCellMLFileEngine() = default;

std::string TCellMLAPIToCellMLFileEngine::BuildDocument() {
    // Must exist before the walk, since StartCellMLModel fills it in and makes it the first
    // context.
    Root = std::make_unique<TXmlElement>("model");
    // The qualified name matters: a plain Execute() would call this class's override, which calls
    // BuildDocument again without end.
    TCellMLAPIEngine::Execute();
    if (!Metadata)
        return XmlDocumentText(GenerationComment(), *Root);
    WriteMetadata();
    // These are borrowed pointers; BeforeModel and AfterModel own the nodes and have to keep them
    // until the text is built.
    std::vector<const TXmlElement*> Before, After;
    for (const auto& Node : BeforeModel)
        Before.push_back(Node.get());
    for (const auto& Node : AfterModel)
        After.push_back(Node.get());
    return XmlDocumentText(GenerationComment(), *Root, Before, After);
}

std::string TCellMLAPIToCellMLFileEngine::DocumentText(TCellMLModel* Model,
                                                       const TCellMLMetadata* Kept) {
    TCellMLAPIToCellMLFileEngine Engine(Model, std::string());
    Engine.KeepMetadata(Kept);
    return Engine.BuildDocument();
}

// Records an element in two ways: WrittenList keeps the order of writing, and KeyOf finds the key
// from the element. The key stored is the one Keys.Unique returns, which may not be the one passed
// in, so callers that build on it read it back from either record.
void TCellMLAPIToCellMLFileEngine::Written(TXmlElement* Element_, const std::string& Key) {
    const std::string Unique = Keys.Unique(Key);
    WrittenList.emplace_back(Element_, Unique);
    KeyOf[Element_] = Unique;
}

void TCellMLAPIToCellMLFileEngine::Execute() {
    // Done before building, so that a warning added by WriteMetadata during this run is not wiped.
    CommonModule().ClearSpecMsgs(FileName);
    try {
        const std::string Text = BuildDocument();
        std::string Error;
        // A failed write is thrown so that it takes the same path as a failure to build:
        // ErrorFound is set and one error message is added for the file.
        if (!WriteFileSafely(FileName, Text, Error))
            throw std::runtime_error(Error);
    } catch (const std::exception& Error) {
        ErrorFound = true;
        CommonModule().AddMsg(TMsgKind::Error, FileName, false, Error.what());
    }
    // Frees the tree after success and failure alike. The element pointers in WrittenList and
    // KeyOf must not be followed after this.
    Root.reset();
}

void TCellMLAPIToCellMLFileEngine::StartCellMLModel(TCellMLModel* Model, TContext& Context) {
    Root->SetAttribute("name", Model->Name);
    // A first id made from the model's name; WriteMetadata replaces it when an id was kept from
    // the file.
    Root->SetAttribute("cmeta:id", Model->Name);
    Root->SetAttribute("xmlns", CellMLNamespace);
    // The same address is bound to a prefix as well as to the default namespace, because inside a
    // math element the default is MathML and the units of a cn can then be named only through the
    // prefix.
    Root->SetAttribute("xmlns:cellml", CellMLNamespace);
    Root->SetAttribute("xmlns:cmeta", MetadataNamespace);
    Context = Root.get();
    Written(Root.get(), TKey::ModelKey());
}

void TCellMLAPIToCellMLFileEngine::StartCellMLUnits(TCellMLUnits* Units, TContext& Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("units");
    Element_->SetAttribute("name", Units->Name);
    if (Units->BaseUnits)
        Element_->SetAttribute("base_units", "yes");
    Context = Element_;
    // Units of the model itself have no component and get a key with an empty component name,
    // which keeps them apart from units of the same name inside a component.
    Written(Element_,
            TKey::UnitsKey(Units->Component ? Units->Component->Name : std::string(), Units->Name));
    // Kept for the CellMLUnit calls that follow, whose keys are built on it. It is read back after
    // Written because the stored key may differ from the one passed.
    UnitsKey = WrittenList.back().second;
}

void TCellMLAPIToCellMLFileEngine::CellMLUnit(TCellMLUnit* Unit, TContext Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("unit");
    Element_->SetAttribute("units", Unit->Name);
    // A prefix of "0" means a power of ten of zero, the same as no prefix, so it is left out.
    if (!Unit->Prefix.empty() && Unit->Prefix != "0")
        Element_->SetAttribute("prefix", Unit->Prefix);
    // Exponent and multiplier default to 1 and offset to 0 in CellML, so values equal to these are
    // left out: an exponent of 2 is written, one of 1 is not.
    if (SetAndNot(Unit->Exponent, 1))
        Element_->SetAttribute("exponent", Unit->Exponent);
    if (SetAndNot(Unit->Multiplier, 1))
        Element_->SetAttribute("multiplier", Unit->Multiplier);
    if (SetAndNot(Unit->Offset, 0))
        Element_->SetAttribute("offset", Unit->Offset);
    Written(Element_, TKey::UnitKey(UnitsKey, Unit->Name));
}

void TCellMLAPIToCellMLFileEngine::StartCellMLComponent(TCellMLComponent* Component,
                                                        TContext& Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("component");
    Element_->SetAttribute("name", Component->Name);
    Context = Element_;
    // Used for the keys of the variables, math element and equations visited until the next
    // component starts.
    ComponentName = Component->Name;
    Written(Element_, TKey::ComponentKey(Component->Name));
}

void TCellMLAPIToCellMLFileEngine::CellMLVariable(TCellMLVariable* Variable, TPosition,
                                                  TContext Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("variable");
    Element_->SetAttribute("name", Variable->Name);
    Element_->SetAttribute("units", Variable->Units);
    if (!Variable->InitialValue.empty())
        Element_->SetAttribute("initial_value", Variable->InitialValue);
    // "none" is the default of both interfaces in CellML, so it is left out like an empty value.
    if (!Variable->PublicInterface.empty() && Variable->PublicInterface != "none")
        Element_->SetAttribute("public_interface", Variable->PublicInterface);
    if (!Variable->PrivateInterface.empty() && Variable->PrivateInterface != "none")
        Element_->SetAttribute("private_interface", Variable->PrivateInterface);
    Written(Element_, TKey::VariableKey(ComponentName, Variable->Name));
}

void TCellMLAPIToCellMLFileEngine::StartMathMLEquation(TContext& Context) {
    TXmlElement* Math = Element(Context)->AddChild("math");
    Math->SetAttribute("xmlns", MathMLNamespace);
    // The equations that follow become children of the math element instead of the component.
    Context = Math;
    // This key goes in as built, without Keys.Unique; the walk starts at most one math element for
    // a component.
    KeyOf[Math] = TKey::MathKey(ComponentName);
    WrittenList.emplace_back(Math, KeyOf[Math]);
}

void TCellMLAPIToCellMLFileEngine::MathMLEquation(TMathMLEquation* Equation, TPosition,
                                                  TContext& Context) {
    if (!Equation->Tree)
        return;
    // Remembered for the error GenerateMathMLEquation throws, since the node at which the depth
    // runs out is deep inside the equation.
    EquationLineNb = Equation->Tree->LineNb;
    // A tree may produce no element at all, for instance when its root is of kind none. Without
    // this count the last child, belonging to the previous equation, would be recorded a second
    // time under this equation's key.
    const size_t Before = Element(Context)->Children().size();
    GenerateMathMLEquation(Equation->Tree.get(), Element(Context));
    if (Element(Context)->Children().size() > Before)
        Written(Element(Context)->Children().back().get(),
                TKey::EquationKey(ComponentName, DefinedVariable(Equation->Tree.get())));
}

void TCellMLAPIToCellMLFileEngine::StartCellMLGroup(TCellMLGroup* Group, TContext& Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("group");
    // The key covers the whole reference tree, so it is worked out from the model here, before the
    // walk visits the references.
    Written(Element_, TKey::GroupKey(GroupRelationships(Group), GroupReferences(Group)));
    // Copied now because each Written call below puts another entry at the back of the list.
    const std::string GroupKey = WrittenList.back().second;
    if (Group->Encapsulation) {
        TXmlElement* Ref = Element_->AddChild("relationship_ref");
        Ref->SetAttribute("relationship", "encapsulation");
        Written(Ref, TKey::RelationshipRefKey(GroupKey, "encapsulation"));
    }
    if (Group->Containment) {
        TXmlElement* Ref = Element_->AddChild("relationship_ref");
        Ref->SetAttribute("relationship", "containment");
        // Only a containment relationship carries the group's name.
        if (!Group->Name.empty())
            Ref->SetAttribute("name", Group->Name);
        Written(Ref, TKey::RelationshipRefKey(GroupKey, "containment"));
    }
    Context = Element_;
}

void TCellMLAPIToCellMLFileEngine::CellMLComponentRef(TCellMLComponentRef* ComponentRef,
                                                      TPosition Position, TContext Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("component_ref");
    Element_->SetAttribute("component", ComponentRef->Name);
    // The parent is the group or an enclosing reference. Either was recorded before its children
    // are visited, so its key is there to build on.
    Written(Element_, TKey::ComponentRefKey(KeyOf[Element(Context)], ComponentRef->Name));
    // Passes the new element, not Context, so nested references become its children. The inherited
    // method calls back into this override for each of them.
    TCellMLAPIEngine::CellMLComponentRef(ComponentRef, Position, Element_);
}

void TCellMLAPIToCellMLFileEngine::StartCellMLConnection(TCellMLConnection* Connection,
                                                         TContext& Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("connection");
    // Added at once so that it stands ahead of the map_variables elements, which the walk adds
    // later.
    TXmlElement* Components = Element_->AddChild("map_components");
    Components->SetAttribute("component_1", Connection->Component1);
    Components->SetAttribute("component_2", Connection->Component2);
    Context = Element_;
    // The connection goes first: the key of map_components is built on the connection's recorded
    // key.
    Written(Element_, TKey::ConnectionKey(Connection->Component1, Connection->Component2));
    Written(Components, TKey::MapComponentsKey(KeyOf[Element_]));
}

void TCellMLAPIToCellMLFileEngine::CellMLMapVariables(TCellMLMapVariables* MapVariables,
                                                      TContext Context) {
    TXmlElement* Element_ = Element(Context)->AddChild("map_variables");
    // The order is significant: variable_1 belongs to component_1 of the connection and variable_2
    // to component_2.
    Element_->SetAttribute("variable_1", MapVariables->Variable1);
    Element_->SetAttribute("variable_2", MapVariables->Variable2);
    Written(Element_, TKey::MapVariablesKey(KeyOf[Element(Context)], MapVariables->Variable1,
                                            MapVariables->Variable2));
}

// ---------------------------------------------------------------------------------------------
// MathML

void TCellMLAPIToCellMLFileEngine::GenerateMathMLEquation(const TMathMLEquationBinTree* Node,
                                                          TXmlElement* Parent) {
    // Lets callers pass both operands without checking: a unary operator has no right operand and
    // simply adds nothing for it.
    if (!Node)
        return;
    // Each node adds at most two levels (an apply and its operator's qualifier or case).
    if (Parent->Depth() + 2 > TXmlElement::MaxDepth)
        throw std::runtime_error(
            "the equation on line " + std::to_string(EquationLineNb) +
            " is nested too deeply to be written as CellML: write it in several equations.");
    // Kinds with a shape of their own are written in their case and return; those that break are
    // operators and go on to AddApply. There is no default, so a compiler that checks switches
    // over enums can point out a kind added later.
    switch (Node->Kind) {
    case K::none: return;
    case K::cn: {
        TXmlElement* Cn = Parent->AddChild("cn");
        Cn->SetAttribute("cellml:units", Node->Units);
        Cn->SetText(Node->Text);
        return;
    }
    case K::ci: Parent->AddChild("ci")->SetText(Node->Text); return;
    case K::piecewise: {
        TXmlElement* Piecewise = Parent->AddChild("piecewise");
        // Each case is a piece or otherwise node that writes its own element, so all of them end
        // up side by side in one piecewise.
        for (const TMathMLEquationBinTree* Case : PiecewiseCases(Node))
            GenerateMathMLEquation(Case, Piecewise);
        return;
    }
    case K::piece: {
        TXmlElement* Piece = Parent->AddChild("piece");
        // MathML reads the first child of a piece as its value and the second as its condition, so
        // left must go before right.
        GenerateMathMLEquation(Node->Left.get(), Piece);
        GenerateMathMLEquation(Node->Right.get(), Piece);
        return;
    }
    case K::otherwise:
        GenerateMathMLEquation(Node->Left.get(), Parent->AddChild("otherwise"));
        return;
    case K::plus:
        if (Node->IsUnary()) {
            // A unary plus is dropped: +x is written as x, straight into the parent. A unary minus
            // goes through AddApply and keeps its operator.
            GenerateMathMLEquation(Node->Left.get(), Parent);
            return;
        }
        break;
    case K::diff: {
        // dV/dt becomes an apply holding diff, a bvar with t, then V. The left operand goes into
        // the bvar, the reverse of how the derivative is read aloud.
        TXmlElement* Apply = Parent->AddChild("apply");
        Apply->AddChild("diff");
        GenerateMathMLEquation(Node->Left.get(), Apply->AddChild("bvar"));
        GenerateMathMLEquation(Node->Right.get(), Apply);
        return;
    }
    case ZYM_QUALIFIER_KINDS:
        GenerateMathMLEquation(Node->Left.get(),
                               Parent->AddChild(std::string(MathMLName(Node->Kind))));
        return;
    case ZYM_CONSTANT_KINDS: Parent->AddChild(std::string(MathMLName(Node->Kind))); return;
    // clang-format off
    case ZYM_RELATION_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_LOGICAL_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case K::eqdef: case K::minus: case K::times: case K::divide:
    case K::power: case K::root:
        break;
        // clang-format on
    }
    AddApply(Node, Parent);
}

void TCellMLAPIToCellMLFileEngine::AddApply(const TMathMLEquationBinTree* Node,
                                            TXmlElement* Parent) {
    TXmlElement* Apply = Parent->AddChild("apply");
    // The operator has to be the first child of an apply; what follows it is read as operands.
    Apply->AddChild(std::string(MathMLName(Node->Kind)));
    TryAddSameElement(Node, Apply);
}

// A left-folded chain of one associative operator becomes one apply with all its operands.
void TCellMLAPIToCellMLFileEngine::TryAddSameElement(const TMathMLEquationBinTree* Node,
                                                     TXmlElement* Apply) {
    // Minus and divide are left out because their grouping matters and MathML gives them no more
    // than two operands.
    const bool Foldable = Node->Kind == K::plus || Node->Kind == K::times ||
                          Node->Kind == K::and_ || Node->Kind == K::or_ || Node->Kind == K::xor_;
    // Down the chain of left operands: the innermost link holds the first two operands.
    std::vector<const TMathMLEquationBinTree*> Chain{Node};
    // For (a+b)+c the chain is the outer plus, then the inner one. A unary plus ends the chain, so
    // in +(a+b)+c the bracketed sum stays an operand of its own, as does the right side of
    // a+(b+c).
    for (const TMathMLEquationBinTree* Left = Node->Left.get();
         Foldable && Left && Left->Kind == Node->Kind &&
         !(Left->Kind == K::plus && Left->IsUnary());
         Left = Left->Left.get())
        Chain.push_back(Left);
    // The innermost left operand comes first, then the right operands from the inside out: a, then
    // b, then c. A long sum therefore takes one level of the tree rather than one for each term,
    // which keeps it clear of the depth limit. When nothing folds, the chain is Node alone and
    // this writes its left and right operands.
    GenerateMathMLEquation(Chain.back()->Left.get(), Apply);
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
        GenerateMathMLEquation((*It)->Right.get(), Apply);
}

// ---------------------------------------------------------------------------------------------
// Metadata kept from a file

void TCellMLAPIToCellMLFileEngine::WriteMetadata() {
    using TOwner = TCellMLMetadata::TOwner;
    using TNode = TCellMLMetadata::TNode;
    // The xml prefix is bound to this address by the XML standard itself and needs no declaration.
    const std::string XmlNamespace = "http://www.w3.org/XML/1998/namespace";

    // The namespaces the pieces use are declared on the model element, each prefix once, when
    // the model element does not already use the prefix otherwise and all pieces agree on its
    // address; else on each piece that needs it.
    std::map<std::string, std::string> Declared{{"cellml", CellMLNamespace},
                                                {"cmeta", MetadataNamespace}};
    std::map<std::string, std::set<std::string>> Wanted;
    // Keeps the order in which prefixes are first met, which the sorted map would lose.
    std::vector<std::string> WantedOrder;
    auto Want = [&](const std::string& Prefix, const std::string& Address) {
        // An empty prefix stands for a default namespace, which Copy below settles for each node.
        if (Prefix.empty() || Prefix == "xml")
            return;
        if (Wanted.find(Prefix) == Wanted.end())
            WantedOrder.push_back(Prefix);
        Wanted[Prefix].insert(Address);
    };
    // Goes through the elements written this time, so owners that are gone ask for no
    // declarations.
    for (const auto& [Element_, Key] : WrittenList) {
        const TOwner* Owner = Metadata->Find(Key);
        if (!Owner)
            continue;
        for (const auto& Attribute : Owner->Attributes)
            if (Attribute.Namespace != MetadataNamespace && Attribute.Namespace != XmlNamespace)
                Want(Attribute.Prefix, Attribute.Namespace);
        for (const TNode& Node : Owner->Nodes)
            for (const auto& [Prefix, Address] : Node.Namespaces)
                Want(Prefix, Address);
    }
    // A prefix wanted with one address goes on the root. One wanted with two, or already in
    // Declared for another address, does not, and the pieces that need it declare it themselves.
    for (const std::string& Prefix : WantedOrder)
        if (Declared.find(Prefix) == Declared.end() && Wanted[Prefix].size() == 1) {
            Declared[Prefix] = *Wanted[Prefix].begin();
            Root->SetAttribute("xmlns:" + Prefix, Declared[Prefix]);
        }
    // The address must match too: a prefix bound to something else on the root has to be declared
    // again on the piece.
    auto DeclaredAs = [&Declared](const std::string& Prefix, const std::string& Address) {
        const auto It = Declared.find(Prefix);
        return It != Declared.end() && It->second == Address;
    };

    std::vector<std::string> Left;     // owners gone
    std::vector<std::string> Repeated; // ids already written
    std::vector<std::string> Inside;   // inside equations, which are written afresh
    // Keys of the owners matched to an element. It stops a key from being handled twice and, at
    // the end, tells which owners are gone.
    std::set<std::string> Placed;
    std::set<std::string> Ids;
    // The model's id first, whether kept or made from its name.
    if (const TOwner* Model_ = Metadata->Find(TKey::ModelKey()))
        for (const auto& Attribute : Model_->Attributes)
            if (Attribute.Namespace == MetadataNamespace && Attribute.LocalName == "id")
                Root->SetAttribute("cmeta:id", Attribute.Value);
    // Read back from the root, so that the id is reserved before any other element claims it; an
    // element with the same id then loses its own.
    for (const auto& [AttrName, Value] : Root->AttributeList())
        if (AttrName == "cmeta:id")
            Ids.insert(Value);

    for (const auto& Written : WrittenList) {
        // Named: a lambda below captures it, which a structured binding cannot be before C++20.
        TXmlElement* const Element_ = Written.first;
        const std::string& Key = Written.second;
        const TOwner* Owner = Metadata->Find(Key);
        if (!Owner || !Placed.insert(Key).second)
            continue;
        for (const auto& Attribute : Owner->Attributes) {
            std::string Name;
            if (Attribute.Namespace == MetadataNamespace) {
                Name = "cmeta:" + Attribute.LocalName;
                // Settled above; going on would report the model's own id as a repeat.
                if (Attribute.LocalName == "id" && Element_ == Root.get())
                    continue;
            } else if (Attribute.Namespace == XmlNamespace) {
                Name = "xml:" + Attribute.LocalName;
            } else {
                Name = Attribute.Prefix + ":" + Attribute.LocalName;
            }
            // Several elements of the file written as one (the math elements of a component):
            // the first one's attribute stays.
            const auto& Existing = Element_->AttributeList();
            if (std::any_of(Existing.begin(), Existing.end(),
                            [&Name](const auto& Pair) { return Pair.first == Name; })) {
                Repeated.push_back(Name + " " + Quoted(Attribute.Value) + " of " +
                                   Owner->Description);
                continue;
            }
            // Tested after the check for an existing attribute, so an id that was turned down
            // there is not reserved in Ids.
            if (Name == "cmeta:id" && !Ids.insert(Attribute.Value).second) {
                Repeated.push_back("cmeta:id " + Quoted(Attribute.Value) + " of " +
                                   Owner->Description);
                continue;
            }
            if (Attribute.Namespace != MetadataNamespace && Attribute.Namespace != XmlNamespace &&
                !DeclaredAs(Attribute.Prefix, Attribute.Namespace))
                Element_->SetAttribute("xmlns:" + Attribute.Prefix, Attribute.Namespace);
            Element_->SetAttribute(Name, Attribute.Value);
        }
        if (Owner->Nodes.empty())
            continue;
        // Each node after the element it followed in the file, in the order of the file; after
        // the last one when that element is gone.
        const std::string Default =
            Element_->ElementName() == "math" ? MathMLNamespace : CellMLNamespace;
        // Clones the node, leaving the kept metadata intact, and adds the declarations it would
        // miss in its new place: a default namespace that differs from the one around it, or a
        // prefix the root does not bind to the same address.
        auto Copy = [&](const TNode& Node) {
            std::unique_ptr<TXmlElement> Result = Node.Node->Clone();
            for (const auto& [Prefix, Address] : Node.Namespaces) {
                if (Prefix.empty() && Address != Default)
                    Result->SetAttribute("xmlns", Address);
                else if (!Prefix.empty() && !DeclaredAs(Prefix, Address))
                    Result->SetAttribute("xmlns:" + Prefix, Address);
            }
            return Result;
        };
        // The children are taken out so that they can go back in with the kept nodes between them.
        // With children A and B and nodes n1 (after nothing), n2 (after A) and n3 (after a missing
        // C), the result is n1, A, n2, B, n3.
        std::vector<std::unique_ptr<TXmlElement>> Children = Element_->TakeChildren();
        // Starts with the empty key, which marks nodes that come before all children. Without it
        // the last loop would add those a second time.
        std::set<std::string> Present{std::string()};
        for (const auto& Child : Children)
            if (const auto It = KeyOf.find(Child.get()); It != KeyOf.end())
                Present.insert(It->second);
        auto AddFollowing = [&](const std::string& After) {
            for (const TNode& Node : Owner->Nodes)
                if (Node.After == After)
                    Element_->AddChild(Copy(Node));
        };
        AddFollowing(std::string());
        for (auto& Child : Children) {
            // Looked up before the move below, which leaves Child null.
            const auto It = KeyOf.find(Child.get());
            Element_->AddChild(std::move(Child));
            if (It != KeyOf.end())
                AddFollowing(It->second);
        }
        for (const TNode& Node : Owner->Nodes)
            if (Present.find(Node.After) == Present.end())
                Element_->AddChild(Copy(Node));
    }
    for (const TCellMLMetadata::TNode& Node : Metadata->BeforeModel())
        BeforeModel.push_back(Node.Node->Clone());
    for (const TCellMLMetadata::TNode& Node : Metadata->AfterModel())
        AfterModel.push_back(Node.Node->Clone());

    // Runs once all elements are handled, when Placed is complete. An owner that is gone is
    // reported whole with its contents; for one that was placed, just the items in Lost are
    // reported.
    for (const TOwner& Owner : Metadata->Owners()) {
        if (Placed.find(Owner.Key) == Placed.end()) {
            std::string Contents;
            for (const std::string& Content : Owner.Contents)
                Contents += (Contents.empty() ? "" : ", ") + Content;
            Left.push_back(Owner.Description + (Contents.empty() ? "" : " (" + Contents + ")"));
        } else {
            for (const std::string& Lost : Owner.Lost)
                Inside.push_back(Lost + " inside " + Owner.Description);
        }
    }
    if (Left.empty() && Repeated.empty() && Inside.empty())
        return;
    auto Join = [](const std::vector<std::string>& Parts) {
        std::string Result;
        // One part gives "a", two give "a and b", three give "a, b and c".
        for (size_t I = 0; I < Parts.size(); ++I)
            Result += (I == 0 ? "" : I + 1 == Parts.size() ? " and " : ", ") + Parts[I];
        return Result;
    };
    // Up to three sentences share one message; each later one checks whether Text is still empty
    // to choose its spacing and opening words.
    std::string Text;
    if (!Left.empty())
        Text = "the metadata of " + Join(Left) + " could not be saved: " +
               (Left.size() == 1 ? "its element is" : "their elements are") +
               " no longer in the model.";
    if (!Repeated.empty())
        Text += std::string(Text.empty() ? "the " : " The ") + Join(Repeated) +
                " could not be saved: the file would hold it twice.";
    if (!Inside.empty())
        Text += std::string(Text.empty() ? "" : " ") + (Text.empty() ? "" : "Also ") +
                Join(Inside) + " could not be saved: equations are written afresh from the text.";
    // A warning does not stop the save: BuildDocument goes on to produce the text without the
    // pieces named here.
    CommonModule().AddMsg(TMsgKind::Warning, FileName, false, Text);
}
