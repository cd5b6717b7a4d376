/*
 * Turns the tokens of a keyword scanner into style numbers and paints them onto the bytes of a
 * QScintilla document. The constructor picks one of two scanners, which then supplies both the
 * tokens for styling and the default names, colours and fonts of the three styles. Later settings
 * come through SetBaseFont and SetStyleColours, which meet in StyleFont: one holds the font, the
 * other the bold, italic and underline bits, so they can be called in either order. styleText
 * works line by line and hands the scanner's range from one line to the next through the editor's
 * line states.
 */
#include "CellMLLexer.h"

#include "SyntaxHighlighters.h"

#include <Qsci/qsciscintilla.h>

#include <QByteArray>

#include <algorithm>
#include <string_view>

namespace {

// Identifier, Null and Other tokens share the identifier style, so they look like plain text.
int StyleOf(TSynTokenKind Kind) {
    switch (Kind) {
    case TSynTokenKind::Key: return TCellMLLexer::ReservedWordStyle;
    case TSynTokenKind::ExtraInfo: return TCellMLLexer::ExtraInfoStyle;
    case TSynTokenKind::Identifier:
    case TSynTokenKind::Null:
    case TSynTokenKind::Other: break;
    }
    return TCellMLLexer::IdentifierStyle;
}

QColor ToQColor(const TSynColour& Colour) { return QColor(Colour.Red, Colour.Green, Colour.Blue); }

} // namespace

// BaseFont asks the base class by name, since this class's own defaultFont reads Scanner, which is
// still null at that point.
TCellMLLexer::TCellMLLexer(TKeywordSet KeywordSet, QObject* Parent)
    : QsciLexerCustom(Parent), Set(KeywordSet),
      BaseFont(QsciLexerCustom::defaultFont(IdentifierStyle)) {
    if (Set == TKeywordSet::CellML)
        Scanner = std::make_unique<TSynCellMLSyn>();
    else
        Scanner = std::make_unique<TSynZYMSyn>();
}

// Defaulted here, where the scanner's type is complete: the header only declares it, and
// unique_ptr needs the full type to delete it.
TCellMLLexer::~TCellMLLexer() = default;

const char* TCellMLLexer::language() const { return Set == TKeywordSet::CellML ? "CellML" : "ZYM"; }

QString TCellMLLexer::description(int Style) const {
    switch (Style) {
    case IdentifierStyle: return QString::fromStdString(Scanner->IdentifierAttri.Name);
    case ReservedWordStyle: return QString::fromStdString(Scanner->KeyAttri.Name);
    case ExtraInfoStyle: return QString::fromStdString(Scanner->ExtraInfoAttri.Name);
    // An empty description tells QScintilla that the style number is not in use.
    default: return {};
    }
}

namespace {

// Null for a style number beyond the three, on which the default getters below fall back to the
// base class's answer.
const TSynHighlighterAttributes* AttributesOf(TSynKeywordHighlighter& Scanner, int Style) {
    switch (Style) {
    case TCellMLLexer::IdentifierStyle: return &Scanner.IdentifierAttri;
    case TCellMLLexer::ReservedWordStyle: return &Scanner.KeyAttri;
    case TCellMLLexer::ExtraInfoStyle: return &Scanner.ExtraInfoAttri;
    default: return nullptr;
    }
}

} // namespace

QColor TCellMLLexer::defaultColor(int Style) const {
    const TSynHighlighterAttributes* Attributes = AttributesOf(*Scanner, Style);
    if (Attributes && Attributes->Foreground)
        return ToQColor(*Attributes->Foreground);
    return QsciLexerCustom::defaultColor(Style);
}

QColor TCellMLLexer::defaultPaper(int Style) const {
    const TSynHighlighterAttributes* Attributes = AttributesOf(*Scanner, Style);
    if (Attributes && Attributes->Background)
        return ToQColor(*Attributes->Background);
    return QsciLexerCustom::defaultPaper(Style);
}

