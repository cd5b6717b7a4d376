#pragma once

// What the fuzz targets share: each input held where the readers can open it by name without
// any file being written, the state cleared between inputs, and findings reported.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// An anonymous file in memory (memfd), opened by the readers through its /proc name exactly as
// they open a user's file. It holds one input at a time.
class TMemoryFile {
  public:
    TMemoryFile();
    ~TMemoryFile();
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    // Replaces the contents with the input; returns the name that opens it.
    const std::string& Hold(const uint8_t* Data, size_t Size);
    const std::string& Name() const { return Path; }

  private:
    int Descriptor = -1;
    std::string Path;
};

// Before each input: no message is left from the one before, and the messages name files as
// given (as in zym-cli).
void StartInput();

// Something the program must never do: prints what, with the details, and aborts, so that
// libFuzzer keeps the input as a crash.
[[noreturn]] void Finding(std::string_view What, std::string_view Details = {});

// The messages of the list, one line each (for the details of a finding).
std::string MessagesText();
// The number of error messages in the list.
size_t ErrorCount();
