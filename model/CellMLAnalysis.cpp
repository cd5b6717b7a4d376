// The analysis of a structurally valid model: the role of every variable, how mapped variables
// resolve to their sources, and the equations in an order in which they can be computed one
// after the other.

#include "CellMLModel.h"
#include "CellMLUnitsAnalysis.h"
#include "CommonModule.h"

#include <cmath>
#include <vector>

namespace {

using K = TMathMLNodeKind;
using S = TCellMLModelVariableState;

void Warn(const TCellMLModelVariable& Variable, const std::string& Text) {
    CommonModule().AddMsg(TMsgKind::Warning, Variable.FileName, false, Text, -1, Variable.LineNb);
}

std::string Key(std::string_view Component, std::string_view Variable) {
    return std::string(Component) + "_" + std::string(Variable);
}

// The ordering walk over the equations.
class TEquationOrdering {
  public:
    explicit TEquationOrdering(TCellMLModel& Model) : Model(Model) {}

    struct TFailure {
        std::string Reason;
        TMsgKind Kind = TMsgKind::Error;
        TCellMLModelVariable* Variable = nullptr;
    };

    bool CheckEquation(TCellMLComponent* Component, TMathMLEquationBinTree* Node, bool Algebraic,
                       TFailure& Failure);

  private:
    TCellMLModelVariable* Find(std::string_view Component, std::string_view Variable) {
        return Model.ModelVariableList.Find(Key(Component, Variable));
    }

