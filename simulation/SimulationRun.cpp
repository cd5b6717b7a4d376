#include "SimulationRun.h"

#include "CellMLAPIToLLVMEngine.h"
#include "CellMLAPIToMCEngine.h"
#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "DataFileWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <langinfo.h>
#include <locale.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

bool IsFolder(const std::string& Path) {
    struct stat Info {};
    return !Path.empty() && ::stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

} // namespace

double TimeScale(const TCellMLModel& Model) {
    if (!Model.FreeVariableUnitList || Model.FreeVariableUnitList->Empty())
        return 0.001;
    const std::string& Prefix = (*Model.FreeVariableUnitList)[0]->Prefix;
    double Power = TCellMLUnit::PrefixVal(Prefix);
    double Integer = 0;
    // A prefix written as an integer is that power of ten, however many digits it has: kept as a
    // double, it neither overflows an int nor wraps round to the other end of the scale.
    if (Power == 0 && TCommonModule::StrToDouble(Prefix, Integer))
        Power = Integer;
    return DblPower(10, -3 - Power);
}

namespace {

// What the automatic choice of tier weighs, in seconds. Measured as whole zym-cli runs (forward
// Euler, steps of 0.01 ms; the optimising tier's cost is the difference between the two tiers'
// runs of 1 ms, LLVM's start-up included; the time saved is that between their runs of 1000 and
// 5000 ms):
//   luo_rudy_1991                      797 nodes: costs 50 ms, saves 0.30 us an evaluation
//   ohara_rudy_2011_epi                           costs 90 ms, saves 0.60 us an evaluation
//   ohara_rudy_cipa_v1_2017           4423 nodes: costs 90 ms
// The cost is about 40 ms plus 11 us a node; an evaluation saves 0.2 to 0.4 ns a node, of which
// the least is taken, so that the optimising tier is chosen only where it surely pays: the default
// run (1000 ms, about 100 000 evaluations) stays on the x87 tier, which runs it as fast, and runs
// several times as long go to the optimising tier.
// The x87 code, compiled in any case (and in a few per cent of LLVM's time), is not counted.
constexpr double CompileTimeFixed = 0.04;
constexpr double CompileTimePerNode = 11e-6;
constexpr double SavedTimePerNodeAndCall = 0.2e-9;
// CVODE's evaluations, for want of knowing its steps beforehand: at least one a step, its steps
// bounded by its largest step when it has one, and a few an output interval however long its
// steps (measured: 1.2 to 1.4 a largest step of 0.01 ms; 2 to 6 an output interval with a
// largest step of 1 ms).
constexpr double CVODECallsPerOutput = 2;

// Reads, checks and compiles (x87) a model file, keeping the model for another tier.
bool CellMLFileToModelAndMC(const std::string& FileName, TCellMLModel& Model,
                            TCellMLModelRuntime& Runtime, double& Scale) {
    TCellMLDocument Document(FileName);
    switch (Document.ReadValidModel(Model, Document.Kind(), false)) {
    case TCellMLDocument::TReadResult::Valid: break;
    case TCellMLDocument::TReadResult::Unreadable:
        CommonModule().AddMsg(TMsgKind::Error, FileName, false, "the file cannot be read");
        return false;
    case TCellMLDocument::TReadResult::NotText:
    case TCellMLDocument::TReadResult::NotConverted:
    case TCellMLDocument::TReadResult::Invalid: return false;
    }
    try {
        CompileModel(Model, Runtime, TTier::X87);
    } catch (const std::exception& Error) {
        CommonModule().AddMsg(TMsgKind::Error, FileName, true, Error.what());
        return false;
    }
    Scale = TimeScale(Model);
    return true;
}

} // namespace

bool CellMLFileToMC(const std::string& FileName, TCellMLModelRuntime& Runtime, double& Scale) {
    TCellMLModel Model(FileName);
    return CellMLFileToModelAndMC(FileName, Model, Runtime, Scale);
}

