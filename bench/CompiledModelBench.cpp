// ZYM's compiled models against the same models exported as C and compiled by gcc -O2: the compute
// procedure per call, a forward-Euler loop of 100,000 steps, and ZYM's compilation time. The C
// export of each model is built into a shared library when the program starts; a summary of the
// ratios ZYM/C, one line per model, follows Google Benchmark's own output.

#include "CellMLAPIToCFileEngine.h"
#include "CellMLAPIToMCEngine.h"
#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "SimulationRun.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int EulerSteps = 100000;
// The time at which a single compute call is measured, in ms.
constexpr double CallTime = 1.5;

struct TBenchModel {
    const char* Name;
    // The forward-Euler step, in ms, with which the 100,000 steps stay finite (checked after each
    // loop: one that does not is reported as an error instead of a time). Luo-Rudy 1991 stays
    // finite at 0.01 ms. ten Tusscher 2006 M blows up within its first millisecond at 0.01, 0.005
    // and 0.0025 ms and stays finite at 0.002 ms. O'Hara-Rudy CiPA v1 2017 becomes NaN at 0.01 ms
    // and stays finite at 0.005 ms. Ramirez-Nattel-Courtemanche 2000, as published here, holds
    // its stimulus of -2900 pA/pF for ever (i_stim is a constant), so V climbs past 90 mV by 6 ms
    // and to hundreds of millivolts after, where forward Euler turns NaN after 10 to 22 ms
    // whatever the step (0.01 down to 0.00005 ms): 0.0001 ms keeps the 100,000 steps within the
    // first 10 ms, where the state is finite.
    double EulerStep;
};

const TBenchModel Models[] = {
    {"luo_rudy_1991", 0.01},
    {"ramirez_nattel_courtemanche_2000", 0.0001},
    {"ten_tusscher_model_2006_M", 0.002},
    {"ohara_rudy_cipa_v1_2017", 0.005},
};

std::string RealModel(const std::string& Name) {
    return std::string(ZYM_SHARED_MODELS) + "/real/" + Name + ".cellml";
}

bool ReadValid(const std::string& FileName, TCellMLModel& Model) {
    return TCellMLDocument(FileName).ReadValidModel(Model, TFileKind::CellMLFile, false) ==
           TCellMLDocument::TReadResult::Valid;
}

