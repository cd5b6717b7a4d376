// Reading and writing CellML XML files.

#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLAPIToCellMLFileEngine.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "XmlWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using K = TMathMLNodeKind;

// Opens in binary mode, so line ends and NUL bytes come back exactly as they are on disk. A file
// that cannot be opened gives an empty string rather than a failure, so a caller comparing
// contents sees a mismatch and not an exception.
std::string ReadFile(const fs::path& Name) {
    std::ifstream Stream(Name, std::ios::binary);
    std::ostringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
}

// A tree as an S-expression: (kind left right), leaves as their text.
std::string Show(const TMathMLEquationBinTree* Node) {
    // Reached for an equation without a tree, and for a missing left child next to a present right
    // one. It keeps the right child from sliding into the left position in the text.
    if (!Node)
        return "null";
    // The units are shown in braces even when empty, so a number read without units appears as 2{}
    // and cannot be mistaken for one whose units were found.
    if (Node->Kind == K::cn)
        return Node->Text + "{" + Node->Units + "}";
    if (Node->Kind == K::ci)
        return Node->Text;
    // The equality that defines an equation and an equality used as a comparison are two different
    // kinds. Naming eqdef by hand keeps them apart in the text, as in (eqdef x (eq a b)).
    std::string Name = Node->Kind == K::eqdef ? "eqdef" : std::string(MathMLName(Node->Kind));
    std::string Out = "(" + Name;
    // A node without children stays a bare (true) or (pi). As soon as one child exists the left
    // one is printed, so a node with a right child alone would show as (kind null right), while a
    // unary one shows as (minus a).
    if (Node->Left || Node->Right)
        Out += " " + Show(Node->Left.get());
    if (Node->Right)
        Out += " " + Show(Node->Right.get());
    return Out + ")";
}

