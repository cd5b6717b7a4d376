/*
 * Builds the page, dock views, menus and toolbars of the computational mode and keeps them in step
 * with the run controller. User commands go out two ways: pausing, resuming and stopping go
 * straight to RunController(), while starting a run, leaving and opening a data file are emitted
 * as signals for the window to act on. News of a run comes back in through ShowRun, ShowProgress,
 * ShowRunEnd and ShowStopped, which fill the labels and pass the results to the results view.
 * UpdateActions derives the state of the buttons from the controller and that view, so it has to
 * run after any change to either.
 */
#include "ComputationFrame.h"

#include "CommonModule.h"
#include "GuiModule.h"
#include "ODEIntegrator.h"
#include "ResultsView.h"
#include "RunController.h"
#include "SimulationRun.h"
#include "SyntaxEdit.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

// The order of the steps matters: the views must exist before their toggle actions go into the
// View menu, the actions before the menus and bars that hold them, and Results before the two
// lists that are built on it.
TComputationFrame::TComputationFrame(QMainWindow* Window)
    : TContentsFrame(Window, QStringLiteral("ComputationFrame")) {
    // The two labels are borrowed from the results view, which creates them and lays them out;
    // this frame only writes their text.
    Results = new TResultsView;
    Results->setObjectName(QStringLiteral("ComputationPage"));
    RunInformation = Results->RunInformation;
    RunProgress = Results->RunProgress;
    Page = Results;
    // The links arriving here are made by DataFileLink and hold the URL of a folder, so the
    // desktop opens its file manager there.
    connect(RunInformation, &QLabel::linkActivated, this,
            [](const QString& Link) { QDesktopServices::openUrl(QUrl(Link)); });

    VariableChooser = new TVariableChooser(Results);
    RunsList = new TRunsList(Results);
    VariablesView =
        NewView(VariableChooser, QStringLiteral("Variables"), QStringLiteral("VariablesFrame"),
                Qt::RightDockWidgetArea, QStringLiteral("Variables"),
                QStringLiteral("Variables|Show or hide the variables to plot"));
    RunsView = NewView(RunsList, QStringLiteral("Runs"), QStringLiteral("RunsFrame"),
                       Qt::RightDockWidgetArea, QStringLiteral("Runs"),
                       QStringLiteral("Runs|Show or hide the kept runs"));
    Window->splitDockWidget(VariablesView, RunsView, Qt::Vertical);

    Console = new QListWidget;
    Console->setObjectName(QStringLiteral("Console"));
    Output = new QPlainTextEdit;
    Output->setObjectName(QStringLiteral("Output"));
    Output->setReadOnly(true);
    ConsoleView = NewView(Console, QStringLiteral("Console"), QStringLiteral("ConsoleFrame"),
                          Qt::BottomDockWidgetArea, QStringLiteral("Console"),
                          QStringLiteral("Console|Show or hide the console"));
    OutputView = NewView(Output, QStringLiteral("Output"), QStringLiteral("OutputFrame"),
                         Qt::BottomDockWidgetArea, QStringLiteral("Output"),
                         QStringLiteral("Output|Show or hide the output"));
    Window->tabifyDockWidget(ConsoleView, OutputView);
    // The plot matters more than the console: the views start hidden, the user shows them.
    Shown[ConsoleView] = false;
    Shown[OutputView] = false;

    // The first button of both modes is at the same place: here it leaves the results, not
    // ZYM, and looks and reads otherwise. Alt+F4 stays the window's, which ends ZYM.
    ActionFileExit->setText(QStringLiteral("Back to the Editor"));
    ActionFileExit->setToolTip(QStringLiteral("Back to the Editor"));
    ActionFileExit->setStatusTip(
        QStringLiteral("Leave the results (stopping a run) and go back to the editor"));
    // An empty key sequence takes away whatever shortcut the action had. Two enabled actions
    // sharing a key in one window are ambiguous to Qt, which then triggers neither, so Alt+F4 must
    // belong to ActionFileExitZYM alone.
    ActionFileExit->setShortcut({});
    SetIcon(ActionFileExit, "go-previous");
    ActionFileExitZYM = NewAction(QStringLiteral("Exit ZYM"),
                                  QStringLiteral("Exit ZYM|Close the window and end ZYM"),
                                  QKeySequence(Qt::ALT | Qt::Key_F4));
    SetIcon(ActionFileExitZYM, "application-exit");
    ActionFileOpenDataFile =
        NewAction(QStringLiteral("Open Data File..."),
                  QStringLiteral("Open Data File|Open the data file of a run to plot it"));
    SetIcon(ActionFileOpenDataFile, "document-open");
    ActionRunRun =
        NewAction(QStringLiteral("Run"), QStringLiteral("Run|Run the current simulation"),
                  QKeySequence(Qt::Key_F9));
    ActionRunPause =
        NewAction(QStringLiteral("Pause"), QStringLiteral("Pause|Pause the current simulation"));
    ActionRunStop =
        NewAction(QStringLiteral("Stop"), QStringLiteral("Stop|Stop the current simulation"),
                  QKeySequence(Qt::CTRL | Qt::Key_F2));

    ActionPlotAddPanel = NewAction(QStringLiteral("Add Panel"),
                                   QStringLiteral("Add Panel|Add a graph panel below the others"));
    ActionPlotRemovePanel =
        NewAction(QStringLiteral("Remove Panel"),
                  QStringLiteral("Remove Panel|Remove the selected graph panel"));
    ActionPlotFit = NewAction(QStringLiteral("Fit"),
                              QStringLiteral("Fit|Show every point of the visible graphs"));
    ActionPlotCopy = NewAction(QStringLiteral("Copy Plot"),
                               QStringLiteral("Copy Plot|Copy the plot to the clipboard"));
    ActionPlotSave = NewAction(QStringLiteral("Save Plot..."),
                               QStringLiteral("Save Plot|Save the plot as a PNG or SVG picture"));
    ActionPlotSaveData = NewAction(
        QStringLiteral("Save Plot Data..."),
        QStringLiteral("Save Plot Data|Save the plotted variables over the shown range as CSV"));
    SetIcon(ActionPlotAddPanel, "list-add");
    SetIcon(ActionPlotRemovePanel, "list-remove");
    SetIcon(ActionPlotSave, "document-save-as");
    SetIcon(ActionRunRun, "media-playback-start");
    SetIcon(ActionRunPause, "media-playback-pause");
    SetIcon(ActionRunStop, "media-playback-stop");
    QMenu* File = NewMenu(QStringLiteral("&File"));
    File->addAction(ActionFileOpenDataFile);
    File->addSeparator();
    File->addAction(ActionFileExit);
    File->addAction(ActionFileExitZYM);
    QMenu* View = NewMenu(QStringLiteral("&View"));
    // These are the docks' own checkable actions, so the ticks in the menu stay right when a view
    // is closed from its title bar.
    View->addActions({VariablesView->toggleViewAction(), RunsView->toggleViewAction(),
                      ConsoleView->toggleViewAction(), OutputView->toggleViewAction()});
    QMenu* Toolbars = View->addMenu(QStringLiteral("Toolbars"));
    QMenu* Run = NewMenu(QStringLiteral("&Run"));
    Run->addActions({ActionRunRun, ActionRunPause, ActionRunStop});
    QMenu* Plot = NewMenu(QStringLiteral("&Plot"));
    Plot->addActions({ActionPlotAddPanel, ActionPlotRemovePanel, ActionPlotFit});
    Plot->addSeparator();
    Plot->addActions({ActionPlotCopy, ActionPlotSave, ActionPlotSaveData});
    NewHelpMenu();

    QToolBar* FileBar =
        NewToolBar(QStringLiteral("File"), QStringLiteral("ControlBarFileMenuToolBar"));
    FileBar->addActions({ActionFileExit, ActionFileOpenDataFile});
    // The way back is read, not guessed from a picture: the results come up by themselves.
    ShowCaption(FileBar, ActionFileExit);
    QToolBar* RunBar =
        NewToolBar(QStringLiteral("Run"), QStringLiteral("ControlBarRunMenuToolBar"));
    RunBar->addActions({ActionRunRun, ActionRunPause, ActionRunStop});
    QToolBar* PlotBar =
        NewToolBar(QStringLiteral("Plot"), QStringLiteral("ControlBarPlotMenuToolBar"));
    PlotBar->addActions({ActionPlotAddPanel, ActionPlotRemovePanel, ActionPlotSave});
    // The loop runs once, so it has to come after the last toolbar is made: one added later would
    // get no entry in the Toolbars menu.
    for (QToolBar* Bar : ToolBars)
        Toolbars->addAction(Bar->toggleViewAction());

    // One button serves both to start and to resume, depending on the controller's state at the
    // click. In any other state the click changes nothing but the refresh of the buttons.
    connect(ActionRunRun, &QAction::triggered, this, [this] {
        if (RunController().State() == TSimulationState::ssPaused) {
            RunController().Resume();
        } else if (RunController().State() == TSimulationState::ssStopped) {
            emit RunRequested();
        }
        UpdateActions();
    });
    connect(ActionRunPause, &QAction::triggered, this, [this] {
        // "Paused" replaces the percentage in the label, but LastDone keeps its value, so
        // ShowStopped can still say how far the run got.
        RunController().Pause();
        RunProgress->setText(QStringLiteral("Paused"));
        UpdateActions();
    });
    connect(ActionRunStop, &QAction::triggered, this, [this] {
        RunController().Stop();
        UpdateActions();
    });
    // With a run going on or paused, leaving is only asked of the controller here and
    // LeaveRequested is not emitted. The window hears that signal from this button when the state
    // is already stopped.
    connect(ActionFileExit, &QAction::triggered, this, [this] {
        if (RunController().State() != TSimulationState::ssStopped) {
            RunController().RequestExit();
            UpdateActions();
        } else {
            emit LeaveRequested();
        }
    });
    // Going through close() rather than quitting directly sends the window its close event, where
    // closing can still be refused.
    connect(ActionFileExitZYM, &QAction::triggered, Window, &QWidget::close);
    connect(ActionFileOpenDataFile, &QAction::triggered, this,
            &TComputationFrame::DataFileRequested);
    connect(ActionPlotAddPanel, &QAction::triggered, Results, &TResultsView::AddPanel);
    connect(ActionPlotRemovePanel, &QAction::triggered, Results, &TResultsView::RemovePanel);
    connect(ActionPlotFit, &QAction::triggered, Results, &TResultsView::Fit);
    connect(ActionPlotCopy, &QAction::triggered, this, [this] {
        // A null image must not reach the clipboard, where it would take the place of what the
        // user had copied before.
        const QImage Picture = Results->Picture();
        if (!Picture.isNull())
            QGuiApplication::clipboard()->setImage(Picture);
    });
    connect(ActionPlotSave, &QAction::triggered, this, [this] {
        const QString Name = GuiModule().Dialogs->SaveFileName(
            PlotFileName(QStringLiteral("png")), QStringLiteral("png"),
            QStringLiteral("PNG picture (*.png)|*.png|SVG picture (*.svg)|*.svg"));
        QString Error;
        // An empty name means that no file was chosen, and nothing is written or reported. The
        // error text is put inside a sentence here, unlike that of SaveData, which comes back as a
        // sentence of its own.
        if (!Name.isEmpty() && !Results->SavePicture(Name, &Error))
            GuiModule().Dialogs->Warning(
                QStringLiteral("The plot could not be saved: %1.").arg(Error));
    });
    connect(ActionPlotSaveData, &QAction::triggered, this, [this] {
        const QString Name = GuiModule().Dialogs->SaveFileName(
            PlotFileName(QStringLiteral("csv")), QStringLiteral("csv"),
            QStringLiteral("CSV file (*.csv)|*.csv|Any file (*.*)|*.*"));
        QString Error;
        if (!Name.isEmpty() && !Results->SaveData(Name, &Error))
            GuiModule().Dialogs->Warning(Error);
    });
    // Both signals matter to the buttons: the kept runs decide whether there is anything to fit,
    // copy or save, and the panels whether one may be removed. AddRun emits both, and a second
    // refresh merely sets the same states again.
    connect(Results, &TResultsView::RunsChanged, this, &TComputationFrame::UpdateActions);
    connect(Results, &TResultsView::PanelsChanged, this, &TComputationFrame::UpdateActions);
}

