#include "CellMLAPIToLLVMEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"
#include "MathMLEquationBinTree.h"

#include <llvm/ExecutionEngine/Orc/ExecutionUtils.h>
#include <llvm/ExecutionEngine/Orc/JITTargetMachineBuilder.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Target/TargetMachine.h>

#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

using K = TMathMLNodeKind;
using S = TCellMLModelVariableState;
using TNode = TMathMLEquationBinTree;

namespace {

// A number text that no reader would leave: the model is not run with some value in its place.
std::string NotANumber(const std::string& Component, const std::string& Text) {
    return "the number '" + Text + "' in the component '" + Component +
           "' is not a valid floating point value, so the model cannot be run";
}

constexpr const char* InitName = "ZymInit";
constexpr const char* ComputeName = "ZymCompute";

// Literal integral exponents up to this magnitude become multiplications (as IntPower squares
// and multiplies); beyond it pow rounds better than a long chain of products.
constexpr double MaxMultipliedExponent = 8;

// The JIT that holds a model's procedures: its memory goes with it.
class TLLVMCode : public TNativeCode {
  public:
    explicit TLLVMCode(std::unique_ptr<llvm::orc::LLJIT> JIT) : JIT(std::move(JIT)) {}

  private:
    std::unique_ptr<llvm::orc::LLJIT> JIT;
};

[[noreturn]] void Fail(const std::string& What, llvm::Error Error) {
    throw std::runtime_error("the optimising compiler failed " + What + ": " +
                             llvm::toString(std::move(Error)));
}

template <typename T> T Take(const std::string& What, llvm::Expected<T> Value) {
    if (!Value)
        Fail(What, Value.takeError());
    return std::move(*Value);
}

void InitialiseLLVM() {
    static bool Failed = false;
    static std::once_flag Once;
    std::call_once(Once, [] {
        // Both answer true when they fail.
        Failed = llvm::InitializeNativeTarget() || llvm::InitializeNativeTargetAsmPrinter();
    });
    if (Failed)
        throw std::runtime_error("the optimising compiler does not know this machine");
}

bool IsLiteralTwo(const TNode* Node) {
    double Value = 0;
    return Node && TCommonModule::StrToDouble(Node->Text, Value) && Value == 2;
}

// The IR of a model's two procedures, from its equation trees.
class TIRGenerator {
  public:
    TIRGenerator(TCellMLModel& Model, const TCellMLModelRuntime& Runtime, llvm::Module& Module)
        : Model(Model), Runtime(Runtime), Module(Module), Context(Module.getContext()),
          B(Module.getContext()), Double(llvm::Type::getDoubleTy(Module.getContext())),
          Pointer(llvm::PointerType::get(Module.getContext(), 0)) {}

    // void ZymInit(double* Y, double* Csts)
    void GenerateInit(const TInitialValues& Initial);
    // void ZymCompute(double t, double* Y, double* dY, double* Csts, double* Computed)
    void GenerateCompute();

  private:
    void Equation(const std::string& Component, const TNode* Root);
    llvm::Value* Value(const std::string& Component, const TNode* Root);
    // The value of a node that is no binary operation.
    llvm::Value* NodeValue(const std::string& Component, const TNode* Node);
    llvm::Value* Operation(TMathMLNodeKind Kind, llvm::Value* L, llvm::Value* R);
    // The value of the chosen case; when no condition holds, a branch to NoCase if given, else
    // NaN.
    llvm::Value* Piecewise(const std::string& Component, const TNode* Node,
                           llvm::BasicBlock* NoCase);
    llvm::Value* Variable(const std::string& Component, const std::string& Name);
    llvm::Value* Rate(const std::string& Component, const TNode* Node);
    llvm::Value* Power(llvm::Value* Base, const TNode* ExponentNode, llvm::Value* Exponent);
    llvm::Value* Rounded(llvm::Intrinsic::ID Rounding, llvm::Value* X);

