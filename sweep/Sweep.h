#pragma once

#include "SimulationRun.h"
#include "SweepDesign.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a sweep is: the model, the parameter sets and how each set is run and measured. Kept in
// the results database, so that a resumed sweep, a cluster's task and a report all see the one
// definition.
struct TSweepDefinition {
    std::string ModelFile;   // absolute
    std::string ModelSha256; // of the file's bytes, in hexadecimal
    std::string CommandLine;
    std::string Version; // ZYM's

    TDesignKind Design = TDesignKind::Grid;
    size_t Count = 0;  // of the random designs
    uint64_t Seed = 1; // of the random designs
    std::vector<TVaried> Varied;
    // Values fixed for every run (--set), named as columns are.
    std::vector<std::pair<std::string, double>> Fixed;

    // Durations in milliseconds, whatever the model's time units. With pacing, the duration is
    // Beats periods.
    TRunParameters Run;
    int Beats = 0;            // 0: no pacing, the whole duration is one recorded stretch
    int Record = 1;           // the last beats recorded
    double Period = 0;        // ms, with pacing
    std::string PeriodSource; // the constant it comes from, or "" when given in ms
    // The membrane potential and the cytosolic calcium (column names; empty: none), and the
    // variables whose ranges and traces are kept.
    std::string Voltage;
    std::string Calcium;
    std::vector<std::string> Observed;

    // The stretches measured: beat k (from 1) spans ((k - 1)·Period, k·Period]; without pacing,
    // one stretch, beat 1, spans the whole run.
    int FirstRecordedBeat() const { return Beats > 0 ? Beats - Record + 1 : 1; }
    int LastBeat() const { return Beats > 0 ? Beats : 1; }
    double BeatStart(int Beat) const { return Beats > 0 ? (Beat - 1) * Period : 0; }
    double BeatEnd(int Beat) const { return Beats > 0 ? Beat * Period : Run.Duration; }
};

// The biomarkers of a beat, in the order of reports.
inline constexpr const char* BiomarkerNames[] = {
    "APD30",       "APD50",    "APD90",        "V_peak",          "V_rest",
    "V_amplitude", "dVdt_max", "Ca_amplitude", "Ca_time_to_peak", "CaD90"};

struct TBeatOutcome {
    int Beat = 1;
    // Name and value; NaN where there is none (kept as NULL).
    std::vector<std::pair<std::string, double>> Biomarkers;
    // Why some values are missing ("no upstroke in this beat"), or empty.
    std::string Note;
};

struct TTraceOutcome {
    std::string Variable;     // as named by --observe
    std::vector<double> Time; // ms from the start of the run
    std::vector<double> Values;
};

// What became of one parameter set.
struct TSetOutcome {
    int64_t SetId = 0;
    bool Failed = false;
    std::string Message;
    double WallTime = 0; // seconds
    std::vector<TBeatOutcome> Beats;
    std::vector<TTraceOutcome> Traces;
};

// A parameter set still to run.
struct TPendingSet {
    int64_t SetId = 0;
    TParameterSet Values;
};
