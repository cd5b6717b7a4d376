#pragma once

#include "CommonModule.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCellMLModel;
class TCellMLMetadata;
struct TExportLanguageInfo;

// A CellML document, whoever shows it: a file, told apart by its extension, and its text. The
// text of a CellML file is in the notation, with the lines of the text stamped into the model
// it is read into, so that messages point at them; any other file keeps its own text. Every
// operation reports on the document's file through the messages list and builds the model it
// needs afresh: nothing is cached between operations.
class TCellMLDocument {
  public:
    explicit TCellMLDocument(std::string FileName);

    const std::string& FileName() const { return Name; }
    void SetFileName(std::string FileName) { Name = std::move(FileName); }
    TFileKind Kind() const { return TCommonModule::FileKind(Name); }
    bool IsCellMLFile() const { return Kind() == TFileKind::CellMLFile; }
    bool IsZYMProject() const { return Kind() == TFileKind::ZYMProject; }

    const std::string& Text() const { return Contents; }
    void SetText(std::string Text) { Contents = std::move(Text); }

    // What the CellML file last loaded held beside its model (RDF, cmeta:ids, documentation,
    // comments), which the text does not show and saving as CellML writes back; null for a
    // document that did not come from a CellML file.
    const std::shared_ptr<const TCellMLMetadata>& Metadata() const { return Kept; }
    void SetMetadata(std::shared_ptr<const TCellMLMetadata> Metadata) {
        Kept = std::move(Metadata);
    }

    // How far a file got on its way into a model.
    enum class TReadResult {
        Unreadable,   // no file could be read (nothing reported)
        NotText,      // the file holds bytes that are no UTF-8 text, a NUL among them (reported)
        NotConverted, // the XML or the notation is broken (reported)
        Invalid,      // read, but the model is not valid (reported)
        Valid
    };

    // Reads the file into Model as AsKind says: a CellML file through the XML reader, anything
    // else as the notation. With TextLines, a CellML file is also written as the document's
    // text, which stamps its objects with the lines of that text. Then the model is checked.
    TReadResult ReadValidModel(TCellMLModel& Model, TFileKind AsKind, bool TextLines);
    // Only reads, no check: NotConverted or Valid (Unreadable and NotText too).
    TReadResult ReadModel(TCellMLModel& Model, TFileKind AsKind, bool TextLines);

    enum class TLoadResult {
        Converted, // a CellML file, now in the notation
        AsText,    // the file's text as it is (empty when it cannot be read)
        Refused    // the file holds no text (reported); the document is unchanged
    };
    // Reads the file for editing: a CellML file is converted to the notation and checked, its
    // metadata kept. Anything else, and a CellML file that does not convert, becomes the file's
    // text as it is, when it is text.
    TLoadResult Load();

    // Parses the text into Model, reporting on the document's file; true without an error.
    bool Parse(TCellMLModel& Model) const;
    // Whether the text parses, reporting nothing.
    bool Parses() const;
    // Clears the file's messages, parses the text and checks the model; true when nothing was
    // reported. The first message, if any, is selected.
    bool Check();
    // The text in the writer's layout, or nothing on a syntax error (reported and selected).
    std::optional<std::string> Reformatted() const;
    // Writes the text as the CellML file Target (replaced only once complete), with the kept
    // metadata, if any (what has no place left is one warning on Target); with
    // CheckAfterwards the model written is checked too. False when the text does not parse
    // (reported and selected) or the file could not be written (reported).
    bool SaveAsCellML(const std::string& Target, bool CheckAfterwards) const;
    // Writes the text as it stands to Target (replaced only once complete).
    bool SaveText(const std::string& Target) const;
    // The model of the text, parsed and valid (ready to export), or null after reporting why;
    // the file's messages are cleared first.
    std::unique_ptr<TCellMLModel> ValidModel() const;

    // Writes a valid model (ValidModel's) as the language's source, MainFile being the main file;
    // Written receives the files as ExportFiles gives them. False after reporting why not.
    static bool ExportModel(TCellMLModel& Model, const TExportLanguageInfo& Language,
                            const std::string& MainFile, std::vector<std::string>& Written);

    // Reads a whole file; nothing when it is no readable regular file.
    static std::optional<std::string> ReadFileText(const std::string& FileName);
    // Why the bytes are no text in the notation's encoding (UTF-8, a leading byte-order mark
    // allowed): the first NUL byte or byte that starts no UTF-8 character, with its offset from
    // the start of the file; empty when they are text.
    static std::string NotTextReason(std::string_view Bytes);
    // Whether the bytes are text; when not, an error on FileName says why (selected, not
    // jumped to: the file is not shown).
    static bool CheckText(const std::string& FileName, std::string_view Bytes);

  private:
    std::string Name;
    std::string Contents;
    std::shared_ptr<const TCellMLMetadata> Kept;
};
