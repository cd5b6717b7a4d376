#include "CellMLAPIToMCEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

using K = TMathMLNodeKind;
using S = TCellMLModelVariableState;

namespace {

// Prologue and epilogue of the initialisation procedure, void (double* Y, double* Csts).
const std::vector<uint8_t> InitPrologue = {
    0x55,             // push rbp
    0x48, 0x89, 0xE5, // mov rbp, rsp
    0x48, 0x89, 0xF8, // mov rax, rdi (Y)
    0x48, 0x89, 0xF1, // mov rcx, rsi (Csts)
};
const std::vector<uint8_t> InitEpilogue = {
    0x5D, // pop rbp
    0xC3, // ret
};

// Prologue and epilogue of the compute procedure,
// void (double t, double* Y, double* dY, double* Csts, double* Computed).
const std::vector<uint8_t> ComputePrologue = {
    0x55,                         // push rbp
    0x48, 0x89, 0xE5,             // mov rbp, rsp
    0x48, 0x83, 0xC4, 0xE8,       // add rsp, -24: scratch [rbp-8], free variable [rbp-16]
    0x53,                         // push rbx (the body runs with rsp 16-byte aligned)
    0x48, 0x89, 0xD3,             // mov rbx, rdx (Csts)
    0x48, 0x89, 0xCA,             // mov rdx, rcx (Computed)
    0x48, 0x89, 0xF1,             // mov rcx, rsi (dY)
    0x48, 0x89, 0xF8,             // mov rax, rdi (Y)
    0xF2, 0x0F, 0x11, 0x45, 0xF0, // movsd [rbp-16], xmm0 (the free variable)
};
const std::vector<uint8_t> ComputeEpilogue = {
    0x5B,                   // pop rbx
    0x48, 0x83, 0xC4, 0x18, // add rsp, 24
    0x5D,                   // pop rbp
    0xC3,                   // ret
};

uint8_t FunctionOperator(K Kind) {
    switch (Kind) {
    case K::abs: return Op::Abs;
    case K::exp: return Op::Exp;
    case K::ln: return Op::Ln;
    case K::floor: return Op::Floor;
    case K::ceiling: return Op::Ceiling;
    case K::factorial: return Op::Factorial;
    case K::not_: return Op::Not;
    default:
        if (Kind >= K::sin && Kind <= K::arccoth)
            return static_cast<uint8_t>(Op::Sin + (static_cast<int>(Kind) - static_cast<int>(K::sin)));
        throw std::logic_error("not a function of one argument");
    }
}

// Registers a function's fragment uses beyond its operand.
int ExtraRegisters(uint8_t Operator) {
    switch (Operator) {
    case Op::Exp:
    case Op::ArcSin:
    case Op::ArcCos:
    case Op::ArcSec:
    case Op::ArcCsc: return 2;
    case Op::Sinh:
    case Op::Cosh:
    case Op::Tanh:
    case Op::Sech:
    case Op::Csch:
    case Op::Coth: return 3;
    case Op::Ln:
    case Op::Log10:
    case Op::Factorial:
    case Op::Tan:
    case Op::Sec:
    case Op::Csc:
    case Op::Cot:
    case Op::ArcTan:
    case Op::ArcCot:
    case Op::ArcSinh:
    case Op::ArcCosh:
    case Op::ArcTanh:
    case Op::ArcSech:
    case Op::ArcCsch:
    case Op::ArcCoth: return 1;
    default: return 0;
    }
}

bool IsLiteralTwo(const TMathMLEquationBinTree* Node) {
    double Value = 0;
    return Node && TCommonModule::StrToDouble(Node->Text, Value) && Value == 2;
}

// The cases of a piecewise chain, in order.
std::vector<TMathMLEquationBinTree*> CasesOf(TMathMLEquationBinTree* Node) {
    std::vector<TMathMLEquationBinTree*> Reversed;
    while (Node && Node->Kind == K::piecewise) {
        if (Node->Right)
            Reversed.push_back(Node->Right.get());
        Node = Node->Left.get();
    }
    if (Node)
        Reversed.push_back(Node);
    return {Reversed.rbegin(), Reversed.rend()};
}

// The spill cells in use by the equation being compiled.
struct TSpillState {
    std::vector<const TMathMLEquationBinTree*> Nodes;
    const TMathMLEquationBinTree* Compiling = nullptr;