void TComputationFrame::ClearConsoleMsgs() { Console->clear(); }

void TComputationFrame::ClearOutputMsgs() { Output->clear(); }

// Describes the run in the labels first, then hands its results to the view as a live run. The
// step text has three forms: a fixed step of 0.01 reads "a step of 0.01 ms", an adaptive
// integrator with a largest step of 1 reads "a largest step of 1 ms", and one whose largest step
// is 0 reads "no step limit".
void TComputationFrame::ShowRun(const QString& FileName, const QString& DataFile,
                                const TRunParameters& Parameters,
                                const std::shared_ptr<TRunResults>& Run, double XEnd) {
    const auto Number = [](double Value) {
        return QStr(GeneralFloatText(Value, LocaleDecimalSeparator()));
    };
    const std::string_view Integrator = IntegratorName(Parameters.Integrator);
    // CVODE's steps are its own, bounded by its largest step when it has one.
    const QString Step =
        !Parameters.Adaptive() ? QStringLiteral("a step of %1 ms").arg(Number(Parameters.TimeStep))
        : Parameters.MaximumStep > 0
            ? QStringLiteral("a largest step of %1 ms").arg(Number(Parameters.MaximumStep))
            : QStringLiteral("no step limit");
    // The label shows rich text, so the file name is escaped, while the link goes in as the HTML
    // it already is. Passing all the values to one arg() call replaces the markers in a single
    // pass, so a "%2" within a file name is left as it is.
    RunInformation->setText(
        QStringLiteral("<p><b>%1</b></p><p>%2 ms, output every %3 ms, %4 with %5</p><p>%6</p>")
            .arg(QStr(CommonModule().RelativeFileName(StdStr(FileName))).toHtmlEscaped(),
                 Number(Parameters.Duration), Number(Parameters.Output), QStr(Integrator), Step,
                 DataFileLink(DataFile)));
    Results->RunMessages->hide();
    // Also resets LastDone, so that a run stopped before its first progress report reads 0.0 % and
    // not the figure of the run before.
    ShowProgress(0);
    Results->AddRun(Run,
                    QStringLiteral("%1, %2 ms, %3 (%4 ms)")
                        .arg(QFileInfo(FileName).fileName(), Number(Parameters.Duration),
                             QStr(Integrator), Number(Parameters.IntegratorStep())),
                    true, XEnd);
}

