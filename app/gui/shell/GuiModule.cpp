/*
 * Holds the application-wide state of the windowed program and moves it between memory and the
 * settings. LoadSettings fills the option groups, window bounds and file lists, and SaveSettings
 * writes the same set back. The proxy password is kept in the internet options in a protected form
 * and turned into clear text when it is asked for. Command-line requests are passed to the
 * registered Observer, and the save and overwrite questions go through Dialogs.
 */
#include "GuiModule.h"

#include "AppArgs.h"
#include "CommonModule.h"
#include "OptionsSettings.h"
#include "ProxyPassword.h"
#include "SecretStore.h"
#include "UpdateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

// Made on the first call and kept until the program ends, so it outlives the main window, which
// has to take back the pointers it leaves in Observer and Dialogs->Parent.
TGuiModule& GuiModule() {
    static TGuiModule Module;
    return Module;
}

TGuiModule::TGuiModule() : Dialogs(std::make_unique<TDialogs>()) {}

// The leading :: picks the free function; without it the name would mean this method. The
// conversion of an old password changes memory only, and reaches the settings with the next
// SaveSettings.
void TGuiModule::LoadInternetOptions() {
    QSettings Settings;
    const TQSettingsStore Store(Settings);
    ::LoadInternetOptions(Store, InternetOptions);
    ProtectLegacyPassword();
}

// Turns the scrambled password back into its bytes before protecting it. The settings text is
// UTF-8 here, so a scrambled byte E9 arrives as the two bytes C3 A9; toLatin1 makes it the single
// byte E9 again, which UnscrambleText needs.
void TGuiModule::ProtectLegacyPassword() {
    std::string& Stored = InternetOptions.ProxyAuthenticationPassword;
    // A password already in protected form must not be unscrambled, which would destroy it. This
    // test also makes repeated loading harmless to it.
    if (Stored.empty() || IsProtectedForm(Stored))
        return;
    // Earlier versions wrote the scrambled bytes as 8-bit characters.
    const std::string Plain =
        UnscrambleText(QString::fromStdString(Stored).toLatin1().toStdString());
    // When nothing can protect it the old form stays, and the next load tries again.
    if (const std::optional<std::string> Protected = ProtectPassword(Plain))
        Stored = *Protected;
}

std::optional<std::string> TGuiModule::ProtectPassword(const std::string& Plain) {
    // A keychain that is there but does not answer (locked, no prompt) leaves the key file.
    std::unique_ptr<TSecretProtector> Protector = PasswordProtector();
    if (std::optional<std::string> Protected = Protector->Protect(Plain))
        return Protected;
    // The key file is tried as a second choice only if the first protector was something else;
    // repeating the one that just failed would gain nothing.
    if (!dynamic_cast<TKeyFileProtector*>(Protector.get()))
        return TKeyFileProtector(DefaultKeyFilePath()).Protect(Plain);
    return std::nullopt;
}

// Unprotects on each call and keeps no clear copy in the module. With nothing stored the protector
// is not asked at all.
QString TGuiModule::ProxyPassword() const {
    const std::string& Stored = InternetOptions.ProxyAuthenticationPassword;
    if (Stored.empty())
        return {};
    return PlainProxyPassword(*PasswordProtector(), Stored);
}

// An empty password removes the stored one and counts as success. If protecting fails, the value
// stored before stays as it was, so the caller has to act on false.
bool TGuiModule::SetProxyPassword(const QString& Password) {
    if (Password.isEmpty()) {
        InternetOptions.ProxyAuthenticationPassword.clear();
        return true;
    }
    const std::optional<std::string> Protected = ProtectPassword(Password.toStdString());
    if (!Protected)
        return false;
    InternetOptions.ProxyAuthenticationPassword = *Protected;
    return true;
}

void TGuiModule::LoadSettings() {
    QSettings Settings;
    const TQSettingsStore Store(Settings);
    Window = LoadWindowSettings(Settings);
    // The method rather than the free function, so that an old password is converted here too.
    LoadInternetOptions();
    LoadEditorOptions(Store, EditorOptions);
    LoadComputationOptions(Store, ComputationOptions);
    const TFileSettings Files = LoadFileSettings(Settings);
    OpenedFiles = Files.OpenedFiles;
    SelectedFile = Files.SelectedFile;
    MRUFiles = Files.MRUFiles;
    // The numbers for new documents are not stored; they start again at 1 with each load.
    NextCellMLFileNb = 1;
    NextProjectNb = 1;
}

