#pragma once

#include "UpdateVersion.h"

#include <string>
#include <vector>

// The version file that the update check downloads: the root element ZYM, its Version children
// newest first, each with the attribute Value and Description children with a Value each.
// Other elements are skipped. Only Version elements give versions; a description is text.

struct TVersionFile {
    // Each Version with its Value and, in order, the Values of its Descriptions as lines of
    // plain text (DescriptionText); descriptions left empty are dropped.
    std::vector<TVersionChanges> Versions;
    // Why the file cannot be used, in words that end a sentence; empty when the first of
    // Versions is a version number.
    std::string Error;
    bool Ok() const { return Error.empty(); }
};

// Reads the file of that name. Never throws: a file that does not parse, has not the single
// root ZYM or holds no Version gets its Error.
TVersionFile ReadVersionFile(const std::string& FileName);
