/*
 * Runs the main window, which holds an editor frame and a computation frame and shows one of them
 * at a time. GoIntoMode is the switch: it hides one frame, shows the other and brings status bar,
 * caption and commands into line. Signals from the run controller move the window into the
 * computational mode and keep progress and results current. Files arrive from the command line, by
 * dropping or through dialogs, and command lines that come during a run wait for its end. The
 * constructor restores options and layouts in a fixed order, and closeEvent saves them once the
 * documents agree to close.
 */
#include "MainForm.h"

#include "CommonModule.h"
#include "ComputationFrame.h"
#include "DataFileReader.h"
#include "EditorFrame.h"
#include "GuiModule.h"
#include "MsgsFrame.h"
#include "ResultsView.h"
#include "RunController.h"
#include "Settings.h"
#include "SyntaxEdit.h"
#include "UpdateController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSplashScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

// The order matters: settings are loaded before the frames are made, the bounds are set before the
// layouts are loaded, and the layouts before the first mode change. FormCreating stays true until
// the first showEvent and keeps the steps in between from being taken for the user's.
TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
    setObjectName(QStringLiteral("MainForm"));
    GuiModule().Observer = this;
    GuiModule().Dialogs->Parent = this;
    RunController().Windowed = true;
    connect(&RunController(), &TRunController::Started, this, &TMainForm::ComputationStarted);
    connect(&RunController(), &TRunController::Progress, this, &TMainForm::ComputationProgress);
    connect(&RunController(), &TRunController::Ended, this, &TMainForm::ComputationEnded);
    connect(&RunController(), &TRunController::RunEnded, this, &TMainForm::RunEnded);
    GuiModule().LoadSettings();
    // A copy, because changeEvent can write Minimised into the module's structure while the loaded
    // values are still needed below.
    const TWindowSettings Window = GuiModule().Window;

    auto* Stack = new QStackedWidget;
    Stack->setObjectName(QStringLiteral("RootPanel"));
    setCentralWidget(Stack);
    setDockOptions(AnimatedDocks | AllowTabbedDocks | AllowNestedDocks);
    EditorFrame = new TEditorFrame(this);
    ComputationFrame = new TComputationFrame(this);
    // The document can be null, when no document is active; the editor fields of the status bar
    // are then hidden.
    connect(EditorFrame, &TEditorFrame::ActiveDocumentChanged, this, [this](TSyntaxEdit* Document) {
        UpdateCaption();
        if (Document)
            StatusBarEditorInfo(Document);
        else
            StatusBarHint();
    });
    connect(ComputationFrame, &TComputationFrame::RunRequested, this, [this] {
        // As the editor's Run: the file as last saved, its dependencies saved first.
        if (TSyntaxEdit* Document = EditorFrame->ActiveDocument())
            if (Document->SaveDependencies())
                EditorFrame->RunFile(Document->FileName);
    });
    connect(ComputationFrame, &TComputationFrame::LeaveRequested, this,
            [this] { GoIntoMode(EditorialMode); });
    // A callback lets the computation frame ask whether there is something to run without knowing
    // the editor frame.
    ComputationFrame->DocumentToRun = [this] { return EditorFrame->ActiveDocument() != nullptr; };
    connect(EditorFrame, &TEditorFrame::ResultsRequested, this,
            [this] { GoIntoMode(ComputationalMode); });
    connect(EditorFrame, &TEditorFrame::DataFileRequested, this, &TMainForm::ChooseDataFile);
    connect(ComputationFrame, &TComputationFrame::DataFileRequested, this,
            &TMainForm::ChooseDataFile);
    Stack->addWidget(EditorFrame->Page);
    Stack->addWidget(ComputationFrame->Page);

    CaretInfo = new QLabel;
    CaretInfo->setAlignment(Qt::AlignCenter);
    CaretInfo->setMinimumWidth(110);
    ModifiedInfo = new QLabel;
    ModifiedInfo->setMinimumWidth(70);
    InsertInfo = new QLabel;
    DataFileInfo = new QLabel;
    DataFileInfo->setObjectName(QStringLiteral("DataFileInfo"));
    DataFileInfo->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(DataFileInfo, &QLabel::linkActivated, this,
            [](const QString& Link) { QDesktopServices::openUrl(QUrl(Link)); });
    Progress = new QProgressBar;
    Progress->setMaximumWidth(240);
    Progress->setTextVisible(false);
    // The fields are added once and hidden; StatusBarHint, StatusBarEditorInfo and
    // StatusBarProgress then choose which of them show.
    for (QWidget* Widget : {static_cast<QWidget*>(CaretInfo), static_cast<QWidget*>(ModifiedInfo),
                            static_cast<QWidget*>(InsertInfo), static_cast<QWidget*>(Progress),
                            static_cast<QWidget*>(DataFileInfo)}) {
        statusBar()->addPermanentWidget(Widget);
        Widget->hide();
    }

    // The state of the editor's commands can depend on where the focus is, so it is worked out
    // again at each change, but only while the editor is on show.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (CurrentMode == EditorialMode)
            EditorFrame->UpdateActions();
    });
    // These two callbacks capture the window and are held by a module that lives longer, so the
    // destructor clears them.
    CommonModule().OnMsgsChanged = [this] {
        EditorFrame->MsgsFrame->Refresh();
        // A view the user hid comes back for a new error only, not for every change of the list.
        const std::vector<TMessage>& Msgs = CommonModule().Msgs();
        const auto Errors = static_cast<size_t>(
            std::count_if(Msgs.begin(), Msgs.end(),
                          [](const TMessage& Message) { return Message.Kind == TMsgKind::Error; }));
        // Going from one error to two brings the view back; going from two to one, or adding a
        // message of another kind, leaves it hidden.
        if (Errors > ErrorCount && CurrentMode == EditorialMode &&
            EditorFrame->MsgsView->isHidden())
            EditorFrame->MsgsView->show();
        // Stored when the count falls as well: after a drop from 3 to 0, the next single error
        // counts as new again.
        ErrorCount = Errors;
        EditorFrame->UpdateActions();
    };
    CommonModule().OnJumpToMsg = [this](const TMessage& Message) {
        // A jump needs the editor on show; during creation it is let through whatever the mode.
        if (CurrentMode == EditorialMode || FormCreating)
            EditorFrame->JumpToMsg(Message);
    };

    // Stored bounds need a positive size, and a -1 in either position marks them as not usable. So
    // x = -1 alone leads to the default size, while x = -8 is accepted.
    if (Window.Bounds.width() > 0 && Window.Bounds.height() > 0 && Window.Bounds.x() != -1 &&
        Window.Bounds.y() != -1)
        setGeometry(Window.Bounds);
    else
        resize(1100, 760);
    // Comes after the bounds, so that leaving the maximised or minimised state returns to them.
    // Maximised wins if both flags are set.
    if (Window.Maximised)
        setWindowState(Qt::WindowMaximized);
    else if (Window.Minimised)
        setWindowState(Qt::WindowMinimized);

    // The tool bars and views where they were left; the editorial mode's state last, since it
    // was saved last.
    EditorFrame->LoadLayout();
    // Needs the window's size, from which the default sizes of the dock sites are derived.
    ComputationFrame->LoadLayout();
    // A frame that was never saved has an empty state and is skipped, which leaves its parts where
    // they were made.
    for (const QByteArray& State : {ComputationFrame->SavedState, EditorFrame->SavedState})
        if (!State.isEmpty())
            restoreState(State);

    // Both modes are set up once, so that each has its layout.
    GoIntoMode(ComputationalMode);
    // Leaving the computational mode here backs up its parts, but the window is not visible yet,
    // so the sizes and the SavedState just loaded are not overwritten.
    GoIntoMode(EditorialMode);
    setAcceptDrops(true);
    EditorFrame->UpdateMRUList();
    // Comes when the editorial mode is already set up, so the documents open into a frame that is
    // on.
    EditorFrame->ReopenFiles();

    // Alt+letter commands see their key presses before the menu bar's mnemonics do.
    qApp->installEventFilter(this);
    SplashScreenTimer = new QTimer(this);
    SplashScreenTimer->setObjectName(QStringLiteral("SplashScreenTimer"));
    SplashScreenTimer->setSingleShot(true);
    SplashScreenTimer->setInterval(789);
    connect(SplashScreenTimer, &QTimer::timeout, this, [this] {
        // The splash screen is optional; without one the timer ends with no effect.
        if (SplashScreen)
            SplashScreen->close();
    });
    SplashScreenTimer->start();
}