// Gives each test an empty folder of its own and an empty message list, then offers helpers that
// go from XML text to a model, or straight to the text of one equation's tree. Read writes the
// document to the folder and runs the reader on it; Equation wraps MathML in a component, calls
// Read and passes the result to Show.
class Xml : public ::testing::Test {
  protected:
    void SetUp() override {
        // The object behind CommonModule() outlives a single test. Messages or settings left by an
        // earlier test would spoil the exact message counts checked below, so they are reset
        // before anything is read.
        CommonModule().ClearMsgs();
        CommonModule().MsgsEnabled = true;
        CommonModule().HomeFolder.clear();
        // The running test's name is part of the folder's name, so different tests of this fixture
        // do not share files even when they run in separate processes at the same time.
        Dir = fs::temp_directory_path() /
              (std::string("zym-xml-test-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left. remove_all accepts a path that
        // does not exist, so the first run passes here too. One test counts the entries of this
        // folder, so it has to start empty.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override {
        // Read-only files must not keep the folder from being removed.
        for (const auto& Entry : fs::recursive_directory_iterator(Dir))
            fs::permissions(Entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(Dir);
    }

    // The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
    // closed before its path is returned and a reader can open it at once. Binary mode and
    // std::string output keep carriage returns and NUL bytes. A second call with the same name
    // replaces the earlier content, which the loops over broken and encoded files use.
    std::string WriteFixture(const std::string& Name, const std::string& Text) {
        const fs::path Path = Dir / Name;
        std::ofstream(Path, std::ios::binary) << Text;
        return Path.string();
    }

    // Reads a CellML document made of the given model content.
    std::unique_ptr<TCellMLModel> Read(const std::string& Content, bool& Failed,
                                       bool Report = true) {
        const std::string FileName =
            WriteFixture("model.cellml", "<?xml version=\"1.0\"?>\n<model name=\"m\" "
                                         "xmlns=\"http://www.cellml.org/cellml/1.0#\" "
                                         "xmlns:cellml=\"http://www.cellml.org/cellml/1.0#\">" +
                                             Content + "</model>\n");
        auto Model = std::make_unique<TCellMLModel>(FileName);
        // The reader fills the model through a plain pointer, while ownership stays with the
        // unique_ptr that is returned. Report set to false asks for the error flag without
        // messages.
        TCellMLFileToCellMLAPIEngine Reader(FileName, Report, Model.get());
        Reader.Execute();
        // The model is returned after a failed reading too, and may then hold just part of the
        // document. A caller has to look at Failed before it indexes the model's lists.
        Failed = Reader.ErrorFound;
        return Model;
    }

    // The first equation of a component whose math holds the given MathML.
    std::string Equation(const std::string& MathML) {
        // Failed starts as false and is overwritten by Read. The result is plain text for success,
        // for no equation and for failure alike, so that a table of cases can compare it with a
        // single expectation.
        bool Failed = false;
        auto Model =
            Read("<component name=\"c\"><math xmlns=\"http://www.w3.org/1998/Math/MathML\">" +
                     MathML + "</math></component>",
                 Failed);
        // Returning the last message as the result makes a failed case print the reader's reason
        // in the comparison. back() needs at least one message, which is why Read is called here
        // with its default of reporting errors.
        if (Failed)
            return "error: " + CommonModule().Msgs().back().Text;
        // The reference points into the model, which is destroyed on return. Show builds a
        // separate string before that happens.
        const auto& Equations = Model->ComponentList[0]->EquationList;
        return Equations.Empty() ? "none" : Show(Equations[0]->Tree.get());
    }

    // Set by SetUp and deleted with its contents by TearDown. Files a test writes belong under it,
    // otherwise they would outlive the test.
    fs::path Dir;
};

// Fixes the tree shapes that the rest of the program gets from MathML. Operands beyond two fold to
// the right, so a+b+c is (plus a (plus b c)), whereas pieces chain to the left, so two pieces and
// an otherwise give a piecewise inside a piecewise. The bvar leaves no node of its own, its
// variable being the left child of diff, while degree stays as a node.
TEST_F(Xml, ReadsEquationsIntoTheirTreeShapes) {
    const struct {
        // Spaces around a name are dropped, and a comment between operands does not count as one.
        // Units are taken from the cellml:units attribute: the case with a plain units attribute
        // reads as 2{}. Numbers are normalised, 1.50 becoming 1.5, and an e-notation number has
        // its two parts joined, 1.5 and -3 becoming 1.5e-3.
        const char* MathML;
        // The text expected from Show, or "none" if the math holds no equation. A reading that
        // fails gives "error: " and the message, which matches none of these cases.
        const char* Tree;
    } Cases[] = {
        {"<apply><eq/><ci> x </ci><apply><plus/><ci>a</ci><ci>b</ci><ci>c</ci></apply></apply>",
         "(eqdef x (plus a (plus b c)))"},
        {"<apply><eq/><ci>x</ci><apply><plus/><ci>a</ci></apply></apply>", "(eqdef x (plus a))"},
        {"<apply><eq/><ci>x</ci><apply><minus/><ci>a</ci><!-- a comment "
         "--><ci>b</ci></apply></apply>",
         "(eqdef x (minus a b))"},
        {"<apply><eq/><ci>x</ci><apply><eq/><ci>a</ci><ci>b</ci></apply></apply>",
         "(eqdef x (eq a b))"},
        {"<apply><eq/><apply><diff/><bvar><ci>t</ci></bvar><ci>V</ci></apply><cn "
         "cellml:units=\"mV\">"
         "1.50</cn></apply>",
         "(eqdef (diff t V) 1.5{mV})"},
        {"<apply><eq/><ci>x</ci><cn units=\"mV\">2</cn></apply>", "(eqdef x 2{})"},
        {"<apply><eq/><ci>x</ci><cn cellml:units=\"mV\" "
         "type=\"e-notation\">1.5<sep/>-3</cn></apply>",
         "(eqdef x 1.5e-3{mV})"},
        {"<apply><eq/><ci>x</ci><cn cellml:units=\"mV\" type=\"real\">2.50</cn></apply>",
         "(eqdef x 2.5{mV})"},
        {"<apply><eq/><ci>x</ci><cn cellml:units=\"mV\" type=\"integer\" "
         "base=\"10\">7</cn></apply>",
         "(eqdef x 7{mV})"},
        {"<apply><eq/><ci>x</ci><apply><root/><degree><cn "
         "cellml:units=\"d\">3</cn></degree><ci>y</ci>"
         "</apply></apply>",
         "(eqdef x (root (degree 3{d}) y))"},
        {"<apply><eq/><ci>x</ci><apply><log/><ci>y</ci></apply></apply>", "(eqdef x (log y))"},
        {"<apply><eq/><ci>x</ci><piecewise><piece><ci>a</ci><apply><lt/><ci>t</ci><ci>b</ci></"
         "apply>"
         "</piece></piecewise></apply>",
         "(eqdef x (piecewise (piece a (lt t b))))"},
        {"<apply><eq/><ci>x</ci><piecewise><piece><ci>a</ci><true/></piece><piece><ci>b</ci><false/"
         ">"
         "</piece><otherwise><pi/></otherwise></piecewise></apply>",
         "(eqdef x (piecewise (piecewise (piece a (true)) (piece b (false))) (otherwise (pi))))"},
        // A piecewise inside an expression is accepted at the top of an equation.
        {"<apply><eq/><ci>x</ci><apply><times/><ci>k</ci><piecewise><otherwise><ci>a</ci></"
         "otherwise>"
         "</piecewise></apply></apply>",
         "(eqdef x (times k (piecewise (otherwise a))))"},
        {"<!-- only a comment -->", "none"},
    };
    // The MathML is added to the failure text because the trees of several cases look alike, and
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    for (const auto& Case : Cases)
        EXPECT_EQ(Equation(Case.MathML), Case.Tree) << Case.MathML;
}

// Covers content that is well-formed XML but that the reader refuses: unknown attribute values,
// reactions, nested piecewise statements, unknown elements and numbers it does not take. The
// reading must end at the first problem with a single error, not a trail of errors caused by it.
TEST_F(Xml, ReadingStopsWithOneMessageOnWhatItCannotHold) {
    // Shared opening of the cases that need an equation. It leaves the math and component elements
    // open, so each case that uses it has to close both, or the XML parser would complain before
    // the tested rule is reached.
    const std::string Math =
        "<component name=\"c\"><math xmlns=\"http://www.w3.org/1998/Math/MathML\">";
    const struct {
        std::string Content;
        // The value quoted for an unknown element is its trimmed text: " a b " inside mi is
        // reported as 'a b', and the empty rem gives ''. A number must be a plain literal, so
        // neither 1+1 nor NaN is accepted, although the C library's strtod would read NaN.
        std::string Message;
    } Cases[] = {
        {"<units name=\"u\" base_units=\"maybe\"/>",
         "the 'base_units' attribute must have a value equal to 'yes' or 'no'."},
        {"<component name=\"c\"><reaction/></component>",
         "this model appears to contain reactions, a feature that is not currently supported by "
         "ZYM."},
        {"<group><relationship_ref relationship=\"friendship\"/></group>",
         "the 'relationship' attribute must have a value equal to 'encapsulation' or "
         "'containment'."},
        {"<group><relationship_ref relationship=\"encapsulation\" name=\"n\"/></group>",
         "a group of 'encapsulation' type cannot have a name."},
        {Math + "<apply><eq/><ci>x</ci><piecewise><piece><apply><plus/"
                "><piecewise><otherwise><ci>a</ci>"
                "</otherwise></piecewise><ci>b</ci></apply><true/></piece></piecewise></apply></"
                "math></component>",
         "nested piecewise statements are not allowed."},
        {Math + "<apply><eq/><ci>x</ci><apply><rem/><ci> a "
                "</ci><ci>b</ci></apply></apply></math></component>",
         "the 'rem' element, which value is '', is not recognised."},
        {Math + "<apply><eq/><ci>x</ci><mi> a b </mi></apply></math></component>",
         "the 'mi' element, which value is 'a b', is not recognised."},
        {"<component name=\"c\"><variable name=\"v\" units=\"u\" "
         "initial_value=\"abc\"/></component>",
         "'abc' is not a valid floating point value"},
        {"<units name=\"u\"><unit units=\"second\" exponent=\"1+1\"/></units>",
         "'1+1' is not a valid floating point value"},
        {Math + "<apply><eq/><ci>x</ci><cn cellml:units=\"u\">NaN</cn></apply></math></component>",
         "'NaN' is not a valid floating point value"},
        {Math +
             "<apply><eq/><ci>x</ci><cn cellml:units=\"u\" type=\"rational\">1<sep/>2</cn></apply>"
             "</math></component>",
         "the 'cn' element of type 'rational' is not supported."},
        {Math + "<apply><eq/><ci>x</ci><cn cellml:units=\"u\" type=\"integer\" "
                "base=\"16\">FF</cn></apply>"
                "</math></component>",
         "the 'cn' element in base 16 is not supported."},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Content);
        // A case must be judged by its own messages. Without this, the second case would find two
        // messages and fail the count below.
        CommonModule().ClearMsgs();
        bool Failed = false;
        Read(Case.Content, Failed);
        EXPECT_TRUE(Failed);
        // ASSERT is needed because the next line indexes the list. On a wrong count it leaves the
        // whole test, so the cases after it are not run; SCOPED_TRACE tells which case stopped it.
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        const TMessage& Msg = CommonModule().Msgs()[0];
        EXPECT_EQ(Msg.Text, Case.Message);
        EXPECT_EQ(Msg.Kind, TMsgKind::Error);
        // Errors in the content carry -1 for line and column, in contrast to the XML parser's
        // errors, which have a real position. When a content error knows its line, the line is
        // part of the text instead.
        EXPECT_EQ(Msg.LineNb, -1);
        EXPECT_EQ(Msg.ColNb, -1);
    }
}

// Checks operand counts and the placing of qualifiers and pieces. The message must name the
// element at fault and its own line, not the line of the enclosing apply, so several cases put the
// apply tag and its operator on different lines.
TEST_F(Xml, OperatorsWithTheWrongNumberOfOperandsStopTheReading) {
    // The equation's MathML is laid out one element a line, from line 2 of the file: the
    // operator whose count is wrong is on the line given by the message.
    const struct {
        std::vector<std::string> Lines;
        // The wording depends on the count and on the qualifiers present: "none was given", "1 was
        // given", "3 were given", and "besides its 'degree' element" once a degree has been seen.
        // Changing the way the reader builds these sentences means changing this table.
        std::string Message;
    } Cases[] = {
        {{"<apply><eq/><ci>y</ci>", "<apply><times/></apply></apply>"},
         "the 'times' element on line 3 takes at least one operand, but none was given."},
        {{"<apply><eq/><ci>y</ci>", "<apply><and/></apply></apply>"},
         "the 'and' element on line 3 takes at least one operand, but none was given."},
        {{"<apply>", "<eq/>", "</apply>"},
         "the 'eq' element on line 3 takes two operands, but none was given."},
        {{"<apply><eq/><ci>y</ci></apply>"},
         "the 'eq' element on line 2 takes two operands, but 1 was given."},
        {{"<apply><eq/><ci>y</ci><ci>a</ci><ci>b</ci></apply>"},
         "the 'eq' element on line 2 takes two operands, but 3 were given."},
        {{"<apply><eq/><ci>y</ci><apply>", "<lt/><ci>a</ci><ci>b</ci><ci>c</ci></apply></apply>"},
         "the 'lt' element on line 3 takes two operands, but 3 were given."},
        {{"<apply><eq/><ci>y</ci>", "<apply><exp/></apply></apply>"},
         "the 'exp' element on line 3 takes one argument, but none was given."},
        {{"<apply><eq/><ci>y</ci>", "<apply><power/><ci>x</ci></apply></apply>"},
         "the 'power' element on line 3 takes two operands, but 1 was given."},
        {{"<apply><eq/><ci>y</ci>",
          "<apply><divide/><ci>a</ci><ci>b</ci><ci>c</ci></apply></apply>"},
         "the 'divide' element on line 3 takes two operands, but 3 were given."},
        {{"<apply><eq/><ci>y</ci><apply>", "",
          "<sin/><ci>a</ci><ci>b</ci><ci>c</ci></apply></apply>"},
         "the 'sin' element on line 4 takes one argument, but 3 were given."},
        {{"<apply><eq/><ci>y</ci>", "<apply><not/><true/><false/></apply></apply>"},
         "the 'not' element on line 3 takes one argument, but 2 were given."},
        {{"<apply><eq/><ci>y</ci>", "<apply><minus/></apply></apply>"},
         "the 'minus' element on line 3 takes one or two operands, but none was given."},
        {{"<apply><eq/><ci>y</ci>",
          "<apply><minus/><ci>a</ci><ci>b</ci><ci>c</ci></apply></apply>"},
         "the 'minus' element on line 3 takes one or two operands, but 3 were given."},
        {{"<apply><eq/><ci>y</ci>",
          "<apply><root/><degree><cn cellml:units=\"d\">3</cn></degree></apply></apply>"},
         "the 'root' element on line 3 takes one argument besides its 'degree' element, but none "
         "was given."},
        {{"<apply><eq/><ci>y</ci>", "<apply><root/><ci>a</ci><ci>b</ci></apply></apply>"},
         "the 'root' element on line 3 takes one argument, but 2 were given."},
        {{"<apply><eq/><ci>y</ci>", "<apply><log/><logbase><cn cellml:units=\"d\">2</cn></logbase>",
          "<ci>a</ci><ci>b</ci></apply></apply>"},
         "the 'log' element on line 3 takes one argument besides its 'logbase' element, but 2 were "
         "given."},
        {{"<apply><eq/><ci>y</ci>", "<apply><log/><ci>a</ci>",
          "<logbase><cn cellml:units=\"d\">2</cn></logbase>"
          "</apply></apply>"},
         "the 'logbase' element on line 4 must come right after the 'log' element on line 3."},
        {{"<apply><eq/><ci>y</ci>", "<apply><root/><degree/><ci>a</ci></apply></apply>"},
         "the 'degree' element on line 3 takes one value, but none was given."},
        {{"<apply><eq/><apply><diff/><ci>t</ci><ci>V</ci></apply>",
          "<cn cellml:units=\"d\">1</cn></apply>"},
         "the 'diff' element on line 2 must be followed by a 'bvar' element."},
        {{"<apply><eq/><apply><diff/><bvar><ci>t</ci></bvar><ci>V</ci><ci>W</ci></apply>",
          "<cn cellml:units=\"d\">1</cn></apply>"},
         "the 'diff' element on line 2 takes one argument besides its 'bvar' element, but 2 were "
         "given."},
        {{"<apply><eq/><apply><diff/><bvar/><ci>V</ci></apply><cn "
          "cellml:units=\"d\">1</cn></apply>"},
         "the 'bvar' element on line 2 is empty, where a variable is expected."},
        // An operator where an operand is expected, the operator written twice among them.
        {{"<apply><eq/><ci>y</ci>", "<apply><plus/>",
          "<plus/><ci>a</ci><ci>b</ci></apply></apply>"},
         "the 'plus' element on line 4 is an operator, where an operand is expected."},
        {{"<apply><eq/><ci>y</ci>", "<exp/></apply>"},
         "the 'exp' element on line 3 is an operator, where an operand is expected."},
        {{"<eq/>"}, "the 'eq' element on line 2 is an operator, where an operand is expected."},
        // An apply that does not start with an operator.
        {{"<apply><eq/><ci>y</ci>", "<apply/></apply>"},
         "the 'apply' element on line 3 is empty, where an operator and its operands are "
         "expected."},
        {{"<apply><eq/><ci>y</ci>", "<apply><ci>f</ci><ci>x</ci></apply></apply>"},
         "the 'apply' element on line 3 starts with a 'ci' element, where an operator is "
         "expected."},
        {{"<apply><eq/><ci>y</ci>", "<apply><pi/></apply></apply>"},
         "the 'apply' element on line 3 starts with a 'pi' element, where an operator is "
         "expected."},
        // Qualifiers and pieces out of their place, pieces with the wrong number of parts.
        {{"<apply><eq/><ci>y</ci>", "<degree><cn cellml:units=\"d\">2</cn></degree></apply>"},
         "the 'degree' element on line 3 is out of place: it can only qualify a 'root' element."},
        {{"<apply><eq/><ci>y</ci>", "<bvar><ci>t</ci></bvar></apply>"},
         "the 'bvar' element on line 3 is out of place: it can only qualify a 'diff' element."},
        {{"<apply><eq/><ci>y</ci>", "<otherwise><ci>a</ci></otherwise></apply>"},
         "the 'otherwise' element on line 3 is out of place: it can only be part of a 'piecewise' "
         "element."},
        {{"<apply><eq/><ci>y</ci><piecewise>", "<piece><ci>a</ci></piece></piecewise></apply>"},
         "the 'piece' element on line 3 takes a value and a condition, but 1 was given."},
        {{"<apply><eq/><ci>y</ci><piecewise>",
          "<otherwise><ci>a</ci><ci>b</ci></otherwise></piecewise></apply>"},
         "the 'otherwise' element on line 3 takes a value, but 2 were given."},
        {{"<apply><eq/><ci>y</ci>", "<piecewise/></apply>"},
         "the 'piecewise' element on line 3 takes at least one 'piece' or 'otherwise' element, but "
         "none was given."},
        {{"<apply><eq/><ci>y</ci><piecewise>", "<ci>a</ci></piecewise></apply>"},
         "the 'ci' element on line 3 is out of place: a 'piecewise' element holds 'piece' and "
         "'otherwise' elements "
         "only."},
        {{"<apply><eq/><ci>y</ci><piecewise>", "<otherwise><ci>a</ci></otherwise>",
          "<piece><ci>b</ci><true/></piece></piecewise></apply>"},
         "the 'otherwise' element on line 3 must be the last element of its 'piecewise' element."},
    };
    for (const auto& Case : Cases) {
        std::string MathML;
        for (const std::string& Line : Case.Lines)
            MathML += "\n" + Line;
        SCOPED_TRACE(MathML);
        CommonModule().ClearMsgs();
        bool Failed = false;
        // The document's first line is the XML declaration, the model starts line 2.
        Read("<component name=\"c\"><math xmlns=\"http://www.w3.org/1998/Math/MathML\">" +
                 MathML.substr(1) + "</math></component>",
             Failed);
        EXPECT_TRUE(Failed);
        // Stops the test before the list is indexed. It also requires that a wrong count raises no
        // follow-up error from the elements around it.
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        EXPECT_EQ(CommonModule().Msgs()[0].Text, Case.Message);
        EXPECT_EQ(CommonModule().Msgs()[0].Kind, TMsgKind::Error);
    }
}

// The counterpart of the test on wrong counts: the checks must not refuse valid input or change
// its tree. With one operand, times, or and xor vanish, so an or around an xor around true reads
// as just (true). Four factors fold to the right as (times a (times b (times c d))).
TEST_F(Xml, OperatorsWithTheRightNumberOfOperandsReadAsBefore) {
    const struct {
        const char* MathML;
        const char* Tree;
    } Cases[] = {
        // One operand of an n-ary operator: no node of its own, but for the unary plus.
        {"<apply><eq/><ci>y</ci><apply><times/><ci>x</ci></apply></apply>", "(eqdef y x)"},
        {"<apply><eq/><ci>y</ci><apply><or/><apply><xor/><true/></apply></apply></apply>",
         "(eqdef y (true))"},
        {"<apply><eq/><ci>y</ci><apply><times/><ci>a</ci><ci>b</ci><ci>c</ci><ci>d</ci></apply></"
         "apply>",
         "(eqdef y (times a (times b (times c d))))"},
        {"<apply><eq/><ci>y</ci><apply><minus/><ci>a</ci></apply></apply>", "(eqdef y (minus a))"},
        {"<apply><eq/><ci>y</ci><apply><root/><ci>a</ci></apply></apply>", "(eqdef y (root a))"},
        {"<apply><eq/><ci>y</ci><apply><log/><logbase><cn "
         "cellml:units=\"d\">2</cn></logbase><ci>a</ci></apply>"
         "</apply>",
         "(eqdef y (log (logbase 2{d}) a))"},
        {"<apply><eq/><ci>y</ci><apply><arccosh/><exponentiale/></apply></apply>",
         "(eqdef y (arccosh (exponentiale)))"},
        // A degree between the bound variable and the derived one reads as it always has.
        {"<apply><eq/><apply><diff/><bvar><ci>t</ci></bvar><degree><cn "
         "cellml:units=\"d\">2</cn></degree>"
         "<ci>V</ci></apply><ci>a</ci></apply>",
         "(eqdef (diff t (diff (degree 2{d}) V)) a)"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Equation(Case.MathML), Case.Tree) << Case.MathML;

    // The one operand of a product is what the notation writes.
    bool Failed = false;
    // Declares units and both variables around the equation, then takes the model through the
    // reader and the text writer. It shows that the product with one operand has left no trace by
    // the time the notation is written.
    auto Model =
        Read("<units name=\"u\"><unit units=\"second\"/></units><component name=\"c\">"
             "<variable name=\"x\" units=\"u\"/><variable name=\"y\" units=\"u\"/>"
             "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">"
             "<apply><eq/><ci>y</ci><apply><times/><ci>x</ci></apply></apply></math></component>",
             Failed);
    // The writer is given a completely read model or none at all: after a failed reading the test
    // ends here.
    ASSERT_FALSE(Failed);
    TCellMLAPIToCellMLASCIIEngine Writer(Model.get());
    Writer.Execute();
    // The expected line includes its indentation and its "\r\n", so the check also covers the line
    // ends that the notation writer produces. The whole text is printed if the line is not found.
    EXPECT_NE(Writer.Text().find("      y = x;\r\n"), std::string::npos) << Writer.Text();

    // A piecewise of an otherwise alone, which the notation cannot say, is written as its value.
    Model = Read(
        "<units name=\"u\"><unit units=\"second\"/></units><component name=\"c\">"
        "<variable name=\"x\" units=\"u\"/><variable name=\"y\" units=\"u\"/><variable name=\"z\" "
        "units=\"u\"/>"
        "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">"
        "<apply><eq/><ci>y</ci><piecewise><otherwise><ci>x</ci></otherwise></piecewise></apply>"
        "<apply><eq/><ci>z</ci><apply><plus/><ci>x</ci><piecewise><otherwise><apply><times/><ci>x</"
        "ci>"
        "<ci>y</ci></apply></otherwise></piecewise></apply></apply></math></component>",
        Failed);
    ASSERT_FALSE(Failed);
    // A second engine is made because Writer was given the address of the first model, and
    // assigning to Model has destroyed that one.
    TCellMLAPIToCellMLASCIIEngine OtherwiseWriter(Model.get());
    OtherwiseWriter.Execute();
    // Both equations are searched as one string, so they must follow each other directly. Where
    // the piecewise is the whole right-hand side its value stands alone, y = x; where it is an
    // operand of the sum its value x*y appears in parentheses, x+(x*y).
    EXPECT_NE(OtherwiseWriter.Text().find("      y = x;\r\n      z = x+(x*y);\r\n"),
              std::string::npos)
        << OtherwiseWriter.Text();
}

// Reads one document that holds each kind of model object and checks where its parts end up. The
// references to components d and e and to variable w have no declaration in it, yet the reading
// succeeds: whether such names exist is not the reader's concern.
TEST_F(Xml, ReadsModelObjectsAndTheirAttributes) {
    bool Failed = false;
    auto Model =
        Read("<units name=\"ms\"><unit units=\"second\" prefix=\"milli\"/></units>"
             "<units name=\"k\" base_units=\"yes\"/>"
             "<component name=\"c\"><units name=\"l\"><unit units=\"ms\" prefix=\"3.0\" "
             "exponent=\"-1.0\" "
             "multiplier=\"1e3\" offset=\"0.50\"/></units>"
             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><variable "
             "name=\"hidden\"/></rdf:RDF>"
             "<variable name=\"v\" units=\"ms\" initial_value=\" 1.50 \" public_interface=\"out\" "
             "private_interface=\"in\"/></component>"
             "<group><relationship_ref relationship=\"encapsulation\"/>"
             "<relationship_ref relationship=\"containment\" name=\"cell\"/>"
             "<component_ref component=\"c\"><component_ref component=\"d\"><component_ref "
             "component=\"e\"/>"
             "</component_ref></component_ref></group>"
             "<connection><map_components component_1=\"c\" component_2=\"d\"/>"
             "<map_variables variable_1=\"v\" variable_2=\"w\"/></connection>",
             Failed);
    ASSERT_FALSE(Failed);
    EXPECT_EQ(Model->Name, "m");
    // The component's own units "l" must not be counted here. They belong to the UnitsList of the
    // component, which is read from C further down.
    ASSERT_EQ(Model->UnitsList.Count(), 2u);
    EXPECT_EQ(Model->UnitsList[0]->UnitList[0]->Prefix, "milli");
    EXPECT_TRUE(Model->UnitsList[1]->BaseUnits);
    const TCellMLComponent* C = Model->ComponentList[0];
    const TCellMLUnit* Unit = C->UnitsList[0]->UnitList[0];
    // A prefix is kept as written, so that validation refuses "3.0" (a prefix is a name or an
    // integer); the other numbers are read as numbers.
    EXPECT_EQ(Unit->Prefix, "3.0");
    // Numbers are rewritten in a short form, -1.0 becoming -1 and 0.50 becoming 0.5, while 1e3
    // keeps its exponent instead of turning into 1000.
    EXPECT_EQ(Unit->Exponent, "-1");
    EXPECT_EQ(Unit->Multiplier, "1e3");
    EXPECT_EQ(Unit->Offset, "0.5");
    ASSERT_EQ(C->VariableList.Count(), 1u); // the one inside foreign metadata is not read
    // The attribute was " 1.50 ": the blanks around the number are dropped and the number is
    // shortened in the same way as those of a unit.
    EXPECT_EQ(C->VariableList[0]->InitialValue, "1.5");
    EXPECT_EQ(C->VariableList[0]->PublicInterface, "out");
    EXPECT_EQ(C->VariableList[0]->PrivateInterface, "in");
    // The two relationship_ref elements end up as two flags on one group, not as two groups. The
    // name comes from the containment reference, since an encapsulation with a name is refused.
    const TCellMLGroup* G = Model->GroupList[0];
    EXPECT_TRUE(G->Encapsulation);
    EXPECT_TRUE(G->Containment);
    EXPECT_EQ(G->Name, "cell");
    // The references nest in the file as c, d and e, and the lists must nest the same way. A
    // flattened list would lose which component encapsulates which.
    EXPECT_EQ(G->ComponentRefList[0]->ComponentRefList[0]->ComponentRefList[0]->Name, "e");
    const TCellMLConnection* Connection = Model->ConnectionList[0];
    EXPECT_EQ(Connection->Component1, "c");
    EXPECT_EQ(Connection->Component2, "d");
    EXPECT_EQ(Connection->MapVariablesList[0]->Variable2, "w");
    // XML positions are not recorded.
    EXPECT_EQ(C->LineNb, -1);
}

// Here the elements themselves carry the prefix and no default namespace is declared. The file is
// written directly, because Read would put its own unprefixed model element around the content.
TEST_F(Xml, PrefixedCellMLElementsAreRead) {
    const std::string FileName =
        WriteFixture("prefixed.cellml",
                     "<cellml:model xmlns:cellml=\"http://www.cellml.org/cellml/1.0#\" name=\"m\">"
                     "<cellml:component name=\"c\"/></cellml:model>");
    TCellMLModel Model(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Model);
    Reader.Execute();
    EXPECT_FALSE(Reader.ErrorFound);
    EXPECT_EQ(Model.Name, "m");
    ASSERT_EQ(Model.ComponentList.Count(), 1u);
    EXPECT_EQ(Model.ComponentList[0]->Name, "c");
}

// A file that is not well-formed and a file that does not exist must look the same to a caller:
// the flag is set and there is exactly one message that names the file.
TEST_F(Xml, BrokenXmlAndMissingFilesAreOneMessage) {
    const std::string Broken =
        WriteFixture("broken.cellml", "<model name=\"m\"><component></model>");
    // A path in the test's own folder that is not created, so the file is certain to be missing.
    const std::string Missing = (Dir / "missing.cellml").string();
    for (const std::string& FileName : {Broken, Missing}) {
        CommonModule().ClearMsgs();
        TCellMLModel Model(FileName);
        TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Model);
        Reader.Execute();
        EXPECT_TRUE(Reader.ErrorFound);
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        EXPECT_EQ(CommonModule().Msgs()[0].FileName, FileName);
        // The wording is left open here because the two failures have different causes. The exact
        // texts and positions of XML errors are checked in the test that follows.
        EXPECT_FALSE(CommonModule().Msgs()[0].Text.empty());
    }
}

// What the XML parser cannot read is placed as it says, so that a double-click on the message
// finds the place in the file's raw text.
TEST_F(Xml, XmlErrorsAreMessagesAtTheirLineAndColumn) {
    using namespace std::string_literals;
    const struct {
        std::string Name;
        // A std::string is needed for the texts with NUL bytes. Their literals have the s suffix,
        // which keeps the full length; built from a plain char pointer, the string would end at
        // the first NUL and the case would test nothing.
        std::string Text;
        std::vector<std::string> Lines; // "(line, column): text" after the file name
    } Cases[] = {
        {"unquoted attribute",
         "<model name=\"m\">\n  <units name=u/>\n</model>\n",
         {"(2, 15): AttValue: \" or ' expected"}},
        {"unterminated attribute",
         "<model name=\"m\">\n  <units name=\"u/>\n",
         {"(3, 1): AttValue: ' expected"}},
        {"mismatched end tag",
         "<model name=\"m\">\n<component>\n</model>\n",
         {"(3, 9): Opening and ending tag mismatch: component line 2 and model"}},
        {"empty", "", {"(1, 1): Document is empty"}},
        // The parser would take a NUL byte for the end of the file.
        {"a NUL after the model",
         "<model name=\"m\"/>\n\0<more/>"s,
         {"(2, 1): a NUL byte, which XML does not allow, at offset 18"}},
        {"a picture",
         "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s,
         {"(3, 1): a NUL byte, which XML does not allow, at offset 8"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CommonModule().ClearMsgs();
        const std::string FileName = WriteFixture("broken.cellml", Case.Text);
        TCellMLModel Model(FileName);
        TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Model);
        Reader.Execute();
        EXPECT_TRUE(Reader.ErrorFound);
        std::vector<std::string> Expected;
        // Builds the complete line shown to the user, in the form "[Error] file (line, column):
        // text". This form is what ties a message to a place in a file, so it is compared as a
        // whole.
        for (const std::string& Line : Case.Lines)
            Expected.push_back("[Error] " + FileName + " " + Line);
        // All messages are collected before comparing. An extra message then fails the test as
        // surely as a wrong one, and the failure prints both lists in full.
        std::vector<std::string> Lines;
        for (const TMessage& Msg : CommonModule().Msgs())
            Lines.push_back(Msg.Line);
        EXPECT_EQ(Lines, Expected);
    }
}

// NUL bytes belong to the characters of a wide encoding; the names arrive as UTF-8 whatever the
// file's encoding.
TEST_F(Xml, FilesAreReadAsTheirDeclarationSays) {
    // The accented letter is the two bytes at positions 16 and 17, after the 16 characters of
    // <model name="caf. The other encodings are made by taking the first 16 bytes, putting in
    // their own form of the letter and going on from position 18. A change to the start of this
    // string means adjusting those numbers.
    const std::string Model =
        "<model name=\"caf\xC3\xA9\" xmlns=\"http://www.cellml.org/cellml/1.0#\"/>";
    // The byte-order mark of little-endian UTF-16, which is why the loop below writes the low byte
    // of a character first.
    std::string Utf16 = "\xFF\xFE";
    // Follows each character with a zero byte, which is its UTF-16 form for any code below 256: m
    // becomes 6D 00 and the accented letter E9 00. Characters beyond that range would need a real
    // conversion, so the document must not gain any.
    for (char C : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + std::string(Model, 0, 16) +
                      "\xE9" + Model.substr(18))
        Utf16 += std::string(1, C) + std::string(1, '\0');
    const struct {
        std::string Name;
        std::string Bytes;
    } Cases[] = {
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Model},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + Model},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Model.substr(0, 16) +
                           "\xE9" + Model.substr(18)},
        {"UTF-16", Utf16},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CommonModule().ClearMsgs();
        const std::string FileName = WriteFixture("encoded.cellml", Case.Bytes);
        // Within the loop this object hides the string of the same name. The bytes of the case
        // were built from that string beforehand, and the name checked at the end is the one the
        // reader has stored in this object.
        TCellMLModel Model(FileName);
        TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Model);
        Reader.Execute();
        EXPECT_FALSE(Reader.ErrorFound);
        // Checked besides the flag, so that a reading which succeeds but complains about the
        // encoding fails as well.
        EXPECT_TRUE(CommonModule().Msgs().empty());
        EXPECT_EQ(Model.Name, "caf\xC3\xA9");
    }
}

