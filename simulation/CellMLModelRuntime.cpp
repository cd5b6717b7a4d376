#include "CellMLModelRuntime.h"

#include "Collation.h"

#include <cmath>
#include <map>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// Byte buffer

void TCellMLModelRuntimeString::Add(std::initializer_list<uint8_t> Bytes) {
    if (Size + Bytes.size() > Chars.size())
        Chars.resize(Chars.size() * 2);
    for (uint8_t B : Bytes)
        Chars[Size++] = B;
}

void TCellMLModelRuntimeString::AddAddr(uint32_t Value) {
    AddFourBytes(static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                 static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24));
}

void TCellMLModelRuntimeString::AddBytes(const std::vector<uint8_t>& Bytes) {
    size_t NewCapacity = Chars.size();
    while (Size + Bytes.size() > NewCapacity)
        NewCapacity *= 2;
    if (NewCapacity != Chars.size())
        Chars.resize(NewCapacity);
    for (uint8_t B : Bytes)
        Chars[Size++] = B;
}

void TCellMLModelRuntimeString::AddString(const TCellMLModelRuntimeString& Other) {
    AddBytes(Other.Bytes());
}

void TCellMLModelRuntimeString::Compact() {
    if (Size >= 4)
        Chars.resize(Size);
}

void TCellMLModelRuntimeString::Patch(size_t At, uint32_t Value) {
    for (int I = 0; I < 4; ++I)
        Chars.at(At + static_cast<size_t>(I)) = static_cast<uint8_t>(Value >> (8 * I));
}

// ---------------------------------------------------------------------------------------------
// Process-wide cells, the constants pool and the power routine

namespace {

struct TCells {
    uint16_t* SavedCW;
    uint16_t* RoundingCW;
    int32_t* IntTmp;
    double* HypTmp1;
    double* HypTmp2;
    // The address of the power routine's entry (a thunk into DblPower), called as
    // call qword [DblPowerProc].
    uint64_t* DblPowerProc;
};

extern "C" double ZymDblPowerEntry(double Base, double Exponent) { return DblPower(Base, Exponent); }

// The power fragment calls with the exponent at the top of the machine stack and the base
// above it, expects the result in ST(0), and the callee to remove the 16 bytes of arguments.
// This thunk bridges to the C++ routine under the System V rules: the whole x87 state (which
// holds the expression's live values) is saved around the call, the stack is 16-byte aligned
// at the call, and the arguments travel in XMM0 and XMM1.
std::vector<uint8_t> PowerThunk() {
    std::vector<uint8_t> B = {
        0x48, 0x83, 0xEC, 0x70,                               // sub rsp, 112
        0xDD, 0x34, 0x24,                                     // fnsave [rsp]
        0xF2, 0x0F, 0x10, 0x84, 0x24, 0x80, 0x00, 0x00, 0x00, // movsd xmm0, [rsp+128] (base)
        0xF2, 0x0F, 0x10, 0x4C, 0x24, 0x78,                   // movsd xmm1, [rsp+120] (exponent)
        0x48, 0xB8,                                           // mov rax, imm64
    };
    const auto Target = reinterpret_cast<uint64_t>(&ZymDblPowerEntry);
    for (int I = 0; I < 8; ++I)
        B.push_back(static_cast<uint8_t>(Target >> (8 * I)));
    const std::vector<uint8_t> Rest = {
        0xFF, 0xD0,                         // call rax
        0xF2, 0x0F, 0x11, 0x44, 0x24, 0x78, // movsd [rsp+120], xmm0
        0xDD, 0x24, 0x24,                   // frstor [rsp]
        0x48, 0x83, 0xC4, 0x70,             // add rsp, 112
        0xDD, 0x44, 0x24, 0x08,             // fld qword [rsp+8]
        0xC2, 0x10, 0x00,                   // ret 16
    };
    B.insert(B.end(), Rest.begin(), Rest.end());
    return B;
}

const TCells& Cells() {
    static const TCells Instance = [] {
        TCells C{};
        C.SavedCW = static_cast<uint16_t*>(AllocateLowCell(8));
        C.RoundingCW = static_cast<uint16_t*>(AllocateLowCell(8));
        C.IntTmp = static_cast<int32_t*>(AllocateLowCell(8));
        C.HypTmp1 = static_cast<double*>(AllocateLowCell(8));
        C.HypTmp2 = static_cast<double*>(AllocateLowCell(8));
        C.DblPowerProc = static_cast<uint64_t*>(AllocateLowCell(8));
        static const TExecutableCode Thunk(PowerThunk());
        *C.DblPowerProc = reinterpret_cast<uint64_t>(Thunk.Entry());
        return C;
    }();
    return Instance;
}

uint32_t Addr(const void* Cell) { return LowAddress(Cell); }

} // namespace

