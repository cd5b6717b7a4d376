#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// A per-user hierarchical store of named values: sections are paths such as
// "Options/Editor/General", values are texts. The desktop program stores them with QSettings;
// tests use the in-memory store.
class TSettingsStore {
  public:
    virtual ~TSettingsStore() = default;
    virtual std::optional<std::string> Value(std::string_view Section,
                                             std::string_view Name) const = 0;
    virtual void SetValue(std::string_view Section, std::string_view Name,
                          const std::string& Value) = 0;
    // True when the section holds at least one value.
    virtual bool SectionExists(std::string_view Section) const = 0;

    // Typed reading: a missing value, or one that does not read as its type, gives the default.
    bool ReadBool(std::string_view Section, std::string_view Name, bool Default) const;
    int ReadInteger(std::string_view Section, std::string_view Name, int Default) const;
    double ReadFloat(std::string_view Section, std::string_view Name, double Default) const;
    std::string ReadString(std::string_view Section, std::string_view Name,
                           const std::string& Default) const;
    // The typed value when it exists and reads as its type.
    std::optional<bool> ReadBool(std::string_view Section, std::string_view Name) const;
    std::optional<long long> ReadInteger(std::string_view Section, std::string_view Name) const;

    void WriteBool(std::string_view Section, std::string_view Name, bool Value);
    void WriteInteger(std::string_view Section, std::string_view Name, long long Value);
    // The shortest text that reads back as the same double, "." as decimal mark.
    void WriteFloat(std::string_view Section, std::string_view Name, double Value);
    void WriteString(std::string_view Section, std::string_view Name, const std::string& Value);
};

class TMemorySettingsStore : public TSettingsStore {
  public:
    std::optional<std::string> Value(std::string_view Section,
                                     std::string_view Name) const override;
    void SetValue(std::string_view Section, std::string_view Name,
                  const std::string& Value) override;
    bool SectionExists(std::string_view Section) const override;

    // Section + "/" + name -> value.
    std::map<std::string, std::string> Values;
};
