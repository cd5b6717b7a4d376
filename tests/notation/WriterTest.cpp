/*
 * Compares the text that the writer makes from a CellML model with the expected text, character
 * for character, including the \r\n line breaks. Where a model comes from text, Parse builds it
 * and Write turns it back; the result is checked whole, as lines, or as one expression through
 * WrittenEquation. Other models are put together by hand, their equations from Ci and Node.
 * Writing also stores line numbers in the model's objects, so those are checked after the write.
 */
#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using K = TMathMLNodeKind;

// The model is not const because writing stores line numbers in it. Execute() must run before
// Text() is read, and the text is returned by value so that it outlives the local writer.
std::string Write(TCellMLModel& Model) {
    TCellMLAPIToCellMLASCIIEngine Writer(&Model);
    Writer.Execute();
    return Writer.Text();
}

// The text as lines, without their line breaks.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> Result;
    size_t Start = 0;
    // Adding 2 steps over both \r and \n. In "a\r\n\r\nb\r\n" the breaks are at 1, 3 and 6, the
    // lines are "a", "" and "b", and Start ends at 8, the size of the text. Anything after the
    // last break goes into no line and fails the check below.
    for (size_t End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2)
        Result.push_back(Text.substr(Start, End - Start));
    EXPECT_EQ(Start, Text.size()) << "text does not end with a line break";
    return Result;
}

// The caller owns the model; the parser fills it through a plain pointer. A parse error is
// recorded as a failure but does not stop the test, so the model comes back even then.
std::unique_ptr<TCellMLModel> Parse(const std::string& Text) {
    auto Model = std::make_unique<TCellMLModel>("writer.txt");
    TCellMLASCIIToCellMLAPIEngine Parser("writer.txt", Text, Model.get());
    Parser.Execute();
    EXPECT_FALSE(Parser.ErrorFound)
        << (CommonModule().Msgs().empty() ? "" : CommonModule().Msgs().back().Line) << "\nin:\n"
        << Text;
    return Model;
}

// The text that the writer gives to the equation "x = Expression;".
std::string WrittenEquation(const std::string& Expression) {
    auto Model = Parse("def model m as def comp c as x = " + Expression + "; enddef; enddef;");
    const std::vector<std::string> Written = Lines(Write(*Model));
    // The five lines are the two heads, the equation and two enddefs. The size is checked before
    // index 2 is read, and the prefix before back(), which needs a line that is not empty. Another
    // layout gives a text that equals no expected expression.
    if (Written.size() != 5 || Written[2].rfind("      x = ", 0) != 0 || Written[2].back() != ';')
        return "<unexpected layout>";
    // The prefix has 10 characters and the semicolon is 1 more. "      x = a-b;" has 14, so 3 are
    // taken from index 10: "a-b".
    return Written[2].substr(10, Written[2].size() - 11);
}

TMathMLTree Ci(const char* Name) { return std::make_unique<TMathMLEquationBinTree>("", Name); }
// Takes over both subtrees, so a tree can stand in one place only. Without Right the node has one
// operand, which makes K::minus a sign and not a difference.
TMathMLTree Node(K Kind, TMathMLTree Left, TMathMLTree Right = nullptr) {
    auto Result = std::make_unique<TMathMLEquationBinTree>("", Kind);
    Result->Left = std::move(Left);
    Result->Right = std::move(Right);
    return Result;
}

