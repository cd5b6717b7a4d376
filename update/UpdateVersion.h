#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Version numbers of ZYM releases and the texts the update check shows. Standard library only,
// so that the reader of version files is fuzzed with the core.

// major, minor, release, build.
using TVersion = std::array<long long, 4>;

// Each component is the text up to the next "." read as a whole number; missing components are
// 0. False, and Version all 0, when a component is not a whole number.
bool ConvertVersion(std::string_view Text, TVersion& Version);
bool ValidVersion(std::string_view Text);
// A is newer than B when its components, from major to build, are greater. An invalid string
// is never newer, and everything valid is newer than an invalid one.
bool NewerVersion(std::string_view A, std::string_view B);

// "< 1 KB" below 1024 bytes and for an unknown size (-1); else whole kilobytes with "," between
// groups of three digits: 1234567 bytes give "1,205 KB".
std::string SizeText(long long Bytes);
// Milliseconds as "hh:mm:ss", rounded down to whole seconds.
std::string ElapsedText(long long Milliseconds);
// What is left of a transfer of Maximum bytes at Position after Milliseconds, at the same pace:
// trunc((Maximum - Position) / Position * Milliseconds); 0 before the first byte.
long long RemainingMilliseconds(long long Maximum, long long Position, long long Milliseconds);
// The transfer rate r = trunc(Position / (Milliseconds * 0.001)) bytes a second: "r >> 20 MB/s"
// above 1048576, "r >> 10 KB/s" above 1024, else "r B/s".
std::string RateText(long long Position, long long Milliseconds);

// One version of the version file and the lines that describe its changes.
struct TVersionChanges {
    std::string Version;
    std::vector<std::string> Descriptions;
};
// The versions, newest first, that are newer than Running: from the first up to the first that
// is not newer (a version that is no version number is never newer), each with its descriptions
// as lines of plain text (DescriptionText), those left empty dropped.
std::vector<TVersionChanges> NewerChanges(const std::vector<TVersionChanges>& Versions,
                                          std::string_view Running);

// A description of the version file as one line of plain text: line breaks and tabs become
// blanks, other control characters (C0, DEL, C1, line and paragraph separators, the controls
// of writing direction) and bytes that are no UTF-8 go, and blanks at both ends are trimmed.
std::string DescriptionText(std::string_view Text);
