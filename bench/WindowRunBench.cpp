// A run in the window against the same run as zym-cli makes it (no window, nothing plotted),
// and how long the window's thread makes a posted event wait meanwhile.
//
// Window/1: the main window, offscreen, runs the model through its run controller with the
// live plot; a thread posts an event to the window every 10 ms and the longest wait from
// posting to handling is the counter MaxEventWaitMs (also MaxWaitInRunMs: from the start of
// the computation on, once the model is compiled). Cli/0: TSimulationRun::Execute alone.
// The ratio of the two times is the window's cost.

#include "CommonModule.h"
#include "EditorFrame.h"
#include "GuiModule.h"
#include "MachineMemory.h"
#include "MainForm.h"
#include "RunController.h"
#include "SimulationRun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

QTemporaryDir* Home = nullptr;

std::string RealModel(const char* Name) { return std::string(ZYM_SHARED_MODELS) + "/real/" + Name; }

TRunParameters Parameters(double Duration, double Output, TIntegratorKind Integrator,
                          double TimeStep) {
    TRunParameters Run;
    Run.Duration = Duration;
    Run.Output = Output;
    Run.TimeStep = TimeStep;
    Run.Integrator = Integrator;
    return Run;
}

void Cli(benchmark::State& State, const char* Model, double Duration, double Output,
         TIntegratorKind Integrator, double TimeStep) {
    const std::string Out = QDir(Home->path()).filePath(QStringLiteral("cli.xls")).toStdString();
    for (auto _ : State) {
        TSimulationRun Run;
        if (Run.Execute(RealModel(Model), Parameters(Duration, Output, Integrator, TimeStep),
                        Out) != TSimulationRun::TResult::Completed) {
            State.SkipWithError("the run failed");
            break;
        }
    }
    std::filesystem::remove(Out);
}

void Window(benchmark::State& State, const char* Model, double Duration, double Output,
            TIntegratorKind Integrator, double TimeStep) {
    // When the computation started and ended (ns on Clock), -1 before.
    std::atomic<qint64> StartedAt{-1};
    std::atomic<qint64> EndedAt{-1};
    QElapsedTimer Clock;
    const QMetaObject::Connection OnStart =
        QObject::connect(&RunController(), &TRunController::Started, &RunController(),
                         [&] { StartedAt = Clock.nsecsElapsed(); });
    // Connected before the window is made: told of the end before the window plots it.
    const QMetaObject::Connection OnEnd =
        QObject::connect(&RunController(), &TRunController::Ended, &RunController(),
                         [&] { EndedAt = Clock.nsecsElapsed(); });
    auto Form = std::make_unique<TMainForm>();
    // The window reads the options as saved: these replace them.
    TComputationOptions& Options = GuiModule().ComputationOptions;
    Options.General.AskForConfirmation = false;
    Options.General.SetDuration(Duration);
    Options.General.SetOutput(Output);
    Options.Reaction.Integrator = Integrator;
    Options.Reaction.SetTimeStep(TimeStep);
    Form->resize(1200, 800);
    Form->show();
    QCoreApplication::processEvents();
    double MaxWait = 0;
    double MaxWaitInRun = 0;
    for (auto _ : State) {
        std::atomic<bool> Over{false};
        StartedAt = -1;
        EndedAt = -1;
        Clock.start();
        // Every 10 ms an event for the window's thread, stamped with when it was posted.
        std::thread Poster([&] {
            while (!Over) {
                const qint64 Posted = Clock.nsecsElapsed();
                QMetaObject::invokeMethod(
                    Form.get(),
                    [&, Posted] {
                        const double Wait = double(Clock.nsecsElapsed() - Posted) / 1e6;
                        MaxWait = std::max(MaxWait, Wait);
                        if (StartedAt >= 0 && Posted > StartedAt && EndedAt < 0)
                            MaxWaitInRun = std::max(MaxWaitInRun, Wait);
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const bool Ran = RunController().RunFile(QString::fromStdString(RealModel(Model)));
        Over = true;
        Poster.join();
        QCoreApplication::processEvents();
        if (!Ran || RunController().LastRunResult != TSimulationRun::TResult::Completed) {
            State.SkipWithError("the run failed");
            break;
        }
        State.PauseTiming();
        QFile::remove(RunController().LastDataFile);
        State.ResumeTiming();
    }
    State.counters["MaxEventWaitMs"] = MaxWait;
    State.counters["MaxWaitInRunMs"] = MaxWaitInRun;
    Form->close();
    QObject::disconnect(OnStart);
    QObject::disconnect(OnEnd);
}

// O'Hara-Rudy (CiPA 2017) for 5 s, every 0.1 ms, with CVODE; Luo-Rudy 1991 for 1 s with Euler.
BENCHMARK_CAPTURE(Cli, ohara_rudy_cipa_5s_cvode, "ohara_rudy_cipa_v1_2017.cellml", 5000, 0.1,
                  TIntegratorKind::CVODE, 0.01)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Window, ohara_rudy_cipa_5s_cvode, "ohara_rudy_cipa_v1_2017.cellml", 5000, 0.1,
                  TIntegratorKind::CVODE, 0.01)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cli, luo_rudy_1991_1s_euler, "luo_rudy_1991.cellml", 1000, 0.1,
                  TIntegratorKind::ForwardEuler, 0.001)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Window, luo_rudy_1991_1s_euler, "luo_rudy_1991.cellml", 1000, 0.1,
                  TIntegratorKind::ForwardEuler, 0.001)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv) {
    SetZymControlWord();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings and the data files stay in a folder of the benchmark's own.
    QTemporaryDir Folder;
    Home = &Folder;
    const QString Desktop = Folder.filePath(QStringLiteral("Desktop"));
    QDir().mkpath(Desktop);
    QDir().mkpath(Folder.filePath(QStringLiteral("config")));
    QFile Dirs(Folder.filePath(QStringLiteral("config/user-dirs.dirs")));
    if (Dirs.open(QIODevice::WriteOnly))
        Dirs.write("XDG_DESKTOP_DIR=\"" + Desktop.toUtf8() + "\"\n");
    Dirs.close();
    qputenv("XDG_CONFIG_HOME", Folder.filePath(QStringLiteral("config")).toUtf8());
    QApplication App(Argc, Argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       Folder.filePath(QStringLiteral("config")));
    QCoreApplication::setOrganizationName(QStringLiteral("ZYM-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("ZYM-bench"));
    QSettings().setValue(QStringLiteral("Options/Internet/CheckForNewerVersionAtStartup"), false);
    benchmark::Initialize(&Argc, Argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
