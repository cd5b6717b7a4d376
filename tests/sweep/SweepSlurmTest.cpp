// A sweep through a real one-node Slurm cluster: split into array tasks, each writing its own
// shard, merged by the job that depends on them into the results a local run gives.

#include "SlurmCluster.h"
#include "SweepCliTest.h"

#include <iostream>
#include <regex>

namespace {

constexpr const char* Model = R"(def model paced as
   def unit per_ms from
      unit second {pref: milli, expo: -1};
   enddef;
   def unit ms from
      unit second {pref: milli};
   enddef;
   def unit mV from
      unit volt {pref: milli};
   enddef;
   def unit mV_per_ms from
      unit mV;
      unit ms {expo: -1};
   enddef;
   def comp membrane as
      var t: ms;
      var V: mV {init: -80};
      var tau: ms {init: 50};
      var stim_period: ms {init: 200};
      var i_stim: mV_per_ms;
      i_stim = sel
         case t-floor(t/stim_period)*stim_period < 2{ms}:
            20{mV_per_ms};
         otherwise:
            0{mV_per_ms};
      endsel;
      ode(V, t) = i_stim-(V+80{mV})/tau;
   enddef;
enddef;
)";

} // namespace

TEST_F(SweepCli, OnSlurmTheMergedResultsAreThoseOfALocalRun) {
    std::string WhyNot;
    if (!TSlurmCluster::Available(WhyNot))
        GTEST_SKIP() << WhyNot;
    WriteFile("paced.txt", Model);
    const std::vector<std::string> Sweep = {
        "sweep", Path("paced.txt"), "--vary", "tau=20:80:7", "--beats", "3", "--record",
        "2",     "--output",        "0.5",    "--observe",   "V"};
    std::vector<std::string> Local = Sweep;
    Local.insert(Local.end(), {"-o", Path("local.sqlite")});
    const TCliRun L = Run(Local);
    ASSERT_EQ(L.ExitCode, 0) << L.Err;

    TSlurmCluster Cluster;
    ASSERT_TRUE(Cluster.Start(WhyNot)) << WhyNot;
    std::vector<std::string> OnSlurm = {ZYM_CLI};
    OnSlurm.insert(OnSlurm.end(), Sweep.begin(), Sweep.end());
    OnSlurm.insert(OnSlurm.end(),
                   {"-o", Path("cluster.sqlite"), "--slurm", "--tasks", "3", "--jobs", "1"});
    const TSlurmCluster::TCommandResult Submitted = Cluster.Run(OnSlurm);
    ASSERT_EQ(Submitted.ExitStatus, 0) << Submitted.Errors;
    std::smatch Ids;
    ASSERT_TRUE(std::regex_search(Submitted.Output, Ids,
                                  std::regex("array job ([0-9]+), merge job ([0-9]+)")))
        << Submitted.Output;
    std::map<std::string, std::string> States;
    ASSERT_TRUE(Cluster.WaitForJobs({Ids[1].str(), Ids[2].str()}, States, WhyNot)) << WhyNot;
    for (const auto& [Job, State] : States)
        EXPECT_EQ(State, "COMPLETED") << Job;
    EXPECT_EQ(States.size(), 4u); // three tasks and the merge

    // Every set merged, with the biomarkers of the local run, bit for bit.
    EXPECT_EQ(CountSets(Path("cluster.sqlite"), "done"), 7);
    EXPECT_EQ(DumpResults(Path("cluster.sqlite")), DumpResults(Path("local.sqlite")));
    // What the merged database holds, for the record.
    std::cout << "Merged database, rows per table:\n"
              << QueryResults(Path("cluster.sqlite"),
                              "SELECT 'sets', count(*) FROM sets UNION ALL SELECT 'set_values', "
                              "count(*) FROM set_values "
                              "UNION ALL SELECT 'beats', count(*) FROM beats UNION ALL SELECT "
                              "'biomarkers', count(*) "
                              "FROM biomarkers UNION ALL SELECT 'traces', count(*) FROM traces")
              << "APD90 against tau:\n"
              << QueryResults(Path("cluster.sqlite"),
                              "SELECT v.value, b.beat, b.value FROM set_values v JOIN biomarkers b "
                              "ON b.set_id = v.set_id "
                              "WHERE b.name = 'APD90' ORDER BY v.value, b.beat",
                              true);
    const TCliRun Status = Run({"sweep-status", "cluster.sqlite"});
    EXPECT_EQ(Status.Out, "7 sets: 7 done, 0 failed, 0 pending\n");
    // The batch script stays beside the results, to read or submit again.
    EXPECT_TRUE(std::filesystem::exists(Path("cluster.sqlite.submission-1.sh")));
    // Nothing left to run: a resumed submission submits nothing.
    OnSlurm.push_back("--resume");
    const TSlurmCluster::TCommandResult Again = Cluster.Run(OnSlurm);
    EXPECT_EQ(Again.ExitStatus, 0) << Again.Errors;
    EXPECT_NE(Again.Output.find("nothing to submit"), std::string::npos) << Again.Output;
    Cluster.Stop();
}
