/*
 * Reads an XML file with libxml2 and gives access to its tree through light node objects that hold
 * only a pointer into it. TXmlDocument owns the tree: Load reads the file into memory, parses it
 * there and turns a parser failure into a TXmlError, and Children hands out the top nodes from
 * which the rest is reached. Such nodes must not be used after the document is destroyed or loaded
 * again. Copy turns a node and its descendants into TXmlElement objects, which no longer depend on
 * the tree.
 */
#include "XmlDocument.h"

#include "XmlWriter.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

// The cast is unchecked, so the pointer must come from a libxml2 tree.
xmlNode* AsNode(void* Node) { return static_cast<xmlNode*>(Node); }

// A default namespace has no prefix, so an element in it gives its bare name, just as an element
// without a namespace does.
std::string QualifiedName(const xmlNs* Ns, const xmlChar* Name) {
    std::string Result;
    if (Ns && Ns->prefix) {
        Result = reinterpret_cast<const char*>(Ns->prefix);
        Result += ':';
    }
    if (Name)
        Result += reinterpret_cast<const char*>(Name);
    return Result;
}

// Nothing outside the file is loaded: every external entity or DTD is refused.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// The parser's first error, collected rather than printed.
struct TCollectedError {
    // An empty text means that no error has been collected yet, which is also how CollectError
    // recognises the first one.
    std::string Text;
    // Zero in the line or the column stands for an unknown position.
    long Line = 0;
    long Column = 0;
};

void CollectError(void* Data, const xmlError* Error) {
    auto* Collected = static_cast<TCollectedError*>(Data);
    // Warnings are passed over, and so is each error after the first, so the message and the
    // position belong together.
    if (!Error || !Collected->Text.empty() || Error->level < XML_ERR_ERROR)
        return;
    std::string Text = Error->message ? Error->message : "unknown XML error";
    // libxml2 ends its messages with a line end, which would break the sentence they are put into.
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' '))
        Text.pop_back();
    Collected->Text = Text;
    Collected->Line = Error->line > 0 ? Error->line : 0;
    // For parser errors libxml2 passes the column in int2.
    Collected->Column = Error->int2 > 0 ? Error->int2 : 0;
}

// Whether the file starts as UTF-16 or UCS-4 text does, where NUL bytes belong to characters.
bool WideCharacters(const std::string& Text) {
    // The detection reads four bytes, so a shorter text cannot be given to it.
    if (Text.size() < 4)
        return false;
    switch (xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(Text.data()), 4)) {
    case XML_CHAR_ENCODING_UTF16LE:
    case XML_CHAR_ENCODING_UTF16BE:
    case XML_CHAR_ENCODING_UCS4LE:
    case XML_CHAR_ENCODING_UCS4BE:
    case XML_CHAR_ENCODING_UCS4_2143:
    case XML_CHAR_ENCODING_UCS4_3412:
    case XML_CHAR_ENCODING_UCS2: return true;
    default: return false;
    }
}

} // namespace

TXmlNode::TKind TXmlNode::Kind() const {
    switch (AsNode(Node)->type) {
    case XML_ELEMENT_NODE: return TKind::Element;
    case XML_TEXT_NODE:
    // CDATA counts as text, so a caller that looks for text between elements finds it in either
    // form.
    case XML_CDATA_SECTION_NODE: return TKind::Text;
    case XML_COMMENT_NODE: return TKind::Comment;
    default: return TKind::Other;
    }
}

std::string TXmlNode::Name() const {
    const xmlNode* N = AsNode(Node);
    // The ns field is read for elements only: other libxml2 structures, such as a DTD, share just
    // their first fields with xmlNode, and the name is among those.
    return QualifiedName(N->type == XML_ELEMENT_NODE ? N->ns : nullptr, N->name);
}