    llvm::Value* Number(double Value) { return llvm::ConstantFP::get(Double, Value); }
    llvm::Value* Element(llvm::Value* Array, int Index) {
        return B.CreateConstInBoundsGEP1_64(Double, Array, static_cast<uint64_t>(Index));
    }
    llvm::Value* Load(llvm::Value* Array, int Index) {
        return B.CreateLoad(Double, Element(Array, Index));
    }
    llvm::Value* Bool(llvm::Value* Condition) { return B.CreateUIToFP(Condition, Double); }
    // A condition holds when its value is neither zero nor NaN, as the x87 tier tests it.
    llvm::Value* IsTrue(llvm::Value* X) { return B.CreateFCmpONE(X, Number(0)); }
    llvm::Value* Reciprocal(llvm::Value* X) { return B.CreateFDiv(Number(1), X); }
    // A function of the C library's mathematics, double (double [, double]). It never reads
    // or writes memory that the code can see (errno is never looked at), so that calls with
    // the same arguments are computed once.
    llvm::Value* Call(const char* Name, llvm::Value* X, llvm::Value* Second = nullptr);
    llvm::Value* Intrinsic(llvm::Intrinsic::ID Id, llvm::Value* X) {
        return B.CreateUnaryIntrinsic(Id, X);
    }
    llvm::Function* Factorial();
    llvm::Function* PowerFunction();

