// The input as the version file that the update check downloads: its reader, then the blocks of
// changes the dialog lists. A file is either refused with a reason or gives versions of which
// the first is a valid version; descriptions are single lines of plain text; nothing in it may
// end the program.

#include "FuzzSupport.h"
#include "UpdateVersion.h"
#include "VersionFile.h"

#include <cstddef>
#include <cstdint>

namespace {

// A description as the window and zym-cli show it: one line of text, no control character,
// no blank at either end, and the same when cleaned again.
void CheckDescription(const std::string& Description) {
    if (Description.empty() || Description.front() == ' ' || Description.back() == ' ')
        Finding("a description is empty or has blanks at an end", Description);
    for (const char Byte : Description) {
        const auto Code = static_cast<unsigned char>(Byte);
        if (Code < 0x20 || Code == 0x7F)
            Finding("a description holds a control character", Description);
    }
    if (DescriptionText(Description) != Description)
        Finding("a description changes when cleaned again", Description);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TMemoryFile File;
    const TVersionFile Read = ReadVersionFile(File.Hold(Data, Size));
    if (!Read.Ok()) {
        if (Read.Error.empty() || Read.Error.back() != '.')
            Finding("a version file was refused without a sentence", Read.Error);
        if (Read.Error.find('\n') != std::string::npos)
            Finding("the reason a version file was refused spans lines", Read.Error);
        return 0;
    }
    if (Read.Versions.empty() || !ValidVersion(Read.Versions.front().Version))
        Finding("a version file was read without a valid newest version");
    for (const TVersionChanges& Version : Read.Versions)
        for (const std::string& Description : Version.Descriptions)
            CheckDescription(Description);
    // Against a version older than any, and against the newest itself.
    for (const std::string& Running : {std::string("0"), Read.Versions.front().Version}) {
        const std::vector<TVersionChanges> Blocks = NewerChanges(Read.Versions, Running);
        for (size_t I = 0; I < Blocks.size(); ++I) {
            if (!NewerVersion(Blocks[I].Version, Running))
                Finding("a version that is not newer is listed",
                        Blocks[I].Version + " against " + Running);
            // Versions come from Version elements only: the blocks are the file's own, in order.
            if (Blocks[I].Version != Read.Versions[I].Version ||
                Blocks[I].Descriptions != Read.Versions[I].Descriptions)
                Finding("a block is not the version of the file in its place", Blocks[I].Version);
        }
        if (Running == Read.Versions.front().Version && !Blocks.empty())
            Finding("the newest version is newer than itself", Running);
    }
    return 0;
}
