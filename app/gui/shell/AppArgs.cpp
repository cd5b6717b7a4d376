/*
 * Takes the CR LF separated command line apart and puts it together again. AnalyseAppArgs takes
 * arguments off one by one with AppArg, while AbsoluteAppArgs splits the whole string and joins it
 * again; both let AppSwitch judge the first argument and treat the others as files.
 */
#include "AppArgs.h"

#include <QDir>

QString AppArg(QString& Args) {
    const qsizetype Separator = Args.indexOf(QLatin1String("\r\n"));
    QString Argument;
    if (Separator < 0) {
        Argument = Args;
        Args.clear();
    } else {
        Argument = Args.left(Separator);
        // The 2 is the length of CR LF: "a", CR LF, "b" leaves "b".
        Args.remove(0, Separator + 2);
    }
    return Argument;
}

QString JoinAppArgs(const QStringList& Arguments) { return Arguments.join(QLatin1String("\r\n")); }

// Only the slash forms ignore case: "/run" is a switch, "--RUN" is not.
TAppSwitch AppSwitch(const QString& Argument) {
    const QString Upper = Argument.toUpper();
    if (Upper == QLatin1String("/OPEN") || Argument == QLatin1String("--open"))
        return TAppSwitch::Open;
    if (Upper == QLatin1String("/RUN") || Argument == QLatin1String("--run"))
        return TAppSwitch::Run;
    if (Upper == QLatin1String("/OPENANDRUN") || Argument == QLatin1String("--open-and-run"))
        return TAppSwitch::OpenAndRun;
    return TAppSwitch::None;
}

TAppCommand AnalyseAppArgs(QString AppArgs) {
    TAppCommand Command;
    if (AppArgs.isEmpty())
        return Command;
    // The first argument is taken off a copy, so that when it is no switch AppArgs still holds it
    // as the first file.
    QString Rest = AppArgs;
    Command.Switch = AppSwitch(AppArg(Rest));
    if (Command.Switch != TAppSwitch::None)
        AppArgs = Rest;
    while (!AppArgs.isEmpty()) {
        const QString File = AppArg(AppArgs);
        if (File.isEmpty())
            break;
        Command.Files << File;
    }
    return Command;
}

QString AbsoluteAppArgs(const QString& AppArgs, const QString& Folder) {
    if (AppArgs.isEmpty())
        return AppArgs;
    // AppArgs is not empty here, so the split gives at least one element and Arguments[0] exists.
    QStringList Arguments = AppArgs.split(QLatin1String("\r\n"));
    const QDir Base(Folder);
    // The files run up to the first empty argument, as AnalyseAppArgs reads them.
    for (qsizetype I = AppSwitch(Arguments[0]) == TAppSwitch::None ? 0 : 1; I < Arguments.size();
         ++I) {
        if (Arguments[I].isEmpty())
            break;
        // Relative names are also cleaned: "../m" against "/a/b" becomes "/a/m". Absolute ones
        // stay exactly as given.
        if (QDir::isRelativePath(Arguments[I]))
            Arguments[I] = QDir::cleanPath(Base.absoluteFilePath(Arguments[I]));
    }
    return JoinAppArgs(Arguments);
}
