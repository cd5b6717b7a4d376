// The compiled code of every published model against the reference evaluator.

#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "ReferenceEvaluator.h"
#include "SharedModels.h"
#include "SimulationRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <random>

namespace {

namespace fs = std::filesystem;

// Equal to a tolerance that rounding explains. Each tier is checked against the reference
// evaluator in its own precision: the x87 code against the evaluator in extended precision, the
// optimising tier (doubles, the C library's functions) against the evaluator in doubles. A model
// may amplify rounding a millionfold where it subtracts nearly equal values (the coupling current
// of two membranes at almost the same potential, a gate near its steady state), so that the two
// precisions would differ by far more than a few units in the last place; within one precision
// the tiers and the evaluator differ only in the order of a few operations and in small integral
// powers (multiplied out by the optimising tier), which this tolerance covers, while a wrong
// operation, operand or case is far outside it.
bool Close(double A, double B) {
    if (std::isnan(A) || std::isnan(B))
        return std::isnan(A) && std::isnan(B);
    if (std::isinf(A) || std::isinf(B))
        return A == B;
    return std::fabs(A - B) <= 1e-9 * std::max({1.0, std::fabs(A), std::fabs(B)});
}

class CompiledModels : public ::testing::TestWithParam<std::tuple<TTier, fs::path>> {
  protected:
    void SetUp() override {
        ZYM_SKIP_WITHOUT_SHARED_MODELS();
        SetZymControlWord();
    }
};

TEST_P(CompiledModels, AgreeWithTheReferenceEvaluator) {
    const auto& [Tier, Path] = GetParam();
    const std::string FileName = Path.string();
    TCellMLModel Model(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, false, &Model);
    Reader.Execute();
    ASSERT_FALSE(Reader.ErrorFound);
    ASSERT_TRUE(Model.IsValid());
    TCellMLModelRuntime Runtime;
    CompileModel(Model, Runtime, Tier);

    const size_t NbOfStates = Runtime.StateVariables.size();
    TSimulationArrays A = InitialArrays(Runtime);

    TReferenceEvaluator Reference(Model, Runtime);
    TDoubleReferenceEvaluator DoubleReference(Model, Runtime);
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
        if (Tier == TTier::Optimised)
            DoubleReference.Compute(T, Y.data(), RefDY.data(), A.Csts.data(), RefComputed.data());
        else
            Reference.Compute(T, Y.data(), RefDY.data(), A.Csts.data(), RefComputed.data());
        for (size_t I = 0; I < NbOfStates; ++I)
            EXPECT_PRED2(Close, DY[I], RefDY[I])
                << std::setprecision(17) << DY[I] << " vs " << RefDY[I] << " rate of "
                << Runtime.StateVariables[I].Component << "." << Runtime.StateVariables[I].Name;
        for (size_t I = 0; I < Computed.size(); ++I)
            EXPECT_PRED2(Close, Computed[I], RefComputed[I])
                << Runtime.ComputedVariables[I].Component << "."
                << Runtime.ComputedVariables[I].Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Published, CompiledModels,
                         ::testing::Combine(::testing::Values(TTier::X87, TTier::Optimised),
                                            ::testing::ValuesIn(SharedModels::RunnableModels())),
                         [](const auto& Info) {
                             return std::string(TierName(std::get<0>(Info.param))) + "_" +
                                    SharedModels::TestName(std::get<1>(Info.param));
                         });

} // namespace
