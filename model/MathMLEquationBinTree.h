#pragma once

#include "CellMLObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TCellMLComponent;

// Node kinds of an equation tree. The order matters: consumers test ranges of it. The six
// kinds whose MathML names are C++ words carry a trailing underscore.
enum class TMathMLNodeKind : uint8_t {
    none, cn, ci, piecewise, piece, otherwise, eqdef, eq, neq, lt, gt, leq, geq, plus, minus,
    times, divide, power, root, abs, exp, ln, log, floor, ceiling, factorial, and_, or_, xor_,
    not_, diff, degree, logbase, sin, cos, tan, sec, csc, cot, sinh, cosh, tanh, sech, csch, coth,
    arcsin, arccos, arctan, arcsec, arccsc, arccot, arcsinh, arccosh, arctanh, arcsech, arccsch,
    arccoth, true_, false_, pi, exponentiale
};

constexpr int NbOfNodeKinds = static_cast<int>(TMathMLNodeKind::exponentiale) + 1;
static_assert(NbOfNodeKinds == 61);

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

// One equation of a component.
class TMathMLEquation : public TCellMLObject {
  public:
    explicit TMathMLEquation(TCellMLComponent* Component);

    bool IsValid() override;

    TCellMLComponent* Component;
    TMathMLTree Tree;
};
