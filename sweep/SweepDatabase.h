#pragma once

#include "RunResults.h"
#include "Sweep.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

// The results of a sweep: one SQLite file that sqlite3, Python or pandas can read. Tables:
//   sweep(key, value)                    the definition: model file and SHA-256, command line,
//                                        version, design, run options, pacing, observed variables
//   parameters(position, name, scaled, spec, label)   the varied parameters, from 1
//   fixed(name, value)                   the values set for every run
//   sets(id, status, message, wall_time) one row per parameter set, from 1; status 'pending',
//                                        'done' or 'failed'
//   set_values(set_id, position, value)  the set's value of each varied parameter
//   beats(set_id, beat, note)            each recorded beat of a finished set
//   biomarkers(set_id, beat, name, value)  NULL where a beat has no such value
//   traces(set_id, variable, time, value)  the observed variables at every output point of the
//                                        recorded beats, time in ms from the run's start
//   report (a view)                      one row per set and beat, a column per parameter label
//                                        and per biomarker, as sweep-report writes it
// Every change is one transaction: a sweep killed at any moment leaves a valid file holding
// every set finished before.
class TSweepDatabase {
  public:
    ~TSweepDatabase();
    TSweepDatabase(const TSweepDatabase&) = delete;
    TSweepDatabase& operator=(const TSweepDatabase&) = delete;

    // A new database holding the definition and the sets, pending, under their numbers.
    // Refused when the file exists. Null with Problem (a sentence without its final stop).
    static std::unique_ptr<TSweepDatabase> Create(const std::string& Path,
                                                  const TSweepDefinition& Definition,
                                                  const std::vector<TPendingSet>& Sets,
                                                  std::string& Problem);
    // The sets of a design, numbered from 1.
    static std::vector<TPendingSet> Numbered(const std::vector<TParameterSet>& Sets);
    // An existing results database (one that Create made).
    static std::unique_ptr<TSweepDatabase> Open(const std::string& Path, bool ReadOnly,
                                                std::string& Problem);
    // Whether the file starts as an SQLite database does.
    static bool IsSQLiteFile(const std::string& Path);

    const TSweepDefinition& Definition() const { return Stored; }
    // Why a sweep with this definition is not the one stored (another model, design, run
    // options), or empty.
    std::string Difference(const TSweepDefinition& Other) const;

    // Every set, in order, and its values; Pending only those still to run.
    bool ReadSets(std::vector<TPendingSet>& Sets, bool PendingOnly, std::string& Problem);
    // The outcomes in one transaction; false (nothing written) with Problem.
    bool Write(const std::vector<TSetOutcome>& Outcomes, std::string& Problem);

    struct TCounts {
        int64_t Done = 0, Failed = 0, Pending = 0;
    };
    bool Counts(TCounts& Counts, std::string& Problem);

    // The sets of one Slurm task of a submission, and the submissions themselves.
    int64_t AddSubmission(int Tasks, const std::vector<std::vector<int64_t>>& TaskSets,
                          std::string& Problem);
    bool SetSubmissionJobs(int64_t Submission, const std::string& ArrayJob,
                           const std::string& MergeJob, std::string& Problem);
    bool TaskSets(int64_t Submission, int Task, std::vector<int64_t>& SetIds, std::string& Problem);

    // Takes every finished set of the shard database (same sweep) that is still pending here.
    // Idempotent. Added receives the number of sets taken.
    bool MergeShard(const std::string& ShardPath, int64_t& Added, std::string& Problem);

    // One row of the report: a set's recorded beat (or a set without beats).
    // The report view's header and rows, each cell as text (empty for NULL; numbers in the
    // shortest form that reads back exactly).
    bool Report(std::vector<std::string>& Header, std::vector<std::vector<std::string>>& Rows,
                std::string& Problem);
    // A set's trace of a variable.
    bool Trace(int64_t SetId, const std::string& Variable, std::vector<double>& Time,
               std::vector<double>& Values, std::string& Problem);

    // The report as results to plot: a column per number of the report (set, beat, the
    // parameters, the biomarkers), a row per finished set's recorded beat, in the order of
    // OrderBy's values (a column name; none: the report's order).
    bool ReportResults(TRunResults& Results, const std::string& OrderBy, std::string& Problem);
    // A set's observed traces as results: time (ms), then a column per observed variable.
    bool TraceResults(int64_t SetId, TRunResults& Results, std::string& Problem);

    const std::string& Path() const { return FilePath; }

  private:
    TSweepDatabase() = default;
    bool Exec(const char* Sql, std::string& Problem);
    bool LoadDefinition(std::string& Problem);
    sqlite3* Db = nullptr;
    std::string FilePath;
    TSweepDefinition Stored;
    // The integrator's number as stored: one that names no integrator runs as forward Euler, yet
    // a sweep asked for with forward Euler is still another sweep.
    int StoredIntegratorNumber = 0;
};

// The names of the observed variables' ranges in reports: min_NAME, max_NAME, final_NAME.
std::vector<std::string> ObservedColumnNames(const std::vector<std::string>& Observed);

// The SHA-256 of a file's bytes in hexadecimal; empty with Problem when it cannot be read.
std::string FileSha256(const std::string& Path, std::string& Problem);
