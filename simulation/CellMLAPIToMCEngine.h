#pragma once

#include "CellMLModelRuntime.h"
#include "Engine.h"
#include "MathMLEquationBinTree.h"

#include <list>
#include <string>
#include <vector>

class TCellMLModel;

// Compiles a valid, analysed model into native code: an initialisation procedure and a compute
// procedure of x86-64 code on the x87 register stack. Each equation becomes a list of RPN items
// whose fragments, concatenated, are its code.
//
// The procedures follow the System V calling convention:
//   void Init(double* Y, double* Csts);
//   void Compute(double t, double* Y, double* dY, double* Csts, double* Computed);
// Inside the compute procedure RAX, RCX, RDX and RBX hold the addresses of Y, dY, Computed
// and Csts, the free variable lives at [rbp-16] and the fragments' scratch slot at [rbp-8].
class TCellMLAPIToMCEngine : public TEngine {
  public:
    TCellMLAPIToMCEngine(TCellMLModel* Model, TCellMLModelRuntime* Runtime);

    // Throws std::runtime_error when an initial value is no number; the caller reports it.
    void Execute() override;

    // The eight x87 registers.
    static constexpr int StackSize = 8;

  private:
    using TItem = TCellMLModelRuntimeRPNStackItem;
    using TItems = std::list<TItem>;

    void CompileEquation(const std::string& Component, TMathMLEquationBinTree* Root);
    void MathMLEquationToRPNStack(const std::string& Component, TMathMLEquationBinTree* Node);
    void CreateOperand(const std::string& Component, TMathMLEquationBinTree* Node, uint8_t Operator);
    void CreateOneArgFunction(const std::string& Component, TMathMLEquationBinTree* Node, uint8_t Operator);
    void CreateComparison(const std::string& Component, TMathMLEquationBinTree* Node);
    void CreateLogicalOperator(const std::string& Component, TMathMLEquationBinTree* Node, uint8_t Operator);
    // With a store: the piecewise is the whole right-hand side and its jumps land on the store.
    void CreatePiecewise(const std::string& Component, TMathMLEquationBinTree* Node, TItem* Store);
    // Fills in the distance of a jump item: from after it to the end of Items.
    void CreateJZ(TItems::iterator Jump);
    void CreateJMPs(const std::vector<TItems::iterator>& Jumps, TItems::iterator Target);
    void GenerateInitProcInit(TOperandKind Kind, int Index, double Value);
    // Spills to temporary cells what would not fit the x87 stack.
    void FitStack(const std::string& Component, TMathMLTree& Node, int Live);
    int StackNeed(const TMathMLEquationBinTree* Node) const;
    int VariableIndex(const std::string& Component, const std::string& Name, TOperandKind& Kind);

    TCellMLModel* Model;
    TCellMLModelRuntime* Runtime;
    TItems Items;
};
