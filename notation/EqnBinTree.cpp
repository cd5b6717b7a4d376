/*
 * Builds the tree from which an equation is displayed. Text goes through the parser's equation
 * mode into a model tree, which MathMLEqnToEqnBinTreeConv then copies node by node: DisplayKind
 * translates the inner nodes, and Leaf turns the text of names, numbers and constants into
 * symbols. The copy keeps the shape of the model tree, except that a number with an exponent grows
 * into a small subtree. Conversion and depth count both walk with an explicit stack, so deep trees
 * do not use up the call stack.
 */
#include "EqnBinTree.h"

#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CommonModule.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

using E = TEqnNodeKind;
using K = TMathMLNodeKind;

// Indexed by the numeric value of the kind, so the entries must follow the order of TEqnNodeKind.
// An entry missing at the end would compile and read as an empty text.
constexpr std::array<std::string_view, NbOfEqnNodeKinds> EqnNodeTexts = {
    "",                      // eqnSym
    "",      "",         "", // eqnPiecewise, eqnPiece, eqnOtherwise
    " = ",   " \u2260 ", " > ",   " < ",   " \u2265 ", " \u2264 ",     // relations
    "+",     "-",        "",      "",      "",         "",         "", // eqnPlus to eqnAbs
    "e",     "ln",       "log",   "",      "",         "!",            // eqnExp to eqnFact
    " and ", " or ",     " xor ", "not",                               // logical
    "",      "",         "", // eqnDiff, eqnDegree, eqnLogBase
    "sin",   "cos",      "tan",   "sec",   "csc",      "cot",      "sinh",  "cosh",
    "tanh",  "sech",     "csch",  "coth",  "asin",     "acos",     "atan",  "asec",
    "acsc",  "acot",     "asinh", "acosh", "atanh",    "asech",    "acsch", "acoth"};

// The display kind of a model kind that is no leaf.
E DisplayKind(K Kind) {
    switch (Kind) {
    case K::piecewise: return E::eqnPiecewise;
    case K::piece: return E::eqnPiece;
    case K::otherwise: return E::eqnOtherwise;
    // A definition and a comparison look the same on display; the difference is lost in this tree.
    case K::eqdef:
    case K::eq: return E::eqnEq;
    case K::neq: return E::eqnNeq;
    case K::gt: return E::eqnGt;
    case K::lt: return E::eqnLt;
    case K::geq: return E::eqnGeq;
    case K::leq: return E::eqnLeq;
    case K::plus: return E::eqnPlus;
    case K::minus: return E::eqnMinus;
    case K::times: return E::eqnTimes;
    case K::divide: return E::eqnDivide;
    case K::power: return E::eqnPow;
    case K::root: return E::eqnRoot;
    case K::abs: return E::eqnAbs;
    case K::exp: return E::eqnExp;
    case K::ln: return E::eqnLn;
    case K::log: return E::eqnLog;
    case K::floor: return E::eqnFloor;
    case K::ceiling: return E::eqnCeil;
    case K::factorial: return E::eqnFact;
    case K::and_: return E::eqnAnd;
    case K::or_: return E::eqnOr;
    case K::xor_: return E::eqnXor;
    case K::not_: return E::eqnNot;
    case K::diff: return E::eqnDiff;
    case K::degree: return E::eqnDegree;
    case K::logbase: return E::eqnLogBase;
    case ZYM_TRIGONOMETRIC_KINDS:
        // Both lists run sin ... arccoth in the same order.
        return static_cast<E>(static_cast<int>(E::eqnSin) + static_cast<int>(Kind) -
                              static_cast<int>(K::sin));
    // The conversion sends these kinds to Leaf and does not ask for them here; they are listed so
    // that the switch names every kind without a default.
    case K::none:
    case K::cn:
    case K::ci:
    case ZYM_CONSTANT_KINDS: break;
    }
    return E::eqnSym;
}

bool IsLeaf(K Kind) {
    switch (Kind) {
    case K::none:
    case K::cn:
    case K::ci:
    case ZYM_CONSTANT_KINDS: return true;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_RELATION_KINDS: case ZYM_ARITHMETIC_KINDS:
    case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_LOGICAL_KINDS: case ZYM_QUALIFIER_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case K::eqdef: case K::diff:
        break;
        // clang-format on
    }
    return false;
}

TEqnTree Sym(std::string Text) { return std::make_unique<TEqnBinTree>(E::eqnSym, std::move(Text)); }

