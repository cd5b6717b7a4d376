/*
 * Moves a document between its file, its text in the notation and a freshly built TCellMLModel.
 * Files come in through ReadModel, as XML or as text checked to be UTF-8, and the text goes out
 * through the Save methods; Parse is the step from text to model that the other operations share.
 * Success is told by return values, while the reasons for a failure go to the message list of
 * CommonModule, filed under a file name. Clearing old messages is therefore part of the order of
 * calls in several methods.
 */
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
    // The error_code overload reports a missing path without throwing, and directories are turned
    // away here. An empty regular file gives an empty string, not nullopt.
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

namespace {

// The length of the UTF-8 character that starts at Bytes[I], 0 when none does: no overlong
// forms, no surrogates, nothing past U+10FFFF.
size_t Utf8Length(std::string_view Bytes, size_t I) {
    // The cast matters where char is signed: 0xE2 would otherwise compare as a negative number.
    const auto Byte = [&Bytes](size_t J) { return static_cast<unsigned char>(Bytes[J]); };
    const unsigned char Lead = Byte(I);
    if (Lead < 0x80)
        return 1;
    size_t Length = 0;
    // Narrowing the second byte is enough to shut out the bad forms: E0 80 would be overlong, ED
    // A0 a surrogate, F4 90 past the last code point. E2 82 AC passes with length 3. Lead bytes C0
    // and C1 could only start overlong forms and fall through to 0.
    unsigned char Low = 0x80, High = 0xBF; // the range of the second byte
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        if (Lead == 0xE0)
            Low = 0xA0;
        else if (Lead == 0xED)
            High = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        if (Lead == 0xF0)
            Low = 0x90;
        else if (Lead == 0xF4)
            High = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first, so a character cut off at the end of the bytes is refused before
    // its second byte is read.
    if (I + Length > Bytes.size() || Byte(I + 1) < Low || Byte(I + 1) > High)
        return 0;
    for (size_t J = I + 2; J < I + Length; ++J)
        if (Byte(J) < 0x80 || Byte(J) > 0xBF)
            return 0;
    return Length;
}

// The high four bits pick the first digit and the low four the second: 195 gives 12 and 3, hence
// "0xC3".
std::string HexByte(unsigned char Byte) {
    const char* Digits = "0123456789ABCDEF";
    return std::string("0x") + Digits[Byte >> 4] + Digits[Byte & 15];
}

} // namespace

std::string TCellMLDocument::NotTextReason(std::string_view Bytes) {
    size_t I = Bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (I < Bytes.size()) {
        // NUL is a valid one-byte character for Utf8Length, so it has to be caught before that
        // call. Offsets count from the start of the file even when a byte-order mark was skipped:
        // for the mark, "ab" and FF, the offset is 5.
        if (Bytes[I] == '\0')
            return "is not a text file and therefore cannot be opened (a NUL byte at offset " +
                   std::to_string(I) + ")";
        const size_t Length = Utf8Length(Bytes, I);
        if (Length == 0)
            return "is not UTF-8 text and therefore cannot be opened (the byte " +
                   HexByte(static_cast<unsigned char>(Bytes[I])) + " at offset " +
                   std::to_string(I) + ")";
        I += Length;
    }
    return {};
}

bool TCellMLDocument::CheckText(const std::string& FileName, std::string_view Bytes) {
    const std::string Reason = NotTextReason(Bytes);
    if (Reason.empty())
        return true;
    CommonModule().AddMsg(TMsgKind::Error, FileName, true, Reason);
    return false;
}

TCellMLDocument::TReadResult TCellMLDocument::ReadModel(TCellMLModel& Model, TFileKind AsKind,
                                                        bool TextLines) {
    if (AsKind == TFileKind::CellMLFile) {
        // The reader says itself why a file cannot be read.
        TCellMLFileToCellMLAPIEngine Reader(Name, true, &Model);
        Reader.Execute();
        if (Reader.ErrorFound)
            return TReadResult::NotConverted;
        if (TextLines) {
            TCellMLAPIToCellMLASCIIEngine Writer(&Model);
            Writer.Execute();
            // Without TextLines the document keeps the text it had, and only Model is filled.
            Contents = Writer.Text();
        }
        return TReadResult::Valid;
    }
    std::optional<std::string> Text = ReadFileText(Name);
    if (!Text)
        return TReadResult::Unreadable;
    // Old messages go before CheckText and Parse add new ones. An unreadable file returns earlier
    // and leaves the list as it was.
    CommonModule().ClearSpecMsgs(Name);
    if (!CheckText(Name, *Text))
        return TReadResult::NotText;
    // The text is taken over before parsing, so it is the document's text even when the result is
    // NotConverted.
    Contents = std::move(*Text);
    return Parse(Model) ? TReadResult::Valid : TReadResult::NotConverted;
}

