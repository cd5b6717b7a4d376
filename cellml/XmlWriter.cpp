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
    ChildList.push_back(std::make_unique<TXmlElement>(std::move(ChildName)));
    ChildList.back()->ElementDepth = ElementDepth + 1;
    return ChildList.back().get();
}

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
    if (!ChildList.empty()) {
        Out += "\n";
        for (const auto& Child : ChildList)
            Child->Write(Out, Level + 1);
        Out += Indent;
    }
    Out += "</" + Name + ">\n";
}

std::string XmlDocumentText(const std::string& Comment, const TXmlElement& Root) {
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
    Root.Write(Out, 0);
    return Out;
}
