/*
 * Defines the token kinds of the text notation and the means to classify them: switch labels by
 * group, range tests, and a lookup between words and kinds. The numeric order of TCellMLSym
 * carries the design. Keywords take 0 to 95, so one comparison tells them from other tokens, and a
 * group test compares a kind with the first and last member of its group. The same numbers index
 * the spellings in Keywords.cpp, so adding or moving a keyword means changing the enum, the name
 * array, the group's macro and perhaps a range end together.
 */
#pragma once

#include <cstdint>
#include <string_view>

// Token kinds of the text notation. The keyword kinds come first, grouped so that the groups
// the parser tests (prefixes, interface values, parameter names, one-argument functions,
// constants) are contiguous ranges.
// clang-format off
enum class TCellMLSym : uint8_t {
    // Definition words.
    Model, As, Unit, From, Base, EndDef, Comp, EndComp, Ode, Sel, EndSel, Case, Otherwise, Group,
    // Containment is 14 and Var 22, and the words at those positions in KeywordNames are
    // "containment" and "var". Swapping two enumerators here without swapping their names would
    // still compile, but IsKeyword would then return the wrong kind for both words. The definition
    // words have no range test below, only their macro, yet their number matters to the later
    // groups, because each added word shifts every kind after it by one.
    Containment, Encapsulation, For, Incl, Map, Between, Vars, Def, Var,
    // Parameter names: pref to off for unit references, init to priv for variables.
    Pref, Expo, Mult, Off, Init, Pub, Priv,
    // The twenty SI prefixes.
    Yotta, Zetta, Exa, Peta, Tera, Giga, Mega, Kilo, Hecto, Deka, Deci, Centi, Milli, Micro, Nano,
    // The prefixes run from the largest to the smallest, Yotta at 30 and Yocto at 49, which are
    // the two ends that IsPrefixSym tests. A prefix added outside these two would not be
    // recognised as one. The index gives no power of ten by a single formula: neighbours differ by
    // a factor of 1000 from Yotta to Kilo, but by 10 from Kilo to Hecto.
    Pico, Femto, Atto, Zepto, Yocto,
    // Interface values.
    None, In, Out,
    // Logical operators.
    And, Or, Xor, Not,
    // Functions of one argument.
    Sqr, Sqrt, Abs, Exp, Ln, Floor, Ceil, Fact, Sin, Cos, Tan, Sec, Csc, Cot, Sinh, Cosh, Tanh,
    // Acoth (88) closes the range of IsOneArgFunctionSym. A new function of one argument belongs
    // between Sqr and Acoth, while one that takes a second argument must come after Acoth, as Log
    // (89) does, or it would be classed with the functions of one argument.
    Sech, Csch, Coth, Asin, Acos, Atan, Asec, Acsc, Acot, Asinh, Acosh, Atanh, Asech, Acsch, Acoth,
    // Functions with an optional or a second argument.
    Log, Pow, Root,
    // Constants.
    True, False, Pi, E,

    // Other tokens.
    Identifier, Number, NumberOutOfRange, String, Quote,
    // From Identifier (96) on, the kinds have no entry in the name array, and KeywordName returns
    // an empty view for them. The range tests below never tell these kinds apart, so their order
    // among themselves is free as far as those tests go, but they must all stay after E. A single
    // = and a double == are separate kinds, both listed in ZYM_RELATION_SYMS.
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
    // Error and EndOfFile belong to none of the group macros below, which together cover the other
    // 119 kinds. A switch that uses all the macros and has no default therefore still has to name
    // these two itself.
    SemiColon, Error, EndOfFile
};
// clang-format on

constexpr int NbOfKeywords = static_cast<int>(TCellMLSym::E) + 1;
// The name array takes its size from this count. With fewer names than NbOfKeywords it would still
// compile and the last entries would be empty views, so a keyword added to the enum alone would
// shift or lose spellings unnoticed. This check stops the build at that moment. When the number is
// raised, the name has to go into KeywordNames at the same position.
static_assert(NbOfKeywords == 96);

// The token kinds by group, as the labels of a switch that lists every kind ("case
// ZYM_PREFIX_SYMS:"), which then needs no default.

