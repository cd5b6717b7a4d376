#pragma once

#include "SettingsStore.h"

#include <QRect>
#include <QStringList>

class QSettings;

// The settings in QSettings (organisation and application "ZYM"), under the sections of the
// settings layout: "Options/Computation/General", "GUI", ...
class TQSettingsStore : public TSettingsStore {
  public:
    explicit TQSettingsStore(QSettings& Settings) : Settings(Settings) {}
    std::optional<std::string> Value(std::string_view Section, std::string_view Name) const override;
    void SetValue(std::string_view Section, std::string_view Name, const std::string& Value) override;
    bool SectionExists(std::string_view Section) const override;

  private:
    QSettings& Settings;
};

// The files open at the last exit (with the active one) and the recently used files.
struct TFileSettings {
    QStringList OpenedFiles;
    int SelectedFile = 0;
    QStringList MRUFiles;
};
TFileSettings LoadFileSettings(QSettings& Settings);
void SaveFileSettings(QSettings& Settings, const TFileSettings& Files);

struct TWindowSettings {
    QRect Bounds{-1, -1, -1, -1}; // left, top, width, height; -1 until first stored
    bool Minimised = false;
    bool Maximised = false;
};
TWindowSettings LoadWindowSettings(QSettings& Settings);
void SaveWindowSettings(QSettings& Settings, const TWindowSettings& Window);
