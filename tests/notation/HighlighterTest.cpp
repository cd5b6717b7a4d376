/*
 * Runs the CellML and ZYM highlighters over short lines of text and compares what they yield with
 * fixed expectations. Scan turns the result of LineTokens into one string such as "K[var] O[ ]
 * I[V]", and CheckLines does so for a table of lines. What one line hands to the next is its
 * range, 1 while a brace block is open and 0 otherwise. Further tests step through the same
 * scanning with SetRange, SetLine and Next, check the attributes that belong to the token kinds,
 * and hold the CellML keyword set against the scanner's own IsKeyword.
 */
#include "Keywords.h"
#include "SyntaxHighlighters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using TK = TSynTokenKind;

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The '?' is reached for a value outside the listed kinds and matches no expected
// string.
char KindLetter(TK Kind) {
    switch (Kind) {
    case TK::ExtraInfo: return 'E';
    case TK::Identifier: return 'I';
    case TK::Key: return 'K';
    case TK::Other: return 'O';
    case TK::Null: return 'N';
    }
    return '?';
}

// Writes line breaks as the two characters of their escape, so that the expected strings can show
// them: "a\r\n" inside a token reads a\\r\\n in the C++ source. Other characters, a NUL byte
// included, pass through unchanged.
std::string Visible(std::string_view Text) {
    std::string Result;
    for (char C : Text)
        Result += C == '\r'   ? std::string("\\r")
                  : C == '\n' ? std::string("\\n")
                              : std::string(1, C);
    return Result;
}

// The tokens of a line as "K[var] O[ ] I[V]...", after checking that they cover the line's text
// up to its end (or its NUL byte) without gap or overlap.
std::string Scan(TSynKeywordHighlighter& Highlighter, std::string_view Line, int InRange,
                 int& OutRange) {
    const std::vector<TSynToken> Tokens = Highlighter.LineTokens(Line, InRange, OutRange);
    std::string Result;
    // Expected is the offset at which the next token has to start. For "a} b" it runs 0, 1, 2, 3,
    // 4; a gap or an overlap shows as a Start that differs from it.
    int Expected = 0;
    for (const TSynToken& Token : Tokens) {
        // These checks are EXPECT and not ASSERT because a fatal assertion needs a function that
        // returns void. After a failure the string is still built, so the report also shows which
        // tokens were found.
        EXPECT_EQ(Token.Start, Expected);
        EXPECT_GT(Token.Length, 0);
        Expected = Token.Start + Token.Length;
        if (!Result.empty())
            Result += ' ';
        Result += KindLetter(Token.Kind);
        Result += "[" + Visible(Line.substr(Token.Start, Token.Length)) + "]";
    }
    // find gives npos, the largest size_t, when the line has no NUL byte, and min then picks the
    // line's size. For "ab\0{c" the size is 5 and the NUL stands at 2, so the tokens must end at
    // 2.
    EXPECT_EQ(static_cast<size_t>(Expected), std::min(Line.size(), Line.find('\0')));
    return Result;
}

// One line with the range it starts in and the tokens and range it must give. Line is a
// std::string and not a literal pointer, so that a case can hold a NUL byte in its middle.
struct TLineCase {
    std::string Line;
    int InRange;
    std::string Tokens;
    int OutRange;
};

// One highlighter serves all cases of a table, so a case also fails if something other than the
// range passed in is carried over from the line before it.
void CheckLines(TSynKeywordHighlighter& Highlighter, const std::vector<TLineCase>& Cases) {
    for (const auto& Case : Cases) {
        SCOPED_TRACE("line: " + Visible(Case.Line) + ", range " + std::to_string(Case.InRange));
        // No case expects -1, so a scan that leaves the outgoing range unset is caught by the
        // second check.
        int OutRange = -1;
        EXPECT_EQ(Scan(Highlighter, Case.Line, Case.InRange, OutRange), Case.Tokens);
        EXPECT_EQ(OutRange, Case.OutRange);
    }
}

} // namespace

