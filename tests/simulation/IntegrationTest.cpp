// The integrators and the simulation run.

#include "CellMLAPIToMCEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "ReferenceEvaluator.h"
#include "SharedModels.h"
#include "SimulationRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

// The fixed-step methods take the same steps whatever the rates are, so the compiled code and the
// reference evaluator are called at the same times. CVODE picks its steps from the values it
// computes and is left out of the published-model tests that loop over this list.
constexpr TIntegratorKind FixedStepKinds[] = {
    TIntegratorKind::ForwardEuler, TIntegratorKind::RungeKutta2, TIntegratorKind::RungeKutta4};

// dy/dt = y, counted.
int Calls = 0;
// Growth appends to this on each call and does not empty it, so a test that reads it must clear it
// first. OneStepOfGrowth leaves its own entries behind.
std::vector<double> CallTimes;
// A free function has no object to hold its state, so the call count and the times are kept in
// globals. The constants and computed values are unnamed because the tests pass empty arrays for
// them. The exact solution from 1 is e^t, which makes the result of one step easy to work out by
// hand.
void Growth(double T, double* Y, double* DY, double*, double*) {
    ++Calls;
    CallTimes.push_back(T);
    DY[0] = Y[0];
}

// One step of length 1 from y = 1 gives the Taylor series of e, cut at the method's order: 1 + 1 =
// 2 for forward Euler, 2 + 1/2 = 2.5 for the second order, and 2.5 + 1/6 + 1/24 = 2.708333... for
// the fourth. A wrong stage weight therefore shows directly in the state.
TEST(Integrators, OneStepOfGrowth) {
    const struct {
        TIntegratorKind Kind;
        double Expected;
        int CallsPerStep;
    } Cases[] = {{TIntegratorKind::ForwardEuler, 2, 1},
                 {TIntegratorKind::RungeKutta2, 2.5, 2},
                 {TIntegratorKind::RungeKutta4, 2.708333333333333, 4}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(IntegratorName(Case.Kind));
        // The state starts at 1 and the rate at 0. The constants and computed values are empty, so
        // these arrays suit only a compute function that leaves both alone, as Growth does.
        TSimulationArrays A{{1}, {0}, {}, {}};
        double T = 0;
        Calls = 0;
        CreateODEIntegrator(Case.Kind, 1)->Execute(&Growth, T, 1, A);
        // Execute moves T itself. The comparison is exact because the caller's next stretch starts
        // from the T left here, as the zero-length call below does.
        EXPECT_EQ(T, 1);
        EXPECT_DOUBLE_EQ(A.Y[0], Case.Expected);
        EXPECT_EQ(Calls, Case.CallsPerStep);

        // tEnd equal to t: one step of length 0, the state unchanged but the rates refreshed.
        Calls = 0;
        // The step above left a rate here. Clearing it makes the last check meaningful: only a
        // fresh evaluation can bring it back to the value of the state.
        A.dY[0] = 0;
        const double Before = A.Y[0];
        // T is already 1, the end asked for. With a step of length 0 every stage sees the
        // unchanged state, so the last rate stored must equal y itself, for example 2.5 after the
        // second-order step.
        CreateODEIntegrator(Case.Kind, 1)->Execute(&Growth, T, 1, A);
        EXPECT_EQ(Calls, Case.CallsPerStep);
        EXPECT_EQ(A.Y[0], Before);
        EXPECT_EQ(A.dY[0], Before);
    }
}

// Steps of 0.3 do not divide the stretch from 0 to 1: three full steps reach about 0.9, and a
// fourth of about 0.1 must end on 1 exactly. Forward Euler calls the function once per step, at
// the step's start, so the call times are the step times.
TEST(Integrators, StepsAreShortenedToLandOnTheEnd) {
    TSimulationArrays A{{1}, {0}, {}, {}};
    double T = 0;
    CallTimes.clear();
    CreateODEIntegrator(TIntegratorKind::ForwardEuler, 0.3)->Execute(&Growth, T, 1, A);
    EXPECT_EQ(T, 1);
    // Fatal, because the checks below index the vector up to 3.
    ASSERT_EQ(CallTimes.size(), 4u);
    EXPECT_EQ(CallTimes[1], 0.3);
    EXPECT_EQ(CallTimes[2], 0.3 + 0.3);
    // Written as a sum and not as 0.9: in doubles 0.3 + 0.3 + 0.3 is 0.8999999999999999, and the
    // comparison is exact.
    EXPECT_EQ(CallTimes[3], 0.3 + 0.3 + 0.3);
}

// The position in this list is the integrator's kept number, the same 0 to 3 that KeptNumbers pins
// below. An integrator inserted in the middle would shift the ones after it.
TEST(Integrators, NamesInNumberOrder) {
    EXPECT_EQ(ODEIntegratorNames(),
              (std::vector<std::string_view>{"Forward Euler", "2nd-order Runge-Kutta",
                                             "4th-order Runge-Kutta", "CVODE (adaptive BDF)"}));
}

