/*
 * Writes a CellML model out as C or C++ source with a matching header. Generate writes the source
 * first, because that pass gives the state variables the Index that the header then prints. Both
 * languages share the opening, init(), compute(t) and the header's ending; C defines its variables
 * in the source and repeats them as extern, while C++ declares them in a class in the header
 * alone. The base class's expression writer calls back into AddFunc and IsQuotientForm, and Output
 * and Output2 fill the source and the header, each with its own indentation.
 */
#include "CellMLAPIToCFileEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"

#include <cctype>

using K = TMathMLNodeKind;
using S = TCellMLModelVariableState;

// The folder is cut off first, so a dot in a folder name is not taken for the start of an
// extension: "v1.2/model" gives "model". Only the last extension goes, so "a.b.c" gives "a.b".
std::string BaseFileName(const std::string& FileName) {
    const size_t Slash = FileName.rfind('/');
    std::string Base = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    const size_t Dot = Base.rfind('.');
    return Dot == std::string::npos ? Base : Base.substr(0, Dot);
}

namespace {

const std::string Marker = "//";
constexpr int Width = 78;

// Keeps the extension, unlike BaseFileName, because the result goes into an #include line:
// "out/model.h" gives "model.h".
std::string FileNameOnly(const std::string& FileName) {
    const size_t Slash = FileName.rfind('/');
    return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

} // namespace

// The range tests depend on the order of the enumerators: sec to cot and sech to coth have to stay
// next to each other. Without brackets a/sec(x) would come out as a/1/cos(x), which divides by the
// cosine instead of multiplying by it. Inverse forms such as acos(1/(x)) are whole calls and need
// no brackets.
bool TCellMLAPIToCFileEngine::IsQuotientForm(const TMathMLEquationBinTree* Node) const {
    return TCellMLAPIExportEngine::IsQuotientForm(Node) ||
           (Node->Kind >= K::sec && Node->Kind <= K::cot) ||
           (Node->Kind >= K::sech && Node->Kind <= K::coth);
}

std::string TCellMLAPIToCFileEngine::AddFunc(const std::string& Component,
                                             TMathMLEquationBinTree* Node) {
    const std::string X = GenerateEquation(Component, Node->Left.get());
    switch (Node->Kind) {
    case K::abs: return "fabs(" + X + ")";
    case K::ln: return "log(" + X + ")";
    case K::log: return "log10(" + X + ")";
    case K::sec: return "1/cos(" + X + ")";
    case K::csc: return "1/sin(" + X + ")";
    case K::cot: return "1/tan(" + X + ")";
    case K::sech: return "1/cosh(" + X + ")";
    case K::csch: return "1/sinh(" + X + ")";
    case K::coth: return "1/tanh(" + X + ")";
    // C has no inverse secant, so this and the next five forms pass the reciprocal to the inverse
    // function that C does have. The inner brackets hold a compound argument together: for a+b,
    // 1/a+b would divide by a alone.
    case K::arcsec: return "acos(1/(" + X + "))";
    case K::arccsc: return "asin(1/(" + X + "))";
    case K::arccot: return "atan(1/(" + X + "))";
    case K::arcsech: return "acosh(1/(" + X + "))";
    case K::arccsch: return "asinh(1/(" + X + "))";
    case K::arccoth: return "atanh(1/(" + X + "))";
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_RELATION_KINDS: case ZYM_ARITHMETIC_KINDS:
    case ZYM_LOGICAL_KINDS: case ZYM_QUALIFIER_KINDS: case ZYM_CONSTANT_KINDS: case K::none:
    case K::cn: case K::ci: case K::eqdef: case K::exp: case K::floor: case K::ceiling:
    case K::factorial: case K::diff: case K::sin: case K::cos: case K::tan: case K::sinh:
    case K::cosh: case K::tanh: case K::arcsin: case K::arccos: case K::arctan: case K::arcsinh:
    case K::arccosh: case K::arctanh:
        break;
        // clang-format on
    }
    // Kinds that leave the switch use their own Text as the function name, so that text has to be
    // callable in the generated code.
    return Node->Text + "(" + X + ")";
}

// The end of a header: its include guard closed.
void TCellMLAPIToCFileEngine::HeaderEnding() {
    for (const std::string& Line :
         {std::string(), std::string("#endif"), std::string(), Separator(Marker, '=', Width, ""),
          std::string("// End of file"), Separator(Marker, '=', Width, "")})
        Output2(Line);
}

// For C++ the name carries its class, as in "Tcell::fact". INFINITY comes from math.h, which
// SourceOpening has already included in the output.
void TCellMLAPIToCFileEngine::Factorial(const std::string& Name) {
    Section(Marker, Width, "Factorial");
    CFamilyFactorial("double " + Name + "(double n)", "INFINITY");
}

// The body of init(): state variables (numbered here when not yet) and constants.
void TCellMLAPIToCFileEngine::Initialisation() {
    // The flags write each heading once, before the first variable of its group. This relies on
    // the list being sorted, with the states ahead of the constants.
    bool FirstState = true, FirstConstant = true;
    for (const TCellMLModelVariable* V : Model->ModelVariableList) {
        if (V->VarState == S::vsState) {
            if (FirstState)
                Section(Marker, Width, "State variables");
            FirstState = false;
            // Index is printed as it stands, so the states must be numbered before this runs.
            Output("Y[" + std::to_string(V->Index) + "] = " + OutputNb(V->InitialValue) +
                   ";   // " + V->Name + " (" + V->Units + ")");
        } else if (V->VarState == S::vsConstant) {
            if (FirstConstant) {
                if (!FirstState)
                    Output("");
                Section(Marker, Width, "Constants");
            }
            FirstConstant = false;
            Output(V->Name + " = " + OutputNb(V->InitialValue) + ";   // " + V->Units);
        }
    }
}

void TCellMLAPIToCFileEngine::Declarations(bool Second, bool Number,
                                           const std::vector<std::string>& StateOpening,
                                           const std::string& Prefix) {
    auto Out = [this, Second](const std::string& Line) { Second ? Output2(Line) : Output(Line); };
    TDeclarationForms Forms;
    Forms.Second = Second;
    // With FirstIndex empty, DeclareVariables keeps the existing numbers instead of counting from
    // 0, so the header agrees with the source.
    if (!Number)
        Forms.FirstIndex.reset();
    // Both lambdas hold references to Out and to the parameters, so Forms must not be used after
    // this method returns.
    Forms.Open = [&](S Group) {
        if (Group == S::vsState)
            for (const std::string& Line : StateOpening)
                Out(Line);
    };
    Forms.Declare = [&](const TCellMLModelVariable& V) {
        // A state lives in the Y array that StateOpening declares, so it gets only a comment line;
        // the others are declared by name.
        Out(V.VarState == S::vsState ? StateComment(Marker, V)
                                     : Prefix + V.Name + ";   // " + V.Units);
    };
    DeclareVariables(Marker, Width, Forms);
}

void TCellMLAPIToCFileEngine::Generate() {
    GenerateCFile();
    GenerateHFile();
}

void TCellMLAPIToCFileEngine::SourceOpening(const std::string& Language) {
    FileHeading(Marker, Width, Language);
    // In C this header defines _NB_OF_STATE_VARIABLES_, so it has to be included before the arrays
    // sized by it.
    Output("#include \"" + FileNameOnly(OutputFileName2) + "\"");
    LightSeparator(Marker, Width);
    Output("#include <math.h>");
    Output("");
}

// init() and compute(t) with their sections, and the end of the file.
void TCellMLAPIToCFileEngine::Procedures(const std::string& InitHeading,
                                         const std::string& ComputeHeading) {
    Section(Marker, Width, "Initialisation");
    Output(InitHeading);
    Output("{");
    // The indentation is kept in the common module, not here, so each increase must be undone
    // before the closing brace is written.
    CommonModule().IncIndent();
    Initialisation();
    CommonModule().DecIndent();
    Output("}");
    Output("");

    Section(Marker, Width, "Computation");
    Output(ComputeHeading);
    Output("{");
    CommonModule().IncIndent();
    Output("// t: time (" + Model->FreeVariableUnits + ")");
    Output("");
    GenerateMathMLEquations();
    CommonModule().DecIndent();
    Output("}");
    Output("");
    Heading(Marker, '=', Width);
    Output("// End of file");
    Heading(Marker, '=', Width);
}

std::string TCellMLAPIToCFileEngine::GuardName() const {
    std::string Guard = BaseFileName(OutputFileName);
    // The cast to unsigned char matters for names with non-ASCII bytes: passing a negative char to
    // toupper is undefined.
    for (char& C : Guard)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return Guard;
}

void TCellMLAPIToCFileEngine::GenerateCFile() {
    SourceOpening("C");

    // Must come before Procedures, as this call numbers the states that init() writes as Y[0],
    // Y[1] and so on.
    Declarations(false, true,
                 {"double Y[_NB_OF_STATE_VARIABLES_];", "double dY[_NB_OF_STATE_VARIABLES_];"},
                 "double ");
    if (Model->FactorialUsed)
        Factorial("fact");
    Procedures("void init()", "void compute(double t)");
}

void TCellMLAPIToCFileEngine::GenerateHFile() {
    FileHeading(Marker, Width, "C (header)", true);
    const std::string Guard = GuardName();
    Output2("#ifndef __" + Guard + "_H__");
    Output2("#define __" + Guard + "_H__");
    Output2("");

    Declarations(true, false,
                 {"#define _NB_OF_STATE_VARIABLES_ " + std::to_string(Model->NbOfStateVariables),
                  "", "extern double Y[_NB_OF_STATE_VARIABLES_];",
                  "extern double dY[_NB_OF_STATE_VARIABLES_];"},
                 "extern double ");
    DeclareProcedures(Marker, Width, true, {"extern double fact(double n);"},
                      {"extern void init();", "extern void compute(double t);", ""});
    Output2(Separator(Marker, '-', Width, ""));
    HeaderEnding();
}

// ---------------------------------------------------------------------------------------------
// C++

TCellMLAPIToCPPFileEngine::TCellMLAPIToCPPFileEngine(TCellMLModel* Model,
                                                     std::string HeaderFileName,
                                                     std::string FileName)
    : TCellMLAPIToCFileEngine(Model, std::move(HeaderFileName), std::move(FileName)),
      ClassName("T" + BaseFileName(OutputFileName)) {}

void TCellMLAPIToCPPFileEngine::Generate() {
    GenerateCPPFile();
    GenerateHPPFile();
}

void TCellMLAPIToCPPFileEngine::GenerateCPPFile() {
    SourceOpening("C++");
    Output(Separator(Marker, '-', Width, ""));
    Output("");
    if (Model->FactorialUsed)
        Factorial(ClassName + "::fact");

    // The initialisation numbers the state variables.
    SortByVarState();
    // The C++ source has no declaration section to number the states, so it is done here, after
    // the sort: three states become Y[0] to Y[2]. GenerateHPPFile reads the same numbers later.
    int Index = 0;
    for (TCellMLModelVariable* V : Model->ModelVariableList)
        if (V->VarState == S::vsState)
            V->Index = Index++;
    // These two signatures have to match the declarations that GenerateHPPFile puts in the class.
    Procedures("void " + ClassName + "::init()",
               "void " + ClassName + "::compute(const double& t)");
}

void TCellMLAPIToCPPFileEngine::GenerateHPPFile() {
    FileHeading(Marker, Width, "C++ (header)", true);
    const std::string Guard = GuardName();
    // Built for no indentation, so it is used only outside the class body.
    const std::string Light = Separator(Marker, '-', Width, "");
    Output2("#ifndef __" + Guard + "_HPP__");
    Output2("#define __" + Guard + "_HPP__");
    Output2("");
    Output2(Light);
    Output2("");
    Output2("#define _NB_OF_STATE_VARIABLES_ " + std::to_string(Model->NbOfStateVariables));
    Output2("");
    Output2(Light);
    Output2("");
    Output2("class " + ClassName);
    Output2("{");
    // Two levels, one for "public:" and one for the members; both are taken back before the
    // closing brace.
    CommonModule().IncIndent2();
    Output2("public:");
    CommonModule().IncIndent2();

    Declarations(true, false,
                 {"double Y[_NB_OF_STATE_VARIABLES_];", "double dY[_NB_OF_STATE_VARIABLES_];"},
                 "double ");
    // The empty text belongs to the factorial's lines, so the gap after it disappears when the
    // model does not use it.
    DeclareProcedures(Marker, Width, true, {"double fact(double n);", ""},
                      {"void init();", "void compute(const double& t);"});
    CommonModule().DecIndent2();
    CommonModule().DecIndent2();
    Output2("};");
    Output2("");
    Output2(Light);
    HeaderEnding();
}