// An exponent belongs to the number when digits follow it, with or without a sign. In "3e+x" no
// digit follows, so the number ends after 3 and the e is looked up as a word of its own. "4E-"
// shows the same with a capital E, which is an identifier because keywords are matched by case.
TEST(HighlighterTest, NumbersAreOneTokenExponentIncluded) {
    TSynCellMLSyn Highlighter;
    CheckLines(Highlighter,
               {
                   {"x = 1e-7;", 0, "I[x] O[ ] O[=] O[ ] O[1e-7] O[;]", 0},
                   {"2.5E+3*e", 0, "O[2.5E+3] O[*] K[e]", 0},
                   {"1e7 0.5 12. 3", 0, "O[1e7] O[ ] O[0.5] O[ ] O[12.] O[ ] O[3]", 0},
                   // An "e" without digits after it is no exponent: the constant e follows.
                   {"3e", 0, "O[3] K[e]", 0},
                   {"3e+x", 0, "O[3] K[e] O[+] I[x]", 0},
                   {"4E-", 0, "O[4] I[E] O[-]", 0},
                   // Inside a block the number stays extra info.
                   {"{init: 1e-3}", 0, "E[{init: 1e-3}]", 0},
               });
}

// Digits do not belong to a word here: "x1" gives x and 1, and "exp2" gives the keyword exp and 2.
// Blocks do not nest: in " expo: {-1}; enddef;", started in range 1, the first closing brace ends
// the block although a second brace was opened inside it. An empty line hands on the range it was
// given.
TEST(HighlighterTest, CellMLLines) {
    TSynCellMLSyn Highlighter;
    CheckLines(Highlighter,
               {
                   {"var V: millivolt {init: -75, pub: in};", 0,
                    "K[var] O[ ] I[V] O[:] O[ ] I[millivolt] O[ ] E[{init: -75, pub: in}] O[;]", 0},
                   {"115.0{millivolt}", 0, "O[115.0] E[{millivolt}]", 0},
                   {"Model DEF Sin sin sinh", 0,
                    "I[Model] O[ ] I[DEF] O[ ] I[Sin] O[ ] K[sin] O[ ] K[sinh]", 0},
                   {"x1 x_y _ exp2", 0, "I[x] O[1] O[ ] I[x_y] O[ ] I[_] O[ ] K[exp] O[2]", 0},
                   {"def group as encapsulation", 0,
                    "K[def] O[ ] K[group] O[ ] K[as] O[ ] K[encapsulation]", 0},
                   {"x = pi*e;", 0, "I[x] O[ ] O[=] O[ ] K[pi] O[*] K[e] O[;]", 0},
                   // Braces: a stray closing one, one left open, and an opening one inside a block.
                   {"a} b", 0, "I[a] O[}] O[ ] I[b]", 0},
                   {"unit volt {pref: milli,", 0, "K[unit] O[ ] I[volt] O[ ] E[{pref: milli,]", 1},
                   {" expo: {-1}; enddef;", 1, "E[ expo: {-1}] O[;] O[ ] K[enddef] O[;]", 0},
                   // Line breaks are tokens of their own, also inside an open block.
                   {"a\r\nb", 0, "I[a] O[\\r\\n] I[b]", 0},
                   {"{a\r\n", 0, "E[{a] O[\\r\\n]", 1},
                   {"\nb}", 1, "O[\\n] E[b}]", 0},
                   {"b\rc", 0, "I[b] O[\\r] I[c]", 0},
                   {"", 1, "", 1},
                   {"", 0, "", 0},
                   // A multi-byte character is one token; the line ends at a NUL byte.
                   {"\xce\xb1=1", 0, "O[\xce\xb1] O[=] O[1]", 0},
                   {std::string("ab\0{c", 5), 0, "I[ab]", 0},
                   {std::string("{ab\0}", 5), 1, "E[{ab]", 1},
               });
}

// The ZYM highlighter treats brace blocks and ranges as the CellML one does but has its own words,
// so def, var and sin are plain identifiers here, and neither "Problem" nor "problems" matches
// problem.
TEST(HighlighterTest, ZYMLines) {
    TSynZYMSyn Highlighter;
    CheckLines(Highlighter,
               {
                   {"problem Problem problems def var sin", 0,
                    "K[problem] O[ ] I[Problem] O[ ] I[problems] O[ ] I[def] O[ ] I[var] O[ ] "
                    "I[sin]",
                    0},
                   {"problem {a", 0, "K[problem] O[ ] E[{a]", 1},
                   {"b} problem", 1, "E[b}] O[ ] K[problem]", 0},
               });
}

