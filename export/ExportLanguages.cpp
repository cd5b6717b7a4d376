/*
 * Holds the one table that describes the export languages and looks its rows up by enumerator,
 * index or command-line name. From a row, ExportFiles derives the names of the files to write, and
 * CreateExport hands them to the row's engine function. These functions read the names by
 * position, main file first and header second, so a row's header extension and its engine function
 * must agree. A row without an engine can still be looked up, but yields no exporter.
 */
#include "ExportLanguages.h"

#include "CellMLAPIToCFileEngine.h"
#include "CellMLAPIToJavaFileEngine.h"
#include "CellMLAPIToMATLABFileEngine.h"
#include "CellMLAPIToPascalFileEngine.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The engines, by the files they write: the main file alone, or the main file and its header.
template <class TEngineClass>
std::unique_ptr<TCellMLAPIExportEngine> MainFileEngine(TCellMLModel* Model,
                                                       const std::vector<std::string>& Files) {
    // ExportFiles puts the main file first in its list, so Files[0] exists.
    return std::make_unique<TEngineClass>(Model, Files[0]);
}

template <class TEngineClass>
std::unique_ptr<TCellMLAPIExportEngine> MainAndHeaderEngine(TCellMLModel* Model,
                                                            const std::vector<std::string>& Files) {
    // The constructor takes the header before the main file, the reverse of their order in Files.
    // Files[1] exists only if the row has a header extension, so a row that uses this function
    // must have one.
    return std::make_unique<TEngineClass>(Model, Files[1], Files[0]);
}

using L = TExportLanguage;

// Command-line name, its rank in the names text, caption, hint name, extension, header extension,
// filter, capital first letter, hidden, engine.
constexpr std::array<TExportLanguageInfo, ExportLanguageCount> Table{{
    {L::C, "c", 0, "C...", "C", "c", "h", "C file (*.c; *.h)|*.c;*.h", false, false,
     MainAndHeaderEngine<TCellMLAPIToCFileEngine>},
    {L::CSharp, nullptr, -1, "C#...", "C#", "c#", nullptr, "C# file (*.c#)|*.c#", false, true,
     nullptr},
    {L::CPlusPlus, "c++", 1, "C++...", "C++", "cpp", "hpp", "C++ file (*.cpp; *.hpp)|*.cpp;*.hpp",
     false, false, MainAndHeaderEngine<TCellMLAPIToCPPFileEngine>},
    {L::DelphiForDotNet, nullptr, -1, "Delphi for .NET...", "Delphi for .NET", "pas", nullptr,
     "Delphi for .NET file (*.pas)|*.pas", false, true, nullptr},
    {L::DelphiForWin32, "delphi", 3, "Delphi for Win32...", "Delphi for Win32", "pas", nullptr,
     "Delphi for Win32 file (*.pas)|*.pas", false, false,
     MainFileEngine<TCellMLAPIToDelphiForWin32FileEngine>},
    {L::Fortran, nullptr, -1, "Fortran...", "Fortran", "f", nullptr, "Fortran file (*.f)|*.f",
     false, true, nullptr},
    {L::Java, "java", 4, "Java...", "Java", "java", nullptr, "Java file (*.java)|*.java", true,
     false, MainFileEngine<TCellMLAPIToJavaFileEngine>},
    {L::MATLAB, "matlab", 5, "MATLAB...", "MATLAB", "m", nullptr, "MATLAB file (*.m)|*.m", false,
     false, MainFileEngine<TCellMLAPIToMATLABFileEngine>},
    {L::Pascal, "pascal", 2, "Pascal...", "Pascal", "pas", nullptr, "Pascal file (*.pas)|*.pas",
     false, false, MainFileEngine<TCellMLAPIToPascalFileEngine>},
}};

// Each row stands at its language's place.
constexpr bool RowsInOrder() {
    for (size_t I = 0; I < Table.size(); ++I)
        if (static_cast<size_t>(Table[I].Language) != I)
            return false;
    return true;
}
// The lookups below use the language's value as an index, so a misplaced row would describe the
// wrong language. Breaking the order stops the build instead.
static_assert(RowsInOrder(), "the rows of the export languages follow TExportLanguage");

