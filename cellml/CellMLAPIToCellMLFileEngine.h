#pragma once

#include "CellMLAPIEngine.h"
#include "CellMLMetadata.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TXmlElement;
class TMathMLEquationBinTree;

// Writes a model as a CellML 1.0 file with its equations in MathML. The file is replaced only
// once the whole document is written; any failure is one error message on the file. Given the
// metadata kept from a file, each piece goes back where its owner is written; what has no owner
// left is reported in one warning on the file.
class TCellMLAPIToCellMLFileEngine : public TCellMLAPIEngine {
  public:
    TCellMLAPIToCellMLFileEngine(TCellMLModel* Model, std::string FileName);
    ~TCellMLAPIToCellMLFileEngine() override;

    void Execute() override;
    // Not owned; null (the default) writes the model alone.
    void KeepMetadata(const TCellMLMetadata* Kept) { Metadata = Kept; }

    // The document as it would be written (the generation comment holds the current time).
    static std::string DocumentText(TCellMLModel* Model, const TCellMLMetadata* Kept = nullptr);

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
    // The element written for the owner of that key, made unique as the metadata's keys are.
    void Written(TXmlElement* Element, const std::string& Key);
    // Puts the kept metadata on and among the elements written; reports what found no place.
    void WriteMetadata();

    std::string FileName;
    // The line of the equation being written, for the message on one too deep to write.
    int EquationLineNb = -1;
    std::unique_ptr<TXmlElement> Root;

    const TCellMLMetadata* Metadata = nullptr;
    // Every element written for an owner, in the order of the file, and each one's key.
    std::vector<std::pair<TXmlElement*, std::string>> WrittenList;
    std::map<const TXmlElement*, std::string> KeyOf;
    TCellMLKeyCounter Keys;
    std::string ComponentName;
    std::string UnitsKey;
    // Comments and the like around the model element.
    std::vector<std::unique_ptr<TXmlElement>> BeforeModel, AfterModel;
};
