// The results of runs in the computational mode, offscreen: the live plot of a published model,
// the variables chosen, runs overlaid, data files opened, gestures on the results, and the
// plot's pictures and data saved.

#include "CommonModule.h"
#include "ComputationFrame.h"
#include "DataFileReader.h"
#include "EditorFrame.h"
#include "GuiModule.h"
#include "MachineMemory.h"
#include "MainForm.h"
#include "OGLGraphPanel.h"
#include "ResultsView.h"
#include "RunController.h"
#include "SyntaxEdit.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>

#include <deque>
#include <functional>

namespace {

// Stands in for the real dialogs so that no test waits for a user. What a test puts into the
// members beforehand becomes the answer; with nothing scripted, the methods decline: an empty
// name, an empty list, or false for the run's parameters.
class TTestDialogs : public TDialogs {
  public:
    std::function<bool(TRunParameters&)> Parameters;
    // Answers are used up from the front, one per dialog shown, so a test must queue them in the
    // order in which its actions will ask.
    std::deque<QString> SaveNames;
    std::deque<QStringList> OpenNames;
    // Takes the texts of information boxes too, so a count of these is a count of both kinds.
    QStringList Warnings;
    void Warning(const QString& Text) override { Warnings << Text; }
    void Information(const QString& Text) override { Warnings << Text; }
    TAnswer Question(const QString&, bool WithCancel) override {
        // The refusing answer of those offered: Cancel where there is such a button, otherwise No.
        return WithCancel ? TAnswer::Cancel : TAnswer::No;
    }
    QString SaveFileName(const QString&, const QString&, const QString&) override {
        if (SaveNames.empty())
            return {};
        const QString Name = SaveNames.front();
        SaveNames.pop_front();
        return Name;
    }
    QStringList OpenFileNames(const QString&, const QString&) override {
        if (OpenNames.empty())
            return {};
        const QStringList Names = OpenNames.front();
        OpenNames.pop_front();
        return Names;
    }
    bool RunParameters(TRunParameters& Run) override {
        // The test for an empty function is needed, as calling an empty std::function throws.
        // Without a script the dialog counts as cancelled.
        return Parameters ? Parameters(Run) : false;
    }
};

// A file that cannot be opened reads as empty, so a failed save shows up in the checks on the
// contents, not here.
QByteArray ReadAll(const QString& FileName) {
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The macro has to be a string literal, as the compiler joins it to "/real/" at build time.
const QString RealModels = QStringLiteral(ZYM_SHARED_MODELS "/real/");

// A macro and not a function, because QSKIP returns from the function it stands in: it has to
// leave the test itself. One model stands for the whole folder.
#define SKIP_WITHOUT_SHARED_MODELS()                                                               \
    if (!QFile::exists(RealModels + QStringLiteral("luo_rudy_1991.cellml")))                       \
    QSKIP("the shared models are not there")

// The graphs of a panel that hold points.
int GraphsWithPoints(const TOGLGraphPanel* Panel) {
    // Goes by the points and not by the size of Graphs(), so a graph that is in the panel but
    // empty is not counted.
    int Count = 0;
    for (const auto& Graph : Panel->Graphs())
        Count += Graph->ListOfPts.Empty() ? 0 : 1;
    return Count;
}

} // namespace

// Folder lasts for the whole class, while the window and the dialogs are made anew for each test
// by init(). Files left by one test are thus still there for the next, which is why the tests name
// their copies differently.
class TResultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir Folder;
    QString Desktop;
    // Not owned: GuiModule() holds the object, and init() replaces it before the next test. It is
    // null until the first init().
    TTestDialogs* Dialogs = nullptr;
    std::unique_ptr<TMainForm> MainForm;

    // These three go through MainForm, so they may be used only between init() and cleanup().
    TEditorFrame* Editor() { return MainForm->EditorFrame; }
    TComputationFrame* Computation() { return MainForm->ComputationFrame; }
    TResultsView* Results() { return MainForm->ComputationFrame->Results; }

    // Works on a copy, so that what a run or the editor writes never lands among the shared
    // models. The target is removed first because QFile::copy does not overwrite, and the
    // permissions are set because a copy takes over those of its source, which may be read-only.
    QString CopyModel(const QString& Model, const QString& As) {
        const QString Target = Folder.filePath(As);
        QFile::remove(Target);
        QFile::copy(RealModels + Model, Target);
        QFile::setPermissions(Target, QFile::ReadOwner | QFile::WriteOwner);
        return Target;
    }

