#include "UpdateCommand.h"

#include "CommonModule.h"
#include "OptionsSettings.h"
#include "ProxyPassword.h"
#include "QSettingsStore.h"
#include "UpdateCheck.h"
#include "UpdateVersion.h"

#include <QCoreApplication>
#include <QSettings>

#include <filesystem>
#include <iostream>

namespace {

constexpr int ExitUpToDate = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitNewer = 3;

QString ProgramFile() {
    std::error_code Error;
    const std::filesystem::path Path = std::filesystem::read_symlink("/proc/self/exe", Error);
    return Error ? QCoreApplication::applicationFilePath() : QString::fromStdString(Path.string());
}

} // namespace

int UpdateCommand(const std::vector<std::string>& Args, int Argc, char* Argv[]) {
    if (Args.size() != 2 || Args[1] != "--check") {
        std::cerr << "zym-cli: 'update' takes --check (try 'zym-cli --help')\n";
        return ExitUsage;
    }
    const QCoreApplication Application(Argc, Argv);
    // The desktop program's settings ($XDG_CONFIG_HOME/ZYM/ZYM.conf).
    QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
    QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
    QSettings Settings;
    const TQSettingsStore Store(Settings);
    TInternetOptions Options;
    LoadInternetOptions(Store, Options);
    const TUpdateSettings UpdateSettings = LoadUpdateSettings(Store);
    const QString Program = ProgramFile();
    TUpdateCheck Check(Options, UpdateSettings,
                       UpdatePaths(UpdateSettings.HomePage, Program, UpdateTempFolder(Program)),
                       QString::fromStdString(TCommonModule::FullVersion()));
    // Nobody to ask here: a password asked for at each connection stays unset.
    Check.AskProxyPassword = [] { return std::optional<QString>(); };
    Check.StoredProxyPassword = [&Options] {
        // The key file's form; the desktop's keychain is the window's business.
        TKeyFileProtector Protector(DefaultKeyFilePath());
        return PlainProxyPassword(Protector, Options.ProxyAuthenticationPassword);
    };

    const TUpdateCheck::TResult Result = Check.CheckVersion();
    switch (Result.Kind) {
    case TUpdateCheck::TResult::TKind::Failed:
        std::cerr << Result.Failure.toStdString() << '\n';
        return ExitFailed;
    case TUpdateCheck::TResult::TKind::UpToDate:
        std::cout << UpToDateText(Check.RunningVersion()).toStdString() << '\n';
        return ExitUpToDate;
    case TUpdateCheck::TResult::TKind::Newer: break;
    }
    std::cout << "A newer version of ZYM is available!\n";
    for (const TVersionChanges& Block :
         NewerChanges(Result.Versions, TCommonModule::FullVersion())) {
        std::cout << "\nVersion " << Block.Version << '\n';
        if (Block.Descriptions.empty())
            std::cout << "  No information available...\n";
        // Each a line of its own (NewerChanges), so that none reads as a line of the report.
        for (const std::string& Description : Block.Descriptions)
            std::cout << "  - " << Description << '\n';
    }
    std::cout << "\nSize: " << SizeText(Result.Size) << '\n';
    return ExitNewer;
}
