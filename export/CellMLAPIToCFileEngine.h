#pragma once

#include "CellMLAPIExportEngine.h"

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

    // The heading shared by the C and C++ files: Language names the target ("C", "C (header)").
    void FileHeading(const std::string& Language, bool Second);
    void Factorial(const std::string& Name);
    void Initialisation();
    void GenerateCFile();
    void GenerateHFile();
};

// C++: a class with the variables as public fields and init() and compute(t) as methods.
class TCellMLAPIToCPPFileEngine : public TCellMLAPIToCFileEngine {
  public:
    TCellMLAPIToCPPFileEngine(TCellMLModel* Model, std::string HeaderFileName, std::string FileName);

  protected:
    void Generate() override;
    void GenerateCPPFile();
    void GenerateHPPFile();

    std::string ClassName;
};

// The file's name without folder and extension.
std::string BaseFileName(const std::string& FileName);
