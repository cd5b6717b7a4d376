#include "RunController.h"

#include "CommonModule.h"
#include "GuiModule.h"
#include "MachineMemory.h"
#include "OptionsSettings.h"
#include "QSettingsStore.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// What the window's thread and the worker share for one run. The worker asks the window's
// thread to do something (a dialog, a change of the messages list) through Task and waits;
// its points go to Points, taken by the window's thread in batches.
struct TRunController::TJob {
    std::mutex Mutex;
    std::condition_variable Changed;
    const std::function<void()>* Task = nullptr;
    bool TaskDone = false;
    // The computation started: from then on the window's thread processes its events.
    bool Started = false;
    bool Finished = false;
    // The worker waits in Pause.
    bool Parked = false;
    // Rows of Columns values each, not yet taken.
    std::vector<double> Points;
    size_t Columns = 0;
    double Done = 0;
    // The window's thread only.
    QEventLoop* Loop = nullptr;
    std::shared_ptr<TRunResults> Results;

    // The worker's side: runs Call on the window's thread and waits for it. Posted to the
    // controller as well, so that a window processing its events gets to it.
    void OnWindowThread(QObject* Controller, const std::shared_ptr<TJob>& Self,
                        const std::function<void()>& Call) {
        {
            std::lock_guard Lock(Mutex);
            Task = &Call;
            TaskDone = false;
        }
        Changed.notify_all();
        QMetaObject::invokeMethod(
            Controller, [Self] { Self->RunTask(); }, Qt::QueuedConnection);
        std::unique_lock Lock(Mutex);
        Changed.wait(Lock, [this] { return TaskDone; });
    }

    // The window's side: runs the task waiting, if any.
    void RunTask() {
        const std::function<void()>* Call = nullptr;
        {
            std::lock_guard Lock(Mutex);
            Call = std::exchange(Task, nullptr);
        }
        if (!Call)
            return;
        (*Call)();
        {
            std::lock_guard Lock(Mutex);
            TaskDone = true;
        }
        Changed.notify_all();
    }
};

TRunController& RunController() {
    static TRunController Controller;
    return Controller;
}

TRunController::TRunController(QObject* Parent) : QObject(Parent) {}

void TRunController::SetState(TSimulationState State) {
    if (const std::shared_ptr<TJob> Job = Current) {
        {
            std::lock_guard Lock(Job->Mutex);
            StateValue = State;
        }
        Job->Changed.notify_all();
    } else {
        StateValue = State;
    }
    emit StateChanged(State);
}

void TRunController::Pause() {
    if (State() != TSimulationState::ssRunning)
        return;
    SetState(TSimulationState::ssPaused);
    if (const std::shared_ptr<TJob> Job = Current) {
        {
            std::unique_lock Lock(Job->Mutex);
            Job->Changed.wait_for(Lock, std::chrono::milliseconds(500),
                                  [&] { return Job->Parked || Job->Finished || Job->Task; });
        }
        Deliver(*Job);
    }
}

void TRunController::Resume() {
    if (State() == TSimulationState::ssPaused)
        SetState(TSimulationState::ssRunning);
}

void TRunController::Stop() {
    if (State() != TSimulationState::ssStopped)
        SetState(TSimulationState::ssStopped);
}

void TRunController::RequestExit() {
    if (State() != TSimulationState::ssStopped)
        SetState(TSimulationState::ssExitRequested);
}

bool TRunController::RunFile(const QString& FileName) {
    if (Current)
        return false;
    const QString Absolute = QFileInfo(FileName).absoluteFilePath();
    CommonModule().ClearSpecMsgs(StdStr(Absolute));
    if (!QFileInfo(Absolute).isFile()) {
        CommonModule().AddMsg(TMsgKind::Error, StdStr(Absolute), true,
                              "does not exist and therefore cannot be run");
        return false;
    }
    LastRunSucceeded = Execute(Absolute);
    return true;
}

void TRunController::Deliver(TJob& Job) {
    std::vector<double> Points;
    size_t Columns = 0;
    double Done = 0;
    {
        std::lock_guard Lock(Job.Mutex);
        Points.swap(Job.Points);
        Columns = Job.Columns;
        Done = Job.Done;
    }
    if (Points.empty() || Columns == 0 || !Job.Results)
        return;
    for (size_t Row = 0; Row + Columns <= Points.size(); Row += Columns)
        Job.Results->AddRow(Points.data() + Row, Columns);
    // The worker gets the room back, so that it does not grow a new buffer for every batch.
    Points.clear();
    {
        std::lock_guard Lock(Job.Mutex);
        if (Job.Points.empty())
            Job.Points.swap(Points);
    }
    emit Progress(Done);
}

