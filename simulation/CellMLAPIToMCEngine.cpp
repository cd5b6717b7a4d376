#include "CellMLAPIToMCEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"
#include "X87Encoder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <stdexcept>

using K = TMathMLNodeKind;
using S = TCellMLModelVariableState;

namespace {

// Prologue and epilogue of the initialisation procedure, void (double* Y, double* Csts).
void InitPrologue(TX87Encoder& E) {
    E.Push(TRegister::Rbp);
    E.Mov(TRegister::Rbp, TRegister::Rsp);
    E.Mov(TRegister::Rax, TRegister::Rdi); // Y
    E.Mov(TRegister::Rcx, TRegister::Rsi); // Csts
}

void InitEpilogue(TX87Encoder& E) {
    E.Pop(TRegister::Rbp);
    E.Ret();
}

// The compute procedure's frame below rbp: the fragments' scratch slot at [rbp-8] and the free
// variable at [rbp-16]; with rbx and r13 to r15 pushed below it, the body runs with rsp 16-byte
// aligned.
constexpr int8_t ComputeFrameSize = 16;

// Prologue and epilogue of the compute procedure,
// void (double t, double* Y, double* dY, double* Csts, double* Computed).
// The addresses of Y, dY and Computed are in rax, rcx and rdx, with copies in r13, r14 and r15,
// which the routines called from the body keep, so that a call gets them back from there.
void ComputePrologue(TX87Encoder& E) {
    E.Push(TRegister::Rbp);
    E.Mov(TRegister::Rbp, TRegister::Rsp);
    E.Add(TRegister::Rsp, -ComputeFrameSize);
    E.Push(TRegister::Rbx);
    E.Push(TRegister::R13);
    E.Push(TRegister::R14);
    E.Push(TRegister::R15);
    E.Mov(TRegister::Rbx, TRegister::Rdx); // Csts
    E.Mov(TRegister::Rdx, TRegister::Rcx); // Computed
    E.Mov(TRegister::Rcx, TRegister::Rsi); // dY
    E.Mov(TRegister::Rax, TRegister::Rdi); // Y
    E.Mov(TRegister::R13, TRegister::Rax);
    E.Mov(TRegister::R14, TRegister::Rcx);
    E.Mov(TRegister::R15, TRegister::Rdx);
    E.Movsd(TMemory::At(TRegister::Rbp, -16), TXmmRegister::Xmm0); // the free variable
}

void ComputeEpilogue(TX87Encoder& E) {
    E.Pop(TRegister::R15);
    E.Pop(TRegister::R14);
    E.Pop(TRegister::R13);
    E.Pop(TRegister::Rbx);
    E.Add(TRegister::Rsp, ComputeFrameSize);
    E.Pop(TRegister::Rbp);
    E.Ret();
}

// The operator of an arithmetic or logical operation, or of a function of one argument.
Op::TOperator OperatorOf(K Kind) {
    switch (Kind) {
    case K::plus: return Op::Plus;
    case K::minus: return Op::Minus;
    case K::times: return Op::Times;
    case K::divide: return Op::Divide;
    case K::and_: return Op::And;
    case K::or_: return Op::Or;
    case K::xor_: return Op::Xor;
    case K::abs: return Op::Abs;
    case K::exp: return Op::Exp;
    case K::ln: return Op::Ln;
    case K::floor: return Op::Floor;
    case K::ceiling: return Op::Ceiling;
    case K::factorial: return Op::Factorial;
    case K::not_: return Op::Not;
    case K::sin: return Op::Sin;
    case K::cos: return Op::Cos;
    case K::tan: return Op::Tan;
    case K::sec: return Op::Sec;
    case K::csc: return Op::Csc;
    case K::cot: return Op::Cot;
    case K::sinh: return Op::Sinh;
    case K::cosh: return Op::Cosh;
    case K::tanh: return Op::Tanh;
    case K::sech: return Op::Sech;
    case K::csch: return Op::Csch;
    case K::coth: return Op::Coth;
    case K::arcsin: return Op::ArcSin;
    case K::arccos: return Op::ArcCos;
    case K::arctan: return Op::ArcTan;
    case K::arcsec: return Op::ArcSec;
    case K::arccsc: return Op::ArcCsc;
    case K::arccot: return Op::ArcCot;
    case K::arcsinh: return Op::ArcSinh;
    case K::arccosh: return Op::ArcCosh;
    case K::arctanh: return Op::ArcTanh;
    case K::arcsech: return Op::ArcSech;
    case K::arccsch: return Op::ArcCsch;
    case K::arccoth: return Op::ArcCoth;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_RELATION_KINDS: case ZYM_QUALIFIER_KINDS:
    case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci: case K::eqdef: case K::power:
    case K::root: case K::log: case K::diff: break;
        // clang-format on
    }
    throw std::logic_error("no operator of its own");
}

// Registers a function's fragment uses beyond its operand.
int ExtraRegisters(Op::TOperator Operator) {
    switch (Operator) {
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
    case Op::Exp: // calls: the routine has the x87 stack to itself
    case Op::Ln:
    case Op::Abs:
    case Op::Floor:
    case Op::Ceiling:
    case Op::Not:
    case Op::Sin:
    case Op::Cos:
    case Op::Square:
    case Op::SquareRoot:
    case Op::ConstantPower: // its registers depend on its exponent: InlinePowerRegisters
    case Op::Pending:
    case Op::Store:
    case Op::RegisterCompare:
    case Op::UpdateFlags:
    case Op::Jump:
    case Op::TestZero:
    case Op::Plus:
    case Op::Minus:
    case Op::ChangeOfSign:
    case Op::Times:
    case Op::Divide:
    case Op::ReversedMinus:
    case Op::ReversedDivide:
    case Op::Power:
    case Op::And:
    case Op::Or:
    case Op::Xor: return 0;
    }
    return 0;
}

// The condition on which a comparison's set-result jump skips to the load of 0: the relation
// does not hold. Mirrored when the right operand was compared with the left one (fcompp and
// the folds into the left operand compare the other way round).
TCondition RelationFails(K Kind, bool Mirrored) {
    switch (Kind) {
    case K::eq: return TCondition::NotEqual;
    case K::neq: return TCondition::Equal;
    case K::lt: return Mirrored ? TCondition::BelowOrEqual : TCondition::AboveOrEqual;
    case K::gt: return Mirrored ? TCondition::AboveOrEqual : TCondition::BelowOrEqual;
    case K::leq: return Mirrored ? TCondition::Below : TCondition::Above;
    case K::geq: return Mirrored ? TCondition::Above : TCondition::Below;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_ARITHMETIC_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS:
    case ZYM_LOGICAL_KINDS: case ZYM_QUALIFIER_KINDS: case ZYM_TRIGONOMETRIC_KINDS:
    case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci: case K::eqdef: case K::diff:
        break;
        // clang-format on
    }
    throw std::logic_error("not a relation");
}

// A value loaded by one instruction.
// A number text that no reader would leave: the model is not run with some value in its place.
std::string NotANumber(const std::string& Component, const std::string& Text) {
    return "the number '" + Text + "' in the component '" + Component +
           "' is not a valid floating point value, so the model cannot be run";
}

bool IsLeaf(K Kind) {
    return Kind == K::cn || Kind == K::ci || Kind == K::diff || Kind == K::true_ ||
           Kind == K::false_ || Kind == K::pi || Kind == K::exponentiale;
}

// The value of a number, with or without a sign.
bool IsLiteral(const TMathMLEquationBinTree* Node, double& Value) {
    if (!Node)
        return false;
    if (Node->Kind == K::cn)
        return TCommonModule::StrToDouble(Node->Text, Value);
    if ((Node->Kind == K::minus || Node->Kind == K::plus) && Node->IsUnary() &&
        IsLiteral(Node->Left.get(), Value)) {
        if (Node->Kind == K::minus)
            Value = -Value;
        return true;
    }
    return false;
}

// A power's exponent that is computed in line.
bool IsInlineExponent(const TMathMLEquationBinTree* Node, double& Exponent) {
    return IsLiteral(Node, Exponent) && IsInlinePower(Exponent);
}

// The parent of every node below Node.
void AddParents(
    const TMathMLEquationBinTree* Node,
    std::unordered_map<const TMathMLEquationBinTree*, const TMathMLEquationBinTree*>& Parents) {
    std::vector<const TMathMLEquationBinTree*> ToVisit{Node};
    while (!ToVisit.empty()) {
        const TMathMLEquationBinTree* N = ToVisit.back();
        ToVisit.pop_back();
        for (const TMathMLEquationBinTree* Child : {N->Left.get(), N->Right.get()})
            if (Child) {
                Parents[Child] = N;
                ToVisit.push_back(Child);
            }
    }
}

} // namespace

