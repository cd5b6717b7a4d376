#pragma once

#include "CellMLModelRuntime.h"

#include <memory>
#include <string_view>
#include <vector>

// The arrays of a run: the state, its rates, the constants and the computed variables.
struct TSimulationArrays {
    std::vector<double> Y;
    std::vector<double> dY;
    std::vector<double> Csts;
    std::vector<double> Computed;
};

// Advances the state from t to tEnd with a fixed step, landing exactly on tEnd.
class TODEIntegrator {
  public:
    explicit TODEIntegrator(double TimeStep) : TimeStep(TimeStep) {}
    virtual ~TODEIntegrator() = default;

    virtual void Execute(TCellMLModelRuntime::TComputeProc Compute, double& T, double TEnd,
                         TSimulationArrays& Arrays) = 0;

    double TimeStep;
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

// The integrators' display names, in integrator-number order.
const std::vector<std::string_view>& ODEIntegratorNames();
// The integrator of that number: 1 second-order, 2 fourth-order Runge-Kutta, else forward Euler.
std::unique_ptr<TODEIntegrator> CreateODEIntegrator(int Number, double TimeStep);
