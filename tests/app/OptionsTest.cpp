// The Options dialog, the options applied to documents, and the settings that keep options and
// layout from one run to the next; offscreen.

#include "CellMLLexer.h"
#include "Colours.h"
#include "CommonModule.h"
#include "ComputationFrame.h"
#include "EditFields.h"
#include "EditorFrame.h"
#include "EqnGraph.h"
#include "EquationViewerFrame.h"
#include "GuiModule.h"
#include "LayoutStore.h"
#include "MainForm.h"
#include "ODEIntegrator.h"
#include "OptionsForm.h"
#include "ProxyPassword.h"
#include "SingleCellParamsForm.h"
#include "SyntaxEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

// Takes the place of message boxes: the text is recorded and the call returns at once, so a test
// is not held up by a modal box and can check afterwards what the user would have been told.
class TRecordingDialogs : public TDialogs {
  public:
    // Holds all three kinds of message in the order they came. Since init installs a new object,
    // it starts empty for each test and each data row.
    QStringList Asked;
    void Information(const QString& Text) override { Asked << Text; }
    void Warning(const QString& Text) override { Asked << Text; }
    // Answers Cancel where the question offers it and No otherwise, so nothing that waits for
    // consent goes ahead.
    TAnswer Question(const QString& Text, bool WithCancel) override {
        Asked << Text;
        return WithCancel ? TAnswer::Cancel : TAnswer::No;
    }
};

// Looks a bar up by the section it is stored under, not by its object name, and returns the first
// match. The result is null if the frame has no such bar.
QToolBar* ToolBar(TContentsFrame* Frame, const QString& Section) {
    for (QToolBar* Bar : Frame->ToolBars)
        if (TLayoutStore::ControlSection(Bar) == Section)
            return Bar;
    return nullptr;
}

} // namespace

// The tests share one process, and with it the module behind GuiModule and the stored settings, so
// init resets both before each test and data row. The usual path of a value is from the module's
// options into a dialog's fields, back into the module on accept, from there to the open documents
// and the equation viewer, and at last into the settings. Tests that imitate a restart close the
// main window, which saves, and then build a new window or load the settings again.
class TOptionsTest : public QObject {
    Q_OBJECT

    QTemporaryDir Folder;
    // Borrowed: init moves the object into the module, which owns it from then on, and the next
    // init replaces it. Use it only to read what was asked during the current test.
    TRecordingDialogs* Dialogs = nullptr;

    // Clearing the settings alone is not enough for a first run, because the dialogs fill their
    // fields from the module's copy of the options. A new group of options in the module has to be
    // reset here too, or one test's values show up in the next.
    void ForgetSettings() {
        QSettings Settings;
        Settings.clear();
        Settings.sync();
        // The module keeps what it read last: a new run starts from the defaults.
        GuiModule().InternetOptions = {};
        GuiModule().EditorOptions = {};
        GuiModule().ComputationOptions = {};
        GuiModule().Window = {};
    }

    // Passes ownership to the caller, so a test can end one run by closing and resetting the form
    // and then start another. A failed wait is only a warning, because the QVERIFY macros return
    // without a value and cannot be used in a function that returns one.
    std::unique_ptr<TMainForm> NewMainForm() {
        auto Form = std::make_unique<TMainForm>();
        Form->show();
        if (!QTest::qWaitForWindowExposed(Form.get()))
            qWarning("the main window was not shown");
        return Form;
    }

    // Copies the example once and hands out the copy, so that tests do not open the source tree's
    // own file.
    QString Model() {
        const QString Name = Folder.filePath(QStringLiteral("model.cml"));
        if (!QFile::exists(Name))
            QFile::copy(QStringLiteral(ZYM_EXAMPLES "/hodgkin_huxley_1952.cml"), Name);
        // QFile::copy carries the source's permissions over, and a read-only source would give a
        // read-only document.
        QFile::setPermissions(Name, QFile::ReadOwner | QFile::WriteOwner);
        return Name;
    }

