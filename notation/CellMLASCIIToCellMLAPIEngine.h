#pragma once

#include "Engine.h"
#include "Keywords.h"
#include "MathMLEquationBinTree.h"

#include <memory>
#include <string>
#include <string_view>

class TCellMLModel;
class TCellMLComponent;
class TCellMLUnits;
class TCellMLUnit;
class TCellMLGroup;
class TCellMLComponentRef;
class TCellMLConnection;
class TCellMLScannerEngine;

// Reads the text notation. In document mode the whole text of a document fills a model and the
// first error becomes a message against the document's file; in equation mode the text of one
// equation becomes one tree, silently. A parse stops at its first error.
class TCellMLASCIIToCellMLAPIEngine : public TEngine {
  public:
    // Document mode: the model is the caller's and only receives what parsed completely.
    TCellMLASCIIToCellMLAPIEngine(std::string FileName, std::string Text, TCellMLModel* Model);
    // Equation mode: Tree receives the equation's tree, or null after an error.
    TCellMLASCIIToCellMLAPIEngine(std::string Text, TMathMLTree* Tree);
    ~TCellMLASCIIToCellMLAPIEngine() override;

    void Execute() override;

    // The first error of a parse, in either mode, with the position of its token.
    std::string ErrorMsg;
    int ErrorLineNb = 0;
    int ErrorColNb = 0;
    // Equation mode: something other than blanks follows the equation.
    bool TrailingText = false;

    // Nesting of brackets and function calls beyond which a text is refused, so that no input
    // can exhaust the stack.
    static constexpr int MaxNesting = 256;

  private:
    // Reporting: the expected-token form and the plain form. Both return false.
    bool Expected(std::string_view Item);
    bool Fail(std::string_view Text);
    bool FailAt(std::string_view Text, int Line, int Col);

    TCellMLSym Sym() const;
    void NextToken();
    bool Expect(TCellMLSym Wanted, std::string_view Item);
    bool Take(TCellMLSym Wanted, std::string_view Item);
    bool IdentifierToken() { return Expect(TCellMLSym::Identifier, "an identifier"); }
    bool NumberToken(bool Report);
    bool NumberValueToken(bool Report, std::string& Number);
    int LineNb() const;

    bool ParseModel();
    bool ParseDefinition();
    bool ParseUnits(TCellMLModel* Model, TCellMLComponent* Component);
    bool ParseUnit(TCellMLUnits* Units);
    bool ParseComponent(TCellMLComponent* Component);
    bool ParseVariable(TCellMLComponent* Component);
    bool ParseEquation(TMathMLTree& Tree);
    bool ParseDerivative(TMathMLTree& Tree);
    bool ParsePiecewise(TMathMLTree& Tree, bool Inline);
    bool ParseCases(TMathMLTree& Tree, bool Inline);
    bool ParseGroup(TCellMLGroup* Group);
    bool ParseComponentRef(TCellMLComponentRef* Ref);
    bool ParseConnection(TCellMLConnection* Connection);

    bool ParseExpression(TMathMLTree& Tree);
    bool ParseLevel(int Level, TMathMLTree& Tree);
    bool ParseUnary(TMathMLTree& Tree);
    bool ParsePrimary(TMathMLTree& Tree);
    bool ParseFunctionArguments(TMathMLTree& First, TMathMLTree* Second, bool SecondRequired);

    TMathMLTree NewNode(TMathMLNodeKind Kind);

    std::string FileName;
    std::string Text;
    TCellMLModel* Model = nullptr;
    TMathMLTree* Tree = nullptr;
    bool ReportErrors;
    std::unique_ptr<TCellMLScannerEngine> Scanner;
    // Just behind the token before the current one.
    int PrevEndLineNb = 1;
    int PrevEndColNb = 0;
    int Nesting = 0;
    bool InsidePiecewise = false;
};