namespace {

// Ordered by numeric value, so that equal values (0 and -0 included) share one cell.
std::map<double, double*>& Pool() {
    static std::map<double, double*> Instance;
    return Instance;
}

double* NaNCell() {
    static double* Cell = [] {
        auto* C = static_cast<double*>(AllocateLowCell(8));
        *C = std::nan("");
        return C;
    }();
    return Cell;
}

std::vector<double*>& Temporaries() {
    static std::vector<double*> Instance;
    return Instance;
}

} // namespace

uint32_t GetAddrOfCstNb(double Value) {
    std::map<double, double*>& Pool = ::Pool();
    if (std::isnan(Value))
        return Addr(NaNCell());
    auto It = Pool.find(Value);
    if (It == Pool.end()) {
        auto* Cell = static_cast<double*>(AllocateLowCell(8));
        *Cell = Value;
        It = Pool.emplace(Value, Cell).first;
    }
    return Addr(It->second);
}

uint32_t GetAddrOfTemporary(int Index) {
    std::vector<double*>& Temporaries = ::Temporaries();
    while (Temporaries.size() <= static_cast<size_t>(Index))
        Temporaries.push_back(static_cast<double*>(AllocateLowCell(8)));
    return Addr(Temporaries[static_cast<size_t>(Index)]);
}

std::vector<TAddressedCell> AddressedCells() {
    using TKind = TAddressedCell::TKind;
    std::vector<TAddressedCell> List;
    for (const auto& [Value, Cell] : Pool())
        List.push_back({TKind::PoolNumber, Addr(Cell), Value, 0, {}});
    List.push_back({TKind::PoolNumber, Addr(NaNCell()), std::nan(""), 0, {}});
    for (size_t I = 0; I < Temporaries().size(); ++I)
        List.push_back({TKind::Temporary, Addr(Temporaries()[I]), 0, static_cast<int>(I), {}});
    const TCells& C = Cells();
    const std::pair<const void*, const char*> Named[] = {
        {C.SavedCW, "SavedCW"}, {C.RoundingCW, "RoundingCW"}, {C.IntTmp, "IntTmp"},
        {C.HypTmp1, "HypTmp1"}, {C.HypTmp2, "HypTmp2"},       {C.DblPowerProc, "DblPowerProc"}};
    for (const auto& [Cell, Name] : Named)
        List.push_back({TKind::Named, Addr(Cell), 0, 0, Name});
    return List;
}

long double IntPower(long double Base, int Exponent) {
    if (Exponent == 0)
        return 1;
    unsigned long long N = Exponent < 0 ? -static_cast<long long>(Exponent) : Exponent;
    long double Result = 1;
    long double Square = Base;
    while (N != 0) {
        if (N & 1)
            Result *= Square;
        N >>= 1;
        if (N != 0)
            Square *= Square;
    }
    return Exponent < 0 ? 1 / Result : Result;
}

