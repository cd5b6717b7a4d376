/*
 * Maps the node kinds of equation trees to their MathML names and display texts and back, and
 * builds, walks and frees those trees. One table, indexed by the numeric value of the kind, serves
 * the lookups in both directions and gives operator nodes their Text. The walks and the destructor
 * keep their pending nodes in a vector instead of recursing, so a very deep tree costs heap
 * memory, not call stack.
 */
#include "MathMLEquationBinTree.h"

#include "CellMLModel.h"

#include <array>
#include <vector>

namespace {

struct TNodeKindInfo {
    std::string_view MathMLName;
    std::string_view Display;
};

// The rows must stand in the order of TMathMLNodeKind, since a kind's value is its index. The
// compiler rejects surplus rows, but a missing or swapped one compiles: later kinds then take
// their neighbour's texts and the last rows stay empty.
constexpr std::array<TNodeKindInfo, NbOfNodeKinds> NodeKindInfo = {{
    {"", ""},              // none
    {"cn", ""},            // cn
    {"ci", ""},            // ci
    {"piecewise", ""},     // piecewise
    {"piece", ""},         // piece
    {"otherwise", ""},     // otherwise
    {"eq", " = "},         // eqdef
    {"eq", " == "},        // eq
    {"neq", " <> "},       // neq
    {"lt", " < "},         // lt
    {"gt", " > "},         // gt
    {"leq", " <= "},       // leq
    {"geq", " >= "},       // geq
    {"plus", "+"},         // plus
    {"minus", "-"},        // minus
    {"times", "*"},        // times
    {"divide", "/"},       // divide
    {"power", "pow"},      // power
    {"root", "root"},      // root
    {"abs", "abs"},        // abs
    {"exp", "exp"},        // exp
    {"ln", "ln"},          // ln
    {"log", "log"},        // log
    {"floor", "floor"},    // floor
    {"ceiling", "ceil"},   // ceiling
    {"factorial", "fact"}, // factorial
    {"and", " and "},      // and
    {"or", " or "},        // or
    {"xor", " xor "},      // xor
    {"not", "not"},        // not
    {"diff", ""},          // diff
    {"degree", ""},        // degree
    {"logbase", ""},       // logbase
    {"sin", "sin"},        // sin
    {"cos", "cos"},        // cos
    {"tan", "tan"},        // tan
    {"sec", "sec"},        // sec
    {"csc", "csc"},        // csc
    {"cot", "cot"},        // cot
    {"sinh", "sinh"},      // sinh
    {"cosh", "cosh"},      // cosh
    {"tanh", "tanh"},      // tanh
    {"sech", "sech"},      // sech
    {"csch", "csch"},      // csch
    {"coth", "coth"},      // coth
    {"arcsin", "asin"},    // arcsin
    {"arccos", "acos"},    // arccos
    {"arctan", "atan"},    // arctan
    {"arcsec", "asec"},    // arcsec
    {"arccsc", "acsc"},    // arccsc
    {"arccot", "acot"},    // arccot
    {"arcsinh", "asinh"},  // arcsinh
    {"arccosh", "acosh"},  // arccosh
    {"arctanh", "atanh"},  // arctanh
    {"arcsech", "asech"},  // arcsech
    {"arccsch", "acsch"},  // arccsch
    {"arccoth", "acoth"},  // arccoth
    {"true", "true"},      // true
    {"false", "false"},    // false
    {"pi", "pi"},          // pi
    {"exponentiale", "e"}, // exponentiale
}};

} // namespace

std::string_view MathMLName(TMathMLNodeKind Kind) {
    // There is no range check, so Kind must be a real enumerator. The view refers to a string
    // literal and stays valid for the whole run.
    return NodeKindInfo[static_cast<size_t>(Kind)].MathMLName;
}

std::string_view DisplayText(TMathMLNodeKind Kind) {
    return NodeKindInfo[static_cast<size_t>(Kind)].Display;
}

TMathMLNodeKind NodeKindOfMathMLName(std::string_view Name) {
    // Rows missing at the end of the table would be empty and would match an empty name; this
    // return rules that out.
    if (Name.empty())
        return TMathMLNodeKind::none;
    for (int I = 1; I < NbOfNodeKinds; ++I) {
        const auto Kind = static_cast<TMathMLNodeKind>(I);
        // "eq" stands in the table twice, for eqdef (index 6) and eq (index 7). Without the
        // exclusion the scan would stop at 6 and take comparisons for definitions.
        if (Kind != TMathMLNodeKind::eqdef && NodeKindInfo[I].MathMLName == Name)
            return Kind;
    }
    return TMathMLNodeKind::none;
}

