// The adaptive integrator (CVODE's BDF method) on its own, on the published models and in a run.

#include "CVODEIntegrator.h"
#include "CommonModule.h"
#include "SharedModels.h"
#include "SimulationRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The integrator on small problems of our own

// dy/dt = y; Computed[0] = t, so that the last call's time shows; every call counted.
std::vector<double> CallTimes;
void Growth(double T, double* Y, double* DY, double*, double* Computed) {
    CallTimes.push_back(T);
    DY[0] = Y[0];
    Computed[0] = T;
}
// dy/dt = c·y, the rate constant among the constants.
void Scaled(double, double* Y, double* DY, double* Csts, double*) { DY[0] = Csts[0] * Y[0]; }
// Stiff: y follows cos t with a time constant of 1e-4; y(0) = 0.
void Stiff(double T, double* Y, double* DY, double*, double*) {
    DY[0] = -1e4 * (Y[0] - std::cos(T));
}
// dy/dt = y², y(0) = 1: y = 1/(1 - t), infinite at t = 1.
void BlowUp(double, double* Y, double* DY, double*, double*) { DY[0] = Y[0] * Y[0]; }
// Rates that are not numbers from the start.
void NotANumber(double, double* Y, double* DY, double*, double*) { DY[0] = std::sqrt(Y[0]); }

TEST(CVODEIntegrator, LandsOnEveryOutputPointWithTheStateThere) {
    TODECVODEIntegrator Integrator(0.01, 1e-10, 1e-12);
    TSimulationArrays A{{1}, {0}, {}, {0}};
    double T = 0;
    for (int Point = 1; Point <= 10; ++Point) {
        const double TEnd = 0.1 * Point;
        Integrator.Execute(&Growth, T, TEnd, A);
        ASSERT_EQ(Integrator.FailureText, "");
        EXPECT_EQ(T, TEnd);
        EXPECT_NEAR(A.Y[0], std::exp(TEnd), 1e-8 * std::exp(TEnd));
        // The rates and computed variables are those of the state at the output point.
        EXPECT_EQ(CallTimes.back(), TEnd);
        EXPECT_EQ(A.dY[0], A.Y[0]);
        EXPECT_EQ(A.Computed[0], TEnd);
    }
    // One start for the whole stretch: CVODE went on from one output point to the next.
    EXPECT_EQ(Integrator.Initialisations(), 1);
}

TEST(CVODEIntegrator, AnIntervalWithinRoundingOfItsStartIsNoFailure) {
    // Ten outputs of 0.1 end at 0.9999999999999999; a run then asks for the last 1e-16, on a
    // CVODE that goes on or one that has just started.
    const struct {
        double Start;
        bool GoingOn;
    } Cases[] = {{0.9999999999999999, true}, {0.9999999999999999, false}, {1, false}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.GoingOn ? "going on" : "starting");
        TODECVODEIntegrator Integrator(0.01, 1e-10, 1e-12);
        TSimulationArrays A{{1}, {0}, {}, {0}};
        double T = Case.GoingOn ? 0 : Case.Start;
        if (Case.GoingOn)
            Integrator.Execute(&Growth, T, Case.Start, A);
        const double Y0 = A.Y[0];
        const double TEnd = std::nextafter(Case.Start, 2.0);
        Integrator.Execute(&Growth, T, TEnd, A);
        EXPECT_EQ(Integrator.FailureText, "");
        EXPECT_EQ(T, TEnd);
        EXPECT_EQ(A.Computed[0], TEnd);
        Integrator.Execute(&Growth, T, 2, A);
        EXPECT_EQ(Integrator.FailureText, "");
        EXPECT_NEAR(A.Y[0], Y0 * std::exp(2 - Case.Start), 1e-7);
    }
}

TEST(CVODEIntegrator, TheTimeStepIsTheLargestStep) {
    const struct {
        double TimeStep;
        double LargestGap;
    } Cases[] = {{0.01, 0.01}, {0.05, 0.05}, {0, 1}}; // 0: no limit but the output point
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.TimeStep);
        TODECVODEIntegrator Integrator(Case.TimeStep, 1e-3, 1e-3);
        TSimulationArrays A{{1}, {0}, {}, {0}};
        double T = 0;
        CallTimes.clear();
        Integrator.Execute(&Growth, T, 1, A);
        ASSERT_EQ(Integrator.FailureText, "");
        std::vector<double> Times = CallTimes;
        std::sort(Times.begin(), Times.end());
        double Gap = 0;
        for (size_t I = 1; I < Times.size(); ++I)
            Gap = std::max(Gap, Times[I] - Times[I - 1]);
        EXPECT_LE(Gap, Case.LargestGap * (1 + 1e-9));
        // Loose tolerances and no limit: a handful of steps, not one per hundredth.
        if (Case.TimeStep == 0) {
            EXPECT_LT(Times.size(), 60u);
        }
    }
}

