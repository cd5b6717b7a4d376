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
    explicit TComputationFrame(TMainForm* MainForm);

    QLabel* RunInformation;
    QListWidget* Console;
    QPlainTextEdit* Output;
    QDockWidget* ConsoleView;
    QDockWidget* OutputView;

    QAction* ActionRunRun;
    QAction* ActionRunPause;
    QAction* ActionRunStop;

    void ClearConsoleMsgs();
    void ClearOutputMsgs();
    void ShowRun(const QString& FileName, const QString& DataFile);
    void UpdateActions();
};
