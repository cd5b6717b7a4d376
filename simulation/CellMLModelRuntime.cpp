#include "CellMLModelRuntime.h"

#include "CellMLModel.h"
#include "Collation.h"
#include "CommonModule.h"
#include "X87Encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// Scratch cells, shared cells, the constants pool and the power routine

namespace {

// The cells that code only reads, shared by every compiled model.
struct TSharedCells {
    // The address of the power routine, double (double Base, double Exponent) under the System V
    // rules, called as call qword [DblPowerProc].
    uint64_t* DblPowerProc;
    // The C library's exp and log, double (double), called as the power routine is: with the
    // live values kept in memory, a call takes about half the time of F2XM1 with FSCALE, or of
    // FYL2X. The argument is rounded to a double: exp's result moves by at most |x|·2^-53
    // relatively (1e-13 where it does not overflow), ln's by 2^-53 absolutely, as when the
    // argument is stored in a variable first.
    uint64_t* ExpProc;
    uint64_t* LnProc;
};

const TSharedCells& SharedCells() {
    static const TSharedCells Instance = [] {
        TSharedCells C{};
        C.DblPowerProc = static_cast<uint64_t*>(AllocateLowCell(8));
        double (*Power)(double, double) = &CompiledPower;
        *C.DblPowerProc = reinterpret_cast<uint64_t>(Power);
        double (*Exp)(double) = &::exp;
        double (*Ln)(double) = &::log;
        C.ExpProc = static_cast<uint64_t*>(AllocateLowCell(8));
        *C.ExpProc = reinterpret_cast<uint64_t>(Exp);
        C.LnProc = static_cast<uint64_t*>(AllocateLowCell(8));
        *C.LnProc = reinterpret_cast<uint64_t>(Ln);
        return C;
    }();
    return Instance;
}

// Every set of scratch cells alive, for the listings; the lock also guards the growth of their
// spill cells, which a listing reads. Never destroyed, as the arena is not.
struct TScratchRegistry {
    std::mutex Lock;
    std::vector<const TScratchCells*> Alive;
};

TScratchRegistry& Registry() {
    static TScratchRegistry* Instance = new TScratchRegistry;
    return *Instance;
}

// The cells of code generated outside any compilation's scope.
TScratchCells& ProcessScratch() {
    static TScratchCells* Instance = new TScratchCells;
    return *Instance;
}

// The cells of the compilation under way on this thread, if any.
thread_local TScratchCells* CurrentScratch = nullptr;

TScratchCells& WrittenCells() { return CurrentScratch ? *CurrentScratch : ProcessScratch(); }

uint32_t Addr(const void* Cell) { return LowAddress(Cell); }

template <typename T> T* NewCell() { return static_cast<T*>(AllocateLowCell(8)); }

} // namespace

TScratchCells::TScratchCells()
    : SavedCW(NewCell<uint16_t>()), RoundingCW(NewCell<uint16_t>()), IntTmp(NewCell<int32_t>()),
      HypTmp1(NewCell<double>()), HypTmp2(NewCell<double>()) {
    TScratchRegistry& R = Registry();
    const std::lock_guard<std::mutex> Guard(R.Lock);
    R.Alive.push_back(this);
}

TScratchCells::~TScratchCells() {
    {
        TScratchRegistry& R = Registry();
        const std::lock_guard<std::mutex> Guard(R.Lock);
        R.Alive.erase(std::find(R.Alive.begin(), R.Alive.end(), this));
    }
    for (void* Cell : std::initializer_list<void*>{SavedCW, RoundingCW, IntTmp, HypTmp1, HypTmp2})
        ReleaseLowCell(Cell);
    for (double* Cell : Temporaries)
        ReleaseLowCell(Cell);
}

double* TScratchCells::Temporary(int Index) {
    if (Index < 0)
        throw std::logic_error("a spill cell of negative index");
    const auto At = static_cast<size_t>(Index);
    TScratchRegistry& R = Registry();
    const std::lock_guard<std::mutex> Guard(R.Lock);
    while (Temporaries.size() <= At)
        Temporaries.push_back(NewCell<double>());
    return Temporaries[At];
}

TScratchCellsScope::TScratchCellsScope(TCellMLModelRuntime& Runtime) : Previous(CurrentScratch) {
    if (!Runtime.Scratch)
        Runtime.Scratch = std::make_unique<TScratchCells>();
    CurrentScratch = Runtime.Scratch.get();
}