// Definition words.
#define ZYM_DEFINITION_SYMS                                                                        \
    TCellMLSym::Model : case TCellMLSym::As:                                                       \
    case TCellMLSym::Unit:                                                                         \
    case TCellMLSym::From:                                                                         \
    case TCellMLSym::Base:                                                                         \
    case TCellMLSym::EndDef:                                                                       \
    case TCellMLSym::Comp:                                                                         \
    case TCellMLSym::EndComp:                                                                      \
    case TCellMLSym::Ode:                                                                          \
    case TCellMLSym::Sel:                                                                          \
    case TCellMLSym::EndSel:                                                                       \
    case TCellMLSym::Case:                                                                         \
    case TCellMLSym::Otherwise:                                                                    \
    case TCellMLSym::Group:                                                                        \
    case TCellMLSym::Containment:                                                                  \
    case TCellMLSym::Encapsulation:                                                                \
    case TCellMLSym::For:                                                                          \
    case TCellMLSym::Incl:                                                                         \
    case TCellMLSym::Map:                                                                          \
    case TCellMLSym::Between:                                                                      \
    case TCellMLSym::Vars:                                                                         \
    case TCellMLSym::Def:                                                                          \
    case TCellMLSym::Var
// Parameter names.
#define ZYM_PARAMETER_SYMS                                                                         \
    TCellMLSym::Pref : case TCellMLSym::Expo:                                                      \
    case TCellMLSym::Mult:                                                                         \
    case TCellMLSym::Off:                                                                          \
    case TCellMLSym::Init:                                                                         \
    case TCellMLSym::Pub:                                                                          \
    case TCellMLSym::Priv
// SI prefixes.
#define ZYM_PREFIX_SYMS                                                                            \
    TCellMLSym::Yotta : case TCellMLSym::Zetta:                                                    \
    case TCellMLSym::Exa:                                                                          \
    case TCellMLSym::Peta:                                                                         \
    case TCellMLSym::Tera:                                                                         \
    case TCellMLSym::Giga:                                                                         \
    case TCellMLSym::Mega:                                                                         \
    case TCellMLSym::Kilo:                                                                         \
    case TCellMLSym::Hecto:                                                                        \
    case TCellMLSym::Deka:                                                                         \
    case TCellMLSym::Deci:                                                                         \
    case TCellMLSym::Centi:                                                                        \
    case TCellMLSym::Milli:                                                                        \
    case TCellMLSym::Micro:                                                                        \
    case TCellMLSym::Nano:                                                                         \
    case TCellMLSym::Pico:                                                                         \
    case TCellMLSym::Femto:                                                                        \
    case TCellMLSym::Atto:                                                                         \
    case TCellMLSym::Zepto:                                                                        \
    case TCellMLSym::Yocto
// Interface values.
#define ZYM_INTERFACE_SYMS                                                                         \
    TCellMLSym::None : case TCellMLSym::In:                                                        \
    case TCellMLSym::Out
// Logical operators.
#define ZYM_LOGICAL_SYMS                                                                           \
    TCellMLSym::And : case TCellMLSym::Or:                                                         \
    case TCellMLSym::Xor:                                                                          \
    case TCellMLSym::Not
// Functions of one argument.
#define ZYM_ONE_ARG_FUNCTION_SYMS                                                                  \
    TCellMLSym::Sqr : case TCellMLSym::Sqrt:                                                       \
    case TCellMLSym::Abs:                                                                          \
    case TCellMLSym::Exp:                                                                          \
    case TCellMLSym::Ln:                                                                           \
    case TCellMLSym::Floor:                                                                        \
    case TCellMLSym::Ceil:                                                                         \
    case TCellMLSym::Fact:                                                                         \
    case TCellMLSym::Sin:                                                                          \
    case TCellMLSym::Cos:                                                                          \
    case TCellMLSym::Tan:                                                                          \
    case TCellMLSym::Sec:                                                                          \
    case TCellMLSym::Csc:                                                                          \
    case TCellMLSym::Cot:                                                                          \
    case TCellMLSym::Sinh:                                                                         \
    case TCellMLSym::Cosh:                                                                         \
    case TCellMLSym::Tanh:                                                                         \
    case TCellMLSym::Sech:                                                                         \
    case TCellMLSym::Csch:                                                                         \
    case TCellMLSym::Coth:                                                                         \
    case TCellMLSym::Asin:                                                                         \
    case TCellMLSym::Acos:                                                                         \
    case TCellMLSym::Atan:                                                                         \
    case TCellMLSym::Asec:                                                                         \
    case TCellMLSym::Acsc:                                                                         \
    case TCellMLSym::Acot:                                                                         \
    case TCellMLSym::Asinh:                                                                        \
    case TCellMLSym::Acosh:                                                                        \
    case TCellMLSym::Atanh:                                                                        \
    case TCellMLSym::Asech:                                                                        \
    case TCellMLSym::Acsch:                                                                        \
    case TCellMLSym::Acoth
// Functions with an optional or a second argument.
#define ZYM_OTHER_FUNCTION_SYMS                                                                    \
    TCellMLSym::Log : case TCellMLSym::Pow:                                                        \
    case TCellMLSym::Root