TMainForm::~TMainForm() {
    // A newer version downloaded during the run takes the program's place once it has ended.
    UpdateController().StartUpdateScript();
    // Both callbacks hold this window's address, and a message that comes later would call into a
    // destroyed object.
    CommonModule().OnMsgsChanged = nullptr;
    CommonModule().OnJumpToMsg = nullptr;
    // Another window may have registered itself since; its registration must then stay.
    if (GuiModule().Observer == this) {
        RunController().Windowed = false;
        GuiModule().Observer = nullptr;
        GuiModule().Dialogs->Parent = nullptr;
    }
}

void TMainForm::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // Dock sizes take effect only once the window is laid out, so the shown frame gets its sizes
    // at the first showing. Later mode changes do this in GoIntoMode.
    if (FormCreating)
        (CurrentMode == EditorialMode ? static_cast<TContentsFrame*>(EditorFrame)
                                      : ComputationFrame)
            ->ApplyDockSiteSizes();
    // From here on, moves and resizes are remembered. A later showEvent finds the flag cleared and
    // leaves the dock sizes alone.
    FormCreating = false;
    EditorFrame->WindowCreating = false;
    ComputationFrame->WindowCreating = false;
}

void TMainForm::GoIntoMode(TMode Mode) {
    // ModeSet lets the very first call through even when its mode equals the initial value of
    // CurrentMode.
    if (ModeSet && Mode == CurrentMode)
        return;
    ModeSet = true;
    // Set before the rest because StatusBarHint and UpdateCaption, called below, read it.
    CurrentMode = Mode;
    auto* Stack = static_cast<QStackedWidget*>(centralWidget());
    if (Mode == EditorialMode) {
        // The old frame goes first: SetVisible(false) measures its docks and saves the window's
        // state, which must not yet include the other frame's parts.
        ComputationFrame->SetVisible(false);
        EditorFrame->SetVisible(true);
        // While the window is not shown there is no layout to size; showEvent makes up for it.
        if (isVisible())
            EditorFrame->ApplyDockSiteSizes();
        Stack->setCurrentWidget(EditorFrame->Page);
        setAcceptDrops(true);
        StatusBarHint();
        if (TSyntaxEdit* Document = EditorFrame->ActiveDocument()) {
            // Must follow StatusBarHint, which hides the very fields that this call fills and
            // shows.
            StatusBarEditorInfo(Document);
            if (!FormCreating)
                Document->setFocus();
        }
    } else {
        EditorFrame->SetVisible(false);
        ComputationFrame->SetVisible(true);
        if (isVisible())
            ComputationFrame->ApplyDockSiteSizes();
        // Each entry starts with empty message lists, so callers have to enter the mode before
        // they show a run or a data file.
        ComputationFrame->ClearConsoleMsgs();
        ComputationFrame->ClearOutputMsgs();
        Stack->setCurrentWidget(ComputationFrame->Page);
        // Files dropped on the window are opened in the editor, which is not on show now.
        setAcceptDrops(false);
        StatusBarHint();
    }
    EditorFrame->UpdateActions();
    ComputationFrame->UpdateActions();
    UpdateCaption();
}