// Uses the same refused content as the first case of the test on single messages, but with Report
// set to false. The caller learns of the failure from the flag alone, and the shared message list
// stays untouched.
TEST_F(Xml, SilentReadingOnlySetsTheFlag) {
    bool Failed = false;
    Read("<units name=\"u\" base_units=\"maybe\"/>", Failed, false);
    EXPECT_TRUE(Failed);
    EXPECT_TRUE(CommonModule().Msgs().empty());
}

// The document refers to a local file, to a remote resource and to entities that multiply. Each
// entity from b to f repeats the one before it 16 times, so f in full would be 16 to the fifth
// power, or 1048576, copies of a. None of this may reach the model.
TEST_F(Xml, NothingOutsideTheFileIsRead) {
    // A real, readable file with a text that occurs nowhere else in the document. If that text
    // turns up in the model or in a message, it can only have come from reading this file.
    const std::string Secret = WriteFixture("secret.txt", "SECRET-CONTENT");
    const std::string FileName = WriteFixture(
        "entities.cellml",
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE model SYSTEM \"http://192.0.2.1/cellml.dtd\" [\n"
        "  <!ENTITY secret SYSTEM \"file://" +
            Secret +
            "\">\n"
            "  <!ENTITY remote SYSTEM \"http://192.0.2.1/remote.xml\">\n"
            "  <!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
            "  <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
            "  <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
            "  <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
            "  <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
            "  <!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
            "]>\n"
            "<model name=\"&f;\" xmlns=\"http://www.cellml.org/cellml/1.0#\">"
            "<component name=\"&secret;\"><variable name=\"&remote;\" "
            "units=\"&f;\"/></component></model>\n");
    TCellMLModel Model(FileName);
    // XML does not allow a reference to an external entity inside an attribute value, so a parser
    // may refuse this document outright. The checks below are therefore written to hold for a
    // refusal as well as for a reading that succeeds.
    TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Model);
    Reader.Execute();
    // Whether or not the parser accepts the document, nothing was fetched or expanded.
    if (!Reader.ErrorFound) {
        // The bound just has to lie far below the expanded size. Two copies of entity a would
        // already pass 100 characters, so even a small part of the expansion shows.
        EXPECT_LT(Model.Name.size(), 100u);
        ASSERT_EQ(Model.ComponentList.Count(), 1u);
        EXPECT_EQ(Model.ComponentList[0]->Name.find("SECRET"), std::string::npos);
    }
    // Messages are searched in both outcomes, since an error text that quotes the document could
    // also reveal the content of the file.
    for (const TMessage& Msg : CommonModule().Msgs())
        EXPECT_EQ(Msg.Text.find("SECRET"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Writing

// Builds a model in code, writes it, and returns the file's text without the comment.
std::string WrittenWithoutComment(TCellMLModel& Model) {
    // The leading comment of the document tells when it was generated, which differs from run to
    // run. Cutting it out leaves text that can be compared character by character. DocumentText
    // returns the document as a string, so no file is involved.
    const std::string Text = TCellMLAPIToCellMLFileEngine::DocumentText(&Model);
    const size_t Start = Text.find("<!--");
    const size_t End = Text.find("-->\n");
    // A missing comment is returned as text instead of being passed over. The comparison in the
    // calling test then fails and prints the document along with the reason.
    if (Start == std::string::npos || End == std::string::npos)
        return "no comment in:\n" + Text;
    // The 4 skips the three characters of the closing mark and the line break after it, so the
    // declaration is followed directly by the model element.
    return Text.substr(0, Start) + Text.substr(End + 4);
}

// Makes a leaf for a name. The constructor's overloads decide the node: two strings make a ci
// leaf, three make a cn leaf, and a string with a kind makes an operator.
TMathMLTree Ci(const char* Name) { return std::make_unique<TMathMLEquationBinTree>("", Name); }
// Takes the units before the number, the reverse of the order in which Show prints them. Both are
// plain strings, so the compiler would not notice if they were swapped.
TMathMLTree Cn(const char* Units, const char* Number) {
    return std::make_unique<TMathMLEquationBinTree>("", Units, Number);
}
// Takes ownership of both subtrees, so trees are built from the inside out in one expression. A
// single operand goes to the left with the right side null: Node(K::plus, Ci("y")) is a unary
// plus.
TMathMLTree Node(K Kind, TMathMLTree Left = nullptr, TMathMLTree Right = nullptr) {
    auto Result = std::make_unique<TMathMLEquationBinTree>("", Kind);
    Result->Left = std::move(Left);
    Result->Right = std::move(Right);
    return Result;
}

// Compares a whole document with its expected text, which pins the order of elements and
// attributes, the indentation of three spaces per level and the values that are left out. The
// model is built in code, so the reader plays no part in the result.
TEST_F(Xml, WritesTheDocumentLayout) {
    TCellMLModel Model("m.cellml");
    Model.Name = "m";
    // The list takes ownership, and Add hands back a plain pointer for filling in the object
    // afterwards. That pointer is valid as long as the model keeps the object. The same pattern
    // builds the components, groups and connections below.
    auto* Units = Model.UnitsList.Add(std::make_unique<TCellMLUnits>(&Model));
    Units->Name = "ms";
    // The first row has no values and the second has the defaults: prefix 0, exponent 1,
    // multiplier 1.0 and offset 0. Both must be written as a bare unit element, even though the
    // multiplier is spelled 1.0. The third row differs from the defaults everywhere, so all four
    // attributes appear.
    for (auto [Prefix, Expo, Mult, Off] :
         {std::tuple{"", "", "", ""}, std::tuple{"0", "1", "1.0", "0"},
          std::tuple{"milli", "2", "1e3", "-0.5"}}) {
        auto* Unit = Units->UnitList.Add(std::make_unique<TCellMLUnit>(Units));
        Unit->Name = "second";
        Unit->Prefix = Prefix;
        Unit->Exponent = Expo;
        Unit->Multiplier = Mult;
        Unit->Offset = Off;
    }
    auto* Base = Model.UnitsList.Add(std::make_unique<TCellMLUnits>(&Model));
    Base->Name = "flux";
    Base->BaseUnits = true;
    auto* C = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));
    C->Name = "c";
    auto* V = C->VariableList.Add(std::make_unique<TCellMLVariable>(C));
    V->Name = "V";
    V->Units = "mV";
    V->InitialValue = "-85";
    // An interface of "none" is left out of the file, while the private interface "out" is
    // written. The expected variable element therefore has a private_interface and no
    // public_interface.
    V->PublicInterface = "none";
    V->PrivateInterface = "out";
    // Each call adds an equation to component C and then gives it the tree, whose ownership passes
    // from the caller to the equation.
    auto AddEquation = [C](TMathMLTree Tree) {
        C->EquationList.Add(std::make_unique<TMathMLEquation>(C))->Tree = std::move(Tree);
    };
    // The left child of diff is the bound variable and the right child the derived one. The writer
    // puts the bvar element around t, which has no node of its own in the tree.
    AddEquation(Node(K::eqdef, Node(K::diff, Ci("t"), Ci("V")), Cn("mV_per_ms", "1.5e-3")));
    // The unary plus exists in the tree but is not written: x = +y comes out as x and y directly
    // under eq. Reading the file back would therefore give a tree without the plus.
    AddEquation(Node(K::eqdef, Ci("x"), Node(K::plus, Ci("y"))));
    AddEquation(
        Node(K::eqdef, Ci("y"), Node(K::piecewise, Node(K::piece, Ci("a"), Node(K::true_)))));
    // A component with no content must come out as a single closed element, without an empty math
    // element inside it.
    auto* Empty = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));
    Empty->Name = "d";
    auto* G = Model.GroupList.Add(std::make_unique<TCellMLGroup>(&Model));
    // One group with both flags is written as two relationship_ref elements. The name is put on
    // the containment one alone, as the reader refuses an encapsulation with a name.
    G->Encapsulation = G->Containment = true;
    G->Name = "cell";
    auto* Ref = G->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(G));
    Ref->Name = "c";
    // Added to the list of Ref rather than to that of the group, so that d is written inside the
    // component_ref of c.
    Ref->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(Ref))->Name = "d";
    auto* Connection = Model.ConnectionList.Add(std::make_unique<TCellMLConnection>(&Model));
    Connection->Component1 = "c";
    Connection->Component2 = "d";
    auto* Mapping =
        Connection->MapVariablesList.Add(std::make_unique<TCellMLMapVariables>(Connection));
    Mapping->Variable1 = "V";
    Mapping->Variable2 = "W";

    // The cmeta:id attribute repeats the model's name, and the three equations share one math
    // element.
    EXPECT_EQ(WrittenWithoutComment(Model),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<model name=\"m\" cmeta:id=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\" "
              "xmlns:cellml=\"http://www.cellml.org/cellml/1.0#\" "
              "xmlns:cmeta=\"http://www.cellml.org/metadata/1.0#\">\n"
              "   <units name=\"ms\">\n"
              "      <unit units=\"second\"/>\n"
              "      <unit units=\"second\"/>\n"
              "      <unit units=\"second\" prefix=\"milli\" exponent=\"2\" multiplier=\"1e3\" "
              "offset=\"-0.5\"/>\n"
              "   </units>\n"
              "   <units name=\"flux\" base_units=\"yes\"/>\n"
              "   <component name=\"c\">\n"
              "      <variable name=\"V\" units=\"mV\" initial_value=\"-85\" "
              "private_interface=\"out\"/>\n"
              "      <math xmlns=\"http://www.w3.org/1998/Math/MathML\">\n"
              "         <apply>\n"
              "            <eq/>\n"
              "            <apply>\n"
              "               <diff/>\n"
              "               <bvar>\n"
              "                  <ci>t</ci>\n"
              "               </bvar>\n"
              "               <ci>V</ci>\n"
              "            </apply>\n"
              "            <cn cellml:units=\"mV_per_ms\">1.5e-3</cn>\n"
              "         </apply>\n"
              "         <apply>\n"
              "            <eq/>\n"
              "            <ci>x</ci>\n"
              "            <ci>y</ci>\n"
              "         </apply>\n"
              "         <apply>\n"
              "            <eq/>\n"
              "            <ci>y</ci>\n"
              "            <piecewise>\n"
              "               <piece>\n"
              "                  <ci>a</ci>\n"
              "                  <true/>\n"
              "               </piece>\n"
              "            </piecewise>\n"
              "         </apply>\n"
              "      </math>\n"
              "   </component>\n"
              "   <component name=\"d\"/>\n"
              "   <group>\n"
              "      <relationship_ref relationship=\"encapsulation\"/>\n"
              "      <relationship_ref relationship=\"containment\" name=\"cell\"/>\n"
              "      <component_ref component=\"c\">\n"
              "         <component_ref component=\"d\"/>\n"
              "      </component_ref>\n"
              "   </group>\n"
              "   <connection>\n"
              "      <map_components component_1=\"c\" component_2=\"d\"/>\n"
              "      <map_variables variable_1=\"V\" variable_2=\"W\"/>\n"
              "   </connection>\n"
              "</model>\n");
}

