/*
 * Turns a word into its keyword kind and a kind back into its spelling. Both directions start from
 * KeywordNames: KeywordName indexes it directly, while IsKeyword does a binary search in a copy
 * sorted by name. That copy is built on the first lookup and only read afterwards.
 */
#include "Keywords.h"

#include "Collation.h"

#include <algorithm>
#include <array>

namespace {

// In the order of TCellMLSym, so that a kind is its index here.
constexpr std::array<std::string_view, NbOfKeywords> KeywordNames = {
    "model", "as",    "unit",   "from",    "base",      "enddef", "comp",        "endcomp",
    "ode",   "sel",   "endsel", "case",    "otherwise", "group",  "containment", "encapsulation",
    "for",   "incl",  "map",    "between", "vars",      "def",    "var",         "pref",
    "expo",  "mult",  "off",    "init",    "pub",       "priv",   "yotta",       "zetta",
    "exa",   "peta",  "tera",   "giga",    "mega",      "kilo",   "hecto",       "deka",
    "deci",  "centi", "milli",  "micro",   "nano",      "pico",   "femto",       "atto",
    "zepto", "yocto", "none",   "in",      "out",       "and",    "or",          "xor",
    "not",   "sqr",   "sqrt",   "abs",     "exp",       "ln",     "floor",       "ceil",
    "fact",  "sin",   "cos",    "tan",     "sec",       "csc",    "cot",         "sinh",
    "cosh",  "tanh",  "sech",   "csch",    "coth",      "asin",   "acos",        "atan",
    "asec",  "acsc",  "acot",   "asinh",   "acosh",     "atanh",  "asech",       "acsch",
    "acoth", "log",   "pow",    "root",    "true",      "false",  "pi",          "e"};

// Sorting moves names away from their index, so each entry carries its kind along.
struct TCellMLScannerEngineKeyword {
    std::string_view Name;
    TCellMLSym Sym;
};

// The sort and the search must share this one order, or the binary search could miss words that
// are present.
int KeywordsCompare(std::string_view A, std::string_view B) { return CompareStr(A, B); }

// A function-local static is initialised once, even when several threads make the first call
// together.
const std::array<TCellMLScannerEngineKeyword, NbOfKeywords>& KeywordTable() {
    static const std::array<TCellMLScannerEngineKeyword, NbOfKeywords> Table = [] {
        std::array<TCellMLScannerEngineKeyword, NbOfKeywords> Result{};
        for (int I = 0; I < NbOfKeywords; ++I)
            Result[I] = {KeywordNames[I], static_cast<TCellMLSym>(I)};
        std::sort(Result.begin(), Result.end(),
                  [](const auto& A, const auto& B) { return KeywordsCompare(A.Name, B.Name) < 0; });
        return Result;
    }();
    return Table;
}

} // namespace

TCellMLSym IsKeyword(std::string_view Word) {
    const auto& Table = KeywordTable();
    auto It = std::lower_bound(
        Table.begin(), Table.end(), Word,
        [](const auto& Entry, std::string_view W) { return KeywordsCompare(Entry.Name, W) < 0; });
    // The search gives only the first entry not less than Word, possibly the end, so exact
    // equality decides: "Model" is an Identifier, "model" a keyword.
    if (It != Table.end() && It->Name == Word)
        return It->Sym;
    return TCellMLSym::Identifier;
}

std::string_view KeywordName(TCellMLSym Sym) {
    // Without this test a kind such as Plus (108) would index past the last name (95).
    if (!IsKeywordSym(Sym))
        return {};
    return KeywordNames[static_cast<size_t>(Sym)];
}