double DblPower(double Base, double Exponent) {
    const long double E = Exponent;
    if (std::floor(E) == E && std::fabs(E) <= 2147483647.0L)
        return static_cast<double>(IntPower(Base, static_cast<int>(E)));
    // ln as ln(2)·log2(base), as the x87 computes it.
    return static_cast<double>(std::exp(E * std::log(static_cast<long double>(Base))));
}

// ---------------------------------------------------------------------------------------------
// Items and their fragments

namespace {

using TBytes = std::vector<uint8_t>;

// An absolute memory operand in long mode: the opcode, ModRM 04 + 8·digit, SIB 25 (no base, no
// index), and the 32-bit address of a cell in the low 2 GiB.
void Absolute(TBytes& B, uint8_t Opcode, uint8_t Digit, uint32_t Address) {
    B.insert(B.end(), {Opcode, static_cast<uint8_t>(0x04 + 8 * Digit), 0x25});
    for (int I = 0; I < 4; ++I)
        B.push_back(static_cast<uint8_t>(Address >> (8 * I)));
}

void Append(TBytes& B, std::initializer_list<uint8_t> More) { B.insert(B.end(), More); }
void Append(TBytes& B, const TBytes& More) { B.insert(B.end(), More.begin(), More.end()); }

// e to the top: y := x·log2(e); 2^frac(y) by F2XM1 plus 1, scaled by 2^int(y).
const TBytes Exp = {
    0xD9, 0xEA,  // fldl2e
    0xDE, 0xC9,  // fmulp st1, st0
    0xD9, 0xC0,  // fld st0
    0xD9, 0xFC,  // frndint
    0xDC, 0xE9,  // fsub st1, st0
    0xD9, 0xC9,  // fxch st1
    0xD9, 0xF0,  // f2xm1
    0xD9, 0xE8,  // fld1
    0xDE, 0xC1,  // faddp st1, st0
    0xD9, 0xFD,  // fscale
    0xDD, 0xD9,  // fstp st1
};
// Natural logarithm of the top: ln(2)·log2(x).
const TBytes Ln = {
    0xD9, 0xED, // fldln2
    0xD9, 0xC9, // fxch st1
    0xD9, 0xF1, // fyl2x
};
// The x87 condition codes into the processor flags, AX kept.
const TBytes Flags = {
    0x66, 0x50, // push ax
    0xDF, 0xE0, // fnstsw ax
    0x9E,       // sahf
    0x66, 0x58, // pop ax
};

// Top compared with the pooled value v, popped (fcomp qword [v]).
void CompareWithPool(TBytes& B, double V) { Absolute(B, 0xDC, 3, GetAddrOfCstNb(V)); }

// floor and ceiling: store the top as an integer under a directed rounding mode.
TBytes RoundFragment(uint8_t AndHigh, uint8_t OrHigh) {
    const TCells& C = Cells();
    TBytes B = {0x66, 0x50};                                // push ax
    Absolute(B, 0xD9, 7, Addr(C.SavedCW));                 // fnstcw [SavedCW]
    Append(B, {0x66, 0x8B, 0x04, 0x25});                   // mov ax, [SavedCW]
    for (int I = 0; I < 4; ++I)
        B.push_back(static_cast<uint8_t>(Addr(C.SavedCW) >> (8 * I)));
    Append(B, {0x66, 0x25, 0xFF, AndHigh});                // and ax, rounding bits cleared
    Append(B, {0x66, 0x0D, 0x00, OrHigh});                 // or ax, rounding and precision set
    Append(B, {0x66, 0x89, 0x04, 0x25});                   // mov [RoundingCW], ax
    for (int I = 0; I < 4; ++I)
        B.push_back(static_cast<uint8_t>(Addr(C.RoundingCW) >> (8 * I)));
    Absolute(B, 0xD9, 5, Addr(C.RoundingCW));              // fldcw [RoundingCW]
    Absolute(B, 0xDB, 3, Addr(C.IntTmp));                  // fistp dword [IntTmp]
    Absolute(B, 0xDB, 0, Addr(C.IntTmp));                  // fild dword [IntTmp]
    Absolute(B, 0xD9, 5, Addr(C.SavedCW));                 // fldcw [SavedCW]
    Append(B, {0x66, 0x58});                               // pop ax
    return B;
}

// n! by a loop: the counter in the frame's scratch slot, the accumulator on the stack.
TBytes FactorialFragment() {
    TBytes Body = {0xDC, 0x4D, 0xF8,  // fmul qword [rbp-8]
                   0xDD, 0x45, 0xF8}; // fld qword [rbp-8]
    Absolute(Body, 0xDC, 4, GetAddrOfCstNb(1)); // fsub qword [1]
    Append(Body, {0xDD, 0x55, 0xF8});           // fst qword [rbp-8]
    TBytes Test;
    CompareWithPool(Test, 1); // fcomp qword [1]
    Append(Test, Flags);
    TBytes B = {0xDD, 0x55, 0xF8, // fst qword [rbp-8]
                0xD9, 0xE8,       // fld1
                0xD9, 0xC9,       // fxch st1
                0xEB, static_cast<uint8_t>(Body.size())}; // jmp test
    Append(B, Body);
    Append(B, Test);
    // ja body: back over the test, the body and this jump itself.
    Append(B, {0x77, static_cast<uint8_t>(-static_cast<int>(Body.size() + Test.size() + 2))});
    return B;
}

TBytes LogicalAnd() {
    TBytes SecondTest;
    CompareWithPool(SecondTest, 0);
    Append(SecondTest, {0xDF, 0xE0, 0x9E}); // fnstsw ax; sahf
    TBytes B = {0x66, 0x50};
    CompareWithPool(B, 0);
    Append(B, {0xDF, 0xE0, 0x9E,
               0x74, static_cast<uint8_t>(SecondTest.size() + 6)}); // je: right is 0, drop left
    Append(B, SecondTest);
    Append(B, {0x74, 0x06,       // je: left is 0
               0xD9, 0xE8,       // fld1
               0xEB, 0x04,       // jmp done
               0xDD, 0xD8,       // fstp st0 (the left operand)
               0xD9, 0xEE,       // fldz
               0x66, 0x58});     // pop ax
    return B;
}

TBytes LogicalOr() {
    TBytes SecondTest;
    CompareWithPool(SecondTest, 0);
    Append(SecondTest, {0xDF, 0xE0, 0x9E});
    TBytes B = {0x66, 0x50};
    CompareWithPool(B, 0);
    Append(B, {0xDF, 0xE0, 0x9E,
               0x75, static_cast<uint8_t>(SecondTest.size() + 4)}); // jne: right non-zero
    Append(B, SecondTest);
    Append(B, {0x74, 0x08,       // je: both 0
               0xEB, 0x02,       // jmp one
               0xDD, 0xD8,       // fstp st0 (the left operand)
               0xD9, 0xE8,       // one: fld1
               0xEB, 0x02,       // jmp done
               0xD9, 0xEE,       // fldz
               0x66, 0x58});     // pop ax
    return B;
}

TBytes LogicalXor() {
    TBytes B = {0x66, 0x50, 0x66, 0x52}; // push ax; push dx
    CompareWithPool(B, 0);
    Append(B, {0xDF, 0xE0, 0x9E, 0x0F, 0x95, 0xC2}); // setne dl
    CompareWithPool(B, 0);
    Append(B, {0xDF, 0xE0, 0x9E, 0x0F, 0x95, 0xC0, // setne al
               0x32, 0xD0,                         // xor dl, al
               0x74, 0x04, 0xD9, 0xE8, 0xEB, 0x02, 0xD9, 0xEE,
               0x66, 0x5A, 0x66, 0x58});
    return B;
}

TBytes LogicalNot() {
    TBytes B = {0x66, 0x50};
    CompareWithPool(B, 0);
    Append(B, {0xDF, 0xE0, 0x9E, 0x75, 0x04, 0xD9, 0xE8, 0xEB, 0x02, 0xD9, 0xEE, 0x66, 0x58});
    return B;
}

// (e^x op e^-x), for sinh, cosh, sech and csch.
TBytes Hyperbolic(uint8_t Combine, uint8_t FinalDigit, double FinalValue) {
    TBytes B = {0xD9, 0xC0}; // fld st0
    Append(B, Exp);
    Append(B, {0xD9, 0xC9, 0xD9, 0xE0}); // fxch; fchs
    Append(B, Exp);
    Append(B, {0xDE, Combine}); // fsubp (E9) or faddp (C1)
    Absolute(B, 0xDC, FinalDigit, GetAddrOfCstNb(FinalValue));
    return B;
}

// tanh and coth: the two exponentials kept in HypTmp1 and HypTmp2.
TBytes HyperbolicRatio(bool Tanh) {
    const TCells& C = Cells();
    TBytes B = {0xD9, 0xC0};
    Append(B, Exp);
    Absolute(B, 0xDD, 3, Addr(C.HypTmp1)); // fstp [HypTmp1]
    Append(B, {0xD9, 0xE0});               // fchs
    Append(B, Exp);
    Absolute(B, 0xDD, 2, Addr(C.HypTmp2)); // fst [HypTmp2]
    Absolute(B, 0xDC, Tanh ? 5 : 0, Addr(C.HypTmp1)); // fsubr / fadd [HypTmp1]
    Absolute(B, 0xDD, 0, Addr(C.HypTmp1));            // fld [HypTmp1]
    Absolute(B, 0xDC, Tanh ? 0 : 4, Addr(C.HypTmp2)); // fadd / fsub [HypTmp2]
    Append(B, {0xDE, 0xF9});                          // fdivp
    return B;
}

const TBytes ArcSinBytes = {0xD9, 0xC0, 0xD9, 0xE8, 0xD9, 0xC9, 0xD8, 0xC8, 0xDE, 0xE9, 0xD9, 0xFA, 0xD9, 0xF3};
const TBytes ArcCosBytes = {0xD9, 0xC0, 0xD9, 0xE8, 0xD9, 0xC9, 0xD8, 0xC8, 0xDE, 0xE9, 0xD9, 0xFA,
                            0xD9, 0xC9, 0xD9, 0xF3};

TBytes Reciprocal() {
    TBytes B;
    Absolute(B, 0xDC, 7, GetAddrOfCstNb(1)); // fdivr qword [1]
    return B;
}

TBytes Fragment(uint8_t Operator) {
    TBytes B;
    switch (Operator) {
    case Op::RegisterCompare: return {0xDE, 0xD9}; // fcompp
    case Op::UpdateFlags: return Flags;
    case Op::TestZero:
        CompareWithPool(B, 0);
        Append(B, Flags);
        return B;
    case Op::Plus: return {0xDE, 0xC1};         // faddp
    case Op::Minus: return {0xDE, 0xE9};        // fsubp
    case Op::ChangeOfSign: return {0xD9, 0xE0}; // fchs
    case Op::Times: return {0xDE, 0xC9};        // fmulp
    case Op::Divide: return {0xDE, 0xF9};       // fdivp
    case Op::Power:
        B = {0x50, 0x51, 0x52,             // push rax; push rcx; push rdx
             0xD9, 0xC9,                   // fxch st1
             0x48, 0x83, 0xC4, 0xF8,       // add rsp, -8
             0xDD, 0x1C, 0x24,             // fstp qword [rsp] (base)
             0x48, 0x83, 0xC4, 0xF8,       // add rsp, -8
             0xDD, 0x1C, 0x24};            // fstp qword [rsp] (exponent)
        Absolute(B, 0xFF, 2, Addr(Cells().DblPowerProc)); // call qword [DblPowerProc]
        Append(B, {0x5A, 0x59, 0x58});     // pop rdx; pop rcx; pop rax
        return B;
    case Op::Square: return {0xD8, 0xC8};     // fmul st0, st0
    case Op::SquareRoot: return {0xD9, 0xFA}; // fsqrt
    case Op::Abs: return {0xD9, 0xE1};        // fabs
    case Op::Exp: return Exp;
    case Op::Ln: return Ln;
    case Op::Log10: return {0xD9, 0xEC, 0xD9, 0xC9, 0xD9, 0xF1}; // fldlg2; fxch; fyl2x
    case Op::Floor: return RoundFragment(0xF7, 0x07);
    case Op::Ceiling: return RoundFragment(0xFB, 0x0B);
    case Op::Factorial: return FactorialFragment();
    case Op::And: return LogicalAnd();
    case Op::Or: return LogicalOr();
    case Op::Xor: return LogicalXor();
    case Op::Not: return LogicalNot();
    case Op::Sin: return {0xD9, 0xFE};
    case Op::Cos: return {0xD9, 0xFF};
    case Op::Tan: return {0xD9, 0xF2, 0xDD, 0xD8};             // fptan; fstp st0
    case Op::Sec: return {0xD9, 0xFF, 0xD9, 0xE8, 0xDE, 0xF1}; // fcos; fld1; fdivrp
    case Op::Csc: return {0xD9, 0xFE, 0xD9, 0xE8, 0xDE, 0xF1};
    case Op::Cot: return {0xD9, 0xF2, 0xDE, 0xF1};
    case Op::Sinh: return Hyperbolic(0xE9, 1, 0.5);
    case Op::Cosh: return Hyperbolic(0xC1, 1, 0.5);
    case Op::Tanh: return HyperbolicRatio(true);
    case Op::Sech: return Hyperbolic(0xC1, 7, 2);
    case Op::Csch: return Hyperbolic(0xE9, 7, 2);
    case Op::Coth: return HyperbolicRatio(false);
    case Op::ArcSin: return ArcSinBytes;
    case Op::ArcCos: return ArcCosBytes;
    case Op::ArcTan: return {0xD9, 0xE8, 0xD9, 0xF3}; // fld1; fpatan
    case Op::ArcSec:
        B = Reciprocal();
        Append(B, ArcCosBytes);
        return B;
    case Op::ArcCsc:
        B = Reciprocal();
        Append(B, ArcSinBytes);
        return B;
    case Op::ArcCot:
        B = Reciprocal();
        Append(B, {0xD9, 0xE8, 0xD9, 0xF3});
        return B;
    case Op::ArcSinh:
        B = {0xD9, 0xC0, 0xD8, 0xC8};
        Absolute(B, 0xDC, 0, GetAddrOfCstNb(1));
        Append(B, {0xD9, 0xFA, 0xDE, 0xC1});
        Append(B, Ln);
        return B;
    case Op::ArcCosh:
        B = {0xDD, 0x55, 0xF8};
        Absolute(B, 0xDC, 4, GetAddrOfCstNb(1));
        Append(B, {0xDD, 0x45, 0xF8});
        Absolute(B, 0xDC, 0, GetAddrOfCstNb(1));
        Append(B, {0xDE, 0xF9, 0xD9, 0xFA, 0xDD, 0x45, 0xF8});
        Absolute(B, 0xDC, 0, GetAddrOfCstNb(1));
        Append(B, {0xDE, 0xC9, 0xDD, 0x45, 0xF8, 0xDE, 0xC1});
        Append(B, Ln);
        return B;
    case Op::ArcTanh:
    case Op::ArcCoth:
        B = {0xDD, 0x55, 0xF8};
        Absolute(B, 0xDC, 0, GetAddrOfCstNb(1));
        Append(B, {0xDD, 0x45, 0xF8});
        Absolute(B, 0xDC, Operator == Op::ArcTanh ? 5 : 4, GetAddrOfCstNb(1));
        Append(B, {0xDE, 0xF9});
        Append(B, Ln);
        Absolute(B, 0xDC, 1, GetAddrOfCstNb(0.5));
        return B;
    case Op::ArcSech:
        B = {0xDD, 0x55, 0xF8, 0xD8, 0xC8};
        Absolute(B, 0xDC, 5, GetAddrOfCstNb(1));
        Append(B, {0xD9, 0xFA});
        Absolute(B, 0xDC, 0, GetAddrOfCstNb(1));
        Append(B, {0xDD, 0x45, 0xF8, 0xDE, 0xF9});
        Append(B, Ln);
        return B;
    case Op::ArcCsch:
        B = {0xDD, 0x55, 0xF8, 0xD8, 0xC8};
        Absolute(B, 0xDC, 7, GetAddrOfCstNb(1));
        Absolute(B, 0xDC, 0, GetAddrOfCstNb(1));
        Append(B, {0xD9, 0xFA, 0xDD, 0x45, 0xF8});
        Absolute(B, 0xDC, 7, GetAddrOfCstNb(1));
        Append(B, {0xDE, 0xC1});
        Append(B, Ln);
        return B;
    default:
        throw std::logic_error("no fragment for operator " + std::to_string(Operator));
    }
}

// The register that holds each array's address in the compute procedure.
uint8_t RegisterOf(TOperandKind Kind) {
    switch (Kind) {
    case TOperandKind::okStateVariable: return 0; // RAX
    case TOperandKind::okRate: return 1;          // RCX
    case TOperandKind::okComputed: return 2;      // RDX
    case TOperandKind::okConstant: return 3;      // RBX
    default: throw std::logic_error("the operand is not an array element");
    }
}

// The free variable's slot in the compute procedure's frame: [rbp-16].
constexpr uint8_t FreeVariableDisplacement = 0xF0;

} // namespace

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(TFreeVariable)
    : OperandKind(TOperandKind::okFreeVariable) {}

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(double Value)
    : OperandKind(TOperandKind::okNumber), Nb(Value) {}

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(uint8_t Operator)
    : OperandKind(TOperandKind::okFreeVariable), Operator(Operator) {
    Code.AddBytes(Fragment(Operator));
}

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(uint8_t Access, int Index, TOperandKind Kind)
    : OperandKind(Kind), Operator(Access), Index(Index) {
    if (Access == Op::Store)
        AddMemoryOperand(0xDD, 3); // fstp qword [element]
}

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(TJump, uint8_t Condition, bool IsSetResult)
    : Operator(Op::Jump) {
    if (IsSetResult) {
        // jcc +4 over "fld1; jmp +2" to "fldz": 0 when the condition holds, else 1.
        Code.AddBytes({static_cast<uint8_t>(0x70 + Condition), 0x04, 0xD9, 0xE8, 0xEB, 0x02, 0xD9, 0xEE});
    } else if (Condition == 1) {
        Code.AddBytes({0xE9, 0x00, 0x00, 0x00, 0x00}); // jmp rel32, to the store
    }
}

