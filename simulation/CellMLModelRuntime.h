#pragma once

#include "CodeBuffer.h"
#include "MachineMemory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What an operand item addresses.
enum class TOperandKind : uint8_t {
    okFreeVariable = 0,  // the free variable, in the compute procedure's frame
    okStateVariable = 1, // Y[Index], array address in RAX
    okRate = 2,          // dY[Index], in RCX
    okNumber = 3,        // the pooled double Nb, by absolute address
    okConstant = 4,      // Csts[Index], in RBX
    okComputed = 5,      // Computed[Index], in RDX
    okTemporary = 6,     // a spill cell of an expression too deep for the x87 stack
};

// Operator numbers of the items. A folded comparison and a comparison of two registers share
// a number: the item's code tells them apart.
namespace Op {
enum TOperator : uint8_t {
    Pending = 0,
    Store = 1,
    FoldedComparison = 2,
    RegisterCompare = 2,
    UpdateFlags = 3,
    Jump = 4,
    TestZero = 5,
    Plus = 12,
    Minus = 13,
    ChangeOfSign = 14,
    Times = 15,
    Divide = 16,
    Power = 17,
    Square = 18,
    SquareRoot = 19,
    Abs = 20,
    Exp = 21,
    Ln = 22,
    Log10 = 23,
    Floor = 24,
    Ceiling = 25,
    Factorial = 26,
    And = 27,
    Or = 28,
    Xor = 29,
    Not = 30,
    Sin = 31,
    Cos = 32,
    Tan = 33,
    Sec = 34,
    Csc = 35,
    Cot = 36,
    Sinh = 37,
    Cosh = 38,
    Tanh = 39,
    Sech = 40,
    Csch = 41,
    Coth = 42,
    ArcSin = 43,
    ArcCos = 44,
    ArcTan = 45,
    ArcSec = 46,
    ArcCsc = 47,
    ArcCot = 48,
    ArcSinh = 49,
    ArcCosh = 50,
    ArcTanh = 51,
    ArcSech = 52,
    ArcCsch = 53,
    ArcCoth = 54,
    // The top to a constant power (the item's Nb) in line, for an exponent that
    // IsInlinePower accepts.
    ConstantPower = 55,
    // The operations of two values on the stack whose right operand was computed first, below
    // the left one (Plus and Times serve both orders).
    ReversedMinus = 56,
    ReversedDivide = 57
};
}

// One item of an equation in reverse-Polish order, with the machine code that performs it on
// the x87 register stack. An item is pending while Operator is 0: an operand whose load is
// emitted only when it is finalised, unless an operation is folded into it first.
class TCellMLModelRuntimeRPNStackItem {
  public:
    struct TFreeVariable {};
    struct TJump {};

    // A pending operand: the free variable, a number, or a variable of one of the arrays.
    explicit TCellMLModelRuntimeRPNStackItem(TFreeVariable);
    explicit TCellMLModelRuntimeRPNStackItem(double Value);
    // An operator item with its fragment. Below is the number of values that lie on the x87
    // stack under its operands: a fragment that calls a routine keeps them in memory meanwhile.
    explicit TCellMLModelRuntimeRPNStackItem(uint8_t Operator, int Below = 0);
    // A variable access: Access 0 is a pending load, 1 a store (rates and computed variables).
    TCellMLModelRuntimeRPNStackItem(uint8_t Access, int Index, TOperandKind Kind);
    // A jump item: the set-result jump of a comparison (condition 2 to 7), the jump to the
    // store of a piecewise (1) or the conditional jump of a piece (a condition of
    // TCondition), completed later. Its condition is kept in Index.
    TCellMLModelRuntimeRPNStackItem(TJump, uint8_t Condition, bool IsSetResult);
    // A pending operand held in a spill cell.
    static TCellMLModelRuntimeRPNStackItem Temporary(int Index);
    // The top to the power Exponent, without a call (IsInlinePower (Exponent) must hold).
    static TCellMLModelRuntimeRPNStackItem ConstantPower(double Exponent);

    bool IsPending() const { return Operator == Op::Pending; }
    // The jump that makes a comparison's result 1 or 0.
    bool IsSetResultJump() const { return Operator == Op::Jump && Nb == 1; }
    // A piece's conditional jump taken on the flags of a relation rather than on a value
    // compared with 0.
    bool OnRelation = false;
    void GenerateMC();
    void AddOperator(uint8_t Operator, bool RightSide);
    void AddComparison();

    TOperandKind OperandKind = TOperandKind::okFreeVariable;
    uint8_t Operator = 0;
    int Index = 0;
    double Nb = 0;
    TCellMLModelRuntimeString Code;

  private:
    TCellMLModelRuntimeRPNStackItem() = default;
};

struct TCellMLModelRuntimeVariable {
    std::string Component;
    std::string Name;
    std::string Units;
};

struct TAddressedCell;
std::vector<TAddressedCell> AddressedCells();

// The low cells that one compiled model's code writes: the control words and the integer of
// floor and ceiling, the two exponentials of tanh and coth, and the spill cells of expressions
// too deep for the x87 stack. Each compiled model has its own, so that models run side by side
// on several threads (one thread at a time per model); given back when it goes.
class TScratchCells {
  public:
    TScratchCells();
    ~TScratchCells();
    TScratchCells(const TScratchCells&) = delete;
    TScratchCells& operator=(const TScratchCells&) = delete;