TEST(CVODEIntegrator, StartsAgainOnlyWhenTheCallerChangedSomething) {
    const struct {
        const char* What;
        std::function<void(TODECVODEIntegrator&, double&, TSimulationArrays&,
                           TCellMLModelRuntime::TComputeProc&)>
            Change;
        int Initialisations;
        double Stretch = 1;
    } Cases[] = {
        {"nothing", [](auto&, double&, auto&, auto&) {}, 1},
        {"the state", [](auto&, double&, TSimulationArrays& A, auto&) { A.Y[0] *= 2; }, 2},
        {"a constant", [](auto&, double&, TSimulationArrays& A, auto&) { A.Csts[0] = 0.5; }, 2},
        {"the time", [](auto&, double& T, auto&, auto&) { T = 3; }, 2},
        {"a tolerance",
         [](TODECVODEIntegrator& I, double&, auto&, auto&) { I.RelativeTolerance = 1e-6; }, 2},
        {"the procedure",
         [](auto&, double&, auto&, TCellMLModelRuntime::TComputeProc& C) { C = &Stiff; }, 2},
        {"the direction", [](auto&, double&, auto&, auto&) {}, 2, -1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TODECVODEIntegrator Integrator(0.01, 1e-8, 1e-10);
        TSimulationArrays A{{1}, {0}, {-1}, {}};
        TCellMLModelRuntime::TComputeProc Compute = &Scaled;
        double T = 0;
        Integrator.Execute(Compute, T, 1, A);
        Integrator.Execute(Compute, T, 2, A);
        // An interval of length 0 touches nothing but the rates.
        Integrator.Execute(Compute, T, 2, A);
        ASSERT_EQ(Integrator.Initialisations(), 1);
        Case.Change(Integrator, T, A, Compute);
        const double Start = T;
        const double Y0 = A.Y[0];
        Integrator.Execute(Compute, T, Start + Case.Stretch, A);
        ASSERT_EQ(Integrator.FailureText, "");
        EXPECT_EQ(T, Start + Case.Stretch);
        EXPECT_EQ(Integrator.Initialisations(), Case.Initialisations);
        // Whatever changed, the state is that of the changed problem.
        if (Compute == &Scaled)
            EXPECT_NEAR(A.Y[0], Y0 * std::exp(A.Csts[0] * Case.Stretch), 1e-4 * std::fabs(Y0));
        else
            EXPECT_NEAR(A.Y[0], std::cos(T), 1e-3);
    }
}

TEST(CVODEIntegrator, FollowsAStiffProblemWithLongSteps) {
    // Explicit methods need steps below 2e-4 here; BDF takes steps of up to 0.1.
    TODECVODEIntegrator Integrator(0.1, 1e-7, 1e-9);
    TSimulationArrays A{{0}, {0}, {}, {}};
    double T = 0;
    for (int Point = 1; Point <= 50; ++Point) {
        Integrator.Execute(&Stiff, T, 0.1 * Point, A);
        ASSERT_EQ(Integrator.FailureText, "");
        // Past the initial layer y = cos t + 1e-4 sin t, to first order.
        if (T > 0.01) {
            EXPECT_NEAR(A.Y[0], std::cos(T) + 1e-4 * std::sin(T), 1e-6) << "t = " << T;
        }
    }
}

TEST(CVODEIntegrator, FailuresSayWhyAndWhereTheyStopped) {
    const struct {
        TCellMLModelRuntime::TComputeProc Compute;
        double Y0;
        double EarliestStop;
        double LatestStop;
        const char* Reason;
    } Cases[] = {
        {&NotANumber, -1, 0, 0,
         "the rates are not finite at the start (CVODE's CV_FIRST_RHSFUNC_ERR)"},
        {&BlowUp, 1, 0.99, 1, "(CVODE's CV_"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Reason);
        TODECVODEIntegrator Integrator(0.01, 1e-7, 1e-9);
        TSimulationArrays A{{Case.Y0}, {0}, {}, {0}};
        double T = 0;
        Integrator.Execute(Case.Compute, T, 2, A);
        EXPECT_NE(Integrator.FailureText.find(Case.Reason), std::string::npos)
            << Integrator.FailureText;
        EXPECT_GE(T, Case.EarliestStop);
        EXPECT_LE(T, Case.LatestStop);

        // A new start from a good state goes through.
        A.Y[0] = 0.25;
        T = 0;
        Integrator.Execute(&Growth, T, 0.5, A);
        EXPECT_EQ(Integrator.FailureText, "");
        EXPECT_EQ(T, 0.5);
        EXPECT_NEAR(A.Y[0], 0.25 * std::exp(0.5), 1e-6);
    }
}

TEST(CVODEIntegrator, WithoutStateVariablesOnlyTheComputedVariablesChange) {
    auto* Clock =
        +[](double T, double*, double*, double*, double* Computed) { Computed[0] = 2 * T; };
    TODECVODEIntegrator Integrator(0.01, 1e-7, 1e-9);
    TSimulationArrays A{{}, {}, {}, {0}};
    double T = 0;
    Integrator.Execute(Clock, T, 1.5, A);
    EXPECT_EQ(Integrator.FailureText, "");
    EXPECT_EQ(T, 1.5);
    EXPECT_EQ(A.Computed[0], 3);
}

TEST(CVODEIntegrator, IsNumberThreeWithItsOptions) {
    EXPECT_EQ(ODEIntegratorNames().size(), 4u);
    EXPECT_EQ(ODEIntegratorNames()[3], "CVODE (adaptive BDF)");
    EXPECT_EQ(IntegratorNumber(TIntegratorKind::CVODE), 3);
    const std::unique_ptr<TODEIntegrator> Created =
        CreateODEIntegrator(TIntegratorKind::CVODE, 0.02, 1e-5, 1e-6);
    const auto* CVODE = dynamic_cast<const TODECVODEIntegrator*>(Created.get());
    ASSERT_NE(CVODE, nullptr);
    EXPECT_EQ(CVODE->TimeStep, 0.02);
    EXPECT_EQ(CVODE->RelativeTolerance, 1e-5);
    EXPECT_EQ(CVODE->AbsoluteTolerance, 1e-6);
    const std::unique_ptr<TODEIntegrator> WithDefaults =
        CreateODEIntegrator(TIntegratorKind::CVODE, 0.01);
    const auto* Defaults = dynamic_cast<const TODECVODEIntegrator*>(WithDefaults.get());
    ASSERT_NE(Defaults, nullptr);
    EXPECT_EQ(Defaults->RelativeTolerance, 1e-7);
    EXPECT_EQ(Defaults->AbsoluteTolerance, 1e-9);
    // Beyond the list: forward Euler, as before.
    EXPECT_NE(dynamic_cast<const TODEForwardEulerIntegrator*>(
                  CreateODEIntegrator(static_cast<TIntegratorKind>(4), 0.01).get()),
              nullptr);
}

TEST(CVODEIntegrator, TheLargestStepIsAComputationOptionOfItsOwn) {
    TComputationReactionOptions Options;
    EXPECT_EQ(Options.MaximumStep(), 0); // no limit
    const TRunParameters Parameters;
    EXPECT_EQ(Parameters.MaximumStep, 0);
    // 0 and positive values are taken, nothing else.
    const struct {
        double Value;
        double Kept;
    } Cases[] = {{0.5, 0.5}, {-1, 0.5},  {NAN, 0.5},  {INFINITY, 0.5},
                 {0, 0},     {-0.01, 0}, {2e-3, 2e-3}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        Options.SetMaximumStep(Case.Value);
        EXPECT_EQ(Options.MaximumStep(), Case.Kept);
    }
    // The time step is the fixed-step methods' step; CVODE is handed its largest step.
    const struct {
        TIntegratorKind Integrator;
        double Step;
    } Steps[] = {{TIntegratorKind::ForwardEuler, 0.01},
                 {TIntegratorKind::RungeKutta2, 0.01},
                 {TIntegratorKind::RungeKutta4, 0.01},
                 {TIntegratorKind::CVODE, 0.25}};
    for (const auto& Case : Steps) {
        SCOPED_TRACE(IntegratorName(Case.Integrator));
        TRunParameters Run;
        Run.Integrator = Case.Integrator;
        Run.MaximumStep = 0.25;
        EXPECT_EQ(Run.Adaptive(), Case.Integrator == TIntegratorKind::CVODE);
        EXPECT_EQ(Run.IntegratorStep(), Case.Step);
    }
}

TEST(CVODEIntegrator, TolerancesAreComputationOptions) {
    TComputationReactionOptions Options;
    EXPECT_EQ(Options.RelativeTolerance(), 1e-7);
    EXPECT_EQ(Options.AbsoluteTolerance(), 1e-9);
    const TRunParameters Parameters;
    EXPECT_EQ(Parameters.RelativeTolerance, 1e-7);
    EXPECT_EQ(Parameters.AbsoluteTolerance, 1e-9);
    // Only strictly positive values are taken.
    const struct {
        double Value;
        double Kept;
    } Cases[] = {{1e-4, 1e-4}, {0, 1e-4}, {-1, 1e-4}, {NAN, 1e-4}, {3e-12, 3e-12}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        Options.SetRelativeTolerance(Case.Value);
        Options.SetAbsoluteTolerance(Case.Value);
        EXPECT_EQ(Options.RelativeTolerance(), Case.Kept);
        EXPECT_EQ(Options.AbsoluteTolerance(), Case.Kept);
    }
}

// ---------------------------------------------------------------------------------------------
// Published models

using SharedModels::TestName;

// A temporary folder of the test's own, apart from other builds running the same tests.
class TTemporaryFolder {
  public:
    TTemporaryFolder() {
        const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string Name = "zym-cvode-" + std::to_string(::getpid()) + "-" +
                           Info->test_suite_name() + "-" + Info->name();
        std::replace(Name.begin(), Name.end(), '/', '-');
        Path = fs::temp_directory_path() / Name;
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TTemporaryFolder() { fs::remove_all(Path); }
    fs::path Path;
};

// The data file's lines, without their CR LF, split at the tabs.
std::vector<std::vector<std::string>> DataLines(const fs::path& File) {
    std::ifstream Stream(File, std::ios::binary);
    std::vector<std::vector<std::string>> Result;
    for (std::string Line; std::getline(Stream, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        std::vector<std::string> Fields;
        std::istringstream Split(Line);
        for (std::string Field; std::getline(Split, Field, '\t');)
            Fields.push_back(Field);
        Result.push_back(Fields);
    }
    return Result;
}

// The data file writes a value that is not finite as NAN, INF or -INF.
bool FiniteText(const std::string& Text) {
    return Text != "NAN" && Text != "INF" && Text != "-INF";
}

class CVODEPublishedRuns : public ::testing::TestWithParam<fs::path> {
  protected:
    void SetUp() override {
        ZYM_SKIP_WITHOUT_SHARED_MODELS();
        SetZymControlWord();
        CommonModule().ClearMsgs();
    }
};

TEST_P(CVODEPublishedRuns, RunAThousandMillisecondsAndStayFinite) {
    TTemporaryFolder Folder;
    const fs::path Out = Folder.Path / "out.xls";
    TSimulationRun Run;
    TRunParameters Parameters;
    Parameters.Integrator = TIntegratorKind::CVODE;
    ASSERT_EQ(Run.Execute(GetParam().string(), Parameters, Out.string()),
              TSimulationRun::TResult::Completed)
        << (CommonModule().Msgs().empty() ? "" : CommonModule().Msgs().back().Line);
    const auto Lines = DataLines(Out);
    ASSERT_EQ(Lines.size(), 1002u);
    for (size_t Line = 1; Line < Lines.size(); ++Line) {
        ASSERT_EQ(Lines[Line].size(), Lines[0].size()) << "line " << Line;
        for (size_t Column = 0; Column < Lines[Line].size(); ++Column)
            ASSERT_TRUE(FiniteText(Lines[Line][Column])) << Lines[0][Column] << " on line " << Line;
    }
}

// The state variables at every output point, integrated in-process.
std::vector<std::vector<double>> Trajectory(const TCellMLModelRuntime& Runtime,
                                            TODEIntegrator& Integrator, double Duration,
                                            double Output) {
    TSimulationArrays A = InitialArrays(Runtime);
    std::vector<std::vector<double>> Points{A.Y};
    double T = 0;
    for (int Point = 1; Point * Output <= Duration * (1 + 1e-12); ++Point) {
        Integrator.Execute(Runtime.ComputeProc, T, Point * Output, A);
        if (!Integrator.FailureText.empty())
            break;
        Points.push_back(A.Y);
    }
    return Points;
}

// The largest difference between the two trajectories over every point and state variable,
// each relative to what Range makes of the variable's lowest and highest values and largest
// magnitude over the reference.
double WorstDifference(const std::vector<std::vector<double>>& Reference,
                       const std::vector<std::vector<double>>& Other, size_t& Variable,
                       const std::function<double(double, double, double)>& Range) {
    double Worst = 0;
    for (size_t I = 0; I < Reference[0].size(); ++I) {
        double Low = Reference[0][I], High = Low, Size = 0;
        for (const auto& Point : Reference) {
            Low = std::min(Low, Point[I]);
            High = std::max(High, Point[I]);
            Size = std::max(Size, std::fabs(Point[I]));
        }
        const double Scale = Range(Low, High, Size);
        for (size_t P = 0; P < Reference.size(); ++P) {
            const double Difference = std::fabs(Reference[P][I] - Other[P][I]) / Scale;
            if (!(Difference <= Worst)) {
                Worst = Difference;
                Variable = I;
            }
        }
    }
    return Worst;
}

// The range (1 for a variable that does not move), or the default absolute tolerance for one
// that moves less: CVODE does not control differences below it (jafri_rice_winslow_model_1998's
// O_Ca stays within 1e-20 of 0).
double RangeAboveTheTolerance(double Low, double High, double) {
    return High > Low ? std::max(High - Low, DefaultAbsoluteTolerance) : 1;
}

// The range, or, for a variable that hardly moves, a millionth of its size.
double RangeOrSize(double Low, double High, double Size) {
    return std::max({High - Low, 1e-6 * Size, 1e-300});
}

// What a model needs beyond the defaults to agree with a tight run, and why: a largest step (ms)
// for both runs, or a bound of its own, above 1e-3 of the range.
struct TAgreementNeed {
    double LargestStep = 0;
    double Bound = 1e-3;
};
TAgreementNeed AgreementNeed(const fs::path& Model) {
    const struct {
        const char* Model;
        TAgreementNeed Need;
    } Needs[] = {
        // A stimulus of 0.5 ms every 71.43 ms: it starts between output points and is shorter
        // than the output interval, so that CVODE's own steps may go over it.
        {"bondarenko_szigeti_bett_kim_rasmusson_2004_apical", {0.5, 1e-3}},
        // The upstroke at 107 ms, sampled while h falls: its timing moves by microseconds with the
        // tolerances (2.8e-3 of the range of h; 7e-6 with a largest step of 0.01 ms).
        {"pandit_clark_giles_demir_2001_epicardial_cell", {0, 5e-3}},
        // Likewise the fast sodium m gate in an upstroke (1.4e-3 of its range).
        {"stewart_zhang_model_2008_ss", {0, 3e-3}},
    };
    for (const auto& Need : Needs)
        if (Model.stem() == Need.Model)
            return Need.Need;
    return {};
}

// CVODE's own steps, without a largest step (the default), against a run at tight tolerances:
// stopping at every output point is enough for these models' stimuli, but for those that start
// between output points.
TEST_P(CVODEPublishedRuns, WithoutALargestStepAgreeWithATightRun) {
    TCellMLModelRuntime Runtime;
    double Scale = 1;
    ASSERT_TRUE(CellMLFileToMC(GetParam().string(), Runtime, Scale));
    const TComputationReactionOptions Defaults;
    ASSERT_EQ(Defaults.MaximumStep(), 0);
    const TAgreementNeed Need = AgreementNeed(GetParam());
    const double LargestStep = Need.LargestStep * Scale;
    TODECVODEIntegrator Default(LargestStep, Defaults.RelativeTolerance(),
                                Defaults.AbsoluteTolerance());
    TODECVODEIntegrator Tight(LargestStep, 1e-10, 1e-10);
    const auto FromDefault = Trajectory(Runtime, Default, 1000 * Scale, Scale);
    const auto FromTight = Trajectory(Runtime, Tight, 1000 * Scale, Scale);
    ASSERT_EQ(Default.FailureText, "");
    ASSERT_EQ(Tight.FailureText, "");
    ASSERT_EQ(FromDefault.size(), 1001u);
    ASSERT_EQ(FromTight.size(), 1001u);
    if (Runtime.StateVariables.empty())
        return;
    size_t Variable = 0;
    const double Worst = WorstDifference(FromTight, FromDefault, Variable, RangeAboveTheTolerance);
    const TCellMLModelRuntimeVariable& V = Runtime.StateVariables[Variable];
    std::cout << TestName(GetParam()) << ": " << Worst << " of the range of " << V.Component << "."
              << V.Name << '\n';
    EXPECT_LE(Worst, Need.Bound) << V.Component << "." << V.Name;
}

INSTANTIATE_TEST_SUITE_P(Published, CVODEPublishedRuns,
                         ::testing::ValuesIn(SharedModels::RunnableModels()),
                         [](const auto& Info) { return TestName(Info.param); });

// ---------------------------------------------------------------------------------------------
// Runs with CVODE

TEST(CVODERun, WritesTheSameLinesAsTheFixedStepMethods) {
    SetZymControlWord();
    CommonModule().ClearMsgs();
    TTemporaryFolder Folder;
    const fs::path Model = Folder.Path / "decay.txt";
    std::ofstream(Model) << "def model decay as\n"
                            "   def unit ms from unit second {pref: milli}; enddef;\n"
                            "   def unit per_ms from unit ms {expo: -1}; enddef;\n"
                            "   def comp c as\n"
                            "      var t: ms;\n"
                            "      var V: dimensionless {init: 1};\n"
                            "      var k: per_ms {init: 1};\n"
                            "      var rate: per_ms;\n"
                            "      rate = k*V;\n"
                            "      ode(V, t) = -rate;\n"
                            "   enddef;\n"
                            "enddef;\n";
    // An output that does not divide the duration: the last interval is shorter.
    const TRunParameters Euler{2.05, 0.1, 0.01, TIntegratorKind::ForwardEuler};
    TRunParameters CVODE = Euler;
    CVODE.Integrator = TIntegratorKind::CVODE;
    TSimulationRun Run;
    ASSERT_EQ(Run.Execute(Model.string(), Euler, (Folder.Path / "euler.xls").string()),
              TSimulationRun::TResult::Completed);
    ASSERT_EQ(Run.Execute(Model.string(), CVODE, (Folder.Path / "cvode.xls").string()),
              TSimulationRun::TResult::Completed);
    const auto FromEuler = DataLines(Folder.Path / "euler.xls");
    const auto FromCVODE = DataLines(Folder.Path / "cvode.xls");
    ASSERT_EQ(FromCVODE.size(), 23u);
    ASSERT_EQ(FromCVODE.size(), FromEuler.size());
    EXPECT_EQ(FromCVODE[0], FromEuler[0]);
    EXPECT_EQ(FromCVODE.back()[0], " 2.05000000000000E+0000");
    for (size_t Line = 1; Line < FromCVODE.size(); ++Line) {
        SCOPED_TRACE(Line);
        ASSERT_EQ(FromCVODE[Line].size(), 4u);
        EXPECT_EQ(FromCVODE[Line][0], FromEuler[Line][0]);
        std::string Texts[2] = {FromCVODE[Line][0], FromCVODE[Line][1]};
        for (std::string& Text : Texts)
            std::replace(Text.begin(), Text.end(), ',', '.');
        const double T = std::stod(Texts[0]);
        EXPECT_NEAR(std::stod(Texts[1]), std::exp(-T), 1e-6);
        // The computed variable belongs to the state written beside it (not at t = 0, where
        // nothing has been computed yet).
        if (Line > 1) {
            EXPECT_EQ(FromCVODE[Line][3], FromCVODE[Line][1]);
        }
    }
    EXPECT_TRUE(CommonModule().Msgs().empty());
}

// A stimulus of 1 ms from 2 to 3 ms, between output points 5 ms apart: dV/dt = stim - V/tau,
// V(0) = 0.
const char* const PulseModel = "def model pulse as\n"
                               "   def unit ms from unit second {pref: milli}; enddef;\n"
                               "   def unit per_ms from unit ms {expo: -1}; enddef;\n"
                               "   def comp c as\n"
                               "      var t: ms;\n"
                               "      var V: dimensionless {init: 0};\n"
                               "      var tau: ms {init: 10};\n"
                               "      var stim: per_ms;\n"
                               "      stim = sel case (t >= 2{ms}) and (t < 3{ms}): 1{per_ms}; "
                               "otherwise: 0{per_ms}; endsel;\n"
                               "      ode(V, t) = stim - V/tau;\n"
                               "   enddef;\n"
                               "enddef;\n";

TEST(CVODERun, ALargestStepShorterThanAStimulusSeesItBetweenOutputPoints) {
    SetZymControlWord();
    CommonModule().ClearMsgs();
    TTemporaryFolder Folder;
    const fs::path Model = Folder.Path / "pulse.txt";
    std::ofstream(Model) << PulseModel;
    TRunParameters Parameters{10, 5, 0.01, TIntegratorKind::CVODE};
    Parameters.MaximumStep = 0.5;
    // The time step is not CVODE's: a value that no fixed-step run would take changes nothing.
    Parameters.TimeStep = -1;
    TSimulationRun Run;
    const fs::path Out = Folder.Path / "pulse.xls";
    ASSERT_EQ(Run.Execute(Model.string(), Parameters, Out.string()),
              TSimulationRun::TResult::Completed)
        << (CommonModule().Msgs().empty() ? "" : CommonModule().Msgs().back().Line);
    const auto Lines = DataLines(Out);
    ASSERT_EQ(Lines.size(), 4u); // the heading, 0, 5 and 10 ms
    // V rises to tau (1 - e^(-1/tau)) at 3 ms, then decays with tau.
    const double AtThree = 10 * (1 - std::exp(-0.1));
    const struct {
        size_t Line;
        const char* Time;
        double V;
    } Expected[] = {{1, " 0.00000000000000E+0000", 0},
                    {2, " 5.00000000000000E+0000", AtThree * std::exp(-0.2)},
                    {3, " 1.00000000000000E+0001", AtThree * std::exp(-0.7)}};
    for (const auto& Point : Expected) {
        SCOPED_TRACE(Point.Time);
        EXPECT_EQ(Lines[Point.Line][0], Point.Time);
        std::string V = Lines[Point.Line][1];
        std::replace(V.begin(), V.end(), ',', '.');
        EXPECT_NEAR(std::stod(V), Point.V, 1e-4);
    }
    EXPECT_TRUE(CommonModule().Msgs().empty());
}

TEST(CVODEIntegrator, WithoutALargestStepItStillStopsAtEveryOutputPoint) {
    // The pulse's model, in-process: with no limit CVODE's steps are its own, but none goes past
    // the output point asked for, nor does the model see a time beyond it.
    auto* Pulse = +[](double T, double* Y, double* DY, double*, double* Computed) {
        CallTimes.push_back(T);
        const double Stimulus = T >= 2 && T < 3 ? 1 : 0;
        DY[0] = Stimulus - Y[0] / 10;
        Computed[0] = Stimulus;
    };
    TODECVODEIntegrator Integrator(0, DefaultRelativeTolerance, DefaultAbsoluteTolerance);
    TSimulationArrays A{{0}, {0}, {}, {0}};
    double T = 0;
    for (const double TEnd : {2.5, 5.0, 7.25, 10.0}) {
        SCOPED_TRACE(TEnd);
        CallTimes.clear();
        Integrator.Execute(Pulse, T, TEnd, A);
        ASSERT_EQ(Integrator.FailureText, "");
        EXPECT_EQ(T, TEnd);
        ASSERT_FALSE(CallTimes.empty());
        EXPECT_LE(*std::max_element(CallTimes.begin(), CallTimes.end()), TEnd);
    }
    EXPECT_EQ(Integrator.Initialisations(), 1);
}

// ---------------------------------------------------------------------------------------------
// A run that CVODE cannot finish

TEST(CVODERun, AFailureEndsTheRunWithItsMessageAndKeepsThePointsWritten) {
    const struct {
        const char* Fixture;
        double EarliestStop; // ms
        double LatestStop;
        const char* Reason;
        size_t Lines; // the heading and the points before the failure
        const char* LastPoint;
        double LastX;
    } Cases[] = {
        // x = 1/(1 - t) goes to infinity at 1 ms: the points up to 0.9 ms, x = 10 at the last.
        {"finite_time_blow_up.txt", 0.99, 1, "(CVODE's CV_", 11, " 9.00000000000000E-0001", 10},
        // The square root of -1: only the initial point.
        {"not_finite_at_start.txt", 0, 0,
         "the rates are not finite at the start (CVODE's CV_FIRST_RHSFUNC_ERR)", 2,
         " 0.00000000000000E+0000", -1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Fixture);
        SetZymControlWord();
        CommonModule().ClearMsgs();
        TTemporaryFolder Folder;
        const std::string Model = std::string(ZYM_TEST_DATA) + "/" + Case.Fixture;
        const fs::path Out = Folder.Path / "out.xls";
        TSimulationRun Run;
        int Ended = 0;
        Run.OnComputationEnded = [&] { ++Ended; };
        EXPECT_EQ(Run.Execute(Model, {2, 0.1, 0.01, TIntegratorKind::CVODE}, Out.string()),
                  TSimulationRun::TResult::IntegrationFailed);
        EXPECT_EQ(Ended, 1);
        EXPECT_EQ(Run.State, TSimulationState::ssStopped);
        EXPECT_EQ(Run.FailureText, "");

        // One error, selected, naming the time reached and CVODE's reason.
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        const TMessage& Msg = CommonModule().Msgs().back();
        EXPECT_EQ(Msg.Kind, TMsgKind::Error);
        EXPECT_EQ(Msg.FileName, Model);
        EXPECT_EQ(CommonModule().SelectedMsg(), 0);
        const std::string Prefix = "the integration stopped at t = ";
        ASSERT_EQ(Msg.Text.rfind(Prefix, 0), 0u) << Msg.Text;
        const size_t Ms = Msg.Text.find(" ms: ");
        ASSERT_NE(Ms, std::string::npos) << Msg.Text;
        const double Reached = std::stod(Msg.Text.substr(Prefix.size(), Ms - Prefix.size()));
        EXPECT_GE(Reached, Case.EarliestStop);
        EXPECT_LE(Reached, Case.LatestStop);
        EXPECT_NE(Msg.Text.find(Case.Reason, Ms), std::string::npos) << Msg.Text;

        // The data file is complete up to the failure, its lines whole.
        const auto Lines = DataLines(Out);
        ASSERT_EQ(Lines.size(), Case.Lines);
        EXPECT_EQ(Lines[0],
                  (std::vector<std::string>{"t (ms)", "c_x (dimensionless)", "c_k (per_ms)"}));
        EXPECT_EQ(Lines.back()[0], Case.LastPoint);
        std::string X = Lines.back()[1];
        std::replace(X.begin(), X.end(), ',', '.');
        EXPECT_NEAR(std::stod(X), Case.LastX, 1e-4 * std::fabs(Case.LastX));
    }
}

struct TAccuracyCase {
    const char* Model;
    double Duration; // ms
    double RK4Step;  // ms
};

class CVODEAccuracy : public ::testing::TestWithParam<TAccuracyCase> {
  protected:
    void SetUp() override {
        ZYM_SKIP_WITHOUT_SHARED_MODELS();
        SetZymControlWord();
        CommonModule().ClearMsgs();
    }
};

TEST_P(CVODEAccuracy, AgreesWithFineRungeKuttaAndWithTighterTolerances) {
    const TAccuracyCase& Case = GetParam();
    TCellMLModelRuntime Runtime;
    double Scale = 1;
    ASSERT_TRUE(CellMLFileToMC(
        (SharedModels::Folder() / "real" / (std::string(Case.Model) + ".cellml")).string(), Runtime,
        Scale));
    const double Duration = Case.Duration * Scale;
    const double Output = Scale; // every millisecond

    TODE4thOrderRungeKuttaIntegrator RK4(Case.RK4Step * Scale);
    TODECVODEIntegrator Default(0.01 * Scale, DefaultRelativeTolerance, DefaultAbsoluteTolerance);
    TODECVODEIntegrator Tight(0.01 * Scale, 1e-10, 1e-12);
    const auto FromRK4 = Trajectory(Runtime, RK4, Duration, Output);
    const auto FromDefault = Trajectory(Runtime, Default, Duration, Output);
    const auto FromTight = Trajectory(Runtime, Tight, Duration, Output);
    ASSERT_EQ(Default.FailureText, "");
    ASSERT_EQ(Tight.FailureText, "");
    ASSERT_EQ(FromDefault.size(), FromRK4.size());
    ASSERT_EQ(FromTight.size(), FromRK4.size());

    const struct {
        const char* Against;
        const std::vector<std::vector<double>>& Reference;
    } Comparisons[] = {{"4th-order Runge-Kutta", FromRK4}, {"tight CVODE", FromTight}};
    for (const auto& Comparison : Comparisons) {
        size_t Variable = 0;
        const double Worst =
            WorstDifference(Comparison.Reference, FromDefault, Variable, RangeOrSize);
        const TCellMLModelRuntimeVariable& V = Runtime.StateVariables[Variable];
        std::cout << Case.Model << " against " << Comparison.Against << ": " << Worst
                  << " of the range of " << V.Component << "." << V.Name << '\n';
        EXPECT_LE(Worst, 1e-4) << Comparison.Against << ", " << V.Component << "." << V.Name;
    }
}

// Fixed-step RK4 is only first-order accurate across a stimulus switched on or off, so the
// stimulated models need a very short step and a stretch just past their first upstroke; the
// self-oscillating Purkinje fibre runs smoothly for the whole second.
INSTANTIATE_TEST_SUITE_P(Published, CVODEAccuracy,
                         ::testing::Values(TAccuracyCase{"noble_model_1962", 1000, 0.001},
                                           TAccuracyCase{"beeler_reuter_model_1977", 200, 0.0002},
                                           TAccuracyCase{"luo_rudy_1991", 200, 0.0002},
                                           TAccuracyCase{"ten_tusscher_model_2006_M", 120, 0.0001}),
                         [](const auto& Info) { return TestName(Info.param.Model); });

} // namespace
