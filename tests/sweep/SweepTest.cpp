// Sweeps through zym-cli: the same results on one worker and on four, after a kill and a
// resume, failed sets among good ones, biomarkers against a single run's data file, and the
// usage errors that protect a results database.

#include "SharedModels.h"
#include "SweepCliTest.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// dy/dt = k·y: grows without bound for a large k, and then its run fails.
constexpr const char* GrowthModel = R"(def model growth as
   def unit per_ms from
      unit second {pref: milli, expo: -1};
   enddef;
   def unit ms from
      unit second {pref: milli};
   enddef;
   def comp main as
      var t: ms;
      var y: dimensionless {init: 1};
      var k: per_ms {init: 0.001};
      ode(y, t) = k*y;
   enddef;
enddef;
)";

std::string LuoRudy() {
    return (SharedModels::Folder() / "real" / "luo_rudy_1991.cellml").string();
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> Result;
    std::istringstream Stream(Text);
    for (std::string Line; std::getline(Stream, Line);)
        Result.push_back(Line);
    return Result;
}

std::vector<std::string> Fields(const std::string& Line, char Separator) {
    std::vector<std::string> Result;
    std::istringstream Stream(Line);
    for (std::string Field; std::getline(Stream, Field, Separator);)
        Result.push_back(Field);
    if (!Line.empty() && Line.back() == Separator)
        Result.emplace_back();
    return Result;
}

// The value of a column of the report's row for a set and beat.
std::string ReportValue(const std::string& Report, int Set, const std::string& Column) {
    const std::vector<std::string> Rows = Lines(Report);
    const std::vector<std::string> Header = Fields(Rows.at(0), ',');
    const auto Position = std::find(Header.begin(), Header.end(), Column) - Header.begin();
    for (size_t I = 1; I < Rows.size(); ++I) {
        const std::vector<std::string> Row = Fields(Rows[I], ',');
        if (Row.at(0) == std::to_string(Set))
            return Row.at(static_cast<size_t>(Position));
    }
    return "no row";
}

} // namespace

TEST_F(SweepCli, OneWorkerAndFourGiveTheSameResults) {
    if (!SharedModels::Present())
        GTEST_SKIP() << SharedModels::AbsentText();
    const std::vector<std::string> Sweep = {
        "sweep",   LuoRudy(), "--vary",       "g_Na*=0.8,1.2", "--vary",    "g_K_max*=0.5:1:2",
        "--beats", "2",       "--integrator", "cvode",         "--observe", "Cai,V"};
    std::vector<std::string> One = Sweep, Four = Sweep;
    One.insert(One.end(), {"--jobs", "1", "-o", "one.sqlite"});
    Four.insert(Four.end(), {"--jobs", "4", "-o", "four.sqlite"});
    const TCliRun First = Run(One);
    ASSERT_EQ(First.ExitCode, 0) << First.Err;
    EXPECT_EQ(First.Out, "one.sqlite: 4 sets done, 0 failed\n");
    const TCliRun Second = Run(Four);
    ASSERT_EQ(Second.ExitCode, 0) << Second.Err;
    const std::string Dump = DumpResults(Path("one.sqlite"));
    EXPECT_EQ(Dump, DumpResults(Path("four.sqlite")));
    // Four sets, one recorded beat each, with their action potentials.
    const TCliRun Report = Run({"sweep-report", "one.sqlite"});
    ASSERT_EQ(Report.ExitCode, 0) << Report.Err;
    const std::vector<std::string> Rows = Lines(Report.Out);
    ASSERT_EQ(Rows.size(), 5u);
    EXPECT_EQ(Rows[0],
              "set,beat,g_Na*,g_K_max*,status,message,APD30,APD50,APD90,V_peak,V_rest,V_amplitude,"
              "dVdt_max,Ca_amplitude,Ca_time_to_peak,CaD90,min_Cai,max_Cai,final_Cai,min_V,max_V,"
              "final_V");
    for (int Set = 1; Set <= 4; ++Set) {
        EXPECT_EQ(ReportValue(Report.Out, Set, "beat"), "2");
        EXPECT_EQ(ReportValue(Report.Out, Set, "status"), "done");
        const double APD90 = std::stod(ReportValue(Report.Out, Set, "APD90"));
        EXPECT_GT(APD90, 250);
        EXPECT_LT(APD90, 600);
    }
    // Less potassium current, a longer action potential.
    EXPECT_GT(std::stod(ReportValue(Report.Out, 1, "APD90")),
              std::stod(ReportValue(Report.Out, 2, "APD90")));
}

