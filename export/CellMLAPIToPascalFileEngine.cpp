/*
 * Turns a CellML model into the text of one Pascal unit, with global variables and procedures or,
 * in the derived Delphi engine, a class and its methods. Generate calls the virtual
 * GeneratePascalFile, which runs the shared section writers in the order a unit needs, and then
 * renames in the finished text the names that differ only in case. The equations are generated
 * aside first, because the piecewise expressions met in them become functions that must be
 * declared ahead of the body. The steps share Text1, LastLine and the common indentation, so each
 * must leave these as the next one expects them.
 */
#include "CellMLAPIToPascalFileEngine.h"

#include "CellMLAPIToCFileEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"

#include <algorithm>
#include <cctype>
#include <set>

using K = TMathMLNodeKind;
using S = TCellMLModelVariableState;

namespace {

const std::string Marker = "//";
constexpr int Width = 78;

// Gives the key under which names that Pascal takes for the same one coincide. The cast is needed
// because tolower is undefined for negative char values.
std::string Lower(std::string Text) {
    for (char& C : Text)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Text;
}

// Digits and underscores belong to a word, so renaming "gNa" leaves "gNa_2" alone.
bool IsWordChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; }

// Every word of the text from From on that is a renamed name becomes its new name. Numbers,
// keywords and the other names are words that never match.
void RenameWords(std::string& Text, size_t From, const std::map<std::string, std::string>& Names) {
    if (Names.empty())
        return;
    std::string Result = Text.substr(0, From);
    for (size_t I = From; I < Text.size();) {
        size_t End = I;
        while (End < Text.size() && IsWordChar(Text[End]))
            ++End;
        if (End == I) {
            // Other characters are copied one at a time, which also keeps the loop moving.
            Result += Text[I++];
            continue;
        }
        // The lookup respects case, which is what tells the clashing names apart here. The result
        // is built separately and not scanned again, so a new name is never itself renamed.
        const std::string Word = Text.substr(I, End - I);
        const auto It = Names.find(Word);
        Result += It == Names.end() ? Word : It->second;
        I = End;
    }
    Text = std::move(Result);
}

} // namespace

std::map<std::string, std::string>
TCellMLAPIToPascalFileEngine::PascalIdentifiers(TCellMLModel* Model) {
    std::set<std::string> Used; // every name of the model, in lower case
    std::vector<std::string> Names;
    for (const TCellMLModelVariable* V : Model->ModelVariableList) {
        // Every variable claims its name, though only constants and computed variables can be
        // renamed, so no new name can clash with one of the model's.
        Used.insert(Lower(V->Name));
        if (V->VarState == S::vsConstant || V->VarState == S::vsComputed)
            Names.push_back(V->Name);
    }
    // Sorting makes the outcome independent of the model's order. Upper case sorts first, so
    // "INa_GNa" keeps its name and "INa_gNa" becomes "INa_gNa_2".
    std::sort(Names.begin(), Names.end());
    std::map<std::string, std::string> Renamed;
    std::set<std::string> Kept;
    for (const std::string& Name : Names) {
        if (Kept.insert(Lower(Name)).second)
            continue;
        for (int Number = 2;; ++Number) {
            const std::string Candidate = Name + "_" + std::to_string(Number);
            // The insertion tests and claims the candidate in one step. With "X", "x" and "x_2" in
            // the model, "x_2" is taken, so "x" becomes "x_3".
            if (Used.insert(Lower(Candidate)).second) {
                Renamed[Name] = Candidate;
                break;
            }
        }
    }
    return Renamed;
}