    // Runs the file with Euler, the duration and output in milliseconds.
    void Run(const QString& File, double Duration, double Output, double TimeStep = 0.01) {
        // Confirmation is switched on so that the run asks for its parameters, which is where the
        // scripted values below get in.
        GuiModule().ComputationOptions.General.AskForConfirmation = true;
        // Captures by value: the function stays in Dialogs after this method has returned, when
        // references to its arguments would dangle.
        Dialogs->Parameters = [=](TRunParameters& Run) {
            Run.Duration = Duration;
            Run.Output = Output;
            Run.TimeStep = TimeStep;
            Run.Integrator = TIntegratorKind::ForwardEuler;
            return true;
        };
        // RunFile comes back when the run is over, with events handled meanwhile; the tests count
        // on both. A QVERIFY that fails here leaves this helper only, not the test that called it.
        QVERIFY(Editor()->RunFile(File));
    }

  private slots:
    // Runs once, before any window exists. It turns the settings and the desktop folder to the
    // temporary folder, so that the tests neither read nor change those of the user.
    void initTestCase() {
        SetZymControlWord();
        QVERIFY(Folder.isValid());
        Desktop = Folder.filePath(QStringLiteral("Desktop"));
        QDir().mkpath(Desktop);
        QDir().mkpath(Folder.filePath(QStringLiteral("config")));
        QFile Dirs(Folder.filePath(QStringLiteral("config/user-dirs.dirs")));
        QVERIFY(Dirs.open(QIODevice::WriteOnly));
        // On Linux, Qt looks up the desktop folder in user-dirs.dirs under XDG_CONFIG_HOME. The
        // file is closed before the variable is set, so its text is on disk by the time it can be
        // looked up.
        Dirs.write("XDG_DESKTOP_DIR=\"" + Desktop.toUtf8() + "\"\n");
        Dirs.close();
        qputenv("XDG_CONFIG_HOME", Folder.filePath(QStringLiteral("config")).toUtf8());
        // Has to come before the first QSettings object, as the path does not change for objects
        // that exist already. The two names below are what the plain QSettings() in init() finds
        // its file by.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           Folder.filePath(QStringLiteral("config")));
        QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
        QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
    }

    // Runs before each test. Dialogs, settings and messages are put in order first and the window
    // is made last, so that nothing it does while being built meets the state of the test before.
    void init() {
        CommonModule().ClearMsgs();
        auto Scripted = std::make_unique<TTestDialogs>();
        // The plain pointer is taken before the move, which leaves Scripted null.
        Dialogs = Scripted.get();
        GuiModule().Dialogs = std::move(Scripted);
        // Removes the whole group of keys, so files remembered by an earlier test do not come back
        // in this one.
        QSettings().remove(QStringLiteral("Files"));
        QSettings().remove(QStringLiteral("Results"));
        MainForm = std::make_unique<TMainForm>();
        MainForm->resize(1000, 700);
        MainForm->show();
        // The tests ask for visibility and send mouse events at places worked out from widget
        // sizes, which need a window that is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(MainForm.get()));
    }

    // Runs after each test, failed and skipped ones too. The documents are marked unmodified
    // first: otherwise closing could ask about saving, and the scripted answer to a question with
    // Cancel is Cancel.
    void cleanup() {
        for (int I = 0; I < Editor()->DocumentCount(); ++I)
            Editor()->Document(I)->setModified(false);
        MainForm->close();
        MainForm.reset();
    }