    int IndexOf(const TMathMLEquationBinTree* Node) const {
        if (Node == Compiling)
            return -1;
        auto It = std::find(Nodes.begin(), Nodes.end(), Node);
        return It == Nodes.end() ? -1 : static_cast<int>(It - Nodes.begin());
    }
};

TSpillState Spill;

} // namespace

TCellMLAPIToMCEngine::TCellMLAPIToMCEngine(TCellMLModel* Model, TCellMLModelRuntime* Runtime)
    : Model(Model), Runtime(Runtime) {}

void TCellMLAPIToMCEngine::Execute() {
    Runtime->SetName(Model->Name);
    Runtime->InitCode.AddBytes(InitPrologue);
    Runtime->FreeVariable = Model->FreeVariable;
    Runtime->FreeVariableUnits = Model->FreeVariableUnits;

    // The runtime's lists, in key order whatever order the analysis left its list in.
    struct TInitial {
        TCellMLModelRuntimeVariable Variable;
        std::string Value;
    };
    std::vector<TInitial> States, Constants;
    for (const TCellMLModelVariable* V : Model->ModelVariableList) {
        TInitial Entry{{V->ComponentName, V->VariableName, V->Units}, V->InitialValue};
        if (V->VarState == S::vsState)
            States.push_back(std::move(Entry));
        else if (V->VarState == S::vsConstant)
            Constants.push_back(std::move(Entry));
        else if (V->VarState == S::vsComputed)
            Runtime->ComputedVariables.push_back(Entry.Variable);
    }
    auto ByKey = [](const auto& A, const auto& B) { return TCellMLModelRuntime::Compare(A, B) < 0; };
    auto EntryByKey = [](const TInitial& A, const TInitial& B) {
        return TCellMLModelRuntime::Compare(A.Variable, B.Variable) < 0;
    };
    std::stable_sort(States.begin(), States.end(), EntryByKey);
    std::stable_sort(Constants.begin(), Constants.end(), EntryByKey);
    std::stable_sort(Runtime->ComputedVariables.begin(), Runtime->ComputedVariables.end(), ByKey);

    auto InitialValue = [](const TInitial& Entry) {
        double Value = 0;
        if (!TCommonModule::StrToDouble(Entry.Value, Value))
            throw std::runtime_error("the variable '" + Entry.Variable.Name + "' of the component '" +
                                     Entry.Variable.Component +
                                     "' has no initial value that is a number, so the model cannot be run");
        return Value;
    };
    for (size_t I = 0; I < States.size(); ++I) {
        GenerateInitProcInit(TOperandKind::okStateVariable, static_cast<int>(I), InitialValue(States[I]));
        Runtime->StateVariables.push_back(States[I].Variable);
    }
    for (size_t J = 0; J < Constants.size(); ++J) {
        GenerateInitProcInit(TOperandKind::okConstant, static_cast<int>(J), InitialValue(Constants[J]));
        Runtime->Constants.push_back(Constants[J].Variable);
    }
    Runtime->InitCode.AddBytes(InitEpilogue);

    Runtime->ComputeCode.AddBytes(ComputePrologue);
    Model->ModelVariableList.SetCompare(&TCellMLSortedList<TCellMLModelVariable>::CompareByName);
    Model->ModelVariableList.Sort();
    for (const TCellMLModelEquation* Equation : Model->ModelEquationList)
        CompileEquation(Equation->ComponentName, Equation->Equation);
    Runtime->ComputeCode.AddBytes(ComputeEpilogue);
    Runtime->Finalise();
}

