/*
 * Checks the binary trees that hold equations: how nodes are constructed, how each node kind maps
 * to its number, MathML name and display text, and how trees are destroyed. The kinds are walked
 * by number, so the tests rest on their order as well as on their names. Names are also checked
 * against the keyword table, because display texts double as words of the text notation. The
 * destruction tests build trees of counting nodes and compare the count with the number of nodes
 * made.
 */
#include "CellMLModel.h"
#include "Keywords.h"
#include "MathMLEquationBinTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using K = TMathMLNodeKind;

namespace {

// The kinds are a scoped enumeration, which does not turn into a number by itself; the loops and
// range checks below need that number.
int Value(K Kind) { return static_cast<int>(Kind); }

// Taking the kinds by number covers every one below NbOfNodeKinds. A new node has no children and
// no units, and its line is -1 until one is set.
TEST(EquationTreeTest, KindConstructorTakesTheDisplayText) {
    for (int I = 0; I < NbOfNodeKinds; ++I) {
        const auto Kind = static_cast<K>(I);
        const TMathMLEquationBinTree Node("/m/a.cml", Kind);
        EXPECT_EQ(Node.Kind, Kind) << I;
        EXPECT_EQ(Node.Text, DisplayText(Kind)) << I;
        EXPECT_EQ(Node.Units, "") << I;
        EXPECT_EQ(Node.FileName, "/m/a.cml") << I;
        EXPECT_EQ(Node.LineNb, -1) << I;
        EXPECT_EQ(Node.Left, nullptr) << I;
        EXPECT_EQ(Node.Right, nullptr) << I;
    }
}

// The number of texts decides the kind: a name alone makes a ci, units followed by a number make a
// cn. Units and number are both strings, so swapping them would still compile.
TEST(EquationTreeTest, LeafConstructors) {
    const TMathMLEquationBinTree Ci("f", "V_m");
    EXPECT_EQ(Ci.Kind, K::ci);
    EXPECT_EQ(Ci.Text, "V_m");
    EXPECT_EQ(Ci.Units, "");
    EXPECT_EQ(Ci.LineNb, -1);

    TMathMLEquationBinTree Cn("f", "millivolt", "1.5e+03");
    EXPECT_EQ(Cn.Kind, K::cn);
    EXPECT_EQ(Cn.Text, "1.5e+03");
    EXPECT_EQ(Cn.Units, "millivolt");
    EXPECT_EQ(Cn.FileName, "f");
    EXPECT_EQ(Cn.Left, nullptr);
    EXPECT_EQ(Cn.Right, nullptr);
    EXPECT_TRUE(Cn.IsValid());
}

// The numbers are fixed because ranges of kinds are tested by them, so inserting a kind in the
// middle shifts all later ones. The spaces in texts such as " = " or " and " are part of the
// display text.
TEST(EquationTreeTest, KindsValuesNamesAndDisplayTexts) {
    const struct {
        K Kind;
        int Value;
        const char* MathML;
        const char* Display;
    } Cases[] = {
        {K::none, 0, "", ""},
        {K::cn, 1, "cn", ""},
        {K::ci, 2, "ci", ""},
        {K::piecewise, 3, "piecewise", ""},
        {K::otherwise, 5, "otherwise", ""},
        {K::eqdef, 6, "eq", " = "},
        {K::eq, 7, "eq", " == "},
        {K::neq, 8, "neq", " <> "},
        {K::geq, 12, "geq", " >= "},
        {K::plus, 13, "plus", "+"},
        {K::minus, 14, "minus", "-"},
        {K::divide, 16, "divide", "/"},
        {K::power, 17, "power", "pow"},
        {K::root, 18, "root", "root"},
        {K::ceiling, 24, "ceiling", "ceil"},
        {K::factorial, 25, "factorial", "fact"},
        {K::and_, 26, "and", " and "},
        {K::xor_, 28, "xor", " xor "},
        {K::not_, 29, "not", "not"},
        {K::diff, 30, "diff", ""},
        {K::degree, 31, "degree", ""},
        {K::logbase, 32, "logbase", ""},
        {K::sin, 33, "sin", "sin"},
        {K::coth, 44, "coth", "coth"},
        {K::arcsin, 45, "arcsin", "asin"},
        {K::arccsc, 49, "arccsc", "acsc"},
        {K::arccoth, 56, "arccoth", "acoth"},
        {K::true_, 57, "true", "true"},
        {K::false_, 58, "false", "false"},
        {K::pi, 59, "pi", "pi"},
        {K::exponentiale, 60, "exponentiale", "e"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.MathML);
        EXPECT_EQ(Value(Case.Kind), Case.Value);
        EXPECT_EQ(MathMLName(Case.Kind), Case.MathML);
        EXPECT_EQ(DisplayText(Case.Kind), Case.Display);
    }
}

TEST(EquationTreeTest, MathMLNamesLeadBackToTheirKinds) {
    // Starts at 1 because none has an empty name; the empty name is checked below to lead to none.
    for (int I = 1; I < NbOfNodeKinds; ++I) {
        const auto Kind = static_cast<K>(I);
        // The first eq of an equation is the reader's business; the name itself means eq.
        const K Expected = Kind == K::eqdef ? K::eq : Kind;
        EXPECT_EQ(NodeKindOfMathMLName(MathMLName(Kind)), Expected) << MathMLName(Kind);
    }
    // Display spellings such as "ceil", "asin" and "e" are not MathML names, and case matters.
    for (const char* Name : {"", "apply", "bvar", "math", "Plus", "ceil", "asin", "e"})
        EXPECT_EQ(NodeKindOfMathMLName(Name), K::none) << Name;
}

TEST(EquationTreeTest, FunctionDisplayTextsAreKeywordsOfTheNotation) {
    // The display text is also the notation's spelling, so every named operator, function and
    // constant must be a keyword there.
    for (int I = Value(K::power); I <= Value(K::exponentiale); ++I) {
        const auto Kind = static_cast<K>(I);
        // These three have an empty display text, on which front() below would be undefined.
        if (Kind == K::diff || Kind == K::degree || Kind == K::logbase)
            continue;
        std::string Word(DisplayText(Kind));
        // Strips one space from each end: " and " has 5 characters, and the 3 from index 1 are
        // "and".
        if (Word.front() == ' ')
            Word = Word.substr(1, Word.size() - 2);
        EXPECT_NE(IsKeyword(Word), TCellMLSym::Identifier) << MathMLName(Kind);
    }
}

TEST(EquationTreeTest, RelationalKindsRange) {
    for (int I = 0; I < NbOfNodeKinds; ++I) {
        const auto Kind = static_cast<K>(I);
        // The relational kinds must stay next to each other, from eqdef (6) to geq (12).
        EXPECT_EQ(IsRelationalKind(Kind), I >= Value(K::eqdef) && I <= Value(K::geq)) << I;
    }
}

// A node that counts how many nodes of its kind were destroyed.
class TCountedNode : public TMathMLEquationBinTree {
  public:
    // In the initializer the name in brackets is the parameter, so the member is bound to the
    // caller's counter, which has to outlive the node.
    explicit TCountedNode(int& Destroyed)
        : TMathMLEquationBinTree("f", K::plus), Destroyed(Destroyed) {}
    // Nodes are deleted through pointers to the base class, so this runs only because the base
    // destructor is virtual.
    ~TCountedNode() override { ++Destroyed; }

