// Java and MATLAB exports: their layout. JavaMatlabExportProofTest.cpp proves with javac, java
// and GNU Octave that the exported code computes what ZYM computes.

#include "JavaMatlabExportSupport.h"

namespace {

using namespace ExportTest;

// A model around one definition of c_x, with a state variable V and the constants a, b and c.
std::string OneDefinition(const std::string& Definition) {
    // Definition goes in without a closing semicolon, because the text after it adds one before
    // the two enddefs. V is the only variable with an ode, so it becomes Y[0] in Java and Y(1) in
    // MATLAB, while a, b and c have a value but no rate and stay constants. Dividing by 1{second}
    // gives the rate its unit and shows up in the exports as "/1.0".
    return "def model m as def comp c as var t: second; var V: dimensionless {init: -80}; "
           "var a: dimensionless {init: 2}; var b: dimensionless {init: 3}; var c: dimensionless "
           "{init: 0.5}; "
           "var x: dimensionless; ode(V, t) = a*V/1{second}; " +
           Definition + "; enddef; enddef;";
}

// Each expression becomes the right-hand side of x in a small model, which is then exported to
// both languages. The comparison is on text, not on values, so one bracket too many or too few
// fails the case even where the result would be the same.
TEST_F(JavaMatlabExport, ExpressionForms) {
    // Java and Matlab hold the right-hand side alone; the loop adds the "c_x = " in front and the
    // semicolon. Several rows are there for their brackets. With a = 2 and b = 3, the divisor in
    // atanh(a-b) has to be 1-(2-3) = 2, where 1-2-3 would give -4. In MATLAB ^ groups from the
    // left and binds tighter than a minus sign, so pow(a, pow(b, c)) and pow(-a, 2) need brackets
    // but pow(pow(a, b), c) needs none.
    const struct {
        const char* Expression;
        const char* Java;
        const char* Matlab;
    } Cases[] = {
        {"V", "Y[0]", "Y(1)"},
        {"pi*e", "Math.PI*Math.E", "pi*2.71828182845905"},
        {"sqr(a)", "Math.pow(c_a, 2.0)", "c_a^2.0"},
        {"pow(a*b, c)", "Math.pow(c_a*c_b, c_c)", "(c_a*c_b)^c_c"},
        {"pow(-a, 2{dimensionless})", "Math.pow(-c_a, 2.0)", "(-c_a)^2.0"},
        {"pow(a, pow(b, c))", "Math.pow(c_a, Math.pow(c_b, c_c))", "c_a^(c_b^c_c)"},
        {"pow(pow(a, b), c)", "Math.pow(Math.pow(c_a, c_b), c_c)", "c_a^c_b^c_c"},
        {"pow(a/b, -c)", "Math.pow(c_a/c_b, -c_c)", "(c_a/c_b)^(-c_c)"},
        {"pow(log(a, 2{dimensionless}), b)", "Math.pow(Math.log(c_a)/Math.log(2.0), c_b)",
         "(log(c_a)/log(2.0))^c_b"},
        {"root(a+b, 3{dimensionless})", "Math.pow(c_a+c_b, 1/((3.0)))", "(c_a+c_b)^(1/(3.0))"},
        {"root(a, b)", "Math.pow(c_a, 1/((c_b)))", "c_a^(1/(c_b))"},
        {"sqrt(a)", "Math.sqrt(c_a)", "sqrt(c_a)"},
        {"atanh(a-b)", "0.5*Math.log((1+c_a-c_b)/(1-(c_a-c_b)))", "atanh(c_a-c_b)"},
        {"a/atanh(b)", "c_a/(0.5*Math.log((1+c_b)/(1-(c_b))))", "c_a/atanh(c_b)"},
        {"a/acoth(b)", "c_a/(0.5*Math.log((1+1/(c_b))/(1-1/(c_b))))", "c_a/acoth(c_b)"},
        {"a/log(b)", "c_a/(Math.log(c_b)/Math.log(10))", "c_a/log10(c_b)"},
        {"a/log(b, 3{dimensionless})", "c_a/(Math.log(c_b)/Math.log(3.0))",
         "c_a/(log(c_b)/log(3.0))"},
        {"a/sec(b)", "c_a/(1/Math.cos(c_b))", "c_a/sec(c_b)"},
        {"a/csc(b)+cot(b)", "c_a/(1/Math.sin(c_b))+1/Math.tan(c_b)", "c_a/csc(c_b)+cot(c_b)"},
        {"a/sinh(b)", "c_a/((Math.exp(c_b)-Math.exp(-(c_b)))/2)", "c_a/sinh(c_b)"},
        {"cosh(a+b)", "(Math.exp(c_a+c_b)+Math.exp(-(c_a+c_b)))/2", "cosh(c_a+c_b)"},
        {"tanh(a)", "(Math.exp(c_a)-Math.exp(-(c_a)))/(Math.exp(c_a)+Math.exp(-(c_a)))",
         "tanh(c_a)"},
        {"sech(a)*csch(b)", "2/(Math.exp(c_a)+Math.exp(-(c_a)))*2/(Math.exp(c_b)-Math.exp(-(c_b)))",
         "sech(c_a)*csch(c_b)"},
        {"coth(a)", "(Math.exp(c_a)+Math.exp(-(c_a)))/(Math.exp(c_a)-Math.exp(-(c_a)))",
         "coth(c_a)"},
        {"asec(a)+acsc(a)+acot(a)", "Math.acos(1/(c_a))+Math.asin(1/(c_a))+Math.atan(1/(c_a))",
         "asec(c_a)+acsc(c_a)+acot(c_a)"},
        {"asinh(a)", "Math.log(c_a+Math.pow(Math.pow(c_a, 2)+1, 0.5))", "asinh(c_a)"},
        {"acosh(a)", "Math.log(c_a+Math.pow(Math.pow(c_a, 2)-1, 0.5))", "acosh(c_a)"},
        {"asech(a)", "Math.log(1/(c_a)+Math.pow(Math.pow(1/(c_a), 2)-1, 0.5))", "asech(c_a)"},
        {"acsch(a)", "Math.log(1/(c_a)+Math.pow(Math.pow(1/(c_a), 2)+1, 0.5))", "acsch(c_a)"},
        {"sin(a)+cos(a)+tan(a)+asin(c)+acos(c)+atan(c)",
         "Math.sin(c_a)+Math.cos(c_a)+Math.tan(c_a)+Math.asin(c_c)+Math.acos(c_c)+Math.atan(c_c)",
         "sin(c_a)+cos(c_a)+tan(c_a)+asin(c_c)+acos(c_c)+atan(c_c)"},
        {"abs(a)+exp(a)+ln(a)+floor(a)+ceil(a)",
         "Math.abs(c_a)+Math.exp(c_a)+Math.log(c_a)+Math.floor(c_a)+Math.ceil(c_a)",
         "abs(c_a)+exp(c_a)+log(c_a)+floor(c_a)+ceil(c_a)"},
        {"fact(a)", "fact(c_a)", "fact(c_a)"},
    };
    // A fresh model is parsed for each row, so nothing carries over from one expression to the
    // next.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expression);
        auto Model = Parse(OneDefinition(std::string("x = ") + Case.Expression));
        // Both exports run on the same model object, Java first, so the Java export must leave the
        // model fit for the MATLAB one.
        const std::vector<std::string> Java = Export(Model.get(), true, "M.java");
        // A run of one string matches a whole line, so the six blanks of indentation, the
        // assignment and the semicolon are all part of the check.
        EXPECT_TRUE(HasRun(Java, {"      c_x = " + std::string(Case.Java) + ";"})) << Joined(Java);
        // The rate of V is the same in every row. Checking it each time shows that the form under
        // test does not disturb the equation beside it.
        EXPECT_TRUE(HasRun(Java, {"      dY[0] = c_a*Y[0]/1.0;"})) << Joined(Java);
        const std::vector<std::string> Matlab = Export(Model.get(), false, "m.m");
        EXPECT_TRUE(HasRun(Matlab, {"c_x = " + std::string(Case.Matlab) + ";"})) << Joined(Matlab);
        // MATLAB counts from 1, so Java's index 0 becomes 1 here. The rate is written as dY(1, 1),
        // row first, which builds dY as a column, while the state is read with the single index
        // Y(1).
        EXPECT_TRUE(HasRun(Matlab, {"dY(1, 1) = c_a*Y(1)/1.0;"})) << Joined(Matlab);
    }
}

