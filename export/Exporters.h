#pragma once

#include "CellMLAPIExportEngine.h"

#include <memory>
#include <string>
#include <vector>

class TCellMLModel;

// The exporter of a language ("c", "c++", "pascal", "delphi", "java", "matlab") for a main file,
// with the files it writes; null for an unknown language. C and C++ write their header beside
// the main file (".h", ".hpp"); a Java file's name starts with an upper-case letter, since the
// class takes it.
struct TExport {
    std::unique_ptr<TCellMLAPIExportEngine> Exporter;
    std::vector<std::string> Files;
};
TExport CreateExporter(const std::string& Language, TCellMLModel* Model, const std::string& FileName);

// The names the languages are known by, for messages.
const char* ExportLanguages();
