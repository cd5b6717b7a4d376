/*
 * Turns a CellML model into the text of one MATLAB function that returns the rates for a given
 * time and state. The constructor sets MATLAB's spellings in the shared generator;
 * GenerateMATLABFile then writes the heading, the description of the variables, the constants, the
 * equations and, when needed, a factorial function. While the equations are written, the overrides
 * turn functions, powers and piecewise nodes into text. A piecewise inside an expression also
 * outputs statements of its own, so an expression's text must be complete before the line that
 * uses it is output.
 */
#include "CellMLAPIToMATLABFileEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"

#include <vector>

using K = TMathMLNodeKind;
using S = TCellMLModelVariableState;

namespace {

const std::string Marker = "%";
constexpr int Width = 79;

// Relies on the relations standing together in TMathMLNodeKind: a kind inserted between eqdef and
// geq would count as one too.
bool IsRelation(K Kind) { return Kind >= K::eqdef && Kind <= K::geq; }
bool IsLogical(K Kind) { return Kind == K::and_ || Kind == K::or_ || Kind == K::xor_; }

} // namespace

TCellMLAPIToMATLABFileEngine::TCellMLAPIToMATLABFileEngine(TCellMLModel* Model,
                                                           std::string FileName)
    : TCellMLAPIExportEngine(Model, std::string(), std::move(FileName)) {
    // One "end" closes a whole conditional, so further cases continue it rather than nest.
    ElseIfStart = "elseif ";
    EndIfText = "end";
    NotEqualOp = " ~= ";
    NotOp = "~";
    XorOp = " xor ";
    XorFunc = "xor"; // MATLAB has xor as a function only
    StatePrefix = "Y(";
    StateSuffix = ")";
    // The second subscript makes dY a column: assigning dY(1), dY(2) and so on to a new variable
    // would grow a row instead.
    RatePrefix = "dY(";
    RateSuffix = ", 1)";
    TrueText = "true";
    FalseText = "false";
    PiText = "pi";
}

std::string TCellMLAPIToMATLABFileEngine::AddFunc(const std::string& Component,
                                                  TMathMLEquationBinTree* Node) {
    const std::string X = GenerateEquation(Component, Node->Left.get());
    switch (Node->Kind) {
    // MATLAB's log is the natural logarithm, so ln becomes log and the decimal logarithm needs
    // log10.
    case K::ln: return "log(" + X + ")";
    case K::log: return "log10(" + X + ")";
    // This calls the function that GenerateMATLABFile appends when Model->FactorialUsed is set,
    // not MATLAB's own factorial.
    case K::factorial: return "fact(" + X + ")";
    // The parentheses keep a compound degree such as a+b whole when it ends up under "1/" in a
    // root.
    case K::degree: return "(" + X + ")";
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_RELATION_KINDS: case ZYM_ARITHMETIC_KINDS:
    case ZYM_LOGICAL_KINDS: case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none:
    case K::cn: case K::ci: case K::eqdef: case K::abs: case K::exp: case K::floor: case K::ceiling:
    case K::diff: case K::logbase:
        // These kinds take the general form below the switch. With no default label, a compiler
        // can warn when a new kind is missing here.
        break;
        // clang-format on
    }
    return Node->Text + "(" + X + ")";
}

std::string TCellMLAPIToMATLABFileEngine::AddPower(const std::string& Component,
                                                   TMathMLEquationBinTree* Node) {
    return AddPowerOrRoot(Component, Node);
}

std::string TCellMLAPIToMATLABFileEngine::AddRoot(const std::string& Component,
                                                  TMathMLEquationBinTree* Node) {
    return AddPowerOrRoot(Component, Node);
}

// Writes both kinds with "^". A power has its base in Left and its exponent in Right, whereas a
// root has its degree in Left and the value under the root in Right.
std::string TCellMLAPIToMATLABFileEngine::AddPowerOrRoot(const std::string& Component,
                                                         TMathMLEquationBinTree* Node) {
    // "^" binds tighter than any operator, a unary minus or a not included ("-x^2" is -(x^2)), and
    // chains to the left ("a^b^c" is (a^b)^c).
    auto Operand = [&](TMathMLEquationBinTree* Operand, bool Exponent) {
        std::string Text = GenerateEquation(Component, Operand);
        if (!Operand)
            return Text;
        const K Kind = Operand->Kind;
        // A negative literal needs parentheses as well: (-2)^2 is 4 but -2^2 is -4. A nested power
        // needs them only as an exponent: 2^(3^2) is 512, while 2^3^2 is read as 8^2, or 64.
        if (IsRelation(Kind) || Kind == K::plus || Kind == K::minus || Kind == K::times ||
            Kind == K::divide || IsLogical(Kind) || Kind == K::not_ || IsQuotientForm(Operand) ||
            (Kind == K::cn && !Text.empty() && Text.front() == '-') ||
            (Exponent && (Kind == K::power || Kind == K::root)))
            Text = AddParentheses(Text);
        return Text;
    };
    if (Node->Kind == K::root)
        return Operand(Node->Right.get(), false) + "^(1/" +
               GenerateEquation(Component, Node->Left.get()) + ")";
    return Operand(Node->Left.get(), false) + "^" + Operand(Node->Right.get(), true);
}

