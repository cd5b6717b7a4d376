/*
 * Converts settings between text and typed values, on top of two primitives, Value and SetValue,
 * which work on strings. The typed reads treat text that does not convert in full like a missing
 * value, and the overloads with a Default return it in both cases. TMemorySettingsStore supplies
 * the primitives from an ordered container in memory, keyed by section and name joined with a
 * slash.
 */
#include "SettingsStore.h"

#include <charconv>
#include <limits>

namespace {

// The section "Options/Internet" and the name "Port" give "Options/Internet/Port". SectionExists
// depends on this slash.
std::string Key(std::string_view Section, std::string_view Name) {
    std::string Result(Section);
    Result += '/';
    Result += Name;
    return Result;
}

} // namespace

std::optional<bool> TSettingsStore::ReadBool(std::string_view Section,
                                             std::string_view Name) const {
    const std::optional<std::string> Text = Value(Section, Name);
    if (!Text)
        return std::nullopt;
    // The comparison is exact, so "True" or "yes" does not read as a value.
    if (*Text == "true" || *Text == "1")
        return true;
    if (*Text == "false" || *Text == "0")
        return false;
    return std::nullopt;
}

std::optional<long long> TSettingsStore::ReadInteger(std::string_view Section,
                                                     std::string_view Name) const {
    const std::optional<std::string> Text = Value(Section, Name);
    if (!Text || Text->empty())
        return std::nullopt;
    long long Result = 0;
    const char* End = Text->data() + Text->size();
    const auto [Ptr, Error] = std::from_chars(Text->data(), End, Result);
    // The whole text has to be the number: "12x", " 12" and "+12" are refused, as is a number
    // beyond long long.
    if (Error != std::errc() || Ptr != End)
        return std::nullopt;
    return Result;
}

bool TSettingsStore::ReadBool(std::string_view Section, std::string_view Name, bool Default) const {
    return ReadBool(Section, Name).value_or(Default);
}

int TSettingsStore::ReadInteger(std::string_view Section, std::string_view Name,
                                int Default) const {
    const std::optional<long long> Result = ReadInteger(Section, Name);
    // Checked before the cast, which would otherwise change the number: 3000000000 does not fit a
    // 32-bit int and gives Default.
    if (!Result || *Result < std::numeric_limits<int>::min() ||
        *Result > std::numeric_limits<int>::max())
        return Default;
    return static_cast<int>(*Result);
}

double TSettingsStore::ReadFloat(std::string_view Section, std::string_view Name,
                                 double Default) const {
    const std::optional<std::string> Text = Value(Section, Name);
    if (!Text || Text->empty())
        return Default;
    double Result = 0;
    const char* End = Text->data() + Text->size();
    // from_chars ignores the locale, so the decimal sign is a point whatever the user's language,
    // matching what WriteFloat writes.
    const auto [Ptr, Error] = std::from_chars(Text->data(), End, Result);
    return Error == std::errc() && Ptr == End ? Result : Default;
}

std::string TSettingsStore::ReadString(std::string_view Section, std::string_view Name,
                                       const std::string& Default) const {
    // Default stands in only for a missing value; a stored empty string comes back empty.
    return Value(Section, Name).value_or(Default);
}

void TSettingsStore::WriteBool(std::string_view Section, std::string_view Name, bool Value) {
    SetValue(Section, Name, Value ? "true" : "false");
}

void TSettingsStore::WriteInteger(std::string_view Section, std::string_view Name,
                                  long long Value) {
    SetValue(Section, Name, std::to_string(Value));
}

void TSettingsStore::WriteFloat(std::string_view Section, std::string_view Name, double Value) {
    char Buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // such as "0.1". That takes at most 24 characters, so the buffer suffices. No terminator is
    // written, hence the string built from two pointers.
    const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
    SetValue(Section, Name, std::string(Buffer, Result.ptr));
}

void TSettingsStore::WriteString(std::string_view Section, std::string_view Name,
                                 const std::string& Value) {
    SetValue(Section, Name, Value);
}

std::optional<std::string> TMemorySettingsStore::Value(std::string_view Section,
                                                       std::string_view Name) const {
    const auto Found = Values.find(Key(Section, Name));
    if (Found == Values.end())
        return std::nullopt;
    return Found->second;
}

void TMemorySettingsStore::SetValue(std::string_view Section, std::string_view Name,
                                    const std::string& Value) {
    // Adds the entry or replaces the one already there.
    Values[Key(Section, Name)] = Value;
}

bool TMemorySettingsStore::SectionExists(std::string_view Section) const {
    const std::string Prefix = std::string(Section) + '/';
    // The keys are sorted, so the first one not before "Options/" starts with it if any key does.
    // The slash keeps "OptionsOld/X" from counting, while "Options/Internet/Port" makes both
    // "Options" and "Options/Internet" exist.
    const auto Found = Values.lower_bound(Prefix);
    return Found != Values.end() && Found->first.compare(0, Prefix.size(), Prefix) == 0;
}
