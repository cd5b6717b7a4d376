#pragma once

#include "CellMLModelRuntime.h"
#include "ODEIntegrator.h"
#include "RunResults.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
    void SetDuration(double Value) { if (Value > 0) DurationValue = Value; }
    void SetOutput(double Value) { if (Value > 0) OutputValue = Value; }

  private:
    double DurationValue = 1000;
    double OutputValue = 1;
};

class TComputationReactionOptions {
  public:
    int Integrator = 0;
    TTier Tier = TTier::Auto;
    double TimeStep() const { return TimeStepValue; }
    void SetTimeStep(double Value) { if (Value > 0) TimeStepValue = Value; }
    // The adaptive integrator's tolerances.
    double RelativeTolerance() const { return RelativeToleranceValue; }
    void SetRelativeTolerance(double Value) { if (Value > 0) RelativeToleranceValue = Value; }
    double AbsoluteTolerance() const { return AbsoluteToleranceValue; }
    void SetAbsoluteTolerance(double Value) { if (Value > 0) AbsoluteToleranceValue = Value; }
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

enum class TSimulationState : uint8_t { ssRunning, ssPaused, ssStopped, ssExitRequested };

// A run's parameters: durations in milliseconds, the integrator number, and the adaptive
// integrator's own: its tolerances and its largest step (0: none). The fixed-step integrators
// take steps of TimeStep; the adaptive one ignores it.
struct TRunParameters {
    double Duration = 1000;
    double Output = 1;
    double TimeStep = 0.01;
    int Integrator = 0;
    double RelativeTolerance = DefaultRelativeTolerance;
    double AbsoluteTolerance = DefaultAbsoluteTolerance;
    double MaximumStep = 0;
    TTier Tier = TTier::Auto;
    // The columns the data file keeps besides the free variable: "all" (or empty), "states", or
    // names separated by commas (see ChooseColumns).
    std::string Columns = {};

    bool Adaptive() const { return Integrator == AdaptiveIntegratorNumber; }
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

// Reads, checks and compiles a model file (CellML XML for ".cml" and ".cellml", the text
// notation otherwise); its messages go to the list. False when it cannot be run. Scale
// receives the number of the model's time units per millisecond.
bool CellMLFileToMC(const std::string& FileName, TCellMLModelRuntime& Runtime, double& Scale);

// The number of nodes of the model's equations: the size of the code generated for it.
int EquationNodeCount(const class TCellMLModel& Model);
// Evaluations of the compute procedure that a run with these parameters makes, roughly.
double EstimatedComputeCalls(const TRunParameters& Parameters);
// The tier a run uses: Parameters.Tier unless it is Auto; for Auto the optimising tier when the
// time it saves in the run outweighs its compile time, from the run's evaluations and the
// model's size only, so that the same run always gets the same tier.
TTier ChosenTier(const TRunParameters& Parameters, int NbOfEquationNodes);
// Compiles an analysed model with one tier (X87 or Optimised). Throws std::runtime_error as the
// engines do.
void CompileModel(TCellMLModel& Model, TCellMLModelRuntime& Runtime, TTier Tier);

// The number of the model's time units per millisecond: 0.001 for seconds, 1 for milliseconds.
double TimeScale(const class TCellMLModel& Model);

// Numbers as the data file writes them.
std::string FreeVariableText(double Value);                 // fixed width 23, "." always
std::string GeneralFloatText(double Value, std::string_view DecimalSeparator);
// GeneralFloatText's text added to the end of Text (a data file's line, without a copy).
void AppendGeneralFloatText(std::string& Text, double Value, std::string_view DecimalSeparator);
// The decimal separator of the user's locale (LC_NUMERIC of the environment).
const std::string& LocaleDecimalSeparator();

// The folder data files go to: the desktop, or the home folder when there is none.
std::string DesktopFolder();
// The data file's name: integrator tag, the three scaled numbers (duration, output, and the
// integrator's step: the time step, or CVODE's largest step, 0 for none), the model file's name.
std::string DataFileName(const std::string& ModelFile, const TRunParameters& Scaled);

// A single-cell simulation of a model file, writing every output point to a tab-separated
// data file.
class TSimulationRun {
  public:
    // IntegrationFailed: the integrator could not go on; its message, with the time reached,
    // is in the list and the data file holds the points written before.
    // ParametersRefused: the parameters (as confirmed) would not give a run that ends; the
    // message of RunParametersProblem is in the list and no data file was created.
    enum class TResult {
        Completed,
        Stopped,
        ModelRejected,
        Cancelled,
        DataFileFailed,
        IntegrationFailed,
        ParametersRefused
    };

    // Called between output intervals: lets a window process its events and change State.
    // While State is paused it is called again and again, so it may wait for events.
    std::function<void()> ProcessEvents;
    // Called once the model is compiled, with the parameters to use; false cancels the run.
    std::function<bool(TRunParameters&)> ConfirmParameters;
    // Called just before the data file is created, and once the run is over, however it ends.
    std::function<void()> OnComputationStarted;
    std::function<void()> OnComputationEnded;
    // Called after every output point with the part of the duration done, 0 to 1.
    std::function<void(double)> OnProgress;
    TSimulationState State = TSimulationState::ssStopped;
    // When given: its columns are set (and its rows dropped) just before OnComputationStarted,
    // and every output point written to the data file is added to it.
    TRunResults* Results = nullptr;
    // Values that replace, for this run, constants or state variables' initial values: each
    // named as a column is (see FindColumn). A name that stands for no column or for several,
    // or for a variable an equation computes, refuses the run (ParametersRefused).
    std::vector<std::pair<std::string, double>> Settings;
    // Every column a run of the model can keep, once the model is compiled (before
    // ConfirmParameters is called), so that a choice of columns can be checked.
    std::vector<TResultsColumn> ModelColumns;
    // The model's time units per millisecond, once the model is compiled.
    double TimeScale = 1;
    // The tier whose code the run used (X87 or Optimised), once the parameters are confirmed.
    TTier UsedTier = TTier::X87;

    // Runs the file; DataFile empty means the desktop folder and the usual name, or the first
    // free one of it with a number. The path written to is in DataFilePath afterwards; the data
    // file is written beside it under a temporary name and takes its place when the run is
    // over, whether it completed, stopped or failed in the integration.
    TResult Execute(const std::string& FileName, const TRunParameters& Parameters,
                    const std::string& DataFile = {});

    std::string DataFilePath;
    // Why the data file could not be written (the system's reason, or that another run is
    // writing it), after a data-file failure; a sentence.
    std::string FailureText;
};