void TCellMLAPIToMCEngine::GenerateInitProcInit(TOperandKind Kind, int Index, double Value) {
    TCellMLModelRuntimeString& Code = Runtime->InitCode;
    Code.AddThreeBytes(0xDD, 0x04, 0x25); // fld qword [pool value]
    Code.AddAddr(GetAddrOfCstNb(Value));
    // fstp qword [rax + 8·i] (Y) or [rcx + 8·i] (Csts)
    const uint8_t R = Kind == TOperandKind::okStateVariable ? 0 : 1;
    if (Index == 0) {
        Code.AddTwoBytes(0xDD, static_cast<uint8_t>(0x18 + R));
    } else if (Index <= 15) {
        Code.AddThreeBytes(0xDD, static_cast<uint8_t>(0x58 + R), static_cast<uint8_t>(8 * Index));
    } else {
        Code.AddTwoBytes(0xDD, static_cast<uint8_t>(0x98 + R));
        Code.AddAddr(static_cast<uint32_t>(8 * Index));
    }
}

int TCellMLAPIToMCEngine::VariableIndex(const std::string& Component, const std::string& Name,
                                         TOperandKind& Kind) {
    const TCellMLModelVariable* V = Model->MapVariable(Component, Name);
    if (!V)
        return -1;
    switch (V->VarState) {
    case S::vsFree:
        Kind = TOperandKind::okFreeVariable;
        return 0;
    case S::vsState:
        Kind = TOperandKind::okStateVariable;
        return TCellMLModelRuntime::IndexOf(Runtime->StateVariables, V->ComponentName, V->VariableName);
    case S::vsConstant:
        Kind = TOperandKind::okConstant;
        return TCellMLModelRuntime::IndexOf(Runtime->Constants, V->ComponentName, V->VariableName);
    case S::vsComputed:
        Kind = TOperandKind::okComputed;
        return TCellMLModelRuntime::IndexOf(Runtime->ComputedVariables, V->ComponentName, V->VariableName);
    default:
        return -1;
    }
}

// ---------------------------------------------------------------------------------------------
// Fitting the x87 stack

namespace {

bool IsFoldable(const TMathMLEquationBinTree* Node) {
    if (!Node)
        return false;
    if (Spill.IndexOf(Node) >= 0)
        return true;
    switch (Node->Kind) {
    case K::cn:
    case K::ci:
    case K::diff:
    case K::true_:
    case K::false_:
    case K::pi:
    case K::exponentiale: return true;
    case K::plus: return Node->IsUnary() && IsFoldable(Node->Left.get());
    default: return false;
    }
}

} // namespace

// Registers needed to evaluate the node from an empty stack, leaving its value on top.
int TCellMLAPIToMCEngine::StackNeed(const TMathMLEquationBinTree* Node) const {
    if (!Node)
        return 0;
    if (Spill.IndexOf(Node) >= 0)
        return 1;
    const TMathMLEquationBinTree* L = Node->Left.get();
    const TMathMLEquationBinTree* R = Node->Right.get();
    auto Binary = [this, L, R](bool Folds) {
        if (Folds && IsFoldable(R))
            return std::max(StackNeed(L), 1);
        if (Folds && IsFoldable(L))
            return std::max(StackNeed(R), 1);
        return std::max(StackNeed(L), 1 + StackNeed(R));
    };
    switch (Node->Kind) {
    case K::cn:
    case K::ci:
    case K::diff:
    case K::true_:
    case K::false_:
    case K::pi:
    case K::exponentiale: return 1;
    case K::plus:
    case K::minus:
        return R ? Binary(true) : StackNeed(L);
    case K::times:
    case K::divide:
    case K::eq:
    case K::neq:
    case K::lt:
    case K::gt:
    case K::leq:
    case K::geq: return Binary(true);
    case K::and_:
    case K::or_:
    case K::xor_: return Binary(false);
    case K::power:
        if (IsLiteralTwo(R))
            return StackNeed(L);
        return Binary(false);
    case K::root:
        if (R) // radicand, then 1, then the degree on top of both
            return std::max({StackNeed(R), 3, 2 + StackNeed(L ? L->Left.get() : nullptr)});
        return StackNeed(L);
    case K::log:
        if (L && L->Kind == K::logbase)
            return std::max({StackNeed(R), 3, 1 + StackNeed(L->Left.get())});
        return std::max(StackNeed(L), 2);
    case K::piecewise:
    case K::piece:
    case K::otherwise: {
        int Need = 1;
        for (TMathMLEquationBinTree* Case : CasesOf(const_cast<TMathMLEquationBinTree*>(Node)))
            Need = std::max({Need, StackNeed(Case->Left.get()), StackNeed(Case->Right.get())});
        return Need;
    }
    case K::degree:
    case K::logbase: return StackNeed(L);
    default:
        return std::max(StackNeed(L), 1 + ExtraRegisters(FunctionOperator(Node->Kind)));
    }
}

