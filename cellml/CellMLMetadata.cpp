#include "CellMLMetadata.h"

#include "CellMLStructure.h"
#include "CommonModule.h"
#include "XmlDocument.h"
#include "XmlWriter.h"

#include <deque>
#include <optional>
#include <stdexcept>

namespace {

std::string Quoted(const std::string& Name) { return "'" + Name + "'"; }

bool IsMathML(const TXmlNode& Node) {
    const std::string Namespace = Node.Namespace();
    return Namespace == CellMLNamespaces::MathML || Namespace.empty();
}

bool IsMathElement(const TXmlNode& Node) {
    return Node.IsElement() && Node.LocalName() == "math" && IsMathML(Node);
}

// An attribute the model has no room for: one of a namespace other than CellML's and MathML's.
bool IsKeptAttribute(const TXmlNode::TAttribute& Attribute) {
    return !Attribute.Namespace.empty() && Attribute.Namespace != CellMLNamespaces::CellML &&
           Attribute.Namespace != CellMLNamespaces::MathML;
}

std::string AttributeText(const TXmlNode::TAttribute& Attribute) {
    if (Attribute.Namespace == CellMLNamespaces::Metadata && Attribute.LocalName == "id")
        return "cmeta:id " + Quoted(Attribute.Value);
    return Attribute.QualifiedName;
}

std::vector<TXmlNode> ElementChildren(const TXmlNode& Node) {
    std::vector<TXmlNode> Result;
    for (const TXmlNode& Child : Node.Children())
        if (Child.IsElement())
            Result.push_back(Child);
    return Result;
}

std::vector<TXmlNode> CellMLChildren(const TXmlNode& Node, const std::string& Name) {
    std::vector<TXmlNode> Result;
    for (const TXmlNode& Child : Node.Children())
        if (CellMLElementName(Child) == Name)
            Result.push_back(Child);
    return Result;
}

// The variable an equation defines: that of its left hand side, plain or derived.
std::string DefinedVariable(const TXmlNode& Equation) {
    TXmlNode Top = Equation;
    if (Top.LocalName() == "semantics") {
        const std::vector<TXmlNode> Children = ElementChildren(Top);
        if (Children.empty())
            return {};
        Top = Children[0];
    }
    const std::vector<TXmlNode> Parts = ElementChildren(Top);
    if (Top.LocalName() != "apply" || Parts.size() < 2 || Parts[0].LocalName() != "eq")
        return {};
    const TXmlNode& Left = Parts[1];
    if (Left.LocalName() == "ci")
        return TrimBlanks(Left.Text());
    const std::vector<TXmlNode> Derivative = ElementChildren(Left);
    if (Left.LocalName() != "apply" || Derivative.empty() || Derivative[0].LocalName() != "diff")
        return {};
    for (auto It = Derivative.rbegin(); It != Derivative.rend(); ++It)
        if (It->LocalName() == "ci")
            return TrimBlanks(It->Text());
    return {};
}

// "encapsulation", "containment(name)", ... as GroupKey wants them.
std::string GroupRelationships(const TXmlNode& Group) {
    bool Encapsulation = false, Containment = false;
    std::string Name;
    for (const TXmlNode& Ref : CellMLChildren(Group, "relationship_ref")) {
        const std::string Relationship = Ref.Attribute("relationship");
        if (Relationship == "encapsulation") {
            Encapsulation = true;
        } else if (Relationship == "containment") {
            Containment = true;
            Name = Ref.Attribute("name");
        }
    }
    std::string Result = Encapsulation ? "encapsulation" : "";
    if (Containment)
        Result += std::string(Result.empty() ? "" : "+") + "containment" +
                  (Name.empty() ? "" : "(" + Name + ")");
    return Result;
}

// The component_ref tree of a group element.
std::string GroupReferences(const TXmlNode& Group) {
    return GroupReferencesText(
        CellMLChildren(Group, "component_ref"),
        [](const TXmlNode& Ref) { return Ref.Attribute("component"); },
        [](const TXmlNode& Ref) { return CellMLChildren(Ref, "component_ref"); });
}

// The generation comment of ZYM's own files, which the writer puts anew.
bool IsGenerationComment(const TXmlNode& Node) {
    const std::string Text = Node.Text();
    return Text.rfind("\nThis CellML file was generated on ", 0) == 0 &&
           Text.find("\n" + std::string(TCommonModule::ProgramName()) + " (") != std::string::npos;
}

// Nothing for a node the writer cannot write (a document type declaration, ...).
std::optional<TCellMLMetadata::TNode> KeptNode(const TXmlNode& Node, const std::string& After) {
    TCellMLMetadata::TNode Result;
    Result.Node = Node.Copy(Result.Namespaces);
    Result.After = After;
    if (!Result.Node)
        return std::nullopt;
    return Result;
}

std::string NodeText(const TXmlNode& Node) {
    if (Node.IsComment())
        return "a comment";
    if (Node.IsElement())
        return Node.Name();
    return "a processing instruction";
}

// Comments and processing instructions.
bool IsKeptNode(const TXmlNode& Node) {
    return Node.IsComment() || Node.Kind() == TXmlNode::TKind::Other;
}

} // namespace