  private:
    int& Destroyed;
};

TEST(EquationTreeTest, DestroyingAnEquationFreesEveryNodeOnce) {
    int Destroyed = 0;
    TCellMLModel Model("/m/a.cml");
    auto Component = std::make_unique<TCellMLComponent>(&Model);
    {
        // The inner block ends the equation's life, so that the count can be checked right after
        // it. Every node has the kind plus; only the shape of the tree matters.
        TMathMLEquation Equation(Component.get());
        EXPECT_EQ(Equation.FileName, "/m/a.cml");
        // eqdef(a, plus(b, minus(c)))
        Equation.Tree = std::make_unique<TCountedNode>(Destroyed);
        Equation.Tree->Left = std::make_unique<TCountedNode>(Destroyed);
        Equation.Tree->Right = std::make_unique<TCountedNode>(Destroyed);
        Equation.Tree->Right->Left = std::make_unique<TCountedNode>(Destroyed);
        Equation.Tree->Right->Right = std::make_unique<TCountedNode>(Destroyed);
        Equation.Tree->Right->Right->Left = std::make_unique<TCountedNode>(Destroyed);
        EXPECT_EQ(Destroyed, 0);
    }
    EXPECT_EQ(Destroyed, 6);
}

TEST(EquationTreeTest, DeepTreesAreFreedWithoutOverflowingTheStack) {
    // Long operand chains fold into deep trees; a million levels would overflow the stack of a
    // destructor that recurses once per level.
    constexpr int Depth = 1000000;
    enum class TShape { LeftChain, RightChain, ZigZag };
    for (TShape Shape : {TShape::LeftChain, TShape::RightChain, TShape::ZigZag}) {
        int Destroyed = 0;
        auto Root = std::make_unique<TCountedNode>(Destroyed);
        TMathMLEquationBinTree* Node = Root.get();
        for (int I = 1; I < Depth; ++I) {
            const bool GoLeft = Shape == TShape::LeftChain || (Shape == TShape::ZigZag && I % 2);
            // A reference to the link itself, so the assignment hangs the new node into the tree
            // and the walk can go on from it.
            auto& Link = GoLeft ? Node->Left : Node->Right;
            Link = std::make_unique<TCountedNode>(Destroyed);
            // A leaf on the other side, so that both links are in use.
            if (Shape == TShape::ZigZag)
                (GoLeft ? Node->Right : Node->Left) = std::make_unique<TCountedNode>(Destroyed);
            Node = Link.get();
        }
        Root.reset();
        // The zigzag has the root and two nodes for each of the Depth - 1 steps: 1 + 2 * 999999 =
        // 1999999, which is 2 * Depth - 1.
        const int Expected = Shape == TShape::ZigZag ? 2 * Depth - 1 : Depth;
        EXPECT_EQ(Destroyed, Expected) << static_cast<int>(Shape);
    }
}

} // namespace
