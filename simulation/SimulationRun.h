#pragma once

#include "CellMLModelRuntime.h"
#include "ODEIntegrator.h"
#include "RunParameters.h"
#include "RunResults.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Where a run stands, as a window's Pause and Stop change it.
enum class TSimulationState : uint8_t { ssRunning, ssPaused, ssStopped, ssExitRequested };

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
std::string FreeVariableText(double Value); // fixed width 23, "." always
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
    // When given, every output point written to the data file goes to it instead of to
    // Results (whose columns and names are set all the same): a window on another thread adds
    // the rows to its results itself.
    std::function<void(const double* Row, size_t Count)> OnPoint;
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
