#include "Settings.h"

#include "SimulationRun.h"

#include <QSettings>

void LoadComputationOptions(QSettings& Settings, TComputationOptions& Options) {
    Settings.beginGroup(QStringLiteral("Options/Computation/General"));
    Options.General.AskForConfirmation = Settings.value(QStringLiteral("AskForConfirmation"), true).toBool();
    // The setters ignore what is not strictly positive, so a broken value keeps the default.
    Options.General.SetDuration(Settings.value(QStringLiteral("Duration"), 1000.0).toDouble());
    Options.General.SetOutput(Settings.value(QStringLiteral("Output"), 1.0).toDouble());
    Settings.endGroup();
    Settings.beginGroup(QStringLiteral("Options/Computation/Reaction"));
    Options.Reaction.Integrator = Settings.value(QStringLiteral("Integrator"), 0).toInt();
    Options.Reaction.SetTimeStep(Settings.value(QStringLiteral("TimeStep"), 0.01).toDouble());
    Options.Reaction.SetRelativeTolerance(
        Settings.value(QStringLiteral("RelativeTolerance"), Options.Reaction.RelativeTolerance()).toDouble());
    Options.Reaction.SetAbsoluteTolerance(
        Settings.value(QStringLiteral("AbsoluteTolerance"), Options.Reaction.AbsoluteTolerance()).toDouble());
    Settings.endGroup();
}

void SaveComputationOptions(QSettings& Settings, const TComputationOptions& Options) {
    Settings.beginGroup(QStringLiteral("Options/Computation/General"));
    Settings.setValue(QStringLiteral("AskForConfirmation"), Options.General.AskForConfirmation);
    Settings.setValue(QStringLiteral("Duration"), Options.General.Duration());
    Settings.setValue(QStringLiteral("Output"), Options.General.Output());
    Settings.endGroup();
    Settings.beginGroup(QStringLiteral("Options/Computation/Reaction"));
    Settings.setValue(QStringLiteral("Integrator"), Options.Reaction.Integrator);
    Settings.setValue(QStringLiteral("TimeStep"), Options.Reaction.TimeStep());
    Settings.setValue(QStringLiteral("RelativeTolerance"), Options.Reaction.RelativeTolerance());
    Settings.setValue(QStringLiteral("AbsoluteTolerance"), Options.Reaction.AbsoluteTolerance());
    Settings.endGroup();
}

TWindowSettings LoadWindowSettings(QSettings& Settings) {
    TWindowSettings Window;
    Settings.beginGroup(QStringLiteral("GUI"));
    Window.Minimised = Settings.value(QStringLiteral("Minimised"), false).toBool();
    Window.Maximised = Settings.value(QStringLiteral("Maximised"), false).toBool();
    Window.Bounds = QRect(Settings.value(QStringLiteral("Left"), -1).toInt(), Settings.value(QStringLiteral("Top"), -1).toInt(),
                          Settings.value(QStringLiteral("Width"), -1).toInt(),
                          Settings.value(QStringLiteral("Height"), -1).toInt());
    Settings.endGroup();
    return Window;
}

void SaveWindowSettings(QSettings& Settings, const TWindowSettings& Window) {
    Settings.beginGroup(QStringLiteral("GUI"));
    Settings.setValue(QStringLiteral("Minimised"), Window.Minimised);
    Settings.setValue(QStringLiteral("Maximised"), Window.Maximised);
    Settings.setValue(QStringLiteral("Left"), Window.Bounds.x());
    Settings.setValue(QStringLiteral("Top"), Window.Bounds.y());
    Settings.setValue(QStringLiteral("Width"), Window.Bounds.width());
    Settings.setValue(QStringLiteral("Height"), Window.Bounds.height());
    Settings.endGroup();
}

TFileSettings LoadFileSettings(QSettings& Settings) {
    TFileSettings Files;
    Settings.beginGroup(QStringLiteral("Files/Opened"));
    const int Count = Settings.value(QStringLiteral("NbOfOpenedFiles"), 0).toInt();
    for (int I = 0; I < Count; ++I)
        Files.OpenedFiles << Settings.value(QStringLiteral("OpenedFile%1").arg(I)).toString();
    Files.SelectedFile = Settings.value(QStringLiteral("SelectedFile"), 0).toInt();
    Settings.endGroup();
    Settings.beginGroup(QStringLiteral("Files/MRU"));
    for (int I = 0; I < 9; ++I) {
        const QString Name = Settings.value(QString::number(I)).toString();
        if (Name.isEmpty())
            break;
        Files.MRUFiles << Name;
    }
    Settings.endGroup();
    return Files;
}

void SaveFileSettings(QSettings& Settings, const TFileSettings& Files) {
    Settings.remove(QStringLiteral("Files"));
    Settings.beginGroup(QStringLiteral("Files/Opened"));
    Settings.setValue(QStringLiteral("NbOfOpenedFiles"), static_cast<int>(Files.OpenedFiles.size()));
    for (qsizetype I = 0; I < Files.OpenedFiles.size(); ++I)
        Settings.setValue(QStringLiteral("OpenedFile%1").arg(I), Files.OpenedFiles[I]);
    Settings.setValue(QStringLiteral("SelectedFile"), Files.SelectedFile);
    Settings.endGroup();
    Settings.beginGroup(QStringLiteral("Files/MRU"));
    for (qsizetype I = 0; I < 9; ++I)
        Settings.setValue(QString::number(I), I < Files.MRUFiles.size() ? Files.MRUFiles[I] : QString());
    Settings.endGroup();
}