// MATLAB has no conditional expression: the piecewise is written as a conditional statement that
// assigns a temporary just before the statement that uses it, and the temporary stands in its
// place. Only the value of the case that holds is computed.
std::string TCellMLAPIToMATLABFileEngine::AddInlinePiecewise(const std::string& Component,
                                                             TMathMLEquationBinTree* Node) {
    const std::vector<TMathMLEquationBinTree*> Cases = PiecewiseCases(Node);
    TMathMLEquationBinTree* Otherwise = nullptr;
    std::vector<TMathMLEquationBinTree*> Pieces;
    for (TMathMLEquationBinTree* Case : Cases) {
        if (Case->Kind == K::otherwise)
            Otherwise = Case;
        else if (Case->Kind == K::piece)
            Pieces.push_back(Case);
    }
    // The number is taken before the cases are generated, so a piecewise nested in one of them
    // gets a higher number and cannot overwrite this temporary.
    const std::string Temporary = "piecewise" + std::to_string(++NbOfTemporaries);
    // The value's text is generated before its assignment is output, so a nested piecewise writes
    // its statement first, within the same branch and at the same indentation.
    auto Assign = [&](TMathMLEquationBinTree* Value) {
        CommonModule().IncIndent();
        Output(Temporary + AssignOp +
               (Value ? GenerateEquation(Component, Value) : std::string("NaN")) + ";");
        CommonModule().DecIndent();
    };
    Output("");
    // Without a piece there is no condition to test, so a plain assignment replaces the
    // conditional.
    if (Pieces.empty()) {
        Output(
            Temporary + AssignOp +
            (Otherwise ? GenerateEquation(Component, Otherwise->Left.get()) : std::string("NaN")) +
            ";");
        return Temporary;
    }
    for (size_t I = 0; I < Pieces.size(); ++I) {
        Output((I == 0 ? IfStart : ElseIfStart) + "(" +
               GenerateEquation(Component, Pieces[I]->Right.get()) + ")" + IfEnd);
        Assign(Pieces[I]->Left.get());
    }
    // The else is written even without an otherwise, so that the temporary gets a value on every
    // path: NaN when no case holds.
    Output(ElseText);
    Assign(Otherwise ? Otherwise->Left.get() : nullptr);
    Output(EndIfText);
    return Temporary;
}

void TCellMLAPIToMATLABFileEngine::Generate() { GenerateMATLABFile(); }

void TCellMLAPIToMATLABFileEngine::GenerateMATLABFile() {
    FileHeading(Marker, Width, "MATLAB");
    Output("function dY = " + Model->Name + "(t, Y)");
    Output("");
    Output("% t: time (" + Model->FreeVariableUnits + ")");
    Output("");

    // MATLAB numbers from 1.
    TDeclarationForms Forms;
    // MATLAB needs no declarations, so these are comments only. The caller supplies Y, which is
    // why the initial values of the states are just stated here.
    Forms.Declare = [this](const TCellMLModelVariable& V) {
        if (V.VarState != S::vsState) {
            Output("% " + V.Name + "   (" + V.Units + ")");
            return;
        }
        Output(StateComment(Marker, V));
        Output("%    Initial value: " + OutputNb(V.InitialValue));
    };
    Forms.FirstIndex = 1;
    DeclareVariables(Marker, Width, Forms);

    Section(Marker, Width, "Initialisation");
    // The constants are local to the function, so they are assigned at each call, ahead of the
    // equations that read them.
    for (const TCellMLModelVariable* V : Model->ModelVariableList)
        if (V->VarState == S::vsConstant)
            Output(V->Name + " = " + OutputNb(V->InitialValue) + ";   % " + V->Units);
    Output("");

    Section(Marker, Width, "Computation");
    // Without state variables no equation assigns the returned rates: return an empty column.
    if (Model->NbOfStateVariables == 0)
        Output("dY = zeros(0, 1);");
    GenerateMathMLEquations();
    Output("");
    if (Model->FactorialUsed) {
        // MATLAB's factorial takes non-negative integers only, and no NaN: ZYM's own.
        Section(Marker, Width, "Factorial");
        // 170! is about 7.3e306 and 171! no longer fits a double. An n of 1 or less skips the loop
        // and gives 1; 2.5 gives 2.5*1.5 = 3.75. Neither this function nor the main one has a
        // closing "end", a word MATLAB wants after all the functions of a file or after none.
        for (const char* Line :
             {"function res = fact(n)", "   if isnan(n)", "      res = n;", "   elseif n > 170",
              "      res = Inf;   % beyond the largest double", "   else", "      res = 1;", "",
              "      while n > 1", "         res = res*n;", "         n = n-1;", "      end",
              "   end", ""})
            Output(Line);
    }
    Heading(Marker, '=', Width);
    Output("% End of file");
    Heading(Marker, '=', Width);
}
