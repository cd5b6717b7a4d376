#pragma once

#include "CellMLAPIExportEngine.h"

#include <vector>

// C: a source file with the variables, init() and compute(t), and its header.
class TCellMLAPIToCFileEngine : public TCellMLAPIExportEngine {
  public:
    // The main file is the ".c" file, the second one the ".h" file.
    TCellMLAPIToCFileEngine(TCellMLModel* Model, std::string HeaderFileName, std::string FileName)
        : TCellMLAPIExportEngine(Model, std::move(HeaderFileName), std::move(FileName)) {}

  protected:
    void Generate() override;
    std::string AddFunc(const std::string& Component, TMathMLEquationBinTree* Node) override;
    bool IsQuotientForm(const TMathMLEquationBinTree* Node) const override;

    // The declarations in declaration order (state variables, constants, computed variables),
    // each group under its heading; StateOpening opens the state variables' group, Prefix
    // starts the line of a constant or computed variable. Number gives the states their Index.
    void Declarations(bool Second, bool Number, const std::vector<std::string>& StateOpening,
                      const std::string& Prefix);
    void Factorial(const std::string& Name);
    void HeaderEnding();
    // The source's heading and includes; its initialisation, computation and ending.
    void SourceOpening(const std::string& Language);
    void Procedures(const std::string& InitHeading, const std::string& ComputeHeading);
    // The header's include guard: the main file's base name in upper case.
    std::string GuardName() const;
    void Initialisation();
    void GenerateCFile();
    void GenerateHFile();
};

// C++: a class with the variables as public fields and init() and compute(t) as methods.
class TCellMLAPIToCPPFileEngine : public TCellMLAPIToCFileEngine {
  public:
    TCellMLAPIToCPPFileEngine(TCellMLModel* Model, std::string HeaderFileName,
                              std::string FileName);

  protected:
    void Generate() override;
    void GenerateCPPFile();
    void GenerateHPPFile();

    std::string ClassName;
};

// The file's name without folder and extension.
std::string BaseFileName(const std::string& FileName);
