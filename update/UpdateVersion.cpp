/*
 * Parses dotted version strings into four numbers and compares them, formats sizes, times and
 * rates for display, and cleans description text. ConvertVersion is the one parser: ValidVersion
 * and NewerVersion rest on it, and NewerChanges uses NewerVersion to decide where a list of
 * versions stops. DescriptionText walks its input one code point at a time through DecodeUtf8,
 * then replaces, drops or keeps each. No function keeps state between calls.
 */
#include "UpdateVersion.h"

#include <charconv>
#include <cstdio>
#include <utility>

// The numbers collect in Read and reach Version only on success, so a caller never sees half a
// version. "1.2" gives 1, 2, 0, 0; "1..2", "1.x" and an empty string give false.
bool ConvertVersion(std::string_view Text, TVersion& Version) {
    Version = {0, 0, 0, 0};
    TVersion Read{0, 0, 0, 0};
    size_t Component = 0;
    while (!Text.empty()) {
        const size_t Dot = Text.find('.');
        const std::string_view Part = Text.substr(0, Dot);
        long long Value = 0;
        // from_chars takes no leading blank or plus sign and reports overflow in Error. End must
        // reach the end of the part, or "2b" would pass as 2.
        const auto [End, Error] = std::from_chars(Part.data(), Part.data() + Part.size(), Value);
        if (Part.empty() || Error != std::errc() || End != Part.data() + Part.size() || Value < 0)
            return false;
        // A fifth component has nowhere to go: such a string is no version of ours.
        if (Component == Read.size())
            return false;
        Read[Component++] = Value;
        if (Dot == std::string_view::npos)
            break;
        Text.remove_prefix(Dot + 1);
        // A trailing dot, as in "1.2.", leaves nothing to read; without this test the loop would
        // end and accept it.
        if (Text.empty())
            return false;
    }
    if (Component == 0)
        return false;
    Version = Read;
    return true;
}

bool ValidVersion(std::string_view Text) {
    TVersion Version;
    return ConvertVersion(Text, Version);
}

bool NewerVersion(std::string_view A, std::string_view B) {
    TVersion VersionA;
    TVersion VersionB;
    if (!ConvertVersion(A, VersionA))
        return false;
    if (!ConvertVersion(B, VersionB))
        return true;
    // Arrays compare as numbers from the first component on, so 1.10 is newer than 1.9, and 1.2
    // equals 1.2.0.0.
    return VersionA > VersionB;
}

std::string SizeText(long long Bytes) {
    if (Bytes < 1024)
        return "< 1 KB";
    const std::string Digits = std::to_string(Bytes / 1024);
    std::string Text;
    for (size_t I = 0; I < Digits.size(); ++I) {
        // A comma goes in where the digits still to come are a multiple of three: in 1205, before
        // the 2.
        if (I > 0 && (Digits.size() - I) % 3 == 0)
            Text += ',';
        Text += Digits[I];
    }
    return Text + " KB";
}

std::string ElapsedText(long long Milliseconds) {
    const long long Seconds = Milliseconds < 0 ? 0 : Milliseconds / 1000;
    char Buffer[32];
    // Hours are neither wrapped nor cut: 3725000 ms gives 01:02:05, 360000000 ms gives 100:00:00.
    std::snprintf(Buffer, sizeof Buffer, "%02lld:%02lld:%02lld", Seconds / 3600, Seconds / 60 % 60,
                  Seconds % 60);
    return Buffer;
}

long long RemainingMilliseconds(long long Maximum, long long Position, long long Milliseconds) {
    // Keeps a zero Position out of the division and also covers an unknown total of -1.
    if (Position <= 0 || Maximum <= Position)
        return 0;
    // In doubles the quotient keeps its fraction: with 250 of 1000 bytes after 2000 ms, 750 / 250
    // * 2000 = 6000 ms remain.
    return static_cast<long long>(static_cast<double>(Maximum - Position) /
                                  static_cast<double>(Position) *
                                  static_cast<double>(Milliseconds));
}

