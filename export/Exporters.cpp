/*
 * Turns a language name and a chosen main file into a ready engine plus the list of files it will
 * write. Nothing is written to disk here; that waits until the caller runs Execute() on the
 * returned Exporter. Names are compared exactly, so "Java" matches no branch and comes back with a
 * null Exporter and empty Files.
 */
#include "Exporters.h"

#include "CellMLAPIToCFileEngine.h"
#include "CellMLAPIToJavaFileEngine.h"
#include "CellMLAPIToMATLABFileEngine.h"
#include "CellMLAPIToPascalFileEngine.h"

#include <cctype>

namespace {

std::string WithExtension(const std::string& FileName, const std::string& Extension) {
    const size_t Slash = FileName.rfind('/');
    const size_t Dot = FileName.rfind('.');
    // A dot before the last slash belongs to a folder, so with ".h" the name "my.models/cell"
    // becomes "my.models/cell.h", while "out/cell.c" becomes "out/cell.h".
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
        return FileName + Extension;
    return FileName.substr(0, Dot) + Extension;
}

} // namespace

const char* ExportLanguages() { return "c, c++, pascal, delphi, java or matlab"; }

TExport CreateExporter(const std::string& Language, TCellMLModel* Model, const std::string& FileName) {
    TExport Result;
    if (Language == "c" || Language == "c++") {
        const std::string Header = WithExtension(FileName, Language == "c" ? ".h" : ".hpp");
        if (Language == "c")
            Result.Exporter = std::make_unique<TCellMLAPIToCFileEngine>(Model, Header, FileName);
        else
            Result.Exporter = std::make_unique<TCellMLAPIToCPPFileEngine>(Model, Header, FileName);
        // The engines take the header first, but Files must start with the main file.
        Result.Files = {FileName, Header};
    } else if (Language == "pascal") {
        Result.Exporter = std::make_unique<TCellMLAPIToPascalFileEngine>(Model, FileName);
        Result.Files = {FileName};
    } else if (Language == "delphi") {
        Result.Exporter = std::make_unique<TCellMLAPIToDelphiForWin32FileEngine>(Model, FileName);
        Result.Files = {FileName};
    } else if (Language == "java") {
        // The class takes the file's name: its first letter in upper case.
        std::string JavaFile = FileName;
        const size_t Slash = JavaFile.rfind('/');
        const size_t First = Slash == std::string::npos ? 0 : Slash + 1;
        // A name that is empty or ends in a slash has no letter to raise. The unsigned char cast
        // keeps toupper defined for bytes above 127.
        if (First < JavaFile.size())
            JavaFile[First] = static_cast<char>(std::toupper(static_cast<unsigned char>(JavaFile[First])));
        Result.Exporter = std::make_unique<TCellMLAPIToJavaFileEngine>(Model, JavaFile);
        Result.Files = {JavaFile};
    } else if (Language == "matlab") {
        Result.Exporter = std::make_unique<TCellMLAPIToMATLABFileEngine>(Model, FileName);
        Result.Files = {FileName};
    }
    return Result;
}
