#pragma once

#include "CellMLAPIEngine.h"

#include <memory>
#include <string>

class TXmlElement;
class TMathMLEquationBinTree;

// Writes a model as a CellML 1.0 file with its equations in MathML. The file is replaced only
// once the whole document is written; any failure is one error message on the file.
class TCellMLAPIToCellMLFileEngine : public TCellMLAPIEngine {
  public:
    TCellMLAPIToCellMLFileEngine(TCellMLModel* Model, std::string FileName);
    ~TCellMLAPIToCellMLFileEngine() override;

    void Execute() override;

    // The document as it would be written (the generation comment holds the current time).
    static std::string DocumentText(TCellMLModel* Model);

  protected:
    void StartCellMLModel(TCellMLModel* Model, TContext& Context) override;
    void EndCellMLModel() override {}
    void StartCellMLUnits(TCellMLUnits* Units, TContext& Context) override;
    void CellMLUnit(TCellMLUnit* Unit, TContext Context) override;
    void EndCellMLUnits(TPosition) override {}
    void StartCellMLComponent(TCellMLComponent* Component, TContext& Context) override;
    void EndCellMLComponent(TPosition) override {}
    void CellMLVariable(TCellMLVariable* Variable, TPosition Position, TContext Context) override;
    void StartMathMLEquation(TContext& Context) override;
    void MathMLEquation(TMathMLEquation* Equation, TPosition Position, TContext& Context) override;
    void StartCellMLGroup(TCellMLGroup* Group, TContext& Context) override;
    void EndCellMLGroup(TPosition) override {}
    void CellMLComponentRef(TCellMLComponentRef* ComponentRef, TPosition Position,
                            TContext Context) override;
    void StartCellMLConnection(TCellMLConnection* Connection, TContext& Context) override;
    void EndCellMLConnection(TPosition) override {}
    void CellMLMapVariables(TCellMLMapVariables* MapVariables, TContext Context) override;

  private:
    void GenerateMathMLEquation(const TMathMLEquationBinTree* Node, TXmlElement* Parent);
    void AddApply(const TMathMLEquationBinTree* Node, TXmlElement* Parent);
    void TryAddSameElement(const TMathMLEquationBinTree* Node, TXmlElement* Apply);
    std::string BuildDocument();

    std::string FileName;
    // The line of the equation being written, for the message on one too deep to write.
    int EquationLineNb = -1;
    std::unique_ptr<TXmlElement> Root;
};
