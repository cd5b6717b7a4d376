#include "ComputationFrame.h"

#include "CommonModule.h"
#include "GuiModule.h"
#include "ODEIntegrator.h"
#include "SimulationRun.h"
#include "SyntaxEdit.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

TComputationFrame::TComputationFrame(QMainWindow* Window) : TContentsFrame(Window, QStringLiteral("ComputationFrame")) {
    auto* Panel = new QWidget;
    Panel->setObjectName(QStringLiteral("ComputationPage"));
    RunInformation = new QLabel(Panel);
    RunInformation->setObjectName(QStringLiteral("RunInformation"));
    RunInformation->setAlignment(Qt::AlignCenter);
    RunInformation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    RunProgress = new QLabel(Panel);
    RunProgress->setObjectName(QStringLiteral("RunProgress"));
    RunProgress->setAlignment(Qt::AlignCenter);
    auto* Layout = new QVBoxLayout(Panel);
    Layout->addStretch();
    Layout->addWidget(RunInformation);
    Layout->addWidget(RunProgress);
    Layout->addStretch();
    Page = Panel;

    Console = new QListWidget;
    Console->setObjectName(QStringLiteral("Console"));
    Output = new QPlainTextEdit;
    Output->setObjectName(QStringLiteral("Output"));
    Output->setReadOnly(true);
    ConsoleView = NewView(Console, QStringLiteral("Console"), QStringLiteral("ConsoleFrame"), Qt::BottomDockWidgetArea,
                          QStringLiteral("Console"), QStringLiteral("Console|Show or hide the console"));
    OutputView = NewView(Output, QStringLiteral("Output"), QStringLiteral("OutputFrame"), Qt::BottomDockWidgetArea,
                         QStringLiteral("Output"), QStringLiteral("Output|Show or hide the output"));
    Window->tabifyDockWidget(ConsoleView, OutputView);

    ActionFileExit->setStatusTip(QStringLiteral("Exit the computational mode"));
    ActionFileExit->setToolTip(QStringLiteral("Exit"));
    ActionRunRun = NewAction(QStringLiteral("Run"), QStringLiteral("Run|Run the current simulation"), QKeySequence(Qt::Key_F9));
    ActionRunPause = NewAction(QStringLiteral("Pause"), QStringLiteral("Pause|Pause the current simulation"));
    ActionRunStop = NewAction(QStringLiteral("Stop"), QStringLiteral("Stop|Stop the current simulation"),
                              QKeySequence(Qt::CTRL | Qt::Key_F2));

    SetIcon(ActionRunRun, "media-playback-start");
    SetIcon(ActionRunPause, "media-playback-pause");
    SetIcon(ActionRunStop, "media-playback-stop");
    QMenu* File = NewMenu(QStringLiteral("&File"));
    File->addAction(ActionFileExit);
    QMenu* View = NewMenu(QStringLiteral("&View"));
    View->addActions({ConsoleView->toggleViewAction(), OutputView->toggleViewAction()});
    QMenu* Toolbars = View->addMenu(QStringLiteral("Toolbars"));
    QMenu* Run = NewMenu(QStringLiteral("&Run"));
    Run->addActions({ActionRunRun, ActionRunPause, ActionRunStop});
    NewHelpMenu();

    QToolBar* FileBar = NewToolBar(QStringLiteral("File"), QStringLiteral("ControlBarFileMenuToolBar"));
    FileBar->addAction(ActionFileExit);
    QToolBar* RunBar = NewToolBar(QStringLiteral("Run"), QStringLiteral("ControlBarRunMenuToolBar"));
    RunBar->addActions({ActionRunRun, ActionRunPause, ActionRunStop});
    for (QToolBar* Bar : ToolBars)
        Toolbars->addAction(Bar->toggleViewAction());

    connect(ActionRunRun, &QAction::triggered, this, [this] {
        if (GuiModule().SimulationState == TSimulationState::ssPaused) {
            GuiModule().SimulationState = TSimulationState::ssRunning;
        } else if (GuiModule().SimulationState == TSimulationState::ssStopped) {
            emit RunRequested();
        }
        UpdateActions();
    });
    connect(ActionRunPause, &QAction::triggered, this, [this] {
        GuiModule().SimulationState = TSimulationState::ssPaused;
        UpdateActions();
    });
    connect(ActionRunStop, &QAction::triggered, this, [this] {
        GuiModule().SimulationState = TSimulationState::ssStopped;
        UpdateActions();
    });
    connect(ActionFileExit, &QAction::triggered, this, [this] {
        if (GuiModule().SimulationState != TSimulationState::ssStopped)
            GuiModule().SimulationState = TSimulationState::ssExitRequested;
        UpdateActions();
    });
}

void TComputationFrame::ClearConsoleMsgs() {
    Console->clear();
}

void TComputationFrame::ClearOutputMsgs() {
    Output->clear();
}

void TComputationFrame::ShowRun(const QString& FileName, const QString& DataFile, const TRunParameters& Parameters) {
    const auto Number = [](double Value) { return QStr(GeneralFloatText(Value, LocaleDecimalSeparator())); };
    const std::vector<std::string_view>& Names = ODEIntegratorNames();
    const std::string_view Integrator =
        Parameters.Integrator >= 0 && Parameters.Integrator < static_cast<int>(Names.size()) ? Names[Parameters.Integrator] : Names[0];
    RunInformation->setText(
        QStringLiteral("<p><b>%1</b></p><p>%2 ms, output every %3 ms, %4 with a step of %5 ms</p><p>Data file: %6</p>")
            .arg(QStr(CommonModule().RelativeFileName(StdStr(FileName))).toHtmlEscaped(), Number(Parameters.Duration),
                 Number(Parameters.Output), QStr(Integrator),
                 Number(Parameters.TimeStep), DataFile.toHtmlEscaped()));
    ShowProgress(0);
}

void TComputationFrame::ShowProgress(double Done) {
    RunProgress->setText(QStringLiteral("%1 % done").arg(Done * 100, 0, 'f', 1));
}

void TComputationFrame::UpdateActions() {
    const TSimulationState State = GuiModule().SimulationState;
    const bool On = IsVisible();
    ActionRunRun->setEnabled(On && (State == TSimulationState::ssPaused || State == TSimulationState::ssStopped));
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
}