    TCellMLModel& Model;
    const TCellMLModelRuntime& Runtime;
    llvm::Module& Module;
    llvm::LLVMContext& Context;
    llvm::IRBuilder<> B;
    llvm::Type* Double;
    llvm::Type* Pointer;
    llvm::Function* Compute = nullptr;
    llvm::Value *T = nullptr, *Y = nullptr, *DY = nullptr, *Csts = nullptr, *Computed = nullptr;
    llvm::Function* FactorialFunction = nullptr;
    llvm::Function* DblPowerFunction = nullptr;
};

void TIRGenerator::GenerateInit(const TInitialValues& Initial) {
    auto* Type = llvm::FunctionType::get(B.getVoidTy(), {Pointer, Pointer}, false);
    auto* Init = llvm::Function::Create(Type, llvm::Function::ExternalLinkage, InitName, Module);
    Init->setDoesNotThrow();
    B.SetInsertPoint(llvm::BasicBlock::Create(Context, "entry", Init));
    for (size_t I = 0; I < Initial.States.size(); ++I)
        B.CreateStore(Number(Initial.States[I]), Element(Init->getArg(0), static_cast<int>(I)));
    for (size_t J = 0; J < Initial.Constants.size(); ++J)
        B.CreateStore(Number(Initial.Constants[J]), Element(Init->getArg(1), static_cast<int>(J)));
    B.CreateRetVoid();
}

void TIRGenerator::GenerateCompute() {
    auto* Type =
        llvm::FunctionType::get(B.getVoidTy(), {Double, Pointer, Pointer, Pointer, Pointer}, false);
    Compute = llvm::Function::Create(Type, llvm::Function::ExternalLinkage, ComputeName, Module);
    Compute->setDoesNotThrow();
    // The four arrays are distinct: a store into one never changes what is read from another.
    for (unsigned Argument = 1; Argument <= 4; ++Argument)
        Compute->addParamAttr(Argument, llvm::Attribute::NoAlias);
    T = Compute->getArg(0);
    Y = Compute->getArg(1);
    DY = Compute->getArg(2);
    Csts = Compute->getArg(3);
    Computed = Compute->getArg(4);
    B.SetInsertPoint(llvm::BasicBlock::Create(Context, "entry", Compute));
    for (const TCellMLModelEquation* Eqn : Model.ModelEquationList)
        Equation(Eqn->ComponentName, Eqn->Equation);
    B.CreateRetVoid();
}

void TIRGenerator::Equation(const std::string& Component, const TNode* Root) {
    const TNode* Left = Root->Left.get();
    const bool IsRate = Left->Kind == K::diff;
    const TCellMLModelVariable* V =
        Model.MapVariable(Component, IsRate ? Left->Right->Text : Left->Text);
    const int Index = !V       ? -1
                      : IsRate ? TCellMLModelRuntime::IndexOf(Runtime.StateVariables,
                                                              V->ComponentName, V->VariableName)
                               : TCellMLModelRuntime::IndexOf(Runtime.ComputedVariables,
                                                              V->ComponentName, V->VariableName);
    if (Index < 0)
        throw std::runtime_error(
            "an equation of the component '" + Component +
            "' defines neither a rate nor a computed variable, so the model cannot be run");
    llvm::Value* Target = Element(IsRate ? DY : Computed, Index);
    const TNode* Right = Root->Right.get();
    if (Right && Right->Kind == K::piecewise) {
        // When no case holds, the store is skipped: the variable keeps its value.
        llvm::BasicBlock* Done = llvm::BasicBlock::Create(Context, "done", Compute);
        B.CreateStore(Piecewise(Component, Right, Done), Target);
        B.CreateBr(Done);
        B.SetInsertPoint(Done);
        return;
    }
    B.CreateStore(Value(Component, Right), Target);
}

llvm::Value* TIRGenerator::Piecewise(const std::string& Component, const TNode* Node,
                                     llvm::BasicBlock* NoCase) {
    llvm::BasicBlock* Merge = llvm::BasicBlock::Create(Context, "case.value", Compute);
    std::vector<std::pair<llvm::Value*, llvm::BasicBlock*>> Values;
    bool HasOtherwise = false;
    for (const TNode* Case : PiecewiseCases(Node)) {
        if (Case->Kind == K::otherwise) {
            Values.emplace_back(Value(Component, Case->Left.get()), B.GetInsertBlock());
            B.CreateBr(Merge);
            HasOtherwise = true;
            break; // nothing after an otherwise can be reached
        }
        if (Case->Kind != K::piece)
            continue;
        llvm::Value* Condition = IsTrue(Value(Component, Case->Right.get()));
        llvm::BasicBlock* Then = llvm::BasicBlock::Create(Context, "case", Compute);
        llvm::BasicBlock* Next = llvm::BasicBlock::Create(Context, "next", Compute);
        B.CreateCondBr(Condition, Then, Next);
        B.SetInsertPoint(Then);
        Values.emplace_back(Value(Component, Case->Left.get()), B.GetInsertBlock());
        B.CreateBr(Merge);
        B.SetInsertPoint(Next);
    }
    if (!HasOtherwise) {
        if (NoCase) {
            B.CreateBr(NoCase);
        } else {
            Values.emplace_back(Number(std::numeric_limits<double>::quiet_NaN()),
                                B.GetInsertBlock());
            B.CreateBr(Merge);
        }
    }
    B.SetInsertPoint(Merge);
    if (Values.empty()) // no case at all: nothing reaches the value
        return llvm::UndefValue::get(Double);
    llvm::PHINode* Result = B.CreatePHI(Double, static_cast<unsigned>(Values.size()));
    for (const auto& [V, From] : Values)
        Result->addIncoming(V, From);
    return Result;
}

llvm::Value* TIRGenerator::Variable(const std::string& Component, const std::string& Name) {
    const TCellMLModelVariable* V = Model.MapVariable(Component, Name);
    int Index = -1;
    llvm::Value* Array = nullptr;
    if (V) {
        switch (V->VarState) {
        case S::vsFree: return T;
        case S::vsState:
            Array = Y;
            Index = TCellMLModelRuntime::IndexOf(Runtime.StateVariables, V->ComponentName,
                                                 V->VariableName);
            break;
        case S::vsConstant:
            Array = Csts;
            Index =
                TCellMLModelRuntime::IndexOf(Runtime.Constants, V->ComponentName, V->VariableName);
            break;
        case S::vsComputed:
            Array = Computed;
            Index = TCellMLModelRuntime::IndexOf(Runtime.ComputedVariables, V->ComponentName,
                                                 V->VariableName);
            break;
        case S::vsUnknown:
        case S::vsMapped:
        case S::vsInitialised: break;
        }
    }
    // Validation only warns of a variable with no role: one that an equation reads leaves the
    // equation without a value.
    if (Index < 0)
        throw std::runtime_error(
            "the variable '" + Name + "' of the component '" + Component +
            "' is neither initialised nor computed, so the model cannot be run");
    return Load(Array, Index);
}

llvm::Value* TIRGenerator::Rate(const std::string& Component, const TNode* Node) {
    const std::string Name = Node->Right ? Node->Right->Text : std::string();
    const TCellMLModelVariable* V = Node->Right ? Model.MapVariable(Component, Name) : nullptr;
    const int Index =
        V ? TCellMLModelRuntime::IndexOf(Runtime.StateVariables, V->ComponentName, V->VariableName)
          : -1;
    if (Index < 0)
        throw std::runtime_error(
            "the rate of the variable '" + Name + "' of the component '" + Component +
            "' is read, but no differential equation computes it, so the model cannot be run");
    return Load(DY, Index);
}

llvm::Value* TIRGenerator::Call(const char* Name, llvm::Value* X, llvm::Value* Second) {
    std::vector<llvm::Type*> Parameters(Second ? 2 : 1, Double);
    llvm::FunctionCallee Callee =
        Module.getOrInsertFunction(Name, llvm::FunctionType::get(Double, Parameters, false));
    if (auto* Function = llvm::dyn_cast<llvm::Function>(Callee.getCallee())) {
        Function->setDoesNotThrow();
        Function->setDoesNotAccessMemory();
        Function->setWillReturn();
    }
    llvm::CallInst* Result = Second ? B.CreateCall(Callee, {X, Second}) : B.CreateCall(Callee, {X});
    Result->setDoesNotAccessMemory();
    return Result;
}

// floor and ceiling go through a 32-bit integer: a result outside its range, or NaN, is
// -2147483648, and a zero result is +0.
llvm::Value* TIRGenerator::Rounded(llvm::Intrinsic::ID Rounding, llvm::Value* X) {
    llvm::Value* R = Intrinsic(Rounding, X);
    llvm::Value* InRange = B.CreateAnd(B.CreateFCmpOGE(R, Number(-2147483648.0)),
                                       B.CreateFCmpOLE(R, Number(2147483647.0)));
    return B.CreateSelect(InRange, B.CreateFAdd(R, Number(0)), Number(-2147483648.0));
}

// n! as the product n·(n-1)·… of the factors above 1 (1 for n up to 1); NaN for NaN, and
// infinity at once above 170, where the product overflows whatever the rest.
llvm::Function* TIRGenerator::Factorial() {
    if (FactorialFunction)
        return FactorialFunction;
    auto* Type = llvm::FunctionType::get(Double, {Double}, false);
    FactorialFunction =
        llvm::Function::Create(Type, llvm::Function::InternalLinkage, "ZymFactorial", Module);
    FactorialFunction->setDoesNotThrow();
    FactorialFunction->setDoesNotAccessMemory();
    llvm::IRBuilder<> F(Context);
    llvm::Value* N = FactorialFunction->getArg(0);
    auto* Entry = llvm::BasicBlock::Create(Context, "entry", FactorialFunction);
    auto* Finite = llvm::BasicBlock::Create(Context, "finite", FactorialFunction);
    auto* Test = llvm::BasicBlock::Create(Context, "test", FactorialFunction);
    auto* Body = llvm::BasicBlock::Create(Context, "body", FactorialFunction);
    auto* Large = llvm::BasicBlock::Create(Context, "large", FactorialFunction);
    auto* Done = llvm::BasicBlock::Create(Context, "done", FactorialFunction);
    F.SetInsertPoint(Entry);
    F.CreateCondBr(F.CreateFCmpUGT(N, llvm::ConstantFP::get(Double, 170.0)), Large, Finite);
    F.SetInsertPoint(Large); // NaN, or above 170
    F.CreateRet(F.CreateSelect(F.CreateFCmpUNO(N, N), N, llvm::ConstantFP::getInfinity(Double)));
    F.SetInsertPoint(Finite);
    F.CreateBr(Test);
    F.SetInsertPoint(Test);
    llvm::PHINode* Product = F.CreatePHI(Double, 2);
    llvm::PHINode* Counter = F.CreatePHI(Double, 2);
    F.CreateCondBr(F.CreateFCmpOGT(Counter, llvm::ConstantFP::get(Double, 1.0)), Body, Done);
    F.SetInsertPoint(Body);
    llvm::Value* NextProduct = F.CreateFMul(Product, Counter);
    llvm::Value* NextCounter = F.CreateFSub(Counter, llvm::ConstantFP::get(Double, 1.0));
    F.CreateBr(Test);
    Product->addIncoming(llvm::ConstantFP::get(Double, 1.0), Finite);
    Product->addIncoming(NextProduct, Body);
    Counter->addIncoming(N, Finite);
    Counter->addIncoming(NextCounter, Body);
    F.SetInsertPoint(Done);
    F.CreateRet(Product);
    return FactorialFunction;
}

// Base to the power exponent, as DblPower: pow of the C library for an integral exponent up to
// 2147483647 in magnitude (a negative base then gives a real result), else exp(exponent ·
// ln(base)), which pow computes too except where ln(base) is NaN (a negative base) or zero
// times an infinite or NaN exponent (base 1): those give NaN.
llvm::Function* TIRGenerator::PowerFunction() {
    if (DblPowerFunction)
        return DblPowerFunction;
    auto* Type = llvm::FunctionType::get(Double, {Double, Double}, false);
    DblPowerFunction =
        llvm::Function::Create(Type, llvm::Function::InternalLinkage, "ZymDblPower", Module);
    DblPowerFunction->setDoesNotThrow();
    DblPowerFunction->setDoesNotAccessMemory();
    DblPowerFunction->addFnAttr(llvm::Attribute::AlwaysInline);
    llvm::IRBuilder<>::InsertPointGuard Guard(B);
    B.SetInsertPoint(llvm::BasicBlock::Create(Context, "entry", DblPowerFunction));
    llvm::Value* Base = DblPowerFunction->getArg(0);
    llvm::Value* Exponent = DblPowerFunction->getArg(1);
    llvm::Value* Magnitude = Intrinsic(llvm::Intrinsic::fabs, Exponent);
    llvm::Value* IsIntegral =
        B.CreateAnd(B.CreateFCmpOEQ(Intrinsic(llvm::Intrinsic::floor, Exponent), Exponent),
                    B.CreateFCmpOLE(Magnitude, Number(2147483647.0)));
    llvm::Value* LogIsNaN = B.CreateFCmpOLT(Base, Number(0));
    llvm::Value* ZeroTimesInfinite = B.CreateAnd(
        B.CreateFCmpOEQ(Base, Number(1)),
        B.CreateNot(B.CreateFCmpOLT(Magnitude, Number(std::numeric_limits<double>::infinity()))));
    llvm::Value* IsNaN =
        B.CreateAnd(B.CreateNot(IsIntegral), B.CreateOr(LogIsNaN, ZeroTimesInfinite));
    B.CreateRet(B.CreateSelect(IsNaN, Number(std::numeric_limits<double>::quiet_NaN()),
                               Call("pow", Base, Exponent)));
    return DblPowerFunction;
}

llvm::Value* TIRGenerator::Power(llvm::Value* Base, const TNode* ExponentNode,
                                 llvm::Value* Exponent) {
    double Literal = 0;
    if (ExponentNode && ExponentNode->Kind == K::cn &&
        TCommonModule::StrToDouble(ExponentNode->Text, Literal) && std::floor(Literal) == Literal &&
        std::fabs(Literal) <= MaxMultipliedExponent) {
        // By squaring and multiplying over the bits of the exponent, as IntPower does.
        auto N = static_cast<unsigned>(std::fabs(Literal));
        llvm::Value* Result = Number(1);
        llvm::Value* Square = Base;
        bool First = true;
        while (N != 0) {
            if (N & 1) {
                Result = First ? Square : B.CreateFMul(Result, Square);
                First = false;
            }
            N >>= 1;
            if (N != 0)
                Square = B.CreateFMul(Square, Square);
        }
        return Literal < 0 ? Reciprocal(Result) : Result;
    }
    return B.CreateCall(PowerFunction(), {Base, Exponent});
}

// Chains of binary operations (a sum of many terms is as deep a tree as it has terms) are walked
// with a stack of their own; other nodes recurse, as deep as their nesting.
llvm::Value* TIRGenerator::Value(const std::string& Component, const TNode* Root) {
    struct TTask {
        const TNode* Node;
        bool OperandsDone;
    };
    std::vector<TTask> Tasks{{Root, false}};
    std::vector<llvm::Value*> Values;
    while (!Tasks.empty()) {
        const TTask Task = Tasks.back();
        Tasks.pop_back();
        const TNode* Node = Task.Node;
        if (Task.OperandsDone) {
            llvm::Value* Right = Values.back();
            Values.pop_back();
            Values.back() = Operation(Node->Kind, Values.back(), Right);
        } else if (Node && IsBinaryOperation(Node)) {
            // The left operand first.
            Tasks.push_back({Node, true});
            Tasks.push_back({Node->Right.get(), false});
            Tasks.push_back({Node->Left.get(), false});
        } else {
            Values.push_back(NodeValue(Component, Node));
        }
    }
    return Values.back();
}

llvm::Value* TIRGenerator::Operation(TMathMLNodeKind Kind, llvm::Value* L, llvm::Value* R) {
    switch (Kind) {
    case K::eq: return Bool(B.CreateFCmpOEQ(L, R));
    case K::neq: return Bool(B.CreateFCmpUNE(L, R));
    case K::lt: return Bool(B.CreateFCmpOLT(L, R));
    case K::gt: return Bool(B.CreateFCmpOGT(L, R));
    case K::leq: return Bool(B.CreateFCmpOLE(L, R));
    case K::geq: return Bool(B.CreateFCmpOGE(L, R));
    case K::plus: return B.CreateFAdd(L, R);
    case K::minus: return B.CreateFSub(L, R);
    case K::times: return B.CreateFMul(L, R);
    case K::divide: return B.CreateFDiv(L, R);
    case K::and_: return Bool(B.CreateAnd(IsTrue(L), IsTrue(R)));
    case K::or_: return Bool(B.CreateOr(IsTrue(L), IsTrue(R)));
    case K::xor_: return Bool(B.CreateXor(IsTrue(L), IsTrue(R)));
    case ZYM_PIECEWISE_KINDS:
    case ZYM_ELEMENTARY_FUNCTION_KINDS:
    case ZYM_QUALIFIER_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS:
    case ZYM_CONSTANT_KINDS:
    case K::none:
    case K::cn:
    case K::ci:
    case K::eqdef:
    case K::power:
    case K::root:
    case K::not_:
    case K::diff: break;
    }
    assert(!"only binary operations combine two values");
    return Number(std::numeric_limits<double>::quiet_NaN());
}

llvm::Value* TIRGenerator::NodeValue(const std::string& Component, const TNode* Node) {
    if (!Node)
        return Number(std::numeric_limits<double>::quiet_NaN());
    auto L = [&] { return Value(Component, Node->Left.get()); };
    auto R = [&] { return Value(Component, Node->Right.get()); };
    switch (Node->Kind) {
    case K::cn: {
        double Literal = 0;
        if (!TCommonModule::StrToDouble(Node->Text, Literal))
            throw std::runtime_error(NotANumber(Component, Node->Text));
        return Number(Literal);
    }
    case K::ci: return Variable(Component, Node->Text);
    case K::diff: return Rate(Component, Node);
    case ZYM_PIECEWISE_KINDS: return Piecewise(Component, Node, nullptr);
    case ZYM_RELATION_KINDS:
    case K::times:
    case K::divide:
    case K::and_:
    case K::or_:
    case K::xor_: break; // binary operations: Value
    case K::plus:        // a sign: the binary ones are operations
        return L();
    case K::minus: return B.CreateFNeg(L());
    case K::power: {
        llvm::Value* Base = L();
        if (IsLiteralTwo(Node->Right.get()))
            return B.CreateFMul(Base, Base);
        return Power(Base, Node->Right.get(), R());
    }
    case K::root: {
        if (!Node->Right)
            return Intrinsic(llvm::Intrinsic::sqrt, L());
        // The radicand to the power 1/degree.
        llvm::Value* Radicand = R();
        return Power(Radicand, nullptr, Reciprocal(L()));
    }
    case K::abs: return Intrinsic(llvm::Intrinsic::fabs, L());
    case K::exp: return Call("exp", L());
    case K::ln: return Call("log", L());
    case K::log: {
        if (Node->Left && Node->Left->Kind == K::logbase) {
            llvm::Value* Argument = Call("log10", R());
            return B.CreateFDiv(Argument, Call("log10", L()));
        }
        return Call("log10", L());
    }
    case K::floor: return Rounded(llvm::Intrinsic::floor, L());
    case K::ceiling: return Rounded(llvm::Intrinsic::ceil, L());
    case K::factorial: return B.CreateCall(Factorial(), {L()});
    case K::not_: return Bool(B.CreateNot(IsTrue(L())));
    case ZYM_QUALIFIER_KINDS: return L();
    case K::sin: return Call("sin", L());
    case K::cos: return Call("cos", L());
    case K::tan: return Call("tan", L());
    case K::sec: return Reciprocal(Call("cos", L()));
    case K::csc: return Reciprocal(Call("sin", L()));
    case K::cot: return Reciprocal(Call("tan", L()));
    case K::sinh: return Call("sinh", L());
    case K::cosh: return Call("cosh", L());
    case K::tanh: return Call("tanh", L());
    case K::sech: return Reciprocal(Call("cosh", L()));
    case K::csch: return Reciprocal(Call("sinh", L()));
    case K::coth: return Reciprocal(Call("tanh", L()));
    case K::arcsin: return Call("asin", L());
    case K::arccos: return Call("acos", L());
    case K::arctan: return Call("atan", L());
    case K::arcsec: return Call("acos", Reciprocal(L()));
    case K::arccsc: return Call("asin", Reciprocal(L()));
    case K::arccot: return Call("atan", Reciprocal(L()));
    case K::arcsinh: return Call("asinh", L());
    case K::arccosh: return Call("acosh", L());
    case K::arctanh: return Call("atanh", L());
    case K::arcsech: return Call("acosh", Reciprocal(L()));
    case K::arccsch: return Call("asinh", Reciprocal(L()));
    case K::arccoth: return Call("atanh", Reciprocal(L()));
    case K::true_: return Number(1);
    case K::false_: return Number(0);
    case K::pi: return Number(3.141592653589793);
    case K::exponentiale: return Number(std::exp(1.0));
    case K::none:
    case K::eqdef: break;
    }
    return Number(std::numeric_limits<double>::quiet_NaN()); // no value
}

// LLVM's -O2 pipeline, tuned for the machine the code runs on.
void Optimise(llvm::Module& Module, llvm::TargetMachine& Machine) {
    llvm::LoopAnalysisManager LoopAnalyses;
    llvm::FunctionAnalysisManager FunctionAnalyses;
    llvm::CGSCCAnalysisManager CGSCCAnalyses;
    llvm::ModuleAnalysisManager ModuleAnalyses;
    llvm::PassBuilder Builder(&Machine);
    Builder.registerModuleAnalyses(ModuleAnalyses);
    Builder.registerCGSCCAnalyses(CGSCCAnalyses);
    Builder.registerFunctionAnalyses(FunctionAnalyses);
    Builder.registerLoopAnalyses(LoopAnalyses);
    Builder.crossRegisterProxies(LoopAnalyses, FunctionAnalyses, CGSCCAnalyses, ModuleAnalyses);
    llvm::ModulePassManager Passes =
        Builder.buildPerModuleDefaultPipeline(llvm::OptimizationLevel::O2);
    Passes.run(Module, ModuleAnalyses);
}

} // namespace

