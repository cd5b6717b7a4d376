// Compiled models that run at the same time on several threads, as a sweep's workers run them:
// each run's data-file rows must be those of the same run made alone. Whatever compiled code
// writes (scratch cells of floor and ceiling, of tanh and coth, spill cells of deep expressions)
// must belong to one compiled model, or two runs would change each other's numbers.

#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "MachineMemory.h"
#include "ODEIntegrator.h"
#include "SharedModels.h"
#include "SimulationRun.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// One instance of a run: a model, its tier and its parameter set (where the run starts, and a
// factor on the initial state), as a sweep gives each worker its own.
struct TInstance {
    const char* Model;
    TTier Tier;
    double StartMs;     // later starts give floor other values (the stimulus's period number)
    double StateFactor; // other states give tanh and the spilled values other arguments
};

// Models chosen for what their code writes: tanh (its two exponentials kept in cells) and
// floor in bueno; a spilled value and powers in corrias; floor in Grandi; many calls of
// the power routine in Shannon. Twins of a model with other parameters write other values into
// the same cells at the same time. Two optimising-tier instances compile side by side.
const TInstance Instances[] = {
    {"bueno_2007_epi", TTier::X87, 0, 1},
    {"bueno_2007_epi", TTier::X87, 10250, 1.002},
    {"corrias_purkinje_2011", TTier::X87, 0, 1},
    {"corrias_purkinje_2011", TTier::X87, 10250, 1.002},
    {"grandi_pasqualini_bers_2010_ss_endo", TTier::X87, 5250, 1},
    {"shannon_wang_puglisi_weber_bers_2004", TTier::X87, 0, 1},
    {"luo_rudy_1991", TTier::Optimised, 0, 1},
    {"beeler_reuter_model_1977", TTier::Optimised, 10250, 1.002},
};

constexpr double StepMs = 0.005;
constexpr double OutputMs = 2.5;
constexpr int OutputPoints = 20;
constexpr int Rounds = 20;

// A model read on the main thread (reading reports to the program's message list, which only
// the main thread uses), compiled anew for each run.
struct TReadModel {
    std::unique_ptr<TCellMLModel> Model;
    double Scale = 1;
};

TReadModel ReadModel(const std::string& Name) {
    const std::string FileName = (SharedModels::Folder() / "real" / (Name + ".cellml")).string();
    TReadModel Read{std::make_unique<TCellMLModel>(FileName)};
    TCellMLFileToCellMLAPIEngine Reader(FileName, false, Read.Model.get());
    Reader.Execute();
    if (Reader.ErrorFound || !Read.Model->IsValid())
        throw std::runtime_error(Name + " cannot be read");
    Read.Scale = TimeScale(*Read.Model);
    return Read;
}

// The rows a data file would hold: the free variable, then every state and computed value, at
// every output point of a forward-Euler run.
std::string Rows(const TCellMLModelRuntime& Runtime, const TInstance& Instance, double Scale) {
    TSimulationArrays A = InitialArrays(Runtime);
    for (double& Y : A.Y)
        Y *= Instance.StateFactor;
    auto Integrator = CreateODEIntegrator(TIntegratorKind::ForwardEuler, StepMs * Scale);
    double T = Instance.StartMs * Scale;
    Runtime.ComputeProc(T, A.Y.data(), A.dY.data(), A.Csts.data(), A.Computed.data());
    std::string Text;
    for (int Point = 0;; ++Point) {
        Text += FreeVariableText(T);
        for (const std::vector<double>* Values : {&A.Y, &A.Computed})
            for (double Value : *Values) {
                Text += '\t';
                AppendGeneralFloatText(Text, Value, ".");
            }
        Text += '\n';
        if (Point == OutputPoints)
            return Text;
        Integrator->Execute(Runtime.ComputeProc, T, T + OutputMs * Scale, A);
    }
}

std::string CompileAndRun(TReadModel& Read, const TInstance& Instance) {
    TCellMLModelRuntime Runtime;
    CompileModel(*Read.Model, Runtime, Instance.Tier);
    return Rows(Runtime, Instance, Read.Scale);
}

class ConcurrentRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        ZYM_SKIP_WITHOUT_SHARED_MODELS();
        SetZymControlWord();
        for (const TInstance& Instance : Instances)
            Read.push_back(ReadModel(Instance.Model));
        // Each run made alone first: the rows that every concurrent run must give.
        for (size_t I = 0; I < Read.size(); ++I) {
            Alone.push_back(CompileAndRun(Read[I], Instances[I]));
            // Finite throughout, so that a changed number cannot hide in a NaN.
            ASSERT_EQ(Alone.back().find("NAN"), std::string::npos) << Instances[I].Model;
        }
    }

    std::vector<TReadModel> Read;
    std::vector<std::string> Alone;
};

// Every round starts all the runs at once; in odd rounds each thread compiles its own model too,
// so that compilations overlap as well, and in even rounds the models compiled on the main thread
// run on the threads.
TEST_F(ConcurrentRuns, GiveTheRowsOfRunsMadeAlone) {
    const size_t Count = Read.size();
    for (int Round = 0; Round < Rounds; ++Round) {
        SCOPED_TRACE("round " + std::to_string(Round));
        const bool CompileOnThreads = Round % 2 == 1;
        std::vector<std::unique_ptr<TCellMLModelRuntime>> Runtimes(Count);
        if (!CompileOnThreads)
            for (size_t I = 0; I < Count; ++I) {
                Runtimes[I] = std::make_unique<TCellMLModelRuntime>();
                CompileModel(*Read[I].Model, *Runtimes[I], Instances[I].Tier);
            }
        std::vector<std::string> Together(Count);
        std::vector<std::string> Failures(Count);
        std::latch Start(static_cast<std::ptrdiff_t>(Count));
        std::vector<std::thread> Threads;
        for (size_t I = 0; I < Count; ++I)
            Threads.emplace_back([&, I] {
                // The thread's control word is its own: set it for the code it runs.
                TZymControlWordScope ControlWord;
                bool Arrived = false;
                try {
                    if (CompileOnThreads) {
                        Runtimes[I] = std::make_unique<TCellMLModelRuntime>();
                        CompileModel(*Read[I].Model, *Runtimes[I], Instances[I].Tier);
                    }
                    Arrived = true;
                    Start.arrive_and_wait();
                    Together[I] = Rows(*Runtimes[I], Instances[I], Read[I].Scale);
                } catch (const std::exception& Error) {
                    Failures[I] = Error.what();
                    if (!Arrived)
                        Start.count_down();
                }
            });
        for (std::thread& Thread : Threads)
            Thread.join();
        for (size_t I = 0; I < Count; ++I) {
            SCOPED_TRACE(std::string(Instances[I].Model) + " (" +
                         std::string(TierName(Instances[I].Tier)) + ")");
            EXPECT_EQ(Failures[I], "");
            EXPECT_TRUE(Together[I] == Alone[I])
                << "the rows differ from those of the run made alone";
        }
        if (HasFailure())
            return;
    }
}

// The control word of a worker thread: set while the scope lasts, the thread's own word after.
TEST(ZymControlWordScope, SetsTheWordAndRestoresTheThreadsOwn) {
    // Bit 6 is reserved and may read back as 1.
    auto Word = [] {
        uint16_t Value = 0;
        asm volatile("fnstcw %0" : "=m"(Value));
        return static_cast<uint16_t>(Value & ~0x40);
    };
    std::thread([&] {
        // A thread inherits its creator's word: this one takes the system's default first.
        const uint16_t Own = 0x037F;
        asm volatile("fldcw %0" : : "m"(Own));
        ASSERT_EQ(Word(), Own & ~0x40);
        {
            TZymControlWordScope Scope;
            EXPECT_EQ(Word(), ZymControlWord);
            {
                TZymControlWordScope Nested;
                EXPECT_EQ(Word(), ZymControlWord);
            }
            EXPECT_EQ(Word(), ZymControlWord);
        }
        EXPECT_EQ(Word(), Own & ~0x40);
    }).join();
}

} // namespace
