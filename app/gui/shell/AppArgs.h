#pragma once

#include <QString>
#include <QStringList>

// The command line as the program handles it: one string of arguments separated by CR LF, as
// the program was started, as a later instance forwards it, or as files are dropped.

enum class TAppSwitch { None, Open, Run, OpenAndRun };

// Takes the first argument off Args: the text before the first CR LF (Args keeps the rest), or
// the whole string (Args becomes empty).
QString AppArg(QString& Args);

// Joins arguments with CR LF, nothing at the end.
QString JoinAppArgs(const QStringList& Arguments);

// The switch of an argument ("/OPEN", "/RUN", "/OPENANDRUN", in any case, or the GNU-style
// "--open", "--run", "--open-and-run"); None for anything else.
TAppSwitch AppSwitch(const QString& Argument);

// What a command line asks for: the switch (None when the first argument is a file) and the
// files, up to the first empty argument.
struct TAppCommand {
    TAppSwitch Switch = TAppSwitch::None;
    QStringList Files;
    bool Opens() const { return Switch != TAppSwitch::Run; }
    bool Runs() const { return Switch == TAppSwitch::Run || Switch == TAppSwitch::OpenAndRun; }
};
TAppCommand AnalyseAppArgs(QString AppArgs);

// The command line with every file name made absolute against Folder, as a later instance sends
// it to the first one, which has its own current folder; the switch stays as it is.
QString AbsoluteAppArgs(const QString& AppArgs, const QString& Folder);
