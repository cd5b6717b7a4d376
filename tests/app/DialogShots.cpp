// dialog_shots FOLDER: saves pictures of ZYM's windows and dialogs as PNG files in FOLDER, for
// the documentation and for a look after a change. Each row of the table names a file and the
// function that builds the widget to photograph.

#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "ComputationFrame.h"
#include "EditorFrame.h"
#include "EquationSolverForm.h"
#include "EquationsViewerForm.h"
#include "GuiModule.h"
#include "HelpForm.h"
#include "MainForm.h"
#include "OptionsForm.h"
#include "QtStrings.h"
#include "ResultsView.h"
#include "SingleCellParamsForm.h"
#include "SyntaxEdit.h"
#include "UpdateForms.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

namespace {

struct TShot {
    const char* FileName;
    std::function<std::unique_ptr<QWidget>()> Build;
    // Taken from the screen: OpenGL panels draw their texts on the screen, which a widget's
    // own grab leaves out.
    bool FromScreen = false;
};

std::unique_ptr<QWidget> HelpWindow() {
    auto Help = std::make_unique<THelpForm>(nullptr);
    Help->resize(900, 650);
    Help->ShowPage(THelpForm::HomeUrl());
    return Help;
}

// The editor on the bundled example, the caret in the equation of m: the equation viewer
// draws it.
std::unique_ptr<QWidget> EditorWithEquationViewer() {
    auto Form = std::make_unique<TMainForm>();
    Form->resize(1100, 720);
    TEditorFrame* Editor = Form->EditorFrame;
    Editor->OpenFile(QStringLiteral(ZYM_EXAMPLES "/hodgkin_huxley_1952.cml"), false);
    if (TSyntaxEdit* Document = Editor->ActiveDocument()) {
        const int Line =
            static_cast<int>(Document->text()
                                 .split(QLatin1Char('\n'))
                                 .indexOf(QRegularExpression(QStringLiteral("\\s*ode\\(m,.*"))));
        Document->setCursorPosition(std::max(Line, 0), 12);
        // Once the window has its size, so that the line shows.
        QTimer::singleShot(
            50, Document, [Document, Line] { Document->ensureLineVisible(std::max(Line, 0) + 8); });
    }
    return Form;
}

// The Equations Viewer on a published model (the bundled example without the shared models), on
// the tab of the h gate, its first equation copied: the clipboard pane shows it.
// The window the Equations Viewer is opened from; closed before the application ends.
std::unique_ptr<TMainForm> EquationsViewerOwner;

std::unique_ptr<QWidget> EquationsViewer() {
    // The dialog's model, which must outlive it.
    static std::unique_ptr<TCellMLModel> Model;
    QString FileName = QStringLiteral(ZYM_SHARED_MODELS "/real/luo_rudy_1991.cellml");
    if (!QFile::exists(FileName)) {
        std::cerr << "dialog_shots: the shared models are absent: the bundled example instead\n";
        FileName = QStringLiteral(ZYM_EXAMPLES "/hodgkin_huxley_1952.cml");
    }
    Model = std::make_unique<TCellMLModel>(StdStr(FileName));
    TCellMLFileToCellMLAPIEngine Reader(StdStr(FileName), false, Model.get());
    Reader.Execute();
    if (Reader.ErrorFound)
        std::cerr << "dialog_shots: cannot read '" << StdStr(FileName) << "'\n";
    // Opened from a window as a user opens it, so that its pictures are drawn as large as that
    // window's equation viewer draws equations.
    std::unique_ptr<TMainForm>& Window = EquationsViewerOwner;
    Window = std::make_unique<TMainForm>();
    Window->resize(1280, 800);
    Window->show();
    QApplication::processEvents();
    auto Form = std::make_unique<TEquationsViewerForm>(Window.get(), Model.get());
    for (int Tab = 0; Tab < Form->EqnGraphPageCtrl->count(); ++Tab)
        if (Form->EqnGraphPageCtrl->tabText(Tab).endsWith(QStringLiteral("_h_gate"))) {
            Form->EqnGraphPageCtrl->setCurrentIndex(Tab);
            Form->GlyphBtns(Tab).front()->click();
            break;
        }
    return Form;
}

// The Equation Solver after Compute, its panels drawn by OpenGL where there is a display.
std::unique_ptr<QWidget> EquationSolver() {
    auto Form = std::make_unique<TEquationSolverForm>(nullptr);
    Form->show();
    if (!QTest::qWaitForWindowExposed(Form.get()))
        std::cerr << "dialog_shots: the Equation Solver was never shown; computed all the same\n";
    Form->Compute();
    return Form;
}

// The computational mode after a run of a published model (the bundled example without the
// shared models): the membrane potential in the first panel, two gates in a second one.
std::unique_ptr<QWidget> ResultsAfterRun() {
    auto Form = std::make_unique<TMainForm>();
    Form->resize(1280, 800);
    QString FileName = QStringLiteral(ZYM_SHARED_MODELS "/real/luo_rudy_1991.cellml");
    if (!QFile::exists(FileName))
        FileName = QStringLiteral(ZYM_EXAMPLES "/hodgkin_huxley_1952.cml");
    TComputationOptions& Options = GuiModule().ComputationOptions;
    const TComputationOptions Saved = Options;
    Options.General.AskForConfirmation = false;
    Options.General.SetDuration(500);
    Options.General.SetOutput(0.25);
    Options.Reaction.Integrator = TIntegratorKind::ForwardEuler;
    Options.Reaction.SetTimeStep(0.01);
    Form->EditorFrame->OpenFile(FileName, false);
    Form->EditorFrame->RunFile(FileName);
    Options = Saved;
    TResultsView* Results = Form->ComputationFrame->Results;
    if (const TRunResults* Shown = Results->ShownResults()) {
        Results->AddPanel();
        int Added = 0;
        for (size_t I = 1; I < Shown->Columns().size() && Added < 2; ++I) {
            const QString Name = QStr(Shown->Columns()[I].HeaderName());
            if (Shown->Columns()[I].Kind == TResultsColumnKind::State &&
                !Results->PanelColumns(0).contains(Name)) {
                Results->SetColumnShown(Name, true);
                ++Added;
            }
        }
    } else {
        std::cerr << "dialog_shots: the run left no results\n";
    }
    return Form;
}

// The Options dialog on one of its pages, and of the computation page on one of its own.
std::function<std::unique_ptr<QWidget>()>
OptionsPage(TOptionsPage Page, TEditorOptionsPage SubPage = TEditorOptionsPage::General,
            int ComputationSubPage = 0) {
    return [Page, SubPage, ComputationSubPage] {
        auto Form = std::make_unique<TOptionsForm>(nullptr, Page, SubPage);
        Form->ComputationPages->setCurrentIndex(ComputationSubPage);
        Form->resize(Form->sizeHint().expandedTo(QSize(560, 480)));
        return std::unique_ptr<QWidget>(std::move(Form));
    };
}

// The parameters asked for before a run, as the options give them.
std::unique_ptr<QWidget> SingleCellParams() {
    return std::make_unique<TSingleCellParamsForm>(
        nullptr, RunParametersFrom(GuiModule().ComputationOptions));
}

// What a user sees when newer versions are published: three of them, one without a description.
std::unique_ptr<QWidget> UpdateAvailable() {
    const std::vector<TVersionChanges> List = {
        {"0.4",
         {"Simulations of stiff models take CVODE's largest step by default",
          "The Equations Viewer copies an equation as MathML",
          "Help > Update... checks the signature of every download"}},
        {"0.3.1", {}},
        {"0.3", {"Plots of several runs share their axes"}},
        {"0.1", {}}};
    return std::make_unique<TVersionInfoForm>(nullptr, 3276800, List,
                                              QStr(TCommonModule::FullVersion()));
}

// The download of a newer version, part of the way through (shown, not downloaded).
std::unique_ptr<QWidget> UpdateDownload() {
    auto Form = std::make_unique<TUpdateForm>(nullptr, nullptr, QStringLiteral("0.4"), false);
    Form->ShowProgress(1234567, 3276800, 4200);
    return Form;
}

const TShot Shots[] = {
    {"help.png", HelpWindow},
    {"equation-viewer.png", EditorWithEquationViewer},
    {"equations-viewer.png", EquationsViewer},
    {"equation-solver.png", EquationSolver, true},
    {"results.png", ResultsAfterRun},
    {"options-internet.png", OptionsPage(TOptionsPage::Internet)},
    {"options-editor-general.png", OptionsPage(TOptionsPage::Editor, TEditorOptionsPage::General)},
    {"options-editor-display.png", OptionsPage(TOptionsPage::Editor, TEditorOptionsPage::Display)},
    {"options-editor-colour.png", OptionsPage(TOptionsPage::Editor, TEditorOptionsPage::Colour)},
    {"options-editor-equation-viewer.png",
     OptionsPage(TOptionsPage::Editor, TEditorOptionsPage::EquationViewer)},
    {"options-computation-general.png", OptionsPage(TOptionsPage::Computation)},
    {"options-computation-reaction.png",
     OptionsPage(TOptionsPage::Computation, TEditorOptionsPage::General, 1)},
    {"single-cell-parameters.png", SingleCellParams},
    {"update-available.png", UpdateAvailable},
    {"update-download.png", UpdateDownload},
};

} // namespace