  private slots:
    void initTestCase() {
        QVERIFY(Folder.isValid());
        QDir().mkpath(Folder.filePath(QStringLiteral("config")));
        QDir().mkpath(Folder.filePath(QStringLiteral("data")));
        // On platforms that follow the XDG directories, Qt looks these variables up for its
        // per-user paths, so they are set before any test asks for one.
        qputenv("XDG_CONFIG_HOME", Folder.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", Folder.filePath(QStringLiteral("data")).toUtf8());
        qputenv("ZYM_SECRET_STORE", "keyfile");
        // Must precede the first QSettings, as ForgetSettings would otherwise clear settings
        // outside the temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           Folder.filePath(QStringLiteral("config")));
        QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
        QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
    }

    void init() {
        CommonModule().ClearMsgs();
        auto Recording = std::make_unique<TRecordingDialogs>();
        // Taken before the move below, which leaves Recording empty.
        Dialogs = Recording.get();
        GuiModule().Dialogs = std::move(Recording);
        ForgetSettings();
    }

    // Positions are checked while the window is open and the stored values after it is closed,
    // since closing is what writes them: the test makes no save call of its own.
    void AFirstRunHasTheDefaultLayoutAndWritesEverySection() {
        auto Form = NewMainForm();
        TEditorFrame* Editor = Form->EditorFrame;
        QCOMPARE(Form->dockWidgetArea(Editor->EquationViewerView), Qt::TopDockWidgetArea);
        QCOMPARE(Form->dockWidgetArea(Editor->PropertiesView), Qt::LeftDockWidgetArea);
        QCOMPARE(Form->dockWidgetArea(Editor->MsgsView), Qt::BottomDockWidgetArea);
        QCOMPARE(Form->dockWidgetArea(Form->ComputationFrame->ConsoleView),
                 Qt::BottomDockWidgetArea);
        QVERIFY(Editor->EquationViewerView->isVisible());
        QVERIFY(!Editor->PropertiesView->isVisible());
        // The tool bars of the editorial mode in one row: file, edit, run.
        QToolBar* File = ToolBar(Editor, QStringLiteral("ControlBarFileMenuToolBar"));
        QToolBar* Edit = ToolBar(Editor, QStringLiteral("ControlBarEditMenuToolBar"));
        QToolBar* Run = ToolBar(Editor, QStringLiteral("ControlBarRunMenuToolBar"));
        QVERIFY(File && Edit && Run);
        QCOMPARE(Form->toolBarArea(Edit), Qt::TopToolBarArea);
        // Rising x values only prove the order within one row, so the y of the first and last bars
        // is compared as well.
        QVERIFY(File->x() < Edit->x() && Edit->x() < Run->x());
        QCOMPARE(File->y(), Run->y());
        QVERIFY(Form->close());

        QSettings Settings;
        // DockHost holds the tags of the dock sites, 1 for the top, 2 for the left and 3 for the
        // bottom, and so repeats the areas checked above.
        const std::pair<const char*, QVariant> Expected[] = {
            {"GUI/EditorFrame/ControlBarFileMenuToolBar/Docked", true},
            {"GUI/EditorFrame/ControlBarFileMenuToolBar/DockHost", 1},
            {"GUI/EditorFrame/EquationViewerFrame/DockHost", 1},
            {"GUI/EditorFrame/PropertiesFrame/DockHost", 2},
            {"GUI/EditorFrame/PropertiesFrame/Visible", false},
            {"GUI/EditorFrame/MsgsFrame/DockHost", 3},
            {"GUI/ComputationFrame/ConsoleFrame/DockHost", 3},
            {"GUI/ComputationFrame/ControlBarRunMenuToolBar/Visible", true},
            {"Options/Editor/Display/FontName", QStringLiteral("Lucida Console")},
            {"Options/Computation/Reaction/TimeStep", QStringLiteral("0.01")},
            {"Options/Internet/ProxyPort", QStringLiteral("8080")},
        };
        // Compared as text, because a settings file in text form gives back strings: the expected
        // true and 1 become "true" and "1" and match either way.
        for (const auto& [Key, Value] : Expected)
            QVERIFY2(Settings.value(QLatin1String(Key)).toString() == Value.toString(), Key);
        // The height depends on fonts and style, so it is only required to be positive.
        QVERIFY(Settings.value(QStringLiteral("GUI/EditorFrame/BottomDockSite/Height")).toInt() >
                0);
        QVERIFY(!Settings.value(QStringLiteral("GUI/EditorFrame/TopDockSite/Settings"))
                     .toByteArray()
                     .isEmpty());
    }

    // Hides one view, moves and resizes another and breaks the tool bar row, then destroys the
    // window before building the second, so no widget can carry the layout over. The module is not
    // reset in between; only the window is new.
    void TheLayoutSurvivesARestart() {
        auto Form = NewMainForm();
        TEditorFrame* Editor = Form->EditorFrame;
        Editor->EquationViewerView->hide();
        Form->addDockWidget(Qt::RightDockWidgetArea, Editor->MsgsView);
        Form->resizeDocks({Editor->MsgsView}, {260}, Qt::Horizontal);
        QToolBar* Edit = ToolBar(Editor, QStringLiteral("ControlBarEditMenuToolBar"));
        QToolBar* File = ToolBar(Editor, QStringLiteral("ControlBarFileMenuToolBar"));
        Form->insertToolBarBreak(Edit);
        // Gives the event loop time to lay the window out; positions and sizes read earlier could
        // still be the old ones.
        QTest::qWait(50);
        // The width the layout really gave, which may differ from the 260 asked for, is what the
        // restart has to reproduce.
        const int Width = Editor->MsgsView->width();
        QVERIFY(Edit->y() > File->y());
        QVERIFY(Form->close());
        Form.reset();

        Form = NewMainForm();
        // The earlier Editor, Edit and File pointers went with the first form, so the frame is
        // fetched again and the bars are looked up anew below.
        Editor = Form->EditorFrame;
        QVERIFY(!Editor->EquationViewerView->isVisible());
        QCOMPARE(Form->dockWidgetArea(Editor->MsgsView), Qt::RightDockWidgetArea);
        QVERIFY(Editor->MsgsView->isVisible());
        // A few pixels of rounding are allowed: with 260 before the restart, 256 to 264 pass.
        QVERIFY2(
            std::abs(Editor->MsgsView->width() - Width) <= 4,
            qPrintable(QStringLiteral("%1 against %2").arg(Editor->MsgsView->width()).arg(Width)));
        QVERIFY(ToolBar(Editor, QStringLiteral("ControlBarEditMenuToolBar"))->y() >
                ToolBar(Editor, QStringLiteral("ControlBarFileMenuToolBar"))->y());
        // The view hidden in one mode is not shown by the other mode's return.
        Form->GoIntoMode(TMainForm::ComputationalMode);
        Form->GoIntoMode(TMainForm::EditorialMode);
        QVERIFY(!Editor->EquationViewerView->isVisible());
        Form->close();
    }

    void TheEnableRulesOfTheDialog() {
        // Set before the form is built, because the constructor fills the fields from the module.
        // The checks on the time step further down rely on this fixed-step choice.
        GuiModule().ComputationOptions.Reaction.Integrator = TIntegratorKind::ForwardEuler;
        TOptionsForm Form(nullptr);
        QCOMPARE(Form.Pages->currentIndex(), 0);
        // The six fields that follow the proxy check box, tested together in both of its states.
        QWidget* const ProxyFields[] = {Form.ProxyServer,    Form.ProxyPort,
                                        Form.ProxyMethod,    Form.ProxyUsername,
                                        Form.AskForPassword, Form.ProxyPassword};
        for (QWidget* Field : ProxyFields)
            QVERIFY(!Field->isEnabled());
        Form.ConnectThroughProxy->setChecked(true);
        for (QWidget* Field : ProxyFields)
            QVERIFY(Field->isEnabled());
        Form.AskForPassword->setChecked(true);
        // Asking for the password closes just the field that would hold it; the user name is still
        // needed and stays open.
        QVERIFY(!Form.ProxyPassword->isEnabled());
        QVERIFY(Form.ProxyUsername->isEnabled());
        // NTLM takes a user name and a password too.
        Form.AskForPassword->setChecked(false);
        Form.ProxyMethod->setCurrentText(QStringLiteral("NTLM"));
        QVERIFY(Form.ProxyUsername->isEnabled() && Form.ProxyPassword->isEnabled() &&
                Form.AskForPassword->isEnabled());

        struct TCase {
            const char* Element;
            bool Background, Foreground, Style;
        };
        // The rows cover four patterns: everything allowed, both colours without styles, the
        // foreground alone and the background alone. The three style boxes share one flag because
        // they are enabled together.
        const TCase Cases[] = {
            {"Default", true, true, true},        {"Reserved word", true, true, true},
            {"Extra info", true, true, true},     {"Error line", true, true, true},
            {"Selected text", true, true, false}, {"Right margin", false, true, false},
            {"Gutter", true, false, false},       {"Scroll hint", true, false, false},
        };
        for (const TCase& Case : Cases) {
            const QList<QListWidgetItem*> Items =
                Form.Elements->findItems(QLatin1String(Case.Element), Qt::MatchExactly);
            // Makes sure there is exactly one match before Items[0] is used; a renamed element
            // fails here instead of reading past an empty list.
            QCOMPARE(Items.size(), 1);
            Form.Elements->setCurrentItem(Items[0]);
            QVERIFY2(Form.Background->isEnabled() == Case.Background, Case.Element);
            QVERIFY2(Form.Foreground->isEnabled() == Case.Foreground, Case.Element);
            for (QCheckBox* Style : {Form.Bold, Form.Italic, Form.Underline})
                QVERIFY2(Style->isEnabled() == Case.Style, Case.Element);
        }

        // Still the forward Euler choice from the top of the test: a fixed step is typed in, while
        // the tolerances and the largest step have no use.
        QVERIFY(!Form.RelativeTolerance->isEnabled() && !Form.AbsoluteTolerance->isEnabled());
        QVERIFY(Form.TimeStep->isEnabled() && !Form.MaximumStep->isEnabled());
        Form.Integrator->setCurrentIndex(IntegratorNumber(TIntegratorKind::CVODE));
        QVERIFY(Form.RelativeTolerance->isEnabled() && Form.AbsoluteTolerance->isEnabled());
        // CVODE takes its own steps, at most its largest step (0, the default: no limit).
        QVERIFY(!Form.TimeStep->isEnabled() && Form.MaximumStep->isEnabled());
        QCOMPARE(Form.MaximumStep->text(), QStringLiteral("0"));
        // Back to a fixed-step entry, so the enabling is tested in both directions and not just on
        // the way to CVODE.
        Form.Integrator->setCurrentIndex(2);
        QVERIFY(Form.TimeStep->isEnabled() && !Form.MaximumStep->isEnabled());

        // The pages asked for, and an integrator that is not in the list (only a cast makes one).
        GuiModule().ComputationOptions.Reaction.Integrator = static_cast<TIntegratorKind>(17);
        // The cast value has no entry in the list, and the combo box must then show no selection,
        // -1, rather than a wrong integrator. The page indexes count from 0, so the equation
        // viewer's 3 is the fourth editor page.
        TOptionsForm OnEquationViewer(nullptr, TOptionsPage::Editor,
                                      TEditorOptionsPage::EquationViewer);
        QCOMPARE(OnEquationViewer.Pages->currentIndex(), 1);
        QCOMPARE(OnEquationViewer.EditorPages->currentIndex(), 3);
        QCOMPARE(OnEquationViewer.Integrator->currentIndex(), -1);
    }

    // Each row spoils one field and names the field that must be refused, which need not be the
    // same one. The test also presets a zero absolute tolerance and a bare point as the largest
    // step, so under CVODE there is always a later invalid field waiting unless the row replaces
    // it.
    void TheFirstInvalidFieldKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("Field"); // the field given a bad value
        QTest::addColumn<QString>("Value");
        QTest::addColumn<bool>("Proxy");      // with the proxy fields on
        QTest::addColumn<QString>("Refused"); // the field the dialog stops on
        QTest::addColumn<int>("Integrator");  // the combo box's index
        const int Cvode = IntegratorNumber(TIntegratorKind::CVODE);
        QTest::newRow("two dots in a row")
            << "ProxyServer"
            << "proxy..example.org" << true << "ProxyServer" << Cvode;
        QTest::newRow("leading dot") << "ProxyServer"
                                     << ".proxy" << true << "ProxyServer" << Cvode;
        QTest::newRow("trailing dot") << "ProxyServer"
                                      << "proxy." << true << "ProxyServer" << Cvode;
        // An empty Refused does not mean acceptance here. The disabled server field is passed
        // over, and the check runs on to the preset zero absolute tolerance, which CVODE enables.
        QTest::newRow("server of a disabled proxy") << "ProxyServer"
                                                    << "a..b" << false << "" << Cvode;
        QTest::newRow("empty port") << "ProxyPort"
                                    << "" << true << "ProxyPort" << Cvode;
        QTest::newRow("user name") << "ProxyUsername"
                                   << "jo." << true << "ProxyUsername" << Cvode;
        QTest::newRow("tab indent of 0") << "TabIndent"
                                         << "0" << false << "TabIndent" << Cvode;
        QTest::newRow("empty right margin") << "RightMargin"
                                            << "" << false << "RightMargin" << Cvode;
        QTest::newRow("empty gutter width") << "GutterWidth"
                                            << "" << false << "GutterWidth" << Cvode;
        QTest::newRow("zero duration") << "Duration"
                                       << "0" << false << "Duration" << Cvode;
        QTest::newRow("a point for an output") << "Output"
                                               << "." << false << "Output" << Cvode;
        // Index 0 is a fixed-step integrator, so its time step is enabled and checked; the next
        // row has the same text with the opposite outcome.
        QTest::newRow("zero time step") << "TimeStep"
                                        << "0.000" << false << "TimeStep" << 0;
        // CVODE's time step is disabled, so not checked; its largest step is, after the tolerances.
        QTest::newRow("zero time step for CVODE")
            << "TimeStep"
            << "0.000" << false << "AbsoluteTolerance" << Cvode;
        // Replaces the preset zero tolerance with a valid one, which lets the check go on to the
        // largest step, still a bare point.
        QTest::newRow("a point for the largest step") << "AbsoluteTolerance"
                                                      << "1e-9" << false << "MaximumStep" << Cvode;
        // A fixed-step integrator: CVODE's fields are neither checked nor in the way.
        QTest::newRow("CVODE's fields of a fixed-step integrator") << "TimeStep"
                                                                   << "0.5" << false << "" << 1;
    }