// Makes the node fit above Live values already on the stack: whatever would not fit is computed
// first into a spill cell and read from there. Code that fits is left as it is.
void TCellMLAPIToMCEngine::FitStack(const std::string& Component, TMathMLTree& Node, int Live) {
    TMathMLEquationBinTree* N = Node.get();
    if (!N || Live + StackNeed(N) <= StackSize)
        return;
    TMathMLTree* L = &N->Left;
    TMathMLTree* R = &N->Right;
    switch (N->Kind) {
    case K::plus:
    case K::minus:
    case K::times:
    case K::divide:
    case K::eq:
    case K::neq:
    case K::lt:
    case K::gt:
    case K::leq:
    case K::geq:
        if (*R && IsFoldable(R->get())) {
            FitStack(Component, *L, 0);
        } else if (*R && IsFoldable(L->get())) {
            FitStack(Component, *R, 0);
        } else {
            FitStack(Component, *L, 0);
            FitStack(Component, *R, 1);
        }
        break;
    case K::and_:
    case K::or_:
    case K::xor_:
    case K::power:
        FitStack(Component, *L, 0);
        FitStack(Component, *R, 1);
        break;
    case K::root:
        FitStack(Component, *R, 0);
        if (*L && *R)
            FitStack(Component, (*L)->Left, 2);
        else
            FitStack(Component, *L, 0);
        break;
    case K::log:
        if (*L && (*L)->Kind == K::logbase) {
            FitStack(Component, *R, 0);
            FitStack(Component, (*L)->Left, 1);
        } else {
            FitStack(Component, *L, 0);
        }
        break;
    case K::piecewise:
    case K::piece:
    case K::otherwise:
        for (TMathMLEquationBinTree* Case : CasesOf(N)) {
            FitStack(Component, Case->Left, 0);
            FitStack(Component, Case->Right, 0);
        }
        break;
    default:
        FitStack(Component, *L, 0);
        break;
    }
    // Still too deep where it stands: compute it beforehand into a cell of its own.
    if (Live > 0 && Live + StackNeed(N) > StackSize)
        Spill.Nodes.push_back(N);
}

// ---------------------------------------------------------------------------------------------
// Compilation

