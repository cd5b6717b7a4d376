#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "MathMLEquationBinTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using K = TMathMLNodeKind;

namespace {

// A tree as an S-expression: ci nodes as their name, cn nodes as number{units}, every other
// node as its kind, in brackets with its children when it has any ("_" for a missing Left).
std::string SExpr(const TMathMLEquationBinTree* Node) {
    // A parse that failed leaves a null tree; as the word "null" it shows up in a failed
    // comparison instead of crashing the test.
    if (!Node)
        return "null";
    if (Node->Kind == K::ci)
        return Node->Text;
    if (Node->Kind == K::cn)
        return Node->Text + "{" + Node->Units + "}";
    // The root of an equation prints as eqdef and a comparison as eq, which keeps the two apart in
    // "x = a == b".
    const std::string Name = Node->Kind == K::eqdef ? "eqdef" : std::string(MathMLName(Node->Kind));
    if (!Node->Left && !Node->Right)
        return Name;
    // The "_" keeps a node that has a Right alone from looking like one that has a Left alone. The
    // function calls itself once per level of the tree, so it is not meant for trees many
    // thousands of levels deep.
    std::string Result = "(" + Name + " " + (Node->Left ? SExpr(Node->Left.get()) : "_");
    if (Node->Right)
        Result += " " + SExpr(Node->Right.get());
    return Result + ")";
}

// A Count of 0 gives an empty string.
std::string Repeat(std::string_view Text, int Count) {
    std::string Result;
    for (int I = 0; I < Count; ++I)
        Result += Text;
    return Result;
}

// A model whose definitions are the given text, starting on line 2.
std::string Doc(const std::string& Body) { return "def model m as\n" + Body + "\nenddef;\n"; }

// Equation mode: the tree, or null when the parse failed.
TMathMLTree ParseEquation(std::string_view Text, bool* ErrorFound = nullptr) {
    TMathMLTree Tree;
    TCellMLASCIIToCellMLAPIEngine Engine(std::string(Text), &Tree);
    Engine.Execute();
    if (ErrorFound)
        *ErrorFound = Engine.ErrorFound;
    return Tree;
}

// CommonModule() hands out state that outlives a test. Without the clearing in SetUp, messages
// left by an earlier test would spoil the checks that count messages; the clearing in TearDown
// does the same service for tests outside this fixture.
class ParserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CommonModule().ClearMsgs();
        CommonModule().HomeFolder.clear();
    }
    void TearDown() override { CommonModule().ClearMsgs(); }

    // Document mode into Model; true when the parse succeeded.
    bool Parse(std::string_view Text) {
        TCellMLASCIIToCellMLAPIEngine Engine(FileName, std::string(Text), &Model);
        Engine.Execute();
        return !Engine.ErrorFound;
    }

    // The count is checked with EXPECT because a function that returns a value cannot use ASSERT.
    // With no component the result is null, so callers check it with ASSERT_NE before use; with
    // several, the failure is recorded and the first one is returned.
    TCellMLComponent* OnlyComponent() {
        EXPECT_EQ(Model.ComponentList.Count(), 1u);
        return Model.ComponentList.Empty() ? nullptr : Model.ComponentList[0];
    }

    const std::string FileName = "models/test.cml";
    // Built from FileName, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    TCellMLModel Model{FileName};
};

// ---------------------------------------------------------------------------------------------
// Errors in document mode

