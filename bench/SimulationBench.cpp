// The compiled compute procedure of published models, and a whole run.

#include "CellMLAPIToMCEngine.h"
#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "SimulationRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string RealModel(const char* Name) { return std::string(ZYM_SHARED_MODELS) + "/real/" + Name; }

bool ReadValid(const std::string& FileName, TCellMLModel& Model) {
    return TCellMLDocument(FileName).ReadValidModel(Model, TFileKind::CellMLFile, false) ==
           TCellMLDocument::TReadResult::Valid;
}

// One evaluation of a model's compute procedure, compiled by one tier.
void ComputeCall(benchmark::State& State, const char* Name, TTier Tier) {
    SetZymControlWord();
    const std::string FileName = RealModel(Name);
    TCellMLModel Model(FileName);
    if (!ReadValid(FileName, Model)) {
        State.SkipWithError("the model cannot be read");
        return;
    }
    TCellMLModelRuntime Runtime;
    CompileModel(Model, Runtime, Tier);
    TSimulationArrays A = InitialArrays(Runtime);
    for (auto _ : State) {
        Runtime.ComputeProc(1.5, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        benchmark::ClobberMemory();
    }
    if (Tier == TTier::X87)
        State.counters["code_bytes"] = static_cast<double>(Runtime.ComputeCode.Length());
}
BENCHMARK_CAPTURE(ComputeCall, luo_rudy_1991, "luo_rudy_1991.cellml", TTier::X87);
BENCHMARK_CAPTURE(ComputeCall, ohara_rudy_cipa_v1_2017, "ohara_rudy_cipa_v1_2017.cellml",
                  TTier::X87);
BENCHMARK_CAPTURE(ComputeCall, ramirez_nattel_courtemanche_2000,
                  "ramirez_nattel_courtemanche_2000.cellml", TTier::X87);
BENCHMARK_CAPTURE(ComputeCall, ten_tusscher_model_2006_M, "ten_tusscher_model_2006_M.cellml",
                  TTier::X87);
BENCHMARK_CAPTURE(ComputeCall, luo_rudy_1991_optimised, "luo_rudy_1991.cellml", TTier::Optimised);
BENCHMARK_CAPTURE(ComputeCall, ohara_rudy_cipa_v1_2017_optimised, "ohara_rudy_cipa_v1_2017.cellml",
                  TTier::Optimised);
BENCHMARK_CAPTURE(ComputeCall, ramirez_nattel_courtemanche_2000_optimised,
                  "ramirez_nattel_courtemanche_2000.cellml", TTier::Optimised);

// The compilation alone: the model read once, compiled into a new runtime each time.
void Compilation(benchmark::State& State, const char* Name, TTier Tier) {
    const std::string FileName = RealModel(Name);
    TCellMLModel Model(FileName);
    if (!ReadValid(FileName, Model)) {
        State.SkipWithError("the model cannot be read");
        return;
    }
    size_t Bytes = 0;
    for (auto _ : State) {
        TCellMLModelRuntime Runtime;
        CompileModel(Model, Runtime, Tier);
        Bytes = Runtime.ComputeCode.Length();
        benchmark::DoNotOptimize(Runtime.ComputeProc);
    }
    if (Tier == TTier::X87)
        State.counters["code_bytes"] = static_cast<double>(Bytes);
}
BENCHMARK_CAPTURE(Compilation, ohara_rudy_cipa_v1_2017, "ohara_rudy_cipa_v1_2017.cellml",
                  TTier::X87)
    ->Unit(benchmark::kMicrosecond);
// LLVM's -O2 pipeline and code generation: what the optimising tier costs before a run.
BENCHMARK_CAPTURE(Compilation, luo_rudy_1991_optimised, "luo_rudy_1991.cellml", TTier::Optimised)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compilation, ohara_rudy_cipa_v1_2017_optimised, "ohara_rudy_cipa_v1_2017.cellml",
                  TTier::Optimised)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compilation, ramirez_nattel_courtemanche_2000_optimised,
                  "ramirez_nattel_courtemanche_2000.cellml", TTier::Optimised)
    ->Unit(benchmark::kMillisecond);