    void TheFirstInvalidFieldKeepsTheDialogOpen() {
        QFETCH(QString, Field);
        QFETCH(QString, Value);
        QFETCH(bool, Proxy);
        QFETCH(QString, Refused);
        QFETCH(int, Integrator);
        // A value to recognise at the end: after a refusal the module must still hold 500, also in
        // the row that types 0 as the duration.
        GuiModule().ComputationOptions.General.SetDuration(500);
        TOptionsForm Form(nullptr);
        Form.show();
        // Waits for an active window, not merely a visible one, since the focus widget checked
        // below exists only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&Form));
        Form.ConnectThroughProxy->setChecked(Proxy);
        // Valid server and user name, so that with the proxy on nothing but the row's own field
        // fails on this page.
        Form.ProxyServer->setText(QStringLiteral("proxy.example.org"));
        Form.ProxyUsername->setText(QStringLiteral("jo"));
        // Later invalid fields, when CVODE's fields are enabled: only the first one is reported.
        Form.AbsoluteTolerance->setText(QStringLiteral("0"));
        Form.MaximumStep->setText(QStringLiteral("."));
        // Decides whether the two values just typed are enabled and so whether they are checked at
        // all.
        Form.Integrator->setCurrentIndex(Integrator);
        // Begins on the first page, so a refused field on another page is visible at the end only
        // if the dialog turned to it.
        Form.Pages->setCurrentIndex(0);
        // The map is const, so looking up a name it lacks gives a null pointer instead of an
        // entry. A field named in a new data row has to be added here.
        const QMap<QString, QLineEdit*> Fields = {
            {QStringLiteral("ProxyServer"), Form.ProxyServer},
            {QStringLiteral("ProxyPort"), Form.ProxyPort},
            {QStringLiteral("ProxyUsername"), Form.ProxyUsername},
            {QStringLiteral("TabIndent"), Form.TabIndent},
            {QStringLiteral("RightMargin"), Form.RightMargin},
            {QStringLiteral("GutterWidth"), Form.GutterWidth},
            {QStringLiteral("Duration"), Form.Duration},
            {QStringLiteral("Output"), Form.Output},
            {QStringLiteral("TimeStep"), Form.TimeStep},
            {QStringLiteral("AbsoluteTolerance"), Form.AbsoluteTolerance},
            {QStringLiteral("MaximumStep"), Form.MaximumStep}};
        // Comes after the presets, so a row that names one of those fields overrides its preset
        // value.
        Fields[Field]->setText(Value);
        Form.accept();
        // Only rows with a fixed-step integrator can be accepted. Their disabled fields still hold
        // 0 and a bare point, and neither gets through: the tolerance ends as its default and the
        // largest step as 0, while the typed 0.5 is taken.
        if (Refused.isEmpty() && Integrator != IntegratorNumber(TIntegratorKind::CVODE)) {
            // Nothing invalid among the enabled fields: taken, but for what is not a number.
            QVERIFY(!Form.isVisible());
            QVERIFY(Dialogs->Asked.isEmpty());
            TComputationReactionOptions& Reaction = GuiModule().ComputationOptions.Reaction;
            QCOMPARE(Reaction.TimeStep(), 0.5);
            QCOMPARE(Reaction.MaximumStep(), 0.0);
            QCOMPARE(Reaction.AbsoluteTolerance(), DefaultAbsoluteTolerance);
            Reaction = TComputationReactionOptions();
            return;
        }
        // Refused is empty here only under CVODE, where the preset zero tolerance is the first
        // enabled field to fail.
        QLineEdit* Expected = Refused.isEmpty() ? Form.AbsoluteTolerance : Fields[Refused];
        QVERIFY(Form.isVisible());
        // The field named by its label, with what it takes.
        QCOMPARE(Dialogs->Asked.size(), 1);
        // Fixes the opening words and the hint with its closing point; the label in between is
        // left open.
        QVERIFY2(Dialogs->Asked[0].startsWith(QStringLiteral("Please enter a valid value for '")) &&
                     Dialogs->Asked[0].endsWith(QStringLiteral("': ") + ValidValueOf(Expected) +
                                                QLatin1Char('.')),
                 qPrintable(Dialogs->Asked[0]));
        QCOMPARE(QApplication::focusWidget(), Expected);
        QVERIFY(Expected->isVisible()); // its page is in front
        // The whole text is selected, so the next key typed replaces it. For an empty field both
        // sides are empty.
        QCOMPARE(Expected->selectedText(), Expected->text());
        // Nothing was taken.
        QCOMPARE(GuiModule().ComputationOptions.General.Duration(), 500.0);
        Form.reject();
    }

