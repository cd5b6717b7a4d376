#pragma once

#include "CellMLObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCellMLComponent;

// Node kinds of an equation tree. The order matters: consumers test ranges of it. The six
// kinds whose MathML names are C++ words carry a trailing underscore.
// clang-format off
enum class TMathMLNodeKind : uint8_t {
    none, cn, ci, piecewise, piece, otherwise, eqdef, eq, neq, lt, gt, leq, geq, plus, minus,
    times, divide, power, root, abs, exp, ln, log, floor, ceiling, factorial, and_, or_, xor_,
    not_, diff, degree, logbase, sin, cos, tan, sec, csc, cot, sinh, cosh, tanh, sech, csch, coth,
    arcsin, arccos, arctan, arcsec, arccsc, arccot, arcsinh, arccosh, arctanh, arcsech, arccsch,
    arccoth, true_, false_, pi, exponentiale
};
// clang-format on

constexpr int NbOfNodeKinds = static_cast<int>(TMathMLNodeKind::exponentiale) + 1;
static_assert(NbOfNodeKinds == 61);

// The kinds by family, as the labels of a switch that lists every kind ("case
// ZYM_RELATION_KINDS:"): such a switch has no default, so that the compiler names a kind added
// here wherever it is not handled.

// A piecewise, its pieces and its otherwise.
#define ZYM_PIECEWISE_KINDS                                                                        \
    TMathMLNodeKind::piecewise : case TMathMLNodeKind::piece:                                      \
    case TMathMLNodeKind::otherwise
// Relations (the defining equality eqdef apart).
#define ZYM_RELATION_KINDS                                                                         \
    TMathMLNodeKind::eq : case TMathMLNodeKind::neq:                                               \
    case TMathMLNodeKind::lt:                                                                      \
    case TMathMLNodeKind::gt:                                                                      \
    case TMathMLNodeKind::leq:                                                                     \
    case TMathMLNodeKind::geq
// Arithmetic operators.
#define ZYM_ARITHMETIC_KINDS                                                                       \
    TMathMLNodeKind::plus : case TMathMLNodeKind::minus:                                           \
    case TMathMLNodeKind::times:                                                                   \
    case TMathMLNodeKind::divide:                                                                  \
    case TMathMLNodeKind::power:                                                                   \
    case TMathMLNodeKind::root
// Functions other than the trigonometric ones.
#define ZYM_ELEMENTARY_FUNCTION_KINDS                                                              \
    TMathMLNodeKind::abs : case TMathMLNodeKind::exp:                                              \
    case TMathMLNodeKind::ln:                                                                      \
    case TMathMLNodeKind::log:                                                                     \
    case TMathMLNodeKind::floor:                                                                   \
    case TMathMLNodeKind::ceiling:                                                                 \
    case TMathMLNodeKind::factorial
// Logical operators.
#define ZYM_LOGICAL_KINDS                                                                          \
    TMathMLNodeKind::and_ : case TMathMLNodeKind::or_:                                             \
    case TMathMLNodeKind::xor_:                                                                    \
    case TMathMLNodeKind::not_
// Qualifiers of root and log.
#define ZYM_QUALIFIER_KINDS TMathMLNodeKind::degree : case TMathMLNodeKind::logbase
// Trigonometric and hyperbolic functions and their inverses.
#define ZYM_TRIGONOMETRIC_KINDS                                                                    \
    TMathMLNodeKind::sin : case TMathMLNodeKind::cos:                                              \
    case TMathMLNodeKind::tan:                                                                     \
    case TMathMLNodeKind::sec:                                                                     \
    case TMathMLNodeKind::csc:                                                                     \
    case TMathMLNodeKind::cot:                                                                     \
    case TMathMLNodeKind::sinh:                                                                    \
    case TMathMLNodeKind::cosh:                                                                    \
    case TMathMLNodeKind::tanh:                                                                    \
    case TMathMLNodeKind::sech:                                                                    \
    case TMathMLNodeKind::csch:                                                                    \
    case TMathMLNodeKind::coth:                                                                    \
    case TMathMLNodeKind::arcsin:                                                                  \
    case TMathMLNodeKind::arccos:                                                                  \
    case TMathMLNodeKind::arctan:                                                                  \
    case TMathMLNodeKind::arcsec:                                                                  \
    case TMathMLNodeKind::arccsc:                                                                  \
    case TMathMLNodeKind::arccot:                                                                  \
    case TMathMLNodeKind::arcsinh:                                                                 \
    case TMathMLNodeKind::arccosh:                                                                 \
    case TMathMLNodeKind::arctanh:                                                                 \
    case TMathMLNodeKind::arcsech:                                                                 \
    case TMathMLNodeKind::arccsch:                                                                 \
    case TMathMLNodeKind::arccoth