TEST_F(SweepCli, ASweepKilledMidwayAndResumedGivesTheResultsOfAnUninterruptedOne) {
    if (!SharedModels::Present())
        GTEST_SKIP() << SharedModels::AbsentText();
    const std::vector<std::string> Sweep = {
        "sweep", LuoRudy(), "--vary", "g_K_max*=0.5:1.5:30", "--duration", "400", "--output",
        "1",     "--step",  "0.002",  "--observe",           "V"};
    std::vector<std::string> Whole = Sweep;
    Whole.insert(Whole.end(), {"-o", "whole.sqlite", "--jobs", "2"});
    ASSERT_EQ(Run(Whole).ExitCode, 0);

    // The same sweep, killed once a few sets are in.
    std::vector<std::string> Argv = {ZYM_CLI};
    Argv.insert(Argv.end(), Sweep.begin(), Sweep.end());
    Argv.insert(Argv.end(), {"-o", Path("killed.sqlite"), "--jobs", "1"});
    std::vector<char*> Pointers;
    for (std::string& Argument : Argv)
        Pointers.push_back(Argument.data());
    Pointers.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t Child = 0;
    ASSERT_EQ(::posix_spawn(&Child, ZYM_CLI, &Actions, nullptr, Pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < Deadline &&
           CountSets(Path("killed.sqlite"), "done") < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(Child, SIGKILL);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "the sweep ended before it could be killed";
    const int Done = CountSets(Path("killed.sqlite"), "done");
    EXPECT_GE(Done, 3);
    EXPECT_LT(Done, 30);
    EXPECT_EQ(CountSets(Path("killed.sqlite"), "pending"), 30 - Done);

    std::vector<std::string> Resume = Sweep;
    Resume.insert(Resume.end(), {"-o", "killed.sqlite", "--resume", "--jobs", "1"});
    // Ctrl+C instead: the sweep stops cleanly, says so and keeps what it finished.
    Argv[Argv.size() - 3] = Path("stopped.sqlite");
    Pointers.clear();
    for (std::string& Argument : Argv)
        Pointers.push_back(Argument.data());
    Pointers.push_back(nullptr);
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 2, Path("interrupted").c_str(), O_WRONLY | O_CREAT,
                                     0644);
    ASSERT_EQ(::posix_spawn(&Child, ZYM_CLI, &Actions, nullptr, Pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    while (std::chrono::steady_clock::now() < Deadline + std::chrono::seconds(60) &&
           CountSets(Path("stopped.sqlite"), "done") < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(Child, SIGINT);
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    const int Kept = CountSets(Path("stopped.sqlite"), "done");
    EXPECT_GE(Kept, 3);
    EXPECT_LT(Kept, 30);
    EXPECT_NE(ReadFile("interrupted")
                  .find("zym-cli: stopped; " + std::to_string(Kept) + " sets are kept"),
              std::string::npos)
        << ReadFile("interrupted");

    const TCliRun Resumed = Run(Resume);
    ASSERT_EQ(Resumed.ExitCode, 0) << Resumed.Err;
    EXPECT_EQ(DumpResults(Path("killed.sqlite")), DumpResults(Path("whole.sqlite")));
}

TEST_F(SweepCli, ASetThatBlowsTheModelUpFailsAndTheOthersComplete) {
    WriteFile("growth.txt", GrowthModel);
    const TCliRun R = Run({"sweep", "growth.txt", "--vary", "k=0.001,1000,-0.5", "--duration", "10",
                           "--output", "1", "--observe", "y", "-o", "g.sqlite"});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, "g.sqlite: 2 sets done, 1 failed\n");
    const TCliRun Report = Run({"sweep-report", "g.sqlite"});
    EXPECT_EQ(ReportValue(Report.Out, 2, "status"), "failed");
    EXPECT_EQ(ReportValue(Report.Out, 2, "message"),
              "the state variable y of component main became INF at t = 3 ms");
    EXPECT_EQ(ReportValue(Report.Out, 1, "status"), "done");
    EXPECT_EQ(ReportValue(Report.Out, 3, "status"), "done");
    // y = exp(k·t), by forward Euler: (1 + k·h)^(t/h).
    EXPECT_NEAR(std::stod(ReportValue(Report.Out, 3, "final_y")), std::pow(1 - 0.5 * 0.01, 1000),
                1e-12);
    EXPECT_NEAR(std::stod(ReportValue(Report.Out, 1, "max_y")), std::pow(1 + 0.001 * 0.01, 1000),
                1e-12);
    const TCliRun Status = Run({"sweep-status", "g.sqlite"});
    EXPECT_EQ(Status.Out, "3 sets: 2 done, 1 failed, 0 pending\n");
}

// APD90 and its fellows of a paced published model, against the same run's data file measured
// here on its own: the steepest output interval, the minimum before it, the maximum after it,
// and the repolarisation crossed between two samples.
TEST_F(SweepCli, BiomarkersOfAPublishedModelAgreeWithItsDataFile) {
    if (!SharedModels::Present())
        GTEST_SKIP() << SharedModels::AbsentText();
    const TCliRun Sweep = Run({"sweep", LuoRudy(), "--vary", "g_K_max*=1", "--beats", "2",
                               "--output", "0.1", "--integrator", "cvode", "-o", "s.sqlite"});
    ASSERT_EQ(Sweep.ExitCode, 0) << Sweep.Err;
    const TCliRun Single = Run({"run", LuoRudy(), "--duration", "2000", "--output", "0.1",
                                "--integrator", "cvode", "--columns", "V", "--out", "v.xls"});
    ASSERT_EQ(Single.ExitCode, 0) << Single.Err;
    std::vector<double> T, V;
    for (const std::string& Line : Lines(ReadFile("v.xls"))) {
        const std::vector<std::string> Values = Fields(Line, '\t');
        if (Values.size() != 2 || Values[0].find("time") != std::string::npos)
            continue;
        const double Time = std::stod(Values[0]);
        if (Time >= 1000 - 1e-9) {
            T.push_back(Time);
            V.push_back(std::stod(Values[1]));
        }
    }
    ASSERT_GT(T.size(), 9000u);
    size_t Steepest = 0;
    for (size_t I = 0; I + 1 < T.size(); ++I)
        if ((V[I + 1] - V[I]) / (T[I + 1] - T[I]) >
            (V[Steepest + 1] - V[Steepest]) / (T[Steepest + 1] - T[Steepest]))
            Steepest = I;
    const double Upstroke = (T[Steepest] + T[Steepest + 1]) / 2;
    const double Rest = *std::min_element(V.begin(), V.begin() + static_cast<long>(Steepest) + 1);
    const auto PeakAt = std::max_element(V.begin() + static_cast<long>(Steepest), V.end());
    const double Peak = *PeakAt;
    double Repolarised = NAN;
    for (auto I = static_cast<size_t>(PeakAt - V.begin()); I + 1 < V.size(); ++I) {
        const double Level = Peak - 0.9 * (Peak - Rest);
        if (V[I] >= Level && V[I + 1] < Level) {
            Repolarised = T[I] + (Level - V[I]) / (V[I + 1] - V[I]) * (T[I + 1] - T[I]);
            break;
        }
    }
    const TCliRun Report = Run({"sweep-report", "s.sqlite"});
    EXPECT_NEAR(std::stod(ReportValue(Report.Out, 1, "APD90")), Repolarised - Upstroke, 1e-6);
    EXPECT_NEAR(std::stod(ReportValue(Report.Out, 1, "V_peak")), Peak, 1e-9);
    EXPECT_NEAR(std::stod(ReportValue(Report.Out, 1, "V_rest")), Rest, 1e-9);
    EXPECT_NEAR(std::stod(ReportValue(Report.Out, 1, "dVdt_max")),
                (V[Steepest + 1] - V[Steepest]) / (T[Steepest + 1] - T[Steepest]), 1e-6);
}

TEST_F(SweepCli, UsageErrorsLeaveTheResultsAsTheyWere) {
    WriteFile("growth.txt", GrowthModel);
    ASSERT_EQ(
        Run({"sweep", "growth.txt", "--vary", "k=0.001,0.002", "--duration", "1", "-o", "r.sqlite"})
            .ExitCode,
        0);
    const std::string Before = ReadFile("r.sqlite");
    const struct {
        std::vector<std::string> Arguments;
        std::string Error;
    } Cases[] = {
        {{"sweep", "growth.txt", "--vary", "k=0.001,0.002", "--duration", "1", "-o", "r.sqlite"},
         "'r.sqlite' exists already (to go on with the sweep it holds, add --resume)"},
        {{"sweep", "growth.txt", "--vary", "k=0.001,0.003", "--duration", "1", "-o", "r.sqlite",
          "--resume"},
         "'r.sqlite' cannot be resumed with this command: it holds a sweep of another design"},
        {{"sweep", "growth.txt", "--vary", "k=0.001,0.002", "--duration", "2", "-o", "r.sqlite",
          "--resume"},
         "cannot be resumed with this command: it holds a sweep with other run options"},
        {{"sweep", "growth.txt", "--vary", "q=1,2", "-o", "new.sqlite"},
         "'--vary q': no column is named"},
        {{"sweep", "growth.txt", "--vary", "k=1:2", "-o", "new.sqlite"}, "--vary"},
        {{"sweep", "growth.txt", "--vary", "k=1,2", "--beats", "3", "-o", "new.sqlite"},
         "--period"},
        {{"sweep", "growth.txt", "--vary", "k=1,2", "--seed", "3", "-o", "new.sqlite"},
         "'--seed' is for --random"},
        {{"sweep", "growth.txt", "--vary", "k=1,2", "--lhs", "4", "-o", "new.sqlite"}, "k"},
        {{"sweep", "growth.txt", "--vary", "y*=1,2", "--set", "t=1", "-o", "new.sqlite"},
         "free variable"},
        {{"sweep-report", "growth.txt"}, "is not a results database of a sweep"},
    };
    for (const auto& Case : Cases) {
        const TCliRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, 2) << Case.Arguments[3];
        EXPECT_NE(R.Err.find(Case.Error), std::string::npos) << R.Err;
    }
    EXPECT_EQ(ReadFile("r.sqlite"), Before);
    EXPECT_FALSE(std::filesystem::exists(Path("new.sqlite")));
}

// A database keeps its integrator as a number. One that names no integrator (from a later
// version, say) still opens, but is not the forward Euler sweep that the command line asks for.
TEST_F(SweepCli, AStoredIntegratorNumberThatNamesNoneIsAnotherSweep) {
    WriteFile("growth.txt", GrowthModel);
    const std::vector<std::string> Sweep = {
        "sweep",        "growth.txt", "--vary", "k=0.001,0.002", "--duration", "1",
        "--integrator", "euler",      "-o",     "r.sqlite"};
    ASSERT_EQ(Run(Sweep).ExitCode, 0);
    std::vector<std::string> Resume = Sweep;
    Resume.push_back("--resume");
    for (const auto& [Stored, ExitCode] : {std::pair{"7", 2}, {"-1", 2}, {"256", 2}, {"0", 0}}) {
        SCOPED_TRACE(Stored);
        sqlite3* Db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(Path("r.sqlite").c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        const std::string Update =
            std::string("UPDATE sweep SET value = '") + Stored + "' WHERE key = 'integrator';";
        EXPECT_EQ(sqlite3_exec(Db, Update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_changes(Db), 1);
        sqlite3_close(Db);
        EXPECT_EQ(Run({"sweep-status", "r.sqlite"}).ExitCode, 0);
        const TCliRun R = Run(Resume);
        EXPECT_EQ(R.ExitCode, ExitCode) << R.Err;
        if (ExitCode != 0) {
            EXPECT_NE(R.Err.find("it holds a sweep with other run options"), std::string::npos)
                << R.Err;
        }
    }
}