TEST_F(ParserTest, ErrorMessages) {
    // LineNb and ColNb give the position just behind the last character of the token found, not
    // its start. In "def modl m as enddef;" the wrong word takes columns 5 to 8, so the error is
    // at column 9; for an empty text it is at 1, 1.
    struct TCase {
        std::string Text;
        int LineNb;
        int ColNb;
        std::string Message;
    };
    // These lists appear in several expected messages. They are compared letter by letter, so a
    // change to the engine's wording or to the order of the alternatives has to be made here as
    // well.
    const std::string Definition =
        "either a 'unit', 'component', 'group' or 'connection' definiton";
    const std::string Primary = "either an identifier, derivative, number, mathematical function, "
                                "opening bracket or mathematical constant";
    const std::string Prefix =
        "either a number, 'yotta', 'zetta', 'exa', 'peta', 'tera', 'giga', 'mega', 'kilo', "
        "'hecto', 'deka', 'deci', 'centi', 'milli', 'micro', 'nano', 'pico', 'femto', 'atto', "
        "'zepto' or 'yocto'";
    auto InComp = [](const std::string& Text) { return Doc("def comp c as " + Text + " enddef;"); };
    const std::vector<TCase> Cases = {
        // The model.
        {"model m as enddef;", 1, 6, "'def' is expected, but 'model' was found instead"},
        {"", 1, 1, "'def' is expected, but '' was found instead"},
        {"def modl m as enddef;", 1, 9, "'model' is expected, but 'modl' was found instead"},
        {"def model 1m as enddef;", 1, 12, "an identifier is expected, but '1' was found instead"},
        {"def model m enddef;", 1, 19, "'as' is expected, but 'enddef' was found instead"},
        {"def model m as enddef; x", 1, 25, "end of file is expected, but 'x' was found instead"},
        {"def model m as enddef;;", 1, 24, "end of file is expected, but ';' was found instead"},
        {"def model m as enddef", 1, 22, "';' is expected, but '' was found instead"},
        {"def model m as\r\nfoo", 2, 4, "'enddef' is expected, but 'foo' was found instead"},
        {"def model m as\n#", 2, 2, "'enddef' is expected, but '#' was found instead"},
        {"def model m as \"abc", 1, 20, "'enddef' is expected, but '\"abc' was found instead"},
        {"def model m as \"a\" enddef;", 1, 19,
         "'enddef' is expected, but '\"a\"' was found instead"},
        {Doc("def var x; enddef;"), 2, 8, Definition + " is expected, but 'var' was found instead"},
        // Units.
        {Doc("def unit u enddef;"), 2, 18,
         "either 'from' or 'as' is expected, but 'enddef' was found instead"},
        {Doc("def unit u as unit enddef;"), 2, 19,
         "'base' is expected, but 'unit' was found instead"},
        {Doc("def unit u as base enddef;"), 2, 26,
         "'unit' is expected, but 'enddef' was found instead"},
        {Doc("def unit u from unit v;"), 4, 1, "'enddef' is expected, but '' was found instead"},
        {Doc("def unit u from unit {pref: milli}; enddef;"), 2, 23,
         "an identifier is expected, but '{' was found instead"},
        {Doc("def unit u from unit v enddef;"), 2, 30,
         "';' is expected, but 'enddef' was found instead"},
        {Doc("def unit u from unit v {pref: milli,}; enddef;"), 2, 38,
         "either a 'pref', 'expo', 'mult' or 'off' parameter is expected, but '}' was found "
         "instead"},
        {Doc("def unit u from unit v {pref milli}; enddef;"), 2, 35,
         "':' is expected, but 'milli' was found instead"},
        {Doc("def unit u from unit v {pref: -milli}; enddef;"), 2, 37,
         "a number is expected, but 'milli' was found instead"},
        {Doc("def unit u from unit v {pref: kilogram}; enddef;"), 2, 39,
         Prefix + " is expected, but 'kilogram' was found instead"},
        {Doc("def unit u from unit v {expo: two}; enddef;"), 2, 34,
         "a number is expected, but 'two' was found instead"},
        {Doc("def unit u from unit v {expo: 1e400}; enddef;"), 2, 36, "the number is too big"},
        {Doc("def unit u from unit v {expo: 2; enddef;"), 2, 33,
         "'}' is expected, but ';' was found instead"},
        {Doc("def unit u from unit v {mult: --2}; enddef;"), 2, 33,
         "a number is expected, but '-' was found instead"},
        // Components and variables.
        {Doc("def comp as enddef;"), 2, 12,
         "an identifier is expected, but 'as' was found instead"},
        {Doc("def comp c enddef;"), 2, 18, "'as' is expected, but 'enddef' was found instead"},
        {InComp("def var x: u;"), 2, 22, "'units' is expected, but 'var' was found instead"},
        {InComp("var x u;"), 2, 22, "':' is expected, but 'u' was found instead"},
        {InComp("var x: u {init: 1, pub: up};"), 2, 41,
         "either 'none', 'in' or 'out' is expected, but 'up' was found instead"},
        {InComp("var x: u {init: 1, pref: 2};"), 2, 38,
         "either a 'init', 'pub' or 'priv' parameter is expected, but 'pref' was found instead"},
        {InComp("var x: u {init: a};"), 2, 32, "a number is expected, but 'a' was found instead"},
        {InComp("1{u} = x;"), 2, 16, "'enddef' is expected, but '1' was found instead"},
        // Equations.
        {InComp("x = 1;"), 2, 21, "'{' is expected, but ';' was found instead"},
        {InComp("x 1{u};"), 2, 18, "'=' is expected, but '1' was found instead"},
        {InComp("x = --a;"), 2, 21, Primary + " is expected, but '-' was found instead"},
        {InComp("x = not a;"), 2, 24, "'(' is expected, but 'a' was found instead"},
        {InComp("x = 1e400{u};"), 2, 24, "the number is too big"},
        {InComp("x = a + ;"), 2, 24, Primary + " is expected, but ';' was found instead"},
        {InComp("x = (a;"), 2, 22, "')' is expected, but ';' was found instead"},
        {InComp("x = pow(a);"), 2, 25, "',' is expected, but ')' was found instead"},
        {InComp("x = sin(a, b);"), 2, 25, "')' is expected, but ',' was found instead"},
        {InComp("x = 2{3};"), 2, 22, "an identifier is expected, but '3' was found instead"},
        {InComp("x = a enddef;"), 2, 27, "';' is expected, but 'enddef' was found instead"},
        {InComp("x = \"s\";"), 2, 22, Primary + " is expected, but '\"s\"' was found instead"},
        {InComp("x = a # b;"), 2, 22, "';' is expected, but '#' was found instead"},
        {InComp("x = sel x > 1{u}: a; endsel;"), 2, 24,
         "'case' is expected, but 'x' was found instead"},
        {InComp("x = sel case a b; endsel;"), 2, 31, "':' is expected, but 'b' was found instead"},
        {InComp("x = sel case a: b; otherwise: c;"), 2, 54,
         "'endsel' is expected, but 'enddef' was found instead"},
        {InComp("ode(x) = a;"), 2, 21, "',' is expected, but ')' was found instead"},
        {InComp("ode x, t) = a;"), 2, 20, "'(' is expected, but 'x' was found instead"},
        {InComp("ode(x, t = a;"), 2, 25, "')' is expected, but '=' was found instead"},
        {"def model m as\ndef comp c as\nx = 1;\nenddef;\nenddef;\n", 4, 0,
         "'{' is expected, but ';' was found instead"},
        // Groups.
        {Doc("def group as for comp a; enddef;"), 2, 17,
         "at least 'encapsulation' or 'containment' is expected, but 'for' was found instead"},
        {Doc("def group encapsulation for comp a; enddef;"), 2, 24,
         "'as' is expected, but 'encapsulation' was found instead"},
        {Doc("def group as encapsulation and for comp a; enddef;"), 2, 35,
         "either 'encapsulation' or 'containment' is expected, but 'for' was found instead"},
        {Doc("def group as containment comp a; enddef;"), 2, 30,
         "'for' is expected, but 'comp' was found instead"},
        {Doc("def group as encapsulation for comp a incl comp b; enddef;"), 2, 58,
         "'endcomp' is expected, but 'enddef' was found instead"},
        {Doc("def group as encapsulation for comp a enddef;"), 2, 45,
         "';' is expected, but 'enddef' was found instead"},
        {Doc("def group as encapsulation for comp ; enddef;"), 2, 38,
         "an identifier is expected, but ';' was found instead"},
        // Connections.
        {Doc("def map c1 and c2 for enddef;"), 2, 11,
         "'between' is expected, but 'c1' was found instead"},
        {Doc("def map between c1 c2 for enddef;"), 2, 22,
         "'and' is expected, but 'c2' was found instead"},
        {Doc("def map between c1 and c2 vars x and y; enddef;"), 2, 31,
         "'for' is expected, but 'vars' was found instead"},
        {Doc("def map between c1 and c2 for vars x y; enddef;"), 2, 39,
         "'and' is expected, but 'y' was found instead"},
        {Doc("def map between c1 and c2 for vars x and y enddef;"), 2, 50,
         "';' is expected, but 'enddef' was found instead"},
        // A character outside ASCII is quoted whole, and takes one column.
        {"def model caf\xC3\xA9 as enddef;", 1, 15,
         "'as' is expected, but '\xC3\xA9' was found instead"},
        {InComp("var \xC3\xB1"
                "ame: u;"),
         2, 20, "an identifier is expected, but '\xC3\xB1' was found instead"},
        {InComp("var x\xE2\x82\xAC: u;"), 2, 21,
         "':' is expected, but '\xE2\x82\xAC' was found instead"},
        {InComp("x = a\xF0\x9F\x98\x80;"), 2, 21,
         "';' is expected, but '\xF0\x9F\x98\x80' was found instead"},
    };
    // Every case has to give exactly one message: the engine stops at the first error and does not
    // go on to report others that follow from it.
    for (const auto& Case : Cases) {
        SCOPED_TRACE("text: " + Case.Text);
        CommonModule().ClearMsgs();
        TCellMLModel CaseModel(FileName);
        TCellMLASCIIToCellMLAPIEngine Engine(FileName, Case.Text, &CaseModel);
        Engine.Execute();
        EXPECT_TRUE(Engine.ErrorFound);
        const auto& Msgs = CommonModule().Msgs();
        // Fatal, because Msgs[0] is read below.
        ASSERT_EQ(Msgs.size(), 1u);
        EXPECT_EQ(Msgs[0].Kind, TMsgKind::Error);
        EXPECT_EQ(Msgs[0].FileName, FileName);
        EXPECT_EQ(Msgs[0].LineNb, Case.LineNb);
        EXPECT_EQ(Msgs[0].ColNb, Case.ColNb);
        EXPECT_EQ(Msgs[0].Text, Case.Message);
        // Line is the complete text of the message, put together from kind, file name, position
        // and message text. Checking it besides the single fields also pins the format.
        EXPECT_EQ(Msgs[0].Line, "[Error] " + FileName + " (" + std::to_string(Case.LineNb) + ", " +
                                    std::to_string(Case.ColNb) + "): " + Case.Message);
    }
}

