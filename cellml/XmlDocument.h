#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TXmlElement;

// The one door to the XML parser: the rest of ZYM reads XML through these two classes. Names
// are the qualified names as written (prefix included), without namespace processing.
class TXmlNode {
  public:
    enum class TKind { Element, Text, Comment, Other };

    TKind Kind() const;
    bool IsElement() const { return Kind() == TKind::Element; }
    bool IsComment() const { return Kind() == TKind::Comment; }
    // "prefix:name" or "name".
    std::string Name() const;
    // The attribute of that qualified name; empty when absent.
    std::string Attribute(std::string_view QualifiedName) const;
    // All the text inside the node.
    std::string Text() const;
    // Every child node, in order.
    std::vector<TXmlNode> Children() const;
    // The line of the file where the node starts; 0 when unknown.
    long Line() const;
    // The namespace of an element, empty when it has none, and its name without prefix.
    std::string Namespace() const;
    std::string LocalName() const;

    struct TAttribute {
        std::string Namespace; // empty for an attribute without prefix
        std::string LocalName;
        std::string QualifiedName;
        std::string Value;
    };
    // Every attribute of an element, in order (namespace declarations are not attributes).
    std::vector<TAttribute> Attributes() const;
    // Whether the attribute of that qualified name is present, even with an empty value.
    bool HasAttribute(std::string_view QualifiedName) const;
    // The value of the attribute of that namespace and local name; empty when absent.
    std::string AttributeNS(std::string_view Namespace, std::string_view LocalName) const;

    // A copy of the node and everything in it, for the writer's tree. Outer receives, each once,
    // the namespaces (prefix and address) that the copy uses but that are declared outside it:
    // the default namespace has an empty prefix, and an element in no namespace needs the
    // default one undeclared (two empty strings).
    std::unique_ptr<TXmlElement>
    Copy(std::vector<std::pair<std::string, std::string>>& Outer) const;

  private:
    friend class TXmlDocument;
    explicit TXmlNode(void* Node) : Node(Node) {}
    void* Node;
};

// A file the XML parser refuses. what() is the parser's words followed by " (line N)" when
// it gave a line; Text is the words alone, Line and Column the place (0 when not given).
class TXmlError : public std::runtime_error {
  public:
    TXmlError(std::string Text, long Line, long Column);
    std::string Text;
    long Line;
    long Column;
};

class TXmlDocument {
  public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Loads and parses the file. Nothing but the file itself is ever opened: no external DTD
    // or entity, no network; entity expansion is bounded. Throws TXmlError with the parser's
    // description of the problem and its place, std::runtime_error when the file cannot be read.
    void Load(const std::string& FileName);
    // The children of the document node (the root element, comments, processing instructions).
    std::vector<TXmlNode> Children() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
