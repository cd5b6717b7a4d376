#pragma once

#include "SettingsStore.h"

class QSettings;

// The settings in QSettings (organisation and application "ZYM"), under the sections of the
// settings layout: "Options/Computation/General", "GUI", ...
class TQSettingsStore : public TSettingsStore {
  public:
    explicit TQSettingsStore(QSettings& Settings) : Settings(Settings) {}
    std::optional<std::string> Value(std::string_view Section,
                                     std::string_view Name) const override;
    void SetValue(std::string_view Section, std::string_view Name,
                  const std::string& Value) override;
    bool SectionExists(std::string_view Section) const override;

  private:
    QSettings& Settings;
};