TMathMLEquationBinTree::TMathMLEquationBinTree(std::string FileName, TMathMLNodeKind Kind)
    : TCellMLObject(std::move(FileName)), Kind(Kind), Text(DisplayText(Kind)) {}

TMathMLEquationBinTree::TMathMLEquationBinTree(std::string FileName, std::string Name)
    : TCellMLObject(std::move(FileName)), Kind(TMathMLNodeKind::ci), Text(std::move(Name)) {}

// The units come before the number. Both are strings, so swapped arguments would compile.
TMathMLEquationBinTree::TMathMLEquationBinTree(std::string FileName, std::string UnitsName,
                                               std::string Number)
    : TCellMLObject(std::move(FileName)), Kind(TMathMLNodeKind::cn), Text(std::move(Number)),
      Units(std::move(UnitsName)) {}

// Detaches the descendants before the members are destroyed. Left to themselves, the unique_ptr
// members would recurse one destructor call per level and could exhaust the call stack on a long
// chain.
TMathMLEquationBinTree::~TMathMLEquationBinTree() { FreeChildren(*this); }

bool IsBinaryOperation(const TMathMLEquationBinTree* Node) {
    using K = TMathMLNodeKind;
    switch (Node->Kind) {
    case K::plus:
    // A sign keeps its single operand in Left, so Right tells a-b from -a.
    case K::minus: return Node->Right != nullptr;
    // clang-format off
    case ZYM_RELATION_KINDS: case K::times: case K::divide: case K::and_: case K::or_: case K::xor_:
        // clang-format on
        return true;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_QUALIFIER_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci:
    // eqdef is not counted here, although IsRelationalKind accepts it.
    case K::eqdef: case K::power: case K::root: case K::not_: case K::diff:
        break;
        // clang-format on
    }
    return false;
}

std::vector<TMathMLEquationBinTree*> PostOrder(TMathMLEquationBinTree* Root) {
    // Node, right, left in a stack walk is post-order backwards.
    std::vector<TMathMLEquationBinTree*> Result;
    std::vector<TMathMLEquationBinTree*> Pending;
    if (Root)
        Pending.push_back(Root);
    while (!Pending.empty()) {
        TMathMLEquationBinTree* Node = Pending.back();
        Pending.pop_back();
        Result.push_back(Node);
        if (Node->Left)
            Pending.push_back(Node->Left.get());
        if (Node->Right)
            Pending.push_back(Node->Right.get());
    }
    // For a+b*c the loop collects +, *, c, b, a; reversed, that is a, b, c, *, +, with operands
    // ahead of their operator. A null Root gives an empty list.
    return {Result.rbegin(), Result.rend()};
}

namespace {

template <typename TNode> std::vector<TNode*> CasesOf(TNode* Node) {
    // Depth first, left to right, with a stack of its own however long the chain; a link's
    // operands are cases or links, whatever the chain's shape.
    std::vector<TNode*> Cases;
    std::vector<TNode*> Pending{Node};
    while (!Pending.empty()) {
        TNode* Crt = Pending.back();
        Pending.pop_back();
        // Covers a null argument as well as a link that lacks an operand; neither adds a case.
        if (!Crt)
            continue;
        // Whatever is not a link counts as a case, without a check that it is a piece or an
        // otherwise, so callers test Kind themselves.
        if (Crt->Kind != TMathMLNodeKind::piecewise) {
            Cases.push_back(Crt);
            continue;
        }
        // Right goes on first so that Left is popped first: ((p1, p2), p3) yields p1, p2, p3.
        Pending.push_back(Crt->Right.get());
        Pending.push_back(Crt->Left.get());
    }
    return Cases;
}

} // namespace

std::vector<TMathMLEquationBinTree*> PiecewiseCases(TMathMLEquationBinTree* Node) {
    return CasesOf(Node);
}

std::vector<const TMathMLEquationBinTree*> PiecewiseCases(const TMathMLEquationBinTree* Node) {
    return CasesOf(Node);
}

// A null Component is accepted and leaves the file name empty. The pointer is kept without
// ownership.
TMathMLEquation::TMathMLEquation(TCellMLComponent* Component)
    : TCellMLObject(Component ? Component->FileName : std::string()), Component(Component) {}