void TMainForm::UpdateCaption() {
    QString Caption =
        ProgramTitle() + (CurrentMode == EditorialMode ? QStringLiteral(" [Editorial Mode]")
                                                       : QStringLiteral(" [Computational Mode]"));
    if (TSyntaxEdit* Document = EditorFrame->ActiveDocument()) {
        Caption += QStringLiteral(" - ") +
                   QStr(CommonModule().RelativeFileName(StdStr(Document->FileName)));
        if (Document->isModified())
            Caption += QStringLiteral(" (Modified)");
    }
    // Called often, so the title is set only if it really differs.
    if (windowTitle() != Caption)
        setWindowTitle(Caption);
}

// Returns the status bar to its bare state; callers show their own fields afterwards. The data
// file link comes back only with the computational mode on, a text set and no run going.
void TMainForm::StatusBarHint() {
    for (QWidget* Widget : {static_cast<QWidget*>(CaretInfo), static_cast<QWidget*>(ModifiedInfo),
                            static_cast<QWidget*>(InsertInfo), static_cast<QWidget*>(Progress),
                            static_cast<QWidget*>(DataFileInfo)})
        Widget->hide();
    // The computational mode keeps showing where the last run's data went.
    if (CurrentMode == ComputationalMode && !DataFileInfo->text().isEmpty() &&
        RunController().State() == TSimulationState::ssStopped)
        DataFileInfo->show();
}