TCellMLAPIToPascalFileEngine::TCellMLAPIToPascalFileEngine(TCellMLModel* Model,
                                                           std::string FileName)
    : TCellMLAPIExportEngine(Model, "", std::move(FileName)) {
    // In Pascal a semicolon before Else would end the If, so the statement of a piece must not be
    // terminated.
    TerminatePieceStatement = false;
    IfStart = "If ";
    IfEnd = " Then";
    ElseIfStart = "Else If ";
    ElseText = "Else";
    AssignOp = " := ";
    EqualOp = " = ";
    NotEqualOp = " <> ";
    AndOp = " And ";
    OrOp = " Or ";
    XorOp = " XOr ";
    PowerFunc = "Power";
    NotOp = "Not";
    LnFunc = "LN";
    // Sqr is the square in Pascal and Sqrt the square root.
    SqrFunc = "Sqr";
    SqrtFunc = "Sqrt";
    TrueText = "True";
    FalseText = "False";
}

std::string TCellMLAPIToPascalFileEngine::AddFunc(const std::string& Component,
                                                  TMathMLEquationBinTree* Node) {
    // The names of the standard math unit.
    static const std::pair<K, const char*> Names[] = {
        {K::abs, "Abs"},         {K::exp, "Exp"},         {K::ln, "LN"},
        {K::log, "Log10"},       {K::floor, "Floor"},     {K::ceiling, "Ceil"},
        {K::factorial, "Fact"},  {K::sin, "Sin"},         {K::cos, "Cos"},
        {K::tan, "Tan"},         {K::sec, "Sec"},         {K::csc, "Csc"},
        {K::cot, "Cot"},         {K::sinh, "SinH"},       {K::cosh, "CosH"},
        {K::tanh, "TanH"},       {K::sech, "SecH"},       {K::csch, "CscH"},
        {K::coth, "CotH"},       {K::arcsin, "ArcSin"},   {K::arccos, "ArcCos"},
        {K::arctan, "ArcTan"},   {K::arcsec, "ArcSec"},   {K::arccot, "ArcCot"},
        {K::arcsinh, "ArcSinH"}, {K::arccosh, "ArcCosH"}, {K::arctanh, "ArcTanH"},
        {K::arcsech, "ArcSecH"}, {K::arccsch, "ArcCscH"}, {K::arccoth, "ArcCotH"},
    };
    const std::string X = GenerateEquation(Component, Node->Left.get());
    // Uses the identity with the reciprocal: arccsc(2) is written as ArcSin(1/(2)), the arcsine of
    // 0.5.
    if (Node->Kind == K::arccsc)
        return "ArcSin(1/(" + X + "))";
    // A kind missing from the table falls through to its node's own text. Fact is not in the Math
    // unit: it is the function that Factorial writes when Model->FactorialUsed is set.
    for (const auto& [Kind, Name] : Names)
        if (Kind == Node->Kind)
            return Name + ("(" + X + ")");
    return Node->Text + "(" + X + ")";
}

// A function nested in Compute, called where the piecewise stands: only the case that holds is
// evaluated, as in ZYM, and no case holding gives NaN.
std::string TCellMLAPIToPascalFileEngine::AddInlinePiecewise(const std::string& Component,
                                                             TMathMLEquationBinTree* Node) {
    std::vector<TMathMLEquationBinTree*> Cases = PiecewiseCases(Node);
    std::erase_if(Cases, [](const TMathMLEquationBinTree* Case) {
        return Case->Kind != K::piece && Case->Kind != K::otherwise;
    });
    if (Cases.empty())
        return "NaN";
    // A leading otherwise applies without any test, so its value can stand in place. The
    // parentheses keep a sum whole inside a product, for instance.
    if (Cases.front()->Kind == K::otherwise)
        return AddParentheses(GenerateEquation(Component, Cases.front()->Left.get()));

    // The texts first: a piecewise within them becomes a function declared before this one.
    // Condition (empty for the otherwise) and value.
    std::vector<std::pair<std::string, std::string>> Texts;
    for (TMathMLEquationBinTree* Case : Cases) {
        const bool Otherwise = Case->Kind == K::otherwise;
        // A piece's condition has at least its parentheses, so an empty text can only mean the
        // otherwise.
        std::string Condition =
            Otherwise ? "" : "(" + GenerateEquation(Component, Case->Right.get()) + ")";
        Texts.emplace_back(std::move(Condition), GenerateEquation(Component, Case->Left.get()));
        if (Otherwise)
            break; // the cases after an otherwise can never hold
    }
    // If the last case still has a condition, an Else with NaN is added so that the function sets
    // its result on every path.
    if (!Texts.back().first.empty())
        Texts.emplace_back("", "NaN");

    // The number is taken only now, when nested piecewise expressions have already stored their
    // functions: an inner one is Piecewise1 and the one around it Piecewise2. Taken before the
    // texts, both would get the same number.
    const std::string Name = "Piecewise" + std::to_string(PiecewiseFunctions.size() + 1);
    // No parameters are needed: a nested function sees Compute's t, and its name alone is a call.
    std::vector<std::string> Lines{"Function " + Name + ": Double;", "Begin"};
    for (size_t I = 0; I < Texts.size(); ++I) {
        const auto& [Condition, Value] = Texts[I];
        if (Condition.empty())
            Lines.push_back("   " + ElseText);
        else
            Lines.push_back("   " + (I == 0 ? IfStart : ElseIfStart) + Condition + IfEnd);
        // Only the last branch ends with a semicolon, as one before an Else would break the If
        // apart.
        Lines.push_back("      " + Name + AssignOp + Value + (I + 1 == Texts.size() ? ";" : ""));
    }
    Lines.push_back("End;");
    PiecewiseFunctions.push_back(std::move(Lines));
    return Name;
}