// A command's exit status, its output (standard output and error together) in Output.
int RunCommand(const std::string& Command, std::string& Output) {
    Output.clear();
    FILE* Pipe = ::popen((Command + " 2>&1").c_str(), "r");
    if (!Pipe)
        return -1;
    char Buffer[4096];
    size_t Read;
    while ((Read = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
        Output.append(Buffer, Read);
    const int Raw = ::pclose(Pipe);
    return WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
}

// The exported C of a model, built by gcc and loaded: its init() and compute(t), which work on
// the library's own arrays Y and dY and its named constants and computed variables.
struct TCModel {
    void* Library = nullptr;
    void (*Init)() = nullptr;
    void (*Compute)(double) = nullptr;
    double* Y = nullptr;
    double* DY = nullptr;
    // The C state index of each of ZYM's state variables (in ZYM's order).
    std::vector<int> StateIndex;
    double BuildSeconds = 0;
};

// One model as both sides see it; Problem says why the C side is missing, Mismatch why the
// comparison is not honest.
struct TPrepared {
    TCellMLModelRuntime Runtime;
    double Scale = 1;
    bool ZymReady = false;
    // The same model compiled by the optimising tier (LLVM), whose lists are the x87 tier's.
    TCellMLModelRuntime Optimised;
    bool OptimisedReady = false;
    TCModel C;
    bool CReady = false;
    std::string Problem;
    std::string Mismatch;
    double MaxRelativeDifference = 0;
    // The rates that agree only to the rounding floor, and their largest difference.
    int RoundingOnly = 0;
    double MaxRoundingDifference = 0;
};

std::map<std::string, std::unique_ptr<TPrepared>> Prepared;

bool HaveGcc() {
    std::string Output;
    return RunCommand("gcc --version", Output) == 0;
}

// Exports the model as C into Dir, builds it with gcc -O2 into a shared library and loads it.
bool BuildC(const std::string& Name, const fs::path& Dir, const TCellMLModelRuntime& Runtime,
            TCModel& C, std::string& Problem) {
    const std::string FileName = RealModel(Name);
    TCellMLModel Model(FileName);
    if (!ReadValid(FileName, Model)) {
        Problem = "the model cannot be read";
        return false;
    }
    const fs::path Source = Dir / (Name + ".c"), Header = Dir / (Name + ".h"),
                   Library = Dir / (Name + ".so");
    TCellMLAPIToCFileEngine Exporter(&Model, Header.string(), Source.string());
    Exporter.Execute();
    if (Exporter.ErrorFound) {
        Problem = "the C export failed";
        return false;
    }
    // ZYM's state variables in the export's numbering.
    std::map<std::pair<std::string, std::string>, int> ExportIndex;
    for (const TCellMLModelVariable* V : Model.ModelVariableList)
        if (V->VarState == TCellMLModelVariableState::vsState)
            ExportIndex[{V->ComponentName, V->VariableName}] = V->Index;
    for (const TCellMLModelRuntimeVariable& V : Runtime.StateVariables) {
        const auto It = ExportIndex.find({V.Component, V.Name});
        if (It == ExportIndex.end()) {
            Problem = "the C export has no state variable " + V.Component + "_" + V.Name;
            return false;
        }
        C.StateIndex.push_back(It->second);
    }

    std::string Output;
    const auto Start = std::chrono::steady_clock::now();
    const int Status = RunCommand("gcc -O2 -fPIC -shared -w -o '" + Library.string() + "' '" +
                                      Source.string() + "' -lm",
                                  Output);
    C.BuildSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (Status != 0) {
        Problem =
            "gcc failed (" + std::to_string(Status) + "): " + Output.substr(0, Output.find('\n'));
        return false;
    }
    C.Library = ::dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!C.Library) {
        Problem = std::string("the library cannot be loaded: ") + ::dlerror();
        return false;
    }
    C.Init = reinterpret_cast<void (*)()>(::dlsym(C.Library, "init"));
    C.Compute = reinterpret_cast<void (*)(double)>(::dlsym(C.Library, "compute"));
    C.Y = static_cast<double*>(::dlsym(C.Library, "Y"));
    C.DY = static_cast<double*>(::dlsym(C.Library, "dY"));
    if (!C.Init || !C.Compute || !C.Y || !C.DY) {
        Problem = "the library lacks init, compute, Y or dY";
        return false;
    }
    return true;
}

// ZYM's rates and the C rates at the initial state, t = 0, compared to a relative 1e-9. A rate
// that is the small remainder of nearly equal terms (a gate at its steady state: (inf - x)/tau
// with inf close to x) keeps only the rounding of those terms, which differs between ZYM's
// extended precision and gcc's double precision: such a rate agrees when the two differ by at
// most 1e-15, and the summary line says how many needed it.
constexpr double RelativeTolerance = 1e-9;
constexpr double RoundingFloor = 1e-15;

void Verify(TPrepared& P) {
    TSimulationArrays A = InitialArrays(P.Runtime);
    P.Runtime.ComputeProc(0, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
    P.C.Init();
    P.C.Compute(0);
    for (size_t I = 0; I < A.dY.size(); ++I) {
        const double Zym = A.dY[I], C = P.C.DY[P.C.StateIndex[I]];
        const double Absolute = std::fabs(Zym - C);
        const double Relative =
            Absolute == 0 ? 0 : Absolute / std::max(std::fabs(Zym), std::fabs(C));
        if (Relative <= RelativeTolerance) {
            P.MaxRelativeDifference = std::max(P.MaxRelativeDifference, Relative);
        } else if (Absolute <= RoundingFloor) {
            ++P.RoundingOnly;
            P.MaxRoundingDifference = std::max(P.MaxRoundingDifference, Absolute);
        } else if (P.Mismatch.empty()) {
            char Text[512];
            std::snprintf(Text, sizeof Text, "d/dt %s_%s: ZYM %.17g, C %.17g",
                          P.Runtime.StateVariables[I].Component.c_str(),
                          P.Runtime.StateVariables[I].Name.c_str(), Zym, C);
            P.Mismatch = Text;
        }
    }
}

void PrepareAll(const fs::path& Dir) {
    SetZymControlWord();
    const bool Gcc = HaveGcc();
    if (!Gcc)
        std::printf("gcc is not available: every C benchmark is skipped\n");
    for (const TBenchModel& M : Models) {
        auto P = std::make_unique<TPrepared>();
        P->ZymReady = CellMLFileToMC(RealModel(M.Name), P->Runtime, P->Scale);
        if (P->ZymReady) {
            TCellMLModel Model(RealModel(M.Name));
            try {
                if (ReadValid(RealModel(M.Name), Model)) {
                    CompileModel(Model, P->Optimised, TTier::Optimised);
                    P->OptimisedReady = true;
                }
            } catch (const std::exception& Error) {
                std::printf("%s: the optimising tier cannot compile the model: %s\n", M.Name,
                            Error.what());
            }
        }
        if (!P->ZymReady) {
            P->Problem = "ZYM cannot compile the model";
            std::printf("%s: ZYM cannot compile the model; its benchmarks are skipped\n", M.Name);
        } else if (!Gcc) {
            P->Problem = "gcc is not available";
        } else if (!BuildC(M.Name, Dir, P->Runtime, P->C, P->Problem)) {
            std::printf("%s: no C library (%s); its C benchmarks are skipped\n", M.Name,
                        P->Problem.c_str());
        } else {
            P->CReady = true;
            Verify(*P);
            if (P->Mismatch.empty())
                std::printf(
                    "%s: ZYM and C agree on all %zu rates at the initial state: largest relative "
                    "difference %.2g, %d near-zero rates within %.2g; gcc -O2 built it in %.2f s\n",
                    M.Name, P->Runtime.StateVariables.size(), P->MaxRelativeDifference,
                    P->RoundingOnly, P->MaxRoundingDifference, P->C.BuildSeconds);
            else
                std::printf("!!!! %s: ZYM AND C DISAGREE at the initial state, the comparison is "
                            "not honest: "
                            "%s\n",
                            M.Name, P->Mismatch.c_str());
        }
        Prepared[M.Name] = std::move(P);
    }
    std::fflush(stdout);
}

// Forward Euler from the initial state, EulerSteps steps of H (in the model's time units), on the
// given arrays with the given compute call: the same loop for both sides.
template <typename TCompute>
void EulerLoop(TCompute&& Compute, double* Y, const double* DY, size_t Count, double H) {
    double T = 0;
    for (int Step = 0; Step < EulerSteps; ++Step) {
        Compute(T);
        for (size_t I = 0; I < Count; ++I)
            Y[I] += H * DY[I];
        T += H;
    }
}

bool AllFinite(const double* Values, size_t Count) {
    return std::all_of(Values, Values + Count, [](double Value) { return std::isfinite(Value); });
}

// The x87 tier's code, or the optimising tier's.
const TCellMLModelRuntime* ZymRuntime(const TPrepared* P, TTier Tier) {
    if (Tier == TTier::Optimised)
        return P->OptimisedReady ? &P->Optimised : nullptr;
    return P->ZymReady ? &P->Runtime : nullptr;
}

void ZymCompute(benchmark::State& State, const TPrepared* P, TTier Tier) {
    const TCellMLModelRuntime* Runtime = ZymRuntime(P, Tier);
    if (!Runtime) {
        State.SkipWithError("ZYM cannot compile the model");
        return;
    }
    SetZymControlWord();
    TSimulationArrays A = InitialArrays(*Runtime);
    const double T = CallTime * P->Scale;
    for (auto _ : State) {
        Runtime->ComputeProc(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
        benchmark::ClobberMemory();
    }
}

void CCompute(benchmark::State& State, const TPrepared* P) {
    if (!P->CReady) {
        State.SkipWithError(("no C library: " + P->Problem).c_str());
        return;
    }
    P->C.Init();
    const double T = CallTime * P->Scale;
    for (auto _ : State) {
        P->C.Compute(T);
        benchmark::ClobberMemory();
    }
}

void ZymEuler(benchmark::State& State, const TPrepared* P, TTier Tier, double Step) {
    const TCellMLModelRuntime* Runtime = ZymRuntime(P, Tier);
    if (!Runtime) {
        State.SkipWithError("ZYM cannot compile the model");
        return;
    }
    SetZymControlWord();
    const TSimulationArrays Initial = InitialArrays(*Runtime);
    TSimulationArrays A = Initial;
    const TCellMLModelRuntime::TComputeProc Proc = Runtime->ComputeProc;
    for (auto _ : State) {
        A.Y = Initial.Y;
        EulerLoop(
            [&](double T) { Proc(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data()); },
            A.Y.data(), A.dY.data(), A.Y.size(), Step * P->Scale);
        benchmark::DoNotOptimize(A.Y.data());
    }
    if (!AllFinite(A.Y.data(), A.Y.size()))
        State.SkipWithError("the state did not stay finite");
}

void CEuler(benchmark::State& State, const TPrepared* P, double Step) {
    if (!P->CReady) {
        State.SkipWithError(("no C library: " + P->Problem).c_str());
        return;
    }
    const size_t Count = P->Runtime.StateVariables.size();
    void (*Compute)(double) = P->C.Compute;
    for (auto _ : State) {
        P->C.Init();
        EulerLoop(Compute, P->C.Y, P->C.DY, Count, Step * P->Scale);
        benchmark::DoNotOptimize(P->C.Y);
    }
    if (!AllFinite(P->C.Y, Count))
        State.SkipWithError("the state did not stay finite");
}

// The compilation alone: the model read once, compiled into a new runtime each time.
void ZymCompile(benchmark::State& State, std::string Name, TTier Tier) {
    const std::string FileName = RealModel(Name);
    TCellMLModel Model(FileName);
    if (!ReadValid(FileName, Model)) {
        State.SkipWithError("the model cannot be read");
        return;
    }
    for (auto _ : State) {
        TCellMLModelRuntime Runtime;
        CompileModel(Model, Runtime, Tier);
        benchmark::DoNotOptimize(Runtime.ComputeProc);
    }
}

// The console output as usual, and each benchmark's CPU time per iteration kept for the summary
// (on a shared machine, less disturbed by other work than the wall time): the median when there
// are repetitions, else the single run's.
class TSummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& R : Runs) {
            if (R.error_occurred)
                continue;
            const std::string Name = R.run_name.str();
            const double Seconds =
                R.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(R.time_unit);
            if (R.run_type == Run::RT_Aggregate) {
                if (R.aggregate_name == "median")
                    Medians[Name] = Seconds;
            } else {
                Singles[Name] = Seconds;
            }
        }
    }
    // Seconds per iteration, or a negative number when the benchmark did not run.
    double Time(const std::string& Name) const {
        if (const auto It = Medians.find(Name); It != Medians.end())
            return It->second;
        if (const auto It = Singles.find(Name); It != Singles.end())
            return It->second;
        return -1;
    }

  private:
    std::map<std::string, double> Medians, Singles;
};

