/*
 * Advances a model's state over an interval with three fixed-step Runge-Kutta methods, and turns
 * an integrator kind into its name or its object. A run gets its arrays from InitialArrays and
 * passes them to Execute. There StepLoop picks the step and moves T, while the stage it is given
 * calls Compute for the rates and then overwrites Y. Nothing but T and the arrays carries over
 * from one call to the next.
 */
#include "ODEIntegrator.h"

#include "CVODEIntegrator.h"

// InitProc gets bare pointers without lengths, so the arrays must have their full size before it
// is called.
TSimulationArrays InitialArrays(const TCellMLModelRuntime& Runtime) {
    TSimulationArrays A;
    A.Y.assign(Runtime.StateVariables.size(), 0);
    A.dY.assign(Runtime.StateVariables.size(), 0);
    A.Csts.assign(Runtime.Constants.size(), 0);
    A.Computed.assign(Runtime.ComputedVariables.size(), 0);
    Runtime.InitProc(A.Y.data(), A.Csts.data());
    return A;
}

// Arithmetic in x87 extended precision (long double on this platform); every value stored into
// an array, h/2 and every value of the free variable handed to the model are doubles.

namespace {

using TExtended = long double;

// The step loop shared by the three methods: h shortened to land on tEnd, at least one step.
template <typename TStage> void StepLoop(double& T, double TEnd, double TimeStep, TStage Stage) {
    // With T already equal to TEnd the body still runs once, with H = 0, so the rates are
    // computed. TimeStep must be positive and large enough to change T, or the loop never ends.
    do {
        double H = static_cast<double>(static_cast<TExtended>(TEnd) - T);
        // The last step takes what is left, which lets the loop end on an exact comparison: from 0
        // to 1 with TimeStep 0.4, the steps are 0.4, 0.4 and about 0.2.
        if (TimeStep < H)
            H = TimeStep;
        Stage(H);
        // T moves after the stage, which reads it by reference as the start of the step.
        T = static_cast<double>(static_cast<TExtended>(T) + H);
    } while (T != TEnd);
}

} // namespace

void TODEForwardEulerIntegrator::Execute(TCellMLModelRuntime::TComputeProc Compute, double& T,
                                         double TEnd, TSimulationArrays& A) {
    const size_t N = A.Y.size();
    StepLoop(T, TEnd, TimeStep, [&](double H) {
        Compute(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        for (size_t I = 0; I < N; ++I)
            A.Y[I] = static_cast<double>(static_cast<TExtended>(H) * A.dY[I] + A.Y[I]);
    });
}

// Midpoint method: the rates found half a step on, at Tmp, are applied over the whole step from
// the untouched Y. For a rate equal to Y, with Y = 1 and H = 0.2, Tmp is 1.1 and Y becomes 1.22.
void TODE2ndOrderRungeKuttaIntegrator::Execute(TCellMLModelRuntime::TComputeProc Compute, double& T,
                                               double TEnd, TSimulationArrays& A) {
    const size_t N = A.Y.size();
    std::vector<double> Tmp(N);
    StepLoop(T, TEnd, TimeStep, [&](double H) {
        const double HH = static_cast<double>(0.5L * H);
        Compute(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        for (size_t I = 0; I < N; ++I)
            Tmp[I] = static_cast<double>(static_cast<TExtended>(HH) * A.dY[I] + A.Y[I]);
        Compute(static_cast<double>(static_cast<TExtended>(T) + HH), Tmp.data(), A.dY.data(),
                A.Csts.data(), A.Computed.data());
        for (size_t I = 0; I < N; ++I)
            A.Y[I] = static_cast<double>(static_cast<TExtended>(H) * A.dY[I] + A.Y[I]);
    });
}

// K1 keeps the first slope, K23 the sum of the second and third, and the fourth stays in dY. For a
// rate equal to Y, with Y = 1 and H = 1, the slopes are 1, 1.5, 1.75 and 2.75, and Y becomes 1 +
// 3.75/6 + 3.25/3, about 2.7083.
void TODE4thOrderRungeKuttaIntegrator::Execute(TCellMLModelRuntime::TComputeProc Compute, double& T,
                                               double TEnd, TSimulationArrays& A) {
    const size_t N = A.Y.size();
    std::vector<double> K1(N), K23(N), Tmp(N);
    constexpr double C6 = 0.16666666666666666;
    constexpr double C3 = 0.3333333333333333;
    StepLoop(T, TEnd, TimeStep, [&](double H) {
        const double HH = static_cast<double>(0.5L * H);
        const double TMid = static_cast<double>(static_cast<TExtended>(T) + HH);
        Compute(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        for (size_t I = 0; I < N; ++I) {
            K1[I] = A.dY[I];
            Tmp[I] = static_cast<double>(static_cast<TExtended>(HH) * A.dY[I] + A.Y[I]);
        }
        Compute(TMid, Tmp.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        for (size_t I = 0; I < N; ++I) {
            K23[I] = A.dY[I];
            Tmp[I] = static_cast<double>(static_cast<TExtended>(HH) * A.dY[I] + A.Y[I]);
        }
        Compute(TMid, Tmp.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        for (size_t I = 0; I < N; ++I) {
            K23[I] = static_cast<double>(static_cast<TExtended>(K23[I]) + A.dY[I]);
            Tmp[I] = static_cast<double>(static_cast<TExtended>(H) * A.dY[I] + A.Y[I]);
        }
        Compute(static_cast<double>(static_cast<TExtended>(T) + H), Tmp.data(), A.dY.data(),
                A.Csts.data(), A.Computed.data());
        for (size_t I = 0; I < N; ++I)
            A.Y[I] = static_cast<double>(static_cast<TExtended>(H) *
                                             ((static_cast<TExtended>(K1[I]) + A.dY[I]) * C6 +
                                              static_cast<TExtended>(C3) * K23[I]) +
                                         A.Y[I]);
    });
}

// IntegratorName indexes this list with the integrator's number, so the order has to follow
// TIntegratorKind.
const std::vector<std::string_view>& ODEIntegratorNames() {
    static const std::vector<std::string_view> Names = {
        "Forward Euler", "2nd-order Runge-Kutta", "4th-order Runge-Kutta", "CVODE (adaptive BDF)"};
    return Names;
}

std::string_view IntegratorName(TIntegratorKind Kind) {
    const std::vector<std::string_view>& Names = ODEIntegratorNames();
    const size_t Number = static_cast<size_t>(IntegratorNumber(Kind));
    return Number < Names.size() ? Names[Number] : Names[0];
}

std::unique_ptr<TODEIntegrator> CreateODEIntegrator(TIntegratorKind Kind, double TimeStep,
                                                    double RelativeTolerance,
                                                    double AbsoluteTolerance) {
    // Forward Euler leaves the switch for the final return, which also serves a value outside the
    // enumeration.
    switch (Kind) {
    case TIntegratorKind::ForwardEuler: break;
    case TIntegratorKind::RungeKutta2:
        return std::make_unique<TODE2ndOrderRungeKuttaIntegrator>(TimeStep);
    case TIntegratorKind::RungeKutta4:
        return std::make_unique<TODE4thOrderRungeKuttaIntegrator>(TimeStep);
    case TIntegratorKind::CVODE:
        return std::make_unique<TODECVODEIntegrator>(TimeStep, RelativeTolerance,
                                                     AbsoluteTolerance);
    }
    return std::make_unique<TODEForwardEulerIntegrator>(TimeStep);
}
