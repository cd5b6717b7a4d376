#pragma once

#include "Dialogs.h"
#include "Options.h"
#include "QtStrings.h"
#include "RunParameters.h"
#include "Settings.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

// What the main window does for the module. The window registers itself while it exists.
class TGuiModuleObserver {
  public:
    virtual ~TGuiModuleObserver() = default;
    virtual void OpenFileRequested(const QString& FileName) = 0;
    // Runs a file as the window's Run command does; false when it could not be run.
    virtual bool RunFileRequested(const QString& FileName) = 0;
    // The Options dialog was closed with OK: documents and views take the new options.
    virtual void OptionsChanged() = 0;
};

// The window part of the application-wide module: options, recent files, the command line and
// the dialogs (runs are RunController()'s). The window-free part (messages, numbers, paths) is
// CommonModule().
class TGuiModule {
  public:
    TGuiModule();

    static QString Title() { return ProgramTitle(); }
    // The open dialog's: CellML files by either extension first.
    static QString OpenFilter() {
        return QStringLiteral("CellML file (*.cml; *.cellml)|*.cml;*.cellml|"
                              "ZYM project (*.zym)|*.zym|Any file (*.*)|*.*");
    }
    static QString CellMLFilter() {
        return QStringLiteral(
            "CellML file (*.cml)|*.cml|ZYM project (*.zym)|*.zym|Any file (*.*)|*.*");
    }
    static bool ZYMProj(const QString& FileName);
    static bool CellMLFile(const QString& FileName);

    TInternetOptions InternetOptions;
    TEditorOptions EditorOptions;
    TComputationOptions ComputationOptions;
    // The main window's last normal bounds and its state.
    TWindowSettings Window;

    // The internet options alone: before the update check at start-up.
    void LoadInternetOptions();
    // Everything but the layout of tool bars and views, which the main window reads itself: the
    // options, the window's bounds, the files to reopen and the recently used ones.
    void LoadSettings();
    void SaveSettings();
    // The proxy password in clear, for where it is used; empty when there is none or it cannot
    // be read back.
    QString ProxyPassword() const;
    // Protects the password and keeps its protected form in the internet options; false (and
    // nothing kept) when it cannot be protected.
    bool SetProxyPassword(const QString& Password);
    // A password kept by an earlier version in its scrambled form is protected now.
    void ProtectLegacyPassword();
    // The stored form of a password: the keychain's, or the key file's where the keychain
    // fails; nothing when neither can keep it.
    static std::optional<std::string> ProtectPassword(const std::string& Plain);

    std::unique_ptr<TDialogs> Dialogs;
    TGuiModuleObserver* Observer = nullptr;

    // The command line, arguments separated by CR LF.
    QString AppArgs;
    // Opens and/or runs what AppArgs asks for. At start-up, "/RUN" means that the window is
    // never shown: the answer is then false.
    bool AnalyseAppArgs(bool AtStartUp);

    // The save dialog with the defaults of the file's kind; empty when the user gave up or
    // chose a name with nothing before its extension.
    QString ExecSaveDialog(const QString& FileName, QString DefaultExtension = {},
                           QString Filter = {});
    // Asks before overwriting one or two existing files; true when nothing is in the way.
    bool CanOverwriteFile(const QString& FileName, const QString& SecondFileName = {});

    // Where new documents are named.
    QString ModelsFolder() const;
    QString ProjectsFolder() const;
    int NextCellMLFileNb = 1;
    int NextProjectNb = 1;

    // The recently used files, most recent first (nine at most), and the files open when the
    // main window last closed, with the index of the active one.
    QStringList MRUFiles;
    QStringList OpenedFiles;
    int SelectedFile = 0;
    // Set while the main window closes: closed files are to be reopened, not recently used.
    bool MainFormClosing = false;
};

TGuiModule& GuiModule();