void BM_RunLuoRudy1991(benchmark::State& State) {
    SetZymControlWord();
    const std::string Output = (std::filesystem::temp_directory_path() / "zym-bench.xls").string();
    for (auto _ : State) {
        TSimulationRun Run;
        if (Run.Execute(RealModel("luo_rudy_1991.cellml"),
                        {1000, 1, 0.01, TIntegratorKind::ForwardEuler},
                        Output) != TSimulationRun::TResult::Completed) {
            State.SkipWithError("the run failed");
            break;
        }
    }
    std::filesystem::remove(Output);
}
BENCHMARK(BM_RunLuoRudy1991)->Unit(benchmark::kMillisecond);

// A whole run of the O'Hara-Rudy 2011 epicardial cell (1000 ms, forward Euler at 0.01 ms, the tier
// the run chooses), its data file written every millisecond (388 columns on 1001 lines) or every
// 500 ms: the difference is what writing the numbers costs.
void RunOHaraRudy2011Epi(benchmark::State& State, double Output) {
    SetZymControlWord();
    const std::string File =
        (std::filesystem::temp_directory_path() / "zym-bench-ohara.xls").string();
    for (auto _ : State) {
        TSimulationRun Run;
        if (Run.Execute(RealModel("ohara_rudy_2011_epi.cellml"),
                        {1000, Output, 0.01, TIntegratorKind::ForwardEuler},
                        File) != TSimulationRun::TResult::Completed) {
            State.SkipWithError("the run failed");
            break;
        }
    }
    std::filesystem::remove(File);
}
BENCHMARK_CAPTURE(RunOHaraRudy2011Epi, output_1ms, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunOHaraRudy2011Epi, output_500ms, 500.0)->Unit(benchmark::kMillisecond);

// A whole CVODE run of the ten Tusscher 2006 M cell at the default settings (1000 ms, the data
// file written every millisecond, the default tolerances and largest step), as zym-cli runs it.
void BM_RunTenTusscher2006MCVODE(benchmark::State& State) {
    SetZymControlWord();
    const std::string Output =
        (std::filesystem::temp_directory_path() / "zym-bench-cvode.xls").string();
    TRunParameters Parameters;
    Parameters.Integrator = TIntegratorKind::CVODE;
    for (auto _ : State) {
        TSimulationRun Run;
        if (Run.Execute(RealModel("ten_tusscher_model_2006_M.cellml"), Parameters, Output) !=
            TSimulationRun::TResult::Completed) {
            State.SkipWithError("the run failed");
            break;
        }
    }
    std::filesystem::remove(Output);
}
BENCHMARK(BM_RunTenTusscher2006MCVODE)->Unit(benchmark::kMillisecond);

// A second of the ten Tusscher 2006 M cell in-process (no data file), output every millisecond.
// Forward Euler blows up within the first millisecond at 0.01, 0.005 and 0.0025 ms; 0.002 ms is
// the longest step of that series with which it stays finite. CVODE runs at the default
// tolerances, the time step being its largest step.
void TenTusscherSecond(benchmark::State& State, TIntegratorKind Integrator, double TimeStep) {
    SetZymControlWord();
    TCellMLModelRuntime Runtime;
    double Scale = 1;
    if (!CellMLFileToMC(RealModel("ten_tusscher_model_2006_M.cellml"), Runtime, Scale)) {
        State.SkipWithError("the model cannot be compiled");
        return;
    }
    for (auto _ : State) {
        TSimulationArrays A = InitialArrays(Runtime);
        const std::unique_ptr<TODEIntegrator> Method =
            CreateODEIntegrator(Integrator, TimeStep * Scale);
        double T = 0;
        for (int Point = 1; Point <= 1000 && Method->FailureText.empty(); ++Point)
            Method->Execute(Runtime.ComputeProc, T, Point * Scale, A);
        benchmark::DoNotOptimize(A.Y.data());
        auto Finite = [](double Value) { return std::isfinite(Value); };
        if (!Method->FailureText.empty() || !std::all_of(A.Y.begin(), A.Y.end(), Finite)) {
            State.SkipWithError("the run did not stay finite");
            break;
        }
    }
}
BENCHMARK_CAPTURE(TenTusscherSecond, cvode_default, TIntegratorKind::CVODE, 0.01)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TenTusscherSecond, cvode_largest_step_1ms, TIntegratorKind::CVODE, 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TenTusscherSecond, forward_euler_0_002, TIntegratorKind::ForwardEuler, 0.002)
    ->Unit(benchmark::kMillisecond);

} // namespace