TEST(TextWriter, WritesTheSmallModelLineForLine) {
    // Filled as the XML reader fills a model: objects first appended, then set.
    TCellMLModel Model("m.cml");
    Model.Name = "m";
    // Add takes over the new object and returns a plain pointer to it. The pointer is used again
    // after the write to read the line number, so the model has to live that long.
    auto* Ms = Model.UnitsList.Add(std::make_unique<TCellMLUnits>(&Model));
    Ms->Name = "ms";
    auto* Second = Ms->UnitList.Add(std::make_unique<TCellMLUnit>(Ms));
    Second->Name = "second";
    Second->Prefix = "milli";
    auto* C = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));
    C->Name = "c";
    auto* T = C->VariableList.Add(std::make_unique<TCellMLVariable>(C));
    T->Name = "t";
    T->Units = "ms";
    T->PublicInterface = "in";
    auto* X = C->VariableList.Add(std::make_unique<TCellMLVariable>(C));
    X->Name = "x";
    X->Units = "dimensionless";
    X->InitialValue = "0";
    auto* Eqn = C->EquationList.Add(std::make_unique<TMathMLEquation>(C));
    // The diff node has the variable of integration on the left and the differentiated variable on
    // the right. The text turns them round: diff(t, x) is written as ode(x, t).
    Eqn->Tree = Node(K::eqdef, Node(K::diff, Ci("t"), Ci("x")),
                     std::make_unique<TMathMLEquationBinTree>("", "dimensionless", "1"));

    // One empty line parts the units from the component and the variables from the equation.
    // Braces hold only the properties that were set: t has pub but no init, x has init but no pub.
    EXPECT_EQ(Write(Model), "def model m as\r\n"
                            "   def unit ms from\r\n"
                            "      unit second {pref: milli};\r\n"
                            "   enddef;\r\n"
                            "\r\n"
                            "   def comp c as\r\n"
                            "      var t: ms {pub: in};\r\n"
                            "      var x: dimensionless {init: 0};\r\n"
                            "\r\n"
                            "      ode(x, t) = 1{dimensionless};\r\n"
                            "   enddef;\r\n"
                            "enddef;\r\n");
    // Every object and node knows the line it was written on.
    EXPECT_EQ(Model.LineNb, 1);
    EXPECT_EQ(Ms->LineNb, 2);
    EXPECT_EQ(Second->LineNb, 3);
    EXPECT_EQ(C->LineNb, 6);
    EXPECT_EQ(T->LineNb, 7);
    EXPECT_EQ(X->LineNb, 8);
    EXPECT_EQ(Eqn->LineNb, 10);
    EXPECT_EQ(Eqn->Tree->LineNb, 10);
    EXPECT_EQ(Eqn->Tree->Left->Right->LineNb, 10);
}

