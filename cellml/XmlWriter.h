#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A small XML tree that keeps attributes in the order they were added (namespace declarations
// included) and writes itself with three blanks of indentation per level, each element on its
// own line and text content on the line of its element. Besides elements, a tree may hold the
// other nodes of a file kept as read (text, comments, ...): an element with text among its
// children is written on one line, as its content stands.
class TXmlElement {
  public:
    enum class TKind { Element, Text, Comment, CData, ProcessingInstruction, EntityReference };

    explicit TXmlElement(std::string Name) : Name(std::move(Name)) {}
    // A node other than an element: its content as it stands between its delimiters (a
    // processing instruction: its target, a blank and its data; an entity reference: its name).
    TXmlElement(TKind Kind, std::string Content) : Name(std::move(Content)), NodeKind(Kind) {}

    // The deepest elements libxml2 reads (without its option for huge documents), the root
    // element at depth 1: a document written deeper could not be read back.
    static constexpr int MaxDepth = 256;

    TXmlElement* AddChild(std::string ChildName);
    TXmlElement* AddChild(std::unique_ptr<TXmlElement> Child);
    // Every child, handed over; the element is left without children.
    std::vector<std::unique_ptr<TXmlElement>> TakeChildren();
    // A deep copy.
    std::unique_ptr<TXmlElement> Clone() const;
    void SetAttribute(std::string AttrName, std::string Value);
    void SetText(std::string NewText) { Text = std::move(NewText); }

    TKind Kind() const { return NodeKind; }
    // The name of an element, the content of any other node.
    const std::string& ElementName() const { return Name; }
    const std::vector<std::pair<std::string, std::string>>& AttributeList() const {
        return Attributes;
    }
    // 1 for an element made on its own, one more than its parent's for a child.
    int Depth() const { return ElementDepth; }
    const std::vector<std::unique_ptr<TXmlElement>>& Children() const { return ChildList; }

    void Write(std::string& Out, int Level) const;

  private:
    // As it stands, without line breaks or indentation of its own.
    void WriteInline(std::string& Out) const;
    bool HasTextChild() const;

    std::string Name;
    TKind NodeKind = TKind::Element;
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::vector<std::unique_ptr<TXmlElement>> ChildList;
    std::string Text;
    int ElementDepth = 1;
};

// The text of an XML document: the declaration, an optional comment, the root element.
std::string XmlDocumentText(const std::string& Comment, const TXmlElement& Root);
// The same with nodes (comments, processing instructions) before and after the root element.
std::string XmlDocumentText(const std::string& Comment, const TXmlElement& Root,
                            const std::vector<const TXmlElement*>& Before,
                            const std::vector<const TXmlElement*>& After);
