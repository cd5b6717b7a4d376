#include "SweepEngine.h"

#include "Biomarkers.h"
#include "CellMLDocument.h"
#include "CellMLMetadata.h"
#include "CommonModule.h"
#include "MachineMemory.h"
#include "ODEIntegrator.h"
#include "XmlWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <sched.h>
#include <span>
#include <thread>

namespace {

constexpr const char* CMetaNamespace = "http://www.cellml.org/metadata/1.0#";

bool EndsWith(std::string_view Text, std::string_view End) {
    return Text.size() >= End.size() && Text.substr(Text.size() - End.size()) == End;
}

// Whether RDF in the element says "is ...#Term".
bool NamesTerm(const TXmlElement& Element, std::string_view Term) {
    const std::string Resource = "#" + std::string(Term);
    for (const auto& [Name, Value] : Element.AttributeList())
        if (EndsWith(Name, "resource") && EndsWith(Value, Resource))
            return true;
    for (const auto& Child : Element.Children())
        if (Child && NamesTerm(*Child, Term))
            return true;
    return false;
}

std::string Lower(std::string_view Text) {
    std::string Result;
    for (const char C : Text)
        if (C != '_')
            Result += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Result;
}

// The column a name given by the user stands for, of the kinds allowed.
int ResolveColumn(const std::vector<TResultsColumn>& Columns, const std::string& Name,
                  bool SettableOnly, const std::string& Option, std::string& Problem) {
    std::string Why;
    const int Column = FindColumn(Columns, Name, &Why);
    if (Column < 0) {
        Problem = "'" + Option + " " + Name + "': " + Why;
        return -1;
    }
    const TResultsColumnKind Kind = Columns[static_cast<size_t>(Column)].Kind;
    if (Kind == TResultsColumnKind::Free) {
        Problem =
            "'" + Option + " " + Name + "': " + Columns[0].HeaderName() + " is the free variable";
        return -1;
    }
    if (SettableOnly && Kind == TResultsColumnKind::Computed) {
        Problem = "'" + Option + " " + Name +
                  "': " + Columns[static_cast<size_t>(Column)].HeaderName() +
                  " is computed by the model, not a constant or a state variable's initial value";
        return -1;
    }
    return Column;
}

} // namespace

