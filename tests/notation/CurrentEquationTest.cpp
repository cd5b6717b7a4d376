#include "CurrentEquation.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "MathMLEquationBinTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The document's text as the editor hands it over: CR LF after every line.
std::string EditorText(const std::vector<std::string>& Lines) {
    std::string Result;
    for (const std::string& Line : Lines)
        Result += Line + "\r\n";
    return Result;
}

TMathMLTree ParseEquation(const std::string& Text, bool& ErrorFound) {
    TMathMLTree Tree;
    TCellMLASCIIToCellMLAPIEngine Engine(Text, &Tree);
    Engine.Execute();
    ErrorFound = Engine.ErrorFound;
    return Tree;
}

bool SameTree(const TMathMLEquationBinTree* A, const TMathMLEquationBinTree* B) {
    if (!A || !B)
        return A == B;
    return A->Kind == B->Kind && A->Text == B->Text && A->Units == B->Units &&
           SameTree(A->Left.get(), B->Left.get()) && SameTree(A->Right.get(), B->Right.get());
}

const std::vector<std::string> Component = {
    "def model m as",                                         // 1
    "   def comp c as",                                       // 2
    "      var V: millivolt {init: -75, pub: in};",           // 3
    "      x = a+b;",                                         // 4
    "      ode(V, t) = -x/c;",                                // 5
    "      y = sel",                                          // 6
    "         case V < 0{millivolt}:",                        // 7
    "            1{dimensionless};",                          // 8
    "         case V > 10{millivolt}:",                       // 9
    "            2{dimensionless};",                          // 10
    "         otherwise:",                                    // 11
    "            3{dimensionless};",                          // 12
    "      endsel;",                                          // 13
    "      ode(y, t) = sel case a: b; otherwise: c; endsel;", // 14
    "   enddef;",                                             // 15
    "enddef;",                                                // 16
};

const std::string Piecewise = "y = sel\r\n         case V < 0{millivolt}:\r\n            "
                              "1{dimensionless};case V > 10{millivolt}:\r\n            "
                              "2{dimensionless};otherwise:\r\n            3{dimensionless};endsel;";

// Piecewise pieces cut off by declarations, and an equation after "as" on the same line.
const std::vector<std::string> Broken = {
    "def comp d as",         // 1
    "   var z: volt;",       // 2
    "   case a: b;",         // 3
    "   w = sel case c: d;", // 4
    "enddef;",               // 5
    "def comp e as x = y;",  // 6
    "endsel;",               // 7
};

} // namespace

TEST(CurrentEquationTest, StatementsAroundTheCaret) {
    struct TCase {
        const std::vector<std::string>* Lines;
        int Line;
        int Col;
        std::string Equation;
    };
    const std::vector<TCase> Cases = {
        {&Component, 4, 9, "x = a+b;"},
        {&Component, 4, 1, "x = a+b;"},  // leading blanks belong to the statement
        {&Component, 4, 14, "x = a+b;"}, // on its ";"
        {&Component, 5, 10, "ode(V, t) = -x/c;"},
        // Every statement of a piecewise equation gives all of it.
        {&Component, 6, 8, Piecewise},
        {&Component, 8, 14, Piecewise},
        {&Component, 9, 13, Piecewise},  // inside the second case
        {&Component, 9, 200, Piecewise}, // past the end of the line
        {&Component, 11, 12, Piecewise},
        {&Component, 13, 8, Piecewise},
        {&Component, 14, 36, "ode(y, t) = sel case a: b;otherwise: c;endsel;"},
        {&Component, 14, 7, "ode(y, t) = sel case a: b;otherwise: c;endsel;"},
        // Not an equation.
        {&Component, 3, 12, ""},
        {&Component, 2, 8, ""},
        {&Component, 2, 15, ""}, // on the "a" of the separating "as"
        {&Component, 2, 16, ""}, // on its "s"
        {&Component, 15, 5, ""},
        {&Component, 16, 8, ""}, // just after the last line
        {&Component, 17, 1, ""},
        {&Component, 0, 1, ""},
        {&Broken, 3, 5, ""},        // a case after a declaration
        {&Broken, 4, 5, ""},        // a piecewise cut short by enddef
        {&Broken, 6, 16, "x = y;"}, // "as" ends a statement
        {&Broken, 6, 12, ""},       // on the "a" of that "as"
        {&Broken, 6, 13, ""},       // on its "s"
        {&Broken, 7, 3, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE("line " + std::to_string(Case.Line) + ", column " + std::to_string(Case.Col));
        const std::string Equation = CrtEqn(EditorText(*Case.Lines), Case.Line, Case.Col);
        EXPECT_EQ(Equation, Case.Equation);
        if (!Equation.empty()) {
            bool ErrorFound = true;
            EXPECT_NE(ParseEquation(Equation, ErrorFound), nullptr);
            EXPECT_FALSE(ErrorFound);
        }
    }
    EXPECT_EQ(CrtEqn("", 1, 1), "");
}

// Every line of the bundled example that holds "=" belongs to an equation, and together they
// give each equation of the model exactly once.
TEST(CurrentEquationTest, EveryEquationOfTheExample) {
    std::ifstream File(ZYM_EXAMPLES "/hodgkin_huxley_1952.txt");
    ASSERT_TRUE(File);
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(File, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Lines.push_back(Line);
    }
    const std::string Text = EditorText(Lines);

    TCellMLModel Model("hodgkin_huxley_1952.cml");
    TCellMLASCIIToCellMLAPIEngine Parser(Model.FileName, Text, &Model);
    Parser.Execute();
    ASSERT_FALSE(Parser.ErrorFound);
    CommonModule().ClearMsgs();
    std::vector<const TMathMLEquationBinTree*> Unmatched;
    for (TCellMLComponent* Component : Model.ComponentList)
        for (TMathMLEquation* Equation : Component->EquationList)
            Unmatched.push_back(Equation->Tree.get());
    ASSERT_GT(Unmatched.size(), 10u);

    std::string Previous;
    for (size_t I = 0; I < Lines.size(); ++I) {
        const size_t Equal = Lines[I].find('=');
        if (Equal == std::string::npos)
            continue;
        SCOPED_TRACE("line " + std::to_string(I + 1) + ": " + Lines[I]);
        const std::string Equation =
            CrtEqn(Text, static_cast<int>(I) + 1, static_cast<int>(Equal) + 1);
        bool ErrorFound = true;
        const TMathMLTree Tree = ParseEquation(Equation, ErrorFound);
        ASSERT_FALSE(ErrorFound) << Equation;
        ASSERT_NE(Tree, nullptr);
        if (Equation == Previous)
            continue; // another line of the same piecewise equation
        Previous = Equation;
        auto It = std::find_if(Unmatched.begin(), Unmatched.end(),
                               [&](const auto* Other) { return SameTree(Tree.get(), Other); });
        ASSERT_NE(It, Unmatched.end()) << Equation;
        Unmatched.erase(It);
    }
    EXPECT_TRUE(Unmatched.empty());
}
