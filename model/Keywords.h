#pragma once

#include <cstdint>
#include <string_view>

// Token kinds of the text notation. The keyword kinds come first, grouped so that the groups
// the parser tests (prefixes, interface values, parameter names, one-argument functions,
// constants) are contiguous ranges.
enum class TCellMLSym : uint8_t {
    // Definition words.
    Model, As, Unit, From, Base, EndDef, Comp, EndComp, Ode, Sel, EndSel, Case, Otherwise, Group,
    Containment, Encapsulation, For, Incl, Map, Between, Vars, Def, Var,
    // Parameter names: pref to off for unit references, init to priv for variables.
    Pref, Expo, Mult, Off, Init, Pub, Priv,
    // The twenty SI prefixes.
    Yotta, Zetta, Exa, Peta, Tera, Giga, Mega, Kilo, Hecto, Deka, Deci, Centi, Milli, Micro, Nano,
    Pico, Femto, Atto, Zepto, Yocto,
    // Interface values.
    None, In, Out,
    // Logical operators.
    And, Or, Xor, Not,
    // Functions of one argument.
    Sqr, Sqrt, Abs, Exp, Ln, Floor, Ceil, Fact, Sin, Cos, Tan, Sec, Csc, Cot, Sinh, Cosh, Tanh,
    Sech, Csch, Coth, Asin, Acos, Atan, Asec, Acsc, Acot, Asinh, Acosh, Atanh, Asech, Acsch, Acoth,
    // Functions with an optional or a second argument.
    Log, Pow, Root,
    // Constants.
    True, False, Pi, E,

    // Other tokens.
    Identifier, Number, NumberOutOfRange, String, Quote,
    Eq,            // =
    EqEq,          // ==
    Neq,           // <>
    Lt,            // <
    Gt,            // >
    Leq,           // <=
    Geq,           // >=
    Plus,          // +
    Minus,         // -
    Times,         // *
    Divide,        // /
    OpeningBracket, ClosingBracket, OpeningCurlyBracket, ClosingCurlyBracket, Comma, Colon,
    SemiColon, Error, EndOfFile
};

constexpr int NbOfKeywords = static_cast<int>(TCellMLSym::E) + 1;
static_assert(NbOfKeywords == 96);

constexpr bool InRange(TCellMLSym Sym, TCellMLSym First, TCellMLSym Last) {
    return Sym >= First && Sym <= Last;
}
constexpr bool IsKeywordSym(TCellMLSym Sym) { return Sym <= TCellMLSym::E; }
constexpr bool IsPrefixSym(TCellMLSym Sym) { return InRange(Sym, TCellMLSym::Yotta, TCellMLSym::Yocto); }
constexpr bool IsInterfaceValueSym(TCellMLSym Sym) { return InRange(Sym, TCellMLSym::None, TCellMLSym::Out); }
constexpr bool IsUnitParamSym(TCellMLSym Sym) { return InRange(Sym, TCellMLSym::Pref, TCellMLSym::Off); }
constexpr bool IsVariableParamSym(TCellMLSym Sym) { return InRange(Sym, TCellMLSym::Init, TCellMLSym::Priv); }
constexpr bool IsOneArgFunctionSym(TCellMLSym Sym) { return InRange(Sym, TCellMLSym::Sqr, TCellMLSym::Acoth); }
constexpr bool IsConstantSym(TCellMLSym Sym) { return InRange(Sym, TCellMLSym::True, TCellMLSym::E); }

// The keyword table of the text notation, sorted once with CompareStr and shared by the scanner
// and the identifier check of validation. Returns the keyword's kind, or Identifier.
TCellMLSym IsKeyword(std::string_view Word);

// The exact spelling of a keyword kind; empty for other kinds.
std::string_view KeywordName(TCellMLSym Sym);
