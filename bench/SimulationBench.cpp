// The compiled compute procedure of published models, and a whole run.

#include "CellMLAPIToMCEngine.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "SimulationRun.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

std::string RealModel(const char* Name) { return std::string(ZYM_SHARED_MODELS) + "/real/" + Name; }

void ComputeCall(benchmark::State& State, const char* Name) {
    SetZymControlWord();
    const std::string FileName = RealModel(Name);
    TCellMLModel Model(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, false, &Model);
    Reader.Execute();
    if (Reader.ErrorFound || !Model.IsValid()) {
        State.SkipWithError("the model cannot be read");
        return;
    }
    TCellMLModelRuntime Runtime;
    TCellMLAPIToMCEngine Compiler(&Model, &Runtime);
    Compiler.Execute();
    TSimulationArrays A;
    A.Y.assign(Runtime.StateVariables.size(), 0);
    A.dY.assign(Runtime.StateVariables.size(), 0);
    A.Csts.assign(Runtime.Constants.size(), 0);
    A.Computed.assign(Runtime.ComputedVariables.size(), 0);
    Runtime.InitProc(A.Y.data(), A.Csts.data());
    for (auto _ : State) {
        Runtime.ComputeProc(1.5, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        benchmark::ClobberMemory();
    }
    State.counters["code_bytes"] = static_cast<double>(Runtime.ComputeCode.Length());
}
BENCHMARK_CAPTURE(ComputeCall, luo_rudy_1991, "luo_rudy_1991.cellml");
BENCHMARK_CAPTURE(ComputeCall, ohara_rudy_cipa_v1_2017, "ohara_rudy_cipa_v1_2017.cellml");

void BM_RunLuoRudy1991(benchmark::State& State) {
    SetZymControlWord();
    const std::string Output = (std::filesystem::temp_directory_path() / "zym-bench.xls").string();
    for (auto _ : State) {
        TSimulationRun Run;
        if (Run.Execute(RealModel("luo_rudy_1991.cellml"), {1000, 1, 0.01, 0}, Output) !=
            TSimulationRun::TResult::Completed) {
            State.SkipWithError("the run failed");
            break;
        }
    }
    std::filesystem::remove(Output);
}
BENCHMARK(BM_RunLuoRudy1991)->Unit(benchmark::kMillisecond);

} // namespace