// A sel that is the whole right-hand side becomes an if statement that assigns x in each branch. A
// sel inside a larger expression has to give a value: Java nests ?: operators, while MATLAB, which
// has no such operator, first assigns piecewise1, piecewise2 and so on, then uses those names in
// the expression.
TEST_F(JavaMatlabExport, Conditionals) {
    // Java and Matlab are runs of consecutive lines, so an empty string in them demands a blank
    // line at that place. A sel without an otherwise gets no else as a statement, but NaN as the
    // last value inside an expression. In the last row, with a = 2 and b = 3, a < b holds and a >
    // b does not, so x is 2/2*NaN, which is NaN.
    const struct {
        const char* Definition;
        std::vector<std::string> Java;
        std::vector<std::string> Matlab;
    } Cases[] = {
        {"x = sel case true: 1{dimensionless}; otherwise: 2{dimensionless}; endsel",
         {"", "      if (true)", "         c_x = 1.0;", "      else", "         c_x = 2.0;", "",
          "   }"},
         {"", "if (true)", "   c_x = 1.0;", "else", "   c_x = 2.0;", "end", ""}},
        {"x = sel case a < b: 1{dimensionless}; case a <> b: 2{dimensionless}; case not(a >= c): "
         "3{dimensionless}; "
         "otherwise: 4{dimensionless}; endsel",
         {"      if (c_a < c_b)", "         c_x = 1.0;", "      else if (c_a != c_b)",
          "         c_x = 2.0;", "      else if (!(c_a >= c_c))", "         c_x = 3.0;",
          "      else", "         c_x = 4.0;"},
         {"if (c_a < c_b)", "   c_x = 1.0;", "elseif (c_a ~= c_b)", "   c_x = 2.0;",
          "elseif (~(c_a >= c_c))", "   c_x = 3.0;", "else", "   c_x = 4.0;", "end"}},
        {"x = sel case (a < b) xor not(b < c) or false: a; endsel",
         {"      if (((c_a < c_b) ^ !(c_b < c_c)) || false)", "         c_x = c_a;"},
         {"if ((xor((c_a < c_b), ~(c_b < c_c))) || false)", "   c_x = c_a;", "end"}},
        {"x = 1{dimensionless}+(sel case a < b: a; case a > b: b; otherwise: c; endsel)",
         {"      c_x = 1.0+((c_a < c_b) ? (c_a) : ((c_a > c_b) ? (c_b) : (c_c)));"},
         {"", "if (c_a < c_b)", "   piecewise1 = c_a;", "elseif (c_a > c_b)",
          "   piecewise1 = c_b;", "else", "   piecewise1 = c_c;", "end", "c_x = 1.0+piecewise1;"}},
        {"x = a/(sel case a < b: a; endsel)*(sel case a > b: b; endsel)",
         {"      c_x = c_a/((c_a < c_b) ? (c_a) : (Double.NaN))*((c_a > c_b) ? (c_b) : "
          "(Double.NaN));"},
         {"if (c_a < c_b)", "   piecewise1 = c_a;", "else", "   piecewise1 = NaN;", "end", "",
          "if (c_a > c_b)", "   piecewise2 = c_b;", "else", "   piecewise2 = NaN;", "end",
          "c_x = c_a/piecewise1*piecewise2;"}},
    };
    // Each row has a model of its own, and the rows with an inner sel expect the MATLAB names to
    // count from piecewise1 again.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Definition);
        auto Model = Parse(OneDefinition(Case.Definition));
        const std::vector<std::string> Java = Export(Model.get(), true, "M.java");
        // The run may start anywhere in the file. Lines before and after it are not compared,
        // which is why the rows that care about the surroundings list the blank lines or the
        // closing brace themselves.
        EXPECT_TRUE(HasRun(Java, Case.Java)) << Joined(Java);
        const std::vector<std::string> Matlab = Export(Model.get(), false, "m.m");
        EXPECT_TRUE(HasRun(Matlab, Case.Matlab)) << Joined(Matlab);
    }
}

