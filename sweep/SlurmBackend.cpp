/*
 * Turns one sweep submission into two batch scripts and hands them to Slurm: an array job that
 * runs the tasks and a merge job that waits for it. SubmitToSlurm drives the rest: it checks the
 * values, makes the shard folder, writes both scripts and runs sbatch twice, the job id from the
 * first answer becoming the dependency of the second. No state is kept between calls; file names
 * are derived from the results path, the submission and the task. RunProgram starts sbatch without
 * a shell, so quoting matters just for the text inside the scripts.
 */
#include "SlurmBackend.h"

#include "SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string ShardFolder(const std::string& Results) { return Results + ".shards"; }

std::string ShardPath(const std::string& Results, int64_t Submission, int Task) {
    return ShardFolder(Results) + "/submission-" + std::to_string(Submission) + "-task-" +
           std::to_string(Task) + ".sqlite";
}

// A folder that cannot be opened, for instance because no task has made it yet, gives an empty
// list and no error.
std::vector<std::string> ShardFiles(const std::string& Results) {
    std::vector<std::string> Files;
    const std::string Folder = ShardFolder(Results);
    DIR* Dir = ::opendir(Folder.c_str());
    if (!Dir)
        return Files;
    while (const dirent* Entry = ::readdir(Dir)) {
        const std::string Name = Entry->d_name;
        // The test on the ending passes over SQLite's side files, such as
        // "submission-1-task-0.sqlite-journal", and the Slurm logs kept in the same folder.
        if (Name.rfind("submission-", 0) == 0 && Name.size() > 7 &&
            Name.substr(Name.size() - 7) == ".sqlite")
            Files.push_back(Folder + "/" + Name);
    }
    ::closedir(Dir);
    // readdir gives names in no set order. The sort is by text, so task-10 comes before task-2.
    std::sort(Files.begin(), Files.end());
    return Files;
}

// A single quote cannot be escaped within single quotes, so each one closes the text, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& Text) {
    std::string Result = "'";
    for (const char C : Text)
        Result += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Result + "'";
}

namespace {

bool HasControl(const std::string& Text) {
    return std::any_of(Text.begin(), Text.end(),
                       [](char C) { return static_cast<unsigned char>(C) < 32 || C == 127; });
}

bool OnlyOf(const std::string& Text, const char* Allowed) {
    return std::all_of(Text.begin(), Text.end(), [Allowed](char C) {
        return std::isalnum(static_cast<unsigned char>(C)) || std::strchr(Allowed, C);
    });
}

// sbatch reads #SBATCH lines up to the first command, so all of them must come before the exec
// line that the callers add.
std::string Header(const TSlurmSubmission& S, const std::string& Name, bool Array) {
    std::string Text = "#!/bin/sh\n";
    Text += "#SBATCH --job-name=" + Name + "\n";
    // Slurm's range includes both ends: 4 tasks give 0-3, the same numbering from 0 that
    // AddSubmission stores.
    if (Array)
        Text += "#SBATCH --array=0-" + std::to_string(S.Tasks - 1) + "\n";
    Text += "#SBATCH --output=" + ShardFolder(S.Results) +
            (Array ? "/slurm-%A_%a.out\n" : "/slurm-%j.out\n");
    if (!S.Partition.empty())
        Text += "#SBATCH --partition=" + S.Partition + "\n";
    if (!S.Time.empty())
        Text += "#SBATCH --time=" + S.Time + "\n";
    // The merge job leaves this out and gets Slurm's default, while the partition, time limit and
    // extra options go to both jobs.
    if (Array && S.CpusPerTask > 0)
        Text += "#SBATCH --cpus-per-task=" + std::to_string(S.CpusPerTask) + "\n";
    for (const std::string& Option : S.SbatchOptions)
        Text += "#SBATCH " + Option + "\n";
    return Text;
}

bool WriteScript(const std::string& Path, const std::string& Text, std::string& Problem) {
    if (!WriteFileSafely(Path, Text, Problem))
        return false;
    ::chmod(Path.c_str(), 0755);
    return true;
}

// The job id of sbatch --parsable's answer: "id" or "id;cluster".
std::string JobId(const std::string& Output) {
    std::string Id;
    // Stops at the first character that is no digit: "1234;west" gives "1234", and an answer
    // starting with a word gives an empty id.
    for (const char C : Output) {
        if (!std::isdigit(static_cast<unsigned char>(C)))
            break;
        Id += C;
    }
    return Id;
}

} // namespace