// Where the ";" that ends a line is missing, the message points behind the line's last token,
// not behind the first token of the next line.
TEST_F(ParserTest, AMissingSemicolonIsReportedAtTheEndOfItsLine) {
    // Builds the full line of a message about a missing semicolon. Found is still the token the
    // parser stumbled over, even when it stands on a later line than the position does.
    auto Error = [this](int LineNb, int ColNb, const std::string& Found) {
        return "[Error] " + FileName + " (" + std::to_string(LineNb) + ", " +
               std::to_string(ColNb) + "): ';' is expected, but '" + Found + "' was found instead";
    };
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"def model m as\n   def comp c as\n      var x: mV\n      var y: mV;\n   "
         "enddef;\nenddef;\n",
         {Error(3, 16, "var")}},
        {"def model m as\n   def comp c as\n      var x: mV {init: 1}   \n\n      x = 2{mV};\n   "
         "enddef;\nenddef;\n",
         {Error(3, 26, "x")}},
        {"def model m as\r\n   def comp c as\r\n      x = a+b\r\n      y = c;\r\n   "
         "enddef;\r\nenddef;\r\n",
         {Error(3, 14, "y")}},
        {"def model m as\n   def unit ms from\n      unit second {pref: milli}\n   "
         "enddef;\nenddef;\n",
         {Error(3, 32, "enddef")}},
        {"def model m as\n   def comp c as\n   enddef\nenddef;\n", {Error(3, 10, "enddef")}},
        {"def model m as\nenddef\n", {Error(2, 7, "")}},
        // On the same line, the message stays behind the token found.
        {"def model m as\n   def comp c as\n      x = a b;\n   enddef;\nenddef;\n",
         {Error(3, 14, "b")}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        // The list is not cleared between cases. That works because the engine removes the older
        // messages of its own file when it starts, and all cases share FileName.
        EXPECT_FALSE(Parse(Case.Text));
        // Collecting all messages, not just the first, also makes the case fail if a second one is
        // reported.
        std::vector<std::string> Lines;
        for (const TMessage& Msg : CommonModule().Msgs())
            Lines.push_back(Msg.Line);
        EXPECT_EQ(Lines, Case.Lines);
    }
}

TEST_F(ParserTest, StartsByClearingTheMessagesOfItsFileOnly) {
    // Written in capitals on purpose of the check: the name must be matched to "models/test.cml"
    // without regard to case, or "old" would survive the parse.
    CommonModule().AddMsg(TMsgKind::Error, "MODELS/TEST.CML", false, "old", 1, 1);
    CommonModule().AddMsg(TMsgKind::Warning, "models/other.cml", false, "other", 1, 1);
    EXPECT_TRUE(Parse("def model m as enddef;"));
    ASSERT_EQ(CommonModule().Msgs().size(), 1u);
    EXPECT_EQ(CommonModule().Msgs()[0].Text, "other");

    // The failed parse adds its own message behind the one kept from the other file, hence index 1
    // below.
    EXPECT_FALSE(Parse("def model m as"));
    ASSERT_EQ(CommonModule().Msgs().size(), 2u);
    EXPECT_EQ(CommonModule().Msgs()[1].FileName, FileName);
}

TEST_F(ParserTest, TooDeepNestingIsRefused) {
    // One level more than the limit, so the cases built with it fail because of the depth and not
    // for any mistake in their syntax.
    const int Deep = TCellMLASCIIToCellMLAPIEngine::MaxNesting + 1;
    struct TCase {
        std::string Name;
        std::string Body;
        std::string Message;
    };
    auto Equation = [](const std::string& Rhs) { return "def comp c as x = " + Rhs + "; enddef;"; };
    // Refs(2) gives "comp a incl comp a incl comp b; endcomp; endcomp; " between the head of the
    // group and its enddef. Each incl opens a level that needs its own endcomp.
    auto Refs = [](int Depth) {
        return "def group as encapsulation for " + Repeat("comp a incl ", Depth) + "comp b; " +
               Repeat("endcomp; ", Depth) + "enddef;";
    };
    const std::string Expression = "the expression is too deeply nested";
    const std::string References = "the component references are too deeply nested";
    // Each way to nest has its own case, because a path through the parser that forgot to count
    // its depth would go unnoticed with brackets alone. The cases with 100000 levels show that the
    // parser gives up near the limit and does not first descend through the whole text, which
    // could exhaust the stack.
    const std::vector<TCase> Cases = {
        {"brackets", Equation(Repeat("(", Deep) + "a" + Repeat(")", Deep)), Expression},
        {"many brackets", Equation(Repeat("(", 100000) + "a" + Repeat(")", 100000)), Expression},
        {"functions", Equation(Repeat("sin(", Deep) + "a" + Repeat(")", Deep)), Expression},
        {"two-argument functions", Equation(Repeat("pow(a, ", Deep) + "a" + Repeat(")", Deep)),
         Expression},
        {"not", Equation(Repeat("not(", Deep) + "a" + Repeat(")", Deep)), Expression},
        {"signs", Equation(Repeat("-(", Deep) + "a" + Repeat(")", Deep)), Expression},
        {"component references", Refs(Deep), References},
        {"many component references", Refs(100000), References},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CommonModule().ClearMsgs();
        TCellMLModel CaseModel(FileName);
        // The engine reads the text in place: keep it alive until the parse is over.
        const std::string Text = Doc(Case.Body);
        TCellMLASCIIToCellMLAPIEngine Engine(FileName, Text, &CaseModel);
        Engine.Execute();
        EXPECT_TRUE(Engine.ErrorFound);
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        EXPECT_EQ(CommonModule().Msgs()[0].Text, Case.Message);
        EXPECT_EQ(CommonModule().Msgs()[0].LineNb, 2);
    }
}