// Settings and sweep databases keep an integrator as its number: each number keeps its meaning,
// and one that names no integrator gives the fallback asked for.
TEST(Integrators, KeptNumbers) {
    const struct {
        TIntegratorKind Kind;
        int Number;
        std::string_view Name;
    } Kinds[] = {{TIntegratorKind::ForwardEuler, 0, "Forward Euler"},
                 {TIntegratorKind::RungeKutta2, 1, "2nd-order Runge-Kutta"},
                 {TIntegratorKind::RungeKutta4, 2, "4th-order Runge-Kutta"},
                 {TIntegratorKind::CVODE, 3, "CVODE (adaptive BDF)"}};
    // The loop indexes both arrays with one counter, so their lengths must agree. An integrator
    // added to IntegratorKinds stops the test here until it has a row with its number and name.
    ASSERT_EQ(std::size(IntegratorKinds), std::size(Kinds));
    for (size_t I = 0; I < std::size(Kinds); ++I) {
        SCOPED_TRACE(Kinds[I].Name);
        EXPECT_EQ(IntegratorKinds[I], Kinds[I].Kind);
        EXPECT_EQ(IntegratorNumber(Kinds[I].Kind), Kinds[I].Number);
        EXPECT_EQ(IntegratorName(Kinds[I].Kind), Kinds[I].Name);
        // A known number must ignore the fallback. With two different fallbacks at least one
        // differs from the kind expected, so returning the fallback by mistake cannot pass.
        for (const TIntegratorKind Fallback :
             {TIntegratorKind::ForwardEuler, TIntegratorKind::CVODE})
            EXPECT_EQ(IntegratorFromNumber(Kinds[I].Number, Fallback), Kinds[I].Kind);
    }
    // The values sit where a careless conversion would go wrong: just outside the range on both
    // sides, and at the limits of int. 256 + 3 is there because cutting it to eight bits gives 3,
    // which is CVODE.
    for (const int Unknown :
         {-1, 4, 255, 256 + 3, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(Unknown);
        // Asked with two fallbacks, so that an answer fixed at forward Euler fails the second
        // check.
        EXPECT_EQ(IntegratorFromNumber(Unknown, TIntegratorKind::ForwardEuler),
                  TIntegratorKind::ForwardEuler);
        EXPECT_EQ(IntegratorFromNumber(Unknown, TIntegratorKind::RungeKutta4),
                  TIntegratorKind::RungeKutta4);
    }
    // A value that names none (only a cast makes one) is shown as it runs: forward Euler.
    EXPECT_EQ(IntegratorName(static_cast<TIntegratorKind>(4)), "Forward Euler");
}

// ---------------------------------------------------------------------------------------------
// Published models: the compiled code and the reference evaluator integrate alike.

TReferenceEvaluator* CurrentReference = nullptr;
// Gives the reference evaluator the shape of a compiled compute procedure, so that one integrator
// can drive either. It reads CurrentReference without a check, so that pointer must be set to a
// living evaluator before an integrator calls this.
void ReferenceCompute(double T, double* Y, double* DY, double* Csts, double* Computed) {
    CurrentReference->Compute(T, Y, DY, Csts, Computed);
}

// Compares with a tolerance of 1e-6, absolute for magnitudes up to 1 and relative above. Around
// -85 a difference of 8.5e-5 passes; near 0.001 one of 5e-7 still does, since the scale never
// drops below 1.
bool SameValue(double A, double B) {
    // Values that are not finite are settled here, because inf - inf is NaN and would fail the
    // tolerance test below. NaN matches NaN, an infinity matches only one of the same sign, and
    // NaN does not match an infinity.
    if (!std::isfinite(A) || !std::isfinite(B))
        return std::isnan(A) == std::isnan(B) && (std::isnan(A) || A == B);
    return std::fabs(A - B) <= 1e-6 * std::max({1.0, std::fabs(A), std::fabs(B)});
}

// The parameter is the path of one published model file, so each test body runs once per model and
// a failure names the model.
class PublishedRuns : public ::testing::TestWithParam<fs::path> {
  protected:
    // The skip comes first, so nothing is set up where the shared models are absent. The messages
    // are emptied because a test below checks the kind of each message in the program's list, and
    // those of earlier tests would count against it.
    void SetUp() override {
        ZYM_SKIP_WITHOUT_SHARED_MODELS();
        SetZymControlWord();
        CommonModule().ClearMsgs();
    }
};

// Reads and compiles the model, then integrates it twice from the same start with each fixed-step
// method: once through the compiled procedure and once through the reference evaluator. The
// integrator is the same in both, so a difference in the trajectories comes from the evaluation of
// the equations.
TEST_P(PublishedRuns, CompiledAndReferenceTrajectoriesAgree) {
    const std::string FileName = GetParam().string();
    TCellMLModel Model(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, false, &Model);
    Reader.Execute();
    ASSERT_TRUE(Model.IsValid());
    TCellMLModelRuntime Runtime;
    // The compiler fills Runtime and has to run before anything that reads it: the reference
    // evaluator is built on Runtime, and InitialArrays takes the starting values from it.
    TCellMLAPIToMCEngine Compiler(&Model, &Runtime);
    Compiler.Execute();
    TReferenceEvaluator Reference(Model, Runtime);
    CurrentReference = &Reference;
    // Factor from milliseconds to the model's own time unit, 0.001 for a model in seconds. The
    // step and the checkpoints below are both multiplied by it, so each model covers the same
    // physical time in the same number of steps.
    const double Scale = TimeScale(Model);

    for (const TIntegratorKind Kind : FixedStepKinds) {
        SCOPED_TRACE(IntegratorName(Kind));
        TSimulationArrays Compiled = InitialArrays(Runtime);
        // A copy, so that both trajectories start from identical numbers.
        TSimulationArrays Referenced = Compiled;
        // 2 ms at 0.01 ms, through the stimulus of the models that start with one, compared
        // every 0.1 ms. A model too stiff for the method blows up, and rounding differences grow
        // fast before it does: then both must blow up within the stretch.
        auto Trajectory = [&](TCellMLModelRuntime::TComputeProc Compute, TSimulationArrays Arrays) {
            std::vector<std::vector<double>> Points;
            double T = 0;
            for (int Checkpoint = 1; Checkpoint <= 20; ++Checkpoint) {
                // Each checkpoint's end is worked out from its number and not by adding 0.1 again
                // and again, so rounding does not pile up in the ends. T and Arrays carry over
                // from one checkpoint to the next. Arrays is the lambda's own copy, which leaves
                // the caller's starting values untouched.
                CreateODEIntegrator(Kind, 0.01 * Scale)
                    ->Execute(Compute, T, 0.1 * Checkpoint * Scale, Arrays);
                Points.push_back(Arrays.Y);
            }
            return Points;
        };
        // True when no state is infinite or NaN.
        auto Finite = [](const std::vector<double>& Values) {
            return std::all_of(Values.begin(), Values.end(),
                               [](double V) { return std::isfinite(V); });
        };
        const auto FromCompiled = Trajectory(Runtime.ComputeProc, Compiled);
        const auto FromReference = Trajectory(&ReferenceCompute, Referenced);
        // The last point is enough to tell: a state that has become infinite or NaN stays so,
        // because each later step only adds to it.
        const bool CompiledBlewUp = !Finite(FromCompiled.back());
        ASSERT_EQ(CompiledBlewUp, !Finite(FromReference.back())) << "only one of them blew up";
        // The points before a blow-up are not compared, since rounding differences have already
        // grown there and the tolerance would fail without a fault in the code.
        if (CompiledBlewUp)
            continue;
        for (size_t Point = 0; Point < FromCompiled.size(); ++Point)
            for (size_t I = 0; I < Compiled.Y.size(); ++I)
                ASSERT_PRED2(SameValue, FromCompiled[Point][I], FromReference[Point][I])
                    << Runtime.StateVariables[I].Component << "." << Runtime.StateVariables[I].Name
                    << " at point " << Point;
    }
    // Reference is a local object and ends with this test, so the global pointer to it is dropped.
    CurrentReference = nullptr;
}

// Takes the whole path of a real run, from reading the file to writing the rows, with a duration
// of 1000 ms, an output every 1 ms and a step of 0.01 ms. The rows go to /dev/null: what counts
// here is that the run completes, not its numbers.
TEST_P(PublishedRuns, RunAThousandMillisecondsWithEveryIntegrator) {
    for (const TIntegratorKind Kind : FixedStepKinds) {
        SCOPED_TRACE(IntegratorName(Kind));
        TSimulationRun Run;
        const TSimulationRun::TResult Result =
            Run.Execute(GetParam().string(), {1000, 1, 0.01, Kind}, "/dev/null");
        EXPECT_EQ(Result, TSimulationRun::TResult::Completed);
        // Published models may draw warnings, but not errors. The list was emptied in SetUp, so
        // the messages seen belong to this model's runs.
        for (const TMessage& Msg : CommonModule().Msgs())
            EXPECT_EQ(Msg.Kind, TMsgKind::Warning) << Msg.Line;
    }
}

// The last argument makes the test's name from the file. GoogleTest accepts only letters, digits
// and underscores there, and the names must be unique, so a raw path would not do.
INSTANTIATE_TEST_SUITE_P(Published, PublishedRuns,
                         ::testing::ValuesIn(SharedModels::RunnableModels()),
                         [](const auto& Info) { return SharedModels::TestName(Info.param); });

// ---------------------------------------------------------------------------------------------
// The run and its data file

class Run : public ::testing::Test {
  protected:
    // Gives each test a folder named after it, so that tests of this fixture running in separate
    // processes do not touch each other's files. Two processes running the same test would still
    // share one.
    void SetUp() override {
        SetZymControlWord();
        CommonModule().ClearMsgs();
        Dir = fs::temp_directory_path() /
              ("zym-run-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A test process that was killed never reached TearDown. Its leftovers would change the
        // numbered file names and the count of directory entries that tests here check.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    // The owner's permissions are added back first, because files cannot be deleted from a folder
    // that lacks write permission.
    void TearDown() override {
        fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(Dir);
    }

    // Writes a model's text into the test's folder and returns its path. The stream is a temporary
    // that closes at the end of its statement, so the text is on disk before a run opens the file.
    // The stem of Name reappears in the data file's default name.
    std::string Model(const std::string& Name, const std::string& Text) {
        const fs::path Path = Dir / Name;
        std::ofstream(Path) << Text;
        return Path.string();
    }

    // Returns a data file's lines without their ends and checks on the way that each ended in CR
    // LF. A missing CR is recorded as a failure of the calling test, which then goes on. An empty
    // or absent file gives no lines.
    static std::vector<std::string> Lines(const std::string& Path) {
        // Binary mode keeps the CR in the line, where it can be checked and then cut off.
        std::ifstream Stream(Path, std::ios::binary);
        std::vector<std::string> Result;
        for (std::string Line; std::getline(Stream, Line);) {
            EXPECT_FALSE(Line.empty() || Line.back() != '\r') << "a line without CR LF";
            Result.push_back(Line.substr(0, Line.size() - 1));
        }
        return Result;
    }

    fs::path Dir;
};

// Exponential decay, dV/dt = -k*V, with V and k both 1 and time in milliseconds. A forward-Euler
// step of 0.5 ms halves V, and halves are exact in binary, so tests can compare whole lines of
// text. The columns are t, c_V, c_k and c_rate: a state, a constant and a computed value, one of
// each sort.
const char* const Decay = "def model decay as\n"
                          "   def unit ms from\n"
                          "      unit second {pref: milli};\n"
                          "   enddef;\n"
                          "   def comp c as\n"
                          "      var t: ms;\n"
                          "      var V: dimensionless {init: 1};\n"
                          "      var k: per_ms {init: 1};\n"
                          "      var rate: per_ms;\n"
                          "      rate = k*V;\n"
                          "      ode(V, t) = -rate;\n"
                          "   enddef;\n"
                          "   def unit per_ms from\n"
                          "      unit ms {expo: -1};\n"
                          "   enddef;\n"
                          "enddef;\n";

// Compares whole data files, header included, for runs whose values can be worked out by hand,
// then counts the lines of runs whose output interval does not fit the duration neatly.
TEST_F(Run, WritesEveryOutputPoint) {
    const std::string File = Model("decay.txt", Decay);
    TSimulationRun Simulation;
    const std::string Out = (Dir / "out.xls").string();
    // The numbers are the duration, the output interval and the time step, all in milliseconds.
    ASSERT_EQ(Simulation.Execute(File, {1, 0.5, 0.5, TIntegratorKind::ForwardEuler}, Out),
              TSimulationRun::TResult::Completed);
    EXPECT_EQ(Lines(Out), (std::vector<std::string>{
                              "t (ms)\tc_V (dimensionless)\tc_k (per_ms)\tc_rate (per_ms)",
                              // The computed rate belongs to its line's time: k*V at t.
                              " 0.00000000000000E+0000\t1\t1\t1",
                              " 5.00000000000000E-0001\t0.5\t1\t0.5",
                              " 1.00000000000000E+0000\t0.25\t1\t0.25",
                          }));
    EXPECT_EQ(Simulation.State, TSimulationState::ssStopped);

    // With the fourth-order Runge-Kutta method too, whose last evaluation is at a stage's
    // states, not the step's.
    ASSERT_EQ(Simulation.Execute(File, {1, 0.5, 0.25, TIntegratorKind::RungeKutta4}, Out),
              TSimulationRun::TResult::Completed);
    const std::vector<std::string> Stages = Lines(Out);
    ASSERT_EQ(Stages.size(), 4u);
    // Since k is 1, the rate column must hold the same text as the V column on each line. A rate
    // left over from a Runge-Kutta stage would belong to another V and differ. Index 0 is the
    // header and is skipped.
    for (size_t I = 1; I < Stages.size(); ++I) {
        const std::string& Line = Stages[I];
        // A line is t, V, k and rate, parted by tabs: the first tab stands before V and the last
        // before the rate.
        const size_t Rate = Line.rfind('\t'), V = Line.find('\t');
        EXPECT_EQ(Line.substr(Rate + 1), Line.substr(V + 1, Line.find('\t', V + 1) - V - 1))
            << Line;
    }

    // An output interval beyond the duration: the start and the end only.
    ASSERT_EQ(Simulation.Execute(File, {1, 5, 0.5, TIntegratorKind::ForwardEuler}, Out),
              TSimulationRun::TResult::Completed);
    // The header, the start at 0 and the end at 1 ms. The interval of 5 ms is cut to the duration
    // and no point is written beyond it.
    EXPECT_EQ(Lines(Out).size(), 3u);

    // An interval that is no binary fraction: exactly the points at its multiples, the last at
    // the duration.
    ASSERT_EQ(Simulation.Execute(File, {5, 0.1, 0.01, TIntegratorKind::ForwardEuler}, Out),
              TSimulationRun::TResult::Completed);
    const std::vector<std::string> Tenths = Lines(Out);
    // The header and the 51 points from 0 to 5 in tenths. Adding 0.1 over and over could end just
    // short of 5 and produce one point more.
    ASSERT_EQ(Tenths.size(), 52u);
    EXPECT_EQ(Tenths[4].substr(0, 23), " 3.00000000000000E-0001");
    EXPECT_EQ(Tenths.back().substr(0, 23), " 5.00000000000000E+0000");
}

// Checks the choice in three layers: the estimate of how often the equations are evaluated, the
// tier picked from that estimate and the model's node count, and the tier that a real run reports
// having used.
TEST_F(Run, TheTierIsChosenFromTheRunsEvaluationsAndTheModelsSize) {
    // Builds parameters from one step argument for both sorts of integrator, so the tables below
    // stay short. For an adaptive one the argument also becomes the largest step, and 0 there
    // means no limit.
    auto Parameters = [](double Duration, double Output, double Step, TIntegratorKind Integrator,
                         TTier Tier = TTier::Auto) {
        TRunParameters P{Duration, Output, Step, Integrator};
        // CVODE's step is its largest step.
        if (P.Adaptive())
            P.MaximumStep = Step;
        P.Tier = Tier;
        return P;
    };
    // 1000 ms at 0.01 ms is 100000 steps with one evaluation each, and each of the 1001 output
    // points, the start included, costs one more to bring the computed values up to date.
    EXPECT_EQ(EstimatedComputeCalls(Parameters(1000, 1, 0.01, TIntegratorKind::ForwardEuler)),
              100000 + 1001);
    // Four evaluations per step; the output points still cost one each.
    EXPECT_EQ(EstimatedComputeCalls(Parameters(1000, 1, 0.01, TIntegratorKind::RungeKutta4)),
              400000 + 1001);
    // 10 / 0.25 is 40 steps of two evaluations, and an output every 0.5 ms makes 21 points.
    EXPECT_EQ(EstimatedComputeCalls(Parameters(10, 0.5, 0.25, TIntegratorKind::RungeKutta2)),
              80 + 21);
    // CVODE: by its largest step, or by its output points when its steps may be long.
    EXPECT_EQ(EstimatedComputeCalls(Parameters(1000, 1, 0.01, TIntegratorKind::CVODE)), 100000);
    // A largest step of 1 ms alone would give 1000 evaluations. Two for each of the 1001 output
    // points is more, and the larger figure is the estimate. In the line before, the 100000 steps
    // outweigh the 2002.
    EXPECT_EQ(EstimatedComputeCalls(Parameters(1000, 1, 1, TIntegratorKind::CVODE)), 2 * 1001);
    // Without a largest step (the default), by its output points alone, whatever the time step.
    EXPECT_EQ(EstimatedComputeCalls(Parameters(1000, 1, 0, TIntegratorKind::CVODE)), 2 * 1001);
    // Built without the helper, so the largest step keeps its default. The tiny time step would
    // give a billion steps if CVODE's estimate looked at it.
    EXPECT_EQ(EstimatedComputeCalls(TRunParameters{1000, 1, 1e-6, TIntegratorKind::CVODE}),
              2 * 1001);
    // In the rows that leave the tier open, evaluations times nodes comes to at most about 81
    // million where X87 is expected (101001 * 800) and at least about 808 million where the
    // optimising tier is (1010001 * 800). The exact turning point is not pinned, so it can move
    // between the two. The last two rows ask for a tier and must get it, whatever the size.
    const struct {
        TRunParameters Parameters;
        int Nodes;
        TTier Expected;
    } Cases[] = {
        {Parameters(1, 0.5, 0.5, TIntegratorKind::ForwardEuler), 4423,
         TTier::X87}, // a few evaluations
        {Parameters(5000, 1, 0.01, TIntegratorKind::ForwardEuler), 4423,
         TTier::Optimised}, // a long run of a large model
        {Parameters(1000, 1, 0.01, TIntegratorKind::ForwardEuler), 800,
         TTier::X87}, // the default run of a middling one
        {Parameters(10000, 1, 0.01, TIntegratorKind::ForwardEuler), 800, TTier::Optimised},
        {Parameters(100000, 1, 0.01, TIntegratorKind::ForwardEuler), 5,
         TTier::X87},                                                       // too small to pay off
        {Parameters(1000, 1, 1, TIntegratorKind::CVODE), 4423, TTier::X87}, // CVODE with long steps
        {Parameters(1000, 0.01, 1, TIntegratorKind::CVODE), 4423,
         TTier::Optimised}, // and many output points
        {Parameters(5000, 1, 0.01, TIntegratorKind::CVODE), 4423,
         TTier::Optimised}, // or short steps
        {Parameters(1000, 1, 0.01, TIntegratorKind::ForwardEuler, TTier::X87), 4423,
         TTier::X87}, // as asked
        {Parameters(1, 0.5, 0.5, TIntegratorKind::ForwardEuler, TTier::Optimised), 5,
         TTier::Optimised},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Parameters.Duration) + " ms, step " +
                     std::to_string(Case.Parameters.TimeStep) + ", integrator " +
                     std::string(IntegratorName(Case.Parameters.Integrator)) + ", " +
                     std::to_string(Case.Nodes) + " nodes, " +
                     std::string(TierName(Case.Parameters.Tier)));
        // Nodes is given as a plain number, so no model has to be built for each size.
        EXPECT_EQ(ChosenTier(Case.Parameters, Case.Nodes), Case.Expected);
    }

    // A run uses the tier chosen, with the same results here, whose values are exact.
    const std::string File = Model("decay.txt", Decay);
    const std::string Out = (Dir / "out.xls").string();
    // Filled by the first tier run, Auto, which settles on X87 for this small model. The runs
    // after it must give the same text.
    std::vector<std::string> X87Lines;
    for (TTier Tier : {TTier::Auto, TTier::X87, TTier::Optimised}) {
        SCOPED_TRACE(std::string(TierName(Tier)));
        TSimulationRun Simulation;
        ASSERT_EQ(Simulation.Execute(
                      File, Parameters(1, 0.5, 0.5, TIntegratorKind::ForwardEuler, Tier), Out),
                  TSimulationRun::TResult::Completed);
        // Five evaluations of a tiny model never pay for optimising, so Auto must end as X87. The
        // optimising tier is used here only when asked for.
        EXPECT_EQ(Simulation.UsedTier, Tier == TTier::Optimised ? TTier::Optimised : TTier::X87);
        if (X87Lines.empty())
            X87Lines = Lines(Out);
        EXPECT_EQ(Lines(Out), X87Lines);
    }
    // None of the three runs, the one with the optimising tier included, may leave a message on
    // the model file.
    EXPECT_FALSE(CommonModule().AtLeastOneMsg(File));
}

// The same choice with a real model, where the node count comes from its equations and not from a
// table. It is checked first by asking ChosenTier and then through the run.
TEST_F(Run, ALongRunOfALargeModelUsesTheOptimisedTier) {
    ZYM_SKIP_WITHOUT_SHARED_MODELS();
    const std::string File =
        (SharedModels::Folder() / "real" / "ohara_rudy_cipa_v1_2017.cellml").string();
    TCellMLModel Model(File);
    TCellMLFileToCellMLAPIEngine Reader(File, false, &Model);
    Reader.Execute();
    ASSERT_TRUE(!Reader.ErrorFound && Model.IsValid());
    TRunParameters Long;
    Long.Duration = 3000;
    EXPECT_EQ(ChosenTier(Long, EquationNodeCount(Model)), TTier::Optimised)
        << EquationNodeCount(Model) << " nodes";
    TSimulationRun Simulation;
    ASSERT_EQ(Simulation.Execute(File, Long, "/dev/null"), TSimulationRun::TResult::Completed);
    EXPECT_EQ(Simulation.UsedTier, TTier::Optimised);
    // Only the duration changes, so a different tier can come from nothing but the smaller number
    // of evaluations.
    TRunParameters Short = Long;
    Short.Duration = 0.1;
    ASSERT_EQ(Simulation.Execute(File, Short, "/dev/null"), TSimulationRun::TResult::Completed);
    EXPECT_EQ(Simulation.UsedTier, TTier::X87);
}

// A model in seconds must give the same run as one in milliseconds, with its time written in
// seconds. The later parts check the data file's name, which is built from parameters in the
// model's own unit.
TEST_F(Run, ScalesTimeToTheModelsUnitsAndNamesTheFile) {
    std::string Seconds = Decay;
    // The 10 here and the 19 below are the lengths of the texts searched for and must change with
    // them. If Decay is reworded so that a text is no longer found, replace throws
    // std::out_of_range.
    Seconds.replace(Seconds.find("var t: ms;"), 10, "var t: second;");
    // The unit keeps its name, per_ms, but now means per second, so that the equation's units
    // still agree with a time in seconds.
    Seconds.replace(Seconds.find("unit ms {expo: -1};"), 19, "unit second {expo: -1};");
    const std::string File = Model("decay_s.txt", Seconds);
    TSimulationRun Simulation;
    const std::string Out = (Dir / "s.xls").string();
    ASSERT_EQ(Simulation.Execute(File, {1000, 1, 0.01, TIntegratorKind::ForwardEuler}, Out),
              TSimulationRun::TResult::Completed);
    const std::vector<std::string> Written = Lines(Out);
    // The header and 1001 points: the 1000 ms asked for are one second of model time, with an
    // output every 0.001 s. The last line checked below therefore starts with 1 and not 1000.
    ASSERT_EQ(Written.size(), 1002u);
    EXPECT_EQ(Written.back().substr(0, 23), " 1.00000000000000E+0000");

    // DataFileName does no scaling and expects values already in the model's unit. These stand for
    // 1000 ms, 1 ms and 0.001 ms in seconds. Only the middle one has a decimal separator in its
    // text, which follows the locale; the last is short enough in exponent form to have none.
    TRunParameters Scaled{1, 0.001, 0.000001, TIntegratorKind::ForwardEuler};
    EXPECT_EQ(DataFileName("/x/decay_s.cellml", Scaled),
              "ForwardEuler_1_" + GeneralFloatText(0.001, LocaleDecimalSeparator()) +
                  "_1E-6_decay_s.xls");
    // 21 characters end just before the decimal separator of the step, which depends on the
    // locale. The name also shows that an extension other than .cellml is dropped.
    EXPECT_EQ(
        DataFileName("/x/model.cml", {1000, 1, 0.01, TIntegratorKind::ForwardEuler}).substr(0, 21),
        "ForwardEuler_1000_1_0");
    const struct {
        TIntegratorKind Integrator;
        const char* Name;
    } Tags[] = {{TIntegratorKind::ForwardEuler, "ForwardEuler_1_1_1_m.xls"},
                {TIntegratorKind::RungeKutta2, "2ndOrderRungeKutta_1_1_1_m.xls"},
                {TIntegratorKind::RungeKutta4, "4thOrderRungeKutta_1_1_1_m.xls"},
                {TIntegratorKind::CVODE, "CVODE_1_1_1_m.xls"},
                // Values that name no integrator run as forward Euler.
                {static_cast<TIntegratorKind>(4), "ForwardEuler_1_1_1_m.xls"},
                {static_cast<TIntegratorKind>(255), "ForwardEuler_1_1_1_m.xls"}};
    // The largest step is given as 1 too, so that CVODE's name ends in the same _1_1_1 as the
    // others.
    for (const auto& Tag : Tags)
        EXPECT_EQ(DataFileName("m.cellml", {1, 1, 1, Tag.Integrator, 1e-7, 1e-9, 1}), Tag.Name);
    // CVODE's step part is its largest step, 0 for none; the time step is not CVODE's.
    const struct {
        // Differs between the rows and must not appear in the name: with 0.25 here and a largest
        // step of 2, the name ends in _2.
        double TimeStep;
        double MaximumStep;
        const char* Name;
    } CVODENames[] = {{0.01, 0, "CVODE_1000_1_0_m.xls"},
                      {0.01, 0.5, "CVODE_1000_1_0.5_m.xls"},
                      {0.25, 2, "CVODE_1000_1_2_m.xls"}};
    for (const auto& Case : CVODENames)
        EXPECT_EQ(DataFileName("m.cellml", {1000, 1, Case.TimeStep, TIntegratorKind::CVODE, 1e-7,
                                            1e-9, Case.MaximumStep}),
                  Case.Name);

    // In a run, scaled like the other numbers: 0.5 ms is 0.0005 s. The data file goes to the
    // home folder here, which has no desktop.
    const char* Home = std::getenv("HOME");
    // Copied into a string, because the pointer from getenv may no longer hold the old value once
    // setenv has changed the variable.
    const std::string SavedHome = Home ? Home : "";
    ::setenv("HOME", Dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    // Duration, output interval and largest step are in milliseconds: 2, 1 and 0.5 become 0.002,
    // 0.001 and 0.0005 in the name. The time step of 0.01 must leave no trace.
    TRunParameters CVODE{2, 1, 0.01, TIntegratorKind::CVODE};
    CVODE.MaximumStep = 0.5;
    // No output path is given, so the run chooses the folder and the name itself. The check waits
    // until the environment is restored, since a fatal failure returns at once and would leave
    // later tests with this test's home folder.
    const TSimulationRun::TResult Result = Simulation.Execute(File, CVODE);
    const std::string Named = Simulation.DataFilePath;
    if (Home)
        ::setenv("HOME", SavedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(Result, TSimulationRun::TResult::Completed);
    const std::string& Sep = LocaleDecimalSeparator();
    EXPECT_EQ(
        Named,
        (Dir / ("CVODE_0" + Sep + "002_0" + Sep + "001_0" + Sep + "0005_decay_s.xls")).string());
    EXPECT_TRUE(fs::exists(Named));
}

// Two forms of number are pinned. The free variable has a fixed width, with a space where a minus
// sign would go, fourteen decimals and a four-digit exponent. Other values take up to fifteen
// significant digits without trailing zeros, in plain form from 0.00001 to below 1E15 and with an
// exponent outside that.
TEST_F(Run, NumberTexts) {
    const struct {
        double Value;
        const char* Free;
        const char* General;
    } Cases[] = {
        {0, " 0.00000000000000E+0000", "0"},
        {0.25, " 2.50000000000000E-0001", "0,25"},
        {-1234.5, "-1.23450000000000E+0003", "-1234,5"},
        {1e-6, " 1.00000000000000E-0006", "1E-6"},
        {2.5e20, " 2.50000000000000E+0020", "2,5E20"},
        {0.00001, " 1.00000000000000E-0005", "0,00001"},
        {1.0 / 3, " 3.33333333333333E-0001", "0,333333333333333"},
        {123456789012345.0, " 1.23456789012345E+0014", "123456789012345"},
        {1e15, " 1.00000000000000E+0015", "1E15"},
        // Rounded to fifteen digits first: the rounding decides the form.
        {9.999999999999999e-05, " 1.00000000000000E-0004", "0,0001"},
        {99999.99999999999, " 1.00000000000000E+0005", "100000"},
        {999999999999999.5, " 1.00000000000000E+0015", "1E15"},
        {-5e-6, "-5.00000000000000E-0006", "-5E-6"},
        {5e-324, " 4.94065645841247E-0324", "4,94065645841247E-324"},
    };
    for (const auto& Case : Cases) {
        // The free variable's text uses a point whatever the locale, while the general form takes
        // its separator from the caller. A comma is passed here to make the difference visible.
        EXPECT_EQ(FreeVariableText(Case.Value), Case.Free);
        EXPECT_EQ(GeneralFloatText(Case.Value, ","), Case.General);
    }
    // Next to the largest double, fifteen digits would read back as infinity: the shortest
    // exact digits are written there, and read back as the value.
    const struct {
        // At fifteen digits the largest double becomes 1.79769313486232E308, which is above the
        // range of a double. The last row rounds down to ...231E308, still fits, and so keeps the
        // usual fifteen digits.
        double Value;
        const char* General;
    } Largest[] = {
        {1.7976931348623157e308, "1.7976931348623157E308"},
        {-1.7976931348623157e308, "-1.7976931348623157E308"},
        {1.797693134862315e308, "1.797693134862315E308"},
        {1.797693134862314e308, "1.79769313486231E308"},
    };
    for (const auto& Case : Largest) {
        const std::string Text = GeneralFloatText(Case.Value, ".");
        EXPECT_EQ(Text, Case.General);
        // strtod gives infinity for a text beyond the range of a double, so a finite result shows
        // that the digits written can be read back.
        EXPECT_TRUE(std::isfinite(std::strtod(Text.c_str(), nullptr))) << Text;
    }
    EXPECT_EQ(GeneralFloatText(INFINITY, "."), "INF");
    EXPECT_EQ(GeneralFloatText(-INFINITY, "."), "-INF");
    EXPECT_EQ(GeneralFloatText(NAN, "."), "NAN");
}

// Each model fails at another stage: one does not validate, and three validate but leave a value
// that the equations need undefined. All must be refused before a data file is created, with a
// message that names the variable where there is one.
TEST_F(Run, ModelsThatCannotRunWriteNothing) {
    const std::string Invalid =
        Model("invalid.txt", "def model m as def comp c as var x: furlong; enddef; enddef;");
    const std::string Uninitialised =
        Model("uninit.txt", "def model m as def comp c as var t: second; var V: volt; "
                            "ode(V, t) = 1{volt}/1{second}; enddef; enddef;");
    // Variables that validation only warns of, read by an equation: nothing gives them a value.
    const std::string NoRole = Model(
        "norole.txt", "def model m as def unit per_second from unit second {expo: -1}; enddef; "
                      "def comp c as var t: second; var a: per_second; "
                      "var y: dimensionless {init: 1}; ode(y, t) = a*(y*y); enddef; enddef;");
    const std::string NoRate = Model(
        "norate.txt", "def model m as def unit per_second from unit second {expo: -1}; enddef; "
                      "def comp c as var t: second; var a: dimensionless; "
                      "var x: per_second; var y: dimensionless {init: 1}; x = ode(a, t); "
                      "ode(y, t) = x; enddef; enddef;");
    const struct {
        std::string File;
        std::string Message;
    } Cases[] = {
        {Invalid, "is not a valid CellML file and therefore cannot be run"},
        {Uninitialised, "the variable 'V' of the component 'c' has no initial value that is a "
                        "number, so the model cannot be run"},
        {NoRole, "the variable 'a' of the component 'c' is neither initialised nor computed, so "
                 "the model cannot be run"},
        {NoRate, "the rate of the variable 'a' of the component 'c' is read, but no differential "
                 "equation computes it, "
                 "so the model cannot be run"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.File);
        TSimulationRun Simulation;
        const std::string Out = (Dir / "never.xls").string();
        EXPECT_EQ(Simulation.Execute(Case.File, {1, 1, 0.1, TIntegratorKind::ForwardEuler}, Out),
                  TSimulationRun::TResult::ModelRejected);
        EXPECT_FALSE(fs::exists(Out));
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(CommonModule().Msgs().empty());
        // The refusal is the last message. Warnings from validating the same file may stand before
        // it, and messages of earlier cases may too.
        const TMessage& Last = CommonModule().Msgs().back();
        EXPECT_EQ(Last.Text, Case.Message);
        EXPECT_EQ(Last.FileName, Case.File);
        // The refusal must also be the selected message; the index counts from 0, hence the minus
        // one.
        EXPECT_EQ(CommonModule().SelectedMsg(), static_cast<int>(CommonModule().Msgs().size()) - 1);
        EXPECT_EQ(Simulation.State, TSimulationState::ssStopped);
    }
}

// A data file that cannot be written ends the run with the system's reason, and an earlier file
// of that name stays as it was.
TEST_F(Run, AnUnwritableDataFileEndsTheRunWithItsReason) {
    const std::string File = Model("decay.txt", Decay);
    const std::string Kept = (Dir / "kept.xls").string();
    std::ofstream(Kept) << "an earlier run\r\n";
    // The first path lies in a folder that does not exist, and the run must not create it. The
    // second is itself a folder. Both fail on creation, so the text says created; the cases
    // further down fail later and say written.
    struct {
        std::string Path;
        std::string Text;
    } Cases[] = {
        {(Dir / "no" / "folder" / "out.xls").string(),
         "The data file '" + (Dir / "no" / "folder" / "out.xls").string() +
             "' cannot be created: No such file or directory."},
        {Dir.string(), "The data file '" + Dir.string() + "' cannot be created: Is a directory."},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Path);
        TSimulationRun Simulation;
        EXPECT_EQ(Simulation.Execute(File, {1, 0.5, 0.5, TIntegratorKind::ForwardEuler}, Case.Path),
                  TSimulationRun::TResult::DataFileFailed);
        EXPECT_EQ(Simulation.FailureText, Case.Text);
        EXPECT_EQ(Simulation.State, TSimulationState::ssStopped);
    }
    // A device that is full: written in place, and its reason given.
    if (fs::exists("/dev/full")) {
        TSimulationRun Simulation;
        EXPECT_EQ(
            Simulation.Execute(File, {1, 0.5, 0.5, TIntegratorKind::ForwardEuler}, "/dev/full"),
            TSimulationRun::TResult::DataFileFailed);
        EXPECT_EQ(Simulation.FailureText,
                  "The data file '/dev/full' cannot be written: No space left on device.");
    }
    // A disk that fills up during the run (a file-size limit stands in for it): the earlier file
    // is whole, and nothing is left beside it.
    struct rlimit Old {};
    // The limit holds for the whole process. It is saved here and must be put back before anything
    // else writes a large file.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
    struct rlimit Small = Old;
    // Only the soft limit is lowered. The hard one stays, so the old value can be restored without
    // privileges. 200 bytes hold the header and a few lines of the 201 points the run would write,
    // so the failure comes in the middle of the run.
    Small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    TSimulationRun Simulation;
    // At the limit the kernel also sends SIGXFSZ, whose default action ends the process; a write
    // reports EFBIG only where that signal is ignored or caught. The result is kept, and checked
    // once the limit is back.
    const TSimulationRun::TResult Result =
        Simulation.Execute(File, {100, 0.5, 0.5, TIntegratorKind::ForwardEuler}, Kept);
    ::setrlimit(RLIMIT_FSIZE, &Old);
    EXPECT_EQ(Result, TSimulationRun::TResult::DataFileFailed);
    EXPECT_EQ(Simulation.FailureText,
              "The data file '" + Kept + "' cannot be written: " + std::strerror(EFBIG) + ".");
    // The rows were written beside this file and would have replaced it only at the end of the
    // run, so the earlier content must be untouched.
    EXPECT_EQ(Lines(Kept), std::vector<std::string>{"an earlier run"});
    // The model file and kept.xls: the failed run has removed its temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
}

// Runs to the usual name on the desktop never replace one another: a taken name gets the first
// free number; a data file named by the user is replaced, but only once the run is over, and a
// second run to a data file being written is refused.
TEST_F(Run, NoRunReplacesAnotherRunsDataFile) {
    const std::string File = Model("decay.txt", Decay);
    const fs::path Desktop = Dir / "Desktop";
    // The folder has to exist before the runs. Where the home folder has no Desktop, the data file
    // goes into the home folder itself, as the scaling test shows.
    fs::create_directories(Desktop);
    const char* Home = std::getenv("HOME");
    const std::string OldHome = Home ? Home : "";
    ::setenv("HOME", Dir.c_str(), 1);
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is redirected as well, because the user-dirs.dirs file in it may name
    // another desktop folder, and the files would then land outside the test's own.
    const std::string OldConfig = Config ? Config : "";
    ::setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    std::vector<std::string> Paths;
    // Three runs with the same parameters ask for the same name, so they must get the plain one,
    // then _2, then _3.
    for (int I = 0; I < 3; ++I) {
        TSimulationRun Simulation;
        EXPECT_EQ(Simulation.Execute(File, {1, 0.5, 0.5, TIntegratorKind::ForwardEuler}),
                  TSimulationRun::TResult::Completed);
        Paths.push_back(Simulation.DataFilePath);
    }
    // A run stopped at once keeps its own, numbered file too.
    std::string Other;
    {
        TSimulationRun Simulation;
        // Called between output points. Setting the state here is how a caller stops a run, and it
        // takes effect before the next point is computed.
        Simulation.ProcessEvents = [&] { Simulation.State = TSimulationState::ssStopped; };
        EXPECT_EQ(Simulation.Execute(File, {1, 0.5, 0.5, TIntegratorKind::ForwardEuler}),
                  TSimulationRun::TResult::Stopped);
        Other = Simulation.DataFilePath;
    }
    ::setenv("HOME", OldHome.c_str(), 1);
    if (Config)
        ::setenv("XDG_CONFIG_HOME", OldConfig.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    const std::string Base = (Desktop / "ForwardEuler_1_0.5_0.5_decay").string();
    EXPECT_EQ(Paths, (std::vector<std::string>{Base + ".xls", Base + "_2.xls", Base + "_3.xls"}));
    EXPECT_EQ(Other, Base + "_4.xls");
    for (const std::string& Path : Paths)
        EXPECT_EQ(Lines(Path).size(), 4u) << Path;
    // The header, the start and the one point computed before the stop. A stopped run keeps the
    // rows it has.
    EXPECT_EQ(Lines(Other).size(), 3u);

    // While one run writes a named data file, a second one to it is refused and leaves it alone.
    const std::string Out = (Dir / "out.xls").string();
    std::ofstream(Out) << "before\r\n";
    // The second run is started from inside the first one's event callback. This puts it in the
    // middle of the first run without threads, so the outcome does not depend on timing.
    TSimulationRun First, Second;
    // Starts as Completed, which is not the result expected, so the check below fails if the
    // callback is never called.
    TSimulationRun::TResult SecondResult = TSimulationRun::TResult::Completed;
    bool Once = false;
    First.ProcessEvents = [&] {
        // The callback comes again after later output points; the second run is to be tried once
        // only.
        if (Once)
            return;
        Once = true;
        // The earlier file is still there, whole, while the run goes on.
        EXPECT_EQ(Lines(Out), std::vector<std::string>{"before"});
        SecondResult = Second.Execute(File, {1, 0.5, 0.5, TIntegratorKind::ForwardEuler}, Out);
    };
    EXPECT_EQ(First.Execute(File, {2, 0.5, 0.5, TIntegratorKind::ForwardEuler}, Out),
              TSimulationRun::TResult::Completed);
    EXPECT_EQ(SecondResult, TSimulationRun::TResult::DataFileFailed);
    EXPECT_EQ(Second.FailureText, "The data file '" + Out + "' is being written by another run.");
    // The header and the five points from 0 to 2 ms. These are the first run's rows; the refused
    // run would have had three points.
    EXPECT_EQ(Lines(Out).size(), 6u);
    // Through a symbolic link, the file it points to is replaced and the link stays.
    const std::string Link = (Dir / "link.xls").string();
    // The target is relative and is resolved from the link's own folder, so it names the data file
    // written above.
    fs::create_symlink("out.xls", Link);
    TSimulationRun ThroughLink;
    EXPECT_EQ(ThroughLink.Execute(File, {1, 0.5, 0.5, TIntegratorKind::ForwardEuler}, Link),
              TSimulationRun::TResult::Completed);
    EXPECT_TRUE(fs::is_symlink(Link));
    // Four lines from the 1 ms run take the place of the six before. The name out.xls therefore
    // holds the new rows, and the link was not turned into a file of its own.
    EXPECT_EQ(Lines(Out).size(), 4u);
}

// The data file keeps the columns chosen, the free variable first, in the columns' own order;
// a name that stands for no column or for several refuses the run and writes nothing.
TEST_F(Run, TheDataFileKeepsTheColumnsChosen) {
    const std::string File = Model("decay.txt", Decay);
    const std::string Out = (Dir / "out.xls").string();
    // Runs the model with one choice of columns and returns a single text to compare: the header
    // and the line at 0.5 ms, or the refusal. A file left behind by a refused run adds a note to
    // that text, which makes the comparison fail.
    const auto Header = [&](const std::string& Columns) {
        TRunParameters Parameters{1, 0.5, 0.5, TIntegratorKind::ForwardEuler};
        Parameters.Columns = Columns;
        TSimulationRun Simulation;
        TRunResults Results;
        // The results kept in memory must follow the same choice as the file, so their number of
        // columns is compared with the header's.
        Simulation.Results = &Results;
        CommonModule().ClearMsgs();
        // The cases share one output path. Without this, the file of an accepted case would look
        // like one written by the refused case after it.
        fs::remove(Out);
        if (Simulation.Execute(File, Parameters, Out) != TSimulationRun::TResult::Completed)
            return "refused: " + CommonModule().Msgs().back().Text +
                   (fs::exists(Out) ? " (file written)" : "");
        const std::vector<std::string> Data = Lines(Out);
        EXPECT_EQ(Data.size(), 4u);
        // Columns are parted by tabs, so there is one more column than there are tabs.
        EXPECT_EQ(Results.Columns().size(),
                  std::count(Data[0].begin(), Data[0].end(), '\t') + size_t(1));
        EXPECT_EQ(std::count(Data[1].begin(), Data[1].end(), '\t'),
                  std::count(Data[0].begin(), Data[0].end(), '\t'));
        return Data[0] + " | " + Data[2];
    };
    // A column can be named by its variable alone, by component and variable with a point, or as
    // in the header with an underscore. The order asked for does not matter: "rate,c.V" still
    // gives V before the rate. The free variable is kept whether it is named or not. The comma in
    // "V," leaves an empty name behind it, which is refused.
    const struct {
        const char* Columns;
        std::string Expected;
    } Cases[] = {
        {"", "t (ms)\tc_V (dimensionless)\tc_k (per_ms)\tc_rate (per_ms) |  "
             "5.00000000000000E-0001\t0.5\t1\t0.5"},
        {"all", "t (ms)\tc_V (dimensionless)\tc_k (per_ms)\tc_rate (per_ms) |  "
                "5.00000000000000E-0001\t0.5\t1\t0.5"},
        {"states", "t (ms)\tc_V (dimensionless) |  5.00000000000000E-0001\t0.5"},
        {"rate,c.V",
         "t (ms)\tc_V (dimensionless)\tc_rate (per_ms) |  5.00000000000000E-0001\t0.5\t0.5"},
        {"c_k, t", "t (ms)\tc_k (per_ms) |  5.00000000000000E-0001\t1"},
        {"W", "refused: the columns to keep: no column is named \"W\"; the columns are t, c_V, "
              "c_k, c_rate"},
        {"c.W", "refused: the columns to keep: no column is named \"c.W\"; the columns are t, c_V, "
                "c_k, c_rate"},
        {"V,", "refused: the columns to keep: no column name was given"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Columns);
        EXPECT_EQ(Header(Case.Columns), Case.Expected);
    }
}

// A run may set constants and state variables' initial values; a name that stands for no such
// variable (unknown, ambiguous, or computed by an equation) refuses the run, which writes nothing.
TEST_F(Run, SetsConstantsAndInitialValues) {
    const std::string File = Model("decay.txt", Decay);
    const std::string Out = (Dir / "out.xls").string();
    // With one step of 0.5 ms the expected V is V0 - 0.5*k*V0. For k = 2 it is 1 - 1 = 0, and so
    // is the rate. For V = 4 and k = 0.5 it is 4 - 1 = 3, with a rate of 0.5*3 = 1.5.
    const struct {
        std::vector<std::pair<std::string, double>> Settings;
        std::string Expected; // the second data line, or the refusal
    } Cases[] = {
        {{}, " 5.00000000000000E-0001\t0.5\t1\t0.5"},
        {{{"c.k", 2}}, " 5.00000000000000E-0001\t0\t2\t0"},
        {{{"V", 4}, {"c_k", 0.5}}, " 5.00000000000000E-0001\t3\t0.5\t1.5"},
        {{{"rate", 1}},
         "refused: the value to set: c_rate is computed by the model, not a constant or a "
         "state variable's initial value"},
        {{{"t", 1}},
         "refused: the value to set: t is the free variable, which the run itself sets"},
        {{{"W", 1}}, "refused: the value to set: no column is named \"W\""},
        {{{"k", NAN}}, "refused: the value to set: the value of k must be a finite number"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expected);
        // Removes the data file of the case before, so that its presence says something about this
        // run only.
        fs::remove(Out);
        CommonModule().ClearMsgs();
        TSimulationRun Simulation;
        Simulation.Settings = Case.Settings;
        if (Simulation.Execute(File, {1, 0.5, 0.5, TIntegratorKind::ForwardEuler}, Out) !=
            TSimulationRun::TResult::Completed) {
            EXPECT_EQ("refused: " + CommonModule().Msgs().back().Text, Case.Expected);
            EXPECT_FALSE(fs::exists(Out));
            continue;
        }
        const std::vector<std::string> Data = Lines(Out);
        ASSERT_EQ(Data.size(), 4u);
        EXPECT_EQ(Data[2], Case.Expected);
    }
}

// After each output point the data file on disk holds every line so far, each one whole: a
// program reading the file while the run goes on never finds half a line.
TEST_F(Run, EachOutputPointIsOnDiskAsWholeLines) {
    const std::string File = Model("decay.txt", Decay);
    const std::string Out = (Dir / "out.xls").string();
    // While the run goes on, the lines go to a temporary file beside the data file.
    const std::string Writing = (Dir / ".out.xls.zym-run").string();
    // Reads the raw bytes and not through Lines, since a half-written line has to be seen as it
    // is.
    const auto Read = [&](const std::string& Path) {
        std::ifstream Stream(Path, std::ios::binary);
        std::ostringstream Text;
        Text << Stream.rdbuf();
        return Text.str();
    };
    TSimulationRun Simulation;
    std::vector<std::string> Seen;
    // Copies the temporary file's content at each progress call, while the run still has it open.
    // Rows waiting in a buffer would be missing from the copy.
    Simulation.OnProgress = [&](double) { Seen.push_back(Read(Writing)); };
    ASSERT_EQ(Simulation.Execute(File, {2, 0.5, 0.5, TIntegratorKind::ForwardEuler}, Out),
              TSimulationRun::TResult::Completed);
    const std::string Final = Read(Out);
    // The temporary file became the data file at the end, so its own name must be gone.
    EXPECT_FALSE(fs::exists(Writing));
    // One call for each of the points at 0.5, 1, 1.5 and 2 ms, and none for the start.
    ASSERT_EQ(Seen.size(), 4u);
    for (size_t I = 0; I < Seen.size(); ++I) {
        SCOPED_TRACE(I);
        const std::string& Text = Seen[I];
        size_t Ends = 0;
        for (size_t At = Text.find("\r\n"); At != std::string::npos; At = Text.find("\r\n", At + 2))
            ++Ends;
        // The header, the start, and the points up to this one.
        EXPECT_EQ(Ends, I + 3);
        EXPECT_TRUE(Text.size() >= 2 && Text.compare(Text.size() - 2, 2, "\r\n") == 0) << Text;
        // Each copy must be a beginning of the finished file, which shows that lines once written
        // are not changed later.
        EXPECT_EQ(Final.compare(0, Text.size(), Text), 0) << Text;
    }
}

// Steers a run through its State from the event callback. The callback has to go on being called
// while the run is paused, or nothing could resume or stop it; the fifth event here depends on
// that.
TEST_F(Run, StopAndPauseActBetweenOutputPoints) {
    const std::string File = Model("decay.txt", Decay);
    const std::string Out = (Dir / "out.xls").string();
    TSimulationRun Simulation;
    int Events = 0;
    // The first two events follow the points at 1 and 2 ms. The second pauses the run, the third
    // and fourth find it paused, and the fifth stops it.
    Simulation.ProcessEvents = [&] {
        ++Events;
        if (Events == 2)
            Simulation.State = TSimulationState::ssPaused; // paused after the second point...
        else if (Events == 5)
            Simulation.State = TSimulationState::ssStopped; // ...and stopped while paused
    };
    EXPECT_EQ(Simulation.Execute(File, {10, 1, 0.5, TIntegratorKind::ForwardEuler}, Out),
              TSimulationRun::TResult::Stopped);
    // Header, t = 0, then the two points before the pause; nothing while paused.
    EXPECT_EQ(Lines(Out).size(), 4u);
    EXPECT_EQ(Simulation.State, TSimulationState::ssStopped);
}

// Checks the limits and messages through RunParametersProblem, then that a run with the same
// parameters is refused with the same text. The accepted rows at the limits are only checked and
// not run, as they would take far too long.
TEST_F(Run, RunsThatWouldNeverEndAreRefused) {
    const std::string File = Model("decay.txt", Decay);
    const std::string Out = (Dir / "refused.xls").string();
    const double Nan = std::nan("");
    const double Inf = INFINITY;
    const struct {
        TRunParameters Parameters;
        // Not compared for accepted rows, which leave it at its default; those check that the
        // caller's variable was not touched.
        TRunParameter Field; // the field to change, when refused
        std::string Message; // empty: accepted
    } Cases[] = {
        // Output points: at most 10^8, every integrator.
        {{1e8, 1, 1, TIntegratorKind::ForwardEuler}, {}, ""},
        {{1e8 + 0.5, 1, 1, TIntegratorKind::ForwardEuler},
         TRunParameter::Output,
         "the run would write 100000001 output points (a duration of 100000000.5 ms with an output "
         "every 1 ms); "
         "at most 100000000 are allowed"},
        {{1e8 + 0.5, 1, 1, TIntegratorKind::CVODE},
         TRunParameter::Output,
         "the run would write 100000001 output points (a duration of 100000000.5 ms with an output "
         "every 1 ms); "
         "at most 100000000 are allowed"},
        {{1000, 1e-300, 0.01, TIntegratorKind::ForwardEuler},
         TRunParameter::Output,
         "the run would write 1e303 output points (a duration of 1000 ms with an output every "
         "1e-300 ms); "
         "at most 100000000 are allowed"},
        {{1e300, 1, 0.01, TIntegratorKind::RungeKutta2},
         TRunParameter::Output,
         "the run would write 1e300 output points (a duration of 1e300 ms with an output every 1 "
         "ms); "
         "at most 100000000 are allowed"},
        // Integration steps: at most 10^10 for the fixed-step integrators.
        {{1e10, 1000, 1, TIntegratorKind::ForwardEuler}, {}, ""},
        {{1e10 + 0.5, 1000, 1, TIntegratorKind::ForwardEuler},
         TRunParameter::TimeStep,
         "the run would take 10000000001 integration steps (a duration of 10000000000.5 ms with a "
         "time step of "
         "1 ms); at most 10000000000 are allowed"},
        {{1e10 + 0.5, 1000, 1, TIntegratorKind::RungeKutta4},
         TRunParameter::TimeStep,
         "the run would take 10000000001 integration steps (a duration of 10000000000.5 ms with a "
         "time step of "
         "1 ms); at most 10000000000 are allowed"},
        {{1000, 1, 1e-300, TIntegratorKind::RungeKutta2},
         TRunParameter::TimeStep,
         "the run would take 1e303 integration steps (a duration of 1000 ms with a time step of "
         "1e-300 ms); "
         "at most 10000000000 are allowed"},
        // CVODE's largest step, when it has one, bounds its steps per interval; its time step is
        // not used, nor checked.
        {{1e10, 1000, 1, TIntegratorKind::CVODE, 1e-7, 1e-9, 1}, {}, ""},
        {{1000, 1, 0.01, TIntegratorKind::CVODE, 1e-7, 1e-9, 1e-300},
         TRunParameter::MaximumStep,
         "the run would take 1e303 integration steps (a duration of 1000 ms with a largest step of "
         "1e-300 ms); "
         "at most 10000000000 are allowed"},
        {{1000, 1, 1e-300, TIntegratorKind::CVODE}, {}, ""},
        {{1000, 1, 0, TIntegratorKind::CVODE, 1e-7, 1e-9, 0}, {}, ""},
        {{1000, 1, 0.01, TIntegratorKind::CVODE, 1e-7, 1e-9, -0.5},
         TRunParameter::MaximumStep,
         "the largest step must be 0 (no limit) or a positive number, not -0.5"},
        {{1000, 1, 0.01, TIntegratorKind::CVODE, 1e-7, 1e-9, Inf},
         TRunParameter::MaximumStep,
         "the largest step must be 0 (no limit) or a positive number, not INF"},
        // Checked after the tolerances; not at all for the fixed-step integrators.
        {{1000, 1, 0.01, TIntegratorKind::CVODE, 1e-7, 0, -1},
         TRunParameter::AbsoluteTolerance,
         "the absolute tolerance must be a strictly positive number, not 0"},
        {{1000, 1, 0.01, TIntegratorKind::ForwardEuler, 1e-7, 1e-9, -1}, {}, ""},
        // Values that are no strictly positive finite number.
        {{Nan, 1, 0.01, TIntegratorKind::ForwardEuler},
         TRunParameter::Duration,
         "the duration must be a strictly positive number, not NAN"},
        {{Inf, 1, 0.01, TIntegratorKind::CVODE},
         TRunParameter::Duration,
         "the duration must be a strictly positive number, not INF"},
        {{1000, Inf, 0.01, TIntegratorKind::ForwardEuler},
         TRunParameter::Output,
         "the output interval must be a strictly positive number, not INF"},
        {{1000, 0, 0.01, TIntegratorKind::ForwardEuler},
         TRunParameter::Output,
         "the output interval must be a strictly positive number, not 0"},
        {{1000, 1, -0.01, TIntegratorKind::ForwardEuler},
         TRunParameter::TimeStep,
         "the time step must be a strictly positive number, not -0.01"},
        {{1000, 1, 0, TIntegratorKind::RungeKutta4},
         TRunParameter::TimeStep,
         "the time step must be a strictly positive number, not 0"},
        {{1000, 1, 0.01, TIntegratorKind::CVODE, 0, 1e-9},
         TRunParameter::RelativeTolerance,
         "the relative tolerance must be a strictly positive number, not 0"},
        {{1000, 1, 0.01, TIntegratorKind::CVODE, 1e-7, Nan},
         TRunParameter::AbsoluteTolerance,
         "the absolute tolerance must be a strictly positive number, not NAN"},
    };
    for (const auto& Case : Cases) {
        // In the rows, an extra half millisecond needs one more, shorter interval or step, so 1e8
        // + 0.5 counts as 100000001 and passes the limit by one. The counts reach 1e303, beyond
        // the range of an integer, so they have to be worked out and compared as doubles.
        const TRunParameters& P = Case.Parameters;
        SCOPED_TRACE(::testing::Message() << P.Duration << " " << P.Output << " " << P.TimeStep
                                          << " " << IntegratorName(P.Integrator));
        // The field is set only for a refused run.
        const TRunParameter Before = Case.Field == TRunParameter::Duration
                                         ? TRunParameter::AbsoluteTolerance
                                         : TRunParameter::Duration;
        // Starts with a value that differs from the field expected, so a refusal that forgets to
        // set it cannot pass by luck.
        TRunParameter Field = Before;
        EXPECT_EQ(RunParametersProblem(P, &Field), Case.Message);
        EXPECT_EQ(Field, Case.Message.empty() ? Before : Case.Field);
        // The pointer to the field is optional; without it the message must be the same.
        EXPECT_EQ(RunParametersProblem(P), Case.Message);
        if (Case.Message.empty())
            continue; // an accepted run of that size is not run here
        // A refused run: the message on the model file, no data file.
        TSimulationRun Simulation;
        bool Started = false;
        // Shows that the refusal comes before the computation begins and not after a first stretch
        // of it.
        Simulation.OnComputationStarted = [&] { Started = true; };
        EXPECT_EQ(Simulation.Execute(File, P, Out), TSimulationRun::TResult::ParametersRefused);
        EXPECT_FALSE(fs::exists(Out));
        EXPECT_FALSE(Started);
        EXPECT_EQ(Simulation.State, TSimulationState::ssStopped);
        ASSERT_FALSE(CommonModule().Msgs().empty());
        const TMessage& Last = CommonModule().Msgs().back();
        EXPECT_EQ(Last.Kind, TMsgKind::Error);
        EXPECT_EQ(Last.FileName, File);
        EXPECT_EQ(Last.Text, Case.Message);
    }
}

// The caller's confirmation may change the parameters, so the limits must be checked on what it
// leaves and not on what was given. The two rows are mirror images: a hopeless interval corrected
// there must run, and a good one spoilt there must be refused.
TEST_F(Run, TheConfirmedParametersAreTheOnesChecked) {
    const std::string File = Model("decay.txt", Decay);
    const std::string Out = (Dir / "confirmed.xls").string();
    const struct {
        TRunParameters Given;
        double ConfirmedOutput;
        TSimulationRun::TResult Result;
    } Cases[] = {
        {{1, 1e-300, 0.5, TIntegratorKind::ForwardEuler}, 0.5, TSimulationRun::TResult::Completed},
        {{1, 0.5, 0.5, TIntegratorKind::ForwardEuler},
         1e-300,
         TSimulationRun::TResult::ParametersRefused},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.ConfirmedOutput);
        // The first case writes the file, and the second must be seen not to.
        fs::remove(Out);
        TSimulationRun Simulation;
        // Receives the parameters by reference and changes them in place; returning true lets the
        // run go on.
        Simulation.ConfirmParameters = [&](TRunParameters& Asked) {
            Asked.Output = Case.ConfirmedOutput;
            return true;
        };
        EXPECT_EQ(Simulation.Execute(File, Case.Given, Out), Case.Result);
        EXPECT_EQ(fs::exists(Out), Case.Result == TSimulationRun::TResult::Completed);
    }
}

// The scale is 0.001 divided by the size of the model's time unit in seconds: 0.001/1e-6 = 1000
// for microseconds and 0.001/1000 = 1e-6 for kiloseconds. Multiplying milliseconds by it gives
// model time. The extreme prefixes must end at 0 or infinity, as the quotient itself would.
TEST(TimeScale, ModelTimeUnitsPerMillisecond) {
    const struct {
        const char* Units;
        double Scale;
    } Cases[] = {
        {"", 0.001}, // the free variable in seconds
        {"unit second {pref: milli};", 1},
        {"unit second {pref: micro};", 1000},
        {"unit second {pref: -3};", 1}, // an integer prefix is a power of ten
        {"unit second {pref: kilo};", 0.000001},
        // Powers beyond an int or a double: no overflow, and the scale a double rounds them to.
        {"unit second {pref: 2147483647};", 0},
        {"unit second {pref: 99999999999};", 0},
        {"unit second {pref: -2147483648};", INFINITY},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Units);
        // Builds the smallest model with a free variable in the unit of the row. An empty row
        // defines no unit and uses second directly.
        const std::string Text =
            std::string("def model m as ") +
            (*Case.Units ? std::string("def unit u from ") + Case.Units + " enddef; " : "") +
            "def comp c as var t: " + (*Case.Units ? "u" : "second") +
            "; var x: dimensionless {init: 0}; ode(x, t) = 1{dimensionless}/1{second}; enddef; "
            "enddef;";
        TCellMLModel Model("m.txt");
        TCellMLASCIIToCellMLAPIEngine Parser("m.txt", Text, &Model);
        Parser.Execute();
        // Fatal, as are the validity checks, because a scale taken from a model that was not read
        // would say nothing.
        ASSERT_FALSE(Parser.ErrorFound);
        ASSERT_TRUE(Model.IsValid());
        EXPECT_DOUBLE_EQ(TimeScale(Model), Case.Scale);
    }
}

} // namespace