void TCellMLAPIToMCEngine::CompileEquation(const std::string& Component, TMathMLEquationBinTree* Root) {
    Spill = {};
    if (Root->Right && Root->Right->Kind == K::piecewise) {
        for (TMathMLEquationBinTree* Case : CasesOf(Root->Right.get())) {
            FitStack(Component, Case->Left, 0);
            FitStack(Component, Case->Right, 0);
        }
    } else {
        FitStack(Component, Root->Right, 0);
    }

    // Spilled values first, each into its cell.
    for (size_t I = 0; I < Spill.Nodes.size(); ++I) {
        Spill.Compiling = Spill.Nodes[I];
        MathMLEquationToRPNStack(Component, const_cast<TMathMLEquationBinTree*>(Spill.Nodes[I]));
        Spill.Compiling = nullptr;
        TItem Store = TItem::Temporary(static_cast<int>(I));
        Store.Operator = Op::Store;
        Store.Code.AddThreeBytes(0xDD, 0x1C, 0x25); // fstp qword [cell]
        Store.Code.AddAddr(GetAddrOfTemporary(static_cast<int>(I)));
        Items.push_back(std::move(Store));
    }

    // The right-hand side, then the store of the defined variable or rate.
    const TMathMLEquationBinTree* Left = Root->Left.get();
    const bool IsRate = Left->Kind == K::diff;
    TOperandKind Kind = TOperandKind::okComputed;
    const int Index = VariableIndex(Component, IsRate ? Left->Right->Text : Left->Text, Kind);
    TItem Store(Op::Store, Index, IsRate ? TOperandKind::okRate : TOperandKind::okComputed);
    if (Root->Right && Root->Right->Kind == K::piecewise) {
        CreatePiecewise(Component, Root->Right.get(), &Store);
    } else {
        MathMLEquationToRPNStack(Component, Root->Right.get());
        Items.push_back(std::move(Store));
    }

    for (TItem& Item : Items) {
        Item.GenerateMC();
        Runtime->ComputeCode.AddString(Item.Code);
    }
    Items.clear();
}

void TCellMLAPIToMCEngine::MathMLEquationToRPNStack(const std::string& Component, TMathMLEquationBinTree* Node) {
    if (!Node)
        return;
    if (const int Cell = Spill.IndexOf(Node); Cell >= 0) {
        Items.push_back(TItem::Temporary(Cell));
        return;
    }
    switch (Node->Kind) {
    case K::cn: {
        double Value = 0;
        TCommonModule::StrToDouble(Node->Text, Value);
        Items.emplace_back(Value);
        return;
    }
    case K::ci: {
        TOperandKind Kind = TOperandKind::okFreeVariable;
        const int Index = VariableIndex(Component, Node->Text, Kind);
        if (Index < 0)
            return;
        if (Kind == TOperandKind::okFreeVariable)
            Items.emplace_back(TItem::TFreeVariable{});
        else
            Items.emplace_back(Op::Pending, Index, Kind);
        return;
    }
    case K::piecewise:
    case K::piece:
    case K::otherwise:
        CreatePiecewise(Component, Node, nullptr);
        return;
    case K::eq:
    case K::neq:
    case K::lt:
    case K::gt:
    case K::leq:
    case K::geq:
        CreateComparison(Component, Node);
        return;
    case K::plus:
        CreateOperand(Component, Node, Op::Plus);
        return;
    case K::minus:
        CreateOperand(Component, Node, Op::Minus);
        return;
    case K::times:
        CreateOperand(Component, Node, Op::Times);
        return;
    case K::divide:
        CreateOperand(Component, Node, Op::Divide);
        return;
    case K::power:
        if (IsLiteralTwo(Node->Right.get())) {
            CreateOneArgFunction(Component, Node, Op::Square);
            return;
        }
        MathMLEquationToRPNStack(Component, Node->Left.get());
        MathMLEquationToRPNStack(Component, Node->Right.get());
        Items.emplace_back(Op::Power);
        return;
    case K::root:
        if (Node->Right) {
            // The radicand to the power 1/degree.
            MathMLEquationToRPNStack(Component, Node->Right.get());
            Items.emplace_back(1.0);
            MathMLEquationToRPNStack(Component, Node->Left.get());
            Items.emplace_back(Op::Divide);
            Items.emplace_back(Op::Power);
            return;
        }
        CreateOneArgFunction(Component, Node, Op::SquareRoot);
        return;
    case K::log:
        if (Node->Left && Node->Left->Kind == K::logbase) {
            // log10(argument)/log10(base).
            MathMLEquationToRPNStack(Component, Node->Right.get());
            Items.emplace_back(Op::Log10);
            MathMLEquationToRPNStack(Component, Node->Left.get());
            Items.emplace_back(Op::Log10);
            Items.emplace_back(Op::Divide);
            return;
        }
        CreateOneArgFunction(Component, Node, Op::Log10);
        return;
    case K::and_:
        CreateLogicalOperator(Component, Node, Op::And);
        return;
    case K::or_:
        CreateLogicalOperator(Component, Node, Op::Or);
        return;
    case K::xor_:
        CreateLogicalOperator(Component, Node, Op::Xor);
        return;
    case K::diff: {
        const TCellMLModelVariable* V = Node->Right ? Model->MapVariable(Component, Node->Right->Text) : nullptr;
        if (!V)
            return;
        const int Index = TCellMLModelRuntime::IndexOf(Runtime->StateVariables, V->ComponentName, V->VariableName);
        if (Index >= 0)
            Items.emplace_back(Op::Pending, Index, TOperandKind::okRate);
        return;
    }
    case K::degree:
    case K::logbase:
        MathMLEquationToRPNStack(Component, Node->Left.get());
        return;
    case K::true_:
        Items.emplace_back(1.0);
        return;
    case K::false_:
        Items.emplace_back(0.0);
        return;
    case K::pi:
        Items.emplace_back(3.141592653589793);
        return;
    case K::exponentiale:
        Items.emplace_back(std::exp(1.0));
        return;
    case K::abs:
    case K::exp:
    case K::ln:
    case K::floor:
    case K::ceiling:
    case K::factorial:
    case K::not_:
        CreateOneArgFunction(Component, Node, FunctionOperator(Node->Kind));
        return;
    default:
        if (Node->Kind >= K::sin && Node->Kind <= K::arccoth)
            CreateOneArgFunction(Component, Node, FunctionOperator(Node->Kind));
        return;
    }
}

