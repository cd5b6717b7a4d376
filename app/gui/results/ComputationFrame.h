#pragma once

#include "ContentsFrame.h"

#include <functional>
#include <memory>

class TRunResults;

class QLabel;
class QListWidget;
class QPlainTextEdit;
class TResultsView;
class TRunsList;
class TVariableChooser;

// The computational mode: a run as it goes and the results it leaves, with the Run (or
// Resume), Pause, Stop and Exit commands, the plot's commands, and the variables, runs,
// console and output views. It lasts until Exit.
class TComputationFrame : public TContentsFrame {
    Q_OBJECT

  public:
    explicit TComputationFrame(QMainWindow* Window);

    TResultsView* Results;
    TVariableChooser* VariableChooser;
    TRunsList* RunsList;
    QDockWidget* VariablesView;
    QDockWidget* RunsView;
    QLabel* RunInformation;
    QLabel* RunProgress;
    QListWidget* Console;
    QPlainTextEdit* Output;
    QDockWidget* ConsoleView;
    QDockWidget* OutputView;

    // File > Open Data File... and File > Exit ZYM; ActionFileExit is "Back to the Editor".
    QAction* ActionFileOpenDataFile;
    QAction* ActionFileExitZYM;
    QAction* ActionRunRun;
    QAction* ActionRunPause;
    QAction* ActionRunStop;
    QAction* ActionPlotAddPanel;
    QAction* ActionPlotRemovePanel;
    QAction* ActionPlotFit;
    QAction* ActionPlotCopy;
    QAction* ActionPlotSave;
    QAction* ActionPlotSaveData;
    // Whether Run, with no run going on, has a document to run.
    std::function<bool()> DocumentToRun;

    void ClearConsoleMsgs();
    void ClearOutputMsgs();
    // What runs, with which parameters, into which file; then how far it is.
    // The run's results are shown as they come, its x axis spanning 0 to XEnd.
    void ShowRun(const QString& FileName, const QString& DataFile,
                 const struct TRunParameters& Parameters, const std::shared_ptr<TRunResults>& Run,
                 double XEnd);
    // Results read from a data file.
    void ShowDataFile(const std::shared_ptr<TRunResults>& Data);
    void ShowProgress(double Done);
    // The run is over: its results fitted, and what it left in the messages list.
    void ShowRunEnd(const QStringList& Messages);
    // The run was stopped by the user: says so, with how far it got.
    void ShowStopped();
    // "Data file: PATH", a link that opens the file's folder.
    static QString DataFileLink(const QString& DataFile);
    void UpdateActions();

  private:
    // Where the plot's pictures and data are proposed to go: beside the data file.
    QString PlotFileName(const QString& Extension) const;
    // The part of the run done, as last shown.
    double LastDone = 0;

  signals:
    // Run, with no simulation going on: the window runs its active document.
    void RunRequested();
    // Back to the Editor, with no run going on: the window goes back to the editorial mode.
    void LeaveRequested();
    // File > Open Data File...
    void DataFileRequested();
};
