#pragma once

#include "CellMLAPIExportEngine.h"

// MATLAB: one function file, dY = name(t, Y), that returns the column vector of the rates of the
// state variables at time t and state Y.
class TCellMLAPIToMATLABFileEngine : public TCellMLAPIExportEngine {
  public:
    TCellMLAPIToMATLABFileEngine(TCellMLModel* Model, std::string FileName);

  protected:
    void Generate() override;
    std::string AddFunc(const std::string& Component, TMathMLEquationBinTree* Node) override;
    std::string AddPower(const std::string& Component, TMathMLEquationBinTree* Node) override;
    std::string AddRoot(const std::string& Component, TMathMLEquationBinTree* Node) override;
    std::string AddInlinePiecewise(const std::string& Component,
                                   TMathMLEquationBinTree* Node) override;

    void GenerateMATLABFile();
    std::string AddPowerOrRoot(const std::string& Component, TMathMLEquationBinTree* Node);

    // Temporaries that hold the values of piecewise expressions, numbered through the file.
    int NbOfTemporaries = 0;
};