// The written brackets follow from the shape of the parsed tree, not from those in the source. A
// chain that leans to the left needs none, so (a-b)-c becomes a-b-c, while a-(b-c) keeps its
// brackets, as a-b-c would be read as (a-b)-c.
TEST(TextWriter, BracketsOnlyWhereTheParserWouldRegroup) {
    // Equality binds more loosely than < and >, so (a < b) == (c < d) loses its brackets but (a ==
    // b) < c keeps them. A pow with exponent 2 becomes sqr whatever the unit of the 2. Numbers
    // lose needless zeros and may change form: 115.0 becomes 115 and 0.00001 becomes 1e-5.
    const struct {
        const char* Expression;
        const char* Written;
    } Cases[] = {
        {"a-(b-c)", "a-(b-c)"},
        {"a-(b+c)", "a-(b+c)"},
        {"a/(b*c)", "a/(b*c)"},
        {"a/(b/c)", "a/(b/c)"},
        {"(a-b)-c", "a-b-c"},
        {"(a+b)+c", "a+b+c"},
        {"(a*b)/c", "a*b/c"},
        {"(a+b)*c", "(a+b)*c"},
        {"a*(b-c)", "a*(b-c)"},
        {"a*-b", "a*-b"},
        {"-(a+b)", "-(a+b)"},
        {"-(-a)", "-(-a)"},
        {"-(a*b)", "-(a*b)"},
        {"-a*b", "-a*b"},
        {"-(a/b)*c", "-(a/b)*c"},
        {"-(not(a))", "-(not(a))"},
        {"+(a-b)", "+(a-b)"},
        {"a-(-b)", "a-(-b)"},
        {"a+(-b)", "a+-b"},
        {"not(a and b)", "not(a and b)"},
        {"not(a)", "not(a)"},
        {"(a < b) and (c > d)", "(a < b) and (c > d)"},
        {"(a or b) and c", "(a or b) and c"},
        {"a or (b and c)", "a or (b and c)"},
        {"(a+b) or c", "(a+b) or c"},
        // Relations whose operands are relations or logical operations.
        {"(a < b) == (c < d)", "a < b == c < d"},
        {"(a == b) == c", "a == b == c"},
        {"a == (b == c)", "a == (b == c)"},
        {"a < (b < c)", "a < (b < c)"},
        {"(a == b) < c", "(a == b) < c"},
        {"(a or b) == c", "(a or b) == c"},
        {"a <> (b xor c)", "a <> (b xor c)"},
        {"a >= b+c", "a >= b+c"},
        // Functions.
        {"pow(x, 2{dimensionless})", "sqr(x)"},
        {"pow(x, 2.0{second})", "sqr(x)"},
        {"pow(x, 3{dimensionless})", "pow(x, 3{dimensionless})"},
        {"sqr(a+b)", "sqr(a+b)"},
        {"sqrt(x)", "sqrt(x)"},
        {"root(x, 3{dimensionless})", "root(x, 3{dimensionless})"},
        {"log(x)", "log(x)"},
        {"log(x, 2{dimensionless})", "log(x, 2{dimensionless})"},
        {"ceil(x)+fact(n)+asin(y)+acoth(z)", "ceil(x)+fact(n)+asin(y)+acoth(z)"},
        {"ode(V, t)*2{per_ms}", "ode(V, t)*2{per_ms}"},
        {"true or false", "true or false"},
        {"pi*e", "pi*e"},
        {"1.50e+03{mV}+0.00001{mV}+115.0{mV}", "1.5e+03{mV}+1e-5{mV}+115{mV}"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(WrittenEquation(Case.Expression), Case.Written) << "for " << Case.Expression;
}

TEST(TextWriter, BracketsTreesThatOnlyCellMLFilesBring) {
    // A right-folded difference chain and negative numbers come from MathML, not from the text.
    auto Minus5 = [] { return std::make_unique<TMathMLEquationBinTree>("", "mV", "-5"); };
    // Not const, unlike the table above, because the trees are moved out of it. A negative number
    // is put in brackets after a minus sign but not after *, and a+(b+c) is written without its
    // grouping.
    struct {
        TMathMLTree Tree;
        const char* Written;
    } Cases[] = {
        {Node(K::minus, Ci("a"), Minus5()), "a-(-5{mV})"},
        {Node(K::minus, Minus5()), "-(-5{mV})"},
        {Node(K::times, Ci("a"), Minus5()), "a*-5{mV}"},
        {Node(K::plus, Ci("a"), Node(K::plus, Ci("b"), Ci("c"))), "a+b+c"},
        {Node(K::times, Ci("a"), Node(K::times, Ci("b"), Ci("c"))), "a*b*c"},
        {Node(K::and_, Node(K::and_, Ci("a"), Ci("b")), Node(K::and_, Ci("c"), Ci("d"))),
         "a and b and c and d"},
    };
    for (auto& Case : Cases) {
        TCellMLModel Model("m.cml");
        Model.Name = "m";
        auto* C = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));
        C->Name = "c";
        auto* Eqn = C->EquationList.Add(std::make_unique<TMathMLEquation>(C));
        Eqn->Tree = Node(K::eqdef, Ci("x"), std::move(Case.Tree));
        const std::vector<std::string> Written = Lines(Write(Model));
        // ASSERT and not EXPECT, because index 2 is read next. A failure ends the whole test, with
        // later cases not run.
        ASSERT_EQ(Written.size(), 5u);
        EXPECT_EQ(Written[2], std::string("      x = ") + Case.Written + ";");
    }
}

