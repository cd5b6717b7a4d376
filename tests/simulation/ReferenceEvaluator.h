/*
 * Evaluates the right-hand tree of each equation recursively and stores the result in the rate or
 * computed array that the left side selects. The constructor prepares the model's variable list;
 * Compute then keeps the caller's array pointers in members, where the recursive evaluation reads
 * them. Later equations read what earlier ones wrote to these arrays, so the equation list must
 * already be in computation order. Two caches keyed by node address outlive each call, so the
 * trees and the runtime's variable lists must not change while an evaluator is in use.
 */
#pragma once

// A plain evaluator of a model's equations, walking the trees in computation order: the
// independent check of the compiled code. It works in TReal within an equation and stores
// doubles: in extended precision like the x87 code (TReferenceEvaluator), or in doubles like the
// optimising tier (TDoubleReferenceEvaluator).

#include "CellMLModel.h"
#include "CellMLModelRuntime.h"
#include "ODEIntegrator.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>

template <typename TReal> class TBasicReferenceEvaluator {
  public:
    // Both arguments are held by reference and must outlive the evaluator. Sorting changes the
    // caller's own model: its variable list stays in name order afterwards.
    TBasicReferenceEvaluator(TCellMLModel& Model, const TCellMLModelRuntime& Runtime)
        : Model(Model), Runtime(Runtime) {
        Model.ModelVariableList.SetCompare(&TCellMLSortedList<TCellMLModelVariable>::CompareByName);
        Model.ModelVariableList.Sort();
    }

    // One evaluation of every equation: what the compute procedure does.
    void Compute(double T, const double* Y, double* DY, const double* Csts, double* Computed) {
        FreeValue = T;
        this->Y = Y;
        this->DY = DY;
        this->Csts = Csts;
        this->Computed = Computed;
        for (const TCellMLModelEquation* Equation : Model.ModelEquationList) {
            const TMathMLEquationBinTree* Root = Equation->Equation;
            bool Defined = true;
            // The cast rounds once per equation, after the whole tree is evaluated in TReal. An
            // equation that uses this result therefore sees the rounded double, not the extended
            // value.
            const double Value =
                (double)(Root->Right->Kind == TMathMLNodeKind::piecewise
                             ? Piecewise(Equation->ComponentName, Root->Right.get(), Defined)
                             : Eval(Equation->ComponentName, Root->Right.get()));
            // With no case selected nothing is stored, so the element keeps what it held before
            // the call, instead of becoming NaN.
            if (!Defined)
                continue;
            const TMathMLEquationBinTree* Left = Root->Left.get();
            // A derivative on the left keeps its state variable in the right child, and the rate
            // goes to that state's position in DY. Otherwise the left node itself names a computed
            // variable.
            if (Left->Kind == TMathMLNodeKind::diff)
                DY[Index(Equation->ComponentName, Left->Right->Text, Runtime.StateVariables)] =
                    Value;
            else
                Computed[Index(Equation->ComponentName, Left->Text, Runtime.ComputedVariables)] =
                    Value;
        }
    }

  private:
    // The name is first mapped from the equation's component to the variable it stands for, and
    // the list is searched by that variable's own component and name. The name must resolve, as
    // the result is dereferenced directly.
    int Index(const std::string& Component, const std::string& Name,
              const std::vector<TCellMLModelRuntimeVariable>& List) {
        const TCellMLModelVariable* V = Model.MapVariable(Component, Name);
        return TCellMLModelRuntime::IndexOf(List, V->ComponentName, V->VariableName);
    }

    // Where a variable node's value is found, resolved once through the mappings.
    struct TPlace {
        TCellMLModelVariableState State;
        int Index;
    };

    // Only the location is cached, by node rather than by name, so string lookups happen once per
    // node while the value is read afresh on each call.
    double Variable(const std::string& Component, const TMathMLEquationBinTree* Node) {
        auto It = Places.find(Node);
        if (It == Places.end()) {
            const TCellMLModelVariable* V = Model.MapVariable(Component, Node->Text);
            using S = TCellMLModelVariableState;
            // Stays -1 for a free variable or an unclassified one; the switch below returns for
            // these without using the index.
            int Index = -1;
            if (V->VarState == S::vsState)
                Index = TCellMLModelRuntime::IndexOf(Runtime.StateVariables, V->ComponentName,
                                                     V->VariableName);
            else if (V->VarState == S::vsConstant)
                Index = TCellMLModelRuntime::IndexOf(Runtime.Constants, V->ComponentName,
                                                     V->VariableName);
            else if (V->VarState == S::vsComputed)
                Index = TCellMLModelRuntime::IndexOf(Runtime.ComputedVariables, V->ComponentName,
                                                     V->VariableName);
            It = Places.emplace(Node, TPlace{V->VarState, Index}).first;
        }
        switch (It->second.State) {
        case TCellMLModelVariableState::vsFree: return FreeValue;
        case TCellMLModelVariableState::vsState: return Y[It->second.Index];
        case TCellMLModelVariableState::vsConstant: return Csts[It->second.Index];
        case TCellMLModelVariableState::vsComputed: return Computed[It->second.Index];
        default: return std::numeric_limits<double>::quiet_NaN();
        }
    }
    std::unordered_map<const TMathMLEquationBinTree*, TPlace> Places;
    // Literals parsed once per node, at TReal's precision.
    std::unordered_map<const TMathMLEquationBinTree*, TReal> Numbers;

    // The chain runs through the left children with the last case outermost, so inserting at the
    // front restores source order. For ((c1, c2), c3) the walk meets c3, c2, then c1, and the list
    // ends as c1, c2, c3.
    TReal Piecewise(const std::string& C, const TMathMLEquationBinTree* Node, bool& Defined) {
        std::vector<const TMathMLEquationBinTree*> Cases;
        for (const TMathMLEquationBinTree* Link = Node; Link;
             Link = Link->Kind == TMathMLNodeKind::piecewise ? Link->Left.get() : nullptr) {
            if (Link->Kind != TMathMLNodeKind::piecewise) {
                Cases.insert(Cases.begin(), Link);
                break;
            }
            if (Link->Right)
                Cases.insert(Cases.begin(), Link->Right.get());
        }
        // The first case whose condition is nonzero wins and later conditions are not evaluated. A
        // piece holds its value on the left and its condition on the right.
        for (const TMathMLEquationBinTree* Case : Cases) {
            if (Case->Kind == TMathMLNodeKind::otherwise)
                return Eval(C, Case->Left.get());
            if (Eval(C, Case->Right.get()) != 0)
                return Eval(C, Case->Left.get());
        }
        Defined = false;
        return std::numeric_limits<TReal>::quiet_NaN();
    }

    TReal Eval(const std::string& C, const TMathMLEquationBinTree* N) {
        using K = TMathMLNodeKind;
        // Children are evaluated only when these are called, so a unary node never touches its
        // null right child.
        auto L = [&] { return Eval(C, N->Left.get()); };
        auto R = [&] { return Eval(C, N->Right.get()); };
        auto Bool = [](bool B) { return B ? TReal(1) : TReal(0); };
        switch (N->Kind) {
        case K::cn: {
            auto It = Numbers.find(N);
            // Both branches convert to long double as the conditional's common type, but a value
            // from stod returns to double exactly, so the double variant rounds each literal only
            // once. Text that does not start with a number makes either function throw.
            if (It == Numbers.end())
                It = Numbers
                         .emplace(N, std::is_same_v<TReal, double> ? std::stod(N->Text)
                                                                   : std::stold(N->Text))
                         .first;
            return It->second;
        }
        case K::ci: return Variable(C, N);
        // A derivative used as an operand reads the rate already stored in DY, so the equation
        // defining it must come earlier.
        case K::diff: {
            const TCellMLModelVariable* V = Model.MapVariable(C, N->Right->Text);
            return DY[TCellMLModelRuntime::IndexOf(Runtime.StateVariables, V->ComponentName,
                                                   V->VariableName)];
        }
        case K::piecewise:
        case K::piece:
        case K::otherwise: {
            // The flag is dropped for a nested piecewise: with no case selected, its NaN enters
            // the surrounding expression and the equation is still stored.
            bool Defined = true;
            return Piecewise(C, N, Defined);
        }
        case K::eq: return Bool(L() == R());
        case K::neq: return Bool(L() != R());
        case K::lt: return Bool(L() < R());
        case K::gt: return Bool(L() > R());
        case K::leq: return Bool(L() <= R());
        case K::geq: return Bool(L() >= R());
        case K::plus: return N->Right ? L() + R() : L();
        case K::minus: return N->Right ? L() - R() : -L();
        case K::times: return L() * R();
        case K::divide: return L() / R();
        case K::power: return std::pow(L(), R());
        // With a degree, the left child wraps it and the radicand is on the right: degree 3 and
        // radicand 8 give pow(8, 1/3), about 2. Without one, the left child is the radicand.
        case K::root:
            if (N->Right)
                return std::pow(R(), 1 / Eval(C, N->Left->Left.get()));
            return std::sqrt(L());
        case K::abs: return std::fabs(L());
        case K::exp: return std::exp(L());
        case K::ln: return std::log(L());
        case K::log:
            // An explicit base is wrapped in the left child and the argument moves to the right:
            // base 2 and argument 8 give 0.903 / 0.301, about 3. Otherwise the base is 10.
            if (N->Left->Kind == K::logbase)
                return std::log10(R()) / std::log10(Eval(C, N->Left->Left.get()));
            return std::log10(L());
        case K::floor: return std::floor(L());
        case K::ceiling: return std::ceil(L());
        // Uses gamma(n + 1) = n! after dropping any fraction, so 4.7 gives gamma(5) = 24.
        case K::factorial: return std::tgamma(std::floor(L()) + 1);
        case K::and_: return Bool(L() != 0 && R() != 0);
        case K::or_: return Bool(L() != 0 || R() != 0);
        // Each operand is reduced to true or false before comparing, so 2 xor 3 is 0 although the
        // numbers differ.
        case K::xor_: return Bool((L() != 0) != (R() != 0));
        case K::not_: return Bool(L() == 0);
        case K::sin: return std::sin(L());
        case K::cos: return std::cos(L());
        case K::tan: return std::tan(L());
        case K::sec: return 1 / std::cos(L());
        case K::csc: return 1 / std::sin(L());
        case K::cot: return 1 / std::tan(L());
        case K::sinh: return std::sinh(L());
        case K::cosh: return std::cosh(L());
        case K::tanh: return std::tanh(L());
        case K::sech: return 1 / std::cosh(L());
        case K::csch: return 1 / std::sinh(L());
        case K::coth: return 1 / std::tanh(L());
        case K::arcsin: return std::asin(L());
        case K::arccos: return std::acos(L());
        case K::arctan: return std::atan(L());
        // The inverse reciprocal functions go through the reciprocal of the argument: arcsec(2) is
        // acos(0.5), about 1.047. For arccot this gives negative results for negative arguments,
        // not angles between pi/2 and pi.
        case K::arcsec: return std::acos(1 / L());
        case K::arccsc: return std::asin(1 / L());
        case K::arccot: return std::atan(1 / L());
        case K::arcsinh: return std::asinh(L());
        case K::arccosh: return std::acosh(L());
        case K::arctanh: return std::atanh(L());
        case K::arcsech: return std::acosh(1 / L());
        case K::arccsch: return std::asinh(1 / L());
        case K::arccoth: return std::atanh(1 / L());
        case K::true_: return 1;
        case K::false_: return 0;
        // This and the exp(1.0) below are double values even when TReal is long double, unlike
        // literals, which are parsed in extended precision.
        case K::pi: return 3.141592653589793;
        case K::exponentiale: return std::exp(1.0);
        case K::degree:
        case K::logbase: return L();
        default: return std::numeric_limits<TReal>::quiet_NaN();
        }
    }

    TCellMLModel& Model;
    const TCellMLModelRuntime& Runtime;
    double FreeValue = 0;
    // Set again by each Compute and null before the first, so the private methods work only within
    // a call. As these pointers and the caches are shared state, one evaluator cannot serve two
    // threads at once.
    const double* Y = nullptr;
    double* DY = nullptr;
    const double* Csts = nullptr;
    double* Computed = nullptr;
};

using TReferenceEvaluator = TBasicReferenceEvaluator<long double>;
using TDoubleReferenceEvaluator = TBasicReferenceEvaluator<double>;