std::string Figure(double Seconds, double Unit, const char* UnitName) {
    if (Seconds < 0)
        return "-";
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.4g %s", Seconds * Unit, UnitName);
    return Text;
}

std::string Ratio(double Zym, double C) {
    if (Zym < 0 || C <= 0)
        return "-";
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.2f", Zym / C);
    return Text;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const fs::path Dir =
        fs::temp_directory_path() / ("zym-compiled-model-bench-" + std::to_string(::getpid()));
    std::error_code Error;
    fs::remove_all(Dir, Error);
    fs::create_directories(Dir, Error);
    PrepareAll(Dir);

    for (const TBenchModel& M : Models) {
        const TPrepared* P = Prepared.at(M.Name).get();
        const std::string Name = M.Name;
        for (TTier Tier : {TTier::X87, TTier::Optimised}) {
            const std::string Prefix = Tier == TTier::X87 ? "zym" : "optimised";
            benchmark::RegisterBenchmark((Prefix + "_compute/" + Name).c_str(), ZymCompute, P,
                                         Tier);
            benchmark::RegisterBenchmark((Prefix + "_euler/" + Name).c_str(), ZymEuler, P, Tier,
                                         M.EulerStep)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((Prefix + "_compile/" + Name).c_str(), ZymCompile, Name,
                                         Tier)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(("c_compute/" + Name).c_str(), CCompute, P);
        benchmark::RegisterBenchmark(("c_euler/" + Name).c_str(), CEuler, P, M.EulerStep)
            ->Unit(benchmark::kMillisecond);
    }

    TSummaryReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);

    std::printf("\nZYM / gcc -O2, CPU time per iteration (ratio above 1: ZYM slower)\n");
    for (const TBenchModel& M : Models) {
        const std::string Name = M.Name;
        const double CCall = Reporter.Time("c_compute/" + Name),
                     CSteps = Reporter.Time("c_euler/" + Name);
        char StepText[32];
        std::snprintf(StepText, sizeof StepText, "%g", M.EulerStep);
        for (const char* Tier : {"zym", "optimised"}) {
            const std::string Prefix = Tier;
            const double Call = Reporter.Time(Prefix + "_compute/" + Name);
            const double Steps = Reporter.Time(Prefix + "_euler/" + Name);
            const double Compile = Reporter.Time(Prefix + "_compile/" + Name);
            std::printf("%s (%s): per call ZYM %s, C %s, ratio %s; %d steps of %s ms ZYM %s, C %s, "
                        "ratio %s; "
                        "ZYM compiles it in %s\n",
                        M.Name, Prefix == "zym" ? "x87 tier" : "optimised tier",
                        Figure(Call, 1e9, "ns").c_str(), Figure(CCall, 1e9, "ns").c_str(),
                        Ratio(Call, CCall).c_str(), EulerSteps, StepText,
                        Figure(Steps, 1e3, "ms").c_str(), Figure(CSteps, 1e3, "ms").c_str(),
                        Ratio(Steps, CSteps).c_str(), Figure(Compile, 1e3, "ms").c_str());
        }
        if (!Prepared.at(Name)->Mismatch.empty())
            std::printf(
                "!!!! %s: ZYM and C disagree (%s): its ratios compare different computations\n",
                M.Name, Prepared.at(Name)->Mismatch.c_str());
    }

    for (auto& [Name, P] : Prepared)
        if (P->C.Library)
            ::dlclose(P->C.Library);
    fs::remove_all(Dir, Error);
    benchmark::Shutdown();
    return 0;
}
