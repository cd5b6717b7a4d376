#pragma once

#include "Engine.h"
#include "MathMLEquationBinTree.h"

#include <string>

class TCellMLModel;
class TCellMLUnits;
class TCellMLComponent;
class TCellMLGroup;
class TCellMLComponentRef;
class TCellMLConnection;
class TXmlNode;

// Reads a CellML 1.0 file into an empty model. It judges almost nothing (validation does): it
// stops only on XML it cannot parse, a few attribute values it cannot hold, and MathML it does
// not know or whose operators have the wrong number of operands, with one error message when
// asked to report.
class TCellMLFileToCellMLAPIEngine : public TEngine {
  public:
    TCellMLFileToCellMLAPIEngine(std::string FileName, bool ReportErrors, TCellMLModel* Model);

    void Execute() override;

  private:
    void ParseCellMLDocument(const TXmlNode& Node);
    void ParseCellMLModel(const TXmlNode& Node);
    void ParseCellMLUnits(const TXmlNode& Node, TCellMLComponent* Component);
    void ParseCellMLUnit(const TXmlNode& Node, TCellMLUnits* Units);
    void ParseCellMLComponent(const TXmlNode& Node);
    // An operand: a number, a variable, an 'apply', a piecewise or a constant.
    TMathMLTree ParseMathMLEquation(const TXmlNode& Node, bool InsidePiecewise);
    // An operator and its operands, their number checked against the operator.
    TMathMLTree ParseApply(const TXmlNode& Node, bool InsidePiecewise);
    TMathMLTree ParseQualifier(const TXmlNode& Node, TMathMLNodeKind Kind, bool InsidePiecewise);
    TMathMLTree ParsePiece(const TXmlNode& Node);
    TMathMLTree ParseNumber(const TXmlNode& Node);
    void ParseCellMLGroup(const TXmlNode& Node);
    void ParseCellMLComponentRef(const TXmlNode& Node, TCellMLComponentRef* Ref);
    void ParseCellMLConnection(const TXmlNode& Node);

    std::string FileName;
    TCellMLModel* Model;
    bool ReportErrors;
    bool FirstEqMet = false;
};