// The model has one of each kind the layout treats differently: two state variables, a constant k,
// a computed r and a call of fact. The rate of z uses r, although r is defined after it in the
// text, so the expected compute method sets c_r before dY[1]. The initial values also show how
// numbers are rewritten: 2.50 becomes 2.5 and 1e-3 becomes 0.001.
TEST_F(JavaMatlabExport, JavaFileLayout) {
    auto Model =
        Parse("def model osc as def unit per_ms from unit second {pref: milli, expo: -1}; enddef; "
              "def comp c as var t: second; var y: dimensionless {init: 1}; var z: dimensionless "
              "{init: 2.50}; "
              "var k: per_ms {init: 1e-3}; var r: per_ms; "
              "ode(y, t) = -k*z; ode(z, t) = r*y; r = k*fact(3{dimensionless}); enddef; enddef;");
    // The expected class name is Osc, in line with the file name, since Java wants a public class
    // in a file of the same name.
    const std::vector<std::string> Lines = Export(Model.get(), true, "Osc.java");
    // An ASSERT and not an EXPECT, because the next checks index the first three lines and would
    // read past the end of a shorter file.
    ASSERT_GE(Lines.size(), 3u);
    EXPECT_EQ(Lines[0], "/**");
    EXPECT_EQ(Lines[1], " * CellML file:   m.txt");
    EXPECT_EQ(Lines[2], " * CellML model:  osc");
    // Version and notice are taken from TCommonModule, so the expected header follows them when
    // they change.
    const std::string Version(TCommonModule::Version());
    // The comparison starts again at the line that closes the first comment. What stands between
    // the model's name and that line is left open.
    EXPECT_TRUE(HasRun(
        Lines, {" */", "", "package org.example.zym;", "", "/**",
                " * Conversion from CellML 1.0 to Java was done using ZYM (" + Version + ")<BR>",
                " * " + std::string(TCommonModule::NoticeLine()), " *",
                " * @see <A HREF = \"https://zym.example.org/\">https://zym.example.org/</A>",
                " * @see <A HREF = \"MAILTO: support@zym.example.org\">support@zym.example.org</A>",
                " * @see <A HREF = \"http://www.cellml.org/\">http://www.cellml.org/</A>", " */",
                "", "public class Osc", "{"}))
        << Joined(Lines);
    // The state variables are declared before the first constant.
    EXPECT_TRUE(
        HasRun(Lines, {"{",
                       "   /**",
                       "    * Number of state variables.",
                       "    */",
                       "",
                       "   public int _NB_OF_STATE_VARIABLES_ = 2;",
                       "",
                       "   /**",
                       "    * State variables.",
                       "    * <PRE>",
                       "    *    0: c_y (dimensionless).",
                       "    *    1: c_z (dimensionless).",
                       "    * </PRE>",
                       "    */",
                       "",
                       "   public double[] Y = new double[_NB_OF_STATE_VARIABLES_];",
                       "",
                       "   /**",
                       "    * State variables' derivative.",
                       "    * <PRE>",
                       "    *    0: c_y (dimensionless).",
                       "    *    1: c_z (dimensionless).",
                       "    * </PRE>",
                       "    */",
                       "",
                       "   public double[] dY = new double[_NB_OF_STATE_VARIABLES_];",
                       "",
                       "   /**",
                       "    * c_k (per_ms).",
                       "    */",
                       "",
                       "   public double c_k;",
                       "",
                       "   /**",
                       "    * c_r (per_ms).",
                       "    */",
                       "",
                       "   public double c_r;",
                       "",
                       "   /**",
                       "    * Factorial.",
                       "    *    @param n number.",
                       "    */",
                       "",
                       "   public double fact(double n)",
                       "   {",
                       "      double res = 1;",
                       "",
                       "      if (n != n)",
                       "         return n;   // NaN",
                       "      if (n > 170)",
                       "         return Double.POSITIVE_INFINITY;   // beyond the largest double",
                       "",
                       "      while (n > 1)",
                       "         res *= n--;",
                       "",
                       "      return res;",
                       "   }",
                       "",
                       "   /**",
                       "    * Initialisation.",
                       "    */",
                       "",
                       "   public void init()",
                       "   {",
                       "      /*",
                       "       * State variables",
                       "       */",
                       "",
                       "      Y[0] = 1.0;   /* c_y (dimensionless) */",
                       "      Y[1] = 2.5;   /* c_z (dimensionless) */",
                       "",
                       "      /*",
                       "       * Constants",
                       "       */",
                       "",
                       "      c_k = 0.001;   /* per_ms */",
                       "   }",
                       "",
                       "   /**",
                       "    * Computation.",
                       "    *    @param t time (second).",
                       "    */",
                       "",
                       "   public void compute(double t)",
                       "   {",
                       "      dY[0] = -c_k*Y[1];",
                       "      c_r = c_k*fact(3.0);",
                       "      dY[1] = c_r*Y[0];",
                       "   }",
                       "}",
                       "",
                       "/*",
                       " * End of file",
                       " */"}))
        << Joined(Lines);
    // The run above would also match with more text after it, so the last line is checked on its
    // own. A final line break adds no empty entry, because getline finds nothing more to read.
    EXPECT_EQ(Lines.back(), " */");
}