TCellMLModelRuntimeRPNStackItem TCellMLModelRuntimeRPNStackItem::Temporary(int Index) {
    TCellMLModelRuntimeRPNStackItem Item;
    Item.OperandKind = TOperandKind::okTemporary;
    Item.Index = Index;
    return Item;
}

void TCellMLModelRuntimeRPNStackItem::AddMemoryOperand(uint8_t Opcode, uint8_t Digit) {
    switch (OperandKind) {
    case TOperandKind::okFreeVariable:
        Code.AddThreeBytes(Opcode, static_cast<uint8_t>(0x45 + 8 * Digit), FreeVariableDisplacement);
        return;
    case TOperandKind::okNumber:
    case TOperandKind::okTemporary: {
        TBytes B;
        Absolute(B, Opcode, Digit,
                 OperandKind == TOperandKind::okNumber ? GetAddrOfCstNb(Nb) : GetAddrOfTemporary(Index));
        Code.AddBytes(B);
        return;
    }
    default: {
        const uint8_t R = RegisterOf(OperandKind);
        if (Index == 0) {
            Code.AddTwoBytes(Opcode, static_cast<uint8_t>(8 * Digit + R));
        } else if (Index <= 15) {
            Code.AddThreeBytes(Opcode, static_cast<uint8_t>(0x40 + 8 * Digit + R), static_cast<uint8_t>(8 * Index));
        } else {
            Code.AddTwoBytes(Opcode, static_cast<uint8_t>(0x80 + 8 * Digit + R));
            Code.AddAddr(static_cast<uint32_t>(8 * Index));
        }
        return;
    }
    }
}

