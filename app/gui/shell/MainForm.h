#pragma once

#include "GuiModule.h"
#include "SimulationRun.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QLabel;
class QProgressBar;
class QSplashScreen;
class QTimer;
class TComputationFrame;
class TEditorFrame;
class TSingleInstanceServer;
class TSyntaxEdit;

// The main window: the editorial mode (documents and messages) and the computational mode (a
// running simulation), exactly one of them shown.
class TMainForm : public QMainWindow, public TGuiModuleObserver {
    Q_OBJECT

  public:
    enum TMode { EditorialMode = 0, ComputationalMode = 1 };

    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    TEditorFrame* EditorFrame;
    TComputationFrame* ComputationFrame;
    // True from the start of the creation until the window is first shown.
    bool FormCreating = true;
    // True while the window asks whether it may close.
    bool FormCloseQuerying = false;
    // Closes the splash screen (when there is one) 789 ms after the window's creation.
    QTimer* SplashScreenTimer;
    QPointer<QSplashScreen> SplashScreen;

    void GoIntoMode(TMode Mode);
    TMode Mode() const { return CurrentMode; }
    void UpdateCaption();

    // The status bar: the hint, the editor's caret and state, or a progress bar.
    void StatusBarHint();
    void StatusBarEditorInfo(TSyntaxEdit* Document);
    void StatusBarProgress(int Maximum);

    // The module's observer: the window acts on command lines and options.
    void OpenFileRequested(const QString& FileName) override;
    bool RunFileRequested(const QString& FileName) override;
    void OptionsChanged() override;

    // The run controller's signals: the window shows the run.
    void ComputationStarted(const QString& FileName, const QString& DataFile,
                            const TRunParameters& Parameters,
                            const std::shared_ptr<TRunResults>& Results, double XEnd);
    void ComputationProgress(double Done);
    void ComputationEnded(TSimulationRun::TResult Result, const QStringList& Messages);
    void RunEnded();

    // Reads a data file and shows it in the computational mode; false (with a warning) when it
    // cannot be read.
    bool OpenDataFile(const QString& FileName);
    // File > Open Data File... of either mode: the open dialog, then OpenDataFile.
    void ChooseDataFile();

    // Takes the arguments of a later instance (CR LF between them) and acts on them.
    void CommandLineReceived(const QString& AppArgs);

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

  private:
    void RememberBounds();
    TMode CurrentMode = EditorialMode;
    bool ModeSet = false;
    QLabel* CaretInfo;
    QLabel* ModifiedInfo;
    QLabel* InsertInfo;
    QProgressBar* Progress;
    // The last run's data file, a link to its folder.
    QLabel* DataFileInfo;
    // Command lines of later instances that came during a run.
    QStringList PendingAppArgs;
    // The errors in the messages list when it last changed: the view shows itself for a new one.
    size_t ErrorCount = 0;
    // The enabled command of the mode on that an Alt+letter key press stands for, if any.
    QAction* AltShortcutCommand(const QKeyEvent* Key) const;
};