TEST_F(ParserTest, ModerateNestingAndLongChainsAreAccepted) {
    // Half the limit leaves room for levels that the parser may count besides the written ones.
    // The third equation is of another sort: its 100000 additions stand side by side in the text,
    // so they must not count as nesting, however deep the tree gets.
    const int Depth = TCellMLASCIIToCellMLAPIEngine::MaxNesting / 2;
    ASSERT_TRUE(Parse(
        Doc("def comp c as x = " + Repeat("sin(", Depth) + "a" + Repeat(")", Depth) + "; y = " +
            Repeat("(", Depth) + "b" + Repeat(")", Depth) + "; z = a" + Repeat(" + a", 100000) +
            "; enddef;\n"
            "def group as encapsulation for " +
            Repeat("comp a incl ", Depth) + "comp b; " + Repeat("endcomp; ", Depth) + "enddef;")));
    TCellMLComponent* Component = OnlyComponent();
    ASSERT_NE(Component, nullptr);
    ASSERT_EQ(Component->EquationList.Count(), 3u);

    // The argument of a function is its Left child, so following Left goes down one sin per step
    // and ends at the leaf a.
    const TMathMLEquationBinTree* Node = Component->EquationList[0]->Tree->Right.get();
    for (int I = 0; I < Depth; ++I) {
        ASSERT_NE(Node, nullptr);
        ASSERT_EQ(Node->Kind, K::sin);
        Node = Node->Left.get();
    }
    EXPECT_EQ(SExpr(Node), "a");
    // Brackets leave no node behind: they shape the tree but do not appear in it.
    EXPECT_EQ(SExpr(Component->EquationList[1]->Tree.get()), "(eqdef y b)");
    // Just the top node is looked at, since SExpr would have to recurse through all the additions.
    // When Model is destroyed at the end of the test, this tree has to be freed as well, so its
    // clean-up is exercised here too.
    EXPECT_EQ(Component->EquationList[2]->Tree->Right->Kind, K::plus);

    ASSERT_EQ(Model.GroupList.Count(), 1u);
    // Each level must hold exactly one reference; after Depth steps the innermost one, b, is
    // reached, which has none below it.
    const TCellMLComponentRef* Ref = Model.GroupList[0]->ComponentRefList[0];
    for (int I = 0; I < Depth; ++I) {
        ASSERT_EQ(Ref->ComponentRefList.Count(), 1u);
        Ref = Ref->ComponentRefList[0];
    }
    EXPECT_EQ(Ref->Name, "b");
    EXPECT_TRUE(Ref->ComponentRefList.Empty());
}

// ---------------------------------------------------------------------------------------------
// Model contents after good inputs

TEST_F(ParserTest, EmptyModel) {
    ASSERT_TRUE(Parse("def model my_model as enddef;"));
    EXPECT_TRUE(CommonModule().Msgs().empty());
    EXPECT_EQ(Model.Name, "my_model");
    EXPECT_TRUE(Model.UnitsList.Empty());
    EXPECT_TRUE(Model.ComponentList.Empty());
    EXPECT_TRUE(Model.GroupList.Empty());
    EXPECT_TRUE(Model.ConnectionList.Empty());
}

TEST_F(ParserTest, ALeadingByteOrderMarkIsNoPartOfTheText) {
    ASSERT_TRUE(Parse("\xEF\xBB\xBF"
                      "def model my_model as enddef;"));
    EXPECT_EQ(Model.Name, "my_model");
    // Positions are those of the text without it; anywhere else it is an error.
    EXPECT_FALSE(Parse("def model as"));
    ASSERT_EQ(CommonModule().Msgs().size(), 1u);
    // A copy, not a reference: the next Parse clears the messages of this file, and the element
    // would be gone.
    const TMessage Without = CommonModule().Msgs()[0];
    EXPECT_FALSE(Parse("\xEF\xBB\xBF"
                       "def model as"));
    ASSERT_EQ(CommonModule().Msgs().size(), 1u);
    EXPECT_EQ(CommonModule().Msgs()[0].Line, Without.Line);
    EXPECT_FALSE(Parse("def model m as\n\xEF\xBB\xBF"
                       "enddef;"));
}

