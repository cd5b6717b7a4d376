#pragma once

#include "SimulationRun.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// A single-cell run of a model file on a worker thread, for the window and for "/RUN". The run
// is started and awaited by RunFile; the window follows it through the signals, which are all
// emitted on the controller's (the window's) thread:
// - until the computation starts (reading, compiling, the parameters dialog) the window's
//   thread waits and does only what the run asks of it (the dialog, its messages);
// - from then on the window's events are processed until the run is over, the points reach the
//   window in batches, at most every BatchInterval milliseconds, and Pause and Stop reach the
//   worker through the state.
class TRunController : public QObject {
    Q_OBJECT

  public:
    explicit TRunController(QObject* Parent = nullptr);

    static constexpr int BatchInterval = 50;

    // With a window, the run's parameters are confirmed (when the options ask for it) and the
    // run is shown; without one, the options are the parameters.
    bool Windowed = false;

    TSimulationState State() const { return StateValue.load(); }
    // The window's commands. Pause returns once the worker has stopped between two output
    // points (or after half a second, should one point take longer), so that nothing more is
    // written while the window says "Paused".
    void Pause();
    void Resume();
    void Stop();
    // Stops the run and leaves the computational mode once it is over.
    void RequestExit();

    // The run command: the name made absolute, a missing file reported (false); otherwise the
    // file is run (true, whatever became of the run: see LastRunSucceeded). Returns when the
    // run is over. False, doing nothing, while another run goes on.
    bool RunFile(const QString& FileName);
    // A simulation of the file; true when it ran to its end or was stopped by the user.
    bool Execute(const QString& FileName);

    // The path of the last run's data file, whether that run went to its end or was stopped,
    // and how it ended.
    QString LastDataFile;
    bool LastRunSucceeded = false;
    TSimulationRun::TResult LastRunResult = TSimulationRun::TResult::Completed;

  signals:
    // The data file is about to be created; Results receives the run's points as they come
    // (before each Progress); the run ends at XEnd (its duration in the model's time units).
    void Started(const QString& FileName, const QString& DataFile, const TRunParameters& Parameters,
                 const std::shared_ptr<TRunResults>& Results, double XEnd);
    // New points were added to the results; Done is the part of the duration done, 0 to 1.
    void Progress(double Done);
    // Pause, Resume, Stop or Exit changed the state.
    void StateChanged(TSimulationState State);
    // The computation is over, however it ended (the state still says whether the user stopped
    // it or asked to leave); Messages are the run's lines of the messages list.
    void Ended(TSimulationRun::TResult Result, const QStringList& Messages);
    // The state is stopped again.
    void RunEnded();

  private:
    struct TJob;
    void SetState(TSimulationState State);
    // Adds the points the worker handed over to the results on show and tells the window.
    void Deliver(TJob& Job);
    std::atomic<TSimulationState> StateValue{TSimulationState::ssStopped};
    std::shared_ptr<TJob> Current;
};

// The one controller of the program's runs.
TRunController& RunController();
