// The compiled code of every published model against the reference evaluator.

#include "CellMLAPIToMCEngine.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "ReferenceEvaluator.h"
#include "SharedModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <random>

namespace {

namespace fs = std::filesystem;

// Equal to a tolerance that the x87's extended intermediate results explain.
bool Close(double A, double B) {
    if (std::isnan(A) || std::isnan(B))
        return std::isnan(A) && std::isnan(B);
    if (std::isinf(A) || std::isinf(B))
        return A == B;
    return std::fabs(A - B) <= 1e-9 * std::max({1.0, std::fabs(A), std::fabs(B)});
}

class CompiledModels : public ::testing::TestWithParam<fs::path> {
  protected:
    void SetUp() override {
        ZYM_SKIP_WITHOUT_SHARED_MODELS();
        SetZymControlWord();
    }
};

TEST_P(CompiledModels, AgreeWithTheReferenceEvaluator) {
    const std::string FileName = GetParam().string();
    TCellMLModel Model(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, false, &Model);
    Reader.Execute();
    ASSERT_FALSE(Reader.ErrorFound);
    ASSERT_TRUE(Model.IsValid());
    TCellMLModelRuntime Runtime;
    TCellMLAPIToMCEngine Compiler(&Model, &Runtime);
    Compiler.Execute();

    const size_t NbOfStates = Runtime.StateVariables.size();
    TSimulationArrays A = InitialArrays(Runtime);

    TReferenceEvaluator Reference(Model, Runtime);
    std::mt19937 Random(7);
    std::uniform_real_distribution<double> Perturbation(0.9, 1.1);
    const std::vector<double> Initial = A.Y;
    for (int Trial = 0; Trial < 4; ++Trial) {
        SCOPED_TRACE("trial " + std::to_string(Trial));
        std::vector<double> Y = Initial;
        if (Trial > 0)
            for (double& Value : Y)
                Value *= Perturbation(Random);
        const double T = Trial * 3.7;
        std::vector<double> DY(NbOfStates, 0), Computed(A.Computed.size(), 0);
        std::vector<double> RefDY(NbOfStates, 0), RefComputed(A.Computed.size(), 0);
        Runtime.ComputeProc(T, Y.data(), DY.data(), A.Csts.data(), Computed.data());
        Reference.Compute(T, Y.data(), RefDY.data(), A.Csts.data(), RefComputed.data());
        for (size_t I = 0; I < NbOfStates; ++I)
            EXPECT_PRED2(Close, DY[I], RefDY[I]) << std::setprecision(17) << DY[I] << " vs " << RefDY[I] << " rate of " << Runtime.StateVariables[I].Component << "."
                                                 << Runtime.StateVariables[I].Name;
        for (size_t I = 0; I < Computed.size(); ++I)
            EXPECT_PRED2(Close, Computed[I], RefComputed[I])
                << Runtime.ComputedVariables[I].Component << "." << Runtime.ComputedVariables[I].Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Published, CompiledModels, ::testing::ValuesIn(SharedModels::RunnableModels()),
                         [](const auto& Info) { return SharedModels::TestName(Info.param); });

} // namespace
