// zym: the ZYM desktop program.

#include "AboutForm.h"
#include "AppArgs.h"
#include "Application.h"
#include "CommonModule.h"
#include "ExceptionReportForm.h"
#include "GuiModule.h"
#include "MachineMemory.h"
#include "MainForm.h"
#include "OptionsSettings.h"
#include "RunController.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "UpdateController.h"

#include <QSettings>
#include <QSplashScreen>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

namespace {

constexpr const char* Usage =
    "Usage: zym [SWITCH] [FILE...]\n"
    "\n"
    "Opens the files in ZYM, runs them as simulations, or both. A ZYM already running in this\n"
    "session receives the command line and does the work, except with /RUN: this program then\n"
    "runs the files itself, without a window, whether a ZYM is running or not.\n"
    "\n"
    "Switches (first argument only, case ignored):\n"
    "  /OPEN, --open                 open the files (also without a switch)\n"
    "  /RUN, --run                   run the files and end, without showing a window; the\n"
    "                                parameters are the computation options; each data\n"
    "                                file's path is printed; exit status 1 when a file\n"
    "                                could not be run\n"
    "  /OPENANDRUN, --open-and-run   open the files, then run them\n"
    "  --help                        show this help and exit\n"
    "  --version                     show the version and exit\n";

// Without a window, boxes become lines on the error output and nothing is asked.
class TConsoleDialogs : public TDialogs {
  public:
    TAnswer Question(const QString& Text, bool WithCancel) override {
        std::cerr << "zym: " << Text.toStdString() << '\n';
        return WithCancel ? TAnswer::Cancel : TAnswer::No;
    }
    void Information(const QString& Text) override {
        std::cerr << "zym: " << Text.toStdString() << '\n';
    }
    void Warning(const QString& Text) override {
        std::cerr << "zym: " << Text.toStdString() << '\n';
    }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(const QString&, const QString&) override { return {}; }
    bool RunParameters(TRunParameters&) override { return true; }
};

// "/RUN" at start-up: runs the files one after the other and ends; no display is needed.
int RunWithoutWindow(const TAppCommand& Command) {
    GuiModule().Dialogs = std::make_unique<TConsoleDialogs>();
    QSettings Settings;
    const TQSettingsStore Store(Settings);
    LoadComputationOptions(Store, GuiModule().ComputationOptions);
    bool AllRan = true;
    for (const QString& File : Command.Files) {
        if (!RunController().RunFile(File)) {
            AllRan = false;
            break;
        }
        if (RunController().LastRunSucceeded)
            std::cout << RunController().LastDataFile.toStdString() << '\n';
        AllRan = AllRan && RunController().LastRunSucceeded;
    }
    for (const TMessage& Message : CommonModule().Msgs())
        std::cerr << Message.Line << '\n';
    return AllRan ? 0 : 1;
}

// The window, the single instance and the command line; an exception here ends the program
// after its report.
int RunWithWindow(const QString& AppArgs) {
    if (ForwardToRunningInstance(AppArgs))
        return 0;
    QSplashScreen* Splash = NewSplashScreen();
    Splash->show();
    QCoreApplication::processEvents();
    TSingleInstanceServer Server;
    if (!Server.Listen())
        std::cerr << "zym: other instances will not be able to hand their files to this one\n";
    // A newer version downloaded at start-up takes this one's place at once: no window then.
    GuiModule().LoadInternetOptions();
    if (GuiModule().InternetOptions.CheckForNewerVersionAtStartup) {
        UpdateController().ZYMUpdate(true);
        if (UpdateController().Downloaded) {
            Splash->close();
            UpdateController().StartUpdateScript();
            return 0;
        }
    }
    TMainForm MainForm;
    MainForm.SplashScreen = Splash;
    QObject::connect(&Server, &TSingleInstanceServer::CommandLineReceived, &MainForm,
                     &TMainForm::CommandLineReceived);
    MainForm.show();
    // The command line is acted on once the window is up, so that a run shows its mode.
    GuiModule().AppArgs = AppArgs;
    QTimer::singleShot(0, &MainForm, [] { GuiModule().AnalyseAppArgs(true); });
    return QApplication::exec();
}

QString ExceptionMessage(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& Caught) {
        return QString::fromUtf8(Caught.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

} // namespace

int main(int Argc, char* Argv[]) {
    SetZymControlWord();
    InstallTerminateHandler();
    QStringList Arguments;
    for (int I = 1; I < Argc; ++I)
        Arguments << QString::fromLocal8Bit(Argv[I]);
    if (!Arguments.isEmpty() &&
        (Arguments[0] == QLatin1String("--help") || Arguments[0] == QLatin1String("-h"))) {
        std::cout << Usage;
        return 0;
    }
    if (!Arguments.isEmpty() && Arguments[0] == QLatin1String("--version")) {
        std::cout << "zym (" << TCommonModule::ProgramName() << ") " << TCommonModule::FullVersion()
                  << '\n';
        return 0;
    }
    std::error_code Error;
    CommonModule().ProgramPath = std::filesystem::read_symlink("/proc/self/exe", Error).string();
    // File names are shown from "~" inside the home folder.
    if (const char* Home = std::getenv("HOME"))
        CommonModule().HomeFolder = Home;
    const QString AppArgs = JoinAppArgs(Arguments);
    const TAppCommand Command = AnalyseAppArgs(AppArgs);
    QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
    QCoreApplication::setApplicationName(QStringLiteral("ZYM"));

    if (Command.Switch == TAppSwitch::Run) {
        TConsoleApplication App(Argc, Argv);
        try {
            // Never handed over to a ZYM already running: only this process can say whether
            // the files ran, and where their data went.
            const int Result = RunWithoutWindow(Command);
            return ExceptionReportCount() > 0 ? 2 : Result;
        } catch (...) {
            ShowExceptionReport(QStringLiteral("An exception was raised while the files were run."),
                                ExceptionMessage(std::current_exception()));
            return 2;
        }
    }

    // No display name: the platform would append it to every caption.
    TApplication App(Argc, Argv);
    try {
        return RunWithWindow(AppArgs);
    } catch (...) {
        ShowExceptionReport(
            QStringLiteral("An exception escaped while ZYM started or ran: it has to end."),
            ExceptionMessage(std::current_exception()));
        return 2;
    }
}