    // The parameters of a run show the computation fields of the Options dialog: the same text
    // for each value, the same name and hint when refused, the same fields enabled; the fields
    // read back what they show, and OK in the Options dialog takes every one of them.
    void BothDialogsShowAndReadTheComputationFieldsAlike() {
        // A reference to the module's own options, so the object set up here is the one the
        // Options dialog fills its fields from and writes to on OK.
        TComputationOptions& Options = GuiModule().ComputationOptions;
        Options.General.SetDuration(1234.5);
        Options.General.SetOutput(0.001);
        Options.Reaction.Integrator = TIntegratorKind::CVODE;
        Options.Reaction.SetTimeStep(0.3);
        Options.Reaction.SetAbsoluteTolerance(2.5e-12);
        Options.Reaction.SetMaximumStep(0.125);
        Options.Reaction.Tier = TTier::X87;
        const TRunParameters Shown = RunParametersFrom(Options);
        TOptionsForm OptionsForm(nullptr);
        TSingleCellParamsForm ParamsForm(nullptr, Shown);
        // Both dialogs are reached through their common base, so the same Field and Read calls
        // serve for each.
        const TComputationFields& InOptions = OptionsForm;
        const TComputationFields& InParams = ParamsForm;
        for (const TRunParameter Parameter :
             {TRunParameter::Duration, TRunParameter::Output, TRunParameter::TimeStep,
              TRunParameter::RelativeTolerance, TRunParameter::AbsoluteTolerance,
              TRunParameter::MaximumStep}) {
            const QLineEdit* Field = InOptions.Field(Parameter);
            QCOMPARE(InParams.Field(Parameter)->text(), Field->text());
            QCOMPARE(RefusalText(InParams.Field(Parameter)), RefusalText(Field));
            // Two empty texts would also be equal, so this makes sure there is a real refusal to
            // compare.
            QVERIFY(
                RefusalText(Field).startsWith(QStringLiteral("Please enter a valid value for '")));
            QCOMPARE(InParams.Field(Parameter)->isEnabled(), Field->isEnabled());
        }
        QCOMPARE(InOptions.AbsoluteTolerance->text(), QStringLiteral("2.5e-12"));
        QCOMPARE(InParams.Integrator->currentIndex(), IntegratorNumber(TIntegratorKind::CVODE));

        // Read into parameters that hold other values, so that a field not read shows.
        TRunParameters Read;
        InParams.Read(Read);
        QCOMPARE(Read.Duration, 1234.5);
        QCOMPARE(Read.Output, 0.001);
        QCOMPARE(Read.TimeStep, 0.3);
        QCOMPARE(Read.AbsoluteTolerance, 2.5e-12);
        QCOMPARE(Read.MaximumStep, 0.125);
        QCOMPARE(Read.Integrator, TIntegratorKind::CVODE);
        // OK takes every field into the options.
        const std::pair<QLineEdit*, const char*> Typed[] = {
            {OptionsForm.Duration, "250"},           {OptionsForm.Output, "0.5"},
            {OptionsForm.TimeStep, "0.02"},          {OptionsForm.RelativeTolerance, "1e-6"},
            {OptionsForm.AbsoluteTolerance, "1e-8"}, {OptionsForm.MaximumStep, "0"}};
        for (const auto& [Field, Text] : Typed)
            Field->setText(QLatin1String(Text));
        // Switches to a fixed-step integrator after the typing, which disables the tolerances and
        // the largest step. OK must still take their values, because they are usable numbers.
        OptionsForm.Integrator->setCurrentIndex(1);
        OptionsForm.accept();
        QVERIFY(Dialogs->Asked.isEmpty());
        QCOMPARE(Options.General.Duration(), 250.0);
        QCOMPARE(Options.General.Output(), 0.5);
        QCOMPARE(Options.Reaction.TimeStep(), 0.02);
        QCOMPARE(Options.Reaction.RelativeTolerance(), 1e-6);
        QCOMPARE(Options.Reaction.AbsoluteTolerance(), 1e-8);
        QCOMPARE(Options.Reaction.MaximumStep(), 0.0);
        QCOMPARE(Options.Reaction.Integrator, TIntegratorKind::RungeKutta2);
        // No field typed above touches the tier, so OK has to hand back the one set at the start.
        QVERIFY(Options.Reaction.Tier == TTier::X87);
    }

