#pragma once

#include <string>

// Writes the whole text to the file without ever leaving a half-written file where a good one
// was: the text goes to a temporary file in the same folder, which replaces the target only
// once it is complete. A target that exists but is read-only is left untouched. On failure
// returns false with the platform's description in Error.
bool WriteFileSafely(const std::string& FileName, const std::string& Text, std::string& Error);
