#pragma once

#include "CodeBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The x86-64 instructions that the compiler and the runtime emit, each by its name: the x87
// instructions of the expressions and the few general-purpose ones around them (prologues,
// the power routine's call, the flag fragments). Every encoder function appends one
// instruction to a code buffer. Memory operands are [base + displacement] or an absolute
// 32-bit address in the low 2 GiB; 64-bit general-purpose registers only.

// General-purpose registers by their number in ModRM and SIB (with REX for r13 to r15). The
// 16-bit (ax, dx) and 8-bit (al, dl) forms of an instruction use the same numbers. R13 to R15
// keep values across calls (push, pop and mov between registers only; anything else throws
// std::logic_error).
enum class TRegister : uint8_t { Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi, R13 = 13, R14, R15 };

// The x87 registers ST(0) to ST(7), ST(0) the top of the register stack.
enum class TX87Register : uint8_t { St0, St1, St2, St3, St4, St5, St6, St7 };

enum class TXmmRegister : uint8_t { Xmm0, Xmm1 };

// The conditions of conditional jumps and SETcc, by condition code. After FNSTSW AX and SAHF, an
// x87 comparison's C0 is in CF and C3 in ZF, which the unsigned conditions test.
enum class TCondition : uint8_t {
    Below = 0x2,        // CF
    AboveOrEqual = 0x3, // not CF
    Equal = 0x4,        // ZF
    NotEqual = 0x5,     // not ZF
    BelowOrEqual = 0x6, // CF or ZF
    Above = 0x7,        // neither CF nor ZF
    Parity = 0xA,       // PF: unordered, after a comparison of the x87 status
};

// A memory operand: [base + displacement], or an absolute address (a cell in the low 2 GiB).
class TMemory {
  public:
    static TMemory At(TRegister Base, int32_t Displacement = 0) {
        return {false, Base, Displacement};
    }
    static TMemory Absolute(uint32_t Address) {
        return {true, TRegister::Rax, static_cast<int32_t>(Address)};
    }

    bool IsAbsolute;
    TRegister Base;       // when not absolute
    int32_t Displacement; // the address itself when absolute
};

// A place in the code that short jumps (rel8) go to: jumps emitted before it is bound (four at
// most) are completed when it is.
class TLabel {
  private:
    friend class TX87Encoder;
    static constexpr size_t MaxWaiting = 4;
    std::optional<size_t> Position;
    std::array<size_t, MaxWaiting> Waiting{}; // where each waiting jump's rel8 is
    size_t NbOfWaiting = 0;
};

class TX87Encoder {
  public:
    explicit TX87Encoder(TCellMLModelRuntimeString& Code) : Code(Code) {}

    // x87 loads and stores of doubles (qword), of integers (dword) and of registers
    void Fld(TMemory Source);               // DD /0
    void Fst(TMemory Destination);          // DD /2
    void Fstp(TMemory Destination);         // DD /3
    void Fild(TMemory Source);              // DB /0, a 32-bit integer
    void Fistp(TMemory Destination);        // DB /3, a 32-bit integer
    void FldExtended(TMemory Source);       // DB /5, a tbyte: an x87 register exactly
    void FstpExtended(TMemory Destination); // DB /7, a tbyte
    void Fld(TX87Register Source);          // D9 C0+i
    void Fstp(TX87Register Destination);    // DD D8+i
    void Fxch(TX87Register Other);          // D9 C8+i
    void Fld1();                            // D9 E8
    void Fldz();                            // D9 EE
    void Fldpi();                           // D9 EB
    void Fldl2e();                          // D9 EA
    void Fldln2();                          // D9 ED
    void Fldlg2();                          // D9 EC

    // ST(0) := ST(0) op qword [m]; Fcomp compares ST(0) with it and pops
    void Fadd(TMemory Operand);  // DC /0
    void Fmul(TMemory Operand);  // DC /1
    void Fcomp(TMemory Operand); // DC /3
    void Fsub(TMemory Operand);  // DC /4, ST(0) - m
    void Fsubr(TMemory Operand); // DC /5, m - ST(0)
    void Fdiv(TMemory Operand);  // DC /6, ST(0) / m
    void Fdivr(TMemory Operand); // DC /7, m / ST(0)

