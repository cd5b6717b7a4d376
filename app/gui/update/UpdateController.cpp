/*
 * Runs the update check behind a guard against re-entry and keeps its outcome until the
 * replacement script is wanted. ZYMUpdate loads the settings, builds a check on the paths of the
 * running program, lends it the password callbacks and a dialog-based user interface, and hands
 * both to the free function of the same name. Only a Downloaded outcome changes the stored state:
 * flag and script path are set together, and StartUpdateScript later uses up the flag.
 */
#include "UpdateController.h"

#include "CommonModule.h"
#include "GuiModule.h"
#include "QtStrings.h"
#include "UpdateCheck.h"
#include "UpdateForms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <iostream>
#include <memory>

namespace {

class TGuiUpdateUi : public TUpdateUi {
  public:
    TGuiUpdateUi(TGuiModule& Module, bool AtStartUp) : Module(Module), AtStartUp(AtStartUp) {}

    bool ConfirmDownload(qint64 Size, const std::vector<TVersionChanges>& Versions) override {
        TVersionInfoForm Form(Module.Dialogs->Parent, Size, Versions,
                              QStr(TCommonModule::FullVersion()));
        return Form.exec() == QDialog::Accepted;
    }
    bool Download(TUpdateCheck& Check, const QString& NewerVersion) override {
        TUpdateForm Form(Module.Dialogs->Parent, &Check, NewerVersion, AtStartUp);
        Form.exec();
        // Tag, not the dialog's result, tells success: it becomes 1 only after DownloadUpdate has
        // returned true.
        return Form.Tag == 1;
    }
    void Information(const QString& Text) override { Module.Dialogs->Information(Text); }
    void Warning(const QString& Text) override { Module.Dialogs->Warning(Text); }

  private:
    TGuiModule& Module;
    bool AtStartUp;
};

} // namespace

TUpdateController& UpdateController() {
    // Built at the first call, so GuiModule() is first needed here then.
    static TUpdateController Controller(GuiModule());
    return Controller;
}

QString TUpdateController::HomePage() {
    QSettings Settings;
    const TQSettingsStore Store(Settings);
    return LoadUpdateSettings(Store).HomePage;
}

void TUpdateController::ZYMUpdate(bool AtStartUp) {
    if (Checking)
        return;
    Checking = true;
    // The pointer owns nothing: its deleter just clears the flag, so Checking is false again on
    // every way out, exceptions included.
    const std::unique_ptr<bool, void (*)(bool*)> Done(&Checking, [](bool* Flag) { *Flag = false; });
    QSettings Settings;
    const TQSettingsStore Store(Settings);
    const TUpdateSettings UpdateSettings = LoadUpdateSettings(Store);
    const QString Program = CommonModule().ProgramPath.empty()
                                ? QCoreApplication::applicationFilePath()
                                : QStr(CommonModule().ProgramPath);
    TUpdateCheck Check(Module.InternetOptions, UpdateSettings,
                       UpdatePaths(UpdateSettings.HomePage, Program, UpdateTempFolder(Program)),
                       QStr(TCommonModule::FullVersion()));
    // No value means that the user cancelled, which differs from an empty password that was
    // accepted.
    Check.AskProxyPassword = [this]() -> std::optional<QString> {
        TPasswordForm Form(Module.Dialogs->Parent, QStringLiteral("Proxy server &password"));
        if (Form.exec() != QDialog::Accepted)
            return std::nullopt;
        return Form.Password();
    };
    Check.StoredProxyPassword = [this] { return Module.ProxyPassword(); };
    TGuiUpdateUi Ui(Module, AtStartUp);
    // The leading :: is needed, since the member of the same name hides the free function here.
    if (::ZYMUpdate(Check, AtStartUp, Ui) == TUpdateOutcome::Downloaded) {
        // A release downloaded earlier in this run, with its folder, gives way to this one.
        if (Downloaded && !UpdateScriptFile.isEmpty())
            QFileInfo(UpdateScriptFile).dir().removeRecursively();
        Downloaded = true;
        // Overwritten after the removal, which needs the earlier path.
        UpdateScriptFile = Check.ScriptFile();
    }
}

void TUpdateController::StartUpdateScript() {
    if (!Downloaded)
        return;
    // Cleared before the start, so that a failed start is not repeated by a later call.
    Downloaded = false;
    if (!StartReplacementScript(UpdateScriptFile))
        std::cerr << "zym: the update script " << UpdateScriptFile.toStdString()
                  << " could not be started\n";
}