TScratchCellsScope::~TScratchCellsScope() { CurrentScratch = Previous; }

namespace {

// Ordered by numeric value, so that equal values (0 and -0 included) share one cell. Compilations
// on several threads look numbers up at once: under its lock.
struct TPool {
    std::mutex Lock;
    std::map<double, double*> Cells;
};

TPool& Pool() {
    static TPool* Instance = new TPool;
    return *Instance;
}

double* NaNCell() {
    static double* Cell = [] {
        auto* C = static_cast<double*>(AllocateLowCell(8));
        *C = std::nan("");
        return C;
    }();
    return Cell;
}

} // namespace

uint32_t GetAddrOfCstNb(double Value) {
    if (std::isnan(Value))
        return Addr(NaNCell());
    TPool& Pool = ::Pool();
    const std::lock_guard<std::mutex> Guard(Pool.Lock);
    auto It = Pool.Cells.find(Value);
    if (It == Pool.Cells.end()) {
        auto* Cell = static_cast<double*>(AllocateLowCell(8));
        *Cell = Value;
        It = Pool.Cells.emplace(Value, Cell).first;
    }
    return Addr(It->second);
}

uint32_t GetAddrOfTemporary(int Index) { return Addr(WrittenCells().Temporary(Index)); }

std::vector<TAddressedCell> AddressedCells() {
    using TKind = TAddressedCell::TKind;
    std::vector<TAddressedCell> List;
    {
        TPool& Pool = ::Pool();
        const std::lock_guard<std::mutex> Guard(Pool.Lock);
        for (const auto& [Value, Cell] : Pool.Cells)
            List.push_back({TKind::PoolNumber, Addr(Cell), Value, 0, {}});
    }
    List.push_back({TKind::PoolNumber, Addr(NaNCell()), std::nan(""), 0, {}});
    ProcessScratch(); // listed with the others
    {
        TScratchRegistry& R = Registry();
        const std::lock_guard<std::mutex> Guard(R.Lock);
        for (const TScratchCells* C : R.Alive) {
            for (size_t I = 0; I < C->Temporaries.size(); ++I)
                List.push_back(
                    {TKind::Temporary, Addr(C->Temporaries[I]), 0, static_cast<int>(I), {}});
            const std::pair<const void*, const char*> Named[] = {{C->SavedCW, "SavedCW"},
                                                                 {C->RoundingCW, "RoundingCW"},
                                                                 {C->IntTmp, "IntTmp"},
                                                                 {C->HypTmp1, "HypTmp1"},
                                                                 {C->HypTmp2, "HypTmp2"}};
            for (const auto& [Cell, Name] : Named)
                List.push_back({TKind::Named, Addr(Cell), 0, 0, Name});
        }
    }
    const TSharedCells& S = SharedCells();
    const std::pair<const void*, const char*> Shared[] = {
        {S.DblPowerProc, "DblPowerProc"}, {S.ExpProc, "ExpProc"}, {S.LnProc, "LnProc"}};
    for (const auto& [Cell, Name] : Shared)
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

double CompiledPower(double Base, double Exponent) {
    // Repeated squaring is several times as fast as pow: DblPower's own path.
    if (std::floor(Exponent) == Exponent && std::fabs(Exponent) <= 2147483647.0)
        return static_cast<double>(IntPower(Base, static_cast<int>(Exponent)));
    // Else pow, five times as fast as exp and ln in extended precision, within a rounding of
    // the last bit. exp(exponent · ln(base)) has no value for a negative base, nor for
    // ln(1)·±∞, where pow gives one.
    if (Base < 0 || std::isnan(Exponent) || (Base == 1 && std::isinf(Exponent)))
        return std::numeric_limits<double>::quiet_NaN();
    return std::pow(Base, Exponent);
}

bool IsInlinePower(double Exponent) {
    constexpr double Largest = 32;
    return std::fabs(Exponent) <= Largest && std::floor(2 * Exponent) == 2 * Exponent;
}

int InlinePowerRegisters(double Exponent) {
    const double Magnitude = std::fabs(Exponent);
    const auto Whole = static_cast<unsigned>(Magnitude);
    const int Product = std::popcount(Whole) > 1 ? 1 : 0;
    return Whole != Magnitude && Whole > 0 ? 1 + Product : Product;
}

// ---------------------------------------------------------------------------------------------
// Items and their fragments

namespace {

constexpr TX87Register St0 = TX87Register::St0;
constexpr TX87Register St1 = TX87Register::St1;

// The compute procedure's frame: the fragments' scratch slot and the free variable.
const TMemory Scratch = TMemory::At(TRegister::Rbp, -8);
const TMemory FreeVariableSlot = TMemory::At(TRegister::Rbp, -16);

TMemory Pooled(double Value) { return TMemory::Absolute(GetAddrOfCstNb(Value)); }
TMemory Cell(const void* Address) { return TMemory::Absolute(Addr(Address)); }

// e to the top: y := x·log2(e); 2^frac(y) by F2XM1 plus 1, scaled by 2^int(y).
void Exp(TX87Encoder& E) {
    E.Fldl2e();
    E.Fmulp(St1); // y
    E.Fld(St0);
    E.Frndint();     // int(y), y
    E.FsubInto(St1); // int(y), frac(y)
    E.Fxch(St1);
    E.F2xm1();
    E.Fld1();
    E.Faddp(St1); // 2^frac(y), int(y)
    E.Fscale();
    E.Fstp(St1);
}

// Logarithms of the top: ln(2)·log2(x) and log10(2)·log2(x).
void Ln(TX87Encoder& E) {
    E.Fldln2();
    E.Fxch(St1);
    E.Fyl2x();
}

void Log10(TX87Encoder& E) {
    E.Fldlg2();
    E.Fxch(St1);
    E.Fyl2x();
}

// The x87 condition codes into the processor flags.
void StatusToFlags(TX87Encoder& E) {
    E.FnstswAx();
    E.Sahf();
}

// The same, AX kept.
void Flags(TX87Encoder& E) {
    E.PushWord(TRegister::Rax);
    StatusToFlags(E);
    E.PopWord(TRegister::Rax);
}

// The top compared with 0 and popped, the result in the flags (AX not kept).
void PopAndTestZero(TX87Encoder& E) {
    E.Fcomp(Pooled(0));
    StatusToFlags(E);
}

// 1 from One and 0 from Zero, going on together: one: fld1; jmp done; zero: fldz; done. A
// drop label, when given, pops the top before the value it leads into:
// [drop: fstp st0;] one: fld1; jmp done; [drop: fstp st0;] zero: fldz; done.
void OneOrZero(TX87Encoder& E, TLabel& One, TLabel& Zero, TLabel* DropIntoOne = nullptr,
               TLabel* DropIntoZero = nullptr) {
    const auto Drop = [&E](TLabel* Label) {
        if (Label) {
            E.Bind(*Label);
            E.Fstp(St0);
        }
    };
    TLabel Done;
    Drop(DropIntoOne);
    E.Bind(One);
    E.Fld1();
    E.Jmp(Done);
    Drop(DropIntoZero);
    E.Bind(Zero);
    E.Fldz();
    E.Bind(Done);
}

// 0 when the condition holds, else 1: jcc zero; fld1; jmp done; zero: fldz; done.
void OneUnless(TX87Encoder& E, TCondition Condition) {
    TLabel One, Zero;
    E.Jcc(Condition, Zero);
    OneOrZero(E, One, Zero);
}

// A relation's 1 or 0 from the flags of its comparison, Fails the condition on which it does
// not hold. Unordered operands (a NaN) make every relation fail but !=, whose failing condition
// is equality, as in C: jp zero (!=: jp one); jcc zero; one: fld1; jmp done; zero: fldz; done.
void RelationResult(TX87Encoder& E, TCondition Fails) {
    TLabel Zero, One;
    E.Jcc(TCondition::Parity, Fails == TCondition::Equal ? One : Zero);
    E.Jcc(Fails, Zero);
    OneOrZero(E, One, Zero);
}

// floor and ceiling: the top stored as an integer under a directed rounding mode, and loaded.
// The control word's rounding field is bits 10 and 11, its precision field bits 8 and 9.
enum class TRounding : uint16_t { Down = 0x0400, Up = 0x0800 };

void Rounded(TX87Encoder& E, TRounding Rounding) {
    constexpr uint16_t RoundingBits = 0x0C00;
    constexpr uint16_t ExtendedPrecision = 0x0300;
    const auto Mode = static_cast<uint16_t>(Rounding);
    const TScratchCells& C = WrittenCells();
    E.PushWord(TRegister::Rax);
    E.Fnstcw(Cell(C.SavedCW));
    E.MovWord(TRegister::Rax, Cell(C.SavedCW));
    E.AndAx(static_cast<uint16_t>(~(RoundingBits & ~Mode))); // the other rounding bit cleared
    E.OrAx(static_cast<uint16_t>(Mode | ExtendedPrecision));
    E.MovWord(Cell(C.RoundingCW), TRegister::Rax);
    E.Fldcw(Cell(C.RoundingCW));
    E.Fistp(Cell(C.IntTmp));
    E.Fild(Cell(C.IntTmp));
    E.Fldcw(Cell(C.SavedCW));
    E.PopWord(TRegister::Rax);
}

// n! as the product n·(n-1)·… of the factors above 1 (1 for n up to 1), by a loop with the
// counter in the frame's scratch slot and the accumulator on the stack; a NaN for a NaN, and
// infinity at once above 170, where the product overflows whatever the rest.
void Factorial(TX87Encoder& E) {
    TLabel Body, Test, Large, Done;
    E.Fld(St0);
    E.Fcomp(Pooled(170));
    Flags(E);
    E.Jcc(TCondition::Parity, Done); // NaN
    E.Jcc(TCondition::Above, Large);
    E.Fst(Scratch); // counter := n
    E.Fld1();
    E.Fxch(St1);
    E.Jmp(Test);
    E.Bind(Body);
    E.Fmul(Scratch); // accumulator · counter
    E.Fld(Scratch);
    E.Fsub(Pooled(1));
    E.Fst(Scratch); // counter - 1
    E.Bind(Test);
    E.Fcomp(Pooled(1));
    Flags(E);
    E.Jcc(TCondition::Above, Body); // while the counter is above 1
    E.Jmp(Done);
    E.Bind(Large);
    E.Fstp(St0);
    E.Fld(Pooled(std::numeric_limits<double>::infinity()));
    E.Bind(Done);
}

// The right operand on top, the left below it; 1 or 0 in their place. Both are computed; a
// right operand that decides alone (false for and, true for or) drops the left one and jumps to
// its result, otherwise the left operand's truth is the result.
void LogicalAndOr(TX87Encoder& E, bool Or) {
    TLabel DropLeft, One, Zero;
    E.PushWord(TRegister::Rax);
    PopAndTestZero(E); // the right operand
    E.Jcc(Or ? TCondition::NotEqual : TCondition::Equal, DropLeft);
    PopAndTestZero(E); // the left operand
    E.Jcc(TCondition::Equal, Zero);
    if (Or)
        E.Jmp(One);
    OneOrZero(E, One, Zero, Or ? &DropLeft : nullptr, Or ? nullptr : &DropLeft);
    E.PopWord(TRegister::Rax);
}

void LogicalXor(TX87Encoder& E) {
    E.PushWord(TRegister::Rax);
    E.PushWord(TRegister::Rdx);
    PopAndTestZero(E);
    E.Setcc(TCondition::NotEqual, TRegister::Rdx); // dl: the right operand is true
    PopAndTestZero(E);
    E.Setcc(TCondition::NotEqual, TRegister::Rax); // al: the left operand is true
    E.XorByte(TRegister::Rdx, TRegister::Rax);
    OneUnless(E, TCondition::Equal);
    E.PopWord(TRegister::Rdx);
    E.PopWord(TRegister::Rax);
}

void LogicalNot(TX87Encoder& E) {
    E.PushWord(TRegister::Rax);
    PopAndTestZero(E);
    OneUnless(E, TCondition::NotEqual);
    E.PopWord(TRegister::Rax);
}

// e^x and e^-x combined, then scaled: sinh and cosh halve, sech and csch take the reciprocal
// of twice the result.
enum class TCombination { Difference, Sum };
enum class TScaling { Half, ReciprocalOfTwice };

void Hyperbolic(TX87Encoder& E, TCombination Combination, TScaling Scaling) {
    E.Fld(St0);
    Exp(E);
    E.Fxch(St1);
    E.Fchs();
    Exp(E);
    if (Combination == TCombination::Difference)
        E.Fsubp(St1);
    else
        E.Faddp(St1);
    if (Scaling == TScaling::Half)
        E.Fmul(Pooled(0.5));
    else
        E.Fdivr(Pooled(2));
}

// tanh and coth: the two exponentials kept in HypTmp1 and HypTmp2.
void HyperbolicRatio(TX87Encoder& E, bool Tanh) {
    const TScratchCells& C = WrittenCells();
    E.Fld(St0);
    Exp(E);
    E.Fstp(Cell(C.HypTmp1)); // e^x
    E.Fchs();
    Exp(E);
    E.Fst(Cell(C.HypTmp2)); // e^-x
    if (Tanh)
        E.Fsubr(Cell(C.HypTmp1));
    else
        E.Fadd(Cell(C.HypTmp1));
    E.Fld(Cell(C.HypTmp1));
    if (Tanh)
        E.Fadd(Cell(C.HypTmp2));
    else
        E.Fsub(Cell(C.HypTmp2));
    E.Fdivp(St1);
}

// arcsin and arccos by the partial arctangent of x and sqrt(1 - x²).
void ArcSin(TX87Encoder& E, bool Cosine) {
    E.Fld(St0);
    E.Fld1();
    E.Fxch(St1);
    E.Fmul(St0);
    E.Fsubp(St1); // 1 - x²
    E.Fsqrt();
    if (Cosine)
        E.Fxch(St1);
    E.Fpatan();
}

void ArcTan(TX87Encoder& E) {
    E.Fld1();
    E.Fpatan();
}

void Reciprocal(TX87Encoder& E) { E.Fdivr(Pooled(1)); }

// The top to the power N >= 1 by repeated squaring over the bits of N from the lowest, as
// IntPower multiplies: the square on top, the product below it from the second bit set on.
void WholePower(TX87Encoder& E, unsigned N) {
    bool HasProduct = false;
    while (true) {
        const bool Last = (N >> 1) == 0;
        if (N & 1) {
            if (Last) {
                if (HasProduct)
                    E.Fmulp(St1);
                return; // with no product, the square is the power
            }
            if (HasProduct) {
                E.FmulInto(St1);
            } else {
                E.Fld(St0);
                HasProduct = true;
            }
        }
        N >>= 1;
        E.Fmul(St0);
    }
}

// x^n·sqrt(x) for a half-integral exponent n + 1/2, its magnitude made +0 for x = -0 as
// exp((n + 1/2)·ln(-0)) gives it; then the reciprocal for a negative exponent.
void InlinePower(TX87Encoder& E, double Exponent) {
    const double Magnitude = std::fabs(Exponent);
    const auto Whole = static_cast<unsigned>(Magnitude);
    if (Magnitude == 0) {
        E.Fstp(St0);
        E.Fld1();
        return;
    }
    if (Whole == Magnitude) {
        WholePower(E, Whole);
    } else if (Whole == 0) {
        E.Fsqrt();
        E.Fabs();
    } else {
        E.Fld(St0);
        E.Fsqrt();
        E.Fxch(St1);
        WholePower(E, Whole);
        E.Fmulp(St1);
        E.Fabs();
    }
    if (Exponent < 0)
        Reciprocal(E);
}

// A call of a routine of the C library's kind from inside an expression: its arguments (the
// last one on top of the x87 stack) pass in XMM0 and XMM1, and the Below values under them wait
// in the machine stack's frame, 80 bits in 16 bytes each so that they come back exactly, since the
// routine may use the whole x87 stack (System V has it empty at a call). RAX, RCX and RDX, which
// hold array addresses, are set again from the copies that the compute procedure keeps in R13,
// R14 and R15, which the routine keeps, as it does RBX. The body runs with rsp 16-byte aligned,
// and so does the routine: the frame is a multiple of 16 bytes. The result on top.
void RoutineCall(TX87Encoder& E, const uint64_t* Routine, int Arguments, int Below) {
    if (Below < 0 || Arguments + Below > 8)
        throw std::logic_error("more values than the x87 stack holds");
    const int Used = 8 * Arguments + 16 * Below;
    const int Frame = (Used + 15) / 16 * 16;
    auto Argument = [](int I) { return TMemory::At(TRegister::Rsp, 8 * I); };
    auto Kept = [Arguments](int J) { return TMemory::At(TRegister::Rsp, 8 * Arguments + 16 * J); };
    E.Sub(TRegister::Rsp, Frame);
    for (int I = Arguments - 1; I >= 0; --I)
        E.Fstp(Argument(I));
    for (int J = 0; J < Below; ++J)
        E.FstpExtended(Kept(J));
    E.Movsd(TXmmRegister::Xmm0, Argument(0));
    if (Arguments > 1)
        E.Movsd(TXmmRegister::Xmm1, Argument(1));
    E.Call(Cell(Routine));
    E.Movsd(Argument(0), TXmmRegister::Xmm0);
    for (int J = Below - 1; J >= 0; --J)
        E.FldExtended(Kept(J));
    E.Fld(Argument(0));
    E.Add(TRegister::Rsp, Frame);
    E.Mov(TRegister::Rax, TRegister::R13);
    E.Mov(TRegister::Rcx, TRegister::R14);
    E.Mov(TRegister::Rdx, TRegister::R15);
}

void Fragment(TX87Encoder& E, uint8_t Number, int Below) {
    const auto Operator = static_cast<Op::TOperator>(Number);
    switch (Operator) {
    case Op::RegisterCompare: E.Fcompp(); return; // the number of FoldedComparison too
    case Op::UpdateFlags: Flags(E); return;
    case Op::TestZero:
        E.Fcomp(Pooled(0));
        Flags(E);
        return;
    case Op::Plus: E.Faddp(St1); return;
    case Op::Minus: E.Fsubp(St1); return;
    case Op::ChangeOfSign: E.Fchs(); return;
    case Op::Times: E.Fmulp(St1); return;
    case Op::Divide: E.Fdivp(St1); return;
    case Op::ReversedMinus: E.Fsubrp(St1); return;
    case Op::ReversedDivide: E.Fdivrp(St1); return;
    case Op::Power: RoutineCall(E, SharedCells().DblPowerProc, 2, Below); return;
    case Op::Square: E.Fmul(St0); return;
    case Op::SquareRoot: E.Fsqrt(); return;
    case Op::Abs: E.Fabs(); return;
    case Op::Exp: RoutineCall(E, SharedCells().ExpProc, 1, Below); return;
    case Op::Ln: RoutineCall(E, SharedCells().LnProc, 1, Below); return;
    case Op::Log10: Log10(E); return;
    case Op::Floor: Rounded(E, TRounding::Down); return;
    case Op::Ceiling: Rounded(E, TRounding::Up); return;
    case Op::Factorial: Factorial(E); return;
    case Op::And: LogicalAndOr(E, false); return;
    case Op::Or: LogicalAndOr(E, true); return;
    case Op::Xor: LogicalXor(E); return;
    case Op::Not: LogicalNot(E); return;
    case Op::Sin: E.Fsin(); return;
    case Op::Cos: E.Fcos(); return;
    case Op::Tan:
        E.Fptan();
        E.Fstp(St0); // the 1 that fptan pushes
        return;
    case Op::Sec:
        E.Fcos();
        E.Fld1();
        E.Fdivrp(St1);
        return;
    case Op::Csc:
        E.Fsin();
        E.Fld1();
        E.Fdivrp(St1);
        return;
    case Op::Cot:
        E.Fptan(); // 1 over tan(x)
        E.Fdivrp(St1);
        return;
    case Op::Sinh: Hyperbolic(E, TCombination::Difference, TScaling::Half); return;
    case Op::Cosh: Hyperbolic(E, TCombination::Sum, TScaling::Half); return;
    case Op::Tanh: HyperbolicRatio(E, true); return;
    case Op::Sech: Hyperbolic(E, TCombination::Sum, TScaling::ReciprocalOfTwice); return;
    case Op::Csch: Hyperbolic(E, TCombination::Difference, TScaling::ReciprocalOfTwice); return;
    case Op::Coth: HyperbolicRatio(E, false); return;
    case Op::ArcSin: ArcSin(E, false); return;
    case Op::ArcCos: ArcSin(E, true); return;
    case Op::ArcTan: ArcTan(E); return;
    case Op::ArcSec:
        Reciprocal(E);
        ArcSin(E, true);
        return;
    case Op::ArcCsc:
        Reciprocal(E);
        ArcSin(E, false);
        return;
    case Op::ArcCot:
        Reciprocal(E);
        ArcTan(E);
        return;
    case Op::ArcSinh: // ln(x + sqrt(x² + 1))
        E.Fld(St0);
        E.Fmul(St0);
        E.Fadd(Pooled(1));
        E.Fsqrt();
        E.Faddp(St1);
        Ln(E);
        return;
    case Op::ArcCosh: // ln(x + (x + 1)·sqrt((x - 1)/(x + 1)))
        E.Fst(Scratch);
        E.Fsub(Pooled(1));
        E.Fld(Scratch);
        E.Fadd(Pooled(1));
        E.Fdivp(St1);
        E.Fsqrt();
        E.Fld(Scratch);
        E.Fadd(Pooled(1));
        E.Fmulp(St1);
        E.Fld(Scratch);
        E.Faddp(St1);
        Ln(E);
        return;
    case Op::ArcTanh: // ln((1 + x)/(1 - x))/2
    case Op::ArcCoth: // ln((x + 1)/(x - 1))/2
        E.Fst(Scratch);
        E.Fadd(Pooled(1));
        E.Fld(Scratch);
        if (Operator == Op::ArcTanh)
            E.Fsubr(Pooled(1));
        else
            E.Fsub(Pooled(1));
        E.Fdivp(St1);
        Ln(E);
        E.Fmul(Pooled(0.5));
        return;
    case Op::ArcSech: // ln((1 + sqrt(1 - x²))/x)
        E.Fst(Scratch);
        E.Fmul(St0);
        E.Fsubr(Pooled(1));
        E.Fsqrt();
        E.Fadd(Pooled(1));
        E.Fld(Scratch);
        E.Fdivp(St1);
        Ln(E);
        return;
    case Op::ArcCsch: // ln(sqrt(1/x² + 1) + 1/x)
        E.Fst(Scratch);
        E.Fmul(St0);
        E.Fdivr(Pooled(1));
        E.Fadd(Pooled(1));
        E.Fsqrt();
        E.Fld(Scratch);
        E.Fdivr(Pooled(1));
        E.Faddp(St1);
        Ln(E);
        return;
    case Op::ConstantPower: // its exponent is no operator number: made by ConstantPower
    case Op::Pending:
    case Op::Store:
    case Op::Jump: break;
    }
    throw std::logic_error("no fragment for operator " + std::to_string(Number));
}

// The register that holds each array's address in the compute procedure.
TRegister RegisterOf(TOperandKind Kind) {
    switch (Kind) {
    case TOperandKind::okStateVariable: return TRegister::Rax;
    case TOperandKind::okRate: return TRegister::Rcx;
    case TOperandKind::okComputed: return TRegister::Rdx;
    case TOperandKind::okConstant: return TRegister::Rbx;
    case TOperandKind::okFreeVariable:
    case TOperandKind::okNumber:
    case TOperandKind::okTemporary: break;
    }
    throw std::logic_error("the operand is not an array element");
}

// Where an operand item's value lies.
TMemory OperandOf(const TCellMLModelRuntimeRPNStackItem& Item) {
    switch (Item.OperandKind) {
    case TOperandKind::okFreeVariable: return FreeVariableSlot;
    case TOperandKind::okNumber: return Pooled(Item.Nb);
    case TOperandKind::okTemporary: return TMemory::Absolute(GetAddrOfTemporary(Item.Index));
    case TOperandKind::okStateVariable:
    case TOperandKind::okRate:
    case TOperandKind::okConstant:
    case TOperandKind::okComputed: break;
    }
    return TMemory::At(RegisterOf(Item.OperandKind), 8 * Item.Index);
}

} // namespace

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(TFreeVariable)
    : OperandKind(TOperandKind::okFreeVariable) {}

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(double Value)
    : OperandKind(TOperandKind::okNumber), Nb(Value) {}

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(uint8_t Operator, int Below)
    : OperandKind(TOperandKind::okFreeVariable), Operator(Operator) {
    TX87Encoder E(Code);
    Fragment(E, Operator, Below);
}

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(uint8_t Access, int Index,
                                                                 TOperandKind Kind)
    : OperandKind(Kind), Operator(Access), Index(Index) {
    if (Access == Op::Store)
        TX87Encoder(Code).Fstp(OperandOf(*this));
}

TCellMLModelRuntimeRPNStackItem::TCellMLModelRuntimeRPNStackItem(TJump, uint8_t Condition,
                                                                 bool IsSetResult)
    : Operator(Op::Jump), Index(Condition), Nb(IsSetResult ? 1 : 0) {
    TX87Encoder E(Code);
    if (IsSetResult)
        RelationResult(E, static_cast<TCondition>(Condition));
    else if (Condition == 1)
        E.JmpNear(0); // to the store, its distance filled in later
}

TCellMLModelRuntimeRPNStackItem TCellMLModelRuntimeRPNStackItem::ConstantPower(double Exponent) {
    if (!IsInlinePower(Exponent))
        throw std::logic_error("no power in line for that exponent");
    TCellMLModelRuntimeRPNStackItem Item;
    Item.Operator = Op::ConstantPower;
    Item.Nb = Exponent;
    TX87Encoder E(Item.Code);
    InlinePower(E, Exponent);
    return Item;
}

TCellMLModelRuntimeRPNStackItem TCellMLModelRuntimeRPNStackItem::Temporary(int Index) {
    TCellMLModelRuntimeRPNStackItem Item;
    Item.OperandKind = TOperandKind::okTemporary;
    Item.Index = Index;
    return Item;
}

void TCellMLModelRuntimeRPNStackItem::GenerateMC() {
    if (Code.Length() != 0 || Operator != Op::Pending)
        return;
    TX87Encoder E(Code);
    if (OperandKind == TOperandKind::okNumber) {
        if (Nb == 0) {
            E.Fldz();
            return;
        }
        if (Nb == 1) {
            E.Fld1();
            return;
        }
        if (Nb == 3.141592653589793) {
            E.Fldpi();
            return;
        }
    }
    E.Fld(OperandOf(*this));
}

void TCellMLModelRuntimeRPNStackItem::AddOperator(uint8_t Operator, bool RightSide) {
    const TMemory Operand = OperandOf(*this);
    TX87Encoder E(Code);
    // An operator number, not every operator: only these four take an operand from memory.
    switch (Operator) {
    case Op::Plus: E.Fadd(Operand); break;
    case Op::Times: E.Fmul(Operand); break;
    case Op::Minus: // the value on the stack minus this operand, or the reverse
        RightSide ? E.Fsub(Operand) : E.Fsubr(Operand);
        break;
    case Op::Divide: RightSide ? E.Fdiv(Operand) : E.Fdivr(Operand); break;
    default: throw std::logic_error("only + - * / fold into an operand");
    }
    this->Operator = Operator;
}

void TCellMLModelRuntimeRPNStackItem::AddComparison() {
    Operator = Op::FoldedComparison;
    TX87Encoder(Code).Fcomp(OperandOf(*this));
}

// ---------------------------------------------------------------------------------------------
// Runtime

int TCellMLModelRuntime::Compare(const TCellMLModelRuntimeVariable& A,
                                 const TCellMLModelRuntimeVariable& B) {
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
    InitProc = InitExecutable.EntryAs<TInitProc>();
    ComputeProc = ComputeExecutable.EntryAs<TComputeProc>();
}

TInitialValues FillRuntimeLists(const TCellMLModel& Model, TCellMLModelRuntime& Runtime) {
    using S = TCellMLModelVariableState;
    Runtime.SetName(Model.Name);
    Runtime.FreeVariable = Model.FreeVariable;
    Runtime.FreeVariableUnits = Model.FreeVariableUnits;

    // The runtime's lists, in key order whatever order the analysis left its list in.
    struct TInitial {
        TCellMLModelRuntimeVariable Variable;
        std::string Value;
    };
    std::vector<TInitial> States, Constants;
    for (const TCellMLModelVariable* V : Model.ModelVariableList) {
        TInitial Entry{{V->ComponentName, V->VariableName, V->Units}, V->InitialValue};
        if (V->VarState == S::vsState)
            States.push_back(std::move(Entry));
        else if (V->VarState == S::vsConstant)
            Constants.push_back(std::move(Entry));
        else if (V->VarState == S::vsComputed)
            Runtime.ComputedVariables.push_back(Entry.Variable);
    }
    auto ByKey = [](const auto& A, const auto& B) {
        return TCellMLModelRuntime::Compare(A, B) < 0;
    };
    auto EntryByKey = [](const TInitial& A, const TInitial& B) {
        return TCellMLModelRuntime::Compare(A.Variable, B.Variable) < 0;
    };
    std::stable_sort(States.begin(), States.end(), EntryByKey);
    std::stable_sort(Constants.begin(), Constants.end(), EntryByKey);
    std::stable_sort(Runtime.ComputedVariables.begin(), Runtime.ComputedVariables.end(), ByKey);

    auto InitialValue = [](const TInitial& Entry) {
        double Value = 0;
        if (!TCommonModule::StrToDouble(Entry.Value, Value))
            throw std::runtime_error(
                "the variable '" + Entry.Variable.Name + "' of the component '" +
                Entry.Variable.Component +
                "' has no initial value that is a number, so the model cannot be run");
        return Value;
    };
    TInitialValues Values;
    for (const TInitial& Entry : States) {
        Values.States.push_back(InitialValue(Entry));
        Runtime.StateVariables.push_back(Entry.Variable);
    }
    for (const TInitial& Entry : Constants) {
        Values.Constants.push_back(InitialValue(Entry));
        Runtime.Constants.push_back(Entry.Variable);
    }
    return Values;
}