// Constants.
#define ZYM_CONSTANT_KINDS                                                                         \
    TMathMLNodeKind::true_ : case TMathMLNodeKind::false_:                                         \
    case TMathMLNodeKind::pi:                                                                      \
    case TMathMLNodeKind::exponentiale

// The MathML element name of a kind ("eq" for eqdef, which is an equality too).
std::string_view MathMLName(TMathMLNodeKind Kind);
// The display text: what the kind constructor stores in Text, and the notation's spelling.
std::string_view DisplayText(TMathMLNodeKind Kind);
// The kind of a MathML element name (the first "eq" of an equation is the caller's business);
// none when the name is no MathML element of an equation tree.
TMathMLNodeKind NodeKindOfMathMLName(std::string_view Name);

constexpr bool IsRelationalKind(TMathMLNodeKind Kind) {
    return Kind >= TMathMLNodeKind::eqdef && Kind <= TMathMLNodeKind::geq;
}

class TMathMLEquationBinTree;

// Frees the children of a node of a tree whose nodes own their Left and Right, with a stack of
// its own: long operand chains make trees as deep as the chain is long.
template <typename TNode> void FreeChildren(TNode& Node) {
    std::vector<std::unique_ptr<TNode>> Pending;
    if (Node.Left)
        Pending.push_back(std::move(Node.Left));
    if (Node.Right)
        Pending.push_back(std::move(Node.Right));
    while (!Pending.empty()) {
        std::unique_ptr<TNode> Crt = std::move(Pending.back());
        Pending.pop_back();
        if (Crt->Left)
            Pending.push_back(std::move(Crt->Left));
        if (Crt->Right)
            Pending.push_back(std::move(Crt->Right));
    }
}

// A binary operator, relation or logical operator (binary plus and minus, times, divide, eq to
// geq, and, or, xor): written between its operands, computed from both. A long chain of them
// makes a tree as deep as the chain is long.
bool IsBinaryOperation(const TMathMLEquationBinTree* Node);

// One node of an equation tree. A node owns both children.
class TMathMLEquationBinTree : public TCellMLObject {
  public:
    // A node of the given kind, Text set to the kind's display text.
    TMathMLEquationBinTree(std::string FileName, TMathMLNodeKind Kind);
    // A ci node.
    TMathMLEquationBinTree(std::string FileName, std::string Name);
    // A cn node.
    TMathMLEquationBinTree(std::string FileName, std::string UnitsName, std::string Number);
    ~TMathMLEquationBinTree() override;

    TMathMLNodeKind Kind;
    std::string Text;
    std::string Units;
    std::unique_ptr<TMathMLEquationBinTree> Left;
    std::unique_ptr<TMathMLEquationBinTree> Right;

    // Unary plus and minus have no right operand.
    bool IsUnary() const { return Right == nullptr; }
};

using TMathMLTree = std::unique_ptr<TMathMLEquationBinTree>;

// Every node of the tree under Root, each after its operands (the left one's, then the right
// one's), as a recursive walk would visit them, but without recursion: a long chain of
// operands makes a tree as deep as the chain is long.
std::vector<TMathMLEquationBinTree*> PostOrder(TMathMLEquationBinTree* Root);

// The cases (pieces and otherwise) of a piecewise, in order. A piecewise is a chain of
// piecewise links, folded to the left by the readers: the innermost link's left operand is the
// first case, and each link's right operand the case after those below it.
std::vector<TMathMLEquationBinTree*> PiecewiseCases(TMathMLEquationBinTree* Node);
std::vector<const TMathMLEquationBinTree*> PiecewiseCases(const TMathMLEquationBinTree* Node);

// One equation of a component.
class TMathMLEquation : public TCellMLObject {
  public:
    explicit TMathMLEquation(TCellMLComponent* Component);

    bool IsValid() override;

    TCellMLComponent* Component;
    TMathMLTree Tree;
};
