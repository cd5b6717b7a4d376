/*
 * Runs the editing side of the window: documents in tabs, docked views for the current equation
 * and the messages, and the commands, menus and tool bars that act on them. Commands go to the
 * document on the current tab, and its signals come back through SyntaxEditStatusChange, which
 * refreshes the commands and starts a timer to fetch the current equation. Opening and closing
 * keep the recently used files, shared through GuiModule(), up to date. CanCloseWindow collects
 * the files that were open, and ReopenFiles opens such a list again. The frame owns the equation
 * tree; the viewer only borrows it.
 */
#include "EditorFrame.h"

#include "FindReplaceDialog.h"

#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "Colours.h"
#include "CommonModule.h"
#include "EqnGraph.h"
#include "EquationSolverForm.h"
#include "EquationViewerFrame.h"
#include "EquationsViewerForm.h"
#include "ExportLanguages.h"
#include "GuiModule.h"
#include "MsgsFrame.h"
#include "OptionsForm.h"
#include "RunController.h"
#include "SyntaxEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <utility>
#include <vector>

// The order of the blocks matters: the views come first because the menus take their toggle
// actions, and the actions must exist before the menus, tool bars and connections that use them.
// ActionFileExit and ActionToolsOptions are not created here, so they must be ready before this
// body starts.
TEditorFrame::TEditorFrame(QMainWindow* Window)
    : TContentsFrame(Window, QStringLiteral("EditorFrame")) {
    Pages = new QTabWidget;
    Pages->setObjectName(QStringLiteral("PageControl"));
    Pages->setMovable(true);
    Pages->setDocumentMode(true);
    Page = Pages;

    // Views.
    EquationViewer = new TEquationViewerFrame;
    Properties = new QTreeWidget;
    Properties->setObjectName(QStringLiteral("PropertiesFrame"));
    Properties->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    MsgsFrame = new TMsgsFrame;
    EquationViewerView = NewView(
        EquationViewer, QStringLiteral("Equation Viewer"), QStringLiteral("EquationViewerFrame"),
        Qt::TopDockWidgetArea, QStringLiteral("Equation Viewer"),
        QStringLiteral("Equation Viewer|Show or hide the equation viewer"));
    PropertiesView =
        NewView(Properties, QStringLiteral("Properties"), QStringLiteral("PropertiesFrame"),
                Qt::LeftDockWidgetArea, QStringLiteral("Properties"), QStringLiteral("Properties"));
    MsgsView = NewView(MsgsFrame, QStringLiteral("Messages"), QStringLiteral("MsgsFrame"),
                       Qt::BottomDockWidgetArea, QStringLiteral("Messages"),
                       QStringLiteral("Messages|Show or hide the errors and warnings"));
    // The properties view starts hidden: nothing fills it yet.
    Shown[PropertiesView] = false;

    // Commands.
    ActionFileNew = NewAction(QStringLiteral("New"), QStringLiteral("New|Create a new file"));
    // The hint strings here hold a short title before the "|" and a full sentence after it; a new
    // command should keep to that form.
    ActionFileNewCellMLFile = NewAction(QStringLiteral("CellML File"),
                                        QStringLiteral("CellML File|Create a new CellML file"),
                                        QKeySequence(Qt::CTRL | Qt::Key_N));
    ActionFileNewZYMProject = NewAction(QStringLiteral("ZYM Project"),
                                        QStringLiteral("ZYM Project|Create a new ZYM project"));
    ActionFileOpen = NewAction(QStringLiteral("Open..."), QStringLiteral("Open|Open a file"),
                               QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionFileOpenDataFile =
        NewAction(QStringLiteral("Open Data File..."),
                  QStringLiteral("Open Data File|Open the data file of a run to plot it"));
    ActionViewResults = NewAction(QStringLiteral("Results"),
                                  QStringLiteral("Results|Show the results of the last run"),
                                  QKeySequence(Qt::Key_F8));
    ActionFileSave = NewAction(QStringLiteral("Save"), QStringLiteral("Save|Save the current file"),
                               QKeySequence(Qt::CTRL | Qt::Key_S));
    ActionFileSaveAs =
        NewAction(QStringLiteral("Save As..."),
                  QStringLiteral("Save As|Save the current file with a different name"));
    ActionFileSaveAll =
        NewAction(QStringLiteral("Save All"), QStringLiteral("Save All|Save all the files"),
                  QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S));
    ActionFileClose =
        NewAction(QStringLiteral("Close"), QStringLiteral("Close|Close the current file"),
                  QKeySequence(Qt::CTRL | Qt::Key_F4));
    ActionFileCloseAll =
        NewAction(QStringLiteral("Close All"), QStringLiteral("Close All|Close all the files"));
    ActionEditUndo = NewAction(QStringLiteral("Undo"), QStringLiteral("Undo|Undo typing"),
                               QKeySequence(Qt::CTRL | Qt::Key_Z));
    ActionEditRedo = NewAction(QStringLiteral("Redo"), QStringLiteral("Redo|Redo typing"),
                               QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z));
    ActionEditCut = NewAction(QStringLiteral("Cut"),
                              QStringLiteral("Cut|Cut the selection and put it on the Clipboard"),
                              QKeySequence(Qt::CTRL | Qt::Key_X));
    ActionEditCopy =
        NewAction(QStringLiteral("Copy"),
                  QStringLiteral("Copy|Copy the selection and put it on the Clipboard"),
                  QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionEditPaste =
        NewAction(QStringLiteral("Paste"), QStringLiteral("Paste|Insert the Clipboard contents"),
                  QKeySequence(Qt::CTRL | Qt::Key_V));
    ActionEditDelete =
        NewAction(QStringLiteral("Delete"), QStringLiteral("Delete|Delete the current selection"),
                  QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ActionEditSelectAll =
        NewAction(QStringLiteral("Select All"), QStringLiteral("Select All|Select all the text"),
                  QKeySequence(Qt::CTRL | Qt::Key_A));
    ActionEditFind =
        NewAction(QStringLiteral("Find..."), QStringLiteral("Find|Find the given string"),
                  QKeySequence(Qt::CTRL | Qt::Key_F));
    ActionEditReplace = NewAction(QStringLiteral("Replace..."),
                                  QStringLiteral("Replace|Replace the given string by another"),
                                  QKeySequence(Qt::CTRL | Qt::Key_R));
    ActionEditSearchAgain = NewAction(QStringLiteral("Search Again"),
                                      QStringLiteral("Search Again|Search again the given string"),
                                      QKeySequence(Qt::Key_F3));
    ActionRunRun = NewAction(QStringLiteral("Run"), QStringLiteral("Run|Run the current file"),
                             QKeySequence(Qt::Key_F9));
    ActionToolsCheckValidity = NewAction(QStringLiteral("Check Validity"),
                                         QStringLiteral("Check|Check the validity of the file"),
                                         QKeySequence(Qt::ALT | Qt::Key_V));
    ActionToolsReformat =
        NewAction(QStringLiteral("Reformat"), QStringLiteral("Reformat|Reformat the file"),
                  QKeySequence(Qt::ALT | Qt::Key_F));
    ActionToolsEditorOptions =
        NewAction(QStringLiteral("Editor Options..."),
                  QStringLiteral("Editor Options|Set the options of the editor"));
    ActionToolsEquationViewerOptions =
        NewAction(QStringLiteral("Equation Viewer Options..."),
                  QStringLiteral("Equation Viewer Options|Set the options of the equation viewer"));
    ActionToolsEquationsViewer =
        NewAction(QStringLiteral("Equations Viewer..."),
                  QStringLiteral("Equations Viewer|Show every equation of the CellML file"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    connect(ActionToolsEquationsViewer, &QAction::triggered, this,
            &TEditorFrame::ShowEquationsViewer);
    ActionToolsEquationSolver = NewAction(QStringLiteral("Equation Solver..."),
                                          QStringLiteral("Equation Solver|Solve the equation"),
                                          QKeySequence(Qt::CTRL | Qt::Key_E));
    // The dialog lives on the stack and is modal, so it is gone when the command returns.
    // "this->Window" is spelled out because a bare "Window" would name the constructor's
    // parameter, which the lambda does not capture.
    connect(ActionToolsEquationSolver, &QAction::triggered, this, [this] {
        TEquationSolverForm Form(this->Window);
        Form.exec();
    });
    ActionUncategorisedCopyToClipboard = NewAction(
        QStringLiteral("Copy To Clipboard"),
        QStringLiteral("Copy To Clipboard|Copy the equation to the clipboard as a picture"),
        QKeySequence(Qt::ALT | Qt::Key_C));
    ActionUncategorisedSaveEquationPicture =
        NewAction(QStringLiteral("Save Picture As..."),
                  QStringLiteral("Save Picture As|Save the equation as a PNG or SVG picture"));
    ActionUncategorisedForwardEquationViewerFormatting =
        NewAction(QStringLiteral("Forward Equation Viewer Formatting"),
                  QStringLiteral("Forward Equation Viewer Formatting|Change the way the equation "
                                 "viewer formats an equation"),
                  QKeySequence(Qt::ALT | Qt::Key_E));
    ActionUncategorisedBackwardEquationViewerFormatting =
        NewAction(QStringLiteral("Backward Equation Viewer Formatting"),
                  QStringLiteral("Backward Equation Viewer Formatting|Change back the way the "
                                 "equation viewer formats an equation"),
                  QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_E));
    // In no menu: the window carries their shortcuts.
    Window->addActions({ActionUncategorisedCopyToClipboard,
                        ActionUncategorisedForwardEquationViewerFormatting,
                        ActionUncategorisedBackwardEquationViewerFormatting});
    connect(ActionToolsEditorOptions, &QAction::triggered, this,
            [] { ExecOptionsForm(TOptionsPage::Editor); });
    connect(ActionToolsEquationViewerOptions, &QAction::triggered, this,
            [] { ExecOptionsForm(TOptionsPage::Editor, TEditorOptionsPage::EquationViewer); });
    connect(ActionUncategorisedCopyToClipboard, &QAction::triggered, this,
            [this] { EquationViewer->EqnGraph->CopyToClipboard(); });
    connect(ActionUncategorisedSaveEquationPicture, &QAction::triggered, this,
            &TEditorFrame::SaveEquationPicture);
    connect(ActionUncategorisedForwardEquationViewerFormatting, &QAction::triggered, this,
            &TEditorFrame::ForwardEquationViewerFormatting);
    connect(ActionUncategorisedBackwardEquationViewerFormatting, &QAction::triggered, this,
            &TEditorFrame::BackwardEquationViewerFormatting);
    // The same action objects serve the shortcuts, this popup and the menus, so one setEnabled in
    // UpdateActions covers every place where a command is shown.
    EquationViewer->EqnGraphPopupMenu->addActions(
        {ActionUncategorisedCopyToClipboard, ActionUncategorisedSaveEquationPicture});
    EquationViewer->EqnGraphPopupMenu->addSeparator();
    EquationViewer->EqnGraphPopupMenu->addAction(ActionToolsEquationSolver);
    EquationViewer->EqnGraphPopupMenu->addSeparator();
    EquationViewer->EqnGraphPopupMenu->addAction(ActionToolsEquationViewerOptions);
    // Needs the viewer created above. It gives the graph the stored options and colours before the
    // first equation is drawn.
    ApplyEquationViewerOptions();
    // Copying, saving and solving an equation are enabled only while this view is visible, so
    // showing or hiding it has to recompute the commands.
    connect(EquationViewerView, &QDockWidget::visibilityChanged, this,
            &TEditorFrame::UpdateActions);
    SetIcon(ActionFileNew, "document-new");
    SetIcon(ActionFileOpen, "document-open");
    SetIcon(ActionFileSave, "document-save");
    SetIcon(ActionFileSaveAll, "document-save-all");
    SetIcon(ActionEditUndo, "edit-undo");
    SetIcon(ActionEditRedo, "edit-redo");
    SetIcon(ActionEditCut, "edit-cut");
    SetIcon(ActionEditCopy, "edit-copy");
    SetIcon(ActionEditPaste, "edit-paste");
    SetIcon(ActionRunRun, "media-playback-start");
    SetIcon(ActionToolsCheckValidity, "dialog-ok");
    for (int Index = 0; Index < ExportLanguageCount; ++Index) {
        const TExportLanguageInfo& Language = *ExportLanguageAt(Index);
        const QString Name = QString::fromLatin1(Language.HintName);
        QAction* Export =
            NewAction(QString::fromLatin1(Language.Caption),
                      QStringLiteral("Export to %1|Export the CellML file to %1").arg(Name));
        Export->setVisible(!Language.Hidden);
        // The language value is copied into the lambda, as the loop's variables are gone by the
        // time the command is triggered. The document is looked up at that moment as well, so the
        // export applies to the tab then in front.
        connect(Export, &QAction::triggered, this, [this, Target = Language.Language] {
            if (TSyntaxEdit* Document = ActiveDocument())
                Document->ExportCellMLFile(Target);
        });
        ActionsExportTo << Export;
    }

    // Menus.
    QMenu* File = NewMenu(QStringLiteral("&File"));
    QMenu* New = File->addMenu(QStringLiteral("New"));
    New->addAction(ActionFileNewCellMLFile);
    New->addAction(ActionFileNewZYMProject);
    File->addAction(ActionFileOpen);
    File->addAction(ActionFileOpenDataFile);
    // One menu object is used twice, here and under the arrow of the Open button below.
    // UpdateMRUList refills it in place, so both show the same files; replacing the object would
    // leave one of them with the old menu.
    ReopenMenu = File->addMenu(QStringLiteral("Reopen"));
    ReopenMenu->setObjectName(QStringLiteral("Reopen"));
    File->addSeparator();
    File->addAction(ActionFileSave);
    File->addAction(ActionFileSaveAs);
    File->addAction(ActionFileSaveAll);
    File->addSeparator();
    File->addAction(ActionFileClose);
    File->addAction(ActionFileCloseAll);
    File->addSeparator();
    File->addAction(ActionFileExit);
    QMenu* Edit = NewMenu(QStringLiteral("&Edit"));
    Edit->addActions({ActionEditUndo, ActionEditRedo});
    Edit->addSeparator();
    Edit->addActions(
        {ActionEditCut, ActionEditCopy, ActionEditPaste, ActionEditDelete, ActionEditSelectAll});
    Edit->addSeparator();
    Edit->addActions({ActionEditFind, ActionEditReplace, ActionEditSearchAgain});
    QMenu* View = NewMenu(QStringLiteral("&View"));
    // These are the docks' own checkable actions, so their ticks follow a dock that the user
    // closes by its title bar.
    View->addActions({EquationViewerView->toggleViewAction(), PropertiesView->toggleViewAction(),
                      MsgsView->toggleViewAction()});
    // Only placed here for its position in the View menu; its entries are added further down, once
    // the tool bars exist.
    QMenu* Toolbars = View->addMenu(QStringLiteral("Toolbars"));
    View->addSeparator();
    View->addAction(ActionViewResults);
    QMenu* Run = NewMenu(QStringLiteral("&Run"));
    Run->addAction(ActionRunRun);
    QMenu* Tools = NewMenu(QStringLiteral("&Tools"));
    Tools->addAction(ActionToolsCheckValidity);
    Tools->addSeparator();
    Tools->addAction(ActionToolsReformat);
    Tools->addSeparator();
    QMenu* ExportTo = Tools->addMenu(QStringLiteral("Export To"));
    ExportTo->setObjectName(QStringLiteral("ExportTo"));
    ExportTo->addActions(ActionsExportTo);
    Tools->addSeparator();
    Tools->addActions({ActionToolsEquationSolver, ActionToolsEquationsViewer});
    Tools->addSeparator();
    Tools->addActions(
        {ActionToolsOptions, ActionToolsEditorOptions, ActionToolsEquationViewerOptions});
    NewHelpMenu();

    // Tool bars.
    QToolBar* FileBar =
        NewToolBar(QStringLiteral("File"), QStringLiteral("ControlBarFileMenuToolBar"));
    FileBar->addAction(ActionFileExit);
    // Where the results have Back to the Editor: read, so that neither is taken for the other.
    ShowCaption(FileBar, ActionFileExit);
    // With MenuButtonPopup a click on the button runs its default action at once, while the arrow
    // beside it opens the menu. So New makes a CellML file directly, and a project takes the
    // arrow.
    auto* NewButton = new QToolButton;
    NewButton->setDefaultAction(ActionFileNew);
    NewButton->setMenu(New);
    NewButton->setPopupMode(QToolButton::MenuButtonPopup);
    FileBar->addWidget(NewButton);
    auto* OpenButton = new QToolButton;
    OpenButton->setDefaultAction(ActionFileOpen);
    OpenButton->setMenu(ReopenMenu);
    OpenButton->setPopupMode(QToolButton::MenuButtonPopup);
    FileBar->addWidget(OpenButton);
    FileBar->addActions({ActionFileSave, ActionFileSaveAll});
    QToolBar* EditBar =
        NewToolBar(QStringLiteral("Edit"), QStringLiteral("ControlBarEditMenuToolBar"));
    EditBar->addActions({ActionEditCut, ActionEditCopy, ActionEditPaste});
    QToolBar* RunBar =
        NewToolBar(QStringLiteral("Run"), QStringLiteral("ControlBarRunMenuToolBar"));
    RunBar->addAction(ActionRunRun);
    // A bar created after this loop would have no entry in the Toolbars menu. The status tip is
    // built from the bar's title: "File" gives "Show or hide the file menu".
    for (QToolBar* Bar : ToolBars) {
        QAction* Toggle = Bar->toggleViewAction();
        Toggle->setStatusTip(
            QStringLiteral("Show or hide the %1 menu").arg(Bar->windowTitle().toLower()));
        Toolbars->addAction(Toggle);
    }

    // What the commands do.
    connect(ActionFileNew, &QAction::triggered, this, [this] { OpenFile({}, false); });
    connect(ActionFileNewCellMLFile, &QAction::triggered, this, [this] { OpenFile({}, false); });
    connect(ActionFileNewZYMProject, &QAction::triggered, this, [this] { OpenFile({}, true); });
    // Starts from the models folder and moves to the active document's folder if that exists on
    // disk. A document that was never saved already has a full path in the models or projects
    // folder, so the dialog then opens there. Cancelling should give no names, and the loop then
    // does nothing.
    connect(ActionFileOpen, &QAction::triggered, this, [this] {
        // Next to the file at hand: the files that go with it are usually there.
        QString Folder = GuiModule().ModelsFolder();
        if (TSyntaxEdit* Document = ActiveDocument())
            if (const QFileInfo File(Document->FileName); File.absoluteDir().exists())
                Folder = File.absolutePath();
        for (const QString& Name :
             GuiModule().Dialogs->OpenFileNames(Folder, TGuiModule::OpenFilter()))
            OpenFile(Name, false);
    });
    connect(ActionFileOpenDataFile, &QAction::triggered, this, &TEditorFrame::DataFileRequested);
    connect(ActionViewResults, &QAction::triggered, this, &TEditorFrame::ResultsRequested);
    connect(ActionFileSave, &QAction::triggered, this, [this] {
        if (TSyntaxEdit* Document = ActiveDocument())
            Document->SaveFile(false);
    });
    connect(ActionFileSaveAs, &QAction::triggered, this, [this] {
        if (TSyntaxEdit* Document = ActiveDocument())
            Document->SaveFile(true);
    });
    // Goes through all tabs, not just the current one. The result of each save is not looked at,
    // so one document that could not be saved does not keep the next ones from being tried.
    connect(ActionFileSaveAll, &QAction::triggered, this, [this] {
        for (int I = 0; I < DocumentCount(); ++I)
            if (Document(I)->isModified())
                Document(I)->SaveFile(false);
    });
    connect(ActionFileClose, &QAction::triggered, this, &TEditorFrame::Close);
    connect(ActionFileCloseAll, &QAction::triggered, this, &TEditorFrame::CloseAll);
    // Closing the window, rather than quitting the application, sends it a close event, which
    // leaves it the chance to refuse and stay open.
    connect(ActionFileExit, &QAction::triggered, Window, &QWidget::close);
    connect(ActionEditUndo, &QAction::triggered, this, [this] {
        if (ActiveDocument())
            ActiveDocument()->undo();
    });
    connect(ActionEditRedo, &QAction::triggered, this, [this] {
        if (ActiveDocument())
            ActiveDocument()->redo();
    });
    connect(ActionEditCut, &QAction::triggered, this, [this] {
        if (ActiveDocument())
            ActiveDocument()->cut();
    });
    connect(ActionEditCopy, &QAction::triggered, this, [this] {
        if (ActiveDocument())
            ActiveDocument()->copy();
    });
    connect(ActionEditPaste, &QAction::triggered, this, [this] {
        if (ActiveDocument())
            ActiveDocument()->paste();
    });
    connect(ActionEditDelete, &QAction::triggered, this, [this] {
        if (ActiveDocument())
            ActiveDocument()->removeSelectedText();
    });
    connect(ActionEditSelectAll, &QAction::triggered, this, [this] {
        if (ActiveDocument())
            ActiveDocument()->selectAll();
    });
    connect(ActionEditFind, &QAction::triggered, this, [this] { ShowFindReplaceDialog(false); });
    connect(ActionEditReplace, &QAction::triggered, this, [this] { ShowFindReplaceDialog(true); });
    connect(ActionEditSearchAgain, &QAction::triggered, this, [this] {
        if (TSyntaxEdit* Document = ActiveDocument())
            Document->SearchReplace();
    });
    // The run reads the file from disk, so nothing runs unless the saving succeeds. FileName is
    // read after SaveDependencies, so that a name changed by the save is the one that is run.
    connect(ActionRunRun, &QAction::triggered, this, [this] {
        TSyntaxEdit* Document = ActiveDocument();
        if (Document && Document->SaveDependencies())
            RunFile(Document->FileName);
    });
    connect(ActionToolsCheckValidity, &QAction::triggered, this, [this] {
        if (TSyntaxEdit* Document = ActiveDocument())
            Document->IsValid(true);
    });
    connect(ActionToolsReformat, &QAction::triggered, this, [this] {
        TSyntaxEdit* Document = ActiveDocument();
        if (!Document)
            return;
        // The caret and the scroll position are kept as numbers and put back afterwards. If
        // reformatting moves the text to other lines, the caret returns to the same line number,
        // not to the same words.
        const int Line = Document->CaretLine(), Col = Document->CaretCol(),
                  Top = Document->firstVisibleLine();
        // Old messages go before the reformatting starts; cleared afterwards, anything Reformat
        // itself reports for this file would be lost with them.
        CommonModule().ClearSpecMsgs(StdStr(Document->FileName));
        Document->Reformat();
        Document->SetCaret(Line, Col);
        // Comes after SetCaret, since placing the caret can scroll the view and would undo a top
        // line that was set earlier.
        Document->setFirstVisibleLine(Top);
    });
    connect(Pages, &QTabWidget::currentChanged, this, &TEditorFrame::PageChanged);
    // A single-shot timer of 0 ms fires when control is back in the event loop. Starting it again
    // while it waits only restarts it, so several status changes in one event lead to one lookup
    // of the equation.
    EquationTimer = new QTimer(this);
    EquationTimer->setSingleShot(true);
    EquationTimer->setInterval(0);
    connect(EquationTimer, &QTimer::timeout, this, [this] {
        // A document that shows raw XML after a failed conversion has no equations to show.
        TSyntaxEdit* Document = ActiveDocument();
        if (Document && (Document->IsValidCellMLFile() || Document->IsValidZYMProj()))
            SetCurrentEquation(Document->CrtEqn());
    });
    // The index comes from the list as displayed, so it is checked against the current messages
    // first. The message is passed as a copy: JumpToMsg may open a file, which clears messages,
    // and a reference into the vector could then be left dangling.
    connect(MsgsFrame, &TMsgsFrame::JumpRequested, this, [this](int Index) {
        const std::vector<TMessage>& Msgs = CommonModule().Msgs();
        if (Index >= 0 && Index < static_cast<int>(Msgs.size()))
            JumpToMsg(TMessage(Msgs[Index]));
    });
}

// Gives nullptr for an index without a page, since QTabWidget::widget() returns null when out of
// range. ActiveDocument relies on this: with no tabs the current index is -1, and callers test the
// pointer.
TSyntaxEdit* TEditorFrame::Document(int Index) const {
    return qobject_cast<TSyntaxEdit*>(Pages->widget(Index));
}

int TEditorFrame::DocumentCount() const { return Pages->count(); }

TSyntaxEdit* TEditorFrame::ActiveDocument() const { return Document(Pages->currentIndex()); }

// Compares names exactly, so callers should pass the absolute path that OpenFile stores in a
// document. The answer is -1 if no tab holds the file, and it is only good until tabs are moved,
// added or closed.
int TEditorFrame::PageOf(const QString& FileName) const {
    for (int I = 0; I < DocumentCount(); ++I)
        if (Document(I)->FileName == FileName)
            return I;
    return -1;
}

// Opens a file or, for an empty name, starts a new one; Project is looked at only in the second
// case. If the file already has a tab, that tab is brought to the front and nothing is read again.
// The result is false when the file does not exist or cannot be loaded, and no tab is left behind
// then.
bool TEditorFrame::OpenFile(const QString& FileName, bool Project) {
    // Made absolute so that one file reached by different relative paths is found as the same
    // document. An empty name must stay empty, as it stands for a new file from here on.
    QString Name = FileName.isEmpty() ? QString() : QFileInfo(FileName).absoluteFilePath();
    // isFile() is false for a folder too, so a folder ends here as well. The name leaves the
    // recently used list, and its older messages make way for this one error.
    if (!Name.isEmpty() && !QFileInfo(Name).isFile()) {
        RemoveMRUFile(Name);
        CommonModule().ClearSpecMsgs(StdStr(Name));
        CommonModule().AddMsg(TMsgKind::Error, StdStr(Name), true,
                              "does not exist and therefore cannot be opened");
        return false;
    }
    // Looks for a tab that already shows the file, ignoring case in the names, and stops at the
    // first match. A new file skips the search and always gets a tab of its own.
    int Index = -1;
    if (!Name.isEmpty())
        for (int I = 0; I < DocumentCount() && Index < 0; ++I)
            if (Document(I)->FileName.toUpper() == Name.toUpper())
                Index = I;
    const bool NewFile = Name.isEmpty();
    // The recently used list is for files that are not open, so a file leaves it on opening and
    // RememberClosedFile puts it back when it closes.
    if (!NewFile)
        RemoveMRUFile(Name);
    if (Index < 0) {
        // The project number goes up right here, but the CellML number is only read, because the
        // model's text below needs it again. With NextCellMLFileNb at 3, the file becomes "CellML
        // File #3.cml", the text says "MyModel3", and only then does the counter move to 4.
        if (NewFile)
            Name = Project ? QDir(GuiModule().ProjectsFolder())
                                 .filePath(QStringLiteral("ZYM Project #%1.zym")
                                               .arg(GuiModule().NextProjectNb++))
                           : QDir(GuiModule().ModelsFolder())
                                 .filePath(QStringLiteral("CellML File #%1.cml")
                                               .arg(GuiModule().NextCellMLFileNb));
        else
            CommonModule().ClearSpecMsgs(StdStr(Name));
        // Created without a parent; insertTab below hands it over to the tab widget. The signals
        // are connected before any text is set, so the handlers have to cope with a document that
        // is not the active one or has no tab yet.
        auto* Document = new TSyntaxEdit(nullptr, NewFile, Name);
        // With this policy Qt builds the context menu from the widget's own actions, in the order
        // they are added below.
        Document->setContextMenuPolicy(Qt::ActionsContextMenu);
        Document->addActions({ActionFileClose, ActionFileCloseAll});
        Document->addActions(
            {ActionEditUndo, ActionEditRedo, ActionEditCut, ActionEditCopy, ActionEditPaste,
             ActionEditDelete, ActionEditSelectAll, ActionEditFind, ActionEditReplace,
             ActionEditSearchAgain, EquationViewerView->toggleViewAction(),
             MsgsView->toggleViewAction(), ActionToolsCheckValidity, ActionToolsReformat,
             ActionToolsEquationSolver, ActionToolsEquationsViewer, ActionToolsEditorOptions});
        connect(Document, &TSyntaxEdit::StatusChange, this, &TEditorFrame::SyntaxEditStatusChange);
        connect(Document, &TSyntaxEdit::Saved, this,
                [this](TSyntaxEdit* Saved, const QString& OldFileName) {
                    UpdateTabText(Saved);
                    // Saved under another name: the old one is now a recently used file.
                    if (OldFileName != Saved->FileName && QFileInfo::exists(OldFileName))
                        AddMRUFile(OldFileName);
                });
        // A highlighted message belongs to the text as it was when the message was made, so the
        // first edit takes the highlight away.
        connect(Document, &QsciScintilla::textChanged, this, [this, Document] {
            Document->UnhighlightMsg(true);
            SyntaxEditStatusChange(Document);
        });
        connect(Document, &QsciScintilla::cursorPositionChanged, this,
                [this, Document] { SyntaxEditStatusChange(Document); });
        connect(Document, &QsciScintilla::modificationChanged, this, [this, Document] {
            UpdateTabText(Document);
            SyntaxEditStatusChange(Document);
        });
        // Cut, Copy and Delete depend on the selection, which can change without any change to the
        // text.
        connect(Document, &QsciScintilla::selectionChanged, this, &TEditorFrame::UpdateActions);
        // A new tab goes just to the right of the current one: with tab 2 in front it becomes tab
        // 3. With no tabs the current index is -1, so it becomes tab 0, and Qt makes it current at
        // once, which already runs PageChanged.
        const int Active = Pages->currentIndex();
        Index = Pages->insertTab(Active + 1, Document, QString());
        if (NewFile) {
            if (Project) {
                Document->setText(QStringLiteral("ZYM projects are not yet handled by ZYM %1.")
                                      .arg(ShortVersion()));
            } else {
                Document->setText(QStringLiteral("def model MyModel%1 as\nenddef;\n")
                                      .arg(GuiModule().NextCellMLFileNb++));
            }
            // A new document counts as modified from the start, so its tab has the star and Save
            // is enabled although the user has typed nothing.
            Document->setModified(true);
        } else if (!Document->LoadFile()) {
            // A binary file is never shown as text: saving it would write a mangled copy. The page
            // goes first, so that nothing takes the dying editor for the active one.
            Pages->removeTab(Pages->indexOf(Document));
            Document->deleteLater();
            return false;
        }
        UpdateTabText(Document);
    }
    // currentChanged is emitted only if the page really changes. When the document is already in
    // front PageChanged does not run, which is why the status is updated explicitly below.
    Pages->setCurrentIndex(Index);
    if (!WindowCreating)
        Document(Index)->setFocus();
    SyntaxEditStatusChange(Document(Index));
    Window->raise();
    Window->activateWindow();
    return true;
}

// Writes the file name on the tab, with a star while there are unsaved changes, and the relative
// name in its tool tip. A modified "a&b.cml" is stored as "a&&b.cml*" and reads "a&b.cml*". It has
// to run again whenever the name or the modified state changes.
void TEditorFrame::UpdateTabText(TSyntaxEdit* Document) {
    // Signals may arrive from a document that has no tab, in which case there is nothing to label.
    // The local Page is an index and hides the member of that name.
    const int Page = Pages->indexOf(Document);
    if (Page < 0)
        return;
    // "&" would be taken for a mnemonic and vanish from the name.
    QString Text =
        QFileInfo(Document->FileName).fileName().replace(QLatin1Char('&'), QLatin1String("&&"));
    if (Document->isModified())
        Text += QLatin1Char('*');
    Pages->setTabText(Page, Text);
    Pages->setTabToolTip(Page, QStr(CommonModule().RelativeFileName(StdStr(Document->FileName))));
}

// The result says whether the controller took the run, not whether the model was good: a rejected
// model still returns true, after its messages have been worked out. LastRunResult is read only if
// this call ran, as it could otherwise belong to an earlier run.
bool TEditorFrame::RunFile(const QString& FileName) {
    const bool Ran = RunController().RunFile(FileName);
    if (Ran && RunController().LastRunResult == TSimulationRun::TResult::ModelRejected)
        ReportRejectedRun(QFileInfo(FileName).absoluteFilePath());
    return Ran;
}

// Replaces the messages of a rejected run by those of the open document's own check where it can.
// It leaves the list alone if the file has no tab, is not held as a CellML document, or has
// unsaved changes, because line numbers from edited text would not fit the file that was run.
void TEditorFrame::ReportRejectedRun(const QString& FileName) {
    // The run read the file as last saved, whose messages name only the file. When that file
    // is open as it was saved, the document's own check says what is wrong, at the lines of
    // its text.
    const int Page = PageOf(FileName);
    if (Page < 0)
        return;
    TSyntaxEdit* Document = this->Document(Page);
    if (!Document->IsValidCellMLFile() || Document->isModified())
        return;
    const std::string Name = StdStr(FileName);
    // The run's messages are copied before IsValid is called, since that check may change the very
    // list they are in. They are matched by exact file name, so FileName must be the absolute
    // path.
    std::vector<TMessage> RunMsgs;
    for (const TMessage& Msg : CommonModule().Msgs())
        if (Msg.FileName == Name)
            RunMsgs.push_back(Msg);
    // If the check finds no fault, the saved copies go back into the list so that the reason for
    // the rejection is not lost. Mind the argument order: AddMsg takes the column before the line,
    // while HighlightMsg takes the line first.
    if (Document->IsValid(false)) {
        // Valid as text: what stopped the run was the run's own business.
        for (const TMessage& Msg : RunMsgs)
            CommonModule().AddMsg(Msg.Kind, Msg.FileName, false, Msg.Text, Msg.ColNb, Msg.LineNb);
    } else {
        // The check has just left its own detailed messages; this one adds that the run did not
        // take place because of them.
        CommonModule().AddMsg(TMsgKind::Error, Name, false,
                              "is not a valid CellML file and therefore cannot be run");
    }
    CommonModule().SelFirstMsg(Name);
}

// Neither asks nor saves: callers must have settled both, and Index must be that of an existing
// tab.
void TEditorFrame::CloseFileAt(int Index) {
    TSyntaxEdit* Document = this->Document(Index);
    // removeTab only takes the page out and does not delete it. The deletion is put off with
    // deleteLater, because a signal or command of this document may still be on the call stack.
    Pages->removeTab(Index);
    Document->deleteLater();
    // When the last tab goes, PageChanged finds no document and returns early. The equation and
    // the listeners to ActiveDocumentChanged are therefore reset here, or they would keep showing
    // the closed file.
    if (DocumentCount() == 0) {
        SetCurrentEquation({});
        emit ActiveDocumentChanged(nullptr);
    }
    UpdateActions();
}

// Closes the current document after asking about its changes. False means that it is still open,
// because the user cancelled or the save failed; having no document at all counts as success.
bool TEditorFrame::Close() {
    TSyntaxEdit* Document = ActiveDocument();
    if (!Document)
        return true;
    const TSyntaxEdit::TCloseAnswer Answer = Document->CloseFileQuery();
    if (Answer == TSyntaxEdit::TCloseAnswer::Cancel)
        return false;
    // A document that was to be saved but could not be stays open: nothing is lost.
    if (Document->CanSave && !Document->SaveFile(false))
        return false;
    // Done after the save, which can change the file's name and put a new file on disk, so the
    // right name is remembered.
    RememberClosedFile(Document);
    CloseFileAt(Pages->indexOf(Document));
    return true;
}

// Notes a closed file for later and tells whether it did. A new file, or one no longer on disk,
// could not be opened again and is left out. While the window is closing the name goes to the list
// for the next start, otherwise to the recently used files.
bool TEditorFrame::RememberClosedFile(TSyntaxEdit* Document) {
    if (Document->NewFile || !QFileInfo::exists(Document->FileName))
        return false;
    if (GuiModule().MainFormClosing)
        GuiModule().OpenedFiles << Document->FileName;
    else
        AddMRUFile(Document->FileName);
    return true;
}

// Works in two passes. First every document is asked about, with its tab in front so that the user
// sees which one is meant; a cancel there returns before anything has been closed. Only then are
// the documents saved and closed one by one, and a failed save stops the loop with that document
// in front. Tabs closed before the failure stay closed.
bool TEditorFrame::CloseAll() {
    const int Active = Pages->currentIndex();
    for (int I = 0; I < DocumentCount(); ++I) {
        Pages->setCurrentIndex(I);
        if (Document(I)->CloseFileQuery() == TSyntaxEdit::TCloseAnswer::Cancel)
            return false;
    }
    Pages->setCurrentIndex(Active);
    // SelectedFile keeps pointing at the active page's file among those remembered.
    GuiModule().SelectedFile = std::max(Active, 0);
    // Index is the place the page had before the loop began. The page itself is at 0 each time,
    // since closing the first tab moves the others down by one.
    int Index = 0;
    while (DocumentCount() > 0) {
        TSyntaxEdit* First = Document(0);
        if (First->CanSave && !First->SaveFile(false)) {
            Pages->setCurrentIndex(0);
            return false;
        }
        if (!RememberClosedFile(First) && Index <= GuiModule().SelectedFile)
            GuiModule().SelectedFile = std::max(GuiModule().SelectedFile - 1, 0);
        CloseFileAt(0);
        ++Index;
    }
    return true;
}

// Called to learn whether the window may close, and closes the documents in doing so.
// MainFormClosing is on only during CloseAll and makes RememberClosedFile fill OpenedFiles; it
// must go off again on failure too, or files closed later would miss the recently used list. On
// success OpenedFiles stays filled for ReopenFiles.
bool TEditorFrame::CanCloseWindow() {
    GuiModule().OpenedFiles.clear();
    GuiModule().MainFormClosing = true;
    const bool Closed = CloseAll();
    GuiModule().MainFormClosing = false;
    if (!Closed) {
        // The window stays: what was closed so far is recently used instead.
        for (const QString& Name : std::as_const(GuiModule().OpenedFiles))
            AddMRUFile(Name);
        GuiModule().OpenedFiles.clear();
    }
    return Closed;
}

// Opens the remembered files in their stored order. It works on its own copy of the list, so a
// change to the shared one during the loop does no harm. If none could be opened, the tabs are
// left as they are.
void TEditorFrame::ReopenFiles() {
    const QStringList Files = GuiModule().OpenedFiles;
    int Selected = GuiModule().SelectedFile;
    int Opened = 0;
    for (qsizetype I = 0; I < Files.size(); ++I) {
        // Files gone since are skipped silently.
        if (QFileInfo(Files[I]).isFile() && OpenFile(Files[I], false))
            ++Opened;
        else if (I <= Selected)
            --Selected;
    }
    if (Opened == 0)
        return;
    // Falls back to the first tab if the remembered position does not exist.
    Pages->setCurrentIndex(Selected >= 0 && Selected < DocumentCount() ? Selected : 0);
    if (TSyntaxEdit* Document = ActiveDocument()) {
        // Needed because no signal is sent when the chosen tab was already the current one.
        SyntaxEditStatusChange(Document);
        CommonModule().SelFirstMsg(StdStr(Document->FileName));
    }
}

// Puts the file at the top of the list. An earlier entry of the same name is removed first, so a
// file is listed once, and the list stops at nine names: adding a tenth drops the one closed
// longest ago.
void TEditorFrame::AddMRUFile(const QString& FileName) {
    QStringList& Files = GuiModule().MRUFiles;
    Files.removeAll(FileName);
    Files.prepend(FileName);
    while (Files.size() > 9)
        Files.removeLast();
    UpdateMRUList();
}

void TEditorFrame::RemoveMRUFile(const QString& FileName) {
    QStringList& Files = GuiModule().MRUFiles;
    // The name must match exactly. If it is not in the list, the menu is not rebuilt.
    const qsizetype Index = Files.indexOf(FileName);
    if (Index < 0)
        return;
    Files.removeAt(Index);
    UpdateMRUList();
}

// Builds the Reopen menu afresh from the list, so it has to be called after each change to
// MRUFiles. An empty list disables the menu.
void TEditorFrame::UpdateMRUList() {
    ReopenMenu->clear();
    for (const QString& Name : std::as_const(GuiModule().MRUFiles)) {
        QAction* Item = ReopenMenu->addAction(Name);
        Item->setToolTip(QStringLiteral("Open"));
        Item->setStatusTip(QStringLiteral("Open ") + Name);
        // The lambda keeps its own copy of the name, because OpenFile takes the entry out of
        // MRUFiles and rebuilds this menu while the command is still running.
        connect(Item, &QAction::triggered, this, [this, Name] { OpenFile(Name, false); });
    }
    ReopenMenu->setEnabled(!GuiModule().MRUFiles.isEmpty());
}

// Offers to reload the open files that changed on disk. The result is true if at least one was
// newer than its document, whatever the user answered. A call that finds CheckingFiles set only
// clears it and returns false, so exactly one call is skipped after a round with questions.
bool TEditorFrame::CheckFiles() {
    if (CheckingFiles) {
        CheckingFiles = false;
        return false;
    }
    CheckingFiles = true;
    bool Changed = false;
    for (int I = 0; I < DocumentCount(); ++I) {
        TSyntaxEdit* Document = this->Document(I);
        // A document that has never been saved has no file to compare with.
        if (Document->NewFile)
            continue;
        const QFileInfo Info(Document->FileName);
        // Both times are in milliseconds since the epoch, and only a later one counts as a change.
        // A file that has disappeared is passed over without a question.
        if (!Info.exists() || Info.lastModified().toMSecsSinceEpoch() <= Document->TimeStamp)
            continue;
        Changed = true;
        if (GuiModule().Dialogs->Question(
                Document->FileName + QStringLiteral(" has changed. Do you want to reload it?"),
                false) != TAnswer::Yes)
            continue;
        CommonModule().ClearSpecMsgs(StdStr(Document->FileName));
        // Loading replaces the text, so the place is noted before and restored after it, the top
        // line last as for Reformat.
        const int Line = Document->CaretLine(), Col = Document->CaretCol(),
                  Top = Document->firstVisibleLine();
        Document->LoadFile();
        Document->SetCaret(Line, Col);
        Document->setFirstVisibleLine(Top);
    }
    // The activation that closing the question brings does not check again.
    if (!Changed)
        CheckingFiles = false;
    return Changed;
}

// Shows the place a message is about, opening its file if need be. A message without a file name
// has no place to go to and is ignored.
void TEditorFrame::JumpToMsg(const TMessage& Message) {
    if (Message.FileName.empty())
        return;
    const QString Name = QStr(Message.FileName);
    int Index = PageOf(Name);
    if (Index < 0) {
        // Opening the file must leave the list the user works through as it is.
        CommonModule().MsgsEnabled = false;
        const bool Opened = OpenFile(Name, false);
        // Must be switched on again before the result is tested: returning earlier would leave the
        // whole program without new messages.
        CommonModule().MsgsEnabled = true;
        if (!Opened)
            return;
        // OpenFile leaves the document it opened or found as the current page, so the index can be
        // taken from there.
        Index = Pages->currentIndex();
    }
    Pages->setCurrentIndex(Index);
    TSyntaxEdit* Document = this->Document(Index);
    if (!WindowCreating)
        Document->setFocus();
    Document->HighlightMsg(Message.LineNb, Message.ColNb);
}

// CrtEqnTreeValue is freed as soon as this body ends, so the viewer's pointer to it is cleared
// while both still exist.
TEditorFrame::~TEditorFrame() {
    // The viewer must not outlive the tree it shows.
    EquationViewer->EqnGraph->SetEqnBinTree(nullptr);
}

// The frame keeps ownership. The pointer can be null and must not be held across a call to
// SetCurrentEquation, which may replace the tree.
TEqnBinTree* TEditorFrame::CrtEqnTree() const { return CrtEqnTreeValue.get(); }

// Converts the equation's text to a tree and gives that to the viewer, or marks the viewer invalid
// if the text cannot be converted.
void TEditorFrame::SetCurrentEquation(const QString& Equation) {
    // Moving within one equation redraws nothing.
    if (Equation == CrtEqnTextValue)
        return;
    // Stored before the conversion is tried, so a text that fails is not converted again each time
    // the caret moves.
    CrtEqnTextValue = Equation;
    TEqnGraph* Graph = EquationViewer->EqnGraph;
    // The viewer lets go of the old tree first, because the conversion below writes to
    // CrtEqnTreeValue and may free the tree the viewer still points to.
    Graph->SetEqnBinTree(nullptr);
    if (CellMLEqnASCIIToCellMLEqnBinTree(StdStr(Equation), CrtEqnTreeValue)) {
        Graph->SetEqnBinTree(CrtEqnTreeValue.get());
    } else {
        Graph->SetInvalid(true);
    }
    // Copying, saving and solving depend on whether there is a valid equation, which may just have
    // changed.
    UpdateActions();
}

// The colours are passed beside the options because they are stored as TColour, which may stand
// for a system colour; QColour turns them into what the viewer can paint with.
void TEditorFrame::ApplyEquationViewerOptions() {
    const TEqnGraphOptions& Options = GuiModule().EditorOptions.EqnGraph;
    EquationViewer->EqnGraph->SetOptions(Options, QColour(Options.BackgroundColor),
                                         QColour(Options.ForegroundColor));
}

void TEditorFrame::ForwardEquationViewerFormatting() { StepEquationViewerFormatting(true); }

void TEditorFrame::BackwardEquationViewerFormatting() { StepEquationViewerFormatting(false); }

void TEditorFrame::StepEquationViewerFormatting(bool Forward) {
    // Forward: (on, on), (off, on), (off, off), (on, off), and round again; backward the
    // reverse. The stored options change, so that the choice is kept.
    TEqnGraphOptions& Options = GuiModule().EditorOptions.EqnGraph;
    const bool Same = Options.UseUnderscoreForSub == Options.UseGreekSymbols;
    // The pairs above are (UseUnderscoreForSub, UseGreekSymbols), and each step flips one of them.
    // Forward from (on, on): Same is true and equals Forward, so the underscore goes off, giving
    // (off, on); now Same is false, so the Greek symbols go off next. Backward from (on, on), Same
    // differs from Forward and the Greek symbols go off first, giving (on, off).
    bool& Flipped = Same == Forward ? Options.UseUnderscoreForSub : Options.UseGreekSymbols;
    Flipped = !Flipped;
    ApplyEquationViewerOptions();
}

// The check runs on the document in the editor, but the model is read from the file on disk, so
// changes not yet saved do not appear among the equations.
void TEditorFrame::ShowEquationsViewer() {
    TSyntaxEdit* Document = ActiveDocument();
    if (!Document || !Document->IsValidCellMLFile() || !Document->IsValid(false))
        return;
    // The file as saved is shown: a new file has none yet.
    if (!QFileInfo(Document->FileName).isFile()) {
        GuiModule().Dialogs->Information(
            QStringLiteral("The file must be saved before its equations can be viewed."));
        return;
    }
    const std::string FileName = StdStr(Document->FileName);
    // The reader and the form both hold the address of this model, so it is declared before them
    // and outlives them. Execute must come before the form is made, so that the form finds the
    // model already read.
    TCellMLModel Model(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, false, &Model);
    Reader.Execute();
    TEquationsViewerForm Form(Window, &Model);
    Form.exec();
}

void TEditorFrame::SaveEquationPicture() {
    TEqnGraph* Graph = EquationViewer->EqnGraph;
    // There is nothing to save without a tree or with an invalid equation; the file dialog is not
    // even shown then.
    if (!Graph->EqnBinTree() || Graph->Invalid())
        return;
    const QString FileName = GuiModule().Dialogs->SaveFileName(
        QStringLiteral("equation.png"), QStringLiteral("png"),
        QStringLiteral("PNG picture (*.png)|*.png|SVG picture (*.svg)|*.svg"));
    if (FileName.isEmpty())
        return;
    // The name's ending decides the format, not the filter picked in the dialog. Case does not
    // matter, so "a.SVG" is accepted, while "a.jpg" or a name without an ending brings the warning
    // and writes nothing.
    const QString Suffix = QFileInfo(FileName).suffix().toLower();
    if (Suffix != QLatin1String("png") && Suffix != QLatin1String("svg"))
        GuiModule().Dialogs->Warning(
            QStringLiteral("The picture can only be saved as PNG (.png) or SVG (.svg)."));
    else if (QString Error; !Graph->SavePicture(FileName, &Error))
        GuiModule().Dialogs->Warning(
            QStringLiteral("The picture could not be saved: %1.").arg(Error));
}

// The common handler for changes of text, caret, modified state and page. Documents in the
// background are ignored, as the commands and the equation view concern only the one in front.
void TEditorFrame::SyntaxEditStatusChange(TSyntaxEdit* Document) {
    if (Document != ActiveDocument())
        return;
    // Sent for each change of status, not only when another document comes to the front, so
    // listeners should be quick and expect the same document many times.
    emit ActiveDocumentChanged(Document);
    // A key press changes the text and moves the caret: the equation is looked for once.
    EquationTimer->start();
    UpdateActions();
}

// Also runs when the last tab has been removed; there is no document then, and CloseFileAt does
// the resetting.
void TEditorFrame::PageChanged() {
    TSyntaxEdit* Document = ActiveDocument();
    if (!Document)
        return;
    if (!WindowCreating)
        Document->setFocus();
    SyntaxEditStatusChange(Document);
}

// Asks what to search for and passes it on to Find or Replace. The fields are read after exec()
// has returned, which works because the dialog is a local object that lives to the end of this
// method.
void TEditorFrame::ShowFindReplaceDialog(bool Replacing) {
    TSyntaxEdit* Document = ActiveDocument();
    if (!Document)
        return;
    TFindReplaceDialog Dialog(Window, Replacing, Document->ProposedSearchText());
    if (Dialog.exec() != QDialog::Accepted)
        return;
    const bool Down = Dialog.Down->isChecked();
    switch (Dialog.Command) {
    case TFindReplaceDialog::TCommand::Find:
        Find(Dialog.SearchVal->text(), Down, Dialog.MatchCase->isChecked(),
             Dialog.WholeWord->isChecked());
        break;
    case TFindReplaceDialog::TCommand::Replace:
    case TFindReplaceDialog::TCommand::ReplaceAll:
        Replace(Dialog.SearchVal->text(), Dialog.ReplaceVal->text(), Down,
                Dialog.MatchCase->isChecked(), Dialog.WholeWord->isChecked(),
                Dialog.Command == TFindReplaceDialog::TCommand::ReplaceAll);
        break;
    case TFindReplaceDialog::TCommand::None: break;
    }
}

// The search settings are stored in the document itself, which is why Search Again needs only to
// call SearchReplace, and why each tab has a search of its own.
void TEditorFrame::Find(const QString& Text, bool Down, bool MatchCase, bool WholeWord) {
    TSyntaxEdit* Document = ActiveDocument();
    if (!Document)
        return;
    Document->SearchText = Text;
    // Clears what an earlier Replace in this document may have left.
    Document->ReplaceText.clear();
    // The values are matched to the fields by position. The first is the opposite of Down, so
    // searching down gives false; the last three are off here, while Replace sets the fourth and
    // sixth and passes All as the fifth.
    Document->SearchReplaceOptions = {!Down, MatchCase, WholeWord, false, false, false};
    Document->SearchReplace();
    // Search Again is enabled only while there is a search text, and that may have just been set
    // for the first time.
    UpdateActions();
}

void TEditorFrame::Replace(const QString& Text, const QString& By, bool Down, bool MatchCase,
                           bool WholeWord, bool All) {
    TSyntaxEdit* Document = ActiveDocument();
    if (!Document)
        return;
    Document->SearchText = Text;
    Document->ReplaceText = By;
    Document->SearchReplaceOptions = {!Down, MatchCase, WholeWord, true, All, true};
    Document->SearchReplace();
    UpdateActions();
}

// Passes changed options to the documents already open and to the equation viewer; it has to be
// called after the stored options have been changed.
void TEditorFrame::ApplyEditorOptions() {
    for (int I = 0; I < DocumentCount(); ++I)
        Document(I)->SetOptions(GuiModule().EditorOptions);
    ApplyEquationViewerOptions();
}

// Works out from scratch which commands are enabled, so it can be called at any time and as often
// as needed. Nothing is remembered between calls: whatever changes something read here has to call
// it again.
void TEditorFrame::UpdateActions() {
    TSyntaxEdit* Document = ActiveDocument();
    // While the frame is not visible all its commands are disabled, so that their shortcuts do not
    // act on documents the user cannot see.
    const bool On = IsVisible();
    // Page is true only if there is a document, and Selection, HasLines and RunnableOrCheckable
    // each include it. That is what keeps the calls on Document below from using a null pointer,
    // so a new condition should start from one of these.
    const bool Page = On && Document;
    bool AnyModified = false;
    for (int I = 0; I < DocumentCount(); ++I)
        AnyModified = AnyModified || this->Document(I)->isModified();
    const bool Selection = Page && Document->hasSelectedText();
    const bool HasLines = Page && Document->length() > 0;
    const bool RunnableOrCheckable =
        Page && (Document->IsValidCellMLFile() || Document->IsValidZYMProj());
    for (QAction* Action :
         {ActionFileNew, ActionFileNewCellMLFile, ActionFileNewZYMProject, ActionFileOpen,
          ActionFileOpenDataFile, ActionViewResults, ActionFileExit, ActionToolsOptions,
          ActionToolsEditorOptions, ActionToolsEquationViewerOptions})
        Action->setEnabled(On);
    ActionFileSave->setEnabled(Page && Document->isModified());
    ActionFileSaveAs->setEnabled(Page);
    // Depends on all the tabs: it stays enabled when the current document is unmodified but
    // another one is not.
    ActionFileSaveAll->setEnabled(On && AnyModified);
    ActionFileClose->setEnabled(Page);
    ActionFileCloseAll->setEnabled(Page);
    ActionEditUndo->setEnabled(Page && Document->isUndoAvailable());
    ActionEditRedo->setEnabled(Page && Document->isRedoAvailable());
    ActionEditCut->setEnabled(Selection && !Document->isReadOnly());
    ActionEditCopy->setEnabled(Selection);
    ActionEditPaste->setEnabled(Page && !Document->isReadOnly());
    ActionEditDelete->setEnabled(Selection && !Document->isReadOnly());
    ActionEditSelectAll->setEnabled(HasLines);
    ActionEditFind->setEnabled(HasLines);
    ActionEditReplace->setEnabled(HasLines && !Document->isReadOnly());
    ActionEditSearchAgain->setEnabled(HasLines && !Document->SearchText.isEmpty());
    // A run can be started only when none is going on, so this also has to be refreshed when the
    // state of the run changes.
    ActionRunRun->setEnabled(RunnableOrCheckable &&
                             RunController().State() == TSimulationState::ssStopped);
    ActionToolsCheckValidity->setEnabled(RunnableOrCheckable);
    ActionToolsReformat->setEnabled(Page);
    for (QAction* Export : ActionsExportTo)
        Export->setEnabled(Page && Document->IsValidCellMLFile());
    ActionToolsEquationsViewer->setEnabled(Page && Document->IsValidCellMLFile());
    MsgsFrame->ActionClearMsgs->setEnabled(On && !CommonModule().Msgs().empty());
    TEqnGraph* Graph = EquationViewer->EqnGraph;
    // An equation that is missing, invalid, too large or in a hidden view cannot be copied, saved
    // or solved.
    const bool Drawn = On && EquationViewerView->isVisible() && Graph->EqnBinTree() &&
                       !Graph->Invalid() && !Graph->TooLarge();
    ActionUncategorisedCopyToClipboard->setEnabled(Drawn);
    ActionUncategorisedSaveEquationPicture->setEnabled(Drawn);
    ActionToolsEquationSolver->setEnabled(Drawn);
    // These two change the stored options rather than the picture, so they work with no equation
    // drawn.
    for (QAction* Action : {ActionUncategorisedForwardEquationViewerFormatting,
                            ActionUncategorisedBackwardEquationViewerFormatting})
        Action->setEnabled(On);
}
