/*
 * Writes a CellML model out as a single Java class, with the variables as public fields and init()
 * and compute(t) as methods. GenerateJavaFile sorts the variables and numbers the states before
 * anything prints an index, then writes fields, factorial, initialisation and equations in that
 * order. While the equations are written, the base class calls back into AddFunc,
 * AddInlinePiecewise and IsQuotientForm for Java's forms. The generated init() sets the states and
 * constants that compute(t) works from, so a user of the class calls it first.
 */
#include "CellMLAPIToJavaFileEngine.h"

#include "CellMLAPIToCFileEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"

using K = TMathMLNodeKind;
using S = TCellMLModelVariableState;

namespace {

// The first argument becomes the link's target and the second its visible label. The mail link
// depends on this order, since only its target carries the "MAILTO: " prefix.
std::string Link(std::string_view Text, std::string_view Address) {
    return " * @see <A HREF = \"" + std::string(Text) + "\">" + std::string(Address) + "</A>";
}

} // namespace

TCellMLAPIToJavaFileEngine::TCellMLAPIToJavaFileEngine(TCellMLModel* Model, std::string FileName)
    : TCellMLAPIExportEngine(Model, std::string(), std::move(FileName)) {
    // These replace the C texts set as defaults in the base class. Java needs true and false
    // because its conditions do not accept the numbers 1 and 0.
    PowerFunc = "Math.pow";
    LnFunc = "Math.log";
    SqrtFunc = "Math.sqrt";
    TrueText = "true";
    FalseText = "false";
    PiText = "Math.PI";
    EText = "Math.E";
}

// The forms written as a quotient or a product, which a division or a not must bracket.
bool TCellMLAPIToJavaFileEngine::IsQuotientForm(const TMathMLEquationBinTree* Node) const {
    // This list has to follow the forms in AddFunc. For 6/log(100) the bracketed quotient gives
    // 6/(4.605/2.303) = 3, while without brackets 6/4.605/2.303 gives about 0.57. arctanh and
    // arccoth are here for their leading 0.5*, which would otherwise end up multiplying by the
    // logarithm. arcsinh and its like are one whole Math.log call and stay out.
    switch (Node->Kind) {
    case K::log:
    case K::sec:
    case K::csc:
    case K::cot:
    case K::sinh:
    case K::cosh:
    case K::tanh:
    case K::sech:
    case K::csch:
    case K::coth:
    case K::arctanh:
    case K::arccoth: return true;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_RELATION_KINDS: case ZYM_ARITHMETIC_KINDS:
    case ZYM_LOGICAL_KINDS: case ZYM_QUALIFIER_KINDS: case ZYM_CONSTANT_KINDS: case K::none:
    case K::cn: case K::ci: case K::eqdef: case K::abs: case K::exp: case K::ln: case K::floor:
    case K::ceiling: case K::factorial: case K::diff: case K::sin: case K::cos: case K::tan:
    case K::arcsin: case K::arccos: case K::arctan: case K::arcsec: case K::arccsc: case K::arccot:
    case K::arcsinh: case K::arccosh: case K::arcsech: case K::arccsch:
        break;
        // clang-format on
    }
    return false;
}