std::string RateText(long long Position, long long Milliseconds) {
    // Within the first millisecond there is no rate to speak of yet.
    const long long Rate =
        Milliseconds <= 0 ? 0
                          : static_cast<long long>(static_cast<double>(Position) /
                                                   (static_cast<double>(Milliseconds) * 0.001));
    // Both limits are strict: exactly 1048576 shows as "1024 KB/s".
    if (Rate > 1048576)
        return std::to_string(Rate >> 20) + " MB/s";
    if (Rate > 1024)
        return std::to_string(Rate >> 10) + " KB/s";
    return std::to_string(Rate) + " B/s";
}

std::vector<TVersionChanges> NewerChanges(const std::vector<TVersionChanges>& Versions,
                                          std::string_view Running) {
    std::vector<TVersionChanges> Blocks;
    for (const TVersionChanges& Version : Versions) {
        // Stopping here relies on the newest-first order; an entry with an invalid version also
        // ends the list.
        if (!NewerVersion(Version.Version, Running))
            break;
        TVersionChanges& Block = Blocks.emplace_back();
        Block.Version = Version.Version;
        for (const std::string& Description : Version.Descriptions)
            if (std::string Line = DescriptionText(Description); !Line.empty())
                Block.Descriptions.push_back(std::move(Line));
    }
    return Blocks;
}

namespace {

// The code point of the UTF-8 sequence at Text[I], and its length; a length of 0 for a byte
// that starts no well-formed sequence (overlong forms and surrogates included).
std::pair<char32_t, size_t> DecodeUtf8(std::string_view Text, size_t I) {
    // Plain char may be signed, and a byte above 0x7F would then compare as negative.
    const auto Byte = [&](size_t At) { return static_cast<unsigned char>(Text[At]); };
    const unsigned char Lead = Byte(I);
    if (Lead < 0x80)
        return {Lead, 1};
    // The length of the sequence, the bits of its lead byte and the least code point it may
    // stand for.
    struct TForm {
        unsigned char Mask;
        unsigned char Lead;
        size_t Length;
        char32_t Least;
    };
    constexpr TForm Forms[] = {
        {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    const TForm* Form = nullptr;
    for (const TForm& Each : Forms)
        if ((Lead & Each.Mask) == Each.Lead)
            Form = &Each;
    // No form matches a stray continuation byte (0x80 to 0xBF) or a lead byte from 0xF8 up.
    if (!Form)
        return {0, 0};
    const size_t Length = Form->Length;
    const char32_t Least = Form->Least;
    char32_t Code = Lead & static_cast<unsigned char>(~Form->Mask);
    if (I + Length > Text.size())
        return {0, 0};
    for (size_t K = 1; K < Length; ++K) {
        if ((Byte(I + K) & 0xC0) != 0x80)
            return {0, 0};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        Code = (Code << 6) | (Byte(I + K) & 0x3F);
    }
    if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return {0, 0};
    return {Code, Length};
}

bool LineBreakOrTab(char32_t Code) {
    return Code == '\t' || Code == '\n' || Code == '\v' || Code == '\f' || Code == '\r' ||
           Code == 0x85 || Code == 0x2028 || Code == 0x2029;
}

// Characters that would move, erase or reorder what a terminal or a window shows.
bool ControlCharacter(char32_t Code) {
    return Code < 0x20 || (Code >= 0x7F && Code <= 0x9F) || (Code >= 0x200E && Code <= 0x200F) ||
           (Code >= 0x202A && Code <= 0x202E) || (Code >= 0x2066 && Code <= 0x2069) ||
           Code == 0x061C;
}

} // namespace

std::string DescriptionText(std::string_view Text) {
    std::string Line;
    for (size_t I = 0; I < Text.size();) {
        const auto [Code, Length] = DecodeUtf8(Text, I);
        // Skipping a single byte lets decoding resume at the next one, so a valid character after
        // a broken sequence is kept.
        if (Length == 0) {
            ++I;
            continue;
        }
        // Tested before ControlCharacter, which also matches tabs and line feeds and would drop
        // them, running two words together.
        if (LineBreakOrTab(Code))
            Line += ' ';
        else if (!ControlCharacter(Code))
            Line.append(Text.substr(I, Length));
        I += Length;
    }
    const size_t First = Line.find_first_not_of(' ');
    if (First == std::string::npos)
        return {};
    return Line.substr(First, Line.find_last_not_of(' ') - First + 1);
}