// With no constant and no computed variable, no other declaration can prompt the writing of the
// state variables' block, so this covers the path where it is written at the end instead.
TEST_F(JavaMatlabExport, JavaStateVariablesAlone) {
    // Nothing but state variables: their declarations come after the walk.
    auto Model =
        Parse("def model decay as def comp c as var t: second; var y: dimensionless {init: 1}; "
              "ode(y, t) = -y/1{second}; enddef; enddef;");
    const std::vector<std::string> Lines = Export(Model.get(), true, "Decay.java");
    // The first comment follows the opening brace directly, with no blank line between them.
    EXPECT_TRUE(
        HasRun(Lines, {"public class Decay", "{", "   /**", "    * Number of state variables.",
                       "    */", "", "   public int _NB_OF_STATE_VARIABLES_ = 1;"}))
        << Joined(Lines);
    // The initialisation comes straight after dY, and its body closes after the single state
    // value, so there is no empty heading for constants.
    EXPECT_TRUE(
        HasRun(Lines, {"   public double[] dY = new double[_NB_OF_STATE_VARIABLES_];", "", "   /**",
                       "    * Initialisation.", "    */", "", "   public void init()", "   {",
                       "      /*", "       * State variables", "       */", "",
                       "      Y[0] = 1.0;   /* c_y (dimensionless) */", "   }"}))
        << Joined(Lines);
    EXPECT_TRUE(HasRun(Lines, {"      dY[0] = -Y[0]/1.0;"})) << Joined(Lines);
    // The factorial method belongs in the class only when an equation calls it. The search covers
    // the whole file, comments included.
    EXPECT_EQ(Joined(Lines).find("fact"), std::string::npos);
}

