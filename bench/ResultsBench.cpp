// A run as the window does it (the window's events processed at every output point), with and
// without its results plotted as they come: three variables on the raster panel, repainted
// every few output points. The plotted run is meant to stay within a few per cent of the other.

#include "MachineMemory.h"
#include "ResultsView.h"
#include "SimulationRun.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string RealModel(const char* Name) { return std::string(ZYM_SHARED_MODELS) + "/real/" + Name; }

// The default column and the two state variables after it.
QStringList ThreeColumns(const TRunResults& Results) {
    QStringList Names;
    const int Default = DefaultPlotColumn(Results);
    if (Default > 0)
        Names << QString::fromStdString(Results.Columns()[Default].HeaderName());
    for (size_t I = 1; I < Results.Columns().size() && Names.size() < 3; ++I)
        if (static_cast<int>(I) != Default &&
            Results.Columns()[I].Kind == TResultsColumnKind::State)
            Names << QString::fromStdString(Results.Columns()[I].HeaderName());
    return Names;
}

void Run(benchmark::State& State, const char* Model, TIntegratorKind Integrator, double TimeStep) {
    SetZymControlWord();
    const bool Plotted = State.range(0) != 0;
    const std::string Output =
        (std::filesystem::temp_directory_path() / "zym-results-bench.xls").string();
    for (auto _ : State) {
        State.PauseTiming();
        std::unique_ptr<TResultsView> View;
        if (Plotted) {
            View = std::make_unique<TResultsView>();
            View->resize(1000, 600);
            View->show();
        }
        QCoreApplication::processEvents();
        auto Results = std::make_shared<TRunResults>();
        TSimulationRun Run;
        Run.Results = Results.get();
        Run.ProcessEvents = [] { QCoreApplication::processEvents(); };
        if (Plotted) {
            Run.OnComputationStarted = [&] {
                View->AddRun(Results, QStringLiteral("bench"), true, 1000 * Run.TimeScale);
                for (const QString& Name : ThreeColumns(*Results))
                    if (!View->PanelColumns(0).contains(Name))
                        View->SetColumnShown(Name, true);
            };
            Run.OnProgress = [&](double) { View->NewPoints(); };
            Run.OnComputationEnded = [&] { View->RunFinished(); };
        }
        State.ResumeTiming();
        if (Run.Execute(RealModel(Model), {1000, 1, TimeStep, Integrator}, Output) !=
            TSimulationRun::TResult::Completed) {
            State.SkipWithError("the run failed");
            break;
        }
        if (Plotted && View->PanelColumns(0).size() != 3) {
            State.SkipWithError("three variables were not plotted");
            break;
        }
    }
    std::filesystem::remove(Output);
}
// Argument: 0 without the plot, 1 with it.
BENCHMARK_CAPTURE(Run, ohara_rudy_cipa_v1_2017_cvode, "ohara_rudy_cipa_v1_2017.cellml",
                  TIntegratorKind::CVODE, 0.01)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, luo_rudy_1991_euler_0_01, "luo_rudy_1991.cellml",
                  TIntegratorKind::ForwardEuler, 0.01)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(Argc, Argv);
    benchmark::Initialize(&Argc, Argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