int EquationNodeCount(const TCellMLModel& Model) {
    int Count = 0;
    std::vector<const TMathMLEquationBinTree*> Nodes;
    for (const TCellMLModelEquation* Equation : Model.ModelEquationList) {
        Nodes.push_back(Equation->Equation);
        while (!Nodes.empty()) {
            const TMathMLEquationBinTree* Node = Nodes.back();
            Nodes.pop_back();
            if (!Node)
                continue;
            ++Count;
            Nodes.push_back(Node->Left.get());
            Nodes.push_back(Node->Right.get());
        }
    }
    return Count;
}

double EstimatedComputeCalls(const TRunParameters& Parameters) {
    const double OutputPoints = std::ceil(Parameters.Duration / Parameters.Output) + 1;
    if (Parameters.Adaptive()) { // CVODE: its steps are its own, at most MaximumStep long
        const double Steps = Parameters.MaximumStep > 0
                                 ? std::ceil(Parameters.Duration / Parameters.MaximumStep)
                                 : 0;
        return std::max(Steps, OutputPoints * CVODECallsPerOutput);
    }
    const double Steps = std::ceil(Parameters.Duration / Parameters.TimeStep);
    const double CallsPerStep = Parameters.Integrator == TIntegratorKind::RungeKutta2   ? 2
                                : Parameters.Integrator == TIntegratorKind::RungeKutta4 ? 4
                                                                                        : 1;
    return Steps * CallsPerStep + OutputPoints;
}

// Both the time saved and the compile time grow with the model's size, so what decides is mostly
// the number of evaluations: some 300 000 for luo_rudy_1991, 100 000 for ohara_rudy_cipa_v1_2017,
// more for smaller models, whose compile time is mostly LLVM's fixed part.
TTier ChosenTier(const TRunParameters& Parameters, int NbOfEquationNodes) {
    if (Parameters.Tier != TTier::Auto)
        return Parameters.Tier;
    const double Nodes = NbOfEquationNodes;
    const double CompileTime = CompileTimeFixed + CompileTimePerNode * Nodes;
    const double TimeSaved = EstimatedComputeCalls(Parameters) * SavedTimePerNodeAndCall * Nodes;
    return TimeSaved > CompileTime ? TTier::Optimised : TTier::X87;
}

void CompileModel(TCellMLModel& Model, TCellMLModelRuntime& Runtime, TTier Tier) {
    if (Tier == TTier::Optimised) {
        TCellMLAPIToLLVMEngine Compiler(&Model, &Runtime);
        Compiler.Execute();
        return;
    }
    TCellMLAPIToMCEngine Compiler(&Model, &Runtime);
    Compiler.Execute();
}

std::string FreeVariableText(double Value) {
    if (!std::isfinite(Value))
        return std::isnan(Value) ? "NAN" : (Value < 0 ? "-INF" : "INF");
    int Exponent = 0;
    const std::string Digits =
        Value == 0 ? std::string(15, '0') : TCommonModule::Digits15(std::fabs(Value), Exponent);
    std::string Result = Value < 0 ? "-" : " ";
    Result += Digits.substr(0, 1) + "." + Digits.substr(1, 14) + "E" + (Exponent < 0 ? "-" : "+");
    std::string ExpDigits = std::to_string(std::abs(Exponent));
    Result += std::string(4 - std::min<size_t>(4, ExpDigits.size()), '0') + ExpDigits;
    return Result;
}

std::string GeneralFloatText(double Value, std::string_view DecimalSeparator) {
    std::string Result;
    AppendGeneralFloatText(Result, Value, DecimalSeparator);
    return Result;
}