    uint16_t* const SavedCW;
    uint16_t* const RoundingCW;
    int32_t* const IntTmp;
    double* const HypTmp1;
    double* const HypTmp2;
    // The spill cell of that index, made when first asked for.
    double* Temporary(int Index);

  private:
    friend std::vector<TAddressedCell> AddressedCells();
    std::vector<double*> Temporaries;
};

// Code compiled elsewhere than in the runtime's own buffers (by the optimising tier): whatever
// keeps its procedures alive, destroyed with the runtime.
class TNativeCode {
  public:
    virtual ~TNativeCode() = default;
};

// A compiled model: an initialisation procedure that writes the initial values of the state
// variables and constants, a compute procedure that evaluates every equation once, and the
// lists that say which array element holds which variable. Its procedures write only the arrays
// they are given, their stack and cells of the model's own: compiled models run at the same time
// on several threads, each model on one thread at a time (its own cells are not shared).
class TCellMLModelRuntime {
  public:
    using TInitProc = void (*)(double* Y, double* Csts);
    using TComputeProc = void (*)(double FreeVariable, double* Y, double* dY, double* Csts,
                                  double* Computed);

    void SetName(std::string NewName) { Name = std::move(NewName); }
    // Makes both buffers executable and sets the entry points; nothing is appended afterwards.
    void Finalise();
    // Orders the lists by component and name, as CompareStr compares the key C_V.
    static int Compare(const TCellMLModelRuntimeVariable& A, const TCellMLModelRuntimeVariable& B);
    // The position of a variable in one of the lists (binary search), or -1.
    static int IndexOf(const std::vector<TCellMLModelRuntimeVariable>& List,
                       const std::string& Component, const std::string& Name);

    TCellMLModelRuntimeString InitCode;
    TCellMLModelRuntimeString ComputeCode;
    std::string Name = "???";
    TInitProc InitProc = nullptr;
    TComputeProc ComputeProc = nullptr;
    std::string FreeVariable;
    std::string FreeVariableUnits;
    std::vector<TCellMLModelRuntimeVariable> StateVariables;
    std::vector<TCellMLModelRuntimeVariable> Constants;
    std::vector<TCellMLModelRuntimeVariable> ComputedVariables;
    // Owns InitProc and ComputeProc when the optimising tier compiled them.
    std::unique_ptr<TNativeCode> NativeCode;
    // The cells that the x87 tier's code writes, made by its compilation.
    std::unique_ptr<TScratchCells> Scratch;

  private:
    TExecutableCode InitExecutable;
    TExecutableCode ComputeExecutable;
};

// The initial values of the runtime's state variables and constants, in the order of its lists.
struct TInitialValues {
    std::vector<double> States;
    std::vector<double> Constants;
};

// Fills the runtime's name, free variable and lists of variables from an analysed model, each
// list in key order. Throws std::runtime_error when an initial value is no number.
TInitialValues FillRuntimeLists(const class TCellMLModel& Model, TCellMLModelRuntime& Runtime);

// While it lasts, the code generated on the calling thread writes the runtime's own scratch
// cells (made if it has none yet): set by a compilation around its work. Outside any, code is
// generated with process-wide cells, which only one procedure at a time may use (single items
// generated for tests).
class TScratchCellsScope {
  public:
    explicit TScratchCellsScope(TCellMLModelRuntime& Runtime);
    ~TScratchCellsScope();
    TScratchCellsScope(const TScratchCellsScope&) = delete;
    TScratchCellsScope& operator=(const TScratchCellsScope&) = delete;

  private:
    TScratchCells* Previous;
};

// The 32-bit address of the pooled cell holding the value; equal values share one cell, which
// code only reads. Safe from any thread.
uint32_t GetAddrOfCstNb(double Value);
// The spill cell of that number: the compiled model's own within a TScratchCellsScope, else
// the process-wide one.
uint32_t GetAddrOfTemporary(int Index);

// The low cells that generated code may address, so far, each with its address: the pooled
// numbers, the spill cells and the named cells (SavedCW, DblPowerProc, ...), those of every
// compiled model alive and the process-wide ones, a name for several cells then. For listings
// of generated code, whose absolute operands differ from run to run.
struct TAddressedCell {
    enum class TKind : uint8_t { PoolNumber, Temporary, Named };
    TKind Kind;
    uint32_t Address;
    double Value;     // a pooled number's
    int Index;        // a spill cell's
    std::string Name; // a named cell's
};
std::vector<TAddressedCell> AddressedCells();

// Base to the power exponent: by repeated squaring for an integral exponent, else
// exp(exponent · ln(base)); in extended precision, rounded to a double.
long double IntPower(long double Base, int Exponent);
double DblPower(double Base, double Exponent);
// The power routine of compiled code: DblPower, except that a fractional exponent goes to the C
// library's pow (correctly rounded where DblPower rounds an extended result: the same answers
// within a rounding of the last bit), which is faster.
double CompiledPower(double Base, double Exponent);

// Whether a constant exponent is computed in line, by multiplications (repeated squaring, as
// IntPower, in extended precision), a square root for a half, and a reciprocal for a negative
// exponent: a multiple of 1/2 of magnitude up to 32.
bool IsInlinePower(double Exponent);
// The x87 registers that the power in line uses beyond its operand.
int InlinePowerRegisters(double Exponent);
