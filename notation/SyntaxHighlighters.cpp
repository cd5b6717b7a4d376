/*
 * Splits text, one line at a time, into coloured tokens. SetLine stores the line and scans its
 * first token; Next then picks a scanning method from the character at Run, and that method moves
 * Run past the token and sets TokenKind, until a Null token ends the line. Range outlives the
 * line, so a brace block left open colours the following lines up to its closing brace. Words are
 * looked up in a table of keywords grouped by hash.
 */
#include "SyntaxHighlighters.h"

#include "Keywords.h"

#include <algorithm>

namespace {

std::vector<std::string_view> CellMLKeywords() {
    std::vector<std::string_view> Result;
    Result.reserve(NbOfKeywords);
    for (int I = 0; I < NbOfKeywords; ++I)
        Result.push_back(KeywordName(static_cast<TCellMLSym>(I)));
    return Result;
}

// Bytes that a UTF-8 sequence with this lead byte takes; 1 for anything that is not a lead byte,
// so that stray bytes still make progress.
size_t Utf8SequenceLength(unsigned char Lead) {
    // Bytes from 0xF8 up pass this test by and get 1 from the next one; continuation bytes 0x80 to
    // 0xBF fall through to the final 1.
    if (Lead >= 0xF0 && Lead <= 0xF7)
        return 4;
    if (Lead >= 0xE0)
        return Lead <= 0xEF ? 3 : 1;
    if (Lead >= 0xC0)
        return 2;
    return 1;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

} // namespace

TSynKeywordHighlighter::TSynKeywordHighlighter(const std::vector<std::string_view>& Keywords,
                                               TSynLanguageTexts Texts)
    : Texts(Texts) {
    // The highest hash is found first so that the table can have one bucket for each value from 0
    // to Max. For the single word "problem" the hash is 17+19+16+3+13+6+14 = 88, which makes 89
    // buckets.
    int Max = 0;
    for (std::string_view Keyword : Keywords)
        Max = std::max(Max, KeyHash(Keyword));
    KeywordsByHash.resize(Max + 1);
    for (std::string_view Keyword : Keywords)
        KeywordsByHash[KeyHash(Keyword)].push_back(Keyword);
}

// Adds up letter values, A to Z as 1 to 26 and a to z as 2 to 27; underscores and other characters
// add nothing. Different words can share a sum ("ab" and "ba" both give 5), so the hash only picks
// a bucket.
int TSynKeywordHighlighter::KeyHash(std::string_view Word) {
    int Hash = 0;
    for (char C : Word) {
        if (C >= 'A' && C <= 'Z')
            Hash += C - 'A' + 1;
        else if (C >= 'a' && C <= 'z')
            Hash += C - 'a' + 2;
    }
    return Hash;
}

bool TSynKeywordHighlighter::IsIdentChar(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

std::string_view TSynKeywordHighlighter::GetIdentChars() {
    return "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
}

bool TSynKeywordHighlighter::IsKeyword(std::string_view Word) const {
    const int Hash = KeyHash(Word);
    // A word whose sum lies past the last bucket cannot be a keyword, and without this test the
    // index below would run off the table.
    if (Hash > MaxKeyHash())
        return false;
    for (std::string_view Keyword : KeywordsByHash[Hash])
        if (Keyword == Word)
            return true;
    return false;
}

void TSynKeywordHighlighter::SetLine(std::string_view LineText, int NewLineIndex) {
    Line = LineText;
    LineIndex = NewLineIndex;
    Run = 0;
    Next();
}

void TSynKeywordHighlighter::Next() {
    TokenPos = Run;
    if (Range == ExtraInfoRange) {
        ExtraInfoProc();
        return;
    }
    const char C = CharAt(Run);
    if (C == '\0')
        NullProc();
    else if (C == '\n')
        LFProc();
    else if (C == '\r')
        CRProc();
    else if (IsIdentChar(C))
        IdentProc();
    else if (IsDigit(C))
        NumberProc();
    else if (C == '{')
        BraceOpenProc();
    else
        UnknownProc();
}

// Run stays where it is, so further calls of Next at the end keep giving Null.
void TSynKeywordHighlighter::NullProc() { TokenKind = TSynTokenKind::Null; }

void TSynKeywordHighlighter::LFProc() {
    TokenKind = TSynTokenKind::Other;
    ++Run;
}

void TSynKeywordHighlighter::CRProc() {
    TokenKind = TSynTokenKind::Other;
    ++Run;
    if (CharAt(Run) == '\n')
        ++Run;
}

void TSynKeywordHighlighter::IdentProc() {
    while (IsIdentChar(CharAt(Run)))
        ++Run;
    TokenKind = IsKeyword(Line.substr(TokenPos, Run - TokenPos)) ? TSynTokenKind::Key
                                                                 : TSynTokenKind::Identifier;
}

// A number is one token, drawn like the other characters: digits, a fraction, and an exponent
// whose "e" (either case) would otherwise be read as the constant e.
void TSynKeywordHighlighter::NumberProc() {
    while (IsDigit(CharAt(Run)))
        ++Run;
    if (CharAt(Run) == '.') {
        ++Run;
        while (IsDigit(CharAt(Run)))
            ++Run;
    }
    if (CharAt(Run) == 'e' || CharAt(Run) == 'E') {
        // Looks ahead without moving Run: in "1.5e-3" a digit follows the sign and the whole is
        // one token, while in "2exp" the number stops after the 2 and "exp" is scanned as a word.
        size_t Digits = Run + 1;
        if (CharAt(Digits) == '+' || CharAt(Digits) == '-')
            ++Digits;
        if (IsDigit(CharAt(Digits))) {
            Run = Digits;
            while (IsDigit(CharAt(Run)))
                ++Run;
        }
    }
    TokenKind = TSynTokenKind::Other;
}

void TSynKeywordHighlighter::BraceOpenProc() {
    Range = ExtraInfoRange;
    ExtraInfoProc();
}

void TSynKeywordHighlighter::ExtraInfoProc() {
    // Line ends get their own tokens even inside a block, and the end of the text must give Null
    // here, or a loop over the tokens would not finish.
    switch (CharAt(Run)) {
    case '\0': NullProc(); return;
    case '\n': LFProc(); return;
    case '\r': CRProc(); return;
    default: break;
    }
    TokenKind = TSynTokenKind::ExtraInfo;
    for (;;) {
        const char C = CharAt(Run);
        if (C == '\0' || C == '\n' || C == '\r')
            return; // the block goes on in the next line
        ++Run;
        if (C == '}') {
            Range = NormalRange;
            return;
        }
    }
}

void TSynKeywordHighlighter::UnknownProc() {
    // A multi-byte character is one token, never split between two styles.
    const size_t Length = Utf8SequenceLength(static_cast<unsigned char>(CharAt(Run)));
    ++Run;
    for (size_t I = 1; I < Length; ++I) {
        const auto C = static_cast<unsigned char>(CharAt(Run));
        if (C < 0x80 || C > 0xBF)
            break;
        ++Run;
    }
    TokenKind = TSynTokenKind::Other;
}

const TSynHighlighterAttributes* TSynKeywordHighlighter::GetTokenAttribute() const {
    switch (TokenKind) {
    case TSynTokenKind::ExtraInfo: return &ExtraInfoAttri;
    case TSynTokenKind::Key: return &KeyAttri;
    case TSynTokenKind::Identifier:
    case TSynTokenKind::Other: return &IdentifierAttri;
    case TSynTokenKind::Null: break;
    }
    return nullptr;
}

const TSynHighlighterAttributes*
TSynKeywordHighlighter::GetDefaultAttribute(TSynTokenKind Kind) const {
    switch (Kind) {
    case TSynTokenKind::Identifier: return &IdentifierAttri;
    case TSynTokenKind::Key: return &KeyAttri;
    case TSynTokenKind::ExtraInfo:
    case TSynTokenKind::Null:
    case TSynTokenKind::Other: break;
    }
    return nullptr;
}

std::vector<TSynToken> TSynKeywordHighlighter::LineTokens(std::string_view LineText, int InRange,
                                                          int& OutRange) {
    std::vector<TSynToken> Tokens;
    // The range must be set before SetLine, which scans the first token at once and needs to know
    // whether the line starts inside a block.
    SetRange(InRange);
    for (SetLine(LineText, LineIndex); !GetEol(); Next())
        Tokens.push_back({GetTokenPos(), static_cast<int>(GetToken().size()), GetTokenKind()});
    OutRange = GetRange();
    return Tokens;
}

TSynCellMLSyn::TSynCellMLSyn()
    : TSynKeywordHighlighter(
          CellMLKeywords(),
          {"All files (*.*)|*.*", "", "Sample source for: \r\nSyntax Parser/Highlighter"}) {}

TSynZYMSyn::TSynZYMSyn()
    : TSynKeywordHighlighter(
          {"problem"}, {"ZYM projects (*.zym)|*.zym", "ZYM",
                        "Sample source for: \r\nSyntax Parser/Highlighter for ZYM projects"}) {}