// Constants.
#define ZYM_CONSTANT_SYMS                                                                          \
    TCellMLSym::True : case TCellMLSym::False:                                                     \
    case TCellMLSym::Pi:                                                                           \
    case TCellMLSym::E
// Names, numbers and strings.
#define ZYM_VALUE_SYMS                                                                             \
    TCellMLSym::Identifier : case TCellMLSym::Number:                                              \
    case TCellMLSym::NumberOutOfRange:                                                             \
    case TCellMLSym::String:                                                                       \
    case TCellMLSym::Quote
// = and the relations.
#define ZYM_RELATION_SYMS                                                                          \
    TCellMLSym::Eq : case TCellMLSym::EqEq:                                                        \
    case TCellMLSym::Neq:                                                                          \
    case TCellMLSym::Lt:                                                                           \
    case TCellMLSym::Gt:                                                                           \
    case TCellMLSym::Leq:                                                                          \
    case TCellMLSym::Geq
// Arithmetic operators.
#define ZYM_OPERATOR_SYMS                                                                          \
    TCellMLSym::Plus : case TCellMLSym::Minus:                                                     \
    case TCellMLSym::Times:                                                                        \
    case TCellMLSym::Divide
// Brackets and separators.
#define ZYM_PUNCTUATION_SYMS                                                                       \
    TCellMLSym::OpeningBracket : case TCellMLSym::ClosingBracket:                                  \
    case TCellMLSym::OpeningCurlyBracket:                                                          \
    case TCellMLSym::ClosingCurlyBracket:                                                          \
    case TCellMLSym::Comma:                                                                        \
    case TCellMLSym::Colon:                                                                        \
    case TCellMLSym::SemiColon

// Both ends are included, and the enumerators compare by their underlying numbers. For the
// prefixes, Kilo (37) lies within 30 to 49 and gives true, while None (50), the next kind after
// Yocto, gives false. The answer means group membership only as long as the group is contiguous in
// the enum and First and Last are its outermost members.
constexpr bool InRange(TCellMLSym Sym, TCellMLSym First, TCellMLSym Last) {
    return Sym >= First && Sym <= Last;
}
// No lower bound is needed, since Model is 0 and the underlying type is unsigned. E has to remain
// the last keyword: one placed after it would fall outside this test, and also outside
// NbOfKeywords, which is counted from E.
constexpr bool IsKeywordSym(TCellMLSym Sym) { return Sym <= TCellMLSym::E; }
// Covers the same twenty kinds as ZYM_PREFIX_SYMS. A prefix added between the two ends is picked
// up here at once, but the macro has to be extended by hand.
constexpr bool IsPrefixSym(TCellMLSym Sym) {
    return InRange(Sym, TCellMLSym::Yotta, TCellMLSym::Yocto);
}
// Accepts just None, In and Out (50 to 52). The next kind, And (53), is already a logical
// operator.
constexpr bool IsInterfaceValueSym(TCellMLSym Sym) {
    return InRange(Sym, TCellMLSym::None, TCellMLSym::Out);
}
// Accepts Pref, Expo, Mult and Off (23 to 26), the first part of ZYM_PARAMETER_SYMS. That macro
// does not separate unit parameters from variable parameters, so this test is needed to tell them
// apart.
constexpr bool IsUnitParamSym(TCellMLSym Sym) {
    return InRange(Sym, TCellMLSym::Pref, TCellMLSym::Off);
}
// Takes up right after Off with Init, Pub and Priv (27 to 29). No kind satisfies both this test
// and IsUnitParamSym, and together they accept exactly the kinds of ZYM_PARAMETER_SYMS.
constexpr bool IsVariableParamSym(TCellMLSym Sym) {
    return InRange(Sym, TCellMLSym::Init, TCellMLSym::Priv);
}
// True for the 32 kinds from Sqr (57) to Acoth (88). Log, Pow and Root give false although they
// are functions too, so a caller that wants every function has to test for those three as well.
constexpr bool IsOneArgFunctionSym(TCellMLSym Sym) {
    return InRange(Sym, TCellMLSym::Sqr, TCellMLSym::Acoth);
}
// True, False, Pi and E (92 to 95) are the last four keywords, so the upper end here is also the
// upper end of IsKeywordSym. A new constant is best inserted before E, which leaves both tests
// correct.
constexpr bool IsConstantSym(TCellMLSym Sym) {
    return InRange(Sym, TCellMLSym::True, TCellMLSym::E);
}

// The keyword table of the text notation, sorted once with CompareStr and shared by the scanner
// and the identifier check of validation. Returns the keyword's kind, or Identifier.
TCellMLSym IsKeyword(std::string_view Word);

// The exact spelling of a keyword kind; empty for other kinds.
std::string_view KeywordName(TCellMLSym Sym);
