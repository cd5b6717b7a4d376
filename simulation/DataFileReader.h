#pragma once

#include "RunResults.h"

#include <string>
#include <string_view>

// Reads a data file as runs write it (older runs' too): a header line of tab-separated
// "name (units)" columns, the free variable first, then one line of tab-separated values per
// output point, lines ended by CR LF or LF. A value has "." or "," as its decimal mark, and may
// be INF, -INF or NAN. A last line cut short (a run that was stopped while writing it) is left
// out. On failure Error says what is wrong and where (the line, and the column for a value),
// and Results is left empty.
bool ParseDataFile(std::string_view Text, TRunResults& Results, std::string& Error);
// The file at Path; Results' Title is the file's name, DataFile its path.
bool ReadDataFile(const std::string& Path, TRunResults& Results, std::string& Error);