void TGuiModule::SaveSettings() {
    QSettings Settings;
    TQSettingsStore Store(Settings);
    SaveWindowSettings(Settings, Window);
    SaveInternetOptions(Store, InternetOptions);
    SaveEditorOptions(Store, EditorOptions);
    SaveComputationOptions(Store, ComputationOptions);
    // The braces fill the structure by position, so the order here has to follow its declaration.
    SaveFileSettings(Settings, {OpenedFiles, SelectedFile, MRUFiles});
}

bool TGuiModule::ZYMProj(const QString& FileName) {
    return TCommonModule::FileKind(StdStr(FileName)) == TFileKind::ZYMProject;
}

bool TGuiModule::CellMLFile(const QString& FileName) {
    return TCommonModule::IsCellMLFileName(StdStr(FileName));
}

// Looked up on each call; a "Models" entry beside the executable comes before the home folder.
QString TGuiModule::ModelsFolder() const {
    const QDir Program(QCoreApplication::applicationDirPath());
    if (Program.exists(QStringLiteral("Models")))
        return Program.filePath(QStringLiteral("Models"));
    // The program's own folder is seldom writable here: new files go to the user's home.
    return QDir::homePath();
}

QString TGuiModule::ProjectsFolder() const {
    const QDir Program(QCoreApplication::applicationDirPath());
    if (Program.exists(QStringLiteral("Projects")))
        return Program.filePath(QStringLiteral("Projects"));
    return QDir::homePath();
}

// Opens first and then runs, if the command asks for both. Without an Observer no file is touched,
// but the answer is still worked out.
bool TGuiModule::AnalyseAppArgs(bool AtStartUp) {
    const TAppCommand Command = ::AnalyseAppArgs(AppArgs);
    // Emptied before the requests go out, so a further call finds no files to handle a second
    // time.
    AppArgs.clear();
    if (Command.Opens() && Observer)
        for (const QString& File : Command.Files)
            Observer->OpenFileRequested(File);
    // The first file that cannot be run stops the others.
    if (Command.Runs() && Observer)
        for (const QString& File : Command.Files)
            if (!Observer->RunFileRequested(File))
                break;
    // False for the run switch at start-up only; a command line handed over later gives true even
    // with that switch.
    return !(AtStartUp && Command.Switch == TAppSwitch::Run);
}

QString TGuiModule::ExecSaveDialog(const QString& FileName, QString DefaultExtension,
                                   QString Filter) {
    // The defaults apply only if the caller gave neither value. With just one given, the other
    // stays empty as passed.
    if (DefaultExtension.isEmpty() && Filter.isEmpty()) {
        if (ZYMProj(FileName)) {
            DefaultExtension = QStringLiteral("zym");
            Filter = QStringLiteral("ZYM project (*.zym)|*.zym|Any file (*.*)|*.*");
        } else if (CellMLFile(FileName)) {
            DefaultExtension = QStringLiteral("cml");
            Filter = QStringLiteral("CellML file (*.cml)|*.cml|Any file (*.*)|*.*");
        } else {
            DefaultExtension = QStringLiteral("zym");
            Filter = CellMLFilter();
        }
    }
    const QString Chosen = Dialogs->SaveFileName(FileName, DefaultExtension, Filter);
    if (Chosen.isEmpty())
        return {};
    // ".cml" is turned down because it begins with a dot, and so is ".model.cml"; "model.cml"
    // passes. The caller gets the same empty answer as for a cancelled dialog.
    if (QFileInfo(Chosen).fileName().startsWith(QLatin1Char('.'))) {
        Dialogs->Warning(QStringLiteral("You must provide a valid filename."));
        return {};
    }
    return QFileInfo(Chosen).absoluteFilePath();
}

bool TGuiModule::CanOverwriteFile(const QString& FileName, const QString& SecondFileName) {
    const auto Relative = [](const QString& Name) {
        return QStr(CommonModule().RelativeFileName(StdStr(Name)));
    };
    const bool First = QFileInfo::exists(FileName);
    // An empty second name means that there is only one file to check.
    const bool Second = !SecondFileName.isEmpty() && QFileInfo::exists(SecondFileName);
    if (First && Second)
        return Dialogs->Question(
                   QStringLiteral("The files ") + Relative(FileName) + QStringLiteral(" and ") +
                       Relative(SecondFileName) +
                       QStringLiteral(" already exist. Do you want to overwrite them?"),
                   false) == TAnswer::Yes;
    // Exactly one of the two exists here, and the question names that one. Nothing but Yes lets
    // the caller go on.
    if (First || Second)
        return Dialogs->Question(
                   QStringLiteral("The file ") + Relative(First ? FileName : SecondFileName) +
                       QStringLiteral(" already exists. Do you want to overwrite it?"),
                   false) == TAnswer::Yes;
    return true;
}
