#pragma once

// An export by the language's name on the command line. The languages and all their facts are in
// ExportLanguages.h; this header leaves out its TExportLanguage, for code that has a type of
// that name of its own.

#include "CellMLAPIExportEngine.h"

#include <memory>
#include <string>
#include <vector>

class TCellMLModel;

// An export ready to run: Exporter->Execute() writes Files, the main file first.
struct TExport {
    std::unique_ptr<TCellMLAPIExportEngine> Exporter;
    std::vector<std::string> Files;
};

// The export of Model to the language named Language on the command line ("c", "c++", "pascal",
// "delphi", "java", "matlab") with FileName as the main file; Exporter is null for an unknown
// name. C and C++ write their header beside the main file (".h", ".hpp"); a Java file's name
// starts with an upper-case letter, since the class takes it.
TExport CreateExporter(const std::string& Language, TCellMLModel* Model, const std::string& FileName);
