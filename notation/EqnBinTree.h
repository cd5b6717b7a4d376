#pragma once

#include "MathMLEquationBinTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// What a node of a display tree draws. The order matters: the renderer tests ranges of it.
enum class TEqnNodeKind : uint8_t {
    eqnSym,
    eqnPiecewise,
    eqnPiece,
    eqnOtherwise,
    eqnEq,
    eqnNeq,
    eqnGt,
    eqnLt,
    eqnGeq,
    eqnLeq,
    eqnPlus,
    eqnMinus,
    eqnTimes,
    eqnDivide,
    eqnPow,
    eqnRoot,
    eqnAbs,
    eqnExp,
    eqnLn,
    eqnLog,
    eqnFloor,
    eqnCeil,
    eqnFact,
    eqnAnd,
    eqnOr,
    eqnXor,
    eqnNot,
    eqnDiff,
    eqnDegree,
    eqnLogBase,
    eqnSin,
    eqnCos,
    eqnTan,
    eqnSec,
    eqnCsc,
    eqnCot,
    eqnSinh,
    eqnCosh,
    eqnTanh,
    eqnSech,
    eqnCsch,
    eqnCoth,
    eqnArcSin,
    eqnArcCos,
    eqnArcTan,
    eqnArcSec,
    eqnArcCsc,
    eqnArcCot,
    eqnArcSinh,
    eqnArcCosh,
    eqnArcTanh,
    eqnArcSech,
    eqnArcCsch,
    eqnArcCoth
};

constexpr int NbOfEqnNodeKinds = static_cast<int>(TEqnNodeKind::eqnArcCoth) + 1;
static_assert(NbOfEqnNodeKinds == 54);

// The fixed text of a kind: the relation and logical signs with their blanks, the function
// names; empty for the kinds that draw no text of their own.
std::string_view EqnNodeText(TEqnNodeKind Kind);

constexpr bool IsEqnRelation(TEqnNodeKind Kind) {
    return Kind >= TEqnNodeKind::eqnEq && Kind <= TEqnNodeKind::eqnLeq;
}
// and, or, xor (not apart).
constexpr bool IsEqnLogical(TEqnNodeKind Kind) {
    return Kind >= TEqnNodeKind::eqnAnd && Kind <= TEqnNodeKind::eqnXor;
}
constexpr bool IsEqnFunction(TEqnNodeKind Kind) {
    return Kind >= TEqnNodeKind::eqnSin && Kind <= TEqnNodeKind::eqnArcCoth;
}

// One node of an equation as it is drawn. A node owns both children.
class TEqnBinTree {
  public:
    TEqnBinTree(TEqnNodeKind Kind, std::string Text);
    explicit TEqnBinTree(TEqnNodeKind Kind) : TEqnBinTree(Kind, std::string(EqnNodeText(Kind))) {}
    TEqnBinTree(const TEqnBinTree&) = delete;
    TEqnBinTree& operator=(const TEqnBinTree&) = delete;
    ~TEqnBinTree();

    TEqnNodeKind Kind;
    std::string Text;
    std::unique_ptr<TEqnBinTree> Left;
    std::unique_ptr<TEqnBinTree> Right;
    // Layout scratch: how far the node's text line lies above the bottom of its picture.
    int Baseline = 0;

    // A plus or minus with both operands.
    bool IsSum() const {
        return (Kind == TEqnNodeKind::eqnPlus || Kind == TEqnNodeKind::eqnMinus) && Right;
    }
};

using TEqnTree = std::unique_ptr<TEqnBinTree>;

// The display tree of an equation tree. Numbers with an exponent become powers of ten
// ("1.5e-3" is 1.5 times 10 to the -3).
TEqnTree MathMLEqnToEqnBinTreeConv(const TMathMLEquationBinTree* Node);

// The display tree of one equation of the text notation, as the editor's CrtEqn gives it. Tree is
// replaced: null for an empty text (which is fine) or after an error (the answer is then
// false, and Error, when given, receives the parser's message and position).
struct TEqnParseError {
    std::string Message;
    int LineNb = 0;
    int ColNb = 0;
    // Set after a good parse when more than blanks follow the equation.
    bool TrailingText = false;
};
bool CellMLEqnASCIIToCellMLEqnBinTree(const std::string& Text, TEqnTree& Tree,
                                      TEqnParseError* Error = nullptr);

// The largest depth of the tree (1 for a leaf, 0 for none), without recursion.
int EqnTreeDepth(const TEqnBinTree* Root);