// Text that is no number, such as a variable name, is kept as it is. 2.5e-3 becomes eqnTimes with
// the mantissa 2.5 on the left and, on the right, eqnPow of 10 and -3.
TEqnTree Leaf(const std::string& Text) {
    double Value = 0;
    if (!TCommonModule::StrToDouble(Text, Value))
        return Sym(Text);
    // Searched only after the text has proved to be a number, or a name containing an e would be
    // cut in two.
    const size_t EPos = Text.find('e');
    if (EPos == std::string::npos)
        return Sym(TCommonModule::SimplifyDblNbStr(Text));
    // A power of ten, times its mantissa unless that is 1.
    const std::string Mantissa = TCommonModule::SimplifyDblNbStr(Text.substr(0, EPos));
    auto Power = std::make_unique<TEqnBinTree>(E::eqnPow);
    Power->Left = Sym("10");
    // The exponent is copied as written, including a plus sign or leading zeros.
    Power->Right = Sym(Text.substr(EPos + 1));
    if (Mantissa == "1")
        return Power;
    auto Times = std::make_unique<TEqnBinTree>(E::eqnTimes);
    Times->Left = Sym(Mantissa);
    Times->Right = std::move(Power);
    return Times;
}

} // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view EqnNodeText(TEqnNodeKind Kind) { return EqnNodeTexts[static_cast<size_t>(Kind)]; }

TEqnBinTree::TEqnBinTree(TEqnNodeKind Kind, std::string Text) : Kind(Kind), Text(std::move(Text)) {}

TEqnBinTree::~TEqnBinTree() { FreeChildren(*this); }

TEqnTree MathMLEqnToEqnBinTreeConv(const TMathMLEquationBinTree* Root) {
    // With a stack of its own: a long chain of operands makes a deep tree.
    TEqnTree Result;
    // Each entry pairs a model node with the slot that receives its copy. The slots stay put while
    // the tree grows, because every node has its own heap allocation and Result is not moved
    // before the return.
    std::vector<std::pair<const TMathMLEquationBinTree*, TEqnTree*>> Pending;
    if (Root)
        Pending.emplace_back(Root, &Result);
    while (!Pending.empty()) {
        // The pair is copied, not referenced, since pop_back destroys the entry.
        const auto [Node, Into] = Pending.back();
        Pending.pop_back();
        if (IsLeaf(Node->Kind)) {
            *Into = Leaf(Node->Text);
            continue;
        }
        *Into = std::make_unique<TEqnBinTree>(DisplayKind(Node->Kind));
        // The children's slots lie inside the node just created, so it must exist before they are
        // queued. The order of the two does not matter, as each writes only to its own slot.
        if (Node->Left)
            Pending.emplace_back(Node->Left.get(), &(*Into)->Left);
        if (Node->Right)
            Pending.emplace_back(Node->Right.get(), &(*Into)->Right);
    }
    return Result;
}

bool CellMLEqnASCIIToCellMLEqnBinTree(const std::string& Text, TEqnTree& Tree,
                                      TEqnParseError* Error) {
    // Cleared first, so that a failure cannot leave the tree of an earlier text behind. Empty text
    // counts as success with a null tree, and Error is then not written.
    Tree.reset();
    if (Text.empty())
        return true;
    TMathMLTree Equation;
    TCellMLASCIIToCellMLAPIEngine Parser(Text, &Equation);
    Parser.Execute();
    // Filled after every parse, successful or not; callers that need no details pass null.
    if (Error)
        *Error = {Parser.ErrorMsg, Parser.ErrorLineNb, Parser.ErrorColNb, Parser.TrailingText};
    if (Parser.ErrorFound || !Equation)
        return false;
    Tree = MathMLEqnToEqnBinTreeConv(Equation.get());
    return true;
}

// Counts levels with the root as 1, and gives 0 for a null tree. Each entry carries its own level:
// the tree for 2.5e-3 has eqnTimes at 1, eqnPow at 2 and the 10 at 3, so the result is 3.
int EqnTreeDepth(const TEqnBinTree* Root) {
    int Depth = 0;
    std::vector<std::pair<const TEqnBinTree*, int>> Pending;
    if (Root)
        Pending.emplace_back(Root, 1);
    while (!Pending.empty()) {
        const auto [Node, Level] = Pending.back();
        Pending.pop_back();
        Depth = std::max(Depth, Level);
        if (Node->Left)
            Pending.emplace_back(Node->Left.get(), Level + 1);
        if (Node->Right)
            Pending.emplace_back(Node->Right.get(), Level + 1);
    }
    return Depth;
}
