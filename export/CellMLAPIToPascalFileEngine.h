#pragma once

#include "CellMLAPIExportEngine.h"

#include <map>
#include <string>
#include <vector>

// Pascal: one unit with the variables as globals and Init and Compute(t) as procedures.
class TCellMLAPIToPascalFileEngine : public TCellMLAPIExportEngine {
  public:
    // One file: the ".pas" unit.
    TCellMLAPIToPascalFileEngine(TCellMLModel* Model, std::string FileName);

    // Pascal does not tell "INa_gNa" from "INa_GNa". Of the constants and computed variables
    // whose names differ only in case, the first in byte order keeps its name and each other one
    // gets "_2", "_3" ... (the first number that gives a name the model does not use in any
    // case): the renamed ones, by model name.
    static std::map<std::string, std::string> PascalIdentifiers(TCellMLModel* Model);

  protected:
    void Generate() override;
    std::string AddFunc(const std::string& Component, TMathMLEquationBinTree* Node) override;
    // Pascal has no conditional expression: a piecewise inside an expression becomes a call of a
    // function nested in Compute.
    std::string AddInlinePiecewise(const std::string& Component,
                                   TMathMLEquationBinTree* Node) override;

    virtual void GeneratePascalFile();

    // The variables' declarations: in a Var block a group for the unit's globals, else as the
    // fields of a class.
    void Declarations(bool VarBlocks);
    // The file's heading, the unit's name and "Interface".
    void UnitOpening();
    // The interface's Uses clause and the Implementation up to the first routine.
    void Implementation();
    void Factorial(const std::string& Heading);
    // Init under its heading line; Normalise writes the initial values through OutputNb.
    void Initialisation(const std::string& Heading, bool Normalise);
    // Compute: its heading line, the nested piecewise functions, then the equations.
    void Computation(const std::string& Heading);
    void EndOfFile();

    // The nested functions of Compute, each as lines relative to Compute's own indentation,
    // inner ones before the ones that call them.
    std::vector<std::vector<std::string>> PiecewiseFunctions;
};

// Delphi for Win32: one unit that declares a class with the variables as public fields and Init
// and Compute(t) as methods.
class TCellMLAPIToDelphiForWin32FileEngine : public TCellMLAPIToPascalFileEngine {
  public:
    TCellMLAPIToDelphiForWin32FileEngine(TCellMLModel* Model, std::string FileName);

  protected:
    void GeneratePascalFile() override;

    std::string ClassName;
};
