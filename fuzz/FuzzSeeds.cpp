// Makes seeds for the fuzz targets from CellML files: for each file that reads, its text in the
// notation (as "zym-cli text" prints it) and its model as ZYM writes it in CellML, without the
// blanks between elements (which the reader drops) and without the original's metadata, so that
// the published models fit the fuzzers' input size.
//   fuzz_seeds NOTATION_FOLDER XML_FOLDER FILE...
// Each seed is named after its file (NAME.txt, NAME.compact.cellml); a file that does not read
// gives none. Exit status 1 when a seed could not be written.

#include "CellMLAPIToCellMLFileEngine.h"
#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "CommonModule.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

bool WriteText(const std::filesystem::path& Path, const std::string& Text) {
    std::ofstream Stream(Path, std::ios::binary);
    Stream << Text;
    Stream.close();
    if (!Stream)
        std::cerr << "fuzz_seeds: cannot write " << Path << '\n';
    return static_cast<bool>(Stream);
}

// The XML without the blanks that stand alone between two tags.
std::string WithoutBlanksBetweenTags(const std::string& Xml) {
    std::string Result;
    Result.reserve(Xml.size());
    for (size_t I = 0; I < Xml.size();) {
        if (Xml[I] == '>') {
            size_t J = I + 1;
            while (J < Xml.size() &&
                   (Xml[J] == ' ' || Xml[J] == '\t' || Xml[J] == '\r' || Xml[J] == '\n'))
                ++J;
            Result += '>';
            if (J < Xml.size() && Xml[J] != '<')
                Result.append(Xml, I + 1, J - I - 1);
            I = J;
        } else {
            Result += Xml[I++];
        }
    }
    return Result;
}

} // namespace

int main(int Argc, char* Argv[]) {
    if (Argc < 3) {
        std::cerr << "Usage: fuzz_seeds NOTATION_FOLDER XML_FOLDER FILE...\n";
        return 2;
    }
    CommonModule().HomeFolder.clear();
    const std::filesystem::path NotationFolder = Argv[1];
    const std::filesystem::path XmlFolder = Argv[2];
    int Status = 0;
    for (int I = 3; I < Argc; ++I) {
        const std::string FileName = Argv[I];
        CommonModule().ClearMsgs();
        TCellMLDocument Document(FileName);
        TCellMLModel Model(FileName);
        if (Document.ReadModel(Model, TFileKind::CellMLFile, true) !=
            TCellMLDocument::TReadResult::Valid) {
            std::cerr << "fuzz_seeds: " << FileName << " does not read, no seed from it\n";
            continue;
        }
        const std::string Stem = std::filesystem::path(FileName).stem().string();
        if (!WriteText(NotationFolder / (Stem + ".txt"), Document.Text()) ||
            !WriteText(
                XmlFolder / (Stem + ".compact.cellml"),
                WithoutBlanksBetweenTags(TCellMLAPIToCellMLFileEngine::DocumentText(&Model))))
            Status = 1;
    }
    return Status;
}