// ---------------------------------------------------------------------------------------------
// Parts of the unit

void TCellMLAPIToPascalFileEngine::Implementation() {
    const std::string Light = Separator(Marker, '-', Width, "");
    Output("");
    Output(Light);
    Output("");
    Output("Implementation");
    Output("");
    Output(Light);
    Output("");
    // Math gives the routines Power, NaN, Infinity, IsNaN and SetExceptionMask. The interface uses
    // built-in types only, so the clause can stand here.
    Output("Uses");
    Output("   Math;");
    Output("");
    // Free Pascal stores a literal such as 7.0 in the smallest type that holds it exactly, so
    // that it folds 1.0/7.0 in single precision: the code would compute what ZYM does only to
    // about 7 digits. Delphi folds in full precision and does not know the directive.
    Output("// Constant expressions are evaluated in double precision");
    Output("{$IFDEF FPC}{$MINFPCONSTPREC 64}{$ENDIF}");
    Output("");
}

// The heading comes from the caller, since a method's must carry its class name.
void TCellMLAPIToPascalFileEngine::Factorial(const std::string& Heading) {
    Section(Marker, Width, "Factorial");
    Output(Heading);
    // N is passed by value, so counting it down does not touch the caller's variable. For 4 the
    // result goes 4, 12, 24 and the loop stops at N = 1; 0 skips the loop and gives 1. 171! would
    // exceed the largest double.
    for (const char* Line :
         {"Begin", "   If IsNaN(N) Then", "      Result := N", "   Else If N > 170 Then",
          "      Result := Infinity   // beyond the largest double", "   Else Begin",
          "      Result := 1;", "", "      While (N > 1) Do Begin", "         Result := N*Result;",
          "", "         N := N-1;", "      End;", "   End;", "End;", ""})
        Output(Line);
}

