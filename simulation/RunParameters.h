#pragma once

// What a run is asked to do: the computation options a user keeps, and the parameters of one
// run made from them (by the window and by zym-cli alike), with the checks that a run can end.

#include "ODEIntegrator.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

// The code generator of a run: the x87 tier (fast to compile, needs nothing), the optimising
// tier (LLVM), or whichever of the two pays off for the run (Auto).
enum class TTier : uint8_t { X87, Optimised, Auto };

// "x87", "optimised" and "auto": the names of the settings and of the command line.
std::string_view TierName(TTier Tier);
// False, leaving Tier alone, for any other name.
bool TierFromName(std::string_view Name, TTier& Tier);

// The computation options, with their defaults. The setters ignore values that are not
// strictly positive (for CVODE's largest step: not positive or 0).
class TComputationGeneralOptions {
  public:
    bool AskForConfirmation = true;
    double Duration() const { return DurationValue; }
    double Output() const { return OutputValue; }
    void SetDuration(double Value) {
        if (Value > 0)
            DurationValue = Value;
    }
    void SetOutput(double Value) {
        if (Value > 0)
            OutputValue = Value;
    }

  private:
    double DurationValue = 1000;
    double OutputValue = 1;
};

class TComputationReactionOptions {
  public:
    TIntegratorKind Integrator = TIntegratorKind::ForwardEuler;
    TTier Tier = TTier::Auto;
    double TimeStep() const { return TimeStepValue; }
    void SetTimeStep(double Value) {
        if (Value > 0)
            TimeStepValue = Value;
    }
    // The adaptive integrator's tolerances.
    double RelativeTolerance() const { return RelativeToleranceValue; }
    void SetRelativeTolerance(double Value) {
        if (Value > 0)
            RelativeToleranceValue = Value;
    }
    double AbsoluteTolerance() const { return AbsoluteToleranceValue; }
    void SetAbsoluteTolerance(double Value) {
        if (Value > 0)
            AbsoluteToleranceValue = Value;
    }
    // The adaptive integrator's largest step in milliseconds, 0 for none.
    double MaximumStep() const { return MaximumStepValue; }
    void SetMaximumStep(double Value) {
        if (Value >= 0 && std::isfinite(Value))
            MaximumStepValue = Value;
    }

  private:
    double TimeStepValue = 0.01;
    double RelativeToleranceValue = DefaultRelativeTolerance;
    double AbsoluteToleranceValue = DefaultAbsoluteTolerance;
    double MaximumStepValue = 0;
};

class TComputationDiffusionOptions {};

class TComputationOptions {
  public:
    TComputationGeneralOptions General;
    TComputationReactionOptions Reaction;
    TComputationDiffusionOptions Diffusion;
};

// A run's parameters: durations in milliseconds, the integrator, and the adaptive
// integrator's own: its tolerances and its largest step (0: none). The fixed-step integrators
// take steps of TimeStep; the adaptive one ignores it.
struct TRunParameters {
    double Duration = 1000;
    double Output = 1;
    double TimeStep = 0.01;
    TIntegratorKind Integrator = TIntegratorKind::ForwardEuler;
    double RelativeTolerance = DefaultRelativeTolerance;
    double AbsoluteTolerance = DefaultAbsoluteTolerance;
    double MaximumStep = 0;
    TTier Tier = TTier::Auto;
    // The columns the data file keeps besides the free variable: "all" (or empty), "states", or
    // names separated by commas (see ChooseColumns).
    std::string Columns = {};

    bool Adaptive() const { return Integrator == TIntegratorKind::CVODE; }
    // The step handed to the integrator: the time step, or the adaptive integrator's largest step.
    double IntegratorStep() const { return Adaptive() ? MaximumStep : TimeStep; }
};

// The largest runs allowed: output points (Duration / Output) and integration steps (Duration /
// TimeStep for the fixed-step integrators, Duration / MaximumStep at least for the adaptive one
// when it has a largest step; without one, it limits its own steps per output interval).
constexpr double MaxOutputPoints = 1e8;
constexpr double MaxIntegrationSteps = 1e10;

// The run parameters, as named in the messages about them.
enum class TRunParameter {
    Duration,
    Output,
    TimeStep,
    RelativeTolerance,
    AbsoluteTolerance,
    MaximumStep
};

// Why a run with these parameters cannot be done (a value that is not a finite, strictly
// positive number, a negative largest step, or a run that would never end in practice), empty
// when it can. Only the integrator's own step is checked: the time step for a fixed-step
// integrator, the largest step for the adaptive one. Field, when given, receives the parameter
// to change.
std::string RunParametersProblem(const TRunParameters& Parameters, TRunParameter* Field = nullptr);

// The parameters of a run as the options give them: durations, integrator, steps, tolerances,
// largest step and tier.
TRunParameters RunParametersFrom(const TComputationOptions& Options);