void TMainForm::StatusBarEditorInfo(TSyntaxEdit* Document) {
    Progress->hide();
    CaretInfo->setText(
        QStringLiteral("%1:%2").arg(Document->CaretLine(), 5).arg(Document->CaretCol(), 5));
    ModifiedInfo->setText(Document->isModified() ? QStringLiteral("Modified") : QString());
    // Read only comes before the other two, since the typing mode has no meaning in a document
    // that cannot be changed.
    InsertInfo->setText(Document->isReadOnly()      ? QStringLiteral("Read only")
                        : Document->overwriteMode() ? QStringLiteral("Overwrite")
                                                    : QStringLiteral("Insert"));
    for (QWidget* Widget : {static_cast<QWidget*>(CaretInfo), static_cast<QWidget*>(ModifiedInfo),
                            static_cast<QWidget*>(InsertInfo)})
        Widget->show();
}

void TMainForm::StatusBarProgress(int Maximum) {
    // Hides the other fields first; the bar is then the only one on show.
    StatusBarHint();
    Progress->reset();
    Progress->setRange(0, Maximum);
    Progress->setValue(0);
    Progress->show();
}

void TMainForm::OpenFileRequested(const QString& FileName) {
    EditorFrame->OpenFile(FileName, false);
}

bool TMainForm::RunFileRequested(const QString& FileName) { return EditorFrame->RunFile(FileName); }

void TMainForm::ComputationStarted(const QString& FileName, const QString& DataFile,
                                   const TRunParameters& Parameters,
                                   const std::shared_ptr<TRunResults>& Results, double XEnd) {
    // Cleared before the mode change and the progress bar, both of which call StatusBarHint, so
    // the link of the previous run cannot appear with the new one.
    DataFileInfo->clear();
    GoIntoMode(ComputationalMode);
    ComputationFrame->ShowRun(FileName, DataFile, Parameters, Results, XEnd);
    // The range of 1000 belongs with the factor in ComputationProgress; change them together.
    StatusBarProgress(1000);
    ComputationFrame->UpdateActions();
}

void TMainForm::ComputationProgress(double Done) {
    // Called once per batch of points (a few times a second), not at every output point.
    ComputationFrame->Results->NewPoints();
    // Done is a fraction of the whole run: 0.25 sets 250 of the 1000 steps, and 0.4567 is cut to
    // 456.
    Progress->setValue(static_cast<int>(Done * 1000));
    ComputationFrame->ShowProgress(Done);
    ComputationFrame->UpdateActions();
}

void TMainForm::ComputationEnded(TSimulationRun::TResult, const QStringList& Messages) {
    const std::vector<TResultsView::TRun>& Runs = ComputationFrame->Results->Runs();
    // The newest run is the last in the list. With no run listed the name stays empty.
    const QString DataFile = Runs.empty() ? QString() : QStr(Runs.back().Results->DataFile);
    ComputationFrame->ShowRunEnd(Messages);
    if (RunController().State() == TSimulationState::ssStopped)
        ComputationFrame->ShowStopped();
    // Sets the text only; StatusBarHint decides when the link may be seen.
    DataFileInfo->setText(ComputationFrame->DataFileLink(DataFile));
    // Exit during the run leaves the computational mode; otherwise its results stay on show.
    if (RunController().State() == TSimulationState::ssExitRequested)
        GoIntoMode(EditorialMode);
}

void TMainForm::ChooseDataFile() {
    // The desktop is the starting folder unless the results on show came with a data file; then
    // the dialog opens beside that file.
    QString Folder = QStr(DesktopFolder());
    if (const TRunResults* Shown = ComputationFrame->Results->ShownResults();
        Shown && !Shown->DataFile.empty())
        Folder = QFileInfo(QStr(Shown->DataFile)).absolutePath();
    const QStringList Names = GuiModule().Dialogs->OpenFileNames(
        Folder, QStringLiteral("ZYM data file (*.xls)|*.xls|Any file (*.*)|*.*"));
    // The dialog can return several names, of which the first is opened; an empty list means that
    // the user gave up.
    if (!Names.isEmpty())
        OpenDataFile(Names.front());
}

