/*
 * Turns a tree of TXmlElement nodes into the text of an XML document, appending to one string on
 * the way down. XmlDocumentText writes the declaration and calls Write on each top node; Write
 * indents elements and hands over to WriteInline where layout would alter the content. Both pass
 * text and attribute values through Escape, while names and the content of other nodes go out as
 * they stand. A parent owns its children, which AddChild, TakeChildren and Clone move or copy.
 */
#include "XmlWriter.h"

namespace {

void Escape(const std::string& Text, bool InAttribute, std::string& Out) {
    for (char C : Text) {
        switch (C) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '"':
            if (InAttribute)
                Out += "&quot;";
            else
                Out += C;
            break;
        // A parser turns a plain line break in an attribute value into a blank, so there it is
        // written as a character reference; in element text it survives as it is.
        case '\n':
            if (InAttribute)
                Out += "&#10;";
            else
                Out += C;
            break;
        default: Out += C;
        }
    }
}

} // namespace

TXmlElement* TXmlElement::AddChild(std::string ChildName) {
    return AddChild(std::make_unique<TXmlElement>(std::move(ChildName)));
}

TXmlElement* TXmlElement::AddChild(std::unique_ptr<TXmlElement> Child) {
    // The depth of the child's own descendants is left as it was: only the elements the writers
    // are building have their depth checked.
    Child->ElementDepth = ElementDepth + 1;
    // The pointer returned stays good while more children are added, since a growing list moves
    // its unique_ptrs and not the nodes they own.
    ChildList.push_back(std::move(Child));
    return ChildList.back().get();
}

std::vector<std::unique_ptr<TXmlElement>> TXmlElement::TakeChildren() {
    std::vector<std::unique_ptr<TXmlElement>> Result = std::move(ChildList);
    ChildList.clear();
    return Result;
}

std::unique_ptr<TXmlElement> TXmlElement::Clone() const {
    auto Copy = [](const TXmlElement& From) {
        auto Result = std::make_unique<TXmlElement>(From.NodeKind, From.Name);
        Result->Attributes = From.Attributes;
        Result->Text = From.Text;
        Result->ElementDepth = From.ElementDepth;
        return Result;
    };
    // Level by level, without recursion: a kept tree may be as deep as the file it came from.
    std::unique_ptr<TXmlElement> Root = Copy(*this);
    std::vector<std::pair<const TXmlElement*, TXmlElement*>> Pending{{this, Root.get()}};
    while (!Pending.empty()) {
        // The pair is copied before it is popped, as a reference into Pending would dangle. The
        // order of visits does not matter: each child list is filled in one pass.
        const auto [From, To] = Pending.back();
        Pending.pop_back();
        for (const auto& Child : From->ChildList) {
            To->ChildList.push_back(Copy(*Child));
            Pending.emplace_back(Child.get(), To->ChildList.back().get());
        }
    }
    return Root;
}

bool TXmlElement::HasTextChild() const {
    for (const auto& Child : ChildList)
        if (Child->NodeKind == TKind::Text || Child->NodeKind == TKind::CData ||
            Child->NodeKind == TKind::EntityReference)
            return true;
    return false;
}

// For a node other than an element, Name holds the content. Only text is escaped; a comment or
// CDATA section must therefore arrive without its own closing delimiter inside.
void TXmlElement::WriteInline(std::string& Out) const {
    switch (NodeKind) {
    case TKind::Text: Escape(Name, false, Out); return;
    case TKind::Comment: Out += "<!--" + Name + "-->"; return;
    case TKind::CData: Out += "<![CDATA[" + Name + "]]>"; return;
    case TKind::ProcessingInstruction: Out += "<?" + Name + "?>"; return;
    case TKind::EntityReference: Out += "&" + Name + ";"; return;
    case TKind::Element: break;
    }
    Out += "<" + Name;
    for (const auto& [AttrName, Value] : Attributes) {
        Out += " " + AttrName + "=\"";
        Escape(Value, true, Out);
        Out += "\"";
    }
    if (ChildList.empty() && Text.empty()) {
        Out += "/>";
        return;
    }
    Out += ">";
    Escape(Text, false, Out);
    for (const auto& Child : ChildList)
        Child->WriteInline(Out);
    Out += "</" + Name + ">";
}

// A name already present gets its new value in place, so the attribute keeps its position and is
// not written twice.
void TXmlElement::SetAttribute(std::string AttrName, std::string Value) {
    for (auto& [Existing, OldValue] : Attributes)
        if (Existing == AttrName) {
            OldValue = std::move(Value);
            return;
        }
    Attributes.emplace_back(std::move(AttrName), std::move(Value));
}

void TXmlElement::Write(std::string& Out, int Level) const {
    const std::string Indent(static_cast<size_t>(Level) * 3, ' ');
    // A blank or line break put beside a text child would become part of that text, so the element
    // goes out whole on one line, descendants included.
    if (NodeKind != TKind::Element || HasTextChild()) {
        Out += Indent;
        WriteInline(Out);
        Out += "\n";
        return;
    }
    Out += Indent + "<" + Name;
    for (const auto& [AttrName, Value] : Attributes) {
        Out += " " + AttrName + "=\"";
        Escape(Value, true, Out);
        Out += "\"";
    }
    if (ChildList.empty() && Text.empty()) {
        Out += "/>\n";
        return;
    }
    Out += ">";
    Escape(Text, false, Out);
    // With text alone the closing tag follows at once, as in <a>t</a>; with children it stands on
    // its own line, under the opening tag.
    if (!ChildList.empty()) {
        Out += "\n";
        for (const auto& Child : ChildList)
            Child->Write(Out, Level + 1);
        Out += Indent;
    }
    Out += "</" + Name + ">\n";
}

std::string XmlDocumentText(const std::string& Comment, const TXmlElement& Root) {
    return XmlDocumentText(Comment, Root, {}, {});
}

std::string XmlDocumentText(const std::string& Comment, const TXmlElement& Root,
                            const std::vector<const TXmlElement*>& Before,
                            const std::vector<const TXmlElement*>& After) {
    std::string Out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    if (!Comment.empty()) {
        Out += "<!--";
        // "--" may not stand inside a comment.
        for (size_t I = 0; I < Comment.size(); ++I) {
            Out += Comment[I];
            if (Comment[I] == '-' && I + 1 < Comment.size() && Comment[I + 1] == '-')
                Out += ' ';
        }
        Out += "-->\n";
    }
    for (const TXmlElement* Node : Before)
        Node->Write(Out, 0);
    Root.Write(Out, 0);
    for (const TXmlElement* Node : After)
        Node->Write(Out, 0);
    return Out;
}
