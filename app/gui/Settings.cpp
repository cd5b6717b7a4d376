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