void TCellMLAPIToPascalFileEngine::Initialisation(const std::string& Heading, bool Normalise) {
    Section(Marker, Width, "Initialisation");
    Output(Heading);
    Output("Begin");
    CommonModule().IncIndent();
    // Free Pascal and Delphi raise exceptions on invalid operations, divisions by zero and
    // overflows, where ZYM's code gives NaN and infinities and carries on: a model whose state
    // makes some value non-finite must compute the same values, so the faults are masked.
    Output("// Floating-point faults give NaN and infinities rather than exceptions");
    // The mask takes effect when the generated Init runs, so a program must call Init before
    // Compute, not only for the initial values.
    Output("SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, "
           "exPrecision]);");
    Output("");
    bool FirstState = true, FirstConstant = true;
    // Each heading is written once, at the first variable of its kind, so a kind with no variables
    // gets none. The groups stay whole only if the list keeps each kind together.
    for (const TCellMLModelVariable* V : Model->ModelVariableList) {
        if (V->VarState != S::vsState && V->VarState != S::vsConstant)
            continue;
        // Without Normalise the text of the initial value goes into the code exactly as the model
        // holds it.
        const std::string Value = Normalise ? OutputNb(V->InitialValue) : V->InitialValue;
        if (V->VarState == S::vsState) {
            if (FirstState)
                Section(Marker, Width, "State variables");
            FirstState = false;
            Output("Y[" + std::to_string(V->Index) + "] := " + Value + ";   // " + V->Name + " (" +
                   V->Units + ")");
        } else {
            if (FirstConstant) {
                // The blank line separates the constants from the states, and is left out when no
                // state came before.
                if (!FirstState)
                    Output("");
                Section(Marker, Width, "Constants");
            }
            FirstConstant = false;
            Output(V->Name + " := " + Value + ";   // " + V->Units);
        }
    }
    CommonModule().DecIndent();
    Output("End;");
    Output("");
}

void TCellMLAPIToPascalFileEngine::Computation(const std::string& Heading) {
    Section(Marker, Width, "Computation");
    Output(Heading);

    // The equations are generated first, aside, so that the piecewise functions they call can
    // be declared before Compute's "Begin".
    PiecewiseFunctions.clear();
    // The text written so far is set aside and Text1 starts empty, so that the equations can be
    // collected alone.
    std::string Before, LastBefore = LastLine;
    std::swap(Before, Text1);
    // The body will follow "Begin", so LastLine is set to that line while the body is written.
    LastLine = "Begin";
    CommonModule().IncIndent();
    Output("// t: time (" + Model->FreeVariableUnits + ")");
    Output("");
    // This call also fills PiecewiseFunctions, through AddInlinePiecewise, and so must come before
    // the loop that declares them.
    GenerateMathMLEquations();
    CommonModule().DecIndent();
    // The first swap takes the body out, the second puts the earlier text back. LastLine must be
    // switched along with Text1, or it would describe a line of the other text.
    std::string Body, LastBody = LastLine;
    std::swap(Body, Text1);
    std::swap(Before, Text1);
    LastLine = LastBefore;

    CommonModule().IncIndent();
    for (const std::vector<std::string>& Function : PiecewiseFunctions) {
        Output("");
        for (const std::string& Line : Function)
            Output(Line);
    }
    CommonModule().DecIndent();
    if (!PiecewiseFunctions.empty())
        Output("");
    Output("Begin");
    // The body was indented when it was generated, so it is appended directly: Output would indent
    // it again.
    Text1 += Body;
    LastLine = LastBody;
    Output("End;");
    Output("");
}

void TCellMLAPIToPascalFileEngine::Declarations(bool VarBlocks) {
    TDeclarationForms Forms;
    Forms.Declare = [this](const TCellMLModelVariable& V) {
        // A state variable gets only a comment, because its value lives in Y; the other variables
        // are declared under their own names.
        Output(V.VarState == S::vsState ? StateComment(Marker, V)
                                        : V.Name + ": Double;   // " + V.Units);
    };
    Forms.Open = [this, VarBlocks](S Group) {
        const bool States = Group == S::vsState;
        if (VarBlocks) {
            // In the class form this constant is written ahead of the type, by GeneratePascalFile
            // of the Delphi engine.
            if (States) {
                Output("Const _NB_OF_STATE_VARIABLES_ = " +
                       std::to_string(Model->NbOfStateVariables) + ";");
                Output("");
            }
            Output("Var");
            CommonModule().IncIndent();
        }
        if (States) {
            // The arrays count from 0: with 4 state variables the bounds are 0..3.
            Output("Y: Array[0.._NB_OF_STATE_VARIABLES_-1] Of Double;");
            Output("dY: Array[0.._NB_OF_STATE_VARIABLES_-1] Of Double;");
        }
    };
    // Undoes the indentation made after "Var", so it is set only when Open makes one.
    if (VarBlocks)
        Forms.Close = [] { CommonModule().DecIndent(); };
    DeclareVariables(Marker, Width, Forms);
}