void TCellMLAPIToMCEngine::CreateOperand(const std::string& Component, TMathMLEquationBinTree* Node, uint8_t Operator) {
    MathMLEquationToRPNStack(Component, Node->Left.get());
    if (!Node->Right) {
        if (Operator == Op::Minus)
            Items.emplace_back(Op::ChangeOfSign);
        return;
    }
    const auto L = std::prev(Items.end());
    MathMLEquationToRPNStack(Component, Node->Right.get());
    const auto R = std::prev(Items.end());
    if (R->IsPending()) {
        R->AddOperator(Operator, true);
    } else if (!L->IsPending()) {
        Items.emplace_back(Operator);
    } else {
        // The left operand acts on the right value already on the stack.
        L->AddOperator(Operator, false);
        Items.splice(Items.end(), Items, L);
    }
}

void TCellMLAPIToMCEngine::CreateOneArgFunction(const std::string& Component, TMathMLEquationBinTree* Node, uint8_t Operator) {
    MathMLEquationToRPNStack(Component, Node->Left.get());
    Items.emplace_back(Operator);
}

void TCellMLAPIToMCEngine::CreateComparison(const std::string& Component, TMathMLEquationBinTree* Node) {
    MathMLEquationToRPNStack(Component, Node->Left.get());
    const auto L = std::prev(Items.end());
    MathMLEquationToRPNStack(Component, Node->Right.get());
    const auto R = std::prev(Items.end());
    bool Mirrored = true;
    if (R->IsPending()) {
        R->AddComparison();
        Mirrored = false;
    } else if (!L->IsPending()) {
        Items.emplace_back(Op::RegisterCompare);
    } else {
        L->AddComparison();
        Items.splice(Items.end(), Items, L);
    }
    Items.emplace_back(Op::UpdateFlags);
    // The set-result jump skips to the load of 0 when the relation does not hold.
    uint8_t Condition = 0;
    switch (Node->Kind) {
    case K::eq: Condition = 0x5; break;                      // jne
    case K::neq: Condition = 0x4; break;                     // je
    case K::lt: Condition = Mirrored ? 0x6 : 0x3; break;     // jbe : jae
    case K::gt: Condition = Mirrored ? 0x3 : 0x6; break;     // jae : jbe
    case K::leq: Condition = Mirrored ? 0x2 : 0x7; break;    // jb : ja
    default: Condition = Mirrored ? 0x7 : 0x2; break;        // geq: ja : jb
    }
    Items.emplace_back(TItem::TJump{}, Condition, true);
}

