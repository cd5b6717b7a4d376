#include "X87Encoder.h"

#include <stdexcept>

namespace {

// The number of a register that needs no REX prefix.
uint8_t Number(TRegister Register) {
    const auto N = static_cast<uint8_t>(Register);
    if (N > 7)
        throw std::logic_error("r13 to r15 only keep values: push, pop and mov between registers");
    return N;
}

// The low three bits of any register's number, and whether it needs REX's extension bit.
constexpr uint8_t LowBits(TRegister Register) { return static_cast<uint8_t>(Register) & 7; }
constexpr bool Extended(TRegister Register) { return static_cast<uint8_t>(Register) > 7; }
constexpr uint8_t RexB = 0x41; // the r/m or opcode register is r8 to r15
constexpr uint8_t RexR = 0x44; // the reg field's register is r8 to r15
constexpr uint8_t Number(TXmmRegister Register) { return static_cast<uint8_t>(Register); }

constexpr uint8_t OperandSizePrefix = 0x66; // 16-bit operands
constexpr uint8_t RexW = 0x48;              // 64-bit operands

// ModRM of a register operand: mod 11, the reg field, the register.
constexpr uint8_t RegisterModRM(uint8_t Reg, uint8_t Register) {
    return static_cast<uint8_t>(0xC0 | (Reg << 3) | Register);
}

bool FitsInByte(int32_t Value) { return Value >= -128 && Value <= 127; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Operands

void TX87Encoder::Operand(uint8_t Reg, TMemory Memory) {
    const auto Field = static_cast<uint8_t>(Reg << 3);
    if (Memory.IsAbsolute) {
        // mod 00, r/m 100: a SIB follows; SIB 25 (no index, no base): disp32 alone. The long-mode
        // form of an absolute address, since mod 00 r/m 101 is RIP-relative there.
        Bytes({static_cast<uint8_t>(Field | 0x04), 0x25});
        Code.AddLittleEndian(static_cast<uint32_t>(Memory.Displacement), 4);
        return;
    }
    const uint8_t Base = Number(Memory.Base);
    // mod 00 with r/m 101 is RIP-relative: [rbp] takes a zero disp8.
    const bool NoDisplacement = Memory.Displacement == 0 && Memory.Base != TRegister::Rbp;
    const bool Short = FitsInByte(Memory.Displacement);
    const uint8_t Mod = NoDisplacement ? 0x00 : Short ? 0x40 : 0x80;
    Bytes({static_cast<uint8_t>(Mod | Field | Base)});
    if (Memory.Base == TRegister::Rsp)
        Bytes({0x24}); // r/m 100 means a SIB: base rsp, no index
    if (NoDisplacement)
        return;
    if (Short)
        Bytes({static_cast<uint8_t>(Memory.Displacement)});
    else
        Code.AddLittleEndian(static_cast<uint32_t>(Memory.Displacement), 4);
}

void TX87Encoder::X87(uint8_t Opcode, uint8_t Digit, TMemory Memory) {
    Bytes({Opcode});
    Operand(Digit, Memory);
}

void TX87Encoder::X87(uint8_t Opcode, uint8_t Base, TX87Register Register) {
    Bytes({Opcode, static_cast<uint8_t>(Base + static_cast<uint8_t>(Register))});
}

// ---------------------------------------------------------------------------------------------
// x87

void TX87Encoder::Fld(TMemory Source) { X87(0xDD, 0, Source); }
void TX87Encoder::Fst(TMemory Destination) { X87(0xDD, 2, Destination); }
void TX87Encoder::Fstp(TMemory Destination) { X87(0xDD, 3, Destination); }
void TX87Encoder::Fild(TMemory Source) { X87(0xDB, 0, Source); }
void TX87Encoder::Fistp(TMemory Destination) { X87(0xDB, 3, Destination); }
void TX87Encoder::FldExtended(TMemory Source) { X87(0xDB, 5, Source); }
void TX87Encoder::FstpExtended(TMemory Destination) { X87(0xDB, 7, Destination); }
void TX87Encoder::Fld(TX87Register Source) { X87(0xD9, 0xC0, Source); }
void TX87Encoder::Fstp(TX87Register Destination) { X87(0xDD, 0xD8, Destination); }
void TX87Encoder::Fxch(TX87Register Other) { X87(0xD9, 0xC8, Other); }
void TX87Encoder::Fld1() { Bytes({0xD9, 0xE8}); }
void TX87Encoder::Fldz() { Bytes({0xD9, 0xEE}); }
void TX87Encoder::Fldpi() { Bytes({0xD9, 0xEB}); }
void TX87Encoder::Fldl2e() { Bytes({0xD9, 0xEA}); }
void TX87Encoder::Fldln2() { Bytes({0xD9, 0xED}); }
void TX87Encoder::Fldlg2() { Bytes({0xD9, 0xEC}); }

void TX87Encoder::Fadd(TMemory Operand) { X87(0xDC, 0, Operand); }
void TX87Encoder::Fmul(TMemory Operand) { X87(0xDC, 1, Operand); }
void TX87Encoder::Fcomp(TMemory Operand) { X87(0xDC, 3, Operand); }
void TX87Encoder::Fsub(TMemory Operand) { X87(0xDC, 4, Operand); }
void TX87Encoder::Fsubr(TMemory Operand) { X87(0xDC, 5, Operand); }
void TX87Encoder::Fdiv(TMemory Operand) { X87(0xDC, 6, Operand); }
void TX87Encoder::Fdivr(TMemory Operand) { X87(0xDC, 7, Operand); }

void TX87Encoder::Fmul(TX87Register Source) { X87(0xD8, 0xC8, Source); }
void TX87Encoder::FmulInto(TX87Register Destination) { X87(0xDC, 0xC8, Destination); }
void TX87Encoder::FsubInto(TX87Register Destination) { X87(0xDC, 0xE8, Destination); }
void TX87Encoder::Faddp(TX87Register Destination) { X87(0xDE, 0xC0, Destination); }
void TX87Encoder::Fmulp(TX87Register Destination) { X87(0xDE, 0xC8, Destination); }
void TX87Encoder::Fsubrp(TX87Register Destination) { X87(0xDE, 0xE0, Destination); }
void TX87Encoder::Fsubp(TX87Register Destination) { X87(0xDE, 0xE8, Destination); }
void TX87Encoder::Fdivrp(TX87Register Destination) { X87(0xDE, 0xF0, Destination); }
void TX87Encoder::Fdivp(TX87Register Destination) { X87(0xDE, 0xF8, Destination); }
void TX87Encoder::Fcompp() { Bytes({0xDE, 0xD9}); }

void TX87Encoder::Fchs() { Bytes({0xD9, 0xE0}); }
void TX87Encoder::Fabs() { Bytes({0xD9, 0xE1}); }
void TX87Encoder::F2xm1() { Bytes({0xD9, 0xF0}); }
void TX87Encoder::Fyl2x() { Bytes({0xD9, 0xF1}); }
void TX87Encoder::Fptan() { Bytes({0xD9, 0xF2}); }
void TX87Encoder::Fpatan() { Bytes({0xD9, 0xF3}); }
void TX87Encoder::Fsqrt() { Bytes({0xD9, 0xFA}); }
void TX87Encoder::Frndint() { Bytes({0xD9, 0xFC}); }
void TX87Encoder::Fscale() { Bytes({0xD9, 0xFD}); }
void TX87Encoder::Fsin() { Bytes({0xD9, 0xFE}); }
void TX87Encoder::Fcos() { Bytes({0xD9, 0xFF}); }

void TX87Encoder::FnstswAx() { Bytes({0xDF, 0xE0}); }
void TX87Encoder::Fnstcw(TMemory Destination) { X87(0xD9, 7, Destination); }
void TX87Encoder::Fldcw(TMemory Source) { X87(0xD9, 5, Source); }
void TX87Encoder::Fnsave(TMemory Destination) { X87(0xDD, 6, Destination); }
void TX87Encoder::Frstor(TMemory Source) { X87(0xDD, 4, Source); }

// ---------------------------------------------------------------------------------------------
// General-purpose instructions

void TX87Encoder::Push(TRegister Register) {
    if (Extended(Register))
        Bytes({RexB});
    Bytes({static_cast<uint8_t>(0x50 + LowBits(Register))});
}

void TX87Encoder::Pop(TRegister Register) {
    if (Extended(Register))
        Bytes({RexB});
    Bytes({static_cast<uint8_t>(0x58 + LowBits(Register))});
}

void TX87Encoder::PushWord(TRegister Register) {
    Bytes({OperandSizePrefix, static_cast<uint8_t>(0x50 + Number(Register))});
}

void TX87Encoder::PopWord(TRegister Register) {
    Bytes({OperandSizePrefix, static_cast<uint8_t>(0x58 + Number(Register))});
}

void TX87Encoder::Mov(TRegister Destination, TRegister Source) {
    const auto Rex = static_cast<uint8_t>(RexW | (Extended(Source) ? RexR : 0) |
                                          (Extended(Destination) ? RexB : 0));
    Bytes({Rex, 0x89, RegisterModRM(LowBits(Source), LowBits(Destination))});
}

void TX87Encoder::Mov(TRegister Destination, uint64_t Immediate) {
    Bytes({RexW, static_cast<uint8_t>(0xB8 + Number(Destination))});
    Code.AddLittleEndian(Immediate, 8);
}

void TX87Encoder::MovWord(TRegister Destination, TMemory Source) {
    Bytes({OperandSizePrefix, 0x8B});
    Operand(Number(Destination), Source);
}

void TX87Encoder::MovWord(TMemory Destination, TRegister Source) {
    Bytes({OperandSizePrefix, 0x89});
    Operand(Number(Source), Destination);
}

void TX87Encoder::Arithmetic(uint8_t Digit, TRegister Destination, int32_t Immediate) {
    if (FitsInByte(Immediate)) {
        Bytes({RexW, 0x83, RegisterModRM(Digit, Number(Destination)),
               static_cast<uint8_t>(Immediate)});
    } else {
        Bytes({RexW, 0x81, RegisterModRM(Digit, Number(Destination))});
        Code.AddLittleEndian(static_cast<uint32_t>(Immediate), 4);
    }
}

void TX87Encoder::Add(TRegister Destination, int32_t Immediate) {
    Arithmetic(0, Destination, Immediate);
}
void TX87Encoder::Sub(TRegister Destination, int32_t Immediate) {
    Arithmetic(5, Destination, Immediate);
}

void TX87Encoder::AndAx(uint16_t Immediate) {
    Bytes({OperandSizePrefix, 0x25});
    Code.AddLittleEndian(Immediate, 2);
}

void TX87Encoder::OrAx(uint16_t Immediate) {
    Bytes({OperandSizePrefix, 0x0D});
    Code.AddLittleEndian(Immediate, 2);
}

void TX87Encoder::XorByte(TRegister Destination, TRegister Source) {
    Bytes({0x32, RegisterModRM(Number(Destination), Number(Source))});
}

void TX87Encoder::Setcc(TCondition Condition, TRegister Destination) {
    Bytes({0x0F, static_cast<uint8_t>(0x90 + static_cast<uint8_t>(Condition)),
           RegisterModRM(0, Number(Destination))});
}

void TX87Encoder::Sahf() { Bytes({0x9E}); }

void TX87Encoder::Movsd(TXmmRegister Destination, TMemory Source) {
    Bytes({0xF2, 0x0F, 0x10});
    Operand(Number(Destination), Source);
}

void TX87Encoder::Movsd(TMemory Destination, TXmmRegister Source) {
    Bytes({0xF2, 0x0F, 0x11});
    Operand(Number(Source), Destination);
}

void TX87Encoder::Call(TRegister Target) { Bytes({0xFF, RegisterModRM(2, Number(Target))}); }

void TX87Encoder::Call(TMemory Target) {
    Bytes({0xFF});
    Operand(2, Target);
}

void TX87Encoder::Ret() { Bytes({0xC3}); }

void TX87Encoder::Ret(uint16_t ArgumentBytes) {
    Bytes({0xC2});
    Code.AddLittleEndian(ArgumentBytes, 2);
}

// ---------------------------------------------------------------------------------------------
// Jumps

void TX87Encoder::Jcc(TCondition Condition, int32_t Displacement) {
    const auto Code4 = static_cast<uint8_t>(Condition);
    if (FitsInByte(Displacement)) {
        Bytes({static_cast<uint8_t>(0x70 + Code4), static_cast<uint8_t>(Displacement)});
    } else {
        Bytes({0x0F, static_cast<uint8_t>(0x80 + Code4)});
        Code.AddLittleEndian(static_cast<uint32_t>(Displacement), 4);
    }
}

void TX87Encoder::JmpNear(int32_t Displacement) {
    Bytes({0xE9});
    Code.AddLittleEndian(static_cast<uint32_t>(Displacement), 4);
}

void TX87Encoder::ShortJump(uint8_t Opcode, TLabel& Target) {
    constexpr size_t Length = 2; // opcode, rel8
    const size_t End = Position() + Length;
    if (!Target.Position) {
        if (Target.NbOfWaiting == TLabel::MaxWaiting)
            throw std::logic_error("too many jumps waiting for a label");
        Bytes({Opcode, 0x00});
        Target.Waiting[Target.NbOfWaiting++] = End - 1;
        return;
    }
    const auto Displacement = static_cast<int64_t>(*Target.Position) - static_cast<int64_t>(End);
    if (Displacement < -128)
        throw std::logic_error("a short jump back too far");
    Bytes({Opcode, static_cast<uint8_t>(Displacement)});
}

void TX87Encoder::Jcc(TCondition Condition, TLabel& Target) {
    ShortJump(static_cast<uint8_t>(0x70 + static_cast<uint8_t>(Condition)), Target);
}

void TX87Encoder::Jmp(TLabel& Target) { ShortJump(0xEB, Target); }

void TX87Encoder::Bind(TLabel& Label) {
    if (Label.Position)
        throw std::logic_error("a label bound twice");
    Label.Position = Position();
    for (size_t I = 0; I < Label.NbOfWaiting; ++I) {
        const size_t At = Label.Waiting[I];
        const size_t Displacement = *Label.Position - (At + 1);
        if (Displacement > 127)
            throw std::logic_error("a short jump forward too far");
        Code.PatchByte(At, static_cast<uint8_t>(Displacement));
    }
    Label.NbOfWaiting = 0;
}
