/*
 * Checks the XML tree of a CellML 1.0 model against a table of what an element may hold, and
 * returns the breaches as sentences. CheckRoot starts a recursive walk in which CheckCellMLElement
 * sorts the children by namespace: CellML elements are checked against their own row of the table,
 * MathML and RDF subtrees are searched for cmeta:ids only, and elements of foreign namespaces go
 * to CheckExtension. The whole walk shares one list of problems and one map of ids, so the order
 * of the visits decides which element counts as the first holder of an id.
 */
#include "CellMLStructure.h"

#include "XmlDocument.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

// An element written 'cellml:component' gives 'component' if its prefix stands for the CellML
// namespace, so the result can be compared with plain names whatever prefix the file uses.
std::string CellMLElementName(const TXmlNode& Node) {
    if (!Node.IsElement())
        return {};
    const std::string Namespace = Node.Namespace();
    if (Namespace == CellMLNamespaces::CellML)
        return Node.LocalName();
    return Namespace.empty() ? Node.Name() : std::string();
}

std::string TrimBlanks(const std::string& Text) {
    const char* Blanks = " \t\r\n";
    const size_t First = Text.find_first_not_of(Blanks);
    // Text that is empty or all blanks has to leave here, since the length computed below needs a
    // first and a last character that are not blank.
    if (First == std::string::npos)
        return {};
    // For "  a b " the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters
    // remain: "a b".
    return Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
}

