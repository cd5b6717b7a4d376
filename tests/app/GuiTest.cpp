// The desktop program's road, offscreen: open, edit, save, check, run, export; the messages and
// their jump; the command line and the single instance.

#include "AboutForm.h"
#include "AppArgs.h"
#include "Application.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "ComputationFrame.h"
#include "EditFields.h"
#include "EditorFrame.h"
#include "EqnGraph.h"
#include "EquationViewerFrame.h"
#include "EquationsViewerForm.h"
#include "ExceptionReportForm.h"
#include "GuiModule.h"
#include "MachineMemory.h"
#include "MainForm.h"
#include "MsgsFrame.h"
#include "ResultsView.h"
#include "RunController.h"
#include "SingleCellParamsForm.h"
#include "SingleInstance.h"
#include "SyntaxEdit.h"

#include <Qsci/qscilexerxml.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <deque>
#include <functional>
#include <stdexcept>

namespace {

// Answers every box and dialog from a script, and records what was asked.
class TScriptedDialogs : public TDialogs {
  public:
    // Taken from the front, one for each call of Question. A test fills it before the action that
    // asks; an answer left unused would go to the next question of the same test.
    std::deque<TAnswer> Answers;
    // Names handed out one for each save dialog. When the queue is empty SaveFileName returns an
    // empty name, as a cancelled dialog does.
    std::deque<QString> SaveNames;
    // Stands in for the run parameters dialog: it may change the run in place, and its result says
    // confirmed (true) or cancelled (false). While it is unset, each run that asks is cancelled.
    std::function<bool(TRunParameters&)> Parameters;
    // Replace questions and the names proposed for saving land here too, the latter as "save as "
    // and the name. Open dialogs and the run parameters dialog leave no entry.
    QStringList Asked; // every question, information and warning, in order

    // A queue apart from Answers, so that a test can script the prompts of Replace All without
    // disturbing the yes and no questions.
    std::deque<TAnswer> ReplaceAnswers;
    TAnswer ReplaceQuestion(const QString& Text) override {
        Asked << Text;
        // With no answer left the replacing is cancelled, so a prompt too many changes no more
        // text and cannot loop.
        if (ReplaceAnswers.empty())
            return TAnswer::Cancel;
        const TAnswer Answer = ReplaceAnswers.front();
        ReplaceAnswers.pop_front();
        return Answer;
    }
    TAnswer Question(const QString& Text, bool WithCancel) override {
        Asked << Text;
        // An unscripted question gets the refusing answer: Cancel where the box offers it,
        // otherwise No. A question nobody expected therefore does not agree to overwrite or save
        // anything.
        if (Answers.empty())
            return WithCancel ? TAnswer::Cancel : TAnswer::No;
        const TAnswer Answer = Answers.front();
        Answers.pop_front();
        return Answer;
    }
    void Information(const QString& Text) override { Asked << Text; }
    void Warning(const QString& Text) override { Asked << Text; }
    // Records the proposed name before answering, so a test can check the proposal even when it
    // gives no name. The other two arguments, left unnamed here, are ignored.
    QString SaveFileName(const QString& Proposed, const QString&, const QString&) override {
        Asked << QStringLiteral("save as ") + Proposed;
        if (SaveNames.empty())
            return {};
        const QString Name = SaveNames.front();
        SaveNames.pop_front();
        return Name;
    }
    // The folder and filter of the latest open dialog. Each call overwrites them, so a test that
    // asks twice must look after each one.
    QString OpenFolder;
    QString OpenFilter;
    // Returns an empty list, so the command that asked opens nothing. The tests that trigger it
    // look at what the dialog would have shown, not at what a choice would do.
    QStringList OpenFileNames(const QString& Folder, const QString& Filter) override {
        OpenFolder = Folder;
        OpenFilter = Filter;
        return {};
    }
    // The run goes in by reference: what Parameters writes into it is what the caller then runs
    // with. Without a script the answer is false, and the run does not start.
    bool RunParameters(TRunParameters& Run) override {
        return Parameters ? Parameters(Run) : false;
    }
};

// A file that cannot be opened reads as empty, just like a file of no bytes. Callers that must
// tell the two apart check with QFile::exists.
QByteArray ReadAll(const QString& FileName) {
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The QVERIFY leaves only this helper when it fails: the calling test is marked as failed but goes
// on. The file is closed by QFile's destructor on return, so the bytes are on disk before the
// caller opens it.
void WriteAll(const QString& FileName, const QByteArray& Data) {
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Data);
}

// Counts the line ends a data file uses, not the text between them, so a line still being written
// does not count. The header is a line: points at 0, 1, 2, 3, 4 and 5 give 6 rows and a count of
// 7. A missing file gives 0.
int LineCount(const QString& FileName) { return static_cast<int>(ReadAll(FileName).count("\r\n")); }

// The messages of a file, as the messages view shows them.
QStringList MsgLines(const QString& FileName) {
    // Names are compared as whole strings, so a message filed under a relative name is not found
    // under the absolute one. The order of the list is kept: the first entry is the oldest, the
    // last the newest.
    QStringList Lines;
    for (const TMessage& Message : CommonModule().Msgs())
        if (QStr(Message.FileName) == FileName)
            Lines << QStr(Message.Line);
    return Lines;
}

// The folder is fixed at compile time by joining the macro with the literal. It ends in a slash,
// so CopyModel can append a file name directly.
const QString RealModels = QStringLiteral(ZYM_SHARED_MODELS "/real/");

// A small valid CellML model.
const QByteArray SmallModel =
    "<?xml version=\"1.0\"?>\n<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\">\n"
    " <component name=\"c\">\n  <variable name=\"x\" units=\"dimensionless\"/>\n"
    " </component>\n</model>\n";

// A small model in the text notation that runs: one state variable decaying.
const QByteArray DecayModel = "def model decay as\n"
                              "   def unit ms from\n"
                              "      unit second {pref: milli};\n"
                              "   enddef;\n"
                              "   def comp c as\n"
                              "      var t: ms;\n"
                              "      var V: dimensionless {init: 1};\n"
                              "      ode(V, t) = -V/1{ms};\n"
                              "   enddef;\n"
                              "enddef;\n";

// A widget whose own events fail, as a faulty handler would.
class TFailingWidget : public QWidget {
  public:
    // Chooses between the two kinds of exception: a std::exception with a text of its own, or a
    // plain int that carries none.
    bool ThrowStd = true;

  protected:
    // Only QEvent::User throws. The events a widget gets while it is created, shown and destroyed
    // go to QWidget as usual, so the failure comes exactly when the test sends its event.
    bool event(QEvent* Event) override {
        if (Event->type() != QEvent::User)
            return QWidget::event(Event);
        if (ThrowStd)
            throw std::runtime_error("the handler failed on purpose");
        // An int is not derived from std::exception, so a handler that catches only that class
        // would let it through.
        throw 42;
    }
};

// The first top-level widget of that class that is shown, or none.
template <typename TForm> TForm* ShownForm() {
    // Hidden widgets of the class are passed over, so a form that was closed but not yet deleted
    // does not count. Callers look from a timer, since the form they want is on show while the
    // command that opened it has not returned yet.
    for (QWidget* Widget : QApplication::topLevelWidgets())
        if (auto* Form = qobject_cast<TForm*>(Widget); Form && Form->isVisible())
            return Form;
    return nullptr;
}

// The published models stand beside the project; a clone without them skips what needs them.
#define SKIP_WITHOUT_SHARED_MODELS()                                                               \
    do {                                                                                           \
        if (!QFileInfo(RealModels).isDir())                                                        \
            QSKIP("the shared models (real/ and suite/) are absent: skipped");                     \
    } while (false)

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase once, init and
// cleanup around each test and each row of a _data table. The folder, CommonModule() and
// GuiModule() are shared by the tests. Init renews the messages, dialogs, remembered files, window
// and data files and nothing else, so a test sets the computation options it depends on itself.
class TGuiTest : public QObject {
    Q_OBJECT

    QTemporaryDir Folder;
    // The folder inside Folder where the runs write their data files. It is known once
    // initTestCase has built the path and pointed the desktop setting at it.
    QString Desktop;
    // Not owned: GuiModule().Dialogs owns the object and init replaces it before the next test. It
    // is kept as a bare pointer so that tests reach the script and the record, which TDialogs does
    // not offer.
    TScriptedDialogs* Dialogs = nullptr;
    // Built anew by init for each test and destroyed by cleanup. ReopenedAtTheNextStart also
    // replaces it in the middle of a test, so a pointer into the window must not be kept across
    // that.
    std::unique_ptr<TMainForm> MainForm;

    // Looked up at each call rather than stored, so it follows MainForm when a test restarts the
    // window.
    TEditorFrame* Editor() { return MainForm->EditorFrame; }

    // A copy of a published model in the test folder.
    QString CopyModel(const QString& Model, const QString& As) {
        const QString Target = Folder.filePath(As);
        // QFile::copy does not overwrite: without the removal, a copy left by an earlier test,
        // perhaps edited since, would be taken for the published model.
        QFile::remove(Target);
        QFile::copy(RealModels + Model, Target);
        // A copy takes over the permissions of its source. The published models may be read-only,
        // and the tests must be able to save over the copy.
        QFile::setPermissions(Target, QFile::ReadOwner | QFile::WriteOwner);
        return Target;
    }

    // Bare names, without the folder, in QDir's default order by name, so indexes into the list
    // are stable. The temporary file of a run in progress ends in .zym-run and is not among them.
    QStringList DataFiles() {
        return QDir(Desktop).entryList({QStringLiteral("*.xls")}, QDir::Files);
    }

    // The first button of a mode's file tool bar.
    QToolButton* FirstButton(TContentsFrame* Frame) {
        // The bar is found by its object name, the frame's own followed by a fixed ending. If
        // either changes, the result is null rather than another bar. A bar that is found must
        // hold at least one action, since constFirst needs one.
        auto* Bar = MainForm->findChild<QToolBar*>(Frame->objectName() +
                                                   QStringLiteral(".ControlBarFileMenuToolBar"));
        return Bar ? qobject_cast<QToolButton*>(Bar->widgetForAction(Bar->actions().constFirst()))
                   : nullptr;
    }

    // The menu of that title that the mode on shows.
    QMenu* ShownMenu(const QString& Title) {
        // More than one menu may carry the same title, one for each mode, so visibility decides
        // which is meant. The title is compared with its mnemonic, as in "&File". The result is
        // null when no visible menu matches.
        for (QAction* Action : MainForm->menuBar()->actions())
            if (Action->isVisible() && Action->text() == Title)
                return Action->menu();
        return nullptr;
    }

    // Turns the confirmation on, since only then does a run ask for its parameters and reach the
    // script. The values are captured by copy: the script is called long after this method has
    // returned.
    void RunParameters(double Duration, double Output) {
        GuiModule().ComputationOptions.General.AskForConfirmation = true;
        Dialogs->Parameters = [Duration, Output](TRunParameters& Run) {
            Run.Duration = Duration;
            Run.Output = Output;
            // Fixed, as is the integrator, because both are part of a data file's name: a duration
            // of 5 and an output of 1 give 4thOrderRungeKutta_5_1_0.01_ and then the model's name.
            Run.TimeStep = 0.01;
            Run.Integrator = TIntegratorKind::RungeKutta4;
            return true;
        };
    }

  private slots:
    // Gives the test process a desktop, a settings folder and a runtime folder of its own before
    // anything reads them. The programs started later inherit the same environment. When a check
    // fails here, Qt Test skips the test functions.
    void initTestCase() {
        SetZymControlWord();
        // Everything below is placed inside this folder, so nothing can go on without it.
        QVERIFY(Folder.isValid());
        // The data files go to this desktop, the settings stay in the test folder.
        Desktop = Folder.filePath(QStringLiteral("Desktop"));
        // The folders must exist first: opening a file for writing does not create the folders
        // above it.
        QDir().mkpath(Desktop);
        QDir().mkpath(Folder.filePath(QStringLiteral("config")));
        QDir().mkpath(Folder.filePath(QStringLiteral("runtime")));
        // On Linux, Qt finds the desktop folder in this file of the configuration folder. Written
        // here, it sends the data files to the test's desktop and not to the user's.
        WriteAll(Folder.filePath(QStringLiteral("config/user-dirs.dirs")),
                 "XDG_DESKTOP_DIR=\"" + Desktop.toUtf8() + "\"\n");
        // Set for the whole process, so the programs started through QProcess read the same
        // settings as this window unless a test gives them another environment.
        qputenv("XDG_CONFIG_HOME", Folder.filePath(QStringLiteral("config")).toUtf8());
        // The runtime folder is what makes a session here: RunWithoutAnyDisplay gives its program
        // another one so that it finds no instance to hand over to, and
        // SecondInstanceHandsOverItsFiles shares this one.
        qputenv("XDG_RUNTIME_DIR", Folder.filePath(QStringLiteral("runtime")).toUtf8());
        // Acts on QSettings objects created afterwards, so it must come before the first of them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           Folder.filePath(QStringLiteral("config")));
        // The two names make up the path of the settings, ZYM/ZYM.conf below the configuration
        // folder. RunWithoutAnyDisplay writes its own file under that same path.
        QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
        QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
        // The programs this test starts never look for a newer version on the network.
        QSettings().setValue(QStringLiteral("Options/Internet/CheckForNewerVersionAtStartup"),
                             false);
    }

    // The order matters: messages and remembered files are cleared and the scripted dialogs are in
    // place before the window is built, because a new window reopens the files remembered in the
    // settings and must find none.
    void init() {
        CommonModule().ClearMsgs();
        auto Scripted = std::make_unique<TScriptedDialogs>();
        // Taken before the move, which leaves Scripted empty.
        Dialogs = Scripted.get();
        GuiModule().Dialogs = std::move(Scripted);
        // Every test starts with no file to reopen and no recently used file.
        QSettings().remove(QStringLiteral("Files"));
        // The window of the test before was destroyed by cleanup, so this one starts without
        // pages.
        MainForm = std::make_unique<TMainForm>();
        MainForm->show();
        // Waits until the window is really on show, since the tests below look at visibility and
        // send keys and clicks.
        QVERIFY(QTest::qWaitForWindowExposed(MainForm.get()));
        // Data files of the test before are removed, so that DataFiles() lists the runs of this
        // test and a run's name is not numbered because of an older file.
        for (const QString& Name : DataFiles())
            QFile::remove(QDir(Desktop).filePath(Name));
    }

    void cleanup() {
        // Nothing is asked when closing: every document is left unmodified.
        for (int I = 0; I < Editor()->DocumentCount(); ++I)
            Editor()->Document(I)->setModified(false);
        // Closed first, then destroyed, so the window goes through its normal closing. The
        // scripted dialogs are still in place at that moment; init replaces them before the next
        // test.
        MainForm->close();
        MainForm.reset();
    }

    // A picture renamed as a model or a text is never opened as text: no page, the file's
    // message names the byte, and the file stays as it was.
    void AFileThatIsNoTextIsNotOpened() {
        // The length is given because the data holds zero bytes, at which a plain string would
        // end: 8 bytes of signature, 4 of length and the 4 letters IHDR make 16. In UTF-8 a
        // character cannot begin with 0x89, hence the offset 0 in the message.
        const QByteArray Png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
        for (const QString& Name :
             {QStringLiteral("picture.cellml"), QStringLiteral("picture.txt")}) {
            const QString File = Folder.filePath(Name);
            QFile Out(File);
            QVERIFY(Out.open(QIODevice::WriteOnly));
            Out.write(Png);
            // Closed here so that the bytes are on disk before the editor reads the file.
            Out.close();
            // Compared with the count after the attempt, so the check does not depend on how many
            // pages are open.
            const int Before = Editor()->DocumentCount();
            QVERIFY(!Editor()->OpenFile(File, false));
            QCOMPARE(Editor()->DocumentCount(), Before);
            const QStringList Lines = MsgLines(File);
            // Checked before last() below, which must not be called on an empty list.
            QVERIFY(!Lines.isEmpty());
            QCOMPARE(Lines.last(),
                     QStringLiteral("[Error] ") + File +
                         QStringLiteral(
                             ": is not UTF-8 text and therefore cannot be opened (the byte 0x89 "
                             "at offset 0)"));
            QCOMPARE(ReadAll(File), Png);
        }
    }