TCellMLAPIToLLVMEngine::TCellMLAPIToLLVMEngine(TCellMLModel* Model, TCellMLModelRuntime* Runtime)
    : Model(Model), Runtime(Runtime) {}

void TCellMLAPIToLLVMEngine::Execute() {
    const TInitialValues Initial = FillRuntimeLists(*Model, *Runtime);
    Model->ModelVariableList.SetCompare(&TCellMLSortedList<TCellMLModelVariable>::CompareByName);
    Model->ModelVariableList.Sort();

    InitialiseLLVM();
    llvm::orc::JITTargetMachineBuilder MachineBuilder =
        Take("to recognise this machine", llvm::orc::JITTargetMachineBuilder::detectHost());
    std::unique_ptr<llvm::TargetMachine> Machine =
        Take("to set up the code generator", MachineBuilder.createTargetMachine());

    auto Context = std::make_unique<llvm::LLVMContext>();
    auto Module = std::make_unique<llvm::Module>(Model->Name, *Context);
    Module->setDataLayout(Machine->createDataLayout());
    Module->setTargetTriple(Machine->getTargetTriple().str());
    TIRGenerator Generator(*Model, *Runtime, *Module);
    Generator.GenerateInit(Initial);
    Generator.GenerateCompute();
    std::string Problems;
    llvm::raw_string_ostream ProblemStream(Problems);
    if (llvm::verifyModule(*Module, &ProblemStream))
        throw std::runtime_error("the optimising compiler generated invalid code: " +
                                 ProblemStream.str());
    Optimise(*Module, *Machine);

    std::unique_ptr<llvm::orc::LLJIT> JIT = Take(
        "to start",
        llvm::orc::LLJITBuilder().setJITTargetMachineBuilder(std::move(MachineBuilder)).create());
    // The C library's functions, from the process.
    JIT->getMainJITDylib().addGenerator(Take(
        "to find the C library", llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(
                                     JIT->getDataLayout().getGlobalPrefix())));
    if (llvm::Error Error =
            JIT->addIRModule(llvm::orc::ThreadSafeModule(std::move(Module), std::move(Context))))
        Fail("to take the model", std::move(Error));
    // The lookups compile the code, here on the calling thread.
    const llvm::orc::ExecutorAddr Init =
        Take("to compile the initialisation", JIT->lookup(InitName));
    const llvm::orc::ExecutorAddr Compute =
        Take("to compile the computation", JIT->lookup(ComputeName));
    Runtime->InitProc = Init.toPtr<TCellMLModelRuntime::TInitProc>();
    Runtime->ComputeProc = Compute.toPtr<TCellMLModelRuntime::TComputeProc>();
    Runtime->NativeCode = std::make_unique<TLLVMCode>(std::move(JIT));
}
