#include "CVODEIntegrator.h"

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// CVODE's objects for one number of state variables, and where the last Execute left them.
struct TODECVODEIntegrator::TSolver {
    SUNContext Context = nullptr;
    N_Vector State = nullptr;
    SUNMatrix Matrix = nullptr;
    SUNLinearSolver LinearSolver = nullptr;
    void* Memory = nullptr;
    size_t Size = 0;

    // What the right-hand side hands to the model, set by every Execute: the arrays may have
    // moved since the last one.
    TCellMLModelRuntime::TComputeProc Compute = nullptr;
    double* Csts = nullptr;
    double* Computed = nullptr;

    // Continuing needs the time, state, constants, direction, procedure and tolerances left
    // last time. CVODE takes new tolerances only at a start.
    bool Continuable = false;
    double Relative = 0;
    double Absolute = 0;
    double LastT = 0;
    bool LastForward = true;
    std::vector<double> LastY;
    std::vector<double> LastCsts;
    TCellMLModelRuntime::TComputeProc LastCompute = nullptr;

    // CVODE's own text of its last error, which it would otherwise print on stderr.
    std::string LastError;

    // Creates CVODE's objects and starts it at T on Y; false with the failure's text.
    bool Create(size_t N, double T, const double* Y, std::string& Failure);
    // Calls the model; a non-finite rate makes CVODE retry with a shorter step.
    static int RightHandSide(sunrealtype T, N_Vector Y, N_Vector DY, void* UserData);

    TSolver() = default;
    TSolver(const TSolver&) = delete;
    TSolver& operator=(const TSolver&) = delete;
    ~TSolver() {
        // The CVODE memory refers to the solver, the solver to the matrix and all to the
        // context: freed in the reverse order of creation.
        CVodeFree(&Memory);
        if (LinearSolver)
            SUNLinSolFree(LinearSolver);
        if (Matrix)
            SUNMatDestroy(Matrix);
        if (State)
            N_VDestroy(State);
        if (Context)
            SUNContext_Free(&Context);
    }
};

namespace {

void KeepError(int ErrorCode, const char*, const char*, char* Message, void* UserData) {
    if (ErrorCode != CV_WARNING && Message)
        *static_cast<std::string*>(UserData) = Message;
}

// Our words for the failures a model can cause; CVODE's own text for the others.
std::string Reason(int Flag, const std::string& CVODEText) {
    switch (Flag) {
    case CV_TOO_MUCH_WORK: return "too many steps were needed to reach the next output point";
    case CV_TOO_MUCH_ACC: return "the tolerances ask for more accuracy than the arithmetic gives";
    case CV_ERR_FAILURE: return "the error test failed repeatedly or with the smallest step";
    case CV_CONV_FAILURE:
        return "the Newton iteration failed to converge repeatedly or with the smallest step";
    case CV_LSETUP_FAIL:
    case CV_LSOLVE_FAIL: return "the linear solver failed";
    case CV_FIRST_RHSFUNC_ERR: return "the rates are not finite at the start";
    case CV_REPTD_RHSFUNC_ERR: return "the rates stayed non-finite however short the step";
    case CV_UNREC_RHSFUNC_ERR:
        return "the rates became non-finite and the step could not be retried";
    default: return CVODEText.empty() ? "CVODE failed" : CVODEText;
    }
}

std::string FlagName(int Flag) {
    // CVODE allocates the name with malloc.
    char* Name = CVodeGetReturnFlagName(Flag);
    std::string Result = Name ? Name : "CV_UNRECOGNIZED_ERR";
    std::free(Name);
    return Result;
}

std::string FailureOf(int Flag, const std::string& CVODEText) {
    return Reason(Flag, CVODEText) + " (CVODE's " + FlagName(Flag) + ")";
}

bool AllFinite(const double* Values, size_t Size) {
    for (size_t I = 0; I < Size; ++I)
        if (!std::isfinite(Values[I]))
            return false;
    return true;
}

} // namespace

int TODECVODEIntegrator::TSolver::RightHandSide(sunrealtype T, N_Vector Y, N_Vector DY,
                                                void* UserData) {
    auto* S = static_cast<TSolver*>(UserData);
    double* Rates = N_VGetArrayPointer(DY);
    S->Compute(T, N_VGetArrayPointer(Y), Rates, S->Csts, S->Computed);
    // Recoverable: a shorter step may keep a Newton iterate out of an overflowing exponential.
    return AllFinite(Rates, S->Size) ? 0 : 1;
}