// The opposite case to the one above: no ode at all, only the constant n and the computed f. The
// class must then carry no trace of the state arrays or their comments.
TEST_F(JavaMatlabExport, JavaWithoutStateVariables) {
    auto Model = Parse(
        "def model cell as def comp c as var n: dimensionless {init: 5}; var f: dimensionless; "
        "f = 2{dimensionless}*n; enddef; enddef;");
    const std::vector<std::string> Lines = Export(Model.get(), true, "Cell.java");
    const std::string Text = Joined(Lines);
    // These are plain substring searches over the whole text, so the model's own names must not
    // contain any of them. A variable called factor, for example, would fail the check for "fact".
    for (const char* Absent : {"_NB_OF_STATE_VARIABLES_", "Y[", "dY", "State variables", "fact"})
        EXPECT_EQ(Text.find(Absent), std::string::npos) << Absent << " in\n" << Text;
    // Here a blank line is expected between the opening brace and the first declaration, unlike in
    // the classes that start with the state variables.
    EXPECT_TRUE(
        HasRun(Lines, {"public class Cell", "{", "", "   /**", "    * c_n (dimensionless).",
                       "    */", "", "   public double c_n;", "", "   /**",
                       "    * c_f (dimensionless).", "    */", "", "   public double c_f;", ""}))
        << Text;
    // The constants open the body of the method directly, with no state variables' section or
    // extra blank line before them.
    EXPECT_TRUE(HasRun(Lines, {"   {", "      /*", "       * Constants", "       */", "",
                               "      c_n = 5.0;   /* dimensionless */", "   }"}))
        << Text;
}

