#pragma once

// The languages a model can be exported to: one table holds every fact about each of them, for
// the command line (zym-cli export --to NAME), the desktop's Export To menu and its save dialog,
// and the engine that writes the files.
//
// The desktop builds its Export To menu from the table in its order (ExportLanguageAt(0) to
// ExportLanguageAt(ExportLanguageCount - 1)): an action captioned Caption, with the hint
// "Export to <HintName>|Export the CellML file to <HintName>", hidden when Hidden. Exporting
// proposes ProposedExportFile(Language, document) in a save dialog with Extension and Filter,
// then writes the files of ExportFiles(Language, chosen file) with CreateExport.

#include "CellMLAPIExportEngine.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCellMLModel;

// In the order of the Export To menu; the values are the rows of the table.
enum class TExportLanguage {
    C,
    CSharp,
    CPlusPlus,
    DelphiForDotNet,
    DelphiForWin32,
    Fortran,
    Java,
    MATLAB,
    Pascal
};
constexpr int ExportLanguageCount = 9;

// The engine that writes a language's files: Files as ExportFiles gives them (the main file,
// then the header where the language has one).
using TExportEngineFactory = std::unique_ptr<TCellMLAPIExportEngine> (*)(
    TCellMLModel* Model, const std::vector<std::string>& Files);

struct TExportLanguageInfo {
    TExportLanguage Language;
    // On zym-cli's command line, lower case ("c++"); null where there is no engine.
    const char* CommandName;
    // Its place in ExportLanguageNames(); -1 where there is no command-line name.
    int CommandNameRank;
    const char* Caption;  // in the Export To menu ("C++...")
    const char* HintName; // in the menu's hints ("C++")
    // The main file's extension, without the dot ("cpp"); the header's, written beside the main
    // file ("hpp"), null where there is none.
    const char* Extension;
    const char* HeaderExtension;
    const char* Filter; // of the save dialog ("C++ file (*.cpp; *.hpp)|*.cpp;*.hpp")
    // The main file's name starts with an upper-case letter (Java's class takes it).
    bool CapitalFirstLetter;
    bool Hidden;                 // left out of the Export To menu (no engine)
    TExportEngineFactory Engine; // null for the hidden languages
};

// The row of a language.
const TExportLanguageInfo& ExportLanguageInfo(TExportLanguage Language);
// The row at a place in the menu's order; null outside 0 to ExportLanguageCount - 1.
const TExportLanguageInfo* ExportLanguageAt(int Index);
// The language of a command-line name, compared as given (callers lower-case it first); null for
// an unknown name. Only the languages with an engine have one.
const TExportLanguageInfo* FindExportLanguage(std::string_view CommandName);
// The command-line names for messages: "c, c++, pascal, delphi, java or matlab".
const std::string& ExportLanguageNames();

// The files an export to the language writes when MainFile is chosen: the main file first (its
// name's first letter in upper case where CapitalFirstLetter), then the header beside it (the
// main file with HeaderExtension in place of its extension) where the language has one.
std::vector<std::string> ExportFiles(const TExportLanguageInfo& Language,
                                     const std::string& MainFile);
// The main file proposed for exporting the document SourceFile: the document with the
// language's Extension in place of its own, first letter in upper case where CapitalFirstLetter.
std::string ProposedExportFile(const TExportLanguageInfo& Language, const std::string& SourceFile);

// An export ready to run: Exporter->Execute() writes Files, the main file first.
struct TExport {
    std::unique_ptr<TCellMLAPIExportEngine> Exporter;
    std::vector<std::string> Files;
};

// The export of Model to the language with MainFile chosen, Files as ExportFiles gives them;
// Exporter is null for a language without an engine.
TExport CreateExport(const TExportLanguageInfo& Language, TCellMLModel* Model,
                     const std::string& MainFile);