namespace {

// Entity references stay as written rather than being expanded.
std::string AttributeValue(const xmlAttr* Attr) {
    std::string Result;
    // libxml2 keeps a value as a list of nodes. The value x&foo;y is a text, a reference and a
    // text, and is put together again in that form. An empty value may have no nodes and gives an
    // empty string.
    for (const xmlNode* Part = Attr->children; Part; Part = Part->next) {
        if (Part->type == XML_TEXT_NODE && Part->content)
            Result += reinterpret_cast<const char*>(Part->content);
        else if (Part->type == XML_ENTITY_REF_NODE && Part->name)
            Result += "&" + std::string(reinterpret_cast<const char*>(Part->name)) + ";";
    }
    return Result;
}

std::string NamespaceOf(const xmlNs* Ns) {
    return Ns && Ns->href ? reinterpret_cast<const char*>(Ns->href) : "";
}

// Gives null for a node that is not an element, so the loops over attributes simply do not run.
const xmlAttr* ElementAttributes(void* Node) {
    const xmlNode* N = AsNode(Node);
    return N->type == XML_ELEMENT_NODE ? N->properties : nullptr;
}

} // namespace

// Compares the name with its prefix as the file writes it, so the same attribute under another
// prefix is not found; AttributeNS does not depend on the prefix. An absent attribute and an empty
// one both give an empty string, and HasAttribute tells them apart.
std::string TXmlNode::Attribute(std::string_view Wanted) const {
    for (const xmlAttr* Attr = ElementAttributes(Node); Attr; Attr = Attr->next)
        if (QualifiedName(Attr->ns, Attr->name) == Wanted)
            return AttributeValue(Attr);
    return {};
}

bool TXmlNode::HasAttribute(std::string_view Wanted) const {
    for (const xmlAttr* Attr = ElementAttributes(Node); Attr; Attr = Attr->next)
        if (QualifiedName(Attr->ns, Attr->name) == Wanted)
            return true;
    return false;
}

std::string TXmlNode::AttributeNS(std::string_view Namespace, std::string_view LocalName) const {
    for (const xmlAttr* Attr = ElementAttributes(Node); Attr; Attr = Attr->next)
        if (Attr->name && NamespaceOf(Attr->ns) == Namespace &&
            LocalName == reinterpret_cast<const char*>(Attr->name))
            return AttributeValue(Attr);
    return {};
}

// Namespace declarations are not among the results, because libxml2 keeps them apart from the
// attributes, in nsDef.
std::vector<TXmlNode::TAttribute> TXmlNode::Attributes() const {
    std::vector<TAttribute> Result;
    for (const xmlAttr* Attr = ElementAttributes(Node); Attr; Attr = Attr->next)
        Result.push_back({NamespaceOf(Attr->ns),
                          Attr->name ? reinterpret_cast<const char*>(Attr->name) : "",
                          QualifiedName(Attr->ns, Attr->name), AttributeValue(Attr)});
    return Result;
}

std::string TXmlNode::Namespace() const {
    const xmlNode* N = AsNode(Node);
    return N->type == XML_ELEMENT_NODE ? NamespaceOf(N->ns) : "";
}

std::string TXmlNode::LocalName() const {
    const xmlNode* N = AsNode(Node);
    return N->name ? reinterpret_cast<const char*>(N->name) : "";
}

namespace {

// The text of the node and its descendants. Entity references are not followed, so that no
// file can make a small text expand into a huge one.
void GatherText(const xmlNode* Node, std::string& Result) {
    // The loop goes on to the siblings of the node it is given, so callers pass the first child of
    // an element and never the element itself. Comments and processing instructions add nothing.
    for (; Node; Node = Node->next) {
        if ((Node->type == XML_TEXT_NODE || Node->type == XML_CDATA_SECTION_NODE) && Node->content)
            Result += reinterpret_cast<const char*>(Node->content);
        else if (Node->type == XML_ELEMENT_NODE)
            GatherText(Node->children, Result);
    }
}

} // namespace

std::string TXmlNode::Text() const {
    const xmlNode* N = AsNode(Node);
    if (N->type == XML_TEXT_NODE || N->type == XML_CDATA_SECTION_NODE ||
        N->type == XML_COMMENT_NODE)
        return N->content ? reinterpret_cast<const char*>(N->content) : "";
    std::string Result;
    GatherText(N->children, Result);
    return Result;
}

std::vector<TXmlNode> TXmlNode::Children() const {
    std::vector<TXmlNode> Result;
    for (xmlNode* Child = AsNode(Node)->children; Child; Child = Child->next)
        Result.push_back(TXmlNode(Child));
    return Result;
}

