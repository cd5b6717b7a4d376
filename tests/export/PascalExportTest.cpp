// Pascal and Delphi for Win32 exports: the layout of their units. PascalExportProofTest.cpp proves
// with the Free Pascal compiler that the units compute what ZYM computes.

#include "PascalExportSupport.h"

namespace {

using namespace ExportTest;

// The lines of a unit from its "Unit" line on: what comes before holds the date and time.
std::vector<std::string> UnitLines(const std::string& Text) {
    // The text is cut at CR LF only, so a lone LF stays inside its line and makes the later
    // comparison fail. The loop stops once Start reaches the end of the text, so the CR LF of the
    // last line adds no empty line after it.
    std::vector<std::string> Lines;
    // Set at the first line that begins with "Unit " and not cleared again, so everything after
    // that line is kept, blank lines and comments included. Without such a line the result is
    // empty and the comparisons of the callers fail.
    bool Inside = false;
    for (size_t Start = 0; Start < Text.size();) {
        size_t End = Text.find("\r\n", Start);
        // Reports the missing line end but goes on, so what is left of the text is still returned
        // for comparison.
        EXPECT_NE(End, std::string::npos) << "a line without CR LF";
        // Left at npos, End + 2 would wrap round to 1 and the loop would start again near the
        // beginning. With the size of the text, Start moves past the end and this line is the
        // last.
        if (End == std::string::npos)
            End = Text.size();
        const std::string Line = Text.substr(Start, End - Start);
        Inside = Inside || Line.rfind("Unit ", 0) == 0;
        if (Inside)
            Lines.push_back(Line);
        Start = End + 2;
    }
    return Lines;
}

// The lines of Compute between "Begin" and "End;", without the time comment and the blank after it.
std::vector<std::string> ComputeBody(const std::string& Text) {
    const std::vector<std::string> Lines = UnitLines(Text);
    // The code of Compute follows its last heading (the Pascal unit declares it first).
    auto Heading = std::find_if(Lines.rbegin(), Lines.rend(), [](const std::string& Line) {
        // Matched from the start of the line: the declaration inside a Delphi class is indented
        // and drops out, while "Procedure Tcell.Compute(Const t: Double);" fits as well as
        // "Procedure Compute(t: Double);".
        return Line.rfind("Procedure ", 0) == 0 && Line.find("Compute(") != std::string::npos;
    });
    // An empty body fails the comparison in the calling test, since each of them expects at least
    // one line.
    if (Heading == Lines.rend())
        return {};
    // The base of a reverse iterator is one past the element found, here the line after the
    // heading, so this search runs forwards from there. "Begin" must be the whole line: the Begin
    // of a function nested in Compute is indented and is passed over.
    auto It = std::find(Heading.base(), Lines.end(), "Begin");
    // The three lines to be skipped (Begin, the time comment, the blank) must exist before It + 3
    // is formed. This also covers a Begin that was not found, where the distance is 0.
    if (Lines.end() - It < 3)
        return {};
    // Only an "End;" without indentation closes Compute. For SmallModel the result is the two
    // lines "   c_a := c_k*Y[0];" and "   dY[0] := -c_a;", with their indentation.
    return std::vector<std::string>(It + 3, std::find(It, Lines.end(), "End;"));
}

// The rule ends at column 80 at each depth: with Indent 3 it is 3 blanks, 2 slashes and 75 dashes.
// The blanks are not part of the result, so a caller writes them in front and passes their number.
// Indent must not exceed 78, or the unsigned subtraction wraps round.
std::string Light(size_t Indent = 0) { return "//" + std::string(78 - Indent, '-'); }
// Also 80 columns wide, but without an indent: it stands only at the outer level, at the top of
// the file and around the end note.
std::string Heavy() { return "//" + std::string(78, '='); }

// A single line of the unit, split here to fit the source. SetExceptionMask is declared in the
// Math unit, so the call depends on the Uses clause that the expected units carry.
const std::string Mask =
    "SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, "
    "exPrecision]);";
// Free Pascal may otherwise store a constant in the smallest type that holds it exactly and work
// out an expression such as 1/((3.0)) in that type, losing digits. The IFDEF hides the directive
// from Delphi. The two elements are consecutive lines of the unit.
const std::string ConstantPrecision[] = {
    "// Constant expressions are evaluated in double precision",
    "{$IFDEF FPC}{$MINFPCONSTPREC 64}{$ENDIF}"};
// Expected directly above Mask at the start of Init, ahead of the first assignment, so the mask is
// in force for Compute as long as Init is called first.
const std::string MaskComment =
    "// Floating-point faults give NaN and infinities rather than exceptions";

// Gives one variable of each kind that the units list: t to integrate over, the state variable V,
// the constant k and the computed a. The initial values also show how numbers are written: 1 and
// 1.5e-3 stay as they are in the Pascal unit and become 1.0 and 0.0015 in the Delphi one.
const char* const SmallModel =
    "def model cell as def comp c as\n"
    "var t: second; var V: dimensionless {init: 1}; var k: dimensionless {init: 1.5e-3};\n"
    "var a: dimensionless;\n"
    "a = k*V;\n"
    "ode(V, t) = -a;\n"
    "enddef; enddef;\n";

// Compares the whole unit line by line, so any blank line, comment or section that the export
// gains or loses after the "Unit" line fails here. State variables become elements of Y and dY,
// with a comment that ties each index to its name. Constants and computed variables become global
// variables named after component and variable, such as c_k.
TEST_F(PascalExport, PascalUnit) {
    auto Model = Parse(SmallModel);
    const std::string Text = Export(Model.get(), "cell.pas", false);
    // A search backwards from position 0 can match only at the very start, so this tests a prefix.
    // It ends just before the date and time, which differ from run to run.
    EXPECT_EQ(
        Text.rfind(
            Heavy() +
                "\r\n// CellML file:   cell.txt\r\n// CellML model:  cell\r\n// Date and time: ",
            0),
        0u);
    // The text stops at the opening bracket, so what the export writes inside the brackets is not
    // pinned down.
    EXPECT_NE(Text.find("\r\n// Conversion from CellML 1.0 to Pascal was done using ZYM ("),
              std::string::npos);
    // The heading of Compute is expected twice with the same text, once in the Interface and once
    // in the Implementation; code that looks for its body has to take the second. In the body c_a
    // comes before dY[0], because the rate reads it.
    EXPECT_EQ(UnitLines(Text), (std::vector<std::string>{
                                   "Unit cell;",
                                   "",
                                   Light(),
                                   "",
                                   "Interface",
                                   "",
                                   Light(),
                                   "// State variables",
                                   Light(),
                                   "",
                                   "Const _NB_OF_STATE_VARIABLES_ = 1;",
                                   "",
                                   "Var",
                                   "   Y: Array[0.._NB_OF_STATE_VARIABLES_-1] Of Double;",
                                   "   dY: Array[0.._NB_OF_STATE_VARIABLES_-1] Of Double;",
                                   "   // 0: c_V (dimensionless)",
                                   "",
                                   Light(),
                                   "// Constants",
                                   Light(),
                                   "",
                                   "Var",
                                   "   c_k: Double;   // dimensionless",
                                   "",
                                   Light(),
                                   "// Computed variables",
                                   Light(),
                                   "",
                                   "Var",
                                   "   c_a: Double;   // dimensionless",
                                   "",
                                   Light(),
                                   "// Procedures",
                                   Light(),
                                   "",
                                   "Procedure Init;",
                                   "Procedure Compute(t: Double);",
                                   "",
                                   Light(),
                                   "",
                                   "Implementation",
                                   "",
                                   Light(),
                                   "",
                                   "Uses",
                                   "   Math;",
                                   "",
                                   ConstantPrecision[0],
                                   ConstantPrecision[1],
                                   "",
                                   Light(),
                                   "// Initialisation",
                                   Light(),
                                   "",
                                   "Procedure Init;",
                                   "Begin",
                                   "   " + MaskComment,
                                   "   " + Mask,
                                   "",
                                   "   " + Light(3),
                                   "   // State variables",
                                   "   " + Light(3),
                                   "",
                                   "   Y[0] := 1;   // c_V (dimensionless)",
                                   "",
                                   "   " + Light(3),
                                   "   // Constants",
                                   "   " + Light(3),
                                   "",
                                   "   c_k := 1.5e-3;   // dimensionless",
                                   "End;",
                                   "",
                                   Light(),
                                   "// Computation",
                                   Light(),
                                   "",
                                   "Procedure Compute(t: Double);",
                                   "Begin",
                                   "   // t: time (second)",
                                   "",
                                   "   c_a := c_k*Y[0];",
                                   "   dY[0] := -c_a;",
                                   "End;",
                                   "",
                                   Light(),
                                   "",
                                   "End.",
                                   "",
                                   Heavy(),
                                   "// End of file",
                                   Heavy(),
                               }));
}

// The same model as a class: the variables and procedures move into Tcell, and the bodies carry
// the qualified names Tcell.Init and Tcell.Compute. The bodies use the names of the variables
// unqualified, as in the Pascal unit, so the equations come out the same. The parameter of Compute
// is a Const here, and the state constant stays outside the class.
TEST_F(PascalExport, DelphiForWin32Unit) {
    auto Model = Parse(SmallModel);
    const std::string Text = Export(Model.get(), "cell.pas", true);
    // The header says "to Pascal" for this export too, so it cannot be used to tell the two kinds
    // of unit apart.
    EXPECT_NE(Text.find("\r\n// Conversion from CellML 1.0 to Pascal was done using ZYM ("),
              std::string::npos);
    // Rules inside the class stand 9 columns in, hence Light(9) with 69 dashes, while those in the
    // body of Init stand 3 in, as in the Pascal unit.
    EXPECT_EQ(UnitLines(Text), (std::vector<std::string>{
                                   "Unit cell;",
                                   "",
                                   Light(),
                                   "",
                                   "Interface",
                                   "",
                                   Light(),
                                   "",
                                   "Const _NB_OF_STATE_VARIABLES_ = 1;",
                                   "",
                                   Light(),
                                   "",
                                   "Type",
                                   "   Tcell = Class",
                                   "      Public",
                                   "         " + Light(9),
                                   "         // State variables",
                                   "         " + Light(9),
                                   "",
                                   "         Y: Array[0.._NB_OF_STATE_VARIABLES_-1] Of Double;",
                                   "         dY: Array[0.._NB_OF_STATE_VARIABLES_-1] Of Double;",
                                   "         // 0: c_V (dimensionless)",
                                   "",
                                   "         " + Light(9),
                                   "         // Constants",
                                   "         " + Light(9),
                                   "",
                                   "         c_k: Double;   // dimensionless",
                                   "",
                                   "         " + Light(9),
                                   "         // Computed variables",
                                   "         " + Light(9),
                                   "",
                                   "         c_a: Double;   // dimensionless",
                                   "",
                                   "         " + Light(9),
                                   "         // Procedures",
                                   "         " + Light(9),
                                   "",
                                   "         Procedure Init;",
                                   "         Procedure Compute(Const t: Double);",
                                   "   End;",
                                   "",
                                   Light(),
                                   "",
                                   "Implementation",
                                   "",
                                   Light(),
                                   "",
                                   "Uses",
                                   "   Math;",
                                   "",
                                   ConstantPrecision[0],
                                   ConstantPrecision[1],
                                   "",
                                   Light(),
                                   "// Initialisation",
                                   Light(),
                                   "",
                                   "Procedure Tcell.Init;",
                                   "Begin",
                                   "   " + MaskComment,
                                   "   " + Mask,
                                   "",
                                   "   " + Light(3),
                                   "   // State variables",
                                   "   " + Light(3),
                                   "",
                                   "   Y[0] := 1.0;   // c_V (dimensionless)",
                                   "",
                                   "   " + Light(3),
                                   "   // Constants",
                                   "   " + Light(3),
                                   "",
                                   "   c_k := 0.0015;   // dimensionless",
                                   "End;",
                                   "",
                                   Light(),
                                   "// Computation",
                                   Light(),
                                   "",
                                   "Procedure Tcell.Compute(Const t: Double);",
                                   "Begin",
                                   "   // t: time (second)",
                                   "",
                                   "   c_a := c_k*Y[0];",
                                   "   dY[0] := -c_a;",
                                   "End;",
                                   "",
                                   Light(),
                                   "",
                                   "End.",
                                   "",
                                   Heavy(),
                                   "// End of file",
                                   Heavy(),
                               }));
}

// Constants only, and the factorial: the Pascal unit has no state constant, the Delphi one
// declares it as 0; both have the factorial function.
TEST_F(PascalExport, NoStateVariablesAndFactorial) {
    // There is no ode and no time variable in this model: n is a constant because it has an
    // initial value and no equation, and f is computed from it.
    auto Model = Parse(
        "def model cell as def comp c as var n: dimensionless {init: 5}; var f: dimensionless; "
        "f = fact(n); enddef; enddef;");
    // The body is shared by both units; only the heading differs. NaN has to be tested for, since
    // every comparison with it is false and the function would otherwise return 1. For N = 5 the
    // loop gives 5, 20, 60, 120 and stops at N = 1; for N of 1 or less it does not run and the
    // result is 1. Counting N down leaves the caller's variable alone, as N is passed by value.
    const std::string Factorial =
        "Begin\r\n   If IsNaN(N) Then\r\n      Result := N\r\n   Else If N > 170 Then\r\n"
        "      Result := Infinity   // beyond the largest double\r\n   Else Begin\r\n      Result "
        ":= 1;\r\n\r\n"
        "      While (N > 1) Do Begin\r\n         Result := N*Result;\r\n\r\n         N := N-1;\r\n"
        "      End;\r\n   End;\r\nEnd;\r\n";
    // Both exports go to the same file name, one after the other. Export returns the text it has
    // read back, so the second run does not disturb this string.
    const std::string Pascal = Export(Model.get(), "model.pas", false);
    EXPECT_EQ(Pascal.find("_NB_OF_STATE_VARIABLES_"), std::string::npos);
    EXPECT_EQ(Pascal.find("Y["), std::string::npos);
    // The unit is named after the file, model.pas, not after the model, which is called cell.
    EXPECT_NE(Pascal.find("\r\nUnit model;\r\n"), std::string::npos);
    // The Constants section follows "Interface" at once: the section for state variables is left
    // out whole, heading included, rather than written empty.
    EXPECT_NE(Pascal.find("\r\nInterface\r\n\r\n" + Light() + "\r\n// Constants\r\n" + Light() +
                          "\r\n\r\nVar\r\n   c_n: Double;   // dimensionless\r\n\r\n"),
              std::string::npos);
    // Fact is declared ahead of Init, with a blank line between them, so it can be called from
    // outside the unit as well.
    EXPECT_NE(Pascal.find("\r\nFunction Fact(N: Double): Double;\r\n\r\nProcedure Init;\r\n"),
              std::string::npos);
    // The code of Fact has a section of its own, placed before the one for Init.
    EXPECT_NE(Pascal.find(Light() + "\r\n// Factorial\r\n" + Light() +
                          "\r\n\r\nFunction Fact(N: Double): Double;\r\n" + Factorial + "\r\n" +
                          Light() + "\r\n// Initialisation\r\n"),
              std::string::npos);
    // Constants without state variables: no blank line before their section in Init.
    EXPECT_NE(Pascal.find(Mask + "\r\n\r\n   " + Light(3) + "\r\n   // Constants\r\n"),
              std::string::npos);
    // ComputeBody drops the two lines after Begin here as well, although the model has no time
    // variable, so the unit is expected to have two lines there before the equation.
    EXPECT_EQ(ComputeBody(Pascal), std::vector<std::string>{"   c_f := Fact(c_n);"});

    const std::string Delphi = Export(Model.get(), "model.pas", true);
    EXPECT_NE(Delphi.find("\r\nConst _NB_OF_STATE_VARIABLES_ = 0;\r\n"), std::string::npos);
    // This finds "dY: Array" too, as the shorter text is part of it, so neither array may be
    // declared.
    EXPECT_EQ(Delphi.find("Y: Array"), std::string::npos);
    // The class takes its name from the file as well: T followed by the name of the unit.
    EXPECT_NE(Delphi.find("\r\n   Tmodel = Class\r\n"), std::string::npos);
    EXPECT_NE(
        Delphi.find(
            "\r\n         Function Fact(N: Double): Double;\r\n\r\n         Procedure Init;\r\n"),
        std::string::npos);
    // As a method the function needs the class name in its heading, but Compute can still call it
    // as plain Fact.
    EXPECT_NE(Delphi.find("\r\n\r\nFunction Tmodel.Fact(N: Double): Double;\r\n" + Factorial),
              std::string::npos);
    // The initial value 5 gains a decimal part in the Delphi unit, like the 1.0 in the test of the
    // whole unit.
    EXPECT_NE(Delphi.find("   c_n := 5.0;   // dimensionless\r\n"), std::string::npos);
    EXPECT_EQ(ComputeBody(Delphi), std::vector<std::string>{"   c_f := Fact(c_n);"});

    // The same model without the call of fact: the function must be written only when an equation
    // needs it.
    auto Plain = Parse(
        "def model cell as def comp c as var n: dimensionless {init: 5}; var f: dimensionless; "
        "f = n; enddef; enddef;");
    // Searching for "Fact" covers the declaration, the code, a call and the "// Factorial" heading
    // at once.
    for (const bool Delphi : {false, true})
        EXPECT_EQ(Export(Plain.get(), "model.pas", Delphi).find("Fact"), std::string::npos);
}

// Equations written with the Pascal texts, one model per case: the lines of Compute.
TEST_F(PascalExport, Equations) {
    // Comparisons are expected in brackets because And and Or bind more tightly than < or = in
    // Pascal: without them, "Y[0] < c_k And c_k <> 2.0" would first take "c_k And c_k". Some
    // functions are rewritten rather than renamed: a power of 2 becomes Sqr, a root a Power with
    // the inverse exponent, a logarithm to another base a quotient of two LN, and acsc(V) becomes
    // ArcSin(1/(Y[0])).
    const struct {
        const char* Equation;
        // Holds only the lines that the equation itself produces; the loop below adds the rest of
        // the body. A piecewise starts with an empty string for the blank line before its If. A
        // semicolon before Else would end the If statement in Pascal, which is why the inner
        // branches have none.
        std::vector<std::string> Lines;
    } Cases[] = {
        {"a = pow(V, 2{dimensionless});", {"   c_a := Sqr(Y[0]);"}},
        {"a = sqr(V+k);", {"   c_a := Sqr(Y[0]+c_k);"}},
        {"a = pow(V, 2.5{dimensionless});", {"   c_a := Power(Y[0], 2.5);"}},
        {"a = root(V, 3{dimensionless});", {"   c_a := Power(Y[0], 1/((3.0)));"}},
        {"a = sqrt(k);", {"   c_a := Sqrt(c_k);"}},
        {"a = log(V, 2{dimensionless});", {"   c_a := LN(Y[0])/LN(2.0);"}},
        // A quotient as the divisor keeps its brackets, a function call needs none.
        {"a = k/log(V, 2{dimensionless})-k/sec(V)-k/acsc(V);",
         {"   c_a := c_k/(LN(Y[0])/LN(2.0))-c_k/Sec(Y[0])-c_k/ArcSin(1/(Y[0]));"}},
        {"a = k/(V*k)-k/(V/k)-(k-(V+k));",
         {"   c_a := c_k/(Y[0]*c_k)-c_k/(Y[0]/c_k)-(c_k-(Y[0]+c_k));"}},
        {"a = abs(V)+exp(V)+ln(V)+log(V)+floor(V)+ceil(V);",
         {"   c_a := Abs(Y[0])+Exp(Y[0])+LN(Y[0])+Log10(Y[0])+Floor(Y[0])+Ceil(Y[0]);"}},
        {"a = sin(V)+cos(V)+tan(V)+sec(V)+csc(V)+cot(V);",
         {"   c_a := Sin(Y[0])+Cos(Y[0])+Tan(Y[0])+Sec(Y[0])+Csc(Y[0])+Cot(Y[0]);"}},
        {"a = sinh(V)+cosh(V)+tanh(V)+sech(V)+csch(V)+coth(V);",
         {"   c_a := SinH(Y[0])+CosH(Y[0])+TanH(Y[0])+SecH(Y[0])+CscH(Y[0])+CotH(Y[0]);"}},
        {"a = asin(V)+acos(V)+atan(V)+asec(V)+acsc(V)+acot(V);",
         {"   c_a := "
          "ArcSin(Y[0])+ArcCos(Y[0])+ArcTan(Y[0])+ArcSec(Y[0])+ArcSin(1/(Y[0]))+ArcCot(Y[0]);"}},
        {"a = asinh(V)+acosh(V)+atanh(V)+asech(V)+acsch(V)+acoth(V);",
         {"   c_a := "
          "ArcSinH(Y[0])+ArcCosH(Y[0])+ArcTanH(Y[0])+ArcSecH(Y[0])+ArcCscH(Y[0])+ArcCotH(Y[0]);"}},
        // Not is never joined to its operand.
        {"a = not(k)+not(V < k);", {"   c_a := Not(c_k)+Not(Y[0] < c_k);"}},
        {"a = sel case V == 1{dimensionless}: 1{dimensionless}; endsel;",
         {"", "   If (Y[0] = 1.0) Then", "      c_a := 1.0;"}},
        // Only the last assignment of a piecewise ends with ";".
        {"a = sel case (V < k) and (k <> 2{dimensionless}): 1{dimensionless}; "
         "case (V > 1e15{dimensionless}) or (V >= k): 2{dimensionless}; "
         "case (k <= V) xor (V == k): 3{dimensionless}; otherwise: 4{dimensionless}; endsel;",
         {"", "   If ((Y[0] < c_k) And (c_k <> 2.0)) Then", "      c_a := 1.0",
          "   Else If ((Y[0] > 1E15) Or (Y[0] >= c_k)) Then", "      c_a := 2.0",
          "   Else If ((c_k <= Y[0]) XOr (Y[0] = c_k)) Then", "      c_a := 3.0", "   Else",
          "      c_a := 4.0;"}},
        {"a = true or false and (pi > e);",
         {"   c_a := True Or (False And (3.14159265358979 > 2.71828182845905));"}},
    };
    for (const auto& Case : Cases) {
        // Names the equation in each failure message, since all the cases share the same checks.
        SCOPED_TRACE(Case.Equation);
        // V is a state variable and so appears as Y[0]; k is a constant and appears as c_k. The
        // equation of the case is added after the ode, and a is the only variable that it defines.
        auto Model =
            Parse(std::string("def model cell as def comp c as var t: second; "
                              "var V: dimensionless {init: 2}; var k: dimensionless {init: 3}; "
                              "var a: dimensionless; ode(V, t) = k; ") +
                  Case.Equation + " enddef; enddef;");
        // A copy, because the cases are const and the lines common to them are added to it.
        std::vector<std::string> Expected = Case.Lines;
        // The rate comes first: it does not read a.
        Expected.insert(Expected.begin(), "   dY[0] := c_k;");
        // A last line indented by six blanks is an assignment inside an If, and a blank line
        // follows such a statement before "End;". For "      c_a := 1.0;" the blank is added; for
        // "   c_a := Sqr(Y[0]);", with three blanks, it is not.
        if (Expected.back().rfind("      ", 0) == 0)
            Expected.push_back("");
        // Both exports must give the same lines: they may differ in their declarations, but not in
        // how they write an equation.
        for (const bool Delphi : {false, true})
            EXPECT_EQ(ComputeBody(Export(Model.get(), "cell.pas", Delphi)), Expected)
                << (Delphi ? "Delphi" : "Pascal");
    }
}

// Names that differ only in case are one name to Pascal: all but the first are renamed, to a name
// that no variable has in any case, wherever they stand.
TEST_F(PascalExport, NamesThatDifferOnlyInCase) {
    // The names clash in pairs, x with X and y with Y, and X_2 already occupies the first name
    // that x could be given. The equations read and assign the renamed variables, so a place where
    // the old name survived would show.
    auto Model = Parse(
        "def model cell as def comp c as var t: second; var V: dimensionless {init: 1}; "
        "var x: dimensionless {init: 2}; var X: dimensionless {init: 3}; var X_2: dimensionless; "
        "var y: dimensionless; var Y: dimensionless; "
        "X_2 = x+X; y = 2{dimensionless}*X_2; Y = y*x; ode(V, t) = Y/1{second}; "
        "enddef; enddef;");
    // "c_x_2" is "c_X_2" to Pascal.
    EXPECT_EQ(TCellMLAPIToPascalFileEngine::PascalIdentifiers(Model.get()),
              (std::map<std::string, std::string>{{"c_x", "c_x_3"}, {"c_y", "c_y_2"}}));
    for (const bool Delphi : {false, true}) {
        SCOPED_TRACE(Delphi ? "Delphi" : "Pascal");
        const std::string Text = Export(Model.get(), "cell.pas", Delphi);
        // Each variable is assigned before it is read, down to the rate, which needs c_Y. The
        // names that keep their spelling, c_X, c_X_2 and c_Y, must come through unchanged beside
        // the renamed ones.
        EXPECT_EQ(ComputeBody(Text),
                  (std::vector<std::string>{"   c_X_2 := c_x_3+c_X;", "   c_y_2 := 2.0*c_X_2;",
                                            "   c_Y := c_y_2*c_x_3;", "   dY[0] := c_Y/1.0;"}));
        // Looks for the declaration without its indentation, which is deeper in the Delphi class
        // than in the Pascal unit.
        EXPECT_NE(Text.find("c_x_3: Double;   // dimensionless\r\n"), std::string::npos);
        // Stops after the digit because the Pascal unit writes 2 and the Delphi unit 2.0.
        EXPECT_NE(Text.find("   c_x_3 := 2"), std::string::npos);
        EXPECT_NE(Text.find("c_y_2: Double;   // dimensionless\r\n"), std::string::npos);
        // The header must keep the name of the model as it is: the renaming applies to variables.
        EXPECT_NE(Text.find("// CellML model:  cell\r\n"), std::string::npos);
    }
}

// The functions nested in Compute that stand for the piecewise definitions inside expressions.
TEST_F(PascalExport, PiecewiseInsideExpressions) {
    std::unique_ptr<TCellMLModel> Model =
        ValidModel(std::string(ZYM_TEST_DATA) + "/pascal_forms.cellml");
    // Stops the test here, as the export below needs a model.
    ASSERT_TRUE(Model);
    const std::vector<std::string> Lines = UnitLines(Export(Model.get(), "forms.pas", false));
    // The first match is the declaration in the Interface; the search from the line after it finds
    // the heading in the Implementation, where the nested functions are.
    auto Start = std::find(Lines.begin(), Lines.end(), "Procedure Compute(t: Double);");
    Start = std::find(Start + 1, Lines.end(), "Procedure Compute(t: Double);");
    ASSERT_NE(Start, Lines.end());
    // The Begin of Compute itself is the first one without indentation, so the lines between the
    // heading and it are exactly the nested functions.
    const auto Begin = std::find(Start, Lines.end(), "Begin");
    const std::vector<std::string> Functions(Start + 1, Begin);
    // Builds the expected lines of one function. An empty condition stands for the final Else, and
    // the value is returned by assigning it to the name of the function. Function(1, ...) below
    // gives a blank line, the heading, Begin, "If (Y[0] > 0.0) Then" with LN(Y[0]), "Else" with
    // 0.0 and the closing "End;". LN is thus reached only for a positive Y[0].
    auto Function = [](int Number, const std::vector<std::pair<std::string, std::string>>& Cases) {
        const std::string Name = "Piecewise" + std::to_string(Number);
        std::vector<std::string> Result{"", "   Function " + Name + ": Double;", "   Begin"};
        for (size_t I = 0; I < Cases.size(); ++I) {
            const auto& [Condition, Value] = Cases[I];
            Result.push_back(Condition.empty()
                                 ? "      Else"
                                 : (I == 0 ? "      If " : "      Else If ") + Condition + " Then");
            // Only the last branch takes the semicolon, for the same reason as in Compute: one
            // before an Else would cut the If short.
            Result.push_back("         " + Name + " := " + Value +
                             (I + 1 == Cases.size() ? ";" : ""));
        }
        Result.push_back("   End;");
        return Result;
    };
    // The numbers run on across equations instead of starting again for each, so all the functions
    // can stand side by side in Compute. The fourth returns NaN from its Else, so it has a defined
    // result when its condition fails.
    std::vector<std::string> Expected;
    // In equation order: p, then both of r, then s.
    for (const auto& Part : {Function(1, {{"(Y[0] > 0.0)", "LN(Y[0])"}, {"", "0.0"}}),
                             Function(2, {{"(Y[0] > 1.0)", "1.0"}, {"", "0.0"}}),
                             Function(3, {{"(c_k > 2.0)", "c_k"}, {"", "0.0"}}),
                             Function(4, {{"(Y[0] > 10.0)", "1.0"}, {"", "NaN"}})})
        Expected.insert(Expected.end(), Part.begin(), Part.end());
    // One blank line separates the last function from the Begin of Compute.
    Expected.push_back("");
    EXPECT_EQ(Functions, Expected);

    // Begin and the time comment are still in this range; they do no harm, as the lines are looked
    // up one by one and their order is not tested.
    const std::vector<std::string> Body(Begin, std::find(Begin, Lines.end(), "End;"));
    // Each call stands where the piecewise stood in its expression, and r calls two functions. The
    // line for c_u has a plain value in brackets and no call, in keeping with the list above,
    // which ends at the fourth function.
    for (const char* Line : {"   c_p := 2.0*Piecewise1;", "   c_r := Piecewise2+Piecewise3;",
                             "   c_s := 1.0+Piecewise4;", "   c_u := 2.0*(7.0);"})
        EXPECT_NE(std::find(Body.begin(), Body.end(), Line), Body.end()) << Line;
}

} // namespace