// One empty line parts two neighbouring equations when at least one of them is piecewise. So x and
// y, both piecewise, share a single empty line, z has one on either side, and w, the last, has
// none before enddef.
TEST(TextWriter, PiecewiseEquationsStandBetweenBlankLines) {
    auto Model = Parse("def model m as def comp c as var x: mV; var y: mV; "
                       "a = b; "
                       "x = sel case a > b: a; case a < b: b; otherwise: 0{mV}; endsel; "
                       "y = sel case a > b: b; endsel; "
                       "z = a; "
                       "w = sel case a: b; endsel; "
                       "enddef; enddef;");
    EXPECT_EQ(Write(*Model), "def model m as\r\n"
                             "   def comp c as\r\n"
                             "      var x: mV;\r\n"
                             "      var y: mV;\r\n"
                             "\r\n"
                             "      a = b;\r\n"
                             "\r\n"
                             "      x = sel\r\n"
                             "         case a > b:\r\n"
                             "            a;\r\n"
                             "         case a < b:\r\n"
                             "            b;\r\n"
                             "         otherwise:\r\n"
                             "            0{mV};\r\n"
                             "      endsel;\r\n"
                             "\r\n"
                             "      y = sel\r\n"
                             "         case a > b:\r\n"
                             "            b;\r\n"
                             "      endsel;\r\n"
                             "\r\n"
                             "      z = a;\r\n"
                             "\r\n"
                             "      w = sel\r\n"
                             "         case a:\r\n"
                             "            b;\r\n"
                             "      endsel;\r\n"
                             "   enddef;\r\n"
                             "enddef;\r\n");
    // A piecewise equation stands on its "sel" line; each case records its own line.
    const TCellMLComponent* C = Model->ComponentList[0];
    const TMathMLEquationBinTree* X = C->EquationList[1]->Tree.get();
    EXPECT_EQ(C->EquationList[1]->LineNb, 8);
    EXPECT_EQ(X->LineNb, 8);
    // The piecewise node has its cases below Left and the otherwise below Right. Within a case the
    // value is on the left and the condition on the right, the reverse of their order in the text.
    EXPECT_EQ(X->Right->Left->Left->LineNb, 9);        // the first case
    EXPECT_EQ(X->Right->Left->Left->Right->LineNb, 9); // its condition
    EXPECT_EQ(X->Right->Left->Left->Left->LineNb, 10); // its value
    EXPECT_EQ(X->Right->Right->LineNb, 13);            // otherwise
}

TEST(TextWriter, BlankLinesSeparateSectionsButNeverEndThem) {
    // The group names components c, d, f and g, which the model does not define, and the parse
    // must still succeed. Given values such as off: 0 and priv: none are written back, not
    // dropped.
    auto Model = Parse("def model m as "
                       "def unit u as base unit enddef; "
                       "def comp a as def unit v from unit u {expo: 2, mult: 1.5, off: 0}; enddef; "
                       "var x: v {init: 1, pub: out, priv: none}; var y: v; enddef; "
                       "def comp b as enddef; "
                       "def group as encapsulation and containment tissue for "
                       "comp a incl comp b; comp c incl comp d; endcomp; comp g; endcomp; comp f; "
                       "enddef; "
                       "def group as containment for comp a; enddef; "
                       "def map between a and b for vars x and y; vars y and x; enddef; "
                       "enddef;");
    // Within a group, a comp with an incl block is set off from its siblings by empty lines, as c
    // is from b and g. The vars lines of a map follow each other directly. A component without
    // content still takes two lines.
    EXPECT_EQ(Write(*Model), "def model m as\r\n"
                             "   def unit u as base unit\r\n"
                             "   enddef;\r\n"
                             "\r\n"
                             "   def comp a as\r\n"
                             "      def unit v from\r\n"
                             "         unit u {expo: 2, mult: 1.5, off: 0};\r\n"
                             "      enddef;\r\n"
                             "\r\n"
                             "      var x: v {init: 1, pub: out, priv: none};\r\n"
                             "      var y: v;\r\n"
                             "   enddef;\r\n"
                             "\r\n"
                             "   def comp b as\r\n"
                             "   enddef;\r\n"
                             "\r\n"
                             "   def group as encapsulation and containment tissue for\r\n"
                             "      comp a incl\r\n"
                             "         comp b;\r\n"
                             "\r\n"
                             "         comp c incl\r\n"
                             "            comp d;\r\n"
                             "         endcomp;\r\n"
                             "\r\n"
                             "         comp g;\r\n"
                             "      endcomp;\r\n"
                             "\r\n"
                             "      comp f;\r\n"
                             "   enddef;\r\n"
                             "\r\n"
                             "   def group as containment for\r\n"
                             "      comp a;\r\n"
                             "   enddef;\r\n"
                             "\r\n"
                             "   def map between a and b for\r\n"
                             "      vars x and y;\r\n"
                             "      vars y and x;\r\n"
                             "   enddef;\r\n"
                             "enddef;\r\n");
}