// libxml2 gives -1 when it knows no line; this becomes 0, so callers need to test for a single
// value only.
long TXmlNode::Line() const {
    const long Line = xmlGetLineNo(AsNode(Node));
    return Line > 0 ? Line : 0;
}

namespace {

// Whether the namespace is declared on the node or an ancestor up to Top, inclusive; with
// AnyDefault, whether any default namespace is declared there.
bool DeclaredWithin(const xmlNode* Node, const xmlNode* Top, const xmlNs* Ns, bool AnyDefault) {
    for (const xmlNode* Current = Node; Current; Current = Current->parent) {
        for (const xmlNs* Declared = Current->nsDef; Declared; Declared = Declared->next)
            if (Declared == Ns || (AnyDefault && !Declared->prefix))
                return true;
        if (Current == Top)
            break;
    }
    return false;
}

std::string Chars(const xmlChar* Text) { return Text ? reinterpret_cast<const char*>(Text) : ""; }

} // namespace

std::unique_ptr<TXmlElement>
TXmlNode::Copy(std::vector<std::pair<std::string, std::string>>& Outer) const {
    const xmlNode* Top = AsNode(Node);
    auto Need = [&Outer](std::string Prefix, std::string Address) {
        // The prefix 'xml' is bound by XML itself and needs no declaration.
        if (Prefix == "xml")
            return;
        const std::pair<std::string, std::string> Wanted(std::move(Prefix), std::move(Address));
        if (std::find(Outer.begin(), Outer.end(), Wanted) == Outer.end())
            Outer.push_back(Wanted);
    };
    auto CopyOne = [&](const xmlNode* From) -> std::unique_ptr<TXmlElement> {
        using K = TXmlElement::TKind;
        switch (From->type) {
        case XML_TEXT_NODE: return std::make_unique<TXmlElement>(K::Text, Chars(From->content));
        case XML_CDATA_SECTION_NODE:
            return std::make_unique<TXmlElement>(K::CData, Chars(From->content));
        case XML_COMMENT_NODE:
            return std::make_unique<TXmlElement>(K::Comment, Chars(From->content));
        case XML_ENTITY_REF_NODE:
            return std::make_unique<TXmlElement>(K::EntityReference, Chars(From->name));
        case XML_PI_NODE: {
            std::string Content = Chars(From->name);
            // The target and the content are joined by one space; without content the target
            // stands alone.
            if (From->content && *From->content)
                Content += " " + Chars(From->content);
            return std::make_unique<TXmlElement>(K::ProcessingInstruction, Content);
        }
        case XML_ELEMENT_NODE: break;
        // Node kinds without a counterpart give null: as a child such a node is left out, and as
        // the top node it makes Copy return null.
        default: return nullptr;
        }
        auto Result = std::make_unique<TXmlElement>(QualifiedName(From->ns, From->name));
        // libxml2 does not list declarations as attributes, so they are written back here as xmlns
        // attributes; otherwise prefixes declared inside the copied part would lose their meaning.
        for (const xmlNs* Declared = From->nsDef; Declared; Declared = Declared->next)
            Result->SetAttribute(Declared->prefix ? "xmlns:" + Chars(Declared->prefix)
                                                  : std::string("xmlns"),
                                 Chars(Declared->href));
        if (From->ns) {
            if (!DeclaredWithin(From, Top, From->ns, false))
                Need(Chars(From->ns->prefix), Chars(From->ns->href));
        } else if (!DeclaredWithin(From, Top, nullptr, true)) {
            // The empty pair says that this element has no namespace and no default is declared
            // within the copy, so a default namespace around the copy would wrongly take it in.
            Need("", "");
        }
        for (const xmlAttr* Attr = From->properties; Attr; Attr = Attr->next) {
            Result->SetAttribute(QualifiedName(Attr->ns, Attr->name), AttributeValue(Attr));
            if (Attr->ns && !DeclaredWithin(From, Top, Attr->ns, false))
                Need(Chars(Attr->ns->prefix), Chars(Attr->ns->href));
        }
        return Result;
    };
    std::unique_ptr<TXmlElement> Root = CopyOne(Top);
    if (!Root)
        return Root;
    // Without recursion: what a file holds may be as deep as the parser allows.
    std::vector<std::pair<const xmlNode*, TXmlElement*>> Pending{{Top, Root.get()}};
    while (!Pending.empty()) {
        const auto [From, To] = Pending.back();
        Pending.pop_back();
        // Only elements have contents to copy. The child of an entity reference is the declaration
        // of the entity, which must not be followed.
        if (From->type != XML_ELEMENT_NODE)
            continue;
        for (const xmlNode* Child = From->children; Child; Child = Child->next)
            if (std::unique_ptr<TXmlElement> Copied = CopyOne(Child))
                Pending.emplace_back(Child, To->AddChild(std::move(Copied)));
    }
    return Root;
}

