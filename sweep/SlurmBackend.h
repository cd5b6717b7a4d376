#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A sweep on a Slurm cluster: an array job whose tasks each run their share of the pending sets
// into a shard database of their own (never two writers on one SQLite file over a network file
// system), then a merge job, run after the array whatever became of it, that takes what every
// shard holds into the results database.

// The folder of a results database's shards, and one task's shard.
std::string ShardFolder(const std::string& Results);
std::string ShardPath(const std::string& Results, int64_t Submission, int Task);
// The shard files there are, in order.
std::vector<std::string> ShardFiles(const std::string& Results);

struct TSlurmSubmission {
    std::string Results; // absolute
    std::string Program; // zym-cli, absolute
    int64_t Submission = 0;
    int Tasks = 1;
    int CpusPerTask = 0; // 0: Slurm's default
    std::string Partition;
    std::string Time; // HH:MM:SS or any of Slurm's forms
    std::vector<std::string> SbatchOptions;
};

// Why the submission's values cannot go into a batch script (a line break, a character a
// partition or time limit never holds), or empty.
std::string SlurmSubmissionProblem(const TSlurmSubmission& Submission);
// The batch scripts: the array's and the merge job's.
std::string ArrayScript(const TSlurmSubmission& Submission);
std::string MergeScript(const TSlurmSubmission& Submission);
// Their files, beside the results.
std::string ArrayScriptPath(const TSlurmSubmission& Submission);
std::string MergeScriptPath(const TSlurmSubmission& Submission);

// Writes both scripts and submits them with sbatch (the merge job depending on the array with
// afterany); the job ids on success, else Problem.
bool SubmitToSlurm(const TSlurmSubmission& Submission, std::string& ArrayJob, std::string& MergeJob,
                   std::string& Problem);

// Runs a program found on PATH with these arguments, no shell between, and gathers its standard
// output (standard error goes to Problem when it fails). False when it cannot start or exits
// other than 0.
bool RunProgram(const std::vector<std::string>& Arguments, std::string& Output,
                std::string& Problem);

// Text in single quotes for a POSIX shell.
std::string ShellQuoted(const std::string& Text);