TCellMLAPIToMCEngine::TCellMLAPIToMCEngine(TCellMLModel* Model, TCellMLModelRuntime* Runtime)
    : Model(Model), Runtime(Runtime) {}

void TCellMLAPIToMCEngine::Execute() {
    // The cells the code writes are the runtime's own, so that it may run beside other models.
    const TScratchCellsScope Cells(*Runtime);
    const TInitialValues Initial = FillRuntimeLists(*Model, *Runtime);
    TX87Encoder Init(Runtime->InitCode);
    InitPrologue(Init);
    for (size_t I = 0; I < Initial.States.size(); ++I)
        GenerateInitProcInit(TOperandKind::okStateVariable, static_cast<int>(I), Initial.States[I]);
    for (size_t J = 0; J < Initial.Constants.size(); ++J)
        GenerateInitProcInit(TOperandKind::okConstant, static_cast<int>(J), Initial.Constants[J]);
    InitEpilogue(Init);

    TX87Encoder Compute(Runtime->ComputeCode);
    ComputePrologue(Compute);
    Model->ModelVariableList.SetCompare(&TCellMLSortedList<TCellMLModelVariable>::CompareByName);
    Model->ModelVariableList.Sort();
    for (const TCellMLModelEquation* Equation : Model->ModelEquationList)
        CompileEquation(Equation->ComponentName, Equation->Equation);
    ComputeEpilogue(Compute);
    Runtime->Finalise();
}