void TComputationFrame::ShowDataFile(const std::shared_ptr<TRunResults>& Data) {
    RunInformation->setText(
        QStringLiteral("<p><b>%1</b></p><p>%2 output points</p><p>%3</p>")
            .arg(QStr(CommonModule().RelativeFileName(Data->DataFile)).toHtmlEscaped())
            .arg(Data->Rows())
            .arg(DataFileLink(QStr(Data->DataFile))));
    // Data read from a file has no progress, and the label could still hold the last words of an
    // earlier run.
    RunProgress->clear();
    Results->RunMessages->hide();
    Results->AddRun(Data, QFileInfo(QStr(Data->DataFile)).fileName());
}

QString TComputationFrame::DataFileLink(const QString& DataFile) {
    if (DataFile.isEmpty())
        return {};
    // Escaping also turns double quotes into entities, so a quote in a path cannot end the href
    // attribute early.
    return QStringLiteral("Data file: <a href=\"%1\">%2</a>")
        .arg(QUrl::fromLocalFile(QFileInfo(DataFile).absolutePath()).toString().toHtmlEscaped(),
             QStr(CommonModule().RelativeFileName(StdStr(DataFile))).toHtmlEscaped());
}

// RunFinished comes first, as it takes in the last points and fits the axes. With no messages the
// label is hidden, so that it takes no room above the plots.
void TComputationFrame::ShowRunEnd(const QStringList& Messages) {
    Results->RunFinished();
    Results->RunMessages->setText(Messages.join(QLatin1Char('\n')));
    Results->RunMessages->setVisible(!Messages.isEmpty());
}