// The equations are those of the Java layout test, but z starts at 0.00009, which is to be written
// as 9E-5, while k's 1e-3 still becomes 0.001. The initial values of the states appear only as
// comments, since the function receives Y from its caller; the constant is assigned in the code.
TEST_F(JavaMatlabExport, MatlabFileLayout) {
    auto Model =
        Parse("def model osc as def unit per_ms from unit second {pref: milli, expo: -1}; enddef; "
              "def comp c as var t: second; var y: dimensionless {init: 1}; var z: dimensionless "
              "{init: 0.00009}; "
              "var k: per_ms {init: 1e-3}; var r: per_ms; "
              "ode(y, t) = -k*z; ode(z, t) = r*y; r = k*fact(3{dimensionless}); enddef; enddef;");
    const std::vector<std::string> Lines = Export(Model.get(), false, "osc.m");
    // The percent sign and 79 characters make a rule 80 columns wide. Heavy rules frame the header
    // and the end of the file, light ones the section titles.
    const std::string Heavy = "%" + std::string(79, '=');
    const std::string Light = "%" + std::string(79, '-');
    const std::string Version(TCommonModule::Version());
    ASSERT_GE(Lines.size(), 4u);
    EXPECT_EQ(Lines[0], Heavy);
    EXPECT_EQ(Lines[1], "% CellML file:   m.txt");
    EXPECT_EQ(Lines[2], "% CellML model:  osc");
    // Searching backwards from position 0 can match only at the start of the line, so this asks
    // for the prefix and leaves the date and time after it open.
    EXPECT_EQ(Lines[3].rfind("% Date and time: ", 0), 0u);
    // From the rule below the date down to the end, every line is compared in order. As in Java,
    // c_r has to be set before dY(2, 1), which uses it.
    EXPECT_TRUE(HasRun(
        Lines, {Light,
                "% Conversion from CellML 1.0 to MATLAB was done using ZYM (" + Version + ")",
                "%    " + std::string(TCommonModule::NoticeLine()),
                "%    https://zym.example.org/ - support@zym.example.org",
                "%    http://www.cellml.org/",
                Heavy,
                "",
                "function dY = osc(t, Y)",
                "",
                "% t: time (second)",
                "",
                Light,
                "% State variables",
                Light,
                "",
                "% 1: c_y (dimensionless)",
                "%    Initial value: 1.0",
                "% 2: c_z (dimensionless)",
                "%    Initial value: 9E-5",
                "",
                Light,
                "% Constants",
                Light,
                "",
                "% c_k   (per_ms)",
                "",
                Light,
                "% Computed variables",
                Light,
                "",
                "% c_r   (per_ms)",
                "",
                Light,
                "% Initialisation",
                Light,
                "",
                "c_k = 0.001;   % per_ms",
                "",
                Light,
                "% Computation",
                Light,
                "",
                "dY(1, 1) = -c_k*Y(2);",
                "c_r = c_k*fact(3.0);",
                "dY(2, 1) = c_r*Y(1);",
                "",
                Light,
                "% Factorial",
                Light,
                "",
                "function res = fact(n)",
                "   if isnan(n)",
                "      res = n;",
                "   elseif n > 170",
                "      res = Inf;   % beyond the largest double",
                "   else",
                "      res = 1;",
                "",
                "      while n > 1",
                "         res = res*n;",
                "         n = n-1;",
                "      end",
                "   end",
                "",
                Heavy,
                "% End of file",
                Heavy}))
        << Joined(Lines);
    EXPECT_EQ(Lines.back(), Heavy);
}