// The window and zym-cli make a run's parameters from the options by one function: every
// option reaches the run, the tier included.
TEST(RunParameters, AreMadeFromEveryOption) {
    // The duration, output interval, time step, integrator and tier set here differ from the
    // defaults checked at the end, so an option that is not passed on shows up as its default. The
    // comparisons are exact, since the values are to be carried over and not computed.
    TComputationOptions Options;
    Options.General.SetDuration(250);
    Options.General.SetOutput(0.5);
    Options.Reaction.SetTimeStep(0.002);
    Options.Reaction.Integrator = TIntegratorKind::CVODE;
    Options.Reaction.SetRelativeTolerance(1e-6);
    Options.Reaction.SetAbsoluteTolerance(1e-8);
    Options.Reaction.SetMaximumStep(0.1);
    Options.Reaction.Tier = TTier::Optimised;
    const TRunParameters P = RunParametersFrom(Options);
    EXPECT_EQ(P.Duration, 250);
    EXPECT_EQ(P.Output, 0.5);
    EXPECT_EQ(P.TimeStep, 0.002);
    EXPECT_EQ(P.Integrator, TIntegratorKind::CVODE);
    EXPECT_EQ(P.RelativeTolerance, 1e-6);
    EXPECT_EQ(P.AbsoluteTolerance, 1e-8);
    EXPECT_EQ(P.MaximumStep, 0.1);
    EXPECT_EQ(P.Tier, TTier::Optimised);
    // Empty means that all the columns are kept, as the column test above shows.
    EXPECT_EQ(P.Columns, "");
    // The defaults are the computation options' own.
    const TRunParameters Default = RunParametersFrom(TComputationOptions());
    EXPECT_EQ(Default.Duration, 1000);
    EXPECT_EQ(Default.Output, 1);
    EXPECT_EQ(Default.TimeStep, 0.01);
    EXPECT_EQ(Default.Integrator, TIntegratorKind::ForwardEuler);
    EXPECT_EQ(Default.Tier, TTier::Auto);
}