// Writes three chains to a file and reads them back, checking which shapes survive the round trip.
// A left chain of plus becomes one apply, so its grouping is not kept; for minus the grouping
// changes the value, so its nesting has to come back unchanged.
TEST_F(Xml, FoldsLeftChainsOfOneOperatorIntoOneApply) {
    TCellMLModel Model("m.cellml");
    Model.Name = "m";
    auto* C = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));
    C->Name = "c";
    // (a+b)+c, (a-b)-c and a*(b*c).
    C->EquationList.Add(std::make_unique<TMathMLEquation>(C))->Tree =
        Node(K::eqdef, Ci("x"), Node(K::plus, Node(K::plus, Ci("a"), Ci("b")), Ci("c")));
    C->EquationList.Add(std::make_unique<TMathMLEquation>(C))->Tree =
        Node(K::eqdef, Ci("y"), Node(K::minus, Node(K::minus, Ci("a"), Ci("b")), Ci("c")));
    C->EquationList.Add(std::make_unique<TMathMLEquation>(C))->Tree =
        Node(K::eqdef, Ci("z"), Node(K::times, Ci("a"), Node(K::times, Ci("b"), Ci("c"))));
    const std::string FileName = (Dir / "folded.cellml").string();
    TCellMLAPIToCellMLFileEngine Writer(&Model, FileName);
    Writer.Execute();
    // Without this check a failed writing would show up below as a confusing reading error about a
    // missing file.
    ASSERT_FALSE(Writer.ErrorFound);

    TCellMLModel Back(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Back);
    Reader.Execute();
    ASSERT_FALSE(Reader.ErrorFound);
    const auto& Equations = Back.ComponentList[0]->EquationList;
    // Guards the three indexed accesses that follow, and shows that no equation was dropped or
    // merged on the way.
    ASSERT_EQ(Equations.Count(), 3u);
    // One apply of three operands reads back folded to the right.
    EXPECT_EQ(Show(Equations[0]->Tree.get()), "(eqdef x (plus a (plus b c)))");
    // (a-b)-c must not turn into a-(b-c). With a=5, b=2 and c=1 the first is 2 and the second is
    // 4.
    EXPECT_EQ(Show(Equations[1]->Tree.get()), "(eqdef y (minus (minus a b) c))");
    EXPECT_EQ(Show(Equations[2]->Tree.get()), "(eqdef z (times a (times b c)))");
    const std::string Text = ReadFile(FileName);
    // The three searches cover the fixed parts of the leading comment and skip the text between
    // them, so the test does not depend on the moment it is run.
    EXPECT_NE(Text.find("<!--\nThis CellML file was generated on "), std::string::npos);
    EXPECT_NE(Text.find(" using:\n\nZYM ("), std::string::npos);
    EXPECT_NE(
        Text.find(
            "\n\nCellML 1.0 was used to generate this cellular model\nhttp://www.cellml.org/\n-->"),
        std::string::npos);
}