TXmlError::TXmlError(std::string Text, long Line, long Column)
    : std::runtime_error(Line > 0 ? Text + " (line " + std::to_string(Line) + ")" : Text),
      Text(std::move(Text)), Line(Line), Column(Column) {}

struct TXmlDocument::TImpl {
    // Owned by the document, and null until a Load succeeds; a failed Load leaves it null as well.
    xmlDoc* Doc = nullptr;
};

TXmlDocument::TXmlDocument() : Impl(std::make_unique<TImpl>()) {}

TXmlDocument::~TXmlDocument() {
    if (Impl->Doc)
        xmlFreeDoc(Impl->Doc);
}

void TXmlDocument::Load(const std::string& FileName) {
    // The old tree goes first, and the pointer is cleared at once so that an exception further
    // down cannot lead to a second release in the destructor.
    if (Impl->Doc) {
        xmlFreeDoc(Impl->Doc);
        Impl->Doc = nullptr;
    }
    // The file is read here, so that the parser itself opens nothing at all.
    std::ifstream Stream(FileName, std::ios::binary);
    std::ostringstream Contents;
    if (Stream)
        Contents << Stream.rdbuf();
    // An empty file passes this test, since inserting nothing marks Contents as failed and not
    // Stream; it is left to the parser to refuse it.
    if (!Stream || Stream.bad())
        throw std::runtime_error("the file '" + FileName +
                                 "' cannot be read: " + std::strerror(errno));
    const std::string Text = Contents.str();
    // The parser takes the size as an int, so a larger one would not survive the cast below.
    if (Text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error("the file '" + FileName + "' is too large");

    // The parser takes a NUL byte for the end of the text and would quietly drop what follows.
    if (const size_t Nul = Text.find('\0'); Nul != std::string::npos && !WideCharacters(Text)) {
        const size_t LineStart = Text.rfind('\n', Nul);
        throw TXmlError(
            "a NUL byte, which XML does not allow, at offset " + std::to_string(Nul),
            1 + static_cast<long>(
                    std::count(Text.begin(), Text.begin() + static_cast<long>(Nul), '\n')),
            static_cast<long>(LineStart == std::string::npos ? Nul + 1 : Nul - LineStart));
    }

    xmlSetExternalEntityLoader(RefuseExternalEntity);
    xmlParserCtxtPtr Context = xmlNewParserCtxt();
    if (!Context)
        throw std::runtime_error("out of memory while reading the XML file");
    TCollectedError Error;
    // The cast lets the handler fit libxml2 releases whether or not their callback type has a
    // const error parameter.
    xmlSetStructuredErrorFunc(&Error, reinterpret_cast<xmlStructuredErrorFunc>(CollectError));
    // No entity substitution, no DTD loading, no network; blanks between elements dropped; line
    // numbers kept past 65535.
    const int Options =
        XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
    Impl->Doc = xmlCtxtReadMemory(Context, Text.data(), static_cast<int>(Text.size()),
                                  FileName.c_str(), nullptr, Options);
    // The handler holds the address of a local variable, so it has to be removed before this
    // method ends or throws.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(Context);
    if (!Impl->Doc) {
        if (Error.Text.empty())
            throw std::runtime_error("the file '" + FileName + "' cannot be read");
        throw TXmlError(Error.Text, Error.Line, Error.Column);
    }
}

// Comments, processing instructions and a DTD can stand beside the root element, so a caller has
// to pick the root by its kind. Before a successful Load the list is empty.
std::vector<TXmlNode> TXmlDocument::Children() const {
    std::vector<TXmlNode> Result;
    if (!Impl->Doc)
        return Result;
    for (xmlNode* Child = Impl->Doc->children; Child; Child = Child->next)
        Result.push_back(TXmlNode(Child));
    return Result;
}
