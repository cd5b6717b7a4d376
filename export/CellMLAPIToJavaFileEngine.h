#pragma once

#include "CellMLAPIExportEngine.h"

#include <string_view>
#include <vector>

// Java: one public class named after the file, with the variables as public fields and the
// methods init() and compute(t), documented with documentation comments.
class TCellMLAPIToJavaFileEngine : public TCellMLAPIExportEngine {
  public:
    // FileName is the ".java" file; its name (first letter in upper case) names the class.
    TCellMLAPIToJavaFileEngine(TCellMLModel* Model, std::string FileName);

    // The package of every exported class: the maker's reversed domain and the program's name.
    static constexpr std::string_view PackageName = "org.example.zym";

  protected:
    void Generate() override;
    std::string AddFunc(const std::string& Component, TMathMLEquationBinTree* Node) override;
    std::string AddInlinePiecewise(const std::string& Component,
                                   TMathMLEquationBinTree* Node) override;
    bool IsQuotientForm(const TMathMLEquationBinTree* Node) const override;

    void GenerateJavaFile();
    // The declarations of the number of state variables and of Y and dY, with the list of the
    // state variables met so far.
    void FinishStateVariables(std::vector<std::string>& Pending);
};