    void ARunIsPlottedAsItGoesAndItsResultsStay() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File =
            CopyModel(QStringLiteral("luo_rudy_1991.cellml"), QStringLiteral("lr.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        // During the run: the computational mode, the membrane potential's graph filling up.
        int PointsDuringRun = -1;
        bool PauseOnlyDuringRun = false;
        // Queued before the run, so it fires when the run first lets events through. The locals
        // may be captured by reference because the run ends inside this function. If it never
        // fired, PointsDuringRun would still be -1 and the check below would fail.
        QTimer::singleShot(0, MainForm.get(), [&] {
            PointsDuringRun =
                static_cast<int>(Results()->Panel(0)->Graphs().front()->ListOfPts.Pts().size());
            PauseOnlyDuringRun = Computation()->ActionRunPause->isEnabled() &&
                                 !Computation()->ActionRunRun->isEnabled();
        });
        // The model's stimulus comes at 100 ms.
        Run(File, 150, 1.5);
        QVERIFY(PointsDuringRun >= 1);
        QVERIFY(PauseOnlyDuringRun);

        // After it: still the computational mode, one point per output point in the default panel.
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        QCOMPARE(Results()->PanelCount(), 1);
        QCOMPARE(Results()->PanelColumns(0), QStringList{QStringLiteral("membrane_V")});
        const TOGLGraphPanel* Panel = Results()->Panel(0);
        QCOMPARE(Panel->Graphs().size(), size_t(1));
        // 150 ms at one point per 1.5 ms is 100 intervals, and the point at time 0 makes 101.
        QCOMPARE(Panel->Graphs().front()->ListOfPts.Pts().size(), size_t(101));
        QCOMPARE(Panel->Graphs().front()->Caption, QStringLiteral("membrane_V (millivolt)"));
        QCOMPARE(Panel->YTitle, QStringLiteral("millivolt"));
        // The action potential's range: from rest (about -84 mV) to its peak (above 0).
        QVERIFY(Panel->YAxis.Start() <= -84 && Panel->YAxis.Start() + Panel->YAxis.Length() >= 0);
        // The x axis spans the whole run exactly, from 0 to its duration, whereas the y axis is
        // only asked to take in the values.
        QCOMPARE(Panel->XAxis.Start(), 0.0);
        QCOMPARE(Panel->XAxis.Start() + Panel->XAxis.Length(), 150.0);
        // Run is there to run again, Pause and Stop are not; the data file is shown and linked.
        QVERIFY(Computation()->ActionRunRun->isEnabled());
        QVERIFY(!Computation()->ActionRunPause->isEnabled());
        QVERIFY(!Computation()->ActionRunStop->isEnabled());
        QVERIFY(Computation()->RunInformation->text().contains(QStringLiteral("<a href=")));
        // Found by its object name, so renaming the label in the form breaks this check.
        auto* DataFileInfo = MainForm->findChild<QLabel*>(QStringLiteral("DataFileInfo"));
        QVERIFY(DataFileInfo && DataFileInfo->isVisible());
        QVERIFY(DataFileInfo->text().contains(QStringLiteral(".xls")));
        QVERIFY(Editor()->ActionViewResults->shortcut() == QKeySequence(Qt::Key_F8));

        // Exit leaves the results; View > Results brings them back without a run.
        Computation()->ActionFileExit->trigger();
        // Exit in the computational mode goes back to the editor and does not close the window.
        QCOMPARE(MainForm->Mode(), TMainForm::EditorialMode);
        Editor()->ActionViewResults->trigger();
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        QCOMPARE(Results()->Panel(0)->Graphs().front()->ListOfPts.Pts().size(), size_t(101));
        // Closing the window there closes it as from the editorial mode.
        QVERIFY(MainForm->close());
        // cleanup() closes the window again after this, which does no harm to one already closed.
        QVERIFY(!MainForm->isVisible());
    }

    void WithoutARunTheResultsSaySo() {
        // F8 before any run: the notice, no empty panel.
        Editor()->ActionViewResults->trigger();
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        QVERIFY(Results()->NoResults->isVisible());
        QCOMPARE(Results()->NoResults->text(),
                 QStringLiteral("No run yet: press F9 to run the active model"));
        // Panel 0 exists before any run and is merely hidden, so asking for it here is valid.
        QVERIFY(!Results()->Panel(0)->isVisible());
        QVERIFY(!Computation()->ActionPlotFit->isEnabled());
        // Comes this late so that the part above, which needs no model, is checked even where the
        // shared models are missing.
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File =
            CopyModel(QStringLiteral("luo_rudy_1991.cellml"), QStringLiteral("first.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        Run(File, 5, 1);
        QVERIFY(!Results()->NoResults->isVisible());
        QVERIFY(Results()->Panel(0)->isVisible());
    }

    void FitShowsEveryPointAgain() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File =
            CopyModel(QStringLiteral("luo_rudy_1991.cellml"), QStringLiteral("fit.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        Run(File, 200, 1);
        // Kept across the second run further down, so the test also relies on a run of the same
        // model reusing the panel object.
        TOGLGraphPanel* Panel = Results()->Panel(0);
        // Moves both axes well away from the full range, x to 50..60 out of 0..200, so that a fit
        // that did nothing would be noticed.
        const auto Zoom = [&] {
            Panel->XAxis.SetStartAndLength(50, 10);
            Panel->YAxis.SetStartAndLength(0, 1);
        };
        // The x range has to be exactly that of the run. The y range has only to enclose the
        // points, which leaves the axis free to round outwards to even limits.
        const auto Fitted = [&] {
            QCOMPARE(Panel->XAxis.Start(), 0.0);
            QCOMPARE(Panel->XAxis.Length(), 200.0);
            const TOGLGPPointList& Points = Panel->Graphs().front()->ListOfPts;
            QVERIFY(Panel->YAxis.Start() <= Points.YMin());
            QVERIFY(Panel->YAxis.Start() + Panel->YAxis.Length() >= Points.YMax());
        };
        Zoom();
        QVERIFY(Computation()->ActionPlotFit->isEnabled());
        Computation()->ActionPlotFit->trigger();
        Fitted();
        // A double-click on the labels along the bottom does the same.
        Zoom();
        // Three pixels above the lower edge, halfway across: on the labels and not on the plot
        // itself.
        QTest::mouseDClick(Panel, Qt::LeftButton, Qt::NoModifier,
                           QPoint(Panel->width() / 2, Panel->height() - 3));
        Fitted();
        QVERIFY(Panel->WinAPI());

        // A second run: each run of a variable in a shade of its own, besides its dashes.
        Run(File, 20, 1);
        // One variable and two runs give two graphs, the first of 200 ms and the second of 20 ms.
        QCOMPARE(Panel->Graphs().size(), size_t(2));
        QVERIFY(Panel->Graphs()[0]->LineSpecs.Color() != Panel->Graphs()[1]->LineSpecs.Color());
        QVERIFY(Panel->Graphs()[0]->LineSpecs.Style() != Panel->Graphs()[1]->LineSpecs.Style());

        // The variables' names and units whole: their columns as wide as their texts, and tool
        // tips that say it all.
        QTreeWidget* Tree = Computation()->VariableChooser->Tree;
        // The needed width is measured in the tree's own font. In column 0 the variables are
        // children of the components and so stand two indentations in, which is added to the text.
        const QFontMetrics Metrics(Tree->font());
        int Checked = 0;
        for (int G = 0; G < Tree->topLevelItemCount(); ++G)
            for (int I = 0; I < Tree->topLevelItem(G)->childCount(); ++I) {
                const QTreeWidgetItem* Item = Tree->topLevelItem(G)->child(I);
                QVERIFY2(Tree->columnWidth(0) >=
                             2 * Tree->indentation() + Metrics.horizontalAdvance(Item->text(0)),
                         qPrintable(Item->text(0)));
                QVERIFY2(Tree->columnWidth(1) >= Metrics.horizontalAdvance(Item->text(1)),
                         qPrintable(Item->text(1)));
                QVERIFY(Item->toolTip(0).contains(Item->text(0)));
                QVERIFY(Item->toolTip(1).contains(Item->text(1)));
                ++Checked;
            }
        // Keeps the loops from passing without having checked anything, as they would with an
        // empty tree.
        QVERIFY(Checked > 50);
    }

    void ChosenVariablesPanelsAndOverlaidRuns() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File =
            CopyModel(QStringLiteral("luo_rudy_1991.cellml"), QStringLiteral("overlay.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        Run(File, 20, 1);
        TVariableChooser* Chooser = Computation()->VariableChooser;

        // The chooser lists every variable by component, with its units; the search narrows it.
        QTreeWidgetItem* Current = Chooser->Item(QStringLiteral("fast_sodium_current_i_Na"));
        QVERIFY(Current);
        QCOMPARE(Current->parent()->text(0), QStringLiteral("fast_sodium_current"));
        QCOMPARE(Current->text(1), QStringLiteral("microA_per_cm2"));
        QCOMPARE(Chooser->Item(QStringLiteral("membrane_V"))->checkState(0), Qt::Checked);
        // Lower case on purpose: it has to match the "i_Na" in the variable's name, so the search
        // ignores case. Items that do not match are hidden and not deleted, which is why Current
        // can still be used.
        Chooser->Search->setText(QStringLiteral("i_na"));
        QVERIFY(!Current->isHidden());
        QVERIFY(Chooser->Item(QStringLiteral("membrane_V"))->isHidden());
        Chooser->Search->clear();
        QVERIFY(!Chooser->Item(QStringLiteral("membrane_V"))->isHidden());

        // Checking a variable plots it in the selected panel, in a colour of its own.
        Current->setCheckState(0, Qt::Checked);
        // Two variables of one run: membrane_V, plotted from the start, and the one just checked.
        QCOMPARE(GraphsWithPoints(Results()->Panel(0)), 2);
        QVERIFY(Results()->ColumnColour(QStringLiteral("fast_sodium_current_i_Na")) !=
                Results()->ColumnColour(QStringLiteral("membrane_V")));
        // A second panel, chained, with a gate in it.
        Computation()->ActionPlotAddPanel->trigger();
        QCOMPARE(Results()->PanelCount(), 2);
        // The new panel becomes the selected one, so the gate checked next goes into it and not
        // into the first.
        QCOMPARE(Results()->SelectedPanel(), 1);
        QCOMPARE(Results()->Panel(0)->ConnectedTo(), Results()->Panel(1));
        Chooser->Item(QStringLiteral("fast_sodium_current_m_gate_m"))
            ->setCheckState(0, Qt::Checked);
        QCOMPARE(GraphsWithPoints(Results()->Panel(1)), 1);
        QCOMPARE(Results()->Panel(1)->YTitle, QStringLiteral("dimensionless"));
        // Selecting the first panel shows its own choice in the list.
        Results()->SelectPanel(0);
        QCOMPARE(Chooser->Item(QStringLiteral("fast_sodium_current_m_gate_m"))->checkState(0),
                 Qt::Unchecked);
        QCOMPARE(Chooser->Item(QStringLiteral("membrane_V"))->checkState(0), Qt::Checked);

        // A second run of the same model is drawn over the first: two graphs per variable.
        Run(File, 20, 1);
        QCOMPARE(Results()->Runs().size(), size_t(2));
        // Graphs are variables times visible runs: 2 x 2 in the first panel and 1 x 2 in the
        // second.
        QCOMPARE(GraphsWithPoints(Results()->Panel(0)), 4);
        QCOMPARE(GraphsWithPoints(Results()->Panel(1)), 2);
        QListWidget* Runs = Computation()->RunsList->List;
        QCOMPARE(Runs->count(), 2);
        QVERIFY(Runs->item(0)->text().startsWith(QStringLiteral("Run 1: overlay.cellml")));
        // Hidden, the first run's graphs go; removed, it leaves the list.
        Runs->item(0)->setCheckState(Qt::Unchecked);
        // The hidden run stays in the list but no longer counts: 2 variables x 1 visible run.
        QCOMPARE(GraphsWithPoints(Results()->Panel(0)), 2);
        Runs->setCurrentRow(0);
        // Removes the current row, so the row has to be set first.
        Computation()->RunsList->RemoveButton->click();
        QCOMPARE(Results()->Runs().size(), size_t(1));
        QCOMPARE(Runs->count(), 1);
        // A run keeps its number when an earlier one is removed: the one left is still Run 2,
        // though now first in the list.
        QCOMPARE(Results()->Runs().front().Number, 2);

        // Another model starts afresh; the first model's panels come back with its next run.
        const QString Other = CopyModel(QStringLiteral("beeler_reuter_model_1977.cellml"),
                                        QStringLiteral("other.cellml"));
        Run(Other, 5, 1);
        // Runs of different models are not overlaid: the earlier run goes, and the new model
        // starts with one panel holding one variable.
        QCOMPARE(Results()->Runs().size(), size_t(1));
        QCOMPARE(Results()->PanelCount(), 1);
        QCOMPARE(Results()->PanelColumns(0).size(), 1);
        Run(File, 5, 1);
        // The panels and their variables are remembered for each model, so the layout set up above
        // returns although another model was run in between.
        QCOMPARE(Results()->PanelCount(), 2);
        QCOMPARE(Results()->PanelColumns(1),
                 QStringList{QStringLiteral("fast_sodium_current_m_gate_m")});
        // The last graph of the first panel is that of the variable checked second, and it has to
        // be drawn in the colour that ColumnColour gives.
        QCOMPARE(Results()->ColumnColour(QStringLiteral("fast_sodium_current_i_Na")),
                 Results()->Panel(0)->Graphs().back()->LineSpecs.Color());
        // Removing a panel keeps one at least.
        Computation()->ActionPlotRemovePanel->trigger();
        QCOMPARE(Results()->PanelCount(), 1);
        // With one panel left the action is disabled, so there is always a panel to plot in.
        QVERIFY(!Computation()->ActionPlotRemovePanel->isEnabled());
    }

    void DataFilesOpenForPlotting() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File =
            CopyModel(QStringLiteral("luo_rudy_1991.cellml"), QStringLiteral("data.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        Run(File, 10, 1);
        // The name is taken right after the run, as the file is opened again below like any other
        // data file.
        const QString DataFile = RunController().LastDataFile;
        Computation()->ActionFileExit->trigger();

        // The data file of the same model goes beside the run it came from.
        Dialogs->OpenNames.push_back({DataFile});
        Editor()->ActionFileOpenDataFile->trigger();
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        // The run itself and the file read back from it: the same columns, so the second is added
        // and does not replace the first.
        QCOMPARE(Results()->Runs().size(), size_t(2));
        QCOMPARE(QStr(Results()->Runs().back().Results->DataFile), DataFile);
        // 10 ms at one row per 1 ms, and the row at time 0.
        QCOMPARE(Results()->Runs().back().Results->Rows(), size_t(11));

        // An older file with decimal commas and other columns replaces them.
        const QString Older = Folder.filePath(QStringLiteral("older.xls"));
        QFile Text(Older);
        QVERIFY(Text.open(QIODevice::WriteOnly));
        // Times with a decimal point and values with a decimal comma stand in one file, along with
        // a whole number and a NAN, so the reader has to take all of these. A heading such as
        // "cell_V (mV)" gives the column cell_V and its unit.
        Text.write("time (ms)\tcell_V (mV)\tcell_Cai (mM)\r\n"
                   " 0.00000000000000E+0000\t-84,5\t0,0002\r\n"
                   " 1.00000000000000E+0000\t-20,25\t0,0003\r\n"
                   " 2.00000000000000E+0000\t10\tNAN\r\n");
        Text.close();
        QVERIFY(MainForm->OpenDataFile(Older));
        // Its columns are not those of the model, so both runs shown before are dropped.
        QCOMPARE(Results()->Runs().size(), size_t(1));
        // At first only the first column after the time is plotted; cell_Cai is merely offered in
        // the chooser, as checked below.
        QCOMPARE(Results()->PanelColumns(0), QStringList{QStringLiteral("cell_V")});
        const auto& Points = Results()->Panel(0)->Graphs().front()->ListOfPts.Pts();
        QCOMPARE(Points.size(), size_t(3));
        // The text was "-20,25": a reader that stopped at the comma would give -20.
        QCOMPARE(Points[1].Y, -20.25);
        QVERIFY(Computation()->VariableChooser->Item(QStringLiteral("cell_Cai")));

        // A file that is not a data file: a warning, and what was shown stays.
        const QString Bad = Folder.filePath(QStringLiteral("bad.xls"));
        QFile BadText(Bad);
        QVERIFY(BadText.open(QIODevice::WriteOnly));
        // The heading is well formed and the value "abc" is not a number, so it is the row that
        // makes the file fail.
        BadText.write("time (ms)\tx (mV)\r\n0\tabc\r\n");
        BadText.close();
        // Emptied so that the count below is of this file's warning alone.
        Dialogs->Warnings.clear();
        QVERIFY(!MainForm->OpenDataFile(Bad));
        QCOMPARE(Dialogs->Warnings.size(), 1);
        QVERIFY(Dialogs->Warnings[0].contains(QStringLiteral("bad.xls")));
        // A file that fails to read leaves the runs as they were: the older file is still the one
        // shown.
        QCOMPARE(QStr(Results()->Runs().front().Results->DataFile), Older);
    }

    void GesturesAndExportsOnTheResults() {
        SKIP_WITHOUT_SHARED_MODELS();
        const QString File =
            CopyModel(QStringLiteral("luo_rudy_1991.cellml"), QStringLiteral("gestures.cellml"));
        QVERIFY(Editor()->OpenFile(File, false));
        Run(File, 40, 0.5);
        Computation()
            ->VariableChooser->Item(QStringLiteral("fast_sodium_current_i_Na"))
            ->setCheckState(0, Qt::Checked);
        Computation()->ActionPlotAddPanel->trigger();
        Computation()
            ->VariableChooser->Item(QStringLiteral("fast_sodium_current_h_gate_h"))
            ->setCheckState(0, Qt::Checked);
        TOGLGraphPanel* Top = Results()->Panel(0);
        TOGLGraphPanel* Bottom = Results()->Panel(1);
        // Lets the layout settle after the second panel was added, before places are worked out
        // from the widgets' sizes.
        QTest::qWait(20);

        // A right drag zooms in, a Ctrl and left drag pans: both panels follow.
        const QPoint Centre(Top->width() / 2, Top->height() / 2);
        QTest::mousePress(Top, Qt::RightButton, Qt::NoModifier, Centre);
        QTest::mouseMove(Top, Centre - QPoint(1, 0));
        QTest::mouseRelease(Top, Qt::RightButton, Qt::NoModifier, Centre);
        // One pixel to the left halves the range: 40 ms becomes 20 ms. The second panel is chained
        // to the first and follows.
        QCOMPARE(Top->XAxis.Length(), 20.0);
        QCOMPARE(Bottom->XAxis.Length(), 20.0);
        const double Start = Top->XAxis.Start();
        QTest::mousePress(Top, Qt::LeftButton, Qt::ControlModifier, Centre);
        // Dragging to the right by an eighth of the width brings earlier times into view, so the
        // start of the axis goes down.
        QTest::mouseMove(Top, Centre + QPoint(Top->width() / 8, 0));
        QTest::mouseRelease(Top, Qt::LeftButton, Qt::ControlModifier,
                            Centre + QPoint(Top->width() / 8, 0));
        // Keeps handling events until the condition holds or the time runs out, as the axis need
        // not have moved by the time the release returns.
        QTRY_VERIFY(Top->XAxis.Start() < Start);
        QCOMPARE(Bottom->XAxis.Start(), Top->XAxis.Start());
        // The y zoom is the user's: the results' range is not forced back.
        QTest::mousePress(Top, Qt::RightButton, Qt::NoModifier, Centre);
        QTest::mouseMove(Top, Centre + QPoint(0, 1));
        QTest::mouseRelease(Top, Qt::RightButton, Qt::NoModifier, Centre + QPoint(0, 1));
        // Taken after the zoom and compared after a forced repaint, which would show a drawing
        // step that sets the range again.
        const double YLength = Top->YAxis.Length();
        Top->ForceOGLRepaint();
        QCOMPARE(Top->YAxis.Length(), YLength);

        // The picture: PNG of every panel, SVG that parses; the data over the range shown.
        const QString Png = Folder.filePath(QStringLiteral("plot.png"));
        const QString Svg = Folder.filePath(QStringLiteral("plot.svg"));
        const QString Csv = Folder.filePath(QStringLiteral("plot.csv"));
        // The order matches the three actions below: the first two saves take the PNG and the SVG,
        // the data takes the CSV. The same action writes both pictures, so the format has to
        // follow from the file's name.
        Dialogs->SaveNames = {Png, Svg, Csv};
        Computation()->ActionPlotSave->trigger();
        Computation()->ActionPlotSave->trigger();
        Computation()->ActionPlotSaveData->trigger();
        const QImage Picture(Png);
        QVERIFY(!Picture.isNull());
        QCOMPARE(Picture.width(), Top->width());
        // The panels are stacked in one picture: as wide as one of them and at least as high as
        // both together.
        QVERIFY(Picture.height() >= Top->height() + Bottom->height());
        QXmlStreamReader Xml(ReadAll(Svg));
        int Elements = 0;
        // atEnd() is also true after an error, so the loop ends on malformed XML as well, and
        // hasError() afterwards tells the two apart.
        while (!Xml.atEnd())
            if (Xml.readNext() == QXmlStreamReader::StartElement)
                ++Elements;
        QVERIFY2(!Xml.hasError(), qPrintable(Xml.errorString()));
        QVERIFY(Elements > 10);
        // Trimmed first, as a line break at the end would otherwise count as one more, empty line.
        const QList<QByteArray> Lines = ReadAll(Csv).trimmed().split('\n');
        QVERIFY(Lines.size() > 2);
        // Three commas make four columns: the time, two variables from the first panel and one
        // from the second.
        QCOMPARE(Lines[0].count(','), 3);
        QVERIFY2(Lines[0].startsWith("time (millisecond),membrane_V (millivolt),"),
                 Lines[0].constData());
        // Only the rows in the x range shown: 20 ms of 0.5 ms points, 40 or 41 of them.
        QVERIFY2(Lines.size() - 1 == 40 || Lines.size() - 1 == 41,
                 qPrintable(QString::number(Lines.size())));
        // The first row may lie off the left edge by at most one output step, 0.5 ms.
        const double First = Lines[1].split(',')[0].toDouble();
        QVERIFY(std::abs(First - Top->XAxis.Start()) <= 0.5);
        // Data that cannot be written: the system's reason, and no file.
        const QString Nowhere = Folder.filePath(QStringLiteral("missing/plot.csv"));
        QString Reason;
        // Called directly and not through the action, to get at the reason. The folder "missing"
        // is never created, so opening the file fails; the expected text ends in the system's own
        // wording for that.
        QVERIFY(!Results()->SaveData(Nowhere, &Reason));
        QCOMPARE(Reason,
                 QStringLiteral("The file '%1' cannot be written: No such file or directory.")
                     .arg(Nowhere));
        QVERIFY(Computation()->ActionPlotCopy->isEnabled());
        // Cleared first, so that a picture already on the clipboard cannot pass for the copied
        // one.
        QGuiApplication::clipboard()->clear();
        Computation()->ActionPlotCopy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), Results()->Picture().size());
    }

    // Needs none of the shared models, as its input comes from the simulation's own test data, so
    // it is not skipped without them.
    void PausedRunsSayItAndNonFiniteStatesAreReported() {
        const QString File = Folder.filePath(QStringLiteral("blow_up.txt"));
        QFile::remove(File);
        QVERIFY(
            QFile::copy(QStringLiteral(ZYM_SIMULATION_TEST_DATA "/finite_time_blow_up.txt"), File));
        QVERIFY(Editor()->OpenFile(File, false));
        QString WhenPaused;
        // The first timer fires within the run, pauses it and notes the label while it is paused.
        // The second, started from the first, resumes 50 ms later through the same action that
        // starts a run; without it the run would stay paused and Run() would not return.
        QTimer::singleShot(0, MainForm.get(), [&] {
            Computation()->ActionRunPause->trigger();
            WhenPaused = Computation()->RunProgress->text();
            QTimer::singleShot(50, MainForm.get(), [&] { Computation()->ActionRunRun->trigger(); });
        });
        // Euler goes on through the blow-up: infinities, then NAN, and one warning.
        Run(File, 5, 0.01, 0.01);
        QCOMPARE(WhenPaused, QStringLiteral("Paused"));
        QCOMPARE(MainForm->Mode(), TMainForm::ComputationalMode);
        // init() cleared the messages, so those counted come from this test. Many steps have
        // values that are not finite, but they must give one warning together and not one each.
        int Warnings = 0;
        for (const TMessage& Message : CommonModule().Msgs())
            Warnings += Message.Kind == TMsgKind::Warning ? 1 : 0;
        QCOMPARE(Warnings, 1);
        QVERIFY(Results()->RunMessages->isVisible());
        QVERIFY(Results()->RunMessages->text().contains(
            QStringLiteral("try a smaller time step or the CVODE integrator")));
    }
};

// The test class is defined in a .cpp file, so its generated moc code has to be included here,
// after the class. The private slots run as tests in the order of their declaration, apart from
// initTestCase(), init() and cleanup(), which Qt Test calls around them.
QTEST_MAIN(TResultsTest)
#include "ResultsTest.moc"
