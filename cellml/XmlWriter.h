#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A small XML tree that keeps attributes in the order they were added (namespace declarations
// included) and writes itself with three blanks of indentation per level, each element on its
// own line and text content on the line of its element.
class TXmlElement {
  public:
    explicit TXmlElement(std::string Name) : Name(std::move(Name)) {}

    // The deepest elements libxml2 reads (without its option for huge documents), the root
    // element at depth 1: a document written deeper could not be read back.
    static constexpr int MaxDepth = 256;

    TXmlElement* AddChild(std::string ChildName);
    void SetAttribute(std::string AttrName, std::string Value);
    void SetText(std::string NewText) { Text = std::move(NewText); }

    const std::string& ElementName() const { return Name; }
    // 1 for an element made on its own, one more than its parent's for a child.
    int Depth() const { return ElementDepth; }
    const std::vector<std::unique_ptr<TXmlElement>>& Children() const { return ChildList; }

    void Write(std::string& Out, int Level) const;

  private:
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::vector<std::unique_ptr<TXmlElement>> ChildList;
    std::string Text;
    int ElementDepth = 1;
};

// The text of an XML document: the declaration, an optional comment, the root element.
std::string XmlDocumentText(const std::string& Comment, const TXmlElement& Root);