    // A system colour is the application palette's entry for it; a number past the known ones is
    // the window's colour.
    void SystemColoursAreThoseOfThePalette() {
        const QPalette Saved = QApplication::palette();
        // The palette belongs to the whole application, and a failing check returns early; the
        // guard puts the old palette back on either way out.
        const auto Restore = qScopeGuard([&Saved] { QApplication::setPalette(Saved); });
        // Every entry its own colour, so that a wrong entry shows.
        QPalette Palette;
        // Red encodes the role and green the group: role 3 becomes (27, 40, 77) when active and
        // (27, 200, 77) when disabled. The factor 9 keeps red below 256 for the twenty-odd roles.
        for (int Role = 0; Role < QPalette::NColorRoles; ++Role)
            for (const QPalette::ColorGroup Group : {QPalette::Active, QPalette::Disabled})
                Palette.setColor(Group, static_cast<QPalette::ColorRole>(Role),
                                 QColor(Role * 9, Group == QPalette::Active ? 40 : 200, 77));
        QApplication::setPalette(Palette);
        struct TCase {
            TColour Number;
            QPalette::ColorGroup Group;
            QPalette::ColorRole Role;
        };
        // Number 17 is the one row taken from the disabled group. Its text role is the same as
        // that of 8, so the pair shows that the group counts as well as the role.
        const TCase Cases[] = {
            {0, QPalette::Active, QPalette::Button},
            {5, QPalette::Active, QPalette::Base},
            {8, QPalette::Active, QPalette::Text},
            {13, QPalette::Active, QPalette::Highlight},
            {14, QPalette::Active, QPalette::HighlightedText},
            {17, QPalette::Disabled, QPalette::Text},
            {21, QPalette::Active, QPalette::Shadow},
            {24, QPalette::Active, QPalette::ToolTipBase},
            {25, QPalette::Active, QPalette::Window},
            {30, QPalette::Active, QPalette::Base},
            {31, QPalette::Active, QPalette::Window},
            {255, QPalette::Active, QPalette::Window},
        };
        // The number is combined with the flag that marks a system colour; QColour must then look
        // it up in the palette set above.
        for (const TCase& Case : Cases)
            QVERIFY2(QColour(Colours::SystemFlag | Case.Number) ==
                         Palette.color(Case.Group, Case.Role),
                     qPrintable(QString::number(Case.Number)));
    }