// Replaces the last extension or, if there is none, adds one; Extension includes its dot.
std::string WithExtension(const std::string& FileName, const std::string& Extension) {
    const size_t Slash = FileName.rfind('/');
    const size_t Dot = FileName.rfind('.');
    // A dot before the last slash belongs to a directory: "runs.v1/model" with ".h" gives
    // "runs.v1/model.h", not "runs.h".
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
        return FileName + Extension;
    return FileName.substr(0, Dot) + Extension;
}

// The file's name (after the last '/') with its first letter in upper case.
std::string WithCapitalFirstLetter(std::string FileName) {
    const size_t Slash = FileName.rfind('/');
    const size_t First = Slash == std::string::npos ? 0 : Slash + 1;
    // A path that is empty or ends in a slash has no first letter and is returned unchanged.
    if (First < FileName.size())
        FileName[First] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(FileName[First])));
    return FileName;
}

} // namespace

const TExportLanguageInfo& ExportLanguageInfo(TExportLanguage Language) {
    // There is no range check, so the value must be one of the enumerators; ExportLanguageAt takes
    // arbitrary numbers.
    return Table[static_cast<size_t>(Language)];
}

const TExportLanguageInfo* ExportLanguageAt(int Index) {
    if (Index < 0 || Index >= ExportLanguageCount)
        return nullptr;
    // The pointer leads into the constant table, so it stays valid for the whole run and the
    // caller must not delete it.
    return &Table[static_cast<size_t>(Index)];
}

const TExportLanguageInfo* FindExportLanguage(std::string_view CommandName) {
    // Rows without a command name are skipped before the comparison, since a string view cannot be
    // made from a null pointer. The match is case-sensitive.
    for (const TExportLanguageInfo& Row : Table)
        if (Row.CommandName && CommandName == Row.CommandName)
            return &Row;
    return nullptr;
}

const std::string& ExportLanguageNames() {
    // The text is built at the first call and kept, so the returned reference stays valid.
    static const std::string Names = [] {
        std::vector<const TExportLanguageInfo*> Named;
        for (const TExportLanguageInfo& Row : Table)
            if (Row.CommandName)
                Named.push_back(&Row);
        // The ranks give an order other than the table's: "c, c++, pascal, delphi, java or
        // matlab".
        std::sort(Named.begin(), Named.end(),
                  [](const TExportLanguageInfo* A, const TExportLanguageInfo* B) {
                      return A->CommandNameRank < B->CommandNameRank;
                  });
        std::string Text;
        for (size_t I = 0; I < Named.size(); ++I)
            Text += (I == 0                  ? ""
                     : I + 1 == Named.size() ? " or "
                                             : ", ") +
                    std::string(Named[I]->CommandName);
        return Text;
    }();
    return Names;
}

std::vector<std::string> ExportFiles(const TExportLanguageInfo& Language,
                                     const std::string& MainFile) {
    // The main file keeps the extension it came with; at most its first letter changes.
    std::vector<std::string> Files{Language.CapitalFirstLetter ? WithCapitalFirstLetter(MainFile)
                                                               : MainFile};
    // The header's name comes from the adjusted main name, so the two match: "model.c" gives
    // "model.h".
    if (Language.HeaderExtension)
        Files.push_back(WithExtension(Files[0], std::string(".") + Language.HeaderExtension));
    return Files;
}

std::string ProposedExportFile(const TExportLanguageInfo& Language, const std::string& SourceFile) {
    // For Java, "heart.cellml" becomes "heart.java" here and "Heart.java" below.
    const std::string File = WithExtension(SourceFile, std::string(".") + Language.Extension);
    return Language.CapitalFirstLetter ? WithCapitalFirstLetter(File) : File;
}

TExport CreateExport(const TExportLanguageInfo& Language, TCellMLModel* Model,
                     const std::string& MainFile) {
    TExport Result;
    Result.Files = ExportFiles(Language, MainFile);
    // Without an engine the files are still listed but Exporter is not set, so the caller must
    // check it before use.
    if (Language.Engine)
        Result.Exporter = Language.Engine(Model, Result.Files);
    return Result;
}
