#include "SweepCommands.h"

#include "CommonModule.h"
#include "RunOptions.h"
#include "SafeFile.h"
#include "SlurmBackend.h"
#include "SweepDatabase.h"
#include "SweepEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

int UsageError(const std::string& Text) {
    std::cerr << "zym-cli: " << Text << " (try 'zym-cli --help')\n";
    return ExitUsage;
}

int Failure(const std::string& Text) {
    std::cerr << "zym-cli: " << Text << '\n';
    return ExitFailed;
}

void PrintMsgs() {
    for (const TMessage& Msg : CommonModule().Msgs())
        std::cerr << Msg.Line << '\n';
}

std::atomic<bool> StopRequested{false};

extern "C" void OnStopSignal(int) { StopRequested.store(true); }

// Ctrl+C (or a TERM from Slurm's time limit) ends the sweep cleanly, keeping every finished run;
// a second one ends the program at once.
void CatchStopSignals() {
    struct sigaction Action {};
    Action.sa_handler = OnStopSignal;
    Action.sa_flags = SA_RESETHAND;
    sigemptyset(&Action.sa_mask);
    ::sigaction(SIGINT, &Action, nullptr);
    ::sigaction(SIGTERM, &Action, nullptr);
}

std::string Absolute(const std::string& Path) {
    std::error_code Error;
    const std::filesystem::path Result = std::filesystem::absolute(Path, Error);
    return Error ? Path : Result.lexically_normal().string();
}

std::string ProgramPath() {
    std::error_code Error;
    const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Error);
    return Error ? std::string("zym-cli") : Self.string();
}

bool WholeNumber(const std::string& Text, long long Min, long long Max, long long& Value) {
    if (Text.empty() || Text.size() > 19 || !std::all_of(Text.begin(), Text.end(), ::isdigit))
        return false;
    Value = std::stoll(Text);
    return Value >= Min && Value <= Max;
}

std::string Duration(double Seconds) {
    if (!std::isfinite(Seconds))
        return "?";
    const long long S = std::llround(Seconds);
    char Text[32];
    if (S >= 3600)
        std::snprintf(Text, sizeof Text, "%lld h %02lld min", S / 3600, S / 60 % 60);
    else if (S >= 60)
        std::snprintf(Text, sizeof Text, "%lld min %02lld s", S / 60, S % 60);
    else
        std::snprintf(Text, sizeof Text, "%lld s", S);
    return Text;
}

// Progress on standard error: in place on a terminal, a line every few seconds elsewhere.
class TProgressLine {
  public:
    explicit TProgressLine(size_t AlreadyDone) : Before(AlreadyDone), Terminal(::isatty(2) == 1) {}
    void Show(const TSweepProgress& P) {
        const bool Over = P.Done + P.Failed >= P.Total;
        if (!Terminal && !Over && P.Elapsed - LastLine < 5)
            return;
        LastLine = P.Elapsed;
        const size_t Finished = P.Done + P.Failed;
        const double Rate = P.Elapsed > 0 ? static_cast<double>(Finished) / P.Elapsed : 0;
        char Line[200];
        std::snprintf(Line, sizeof Line, "%zu/%zu sets run, %zu failed, %.1f runs/s, %s left",
                      Finished + Before, P.Total + Before, P.Failed, Rate,
                      Rate > 0 ? Duration(static_cast<double>(P.Total - Finished) / Rate).c_str()
                               : "?");
        std::cerr << (Terminal ? "\r" : "") << "zym-cli: " << Line << (Terminal ? "\x1b[K" : "\n");
        if (Terminal && Over)
            std::cerr << '\n';
        std::cerr.flush();
    }

  private:
    size_t Before;
    bool Terminal;
    double LastLine = -100;
};

