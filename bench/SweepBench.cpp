// Sweeps as a user runs them (the engine and its results database), against one worker, and
// against the bare integration of the same runs in one process.

#include "CellMLDocument.h"
#include "CommonModule.h"
#include "MachineMemory.h"
#include "ODEIntegrator.h"
#include "SweepDatabase.h"
#include "SweepEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string RealModel(const char* Name) { return std::string(ZYM_SHARED_MODELS) + "/real/" + Name; }

std::vector<TVaried> Varied(const std::vector<std::string>& Texts) {
    std::vector<TVaried> Result;
    for (const std::string& Text : Texts) {
        TVaried V;
        std::string Problem;
        if (ParseVaried(Text, V, Problem))
            Result.push_back(std::move(V));
    }
    return Result;
}

// One whole sweep into a new results database; its wall time in seconds, or a negative number
// when it could not run.
double TimedSweep(TSweepModel& Model, const TSweepDefinition& Definition, int Jobs,
                  std::string& Problem) {
    const fs::path File =
        fs::temp_directory_path() / ("zym-sweep-bench-" + std::to_string(::getpid()) + ".sqlite");
    fs::remove(File);
    const auto Start = std::chrono::steady_clock::now();
    const std::vector<TPendingSet> Sets = TSweepDatabase::Numbered(GridSets(Definition.Varied));
    std::unique_ptr<TSweepDatabase> Database =
        TSweepDatabase::Create(File.string(), Definition, Sets, Problem);
    if (!Database)
        return -1;
    const std::atomic<bool> Stop{false};
    const bool Ok = RunSweep(
        Model, Definition, Sets.size(), Sets, Jobs, Stop,
        [&](std::vector<TSetOutcome>& Outcomes, std::string& Why) {
            return Database->Write(Outcomes, Why);
        },
        {}, Problem);
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Database.reset();
    fs::remove(File);
    return Ok ? Seconds : -1;
}

// A 10 x 10 grid of two conductances of a paced published model, five beats each with CVODE:
// two workers against one, in the same run (the ratio is the figure; the two cores of a machine
// need not be equally fast).
void GridOnTwoWorkers(benchmark::State& State) {
    std::unique_ptr<TSweepModel> Model = TSweepModel::Read(RealModel("luo_rudy_1991.cellml"));
    if (!Model) {
        State.SkipWithError("the model cannot be read");
        return;
    }
    TSweepDefinition D;
    D.Varied = Varied({"g_Na*=0.5:1.5:10", "g_K_max*=0.5:1.5:10"});
    D.Run.Integrator = TIntegratorKind::CVODE;
    D.Beats = 5;
    D.Observed = {"Cai"};
    std::string Problem;
    if (!Model->Resolve(D, false, Problem)) {
        State.SkipWithError(Problem.c_str());
        return;
    }
    double One = 0, Two = 0;
    for (auto _ : State) {
        One = TimedSweep(*Model, D, 1, Problem);
        Two = TimedSweep(*Model, D, 2, Problem);
        if (One < 0 || Two < 0) {
            State.SkipWithError(Problem.c_str());
            return;
        }
    }
    State.counters["jobs1_s"] = One;
    State.counters["jobs2_s"] = Two;
    State.counters["jobs2_over_jobs1"] = Two / One;
}
BENCHMARK(GridOnTwoWorkers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 100 runs of Luo-Rudy 1991 (500 ms, forward Euler) as a sweep on one worker, against the sum
// of the same runs' integration in one process: what the sweep adds (its compilation, set-up,
// biomarkers and database) over the integration itself.
void HundredRunsAgainstTheirIntegration(benchmark::State& State) {
    std::unique_ptr<TSweepModel> Model = TSweepModel::Read(RealModel("luo_rudy_1991.cellml"));
    if (!Model) {
        State.SkipWithError("the model cannot be read");
        return;
    }
    TSweepDefinition D;
    D.Varied = Varied({"g_K_max*=0.5:1.5:100"});
    D.Run.Duration = 500;
    std::string Problem;
    if (!Model->Resolve(D, false, Problem)) {
        State.SkipWithError(Problem.c_str());
        return;
    }
    SetZymControlWord();
    // The bare integrations: the model compiled once, with the code the sweep chooses; each run
    // its arrays set, then forward Euler from output point to output point.
    TCellMLModel Plain(RealModel("luo_rudy_1991.cellml"));
    if (TCellMLDocument(RealModel("luo_rudy_1991.cellml"))
            .ReadValidModel(Plain, TFileKind::CellMLFile, false) !=
        TCellMLDocument::TReadResult::Valid) {
        State.SkipWithError("the model cannot be read");
        return;
    }
    TCellMLModelRuntime Runtime;
    CompileModel(Plain, Runtime, Model->Tier(D, 100));
    const size_t Column = static_cast<size_t>(FindColumn(Model->Columns(), "g_K_max") - 1);
    const std::vector<TParameterSet> Sets = GridSets(D.Varied);
    double Sum = 0, Sweep = 0;
    for (auto _ : State) {
        Sum = 0;
        for (const TParameterSet& Set : Sets) {
            const auto Start = std::chrono::steady_clock::now();
            TSimulationArrays A = InitialArrays(Runtime);
            A.Csts[Column - A.Y.size()] *= Set[0];
            const std::unique_ptr<TODEIntegrator> Integrator =
                CreateODEIntegrator(TIntegratorKind::ForwardEuler, D.Run.TimeStep);
            double T = 0;
            for (int Point = 1; Point <= 500; ++Point) {
                Integrator->Execute(Runtime.ComputeProc, T, Point * D.Run.Output, A);
                Runtime.ComputeProc(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
            }
            benchmark::DoNotOptimize(A.Y.data());
            Sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        }
        Sweep = TimedSweep(*Model, D, 1, Problem);
        if (Sweep < 0) {
            State.SkipWithError(Problem.c_str());
            return;
        }
    }
    State.counters["integrations_s"] = Sum;
    State.counters["sweep_s"] = Sweep;
    State.counters["sweep_over_integrations"] = Sweep / Sum;
}
BENCHMARK(HundredRunsAgainstTheirIntegration)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