    TCellMLModel& Model;
};

// A depth-first walk from the equation down its operands and, through each variable it reads,
// to that variable's own equation, which is ordered first. The walk keeps its own stack: a
// long sum is as deep a tree as it has terms, and a long chain of equations as deep a walk.
bool TEquationOrdering::CheckEquation(TCellMLComponent* Component, TMathMLEquationBinTree* Node,
                                      bool Algebraic, TFailure& Failure) {
    struct TStep {
        TCellMLComponent* Component;
        TMathMLEquationBinTree* Node;
        bool Algebraic;
        // Set once the right-hand side of Node, an equation defining Variable, is ordered.
        TCellMLModelVariable* Defined = nullptr;
    };
    std::vector<TStep> Steps{{Component, Node, Algebraic}};
    while (!Steps.empty()) {
        TStep Step = Steps.back();
        Steps.pop_back();
        Component = Step.Component;
        Node = Step.Node;
        Algebraic = Step.Algebraic;
        if (Step.Defined) {
            auto Equation = std::make_unique<TCellMLModelEquation>();
            Equation->ComponentName = Component->Name;
            Equation->Equation = Node;
            Model.ModelEquationList.Add(std::move(Equation));
            (Algebraic ? Step.Defined->AlgebraicMark : Step.Defined->OdeMark) = 2;
            continue;
        }
        if (!Node || Node->Kind == K::cn)
            continue;
        switch (Node->Kind) {
        case K::ci: {
            TCellMLModelVariable* Variable = Find(Component->Name, Node->Text);
            if (Variable && Variable->VarState == S::vsMapped) {
                Variable = Model.MapVariable(Variable->ComponentName, Variable->VariableName);
                if (Variable)
                    Component = Model.FindComponent(Variable->ComponentName);
            }
            if (!Variable || !Component)
                continue;
            if (Variable->VarState == S::vsInitialised)
                Variable->VarState = S::vsConstant;
            Steps.push_back({Component, Variable->AlgebraicEquation, true});
            continue;
        }
        case K::eqdef: {
            const TMathMLEquationBinTree* Defined =
                Algebraic ? Node->Left.get() : Node->Left->Right.get();
            TCellMLModelVariable* Variable = Find(Component->Name, Defined->Text);
            if (!Variable)
                continue;
            uint8_t& Mark = Algebraic ? Variable->AlgebraicMark : Variable->OdeMark;
            if (Mark == 0) {
                Mark = 1;
                Steps.push_back({Component, Node, Algebraic, Variable});
                Steps.push_back({Component, Node->Right.get(), Algebraic});
                continue;
            }
            if (Mark == 1) {
                Variable->LineNb = Node->LineNb;
                Failure = {"is involved in a circular equation", TMsgKind::Error, Variable};
                return false;
            }
            if (Node == (Algebraic ? Variable->AlgebraicEquation : Variable->OdeEquation))
                continue;
            Variable->LineNb = Node->LineNb;
            Failure = {"should not be computed more than once", TMsgKind::Warning, Variable};
            return false;
        }
        case K::diff: {
            // A rate read inside an expression: its differential equation comes first.
            const TMathMLEquationBinTree* Differentiated = Node->Right.get();
            TCellMLModelVariable* Variable =
                Differentiated ? Find(Component->Name, Differentiated->Text) : nullptr;
            if (Variable)
                Steps.push_back({Component, Variable->OdeEquation, false});
            continue;
        }
        // clang-format off
        case ZYM_PIECEWISE_KINDS: case ZYM_RELATION_KINDS: case ZYM_ARITHMETIC_KINDS:
        case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_LOGICAL_KINDS: case ZYM_QUALIFIER_KINDS:
        case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::cn:
            break;
            // clang-format on
        }
        if (Node->Kind == K::factorial)
            Model.FactorialUsed = true;
        // The left operand first, as written.
        Steps.push_back({Component, Node->Right.get(), Algebraic});
        Steps.push_back({Component, Node->Left.get(), Algebraic});
    }
    return true;
}

std::string Quoted(const std::string& Name) { return "'" + Name + "'"; }

// Whether a value crossing a connection from From to To changes: their units differ by a factor
// or an offset (Value * Factor + Offset in To's units). Units of other dimensions are the checks'
// business; equivalent units under other names need nothing.
bool NeedsConversion(const TCellMLModel& Model, const TCellMLComponent& FromComponent,
                     const TCellMLVariable& From, const TCellMLComponent& ToComponent,
                     const TCellMLVariable& To, double& Factor, double& Offset) {
    TBaseUnits FromUnits, ToUnits;
    if (!ReduceUnits(Model, &FromComponent, From.Units, FromUnits) ||
        !ReduceUnits(Model, &ToComponent, To.Units, ToUnits) ||
        !UnitsConversion(FromUnits, ToUnits, Factor, Offset))
        return false;
    return std::fabs(Factor - 1) > 1e-12 || Offset != 0;
}

// To = Source * Factor (+ Offset).
TMathMLTree ConversionEquation(const TCellMLVariable& To, const std::string& Source, double Factor,
                               double Offset) {
    const std::string& File = To.FileName;
    auto Number = [&File](double Value) {
        auto Node = std::make_unique<TMathMLEquationBinTree>(
            File, "dimensionless", TCommonModule::ExactDoubleToStr(Value));
        return Node;
    };
    auto Product = std::make_unique<TMathMLEquationBinTree>(File, K::times);
    Product->Left = std::make_unique<TMathMLEquationBinTree>(File, Source);
    Product->Right = Number(Factor);
    auto Root = std::make_unique<TMathMLEquationBinTree>(File, K::eqdef);
    Root->Left = std::make_unique<TMathMLEquationBinTree>(File, To.Name);
    if (Offset == 0) {
        Root->Right = std::move(Product);
    } else {
        auto Sum = std::make_unique<TMathMLEquationBinTree>(File, K::plus);
        Sum->Left = std::move(Product);
        Sum->Right = Number(Offset);
        Root->Right = std::move(Sum);
    }
    for (TMathMLEquationBinTree* Node : PostOrder(Root.get()))
        Node->LineNb = To.LineNb;
    return Root;
}

template <typename T> std::vector<T*> Snapshot(const TCellMLList<T>& List) {
    std::vector<T*> Result;
    for (T* Item : List)
        Result.push_back(Item);
    return Result;
}

} // namespace

int TCellMLModel::CompareByLine(const TCellMLModelVariable& A, const TCellMLModelVariable& B) {
    if (A.LineNb != B.LineNb)
        return A.LineNb < B.LineNb ? -1 : 1;
    return CompareStr(A.Name, B.Name);
}

int TCellMLModel::CompareByVarState(const TCellMLModelVariable& A, const TCellMLModelVariable& B) {
    if (A.VarState != B.VarState)
        return A.VarState < B.VarState ? -1 : 1;
    return CompareStr(A.Name, B.Name);
}

TCellMLModelVariable* TCellMLModel::MapVariable(std::string_view ComponentName,
                                                std::string_view VariableName) {
    TCellMLModelVariable* Variable = ModelVariableList.Find(Key(ComponentName, VariableName));
    // A chain of mappings ends at its source; a circle of them (which validation refuses)
    // must not hang the lookup.
    for (size_t Steps = 0; Variable && Variable->VarState == TCellMLModelVariableState::vsMapped;
         ++Steps) {
        if (Steps > ModelVariableList.Count())
            return nullptr;
        Variable =
            ModelVariableList.Find(Key(Variable->MapComponentName, Variable->MapVariableName));
    }
    return Variable;
}