// Runs the sets into the database; the exit status.
int RunInto(TSweepDatabase& Database, TSweepModel& Model, const TSweepDefinition& Definition,
            size_t TotalSets, const std::vector<TPendingSet>& Sets, int Jobs, size_t AlreadyDone) {
    CatchStopSignals();
    TProgressLine Line(AlreadyDone);
    std::string Problem;
    const bool Ok = RunSweep(
        Model, Definition, TotalSets, Sets, Jobs, StopRequested,
        [&](std::vector<TSetOutcome>& Outcomes, std::string& Why) {
            return Database.Write(Outcomes, Why);
        },
        [&](const TSweepProgress& P) { Line.Show(P); }, Problem);
    if (!Ok)
        return Failure("the sweep stopped: " + Problem);
    TSweepDatabase::TCounts Counts;
    if (!Database.Counts(Counts, Problem))
        return Failure(Problem);
    if (StopRequested.load()) {
        std::cerr << "zym-cli: stopped; " << Counts.Done + Counts.Failed << " sets are kept in '"
                  << Database.Path() << "', " << Counts.Pending
                  << " remain (run the same command with --resume)\n";
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

// zym-cli sweep FILE --vary NAME=SPEC ... -o RESULTS.sqlite
int SweepCommand(const std::vector<std::string>& Args) {
    std::string FileName, Results, SetsFile;
    TRunOptions Options;
    TSweepDefinition D;
    bool Resume = false, Slurm = false, PeriodGiven = false;
    long long Jobs = 0, Tasks = 1, Count = 0;
    bool SeedGiven = false;
    TSlurmSubmission Submission;
    std::vector<std::string> VaryTexts;
    for (size_t I = 1; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        if (Arg == "--resume" || Arg == "--slurm") {
            (Arg == "--resume" ? Resume : Slurm) = true;
            continue;
        }
        if (Arg.rfind("-", 0) != 0) {
            if (!FileName.empty())
                return UsageError("'sweep' takes exactly one model file");
            FileName = Arg;
            continue;
        }
        if (I + 1 >= Args.size())
            return UsageError("'" + Arg + "' needs a value");
        const std::string& Value = Args[++I];
        std::string Problem;
        if (Options.Take(Arg, Value, Problem)) {
            if (!Problem.empty())
                return UsageError(Problem);
        } else if (Arg == "--vary") {
            VaryTexts.push_back(Value);
        } else if (Arg == "--random" || Arg == "--lhs") {
            if (D.Design != TDesignKind::Grid)
                return UsageError("'" + Arg +
                                  "': a sweep has one design (--random, --lhs or --sets)");
            if (!WholeNumber(Value, 1, 100000000, Count))
                return UsageError("'" + Arg +
                                  "' needs a number of sets from 1 to 100000000, not '" + Value +
                                  "'");
            D.Design = Arg == "--random" ? TDesignKind::Random : TDesignKind::LatinHypercube;
        } else if (Arg == "--sets") {
            if (D.Design != TDesignKind::Grid)
                return UsageError("'--sets': a sweep has one design (--random, --lhs or --sets)");
            D.Design = TDesignKind::Sets;
            SetsFile = Value;
        } else if (Arg == "--seed") {
            long long Seed = 0;
            if (!WholeNumber(Value, 0, 9223372036854775807LL, Seed))
                return UsageError("'--seed' needs a whole number, not '" + Value + "'");
            D.Seed = static_cast<uint64_t>(Seed);
            SeedGiven = true;
        } else if (Arg == "--beats" || Arg == "--record") {
            long long N = 0;
            if (!WholeNumber(Value, 1, 1000000, N))
                return UsageError("'" + Arg + "' needs a whole number of beats from 1, not '" +
                                  Value + "'");
            (Arg == "--beats" ? D.Beats : D.Record) = static_cast<int>(N);
        } else if (Arg == "--period") {
            PeriodGiven = true;
            double Ms = 0;
            if (TCommonModule::StrToDouble(Value, Ms)) {
                if (!(Ms > 0) || !std::isfinite(Ms))
                    return UsageError(
                        "'--period' needs a constant's name or a positive number of ms, not '" +
                        Value + "'");
                D.Period = Ms;
            } else {
                D.PeriodSource = Value;
            }
        } else if (Arg == "--voltage") {
            D.Voltage = Value;
        } else if (Arg == "--calcium") {
            D.Calcium = Value;
        } else if (Arg == "--observe") {
            std::stringstream Names(Value);
            for (std::string Name; std::getline(Names, Name, ',');) {
                if (Name.empty())
                    return UsageError("'--observe' needs names separated by commas, not '" + Value +
                                      "'");
                if (std::find(D.Observed.begin(), D.Observed.end(), Name) == D.Observed.end())
                    D.Observed.push_back(Name);
            }
        } else if (Arg == "--jobs") {
            if (!WholeNumber(Value, 1, 4096, Jobs))
                return UsageError("'--jobs' needs a number of workers from 1 to 4096, not '" +
                                  Value + "'");
        } else if (Arg == "-o" || Arg == "--out") {
            Results = Value;
        } else if (Arg == "--tasks") {
            if (!WholeNumber(Value, 1, 100000, Tasks))
                return UsageError("'--tasks' needs a number of tasks from 1 to 100000, not '" +
                                  Value + "'");
        } else if (Arg == "--partition") {
            Submission.Partition = Value;
        } else if (Arg == "--time") {
            Submission.Time = Value;
        } else if (Arg == "--sbatch-option") {
            Submission.SbatchOptions.push_back(Value);
        } else {
            return UsageError("unknown option '" + Arg + "'");
        }
    }
    // The random designs draw within ranges, whose number of values they do not use: LO:HI and
    // LO:HI:log will do there.
    for (std::string Text : VaryTexts) {
        const size_t Equals = Text.find('=');
        if ((D.Design == TDesignKind::Random || D.Design == TDesignKind::LatinHypercube) &&
            Equals != std::string::npos) {
            const std::string Spec = Text.substr(Equals + 1);
            const auto Colons = std::count(Spec.begin(), Spec.end(), ':');
            if (Colons == 1)
                Text += ":1";
            else if (Colons == 2 && Spec.size() > 4 && Spec.substr(Spec.size() - 4) == ":log")
                Text.insert(Text.size() - 4, ":1");
        }
        TVaried Varied;
        std::string Problem;
        if (!ParseVaried(Text, Varied, Problem))
            return UsageError(Problem);
        D.Varied.push_back(std::move(Varied));
    }
    if (FileName.empty())
        return UsageError("'sweep' takes a model file, --vary NAME=SPEC and -o RESULTS.sqlite");
    if (Results.empty())
        return UsageError("'sweep' needs -o RESULTS.sqlite");
    if (D.Varied.empty() && D.Design != TDesignKind::Sets)
        return UsageError("'sweep' needs --vary NAME=SPEC (or --sets FILE.csv)");
    if (D.Design == TDesignKind::Sets && !D.Varied.empty())
        return UsageError("'--sets' gives the parameters in its header: no --vary with it");
    if (SeedGiven && D.Design != TDesignKind::Random && D.Design != TDesignKind::LatinHypercube)
        return UsageError("'--seed' is for --random and --lhs");
    if (D.Beats == 0 && (PeriodGiven || D.Record != 1))
        return UsageError("'--period' and '--record' are for paced sweeps (--beats N)");
    if (const std::string Problem = Options.Problem(); !Problem.empty())
        return UsageError(Problem);
    if (const std::string Problem = SlurmSubmissionProblem(Submission); !Problem.empty())
        return UsageError(Problem);
    if (!Slurm && (Tasks != 1 || !Submission.Partition.empty() || !Submission.Time.empty() ||
                   !Submission.SbatchOptions.empty()))
        return UsageError(
            "'--tasks', '--partition', '--time' and '--sbatch-option' are for --slurm");

    // The sets.
    std::vector<TParameterSet> Sets;
    std::string Problem;
    switch (D.Design) {
    case TDesignKind::Grid:
        if (const size_t Size = GridSize(D.Varied); Size > 100000000)
            return UsageError("the grid makes " +
                              (Size == SIZE_MAX ? std::string("too many") : std::to_string(Size)) +
                              " sets; at most 100000000 are allowed");
        Sets = GridSets(D.Varied);
        break;
    case TDesignKind::Random:
    case TDesignKind::LatinHypercube:
        D.Count = static_cast<size_t>(Count);
        if (!(D.Design == TDesignKind::Random
                  ? RandomSets(D.Varied, D.Count, D.Seed, Sets, Problem)
                  : LatinHypercubeSets(D.Varied, D.Count, D.Seed, Sets, Problem)))
            return UsageError(Problem);
        break;
    case TDesignKind::Sets: {
        std::ifstream File(SetsFile, std::ios::binary);
        std::stringstream Text;
        Text << File.rdbuf();
        if (!File)
            return UsageError("cannot read '" + SetsFile + "'");
        if (!ReadSetsCsv(Text.str(), D.Varied, Sets, Problem))
            return UsageError(SetsFile + ": " + Problem);
        D.Count = Sets.size();
        break;
    }
    }
    if (Sets.size() > 100000000)
        return UsageError("the design makes " + std::to_string(Sets.size()) +
                          " sets; at most 100000000 are allowed");

    D.Run = Options.Parameters;
    D.Fixed = Options.Settings;
    if (const std::string Why = RunParametersProblem(D.Run); !Why.empty() && D.Beats == 0)
        return UsageError(Why);
    D.ModelFile = Absolute(FileName);
    D.ModelSha256 = FileSha256(FileName, Problem);
    if (D.ModelSha256.empty())
        return UsageError(Problem);
    D.Version = TCommonModule::FullVersion();
    for (const std::string& Arg : Args)
        D.CommandLine += (D.CommandLine.empty() ? "zym-cli " : " ") + Arg;

    CommonModule().ClearMsgs();
    std::unique_ptr<TSweepModel> Model = TSweepModel::Read(FileName);
    if (!Model) {
        PrintMsgs();
        return ExitFailed;
    }
    if (!Model->Resolve(D, PeriodGiven, Problem))
        return UsageError(Problem);
    if (const std::string Why = RunParametersProblem(D.Run); !Why.empty())
        return UsageError(Why);

    // The database: a new one, or the one to go on with, which must hold this very sweep.
    std::unique_ptr<TSweepDatabase> Database;
    const std::vector<TPendingSet> AllSets = TSweepDatabase::Numbered(Sets);
    if (Resume) {
        Database = TSweepDatabase::Open(Results, false, Problem);
        if (!Database)
            return UsageError(Problem);
        std::string Why = Database->Difference(D);
        std::vector<TPendingSet> Stored;
        if (Why.empty() && !Database->ReadSets(Stored, false, Problem))
            return Failure(Problem);
        if (Why.empty() && (Stored.size() != AllSets.size() ||
                            !std::equal(Stored.begin(), Stored.end(), AllSets.begin(),
                                        [](const auto& A, const auto& B) {
                                            return A.SetId == B.SetId && A.Values == B.Values;
                                        })))
            Why = "it holds other parameter sets";
        if (!Why.empty())
            return UsageError("'" + Results + "' cannot be resumed with this command: " + Why);
        // What the cluster's tasks finished counts too.
        for (const std::string& Shard : ShardFiles(Absolute(Results))) {
            int64_t Added = 0;
            if (!Database->MergeShard(Shard, Added, Problem))
                std::cerr << "zym-cli: " << Problem << '\n';
        }
    } else {
        Database = TSweepDatabase::Create(Results, D, AllSets, Problem);
        if (!Database)
            return UsageError(Problem);
    }
    std::vector<TPendingSet> Pending;
    if (!Database->ReadSets(Pending, true, Problem))
        return Failure(Problem);

    if (Slurm) {
        if (Pending.empty()) {
            std::cout << "Every set of '" << Results << "' has run: nothing to submit.\n";
            return ExitOk;
        }
        const int T =
            static_cast<int>(std::min<long long>(Tasks, static_cast<long long>(Pending.size())));
        std::vector<std::vector<int64_t>> TaskSets(static_cast<size_t>(T));
        // Contiguous shares, the first ones a set larger when they do not divide evenly.
        for (size_t I = 0, Task = 0, Taken = 0; I < Pending.size(); ++I) {
            const size_t Share = Pending.size() / static_cast<size_t>(T) +
                                 (Task < Pending.size() % static_cast<size_t>(T) ? 1 : 0);
            TaskSets[Task].push_back(Pending[I].SetId);
            if (++Taken == Share) {
                ++Task;
                Taken = 0;
            }
        }
        Submission.Results = Absolute(Results);
        Submission.Program = ProgramPath();
        Submission.Tasks = T;
        if (Jobs > 0)
            Submission.CpusPerTask = static_cast<int>(Jobs);
        Submission.Submission = Database->AddSubmission(T, TaskSets, Problem);
        if (Submission.Submission == 0)
            return Failure(Problem);
        std::string ArrayJob, MergeJob;
        if (!SubmitToSlurm(Submission, ArrayJob, MergeJob, Problem))
            return Failure(Problem);
        Database->SetSubmissionJobs(Submission.Submission, ArrayJob, MergeJob, Problem);
        std::cout << "Submitted " << Pending.size() << " sets in " << T << " tasks: array job "
                  << ArrayJob << ", merge job " << MergeJob << " (" << ArrayScriptPath(Submission)
                  << ")\n";
        return ExitOk;
    }
    const int Workers = Jobs > 0 ? static_cast<int>(Jobs) : DefaultJobs();
    const int Status = RunInto(*Database, *Model, D, AllSets.size(), Pending, Workers,
                               AllSets.size() - Pending.size());
    if (Status == ExitOk) {
        TSweepDatabase::TCounts Counts;
        Database->Counts(Counts, Problem);
        std::cout << Results << ": " << Counts.Done << " sets done, " << Counts.Failed
                  << " failed\n";
    }
    return Status;
}

// zym-cli sweep-task RESULTS --submission S --task K: one array task of a Slurm sweep.
int SweepTaskCommand(const std::vector<std::string>& Args) {
    std::string Results;
    long long Submission = 0, Task = -1, Jobs = 0;
    for (size_t I = 1; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        if (Arg.rfind("-", 0) != 0) {
            Results = Arg;
            continue;
        }
        if (I + 1 >= Args.size())
            return UsageError("'" + Arg + "' needs a value");
        const std::string& Value = Args[++I];
        long long* Number = Arg == "--submission" ? &Submission
                            : Arg == "--task"     ? &Task
                            : Arg == "--jobs"     ? &Jobs
                                                  : nullptr;
        if (!Number)
            return UsageError("unknown option '" + Arg + "'");
        if (!WholeNumber(Value, 0, 1000000000, *Number))
            return UsageError("'" + Arg + "' needs a whole number, not '" + Value + "'");
    }
    if (Results.empty() || Submission < 1 || Task < 0)
        return UsageError("'sweep-task' takes RESULTS.sqlite, --submission S and --task K");
    std::string Problem;
    std::unique_ptr<TSweepDatabase> Main = TSweepDatabase::Open(Results, true, Problem);
    if (!Main)
        return UsageError(Problem);
    TSweepDefinition D = Main->Definition();
    std::vector<int64_t> Ids;
    std::vector<TPendingSet> All;
    if (!Main->TaskSets(Submission, static_cast<int>(Task), Ids, Problem) ||
        !Main->ReadSets(All, false, Problem))
        return Failure(Problem);
    const size_t TotalSets = All.size();
    std::vector<TPendingSet> Mine;
    for (TPendingSet& Set : All)
        if (std::binary_search(Ids.begin(), Ids.end(), Set.SetId))
            Mine.push_back(std::move(Set));
    Main.reset();
    // The model on the shared folder must be the one the sweep was made of.
    if (const std::string Sha = FileSha256(D.ModelFile, Problem); Sha != D.ModelSha256)
        return Failure(Sha.empty()
                           ? Problem
                           : "'" + D.ModelFile +
                                 "' changed since the sweep was made (its SHA-256 differs)");

    const std::string ShardFile = ShardPath(Absolute(Results), Submission, static_cast<int>(Task));
    std::unique_ptr<TSweepDatabase> Shard;
    if (TSweepDatabase::IsSQLiteFile(ShardFile)) // a task run again: what it finished stays
        Shard = TSweepDatabase::Open(ShardFile, false, Problem);
    else
        Shard = TSweepDatabase::Create(ShardFile, D, Mine, Problem);
    if (!Shard)
        return Failure(Problem);
    std::vector<TPendingSet> Pending;
    if (!Shard->ReadSets(Pending, true, Problem))
        return Failure(Problem);
    CommonModule().ClearMsgs();
    std::unique_ptr<TSweepModel> Model = TSweepModel::Read(D.ModelFile);
    if (!Model) {
        PrintMsgs();
        return ExitFailed;
    }
    const int Workers = Jobs > 0 ? static_cast<int>(Jobs) : DefaultJobs();
    return RunInto(*Shard, *Model, D, TotalSets, Pending, Workers, Mine.size() - Pending.size());
}

int SweepMergeCommand(const std::vector<std::string>& Args) {
    if (Args.size() != 2)
        return UsageError("'sweep-merge' takes exactly one results database");
    std::string Problem;
    std::unique_ptr<TSweepDatabase> Database = TSweepDatabase::Open(Args[1], false, Problem);
    if (!Database)
        return UsageError(Problem);
    int64_t Total = 0;
    bool Ok = true;
    for (const std::string& Shard : ShardFiles(Absolute(Args[1]))) {
        int64_t Added = 0;
        if (!Database->MergeShard(Shard, Added, Problem)) {
            std::cerr << "zym-cli: " << Problem << '\n';
            Ok = false;
        }
        Total += Added;
    }
    TSweepDatabase::TCounts Counts;
    if (!Database->Counts(Counts, Problem))
        return Failure(Problem);
    std::cout << "Merged " << Total << " sets: " << Counts.Done << " done, " << Counts.Failed
              << " failed, " << Counts.Pending << " pending\n";
    return Ok ? ExitOk : ExitFailed;
}

int SweepStatusCommand(const std::vector<std::string>& Args) {
    if (Args.size() != 2)
        return UsageError("'sweep-status' takes exactly one results database");
    std::string Problem;
    std::unique_ptr<TSweepDatabase> Database = TSweepDatabase::Open(Args[1], true, Problem);
    if (!Database)
        return UsageError(Problem);
    TSweepDatabase::TCounts Counts;
    if (!Database->Counts(Counts, Problem))
        return Failure(Problem);
    // Sets finished in shards and not merged yet.
    std::vector<TPendingSet> Pending;
    Database->ReadSets(Pending, true, Problem);
    std::vector<int64_t> PendingIds;
    for (const TPendingSet& Set : Pending)
        PendingIds.push_back(Set.SetId);
    int64_t InShards = 0;
    for (const std::string& ShardFile : ShardFiles(Absolute(Args[1]))) {
        std::unique_ptr<TSweepDatabase> Shard = TSweepDatabase::Open(ShardFile, true, Problem);
        std::vector<TPendingSet> All, Left;
        if (!Shard || !Shard->ReadSets(All, false, Problem) ||
            !Shard->ReadSets(Left, true, Problem))
            continue;
        std::vector<int64_t> LeftIds;
        for (const TPendingSet& Set : Left)
            LeftIds.push_back(Set.SetId);
        for (const TPendingSet& Set : All)
            if (!std::binary_search(LeftIds.begin(), LeftIds.end(), Set.SetId) &&
                std::binary_search(PendingIds.begin(), PendingIds.end(), Set.SetId))
                ++InShards;
    }
    std::cout << Counts.Done + Counts.Failed + Counts.Pending << " sets: " << Counts.Done
              << " done, " << Counts.Failed << " failed, " << Counts.Pending - InShards
              << " pending";
    if (InShards > 0)
        std::cout << " (" << InShards << " more finished in the shards, not merged yet)";
    std::cout << '\n';
    return ExitOk;
}

int SweepReportCommand(const std::vector<std::string>& Args) {
    std::string Results, Output;
    for (size_t I = 1; I < Args.size(); ++I) {
        if (Args[I] == "-o" || Args[I] == "--out") {
            if (I + 1 >= Args.size())
                return UsageError("'-o' needs a value");
            Output = Args[++I];
        } else if (Args[I].rfind("-", 0) == 0 || !Results.empty()) {
            return UsageError("unexpected argument '" + Args[I] + "' for 'sweep-report'");
        } else {
            Results = Args[I];
        }
    }
    if (Results.empty())
        return UsageError("'sweep-report' takes a results database");
    std::string Problem;
    std::unique_ptr<TSweepDatabase> Database = TSweepDatabase::Open(Results, true, Problem);
    if (!Database)
        return UsageError(Problem);
    std::vector<std::string> Header;
    std::vector<std::vector<std::string>> Rows;
    if (!Database->Report(Header, Rows, Problem))
        return Failure(Problem);
    const auto Cell = [](const std::string& Text) {
        if (Text.find_first_of(",\"\r\n") == std::string::npos)
            return Text;
        std::string Quoted = "\"";
        for (const char C : Text)
            Quoted += C == '"' ? std::string("\"\"") : std::string(1, C);
        return Quoted + "\"";
    };
    std::string Text;
    for (size_t I = 0; I < Header.size(); ++I)
        Text += (I ? "," : "") + Cell(Header[I]);
    Text += '\n';
    for (const std::vector<std::string>& Row : Rows) {
        for (size_t I = 0; I < Row.size(); ++I)
            Text += (I ? "," : "") + Cell(Row[I]);
        Text += '\n';
    }
    if (Output.empty()) {
        std::cout << Text;
        std::cout.flush();
        return std::cout ? ExitOk : ExitFailed;
    }
    if (!WriteFileSafely(Output, Text, Problem))
        return Failure(Problem);
    return ExitOk;
}
