#pragma once

#include "CellMLAPIEngine.h"
#include "MathMLEquationBinTree.h"

#include <string>

// Writes a model in the text notation and records in every object and equation node the line
// on which it is written. The text goes to Destination (the document) when the engine is freed,
// and is readable with Text() before that.
class TCellMLAPIToCellMLASCIIEngine : public TCellMLAPIEngine {
  public:
    explicit TCellMLAPIToCellMLASCIIEngine(TCellMLModel* Model, std::string* Destination = nullptr);
    ~TCellMLAPIToCellMLASCIIEngine() override;

    const std::string& Text() const { return Output; }
    int LineCount = 1;

  protected:
    void StartCellMLModel(TCellMLModel* Model, TContext& Context) override;
    void EndCellMLModel() override;
    void StartCellMLUnits(TCellMLUnits* Units, TContext& Context) override;
    void CellMLUnit(TCellMLUnit* Unit, TContext Context) override;
    void EndCellMLUnits(TPosition Position) override;
    void StartCellMLComponent(TCellMLComponent* Component, TContext& Context) override;
    void EndCellMLComponent(TPosition Position) override;
    void CellMLVariable(TCellMLVariable* Variable, TPosition Position, TContext Context) override;
    void StartMathMLEquation(TContext& Context) override;
    void MathMLEquation(TMathMLEquation* Equation, TPosition Position, TContext& Context) override;
    void StartCellMLGroup(TCellMLGroup* Group, TContext& Context) override;
    void EndCellMLGroup(TPosition Position) override;
    void CellMLComponentRef(TCellMLComponentRef* ComponentRef, TPosition Position,
                            TContext Context) override;
    void StartCellMLConnection(TCellMLConnection* Connection, TContext& Context) override;
    void EndCellMLConnection(TPosition Position) override;
    void CellMLMapVariables(TCellMLMapVariables* MapVariables, TContext Context) override;

  private:
    // Writes the line with the indentation; an empty line writes a blank line unless the text
    // already ends in one.
    void OutputLine(const std::string& Line);
    void EndDefinition(TPosition Position);
    std::string GenerateEquation(TMathMLEquationBinTree* Node, TPosition Position);
    // Appends the text of the expression at Node to Out.
    void WriteExpression(TMathMLEquationBinTree* Node, std::string& Out);
    void AddEqPiecewise(TMathMLEquationBinTree* Root, TPosition Position);

    std::string* Destination;
    std::string Output;
};