// Proposes a name from the title of the newest visible run. Only the last suffix is dropped: the
// title "heart.v2.cellml" with a data file in "/data" and the extension "png" gives
// "/data/heart.v2.png". The local Shown hides the frame's member of that name, which holds the
// visibility of the views.
QString TComputationFrame::PlotFileName(const QString& Extension) const {
    const TRunResults* Shown = Results->ShownResults();
    const QString Base =
        Shown ? QFileInfo(QStr(Shown->Title)).completeBaseName() : QStringLiteral("plot");
    // Without a data file there is no folder to put the picture beside, so the desktop is
    // proposed.
    const QString Folder = Shown && !Shown->DataFile.empty()
                               ? QFileInfo(QStr(Shown->DataFile)).absolutePath()
                               : QStr(DesktopFolder());
    return QDir(Folder).filePath(Base + QLatin1Char('.') + Extension);
}

// Done is a fraction, not a percentage: 0.256 reads "25.6 % done".
void TComputationFrame::ShowProgress(double Done) {
    LastDone = Done;
    RunProgress->setText(QStringLiteral("%1 % done").arg(Done * 100, 0, 'f', 1));
}

void TComputationFrame::ShowStopped() {
    // Paused, then stopped: the run is over, whatever it said last.
    RunProgress->setText(QStringLiteral("Stopped (%1 % done)").arg(LastDone * 100, 0, 'f', 1));
}

