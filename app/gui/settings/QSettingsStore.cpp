/*
 * Keeps string settings in a QSettings object under keys of the form Section/Name, converting
 * between UTF-8 standard strings and QString on the way.
 */
#include "QSettingsStore.h"

#include <QSettings>

namespace {

// A string_view need not end in a null character, so the sizes are passed along. "GUI" and "Left"
// give "GUI/Left".
QString Key(std::string_view Section, std::string_view Name) {
    return QString::fromUtf8(Section.data(), static_cast<qsizetype>(Section.size())) +
           QLatin1Char('/') + QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size()));
}

} // namespace

std::optional<std::string> TQSettingsStore::Value(std::string_view Section,
                                                  std::string_view Name) const {
    const QVariant Value = Settings.value(Key(Section, Name));
    if (!Value.isValid())
        return std::nullopt;
    return Value.toString().toStdString();
}

void TQSettingsStore::SetValue(std::string_view Section, std::string_view Name,
                               const std::string& Value) {
    Settings.setValue(Key(Section, Name), QString::fromStdString(Value));
}

bool TQSettingsStore::SectionExists(std::string_view Section) const {
    // childKeys lists only the group's direct keys, so a section with nothing but subsections
    // counts as absent.
    Settings.beginGroup(QString::fromUtf8(Section.data(), static_cast<qsizetype>(Section.size())));
    const bool Exists = !Settings.childKeys().isEmpty();
    Settings.endGroup();
    return Exists;
}