QFont TCellMLLexer::defaultFont(int Style) const {
    QFont Font = QsciLexerCustom::defaultFont(Style);
    if (const TSynHighlighterAttributes* Attributes = AttributesOf(*Scanner, Style)) {
        Font.setBold(Attributes->Bold);
        Font.setItalic(Attributes->Italic);
    }
    return Font;
}

void TCellMLLexer::SetBaseFont(const QFont& Font) {
    BaseFont = Font;
    setDefaultFont(Font);
    for (int Style : {IdentifierStyle, ReservedWordStyle, ExtraInfoStyle})
        setFont(StyleFont(Style), Style);
}

// Style must be 0 to 2, as it indexes FontStyles unchecked. Bits of 5, for example, give bold and
// underline without italic.
QFont TCellMLLexer::StyleFont(int Style) const {
    QFont Font = BaseFont;
    const uint8_t Bits = FontStyles[Style];
    Font.setBold((Bits & 1) != 0);
    Font.setItalic((Bits & 2) != 0);
    Font.setUnderline((Bits & 4) != 0);
    return Font;
}

void TCellMLLexer::SetStyleColours(int Style, const QColor& Foreground, const QColor& Background,
                                   uint8_t FontStyle) {
    if (Style < IdentifierStyle || Style > ExtraInfoStyle)
        return;
    // Stored first, because StyleFont reads the bits from here when the font is set below.
    FontStyles[Style] = FontStyle;
    if (Style == IdentifierStyle) {
        setDefaultColor(Foreground);
        setDefaultPaper(Background);
    }
    setColor(Foreground, Style);
    setPaper(Background, Style);
    setFont(StyleFont(Style), Style);
}

const char* TCellMLLexer::wordCharacters() const {
    // Static, so that the pointer handed out stays valid after the return.
    static const std::string Chars(TSynKeywordHighlighter::GetIdentChars());
    return Chars.c_str();
}

void TCellMLLexer::styleText(int Start, int End) {
    QsciScintilla* Editor = editor();
    if (!Editor)
        return;
    const long Length = Editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long LineCount = Editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    long Line = Editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                      static_cast<unsigned long>(Start));
    const long LastLine =
        Editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                              static_cast<unsigned long>(std::max(Start, End - 1)));
    // The scan resumes with the state the line before left behind; the first line has none before
    // it and starts in the normal range.
    int Range =
        Line > 0
            ? static_cast<int>(Editor->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, Line - 1))
            : TSynKeywordHighlighter::NormalRange;
    QByteArray Bytes;
    for (; Line < LineCount; ++Line) {
        // The line with its line break, whose tokens keep an open brace block open.
        const long LineStart = Editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, Line);
        const long LineEnd =
            Line + 1 < LineCount
                ? Editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, Line + 1)
                : Length;
        const long Size = LineEnd - LineStart;
        Bytes.resize(Size + 1); // room for the terminating NUL the editor writes
        Editor->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, LineStart, LineEnd,
                              Bytes.data());
        int OutRange = Range;
        const std::vector<TSynToken> Tokens = Scanner->LineTokens(
            std::string_view(Bytes.constData(), static_cast<size_t>(Size)), Range, OutRange);

        startStyling(static_cast<int>(LineStart));
        int Styled = 0;
        // setStyling carries on from where the last call ended, so the runs must add up to Size.
        // Tokens of 3 bytes at 0 and 2 bytes at 5 in a 9-byte line give runs of 3, 2, 2 and 2.
        for (const TSynToken& Token : Tokens) {
            if (Token.Start > Styled)
                setStyling(Token.Start - Styled, IdentifierStyle);
            setStyling(Token.Length, StyleOf(Token.Kind));
            Styled = Token.Start + Token.Length;
        }
        if (Styled < Size) // after a NUL byte
            setStyling(static_cast<int>(Size) - Styled, IdentifierStyle);

        // Read before it is overwritten, as the test below needs the old state.
        const int OldRange =
            static_cast<int>(Editor->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, Line));
        Editor->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, Line, OutRange);
        Range = OutRange;
        if (Line >= LastLine && OldRange == OutRange)
            break;
    }
}