namespace {

namespace NS = CellMLNamespaces;

// What a CellML element may hold: its attributes without prefix, the CellML elements it may
// hold and whether it holds MathML ('math' elements); Section is the one that says so.
struct TElementRule {
    // The views here and in the lists below point at string literals, which live as long as the
    // program, so the rules own no text.
    std::string_view Name;
    std::string_view Section;
    std::vector<std::string_view> Attributes;
    std::vector<std::string_view> Children;
    bool HoldsMath = false;
};

// The table is built at the first call and never changes afterwards, so the references and
// pointers into it stay valid for the whole walk. A name listed among the children needs a row of
// its own as well: without one RuleOf finds nothing and the child is reported as out of place.
// 'math' is no child name but the flag at the end of a row, because it belongs to another
// namespace.
const std::vector<TElementRule>& ElementRules() {
    static const std::vector<TElementRule> Rules = {
        {"model", "3.4.1.1", {"name"}, {"units", "component", "group", "connection"}},
        {"component", "3.4.2.1", {"name"}, {"units", "variable", "reaction"}, true},
        {"variable",
         "3.4.3.1",
         {"name", "units", "initial_value", "public_interface", "private_interface"},
         {}},
        {"connection", "3.4.4.1", {}, {"map_components", "map_variables"}},
        {"map_components", "3.4.5.1", {"component_1", "component_2"}, {}},
        {"map_variables", "3.4.6.1", {"variable_1", "variable_2"}, {}},
        {"units", "5.4.1.1", {"name", "base_units"}, {"unit"}},
        {"unit", "5.4.2.1", {"units", "prefix", "exponent", "multiplier", "offset"}, {}},
        {"group", "6.4.1.1", {}, {"relationship_ref", "component_ref"}},
        {"relationship_ref", "6.4.2.1", {"relationship", "name"}, {}},
        {"component_ref", "6.4.3.1", {"component"}, {"component_ref"}},
        {"reaction", "7.4.1.1", {"reversible"}, {"variable_ref"}},
        {"variable_ref", "7.4.2.1", {"variable"}, {"role"}},
        {"role", "7.4.3.1", {"role", "direction", "delta_variable", "stoichiometry"}, {}, true},
    };
    return Rules;
}

// Gives null for a name without a row, which is how an unknown element of the CellML namespace is
// recognised.
const TElementRule* RuleOf(std::string_view Name) {
    for (const TElementRule& Rule : ElementRules())
        if (Rule.Name == Name)
            return &Rule;
    return nullptr;
}

// Attributes that must hold a number when present, with the section that says so.
const std::vector<std::pair<std::string_view, std::string_view>>& NumberAttributes() {
    static const std::vector<std::pair<std::string_view, std::string_view>> Attributes = {
        {"initial_value", "3.4.3.7"}, {"prefix", "5.4.2.3"}, {"exponent", "5.4.2.4"},
        {"multiplier", "5.4.2.5"},    {"offset", "5.4.2.6"},
    };
    return Attributes;
}

bool Contains(const std::vector<std::string_view>& Names, std::string_view Name) {
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

std::string Section(std::string_view Number) {
    return " (CellML 1.0, section " + std::string(Number) + ")";
}

std::string OnLine(const TXmlNode& Node) {
    const long Line = Node.Line();
    // A line of 0 means that the line is unknown, and the phrase is then left out of the sentence.
    return Line > 0 ? " on line " + std::to_string(Line) : std::string();
}

std::string ElementOnLine(const TXmlNode& Node) {
    return "the '" + Node.Name() + "' element" + OnLine(Node);
}

// "'a', 'b' and 'c'".
std::string NameList(const std::vector<std::string_view>& Names) {
    std::string Result;
    for (size_t I = 0; I < Names.size(); ++I) {
        // Of three names the second is preceded by a comma and the last by "and"; a single name
        // gets no separator, and an empty list gives an empty string.
        if (I > 0)
            Result += I + 1 == Names.size() ? " and " : ", ";
        Result += "'" + std::string(Names[I]) + "'";
    }
    return Result;
}

// Makes a stray text fit inside a one-line message: line ends and tabs within it become spaces,
// one for one.
std::string Shortened(std::string Text) {
    const char* Blanks = " \t\r\n";
    const size_t First = Text.find_first_not_of(Blanks);
    Text = First == std::string::npos
               ? std::string()
               : Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
    std::replace_if(
        Text.begin(), Text.end(), [](char C) { return C == '\n' || C == '\r' || C == '\t'; }, ' ');
    // A text of 41 bytes becomes its first 37 and three dots, 40 in all, while one of exactly 40
    // stays whole.
    return Text.size() > 40 ? Text.substr(0, 37) + "..." : Text;
}

bool IsBlank(const std::string& Text) {
    return Text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Holds the state of one walk over one document. Using the same object for a second document would
// compare its ids with those of the first.
class TChecker {
  public:
    std::vector<std::string> Problems;

    void CheckRoot(const TXmlNode& Root) {
        if (Root.Namespace() != NS::CellML || Root.LocalName() != "model") {
            Problems.push_back(ElementOnLine(Root) +
                               " cannot be the root of a CellML 1.0 file, which is a 'model' "
                               "element of the namespace '" +
                               std::string(NS::CellML) + "'" + Section("2.2.2"));
            // With another root there is no row of the table to start from, so this is then the
            // only problem given.
            return;
        }
        // The pointer is used without a test, which relies on the table keeping its 'model' row.
        CheckCellMLElement(Root, *RuleOf("model"));
    }

  private:
    // The first element that carries each cmeta:id, as "the 'x' element on line n".
    std::map<std::string, std::string> Ids;

    // Has to be called once per element: a second call for the same node would report its id as a
    // duplicate of itself.
    void NoteId(const TXmlNode& Node) {
        for (const TXmlNode::TAttribute& Attribute : Node.Attributes()) {
            if (Attribute.Namespace != NS::Metadata || Attribute.LocalName != "id")
                continue;
            // emplace leaves an existing entry alone, so a third use of an id is also reported
            // against the first element and not against the second.
            const auto [Found, New] = Ids.emplace(Attribute.Value, ElementOnLine(Node));
            if (!New)
                Problems.push_back("the cmeta:id '" + Attribute.Value + "' of " +
                                   ElementOnLine(Node) + " is already that of " + Found->second +
                                   Section("8.4.1"));
        }
    }

    // Attributes of namespaces not named here pass without a message, as they belong to
    // extensions. Those without a prefix have no namespace in XML, even where a default one is
    // declared, and are looked up in the rule.
    void CheckCellMLAttributes(const TXmlNode& Node, const TElementRule& Rule) {
        for (const TXmlNode::TAttribute& Attribute : Node.Attributes()) {
            const std::string Start =
                "the '" + Attribute.QualifiedName + "' attribute of " + ElementOnLine(Node);
            if (Attribute.Namespace.empty()) {
                if (!Contains(Rule.Attributes, Attribute.LocalName))
                    Problems.push_back(Start + " is not one of its attributes" +
                                       (Rule.Attributes.empty()
                                            ? std::string(", which has none")
                                            : " (" + NameList(Rule.Attributes) + ")") +
                                       Section("2.4.2"));
            } else if (Attribute.Namespace == NS::CellML) {
                Problems.push_back(
                    Start +
                    " is in the CellML namespace, which gives no meaning to attributes "
                    "with a prefix" +
                    Section("2.4.2"));
            } else if (Attribute.Namespace == NS::Metadata) {
                if (Attribute.LocalName != "id")
                    Problems.push_back(
                        Start + " is in the metadata namespace, whose only attribute is 'id'" +
                        Section("2.4.3"));
            } else if (Attribute.Namespace == NS::MathML || Attribute.Namespace == NS::RDF) {
                Problems.push_back(
                    Start + " is in the " + (Attribute.Namespace == NS::MathML ? "MathML" : "RDF") +
                    " namespace, which has no attributes for CellML elements" + Section("2.4.3"));
            }
        }
        // An absent attribute is no problem here; only one that is present but blank is. The test
        // against the rule keeps an attribute that does not belong to the element, such as
        // 'offset' on a 'variable', from being reported a second time.
        for (const auto& [Name, Number] : NumberAttributes())
            if (Contains(Rule.Attributes, Name) && Node.HasAttribute(Name) &&
                IsBlank(Node.Attribute(Name)))
                Problems.push_back("the '" + std::string(Name) + "' attribute of " +
                                   ElementOnLine(Node) + " is empty, where a number is expected" +
                                   Section(Number));
    }

    void CheckCellMLElement(const TXmlNode& Node, const TElementRule& Rule) {
        NoteId(Node);
        CheckCellMLAttributes(Node, Rule);
        // The end of the message about a misplaced child. For a 'component' it reads "which holds
        // 'units', 'variable', 'reaction' and 'math' elements only". The lambda adds 'math' to a
        // copy of the names, so the shared table stays as it is.
        const std::string Holds = Rule.Children.empty() && !Rule.HoldsMath
                                      ? "which holds no CellML or MathML element"
                                      : "which holds " + NameList([&] {
                                            std::vector<std::string_view> Names = Rule.Children;
                                            if (Rule.HoldsMath)
                                                Names.push_back("math");
                                            return Names;
                                        }()) +
                                            " elements only";
        // These two lists run in parallel: the entry at an index of the second says where the pair
        // at that index of the first was seen. They are local to one element, so two groups may
        // use the same relationship.
        std::vector<std::pair<std::string, std::string>> Relationships; // relationship, name
        std::vector<std::string> RelationshipLines;
        for (const TXmlNode& Child : Node.Children()) {
            if (Child.Kind() == TXmlNode::TKind::Text) {
                if (!IsBlank(Child.Text()))
                    Problems.push_back(ElementOnLine(Node) + " holds the text '" +
                                       Shortened(Child.Text()) +
                                       "', where only elements can stand" + Section("2.4.4"));
                continue;
            }
            // Comments, processing instructions and entity references are passed over without a
            // message.
            if (!Child.IsElement())
                continue;
            const std::string Namespace = Child.Namespace();
            const std::string Name = Child.LocalName();
            const std::string Misplaced =
                ElementOnLine(Child) + " is out of place in " + ElementOnLine(Node);
            if (Namespace == NS::CellML) {
                const TElementRule* ChildRule = RuleOf(Name);
                // The first test catches names that CellML does not have, the second known
                // elements in the wrong parent, such as a 'variable' directly in the 'model'.
                // Either way the walk does not enter the element, so its contents add no further
                // problems and its ids are not noted.
                if (!ChildRule || !Contains(Rule.Children, Name)) {
                    Problems.push_back(Misplaced + ", " + Holds + Section(Rule.Section));
                    continue;
                }
                if (Name == "relationship_ref") {
                    NoteRelationship(Child, Relationships, RelationshipLines);
                }
                CheckCellMLElement(Child, *ChildRule);
            } else if (Namespace == NS::MathML) {
                if (!Rule.HoldsMath || Name != "math")
                    Problems.push_back(Misplaced + ", " + Holds + Section(Rule.Section));
                else
                    NoteIds(Child);
            } else if (Namespace == NS::Metadata) {
                Problems.push_back(Misplaced + ": the metadata namespace has no elements" +
                                   Section("2.4.3"));
            } else if (Namespace == NS::RDF) {
                if (Name != "RDF")
                    Problems.push_back(
                        Misplaced + ": metadata stands in an 'RDF' element of the RDF namespace" +
                        Section("2.4.3"));
                else
                    NoteIds(Child);
            } else if (Namespace.empty()) {
                Problems.push_back(Misplaced +
                                   ": it belongs to no namespace, so it is neither CellML nor an "
                                   "extension" +
                                   Section("2.4.3"));
            } else {
                // Whatever namespace is left is foreign to CellML and marks an extension, which
                // may stand in an element of any kind.
                CheckExtension(Child);
            }
        }
    }

    // A group names each relationship once (a containment once per name).
    void NoteRelationship(const TXmlNode& Node,
                          std::vector<std::pair<std::string, std::string>>& Seen,
                          std::vector<std::string>& Where) {
        // Without the attribute there is nothing to compare, and two such elements must not count
        // as repeats of each other.
        if (!Node.HasAttribute("relationship"))
            return;
        // A missing name reads as an empty one, so two containments named 'a' and 'b' differ,
        // while two without a name are the same pair.
        std::pair<std::string, std::string> Key{Node.Attribute("relationship"),
                                                Node.Attribute("name")};
        const auto Found = std::find(Seen.begin(), Seen.end(), Key);
        if (Found != Seen.end()) {
            Problems.push_back(
                ElementOnLine(Node) + " gives the group the relationship '" + Key.first + "'" +
                (Key.second.empty() ? std::string() : " named '" + Key.second + "'") +
                " again, after " + Where[static_cast<size_t>(Found - Seen.begin())] +
                Section("6.4.2.5"));
            // The repeat is not stored, so a later one is again reported against the first.
            return;
        }
        Seen.push_back(std::move(Key));
        Where.push_back(ElementOnLine(Node));
    }

    // An extension element may hold anything but CellML elements and attributes.
    void CheckExtension(const TXmlNode& Node) {
        NoteId(Node);
        for (const TXmlNode::TAttribute& Attribute : Node.Attributes())
            if (Attribute.Namespace == NS::CellML)
                Problems.push_back(
                    "the '" + Attribute.QualifiedName + "' attribute of the extension element '" +
                    Node.Name() + "'" + OnLine(Node) +
                    " is in the CellML namespace, which extensions cannot use" + Section("2.4.3"));
        for (const TXmlNode& Child : Node.Children()) {
            if (!Child.IsElement())
                continue;
            // A CellML element is reported and not entered; elements of other namespaces, MathML
            // and RDF included, are treated as part of the extension and checked by the same
            // rules.
            if (Child.Namespace() == NS::CellML)
                Problems.push_back(ElementOnLine(Child) + " is inside the extension element '" +
                                   Node.Name() + "'" + OnLine(Node) +
                                   ", where no CellML element can stand" + Section("2.4.3"));
            else
                CheckExtension(Child);
        }
    }

    // Metadata and mathematics are not checked here, but their cmeta:ids count.
    void NoteIds(const TXmlNode& Node) {
        NoteId(Node);
        for (const TXmlNode& Child : Node.Children())
            if (Child.IsElement())
                NoteIds(Child);
    }
};

} // namespace

std::vector<std::string> CellMLStructureProblems(const TXmlNode& Root) {
    TChecker Checker;
    Checker.CheckRoot(Root);
    // A member of a local object is not moved by a plain return, so the move is written out to
    // spare a copy of the list.
    return std::move(Checker.Problems);
}