void TCellMLAPIToPascalFileEngine::EndOfFile() {
    // "End." closes the unit and compilers ignore what follows it, so nothing but the closing
    // comment may come after.
    Output(Separator(Marker, '-', Width, ""));
    Output("");
    Output("End.");
    Output("");
    Heading(Marker, '=', Width);
    Output("// End of file");
    Heading(Marker, '=', Width);
}

// ---------------------------------------------------------------------------------------------
// Pascal

void TCellMLAPIToPascalFileEngine::Generate() {
    // Renaming waits until the whole text exists, so that declarations, initial values and
    // equations all change in the same way.
    GeneratePascalFile();
    // The code follows the heading, whose file and model names are left as they are.
    const size_t Code = Text1.find("\r\nUnit ");
    RenameWords(Text1, Code == std::string::npos ? 0 : Code, PascalIdentifiers(Model));
}

void TCellMLAPIToPascalFileEngine::UnitOpening() {
    FileHeading(Marker, Width, "Pascal");
    // The compiler finds a unit by its file name, so the unit is named after the output file.
    Output("Unit " + BaseFileName(OutputFileName) + ";");
    LightSeparator(Marker, Width);
    Output("Interface");
    Output("");
}

void TCellMLAPIToPascalFileEngine::GeneratePascalFile() {
    UnitOpening();

    // Each group of variables has its own Var block.
    Declarations(true);

    // The headings declared here must match those passed to Factorial, Initialisation and
    // Computation below, as Pascal compares the two.
    DeclareProcedures(Marker, Width, false, {"Function Fact(N: Double): Double;", ""},
                      {"Procedure Init;", "Procedure Compute(t: Double);"});
    Implementation();
    if (Model->FactorialUsed)
        Factorial("Function Fact(N: Double): Double;");

    Initialisation("Procedure Init;", false);

    Computation("Procedure Compute(t: Double);");
    EndOfFile();
}

// ---------------------------------------------------------------------------------------------
// Delphi for Win32

TCellMLAPIToDelphiForWin32FileEngine::TCellMLAPIToDelphiForWin32FileEngine(TCellMLModel* Model,
                                                                           std::string FileName)
    : TCellMLAPIToPascalFileEngine(Model, std::move(FileName)),
      ClassName("T" + BaseFileName(OutputFileName)) {}

// Follows the order of the plain unit, but declares variables and routines inside a class. The
// routine headings in the implementation therefore carry ClassName: for a base name of model,
// "Procedure Tmodel.Init;".
void TCellMLAPIToDelphiForWin32FileEngine::GeneratePascalFile() {
    UnitOpening();
    LightSeparator(Marker, Width);
    // The bounds of the Y and dY fields use this constant, so it must precede the class.
    Output("Const _NB_OF_STATE_VARIABLES_ = " + std::to_string(Model->NbOfStateVariables) + ";");
    LightSeparator(Marker, Width);
    Output("Type");
    CommonModule().IncIndent();
    Output(ClassName + " = Class");
    CommonModule().IncIndent();
    Output("Public");
    CommonModule().IncIndent();

    // No Var blocks: inside a class these lines declare fields.
    Declarations(false);

    DeclareProcedures(Marker, Width, false, {"Function Fact(N: Double): Double;", ""},
                      {"Procedure Init;", "Procedure Compute(Const t: Double);"});
    // Of the three levels opened for Type, the class and Public, two close before the class's
    // "End;" and the last one after it.
    CommonModule().DecIndent();
    CommonModule().DecIndent();
    Output("End;");
    CommonModule().DecIndent();
    Implementation();
    if (Model->FactorialUsed)
        Factorial("Function " + ClassName + ".Fact(N: Double): Double;");

    Initialisation("Procedure " + ClassName + ".Init;", true);

    Computation("Procedure " + ClassName + ".Compute(Const t: Double);");
    EndOfFile();
}
