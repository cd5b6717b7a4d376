#pragma once

#include "CellMLModelRuntime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The arrays of a run: the state, its rates, the constants and the computed variables.
struct TSimulationArrays {
    std::vector<double> Y;
    std::vector<double> dY;
    std::vector<double> Csts;
    std::vector<double> Computed;
};

// A run's arrays at its start: sized for the compiled model, zero, then initialised by its
// initialisation procedure (the computed variables stay 0 until the first compute).
TSimulationArrays InitialArrays(const TCellMLModelRuntime& Runtime);

// The tolerances of the adaptive integrator, unless the options say otherwise.
constexpr double DefaultRelativeTolerance = 1e-7;
constexpr double DefaultAbsoluteTolerance = 1e-9;

// Advances the state from t to tEnd, landing exactly on tEnd; afterwards the rates and the
// computed variables are those of the state at tEnd. The fixed-step methods take steps of
// TimeStep; the adaptive one takes TimeStep as its largest step, 0 meaning none (it still stops
// at tEnd).
class TODEIntegrator {
  public:
    explicit TODEIntegrator(double TimeStep) : TimeStep(TimeStep) {}
    virtual ~TODEIntegrator() = default;

    virtual void Execute(TCellMLModelRuntime::TComputeProc Compute, double& T, double TEnd,
                         TSimulationArrays& Arrays) = 0;

    double TimeStep;
    // Empty after an Execute that reached tEnd. Otherwise why the integration stopped; T is
    // then the time reached and the arrays hold the state there. The fixed-step methods
    // never stop early.
    std::string FailureText;
};

class TODEForwardEulerIntegrator : public TODEIntegrator {
  public:
    using TODEIntegrator::TODEIntegrator;
    void Execute(TCellMLModelRuntime::TComputeProc Compute, double& T, double TEnd,
                 TSimulationArrays& Arrays) override;
};

class TODE2ndOrderRungeKuttaIntegrator : public TODEIntegrator {
  public:
    using TODEIntegrator::TODEIntegrator;
    void Execute(TCellMLModelRuntime::TComputeProc Compute, double& T, double TEnd,
                 TSimulationArrays& Arrays) override;
};

class TODE4thOrderRungeKuttaIntegrator : public TODEIntegrator {
  public:
    using TODEIntegrator::TODEIntegrator;
    void Execute(TCellMLModelRuntime::TComputeProc Compute, double& T, double TEnd,
                 TSimulationArrays& Arrays) override;
};

// The integrators, in the order of the numbers that settings and sweep databases keep: a
// number keeps its meaning, so a new integrator goes at the end.
enum class TIntegratorKind : uint8_t { ForwardEuler, RungeKutta2, RungeKutta4, CVODE };

// Every integrator, in number order.
constexpr TIntegratorKind IntegratorKinds[] = {
    TIntegratorKind::ForwardEuler, TIntegratorKind::RungeKutta2, TIntegratorKind::RungeKutta4,
    TIntegratorKind::CVODE};

// The number an integrator is kept as.
constexpr int IntegratorNumber(TIntegratorKind Kind) { return static_cast<int>(Kind); }

// The integrator a kept number stands for; Fallback for a number that stands for none.
constexpr TIntegratorKind IntegratorFromNumber(int Number, TIntegratorKind Fallback) {
    for (const TIntegratorKind Kind : IntegratorKinds)
        if (IntegratorNumber(Kind) == Number)
            return Kind;
    return Fallback;
}

// The integrators' display names, in number order.
const std::vector<std::string_view>& ODEIntegratorNames();
// The display name of an integrator ("Forward Euler" for a value that names none, which runs as
// forward Euler).
std::string_view IntegratorName(TIntegratorKind Kind);

// The integrator of that kind: for CVODE the tolerances are its own and TimeStep is its largest
// step. A value that names no kind gives forward Euler.
std::unique_ptr<TODEIntegrator>
CreateODEIntegrator(TIntegratorKind Kind, double TimeStep,
                    double RelativeTolerance = DefaultRelativeTolerance,
                    double AbsoluteTolerance = DefaultAbsoluteTolerance);
