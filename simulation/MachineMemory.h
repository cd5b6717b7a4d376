#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Memory for generated code and for the cells it addresses.
//
// The generated code addresses the constants pool, the scratch cells and the power routine's
// pointer by absolute 32-bit address (ModRM 04 + 8·digit, SIB 25, then the address: the
// long-mode form of an absolute operand, since ModRM 05 means RIP-relative there). Those cells
// therefore live in the low 2 GiB, in memory mapped with MAP_32BIT. The cells that code only
// reads (pooled numbers, routine pointers) are shared and kept while the program runs; the cells
// it writes belong to one compiled model, so that models run side by side on several threads,
// and are given back when that model goes. Cells are taken and given back under a lock, from
// any thread.

// An 8-byte-aligned cell of the given size in the low 2 GiB, readable and writable, zeroed.
void* AllocateLowCell(size_t Size);
// Gives back an 8-byte cell (AllocateLowCell(8) or less), to be handed out again: once no code
// that embeds its address can run any more.
void ReleaseLowCell(void* Cell);

// The 32-bit address of a low cell, as code embeds it.
uint32_t LowAddress(const void* Cell);

// A block of executable code: filled while writable, then made read-and-execute before its
// entry point is used, never both at once.
class TExecutableCode {
  public:
    TExecutableCode() = default;
    explicit TExecutableCode(const std::vector<uint8_t>& Bytes);
    TExecutableCode(TExecutableCode&& Other) noexcept;
    TExecutableCode& operator=(TExecutableCode&& Other) noexcept;
    TExecutableCode(const TExecutableCode&) = delete;
    TExecutableCode& operator=(const TExecutableCode&) = delete;
    ~TExecutableCode();

    const void* Entry() const { return Memory; }
    // The entry point as a function of the given type.
    template <class TFunction> TFunction EntryAs() const {
        return reinterpret_cast<TFunction>(Memory);
    }
    size_t Size() const { return Length; }

  private:
    void Release();
    void* Memory = nullptr;
    size_t Length = 0;
};

// The x87 control word that generated code relies on: all exceptions masked, 64-bit precision,
// rounding to nearest. The word is the thread's own (a new thread takes its creator's, which
// need not be this one): set once at start-up by every program that runs generated code, and
// by every worker thread that runs it (TZymControlWordScope).
constexpr uint16_t ZymControlWord = 0x133F;
void SetZymControlWord();

// Sets ZymControlWord on the calling thread while it lasts, and the thread's previous word
// again when it goes: for a worker thread that runs generated code.
class TZymControlWordScope {
  public:
    TZymControlWordScope();
    ~TZymControlWordScope();
    TZymControlWordScope(const TZymControlWordScope&) = delete;
    TZymControlWordScope& operator=(const TZymControlWordScope&) = delete;

  private:
    uint16_t Previous = 0;
};