// Nothing is exported here; the values are ZYM's own. If the model changed so that another case
// was chosen, comparing exports with ZYM could still succeed without exercising the intended
// branch, and this test would show it.
TEST_F(JavaMatlabExport, FormsModelHasWhatItProves) {
    // The values the proofs below rest on: the piecewise forms choose the expected case.
    const std::map<std::string, double> Zym = ZymValues(FormsModel.string());
    ASSERT_FALSE(Zym.empty());
    // The values are read with at, which throws for a name that is not in the map, so a renamed
    // variable fails the test instead of being read as zero.
    EXPECT_DOUBLE_EQ(Zym.at("forms_r_inline"), 3.0);
    // NaN is equal to nothing, itself included, so it needs isnan and not a comparison.
    EXPECT_TRUE(std::isnan(Zym.at("forms_r_inline_nan")));
    EXPECT_DOUBLE_EQ(Zym.at("forms_r_xor"), 1.0);
    EXPECT_DOUBLE_EQ(Zym.at("forms_r_three"), 2.0);
    EXPECT_DOUBLE_EQ(Zym.at("forms_r_third"), 3.0);
    EXPECT_DOUBLE_EQ(Zym.at("forms_r_only_otherwise"), 1.0);
    // The rate of a state variable is stored under its name with "d/dt " in front, apart from the
    // plain names of the other variables.
    EXPECT_DOUBLE_EQ(Zym.at("d/dt forms_z"), -1.0);
    EXPECT_DOUBLE_EQ(Zym.at("d/dt forms_s_three"), 2.0);
}

// The model comes from the CellML file through ValidModel and not through Parse, as the text form
// cannot express this piecewise.
TEST_F(JavaMatlabExport, PiecewiseWithOnlyOtherwise) {
    // No case to choose from (only a CellML file can say so): the value itself, and no
    // conditional to close.
    std::unique_ptr<TCellMLModel> Model = ValidModel(FormsModel.string());
    // Export hands the pointer on to the exporter, so the test stops here if no model was loaded.
    ASSERT_TRUE(Model);
    const std::vector<std::string> Java = Export(Model.get(), true, "Forms.java");
    // Six blanks are the indentation of a plain statement in compute; inside an if the line would
    // stand three further in. The empty strings keep the blank line on either side.
    EXPECT_TRUE(HasRun(Java, {"", "      forms_r_only_otherwise = forms_a*forms_b;", ""}))
        << Joined(Java);
    const std::vector<std::string> Matlab = Export(Model.get(), false, "forms.m");
    EXPECT_TRUE(HasRun(Matlab, {"", "forms_r_only_otherwise = forms_a*forms_b;", ""}))
        << Joined(Matlab);
    // A stray end could follow the assignment directly or after a blank line, so both places are
    // checked.
    EXPECT_FALSE(HasRun(Matlab, {"forms_r_only_otherwise = forms_a*forms_b;", "end"}))
        << Joined(Matlab);
    EXPECT_FALSE(HasRun(Matlab, {"forms_r_only_otherwise = forms_a*forms_b;", "", "end"}))
        << Joined(Matlab);
}

} // namespace