bool TODECVODEIntegrator::TSolver::Create(size_t N, double T, const double* Y,
                                          std::string& Failure) {
    Size = N;
    const auto Length = static_cast<sunindextype>(N);
    if (SUNContext_Create(nullptr, &Context) != 0 || !(State = N_VNew_Serial(Length, Context)) ||
        !(Matrix = SUNDenseMatrix(Length, Length, Context)) ||
        !(LinearSolver = SUNLinSol_Dense(State, Matrix, Context)) ||
        !(Memory = CVodeCreate(CV_BDF, Context))) {
        Failure = "CVODE could not be set up (out of memory)";
        return false;
    }
    std::copy(Y, Y + N, N_VGetArrayPointer(State));
    int Flag = CVodeSetErrHandlerFn(Memory, KeepError, &LastError);
    if (Flag == CV_SUCCESS)
        Flag = CVodeInit(Memory, RightHandSide, T, State);
    if (Flag == CV_SUCCESS)
        Flag = CVodeSetUserData(Memory, this);
    if (Flag == CV_SUCCESS)
        Flag = CVodeSetLinearSolver(Memory, LinearSolver, Matrix);
    // A stimulus switched on in a jump, with a variable at 0 held to the absolute tolerance
    // alone, needs a step shorter than CVODE's default 7 failures reach.
    if (Flag == CV_SUCCESS)
        Flag = CVodeSetMaxErrTestFails(Memory, 20);
    // With steps of its own, CVODE's default of a Jacobian every 51 steps may keep one over a
    // whole action potential; a gate whose time constant falls to 1e-19 ms then drifts from its
    // steady state until the error test cannot recover (ramirez_nattel_courtemanche_2000's ui
    // gate, held depolarised by its constant stimulus).
    if (Flag == CV_SUCCESS)
        Flag = CVodeSetJacEvalFrequency(Memory, 10);
    if (Flag != CV_SUCCESS) {
        Failure = "CVODE could not be set up: " + FailureOf(Flag, LastError);
        return false;
    }
    return true;
}

TODECVODEIntegrator::TODECVODEIntegrator(double MaximumStep, double RelativeTolerance,
                                         double AbsoluteTolerance)
    : TODEIntegrator(MaximumStep), RelativeTolerance(RelativeTolerance),
      AbsoluteTolerance(AbsoluteTolerance) {}

TODECVODEIntegrator::~TODECVODEIntegrator() = default;

void TODECVODEIntegrator::Execute(TCellMLModelRuntime::TComputeProc Compute, double& T, double TEnd,
                                  TSimulationArrays& A) {
    FailureText.clear();
    const size_t N = A.Y.size();
    // Nothing to integrate (no state variable, or no time): the rates and computed variables
    // of the state at tEnd, as a fixed-step method's step of length 0 gives them.
    if (N == 0 || TEnd == T) {
        T = TEnd;
        Compute(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        return;
    }

    const bool Forward = TEnd > T;
    int Flag = CV_SUCCESS;
    if (!Solver || Solver->Size != N) {
        Solver.reset();
        auto Fresh = std::make_unique<TSolver>();
        if (!Fresh->Create(N, T, A.Y.data(), FailureText))
            return;
        Solver = std::move(Fresh);
        ++InitialisationCount;
        Flag = CVodeSStolerances(Solver->Memory, RelativeTolerance, AbsoluteTolerance);
    } else if (!Solver->Continuable || T != Solver->LastT || Forward != Solver->LastForward ||
               Compute != Solver->LastCompute || RelativeTolerance != Solver->Relative ||
               AbsoluteTolerance != Solver->Absolute || A.Y != Solver->LastY ||
               A.Csts != Solver->LastCsts) {
        std::copy(A.Y.begin(), A.Y.end(), N_VGetArrayPointer(Solver->State));
        Flag = CVodeReInit(Solver->Memory, T, Solver->State);
        if (Flag == CV_SUCCESS)
            Flag = CVodeSStolerances(Solver->Memory, RelativeTolerance, AbsoluteTolerance);
        ++InitialisationCount;
    }
    TSolver& S = *Solver;
    S.Continuable = false;
    S.Relative = RelativeTolerance;
    S.Absolute = AbsoluteTolerance;
    S.Compute = Compute;
    S.Csts = A.Csts.data();
    S.Computed = A.Computed.data();

    // A largest step of 0 is none at all for CVODE (its default). The steps allowed for this
    // interval: plenty beyond those the largest step imposes, so that only a model that really
    // stalls fails; CVODE's own default of 500 could stop a run without a largest step over a
    // long output interval full of upstrokes. The stop time keeps every step short of tEnd, so
    // that the state at tEnd is integrated, not interpolated from beyond it.
    const bool Limited = TimeStep > 0 && std::isfinite(TimeStep);
    const double Imposed = Limited ? std::ceil(std::fabs(TEnd - T) / TimeStep) : 0;
    const double Allowed = std::min(100000 + 4 * Imposed, 1e15);
    if (Flag == CV_SUCCESS)
        Flag = CVodeSetMaxStep(S.Memory, Limited ? TimeStep : 0);
    if (Flag == CV_SUCCESS)
        Flag = CVodeSetMaxNumSteps(S.Memory, static_cast<long>(Allowed));
    if (Flag == CV_SUCCESS)
        Flag = CVodeSetStopTime(S.Memory, TEnd);
    if (Flag != CV_SUCCESS) {
        FailureText = FailureOf(Flag, S.LastError);
        return;
    }

    S.LastError.clear();
    sunrealtype Reached = T;
    Flag = CVode(S.Memory, TEnd, S.State, &Reached, CV_NORMAL);
    const double* Y = N_VGetArrayPointer(S.State);
    std::copy(Y, Y + N, A.Y.begin());
    if (Flag == CV_TOO_CLOSE) {
        // Just after a start, an interval within rounding of it (rounding left over at the end
        // of a run): no step to take; the next Execute starts again at tEnd.
        T = TEnd;
        Compute(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        return;
    }
    if (Flag < 0) {
        FailureText = FailureOf(Flag, S.LastError);
        T = Reached;
    } else {
        T = TEnd;
    }
    // CVODE's last call of the model may have been at another time or state.
    Compute(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
    if (Flag < 0)
        return;
    S.Continuable = true;
    S.LastT = T;
    S.LastForward = Forward;
    S.LastCompute = Compute;
    S.LastY = A.Y;
    S.LastCsts = A.Csts;
}