std::string SlurmSubmissionProblem(const TSlurmSubmission& S) {
    if (S.Tasks < 1)
        return "'--tasks' needs a whole number of 1 or more";
    if (!S.Partition.empty() && !OnlyOf(S.Partition, "_-.,"))
        return "'--partition " + S.Partition + "' is not a partition's name";
    if (!S.Time.empty() && !OnlyOf(S.Time, ":-"))
        return "'--time " + S.Time + "' is not a time limit (HH:MM:SS, D-HH:MM:SS or minutes)";
    // A line break within an option would end its #SBATCH comment, and the rest would run as a
    // shell command.
    for (const std::string& Option : S.SbatchOptions)
        if (Option.empty() || Option[0] != '-' || HasControl(Option))
            return "'--sbatch-option " + Option +
                   "' is not one option of sbatch (it starts with '-', on one line)";
    if (HasControl(S.Results) || HasControl(S.Program))
        return "the results database's path holds a line break, which a batch script cannot hold";
    return {};
}

std::string ArrayScriptPath(const TSlurmSubmission& S) {
    return S.Results + ".submission-" + std::to_string(S.Submission) + ".sh";
}

std::string MergeScriptPath(const TSlurmSubmission& S) {
    return S.Results + ".submission-" + std::to_string(S.Submission) + "-merge.sh";
}

std::string ArrayScript(const TSlurmSubmission& S) {
    std::string Text = Header(S, "zym-sweep", true);
    Text += "# One task of a ZYM sweep: its share of the sets, into its own shard database.\n";
    // The task variable stays outside ShellQuoted because the shell must expand it when the task
    // runs. With exec, the program's exit status becomes the job's.
    Text += "exec " + ShellQuoted(S.Program) + " sweep-task " + ShellQuoted(S.Results) +
            " --submission " + std::to_string(S.Submission) + " --task \"$SLURM_ARRAY_TASK_ID\"\n";
    return Text;
}

std::string MergeScript(const TSlurmSubmission& S) {
    std::string Text = Header(S, "zym-sweep-merge", false);
    Text += "# Takes what every task's shard holds into the results database.\n";
    Text += "exec " + ShellQuoted(S.Program) + " sweep-merge " + ShellQuoted(S.Results) + "\n";
    return Text;
}

bool SubmitToSlurm(const TSlurmSubmission& S, std::string& ArrayJob, std::string& MergeJob,
                   std::string& Problem) {
    if (Problem = SlurmSubmissionProblem(S); !Problem.empty())
        return false;
    // The folder has to exist before the jobs start, as Slurm writes their output there and does
    // not create folders. One left by an earlier submission is used again.
    if (::mkdir(ShardFolder(S.Results).c_str(), 0777) != 0 && errno != EEXIST) {
        Problem = "the folder '" + ShardFolder(S.Results) +
                  "' cannot be created: " + std::strerror(errno);
        return false;
    }
    // Both files are written before anything is submitted, so a failed write leaves no job in the
    // queue.
    if (!WriteScript(ArrayScriptPath(S), ArrayScript(S), Problem) ||
        !WriteScript(MergeScriptPath(S), MergeScript(S), Problem))
        return false;
    std::string Output;
    if (!RunProgram({"sbatch", "--parsable", ArrayScriptPath(S)}, Output, Problem)) {
        Problem = "sbatch refused the sweep's array job: " + Problem;
        return false;
    }
    ArrayJob = JobId(Output);
    if (ArrayJob.empty()) {
        Problem = "sbatch gave no job id for the array job: '" + Output + "'";
        return false;
    }
    // afterany lets the merge start once the array's tasks have ended, failed or not, so finished
    // shards are still collected.
    if (!RunProgram(
            {"sbatch", "--parsable", "--dependency=afterany:" + ArrayJob, MergeScriptPath(S)},
            Output, Problem)) {
        Problem = "sbatch refused the merge job (the array job " + ArrayJob +
                  " runs all the same; merge by hand with "
                  "zym-cli sweep-merge): " +
                  Problem;
        // ArrayJob stays set here although the call fails, since that job is already in the queue.
        return false;
    }
    MergeJob = JobId(Output);
    return true;
}

