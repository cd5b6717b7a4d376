#pragma once

#include "ContentsFrame.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;

// The computational mode, on while a simulation runs: its Run (or Resume), Pause, Stop and
// Exit commands, and the console and output views.
class TComputationFrame : public TContentsFrame {
    Q_OBJECT

  public:
    explicit TComputationFrame(QMainWindow* Window);

    QLabel* RunInformation;
    QLabel* RunProgress;
    QListWidget* Console;
    QPlainTextEdit* Output;
    QDockWidget* ConsoleView;
    QDockWidget* OutputView;

    QAction* ActionRunRun;
    QAction* ActionRunPause;
    QAction* ActionRunStop;

    void ClearConsoleMsgs();
    void ClearOutputMsgs();
    // What runs, with which parameters, into which file; then how far it is.
    void ShowRun(const QString& FileName, const QString& DataFile, const struct TRunParameters& Parameters);
    void ShowProgress(double Done);
    void UpdateActions();

  signals:
    // Run, with no simulation going on: the window runs its active document.
    void RunRequested();
};
