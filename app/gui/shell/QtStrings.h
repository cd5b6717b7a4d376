#pragma once

#include "CommonModule.h"

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

// Conversions between the core's UTF-8 strings and Qt's.
inline QString QStr(std::string_view Text) {
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}
inline std::string StdStr(const QString& Text) { return Text.toStdString(); }

// The version as "major.minor".
inline QString ShortVersion() { return QStr(TCommonModule::ShortVersion()); }

// "ZYM" and the short version: the caption of the window and of every box.
inline QString ProgramTitle() {
    return QStr(TCommonModule::ProgramName()) + QLatin1Char(' ') + ShortVersion();
}
