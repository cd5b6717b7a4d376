/*
 * Gives fuzz targets a reusable input file in memory, a reset of the shared module state and a
 * report that ends the process. MessagesText and ErrorCount read the list that StartInput empties,
 * so a target calls StartInput before it reads its input. A failed system call aborts as well,
 * instead of returning an error.
 */
#include "FuzzSupport.h"

#include "CommonModule.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TMemoryFile::TMemoryFile() {
    Descriptor = ::memfd_create("zym-fuzz-input", MFD_CLOEXEC);
    if (Descriptor < 0) {
        std::fprintf(stderr, "fuzz: memfd_create failed: %s\n", std::strerror(errno));
        std::abort();
    }
    // This name resolves only inside this process and while Descriptor stays open.
    Path = "/proc/self/fd/" + std::to_string(Descriptor);
}

TMemoryFile::~TMemoryFile() {
    if (Descriptor >= 0)
        ::close(Descriptor);
}

const std::string& TMemoryFile::Hold(const uint8_t* Data, size_t Size) {
    // Emptying the file first keeps the tail of a longer previous input from following a shorter
    // one.
    if (::ftruncate(Descriptor, 0) != 0) {
        std::fprintf(stderr, "fuzz: ftruncate failed: %s\n", std::strerror(errno));
        std::abort();
    }
    size_t Done = 0;
    while (Done < Size) {
        // A write may be partial, so each pass resumes at offset Done; an interrupted call is
        // retried, and a zero result aborts rather than looping forever.
        const ssize_t Written =
            ::pwrite(Descriptor, Data + Done, Size - Done, static_cast<off_t>(Done));
        if (Written <= 0) {
            if (Written < 0 && errno == EINTR)
                continue;
            std::fprintf(stderr, "fuzz: pwrite failed: %s\n", std::strerror(errno));
            std::abort();
        }
        Done += static_cast<size_t>(Written);
    }
    return Path;
}

void StartInput() {
    TCommonModule& Module = CommonModule();
    Module.HomeFolder.clear();
    Module.MsgsEnabled = true;
    Module.ClearMsgs();
    Module.Indent.clear();
    Module.Indent2.clear();
}

void Finding(std::string_view What, std::string_view Details) {
    // A string_view need not end in a NUL, so the length is passed as the precision.
    std::fprintf(stderr, "\n==== ZYM FINDING: %.*s\n", static_cast<int>(What.size()), What.data());
    if (!Details.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(Details.size()), Details.data());
    std::fprintf(stderr, "==== END OF FINDING\n");
    std::fflush(stderr);
    std::abort();
}

std::string MessagesText() {
    std::string Text;
    for (const TMessage& Msg : CommonModule().Msgs())
        Text += Msg.Line + '\n';
    return Text.empty() ? "(no message)\n" : Text;
}

size_t ErrorCount() {
    size_t Count = 0;
    for (const TMessage& Msg : CommonModule().Msgs())
        Count += Msg.Kind == TMsgKind::Error;
    return Count;
}