// Tries two targets that cannot be written and then one that can. A refusal must leave the old
// content alone and leave no debris; a success must replace the content without changing who may
// access the file.
TEST_F(Xml, SavingNeverLosesAGoodFile) {
    TCellMLModel Model("m.cellml");
    Model.Name = "m";
    const std::string ReadOnly = WriteFixture("readonly.cellml", "precious");
    // Write permission is taken from everyone, the owner included. On POSIX systems, renaming a
    // new file over an old one needs permission on the folder and not on the file, so a writer
    // that works through a temporary file has to look at the target's own permissions to refuse
    // this.
    fs::permissions(ReadOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string InMissingFolder = (Dir / "no" / "such" / "folder.cellml").string();
    // The order matters: the messages are cleared on each pass, so the check after the loop for
    // "No such file or directory" sees the message of the last target, the one in the missing
    // folder.
    for (const std::string& FileName : {ReadOnly, InMissingFolder}) {
        SCOPED_TRACE(FileName);
        CommonModule().ClearMsgs();
        TCellMLAPIToCellMLFileEngine Writer(&Model, FileName);
        Writer.Execute();
        EXPECT_TRUE(Writer.ErrorFound);
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        EXPECT_EQ(CommonModule().Msgs()[0].FileName, FileName);
        // The colon and blank separate the general statement from the reason, so this asks that
        // the message says why the saving failed.
        EXPECT_NE(CommonModule().Msgs()[0].Text.find(": "), std::string::npos);
    }
    EXPECT_EQ(ReadFile(ReadOnly), "precious");
    EXPECT_NE(CommonModule().Msgs()[0].Text.find("No such file or directory"), std::string::npos);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);

    // A writable file is replaced whole, keeping its permissions.
    const std::string Existing = WriteFixture("existing.cellml", "old");
    // Read and write for the owner, read for the group and nothing for others. A file newly
    // created under the common umask 022 would be readable by others, so a replacement that took
    // the default permissions would be noticed.
    fs::permissions(Existing,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TCellMLAPIToCellMLFileEngine Writer(&Model, Existing);
    Writer.Execute();
    EXPECT_FALSE(Writer.ErrorFound);
    // rfind with position 0 can match at the very start alone, so this tests the beginning of the
    // file without searching the rest. It also shows that no part of the old content is left in
    // front.
    EXPECT_EQ(ReadFile(Existing).rfind("<?xml", 0), 0u);
    EXPECT_EQ(fs::status(Existing).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A chain that is no single apply (a-b-c-...) nests an apply per operand: it is written as deep
// as the reader reads, and deeper is refused with its line, the old file kept.
TEST_F(Xml, EquationsAreWrittenOnlyAsDeepAsTheyReadBack) {
    // Builds y = x-x-... with the given number of terms. The tree gets one minus fewer than there
    // are terms, all nested on the left: 3 terms give (minus (minus x x) x), and 200 terms give
    // 199 levels. The caller owns the model returned.
    auto Subtraction = [](int NbOfTerms) {
        TCellMLModel* Model = new TCellMLModel("m.cellml");
        Model->Name = "m";
        auto* C = Model->ComponentList.Add(std::make_unique<TCellMLComponent>(Model));
        C->Name = "c";
        TMathMLTree Chain = Ci("x");
        for (int I = 1; I < NbOfTerms; ++I)
            Chain = Node(K::minus, std::move(Chain), Ci("x"));
        TMathMLTree Root = Node(K::eqdef, Ci("y"), std::move(Chain));
        // Sets the line that the refusal has to quote. The tree is built in code, so there is no
        // source from which a line could come.
        Root->LineNb = 7;
        C->EquationList.Add(std::make_unique<TMathMLEquation>(C))->Tree = std::move(Root);
        return std::unique_ptr<TCellMLModel>(Model);
    };
    const std::string FileName = WriteFixture("deep.cellml", "old");
    // Holds the largest size written so far. It stays 0 if even the smallest chain is refused, and
    // the check after the loop would then fail.
    int Deepest = 0;
    // The first size must be written and the other two refused. With 100000 terms the depth is far
    // beyond what one stack frame per level can be counted on to survive, so this size also
    // exercises the depth check itself and the destruction of a very deep tree.
    for (int NbOfTerms : {200, 300, 100000}) {
        SCOPED_TRACE(NbOfTerms);
        CommonModule().ClearMsgs();
        auto Model = Subtraction(NbOfTerms);
        TCellMLAPIToCellMLFileEngine Writer(Model.get(), FileName);
        Writer.Execute();
        if (!Writer.ErrorFound) {
            Deepest = NbOfTerms;
            // Being written is not enough: the reader has its own limit on depth, so each accepted
            // file is read back at once. A writer limit above the reader's would produce files
            // that cannot be opened again.
            TCellMLModel Back(FileName);
            TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Back);
            Reader.Execute();
            EXPECT_FALSE(Reader.ErrorFound);
            continue;
        }
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        EXPECT_EQ(CommonModule().Msgs()[0].Text,
                  "the equation on line 7 is nested too deeply to be written as CellML: write it "
                  "in several equations.");
    }
    // The sizes increase, so this value means that 200 terms were written and that both larger
    // sizes took the refusal branch with its message.
    EXPECT_EQ(Deepest, 200);
    CommonModule().ClearMsgs();
    // One more level than the writer allows is more than the reader reads.
    std::string Nested = "<ci>x</ci>";
    // Wraps MaxDepth applies around one leaf. The model, component, math and outer apply elements
    // come on top, so the nesting is beyond MaxDepth. A minus with one operand is valid, so depth
    // is the sole reason for the reading to fail.
    for (int I = 0; I < TXmlElement::MaxDepth; ++I)
        Nested = "<apply><minus/>" + Nested + "</apply>";
    bool Failed = false;
    Read("<component name=\"c\"><math "
         "xmlns=\"http://www.w3.org/1998/Math/MathML\"><apply><eq/><ci>y</ci>" +
             Nested + "</apply></math></component>",
         Failed);
    // The flag alone is checked, so the wording of the reader's message for excessive depth is not
    // fixed by this test.
    EXPECT_TRUE(Failed);
}

} // namespace