std::string TCellMLMetadata::UnitsKey(const std::string& Component, const std::string& Name) {
    return "units:" + Component + "/" + Name;
}
std::string TCellMLMetadata::UnitKey(const std::string& UnitsKey, const std::string& Name) {
    return UnitsKey + "/unit:" + Name;
}
std::string TCellMLMetadata::ComponentKey(const std::string& Name) { return "component:" + Name; }
std::string TCellMLMetadata::VariableKey(const std::string& Component, const std::string& Name) {
    return "variable:" + Component + "/" + Name;
}
std::string TCellMLMetadata::MathKey(const std::string& Component) { return "math:" + Component; }
std::string TCellMLMetadata::EquationKey(const std::string& Component,
                                         const std::string& Variable) {
    return "equation:" + Component + "/" + Variable;
}
std::string TCellMLMetadata::GroupKey(const std::string& Relationships,
                                      const std::string& References) {
    return "group:" + Relationships + "[" + References + "]";
}
std::string TCellMLMetadata::RelationshipRefKey(const std::string& GroupKey,
                                                const std::string& Relationship) {
    return GroupKey + "/relationship_ref:" + Relationship;
}
std::string TCellMLMetadata::ComponentRefKey(const std::string& ParentKey,
                                             const std::string& Name) {
    return ParentKey + "/component_ref:" + Name;
}
std::string TCellMLMetadata::ConnectionKey(const std::string& Component1,
                                           const std::string& Component2) {
    return "connection:" + Component1 + "/" + Component2;
}
std::string TCellMLMetadata::MapComponentsKey(const std::string& ConnectionKey) {
    return ConnectionKey + "/map_components";
}
std::string TCellMLMetadata::MapVariablesKey(const std::string& ConnectionKey,
                                             const std::string& Variable1,
                                             const std::string& Variable2) {
    return ConnectionKey + "/map_variables:" + Variable1 + "/" + Variable2;
}

TCellMLMetadata::TOwner& TCellMLMetadata::Owner(const std::string& Key,
                                                const std::string& Description) {
    const auto [It, Added] = OwnerIndex.emplace(Key, OwnerList.size());
    if (Added) {
        OwnerList.emplace_back();
        OwnerList.back().Key = Key;
        OwnerList.back().Description = Description;
    }
    return OwnerList[It->second];
}

const TCellMLMetadata::TOwner* TCellMLMetadata::Find(const std::string& Key) const {
    const auto It = OwnerIndex.find(Key);
    return It == OwnerIndex.end() ? nullptr : &OwnerList[It->second];
}

std::shared_ptr<const TCellMLMetadata> TCellMLMetadata::Read(const std::string& FileName) {
    TXmlDocument Document;
    try {
        Document.Load(FileName);
    } catch (const std::exception&) {
        return nullptr;
    }
    return Capture(Document.Children());
}