    // Follows the changes outward from the dialog: the open document, its lexer, the equation
    // viewer, the module, a document opened afterwards and finally the settings read afresh.
    void OkAppliesTheOptionsToOpenDocumentsAndHighlighters() {
        auto Form = NewMainForm();
        QVERIFY(Form->EditorFrame->OpenFile(Model(), false));
        TSyntaxEdit* Document = Form->EditorFrame->ActiveDocument();
        QVERIFY(Document && Document->IsValidCellMLFile());
        // The values before the dialog, checked so that the 6 and 100 found later are known to be
        // changes.
        QCOMPARE(Document->tabWidth(), 3);
        QCOMPARE(Document->edgeColumn(), 80);

        // A failed check inside the lambda returns from the lambda alone, so this flag records
        // that the filling reached its end.
        bool Filled = false;
        // The dialog runs its own event loop and holds this function until it closes. The filling
        // is therefore queued first and runs from inside that loop.
        QTimer::singleShot(0, [&] {
            auto* Options = qobject_cast<TOptionsForm*>(QApplication::activeModalWidget());
            if (!Options)
                return;
            QCOMPARE(Options->EditorPages->currentIndex(), 0);
            Options->TabIndent->setText(QStringLiteral("6"));
            Options->RightMargin->setText(QStringLiteral("100"));
            // The list of sizes starts at 7, so size 14 sits at index 7; in the same way 20 sits
            // at index 13 in the equation viewer's list below.
            Options->FontSize->setCurrentIndex(14 - 7);
            const QList<QListWidgetItem*> Items =
                Options->Elements->findItems(QStringLiteral("Reserved word"), Qt::MatchExactly);
            // The colour and style fields act on the element selected in the list, so the
            // selection has to come before them.
            Options->Elements->setCurrentItem(Items[0]);
            Options->Foreground->SetColour(Colours::Red);
            Options->Underline->setChecked(true);
            Options->AskForConfirmation->setChecked(false);
            Options->Duration->setText(QStringLiteral("250"));
            QCOMPARE(Options->Tier->currentText(), QStringLiteral("Automatic"));
            Options->Tier->setCurrentText(QStringLiteral("x87 (quick to compile)"));
            // The sample equation follows its page's fields as they change.
            Options->EqnFontSize->setCurrentIndex(20 - 7);
            Options->UseGreekSymbols->setChecked(false);
            // The control counts in tens of per cent: 3 stands for 30.
            Options->SubFontPercentage->setValue(3);
            QCOMPARE(Options->EqnSample->FontSize(), 20);
            QVERIFY(!Options->EqnSample->UseGreekSymbols());
            QCOMPARE(Options->EqnSample->SubFontPercentage(), 30);
            QVERIFY(Options->EqnSample->EqnBinTree() != nullptr);
            Filled = true;
            Options->accept();
        });
        QVERIFY(ExecOptionsForm(TOptionsPage::Editor));
        QVERIFY(Filled);
        QCOMPARE(Document->tabWidth(), 6);
        QCOMPARE(Document->edgeColumn(), 100);
        auto* Lexer = qobject_cast<TCellMLLexer*>(Document->lexer());
        QVERIFY(Lexer);
        QCOMPARE(Lexer->color(TCellMLLexer::ReservedWordStyle), QColor(Qt::red));
        QVERIFY(Lexer->font(TCellMLLexer::ReservedWordStyle).bold());
        QVERIFY(Lexer->font(TCellMLLexer::ReservedWordStyle).underline());
        // The underline belongs to the selected element alone, while the font size is shared by
        // all styles, as the next check shows for identifiers.
        QVERIFY(!Lexer->font(TCellMLLexer::IdentifierStyle).underline());
        QCOMPARE(Lexer->font(TCellMLLexer::IdentifierStyle).pointSize(), 14);
        // The equation viewer takes its options.
        const TEqnGraph* Viewer = Form->EditorFrame->EquationViewer->EqnGraph;
        QCOMPARE(Viewer->FontSize(), 20);
        QVERIFY(!Viewer->UseGreekSymbols());
        QCOMPARE(Viewer->SubFontPercentage(), 30);
        // The computation options are the next run's defaults.
        QVERIFY(!GuiModule().ComputationOptions.General.AskForConfirmation);
        QCOMPARE(GuiModule().ComputationOptions.General.Duration(), 250.0);
        QVERIFY(GuiModule().ComputationOptions.Reaction.Tier == TTier::X87);
        // A document opened now has them too.
        QVERIFY(Form->EditorFrame->OpenFile({}, false));
        QCOMPARE(Form->EditorFrame->ActiveDocument()->tabWidth(), 6);
        // Leaves no unsaved text for the closing window to ask about.
        Form->EditorFrame->ActiveDocument()->setModified(false);
        Form->close();

        // And so does the next run of the program.
        GuiModule().EditorOptions = {};
        GuiModule().LoadSettings();
        QCOMPARE(GuiModule().EditorOptions.General.TabIndent, 6);
        QCOMPARE(GuiModule()
                     .EditorOptions.Colour.EditorColElemOptionsList.Find("Reserved word")
                     ->Foreground,
                 Colours::Red);
        // The dialog only added the underline; bold was the element's style already and must be
        // kept beside it in the same set of flags.
        QCOMPARE(GuiModule()
                     .EditorOptions.Colour.EditorColElemOptionsList.Find("Reserved word")
                     ->FontStyle,
                 uint8_t(fsBold | fsUnderline));
    }

