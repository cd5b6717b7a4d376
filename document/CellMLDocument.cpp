#include "CellMLDocument.h"

#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLAPIToCellMLFileEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLMetadata.h"
#include "CellMLModel.h"
#include "ExportLanguages.h"
#include "SafeFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

TCellMLDocument::TCellMLDocument(std::string FileName) : Name(std::move(FileName)) {}

std::optional<std::string> TCellMLDocument::ReadFileText(const std::string& FileName) {
    std::error_code Error;
    if (!std::filesystem::is_regular_file(FileName, Error))
        return std::nullopt;
    std::ifstream Stream(FileName, std::ios::binary);
    if (!Stream)
        return std::nullopt;
    std::ostringstream Contents;
    Contents << Stream.rdbuf();
    if (Stream.bad())
        return std::nullopt;
    return Contents.str();
}

TCellMLDocument::TReadResult TCellMLDocument::ReadModel(TCellMLModel& Model, TFileKind AsKind, bool TextLines) {
    if (AsKind == TFileKind::CellMLFile) {
        // The reader says itself why a file cannot be read.
        TCellMLFileToCellMLAPIEngine Reader(Name, true, &Model);
        Reader.Execute();
        if (Reader.ErrorFound)
            return TReadResult::NotConverted;
        if (TextLines) {
            TCellMLAPIToCellMLASCIIEngine Writer(&Model);
            Writer.Execute();
            Contents = Writer.Text();
        }
        return TReadResult::Valid;
    }
    std::optional<std::string> Text = ReadFileText(Name);
    if (!Text)
        return TReadResult::Unreadable;
    Contents = std::move(*Text);
    return Parse(Model) ? TReadResult::Valid : TReadResult::NotConverted;
}

TCellMLDocument::TReadResult TCellMLDocument::ReadValidModel(TCellMLModel& Model, TFileKind AsKind, bool TextLines) {
    const TReadResult Read = ReadModel(Model, AsKind, TextLines);
    if (Read != TReadResult::Valid)
        return Read;
    return Model.IsValid() ? TReadResult::Valid : TReadResult::Invalid;
}

bool TCellMLDocument::Load() {
    Kept.reset();
    if (IsCellMLFile()) {
        TCellMLModel Model(Name);
        const TReadResult Read = ReadValidModel(Model, TFileKind::CellMLFile, true);
        if (Read != TReadResult::NotConverted && Read != TReadResult::Unreadable) {
            Kept = TCellMLMetadata::Read(Name);
            return true;
        }
    }
    Contents = ReadFileText(Name).value_or(std::string());
    return false;
}

bool TCellMLDocument::Parse(TCellMLModel& Model) const {
    TCellMLASCIIToCellMLAPIEngine Parser(Name, Contents, &Model);
    Parser.Execute();
    return !Parser.ErrorFound;
}

bool TCellMLDocument::Parses() const {
    TCommonModule& Module = CommonModule();
    const bool Enabled = Module.MsgsEnabled;
    Module.MsgsEnabled = false;
    TCellMLModel Model(Name);
    const bool Parsed = Parse(Model);
    Module.MsgsEnabled = Enabled;
    return Parsed;
}

bool TCellMLDocument::Check() {
    CommonModule().ClearSpecMsgs(Name);
    // Projects have no content of their own yet: there is nothing to find wrong.
    if (IsZYMProject())
        return true;
    TCellMLModel Model(Name);
    if (Parse(Model))
        Model.IsValid();
    return !CommonModule().SelFirstMsg(Name);
}

std::optional<std::string> TCellMLDocument::Reformatted() const {
    TCellMLModel Model(Name);
    if (!Parse(Model)) {
        CommonModule().SelFirstMsg(Name);
        return std::nullopt;
    }
    TCellMLAPIToCellMLASCIIEngine Writer(&Model);
    Writer.Execute();
    return Writer.Text();
}

bool TCellMLDocument::SaveAsCellML(const std::string& Target, bool CheckAfterwards) const {
    TCellMLModel Model(Target);
    if (!Parse(Model)) {
        CommonModule().SelFirstMsg(Name);
        return false;
    }
    TCellMLAPIToCellMLFileEngine Writer(&Model, Target);
    Writer.KeepMetadata(Kept.get());
    Writer.Execute();
    if (CheckAfterwards)
        Model.IsValid();
    return !Writer.ErrorFound;
}

bool TCellMLDocument::SaveText(const std::string& Target) const {
    std::string Error;
    if (WriteFileSafely(Target, Contents, Error))
        return true;
    CommonModule().AddMsg(TMsgKind::Error, Target, true, "the file cannot be saved (" + Error + ")");
    return false;
}

std::unique_ptr<TCellMLModel> TCellMLDocument::ValidModel() const {
    CommonModule().ClearSpecMsgs(Name);
    auto Model = std::make_unique<TCellMLModel>(Name);
    if (Parse(*Model) && Model->IsValid())
        return Model;
    CommonModule().SelFirstMsg(Name);
    return nullptr;
}

bool TCellMLDocument::ExportModel(TCellMLModel& Model, const TExportLanguageInfo& Language,
                                  const std::string& MainFile, std::vector<std::string>& Written) {
    TExport Export = CreateExport(Language, &Model, MainFile);
    Written = Export.Files;
    if (!Export.Exporter) {
        CommonModule().AddMsg(TMsgKind::Error, MainFile, true,
                              std::string("no exporter writes ") + Language.HintName + " yet");
        return false;
    }
    Export.Exporter->Execute();
    return !Export.Exporter->ErrorFound;
}