    // One document goes through the whole road, and each part builds on the one before: the
    // refused save must leave the file alone, the accepted one writes the file that is then
    // checked, run and exported.
    void OpenEditSaveRunExport() {
        SKIP_WITHOUT_SHARED_MODELS();
        // The copy is called beeler because that name comes back below in the data file, in the C
        // files and in the Java class.
        const QString File = CopyModel(QStringLiteral("beeler_reuter_model_1977.cellml"),
                                       QStringLiteral("beeler.cellml"));
        // Kept for two things: to show that the refused save wrote nothing, and to count the RDF
        // blocks and ids that a good save must bring back.
        const QByteArray Original = ReadAll(File);

        // Open: the text notation, no message, the caption names the file.
        QVERIFY(Editor()->OpenFile(File, false));
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        QVERIFY(Document);
        QVERIFY(Document->IsValidCellMLFile());
        QVERIFY(
            Document->text().startsWith(QStringLiteral("def model beeler_reuter_model_1977 as")));
        // The XML lexer belongs to pages that show raw XML. For a page in the text notation the
        // cast gives null, whether it has another lexer or none.
        QVERIFY(qobject_cast<QsciLexerXML*>(Document->lexer()) == nullptr);
        QCOMPARE(MsgLines(File), QStringList());
        QVERIFY(MainForm->windowTitle().startsWith(TGuiModule::Title() +
                                                   QStringLiteral(" [Editorial Mode] - ")));
        QVERIFY(MainForm->windowTitle().endsWith(QStringLiteral("beeler.cellml")));
        QVERIFY(!Document->isModified());

        // A syntax error: nothing is written, the message is selected and its line marked.
        const int Line = 20;
        Document->insertAt(QStringLiteral("@"), Line - 1, 0);
        QVERIFY(Document->isModified());
        QVERIFY(MainForm->windowTitle().endsWith(QStringLiteral(" (Modified)")));
        Editor()->ActionFileSave->trigger();
        QCOMPARE(ReadAll(File), Original);
        QVERIFY(Document->isModified());
        // An index into Msgs(), negative when nothing is selected, so it is checked before it is
        // used.
        const int Selected = CommonModule().SelectedMsg();
        QVERIFY(Selected >= 0);
        const TMessage& Message = CommonModule().Msgs()[Selected];
        QCOMPARE(QStr(Message.FileName), File);
        QCOMPARE(Message.Kind, TMsgKind::Error);
        QCOMPARE(Message.LineNb, Line);
        QCOMPARE(Document->ErrorLine, Line);
        QCOMPARE(Document->CaretLine(), Line);
        // The list shows the messages row for row, so the index of a message is also its row.
        QCOMPARE(Editor()->MsgsFrame->Msgs->currentRow(), Selected);
        QVERIFY(Editor()->MsgsView->isVisible());

        // Fixed and saved: the file is CellML again, readable and valid.
        Document->setSelection(Line - 1, 0, Line - 1, 1);
        Document->removeSelectedText();
        // The edit alone takes the mark away; the file has not been saved again yet.
        QCOMPARE(Document->ErrorLine, -1);
        Editor()->ActionFileSave->trigger();
        QVERIFY(!Document->isModified());
        QCOMPARE(MsgLines(File), QStringList());
        // The file has been written anew from the text, so it differs from the original even
        // though the model is the same.
        const QByteArray Saved = ReadAll(File);
        QVERIFY(Saved != Original);
        QVERIFY(Saved.contains("<model"));
        // What the text does not show is back: every RDF block and every id.
        QCOMPARE(Saved.count("<rdf:RDF "), Original.count("<rdf:RDF "));
        QCOMPARE(Saved.count("cmeta:id=\""), Original.count("cmeta:id=\""));
        QVERIFY(Saved.contains("cmeta:id=\"membrane_voltage\">\n"));
        {
            // Declared before Reader, which is given its address. Locals are destroyed in reverse
            // order, so the model outlives the reader that fills it.
            TCellMLModel Model(StdStr(File));
            TCellMLFileToCellMLAPIEngine Reader(StdStr(File), true, &Model);
            Reader.Execute();
            QVERIFY(!Reader.ErrorFound);
            QVERIFY(Model.IsValid());
        }

        // Check Validity says so in a box.
        Editor()->ActionToolsCheckValidity->trigger();
        QCOMPARE(Dialogs->Asked.last(), QStringLiteral("The CellML file is valid"));

        // Run with the dialog's parameters: computational mode while it runs, a data file.
        RunParameters(5, 1);
        int ModeDuringRun = -1;
        // The trigger below does not return until the run is over. The timer fires in the
        // meantime, from the events handled during the run, so it sees the mode in mid-run. A
        // value still at -1 would mean that it never fired.
        QTimer::singleShot(0, MainForm.get(), [&] { ModeDuringRun = MainForm->Mode(); });
        Editor()->ActionRunRun->trigger();
        QCOMPARE(ModeDuringRun, int(TMainForm::ComputationalMode));
        // The results stay on show until Exit.
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        QCOMPARE(RunController().State(), TSimulationState::ssStopped);
        // In the computational mode this action leads back to the editor; it does not close the
        // program.
        MainForm->ComputationFrame->ActionFileExit->trigger();
        QCOMPARE(MainForm->Mode(), TMainForm::EditorialMode);
        const QStringList Data = DataFiles();
        // The name is made of the integrator, the duration, the output interval, the time step and
        // the model's file name without its extension.
        QCOMPARE(Data, QStringList{QStringLiteral("4thOrderRungeKutta_5_1_0.01_beeler.xls")});
        // A duration of 5 with a point every 1 gives the points 0 to 5, six rows below one header
        // line.
        QCOMPARE(LineCount(QDir(Desktop).filePath(Data[0])), 1 + 6);
        QVERIFY(Editor()->ActionRunRun->isEnabled());

        // Export to C: both files; the second time one question names both.
        const QString CFile = Folder.filePath(QStringLiteral("beeler.c"));
        // One name is given, for the .c file; the header is written beside it under the same base
        // name.
        Dialogs->SaveNames = {CFile};
        Editor()->ActionsExportTo[0]->trigger();
        QVERIFY(ReadAll(CFile).contains("void compute"));
        QVERIFY(QFile::exists(Folder.filePath(QStringLiteral("beeler.h"))));
        // The name is typed without an extension this time, and the question that follows still
        // speaks of beeler.c and beeler.h. Answering No leaves both files as they are.
        Dialogs->SaveNames = {Folder.filePath(QStringLiteral("beeler"))};
        Dialogs->Answers = {TAnswer::No};
        Editor()->ActionsExportTo[0]->trigger();
        QVERIFY(Dialogs->Asked.last().startsWith(QStringLiteral("The files ")));
        QVERIFY(Dialogs->Asked.last().contains(QStringLiteral("beeler.c and ")));
        QVERIFY(Dialogs->Asked.last().endsWith(
            QStringLiteral("beeler.h already exist. Do you want to overwrite them?")));

        // Java: the class takes the file's name, so the file proposed, written and asked about
        // starts with a capital, whatever the name typed.
        const QString JavaFile = Folder.filePath(QStringLiteral("Beeler.java"));
        Dialogs->SaveNames = {Folder.filePath(QStringLiteral("beeler.java"))};
        Editor()->ActionsExportTo[static_cast<int>(TExportLanguage::Java)]->trigger();
        // The last thing asked is the save dialog itself: no question about overwriting followed,
        // because Beeler.java did not exist yet.
        QCOMPARE(Dialogs->Asked.last(), QStringLiteral("save as ") + JavaFile);
        QVERIFY(ReadAll(JavaFile).contains("class Beeler"));
        // Relies on a file system that tells capitals from small letters; elsewhere this name
        // would find Beeler.java.
        QVERIFY(!QFile::exists(Folder.filePath(QStringLiteral("beeler.java"))));
        Dialogs->SaveNames = {Folder.filePath(QStringLiteral("beeler.java"))};
        // The name typed begins with a small letter again, yet the question must be about
        // Beeler.java, the file that would really be overwritten.
        Dialogs->Answers = {TAnswer::No};
        Editor()->ActionsExportTo[static_cast<int>(TExportLanguage::Java)]->trigger();
        QVERIFY(Dialogs->Asked.last().endsWith(
            QStringLiteral("Beeler.java already exists. Do you want to overwrite it?")));
    }

    // The run computes on a worker: the window handles its events meanwhile, hears of the run
    // on its own thread, in order, and gets the run's warning in its messages list.
    void RunComputesWhileTheWindowGoesOn() {
        const QString File = Folder.filePath(QStringLiteral("growth.txt"));
        // V = 1/(1 - t): infinite at t = 1 ms, not a number after.
        WriteAll(File, QByteArray(DecayModel).replace("-V/1{ms}", "V*V/1{ms}"));
        QVERIFY(Editor()->OpenFile(File, false));
        // 1e5 with a point every 0.01 asks for some ten million points, far more than are computed
        // in the 300 ms before the timer below stops the run.
        RunParameters(1e5, 0.01);
        QStringList Heard;
        // The test function runs on the window's thread, so this is the thread on which every
        // signal must arrive.
        QThread* const WindowThread = QThread::currentThread();
        bool AllOnTheWindowThread = true;
        TRunController& Controller = RunController();
        // Notes the event and the thread it came on. Once one event has arrived on another thread
        // the flag stays false, whatever comes after.
        const auto Hear = [&](const QString& What) {
            Heard << What;
            AllOnTheWindowThread = AllOnTheWindowThread && QThread::currentThread() == WindowThread;
        };
        QStringList EndMessages;
        // The connections are kept so that they can be undone below. The lambdas refer to locals
        // of this test, while the controller and the test object live on: a later run would call
        // them with references to variables that are gone.
        const QList<QMetaObject::Connection> Connections = {
            connect(&Controller, &TRunController::Started, this,
                    [&] { Hear(QStringLiteral("started")); }),
            connect(&Controller, &TRunController::Progress, this,
                    [&] {
                        // A run of progress signals in a row is noted once, so the list has a
                        // fixed length however many points arrive. Calling last() relies on
                        // "started" being in the list already.
                        if (Heard.last() != QStringLiteral("progress"))
                            Hear(QStringLiteral("progress"));
                    }),
            connect(&Controller, &TRunController::Ended, this,
                    [&](TSimulationRun::TResult, const QStringList& Messages) {
                        Hear(QStringLiteral("ended"));
                        EndMessages = Messages;
                    }),
            connect(&Controller, &TRunController::RunEnded, this,
                    [&] { Hear(QStringLiteral("run ended")); }),
        };
        // A timer of the window fires while the run is computing, and stops it.
        TSimulationState StateSeen = TSimulationState::ssStopped;
        size_t RowsSeen = 0;
        // Reads the state and the rows while the run is on, then stops it. Without the stop the
        // run would go on through its ten million points and RunFile below would not return for a
        // long time.
        QTimer::singleShot(300, MainForm.get(), [&] {
            StateSeen = Controller.State();
            RowsSeen = MainForm->ComputationFrame->Results->Runs().back().Results->Rows();
            MainForm->ComputationFrame->ActionRunStop->trigger();
        });
        // Returns once the run has ended, having handled the window's events meanwhile. It is true
        // for a run that was stopped: it did start.
        QVERIFY(Editor()->RunFile(File));
        for (const QMetaObject::Connection& Connection : Connections)
            disconnect(Connection);
        QCOMPARE(StateSeen, TSimulationState::ssRunning);
        // More than one row has reached the window before the end, so the results arrive during
        // the run and not in one piece after it.
        QVERIFY(RowsSeen > 1);
        QVERIFY(AllOnTheWindowThread);
        QCOMPARE(Heard, QStringList({QStringLiteral("started"), QStringLiteral("progress"),
                                     QStringLiteral("ended"), QStringLiteral("run ended")}));
        QCOMPARE(Controller.LastRunResult, TSimulationRun::TResult::Stopped);
        // From t = 1 on every point is affected, but the run warns once and not for each row.
        QCOMPARE(EndMessages.size(), 1);
        QVERIFY2(
            EndMessages[0].contains(QStringLiteral("the state variable V of component c became")),
            qPrintable(EndMessages[0]));
        QListWidget* List = Editor()->MsgsFrame->Msgs;
        QVERIFY(List->count() > 0 &&
                List->item(List->count() - 1)->text().contains(QStringLiteral("became")));
        // The rows the window holds are those of the data file.
        QCOMPARE(MainForm->ComputationFrame->Results->Runs().back().Results->Rows(),
                 size_t(LineCount(Controller.LastDataFile) - 1));
    }