void TCellMLAPIToMCEngine::GenerateInitProcInit(TOperandKind Kind, int Index, double Value) {
    TX87Encoder E(Runtime->InitCode);
    E.Fld(TMemory::Absolute(GetAddrOfCstNb(Value)));
    // Y in rax, Csts in rcx
    const TRegister Array = Kind == TOperandKind::okStateVariable ? TRegister::Rax : TRegister::Rcx;
    E.Fstp(TMemory::At(Array, 8 * Index));
}

int TCellMLAPIToMCEngine::VariableIndex(const std::string& Component, const std::string& Name,
                                        TOperandKind& Kind) {
    const TCellMLModelVariable* V = Model->MapVariable(Component, Name);
    if (!V)
        return -1;
    switch (V->VarState) {
    case S::vsFree: Kind = TOperandKind::okFreeVariable; return 0;
    case S::vsState:
        Kind = TOperandKind::okStateVariable;
        return TCellMLModelRuntime::IndexOf(Runtime->StateVariables, V->ComponentName,
                                            V->VariableName);
    case S::vsConstant:
        Kind = TOperandKind::okConstant;
        return TCellMLModelRuntime::IndexOf(Runtime->Constants, V->ComponentName, V->VariableName);
    case S::vsComputed:
        Kind = TOperandKind::okComputed;
        return TCellMLModelRuntime::IndexOf(Runtime->ComputedVariables, V->ComponentName,
                                            V->VariableName);
    case S::vsUnknown:
    case S::vsMapped:
    case S::vsInitialised: return -1;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Fitting the x87 stack

void TCellMLAPIToMCEngine::TEquationState::Reset(const TNode* NewRightHandSide) {
    // Cleared rather than replaced: the tables keep their room from one equation to the next.
    Spilled.clear();
    CellOf.clear();
    Compiling = nullptr;
    Needs.clear();
    Calls.clear();
    Parents.clear();
    RightHandSide = NewRightHandSide;
}

int TCellMLAPIToMCEngine::TEquationState::CellIndex(const TNode* Node) const {
    if (Node == Compiling)
        return -1;
    auto It = CellOf.find(Node);
    return It == CellOf.end() ? -1 : It->second;
}

// A value that an operation can take from memory: a leaf, or a spilled value.
bool TCellMLAPIToMCEngine::IsFoldable(const TNode* Node) const {
    if (!Node)
        return false;
    if (IsLeaf(Node->Kind) || Equation.CellIndex(Node) >= 0)
        return true;
    // A unary plus is its operand.
    return Node->Kind == K::plus && Node->IsUnary() && IsFoldable(Node->Left.get());
}

namespace {
// The node and the nodes below it that are neither leaves nor Known, parents before children:
// the walk keeps its own stack, as a long sum is as deep a tree as it has terms.
template <typename TKnown>
std::vector<const TMathMLEquationBinTree*> UnknownBelow(const TMathMLEquationBinTree* Node,
                                                        TKnown Known) {
    std::vector<const TMathMLEquationBinTree*> Unknown;
    std::vector<const TMathMLEquationBinTree*> Pending{Node};
    while (!Pending.empty()) {
        const TMathMLEquationBinTree* N = Pending.back();
        Pending.pop_back();
        Unknown.push_back(N);
        for (const TMathMLEquationBinTree* Child : {N->Left.get(), N->Right.get()})
            if (Child && !IsLeaf(Child->Kind) && !Known(Child))
                Pending.push_back(Child);
    }
    return Unknown;
}
} // namespace

// The need of a node from the needs of the nodes below it, each computed once: the first call
// for an equation's right-hand side computes them all in post-order; after a spill, only the
// spilled node's ancestors are computed again. The walk keeps its own stack, as a long sum is as
// deep a tree as it has terms.
int TCellMLAPIToMCEngine::StackNeed(const TNode* Node) {
    if (!Node)
        return 0;
    if (IsLeaf(Node->Kind)) // 1, spilled or not: not worth keeping
        return 1;
    if (auto Known = Equation.Needs.find(Node); Known != Equation.Needs.end())
        return Known->second;
    // Computed in reverse order, each node finds the needs of its operands known.
    const std::vector<const TNode*> Unknown =
        UnknownBelow(Node, [this](const TNode* Child) { return Equation.Needs.count(Child) > 0; });
    for (auto It = Unknown.rbegin(); It != Unknown.rend(); ++It)
        Equation.Needs.emplace(*It, NeedFromOperands(*It));
    return Equation.Needs.at(Node);
}

int TCellMLAPIToMCEngine::NeedFromOperands(const TNode* Node) {
    if (Equation.CellIndex(Node) >= 0)
        return 1;
    const TNode* L = Node->Left.get();
    const TNode* R = Node->Right.get();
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
    case K::minus: return R ? Binary(true) : StackNeed(L);
    case K::times:
    case K::divide:
    case ZYM_RELATION_KINDS: return Binary(true);
    case K::and_:
    case K::or_:
    case K::xor_: return Binary(false);
    case K::power: {
        double Exponent = 0;
        if (IsInlineExponent(R, Exponent))
            return std::max(StackNeed(L), 1 + InlinePowerRegisters(Exponent));
        return Binary(false);
    }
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
    case K::otherwise:
        // The most of any case's value and condition: of a link, the most of its two sides.
        return std::max({1, StackNeed(L), StackNeed(R)});
    case K::degree:
    case K::logbase: return StackNeed(L);
    // clang-format off
    case ZYM_TRIGONOMETRIC_KINDS: case K::abs: case K::exp: case K::ln: case K::floor:
    case K::ceiling: case K::factorial: case K::not_: case K::none: case K::eqdef: break;
        // clang-format on
    }
    return std::max(StackNeed(L), 1 + ExtraRegisters(OperatorOf(Node->Kind)));
}

bool TCellMLAPIToMCEngine::CallsOut(const TNode* Node) {
    if (!Node || IsLeaf(Node->Kind) || Equation.CellIndex(Node) >= 0)
        return false;
    if (auto Known = Equation.Calls.find(Node); Known != Equation.Calls.end())
        return Known->second;
    // As for the needs, in reverse order; a spill cell does not call out.
    const std::vector<const TNode*> Unknown = UnknownBelow(Node, [this](const TNode* Child) {
        return Equation.CellIndex(Child) >= 0 || Equation.Calls.count(Child) > 0;
    });
    for (auto It = Unknown.rbegin(); It != Unknown.rend(); ++It) {
        const TNode* N = *It;
        double Exponent = 0;
        const bool Itself = N->Kind == K::exp || N->Kind == K::ln ||
                            (N->Kind == K::power && !IsInlineExponent(N->Right.get(), Exponent)) ||
                            (N->Kind == K::root && N->Right);
        Equation.Calls[N] = Itself || CallsOut(N->Left.get()) || CallsOut(N->Right.get());
    }
    return Equation.Calls.at(Node);
}

bool TCellMLAPIToMCEngine::RightOperandFirst(const TNode* Node, int Live) {
    switch (Node->Kind) {
    case K::plus:
    case K::minus:
    case K::times:
    case K::divide: break;
    default: return false;
    }
    const TNode* L = Node->Left.get();
    const TNode* R = Node->Right.get();
    // Only values that both need registers: an operand read from memory is folded anyway. The
    // left operand then lies above the right one's value, and must fit there.
    return !IsFoldable(L) && !IsFoldable(R) && CallsOut(R) && !CallsOut(L) &&
           Live + std::max(StackNeed(R), 1 + StackNeed(L)) <= StackSize;
}

// The node is computed beforehand into a cell of its own and read from there: its need is 1,
// and the needs of its ancestors are computed again when asked for.
void TCellMLAPIToMCEngine::Spill(const TNode* Node) {
    Equation.CellOf.emplace(Node, static_cast<int>(Equation.Spilled.size()));
    Equation.Spilled.push_back(Node);
    if (Equation.Parents.empty())
        AddParents(Equation.RightHandSide, Equation.Parents);
    Equation.Needs[Node] = 1;
    for (auto It = Equation.Parents.find(Node); It != Equation.Parents.end();
         It = Equation.Parents.find(It->second))
        Equation.Needs.erase(It->second);
}

// Makes the node fit above Live values already on the stack: whatever would not fit is computed
// first into a spill cell and read from there. Code that fits is left as it is. The operands
// are fitted in the order they are computed, by a walk with a stack of its own.
void TCellMLAPIToMCEngine::FitStack(const TNode* Root, int RootLive) {
    struct TTask {
        const TNode* Node;
        int Live;
        bool Done; // the operands are fitted: spill the node if it still does not fit
    };
    std::vector<TTask> Tasks{{Root, RootLive, false}};
    // The operands of one node to fit, in order, each above the values live below it.
    std::vector<TTask> Operands;
    auto Fit = [&Operands](const TNode* Node, int Live) {
        Operands.push_back({Node, Live, false});
    };
    while (!Tasks.empty()) {
        const TTask Task = Tasks.back();
        Tasks.pop_back();
        const TNode* N = Task.Node;
        const int Live = Task.Live;
        if (Task.Done) {
            // Still too deep where it stands: compute it beforehand into a cell of its own.
            if (Live + StackNeed(N) > StackSize)
                Spill(N);
            continue;
        }
        if (!N || Live + StackNeed(N) <= StackSize)
            continue;
        if (Live > 0)
            Tasks.push_back({N, Live, true});
        const TNode* L = N->Left.get();
        const TNode* R = N->Right.get();
        Operands.clear();
        switch (N->Kind) {
        case K::plus:
        case K::minus:
        case K::times:
        case K::divide:
        case ZYM_RELATION_KINDS:
            if (R && IsFoldable(R)) {
                Fit(L, 0);
            } else if (R && IsFoldable(L)) {
                Fit(R, 0);
            } else {
                Fit(L, 0);
                Fit(R, 1);
            }
            break;
        case K::and_:
        case K::or_:
        case K::xor_:
        case K::power:
            Fit(L, 0);
            Fit(R, 1);
            break;
        case K::root:
            Fit(R, 0);
            if (L && R)
                Fit(L->Left.get(), 2);
            else
                Fit(L, 0);
            break;
        case K::log:
            if (L && L->Kind == K::logbase) {
                Fit(R, 0);
                Fit(L->Left.get(), 1);
            } else {
                Fit(L, 0);
            }
            break;
        case K::piecewise:
        case K::piece:
        case K::otherwise:
            for (const TNode* Case : PiecewiseCases(N)) {
                Fit(Case->Left.get(), 0);
                Fit(Case->Right.get(), 0);
            }
            break;
        // clang-format off
        case ZYM_QUALIFIER_KINDS: case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none:
        case K::cn: case K::ci: case K::eqdef: case K::abs: case K::exp: case K::ln: case K::floor:
        case K::ceiling: case K::factorial: case K::not_: case K::diff:
            // clang-format on
            Fit(L, 0);
            break;
        }
        Tasks.insert(Tasks.end(), Operands.rbegin(), Operands.rend());
    }
}

// ---------------------------------------------------------------------------------------------
// Compilation

void TCellMLAPIToMCEngine::CompileEquation(const std::string& Component, const TNode* Root) {
    Equation.Reset(Root->Right.get());
    if (Root->Right && Root->Right->Kind == K::piecewise) {
        for (const TNode* Case : PiecewiseCases(Root->Right.get())) {
            FitStack(Case->Left.get(), 0);
            FitStack(Case->Right.get(), 0);
        }
    } else {
        FitStack(Root->Right.get(), 0);
    }

    // Spilled values first, each into its cell.
    for (size_t I = 0; I < Equation.Spilled.size(); ++I) {
        Equation.Compiling = Equation.Spilled[I];
        MathMLEquationToRPNStack(Component, Equation.Spilled[I], 0);
        Equation.Compiling = nullptr;
        TItem Store = TItem::Temporary(static_cast<int>(I));
        Store.Operator = Op::Store;
        TX87Encoder(Store.Code).Fstp(TMemory::Absolute(GetAddrOfTemporary(static_cast<int>(I))));
        Items.push_back(std::move(Store));
    }

    // The right-hand side, then the store of the defined variable or rate.
    const TNode* Left = Root->Left.get();
    const bool IsRate = Left->Kind == K::diff;
    TOperandKind Kind = TOperandKind::okComputed;
    const int Index = VariableIndex(Component, IsRate ? Left->Right->Text : Left->Text, Kind);
    TItem Store(Op::Store, Index, IsRate ? TOperandKind::okRate : TOperandKind::okComputed);
    if (Root->Right && Root->Right->Kind == K::piecewise) {
        CreatePiecewise(Component, Root->Right.get(), &Store, 0);
    } else {
        MathMLEquationToRPNStack(Component, Root->Right.get(), 0);
        Items.push_back(std::move(Store));
    }

    for (TItem& Item : Items) {
        Item.GenerateMC();
        Runtime->ComputeCode.AddString(Item.Code);
    }
    Items.clear();
}

// Chains of binary operations (a sum of many terms is as deep a tree as it has terms) are
// compiled by a walk with a stack of its own; other nodes recurse, as deep as their nesting.
void TCellMLAPIToMCEngine::MathMLEquationToRPNStack(const std::string& Component, const TNode* Root,
                                                    int RootLive) {
    // A binary operation's operands in their order (LeftDone, Combine) or the right one first
    // (RightDone, CombineReversed).
    enum class TStage : uint8_t { Operation, LeftDone, Combine, RightDone, CombineReversed };
    struct TTask {
        const TNode* Node;
        TStage Stage;
        int Live;
    };
    std::vector<TTask> Tasks{{Root, TStage::Operation, RootLive}};
    // The last item of each first operand compiled whose other operand is still to come.
    std::vector<TItems::iterator> Lefts;
    while (!Tasks.empty()) {
        const TTask Task = Tasks.back();
        Tasks.pop_back();
        const TNode* Node = Task.Node;
        if (Task.Stage == TStage::LeftDone) {
            assert(!Items.empty() && "a left operand leaves an item");
            const TItems::iterator L = std::prev(Items.end());
            Lefts.push_back(L);
            // The left value lies below the right one while that is computed, unless it is a
            // pending operand: folded, or loaded only once the right one is known to fold.
            const bool Loaded = !L->IsPending() || Node->Kind == K::and_ || Node->Kind == K::or_ ||
                                Node->Kind == K::xor_;
            Tasks.push_back({Node->Right.get(), TStage::Operation, Task.Live + (Loaded ? 1 : 0)});
            continue;
        }
        if (Task.Stage == TStage::RightDone) {
            // A right operand that calls out leaves its value on the stack, below the left one.
            assert(!Items.empty() && !Items.back().IsPending() && "a right operand is computed");
            Lefts.push_back(std::prev(Items.end()));
            Tasks.push_back({Node->Left.get(), TStage::Operation, Task.Live + 1});
            continue;
        }
        if (Task.Stage == TStage::Combine || Task.Stage == TStage::CombineReversed) {
            const TItems::iterator First = Lefts.back();
            Lefts.pop_back();
            if (Task.Stage == TStage::Combine)
                CombineOperands(Node, First);
            else
                CombineReversed(Node, First);
            continue;
        }
        if (Node && Equation.CellIndex(Node) < 0 && IsBinaryOperation(Node)) {
            assert(Node->Left && Node->Right && "a binary operation has two operands");
            if (RightOperandFirst(Node, Task.Live)) {
                Tasks.push_back({Node, TStage::CombineReversed, Task.Live});
                Tasks.push_back({Node, TStage::RightDone, Task.Live});
                Tasks.push_back({Node->Right.get(), TStage::Operation, Task.Live});
                continue;
            }
            Tasks.push_back({Node, TStage::Combine, Task.Live});
            Tasks.push_back({Node, TStage::LeftDone, Task.Live});
            Tasks.push_back({Node->Left.get(), TStage::Operation, Task.Live});
            continue;
        }
        CompileNode(Component, Node, Task.Live);
    }
}

void TCellMLAPIToMCEngine::CompileNode(const std::string& Component, const TNode* Node, int Live) {
    if (!Node)
        return;
    if (const int Cell = Equation.CellIndex(Node); Cell >= 0) {
        Items.push_back(TItem::Temporary(Cell));
        return;
    }
    switch (Node->Kind) {
    case K::cn: {
        double Value = 0;
        if (!TCommonModule::StrToDouble(Node->Text, Value))
            throw std::runtime_error(NotANumber(Component, Node->Text));
        Items.emplace_back(Value);
        return;
    }
    case K::ci: {
        TOperandKind Kind = TOperandKind::okFreeVariable;
        const int Index = VariableIndex(Component, Node->Text, Kind);
        // Validation only warns of a variable with no role: one that an equation reads leaves
        // the equation without a value.
        if (Index < 0)
            throw std::runtime_error(
                "the variable '" + Node->Text + "' of the component '" + Component +
                "' is neither initialised nor computed, so the model cannot be run");
        if (Kind == TOperandKind::okFreeVariable)
            Items.emplace_back(TItem::TFreeVariable{});
        else
            Items.emplace_back(Op::Pending, Index, Kind);
        return;
    }
    case K::piecewise:
    case K::piece:
    case K::otherwise: CreatePiecewise(Component, Node, nullptr, Live); return;
    case K::plus:
    case K::minus: {
        // A sign: the binary ones are compiled as operations. A signed number is loaded as
        // such, unless it is 0, whose sign fldz would lose.
        double Value = 0;
        if (IsLiteral(Node, Value) && Value != 0) {
            Items.emplace_back(Value);
            return;
        }
        MathMLEquationToRPNStack(Component, Node->Left.get(), Live);
        if (Node->Kind == K::minus)
            Items.emplace_back(Op::ChangeOfSign);
        return;
    }
    // clang-format off
    case ZYM_RELATION_KINDS: case K::times: case K::divide: case K::and_: case K::or_: case K::xor_:
        // clang-format on
        assert(!"binary operations are compiled as such");
        return;
    case K::power: CreatePower(Component, Node, Live); return;
    case K::root:
        if (Node->Right) {
            // The radicand to the power 1/degree.
            MathMLEquationToRPNStack(Component, Node->Right.get(), Live);
            Items.emplace_back(1.0);
            MathMLEquationToRPNStack(Component, Node->Left.get(), Live + 2);
            Items.emplace_back(Op::Divide);
            Items.emplace_back(Op::Power, Live);
            return;
        }
        CreateOneArgFunction(Component, Node, Op::SquareRoot, Live);
        return;
    case K::log:
        if (Node->Left && Node->Left->Kind == K::logbase) {
            // log10(argument)/log10(base).
            MathMLEquationToRPNStack(Component, Node->Right.get(), Live);
            Items.emplace_back(Op::Log10);
            MathMLEquationToRPNStack(Component, Node->Left.get(), Live + 1);
            Items.emplace_back(Op::Log10);
            Items.emplace_back(Op::Divide);
            return;
        }
        CreateOneArgFunction(Component, Node, Op::Log10, Live);
        return;
    case K::diff: {
        const TCellMLModelVariable* V =
            Node->Right ? Model->MapVariable(Component, Node->Right->Text) : nullptr;
        const int Index = V ? TCellMLModelRuntime::IndexOf(Runtime->StateVariables,
                                                           V->ComponentName, V->VariableName)
                            : -1;
        if (Index < 0)
            throw std::runtime_error(
                "the rate of the variable '" + (Node->Right ? Node->Right->Text : std::string()) +
                "' of the component '" + Component +
                "' is read, but no differential equation computes it, so the model cannot be run");
        Items.emplace_back(Op::Pending, Index, TOperandKind::okRate);
        return;
    }
    case K::degree:
    case K::logbase: MathMLEquationToRPNStack(Component, Node->Left.get(), Live); return;
    case K::true_: Items.emplace_back(1.0); return;
    case K::false_: Items.emplace_back(0.0); return;
    case K::pi: Items.emplace_back(3.141592653589793); return;
    case K::exponentiale: Items.emplace_back(std::exp(1.0)); return;
    // clang-format off
    case ZYM_TRIGONOMETRIC_KINDS: case K::abs: case K::exp: case K::ln: case K::floor:
    case K::ceiling: case K::factorial: case K::not_:
        // clang-format on
        CreateOneArgFunction(Component, Node, OperatorOf(Node->Kind), Live);
        return;
    case K::none:
    case K::eqdef: return; // no value: nothing to compile
    }
}

// The operation of Node once both its operands are compiled: L is the last item of its left
// operand, the right operand's last item the last of all.
void TCellMLAPIToMCEngine::CombineOperands(const TNode* Node, TItems::iterator L) {
    const auto R = std::prev(Items.end());
    switch (Node->Kind) {
    case K::plus:
    case K::minus:
    case K::times:
    case K::divide: {
        const uint8_t Operator = OperatorOf(Node->Kind);
        if (R->IsPending()) {
            R->AddOperator(Operator, true);
        } else if (!L->IsPending()) {
            Items.emplace_back(Operator);
        } else {
            // The left operand acts on the right value already on the stack.
            L->AddOperator(Operator, false);
            Items.splice(Items.end(), Items, L);
        }
        return;
    }
    case ZYM_RELATION_KINDS: {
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
        const TCondition Condition = RelationFails(Node->Kind, Mirrored);
        Items.emplace_back(TItem::TJump{}, static_cast<uint8_t>(Condition), true);
        return;
    }
    case K::and_:
    case K::or_:
    case K::xor_: Items.emplace_back(OperatorOf(Node->Kind)); return;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_QUALIFIER_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci:
    case K::eqdef: case K::power: case K::root: case K::not_: case K::diff:
        break;
        // clang-format on
    }
    assert(!"only binary operations combine operands");
}

void TCellMLAPIToMCEngine::CombineReversed(const TNode* Node, [[maybe_unused]] TItems::iterator R) {
    assert(!R->IsPending() && "a right operand that calls out is on the stack");
    const auto L = std::prev(Items.end());
    const uint8_t Operator = OperatorOf(Node->Kind);
    if (L->IsPending()) {
        // The left operand acts on the right value on the stack.
        L->AddOperator(Operator, false);
        return;
    }
    // The left value on top, the right one below it.
    switch (Node->Kind) {
    case K::minus: Items.emplace_back(Op::ReversedMinus); return;
    case K::divide: Items.emplace_back(Op::ReversedDivide); return;
    default: // + and ·, in either order
        Items.emplace_back(Operator);
        return;
    }
}

void TCellMLAPIToMCEngine::CreateOneArgFunction(const std::string& Component, const TNode* Node,
                                                uint8_t Operator, int Live) {
    MathMLEquationToRPNStack(Component, Node->Left.get(), Live);
    Items.emplace_back(Operator, Live);
}

void TCellMLAPIToMCEngine::CreatePower(const std::string& Component, const TNode* Node, int Live) {
    MathMLEquationToRPNStack(Component, Node->Left.get(), Live);
    double Exponent = 0;
    if (!IsInlineExponent(Node->Right.get(), Exponent)) {
        MathMLEquationToRPNStack(Component, Node->Right.get(), Live + 1);
        Items.emplace_back(Op::Power, Live);
    } else if (Exponent == 2) {
        Items.emplace_back(Op::Square);
    } else {
        Items.push_back(TItem::ConstantPower(Exponent));
    }
}

// The length of the code of the items from First up to Last, excluded.
namespace {
uint32_t CodeLength(std::list<TCellMLModelRuntimeRPNStackItem>::iterator First,
                    std::list<TCellMLModelRuntimeRPNStackItem>::iterator Last) {
    uint32_t Length = 0;
    for (auto It = First; It != Last; ++It) {
        It->GenerateMC();
        Length += static_cast<uint32_t>(It->Code.Length());
    }
    return Length;
}
} // namespace

void TCellMLAPIToMCEngine::CreateJZ(TItems::iterator Jump) {
    const uint32_t Distance = CodeLength(std::next(Jump), Items.end());
    const auto Condition = static_cast<TCondition>(Jump->Index);
    TX87Encoder E(Jump->Code);
    if (Jump->OnRelation) {
        // Unordered operands skip the piece as a failed relation does, but for != (whose
        // failing condition is equality), which holds: the parity jump goes over the next one.
        TCellMLModelRuntimeString Next;
        TX87Encoder(Next).Jcc(Condition, static_cast<int32_t>(Distance));
        const auto Over = static_cast<int32_t>(Next.Length());
        E.Jcc(TCondition::Parity,
              Condition == TCondition::Equal ? Over : Over + static_cast<int32_t>(Distance));
    }
    E.Jcc(Condition, static_cast<int32_t>(Distance));
}

void TCellMLAPIToMCEngine::CreateJMPs(const std::vector<TItems::iterator>& Jumps,
                                      TItems::iterator Target) {
    for (TItems::iterator Jump : Jumps) {
        const uint32_t Distance = CodeLength(std::next(Jump), Target);
        Jump->Code.Clear();
        TX87Encoder(Jump->Code).JmpNear(static_cast<int32_t>(Distance));
    }
}

// A piecewise as the whole right-hand side: each case's jump-to-store lands on the store, and
// without an otherwise a false last condition skips its value and the store. Inside an
// expression: the jumps land after the piecewise's own value, and when no condition holds the
// value is NaN.
void TCellMLAPIToMCEngine::CreatePiecewise(const std::string& Component, const TNode* Node,
                                           TItem* Store, int Live) {
    const std::vector<const TNode*> Cases = PiecewiseCases(Node);
    int NbOfPieces = 0;
    bool HasOtherwise = false;
    for (const TNode* Case : Cases) {
        if (Case->Kind == K::piece)
            ++NbOfPieces;
        else if (Case->Kind == K::otherwise)
            HasOtherwise = true;
    }
    std::vector<TItems::iterator> Jumps;
    std::optional<TItems::iterator> PendingJZ;
    int CrtPiece = 0;
    for (const TNode* Case : Cases) {
        if (Case->Kind == K::otherwise) {
            MathMLEquationToRPNStack(Component, Case->Left.get(), Live);
            break; // nothing after an otherwise can be reached
        }
        if (Case->Kind != K::piece)
            continue;
        ++CrtPiece;
        MathMLEquationToRPNStack(Component, Case->Right.get(), Live);
        // A relation's flags choose the jump over the piece's value directly, without making
        // its result 1 or 0 and comparing that with 0.
        auto SkipIf = static_cast<uint8_t>(TCondition::Equal);
        const bool OnRelation = !Items.empty() && Items.back().IsSetResultJump();
        if (OnRelation) {
            SkipIf = static_cast<uint8_t>(Items.back().Index);
            Items.pop_back();
        } else {
            Items.emplace_back(Op::TestZero);
        }
        Items.emplace_back(TItem::TJump{}, SkipIf, false);
        Items.back().OnRelation = OnRelation;
        const auto JZ = std::prev(Items.end());
        MathMLEquationToRPNStack(Component, Case->Left.get(), Live);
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
