#pragma once

#include "RunResults.h"

#include <string>
#include <string_view>

// Reads a data file as runs write it (older runs' too): a header line of tab-separated
// "name (units)" columns, the free variable first, then one line of tab-separated values per
// output point, lines ended by CR LF or LF. A value has "." or "," as its decimal mark, and may
// be INF, -INF or NAN (any case); blanks around it are ignored. The units of a column are the
// text between its header cell's last " (" and its closing ")"; a cell without them is the name
// alone. A last line cut short (a run that was stopped while writing it: fewer values, or, with
// no line end, a last value that is not a number) is left out, and so are empty lines at the
// end. On failure Error says what is wrong and where (the line, and the column for a value),
// and Results is left empty (Results.Clear()). Every column is Unknown but the first (Free).
bool ParseDataFile(std::string_view Text, TRunResults& Results, std::string& Error);
// The file at Path, read whole; Results' Title is the file's name, DataFile its path.
bool ReadDataFile(const std::string& Path, TRunResults& Results, std::string& Error);