TCellMLDocument::TReadResult TCellMLDocument::ReadValidModel(TCellMLModel& Model, TFileKind AsKind,
                                                             bool TextLines) {
    const TReadResult Read = ReadModel(Model, AsKind, TextLines);
    if (Read != TReadResult::Valid)
        return Read;
    // Validation runs after ReadModel has written the text, so that its messages can use the lines
    // stamped into the model.
    return Model.IsValid() ? TReadResult::Valid : TReadResult::Invalid;
}

TCellMLDocument::TLoadResult TCellMLDocument::Load() {
    if (IsCellMLFile()) {
        TCellMLModel Model(Name);
        const TReadResult Read = ReadValidModel(Model, TFileKind::CellMLFile, true);
        // An invalid model still counts as converted: its text is complete and can be corrected,
        // with the messages beside it.
        if (Read == TReadResult::Valid || Read == TReadResult::Invalid) {
            Kept = TCellMLMetadata::Read(Name);
            return TLoadResult::Converted;
        }
    } else {
        CommonModule().ClearSpecMsgs(Name);
    }
    // What does not convert is shown as it is, for mending; but only text, or editing and saving
    // it would write a cut or mangled copy over the file.
    std::optional<std::string> Text = ReadFileText(Name);
    // Refused returns before Kept and Contents are touched, which is what leaves the document
    // unchanged.
    if (Text && !CheckText(Name, *Text))
        return TLoadResult::Refused;
    // Metadata of a file loaded earlier must not be written back with this text.
    Kept.reset();
    Contents = std::move(Text).value_or(std::string());
    return TLoadResult::AsText;
}

bool TCellMLDocument::Parse(TCellMLModel& Model) const {
    TCellMLASCIIToCellMLAPIEngine Parser(Name, Contents, &Model);
    Parser.Execute();
    return !Parser.ErrorFound;
}

bool TCellMLDocument::Parses() const {
    TCommonModule& Module = CommonModule();
    // The switch is shared by the whole program, so its earlier value is restored rather than
    // true: a caller that had messages off keeps them off.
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
    // The result of IsValid is not used, because the verdict below comes from the message list:
    // one message on the file is enough for false. That is why the list is cleared first.
    if (Parse(Model))
        Model.IsValid();
    return !CommonModule().SelFirstMsg(Name);
}

// The document's own text is not changed; the caller has to pass the result to SetText. Syntax
// alone is checked, so an invalid model is laid out too.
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
    // The model carries the name of the target, but Parse reports on the document's own file, so a
    // syntax error is looked up under Name.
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
    CommonModule().AddMsg(TMsgKind::Error, Target, true,
                          "the file cannot be saved (" + Error + ")");
    return false;
}

std::unique_ptr<TCellMLModel> TCellMLDocument::ValidModel() const {
    CommonModule().ClearSpecMsgs(Name);
    auto Model = std::make_unique<TCellMLModel>(Name);
    // IsValid is asked only of a model that parsed completely. On success the caller owns the
    // model, which no longer depends on this method's locals.
    if (Parse(*Model) && Model->IsValid())
        return Model;
    CommonModule().SelFirstMsg(Name);
    return nullptr;
}

bool TCellMLDocument::ExportModel(TCellMLModel& Model, const TExportLanguageInfo& Language,
                                  const std::string& MainFile, std::vector<std::string>& Written) {
    TExport Export = CreateExport(Language, &Model, MainFile);
    // The file names are handed over before the exporter is tested, so Written is filled even when
    // the result is false and does not prove that the files exist.
    Written = Export.Files;
    if (!Export.Exporter) {
        CommonModule().AddMsg(TMsgKind::Error, MainFile, true,
                              std::string("no exporter writes ") + Language.HintName + " yet");
        return false;
    }
    Export.Exporter->Execute();
    return !Export.Exporter->ErrorFound;
}