bool TMainForm::OpenDataFile(const QString& FileName) {
    auto Results = std::make_shared<TRunResults>();
    std::string Error;
    // Reading comes before the mode changes, so a file that cannot be read leaves the window as it
    // was, with a warning.
    if (!ReadDataFile(StdStr(QFileInfo(FileName).absoluteFilePath()), *Results, Error)) {
        GuiModule().Dialogs->Warning(
            QStringLiteral("The data file %1 cannot be opened: %2.")
                .arg(QStr(CommonModule().RelativeFileName(StdStr(FileName))), QStr(Error)));
        return false;
    }
    // Has to come before ShowDataFile, because entering the mode clears the console and output
    // messages.
    GoIntoMode(ComputationalMode);
    ComputationFrame->ShowDataFile(Results);
    DataFileInfo->setText(ComputationFrame->DataFileLink(QStr(Results->DataFile)));
    // The call inside GoIntoMode came before the new link was set, and is skipped altogether if
    // the mode was already on, so the link is shown from here.
    StatusBarHint();
    ComputationFrame->UpdateActions();
    return true;
}

void TMainForm::RunEnded() {
    // Takes the progress bar away and lets the data file link appear. In the editorial mode this
    // would hide the editor's fields instead.
    if (CurrentMode == ComputationalMode)
        StatusBarHint();
    EditorFrame->UpdateActions();
    ComputationFrame->UpdateActions();
    UpdateCaption();
    // The zero timer handles the waiting command lines from the event loop, after the controller
    // has finished sending its signal.
    if (!PendingAppArgs.isEmpty())
        QTimer::singleShot(0, this, [this] {
            // The list is emptied before the loop because CommandLineReceived can add to it. With
            // A, B and C waiting, if A starts a run, B and C are put back and wait for the next
            // RunEnded.
            const QStringList Pending = std::exchange(PendingAppArgs, {});
            for (const QString& AppArgs : Pending)
                CommandLineReceived(AppArgs);
        });
}

void TMainForm::CommandLineReceived(const QString& AppArgs) {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // A program start without files only brings this window to the front.
    if (AppArgs.isEmpty())
        return;
    // During a run the files wait for its end; results on show give way to the editor.
    if (RunController().State() != TSimulationState::ssStopped) {
        // Kept in order of arrival until RunEnded takes them up.
        PendingAppArgs << AppArgs;
        return;
    }
    GoIntoMode(EditorialMode);
    // AnalyseAppArgs reads its command from this member and empties it, so it is set right before
    // the call.
    GuiModule().AppArgs = AppArgs;
    GuiModule().AnalyseAppArgs(false);
}

// Decides between three outcomes: leaving a running computation, refusing because a document
// objects, or saving everything and closing. The settings are written only in the last case.
void TMainForm::closeEvent(QCloseEvent* Event) {
    if (CurrentMode == ComputationalMode &&
        RunController().State() != TSimulationState::ssStopped) {
        // Closing during a run only leaves the computational mode.
        Event->ignore();
        // Goes through the command, so the close button does the same as the frame's own exit
        // command.
        ComputationFrame->ActionFileExit->trigger();
        return;
    }
    // With results on show the window closes as from the editorial mode, which keeps the
    // layouts of both modes as they were left.
    const bool FromResults = CurrentMode == ComputationalMode;
    // Leaving the computational mode makes its frame back up its layout, which SaveLayout writes
    // further down.
    if (FromResults)
        GoIntoMode(EditorialMode);
    // True only while the documents are being asked, so that other code can tell this from an
    // ordinary closing of a file.
    FormCloseQuerying = true;
    const bool CanClose = EditorFrame->CanCloseWindow();
    FormCloseQuerying = false;
    if (!CanClose) {
        // A refusal keeps the window open and brings back the mode the user was in.
        Event->ignore();
        if (FromResults)
            GoIntoMode(ComputationalMode);
        return;
    }
    // The editor frame is still on, so it has not been backed up by a mode change; without this
    // call its SaveLayout would write outdated values.
    EditorFrame->BackupToolBarsAndViews();
    // normalGeometry() gives the bounds outside the maximised state, so the next start has a size
    // to go back to. These fields must be set before SaveSettings writes them.
    GuiModule().Window.Bounds = normalGeometry();
    GuiModule().Window.Maximised = isMaximized();
    GuiModule().SaveSettings();
    EditorFrame->SaveLayout();
    ComputationFrame->SaveLayout();
    Event->accept();
}

