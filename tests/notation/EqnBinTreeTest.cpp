/*
 * Checks the conversion of equation text into a binary tree by flattening the tree to a string and
 * comparing it with an expected one. A table covers the shape each construct gives, and further
 * tests cover empty text, syntax errors, text left after the first equation and a very deep tree.
 * The deep tree is measured and freed but never flattened, since the flattening recurses once per
 * level.
 */
#include "EqnBinTree.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Indexed by the numeric value of TEqnNodeKind, so the order must follow the enum. A name left out
// would shift the later ones and leave a null pointer in the last slot.
constexpr std::array<const char*, NbOfEqnNodeKinds> KindNames = {
    "Sym",     "Piecewise", "Piece",   "Otherwise", "Eq",      "Neq",     "Gt",     "Lt",
    "Geq",     "Leq",       "Plus",    "Minus",     "Times",   "Divide",  "Pow",    "Root",
    "Abs",     "Exp",       "Ln",      "Log",       "Floor",   "Ceil",    "Fact",   "And",
    "Or",      "Xor",       "Not",     "Diff",      "Degree",  "LogBase", "Sin",    "Cos",
    "Tan",     "Sec",       "Csc",     "Cot",       "Sinh",    "Cosh",    "Tanh",   "Sech",
    "Csch",    "Coth",      "ArcSin",  "ArcCos",    "ArcTan",  "ArcSec",  "ArcCsc", "ArcCot",
    "ArcSinh", "ArcCosh",   "ArcTanh", "ArcSech",   "ArcCsch", "ArcCoth"};

// A leaf as its text, any other node as Kind(Left, Right).
std::string Dump(const TEqnBinTree* Node) {
    if (!Node)
        return "-";
    if (Node->Kind == TEqnNodeKind::eqnSym)
        return Node->Text;
    std::string Result = KindNames[static_cast<size_t>(Node->Kind)];
    Result += "(" + Dump(Node->Left.get());
    // A lone operand sits in Left, so Right is left out when null: sqrt(x) gives Root(x), while a
    // missing Left would show as "-".
    if (Node->Right)
        Result += ", " + Dump(Node->Right.get());
    return Result + ")";
}

std::string Converted(const std::string& Text) {
    TEqnTree Tree;
    TEqnParseError Error;
    // A failed parse returns its message in place of a tree, so the mismatch shows the reason.
    if (!CellMLEqnASCIIToCellMLEqnBinTree(Text, Tree, &Error))
        return "error: " + Error.Message;
    return Dump(Tree.get());
}

} // namespace

// Qualifiers take the left side: ode(V, t) gives Diff(t, V), and root(x, 3) gives Root(Degree(3),
// x). Several cases nest to the left under inner Piecewise nodes.
TEST(EqnBinTree, ConversionOfEveryConstruct) {
    const struct {
        const char* Text;
        const char* Tree;
    } Cases[] = {
        // Numbers with an exponent are powers of ten; the others are canonical.
        {"x = 1e-3{dimensionless};", "Eq(x, Pow(10, -3))"},
        {"x = 2.5e4{dimensionless};", "Eq(x, Times(2.5, Pow(10, 4)))"},
        {"x = 1.50e4{dimensionless};", "Eq(x, Times(1.5, Pow(10, 4)))"},
        {"x = 0.5{dimensionless};", "Eq(x, 0.5)"},
        {"x = 1.250{dimensionless};", "Eq(x, 1.25)"},
        {"ode(V, t) = -(a+b)/Cm;", "Eq(Diff(t, V), Divide(Minus(Plus(a, b)), Cm))"},
        {"y = root(x, 3{dimensionless})+sqrt(x);", "Eq(y, Plus(Root(Degree(3), x), Root(x)))"},
        {"y = log(x, 2{dimensionless})*log(x)*ln(x);",
         "Eq(y, Times(Times(Log(LogBase(2), x), Log(x)), Ln(x)))"},
        {"y = sel case a > b: 1{dimensionless}; case a <= b: 0{dimensionless}; otherwise: x; "
         "endsel;",
         "Eq(y, Piecewise(Piecewise(Piece(1, Gt(a, b)), Piece(0, Leq(a, b))), Otherwise(x)))"},
        {"y = sel case a < b: x; endsel;", "Eq(y, Piecewise(Piece(x, Lt(a, b))))"},
        {"y = sel case (a <> b) and (c >= d) or not(e == f): x; endsel;",
         "Eq(y, Piecewise(Piece(x, Or(And(Neq(a, b), Geq(c, d)), Not(Eq(e, f))))))"},
        {"y = acoth(x)+sin(x)+abs(x)+floor(x)+ceil(x)+fact(n)+exp(x);",
         "Eq(y, Plus(Plus(Plus(Plus(Plus(Plus(ArcCoth(x), Sin(x)), Abs(x)), Floor(x)), Ceil(x)), "
         "Fact(n)), Exp(x)))"},
        {"y = pow(a, b)*sqr(x);", "Eq(y, Times(Pow(a, b), Pow(x, 2)))"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Converted(Case.Text), Case.Tree) << Case.Text;
}

TEST(EqnBinTree, EmptyTextErrorsAndMoreThanOneEquation) {
    // Starts with an old tree, so a null result proves that the call cleared it.
    TEqnTree Tree = std::make_unique<TEqnBinTree>(TEqnNodeKind::eqnSym, "old");
    EXPECT_TRUE(CellMLEqnASCIIToCellMLEqnBinTree("", Tree));
    EXPECT_EQ(Tree, nullptr);

    Tree = std::make_unique<TEqnBinTree>(TEqnNodeKind::eqnSym, "old");
    TEqnParseError Error;
    EXPECT_FALSE(CellMLEqnASCIIToCellMLEqnBinTree("y = a +;", Tree, &Error));
    EXPECT_EQ(Tree, nullptr);
    EXPECT_NE(Error.Message.find("is expected"), std::string::npos) << Error.Message;
    EXPECT_EQ(Error.LineNb, 1);
    EXPECT_GT(Error.ColNb, 0);

    EXPECT_TRUE(CellMLEqnASCIIToCellMLEqnBinTree("a = b; c = d;", Tree, &Error));
    EXPECT_TRUE(Error.TrailingText);
    // Blanks and a line break after the ";" don't count as trailing text. Error still holds true
    // from the call before, so the flag must be cleared too.
    EXPECT_TRUE(CellMLEqnASCIIToCellMLEqnBinTree("a = b;  \r\n", Tree, &Error));
    EXPECT_FALSE(Error.TrailingText);
}

TEST(EqnBinTree, LongChainsConvertAndFreeWithoutRecursion) {
    std::string Text = "y = x";
    for (int I = 0; I < 100000; ++I)
        Text += "+x";
    TEqnTree Tree;
    ASSERT_TRUE(CellMLEqnASCIIToCellMLEqnBinTree(Text + ";", Tree));
    // The 100000 nested Plus nodes, the deepest x and the Eq on top make 100002 levels.
    EXPECT_EQ(EqnTreeDepth(Tree.get()), 100002);
    // Freed here explicitly, as a destructor recursing through every level could exhaust the
    // stack.
    Tree.reset();
}
