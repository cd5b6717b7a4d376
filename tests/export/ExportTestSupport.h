#pragma once

// What the export tests share: a published model read and checked, ZYM's own values of it at the
// initial state (from the compiled compute procedure), a file's text, and running an external
// tool.

#include "CellMLAPIToMCEngine.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "MachineMemory.h"
#include "SharedModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ExportTest {

namespace fs = std::filesystem;

inline std::vector<fs::path> RealModels() { return SharedModels::RunnableModels(); }
using SharedModels::TestName;

inline std::string ReadFile(const fs::path& Name) {
    std::ifstream Stream(Name, std::ios::binary);
    std::ostringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
}

// A suite with a test per published model, skipped without them.
class PublishedModels : public ::testing::TestWithParam<fs::path> {
  protected:
    void SetUp() override { ZYM_SKIP_WITHOUT_SHARED_MODELS(); }
};

// The model of a file, read and checked (analysed); null when it cannot be.
inline std::unique_ptr<TCellMLModel> ValidModel(const std::string& FileName) {
    auto Model = std::make_unique<TCellMLModel>(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, false, Model.get());
    Reader.Execute();
    if (Reader.ErrorFound || !Model->IsValid())
        return nullptr;
    return Model;
}

// ZYM's values at the initial state, t = 0: every rate and computed variable by its exported
// name ("component_variable"), rates as "d/dt component_variable".
inline std::map<std::string, double> ZymValues(const std::string& FileName) {
    SetZymControlWord();
    std::unique_ptr<TCellMLModel> Model = ValidModel(FileName);
    std::map<std::string, double> Values;
    if (!Model)
        return Values;
    TCellMLModelRuntime Runtime;
    TCellMLAPIToMCEngine Compiler(Model.get(), &Runtime);
    Compiler.Execute();
    std::vector<double> Y(Runtime.StateVariables.size()), DY(Y.size()),
        Csts(Runtime.Constants.size()), Computed(Runtime.ComputedVariables.size());
    Runtime.InitProc(Y.data(), Csts.data());
    Runtime.ComputeProc(0, Y.data(), DY.data(), Csts.data(), Computed.data());
    for (size_t I = 0; I < Y.size(); ++I)
        Values["d/dt " + Runtime.StateVariables[I].Component + "_" +
               Runtime.StateVariables[I].Name] = DY[I];
    for (size_t I = 0; I < Computed.size(); ++I)
        Values[Runtime.ComputedVariables[I].Component + "_" + Runtime.ComputedVariables[I].Name] =
            Computed[I];
    return Values;
}

// Runs a shell command; its standard output, and the exit code in Status.
inline std::string Run(const std::string& Command, int& Status) {
    std::string Output;
    if (FILE* Pipe = ::popen((Command + " 2>&1").c_str(), "r")) {
        char Buffer[4096];
        size_t Read;
        while ((Read = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
            Output.append(Buffer, Read);
        const int Raw = ::pclose(Pipe);
        Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
    } else {
        Status = -1;
    }
    return Output;
}

// Lines "name<TAB>value" printed by a driver.
inline std::map<std::string, double> ParseValues(const std::string& Output) {
    std::map<std::string, double> Values;
    std::istringstream Lines(Output);
    for (std::string Line; std::getline(Lines, Line);) {
        const size_t Tab = Line.find('\t');
        if (Tab == std::string::npos)
            continue;
        std::string Number = Line.substr(Tab + 1);
        while (!Number.empty() && (Number.back() == '\r' || Number.back() == ' '))
            Number.pop_back();
        double Value = 0;
        if (Number == "nan" || Number == "NaN" || Number == "-nan" || Number == "NAN")
            Value = std::nan("");
        else if (Number == "inf" || Number == "Infinity" || Number == "Inf" || Number == "+Inf")
            Value = INFINITY;
        else if (Number == "-inf" || Number == "-Infinity" || Number == "-Inf")
            Value = -INFINITY;
        else
            Value = std::strtod(Number.c_str(), nullptr);
        Values[Line.substr(0, Tab)] = Value;
    }
    return Values;
}

// Equal to what rounding explains: the exported code computes in double precision with the
// platform's functions, ZYM on the x87 stack in extended precision.
inline bool Agree(double A, double B) {
    if (std::isnan(A) || std::isnan(B))
        return std::isnan(A) && std::isnan(B);
    if (std::isinf(A) || std::isinf(B))
        return A == B;
    return std::fabs(A - B) <= 1e-7 * std::max({1.0, std::fabs(A), std::fabs(B)});
}

// Every value ZYM has must be printed by the exported program and agree.
inline void ExpectSameValues(const std::map<std::string, double>& Zym,
                             const std::map<std::string, double>& Exported,
                             const std::string& Language) {
    ASSERT_FALSE(Zym.empty());
    for (const auto& [Name, Value] : Zym) {
        auto It = Exported.find(Name);
        ASSERT_NE(It, Exported.end()) << Language << " printed no value for " << Name;
        EXPECT_PRED2(Agree, It->second, Value) << Language << ": " << Name;
    }
}

} // namespace ExportTest