    // Register forms
    void Fmul(TX87Register Source);          // D8 C8+i: ST(0) := ST(0) · ST(i)
    void FmulInto(TX87Register Destination); // DC C8+i: ST(i) := ST(i) · ST(0)
    void FsubInto(TX87Register Destination); // DC E8+i: ST(i) := ST(i) - ST(0)
    void Faddp(TX87Register Destination);    // DE C0+i: ST(i) := ST(i) + ST(0), pop
    void Fmulp(TX87Register Destination);    // DE C8+i: ST(i) := ST(i) · ST(0), pop
    void Fsubrp(TX87Register Destination);   // DE E0+i: ST(i) := ST(0) - ST(i), pop
    void Fsubp(TX87Register Destination);    // DE E8+i: ST(i) := ST(i) - ST(0), pop
    void Fdivrp(TX87Register Destination);   // DE F0+i: ST(i) := ST(0) / ST(i), pop
    void Fdivp(TX87Register Destination);    // DE F8+i: ST(i) := ST(i) / ST(0), pop
    void Fcompp();                           // DE D9: compares ST(0) with ST(1), pops both

    // Functions of the top
    void Fchs();    // D9 E0
    void Fabs();    // D9 E1
    void F2xm1();   // D9 F0
    void Fyl2x();   // D9 F1
    void Fptan();   // D9 F2
    void Fpatan();  // D9 F3
    void Fsqrt();   // D9 FA
    void Frndint(); // D9 FC
    void Fscale();  // D9 FD
    void Fsin();    // D9 FE
    void Fcos();    // D9 FF

    // x87 control and state
    void FnstswAx();                  // DF E0
    void Fnstcw(TMemory Destination); // D9 /7
    void Fldcw(TMemory Source);       // D9 /5
    void Fnsave(TMemory Destination); // DD /6
    void Frstor(TMemory Source);      // DD /4

    // General-purpose instructions
    void Push(TRegister Register);                           // (41) 50+r
    void Pop(TRegister Register);                            // (41) 58+r
    void PushWord(TRegister Register);                       // 66 50+r (push ax, ...)
    void PopWord(TRegister Register);                        // 66 58+r
    void Mov(TRegister Destination, TRegister Source);       // 48 to 4D 89 /r
    void Mov(TRegister Destination, uint64_t Immediate);     // 48 B8+r imm64
    void MovWord(TRegister Destination, TMemory Source);     // 66 8B /r (mov ax, [m])
    void MovWord(TMemory Destination, TRegister Source);     // 66 89 /r (mov [m], ax)
    void Add(TRegister Destination, int32_t Immediate);      // 48 83 /0 ib, or 48 81 /0 id
    void Sub(TRegister Destination, int32_t Immediate);      // 48 83 /5 ib, or 48 81 /5 id
    void AndAx(uint16_t Immediate);                          // 66 25 iw
    void OrAx(uint16_t Immediate);                           // 66 0D iw
    void XorByte(TRegister Destination, TRegister Source);   // 32 /r (xor dl, al)
    void Setcc(TCondition Condition, TRegister Destination); // 0F 90+cc, the low byte
    void Sahf();                                             // 9E
    void Movsd(TXmmRegister Destination, TMemory Source);    // F2 0F 10 /r
    void Movsd(TMemory Destination, TXmmRegister Source);    // F2 0F 11 /r
    void Call(TRegister Target);                             // FF /2
    void Call(TMemory Target);                               // FF /2, the address read there
    void Ret();                                              // C3
    void Ret(uint16_t ArgumentBytes);                        // C2 iw

    // Jumps. A displacement counts from the end of the jump. With a displacement, Jcc takes the
    // short form (7x rel8) when it fits and the long one (0F 8x rel32) else; JmpNear always
    // takes E9 rel32. With a label, the short forms (7x rel8, EB rel8).
    void Jcc(TCondition Condition, int32_t Displacement);
    void JmpNear(int32_t Displacement);
    void Jcc(TCondition Condition, TLabel& Target);
    void Jmp(TLabel& Target);
    void Bind(TLabel& Label);

    size_t Position() const { return Code.Length(); }

  private:
    void Bytes(std::initializer_list<uint8_t> Values) {
        Code.AddBytes(Values.begin(), Values.size());
    }
    // ModRM with the digit or register in its reg field, SIB and displacement as the operand needs.
    void Operand(uint8_t Reg, TMemory Memory);
    // An x87 instruction with a memory operand: opcode, then the operand with the digit.
    void X87(uint8_t Opcode, uint8_t Digit, TMemory Memory);
    // An x87 instruction on a register: the opcode and Base + i.
    void X87(uint8_t Opcode, uint8_t Base, TX87Register Register);
    void ShortJump(uint8_t Opcode, TLabel& Target);
    // 64-bit add (digit 0) or sub (digit 5) of an immediate, as a byte where it fits.
    void Arithmetic(uint8_t Digit, TRegister Destination, int32_t Immediate);

    TCellMLModelRuntimeString& Code;
};
