#pragma once

// The buffer that machine code is written into, by the encoder and by the compiler alike.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// A growable byte buffer of machine code: capacity 4 to start with, doubled when an append
// does not fit.
class TCellMLModelRuntimeString {
  public:
    TCellMLModelRuntimeString() : Chars(4) {}

    void AddOneByte(uint8_t B1) { Add({B1}); }
    void AddTwoBytes(uint8_t B1, uint8_t B2) { Add({B1, B2}); }
    void AddThreeBytes(uint8_t B1, uint8_t B2, uint8_t B3) { Add({B1, B2, B3}); }
    void AddFourBytes(uint8_t B1, uint8_t B2, uint8_t B3, uint8_t B4) { Add({B1, B2, B3, B4}); }
    // A 32-bit value, least significant byte first (an absolute address or a displacement).
    void AddAddr(uint32_t Value) { AddLittleEndian(Value, 4); }
    // The Count low bytes of the value, least significant first.
    void AddLittleEndian(uint64_t Value, int Count);
    void AddBytes(const std::vector<uint8_t>& Bytes) { AddBytes(Bytes.data(), Bytes.size()); }
    void AddBytes(const uint8_t* Bytes, size_t Count);
    void AddString(const TCellMLModelRuntimeString& Other) {
        AddBytes(Other.Data(), Other.Length());
    }
    void Compact();
    void Clear() { Size = 0; }

    size_t Capacity() const { return Chars.size(); }
    size_t Length() const { return Size; }
    const uint8_t* Data() const { return Chars.data(); }
    std::vector<uint8_t> Bytes() const { return {Chars.begin(), Chars.begin() + Size}; }
    // Overwrites bytes already written (jump distances filled in later).
    void Patch(size_t At, uint32_t Value);
    void PatchByte(size_t At, uint8_t Value) { Chars.at(At) = Value; }

  private:
    void Add(std::initializer_list<uint8_t> Bytes);
    std::vector<uint8_t> Chars;
    size_t Size = 0;
};