    // The timers do the work while the trigger at the end waits for the run: pause as soon as
    // events are handled, look again 200 ms later, stop. The checks after the trigger then compare
    // the finished file with what was counted during the pause.
    void RunThatIsPausedThenStopped() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File = CopyModel(QStringLiteral("beeler_reuter_model_1977.cellml"),
                                       QStringLiteral("paused.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        // 100000 with a point every 1 is long enough for the run to be still going when the pause
        // comes.
        RunParameters(100000, 1);
        QString DataFile;
        int LinesWhenPaused = -1;
        // Pause after the first output point, look again a while later, then stop.
        QTimer::singleShot(0, MainForm.get(), [&] {
            // A failing check inside a lambda leaves the lambda and not the test. The failure is
            // recorded, but the steps after it in the lambda are not taken.
            QVERIFY(MainForm->ComputationFrame->ActionRunPause->isEnabled());
            MainForm->ComputationFrame->ActionRunPause->trigger();
            // While the run goes on, its lines go to a temporary file beside the data file.
            DataFile = QDir(Desktop).filePath(
                QDir(Desktop)
                    .entryList({QStringLiteral(".*.zym-run")}, QDir::Files | QDir::Hidden)
                    .value(0));
            // If no temporary file was found, DataFile is the desktop folder itself, which reads
            // as empty: the count is 0 and the check after the run fails.
            LinesWhenPaused = LineCount(DataFile);
            QCOMPARE(MainForm->ComputationFrame->Results->RunProgress->text(),
                     QStringLiteral("Paused"));
            // The same action starts a run and resumes a paused one; its text tells which it will
            // do.
            QCOMPARE(MainForm->ComputationFrame->ActionRunRun->text(), QStringLiteral("Resume"));
            // Captures by reference although the outer lambda has ended when this one fires. The
            // variables belong to the test function, which is still waiting inside the trigger
            // below.
            QTimer::singleShot(200, MainForm.get(), [&] {
                // A paused run writes nothing more, so 200 ms later the file has as many lines as
                // before.
                QCOMPARE(LineCount(DataFile), LinesWhenPaused);
                MainForm->ComputationFrame->ActionRunStop->trigger();
            });
        });
        Editor()->ActionRunRun->trigger();
        // The header and at least one point, so the pause came after the run had begun to write.
        QVERIFY(LinesWhenPaused >= 2);
        // The run over, the data file holds what was written, and says it stopped, not paused.
        QCOMPARE(DataFiles().size(), 1);
        // The variable now names the final data file. The temporary one was looked up while the
        // run was on.
        DataFile = QDir(Desktop).filePath(DataFiles().value(0));
        QCOMPARE(LineCount(DataFile), LinesWhenPaused);
        QVERIFY2(MainForm->ComputationFrame->Results->RunProgress->text().startsWith(
                     QStringLiteral("Stopped")),
                 qPrintable(MainForm->ComputationFrame->Results->RunProgress->text()));
        // A stopped run's results stay on show, as a finished one's do.
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        QCOMPARE(RunController().State(), TSimulationState::ssStopped);
        // The header is a line of the file but not a row of the results, hence one less.
        QCOMPARE(MainForm->ComputationFrame->Results->Runs().back().Results->Rows(),
                 size_t(LinesWhenPaused - 1));
    }

    // What was confirmed for a model comes back for its next run, and only for it; the columns
    // chosen are all the run keeps; a second run of the same parameters has its own data file.
    void RunParametersComeBackPerModel() {
        // Both files get the same text, so whatever differs between their offers below comes from
        // the file and not from its contents.
        const QString File = Folder.filePath(QStringLiteral("remembered.txt"));
        const QString Other = Folder.filePath(QStringLiteral("never_run.txt"));
        WriteAll(File, DecayModel);
        WriteAll(Other, DecayModel);
        QVERIFY(Editor()->OpenFile(File, false));
        GuiModule().ComputationOptions.General.AskForConfirmation = true;
        // The duration of the options, offered for a model that has nothing remembered. It is
        // unlike the 3 confirmed below, so the two sources cannot be mistaken for each other.
        GuiModule().ComputationOptions.General.SetDuration(7);
        QList<TRunParameters> Offered;
        // Notes what is offered before anything is changed. The first call confirms other values;
        // later calls confirm what they were given, so the second offer shows what was remembered.
        Dialogs->Parameters = [&](TRunParameters& Run) {
            Offered << Run;
            if (Offered.size() == 1) {
                Run.Duration = 3;
                Run.Output = 0.5;
                Run.Integrator = TIntegratorKind::RungeKutta4;
                Run.Columns = "c.V";
            }
            return true;
        };
        // Goes to the controller directly. Each call returns when its run is over, so the second
        // offer is made after the first choice was confirmed and run.
        QVERIFY(RunController().RunFile(File));
        QVERIFY(RunController().RunFile(File));
        QCOMPARE(Offered.size(), 2);
        // The first offer is the options' 7, the second the 3 that was confirmed in between.
        QCOMPARE(Offered[0].Duration, 7.0);
        QCOMPARE(Offered[1].Duration, 3.0);
        QCOMPARE(Offered[1].Output, 0.5);
        QCOMPARE(Offered[1].Integrator, TIntegratorKind::RungeKutta4);
        QCOMPARE(Offered[1].Columns, std::string("c.V"));

        // Two runs, two data files, each run showing its own.
        const std::vector<TResultsView::TRun>& Runs = MainForm->ComputationFrame->Results->Runs();
        // Both runs have the same integrator, duration, output and step, and so the same name. The
        // second gets _2 at its end instead of overwriting the first.
        QCOMPARE(DataFiles(),
                 QStringList({QStringLiteral("4thOrderRungeKutta_3_0.5_0.01_remembered.xls"),
                              QStringLiteral("4thOrderRungeKutta_3_0.5_0.01_remembered_2.xls")}));
        QCOMPARE(Runs.size(), size_t(2));
        QCOMPARE(QFileInfo(QStr(Runs[0].Results->DataFile)).fileName(), DataFiles()[0]);
        QCOMPARE(QFileInfo(QStr(Runs[1].Results->DataFile)).fileName(), DataFiles()[1]);
        // The run kept t and V only, and the Variables view offers no more.
        QCOMPARE(Runs[1].Results->Columns().size(), size_t(2));
        // A column is headed by its component, an underscore, its variable and the unit in
        // brackets; the time has no component. Tabs separate the columns.
        QVERIFY(ReadAll(QDir(Desktop).filePath(DataFiles()[1]))
                    .startsWith("t (ms)\tc_V (dimensionless)\r\n"));

        // This file has not been run, so it is offered the options' duration and no choice of
        // columns, although its text is that of the model run twice.
        QVERIFY(RunController().RunFile(Other));
        QCOMPARE(Offered.size(), 3);
        QCOMPARE(Offered[2].Duration, 7.0);
        QCOMPARE(Offered[2].Columns, std::string());
    }

    // Closing the window in mid-run ends the run and gives the editor back; the window itself
    // stays. What another instance handed over during the run waits until the run is done.
    void ClosingTheWindowDuringARunLeavesTheComputationalMode() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File = CopyModel(QStringLiteral("beeler_reuter_model_1977.cellml"),
                                       QStringLiteral("closed.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        RunParameters(100000, 1);
        // A later instance's files, handed over during the run, open once it is over.
        const QString Later =
            CopyModel(QStringLiteral("noble_model_1962.cellml"), QStringLiteral("later.cellml"));
        // The files arrive first and the close follows, both while the trigger below is waiting
        // for the run.
        QTimer::singleShot(0, MainForm.get(), [&] {
            MainForm->CommandLineReceived(JoinAppArgs({QStringLiteral("/OPEN"), Later}));
            MainForm->close();
        });
        Editor()->ActionRunRun->trigger();
        QCOMPARE(MainForm->Mode(), TMainForm::EditorialMode);
        QVERIFY(MainForm->isVisible());
        QVERIFY(MainForm->windowTitle().contains(QStringLiteral(" [Editorial Mode]")));
        // When the trigger returns, the file is not open yet: PageOf gives -1 for a file without a
        // page. It opens from the events that QTRY_VERIFY lets through afterwards.
        QCOMPARE(Editor()->PageOf(Later), -1);
        QTRY_VERIFY(Editor()->PageOf(Later) >= 0);
    }

    // A run whose dialog is cancelled leaves no trace: no data file, and the window does not
    // change its mode.
    void CancelledParametersRunNothing() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File = CopyModel(QStringLiteral("beeler_reuter_model_1977.cellml"),
                                       QStringLiteral("cancelled.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        GuiModule().ComputationOptions.General.AskForConfirmation = true;
        Dialogs->Parameters = [](TRunParameters&) { return false; };
        Editor()->ActionRunRun->trigger();
        QCOMPARE(DataFiles(), QStringList());
        QCOMPARE(MainForm->Mode(), TMainForm::EditorialMode);
    }

    // The form is driven without exec(): done(Accepted) is called as the OK button would, and a
    // form still visible afterwards has refused its values. Later parts rely on the values that
    // earlier ones left in the fields.
    void ParametersDialog() {
        // Neither value is left at the form's own choice: 500 and the second-order method must be
        // found in the fields, which shows that the form starts from what it is given.
        TRunParameters Defaults;
        Defaults.Duration = 500;
        Defaults.Integrator = TIntegratorKind::RungeKutta2;
        TSingleCellParamsForm Form(MainForm.get(), Defaults);
        QCOMPARE(Form.DurationVal->text(), QStringLiteral("500"));
        QCOMPARE(Form.IntegratorVal->count(), 4);
        QCOMPARE(Form.IntegratorVal->currentText(), QStringLiteral("2nd-order Runge-Kutta"));
        // The form opens with a fixed-step integrator, so the fields for CVODE begin disabled,
        // before any change of the choice.
        QVERIFY(!Form.RelativeToleranceVal->isEnabled());
        // The time step for the fixed-step integrators; tolerances and largest step for CVODE.
        for (const TIntegratorKind Integrator :
             {TIntegratorKind::ForwardEuler, TIntegratorKind::RungeKutta2,
              TIntegratorKind::RungeKutta4, TIntegratorKind::CVODE,
              TIntegratorKind::ForwardEuler}) {
            // The place of an integrator in the list is its number. Forward Euler stands in the
            // list of cases twice, first and after CVODE, so that the way back from the tolerances
            // to the time step is tried as well.
            Form.IntegratorVal->setCurrentIndex(IntegratorNumber(Integrator));
            const bool Adaptive = Integrator == TIntegratorKind::CVODE;
            QCOMPARE(Form.TimeStepVal->isEnabled(), !Adaptive);
            for (QLineEdit* Field :
                 {Form.RelativeToleranceVal, Form.AbsoluteToleranceVal, Form.MaximumStepVal})
                QCOMPARE(Field->isEnabled(), Adaptive);
        }
        Form.IntegratorVal->setCurrentIndex(IntegratorNumber(TIntegratorKind::CVODE));
        QVERIFY(Form.RelativeToleranceVal->isEnabled());
        // Written as the Options dialog and the hint of the field write it.
        QCOMPARE(Form.RelativeToleranceVal->text(), QStringLiteral("1e-7"));
        QCOMPARE(Form.MaximumStepVal->text(), QStringLiteral("0"));

        // A field without a strictly positive number keeps the dialog open, on that field.
        Form.show();
        Form.OutputVal->setText(QStringLiteral("0"));
        // The refusal shows a message and leaves the form open, so the visibility tells the
        // outcome.
        Form.done(QDialog::Accepted);
        QVERIFY(Form.isVisible());
        QCOMPARE(
            Dialogs->Asked.last(),
            QStringLiteral(
                "Please enter a valid value for 'Output': a number greater than 0, such as 0.5."));
        // So do values giving a run that would never end in practice, on the field to change.
        const struct {
            // The values are texts, as a user would type them. Each of them is a valid number by
            // itself; it is their combination that asks for too much.
            const char* Duration;
            const char* Output;
            const char* TimeStep;
            TIntegratorKind Integrator;
            QLineEdit* Field;
        } Refused[] = {
            {"1000", "0.000000000001", "0.01", TIntegratorKind::CVODE,
             Form.OutputVal}, // 10^15 output points
            {"200000000", "1", "0.01", TIntegratorKind::ForwardEuler,
             Form.OutputVal}, // 2 10^8 output points
            {"1000", "1", "0.00000000001", TIntegratorKind::RungeKutta2,
             Form.TimeStepVal}, // 10^14 steps
        };
        for (const auto& Case : Refused) {
            Form.DurationVal->setText(QString::fromLatin1(Case.Duration));
            Form.OutputVal->setText(QString::fromLatin1(Case.Output));
            Form.TimeStepVal->setText(QString::fromLatin1(Case.TimeStep));
            Form.IntegratorVal->setCurrentIndex(IntegratorNumber(Case.Integrator));
            // Counted before the attempt, so that the check below finds exactly one message and
            // not one left from an earlier case.
            const qsizetype Asked = Dialogs->Asked.size();
            Form.done(QDialog::Accepted);
            QVERIFY(Form.isVisible());
            QCOMPARE(Dialogs->Asked.size(), Asked + 1);
            // A number, but not one for a run that ends: the reason, with the figures.
            QVERIFY2(Dialogs->Asked.last().startsWith(QStringLiteral("The run would ")) &&
                         Dialogs->Asked.last().contains(QStringLiteral(" are allowed.")),
                     qPrintable(Dialogs->Asked.last()));
            // The field to change has the focus with its whole text selected, so that typing
            // replaces the value at once.
            QCOMPARE(Form.focusWidget(), Case.Field);
            QCOMPARE(Case.Field->selectedText(), Case.Field->text());
        }
        // Back to values that are accepted. The cases below set three fields only, so a refusal
        // there must come from one of those three.
        Form.DurationVal->setText(QStringLiteral("500"));
        Form.TimeStepVal->setText(QStringLiteral("0.01"));
        Form.IntegratorVal->setCurrentIndex(IntegratorNumber(TIntegratorKind::CVODE));
        Form.OutputVal->setText(QStringLiteral("0.5"));

        // CVODE's fields: checked after the tolerances, the largest step taking 0; the disabled
        // time step not at all.
        const struct {
            const char* TimeStep;
            const char* AbsoluteTolerance;
            const char* MaximumStep;
            QLineEdit* Field; // the field refused, none when accepted
        } CVODECases[] = {
            {"0", "1e-9", "0.5", nullptr},                          // the time step is not CVODE's
            {"0.01", "1e-9", ".", Form.MaximumStepVal},             // no number
            {"0.01", "1e-9", "", Form.MaximumStepVal},              // nor an empty field
            {"0.01", "0", ".", Form.AbsoluteToleranceVal},          // the tolerance first
            {"0.01", "1e-9", "0.00000000001", Form.MaximumStepVal}, // 10^14 steps
            {"0.01", "1e-9", "0", nullptr},                         // no limit
        };
        for (const auto& Case : CVODECases) {
            // A case that was accepted has hidden the form, so it is shown again for the next one.
            Form.show();
            Form.TimeStepVal->setText(QString::fromLatin1(Case.TimeStep));
            Form.AbsoluteToleranceVal->setText(QString::fromLatin1(Case.AbsoluteTolerance));
            Form.MaximumStepVal->setText(QString::fromLatin1(Case.MaximumStep));
            const qsizetype Asked = Dialogs->Asked.size();
            Form.done(QDialog::Accepted);
            // Visible exactly when a field is expected to refuse: the form closes when it accepts.
            QCOMPARE(Form.isVisible(), Case.Field != nullptr);
            QCOMPARE(Dialogs->Asked.size(), Asked + (Case.Field ? 1 : 0));
            if (Case.Field)
                QCOMPARE(Form.focusWidget(), Case.Field);
        }
        // The last case typed 0, which is accepted and comes back as 0, meaning no limit.
        QCOMPARE(Form.Parameters().MaximumStep, 0.0);

        Form.show();
        Form.MaximumStepVal->setText(QStringLiteral("0.25"));
        Form.AbsoluteToleranceVal->setText(QStringLiteral("1e-12"));
        Form.done(QDialog::Accepted);
        QVERIFY(!Form.isVisible());
        // Read after the form has closed; its fields still hold what was confirmed.
        const TRunParameters Chosen = Form.Parameters();
        QCOMPARE(Chosen.Output, 0.5);
        QCOMPARE(Chosen.Integrator, TIntegratorKind::CVODE);
        QCOMPARE(Chosen.AbsoluteTolerance, 1e-12);
        QCOMPARE(Chosen.MaximumStep, 0.25);
        // With CVODE chosen the integrator's step is the largest step, 0.25, and not the 0.01
        // still standing in the time step field.
        QCOMPARE(Chosen.IntegratorStep(), 0.25);
        // What the dialog does not show comes back as it was given.
        QCOMPARE(Chosen.Tier, Defaults.Tier);
        // This form was given no columns to choose from and returns an empty text.
        QCOMPARE(Chosen.Columns, std::string());

        // The columns: checked against the model's, the first wrong name refused on the field.
        using K = TResultsColumnKind;
        // Two components have a V, so the bare name is ambiguous, while i_Na stands once and needs
        // no component. The time variable belongs to no component.
        TSingleCellParamsForm WithColumns(MainForm.get(), Defaults,
                                          {{"", "t", "ms", K::Free},
                                           {"membrane", "V", "mV", K::State},
                                           {"cell", "V", "mV", K::State},
                                           {"membrane", "i_Na", "uA", K::Computed}});
        QCOMPARE(WithColumns.ColumnsVal->currentText(), QStringLiteral("all"));
        const struct {
            const char* Columns;
            const char* Refusal; // none when accepted
        } ColumnCases[] = {
            {"V", "The columns to keep: \"V\" could be any of membrane_V, cell_V."},
            {"membrane.V, i_Na", nullptr},
            {"states", nullptr},
        };
        for (const auto& Case : ColumnCases) {
            // Shown again for each case, since an accepted one hides the form.
            WithColumns.show();
            WithColumns.ColumnsVal->setCurrentText(QString::fromLatin1(Case.Columns));
            const qsizetype Asked = Dialogs->Asked.size();
            WithColumns.done(QDialog::Accepted);
            QCOMPARE(WithColumns.isVisible(), Case.Refusal != nullptr);
            if (Case.Refusal) {
                QCOMPARE(Dialogs->Asked.size(), Asked + 1);
                QVERIFY2(Dialogs->Asked.last().contains(QString::fromLatin1(Case.Refusal)),
                         qPrintable(Dialogs->Asked.last()));
                // A combo box that can be edited has a line edit inside it, and either of the two
                // may be reported as having the focus.
                QVERIFY(WithColumns.focusWidget() == WithColumns.ColumnsVal ||
                        WithColumns.focusWidget() == WithColumns.ColumnsVal->lineEdit());
                QCOMPARE(WithColumns.ColumnsVal->lineEdit()->selectedText(),
                         WithColumns.ColumnsVal->currentText());
            } else {
                // The text comes back as it was typed, spaces included; it was checked but not
                // rewritten.
                QCOMPARE(WithColumns.Parameters().Columns, std::string(Case.Columns));
            }
        }
    }

    // A run that starts and then fails is told apart from one that is refused: RunFile is true,
    // LastRunSucceeded is false, and the window stays with the results computed so far.
    void IntegrationFailureIsAMessage() {
        const QString File = Folder.filePath(QStringLiteral("blow_up.txt"));
        // QFile::copy does not overwrite, so an older copy has to go first.
        QFile::remove(File);
        QVERIFY(
            QFile::copy(QStringLiteral(ZYM_SIMULATION_TEST_DATA "/finite_time_blow_up.txt"), File));
        GuiModule().ComputationOptions.General.AskForConfirmation = true;
        Dialogs->Parameters = [](TRunParameters& Run) {
            Run.Duration = 5;
            Run.Integrator = TIntegratorKind::CVODE;
            return true;
        };
        // True because the run took place; how it ended is in LastRunSucceeded.
        QVERIFY(RunController().RunFile(File));
        QVERIFY(!RunController().LastRunSucceeded);
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        const QStringList Messages = MsgLines(File);
        // One message for one failure. It is also the selected one, so the user sees the reason
        // straight away.
        QCOMPARE(Messages.size(), 1);
        QVERIFY(Messages[0].startsWith(QStringLiteral("[Error] ")));
        QCOMPARE(CommonModule().Msgs()[CommonModule().SelectedMsg()].Line, StdStr(Messages[0]));
        // What was written before the failure stays: the header and the first points.
        QVERIFY(LineCount(RunController().LastDataFile) >= 2);
    }

    // A message outlives the page it belongs to: the file is opened, its page closed, and the
    // message then brings the page and the mark back without a new check filling the list again.
    void InvalidModelShowsItsFirstMessageAndTheJumpReopensItsFile() {
        // A variable without units definition: the text is shown, the error selected.
        const QString File = Folder.filePath(QStringLiteral("invalid.cml"));
        WriteAll(File, "<?xml version=\"1.0\"?>\n<model name=\"m\" "
                       "xmlns=\"http://www.cellml.org/cellml/1.0#\">\n"
                       " <component name=\"c\">\n  <variable name=\"x\" units=\"furlong\"/>\n "
                       "</component>\n</model>\n");
        // True although the model has an error: the page opens so that the error can be mended
        // there.
        QVERIFY(Editor()->OpenFile(File, false));
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        // IsValidCellMLFile does not mean free of errors: it holds here while the list has an
        // [Error] for the same file, and the page shows the text notation and not raw XML.
        QVERIFY(Document->IsValidCellMLFile());
        const QStringList Messages = MsgLines(File);
        QVERIFY(!Messages.isEmpty());
        QVERIFY(Messages[0].startsWith(QStringLiteral("[Error] ")));
        // A copy and not a reference, since the list is changed further down while this message is
        // still needed.
        const TMessage First = CommonModule().Msgs()[CommonModule().SelectedMsg()];
        QCOMPARE(QStr(First.FileName), File);
        QCOMPARE(Document->ErrorLine, First.LineNb);
        // LineNb counts from 1 and the split text from 0. The line must be the one that names the
        // unknown unit.
        QVERIFY(Document->text().split(QLatin1Char('\n'))[First.LineNb - 1].contains(
            QStringLiteral("furlong")));

        // Close it; a double-click on its message opens it again and keeps the list.
        Editor()->ActionFileClose->trigger();
        QCOMPARE(Editor()->DocumentCount(), 0);
        // Taken after the page was closed: closing a page does not remove its messages, and
        // opening it from the list must neither remove nor repeat them.
        const size_t Count = CommonModule().Msgs().size();
        const int Row = CommonModule().SelectedMsg();
        QListWidget* List = Editor()->MsgsFrame->Msgs;
        // The signal is sent by hand in place of a double-click on the row.
        emit List->itemActivated(List->item(Row));
        QCOMPARE(Editor()->DocumentCount(), 1);
        QCOMPARE(Editor()->ActiveDocument()->FileName, File);
        QCOMPARE(CommonModule().Msgs().size(), Count);
        QCOMPARE(Editor()->ActiveDocument()->ErrorLine, First.LineNb);

        // "Clear Messages" empties the list and is then disabled.
        QAction* Clear = Editor()->MsgsFrame->ActionClearMsgs;
        QVERIFY(Clear->isEnabled());
        Clear->trigger();
        QCOMPARE(List->count(), 0);
        QVERIFY(!Clear->isEnabled());

        // Running it: the errors, and the file named as not runnable; no mode switch.
        GuiModule().ComputationOptions.General.AskForConfirmation = false;
        // The confirmation is off, so no dialog comes in between. The model's own errors come
        // first in the list and the sentence about the file last.
        Editor()->RunFile(File);
        QVERIFY(MsgLines(File).last().endsWith(
            QStringLiteral("is not a valid CellML file and therefore cannot be run")));
        // A rejected model does not get as far as creating a data file.
        QCOMPARE(DataFiles(), QStringList());
    }

    // Two connected variables of one kind but different scale are allowed. The factor is told as
    // information, and the run uses the converted value.
    void ConvertedConnectionIsInformationInItsOwnColour() {
        // A potential in millivolt reaching a component that wants it in volt.
        const QString File = Folder.filePath(QStringLiteral("converted.cml"));
        WriteAll(
            File,
            "<?xml version=\"1.0\"?>\n<model name=\"m\" "
            "xmlns=\"http://www.cellml.org/cellml/1.0#\">\n"
            " <units name=\"millivolt\">\n  <unit prefix=\"milli\" units=\"volt\"/>\n </units>\n"
            " <component name=\"a\">\n  <variable name=\"V\" units=\"millivolt\" "
            "initial_value=\"-80\" "
            "public_interface=\"out\"/>\n </component>\n"
            " <component name=\"b\">\n  <variable name=\"V\" units=\"volt\" "
            "public_interface=\"in\"/>\n"
            " </component>\n <connection>\n  <map_components component_1=\"a\" "
            "component_2=\"b\"/>\n"
            "  <map_variables variable_1=\"V\" variable_2=\"V\"/>\n </connection>\n</model>\n");
        QVERIFY(Editor()->OpenFile(File, false));
        QListWidget* List = Editor()->MsgsFrame->Msgs;
        // Points to an item owned by the list, so it is used only before the list changes.
        QListWidgetItem* Information = nullptr;
        for (int Row = 0; Row < List->count(); ++Row) {
            QVERIFY(!List->item(Row)->text().startsWith(QStringLiteral("[Error] ")));
            if (List->item(Row)->text().startsWith(QStringLiteral("[Information] ")))
                Information = List->item(Row);
        }
        QVERIFY(Information);
        // A millivolt is 0.001 volt, so the initial -80 of 'a.V' reaches 'b.V' as -0.08.
        QVERIFY(Information->text().endsWith(
            QStringLiteral("'a.V' (millivolt) is converted where it is connected to 'b.V' (volt): "
                           "multiplied by 0.001")));
        QCOMPARE(Information->foreground().color(), TMsgsFrame::InformationColour());
        // Either the first message has another colour or it is the information itself. Row 0
        // exists, because an information was found above.
        QVERIFY(List->item(0)->foreground().color() != TMsgsFrame::InformationColour() ||
                List->item(0) == Information);
        // The run keeps the converted value in a column of its own.
        GuiModule().ComputationOptions.General.AskForConfirmation = false;
        QVERIFY(RunController().RunFile(File));
        // The header names the receiving variable with its own unit, so the column holds volts.
        QVERIFY(ReadAll(RunController().LastDataFile).contains("b_V (volt)"));
    }

    // A run from the editor checks the text again and reports errors as a validity check does,
    // with line numbers, before it says that the file cannot be run.
    void RefusedRunGivesTheMessagesOfTheTextWithTheirLines() {
        // The file as saved uses a unit that nobody defined.
        const QString File = Folder.filePath(QStringLiteral("refused.cml"));
        WriteAll(File,
                 "<?xml version=\"1.0\"?>\n<model name=\"m\" "
                 "xmlns=\"http://www.cellml.org/cellml/1.0#\">\n"
                 " <component name=\"c\">\n  <variable name=\"x\" units=\"furlong\"/>\n"
                 "  <variable name=\"y\" units=\"dimensionless\"/>\n </component>\n</model>\n");
        QVERIFY(Editor()->OpenFile(File, false));
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        // Opening the file has already listed its errors. They are cleared here so that the
        // messages looked at below can only come from the run.
        CommonModule().ClearMsgs();
        GuiModule().ComputationOptions.General.AskForConfirmation = false;
        Editor()->ActionRunRun->trigger();

        QCOMPARE(RunController().LastRunResult, TSimulationRun::TResult::ModelRejected);
        QCOMPARE(DataFiles(), QStringList());
        // Copies of this file's messages in the order of the list, kept apart from those of other
        // files.
        std::vector<TMessage> Msgs;
        for (const TMessage& Msg : CommonModule().Msgs())
            if (QStr(Msg.FileName) == File)
                Msgs.push_back(Msg);
        // At least one error of the model and the closing sentence about the run.
        QVERIFY(Msgs.size() >= 2);
        // Every message of the model points at a line of the text; the last names the run.
        for (size_t I = 0; I + 1 < Msgs.size(); ++I)
            QVERIFY2(Msgs[I].LineNb > 0, Msgs[I].Line.c_str());
        QVERIFY(Document->text().split(QLatin1Char('\n'))[Msgs[0].LineNb - 1].contains(
            QStringLiteral("furlong")));
        // Text is the bare sentence; Line is the whole row, with the kind and the file name in
        // front.
        QCOMPARE(QStr(Msgs.back().Text),
                 QStringLiteral("is not a valid CellML file and therefore cannot be run"));
        // The first is selected and its line marked, as after Check Validity.
        QCOMPARE(CommonModule().Msgs()[CommonModule().SelectedMsg()].Line, Msgs[0].Line);
        QCOMPARE(Document->ErrorLine, Msgs[0].LineNb);
    }

    // A page may change its nature without being closed. While the file cannot be read as CellML
    // the page shows XML; the first save of a sound model turns the same page into the text
    // notation.
    void RawXmlBecomesTextOnceSavedValid() {
        const QString File = Folder.filePath(QStringLiteral("broken.cml"));
        // The component is opened and not closed, so this is not well-formed XML and no text can
        // be made from it.
        WriteAll(File, "<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\">\n "
                       "<component name=\"c\">\n</model>\n");
        // The page opens all the same, since this is where the user can mend the file.
        QVERIFY(Editor()->OpenFile(File, false));
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        QVERIFY(!Document->Valid);
        QVERIFY(qobject_cast<QsciLexerXML*>(Document->lexer()));
        QVERIFY(Document->text().startsWith(QStringLiteral("<model")));
        // There is no model to check while the page holds raw XML. The command comes back with the
        // text notation, as seen at the end.
        QVERIFY(!Editor()->ActionToolsCheckValidity->isEnabled());
        // Well-formed and valid now, but still XML: it becomes the text notation when it is saved.
        Document->setText(
            QStringLiteral("<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\">\n"
                           " <component name=\"c\"/>\n</model>\n"));
        Editor()->ActionFileSave->trigger();
        // The pointer taken before the save still serves: the page was converted in place and not
        // replaced.
        QVERIFY(Document->Valid);
        QVERIFY(!Document->isModified());
        QVERIFY(Document->text().startsWith(QStringLiteral("def model m as")));
        QVERIFY(qobject_cast<QsciLexerXML*>(Document->lexer()) == nullptr);
        QVERIFY(Editor()->ActionToolsCheckValidity->isEnabled());
    }

    // Two different questions guard a modified page. If its text can be saved, the user may save,
    // discard or cancel; if not, the choice is only whether to lose the changes.
    void CloseQuestions() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File = CopyModel(QStringLiteral("beeler_reuter_model_1977.cellml"),
                                       QStringLiteral("question.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        const QByteArray Original = ReadAll(File);

        // A text that cannot be saved: close it unsaved, or keep it (No).
        Document->insertAt(QStringLiteral("@"), 0, 0);
        Dialogs->Answers = {TAnswer::No};
        Editor()->ActionFileClose->trigger();
        QCOMPARE(Dialogs->Asked.last(),
                 File + QStringLiteral(" has been modified, but is not valid and therefore "
                                       "cannot be saved. Do you still want to close it?"));
        QCOMPARE(Editor()->DocumentCount(), 1);

        // A text that can be saved: Cancel keeps it open; Yes saves it and closes it.
        Document->setSelection(0, 0, 0, 1);
        // The stray character is gone, so the text can be saved again; the empty line added next
        // keeps it modified.
        Document->removeSelectedText();
        Document->insertAt(QStringLiteral("\n"), 0, 0);
        Dialogs->Answers = {TAnswer::Cancel};
        // CloseAll returns false when the user cancels, which tells its caller that something is
        // still open.
        QVERIFY(!Editor()->CloseAll());
        QCOMPARE(
            Dialogs->Asked.last(),
            File + QStringLiteral(" has been modified. Do you want to save it before closing it?"));
        QCOMPARE(Editor()->DocumentCount(), 1);
        // Cancelling wrote nothing; the Yes further down is what changes the file.
        QCOMPARE(ReadAll(File), Original);
        Dialogs->Answers = {TAnswer::Yes};
        Editor()->ActionFileClose->trigger();
        QCOMPARE(Editor()->DocumentCount(), 0);
        QVERIFY(ReadAll(File) != Original);
    }

    // The leftmost button looks alike in both modes but does very different things: one leaves the
    // program, the other goes back to the editor. The test ties each button to its action, text,
    // hint, picture and shortcut.
    void FirstButtonOfEachModeSaysWhatItDoes() {
        TComputationFrame* Computation = MainForm->ComputationFrame;
        QToolButton* ExitButton = FirstButton(Editor());
        QToolButton* BackButton = FirstButton(Computation);
        QVERIFY(ExitButton && BackButton);
        // The very same action object, so the button follows whatever the action is set to and
        // cannot drift from the menu.
        QCOMPARE(ExitButton->defaultAction(), Editor()->ActionFileExit);
        QCOMPARE(BackButton->defaultAction(), Computation->ActionFileExit);
        QCOMPARE(Editor()->ActionFileExit->text(), QStringLiteral("Exit ZYM"));
        QCOMPARE(ExitButton->toolTip(), QStringLiteral("Exit ZYM"));
        QCOMPARE(Computation->ActionFileExit->text(), QStringLiteral("Back to the Editor"));
        QCOMPARE(BackButton->toolTip(), QStringLiteral("Back to the Editor"));
        // Both read, and told apart at a glance as well.
        QCOMPARE(ExitButton->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(BackButton->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(ExitButton->text(), QStringLiteral("Exit ZYM"));
        QCOMPARE(BackButton->text(), QStringLiteral("Back to the Editor"));
        // Compared as images, pixel by pixel, since two different icon objects could still draw
        // the same picture.
        const QImage ExitPicture = ExitButton->icon().pixmap(24, 24).toImage();
        const QImage BackPicture = BackButton->icon().pixmap(24, 24).toImage();
        QVERIFY(!ExitPicture.isNull() && !BackPicture.isNull());
        QVERIFY(ExitPicture != BackPicture);
        // Alt+F4 is Exit ZYM's in both modes, never the way back.
        QCOMPARE(Computation->ActionFileExit->shortcut(), QKeySequence());
        QCOMPARE(Computation->ActionFileExitZYM->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
        QCOMPARE(Editor()->ActionFileExit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));

        // The results' File menu opens data files too, and leaves either way.
        Editor()->ActionViewResults->trigger();
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        QVERIFY(BackButton->isVisible());
        QVERIFY(!ExitButton->isVisible());
        // The title carries its mnemonic. ShownMenu looks among the visible menus, so this is the
        // File menu of the results and not the editor's.
        QMenu* File = ShownMenu(QStringLiteral("&File"));
        QVERIFY(File);
        QStringList Commands;
        // Separators have no text worth comparing and are left out of the list.
        for (QAction* Action : File->actions())
            if (!Action->isSeparator())
                Commands << Action->text();
        QCOMPARE(Commands,
                 (QStringList{QStringLiteral("Open Data File..."),
                              QStringLiteral("Back to the Editor"), QStringLiteral("Exit ZYM")}));
        QVERIFY(Computation->ActionFileOpenDataFile->isEnabled());
        // Emptied so that the filter checked next can only come from this trigger.
        Dialogs->OpenFilter.clear();
        Computation->ActionFileOpenDataFile->trigger();
        QCOMPARE(Dialogs->OpenFilter,
                 QStringLiteral("ZYM data file (*.xls)|*.xls|Any file (*.*)|*.*"));
        // A real click, to go the way of the button and not that of the action alone.
        BackButton->click();
        QCOMPARE(MainForm->Mode(), TMainForm::EditorialMode);
        QVERIFY(MainForm->isVisible());
    }

    // Exit ZYM asks about a modified document from either mode, and Cancel leaves window, page and
    // mode as they were.
    void ExitQuestionNamesTheFile() {
        const std::string Home = CommonModule().HomeFolder;
        // Restores the shared home folder however the test ends, including through a failed check,
        // which returns early.
        const auto RestoreHome = qScopeGuard([Home] { CommonModule().HomeFolder = Home; });
        // With the test folder as home, the file is shown as ~/exiting.cml, a text that does not
        // depend on where the temporary folder is.
        CommonModule().HomeFolder = StdStr(Folder.path());
        const QString File = Folder.filePath(QStringLiteral("exiting.cml"));
        WriteAll(File, SmallModel);
        QVERIFY(Editor()->OpenFile(File, false));
        // An empty line makes the document modified and leaves it savable, which decides which of
        // the two questions comes.
        Editor()->ActiveDocument()->insertAt(QStringLiteral("\n"), 0, 0);
        const QString Question = QStringLiteral(
            "~/exiting.cml has been modified. Do you want to save it before closing it?");

        // Exit ZYM, the first button: Cancel keeps the window and the document.
        Dialogs->Answers = {TAnswer::Cancel};
        FirstButton(Editor())->click();
        QCOMPARE(Dialogs->Asked, QStringList{Question});
        QVERIFY(MainForm->isVisible());
        QCOMPARE(Editor()->DocumentCount(), 1);

        // From the results likewise, which stay on show after Cancel.
        Editor()->ActionViewResults->trigger();
        Dialogs->Answers = {TAnswer::Cancel};
        MainForm->ComputationFrame->ActionFileExitZYM->trigger();
        // Asked holds the question twice: once from the editor and once from the results, with
        // nothing else in between.
        QCOMPARE(Dialogs->Asked, (QStringList{Question, Question}));
        QVERIFY(MainForm->isVisible());
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        // Back to the editorial mode, in which the test began.
        MainForm->ComputationFrame->ActionFileExit->trigger();
    }

    // The asterisk follows the document's modified state through editing, undoing, saving and
    // saving under a new name.
    void ModifiedDocumentsTabShowsAnAsterisk() {
        // The "&" in the name matters: a tab would take a single one as marking a shortcut letter
        // and hide it.
        const QString File = Folder.filePath(QStringLiteral("salt & pepper.cml"));
        WriteAll(File, SmallModel);
        QVERIFY(Editor()->OpenFile(File, false));
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        // The index is looked up at each call, and the text is read from the tab itself, where the
        // user sees it.
        const auto Tab = [this, Document] {
            return Editor()->Pages->tabText(Editor()->Pages->indexOf(Document));
        };
        // "&&" shows the "&" itself rather than taking it for a mnemonic.
        QCOMPARE(Tab(), QStringLiteral("salt && pepper.cml"));
        // The hint gives the full name as it is, without doubling the "&".
        QCOMPARE(Editor()->Pages->tabToolTip(Editor()->Pages->indexOf(Document)), File);
        Document->insertAt(QStringLiteral("\n"), 0, 0);
        QCOMPARE(Tab(), QStringLiteral("salt && pepper.cml*"));
        // Undone back to the text as saved: not modified any more.
        Document->undo();
        QVERIFY(!Document->isModified());
        QCOMPARE(Tab(), QStringLiteral("salt && pepper.cml"));
        Document->insertAt(QStringLiteral("\n"), 0, 0);
        Editor()->ActionFileSave->trigger();
        QVERIFY(!Document->isModified());
        QCOMPARE(Tab(), QStringLiteral("salt && pepper.cml"));
        // Saved under another name: that name, then its asterisk after a change.
        Dialogs->SaveNames = {Folder.filePath(QStringLiteral("renamed.cml"))};
        // The page is kept and takes the new name, so the pointer and the lambda above stay good.
        Editor()->ActionFileSaveAs->trigger();
        QCOMPARE(Tab(), QStringLiteral("renamed.cml"));
        Document->insertAt(QStringLiteral("\n"), 0, 0);
        QCOMPARE(Tab(), QStringLiteral("renamed.cml*"));
        // A new document has never been saved: modified from the start.
        Editor()->ActionFileNewCellMLFile->trigger();
        // The new document has become the current page, so its tab is looked up by the current
        // index.
        QVERIFY(
            Editor()->Pages->tabText(Editor()->Pages->currentIndex()).endsWith(QLatin1Char('*')));
    }

    // Kind is an index into the Kinds table of the test below: 0 and 2 take numbers above 0, 1
    // allows 0, 3 and 4 are the same pair for whole numbers, 5 is for server names and 6 has no
    // rule to tell. The two lists must be changed together.
    void RefusedFieldSaysWhatItTakes_data() {
        QTest::addColumn<int>("Kind");
        QTest::addColumn<QString>("Label");
        QTest::addColumn<QString>("Refusal");
        // %1 is the field's label without its mnemonic and colon, %2 the rule: "&Duration:"
        // appears as 'Duration'.
        const QString Valid = QStringLiteral("Please enter a valid value for '%1': %2.");
        QTest::newRow("duration") << 0 << QStringLiteral("&Duration:")
                                  << Valid.arg(
                                         QStringLiteral("Duration"),
                                         QStringLiteral("a number greater than 0, such as 0.5"));
        QTest::newRow("largest step")
            << 1 << QStringLiteral("&Largest step:")
            << Valid.arg(QStringLiteral("Largest step"),
                         QStringLiteral("a number, 0 or more, such as 0.5"));
        QTest::newRow("tolerance")
            << 2 << QStringLiteral("&Relative tolerance:")
            << Valid.arg(QStringLiteral("Relative tolerance"),
                         QStringLiteral("a number greater than 0, such as 1e-7"));
        QTest::newRow("gutter width") << 3 << QStringLiteral("Gutter &width:")
                                      << Valid.arg(QStringLiteral("Gutter width"),
                                                   QStringLiteral("a whole number, 0 or more"));
        QTest::newRow("tab indent") << 4 << QStringLiteral("&Tab indent:")
                                    << Valid.arg(QStringLiteral("Tab indent"),
                                                 QStringLiteral("a whole number greater than 0"));
        QTest::newRow("proxy server")
            << 5 << QStringLiteral("Proxy &server:")
            << Valid.arg(
                   QStringLiteral("Proxy server"),
                   QStringLiteral(
                       "letters, digits and dots, with no dot first, last or beside another"));
        // In a label "&&" stands for the sign itself and a single "&" marks the shortcut letter.
        // "Salt && &pepper:" therefore reads Salt & pepper.
        QTest::newRow("a label's own &")
            << 0 << QStringLiteral("Salt && &pepper:")
            << Valid.arg(QStringLiteral("Salt & pepper"),
                         QStringLiteral("a number greater than 0, such as 0.5"));
        // A field without a label cannot be named, so the sentence goes straight to the rule.
        QTest::newRow("no label")
            << 0 << QString()
            << QStringLiteral("Please enter a valid value: a number greater than 0, such as 0.5.");
        // Here there is a label but no rule, and the sentence then mentions neither.
        QTest::newRow("no rule") << 6 << QStringLiteral("&Password:")
                                 << QStringLiteral("Please enter a valid value.");
    }

    // Sets a field up by its kind, refuses it in a small dialog and compares the whole sentence,
    // which is put together from the kind's rule and the label beside the field.
    void RefusedFieldSaysWhatItTakes() {
        QFETCH(int, Kind);
        QFETCH(QString, Label);
        QFETCH(QString, Refusal);
        // The order is that of the numbers in the data table above.
        void (*const Kinds[])(QLineEdit*) = {EditFieldForStrictlyPositiveFloat,
                                             EditFieldForPositiveFloat,
                                             EditFieldForStrictlyPositiveNumber,
                                             EditFieldForPositiveInteger,
                                             EditFieldForStrictlyPositiveInteger,
                                             EditFieldForInternetIdentifier,
                                             EditFieldForPassword};
        QDialog Dialog;
        auto* Form = new QFormLayout(&Dialog);
        // A second field in the row before, so that taking the first label of the form instead of
        // the field's own would be noticed. The layout gives both fields to Dialog, which deletes
        // them.
        auto* Other = new QLineEdit;
        auto* Field = new QLineEdit;
        Kinds[Kind](Field);
        Form->addRow(QStringLiteral("&Other:"), Other);
        // A row without a label takes another overload, and the field then stands alone in its
        // row.
        if (Label.isEmpty())
            Form->addRow(Field);
        else
            Form->addRow(Label, Field);
        // The result is false, so that a check can end by returning what RefuseField returns.
        QVERIFY(!RefuseField(Field));
        QCOMPARE(Dialogs->Asked, QStringList{Refusal});
        // A reason given instead says what is wrong with the value.
        RefuseField(Field, QStringLiteral("The run would write too many points."));
        QCOMPARE(Dialogs->Asked.last(), QStringLiteral("The run would write too many points."));
    }

    // Three things of the text notation: the numbering of new documents, the layout of a
    // reformatted text, and the equation under the caret reaching the viewer.
    void NewDocumentsAndReformat() {
        Editor()->ActionFileNewCellMLFile->trigger();
        Editor()->ActionFileNewCellMLFile->trigger();
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        QVERIFY(Document->NewFile);
        QVERIFY(Document->isModified());
        // The counter holds the number the next new document will get, so the one just made has
        // the number before it. The file name and the model name use the same number.
        QVERIFY(Document->FileName.endsWith(
            QStringLiteral("CellML File #%1.cml").arg(GuiModule().NextCellMLFileNb - 1)));
        QVERIFY(Document->text().startsWith(
            QStringLiteral("def model MyModel%1 as").arg(GuiModule().NextCellMLFileNb - 1)));

        // Reformat lays the text out again; caret and top line stay.
        Document->setText(
            QStringLiteral("def model m as def comp c as var x: dimensionless {init: 1};\n"
                           "ode(x, time) = -x; var time: second; enddef; enddef;\n"));
        Document->setCursorPosition(1, 3);
        Editor()->ActionToolsReformat->trigger();
        QVERIFY(Document->text().startsWith(QStringLiteral("def model m as\n   def comp c as\n")));
        QCOMPARE(Document->CaretLine(), 2);
        QCOMPARE(Document->CaretCol(), 4);

        // The equation at the caret reaches the equation viewer.
        const QStringList Lines = Document->text().split(QLatin1Char('\n'));
        // With a regular expression, indexOf wants the whole line to match, hence the leading
        // spaces and the trailing ".*" in the pattern. It gives -1 if no line does.
        const int OdeLine =
            static_cast<int>(Lines.indexOf(QRegularExpression(QStringLiteral("\\s*ode\\(x.*"))));
        QVERIFY(OdeLine >= 0);
        // Index 8 lies behind the six spaces of the new layout, inside the equation.
        Document->setCursorPosition(OdeLine, 8);
        // The editor tells about caret moves when it next updates itself.
        QTRY_COMPARE(Editor()->CrtEqnText(), QStringLiteral("ode(x, time) = -x;"));
    }

    // Moves the caret through a good equation, a declaration and a broken equation, and checks at
    // each place what the viewer shows and which commands it allows. The copy command needs both a
    // tree and a visible viewer.
    void EquationViewer() {
        Editor()->ActionFileNewCellMLFile->trigger();
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        Document->setText(
            QStringLiteral("def model m as\n"
                           "   def comp c as\n"
                           "      var V_m: dimensionless {init: 1};\n"
                           "      var alpha_m: dimensionless {init: 2};\n"
                           "      ode(V_m, time) = -alpha_m*V_m/(1{dimensionless}+V_m);\n"
                           "      alpha_m = 2{dimensionless};\n"
                           "   enddef;\n"
                           "enddef;\n"));
        TEqnGraph* Graph = Editor()->EquationViewer->EqnGraph;
        QVERIFY(Editor()->EquationViewerView->isVisible());
        QAction* Copy = Editor()->ActionUncategorisedCopyToClipboard;

        // In an equation: its tree is shown, and may be copied.
        Document->setCursorPosition(4, 10);
        // The viewer follows the caret when the editor next updates itself and not within the
        // call, so the check is repeated until it holds.
        QTRY_VERIFY(Graph->EqnBinTree() != nullptr);
        QCOMPARE(Editor()->CrtEqnText(),
                 QStringLiteral("ode(V_m, time) = -alpha_m*V_m/(1{dimensionless}+V_m);"));
        // The same object and not an equal one: the viewer paints the editor's tree and has no
        // copy of its own.
        QCOMPARE(Graph->EqnBinTree(), Editor()->CrtEqnTree());
        QVERIFY(Copy->isEnabled());
        QVERIFY(Editor()->ActionToolsEquationSolver->isEnabled());
        // Moving within the equation builds nothing anew.
        TEqnBinTree* Shown = Graph->EqnBinTree();
        Document->setCursorPosition(4, 30);
        // A fixed wait on purpose: nothing is expected to change, so a repeated check would pass
        // at once, before the update had a chance to do harm.
        QTest::qWait(50);
        QCOMPARE(Graph->EqnBinTree(), Shown);

        // Alt+C copies the picture as painted.
        QGuiApplication::clipboard()->clear();
        // The key goes to the editor, where the user's focus is while reading an equation, and
        // must reach the command from there.
        QTest::keyClick(Document, Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());
        QCOMPARE(QGuiApplication::clipboard()->image().size(), Graph->Bitmap().size());

        // Save Picture As: PNG or SVG by the name given, nothing else.
        Dialogs->SaveNames = {Folder.filePath(QStringLiteral("equation.svg")),
                              Folder.filePath(QStringLiteral("equation.bmp"))};
        // Takes the .svg name from the script; the second trigger takes the .bmp, which is refused
        // before any file is made.
        Editor()->ActionUncategorisedSaveEquationPicture->trigger();
        QVERIFY(ReadAll(Folder.filePath(QStringLiteral("equation.svg"))).contains("<svg"));
        Editor()->ActionUncategorisedSaveEquationPicture->trigger();
        QVERIFY(!QFile::exists(Folder.filePath(QStringLiteral("equation.bmp"))));
        QCOMPARE(Dialogs->Asked.last(),
                 QStringLiteral("The picture can only be saved as PNG (.png) or SVG (.svg)."));
        // A file that cannot be written: the system's reason.
        const QString Unwritable = Folder.filePath(QStringLiteral("equation.svg/inside.png"));
        // The folder in this path is the .svg file written above, so the system refuses it as not
        // a directory. The ending .png is an allowed one, so the refusal is the system's and not
        // that of the format check.
        Dialogs->SaveNames = {Unwritable};
        Editor()->ActionUncategorisedSaveEquationPicture->trigger();
        QCOMPARE(Dialogs->Asked.last(),
                 QStringLiteral("The picture could not be saved: the file '%1' cannot be "
                                "written: Not a directory.")
                     .arg(Unwritable));

        // The formatting cycle, by its keys, which win over the Edit menu's letter; the
        // choice is the stored options'.
        const TEqnGraphOptions& Options = GuiModule().EditorOptions.EqnGraph;
        // The cycle starts with both switched on. Options is a reference, so the checks below read
        // the current values after each key.
        QVERIFY(Options.UseUnderscoreForSub && Options.UseGreekSymbols);
        // One key steps through the four combinations: from both on, the underscore goes off, then
        // the Greek letters, then the underscore comes back, then the Greek letters, and the start
        // is reached again.
        const std::pair<bool, bool> Forward[] = {
            {false, true}, {false, false}, {true, false}, {true, true}};
        for (const auto& [Underscore, Greek] : Forward) {
            QTest::keyClick(Document, Qt::Key_E, Qt::AltModifier);
            // No menu has popped up, so the key went to the command and not to a menu's mnemonic
            // letter.
            QCOMPARE(QApplication::activePopupWidget(), nullptr);
            QCOMPARE(Options.UseUnderscoreForSub, Underscore);
            QCOMPARE(Options.UseGreekSymbols, Greek);
            QCOMPARE(Graph->UseUnderscoreForSub(), Underscore);
            QCOMPARE(Graph->UseGreekSymbols(), Greek);
        }
        // The same four states in the opposite order, again ending with both on, so the shared
        // options are left as they were found.
        const std::pair<bool, bool> Backward[] = {
            {true, false}, {false, false}, {false, true}, {true, true}};
        for (const auto& [Underscore, Greek] : Backward) {
            QTest::keyClick(Document, Qt::Key_E, Qt::AltModifier | Qt::ShiftModifier);
            QCOMPARE(QApplication::activePopupWidget(), nullptr);
            QCOMPARE(Options.UseUnderscoreForSub, Underscore);
            QCOMPARE(Options.UseGreekSymbols, Greek);
        }

        // A declaration shows nothing, and nothing can be copied.
        Document->setCursorPosition(2, 10);
        // An empty text marks a place outside every equation.
        QTRY_VERIFY(Editor()->CrtEqnText().isEmpty());
        QCOMPARE(Graph->EqnBinTree(), nullptr);
        // Nothing to show is not the same as something wrong: the warning picture is kept for an
        // equation that does not parse.
        QVERIFY(!Graph->Invalid());
        QVERIFY(!Copy->isEnabled());

        // An equation that does not parse shows the warning picture.
        Document->insertAt(QStringLiteral("+*"), 5, 25);
        // The two characters went to index 25 of that line, inside the unit: 2{dimensi+*onless} is
        // no unit name, so the equation cannot be parsed.
        Document->setCursorPosition(5, 12);
        QTRY_VERIFY(Graph->Invalid());
        QCOMPARE(Graph->EqnBinTree(), nullptr);
        QVERIFY(!Copy->isEnabled());
        QVERIFY(!Editor()->ActionToolsEquationSolver->isEnabled());
        // No picture of an equation exists now. What the widget paints instead is looked at
        // through grab() below.
        QVERIFY(Graph->Bitmap().isNull());
        const QImage Shown2 = Graph->grab().toImage();
        QCOMPARE(Shown2.pixelColor(1, 1), QColor(224, 223, 227));

        // Back to a good equation; a hidden viewer copies nothing.
        Document->setCursorPosition(4, 10);
        QTRY_VERIFY(Graph->EqnBinTree() != nullptr);
        QVERIFY(Copy->isEnabled());
        // The tree is still there but cannot be seen, and copying goes by what is on show.
        Editor()->EquationViewerView->hide();
        QTRY_VERIFY(!Copy->isEnabled());
        Editor()->EquationViewerView->show();
        QTRY_VERIFY(Copy->isEnabled());

        // The last document closed: no tree left.
        Document->setModified(false);
        Editor()->ActionFileCloseAll->trigger();
        QCOMPARE(Editor()->DocumentCount(), 0);
        // The tree went with its document, so the viewer must not keep pointing at it.
        QCOMPARE(Graph->EqnBinTree(), nullptr);
        QVERIFY(!Copy->isEnabled());
    }

    // The command reads the saved file: a document never saved gets a message, a valid one the
    // dialog, an invalid one its errors.
    void EquationsViewerCommand() {
        // A new file has no saved equations yet.
        Editor()->ActionFileNewCellMLFile->trigger();
        // The command is not disabled for a new file; it says why it cannot go on when it is
        // chosen.
        QVERIFY(Editor()->ActionToolsEquationsViewer->isEnabled());
        Editor()->ActionToolsEquationsViewer->trigger();
        QCOMPARE(Dialogs->Asked.last(),
                 QStringLiteral("The file must be saved before its equations can be viewed."));
        Editor()->ActiveDocument()->setModified(false);
        // Marked as unmodified just above, so closing asks nothing.
        Editor()->ActionFileClose->trigger();

        // Stands here and not at the top, so that the part about new files is tested without the
        // published models too.
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File =
            CopyModel(QStringLiteral("luo_rudy_1991.cellml"), QStringLiteral("luo.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        int Tabs = -1;
        QTimer::singleShot(0, [&] {
            // Runs inside the dialog's own event loop. If no such dialog is open the function
            // returns and Tabs stays at -1, which the comparison below reports.
            auto* Form = qobject_cast<TEquationsViewerForm*>(QApplication::activeModalWidget());
            if (!Form)
                return;
            Tabs = Form->EqnGraphPageCtrl->count();
            Form->OKBtn->click();
        });
        // Does not return until the dialog is closed, which the OK click in the timer sees to.
        QTest::keyClick(Document, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Tabs, 16);

        // Not valid: the messages say why, and no dialog opens.
        Document->insertAt(QStringLiteral("@"), 5, 0);
        CommonModule().ClearMsgs();
        bool Opened = false;
        QTimer::singleShot(0, [&] {
            if (auto* Form =
                    qobject_cast<TEquationsViewerForm*>(QApplication::activeModalWidget())) {
                // A dialog that opens against expectation is still closed, since otherwise the
                // test would wait in it without end.
                Opened = true;
                Form->OKBtn->click();
            }
        });
        Editor()->ActionToolsEquationsViewer->trigger();
        // The command returned without a dialog, so the timer may not have fired yet. It must do
        // so before the locals it refers to are gone, and before Opened is judged.
        QTest::qWait(20);
        QVERIFY(!Opened);
        QVERIFY(!MsgLines(File).isEmpty());
    }

    void FindAndReplace() {
        Editor()->ActionFileNewCellMLFile->trigger();
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        Document->setText(QStringLiteral("a = b+c;\nb = a*a;\nc = ab+a;\n"));
        Document->setCursorPosition(0, 0);

        // Whole words, forwards, then again from there.
        Editor()->Find(QStringLiteral("a"), true, true, true);
        QCOMPARE(Document->CaretLine(), 1);
        QCOMPARE(Document->selectedText(), QStringLiteral("a"));
        Editor()->ActionEditSearchAgain->trigger();
        QCOMPARE(Document->CaretLine(), 2);
        Editor()->Find(QStringLiteral("nowhere"), true, false, false);
        QCOMPARE(Dialogs->Asked.last(), QStringLiteral("Search string 'nowhere' not found"));
        // A search without result also drops the selection of the last match, so nothing looks
        // found.
        QVERIFY(!Document->hasSelectedText());

        // Replace All over the whole text, asking for each one: No, Yes, then Yes to All.
        Dialogs->ReplaceAnswers = {TAnswer::No, TAnswer::Yes, TAnswer::YesToAll};
        Editor()->Replace(QStringLiteral("a"), QStringLiteral("x"), true, true, true, true);
        QCOMPARE(Document->text(), QStringLiteral("a = b+c;\nb = x*x;\nc = ab+x;\n"));
        QVERIFY(
            Dialogs->Asked.last().startsWith(QStringLiteral("Replace this occurrence of 'a'?")));

        // A replacement equal to the search text never asks.
        const int Asked = Dialogs->Asked.size();
        // ReplaceAnswers is empty by now, so a prompt would be cancelled and recorded. The
        // unchanged count shows that none came.
        Editor()->Replace(QStringLiteral("x"), QStringLiteral("x"), true, true, true, true);
        QCOMPARE(Dialogs->Asked.size(), Asked);
        QCOMPARE(Document->text(), QStringLiteral("a = b+c;\nb = x*x;\nc = ab+x;\n"));
        // The replacements are one step to undo.
        Document->undo();
        // One undo brings back all three replacements. It also shows that replacing x by x left no
        // undo step of its own, which would have been taken back first.
        QCOMPARE(Document->text(), QStringLiteral("a = b+c;\nb = a*a;\nc = ab+a;\n"));

        // The proposal: the selection within a line, else the word at the caret.
        Document->setSelection(2, 4, 2, 6);
        // From index 4 up to but not including 6 in "c = ab+a;" are the letters ab.
        QCOMPARE(Document->ProposedSearchText(), QStringLiteral("ab"));
        Document->setCursorPosition(1, 0);
        QCOMPARE(Document->ProposedSearchText(), QStringLiteral("b"));
    }

    // Changing the mode swaps views, caption and commands. A view the user has hidden stays hidden
    // after a visit to the other mode.
    void ModesShowTheirOwnViews() {
        QVERIFY(Editor()->MsgsView->isVisible());
        QVERIFY(!MainForm->ComputationFrame->ConsoleView->isVisible());
        QCOMPARE(MainForm->windowTitle(),
                 TGuiModule::Title() + QStringLiteral(" [Editorial Mode]"));
        // Hidden on purpose before the change of mode: coming back must not show each view of the
        // editor, but those that were on show.
        Editor()->EquationViewerView->hide();
        MainForm->GoIntoMode(TMainForm::ComputationalMode);
        QVERIFY(!Editor()->MsgsView->isVisible());
        QVERIFY(MainForm->ComputationFrame->VariablesView->isVisible());
        QVERIFY(MainForm->ComputationFrame->RunsView->isVisible());
        QCOMPARE(MainForm->windowTitle(),
                 TGuiModule::Title() + QStringLiteral(" [Computational Mode]"));
        // The editor's commands are off while its mode is not on, so their shortcuts cannot act on
        // pages that are out of sight.
        QVERIFY(!Editor()->ActionFileOpen->isEnabled());
        MainForm->GoIntoMode(TMainForm::EditorialMode);
        QVERIFY(Editor()->MsgsView->isVisible());
        QVERIFY(!Editor()->EquationViewerView->isVisible());
        QVERIFY(Editor()->ActionFileOpen->isEnabled());
        Editor()->EquationViewerView->show();
    }

    // A missing file is reported in the messages and not in a box, with a sentence that fits what
    // was tried.
    void MissingFilesAreMessages() {
        const QString Missing = Folder.filePath(QStringLiteral("missing.cml"));
        QVERIFY(!Editor()->OpenFile(Missing, false));
        // value(0) gives an empty text when there is no message, so the comparison fails in an
        // orderly way and does not read past the list.
        QCOMPARE(MsgLines(Missing).value(0).endsWith(
                     QStringLiteral(": does not exist and therefore cannot be opened")),
                 true);
        QVERIFY(!Editor()->RunFile(Missing));
        // Index 0 again: the message about opening has been replaced by the one about running, and
        // the file does not collect both.
        QCOMPARE(MsgLines(Missing).value(0).endsWith(
                     QStringLiteral(": does not exist and therefore cannot be run")),
                 true);
    }

    // The same drop is sent in both modes. While results are on show it opens nothing; in the
    // editor both files open, in the order they were dropped.
    void DroppedFilesOpenInEditorialModeOnly() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString First = CopyModel(QStringLiteral("beeler_reuter_model_1977.cellml"),
                                        QStringLiteral("dropped1.cellml"));
        const QString Second =
            CopyModel(QStringLiteral("noble_model_1962.cellml"), QStringLiteral("dropped2.cellml"));
        // Both events refer to this object by address, so it is declared outside the lambda and
        // outlives them.
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(First), QUrl::fromLocalFile(Second)});
        // The entering event comes first, as in a real drag, and then the drop. sendEvent delivers
        // at once, so the outcome can be checked as soon as the lambda returns.
        const auto Drop = [&] {
            QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(MainForm.get(), &Enter);
            QDropEvent Dropped(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton,
                               Qt::NoModifier);
            QCoreApplication::sendEvent(MainForm.get(), &Dropped);
        };
        MainForm->GoIntoMode(TMainForm::ComputationalMode);
        Drop();
        QCOMPARE(Editor()->DocumentCount(), 0);
        MainForm->GoIntoMode(TMainForm::EditorialMode);
        Drop();
        QCOMPARE(Editor()->DocumentCount(), 2);
        QCOMPARE(Editor()->Document(0)->FileName, First);
        QCOMPARE(Editor()->Document(1)->FileName, Second);
        // Dropped models are opened and not run.
        QCOMPARE(DataFiles(), QStringList());
    }

    // Closing the window remembers the open files and the active one, and the next window opens
    // them again. Init removes that list for the other tests, and this one needs it.
    void ReopenedAtTheNextStart() {
        SKIP_WITHOUT_SHARED_MODELS();
        QStringList Files;
        for (const char* Name : {"first.cellml", "second.cellml", "third.cellml"})
            Files << CopyModel(QStringLiteral("noble_model_1962.cellml"),
                               QString::fromLatin1(Name));
        for (const QString& File : Files)
            QVERIFY(Editor()->OpenFile(File, false));
        QCOMPARE(Editor()->DocumentCount(), 3);
        // The middle page, so that neither "the first" nor "the last opened" would pass for the
        // right answer.
        Editor()->Pages->setCurrentIndex(1);
        // Closes and builds anew within one process. The old window has been closed by then but is
        // destroyed only after the new one is built, when the pointer takes the new one over.
        const auto Restart = [this] {
            QVERIFY(MainForm->close());
            MainForm = std::make_unique<TMainForm>();
            MainForm->show();
        };
        Restart();
        QCOMPARE(Editor()->DocumentCount(), 3);
        for (int I = 0; I < 3; ++I)
            QCOMPARE(Editor()->Document(I)->FileName, Files[I]);
        QCOMPARE(Editor()->ActiveDocument()->FileName, Files[1]);

        // The first one gone: the two others open, the second file still active.
        Restart();
        // The file goes while its page is open, so the close that follows still counts it among
        // the open documents and the next start finds it missing.
        QFile::remove(Files[0]);
        Restart();
        QCOMPARE(Editor()->DocumentCount(), 2);
        // Checked by name: with the first file gone, the active page has moved from index 1 to
        // index 0.
        QCOMPARE(Editor()->ActiveDocument()->FileName, Files[1]);
        // A remembered file that has disappeared is dropped without a message; nobody asked for it
        // in this session.
        QCOMPARE(MsgLines(Files[0]), QStringList());
    }

    // A file enters the list when it is closed and leaves it when it is opened. Ten files are
    // opened and closed in turn, one more than the list holds.
    void RecentlyUsedFiles() {
        SKIP_WITHOUT_SHARED_MODELS();
        QStringList Files;
        for (int I = 0; I < 10; ++I) {
            Files << CopyModel(QStringLiteral("noble_model_1962.cellml"),
                               QStringLiteral("recent%1.cellml").arg(I));
            QVERIFY(Editor()->OpenFile(Files.last(), false));
            Editor()->ActionFileClose->trigger();
        }
        // Most recent first; the tenth closed file pushed the first out.
        QCOMPARE(GuiModule().MRUFiles.size(), 9);
        // Files[9] was closed last and stands first. Files[0] was the oldest and has dropped out,
        // which leaves nine.
        QCOMPARE(GuiModule().MRUFiles.first(), Files[9]);
        QVERIFY(!GuiModule().MRUFiles.contains(Files[0]));
        // The menu repeats the list entry by entry, so an index into one serves for the other.
        QCOMPARE(Editor()->ReopenMenu->actions().size(), 9);
        QCOMPARE(Editor()->ReopenMenu->actions().first()->text(), Files[9]);

        // Reopening one takes it off the list; closing it puts it first again.
        Editor()->ReopenMenu->actions()[3]->trigger();
        // The list runs from Files[9] downwards, so entry 3 is Files[6].
        QCOMPARE(Editor()->ActiveDocument()->FileName, Files[6]);
        QVERIFY(!GuiModule().MRUFiles.contains(Files[6]));
        Editor()->ActionFileClose->trigger();
        QCOMPARE(GuiModule().MRUFiles.first(), Files[6]);

        // A missing one leaves the list when it is chosen.
        QFile::remove(Files[5]);
        // The index is looked up afresh, because putting Files[6] back at the top has changed the
        // order.
        Editor()->ReopenMenu->actions()[GuiModule().MRUFiles.indexOf(Files[5])]->trigger();
        QVERIFY(!GuiModule().MRUFiles.contains(Files[5]));
        // Chosen by hand, a missing file is reported, unlike one that is missing at the start of
        // the program.
        QVERIFY(MsgLines(Files[5]).value(0).endsWith(
            QStringLiteral("does not exist and therefore cannot be opened")));
    }

    // CheckFiles is called as the window's activation would call it. Here its result is true when
    // it has asked about a file and false when it has not, whatever the answer was.
    void FilesChangedByAnotherProgram() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File =
            CopyModel(QStringLiteral("noble_model_1962.cellml"), QStringLiteral("changed.cellml"));
        const QString Other =
            QStringLiteral(ZYM_SHARED_MODELS "/real/beeler_reuter_model_1977.cellml");
        QVERIFY(Editor()->OpenFile(File, false));
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        // Nothing has changed yet, so nothing is asked. This shows that opening the file recorded
        // its time stamp.
        QVERIFY(!Editor()->CheckFiles());

        // Rewritten with a newer time stamp: offered once per activation, No keeps the text.
        WriteAll(File, ReadAll(Other));
        QFile Touched(File);
        QVERIFY(Touched.open(QIODevice::ReadWrite));
        // Set ten seconds ahead, so that the stamp is newer even where the file was opened and
        // rewritten within the same tick of the file system's clock.
        QVERIFY(Touched.setFileTime(QDateTime::currentDateTime().addSecs(10),
                                    QFileDevice::FileModificationTime));
        Touched.close();
        Dialogs->Answers = {TAnswer::No};
        QVERIFY(Editor()->CheckFiles());
        QCOMPARE(Dialogs->Asked.last(),
                 File + QStringLiteral(" has changed. Do you want to reload it?"));
        // The page still has the text it was opened with; the file on disk already holds the other
        // model.
        QVERIFY(Document->text().startsWith(QStringLiteral("def model noble_model_1962 as")));
        const int Asked = Dialogs->Asked.size();
        // Closing the question's box makes the window active again, and asking at that moment
        // would never end. One check is therefore passed over.
        QVERIFY(!Editor()->CheckFiles()); // the activation the question itself caused
        QCOMPARE(Dialogs->Asked.size(), Asked);
        // The next activation asks again, since No kept the text without settling the difference.
        Dialogs->Answers = {TAnswer::Yes};
        QVERIFY(Editor()->CheckFiles());
        // The reloaded page shows the other model and counts as unmodified.
        QVERIFY(
            Document->text().startsWith(QStringLiteral("def model beeler_reuter_model_1977 as")));
        QVERIFY(!Document->isModified());
        QVERIFY(!Editor()->CheckFiles()); // the question's own activation
        QVERIFY(!Editor()->CheckFiles()); // nothing changed since the reload
    }

    // Each row gives the arguments, the switch expected and the files left. Switches are known in
    // any case and in two spellings, /OpenAndRun and --open-and-run.
    void CommandLineGrammar_data() {
        QTest::addColumn<QStringList>("Arguments");
        QTest::addColumn<int>("Switch");
        QTest::addColumn<QStringList>("Files");
        QTest::newRow("none") << QStringList{} << int(TAppSwitch::None) << QStringList{};
        QTest::newRow("files") << QStringList{"a.cml", "b.cml"} << int(TAppSwitch::None)
                               << QStringList{"a.cml", "b.cml"};
        QTest::newRow("lower-case switch")
            << QStringList{"/open", "x.cml"} << int(TAppSwitch::Open) << QStringList{"x.cml"};
        QTest::newRow("run") << QStringList{"/RUN", "a.cml", "b.cml"} << int(TAppSwitch::Run)
                             << QStringList{"a.cml", "b.cml"};
        QTest::newRow("run alone") << QStringList{"/Run"} << int(TAppSwitch::Run) << QStringList{};
        QTest::newRow("open and run") << QStringList{"/OpenAndRun", "a.cml"}
                                      << int(TAppSwitch::OpenAndRun) << QStringList{"a.cml"};
        QTest::newRow("gnu open") << QStringList{"--open", "a.cml"} << int(TAppSwitch::Open)
                                  << QStringList{"a.cml"};
        QTest::newRow("gnu run") << QStringList{"--run", "a.cml"} << int(TAppSwitch::Run)
                                 << QStringList{"a.cml"};
        QTest::newRow("gnu open and run") << QStringList{"--open-and-run", "a"}
                                          << int(TAppSwitch::OpenAndRun) << QStringList{"a"};
        // A switch counts in the first place only; further on it is taken as a file name.
        QTest::newRow("switch only first") << QStringList{"a.cml", "/RUN"} << int(TAppSwitch::None)
                                           << QStringList{"a.cml", "/RUN"};
        // An empty argument ends the list, so b is not among the files although it was given.
        QTest::newRow("empty ends the files")
            << QStringList{"/OPEN", "a", "", "b"} << int(TAppSwitch::Open) << QStringList{"a"};
    }

    // The arguments are joined into one text and taken apart again, as they are when one instance
    // sends them to another.
    void CommandLineGrammar() {
        QFETCH(QStringList, Arguments);
        QFETCH(int, Switch);
        QFETCH(QStringList, Files);
        const TAppCommand Command = AnalyseAppArgs(JoinAppArgs(Arguments));
        QCOMPARE(int(Command.Switch), Switch);
        QCOMPARE(Command.Files, Files);
        // AppArg takes the first argument off the text it is given and leaves the rest. Arguments
        // are parted by a carriage return and a line feed.
        QString Args = QStringLiteral("a\r\nb");
        QCOMPARE(AppArg(Args), QStringLiteral("a"));
        QCOMPARE(AppArg(Args), QStringLiteral("b"));
        QCOMPARE(Args, QString());
        // Taking from an empty text gives an empty argument, which is also what ends a list of
        // files.
        QCOMPARE(AppArg(Args), QString());
    }

    // This process plays the first instance by listening itself. The program started beside it
    // finds it, hands over its arguments and ends, and the files open in this window.
    void SecondInstanceHandsOverItsFiles() {
        SKIP_WITHOUT_SHARED_MODELS();
        // A local object, so listening ends with the test and programs started by later tests are
        // not answered by it.
        TSingleInstanceServer Server;
        QVERIFY(Server.Listen());
        connect(&Server, &TSingleInstanceServer::CommandLineReceived, MainForm.get(),
                &TMainForm::CommandLineReceived);
        const QString File = CopyModel(QStringLiteral("beeler_reuter_model_1977.cellml"),
                                       QStringLiteral("forwarded.cellml"));
        QProcess Second;
        // The program inherits the environment set in initTestCase, and with it the runtime folder
        // through which it finds this instance.
        Second.start(QStringLiteral(ZYM_DESKTOP), {QStringLiteral("/OPEN"), File});
        // The second instance ends by itself; the first one opens the file.
        QTRY_VERIFY_WITH_TIMEOUT(Second.state() == QProcess::NotRunning, 20000);
        // Read once the process is no longer running. A normal end with 0 means that the hand-over
        // was taken as a success.
        QCOMPARE(Second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Second.exitCode(), 0);
        // The file may open a little after the other process has ended, so the page is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(Editor()->PageOf(File) >= 0, true, 5000);

        // A relative name is the second instance's: it is resolved against its own folder,
        // which is not this one's.
        const QString Relative =
            CopyModel(QStringLiteral("noble_model_1962.cellml"), QStringLiteral("relative.cellml"));
        // The next two checks make sure of the test itself: if the name could be found from this
        // process's folder too, the outcome would prove nothing.
        QVERIFY(QDir::currentPath() != Folder.path());
        QVERIFY(!QFile::exists(QStringLiteral("relative.cellml")));
        // Changes the folder of the started program only; this process stays where it is.
        Second.setWorkingDirectory(Folder.path());
        Second.start(QStringLiteral(ZYM_DESKTOP),
                     {QStringLiteral("/open"), QStringLiteral("relative.cellml")});
        QTRY_VERIFY_WITH_TIMEOUT(Second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(Second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Editor()->PageOf(Relative) >= 0, true, 5000);
        // No message under the bare name: the window was given the absolute one and did not try
        // the other.
        QCOMPARE(MsgLines(QStringLiteral("relative.cellml")), QStringList());
    }

    // Tested in two halves: first that the name of the file has reached the dialogs when the
    // question comes, then that the real dialog puts it into its caption.
    void ForwardedRunNamesItsFileInTheParametersDialog() {
        const QString Model = Folder.filePath(QStringLiteral("forwarded decay.txt"));
        WriteAll(Model, DecayModel);
        bool& Ask = GuiModule().ComputationOptions.General.AskForConfirmation;
        // Was is copied when the guard is made, so the option gets its former value back even if a
        // check returns early.
        const auto RestoreAsk = qScopeGuard([&Ask, Was = Ask] { Ask = Was; });
        Ask = true;
        QString AskedFor;
        // Reads the name at the moment of the question, when it has to be set already, and then
        // cancels so that nothing is computed.
        Dialogs->Parameters = [&AskedFor](TRunParameters&) {
            AskedFor = GuiModule().Dialogs->RunFileName;
            return false;
        };
        MainForm->CommandLineReceived(JoinAppArgs({QStringLiteral("/OPENANDRUN"), Model}));
        QCOMPARE(AskedFor, Model);
        // The file was opened before it was to be run, so cancelling the run leaves it on a page.
        QVERIFY(Editor()->PageOf(Model) >= 0);

        // The dialog shows it in its caption, from the home folder as the window's caption does.
        const std::string Home = CommonModule().HomeFolder;
        const auto RestoreHome = qScopeGuard([Home] { CommonModule().HomeFolder = Home; });
        CommonModule().HomeFolder = StdStr(Folder.path());
        // The real dialogs this time and not the scripted ones, so a true modal form opens below.
        TDialogs Shown;
        Shown.RunFileName = Model;
        QString Caption;
        QTimer Answer;
        // A repeating timer, since the form appears only inside RunParameters. It looks until the
        // form is there, notes the caption and rejects the form, without which the call would not
        // return.
        connect(&Answer, &QTimer::timeout, this, [&Caption] {
            if (auto* Form =
                    qobject_cast<TSingleCellParamsForm*>(QApplication::activeModalWidget())) {
                Caption = Form->windowTitle();
                Form->reject();
            }
        });
        Answer.start(10);
        TRunParameters Parameters;
        // False because the form was rejected.
        QVERIFY(!Shown.RunParameters(Parameters));
        QCOMPARE(Caption, QStringLiteral("Single cell parameters - ~/forwarded decay.txt"));
    }

    // The names are resolved against the folder /w. Every row gives what is sent on: switches as
    // they were typed, relative names made absolute.
    void ForwardedFileNamesAreAbsolute_data() {
        QTest::addColumn<QStringList>("Arguments");
        QTest::addColumn<QStringList>("Forwarded");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("switch alone") << QStringList{"/OPEN"} << QStringList{"/OPEN"};
        // The path is tidied as well: sub/../b.cml in /w becomes /w/b.cml.
        QTest::newRow("relative files")
            << QStringList{"a.cml", "sub/../b.cml"} << QStringList{"/w/a.cml", "/w/b.cml"};
        QTest::newRow("switch kept")
            << QStringList{"/run", "a.cml"} << QStringList{"/run", "/w/a.cml"};
        QTest::newRow("gnu switch kept")
            << QStringList{"--open", "a.cml"} << QStringList{"--open", "/w/a.cml"};
        QTest::newRow("absolute kept")
            << QStringList{"/OPEN", "/x/a.cml", "b"} << QStringList{"/OPEN", "/x/a.cml", "/w/b"};
        // In the second place /RUN is a file name, and one that begins with a slash, so it is
        // absolute already and stays as it is.
        QTest::newRow("a later switch is a file")
            << QStringList{"a", "/RUN"} << QStringList{"/w/a", "/RUN"};
        // Without a slash RUN is no switch but a relative name, even right behind a switch.
        QTest::newRow("relative switch-like")
            << QStringList{"/OPEN", "RUN"} << QStringList{"/OPEN", "/w/RUN"};
        // What follows an empty argument is not a file any more, so b is passed on unchanged.
        QTest::newRow("empty ends the files")
            << QStringList{"a", "", "b"} << QStringList{"/w/a", "", "b"};
    }

    // The joined texts are compared whole, so the separators and an empty argument in the middle
    // count as well.
    void ForwardedFileNamesAreAbsolute() {
        QFETCH(QStringList, Arguments);
        QFETCH(QStringList, Forwarded);
        QCOMPARE(AbsoluteAppArgs(JoinAppArgs(Arguments), QStringLiteral("/w")),
                 JoinAppArgs(Forwarded));
    }

    // The caption is composed by the program. Qt would add the application's display name to a
    // window title if one were set apart, and the test sees to it that the window system gets the
    // caption unchanged.
    void CaptionIsTheWindowsOwn() {
        // "ZYM 0.1": the short version only, and no program name added by the platform.
        QCOMPARE(TGuiModule::Title(), QStringLiteral("ZYM ") + QStr(TCommonModule::ShortVersion()));
        QCOMPARE(QStr(TCommonModule::ShortVersion()), QStringLiteral("0.1"));
        QCOMPARE(MainForm->windowTitle(),
                 TGuiModule::Title() + QStringLiteral(" [Editorial Mode]"));
        // The title at the window system's side, after Qt has had its chance to add something.
        QCOMPARE(MainForm->windowHandle()->title(), MainForm->windowTitle());
        // Without a display name of its own, the application's follows its name.
        QCoreApplication::setApplicationName(QStringLiteral("ZYM probe"));
        const QString DisplayName = QGuiApplication::applicationDisplayName();
        // Put back before the comparison, so that a failure cannot leave later tests with settings
        // under another name.
        QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
        QCOMPARE(DisplayName, QStringLiteral("ZYM probe"));
    }

    // Names below the home folder are shortened to ~ in the caption and in messages. The file
    // itself keeps its full name, by which the messages are looked up here.
    void FileNamesAreShownFromTheHomeFolder() {
        const QString File = Folder.filePath(QStringLiteral("home/shown.cml"));
        QDir().mkpath(QFileInfo(File).path());
        WriteAll(File, SmallModel);
        CommonModule().HomeFolder = StdStr(Folder.path());
        QVERIFY(Editor()->OpenFile(File, false));
        QCOMPARE(MainForm->windowTitle(),
                 TGuiModule::Title() + QStringLiteral(" [Editorial Mode] - ~/home/shown.cml"));
        // MsgLines is then asked for the full name while the line it returns shows the short one:
        // the message stores the one and displays the other.
        QVERIFY(Editor()->RunFile(Folder.filePath(QStringLiteral("home/missing.cml"))) == false);
        QCOMPARE(MsgLines(Folder.filePath(QStringLiteral("home/missing.cml"))),
                 QStringList{QStringLiteral(
                     "[Error] ~/home/missing.cml: does not exist and therefore cannot be run")});
        // Elsewhere the full name.
        CommonModule().HomeFolder = "/nonexistent/home";
        // The edit makes the window compose its caption anew, now with the other home folder and
        // with the mark for a modified text.
        Editor()->ActiveDocument()->insertAt(QStringLiteral("\n"), 0, 0);
        QCOMPARE(MainForm->windowTitle(), TGuiModule::Title() +
                                              QStringLiteral(" [Editorial Mode] - ") + File +
                                              QStringLiteral(" (Modified)"));
        CommonModule().HomeFolder.clear();
    }

    // The box is modal, so its contents are read from a timer while the command is still waiting
    // in it. Everything needed is copied before the box is closed.
    void AboutBox() {
        // Set inside the timer and only compared with null afterwards; the form may be gone by
        // then.
        TAboutForm* Shown = nullptr;
        QString Version, Notice, Credits;
        bool HasLogo = false;
        // If no form is found the function returns without closing anything, and the check of
        // Shown below reports it.
        QTimer::singleShot(0, MainForm.get(), [&] {
            Shown = ShownForm<TAboutForm>();
            if (!Shown)
                return;
            Version = Shown->VersionLabel->text();
            Notice = Shown->NoticeLabel->text();
            Credits = Shown->CreditsLabel->text();
            HasLogo = !Shown->LogoLabel->pixmap().isNull();
            Shown->accept();
        });
        Editor()->ActionHelpAbout->trigger();
        QVERIFY(Shown);
        QCOMPARE(Version, QStringLiteral("Version %1 (build %2)")
                              .arg(QStr(TCommonModule::FullVersion()))
                              .arg(TCommonModule::BuildNumber()));
        QCOMPARE(Notice, QStr(TCommonModule::NoticeLine()));
        QVERIFY(Credits.contains(QStringLiteral("Qt ")));
        QVERIFY(HasLogo);
    }

    // Two splash screens, one for each way to close: the first is given to the window and its
    // timer, the second gets no timer and goes by the click alone.
    void SplashScreenClosesByTimerOrClick() {
        QCOMPARE(MainForm->SplashScreenTimer->interval(), 789);
        QVERIFY(MainForm->SplashScreenTimer->isSingleShot());
        // The logo is drawn: some of its pixels are not the background.
        const QImage Logo = ProgramLogo(64).toImage();
        QVERIFY(!Logo.isNull());
        // The middle of the 64 by 64 picture is not transparent.
        QVERIFY(Logo.pixelColor(32, 32).alpha() > 0);

        // A QPointer turns null when its object is deleted, so the checks below show that the
        // splash screen is destroyed and not merely hidden.
        QPointer<QSplashScreen> Splash = NewSplashScreen();
        Splash->show();
        // The window's timer closes the splash screen it finds here, so this is set before the
        // timer starts.
        MainForm->SplashScreen = Splash;
        MainForm->SplashScreenTimer->start();
        QVERIFY(Splash->isVisible());
        QTRY_VERIFY(Splash.isNull());

        QPointer<QSplashScreen> Clicked = NewSplashScreen();
        Clicked->show();
        // A click needs a window that is really on show.
        QVERIFY(QTest::qWaitForWindowExposed(Clicked.data()));
        QTest::mouseClick(Clicked.data(), Qt::LeftButton);
        QTRY_VERIFY(Clicked.isNull());
    }

    // An exception thrown in a handler is caught by the application object that main creates. It
    // shows a report and then carries on, once for a standard exception and once for a thrown int.
    void ExceptionInAnEventHandlerIsReportedAndTheProgramGoesOn() {
        TFailingWidget Failing;
        for (const bool ThrowStd : {true, false}) {
            Failing.ThrowStd = ThrowStd;
            QString Report, Clipboard;
            bool Found = false;
            // Fires while the report form is open. It must close the form, as sendEvent below does
            // not return before that.
            QTimer::singleShot(0, MainForm.get(), [&] {
                TExceptionReportForm* Form = ShownForm<TExceptionReportForm>();
                if (!Form)
                    return;
                Found = true;
                Report = Form->ReportText->toPlainText();
                // The button is pressed and the clipboard read while the form is still there; the
                // copy must equal the text shown.
                Form->CopyButton->click();
                Clipboard = QGuiApplication::clipboard()->text();
                Form->CloseButton->click();
            });
            const int Before = ExceptionReportCount();
            QEvent Event(QEvent::User);
            // False, because the handler did not complete: the exception was caught on its way out
            // and the event counts as not handled.
            QVERIFY(!QCoreApplication::sendEvent(&Failing, &Event));
            QVERIFY(Found);
            // One failure counts as one report. The difference is compared, as the count goes on
            // through the whole program.
            QCOMPARE(ExceptionReportCount(), Before + 1);
            QVERIFY(Report.contains(
                ThrowStd ? QStringLiteral("Exception: the handler failed on purpose")
                         : QStringLiteral("Exception: an exception of unknown type")));
            QVERIFY(Report.contains(QStringLiteral("Program: ZYM ") +
                                    QStr(TCommonModule::FullVersion())));
            QVERIFY(Report.contains(QStringLiteral("Qt: ") + QString::fromLatin1(qVersion())));
            QVERIFY(Report.contains(QStringLiteral("Operating system: ") +
                                    QSysInfo::prettyProductName()));
            QVERIFY(Report.contains(QStringLiteral("Date: ") +
                                    QDate::currentDate().toString(Qt::ISODate)));
            QCOMPARE(Clipboard, Report);
            // The form is gone before the second kind of exception is tried, so the next round
            // cannot find this one.
            QVERIFY(!ShownForm<TExceptionReportForm>());
        }
        // The program goes on: the window still works.
        QVERIFY(MainForm->isVisible());
        Editor()->ActionFileNewCellMLFile->trigger();
        QCOMPARE(Editor()->DocumentCount(), 1);
    }

    // The request comes first, framed and followed by an empty line; the report stands below it
    // unchanged, down to its last line break.
    void BugReportMailBodyOpensWithTheBoxedRequest() {
        const QString Body = BugReportMailBody(QStringLiteral("Something failed.\nException: x\n"));
        const QString Box =
            QStringLiteral("+----------------------------------------------------------+\n"
                           "|                  PLEASE PROVIDE US WITH                  |\n"
                           "|   WORKING FILE(S) AND INSTRUCTION(S) WHENEVER POSSIBLE   |\n"
                           "+----------------------------------------------------------+\n"
                           "\n");
        QCOMPARE(Body, Box + QStringLiteral("Something failed.\nException: x\n"));
    }

    // The open dialog starts in the models folder while no file is open, and in the folder of the
    // active document afterwards.
    void OpenDialogListsBothCellMLExtensionsFromTheDocumentsFolder() {
        Editor()->ActionFileOpen->trigger();
        QCOMPARE(Dialogs->OpenFolder, GuiModule().ModelsFolder());
        // The program's filters are parted by "|" and Qt's by ";;". The first entry after
        // conversion must list both endings, or files with one of them would be hidden.
        QCOMPARE(QtFileFilter(Dialogs->OpenFilter).split(QStringLiteral(";;")).value(0),
                 QStringLiteral("CellML file (*.cml *.cellml)"));
        const QString File = Folder.filePath(QStringLiteral("models/here.cellml"));
        QDir().mkpath(QFileInfo(File).path());
        WriteAll(File, SmallModel);
        QVERIFY(Editor()->OpenFile(File, false));
        Editor()->ActionFileOpen->trigger();
        // The dialog is asked again and OpenFolder has been overwritten, now with the folder of
        // the file just opened.
        QCOMPARE(Dialogs->OpenFolder, Folder.filePath(QStringLiteral("models")));
    }

    // One row for each standard icon name; the same name is that of the bundled picture and of the
    // theme's icon.
    void ToolBarIconsShowWhatTheyDo_data() {
        QTest::addColumn<QString>("Name");
        for (const char* Name :
             {"edit-cut", "edit-copy", "edit-paste", "document-open", "document-new",
              "document-save", "document-save-all", "edit-undo", "edit-redo",
              "media-playback-start", "media-playback-pause", "media-playback-stop",
              "application-exit", "dialog-ok", "go-previous"})
            QTest::newRow(Name) << QString::fromLatin1(Name);
    }

    // Two checks: that the bundled picture draws something, and that a command uses the icon.
    // Which icon a command shows depends on the desktop's theme, so the second check has two
    // branches.
    void ToolBarIconsShowWhatTheyDo() {
        QFETCH(QString, Name);
        // The bundled picture renders, with something drawn at its centre and a clear corner.
        const QIcon Bundled(QStringLiteral(":/icons/") + Name + QStringLiteral(".svg"));
        const QImage Picture = Bundled.pixmap(24, 24).toImage();
        QVERIFY(!Picture.isNull());
        QCOMPARE(Picture.width(), 24);
        // Counts the pixels that are not fully transparent.
        int Drawn = 0;
        for (int Y = 0; Y < 24; ++Y)
            for (int X = 0; X < 24; ++X)
                Drawn += Picture.pixelColor(X, Y).alpha() > 0;
        // More than 24 pixels and fewer than the 576 of the whole square: neither an empty picture
        // nor a filled block.
        QVERIFY2(Drawn > 24 && Drawn < 24 * 24, qPrintable(QString::number(Drawn)));
        // The command with that standard name shows the theme's icon, or else the bundled one.
        QAction* Command = nullptr;
        // Both frames are searched, since some of the icons belong to the editor and others to the
        // results. The first action that matches is kept.
        for (TContentsFrame* Frame : {static_cast<TContentsFrame*>(Editor()),
                                      static_cast<TContentsFrame*>(MainForm->ComputationFrame)})
            for (QAction* Action : Frame->Actions)
                if (!Command && Action->icon().name() == Name)
                    Command = Action;
        // With the theme's icon in use its drawing is unknown, so finding the name is enough.
        // Otherwise the search goes on by comparing pictures.
        if (QIcon::hasThemeIcon(Name)) {
            QVERIFY(Command);
            return;
        }
        // A bundled icon may not carry the standard name, so it is recognised by its pixels at the
        // same size.
        for (TContentsFrame* Frame : {static_cast<TContentsFrame*>(Editor()),
                                      static_cast<TContentsFrame*>(MainForm->ComputationFrame)})
            for (QAction* Action : Frame->Actions)
                if (!Command && Action->icon().pixmap(24, 24).toImage() == Picture)
                    Command = Action;
        QVERIFY2(Command, "no command shows the bundled picture");
    }

    // The view comes back by itself for an error that has just been added. Warnings, removed
    // messages and a selection leave it hidden, and so do errors that were there when the user hid
    // it.
    void HiddenMessagesViewComesBackForANewErrorOnly() {
        Editor()->MsgsView->hide();
        CommonModule().AddMsg(TMsgKind::Warning, "w.cml", true, "a warning");
        QVERIFY(Editor()->MsgsView->isHidden());
        CommonModule().ClearSpecMsgs("w.cml");
        QVERIFY(Editor()->MsgsView->isHidden());
        CommonModule().AddMsg(TMsgKind::Warning, "w.cml", false, "another warning");
        // Selecting a message changes the list's state too, but brings nothing new.
        CommonModule().SelFirstMsg("w.cml");
        QVERIFY(Editor()->MsgsView->isHidden());
        CommonModule().AddMsg(TMsgKind::Error, "e.cml", false, "an error");
        // An error is the one kind the user must not miss, so it opens the view again.
        QVERIFY(!Editor()->MsgsView->isHidden());
        // Once seen and hidden again, older errors do not bring it back.
        Editor()->MsgsView->hide();
        // The error of e.cml is still in the list while the messages of w.cml are removed: a
        // changed list with an old error in it is no reason to come back.
        CommonModule().ClearSpecMsgs("w.cml");
        QVERIFY(Editor()->MsgsView->isHidden());
    }

    // Alt with a letter could open a menu or start a command. Where both exist the command must
    // win, and the letter must not be typed into the text either.
    void AltShortcutsWinOverTheMenusMnemonics() {
        Editor()->ActionFileNewCellMLFile->trigger();
        TSyntaxEdit* Document = Editor()->ActiveDocument();
        Document->setText(
            QStringLiteral("def model m as def comp c as var x: dimensionless {init: 1};\n"
                           "ode(x, time) = -x/1{second}; var time: second; enddef; enddef;\n"));
        MainForm->activateWindow();
        // Shortcuts work in the active window only, so the test waits for it and then for the
        // focus before it sends keys.
        QVERIFY(QTest::qWaitForWindowActive(MainForm.get()));
        Document->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Document));
        // A disabled command would let the key through to the menu, which would look like the
        // failure this test is after.
        QVERIFY(Editor()->ActionToolsCheckValidity->isEnabled());

        // Alt+V: Check Validity, not the View menu; nothing is typed.
        const QString Before = Document->text();
        const qsizetype Asked = Dialogs->Asked.size();
        QTest::keyClick(MainForm.get(), Qt::Key_V, Qt::AltModifier);
        // One more question than before: the command ran, and it ran once.
        QCOMPARE(Dialogs->Asked.size(), Asked + 1);
        QCOMPARE(Dialogs->Asked.last(), QStringLiteral("The CellML file is valid"));
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(Document->text(), Before);

        // Alt+F: Reformat, not the File menu.
        QTest::keyClick(MainForm.get(), Qt::Key_F, Qt::AltModifier);
        // The text has the new layout, so Reformat ran although the File menu has the same letter.
        QVERIFY(Document->text().startsWith(QStringLiteral("def model m as\n   def comp c as\n")));
        QVERIFY(!QApplication::activePopupWidget());
    }

    // The version goes to the standard output as one line and the program ends at once with 0. The
    // whole output is compared, so nothing else may be printed there.
    void VersionOnTheCommandLine() {
        QProcess Zym;
        Zym.start(QStringLiteral(ZYM_DESKTOP), {QStringLiteral("--version")});
        QVERIFY(Zym.waitForFinished(20000));
        QCOMPARE(Zym.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(Zym.readAllStandardOutput()),
                 QStringLiteral("zym (ZYM) ") + QStr(TCommonModule::FullVersion()) +
                     QLatin1Char('\n'));
    }

    // /RUN works as a plain command line program: the settings come from a file, the data file's
    // path goes to the standard output, messages go to the error output, and the exit status tells
    // the outcome.
    void RunWithoutAnyDisplay() {
        SKIP_WITHOUT_SHARED_MODELS();
        // A separate session: no instance to hand over to, no display at all.
        QTemporaryDir Session;
        // The settings file lies in a folder ZYM below the configuration folder, which has to
        // exist before the file is written.
        QDir(Session.path()).mkpath(QStringLiteral("config/ZYM"));
        QDir(Session.path()).mkpath(QStringLiteral("runtime"));
        QDir(Session.path()).mkpath(QStringLiteral("Desktop"));
        WriteAll(Session.filePath(QStringLiteral("config/user-dirs.dirs")),
                 "XDG_DESKTOP_DIR=\"" + Session.filePath(QStringLiteral("Desktop")).toUtf8() +
                     "\"\n");
        // Keys below a group are parted by a backslash in this format, written twice in the
        // literal. The file sets a duration of 10 and a point every 1.
        WriteAll(Session.filePath(QStringLiteral("config/ZYM/ZYM.conf")),
                 "[Options]\nComputation\\General\\Duration=10\nComputation\\General\\Output=1\n");
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        // The variables that would lead to a display are removed, together with the choice of a
        // platform, so that a program still looking for one would fail here.
        for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            Environment.remove(QLatin1String(Name));
        Environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           Session.filePath(QStringLiteral("config")));
        Environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           Session.filePath(QStringLiteral("runtime")));
        const QString File = CopyModel(QStringLiteral("beeler_reuter_model_1977.cellml"),
                                       QStringLiteral("headless.cml"));

        QProcess Run;
        Run.setProcessEnvironment(Environment);
        Run.start(QStringLiteral(ZYM_DESKTOP), {QStringLiteral("/RUN"), File});
        QVERIFY(Run.waitForFinished(60000));
        QCOMPARE(Run.exitCode(), 0);
        // The settings name neither integrator nor step, so the defaults show in the name:
        // ForwardEuler and 0.01.
        const QString DataFile =
            Session.filePath(QStringLiteral("Desktop/ForwardEuler_10_1_0.01_headless.xls"));
        // The path is printed followed by a line break, which trimmed() takes off.
        QCOMPARE(QString::fromUtf8(Run.readAllStandardOutput()).trimmed(), DataFile);
        // A duration of 10 with a point every 1 gives 11 points, 0 to 10, below the header.
        QCOMPARE(LineCount(DataFile), 1 + 11);

        // A missing first file: nothing runs, the message says why, the exit status is 1.
        QFile::remove(DataFile);
        const QString Missing = Folder.filePath(QStringLiteral("nowhere.cml"));
        // The missing file stands first and a good one second: the good one must not be run
        // either. The same QProcess is used again, which is possible once it has finished.
        Run.start(QStringLiteral(ZYM_DESKTOP), {QStringLiteral("--run"), Missing, File});
        QVERIFY(Run.waitForFinished(60000));
        QCOMPARE(Run.exitCode(), 1);
        QVERIFY(QString::fromUtf8(Run.readAllStandardError())
                    .contains(QStringLiteral("does not exist and therefore cannot be run")));
        // The file of the first run was removed above, so its absence shows that the second model
        // did not run.
        QVERIFY(!QFile::exists(DataFile));
    }

    // Runs from the command line are computed by the program that was started, even while a window
    // is listening in the same session. Opening files is handed over, which the last part shows
    // with the same listener.
    void RunOnTheCommandLineIsNeverHandedOver() {
        // This window is the first instance: what a later one hands over arrives here.
        TSingleInstanceServer Server;
        QVERIFY(Server.Listen());
        connect(&Server, &TSingleInstanceServer::CommandLineReceived, MainForm.get(),
                &TMainForm::CommandLineReceived);
        // Records each command line that arrives, so that none and one can be told apart below.
        QSignalSpy Received(&Server, &TSingleInstanceServer::CommandLineReceived);
        // The same session (instance socket), with settings and a desktop of the runs' own.
        QTemporaryDir Session;
        // Settings and desktop are replaced while the runtime folder stays the shared one: the
        // programs can reach this window, but write their files elsewhere.
        QDir(Session.path()).mkpath(QStringLiteral("config/ZYM"));
        QDir(Session.path()).mkpath(QStringLiteral("Desktop"));
        const QString RunDesktop = Session.filePath(QStringLiteral("Desktop"));
        WriteAll(Session.filePath(QStringLiteral("config/user-dirs.dirs")),
                 "XDG_DESKTOP_DIR=\"" + RunDesktop.toUtf8() + "\"\n");
        // A duration of 2 with a point every 1, so each data file must have the points 0, 1 and 2.
        WriteAll(Session.filePath(QStringLiteral("config/ZYM/ZYM.conf")),
                 "[Options]\nComputation\\General\\Duration=2\nComputation\\General\\Output=1\n"
                 "Internet\\CheckForNewerVersionAtStartup=false\n");
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            Environment.remove(QLatin1String(Name));
        Environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           Session.filePath(QStringLiteral("config")));
        const QString Model = Folder.filePath(QStringLiteral("decay.txt"));
        WriteAll(Model, DecayModel);
        const QString Invalid = Folder.filePath(QStringLiteral("invalid.txt"));
        // The declaration of x has no unit, which the text notation requires, so this file cannot
        // be run.
        WriteAll(Invalid,
                 "def model broken as\n   def comp c as\n      var x: ;\n   enddef;\nenddef;\n");
        const QString Missing = Folder.filePath(QStringLiteral("missing.txt"));

        const struct {
            // The arguments as the program gets them, the switch first. In the last case a good
            // model is run and its path printed before the second one fails and makes the exit
            // status 1.
            QStringList Arguments;
            int ExitCode;
            int DataFiles;     // paths printed, one a line
            const char* Error; // in the error output
        } Cases[] = {
            {{QStringLiteral("/RUN"), Model}, 0, 1, ""},
            {{QStringLiteral("/run"), Missing, Model},
             1,
             0,
             "does not exist and therefore cannot be run"},
            {{QStringLiteral("/RUN"), Invalid}, 1, 0, "[Error] "},
            {{QStringLiteral("--run"), Model, Invalid}, 1, 1, "[Error] "},
        };
        for (const auto& Case : Cases) {
            // A new process object for each case, so no output of the case before is left in it.
            QProcess Run;
            Run.setProcessEnvironment(Environment);
            Run.start(QStringLiteral(ZYM_DESKTOP), Case.Arguments);
            QVERIFY(Run.waitForFinished(60000));
            const QString Out = QString::fromUtf8(Run.readAllStandardOutput());
            const QString Err = QString::fromUtf8(Run.readAllStandardError());
            QCOMPARE(Run.exitStatus(), QProcess::NormalExit);
            // Written with QVERIFY2 so that a failure shows the arguments and the program's own
            // error output.
            QVERIFY2(Run.exitCode() == Case.ExitCode,
                     qPrintable(Case.Arguments.join(QLatin1Char(' ')) + QLatin1Char('\n') + Err));
            // An empty expectation is contained in any text, so the first case makes no demand on
            // the error output.
            QVERIFY2(Err.contains(QLatin1String(Case.Error)), qPrintable(Err));
            const QStringList Printed = Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY2(Printed.size() == Case.DataFiles, qPrintable(Out + Err));
            for (const QString& DataFile : Printed) {
                // The path is absolute and lies on the desktop given to the runs, not on the one
                // this window uses.
                QCOMPARE(QFileInfo(DataFile).absolutePath(), RunDesktop);
                // The three points and the header.
                QCOMPARE(LineCount(DataFile), 1 + 3);
            }
        }

        // The window did nothing: no page, no run, no message, no question.
        QCOMPARE(Received.count(), 0);
        // The window must be untouched by the four runs, although it was listening the whole time.
        QCOMPARE(Editor()->DocumentCount(), 0);
        QCOMPARE(MainForm->Mode(), TMainForm::EditorialMode);
        QVERIFY(CommonModule().Msgs().empty());
        QCOMPARE(Dialogs->Asked, QStringList());
        // Looks at this window's own desktop; the data files of the runs are on theirs.
        QCOMPARE(DataFiles(), QStringList());
        // What is handed over does arrive: /OPEN still goes to the window, and is the only one.
        QProcess Open;
        // Opening needs the graphical part of the program, and the variables for a display were
        // removed above. The offscreen platform lets it start without one.
        Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Open.setProcessEnvironment(Environment);
        Open.start(QStringLiteral(ZYM_DESKTOP), {QStringLiteral("/OPEN"), Model});
        QVERIFY(Open.waitForFinished(20000));
        QCOMPARE(Open.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Received.count(), 1, 5000);
        // The first argument of the first signal: the joined text with the switch and the full
        // name, as the other instance sent it.
        QCOMPARE(Received[0][0].toString(), JoinAppArgs({QStringLiteral("/OPEN"), Model}));
        // Receiving the text and opening the file are separate steps, so the page is waited for as
        // well.
        QTRY_VERIFY_WITH_TIMEOUT(Editor()->PageOf(Model) >= 0, 5000);
    }
};

// The program's own application object, so that its handling of exceptions is what is tested.
int main(int Argc, char* Argv[]) {
    // Created before the test object and so destroyed after it: widgets need an application object
    // for as long as they exist.
    TApplication App(Argc, Argv);
    TGuiTest Test;
    // Tells Qt Test where this source file is, so that test data can be looked up relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, Argc, Argv);
}

#include "GuiTest.moc"
