#pragma once

#include "CellMLModel.h"
#include "Sweep.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCellMLMetadata;

// The variable of a model annotated with an ontology term (its cmeta:id is the term, or RDF in it
// says it "is" ...#Term), as component.variable; empty when none is.
std::string AnnotatedVariable(const TCellMLMetadata& Metadata,
                              const std::vector<TResultsColumn>& Columns, std::string_view Term);

class TSweepRunner;

// A sweep's model, read and checked once; each worker gets its own compiled instance of it.
class TSweepModel {
  public:
    // Reads and checks the file; its messages go to the message list. Null when it cannot be
    // run (the messages say why).
    static std::unique_ptr<TSweepModel> Read(const std::string& FileName);

    // Completes the definition from the model (the period, the membrane potential and the
    // calcium when not given) and checks every name in it. False with Problem (a usage error).
    bool Resolve(TSweepDefinition& Definition, bool PeriodGiven, std::string& Problem) const;
    // The tier the sweep's runs use, from the definition and its number of sets only, so that a
    // resumed sweep or a cluster's task uses the same code as the first.
    TTier Tier(const TSweepDefinition& Definition, size_t TotalSets) const;
    // A compiled instance; null with Problem. Call on one thread at a time.
    std::unique_ptr<TSweepRunner> Compile(const TSweepDefinition& Definition, TTier Tier,
                                          std::string& Problem);

    const std::vector<TResultsColumn>& Columns() const { return ColumnList; }
    double TimeScale() const { return Scale; }

  private:
    TSweepModel() = default;
    std::string FileName;
    std::unique_ptr<TCellMLModel> Model;
    std::shared_ptr<const TCellMLMetadata> Metadata;
    std::vector<TResultsColumn> ColumnList;
    double Scale = 1;
    int Nodes = 0;
};

// One compiled instance of the model and what running a set needs.
class TSweepRunner {
  public:
    ~TSweepRunner();
    // Runs a set from the model's initial state. Stopped when Stop became true meanwhile: the
    // outcome is then to be dropped.
    TSetOutcome Run(const TPendingSet& Set, const std::atomic<bool>& Stop, bool& Stopped);

  private:
    friend class TSweepModel;
    TSweepRunner();
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

struct TSweepProgress {
    size_t Total = 0;
    size_t Done = 0;
    size_t Failed = 0;
    double Elapsed = 0; // seconds
};

// Runs the sets on Jobs worker threads, each with its own compiled instance. The outcomes reach
// Sink on the calling thread, a batch at a time (Sink false: the sweep stops); Progress is
// called there about twice a second. Stop (set from a signal handler, say) ends the sweep after
// the sets being run are abandoned. False with Problem when it could not start or Sink failed.
bool RunSweep(TSweepModel& Model, const TSweepDefinition& Definition, size_t TotalSets,
              const std::vector<TPendingSet>& Sets, int Jobs, const std::atomic<bool>& Stop,
              const std::function<bool(std::vector<TSetOutcome>&, std::string&)>& Sink,
              const std::function<void(const TSweepProgress&)>& Progress, std::string& Problem);

// The workers a sweep uses by default: SLURM_CPUS_PER_TASK inside a Slurm task, else every core.
int DefaultJobs();