void TCellMLModelRuntimeRPNStackItem::GenerateMC() {
    if (Code.Length() != 0 || Operator != Op::Pending)
        return;
    if (OperandKind == TOperandKind::okNumber) {
        if (Nb == 0) {
            Code.AddTwoBytes(0xD9, 0xEE); // fldz
            return;
        }
        if (Nb == 1) {
            Code.AddTwoBytes(0xD9, 0xE8); // fld1
            return;
        }
        if (Nb == 3.141592653589793) {
            Code.AddTwoBytes(0xD9, 0xEB); // fldpi
            return;
        }
    }
    AddMemoryOperand(0xDD, 0); // fld qword [operand]
}

void TCellMLModelRuntimeRPNStackItem::AddOperator(uint8_t Operator, bool RightSide) {
    uint8_t Digit = 0;
    switch (Operator) {
    case Op::Plus: Digit = 0; break;
    case Op::Times: Digit = 1; break;
    case Op::Minus: Digit = RightSide ? 4 : 5; break;
    case Op::Divide: Digit = RightSide ? 6 : 7; break;
    default: throw std::logic_error("only + - * / fold into an operand");
    }
    this->Operator = Operator;
    AddMemoryOperand(0xDC, Digit);
}

void TCellMLModelRuntimeRPNStackItem::AddComparison() {
    Operator = Op::FoldedComparison;
    AddMemoryOperand(0xDC, 3); // fcomp qword [operand]
}