std::shared_ptr<const TCellMLMetadata>
TCellMLMetadata::Capture(const std::vector<TXmlNode>& DocumentChildren) {
    auto Result = std::make_shared<TCellMLMetadata>();
    const TXmlNode* ModelNode = nullptr;
    for (const TXmlNode& Child : DocumentChildren) {
        if (CellMLElementName(Child) == "model" && !ModelNode) {
            ModelNode = &Child;
        } else if (IsKeptNode(Child) && !(Child.IsComment() && IsGenerationComment(Child))) {
            if (std::optional<TNode> Kept = KeptNode(Child, std::string()))
                (ModelNode ? Result->After : Result->Before).push_back(std::move(*Kept));
        }
    }
    if (!ModelNode)
        return nullptr;

    enum class TLevel {
        Model,
        Units,
        Unit,
        Component,
        Variable,
        Math,
        Group,
        Reference,
        Connection,
        Leaf
    };
    struct TItem {
        TXmlNode Node;
        TLevel Level;
        std::string Key;
        std::string Description;
        std::string Component; // of units, variables and mathematics; the group's description for
                               // references
    };
    // Breadth first, so that siblings and their keys come in the order of the file, as the
    // writer meets them.
    std::deque<TItem> Pending{{*ModelNode, TLevel::Model, ModelKey(), "the model", std::string()}};
    TCellMLKeyCounter Keys;
    std::map<std::string, std::string> MathAnchors; // the last equation met, by component

    auto KeepAttributes = [](const TXmlNode& Node, TOwner& Owner) {
        for (const TXmlNode::TAttribute& Attribute : Node.Attributes()) {
            if (!IsKeptAttribute(Attribute))
                continue;
            const size_t Colon = Attribute.QualifiedName.find(':');
            Owner.Attributes.push_back({Colon == std::string::npos
                                            ? std::string()
                                            : Attribute.QualifiedName.substr(0, Colon),
                                        Attribute.LocalName, Attribute.Namespace, Attribute.Value});
            Owner.Contents.push_back(AttributeText(Attribute));
        }
    };
    // What lies inside an equation, which is written afresh from its tree.
    auto NoteLost = [](const TXmlNode& Equation, TOwner& Owner) {
        std::vector<TXmlNode> Inside = Equation.Children();
        if (Equation.LocalName() == "semantics" && ElementChildren(Equation).size() > 1)
            Owner.Lost.push_back("the annotations of its 'semantics' element");
        while (!Inside.empty()) {
            const TXmlNode Node = Inside.back();
            Inside.pop_back();
            if (Node.IsComment() || (!Node.IsElement() && IsKeptNode(Node))) {
                Owner.Lost.push_back(NodeText(Node));
            } else if (Node.IsElement() && !IsMathML(Node) &&
                       Node.Namespace() != CellMLNamespaces::CellML) {
                Owner.Lost.push_back(Node.Name());
            } else if (Node.IsElement()) {
                for (const TXmlNode::TAttribute& Attribute : Node.Attributes())
                    if (IsKeptAttribute(Attribute))
                        Owner.Lost.push_back(AttributeText(Attribute));
                const std::vector<TXmlNode> Children = Node.Children();
                Inside.insert(Inside.end(), Children.rbegin(), Children.rend());
            }
        }
    };

    while (!Pending.empty()) {
        const TItem Item = std::move(Pending.front());
        Pending.pop_front();
        // Owners are added as they are met: a reference to one lasts only until the next is added.
        KeepAttributes(Item.Node, Result->Owner(Item.Key, Item.Description));
        std::string Anchor =
            Item.Level == TLevel::Math ? MathAnchors[Item.Component] : std::string();
        for (const TXmlNode& Child : Item.Node.Children()) {
            if (IsKeptNode(Child)) {
                if (std::optional<TNode> Kept = KeptNode(Child, Anchor)) {
                    TOwner& Same = Result->Owner(Item.Key, Item.Description);
                    Same.Nodes.push_back(std::move(*Kept));
                    Same.Contents.push_back(NodeText(Child));
                }
                continue;
            }
            if (!Child.IsElement())
                continue;
            if (Item.Level == TLevel::Math) {
                if (!IsMathML(Child))
                    continue;
                const std::string Variable = DefinedVariable(Child);
                const std::string Key = Keys.Unique(EquationKey(Item.Component, Variable));
                TOwner& Equation =
                    Result->Owner(Key, "the equation of " + Quoted(Variable) + " in component " +
                                           Quoted(Item.Component));
                KeepAttributes(Child, Equation);
                NoteLost(Child, Equation);
                Anchor = Key;
                continue;
            }
            const std::string Namespace = Child.Namespace();
            if (Item.Level == TLevel::Component && IsMathElement(Child)) {
                Pending.push_back({Child, TLevel::Math, MathKey(Item.Component),
                                   "the mathematics of component " + Quoted(Item.Component),
                                   Item.Component});
                Anchor = MathKey(Item.Component);
                continue;
            }
            if (!Namespace.empty() && Namespace != CellMLNamespaces::CellML) {
                if (std::optional<TNode> Kept = KeptNode(Child, Anchor)) {
                    TOwner& Same = Result->Owner(Item.Key, Item.Description);
                    Same.Nodes.push_back(std::move(*Kept));
                    Same.Contents.push_back(NodeText(Child));
                }
                continue;
            }
            const std::string Name = CellMLElementName(Child);
            std::optional<TItem> Next;
            switch (Item.Level) {
            case TLevel::Model:
                if (Name == "units") {
                    const std::string UnitsName = Child.Attribute("name");
                    Next = TItem{Child, TLevel::Units, UnitsKey(std::string(), UnitsName),
                                 "units " + Quoted(UnitsName), std::string()};
                } else if (Name == "component") {
                    const std::string Component = Child.Attribute("name");
                    Next = TItem{Child, TLevel::Component, ComponentKey(Component),
                                 "component " + Quoted(Component), Component};
                } else if (Name == "group") {
                    const std::string Relationships = GroupRelationships(Child);
                    const std::string References = GroupReferences(Child);
                    const std::string Description =
                        "the " +
                        (Relationships.empty() ? std::string("group") : Relationships + " group") +
                        " of " + References;
                    Next = TItem{Child, TLevel::Group, GroupKey(Relationships, References),
                                 Description, Description};
                } else if (Name == "connection") {
                    const std::vector<TXmlNode> Components =
                        CellMLChildren(Child, "map_components");
                    const std::string Component1 =
                        Components.empty() ? "" : Components[0].Attribute("component_1");
                    const std::string Component2 =
                        Components.empty() ? "" : Components[0].Attribute("component_2");
                    Next = TItem{Child, TLevel::Connection, ConnectionKey(Component1, Component2),
                                 "the connection of " + Quoted(Component1) + " and " +
                                     Quoted(Component2),
                                 std::string()};
                }
                break;
            case TLevel::Component:
                if (Name == "units") {
                    const std::string UnitsName = Child.Attribute("name");
                    Next = TItem{Child, TLevel::Units, UnitsKey(Item.Component, UnitsName),
                                 "units " + Quoted(UnitsName) + " of component " +
                                     Quoted(Item.Component),
                                 Item.Component};
                } else if (Name == "variable") {
                    const std::string Variable = Child.Attribute("name");
                    Next = TItem{Child, TLevel::Variable, VariableKey(Item.Component, Variable),
                                 "variable " + Quoted(Variable) + " of component " +
                                     Quoted(Item.Component),
                                 Item.Component};
                }
                break;
            case TLevel::Units:
                if (Name == "unit") {
                    const std::string UnitName = Child.Attribute("units");
                    Next = TItem{Child, TLevel::Unit, UnitKey(Item.Key, UnitName),
                                 "the unit " + Quoted(UnitName) + " of " + Item.Description,
                                 std::string()};
                }
                break;
            case TLevel::Group:
                if (Name == "relationship_ref") {
                    const std::string Relationship = Child.Attribute("relationship");
                    Next = TItem{Child, TLevel::Leaf, RelationshipRefKey(Item.Key, Relationship),
                                 "the " + Quoted(Relationship) + " relationship of " +
                                     Item.Description,
                                 std::string()};
                    break;
                }
                [[fallthrough]];
            case TLevel::Reference:
                if (Name == "component_ref") {
                    const std::string Component = Child.Attribute("component");
                    Next = TItem{Child, TLevel::Reference, ComponentRefKey(Item.Key, Component),
                                 "the reference to component " + Quoted(Component) + " in " +
                                     Item.Component,
                                 Item.Component};
                }
                break;
            case TLevel::Connection:
                if (Name == "map_components") {
                    Next = TItem{Child, TLevel::Leaf, MapComponentsKey(Item.Key),
                                 "the components of " + Item.Description, std::string()};
                } else if (Name == "map_variables") {
                    const std::string Variable1 = Child.Attribute("variable_1");
                    const std::string Variable2 = Child.Attribute("variable_2");
                    Next =
                        TItem{Child, TLevel::Leaf, MapVariablesKey(Item.Key, Variable1, Variable2),
                              "the mapping of " + Quoted(Variable1) + " to " + Quoted(Variable2) +
                                  " in " + Item.Description,
                              std::string()};
                }
                break;
            case TLevel::Unit:
            case TLevel::Variable:
            case TLevel::Math:
            case TLevel::Leaf: break;
            }
            if (!Next)
                continue;
            Next->Key = Keys.Unique(Next->Key);
            Anchor = Next->Key;
            Pending.push_back(std::move(*Next));
        }
        if (Item.Level == TLevel::Math)
            MathAnchors[Item.Component] = Anchor;
    }
    // Owners with nothing to keep are left out.
    std::shared_ptr<TCellMLMetadata> Kept = std::make_shared<TCellMLMetadata>();
    Kept->Before = std::move(Result->Before);
    Kept->After = std::move(Result->After);
    for (TOwner& Owner : Result->OwnerList)
        if (!Owner.Attributes.empty() || !Owner.Nodes.empty() || !Owner.Lost.empty()) {
            Kept->OwnerIndex.emplace(Owner.Key, Kept->OwnerList.size());
            Kept->OwnerList.push_back(std::move(Owner));
        }
    return Kept;
}
