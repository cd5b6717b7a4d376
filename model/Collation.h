#pragma once

#include <string_view>

// The one string comparison behind every sorted list of ZYM. It is a fixed dictionary
// collation, not the machine's locale, so that sorted output (data-file columns, exported
// declarations) is the same on every machine.
//
// Letters compare alphabetically whatever their case, digits come before letters and
// punctuation before digits; only when two texts are equal on that level does case decide
// (lower case first), and then the bytes themselves. The result is negative, zero or positive.
int CompareStr(std::string_view A, std::string_view B);