TEST(TextWriter, ModelWithOneComponentHasNoBlankLineBeforeItsEnd) {
    auto Model = Parse("def model m as def comp c as var x: mV; enddef; enddef;");
    EXPECT_EQ(Write(*Model), "def model m as\r\n"
                             "   def comp c as\r\n"
                             "      var x: mV;\r\n"
                             "   enddef;\r\n"
                             "enddef;\r\n");
}

TEST(TextWriter, EmptyModel) {
    auto Model = Parse("def model m as enddef;");
    EXPECT_EQ(Write(*Model), "def model m as\r\nenddef;\r\n");
}

TEST(TextWriter, HandsItsTextToTheDocumentWhenFreed) {
    auto Model = Parse("def model m as enddef;");
    std::string Document = "old text";
    {
        // The writer keeps the address of Document and fills it when it is destroyed, so Document
        // has to outlive it. The inner block sets that moment; until then Execute() leaves the old
        // text in place.
        TCellMLAPIToCellMLASCIIEngine Writer(Model.get(), &Document);
        Writer.Execute();
        EXPECT_EQ(Document, "old text");
    }
    EXPECT_EQ(Document, "def model m as\r\nenddef;\r\n");
}

TEST(TextWriter, PiecewiseInsideAnExpressionIsWrittenInline) {
    auto Model =
        Parse("def model m as def comp c as "
              "x = 2{dimensionless}*(sel case a < b: a; case a > b: b; otherwise: 0{mV}; endsel); "
              "enddef; enddef;");
    const TMathMLEquationBinTree* Times =
        Model->ComponentList[0]->EquationList[0]->Tree->Right.get();
    ASSERT_EQ(Times->Kind, K::times);
    EXPECT_EQ(Times->Right->Kind, K::piecewise);
    // On its own as the right side of an equation, sel spreads over several lines. As an operand
    // it stays on one, so the text keeps its five lines.
    const std::vector<std::string> Written = Lines(Write(*Model));
    ASSERT_EQ(Written.size(), 5u);
    EXPECT_EQ(
        Written[2],
        "      x = 2{dimensionless}*(sel case a < b: a; case a > b: b; otherwise: 0{mV}; endsel);");

    // One level of piecewise only, as in CellML files.
    CommonModule().ClearMsgs();
    // The parser is called directly because Parse reports a parse error as a test failure, while
    // here the error is the expected result.
    TCellMLModel Nested("nested.txt");
    TCellMLASCIIToCellMLAPIEngine Parser("nested.txt",
                                         "def model m as def comp c as x = sel case a: (sel "
                                         "otherwise: b; endsel); endsel; enddef; enddef;",
                                         &Nested);
    Parser.Execute();
    EXPECT_TRUE(Parser.ErrorFound);
    // The message list is shared through CommonModule() and was cleared before this parse, so a
    // count of 1 means that this parse gave exactly one message. The count must hold before index
    // 0 is read.
    ASSERT_EQ(CommonModule().Msgs().size(), 1u);
    EXPECT_EQ(CommonModule().Msgs()[0].Text, "nested piecewise statements are not allowed.");
}

} // namespace