bool TRunController::Execute(const QString& FileName) {
    SetState(TSimulationState::ssRunning);
    if (GuiModule().ZYMProj(FileName)) {
        GuiModule().Dialogs->Information(
            QStringLiteral("Running ZYM projects is still under development."));
        SetState(TSimulationState::ssStopped);
        return false;
    }
    auto Job = std::make_shared<TJob>();
    Current = Job;
    const TRunParameters Parameters = RunParametersFrom(GuiModule().ComputationOptions);
    TRunParameters Confirmed = Parameters;
    TSimulationRun Run;
    const TCommonModule::TOwnerCall OwnerCall = [this, Job](const std::function<void()>& Call) {
        Job->OnWindowThread(this, Job, Call);
    };
    const bool Shown = Windowed;
    if (Shown) {
        GuiModule().Dialogs->RunFileName = FileName;
        Job->Results = std::make_shared<TRunResults>();
        Run.Results = Job->Results.get();
        Run.ConfirmParameters = [&](TRunParameters& Asked) {
            if (!GuiModule().ComputationOptions.General.AskForConfirmation) {
                Confirmed = Asked;
                return true;
            }
            bool Accepted = false;
            OwnerCall([&] {
                // What was confirmed for this file last time comes back; the options serve a
                // file never run.
                QSettings Settings;
                TQSettingsStore Store(Settings);
                LoadModelRunParameters(Store, StdStr(FileName), Asked);
                GuiModule().Dialogs->RunColumns = Run.ModelColumns;
                Accepted = GuiModule().Dialogs->RunParameters(Asked);
                if (Accepted)
                    SaveModelRunParameters(Store, StdStr(FileName), Asked);
            });
            if (Accepted)
                Confirmed = Asked;
            return Accepted;
        };
        Run.OnComputationStarted = [&] {
            OwnerCall([&] {
                {
                    std::lock_guard Lock(Job->Mutex);
                    Job->Columns = Job->Results->Columns().size();
                    Job->Started = true;
                }
                Job->Results->Reserve(static_cast<size_t>(
                    std::min(Confirmed.Duration / Confirmed.Output, MaxOutputPoints) + 2));
                emit Started(FileName, QStr(Run.DataFilePath), Confirmed, Job->Results,
                             Confirmed.Duration * Run.TimeScale);
            });
        };
        Run.OnPoint = [&](const double* Row, size_t Count) {
            bool First = false;
            {
                std::lock_guard Lock(Job->Mutex);
                First = Job->Points.empty();
                Job->Points.insert(Job->Points.end(), Row, Row + Count);
            }
            if (First)
                Job->Changed.notify_all();
        };
        Run.OnProgress = [&](double Done) {
            std::lock_guard Lock(Job->Mutex);
            Job->Done = Done;
        };
    }
    // Between two output points: the state the window set, and while it says paused, a wait.
    Run.ProcessEvents = [&] {
        std::unique_lock Lock(Job->Mutex);
        if (StateValue == TSimulationState::ssPaused) {
            Job->Parked = true;
            Job->Changed.notify_all();
            Job->Changed.wait(Lock, [this] { return StateValue != TSimulationState::ssPaused; });
            Job->Parked = false;
        }
        Run.State = StateValue;
    };
    bool ComputationEnded = false;
    Run.OnComputationEnded = [&] { ComputationEnded = true; };

    TSimulationRun::TResult Result = TSimulationRun::TResult::Cancelled;
    std::thread Worker([&] {
        TZymControlWordScope ControlWord;
        TCommonModule::SetThreadOwnerCall(&OwnerCall);
        try {
            Result = Run.Execute(StdStr(FileName), Parameters);
        } catch (const std::exception& Error) {
            // Execute reports what it can; anything else is this run's failure, not the program's.
            Run.FailureText = Error.what();
            Result = TSimulationRun::TResult::DataFileFailed;
        }
        TCommonModule::SetThreadOwnerCall(nullptr);
        {
            std::lock_guard Lock(Job->Mutex);
            Job->Finished = true;
        }
        Job->Changed.notify_all();
        QMetaObject::invokeMethod(
            this,
            [Job] {
                if (Job->Loop)
                    Job->Loop->quit();
            },
            Qt::QueuedConnection);
    });

    // Until the computation starts the window waits, doing only what the run asks of it.
    for (;;) {
        {
            std::unique_lock Lock(Job->Mutex);
            Job->Changed.wait(Lock, [&] { return Job->Task || Job->Started || Job->Finished; });
            if (!Job->Task && (Job->Started || Job->Finished))
                break;
        }
        Job->RunTask();
    }
    // Then the window's events, and the points in batches, until it is over.
    {
        QEventLoop Loop;
        QTimer Batches;
        Batches.setInterval(BatchInterval);
        connect(&Batches, &QTimer::timeout, this, [this, &Job] { Deliver(*Job); });
        // The first point (written as soon as the computation starts) is on show before the
        // window's events are.
        bool Finished = false;
        {
            std::unique_lock Lock(Job->Mutex);
            Job->Changed.wait(Lock,
                              [&] { return !Job->Points.empty() || Job->Finished || Job->Task; });
            Finished = Job->Finished;
        }
        Deliver(*Job);
        if (!Finished) {
            Job->Loop = &Loop;
            Batches.start();
            Loop.exec();
            Job->Loop = nullptr;
        }
    }
    Worker.join();
    // A task posted and not yet run cannot remain: the worker waited for each.
    Deliver(*Job);
    Current.reset();

    LastDataFile = QStr(Run.DataFilePath);
    LastRunResult = Result;
    if (ComputationEnded && Shown) {
        QStringList Messages;
        for (const TMessage& Message : CommonModule().Msgs())
            if (Message.FileName == StdStr(FileName))
                Messages << QStr(Message.Line.empty() ? Message.Text : Message.Line);
        emit Ended(Result, Messages);
    }
    SetState(TSimulationState::ssStopped);
    bool Succeeded = false;
    switch (Result) {
    case TSimulationRun::TResult::Completed:
    case TSimulationRun::TResult::Stopped: Succeeded = true; break;
    case TSimulationRun::TResult::DataFileFailed:
        if (Shown)
            GuiModule().Dialogs->Warning(QStr(Run.FailureText));
        break;
    // Their messages are in the list (a refused run's says which values to change); nothing
    // was written.
    case TSimulationRun::TResult::ModelRejected:
    case TSimulationRun::TResult::ParametersRefused:
    // The message, with the time reached, is in the list; the data file holds what came before.
    case TSimulationRun::TResult::IntegrationFailed:
    case TSimulationRun::TResult::Cancelled: break;
    }
    if (Shown)
        emit RunEnded();
    return Succeeded;
}