// Each line takes the range the previous one handed on, as the editor does.
TEST(HighlighterTest, BraceBlockAcrossLines) {
    TSynCellMLSyn Highlighter;
    const std::vector<std::string> Lines = {"unit second {pref: milli,", "", "expo: -1}; unit x;",
                                            "var a: b;"};
    const std::vector<std::string> Expected = {"K[unit] O[ ] I[second] O[ ] E[{pref: milli,]", "",
                                               "E[expo: -1}] O[;] O[ ] K[unit] O[ ] I[x] O[;]",
                                               "K[var] O[ ] I[a] O[:] O[ ] I[b] O[;]"};
    // Ranges[I] is the range after line I. The second line is empty and must still hand on 1, or
    // the third would be scanned as code instead of as the rest of the block.
    const std::vector<int> Ranges = {1, 1, 0, 0};
    int Range = 0;
    for (size_t I = 0; I < Lines.size(); ++I) {
        SCOPED_TRACE("line " + std::to_string(I));
        int OutRange = -1;
        EXPECT_EQ(Scan(Highlighter, Lines[I], Range, OutRange), Expected[I]);
        EXPECT_EQ(OutRange, Ranges[I]);
        Range = OutRange;
    }
}

// The framework's own loop: SetLine scans the first token, Next the following ones.
TEST(HighlighterTest, FrameworkOperations) {
    TSynCellMLSyn Highlighter;
    // The range has to be set before SetLine, because SetLine already scans the first token. With
    // range 1 that token is "a}", extra info; with range 0 it would be the identifier a alone.
    Highlighter.SetRange(1);
    Highlighter.SetLine("a} var", 4);
    EXPECT_EQ(Highlighter.GetLineIndex(), 4);
    struct TStep {
        TK Kind;
        std::string Token;
        int Pos;
        const TSynHighlighterAttributes* Attribute;
    };
    // Attributes are compared by address, so GetTokenAttribute must return the highlighter's own
    // members and not copies. A token of kind Other is drawn with the identifier attribute.
    const std::vector<TStep> Steps = {{TK::ExtraInfo, "a}", 0, &Highlighter.ExtraInfoAttri},
                                      {TK::Other, " ", 2, &Highlighter.IdentifierAttri},
                                      {TK::Key, "var", 3, &Highlighter.KeyAttri}};
    for (const TStep& Step : Steps) {
        // A fatal check, since the comparisons below mean nothing once the line has ended too
        // early.
        ASSERT_FALSE(Highlighter.GetEol());
        EXPECT_EQ(Highlighter.GetTokenKind(), Step.Kind);
        EXPECT_EQ(Highlighter.GetToken(), Step.Token);
        EXPECT_EQ(Highlighter.GetTokenPos(), Step.Pos);
        EXPECT_EQ(Highlighter.GetTokenAttribute(), Step.Attribute);
        Highlighter.Next();
    }
    EXPECT_TRUE(Highlighter.GetEol());
    EXPECT_EQ(Highlighter.GetTokenKind(), TK::Null);
    EXPECT_EQ(Highlighter.GetTokenAttribute(), nullptr);
    EXPECT_EQ(Highlighter.GetRange(), 0);

    // No SetRange comes before this line: it goes on from range 0, which the closing brace above
    // left behind. The whole of "{x" is one token, so the range is 1 right after SetLine, without
    // a call of Next.
    Highlighter.SetLine("{x", 5);
    EXPECT_EQ(Highlighter.GetRange(), 1);
    Highlighter.ResetRange();
    EXPECT_EQ(Highlighter.GetRange(), 0);
}