int main(int Argc, char* Argv[]) {
    QApplication App(Argc, Argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
    QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
    if (Argc != 2) {
        std::cerr << "Usage: dialog_shots FOLDER\n";
        return 2;
    }
    const QDir Folder(QString::fromLocal8Bit(Argv[1]));
    if (!QDir().mkpath(Folder.path())) {
        std::cerr << "dialog_shots: cannot make the folder '" << Folder.path().toStdString()
                  << "'\n";
        return 1;
    }
    // The dialogs show the settings of the session, as in the program.
    GuiModule().LoadSettings();
    int Status = 0;
    for (const TShot& Shot : Shots) {
        // After the widget (a child of that window, when it is the Equations Viewer).
        const auto CloseOwner = qScopeGuard([] { EquationsViewerOwner.reset(); });
        std::unique_ptr<QWidget> Widget = Shot.Build();
        Widget->show();
        if (!QTest::qWaitForWindowExposed(Widget.get()))
            std::cerr << "dialog_shots: " << Shot.FileName
                      << " was never shown; taken all the same\n";
        // Let the layout and the pages settle before the picture.
        QTest::qWait(200);
        const QString Path = Folder.filePath(QString::fromLatin1(Shot.FileName));
        QPixmap Picture;
        if (Shot.FromScreen && Widget->screen())
            Picture = Widget->screen()->grabWindow(Widget->winId());
        if (Picture.isNull())
            Picture = Widget->grab();
        if (!Picture.save(Path)) {
            std::cerr << "dialog_shots: cannot write '" << Path.toStdString() << "'\n";
            Status = 1;
            continue;
        }
        std::cout << Path.toStdString() << '\n';
    }
    return Status;
}