void TCellMLAPIToMCEngine::CreateLogicalOperator(const std::string& Component, TMathMLEquationBinTree* Node, uint8_t Operator) {
    MathMLEquationToRPNStack(Component, Node->Left.get());
    MathMLEquationToRPNStack(Component, Node->Right.get());
    Items.emplace_back(Operator);
}

void TCellMLAPIToMCEngine::CreateJZ(TItems::iterator Jump) {
    uint32_t Distance = 0;
    for (auto It = std::next(Jump); It != Items.end(); ++It) {
        It->GenerateMC();
        Distance += static_cast<uint32_t>(It->Code.Length());
    }
    if (Distance < 128) {
        Jump->Code.AddTwoBytes(0x74, static_cast<uint8_t>(Distance)); // je rel8
    } else {
        Jump->Code.AddTwoBytes(0x0F, 0x84); // je rel32
        Jump->Code.AddAddr(Distance);
    }
}

void TCellMLAPIToMCEngine::CreateJMPs(const std::vector<TItems::iterator>& Jumps, TItems::iterator Target) {
    for (TItems::iterator Jump : Jumps) {
        uint32_t Distance = 0;
        for (auto It = std::next(Jump); It != Target; ++It) {
            It->GenerateMC();
            Distance += static_cast<uint32_t>(It->Code.Length());
        }
        Jump->Code.Patch(1, Distance); // jmp rel32
    }
}

// A piecewise as the whole right-hand side: each case's jump-to-store lands on the store, and
// without an otherwise a false last condition skips its value and the store. Inside an
// expression: the jumps land after the piecewise's own value, and when no condition holds the
// value is NaN.
void TCellMLAPIToMCEngine::CreatePiecewise(const std::string& Component, TMathMLEquationBinTree* Node, TItem* Store) {
    const std::vector<TMathMLEquationBinTree*> Cases = CasesOf(Node);
    int NbOfPieces = 0;
    bool HasOtherwise = false;
    for (const TMathMLEquationBinTree* Case : Cases) {
        if (Case->Kind == K::piece)
            ++NbOfPieces;
        else if (Case->Kind == K::otherwise)
            HasOtherwise = true;
    }
    std::vector<TItems::iterator> Jumps;
    std::optional<TItems::iterator> PendingJZ;
    int CrtPiece = 0;
    for (TMathMLEquationBinTree* Case : Cases) {
        if (Case->Kind == K::otherwise) {
            MathMLEquationToRPNStack(Component, Case->Left.get());
            break; // nothing after an otherwise can be reached
        }
        if (Case->Kind != K::piece)
            continue;
        ++CrtPiece;
        MathMLEquationToRPNStack(Component, Case->Right.get());
        Items.emplace_back(Op::TestZero);
        Items.emplace_back(TItem::TJump{}, 4, false);
        const auto JZ = std::prev(Items.end());
        MathMLEquationToRPNStack(Component, Case->Left.get());
        if (CrtPiece != NbOfPieces || HasOtherwise || !Store) {
            Items.emplace_back(TItem::TJump{}, 1, false);
            Jumps.push_back(std::prev(Items.end()));
            CreateJZ(JZ);
        } else {
            PendingJZ = JZ;
        }
    }
    if (Store) {
        // The store; a false last condition without otherwise jumps over the value and it.
        Items.push_back(std::move(*Store));
        const auto StoreItem = std::prev(Items.end());
        if (PendingJZ)
            CreateJZ(*PendingJZ);
        CreateJMPs(Jumps, StoreItem);
        return;
    }
    if (!HasOtherwise)
        Items.emplace_back(std::nan(""));
    Items.emplace_back(TItem::TJump{}, 0, false); // the end: not an operand, nothing to fold into
    CreateJMPs(Jumps, std::prev(Items.end()));
}
