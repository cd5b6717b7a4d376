// The input as the bytes of a CellML file, on the way of "zym-cli check FILE.cellml": the XML
// reader, the model written in the notation (which stamps it with lines), then the checks.

#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TMemoryFile File;
    StartInput();
    const std::string& Name = File.Hold(Data, Size);

    TCellMLDocument Document(Name);
    TCellMLModel Model(Name);
    using TRead = TCellMLDocument::TReadResult;
    const TRead Read = Document.ReadValidModel(Model, TFileKind::CellMLFile, true);

    // The exit status of a check and its messages must agree: a file is refused with a reason.
    if (Read == TRead::Unreadable)
        Finding("an input held in memory was found unreadable", Name);
    if (Read != TRead::Valid && ErrorCount() == 0)
        Finding(Read == TRead::NotConverted
                    ? "the XML reader failed without an error message"
                    : "an invalid model was refused without an error message",
                MessagesText());
    if (Read == TRead::Valid && ErrorCount() != 0)
        Finding("a valid model came with an error message", MessagesText());
    return 0;
}