TEST(HighlighterTest, Attributes) {
    TSynCellMLSyn CellML;
    TSynZYMSyn ZYM;
    // The casts give both list elements the same type, which the loop needs to deduce the type of
    // its braced list.
    for (TSynKeywordHighlighter* Highlighter : {static_cast<TSynKeywordHighlighter*>(&CellML),
                                                static_cast<TSynKeywordHighlighter*>(&ZYM)}) {
        const auto& Attributes = Highlighter->Attributes();
        ASSERT_EQ(Attributes.size(), 3u);
        EXPECT_EQ(Attributes[0], &Highlighter->ExtraInfoAttri);
        EXPECT_EQ(Attributes[1], &Highlighter->IdentifierAttri);
        EXPECT_EQ(Attributes[2], &Highlighter->KeyAttri);

        const TSynHighlighterAttributes& ExtraInfo = Highlighter->ExtraInfoAttri;
        EXPECT_EQ(ExtraInfo.Name, "ExtraInfo");
        EXPECT_TRUE(ExtraInfo.Italic);
        EXPECT_FALSE(ExtraInfo.Bold);
        // The extra parentheses keep the commas of the braced value from being read as separators
        // of macro arguments.
        EXPECT_EQ(ExtraInfo.Foreground, (TSynColour{0, 0, 128}));
        EXPECT_FALSE(ExtraInfo.Background);

        const TSynHighlighterAttributes& Identifier = Highlighter->IdentifierAttri;
        EXPECT_EQ(Identifier.Name, "Identifier");
        EXPECT_FALSE(Identifier.Bold || Identifier.Italic || Identifier.Foreground ||
                     Identifier.Background);

        const TSynHighlighterAttributes& Key = Highlighter->KeyAttri;
        EXPECT_EQ(Key.Name, "Reserved word");
        EXPECT_TRUE(Key.Bold);
        EXPECT_FALSE(Key.Italic || Key.Foreground || Key.Background);

        EXPECT_EQ(Highlighter->GetDefaultAttribute(TK::Identifier), &Identifier);
        EXPECT_EQ(Highlighter->GetDefaultAttribute(TK::Key), &Key);
        // GetDefaultAttribute knows identifiers and keywords. For the other two kinds it gives
        // null, although GetTokenAttribute does return an attribute for tokens of these kinds.
        EXPECT_EQ(Highlighter->GetDefaultAttribute(TK::ExtraInfo), nullptr);
        EXPECT_EQ(Highlighter->GetDefaultAttribute(TK::Other), nullptr);
    }
    EXPECT_EQ(CellML.GetDefaultFilter(), "All files (*.*)|*.*");
    EXPECT_EQ(ZYM.GetDefaultFilter(), "ZYM projects (*.zym)|*.zym");
    EXPECT_EQ(CellML.GetLanguageName(), "");
    EXPECT_EQ(ZYM.GetLanguageName(), "ZYM");
    EXPECT_EQ(CellML.GetSampleSource(), "Sample source for: \r\nSyntax Parser/Highlighter");
    EXPECT_EQ(ZYM.GetSampleSource(),
              "Sample source for: \r\nSyntax Parser/Highlighter for ZYM projects");
}

TEST(HighlighterTest, KeywordSets) {
    TSynCellMLSyn CellML;
    TSynZYMSyn ZYM;
    EXPECT_EQ(CellML.MaxKeyHash(), 163);
    EXPECT_EQ(ZYM.MaxKeyHash(), 88);
    EXPECT_EQ(TSynKeywordHighlighter::KeyHash("A_a"), 3);

    // The cast relies on the keywords being the first NbOfKeywords values of TCellMLSym, numbered
    // from 0 without gaps. A symbol that is no keyword, put among them, would break this loop.
    for (int I = 0; I < NbOfKeywords; ++I) {
        const std::string_view Keyword = KeywordName(static_cast<TCellMLSym>(I));
        SCOPED_TRACE(std::string(Keyword));
        EXPECT_TRUE(CellML.IsKeyword(Keyword));
        EXPECT_FALSE(ZYM.IsKeyword(Keyword));
    }
    EXPECT_TRUE(ZYM.IsKeyword("problem"));
    // Near misses: a word in the wrong case, the empty word, and keywords with one more character,
    // such as "e_" and "sinhh". A match has to cover the whole word.
    for (std::string_view Word : {"problem", "Model", "SIN", "", "e_", "sinhh", "zzzzzzzzzzzzzzz"})
        EXPECT_FALSE(CellML.IsKeyword(Word)) << Word;

    // Every word of the bundled example is a keyword for the highlighter exactly when it is one
    // for the scanner.
    std::ifstream File(ZYM_EXAMPLES "/hodgkin_huxley_1952.txt");
    // Fatal, so that an example file that cannot be opened does not pass as a text without
    // differences.
    ASSERT_TRUE(File);
    std::stringstream Buffer;
    Buffer << File.rdbuf();
    const std::string Text = Buffer.str();
    int Keywords = 0;
    for (size_t I = 0; I < Text.size();) {
        if (!TSynKeywordHighlighter::IsIdentChar(Text[I])) {
            ++I;
            continue;
        }
        size_t End = I;
        while (End < Text.size() && TSynKeywordHighlighter::IsIdentChar(Text[End]))
            ++End;
        const std::string_view Word(Text.data() + I, End - I);
        // The leading :: picks the scanner's free function, which answers Identifier for a word
        // that is no keyword.
        const bool Keyword = ::IsKeyword(Word) != TCellMLSym::Identifier;
        EXPECT_EQ(CellML.IsKeyword(Word), Keyword) << Word;
        Keywords += Keyword;
        I = End;
    }
    // Guards the comparison itself: with an empty or wrong file the loop would find no difference
    // and prove nothing.
    EXPECT_GT(Keywords, 100);
}