TEST_F(ParserTest, UnitsDefinitions) {
    // Beside the usual form, the text covers a definition without any unit, parameters with and
    // without a comma between them, an empty pair of braces and a reference with no braces at all.
    ASSERT_TRUE(Parse(Doc("def unit empty from enddef;\n"
                          "def unit fundamental as base unit enddef;\n"
                          "def unit u from\n"
                          "  unit metre {pref: milli, expo: 2};\n"
                          "  unit second {pref: milli expo: 2};\n"
                          "  unit litre {pref: -3, mult: 1.50e+03, off: 0.00001};\n"
                          "  unit volt {expo: +2.0, mult: -0.5};\n"
                          "  unit ampere {expo: 3, expo: -1, pref: +3.0};\n"
                          "  unit kelvin {};\n"
                          "  unit mole;\n"
                          "enddef;")));
    ASSERT_EQ(Model.UnitsList.Count(), 3u);
    // A definition without references is not a base unit: BaseUnits is set by the words "base
    // unit" and not by an empty list.
    const TCellMLUnits* Empty = Model.UnitsList[0];
    EXPECT_EQ(Empty->Name, "empty");
    EXPECT_FALSE(Empty->BaseUnits);
    EXPECT_TRUE(Empty->UnitList.Empty());
    EXPECT_EQ(Model.UnitsList[1]->Name, "fundamental");
    EXPECT_TRUE(Model.UnitsList[1]->BaseUnits);
    EXPECT_TRUE(Model.UnitsList[1]->UnitList.Empty());

    const TCellMLUnits* Units = Model.UnitsList[2];
    EXPECT_EQ(Units->Name, "u");
    EXPECT_FALSE(Units->BaseUnits);
    // Units defined directly in the model point to it and have no component. For units defined
    // inside a component, see ComponentsAndVariables.
    EXPECT_EQ(Units->Model, &Model);
    EXPECT_EQ(Units->Component, nullptr);
    struct TRef {
        std::string Name, Prefix, Exponent, Multiplier, Offset;
    };
    // The fields are texts, and a parameter that was not written stays empty. Numbers are stored
    // in their short form, so "+2.0" becomes "2" and "0.00001" becomes "1e-5". When a parameter is
    // given twice the last one counts: "expo: 3, expo: -1" leaves "-1". A prefix can be a name or
    // a number, and both land in Prefix.
    const std::vector<TRef> Expected = {
        {"metre", "milli", "2", "", ""},
        {"second", "milli", "2", "", ""},
        {"litre", "-3", "", "1.5e+03", "1e-5"},
        {"volt", "", "2", "-0.5", ""},
        {"ampere", "3", "-1", "", ""},
        {"kelvin", "", "", "", ""},
        {"mole", "", "", "", ""},
    };
    // Fatal, because the loop reads UnitList by the indexes of Expected.
    ASSERT_EQ(Units->UnitList.Count(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
        SCOPED_TRACE("unit reference " + Expected[I].Name);
        const TCellMLUnit* Unit = Units->UnitList[I];
        EXPECT_EQ(Unit->Name, Expected[I].Name);
        EXPECT_EQ(Unit->Prefix, Expected[I].Prefix);
        EXPECT_EQ(Unit->Exponent, Expected[I].Exponent);
        EXPECT_EQ(Unit->Multiplier, Expected[I].Multiplier);
        EXPECT_EQ(Unit->Offset, Expected[I].Offset);
        EXPECT_EQ(Unit->Units, Units);
    }
}

TEST_F(ParserTest, CanonicalNumbers) {
    struct TCase {
        std::string Written;
        std::string Stored;
    };
    // Without a written exponent the value is rounded to 15 significant digits and switches to an
    // exponent when it gets too small or too long: 0.0001 stays, 0.00001 becomes 1e-5, fifteen
    // nines stay, and the 16 digits of 2500000000000000 become 2.5e15. With a written exponent
    // just the part before it is shortened and the exponent is kept as it stands: "1.50e+03"
    // becomes "1.5e+03" and not 1500.
    const std::vector<TCase> Cases = {
        {"5", "5"},
        {"5.0", "5"},
        {"+5", "5"},
        {"115.0", "115"},
        {"007", "7"},
        {"-0.50", "-0.5"},
        {"0.0001", "0.0001"},
        {"0.00001", "1e-5"},
        {"-0.000025", "-2.5e-5"},
        {"2500000000000000", "2.5e15"},
        {"999999999999999", "999999999999999"},
        {"0.1234567890123456789", "0.123456789012346"},
        {"1.50e+03", "1.5e+03"},
        {"1.e-3", "1e-3"},
        {"-2.0e5", "-2e5"},
        {"0", "0"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE("number: " + Case.Written);
        CommonModule().ClearMsgs();
        TCellMLModel CaseModel(FileName);
        // The same number goes through both places that accept one, the init parameter, where a
        // sign is part of the number, and the right side of an equation, where it is not.
        const std::string Text = Doc("def comp c as var x: u {init: " + Case.Written +
                                     "}; x = " + Case.Written + "{u}; enddef;");
        TCellMLASCIIToCellMLAPIEngine Engine(FileName, Text, &CaseModel);
        Engine.Execute();
        ASSERT_FALSE(Engine.ErrorFound);
        const TCellMLComponent* Component = CaseModel.ComponentList[0];
        EXPECT_EQ(Component->VariableList[0]->InitialValue, Case.Stored);
        // In an equation a sign is an operator of its own.
        const TMathMLEquationBinTree* Number = Component->EquationList[0]->Tree->Right.get();
        // For "-0.50" the right side is (minus 0.5{u}) and for "+5" it is (plus 5{u}), so the
        // number is the Left child of the sign. Without a sign the right side is the number
        // itself.
        if (Number->Kind != K::cn)
            Number = Number->Left.get();
        EXPECT_EQ(Number->Kind, K::cn);
        const bool Negative = Case.Written[0] == '-';
        // The number node holds no sign, so a minus is put back before the comparison: "-" and
        // "0.5" give the stored "-0.5". A plus is dropped in the stored form, so nothing is added
        // for it.
        EXPECT_EQ((Negative ? "-" : "") + Number->Text, Case.Stored);
    }
}

TEST_F(ParserTest, ComponentsAndVariables) {
    ASSERT_TRUE(Parse(Doc("def comp c as\n"
                          "  def unit local from unit metre {expo: 3}; enddef;\n"
                          "  var a: local;\n"
                          "  var b: second {init: 1, pub: in, priv: out};\n"
                          "  var c_2: volt {pub: none priv: in};\n"
                          "  var d: ampere {priv: out, pub: out, init: -2.5, init: 3};\n"
                          "  ode(b, t) = -a*b;\n"
                          "enddef;")));
    TCellMLComponent* Component = OnlyComponent();
    ASSERT_NE(Component, nullptr);
    EXPECT_EQ(Component->Name, "c");
    EXPECT_EQ(Component->Model, &Model);
    // Units defined inside a component belong to that component's list and must not turn up among
    // the model's.
    EXPECT_TRUE(Model.UnitsList.Empty());

    ASSERT_EQ(Component->UnitsList.Count(), 1u);
    const TCellMLUnits* Local = Component->UnitsList[0];
    EXPECT_EQ(Local->Name, "local");
    EXPECT_EQ(Local->Component, Component);
    ASSERT_EQ(Local->UnitList.Count(), 1u);
    EXPECT_EQ(Local->UnitList[0]->Exponent, "3");

    struct TVar {
        std::string Name, Units, Init, Pub, Priv;
    };
    // The parameters may come in any order, and a repeated one replaces the earlier value: d ends
    // with "3", not "-2.5". An interface written as none is stored as "none", which keeps it apart
    // from one that was not written and stays empty.
    const std::vector<TVar> Expected = {
        {"a", "local", "", "", ""},
        {"b", "second", "1", "in", "out"},
        {"c_2", "volt", "", "none", "in"},
        {"d", "ampere", "3", "out", "out"},
    };
    ASSERT_EQ(Component->VariableList.Count(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
        SCOPED_TRACE("variable " + Expected[I].Name);
        const TCellMLVariable* Variable = Component->VariableList[I];
        EXPECT_EQ(Variable->Name, Expected[I].Name);
        EXPECT_EQ(Variable->Units, Expected[I].Units);
        EXPECT_EQ(Variable->InitialValue, Expected[I].Init);
        EXPECT_EQ(Variable->PublicInterface, Expected[I].Pub);
        EXPECT_EQ(Variable->PrivateInterface, Expected[I].Priv);
        EXPECT_EQ(Variable->Component, Component);
    }

    ASSERT_EQ(Component->EquationList.Count(), 1u);
    const TMathMLEquation* Equation = Component->EquationList[0];
    EXPECT_EQ(Equation->Component, Component);
    // In a diff node the variable of integration is the Left child and the differentiated one the
    // Right, the reverse of the order in ode(b, t). The minus binds to a alone and not to the
    // product.
    EXPECT_EQ(SExpr(Equation->Tree.get()), "(eqdef (diff t b) (times (minus a) b))");
    EXPECT_EQ(Equation->Tree->FileName, FileName);
    // The file name has to be on the inner nodes too, here on the leaf b, and not just on the
    // root.
    EXPECT_EQ(Equation->Tree->Right->Right->FileName, FileName);
}

TEST_F(ParserTest, Groups) {
    // The components named here are defined nowhere in the text, yet the parse succeeds: the
    // parser stores names and does not look them up.
    ASSERT_TRUE(Parse(Doc("def group as encapsulation for\n"
                          "  comp a incl\n"
                          "    comp b incl\n"
                          "      comp c;\n"
                          "    endcomp;\n"
                          "    comp d;\n"
                          "  endcomp;\n"
                          "  comp f;\n"
                          "enddef;\n"
                          "def group as containment for comp a; enddef;\n"
                          "def group as containment anatomy for comp a; enddef;\n"
                          "def group as encapsulation and containment space for comp a; enddef;\n"
                          "def group as containment space and encapsulation for comp a; enddef;\n"
                          "def group as containment encapsulation for comp a; enddef;\n"
                          "def group as containment for enddef;")));
    struct TGroup {
        bool Encapsulation;
        bool Containment;
        std::string Name;
    };
    // One entry per group, in the order of the text. A word after containment is taken as the
    // group's name, as with anatomy, unless it is a keyword: "containment encapsulation" sets both
    // flags and leaves the name empty, even without an "and" between them. The last group has no
    // references and is still accepted.
    const std::vector<TGroup> Expected = {
        {true, false, ""},     {false, true, ""}, {false, true, "anatomy"}, {true, true, "space"},
        {true, true, "space"}, {true, true, ""},  {false, true, ""},
    };
    ASSERT_EQ(Model.GroupList.Count(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
        SCOPED_TRACE("group " + std::to_string(I));
        const TCellMLGroup* Group = Model.GroupList[I];
        EXPECT_EQ(Group->Encapsulation, Expected[I].Encapsulation);
        EXPECT_EQ(Group->Containment, Expected[I].Containment);
        EXPECT_EQ(Group->Name, Expected[I].Name);
        EXPECT_EQ(Group->Model, &Model);
        // The first group has the two top-level references a and f, the last has none, and those
        // between have one each. References nested under a are not counted here.
        EXPECT_EQ(Group->ComponentRefList.Count(), I == 0                     ? 2u
                                                   : I + 1 == Expected.size() ? 0u
                                                                              : 1u);
    }

    // The tree of references of the first group: a(b(c), d), f.
    const TCellMLGroup* Group = Model.GroupList[0];
    const TCellMLComponentRef* A = Group->ComponentRefList[0];
    const TCellMLComponentRef* F = Group->ComponentRefList[1];
    EXPECT_EQ(A->Name, "a");
    EXPECT_EQ(F->Name, "f");
    // A reference has one kind of parent. At the top level Group is set and ParentRef is null;
    // below another reference it is the other way round, as B shows. Code that needs the group of
    // a nested reference has to climb through ParentRef first.
    EXPECT_EQ(A->Group, Group);
    EXPECT_EQ(A->ParentRef, nullptr);
    EXPECT_TRUE(F->ComponentRefList.Empty());
    ASSERT_EQ(A->ComponentRefList.Count(), 2u);
    const TCellMLComponentRef* B = A->ComponentRefList[0];
    const TCellMLComponentRef* D = A->ComponentRefList[1];
    EXPECT_EQ(B->Name, "b");
    EXPECT_EQ(D->Name, "d");
    EXPECT_EQ(B->ParentRef, A);
    EXPECT_EQ(B->Group, nullptr);
    EXPECT_TRUE(D->ComponentRefList.Empty());
    ASSERT_EQ(B->ComponentRefList.Count(), 1u);
    EXPECT_EQ(B->ComponentRefList[0]->Name, "c");
    EXPECT_EQ(B->ComponentRefList[0]->ParentRef, B);
    EXPECT_TRUE(B->ComponentRefList[0]->ComponentRefList.Empty());
}

TEST_F(ParserTest, Connections) {
    // As with groups, neither the components nor the variables have to exist. A connection without
    // any vars line is accepted as well and gives an empty list.
    ASSERT_TRUE(Parse(Doc("def map between c1 and c2 for\n"
                          "  vars x and y;\n"
                          "  vars p and q;\n"
                          "enddef;\n"
                          "def map between c1 and c3 for enddef;")));
    ASSERT_EQ(Model.ConnectionList.Count(), 2u);
    const TCellMLConnection* First = Model.ConnectionList[0];
    // Both ends are kept as names in the order written, and the first variable of each pair goes
    // with the first component.
    EXPECT_EQ(First->Component1, "c1");
    EXPECT_EQ(First->Component2, "c2");
    EXPECT_EQ(First->Model, &Model);
    ASSERT_EQ(First->MapVariablesList.Count(), 2u);
    EXPECT_EQ(First->MapVariablesList[0]->Variable1, "x");
    EXPECT_EQ(First->MapVariablesList[0]->Variable2, "y");
    EXPECT_EQ(First->MapVariablesList[1]->Variable1, "p");
    EXPECT_EQ(First->MapVariablesList[1]->Variable2, "q");
    EXPECT_EQ(First->MapVariablesList[1]->Connection, First);
    const TCellMLConnection* Second = Model.ConnectionList[1];
    EXPECT_EQ(Second->Component2, "c3");
    EXPECT_TRUE(Second->MapVariablesList.Empty());
}

// Each object's keyword and name stand on different lines, so that the line tells which of the
// two the object took its line from. A token's line is the one of the character behind it,
// hence the blank after each keyword that ends a line.
TEST_F(ParserTest, ObjectsRecordTheirLines) {
    ASSERT_TRUE(Parse("def model m as\n"         // 1
                      "  def unit \n"            // 2
                      "  u from\n"               // 3
                      "    unit \n"              // 4
                      "    metre {expo: 2};\n"   // 5
                      "  enddef;\n"              // 6
                      "  def comp \n"            // 7
                      "  c as\n"                 // 8
                      "    var \n"               // 9
                      "    x: u;\n"              // 10
                      "    x \n"                 // 11
                      "    = y + 1{u};\n"        // 12
                      "    ode(y, t) = sel\n"    // 13
                      "      case \n"            // 14
                      "      y > 0{u}: y;\n"     // 15
                      "      otherwise \n"       // 16
                      "      : 0{u};\n"          // 17
                      "    endsel;\n"            // 18
                      "  enddef;\n"              // 19
                      "  def group \n"           // 20
                      "  as encapsulation for\n" // 21
                      "    comp \n"              // 22
                      "    c incl\n"             // 23
                      "      comp d;\n"          // 24
                      "    endcomp;\n"           // 25
                      "  enddef;\n"              // 26
                      "  def map \n"             // 27
                      "  between c and d for\n"  // 28
                      "    vars \n"              // 29
                      "    x and z;\n"           // 30
                      "  enddef;\n"              // 31
                      "enddef;\n"));             // 32
    // Fatal checks on the counts, because everything below reaches into the lists by index.
    ASSERT_EQ(Model.UnitsList.Count(), 1u);
    ASSERT_EQ(Model.ComponentList.Count(), 1u);
    ASSERT_EQ(Model.ComponentList[0]->EquationList.Count(), 2u);
    ASSERT_EQ(Model.GroupList.Count(), 1u);
    ASSERT_EQ(Model.ConnectionList.Count(), 1u);
    const TCellMLUnits* Units = Model.UnitsList[0];
    EXPECT_EQ(Units->LineNb, 3);
    EXPECT_EQ(Units->UnitList[0]->LineNb, 5);
    const TCellMLComponent* Component = Model.ComponentList[0];
    EXPECT_EQ(Component->LineNb, 7);
    EXPECT_EQ(Component->VariableList[0]->LineNb, 10);

    const TMathMLEquation* Algebraic = Component->EquationList[0];
    // An equation and its root take the line of the "=", while the left side keeps the line of its
    // own token, 11.
    EXPECT_EQ(Algebraic->LineNb, 12);
    EXPECT_EQ(Algebraic->Tree->LineNb, 12);
    EXPECT_EQ(Algebraic->Tree->Left->LineNb, 11);
    EXPECT_EQ(Algebraic->Tree->Right->Right->LineNb, 12);

    const TMathMLEquation* Ode = Component->EquationList[1];
    EXPECT_EQ(Ode->LineNb, 13);
    EXPECT_EQ(Ode->Tree->Left->LineNb, 13);
    // Fatal, since the lines below follow the children without testing them for null.
    ASSERT_EQ(SExpr(Ode->Tree.get()),
              "(eqdef (diff t y) (piecewise (piece y (gt y 0{u})) (otherwise 0{u})))");
    const TMathMLEquationBinTree* Piecewise = Ode->Tree->Right.get();
    // A piece and an otherwise node take the line of their keywords, 14 and 16. The condition,
    // which is the Right child of the piece, has the line of its own comparison, 15.
    EXPECT_EQ(Piecewise->Left->LineNb, 14);
    EXPECT_EQ(Piecewise->Left->Right->LineNb, 15);
    EXPECT_EQ(Piecewise->Right->LineNb, 16);

    const TCellMLGroup* Group = Model.GroupList[0];
    EXPECT_EQ(Group->LineNb, 20);
    EXPECT_EQ(Group->ComponentRefList[0]->LineNb, 23);
    EXPECT_EQ(Group->ComponentRefList[0]->ComponentRefList[0]->LineNb, 24);
    const TCellMLConnection* Connection = Model.ConnectionList[0];
    EXPECT_EQ(Connection->LineNb, 27);
    EXPECT_EQ(Connection->MapVariablesList[0]->LineNb, 29);
}

TEST_F(ParserTest, ErrorInTheThirdComponentKeepsWhatCameBefore) {
    EXPECT_FALSE(Parse(Doc("def unit u1 from unit metre; enddef;\n"
                           "def unit u2 as base unit enddef;\n"
                           "def comp c1 as var a: u1; enddef;\n"
                           "def comp c2 as var b: u1; b = 1{u1}; enddef;\n"
                           "def comp c3 as var c: u1; c = ; enddef;\n"
                           "def group as encapsulation for comp c1; enddef;\n"
                           "def map between c1 and c2 for vars a and b; enddef;")));
    ASSERT_EQ(CommonModule().Msgs().size(), 1u);
    EXPECT_EQ(CommonModule().Msgs()[0].LineNb, 6);

    ASSERT_EQ(Model.UnitsList.Count(), 2u);
    EXPECT_EQ(Model.UnitsList[0]->Name, "u1");
    EXPECT_EQ(Model.UnitsList[1]->Name, "u2");
    // The third component is dropped as a whole, with the variable it had already read. The group
    // and the connection after it are missing because reading stops at the error; nothing is
    // skipped to find a point to go on from.
    ASSERT_EQ(Model.ComponentList.Count(), 2u);
    EXPECT_EQ(Model.ComponentList[0]->Name, "c1");
    EXPECT_EQ(Model.ComponentList[1]->Name, "c2");
    ASSERT_EQ(Model.ComponentList[1]->EquationList.Count(), 1u);
    EXPECT_EQ(SExpr(Model.ComponentList[1]->EquationList[0]->Tree.get()), "(eqdef b 1{u1})");
    EXPECT_TRUE(Model.GroupList.Empty());
    EXPECT_TRUE(Model.ConnectionList.Empty());
}

// An object may join the model only when it has been read completely. In each text the error comes
// after part of an object was read, so one that was added too early would raise a count.
TEST_F(ParserTest, HalfReadObjectsNeverReachTheModel) {
    struct TCase {
        std::string Body;
        size_t Units, Components, Groups, Connections;
    };
    // The first five bodies hold a single definition that fails, so all counts are 0. In the last
    // one u and c are complete before d fails and have to stay: one units definition and one
    // component.
    const std::vector<TCase> Cases = {
        {"def unit u from unit metre; unit ; enddef;", 0, 0, 0, 0},
        {"def comp c as var x: u; x = a + ; enddef;", 0, 0, 0, 0},
        {"def group as encapsulation for comp a; comp b incl comp c; enddef;", 0, 0, 0, 0},
        {"def map between a and b for vars x and y; vars z; enddef;", 0, 0, 0, 0},
        {"def unit u from unit v {pref: -milli}; enddef;", 0, 0, 0, 0},
        {"def unit u from enddef; def comp c as enddef; def comp d as var ; enddef;", 1, 1, 0, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE("text: " + Case.Body);
        TCellMLModel CaseModel(FileName);
        // The engine reads the text in place: keep it alive until the parse is over.
        const std::string Text = Doc(Case.Body);
        TCellMLASCIIToCellMLAPIEngine Engine(FileName, Text, &CaseModel);
        Engine.Execute();
        EXPECT_TRUE(Engine.ErrorFound);
        EXPECT_EQ(CaseModel.UnitsList.Count(), Case.Units);
        EXPECT_EQ(CaseModel.ComponentList.Count(), Case.Components);
        EXPECT_EQ(CaseModel.GroupList.Count(), Case.Groups);
        EXPECT_EQ(CaseModel.ConnectionList.Count(), Case.Connections);
    }
}

// ---------------------------------------------------------------------------------------------
// Equation mode

TEST_F(ParserTest, EquationShapes) {
    struct TCase {
        std::string Text;
        std::string Tree;
    };
    // From loose to tight the operators rank: or, and, xor, then == and <>, then the other
    // comparisons, then sums, products and signs. Operators of one rank group to the left, so
    // a-b-c is (a-b)-c. The optional argument of root and log becomes the first child, wrapped in
    // degree or logbase, although it is written second. Pieces are folded in pairs: with a third
    // one, the node of the first two becomes the Left of a new piecewise, and an otherwise part is
    // added in the same way.
    const std::vector<TCase> Cases = {
        // Precedence and associativity.
        {"x = a or b and c xor d;", "(eqdef x (or a (and b (xor c d))))"},
        {"x = a xor b and c or d;", "(eqdef x (or (and (xor a b) c) d))"},
        {"x = a or b or c;", "(eqdef x (or (or a b) c))"},
        {"x = a < b == c < d;", "(eqdef x (eq (lt a b) (lt c d)))"},
        {"x = a == b <> c;", "(eqdef x (neq (eq a b) c))"},
        {"x = a <= b + c;", "(eqdef x (leq a (plus b c)))"},
        {"x = a > b >= c;", "(eqdef x (geq (gt a b) c))"},
        {"x = a == b and c <> d;", "(eqdef x (and (eq a b) (neq c d)))"},
        {"x = -a*b;", "(eqdef x (times (minus a) b))"},
        {"x = +a;", "(eqdef x (plus a))"},
        {"x = a-b-c;", "(eqdef x (minus (minus a b) c))"},
        {"x = a/b*c;", "(eqdef x (times (divide a b) c))"},
        {"x = a+b*c;", "(eqdef x (plus a (times b c)))"},
        {"x = (a+b)*c;", "(eqdef x (times (plus a b) c))"},
        {"x = a - -b;", "(eqdef x (minus a (minus b)))"},
        {"x = a * -b;", "(eqdef x (times a (minus b)))"},
        {"x = -(a+b);", "(eqdef x (minus (plus a b)))"},
        {"x = -2{mV};", "(eqdef x (minus 2{mV}))"},
        {"x = -sin(a);", "(eqdef x (minus (sin a)))"},
        {"x = not(a and b) or c;", "(eqdef x (or (not (and a b)) c))"},
        // Functions.
        {"x = sqr(a);", "(eqdef x (power a 2{dimensionless}))"},
        {"x = pow(a, 3{second});", "(eqdef x (power a 3{second}))"},
        {"x = sqrt(a);", "(eqdef x (root a))"},
        {"x = root(y, 3{dimensionless});", "(eqdef x (root (degree 3{dimensionless}) y))"},
        {"x = log(a);", "(eqdef x (log a))"},
        {"x = log(a, 2{dimensionless});", "(eqdef x (log (logbase 2{dimensionless}) a))"},
        {"x = ln(a)+exp(b);", "(eqdef x (plus (ln a) (exp b)))"},
        {"x = abs(a)*floor(b)*ceil(c)*fact(n);",
         "(eqdef x (times (times (times (abs a) (floor b)) (ceiling c)) (factorial n)))"},
        {"x = tan(a)/acoth(b);", "(eqdef x (divide (tan a) (arccoth b)))"},
        {"x = asinh(a+b);", "(eqdef x (arcsinh (plus a b)))"},
        // Leaves.
        {"x = true or false;", "(eqdef x (or true false))"},
        {"x = pi*e;", "(eqdef x (times pi exponentiale))"},
        {"x = 1.50e+03{u};", "(eqdef x 1.5e+03{u})"},
        {"x = 5.0{u};", "(eqdef x 5{u})"},
        // Derivatives.
        {"ode(V, t) = a;", "(eqdef (diff t V) a)"},
        {"x = ode(V, t)*2{u};", "(eqdef x (times (diff t V) 2{u}))"},
        // Piecewise definitions.
        {"x = sel case a > b: c; endsel;", "(eqdef x (piecewise (piece c (gt a b))))"},
        {"x = sel case a: b; case c: d; endsel;", "(eqdef x (piecewise (piece b a) (piece d c)))"},
        {"x = sel case a: b; otherwise: c; endsel;",
         "(eqdef x (piecewise (piece b a) (otherwise c)))"},
        {"x = sel case a: b; case c: d; case f: g; otherwise: h; endsel;",
         "(eqdef x (piecewise (piecewise (piecewise (piece b a) (piece d c)) (piece g f)) "
         "(otherwise h)))"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE("text: " + Case.Text);
        // Starts as true, so the check fails if ParseEquation does not write the flag.
        bool ErrorFound = true;
        const TMathMLTree Tree = ParseEquation(Case.Text, &ErrorFound);
        EXPECT_FALSE(ErrorFound);
        EXPECT_EQ(SExpr(Tree.get()), Case.Tree);
    }
}

// sqr has no node kind of its own. It yields the same nodes as pow with a written
// 2{dimensionless}, down to the text "pow", so code that reads the tree cannot tell which of the
// two was written.
TEST_F(ParserTest, SquareAndPowerNodes) {
    const TMathMLTree Sqr = ParseEquation("x = sqr(a);");
    const TMathMLTree Pow = ParseEquation("x = pow(a, 2{dimensionless});");
    ASSERT_TRUE(Sqr && Pow);
    // Raw pointers to nodes that Sqr and Pow own; both trees outlive the loop.
    for (const TMathMLEquationBinTree* Power : {Sqr->Right.get(), Pow->Right.get()}) {
        ASSERT_EQ(Power->Kind, K::power);
        EXPECT_EQ(Power->Text, "pow");
        ASSERT_NE(Power->Right, nullptr);
        EXPECT_EQ(Power->Right->Kind, K::cn);
        EXPECT_EQ(Power->Right->Text, "2");
        EXPECT_EQ(Power->Right->Units, "dimensionless");
    }
    // A single piece is wrapped in a piecewise node without Right.
    const TMathMLTree Piecewise = ParseEquation("x = sel case a: b; endsel;");
    ASSERT_TRUE(Piecewise);
    ASSERT_EQ(Piecewise->Right->Kind, K::piecewise);
    // The missing Right is what marks a lone piece. Code that walks a piecewise node has to allow
    // for null there.
    EXPECT_EQ(Piecewise->Right->Right, nullptr);
    EXPECT_EQ(Piecewise->Right->Left->Kind, K::piece);
}

TEST_F(ParserTest, EquationModeIsSilentAndYieldsNullAfterAnError) {
    const int Deep = TCellMLASCIIToCellMLAPIEngine::MaxNesting + 1;
    // Includes texts that lack just the final semicolon, "x = a" and the sel without one after
    // endsel: a tree that was already built must not be handed out when the end of the equation is
    // missing. The last entry shows that the nesting limit holds in this mode too.
    const std::vector<std::string> Texts = {
        "",
        "x",
        "x = 1;",
        "x = --a;",
        "x = not a;",
        "x = 1e400{u};",
        "x = a",
        "x = sel endsel;",
        "x = sel case a: b; endsel",
        "ode(x) = a;",
        "x = \"abc\";",
        "x = " + Repeat("(", Deep) + "a" + Repeat(")", Deep) + ";",
    };
    // Stands for a message from elsewhere, with an empty file name and no position. It must
    // neither be removed when the engine starts nor be joined by a message about the error.
    CommonModule().AddMsg(TMsgKind::Warning, "", false, "kept", -1, -1);
    for (const auto& Text : Texts) {
        // Cuts the trace to 40 characters, since the deeply nested text would flood the output.
        SCOPED_TRACE("text: " + Text.substr(0, 40));
        // The tree starts out filled, so that the null below proves that the engine cleared it;
        // with an empty tree at the start, an engine that left it untouched would pass as well.
        TMathMLTree Tree = std::make_unique<TMathMLEquationBinTree>("", "stale");
        TCellMLASCIIToCellMLAPIEngine Engine(std::string(Text), &Tree);
        Engine.Execute();
        EXPECT_TRUE(Engine.ErrorFound);
        EXPECT_EQ(Tree, nullptr);
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        EXPECT_EQ(CommonModule().Msgs()[0].Text, "kept");
    }
}

} // namespace