bool TCellMLModel::Analyse() {
    auto& Variables = ModelVariableList;
    Variables.SetCompare(&TCellMLSortedList<TCellMLModelVariable>::CompareByName);

    // 1. One model variable per variable.
    for (TCellMLComponent* Component : Snapshot(ComponentList)) {
        for (TCellMLVariable* Variable : Snapshot(Component->VariableList)) {
            auto Record = std::make_unique<TCellMLModelVariable>(Variable->FileName);
            Record->Name = Key(Component->Name, Variable->Name);
            Record->LineNb = Variable->LineNb;
            Record->ComponentName = Component->Name;
            Record->VariableName = Variable->Name;
            Record->Units = Variable->Units;
            if (Variable->Name == FreeVariable)
                Record->VarState = S::vsFree;
            if (!Variable->InitialValue.empty()) {
                Record->VarState = S::vsInitialised;
                Record->InitialValue = Variable->InitialValue;
            }
            Variables.Add(std::move(Record));
        }
    }

    // 2. Mappings: the receiving end takes its value from the other one.
    for (TCellMLConnection* Connection : ConnectionList) {
        TCellMLComponent* A = FindComponent(Connection->Component1);
        TCellMLComponent* B = FindComponent(Connection->Component2);
        if (!A || !B)
            continue;
        for (TCellMLMapVariables* Mapping : Connection->MapVariablesList) {
            const TCellMLVariable* X = A->FindVariable(Mapping->Variable1);
            const TCellMLVariable* Y = B->FindVariable(Mapping->Variable2);
            if (!X || !Y)
                continue;
            // A private "out" feeds only the components its own component encapsulates: the
            // private "out" of an encapsulated component that also has a public "in" faces its
            // own children, and its parent is the one feeding it.
            const bool YReceives = (X->PublicInterface == "out" && Y->HasInterface("in")) ||
                                   (X->PrivateInterface == "out" && Y->PublicInterface == "in" &&
                                    EncapsulationSets(B->Name).Parent == A->Name);
            TCellMLModelVariable* Receiver = YReceives ? Variables.Find(Key(B->Name, Y->Name))
                                                       : Variables.Find(Key(A->Name, X->Name));
            const TCellMLComponent& FromComponent = YReceives ? *A : *B;
            const TCellMLVariable& From = YReceives ? *X : *Y;
            const TCellMLComponent& ToComponent = YReceives ? *B : *A;
            const TCellMLVariable& To = YReceives ? *Y : *X;
            double Factor = 1, Offset = 0;
            if (!NeedsConversion(*this, FromComponent, From, ToComponent, To, Factor, Offset)) {
                Receiver->VarState = S::vsMapped;
                Receiver->MapComponentName = FromComponent.Name;
                Receiver->MapVariableName = From.Name;
                continue;
            }
            // The receiver is computed from its source's value, converted: through a variable of
            // its own component that stands for the source as it is.
            const std::string Source = To.Name + " (from " + FromComponent.Name + ")";
            auto Record = std::make_unique<TCellMLModelVariable>(To.FileName);
            Record->Name = Key(ToComponent.Name, Source);
            Record->LineNb = To.LineNb;
            Record->ComponentName = ToComponent.Name;
            Record->VariableName = Source;
            Record->Units = From.Units;
            Record->VarState = S::vsMapped;
            Record->MapComponentName = FromComponent.Name;
            Record->MapVariableName = From.Name;
            Variables.Add(std::move(Record));
            ConversionEquations.push_back(
                {ToComponent.Name, ConversionEquation(To, Source, Factor, Offset)});
            Receiver->VarState = S::vsComputed;
            Receiver->AlgebraicEquation = ConversionEquations.back().Tree.get();
            CommonModule().AddMsg(TMsgKind::Information, To.FileName, false,
                                  Quoted(FromComponent.Name + "." + From.Name) + " (" + From.Units +
                                      ") is converted where it is connected to " +
                                      Quoted(ToComponent.Name + "." + To.Name) + " (" + To.Units +
                                      "): multiplied by " + TCommonModule::DoubleToStr(Factor) +
                                      (Offset == 0
                                           ? std::string()
                                           : (Offset > 0 ? ", then plus " : ", then minus ") +
                                                 TCommonModule::DoubleToStr(std::fabs(Offset))),
                                  -1, To.LineNb);
        }
    }

    // 3. What the equations define. A variable has one definition: its initial value, an
    // equation, or a differential equation (with the initial value of its state). A model
    // that defines one twice cannot be computed: it goes no further.
    NbOfStateVariables = 0;
    bool Overdefined = false;
    auto Overdefines = [&Overdefined](const TMathMLEquation& Equation,
                                      const TCellMLModelVariable& Variable,
                                      const std::string& How) {
        CommonModule().AddMsg(TMsgKind::Error, Equation.FileName, false,
                              "the variable '" + Variable.VariableName + "' " + How, -1,
                              Equation.LineNb);
        Overdefined = true;
    };
    const std::string Twice = "cannot be computed by more than one equation";
    for (TCellMLComponent* Component : Snapshot(ComponentList)) {
        for (TMathMLEquation* Equation : Component->EquationList) {
            TMathMLEquationBinTree* Root = Equation->Tree.get();
            const TMathMLEquationBinTree* Left = Root->Left.get();
            if (Left->Kind == K::ci) {
                TCellMLModelVariable* Variable = Variables.Find(Key(Component->Name, Left->Text));
                if (Variable->VarState == S::vsInitialised)
                    Overdefines(*Equation, *Variable, "cannot be both initialised and computed");
                else if (Variable->AlgebraicEquation || Variable->OdeEquation)
                    Overdefines(*Equation, *Variable, Twice);
                Variable->VarState = S::vsComputed;
                if (!Variable->AlgebraicEquation)
                    Variable->AlgebraicEquation = Root;
            } else {
                TCellMLModelVariable* Variable =
                    Variables.Find(Key(Component->Name, Left->Right->Text));
                if (Variable->AlgebraicEquation || Variable->OdeEquation)
                    Overdefines(*Equation, *Variable, Twice);
                Variable->VarState = S::vsState;
                if (!Variable->OdeEquation) {
                    ++NbOfStateVariables;
                    Variable->OdeEquation = Root;
                }
            }
        }
    }

    if (Overdefined)
        return false;

    // 4. Variables without a role, and states without a start.
    Variables.SetCompare(&TCellMLModel::CompareByLine);
    Variables.Sort();
    for (const TCellMLModelVariable* Variable : Variables) {
        if (Variable->VarState == S::vsUnknown)
            Warn(*Variable, "the variable '" + Variable->VariableName +
                                "' is either not initialised, not computed or not used");
        else if (Variable->VarState == S::vsState && Variable->InitialValue.empty())
            Warn(*Variable,
                 "the state variable '" + Variable->VariableName + "' should be initialised");
    }

    // 5. The computation order.
    Variables.SetCompare(&TCellMLSortedList<TCellMLModelVariable>::CompareByName);
    Variables.Sort();
    bool Result = true;
    TEquationOrdering Ordering(*this);
    const auto Order = [&](TCellMLComponent* Component, TMathMLEquationBinTree* Root) {
        TEquationOrdering::TFailure Failure;
        if (Ordering.CheckEquation(Component, Root, Root->Left->Kind == K::ci, Failure))
            return;
        const TCellMLModelVariable& Variable = *Failure.Variable;
        CommonModule().AddMsg(Failure.Kind, Variable.FileName, false,
                              "the variable '" + Variable.VariableName + "' " + Failure.Reason, -1,
                              Variable.LineNb);
        if (Failure.Kind == TMsgKind::Error)
            Result = false;
    };
    for (TCellMLComponent* Component : Snapshot(ComponentList))
        for (TMathMLEquation* Equation : Component->EquationList)
            Order(Component, Equation->Tree.get());
    // The conversions, where no equation read their variables.
    for (const TConversionEquation& Conversion : ConversionEquations)
        if (TCellMLComponent* Component = FindComponent(Conversion.ComponentName))
            Order(Component, Conversion.Tree.get());

    // 6. Constants that nothing reads.
    Variables.SetCompare(&TCellMLModel::CompareByLine);
    Variables.Sort();
    if (Result)
        for (const TCellMLModelVariable* Variable : Variables)
            if (Variable->VarState == S::vsInitialised)
                Warn(*Variable, "the variable '" + Variable->VariableName +
                                    "' is defined as a constant, but is never used");
    return Result;
}