void AppendGeneralFloatText(std::string& Text, double Value, std::string_view DecimalSeparator) {
    if (std::isnan(Value)) {
        Text += "NAN";
        return;
    }
    if (std::isinf(Value)) {
        Text += Value < 0 ? "-INF" : "INF";
        return;
    }
    if (Value == 0) {
        Text += '0';
        return;
    }
    int Exponent = 0;
    // Next to the largest double, fifteen digits round up past it and would read back as
    // infinity: there the shortest digits that read back exactly are written.
    const std::string AllDigits = std::fabs(Value) < 1.797693134862315e308
                                      ? TCommonModule::Digits15(std::fabs(Value), Exponent)
                                      : TCommonModule::ShortestDigits(std::fabs(Value), Exponent);
    std::string_view Digits = AllDigits;
    while (Digits.size() > 1 && Digits.back() == '0')
        Digits.remove_suffix(1);
    if (Value < 0)
        Text += '-';
    if (std::fabs(Value) >= 0.00001 && Exponent < 15) {
        if (Exponent < 0) {
            Text += '0';
            Text += DecimalSeparator;
            Text.append(static_cast<size_t>(-Exponent - 1), '0');
            Text += Digits;
        } else {
            const size_t IntDigits = static_cast<size_t>(Exponent) + 1;
            if (Digits.size() <= IntDigits) {
                Text += Digits;
                Text.append(IntDigits - Digits.size(), '0');
            } else {
                Text += Digits.substr(0, IntDigits);
                Text += DecimalSeparator;
                Text += Digits.substr(IntDigits);
            }
        }
        return;
    }
    Text += Digits.front();
    if (Digits.size() > 1) {
        Text += DecimalSeparator;
        Text += Digits.substr(1);
    }
    char ExponentText[8];
    const auto End = std::to_chars(ExponentText, ExponentText + sizeof ExponentText, Exponent).ptr;
    Text += 'E';
    Text.append(ExponentText, End);
}

const std::string& LocaleDecimalSeparator() {
    static const std::string Separator = [] {
        std::string Result = ".";
        if (locale_t Locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
            if (const char* Radix = ::nl_langinfo_l(RADIXCHAR, Locale); Radix && *Radix)
                Result = Radix;
            ::freelocale(Locale);
        }
        return Result;
    }();
    return Separator;
}

std::string DesktopFolder() {
    const char* Home = std::getenv("HOME");
    const std::string HomeFolder = Home && *Home ? Home : ".";
    // The XDG user folders: XDG_DESKTOP_DIR="$HOME/Desktop" in user-dirs.dirs.
    const char* ConfigHome = std::getenv("XDG_CONFIG_HOME");
    const std::string Config = ConfigHome && *ConfigHome ? ConfigHome : HomeFolder + "/.config";
    std::ifstream Dirs(Config + "/user-dirs.dirs");
    for (std::string Line; std::getline(Dirs, Line);) {
        if (Line.rfind("XDG_DESKTOP_DIR=", 0) != 0)
            continue;
        std::string Value = Line.substr(16);
        if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"')
            Value = Value.substr(1, Value.size() - 2);
        if (Value.rfind("$HOME", 0) == 0)
            Value = HomeFolder + Value.substr(5);
        if (IsFolder(Value))
            return Value;
    }
    if (IsFolder(HomeFolder + "/Desktop"))
        return HomeFolder + "/Desktop";
    return HomeFolder;
}

std::string DataFileName(const std::string& ModelFile, const TRunParameters& Scaled) {
    const char* Tag = Scaled.Integrator == TIntegratorKind::RungeKutta2   ? "2ndOrderRungeKutta"
                      : Scaled.Integrator == TIntegratorKind::RungeKutta4 ? "4thOrderRungeKutta"
                      : Scaled.Integrator == TIntegratorKind::CVODE       ? "CVODE"
                                                                          : "ForwardEuler";
    std::string Base =
        ModelFile.substr(ModelFile.rfind('/') == std::string::npos ? 0 : ModelFile.rfind('/') + 1);
    const size_t Dot = Base.rfind('.');
    if (Dot != std::string::npos)
        Base.resize(Dot);
    const std::string& Sep = LocaleDecimalSeparator();
    return std::string(Tag) + "_" + GeneralFloatText(Scaled.Duration, Sep) + "_" +
           GeneralFloatText(Scaled.Output, Sep) + "_" +
           GeneralFloatText(Scaled.IntegratorStep(), Sep) + "_" + Base + ".xls";
}