std::string TCellMLAPIToJavaFileEngine::AddFunc(const std::string& Component,
                                                TMathMLEquationBinTree* Node) {
    // The argument is generated anew wherever a form repeats it.
    auto X = [&] { return GenerateEquation(Component, Node->Left.get()); };
    auto Exp = [&] { return "Math.exp(" + X() + ")"; };
    // The brackets make the minus apply to the whole argument: for a+b it must be -(a+b), not
    // -a+b.
    auto ExpMinus = [&] { return "Math.exp(-(" + X() + "))"; };
    switch (Node->Kind) {
    case K::ln: return "Math.log(" + X() + ")";
    case K::log: return "Math.log(" + X() + ")/Math.log(10)";
    case K::sec: return "1/Math.cos(" + X() + ")";
    case K::csc: return "1/Math.sin(" + X() + ")";
    case K::cot: return "1/Math.tan(" + X() + ")";
    case K::sinh: return "(" + Exp() + "-" + ExpMinus() + ")/2";
    case K::cosh: return "(" + Exp() + "+" + ExpMinus() + ")/2";
    // The argument appears four times, so nesting multiplies the text: tanh(tanh(x)) contains x
    // sixteen times.
    case K::tanh: return "(" + Exp() + "-" + ExpMinus() + ")/(" + Exp() + "+" + ExpMinus() + ")";
    case K::sech: return "2/(" + Exp() + "+" + ExpMinus() + ")";
    case K::csch: return "2/(" + Exp() + "-" + ExpMinus() + ")";
    case K::coth: return "(" + Exp() + "+" + ExpMinus() + ")/(" + Exp() + "-" + ExpMinus() + ")";
    case K::arcsec: return "Math.acos(1/(" + X() + "))";
    case K::arccsc: return "Math.asin(1/(" + X() + "))";
    case K::arccot: return "Math.atan(1/(" + X() + "))";
    // The inverse hyperbolic functions are written through their logarithm formulas; here ln(x +
    // sqrt(x*x + 1)), with the root taken as a power of 0.5.
    case K::arcsinh: return "Math.log(" + X() + "+Math.pow(Math.pow(" + X() + ", 2)+1, 0.5))";
    case K::arccosh: return "Math.log(" + X() + "+Math.pow(Math.pow(" + X() + ", 2)-1, 0.5))";
    // The second argument is bracketed because it follows a minus. For 0.5 this gives
    // 0.5*ln(1.5/0.5), about 0.549.
    case K::arctanh: return "0.5*Math.log((1+" + X() + ")/(1-(" + X() + ")))";
    case K::arcsech:
        // This is the arccosh formula applied to 1/x: for 0.5 it gives ln(2 + sqrt(3)), about
        // 1.317. The next two forms likewise put 1/x into arcsinh and arctanh.
        return "Math.log(1/(" + X() + ")+Math.pow(Math.pow(1/(" + X() + "), 2)-1, 0.5))";
    case K::arccsch:
        return "Math.log(1/(" + X() + ")+Math.pow(Math.pow(1/(" + X() + "), 2)+1, 0.5))";
    case K::arccoth: return "0.5*Math.log((1+1/(" + X() + "))/(1-1/(" + X() + ")))";
    // Calls the fact method that GenerateJavaFile adds to the class when the model's FactorialUsed
    // is set.
    case K::factorial: return "fact(" + X() + ")";
    // A degree is no function of its own, so only its bracketed argument is written.
    case K::degree: return "(" + X() + ")";
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_RELATION_KINDS: case ZYM_ARITHMETIC_KINDS:
    case ZYM_LOGICAL_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci:
    case K::eqdef: case K::abs: case K::exp: case K::floor: case K::ceiling: case K::diff:
    case K::logbase: case K::sin: case K::cos: case K::tan: case K::arcsin: case K::arccos:
    case K::arctan:
        break;
        // clang-format on
    }
    return "Math." + Node->Text + "(" + X() + ")";
}

// Java's conditional expression: (c1) ? (v1) : ((c2) ? (v2) : (otherwise, or not a number)).
std::string TCellMLAPIToJavaFileEngine::AddInlinePiecewise(const std::string& Component,
                                                           TMathMLEquationBinTree* Node) {
    // The otherwise value is picked out first, so its position among the cases does not matter.
    // Without one the innermost value stays Double.NaN.
    const std::vector<TMathMLEquationBinTree*> Cases = PiecewiseCases(Node);
    std::string Otherwise = "Double.NaN";
    std::vector<TMathMLEquationBinTree*> Pieces;
    for (TMathMLEquationBinTree* Case : Cases) {
        if (Case->Kind == K::otherwise)
            Otherwise = GenerateEquation(Component, Case->Left.get());
        else if (Case->Kind == K::piece)
            Pieces.push_back(Case);
    }
    // Wrapping from the last piece to the first leaves the first piece outermost, so its condition
    // is tested first. For 1 if a and 2 if b, the first pass gives (b) ? (2) : (Double.NaN), and
    // the second puts that inside (a) ? (1) : (...).
    std::string Result = Otherwise;
    for (auto It = Pieces.rbegin(); It != Pieces.rend(); ++It)
        Result = "(" + GenerateEquation(Component, (*It)->Right.get()) + ") ? (" +
                 GenerateEquation(Component, (*It)->Left.get()) + ") : (" + Result + ")";
    // The conditional operator binds more loosely than arithmetic, so the outer brackets let the
    // result stand as an operand.
    return "(" + Result + ")";
}

void TCellMLAPIToJavaFileEngine::Generate() { GenerateJavaFile(); }

// Takes the collected comment lines and writes them twice, once for Y and once for dY, so Pending
// may be cleared only at the end. Clearing it also tells the caller that the states are done.
void TCellMLAPIToJavaFileEngine::FinishStateVariables(std::vector<std::string>& Pending) {
    auto Block = [&] {
        Output(" * <PRE>");
        for (const std::string& Line : Pending)
            Output(Line);
        Output(" * </PRE>");
    };
    Output("/**");
    Output(" * Number of state variables.");
    Output(" */");
    Output("");
    // Java runs field initialisers in textual order, so the count must be written before the two
    // arrays that it sizes.
    Output("public int _NB_OF_STATE_VARIABLES_ = " + std::to_string(Model->NbOfStateVariables) +
           ";");
    Output("");
    Output("/**");
    Output(" * State variables.");
    Block();
    Output(" */");
    Output("");
    Output("public double[] Y = new double[_NB_OF_STATE_VARIABLES_];");
    Output("");
    Output("/**");
    Output(" * State variables' derivative.");
    Block();
    Output(" */");
    Output("");
    Output("public double[] dY = new double[_NB_OF_STATE_VARIABLES_];");
    Output("");
    Pending.clear();
}