std::string AnnotatedVariable(const TCellMLMetadata& Metadata,
                              const std::vector<TResultsColumn>& Columns, std::string_view Term) {
    for (const TResultsColumn& Column : Columns) {
        if (Column.Kind == TResultsColumnKind::Free)
            continue;
        const TCellMLMetadata::TOwner* Owner =
            Metadata.Find(TCellMLMetadata::VariableKey(Column.Component, Column.Name));
        if (!Owner)
            continue;
        bool Found = false;
        for (const TCellMLMetadata::TAttribute& Attribute : Owner->Attributes)
            Found = Found || (Attribute.LocalName == "id" &&
                              Attribute.Namespace == CMetaNamespace && Attribute.Value == Term);
        for (const TCellMLMetadata::TNode& Node : Owner->Nodes)
            Found = Found || (Node.Node && NamesTerm(*Node.Node, Term));
        if (Found)
            return Column.Component + "." + Column.Name;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// The model

std::unique_ptr<TSweepModel> TSweepModel::Read(const std::string& FileName) {
    std::unique_ptr<TSweepModel> Result(new TSweepModel);
    Result->FileName = FileName;
    Result->Model = std::make_unique<TCellMLModel>(FileName);
    TCellMLDocument Document(FileName);
    switch (Document.ReadValidModel(*Result->Model, Document.Kind(), false)) {
    case TCellMLDocument::TReadResult::Valid: break;
    case TCellMLDocument::TReadResult::Unreadable:
        CommonModule().AddMsg(TMsgKind::Error, FileName, false, "the file cannot be read");
        return nullptr;
    case TCellMLDocument::TReadResult::NotText:
    case TCellMLDocument::TReadResult::NotConverted:
    case TCellMLDocument::TReadResult::Invalid: return nullptr;
    }
    TCellMLModelRuntime Runtime;
    try {
        CompileModel(*Result->Model, Runtime, TTier::X87);
    } catch (const std::exception& Error) {
        CommonModule().AddMsg(TMsgKind::Error, FileName, true, Error.what());
        return nullptr;
    }
    Result->ColumnList = RuntimeColumns(Runtime);
    Result->Scale = ::TimeScale(*Result->Model);
    Result->Nodes = EquationNodeCount(*Result->Model);
    if (Document.IsCellMLFile())
        Result->Metadata = TCellMLMetadata::Read(FileName);
    return Result;
}

bool TSweepModel::Resolve(TSweepDefinition& D, bool PeriodGiven, std::string& Problem) const {
    for (const TVaried& V : D.Varied)
        if (ResolveColumn(ColumnList, V.Name, true, "--vary", Problem) < 0)
            return false;
    for (const auto& [Name, Value] : D.Fixed)
        if (ResolveColumn(ColumnList, Name, true, "--set", Problem) < 0)
            return false;
    for (const std::string& Name : D.Observed)
        if (ResolveColumn(ColumnList, Name, false, "--observe", Problem) < 0)
            return false;

    if (D.Voltage.empty() && Metadata)
        D.Voltage = AnnotatedVariable(*Metadata, ColumnList, "membrane_voltage");
    if (D.Voltage.empty()) {
        TRunResults Results;
        Results.SetColumns(ColumnList);
        if (const int Column = DefaultPlotColumn(Results); Column > 0)
            D.Voltage = ColumnList[static_cast<size_t>(Column)].Component + "." +
                        ColumnList[static_cast<size_t>(Column)].Name;
    }
    if (!D.Voltage.empty() && ResolveColumn(ColumnList, D.Voltage, false, "--voltage", Problem) < 0)
        return false;
    if (D.Calcium.empty() && Metadata)
        D.Calcium = AnnotatedVariable(*Metadata, ColumnList, "cytosolic_calcium_concentration");
    if (!D.Calcium.empty() && ResolveColumn(ColumnList, D.Calcium, false, "--calcium", Problem) < 0)
        return false;

    if (D.Beats <= 0)
        return true;
    if (D.Record < 1 || D.Record > D.Beats) {
        Problem = "'--record' needs a number of beats from 1 to " + std::to_string(D.Beats);
        return false;
    }
    // The period: given in ms, the constant named by --period, the annotated one, or one named
    // as published models name it.
    if (!PeriodGiven || !D.PeriodSource.empty()) {
        std::string Source = D.PeriodSource;
        if (Source.empty() && Metadata)
            Source = AnnotatedVariable(*Metadata, ColumnList, "membrane_stimulus_current_period");
        if (Source.empty()) {
            std::vector<std::string> Candidates;
            for (const TResultsColumn& Column : ColumnList) {
                const std::string Name = Lower(Column.Name);
                if (Column.Kind == TResultsColumnKind::Constant &&
                    (Name == "stimperiod" || Name == "istimperiod" || Name == "periodstim" ||
                     Name == "stimulusperiod" || Name == "bcl"))
                    Candidates.push_back(Column.Component + "." + Column.Name);
            }
            if (Candidates.size() == 1)
                Source = Candidates[0];
            else {
                Problem =
                    Candidates.empty()
                        ? "'--beats' needs the stimulus period, which the model does not name: "
                          "give it with --period NAME (a constant) or --period MS"
                        : "'--beats' needs the stimulus period, and the model has several "
                          "candidates (" +
                              Candidates[0] + ", " + Candidates[1] +
                              "): choose one with --period NAME";
                return false;
            }
        }
        const int Column = ResolveColumn(ColumnList, Source, true, "--period", Problem);
        if (Column < 0)
            return false;
        if (ColumnList[static_cast<size_t>(Column)].Kind != TResultsColumnKind::Constant) {
            Problem = "'--period " + Source + "': the period must be a constant";
            return false;
        }
        for (const TVaried& V : D.Varied)
            if (FindColumn(ColumnList, V.Name) == Column) {
                Problem = "the stimulus period (" + Source +
                          ") cannot be varied in a paced sweep, whose beats it sets";
                return false;
            }
        // Its value as the runs see it: the model's, or the one set for every run.
        TCellMLModelRuntime Runtime;
        try {
            CompileModel(*Model, Runtime, TTier::X87);
        } catch (const std::exception& Error) {
            Problem = Error.what();
            return false;
        }
        const TSimulationArrays Arrays = InitialArrays(Runtime);
        double Value = Arrays.Csts[static_cast<size_t>(Column) - 1 - Arrays.Y.size()];
        for (const auto& [Name, Fixed] : D.Fixed)
            if (FindColumn(ColumnList, Name) == Column)
                Value = Fixed;
        D.PeriodSource = ColumnList[static_cast<size_t>(Column)].Component + "." +
                         ColumnList[static_cast<size_t>(Column)].Name;
        D.Period = Value / Scale;
    }
    if (!std::isfinite(D.Period) || !(D.Period > 0)) {
        Problem = "the stimulus period must be a positive number of ms, not " +
                  TCommonModule::DoubleToStr(D.Period);
        return false;
    }
    D.Run.Duration = D.Beats * D.Period;
    return true;
}

TTier TSweepModel::Tier(const TSweepDefinition& D, size_t TotalSets) const {
    // The compile time is paid once a worker, the time saved in every run: weighed over the
    // sweep's sets as if one run.
    TRunParameters Whole = D.Run;
    Whole.Duration *= static_cast<double>(std::max<size_t>(TotalSets, 1));
    return ChosenTier(Whole, Nodes);
}

// ---------------------------------------------------------------------------------------------
// A compiled instance

struct TSweepRunner::TImpl {
    TSweepDefinition Definition;
    TCellMLModelRuntime Runtime;
    double Scale = 1;
    TSimulationArrays Initial;
    // Indices into Y then Csts (those past the free variable, as FindColumn counts less one).
    std::vector<size_t> Varied;
    std::vector<std::pair<size_t, double>> Fixed;
    // Indices into Y, Csts and Computed in turn: the membrane potential, the calcium, the
    // observed variables (-1: none).
    long Voltage = -1;
    long Calcium = -1;
    std::vector<size_t> Observed;
    double MinAmplitude = 0;
};

TSweepRunner::TSweepRunner() : Impl(std::make_unique<TImpl>()) {}
TSweepRunner::~TSweepRunner() = default;

std::unique_ptr<TSweepRunner> TSweepModel::Compile(const TSweepDefinition& D, TTier Tier,
                                                   std::string& Problem) {
    std::unique_ptr<TSweepRunner> Runner(new TSweepRunner);
    TSweepRunner::TImpl& R = *Runner->Impl;
    R.Definition = D;
    R.Scale = Scale;
    try {
        CompileModel(*Model, R.Runtime, Tier);
    } catch (const std::exception& Error) {
        if (Tier == TTier::X87) {
            Problem = Error.what();
            return nullptr;
        }
        // As a single run does: the x87 code when the optimising tier fails.
        return Compile(D, TTier::X87, Problem);
    }
    R.Initial = InitialArrays(R.Runtime);
    const auto Index = [&](const std::string& Name) {
        return static_cast<long>(FindColumn(ColumnList, Name)) - 1;
    };
    for (const TVaried& V : D.Varied)
        R.Varied.push_back(static_cast<size_t>(Index(V.Name)));
    for (const auto& [Name, Value] : D.Fixed)
        R.Fixed.emplace_back(static_cast<size_t>(Index(Name)), Value);
    for (const std::string& Name : D.Observed)
        R.Observed.push_back(static_cast<size_t>(Index(Name)));
    R.Voltage = D.Voltage.empty() ? -1 : Index(D.Voltage);
    R.Calcium = D.Calcium.empty() ? -1 : Index(D.Calcium);
    if (R.Voltage >= 0) {
        const std::string& Units = ColumnList[static_cast<size_t>(R.Voltage) + 1].Units;
        // A rise of 10 mV at least makes an upstroke.
        R.MinAmplitude = Units == "millivolt" || Units == "mV" ? 10
                         : Units == "volt" || Units == "V"     ? 0.01
                                                               : 0;
    }
    return Runner;
}

TSetOutcome TSweepRunner::Run(const TPendingSet& Set, const std::atomic<bool>& Stop,
                              bool& Stopped) {
    const auto Start = std::chrono::steady_clock::now();
    TImpl& R = *Impl;
    const TSweepDefinition& D = R.Definition;
    TSetOutcome Outcome;
    Outcome.SetId = Set.SetId;
    Stopped = false;

    TSimulationArrays A = R.Initial;
    std::fill(A.dY.begin(), A.dY.end(), 0);
    std::fill(A.Computed.begin(), A.Computed.end(), 0);
    const size_t NbOfY = A.Y.size(), NbOfCsts = A.Csts.size();
    const auto Cell = [&](size_t I) -> double& {
        return I < NbOfY              ? A.Y[I]
               : I < NbOfY + NbOfCsts ? A.Csts[I - NbOfY]
                                      : A.Computed[I - NbOfY - NbOfCsts];
    };
    for (const auto& [I, Value] : R.Fixed)
        Cell(I) = Value;
    for (size_t P = 0; P < R.Varied.size() && P < Set.Values.size(); ++P) {
        double& Target = Cell(R.Varied[P]);
        Target = D.Varied[P].Scaled ? Target * Set.Values[P] : Set.Values[P];
    }

    const double Scale = R.Scale;
    const std::unique_ptr<TODEIntegrator> Integrator =
        CreateODEIntegrator(D.Run.Integrator, D.Run.IntegratorStep() * Scale,
                            D.Run.RelativeTolerance, D.Run.AbsoluteTolerance);
    const double Duration = D.Run.Duration; // ms
    const double Output = D.Run.Output;
    const double RecordFrom = D.BeatStart(D.FirstRecordedBeat());

    // The samples of the recorded stretch: time (ms), then each variable measured.
    std::vector<double> Times, Voltage, Calcium;
    std::vector<std::vector<double>> Observed(R.Observed.size());
    double T = 0; // in the model's time units
    const auto Sample = [&](double Ms) {
        R.Runtime.ComputeProc(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        for (size_t I = 0; I < NbOfY; ++I)
            if (!std::isfinite(A.Y[I])) {
                const TCellMLModelRuntimeVariable& Variable = R.Runtime.StateVariables[I];
                Outcome.Failed = true;
                Outcome.Message = "the state variable " + Variable.Name + " of component " +
                                  Variable.Component + " became " + GeneralFloatText(A.Y[I], ".") +
                                  " at t = " + GeneralFloatText(Ms, ".") + " ms";
                return false;
            }
        if (Ms < RecordFrom)
            return true;
        Times.push_back(Ms);
        if (R.Voltage >= 0)
            Voltage.push_back(Cell(static_cast<size_t>(R.Voltage)));
        if (R.Calcium >= 0)
            Calcium.push_back(Cell(static_cast<size_t>(R.Calcium)));
        for (size_t I = 0; I < R.Observed.size(); ++I)
            Observed[I].push_back(Cell(R.Observed[I]));
        return true;
    };

    // Output points counted, not summed (as a single run does), with every beat's end among them.
    const double Eps = 1e-9 * Output;
    bool Going = Sample(0);
    double Point = 1;
    int Beat = 1;
    double Ms = 0;
    while (Going && Ms < Duration) {
        const double Boundary = D.Beats > 0 ? D.BeatEnd(Beat) : Duration;
        double Target = std::min({Point * Output, Boundary, Duration});
        if (Boundary - Target <= Eps)
            Target = Boundary;
        if (Duration - Target <= Eps)
            Target = Duration;
        if (Point * Output <= Target + Eps)
            ++Point;
        if (Boundary <= Target + Eps)
            ++Beat;
        Integrator->Execute(R.Runtime.ComputeProc, T, Target * Scale, A);
        if (!Integrator->FailureText.empty()) {
            Outcome.Failed = true;
            Outcome.Message = "the integration stopped at t = " + GeneralFloatText(T / Scale, ".") +
                              " ms: " + Integrator->FailureText;
            break;
        }
        Ms = Target;
        Going = Sample(Ms);
        if (Stop.load(std::memory_order_relaxed)) {
            Stopped = true;
            return Outcome;
        }
    }

    if (!Outcome.Failed) {
        for (int Beat = D.FirstRecordedBeat(); Beat <= D.LastBeat(); ++Beat) {
            // The samples of the beat, both ends included.
            const double From = D.BeatStart(Beat), To = D.BeatEnd(Beat);
            const double Slack = 1e-9 * Output;
            const auto First =
                std::lower_bound(Times.begin(), Times.end(), From - Slack) - Times.begin();
            const auto Last =
                std::upper_bound(Times.begin(), Times.end(), To + Slack) - Times.begin();
            const auto Slice = [&](const std::vector<double>& Values) {
                return std::span<const double>(Values.data() + First,
                                               static_cast<size_t>(Last - First));
            };
            const std::span<const double> BeatTimes = Slice(Times);
            TBeatOutcome B;
            B.Beat = Beat;
            TActionPotential AP;
            if (R.Voltage >= 0)
                AP = ActionPotentialBiomarkers(BeatTimes, Slice(Voltage), R.MinAmplitude);
            TCalciumTransient Ca;
            if (R.Calcium >= 0)
                Ca = CalciumBiomarkers(BeatTimes, Slice(Calcium),
                                       AP.HasUpstroke ? AP.UpstrokeTime : From);
            const double Values[] = {AP.APD30,      AP.APD50,     AP.APD90,   AP.Peak,
                                     AP.Rest,       AP.Amplitude, AP.dVdtMax, Ca.Amplitude,
                                     Ca.TimeToPeak, Ca.CaD90};
            for (size_t I = 0; I < std::size(BiomarkerNames); ++I)
                B.Biomarkers.emplace_back(BiomarkerNames[I], Values[I]);
            for (size_t I = 0; I < R.Observed.size(); ++I) {
                const TObservedRange Range = ObservedRange(Slice(Observed[I]));
                B.Biomarkers.emplace_back("min_" + D.Observed[I], Range.Min);
                B.Biomarkers.emplace_back("max_" + D.Observed[I], Range.Max);
                B.Biomarkers.emplace_back("final_" + D.Observed[I], Range.Final);
            }
            B.Note = AP.Problem;
            Outcome.Beats.push_back(std::move(B));
        }
        for (size_t I = 0; I < R.Observed.size(); ++I)
            Outcome.Traces.push_back({D.Observed[I], Times, std::move(Observed[I])});
    }
    Outcome.WallTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    return Outcome;
}

// ---------------------------------------------------------------------------------------------
// The pool of workers

int DefaultJobs() {
    if (const char* Cpus = std::getenv("SLURM_CPUS_PER_TASK"); Cpus && *Cpus) {
        const int Count = std::atoi(Cpus);
        if (Count > 0)
            return Count;
    }
    // The cores this process may run on (a container's or a batch job's share), not the machine's.
    cpu_set_t Allowed;
    CPU_ZERO(&Allowed);
    if (::sched_getaffinity(0, sizeof Allowed, &Allowed) == 0 && CPU_COUNT(&Allowed) > 0)
        return CPU_COUNT(&Allowed);
    const unsigned Cores = std::thread::hardware_concurrency();
    return Cores > 0 ? static_cast<int>(Cores) : 1;
}

bool RunSweep(TSweepModel& Model, const TSweepDefinition& Definition, size_t TotalSets,
              const std::vector<TPendingSet>& Sets, int Jobs, const std::atomic<bool>& Stop,
              const std::function<bool(std::vector<TSetOutcome>&, std::string&)>& Sink,
              const std::function<void(const TSweepProgress&)>& Progress, std::string& Problem) {
    Jobs = std::max(1, std::min<int>(Jobs, static_cast<int>(std::max<size_t>(Sets.size(), 1))));
    const TTier Tier = Model.Tier(Definition, TotalSets);
    // Compiled here, one instance a worker, before any runs.
    std::vector<std::unique_ptr<TSweepRunner>> Runners;
    for (int J = 0; J < Jobs; ++J) {
        std::unique_ptr<TSweepRunner> Runner = Model.Compile(Definition, Tier, Problem);
        if (!Runner)
            return false;
        Runners.push_back(std::move(Runner));
    }

    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TSetOutcome> Finished;
    std::atomic<size_t> Next{0};
    std::atomic<bool> Abandon{false};
    int Running = Jobs;
    const auto Worker = [&](TSweepRunner& Runner) {
        const TZymControlWordScope ControlWord;
        for (;;) {
            const size_t I = Next.fetch_add(1);
            if (I >= Sets.size() || Abandon.load())
                break;
            bool Stopped = false;
            TSetOutcome Outcome = Runner.Run(Sets[I], Abandon, Stopped);
            if (Stopped || Abandon.load())
                break;
            std::lock_guard<std::mutex> Guard(Lock);
            Finished.push_back(std::move(Outcome));
            Wake.notify_one();
        }
        std::lock_guard<std::mutex> Guard(Lock);
        --Running;
        Wake.notify_one();
    };
    std::vector<std::thread> Threads;
    for (int J = 0; J < Jobs; ++J)
        Threads.emplace_back(Worker, std::ref(*Runners[static_cast<size_t>(J)]));

    const auto Started = std::chrono::steady_clock::now();
    auto LastWrite = Started, LastProgress = Started;
    TSweepProgress Counts;
    Counts.Total = Sets.size();
    bool Ok = true;
    std::vector<TSetOutcome> Batch;
    for (bool Over = false; !Over;) {
        {
            std::unique_lock<std::mutex> Guard(Lock);
            Wake.wait_for(Guard, std::chrono::milliseconds(100));
            Over = Running == 0;
            if (Stop.load())
                Abandon = true;
            while (!Finished.empty()) {
                Batch.push_back(std::move(Finished.front()));
                Finished.pop_front();
            }
        }
        const auto Now = std::chrono::steady_clock::now();
        // Written a batch at a time: a transaction per set would cost more than many runs.
        if (!Batch.empty() &&
            (Over || Batch.size() >= 256 || Now - LastWrite >= std::chrono::milliseconds(500))) {
            for (const TSetOutcome& Outcome : Batch)
                ++(Outcome.Failed ? Counts.Failed : Counts.Done);
            if (Ok && !Sink(Batch, Problem)) {
                Ok = false;
                Abandon = true;
            }
            Batch.clear();
            LastWrite = Now;
        }
        Counts.Elapsed = std::chrono::duration<double>(Now - Started).count();
        if (Progress && (Over || Now - LastProgress >= std::chrono::milliseconds(500))) {
            Progress(Counts);
            LastProgress = Now;
        }
    }
    for (std::thread& Thread : Threads)
        Thread.join();
    return Ok;
}
