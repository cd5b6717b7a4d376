#pragma once

#include "Engine.h"
#include "MathMLEquationBinTree.h"

#include <string>
#include <vector>

class TCellMLModel;
class TCellMLModelVariable;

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
    virtual std::string AddInlinePiecewise(const std::string& Component, TMathMLEquationBinTree* Node);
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
    std::string Separator(const std::string& Marker, char Fill, int Width, const std::string& Indent) const;
    void Heading(const std::string& Marker, char Fill, int Width);
    void Section(const std::string& Marker, int Width, const std::string& Title, bool Second = false);
    // The heading of a file: the model, the date and time, and what converted it to Language.
    void FileHeading(const std::string& Marker, int Width, const std::string& Language, bool Second = false);
    // The variables in declaration order: state variables, constants, computed variables.
    void SortByVarState();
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
    bool NeedsParentheses(const TMathMLEquationBinTree* Parent, const TMathMLEquationBinTree* Operand,
                          bool IsRight) const;
    // The language's text of an infix operator.
    const std::string& InfixOp(const TMathMLEquationBinTree* Node) const;
    std::string AddOperand(const std::string& Component, TMathMLEquationBinTree* Node);
    std::string AddMinus(const std::string& Component, TMathMLEquationBinTree* Node);
    std::string AddNot(const std::string& Component, TMathMLEquationBinTree* Node);
    void AddEqPiecewise(const std::string& Component, TMathMLEquationBinTree* Root);
    void AddPieceOrOtherwise(const std::string& Component, TMathMLEquationBinTree* Node, const std::string& Left);
    void OutputPieceOrOtherwiseStatement(bool Terminate);
    void Write(std::string& Text, std::string& Last, const std::string& Indent, const std::string& Line);

    std::string PendingStatement;
    bool PiecewiseStarted = false;
};
