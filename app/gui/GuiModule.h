#pragma once

#include "Dialogs.h"
#include "SimulationRun.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>

class TMainForm;

// The window part of the application-wide module: options, the simulation state and the run,
// the command line, and the dialogs. The window-free part (messages, numbers, paths) is
// CommonModule().
class TGuiModule {
  public:
    TGuiModule();

    static QString Title(); // "ZYM" and the short version
    static QString ShortVersion();
    static QString CellMLFilter() { return QStringLiteral("CellML file (*.cml)|*.cml|ZYM project (*.zym)|*.zym|Any file (*.*)|*.*"); }
    static bool ZYMProj(const QString& FileName);
    static bool CellMLFile(const QString& FileName);

    TComputationOptions ComputationOptions;
    TSimulationState SimulationState = TSimulationState::ssStopped;
    std::unique_ptr<TDialogs> Dialogs;
    TMainForm* MainForm = nullptr;

    // The command line, arguments separated by CR LF.
    QString AppArgs;
    // Opens and/or runs what AppArgs asks for. At start-up, "/RUN" means that the window is
    // never shown: the answer is then false.
    bool AnalyseAppArgs(bool AtStartUp);

    // A simulation of the file, with the window when there is one; true when it ran to its end
    // or was stopped by the user.
    bool ExecZYMProjOrCellMLFile(const QString& FileName);
    // The path of the last run's data file, and whether that run went to its end or was stopped.
    QString LastDataFile;
    bool LastRunSucceeded = false;

    // The save dialog with the defaults of the file's kind; empty when the user gave up or
    // chose a name with nothing before its extension.
    QString ExecSaveDialog(const QString& FileName, QString DefaultExtension = {}, QString Filter = {});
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

    // Runs the files in turn until one cannot be run; false then.
    bool RunFiles(const QStringList& Files);
    // The run command: the name made absolute, a missing file reported (false); otherwise the
    // file is run (true, whatever became of the run: see LastRunSucceeded).
    bool RunFile(const QString& FileName);
};

TGuiModule& GuiModule();

// Conversions between the core's UTF-8 strings and Qt's.
inline QString QStr(std::string_view Text) {
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}
inline std::string StdStr(const QString& Text) { return Text.toStdString(); }