// Arguments must hold at least the program's name. The child inherits standard input and the
// environment.
bool RunProgram(const std::vector<std::string>& Arguments, std::string& Output,
                std::string& Problem) {
    Output.clear();
    int Out[2], Err[2];
    // The comma operator stores the message first and then makes false the value returned.
    if (::pipe2(Out, O_CLOEXEC) != 0)
        return Problem = std::strerror(errno), false;
    if (::pipe2(Err, O_CLOEXEC) != 0) {
        Problem = std::strerror(errno);
        ::close(Out[0]);
        ::close(Out[1]);
        return false;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The duplicates made as descriptors 1 and 2 lack the close-on-exec flag, so they survive into
    // the program while the pipe's own descriptors do not.
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    posix_spawn_file_actions_adddup2(&Actions, Err[1], 2);
    std::vector<char*> Argv;
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    pid_t Child = 0;
    const int Code = ::posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
    // Right after the spawn, whether or not it worked, the parent closes its write ends. If it
    // kept one open, read would never report the end and the loop below would not finish.
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Out[1]);
    ::close(Err[1]);
    // posix_spawnp returns its error code rather than setting errno.
    if (Code != 0) {
        ::close(Out[0]);
        ::close(Err[0]);
        Problem = "'" + Arguments[0] + "' cannot be started: " + std::strerror(Code);
        return false;
    }
    std::string Error;
    // Both pipes are watched together: reading one to its end first could leave the child blocked
    // on the other, full one.
    pollfd Fds[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
    int Open = 2;
    while (Open > 0) {
        if (::poll(Fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int I = 0; I < 2; ++I) {
            // poll ignores a negative descriptor, which is how a finished pipe is taken out. A
            // hang-up still leads to a read, as data may be left in the pipe.
            if (Fds[I].fd < 0 || !(Fds[I].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char Buffer[4096];
            const ssize_t Count = ::read(Fds[I].fd, Buffer, sizeof Buffer);
            if (Count > 0) {
                // Bounded: a program's answer here is a line or two.
                std::string& Into = I == 0 ? Output : Error;
                // Past the bound the data is still read but dropped, so the child does not block.
                // The size is tested before appending, so a text can exceed 1 MiB by up to 4095
                // bytes.
                if (Into.size() < (1 << 20))
                    Into.append(Buffer, static_cast<size_t>(Count));
            } else if (Count == 0 || errno != EINTR) {
                ::close(Fds[I].fd);
                Fds[I].fd = -1;
                --Open;
            }
        }
    }
    int Status = 0;
    // Collects the child's exit status, without which it would stay behind as a zombie. A signal
    // that interrupts the wait just repeats it.
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has not exited in this sense and counts as failed.
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        return true;
    // Line ends are cut because callers put this text inside longer messages.
    while (!Error.empty() && (Error.back() == '\n' || Error.back() == '\r'))
        Error.pop_back();
    Problem = Error.empty() ? "'" + Arguments[0] + "' failed" : Error;
    return false;
}