namespace {

// The values of one output point: t, then those of the columns kept (Chosen: indices of the
// columns after the free variable, over Y, Csts and Computed in turn).
void GatherRow(double T, const TSimulationArrays& A, const std::vector<size_t>& Chosen,
               std::vector<double>& Row) {
    const size_t NbOfY = A.Y.size(), NbOfCsts = A.Csts.size();
    Row[0] = T;
    for (size_t J = 0; J < Chosen.size(); ++J) {
        const size_t I = Chosen[J];
        Row[J + 1] = I < NbOfY              ? A.Y[I]
                     : I < NbOfY + NbOfCsts ? A.Csts[I - NbOfY]
                                            : A.Computed[I - NbOfY - NbOfCsts];
    }
}

// One data line of a gathered row.
bool OutputData(TDataFileWriter& File, const std::vector<double>& Row) {
    const std::string& Sep = LocaleDecimalSeparator();
    File.Add(FreeVariableText(Row[0]));
    for (size_t J = 1; J < Row.size(); ++J)
        File.AddNumber(Row[J], Sep);
    return File.EndLine();
}

} // namespace

TSimulationRun::TResult TSimulationRun::Execute(const std::string& FileName,
                                                const TRunParameters& Parameters,
                                                const std::string& DataFile) {
    State = TSimulationState::ssRunning;
    CommonModule().ClearSpecMsgs(FileName);
    TCellMLModel Model(FileName);
    TCellMLModelRuntime X87Runtime;
    double Scale = 1;
    if (!CellMLFileToModelAndMC(FileName, Model, X87Runtime, Scale)) {
        if (!CommonModule().AtLeastOneMsg(FileName) ||
            !CommonModule().LastMsgContains("cannot be run"))
            CommonModule().AddMsg(TMsgKind::Error, FileName, true,
                                  "is not a valid CellML file and therefore cannot be run");
        State = TSimulationState::ssStopped;
        return TResult::ModelRejected;
    }

    TimeScale = Scale;
    ModelColumns = RuntimeColumns(X87Runtime);
    TRunParameters Scaled = Parameters;
    if (ConfirmParameters && !ConfirmParameters(Scaled)) {
        State = TSimulationState::ssStopped;
        return TResult::Cancelled;
    }
    // Whatever asked for the run, one that would never end in practice is not started.
    if (const std::string Problem = RunParametersProblem(Scaled); !Problem.empty()) {
        CommonModule().AddMsg(TMsgKind::Error, FileName, true, Problem);
        State = TSimulationState::ssStopped;
        return TResult::ParametersRefused;
    }
    // The tier, from the parameters as confirmed: the x87 code compiled above serves unless the
    // optimising tier pays off; if that one fails, the run goes on with the x87 code.
    TCellMLModelRuntime OptimisedRuntime;
    UsedTier = TTier::X87;
    if (ChosenTier(Scaled, EquationNodeCount(Model)) == TTier::Optimised) {
        try {
            CompileModel(Model, OptimisedRuntime, TTier::Optimised);
            UsedTier = TTier::Optimised;
        } catch (const std::exception& Error) {
            CommonModule().AddMsg(TMsgKind::Warning, FileName, true,
                                  std::string(Error.what()) +
                                      "; the run uses the x87 code instead");
        }
    }
    TCellMLModelRuntime& Runtime = UsedTier == TTier::Optimised ? OptimisedRuntime : X87Runtime;
    Scaled.Duration *= Scale;
    Scaled.Output *= Scale;
    Scaled.TimeStep *= Scale;
    Scaled.MaximumStep *= Scale;
    const std::unique_ptr<TODEIntegrator> Integrator =
        CreateODEIntegrator(Scaled.Integrator, Scaled.IntegratorStep(), Scaled.RelativeTolerance,
                            Scaled.AbsoluteTolerance);
    // The columns kept, checked before anything is written.
    const std::vector<TResultsColumn> AllColumns = RuntimeColumns(Runtime);
    std::vector<size_t> ChosenColumns;
    if (std::string Problem; !ChooseColumns(AllColumns, Scaled.Columns, ChosenColumns, Problem)) {
        // An unknown name: the names there are, to choose from.
        if (Problem.rfind("no column is named", 0) == 0) {
            Problem += "; the columns are ";
            for (size_t I = 0; I < AllColumns.size(); ++I)
                Problem += (I == 0 ? "" : ", ") + AllColumns[I].HeaderName();
        }
        CommonModule().AddMsg(TMsgKind::Error, FileName, true, "the columns to keep: " + Problem);
        State = TSimulationState::ssStopped;
        return TResult::ParametersRefused;
    }
    // The values set for this run: constants and initial values only.
    std::vector<std::pair<size_t, double>> SetValues;
    for (const auto& [Name, Value] : Settings) {
        std::string Problem;
        const int Column = FindColumn(AllColumns, Name, &Problem);
        const TResultsColumnKind Kind = Column >= 0 ? AllColumns[static_cast<size_t>(Column)].Kind
                                                    : TResultsColumnKind::Unknown;
        if (Kind == TResultsColumnKind::Free)
            Problem =
                AllColumns[0].HeaderName() + " is the free variable, which the run itself sets";
        else if (Kind == TResultsColumnKind::Computed)
            Problem =
                AllColumns[static_cast<size_t>(Column)].HeaderName() +
                " is computed by the model, not a constant or a state variable's initial value";
        else if (Column >= 0 && !std::isfinite(Value))
            Problem = "the value of " + Name + " must be a finite number";
        if (!Problem.empty()) {
            CommonModule().AddMsg(TMsgKind::Error, FileName, true, "the value to set: " + Problem);
            State = TSimulationState::ssStopped;
            return TResult::ParametersRefused;
        }
        SetValues.emplace_back(static_cast<size_t>(Column) - 1, Value);
    }
    // Indices past the free variable, into Y, Csts and Computed in turn.
    std::vector<size_t> ValueColumns;
    for (size_t I = 1; I < ChosenColumns.size(); ++I)
        ValueColumns.push_back(ChosenColumns[I] - 1);

    // A run never replaces an earlier run's file by chance: the usual name, when taken, gets a
    // number. A data file named by the user replaces the one there, once the run is over.
    std::string OpenProblem;
    std::unique_ptr<TDataFileWriter> Data =
        DataFile.empty() ? TDataFileWriter::OpenFree(DesktopFolder(),
                                                     DataFileName(FileName, Scaled), OpenProblem)
                         : TDataFileWriter::Open(DataFile, OpenProblem);
    DataFilePath = Data               ? Data->Path()
                   : DataFile.empty() ? DesktopFolder() + "/" + DataFileName(FileName, Scaled)
                                      : DataFile;

    if (Results) {
        std::vector<TResultsColumn> Kept;
        for (const size_t I : ChosenColumns)
            Kept.push_back(AllColumns[I]);
        Results->SetColumns(std::move(Kept));
        std::error_code Error;
        const std::filesystem::path Absolute = std::filesystem::absolute(FileName, Error);
        Results->ModelFile = Error ? FileName : Absolute.lexically_normal().string();
        Results->Title = std::filesystem::path(FileName).filename().string();
        Results->DataFile = DataFilePath;
    }
    // The first state variable that is not finite, once per run: the values go on being
    // written, but the user learns when the model went wrong.
    bool Warned = false;
    std::vector<double> Row(ChosenColumns.size());
    const auto OutputPoint = [&](double T, TSimulationArrays& Arrays) {
        // The computed variables as they are at T: the integrator leaves those of its last
        // evaluation, a step (or, for Runge-Kutta, a stage) earlier, and none before the first.
        Runtime.ComputeProc(T, Arrays.Y.data(), Arrays.dY.data(), Arrays.Csts.data(),
                            Arrays.Computed.data());
        GatherRow(T, Arrays, ValueColumns, Row);
        if (!OutputData(*Data, Row))
            return false;
        if (OnPoint)
            OnPoint(Row.data(), Row.size());
        else if (Results)
            Results->AddRow(Row.data(), Row.size());
        for (size_t I = 0; !Warned && I < Arrays.Y.size() && I < Runtime.StateVariables.size(); ++I)
            if (!std::isfinite(Arrays.Y[I])) {
                const TCellMLModelRuntimeVariable& Variable = Runtime.StateVariables[I];
                CommonModule().AddMsg(TMsgKind::Warning, FileName, true,
                                      "the state variable " + Variable.Name + " of component " +
                                          Variable.Component + " became " +
                                          GeneralFloatText(Arrays.Y[I], ".") +
                                          " at t = " + GeneralFloatText(T / Scale, ".") +
                                          " ms; try a smaller time step or the CVODE integrator");
                Warned = true;
            }
        return true;
    };

    if (OnComputationStarted)
        OnComputationStarted();
    TResult Result = TResult::Completed;
    const auto DataFileFailed = [&](const std::string& Problem) {
        FailureText =
            Problem.empty() ? "Please make sure that the data file is not being used." : Problem;
        if (!FailureText.empty())
            FailureText[0] =
                static_cast<char>(std::toupper(static_cast<unsigned char>(FailureText[0])));
        if (FailureText.back() != '.')
            FailureText += '.';
        Result = TResult::DataFileFailed;
    };
    if (!Data) {
        DataFileFailed(OpenProblem);
    } else {
        try {
            std::string Header = Runtime.FreeVariable + " (" + Runtime.FreeVariableUnits + ")";
            for (size_t I = 1; I < ChosenColumns.size(); ++I) {
                const TResultsColumn& Column = AllColumns[ChosenColumns[I]];
                Header += "\t" + Column.Component + "_" + Column.Name + " (" + Column.Units + ")";
            }
            Data->Add(Header);
            bool Written = Data->EndLine();

            double T = 0;
            TSimulationArrays Arrays = InitialArrays(Runtime);
            for (const auto& [Index, Value] : SetValues)
                (Index < Arrays.Y.size() ? Arrays.Y[Index] : Arrays.Csts[Index - Arrays.Y.size()]) =
                    Value;
            Written = Written && OutputPoint(T, Arrays);

            // Output points counted, not summed: an interval such as 0.1 ms, added up, falls
            // short of the duration and would give one more, very short, last step.
            for (double Point = 1; Written && T < Scaled.Duration; ++Point) {
                double TNext = Point * Scaled.Output;
                if (TNext > Scaled.Duration || Scaled.Duration - TNext <= 1e-9 * Scaled.Output)
                    TNext = Scaled.Duration;
                Integrator->Execute(Runtime.ComputeProc, T, TNext, Arrays);
                if (!Integrator->FailureText.empty()) {
                    // The model's problem, not the data file's: what was written stays.
                    const std::string Reached = GeneralFloatText(T / Scale, ".");
                    CommonModule().AddMsg(TMsgKind::Error, FileName, true,
                                          "the integration stopped at t = " + Reached +
                                              " ms: " + Integrator->FailureText);
                    Result = TResult::IntegrationFailed;
                    break;
                }
                if (!OutputPoint(T, Arrays)) {
                    Written = false;
                    break;
                }
                if (OnProgress)
                    OnProgress(T / Scaled.Duration);
                if (ProcessEvents)
                    ProcessEvents();
                while (State == TSimulationState::ssPaused && ProcessEvents)
                    ProcessEvents();
                if (State == TSimulationState::ssStopped ||
                    State == TSimulationState::ssExitRequested) {
                    Result = TResult::Stopped;
                    break;
                }
            }
            // Whatever was written, however the run ended, takes the data file's place; a file
            // that could not be written leaves the earlier one as it was.
            if (!Written || !Data->Commit())
                DataFileFailed(Data->Problem);
        } catch (const std::exception& Error) {
            Data->Discard();
            DataFileFailed(Error.what());
        }
    }
    State = TSimulationState::ssStopped;
    if (OnComputationEnded)
        OnComputationEnded();
    return Result;
}