void TCellMLAPIToJavaFileEngine::GenerateJavaFile() {
    const std::string ProgramName(TCommonModule::ProgramName());
    Output("/**");
    Output(" * CellML file:   " + Model->FileName);
    Output(" * CellML model:  " + Model->Name);
    Output(" * Date and time: " + TCommonModule::DateTimeText());
    Output(" */");
    Output("");
    Output("package " + std::string(PackageName) + ";");
    Output("");
    Output("/**");
    Output(" * Conversion from CellML 1.0 to Java was done using " + ProgramName + " (" +
           std::string(TCommonModule::Version()) + ")<BR>");
    Output(" * " + std::string(TCommonModule::NoticeLine()));
    Output(" *");
    Output(Link(TCommonModule::HomePageAddress(), TCommonModule::HomePageAddress()));
    Output(Link("MAILTO: " + std::string(TCommonModule::SupportEmailAddress()),
                TCommonModule::SupportEmailAddress()));
    Output(Link(TCommonModule::CellMLSiteAddress(), TCommonModule::CellMLSiteAddress()));
    Output(" */");
    Output("");
    // A public Java class has to bear the name of its file, hence the base name of the output
    // file.
    Output("public class " + BaseFileName(OutputFileName));
    Output("{");
    CommonModule().IncIndent();

    // The sort puts the states first, so all of them are collected before the first constant or
    // computed variable is reached.
    SortByVarState();
    std::vector<std::string> Pending;
    int Index = 0;
    for (TCellMLModelVariable* V : Model->ModelVariableList) {
        if (V->VarState == S::vsState) {
            V->Index = Index++;
            Pending.push_back(" *    " + std::to_string(V->Index) + ": " + V->Name + " (" +
                              V->Units + ").");
        } else if (V->VarState == S::vsConstant || V->VarState == S::vsComputed) {
            // The first variable that is not a state triggers the state block; later ones find
            // Pending empty.
            if (!Pending.empty())
                FinishStateVariables(Pending);
            Output("");
            Output("/**");
            Output(" * " + V->Name + " (" + V->Units + ").");
            Output(" */");
            Output("");
            Output("public double " + V->Name + ";");
        }
    }
    // Covers a model whose declared variables are all states, where nothing in the loop triggered
    // the block. With no states at all, neither call is made.
    if (!Pending.empty())
        FinishStateVariables(Pending);
    Output("");

    if (Model->FactorialUsed) {
        Output("/**");
        Output(" * Factorial.");
        Output(" *    @param n number.");
        Output(" */");
        Output("");
        // Uses Java's own constant for infinity in place of C's INFINITY macro.
        CFamilyFactorial("public double fact(double n)", "Double.POSITIVE_INFINITY");
    }

    Output("/**");
    Output(" * Initialisation.");
    Output(" */");
    Output("");
    Output("public void init()");
    Output("{");
    CommonModule().IncIndent();
    // Each heading is written once, before the first variable of its group, and the empty line
    // before the constants appears only if states came first. Computed variables are skipped; as
    // Java fields they hold 0.0 until compute(t) assigns them.
    bool FirstState = true, FirstConstant = true;
    for (const TCellMLModelVariable* V : Model->ModelVariableList) {
        if (V->VarState == S::vsState) {
            if (FirstState) {
                Output("/*");
                Output(" * State variables");
                Output(" */");
                Output("");
            }
            FirstState = false;
            // Uses the Index given while the fields were written, so it matches the numbers listed
            // in the comments on Y and dY.
            Output("Y[" + std::to_string(V->Index) + "] = " + OutputNb(V->InitialValue) +
                   ";   /* " + V->Name + " (" + V->Units + ") */");
        } else if (V->VarState == S::vsConstant) {
            if (FirstConstant) {
                if (!FirstState)
                    Output("");
                Output("/*");
                Output(" * Constants");
                Output(" */");
                Output("");
            }
            FirstConstant = false;
            Output(V->Name + " = " + OutputNb(V->InitialValue) + ";   /* " + V->Units + " */");
        }
    }
    CommonModule().DecIndent();
    Output("}");
    Output("");

    Output("/**");
    Output(" * Computation.");
    Output(" *    @param t time (" + Model->FreeVariableUnits + ").");
    Output(" */");
    Output("");
    Output("public void compute(double t)");
    Output("{");
    CommonModule().IncIndent();
    GenerateMathMLEquations();
    CommonModule().DecIndent();
    Output("}");
    // The first decrease ended the method body; this one ends the class, so its brace returns to
    // the margin.
    CommonModule().DecIndent();
    Output("}");
    Output("");
    Output("/*");
    Output(" * End of file");
    Output(" */");
}