void TMainForm::OptionsChanged() { EditorFrame->ApplyEditorOptions(); }

void TMainForm::resizeEvent(QResizeEvent* Event) {
    QMainWindow::resizeEvent(Event);
    RememberBounds();
}

void TMainForm::moveEvent(QMoveEvent* Event) {
    QMainWindow::moveEvent(Event);
    RememberBounds();
}

// Called for each move and resize. While the window is being created it does nothing, as the
// constructor's own sizing would replace the loaded bounds.
void TMainForm::RememberBounds() {
    // A maximised window keeps the bounds it had before, to go back to.
    if (FormCreating || isMinimized())
        return;
    // A window of 1100 by 760 that is then maximised keeps 1100 by 760 in Bounds and only sets the
    // flag.
    GuiModule().Window.Maximised = isMaximized();
    if (!isMaximized() && !isFullScreen())
        GuiModule().Window.Bounds = geometry();
}

// Finds the enabled command of the current mode whose shortcut is exactly Alt and a letter. The
// keypad flag is ignored, but Alt+Shift+F does not match, since another modifier remains.
QAction* TMainForm::AltShortcutCommand(const QKeyEvent* Key) const {
    if ((Key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier || Key->key() < Qt::Key_A ||
        Key->key() > Qt::Key_Z)
        return nullptr;
    const QKeySequence Pressed(Key->keyCombination());
    const TContentsFrame* Frame = CurrentMode == EditorialMode
                                      ? static_cast<TContentsFrame*>(EditorFrame)
                                      : static_cast<TContentsFrame*>(ComputationFrame);
    // A disabled command is passed over, so its key goes on to the menu mnemonics as usual.
    for (QAction* Action : Frame->Actions)
        if (Action->isEnabled() && Action->shortcut() == Pressed)
            return Action;
    return nullptr;
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    // "&File" and "&View" take Alt+F and Alt+V as mnemonics, which Reformat and Check Validity
    // have as shortcuts: Qt calls that ambiguous and runs neither. The command wins: the key is
    // claimed before the shortcuts are matched, and its press runs the command.
    if (Event->type() != QEvent::ShortcutOverride && Event->type() != QEvent::KeyPress)
        return false;
    // The filter sits on the whole application, so it sees events for other objects, windows and
    // dialogs too. Only keys for widgets of this window count, and none while a modal dialog is
    // open.
    auto* Widget = qobject_cast<QWidget*>(Watched);
    if (!Widget || Widget->window() != this || QApplication::activeModalWidget())
        return false;
    auto* Key = static_cast<QKeyEvent*>(Event);
    QAction* Command = AltShortcutCommand(Key);
    if (!Command)
        return false;
    // Accepting the ShortcutOverride makes Qt deliver the key as an ordinary KeyPress, which comes
    // through here again. The command is triggered on that second event only, or it would run
    // twice for one key.
    Event->accept();
    if (Event->type() == QEvent::KeyPress)
        Command->trigger();
    return true;
}

// Minimised is updated here because RememberBounds returns early for a minimised window. The check
// of the documents is put off by a zero timer, so it starts after the activation has been dealt
// with, and is dropped if the editor frame is gone by then.
void TMainForm::changeEvent(QEvent* Event) {
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange)
        GuiModule().Window.Minimised = isMinimized();
    // Back in the window: documents changed by other programs are offered for reloading.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() &&
        CurrentMode == EditorialMode && EditorFrame->DocumentCount() > 0)
        QTimer::singleShot(0, EditorFrame, &TEditorFrame::CheckFiles);
}

// Without this acceptance Qt sends no drop event. Only content with URLs is taken, so dragged
// plain text is refused.
void TMainForm::dragEnterEvent(QDragEnterEvent* Event) {
    if (CurrentMode == EditorialMode && Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* Event) {
    // Asked again, as the mode can have changed since the drag came in.
    if (CurrentMode != EditorialMode)
        return;
    // Each local file is opened in turn; web addresses in the same drop are passed over.
    for (const QUrl& Url : Event->mimeData()->urls())
        if (Url.isLocalFile())
            EditorFrame->OpenFile(Url.toLocalFile(), false);
    Event->acceptProposedAction();
}