// Works everything out afresh from the controller's state, the frame's visibility and the results
// view, so it may be called at any time and as often as needed. With the frame not visible, every
// action set here is disabled.
void TComputationFrame::UpdateActions() {
    const TSimulationState State = RunController().State();
    const bool On = IsVisible();
    // DocumentToRun is tested before it is called, because calling an empty std::function throws.
    // It is asked only in the stopped state, since resuming needs no document.
    ActionRunRun->setEnabled(
        On && (State == TSimulationState::ssPaused ||
               (State == TSimulationState::ssStopped && DocumentToRun && DocumentToRun())));
    // Other states leave the wording alone: after a resume, the disabled button goes on reading
    // "Resume" until the run stops.
    if (State == TSimulationState::ssPaused) {
        ActionRunRun->setText(QStringLiteral("Resume"));
        ActionRunRun->setToolTip(QStringLiteral("Resume"));
        ActionRunRun->setStatusTip(QStringLiteral("Resume the current simulation"));
    } else if (State == TSimulationState::ssStopped) {
        ActionRunRun->setText(QStringLiteral("Run"));
        ActionRunRun->setToolTip(QStringLiteral("Run"));
        ActionRunRun->setStatusTip(QStringLiteral("Run the current simulation"));
    }
    ActionRunPause->setEnabled(On && State == TSimulationState::ssRunning);
    ActionRunStop->setEnabled(On && State != TSimulationState::ssStopped);
    ActionFileExit->setEnabled(On);
    ActionFileExitZYM->setEnabled(On);
    // A data file read during a run would replace the run on show.
    ActionFileOpenDataFile->setEnabled(On && State == TSimulationState::ssStopped);
    // Running includes a paused run here. Saving the data waits for the end of the run, while
    // pictures may be taken at any moment.
    const bool Running = State != TSimulationState::ssStopped;
    ActionPlotAddPanel->setEnabled(On);
    // The same limit as in TResultsView::RemovePanel, which keeps the last panel.
    ActionPlotRemovePanel->setEnabled(On && Results->PanelCount() > 1);
    // Null also when runs are kept but every one of them is unticked, so there is then nothing to
    // fit or save.
    const bool AnyResults = Results->ShownResults() != nullptr;
    ActionPlotFit->setEnabled(On && AnyResults);
    ActionPlotCopy->setEnabled(On && AnyResults);
    ActionPlotSave->setEnabled(On && AnyResults);
    ActionPlotSaveData->setEnabled(On && AnyResults && !Running);
}
