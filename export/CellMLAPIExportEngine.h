#pragma once

#include "Engine.h"
#include "MathMLEquationBinTree.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TCellMLModel;
class TCellMLModelVariable;
enum class TCellMLModelVariableState : uint8_t;

// The shared half of the exporters: the output files with their line writer, the translation of
// equation trees into infix expressions, piecewise definitions as conditional statements, and
// the equations in computation order. Each language sets the texts below in its constructor,
// writes the layout of its files in Execute and supplies its function forms.
//
// The files are written whole when Execute ends, each replacing its target only once complete.
class TCellMLAPIExportEngine : public TEngine {
  public:
    TCellMLAPIExportEngine(TCellMLModel* Model, std::string FileName2, std::string FileName);

    // Writes the files; a file that cannot be written is one error message on it.
    void Execute() final;

    std::string IfStart = "if ";
    std::string IfEnd;
    std::string ElseIfStart = "else if ";
    std::string ElseText = "else";
    std::string EndIfText;
    std::string AssignOp = " = ";
    std::string EqualOp = " == ";
    std::string NotEqualOp = " != ";
    std::string AndOp = " && ";
    std::string OrOp = " || ";
    std::string XorOp = " ^ ";
    // Set for a language that has exclusive or as a function only: XorFunc(a, b).
    std::string XorFunc;
    std::string NotOp = "!";
    std::string PowerFunc = "pow";
    std::string LnFunc = "log";
    std::string SqrFunc;
    std::string SqrtFunc = "sqrt";
    std::string TrueText = "1";
    std::string FalseText = "0";
    std::string PiText = "3.14159265358979";
    std::string EText = "2.71828182845905";
    std::string StatePrefix = "Y[";
    std::string StateSuffix = "]";
    std::string RatePrefix = "dY[";
    std::string RateSuffix = "]";
    bool TerminatePieceStatement = true;

    // A number text in the general format, with ".0" when it has neither point nor exponent.
    static std::string OutputNb(const std::string& Number);

  protected:
    // The language's files.
    virtual void Generate() = 0;
    virtual std::string AddFunc(const std::string& Component, TMathMLEquationBinTree* Node) = 0;
    virtual std::string AddPower(const std::string& Component, TMathMLEquationBinTree* Node);
    virtual std::string AddRoot(const std::string& Component, TMathMLEquationBinTree* Node);
    // A piecewise inside an expression (only CellML files bring them).
    virtual std::string AddInlinePiecewise(const std::string& Component,
                                           TMathMLEquationBinTree* Node);
    // Whether the language writes the node as a quotient (such as 1/cos(x)), which must then be
    // bracketed as the right operand of a division or the operand of a not.
    virtual bool IsQuotientForm(const TMathMLEquationBinTree* Node) const;

    void Output(const std::string& Text);
    void Output2(const std::string& Text);
    std::string GenerateEquation(const std::string& Component, TMathMLEquationBinTree* Node);
    std::string AddParentheses(const std::string& Text) { return "(" + Text + ")"; }
    void MathMLEquation(const std::string& Component, TMathMLEquationBinTree* Root);
    void GenerateMathMLEquations();

    // Separators and section headings with the comment marker, ending in column 80 (81 for
    // MATLAB's wider ones) whatever the indentation.
    std::string Separator(const std::string& Marker, char Fill, int Width,
                          const std::string& Indent) const;
    void Heading(const std::string& Marker, char Fill, int Width);
    // A separator of the first file between empty lines.
    void LightSeparator(const std::string& Marker, int Width);
    void Section(const std::string& Marker, int Width, const std::string& Title,
                 bool Second = false);
    // The heading of a file: the model, the date and time, and what converted it to Language.
    void FileHeading(const std::string& Marker, int Width, const std::string& Language,
                     bool Second = false);
    // The variables in declaration order: state variables, constants, computed variables.
    void SortByVarState();

    // How a language declares its variables. The walk writes each group's heading, an empty
    // line between groups and one after the last; the language writes the rest.
    struct TDeclarationForms {
        std::function<void(const TCellMLModelVariable& Variable)> Declare;
        // After the heading of a group (state variables, constants or computed variables).
        std::function<void(TCellMLModelVariableState Group)> Open;
        // Before the empty line that ends a group.
        std::function<void()> Close;
        bool Second = false; // into the second file
        // The number of the first state variable; none keeps the numbers they have.
        std::optional<int> FirstIndex = 0;
    };
    // The declared variables in declaration order, each group under its heading.
    void DeclareVariables(const std::string& Marker, int Width, const TDeclarationForms& Forms);
    // A state variable's comment line: its number, name and units.
    static std::string StateComment(const std::string& Marker,
                                    const TCellMLModelVariable& Variable);
    // The section that declares the procedures: the factorial's lines where the model uses it,
    // then the others.
    void DeclareProcedures(const std::string& Marker, int Width, bool Second,
                           const std::vector<std::string>& Factorial,
                           const std::vector<std::string>& Others);
    // The factorial function of the languages of C's family, after its heading line: NaN for
    // NaN and infinity at once above 170, as in ZYM's own code.
    void CFamilyFactorial(const std::string& Heading, const std::string& Infinity);
    static bool IsDeclared(const TCellMLModelVariable& Variable);

    TCellMLModel* Model;
    std::string OutputFileName;
    std::string OutputFileName2;
    std::string Text1;
    std::string Text2;
    std::string LastLine;
    std::string LastLine2;

  private:
    // Whether Operand, the left or right operand of the infix operator Parent, is bracketed.
    bool NeedsParentheses(const TMathMLEquationBinTree* Parent,
                          const TMathMLEquationBinTree* Operand, bool IsRight) const;
    // The language's text of an infix operator.
    const std::string& InfixOp(const TMathMLEquationBinTree* Node) const;
    std::string AddOperand(const std::string& Component, TMathMLEquationBinTree* Node);
    std::string AddMinus(const std::string& Component, TMathMLEquationBinTree* Node);
    std::string AddNot(const std::string& Component, TMathMLEquationBinTree* Node);
    void AddEqPiecewise(const std::string& Component, TMathMLEquationBinTree* Root);
    void AddPieceOrOtherwise(const std::string& Component, TMathMLEquationBinTree* Node,
                             const std::string& Left);
    void OutputPieceOrOtherwiseStatement(bool Terminate);
    void Write(std::string& Text, std::string& Last, const std::string& Indent,
               const std::string& Line);

    std::string PendingStatement;
    bool PiecewiseStarted = false;
};