// ---------------------------------------------------------------------------------------------
// Runtime

int TCellMLModelRuntime::Compare(const TCellMLModelRuntimeVariable& A, const TCellMLModelRuntimeVariable& B) {
    return CompareStr(A.Component + "_" + A.Name, B.Component + "_" + B.Name);
}

int TCellMLModelRuntime::IndexOf(const std::vector<TCellMLModelRuntimeVariable>& List,
                                 const std::string& Component, const std::string& Name) {
    const TCellMLModelRuntimeVariable Key{Component, Name, {}};
    size_t Low = 0;
    size_t High = List.size();
    while (Low < High) {
        const size_t Mid = Low + (High - Low) / 2;
        const int Cmp = Compare(List[Mid], Key);
        if (Cmp == 0)
            return static_cast<int>(Mid);
        if (Cmp < 0)
            Low = Mid + 1;
        else
            High = Mid;
    }
    // Keys that compare equal without being equal cannot occur for CellML names; a linear
    // search keeps a lookup honest whatever the order.
    for (size_t I = 0; I < List.size(); ++I)
        if (List[I].Component == Component && List[I].Name == Name)
            return static_cast<int>(I);
    return -1;
}

void TCellMLModelRuntime::Finalise() {
    InitCode.Compact();
    ComputeCode.Compact();
    InitExecutable = TExecutableCode(InitCode.Bytes());
    ComputeExecutable = TExecutableCode(ComputeCode.Bytes());
    InitProc = reinterpret_cast<TInitProc>(const_cast<void*>(InitExecutable.Entry()));
    ComputeProc = reinterpret_cast<TComputeProc>(const_cast<void*>(ComputeExecutable.Entry()));
}