    void TheGeneralOptionsChangeHowTheEditorTypes() {
        TSyntaxEdit Document(nullptr, true, Folder.filePath(QStringLiteral("typing.cml")));
        Document.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Document));
        TEditorOptions Options;
        // Smart tabs: the caret goes under the next word of the line above.
        Document.setText(QStringLiteral("var   V: millivolt;\n"));
        Document.setCursorPosition(1, 0);
        QTest::keyClick(&Document, Qt::Key_Tab);
        // The V stands after "var" and three spaces, at offset 6. CaretCol counts from 1 while
        // setCursorPosition counts from 0, hence 7.
        QCOMPARE(Document.CaretCol(), 7);
        Options.General.SmartTabs = false;
        Options.General.TabIndent = 4;
        Document.SetOptions(Options);
        Document.setText(QStringLiteral("var   V: millivolt;\n"));
        Document.setCursorPosition(1, 0);
        QTest::keyClick(&Document, Qt::Key_Tab);
        // Without smart tabs the line above is ignored and the caret moves by the tab indent:
        // offset 4, column 5.
        QCOMPARE(Document.CaretCol(), 5);

        // Group undo: a run of typing is undone at once, or key by key.
        for (const bool Group : {true, false}) {
            Options.General.GroupUndo = Group;
            Document.SetOptions(Options);
            Document.setText(QString());
            QTest::keyClicks(&Document, QStringLiteral("abc"));
            Document.undo();
            // One undo after typing abc takes back all three letters when grouped, and just the c
            // when not.
            QCOMPARE(Document.text(), Group ? QString() : QStringLiteral("ab"));
        }

        // The caret shapes the editor can draw, and the nearest for the others.
        const auto CaretStyle = [&] {
            // Asks the Scintilla control itself, so the result is the caret really in use and not
            // the stored option.
            return Document.SendScintilla(QsciScintillaBase::SCI_GETCARETSTYLE);
        };
        const long Line = QsciScintillaBase::CARETSTYLE_LINE,
                   Block = QsciScintillaBase::CARETSTYLE_BLOCK;
        // Indexed by the shape's number: 0 and 1 are drawn as a line, 2 and 3 as a block.
        const long Expected[] = {Line, Line, Block, Block};
        for (uint8_t Shape = 0; Shape < 4; ++Shape) {
            Options.General.InsertMode = true;
            Options.General.InsertCaret = Shape;
            // The mirrored shape makes the two carets differ in every round: shape 0 gives a line
            // for inserting and shape 3, a block, for overwriting.
            Options.General.OverwriteCaret = static_cast<uint8_t>(3 - Shape);
            // Also returns the editor to inserting, after the Insert key of the round before left
            // it overwriting.
            Document.SetOptions(Options);
            QCOMPARE(CaretStyle(), Expected[Shape]);
            // Insert switches to overwriting, and to its caret.
            QTest::keyClick(&Document, Qt::Key_Insert);
            QVERIFY(Document.overwriteMode());
            QCOMPARE(CaretStyle(), Expected[3 - Shape]);
        }
        // The option alone must start the editor in overwriting, with no key pressed.
        Options.General.InsertMode = false;
        Document.SetOptions(Options);
        QVERIFY(Document.overwriteMode());
    }

    void ALegacyPasswordIsShownDecodedAndKeptProtected() {
        // Builds the older stored form of the password, which is then written straight into the
        // settings as an earlier version would have left it.
        const std::string Scrambled = ScrambleText("s3cret!");
        {
            QSettings Settings;
            // Latin-1 maps each byte to one character, so scrambled bytes of any value survive the
            // QString, and passing the size keeps any zero byte from ending the text early.
            Settings.setValue(
                QStringLiteral("Options/Internet/ProxyAuthenticationPassword"),
                QString::fromLatin1(Scrambled.data(), static_cast<qsizetype>(Scrambled.size())));
        }
        GuiModule().LoadSettings();
        // The conversion happens on loading, before a dialog or a save has had a part in it.
        QVERIFY(IsProtectedForm(GuiModule().InternetOptions.ProxyAuthenticationPassword));
        TOptionsForm Form(nullptr);
        // The field holds the decoded text, while its echo mode keeps it from being readable on
        // the screen.
        QCOMPARE(Form.ProxyPassword->text(), QStringLiteral("s3cret!"));
        QCOMPARE(Form.ProxyPassword->echoMode(), QLineEdit::Password);
        Form.ProxyPassword->setText(QStringLiteral("n3w one"));
        Form.accept();
        QVERIFY(IsProtectedForm(GuiModule().InternetOptions.ProxyAuthenticationPassword));
        QCOMPARE(GuiModule().ProxyPassword(), QStringLiteral("n3w one"));
        GuiModule().SaveSettings();
        // Makes sure the saved values have reached the file, which is read below as plain bytes
        // and not through QSettings.
        QSettings().sync();
        QFile File(QSettings().fileName());
        QVERIFY(File.open(QIODevice::ReadOnly));
        const QByteArray Stored = File.readAll();
        // Checked first, because the two searches that follow would also succeed on a file without
        // any password entry.
        QVERIFY(Stored.contains("ProxyAuthenticationPassword"));
        QVERIFY(!Stored.contains("n3w one"));
        QVERIFY(!Stored.contains("s3cret"));
    }
};

// Builds the QApplication before the test object, which the forms and the palette need.
QTEST_MAIN(TOptionsTest)
#include "OptionsTest.moc"
