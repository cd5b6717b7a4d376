/*
 * Checks how the scanner cuts text into tokens, and how the keyword functions classify words.
 * Constructing a scanner already reads the first token; Token() shows the current one, and
 * GetNextToken() moves on and returns the new kind, so the loops here advance only from the second
 * token onwards. Most tests run a table of texts and compare kind, spelling, value, message or
 * position, with a trace that names the failing row. The keyword tests are driven by word lists
 * kept by hand in this file, so a mistake in the scanner's own table cannot hide itself.
 */
#include "CellMLScannerEngine.h"
#include "Keywords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using S = TCellMLSym;
using K = TMathMLNodeKind;

namespace {

// Serves the failure output only. Keywords are shown in quotes, and symbols without a name of
// their own here by their enumerator's number.
std::string SymName(S Sym) {
    if (IsKeywordSym(Sym))
        return "'" + std::string(KeywordName(Sym)) + "'";
    switch (Sym) {
    case S::Identifier: return "Identifier";
    case S::Number: return "Number";
    case S::NumberOutOfRange: return "NumberOutOfRange";
    case S::String: return "String";
    case S::Error: return "Error";
    case S::EndOfFile: return "EndOfFile";
    default: return "Symbol#" + std::to_string(static_cast<int>(Sym));
    }
}

// Holds just the kind and the spelling, which is all that the sequence tests compare; values,
// messages and positions have their own tests. The defaulted comparison is what lets whole vectors
// be compared.
struct TTok {
    S Sym;
    std::string Str;
    bool operator==(const TTok&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// TTok; otherwise failures would print the token's raw bytes.
void PrintTo(const TTok& Tok, std::ostream* Os) {
    *Os << SymName(Tok.Sym) << " \"" << Tok.Str << '"';
}

// Every token of the text up to, not including, the end of file.
std::vector<TTok> Scan(std::string_view Text) {
    TCellMLScannerEngine Scanner(Text);
    std::vector<TTok> Result;
    // A bound, so that a scanner that never reaches the end fails instead of hanging.
    for (int I = 0; I < 1000 && Scanner.Token().Sym != S::EndOfFile; ++I) {
        // The spelling is copied before GetNextToken replaces the current token.
        Result.push_back({Scanner.Token().Sym, Scanner.Token().Str});
        Scanner.GetNextToken();
    }
    // Fails when the loop stopped at its bound, but does not return early, so the caller still
    // compares and prints the tokens collected so far.
    EXPECT_EQ(Scanner.Token().Sym, S::EndOfFile);
    return Result;
}

TEST(ScannerTest, TokenSequences) {
    struct TCase {
        std::string Text;
        std::vector<TTok> Tokens;
    };
    // The longest symbol wins, but only for adjacent characters: "<=>=<>===" splits into "<=",
    // ">=", "<>", "==" and "=", while "= =" stays two tokens. Only a lower-case e opens an
    // exponent, so "1E5" is a number and an identifier. An error token takes no more than the
    // broken part and scanning goes on behind it: "1.5ex" gives the error "1.5e" and then "x". A
    // UTF-8 lead byte without its continuation, or a stray continuation byte, is an error of one
    // byte.
    const std::vector<TCase> Cases = {
        {"a==b", {{S::Identifier, "a"}, {S::EqEq, "=="}, {S::Identifier, "b"}}},
        {"a= =b", {{S::Identifier, "a"}, {S::Eq, "="}, {S::Eq, "="}, {S::Identifier, "b"}}},
        {"a<>b", {{S::Identifier, "a"}, {S::Neq, "<>"}, {S::Identifier, "b"}}},
        {"a> <b", {{S::Identifier, "a"}, {S::Gt, ">"}, {S::Lt, "<"}, {S::Identifier, "b"}}},
        {"><", {{S::Gt, ">"}, {S::Lt, "<"}}},
        {"<=>=<>===",
         {{S::Leq, "<="}, {S::Geq, ">="}, {S::Neq, "<>"}, {S::EqEq, "=="}, {S::Eq, "="}}},
        {"=<", {{S::Eq, "="}, {S::Lt, "<"}}},
        {"+-*/(){},:;'",
         {{S::Plus, "+"},
          {S::Minus, "-"},
          {S::Times, "*"},
          {S::Divide, "/"},
          {S::OpeningBracket, "("},
          {S::ClosingBracket, ")"},
          {S::OpeningCurlyBracket, "{"},
          {S::ClosingCurlyBracket, "}"},
          {S::Comma, ","},
          {S::Colon, ":"},
          {S::SemiColon, ";"},
          {S::Quote, "'"}}},
        {"x_1 _x __ a1b2",
         {{S::Identifier, "x_1"},
          {S::Identifier, "_x"},
          {S::Identifier, "__"},
          {S::Identifier, "a1b2"}}},
        {"2x", {{S::Number, "2"}, {S::Identifier, "x"}}},
        {"e E", {{S::E, "e"}, {S::Identifier, "E"}}},
        {"Model DEF Sin models",
         {{S::Identifier, "Model"},
          {S::Identifier, "DEF"},
          {S::Identifier, "Sin"},
          {S::Identifier, "models"}}},
        {"1E5", {{S::Number, "1"}, {S::Identifier, "E5"}}},
        {".5", {{S::Error, "."}, {S::Number, "5"}}},
        {"1.5.3", {{S::Number, "1.5"}, {S::Error, "."}, {S::Number, "3"}}},
        {"1.5ex", {{S::Error, "1.5e"}, {S::Identifier, "x"}}},
        {"2e+;", {{S::Error, "2e+"}, {S::SemiColon, ";"}}},
        {"[]^!#",
         {{S::Error, "["}, {S::Error, "]"}, {S::Error, "^"}, {S::Error, "!"}, {S::Error, "#"}}},
        // A character outside ASCII is one error token, whatever its length in UTF-8.
        {"a\xC3\xA9", {{S::Identifier, "a"}, {S::Error, "\xC3\xA9"}}},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80;",
         {{S::Error, "\xE2\x82\xAC"}, {S::Error, "\xF0\x9F\x98\x80"}, {S::SemiColon, ";"}}},
        {"\xC3x\x80", {{S::Error, "\xC3"}, {S::Identifier, "x"}, {S::Error, "\x80"}}},
        {"\"abc\" x", {{S::String, "\"abc\""}, {S::Identifier, "x"}}},
        {"\"a\nb\";", {{S::String, "\"a\nb\""}, {S::SemiColon, ";"}}},
        {"\"\"", {{S::String, "\"\""}}},
        {"\t\v\f\r\n a \r\n", {{S::Identifier, "a"}}},
        {"3.14{second};",
         {{S::Number, "3.14"},
          {S::OpeningCurlyBracket, "{"},
          {S::Identifier, "second"},
          {S::ClosingCurlyBracket, "}"},
          {S::SemiColon, ";"}}},
        {"ode(V,t)",
         {{S::Ode, "ode"},
          {S::OpeningBracket, "("},
          {S::Identifier, "V"},
          {S::Comma, ","},
          {S::Identifier, "t"},
          {S::ClosingBracket, ")"}}},
        {"", {}},
        {"   \n\t ", {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE("text: " + Case.Text);
        EXPECT_EQ(Scan(Case.Text), Case.Tokens);
    }
}

TEST(ScannerTest, NulCharacterEndsTheText) {
    using namespace std::string_literals;
    // The s suffix is essential: it keeps the full length, whereas a plain literal would be cut at
    // the NUL before the scanner saw it, and the test would prove nothing.
    EXPECT_EQ(Scan("a\0b"s), (std::vector<TTok>{{S::Identifier, "a"}}));
    EXPECT_EQ(Scan("\0a"s), std::vector<TTok>{});

    // Inside a string, the NUL is the end of the text too.
    TCellMLScannerEngine Scanner("\"ab\0cd\""s);
    EXPECT_EQ(Scanner.Token().Sym, S::Error);
    // The error token keeps the opening quote and everything up to the NUL; the characters behind
    // it are not scanned, so the end of file follows.
    EXPECT_EQ(Scanner.Token().Str, "\"ab");
    EXPECT_EQ(Scanner.GetNextToken(), S::EndOfFile);
}

TEST(ScannerTest, Numbers) {
    struct TCase {
        std::string Text;
        S Sym;
        std::string Str;
        // Expected to be 0 whenever the token is not a valid number, including one that is out of
        // range.
        double Nb;
        std::string Msg;
    };
    const std::string ExponentMsg = "a digit was expected after the exponent";
    // Each row checks the first token only. Digits after the point are optional, so "3." is 3. A
    // value too large for a double has a kind of its own and no message, while an exponent without
    // digits is an error whose spelling stops before the offending character: "2e-x" gives "2e-".
    const std::vector<TCase> Cases = {
        {"123", S::Number, "123", 123, ""},
        {"007", S::Number, "007", 7, ""},
        {"0.25", S::Number, "0.25", 0.25, ""},
        {"3.", S::Number, "3.", 3, ""},
        {"1e5", S::Number, "1e5", 1e5, ""},
        {"1.e-3", S::Number, "1.e-3", 1e-3, ""},
        {"1.5e+2", S::Number, "1.5e+2", 150, ""},
        {"25e-1", S::Number, "25e-1", 2.5, ""},
        {"1.7976931348623157e308", S::Number, "1.7976931348623157e308", 1.7976931348623157e308, ""},
        {"1e400", S::NumberOutOfRange, "1e400", 0, ""},
        {"1.5e", S::Error, "1.5e", 0, ExponentMsg},
        {"2e+", S::Error, "2e+", 0, ExponentMsg},
        {"2e-x", S::Error, "2e-", 0, ExponentMsg},
        {"7e 1", S::Error, "7e", 0, ExponentMsg},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE("text: " + Case.Text);
        TCellMLScannerEngine Scanner(Case.Text);
        const auto& Token = Scanner.Token();
        EXPECT_EQ(Token.Sym, Case.Sym);
        EXPECT_EQ(Token.Str, Case.Str);
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place, so the scanner's conversion
        // need not round exactly as the compiler does for the literals above.
        EXPECT_DOUBLE_EQ(Token.Nb, Case.Nb);
        EXPECT_EQ(Token.Msg, Case.Msg);
    }
}

TEST(ScannerTest, TokenFieldsAreResetForEachToken) {
    // The first token sets the value and the second the message, so the identifier after them
    // would show either one if it were left over.
    TCellMLScannerEngine Scanner("2.5 1.5e x");
    EXPECT_DOUBLE_EQ(Scanner.Token().Nb, 2.5);
    EXPECT_EQ(Scanner.GetNextToken(), S::Error);
    EXPECT_FALSE(Scanner.Token().Msg.empty());
    EXPECT_EQ(Scanner.GetNextToken(), S::Identifier);
    EXPECT_EQ(Scanner.Token().Msg, "");
    EXPECT_EQ(Scanner.Token().Nb, 0);
}

TEST(ScannerTest, UnterminatedString) {
    TCellMLScannerEngine Scanner("x \"abc\ndef");
    // The constructor has already read "x", so the string is the first token asked for.
    EXPECT_EQ(Scanner.GetNextToken(), S::Error);
    // A line feed does not end a string, so the missing quote is noticed only at the end of the
    // text. The error has then taken all the rest, and nothing but the end of file can follow.
    EXPECT_EQ(Scanner.Token().Str, "\"abc\ndef");
    EXPECT_EQ(Scanner.Token().Msg, "end of file found while retrieving a string");
    EXPECT_EQ(Scanner.GetNextToken(), S::EndOfFile);
}

// LineNb and ColNb give the place of the character behind the token, not of its start. Lines and
// columns count from 1, but a line feed belongs to the line it opens, as column 0.
TEST(ScannerTest, Positions) {
    struct TPos {
        std::string Str;
        int LineNb;
        int ColNb;
    };
    struct TCase {
        std::string Name;
        std::string Text;
        std::vector<TPos> Tokens; // the end of file last
    };
    const std::vector<TCase> Cases = {
        {"behind each token",
         "\n\nx = y;",
         {{"x", 3, 2}, {"=", 3, 4}, {"y", 3, 6}, {";", 3, 7}, {"", 3, 7}}},
        {"two-character symbols", "a<=b", {{"a", 1, 2}, {"<=", 1, 4}, {"b", 1, 5}, {"", 1, 5}}},
        {"line feed opens column 0", "ab\ncd\n", {{"ab", 2, 0}, {"cd", 3, 0}, {"", 3, 1}}},
        {"carriage return is a blank", "ab\r\ncd\r\n", {{"ab", 1, 3}, {"cd", 2, 3}, {"", 3, 1}}},
        {"tab counts one column", "\tx\ty", {{"x", 1, 3}, {"y", 1, 5}, {"", 1, 5}}},
        {"string over two lines", "\"a\nbc\" z", {{"\"a\nbc\"", 2, 4}, {"z", 2, 6}, {"", 2, 6}}},
        {"number", "  12.5e3;", {{"12.5e3", 1, 9}, {";", 1, 10}, {"", 1, 10}}},
        {"error", "#", {{"#", 1, 2}, {"", 1, 2}}},
        {"empty text", "", {{"", 1, 1}}},
        {"blank lines only", "\n\n", {{"", 3, 1}}},
        {"a character outside ASCII takes one column",
         "\xC3\xA9 \xE2\x82\xAC x",
         {{"\xC3\xA9", 1, 2}, {"\xE2\x82\xAC", 1, 4}, {"x", 1, 6}, {"", 1, 6}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TCellMLScannerEngine Scanner(Case.Text);
        for (size_t I = 0; I < Case.Tokens.size(); ++I) {
            SCOPED_TRACE("token " + std::to_string(I));
            if (I > 0)
                Scanner.GetNextToken();
            EXPECT_EQ(Scanner.Token().Str, Case.Tokens[I].Str);
            EXPECT_EQ(Scanner.Token().LineNb, Case.Tokens[I].LineNb);
            EXPECT_EQ(Scanner.Token().ColNb, Case.Tokens[I].ColNb);
        }
        // The last row of each table has an empty spelling; this makes sure that it really was the
        // end of file.
        EXPECT_EQ(Scanner.Token().Sym, S::EndOfFile);
    }
}

// EndLineNb and EndColNb stay on the line of the token's last character, one column behind it,
// even where LineNb and ColNb have already moved to the next line.
TEST(ScannerTest, TokensKnowWhereTheyEnd) {
    struct TEnd {
        std::string Str;
        int EndLineNb;
        int EndColNb;
    };
    const struct {
        std::string Name;
        std::string Text;
        std::vector<TEnd> Tokens;
    } Cases[] = {
        {"on their own line, whatever follows",
         "var x: mV\n  var",
         {{"var", 1, 4}, {"x", 1, 6}, {":", 1, 7}, {"mV", 1, 10}, {"var", 2, 6}}},
        {"behind a carriage return's line", "a\r\nbc;", {{"a", 1, 2}, {"bc", 2, 3}, {";", 2, 4}}},
        {"two-character symbols and numbers", "<= 1.5e3", {{"<=", 1, 3}, {"1.5e3", 1, 9}}},
        {"a string over two lines", "\"a\nbc\" z", {{"\"a\nbc\"", 2, 4}, {"z", 2, 6}}},
        {"a character outside ASCII", "\xC3\xA9;", {{"\xC3\xA9", 1, 2}, {";", 1, 3}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TCellMLScannerEngine Scanner(Case.Text);
        for (size_t I = 0; I < Case.Tokens.size(); ++I) {
            SCOPED_TRACE("token " + std::to_string(I));
            if (I > 0)
                Scanner.GetNextToken();
            EXPECT_EQ(Scanner.Token().Str, Case.Tokens[I].Str);
            EXPECT_EQ(Scanner.Token().EndLineNb, Case.Tokens[I].EndLineNb);
            EXPECT_EQ(Scanner.Token().EndColNb, Case.Tokens[I].EndColNb);
        }
    }
}

// Asking for more tokens at the end must be harmless: kind, empty spelling and position all stay
// the same, however often it is done.
TEST(ScannerTest, EndOfFileRepeats) {
    TCellMLScannerEngine Scanner("a \n ");
    EXPECT_EQ(Scanner.GetNextToken(), S::EndOfFile);
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE("call " + std::to_string(I));
        EXPECT_EQ(Scanner.GetNextToken(), S::EndOfFile);
        EXPECT_EQ(Scanner.Token().Sym, S::EndOfFile);
        EXPECT_EQ(Scanner.Token().Str, "");
        EXPECT_EQ(Scanner.Token().LineNb, 2);
        EXPECT_EQ(Scanner.Token().ColNb, 2);
    }
}

// The reserved words, written out independently of the table under test.
const std::vector<std::string> DefinitionWords = {
    "model", "as",   "unit",   "from",    "base",      "enddef", "comp",        "endcomp",
    "ode",   "sel",  "endsel", "case",    "otherwise", "group",  "containment", "encapsulation",
    "for",   "incl", "map",    "between", "vars",      "def",    "var"};
// This list and the next three are also the expected members of a keyword group, so a word put in
// the wrong list fails the group test even though it is recognised.
const std::vector<std::string> UnitParamWords = {"pref", "expo", "mult", "off"};
const std::vector<std::string> VariableParamWords = {"init", "pub", "priv"};
const std::vector<std::string> PrefixWords = {
    "yotta", "zetta", "exa",   "peta",  "tera", "giga", "mega",  "kilo", "hecto", "deka",
    "deci",  "centi", "milli", "micro", "nano", "pico", "femto", "atto", "zepto", "yocto"};
const std::vector<std::string> InterfaceWords = {"none", "in", "out"};
const std::vector<std::string> LogicalWords = {"and", "or", "xor", "not"};
const std::vector<std::string> OneArgFunctionWords = {
    "sqr",  "sqrt", "abs",  "exp",  "ln",    "floor", "ceil",  "fact",  "sin",   "cos",  "tan",
    "sec",  "csc",  "cot",  "sinh", "cosh",  "tanh",  "sech",  "csch",  "coth",  "asin", "acos",
    "atan", "asec", "acsc", "acot", "asinh", "acosh", "atanh", "asech", "acsch", "acoth"};
// These must not count as one-argument functions, not even log, whose second argument is optional
// in the notation.
const std::vector<std::string> TwoArgFunctionWords = {"log", "pow", "root"};
const std::vector<std::string> ConstantWords = {"true", "false", "pi", "e"};

std::vector<std::string> AllKeywords() {
    std::vector<std::string> Result;
    // A new list has to be added here as well, or its words are left out of both keyword tests.
    for (const auto* Group :
         {&DefinitionWords, &UnitParamWords, &VariableParamWords, &PrefixWords, &InterfaceWords,
          &LogicalWords, &OneArgFunctionWords, &TwoArgFunctionWords, &ConstantWords})
        Result.insert(Result.end(), Group->begin(), Group->end());
    return Result;
}

TEST(ScannerTest, AllKeywordsAreRecognised) {
    const auto Words = AllKeywords();
    // Guards the lists themselves: dropping or adding a word has to be confirmed by changing this
    // number and the one at the end.
    ASSERT_EQ(Words.size(), 96u);
    std::set<S> Kinds;
    for (const auto& Word : Words) {
        SCOPED_TRACE("keyword: " + Word);
        const S Sym = IsKeyword(Word);
        EXPECT_TRUE(IsKeywordSym(Sym));
        EXPECT_EQ(KeywordName(Sym), Word);
        // Collected so that the count after the loop can show that no two words share a symbol.
        Kinds.insert(Sym);

        // The same word now goes through the scanner, which has to stop in front of the semicolon
        // and come to the same symbol as the direct lookup.
        TCellMLScannerEngine Scanner(Word + ";");
        EXPECT_EQ(Scanner.Token().Sym, Sym);
        EXPECT_EQ(Scanner.Token().Str, Word);
        EXPECT_EQ(Scanner.GetNextToken(), S::SemiColon);

        // Case matters, and so does every character.
        std::string Capitalised = Word;
        // Plain arithmetic is enough for upper case because every listed word consists of the
        // letters a to z.
        Capitalised[0] = static_cast<char>(Capitalised[0] - 'a' + 'A');
        std::string Upper = Word;
        std::transform(Upper.begin(), Upper.end(), Upper.begin(),
                       [](char C) { return static_cast<char>(C - 'a' + 'A'); });
        for (const auto& Other : {Capitalised, Upper, Word + "_", Word + "1", "_" + Word,
                                  Word.substr(0, Word.size() - 1)}) {
            // Some variants are keywords themselves, such as "sqrt" or "vars" without the last
            // letter, and "e" without its only letter is empty; neither can be expected to be an
            // identifier.
            if (!Other.empty() && std::find(Words.begin(), Words.end(), Other) == Words.end()) {
                SCOPED_TRACE("word: " + Other);
                EXPECT_EQ(IsKeyword(Other), S::Identifier);
            }
        }
    }
    EXPECT_EQ(Kinds.size(), 96u);
    // Both lookups are defined for input that is no keyword: an unknown or empty word is an
    // identifier, and a symbol without a keyword has an empty name.
    EXPECT_EQ(IsKeyword(""), S::Identifier);
    EXPECT_EQ(KeywordName(S::Identifier), "");
}

TEST(ScannerTest, KeywordGroupsAreRecognisedAsGroups) {
    struct TGroup {
        std::string Name;
        // The predicate under test, held as a plain function pointer so that one loop can serve
        // all the groups.
        bool (*Test)(S);
        const std::vector<std::string>* Words;
    };
    const std::vector<TGroup> Groups = {
        {"prefixes", IsPrefixSym, &PrefixWords},
        {"interface values", IsInterfaceValueSym, &InterfaceWords},
        {"unit parameters", IsUnitParamSym, &UnitParamWords},
        {"variable parameters", IsVariableParamSym, &VariableParamWords},
        {"one-argument functions", IsOneArgFunctionSym, &OneArgFunctionWords},
        {"constants", IsConstantSym, &ConstantWords},
    };
    for (const auto& Group : Groups) {
        SCOPED_TRACE(Group.Name);
        for (const auto& Word : AllKeywords()) {
            SCOPED_TRACE("keyword: " + Word);
            const bool InGroup =
                std::find(Group.Words->begin(), Group.Words->end(), Word) != Group.Words->end();
            // Every keyword is put to every predicate, so a group that accepts a word too many
            // fails just as one that misses a word.
            EXPECT_EQ(Group.Test(IsKeyword(Word)), InGroup);
        }
        for (const S Other : {S::Identifier, S::Number, S::EndOfFile, S::Error})
            EXPECT_FALSE(Group.Test(Other));
    }
}

// The mapping loses information: sqr and pow both give power, and sqrt and root both give root, so
// whoever builds the tree still needs the token's own symbol to know which arguments to expect.
// The minus is the same kind as a sign and as a difference. Words such as ode and sel give none
// although they occur in expressions.
TEST(ScannerTest, NodeKindOfTokens) {
    struct TCase {
        std::string Text;
        K Kind;
    };
    // clang-format off
    const std::vector<TCase> Cases = {
        {"==", K::eq}, {"<>", K::neq}, {"<", K::lt}, {">", K::gt}, {"<=", K::leq},
        {">=", K::geq}, {"+", K::plus}, {"-", K::minus}, {"*", K::times}, {"/", K::divide},
        {"and", K::and_}, {"or", K::or_}, {"xor", K::xor_}, {"not", K::not_},
        {"sqr", K::power}, {"pow", K::power}, {"sqrt", K::root}, {"root", K::root},
        {"abs", K::abs}, {"exp", K::exp}, {"ln", K::ln}, {"log", K::log}, {"floor", K::floor},
        {"ceil", K::ceiling}, {"fact", K::factorial},
        {"sin", K::sin}, {"cos", K::cos}, {"tan", K::tan}, {"sec", K::sec}, {"csc", K::csc},
        {"cot", K::cot}, {"sinh", K::sinh}, {"cosh", K::cosh}, {"tanh", K::tanh},
        {"sech", K::sech}, {"csch", K::csch}, {"coth", K::coth},
        {"asin", K::arcsin}, {"acos", K::arccos}, {"atan", K::arctan}, {"asec", K::arcsec},
        {"acsc", K::arccsc}, {"acot", K::arccot}, {"asinh", K::arcsinh}, {"acosh", K::arccosh},
        {"atanh", K::arctanh}, {"asech", K::arcsech}, {"acsch", K::arccsch},
        {"acoth", K::arccoth},
        {"true", K::true_}, {"false", K::false_}, {"pi", K::pi}, {"e", K::exponentiale},
        // No node kind.
        {"=", K::none}, {"x", K::none}, {"1", K::none}, {"(", K::none}, {"{", K::none},
        {";", K::none}, {"model", K::none}, {"ode", K::none}, {"milli", K::none},
        {"in", K::none}, {"sel", K::none}, {"#", K::none}, {"", K::none},
    };
    // clang-format on
    for (const auto& Case : Cases) {
        SCOPED_TRACE("text: " + Case.Text);
        TCellMLScannerEngine Scanner(Case.Text);
        // Makes sure that the row's whole text was read as one token, so the kind checked next is
        // not that of a mere part of it.
        EXPECT_EQ(Scanner.Token().Str, Case.Text);
        EXPECT_EQ(Scanner.Token().CellMLSym(), Case.Kind);
    }
}

} // namespace
