#include "SlurmCluster.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

const char* const Programs[] = {"munged", "slurmctld", "slurmd", "sbatch",
                                "squeue", "sinfo",     "scancel"};

// The daemons live in /usr/sbin, which is not in every user's PATH.
std::string FindProgram(const std::string& Name) {
    // A path is taken as it is, as execvp does.
    if (Name.find('/') != std::string::npos)
        return access(Name.c_str(), X_OK) == 0 ? Name : std::string();
    std::string Path = getenv("PATH") ? getenv("PATH") : "";
    Path += ":/usr/sbin:/sbin:/usr/local/sbin:/usr/bin:/bin";
    std::stringstream Dirs(Path);
    std::string Dir;
    while (std::getline(Dirs, Dir, ':')) {
        if (Dir.empty())
            continue;
        const std::string Candidate = Dir + "/" + Name;
        if (access(Candidate.c_str(), X_OK) == 0)
            return Candidate;
    }
    return {};
}

std::string ReadFile(const std::string& Path) {
    std::ifstream File(Path, std::ios::binary);
    std::stringstream Text;
    Text << File.rdbuf();
    return Text.str();
}

// The last few non-empty lines of a log, on one line.
std::string LastLines(const std::string& Path, std::size_t Count = 3) {
    std::stringstream Text(ReadFile(Path));
    std::vector<std::string> Lines;
    std::string Line;
    while (std::getline(Text, Line))
        if (!Line.empty())
            Lines.push_back(Line);
    if (Lines.empty())
        return "(its log " + Path + " is empty)";
    std::string Result;
    for (std::size_t I = Lines.size() > Count ? Lines.size() - Count : 0; I < Lines.size(); ++I)
        Result += (Result.empty() ? "" : " | ") + Lines[I];
    return Result;
}

std::string Trimmed(const std::string& Text) {
    const auto First = Text.find_first_not_of(" \t\r\n");
    if (First == std::string::npos)
        return {};
    return Text.substr(First, Text.find_last_not_of(" \t\r\n") - First + 1);
}

bool StartsWith(const std::string& Text, const std::string& Prefix) {
    return Text.compare(0, Prefix.size(), Prefix) == 0;
}

// The caller's environment without the variables that would steer a client elsewhere (a real
// cluster's SLURM_CONF, sbatch and squeue defaults, a surrounding job's ids), plus ours.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& Extra) {
    static const char* const Foreign[] = {"SLURM_",   "SBATCH_", "SQUEUE_", "SINFO_",
                                          "SCANCEL_", "SALLOC_", "SRUN_"};
    std::vector<std::string> Result;
    for (char** Entry = environ; Entry && *Entry; ++Entry) {
        const std::string Variable = *Entry;
        if (std::none_of(std::begin(Foreign), std::end(Foreign),
                         [&](const char* Prefix) { return StartsWith(Variable, Prefix); }))
            Result.push_back(Variable);
    }
    Result.insert(Result.end(), Extra.begin(), Extra.end());
    return Result;
}

std::vector<char*> Pointers(std::vector<std::string>& Strings) {
    std::vector<char*> Result;
    for (std::string& String : Strings)
        Result.push_back(String.data());
    Result.push_back(nullptr);
    return Result;
}

// Free ports, found by binding to port 0; all sockets are held until the last is bound so that
// the ports differ.
bool FreePorts(int Count, std::vector<int>& Ports, std::string& WhyNot) {
    std::vector<int> Sockets;
    for (int I = 0; I < Count; ++I) {
        const int Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t Length = sizeof Address;
        if (Socket < 0 ||
            bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
            getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
            WhyNot = std::string("no free port: ") + strerror(errno);
            if (Socket >= 0)
                close(Socket);
            break;
        }
        Sockets.push_back(Socket);
        Ports.push_back(ntohs(Address.sin_port));
    }
    for (const int Socket : Sockets)
        close(Socket);
    return static_cast<int>(Ports.size()) == Count;
}

std::string ShortHostName() {
    char Name[256] = {};
    if (gethostname(Name, sizeof Name - 1) != 0)
        return "localhost";
    std::string Host = Name;
    return Host.substr(0, Host.find('.'));
}

int CpuCount() {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof Set, &Set) == 0 && CPU_COUNT(&Set) > 0)
        return CPU_COUNT(&Set);
    return 1;
}

// Waits for a child of ours at most Limit; true once it has been reaped.
bool Reaped(pid_t Id, std::chrono::milliseconds Limit) {
    const auto Deadline = TClock::now() + Limit;
    for (;;) {
        const pid_t Result = waitpid(Id, nullptr, WNOHANG);
        if (Result == Id || (Result < 0 && errno == ECHILD))
            return true;
        if (TClock::now() >= Deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

bool IsFinalState(const std::string& State) {
    static const char* const Running[] = {
        "PENDING",   "RUNNING",     "CONFIGURING",   "COMPLETING",  "SUSPENDED",
        "REQUEUED",  "REQUEUE_FED", "REQUEUE_HOLD",  "RESIZING",    "SIGNALING",
        "STAGE_OUT", "STOPPED",     "RESV_DEL_HOLD", "SPECIAL_EXIT"};
    return std::none_of(std::begin(Running), std::end(Running),
                        [&](const char* Name) { return State == Name; });
}

} // namespace

bool TSlurmCluster::Available(std::string& WhyNot) {
    if (geteuid() != 0) {
        WhyNot = "the one-node Slurm cluster needs root: slurmd starts each job as its owner "
                 "(run the test as root)";
        return false;
    }
    std::string Missing;
    for (const char* Program : Programs)
        if (FindProgram(Program).empty())
            Missing += (Missing.empty() ? "" : ", ") + std::string(Program);
    if (!Missing.empty()) {
        WhyNot = "no " + Missing +
                 " on this machine (Debian's munge, slurmctld, slurmd and "
                 "slurm-client packages)";
        return false;
    }
    return true;
}

std::vector<std::string> TSlurmCluster::Environment() const { return {"SLURM_CONF=" + ConfPath_}; }

std::vector<pid_t> TSlurmCluster::DaemonIds() const {
    std::vector<pid_t> Ids;
    for (const TDaemon& Daemon : Daemons)
        Ids.push_back(Daemon.Id);
    return Ids;
}

bool TSlurmCluster::Start(std::string& WhyNot) {
    Stop();
    if (!Available(WhyNot))
        return false;

    const char* TempDir = getenv("TMPDIR");
    std::string Template =
        std::string(TempDir && *TempDir ? TempDir : "/tmp") + "/zym-slurm-XXXXXX";
    if (!mkdtemp(Template.data())) {
        WhyNot = "cannot make a temporary folder from " + Template + ": " + strerror(errno);
        return false;
    }
    Folder_ = Template;
    // munged wants its socket reachable by all; the files inside keep their own modes.
    chmod(Folder_.c_str(), 0711);
    ConfPath_ = Folder_ + "/slurm.conf";
    const auto Fail = [&](const std::string& Reason) {
        WhyNot = Reason;
        Stop();
        return false;
    };

    // munged insists on a key readable by its owner only.
    const std::string KeyPath = Folder_ + "/munge.key";
    {
        std::ifstream Random("/dev/urandom", std::ios::binary);
        std::string Key(1024, '\0');
        Random.read(Key.data(), static_cast<std::streamsize>(Key.size()));
        const int File = open(KeyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0400);
        const bool Written =
            Random && File >= 0 &&
            write(File, Key.data(), Key.size()) == static_cast<ssize_t>(Key.size());
        if (File >= 0)
            close(File);
        if (!Written)
            return Fail("cannot write the munge key " + KeyPath);
    }

    std::vector<int> Ports;
    if (!FreePorts(2, Ports, WhyNot))
        return Fail(WhyNot);
    const std::string Host = ShortHostName();
    const std::string ConfError = WriteConf(Host, Ports[0], Ports[1]);
    if (!ConfError.empty())
        return Fail(ConfError);
    for (const char* Sub : {"/state", "/spool"})
        if (mkdir((Folder_ + Sub).c_str(), 0700) != 0)
            return Fail("cannot make " + Folder_ + Sub + ": " + strerror(errno));

    // -F keeps munged in the foreground, so that its process id is the one spawned here; -f lets
    // it run as root.
    const std::string Socket = Folder_ + "/munge.socket";
    if (!StartDaemon("munged",
                     {FindProgram("munged"), "-F", "-f", "--key-file=" + KeyPath,
                      "--socket=" + Socket, "--pid-file=" + Folder_ + "/munged.pid",
                      "--log-file=" + Folder_ + "/munged.log",
                      "--seed-file=" + Folder_ + "/munged.seed"},
                     Folder_ + "/munged.log", WhyNot))
        return Fail(WhyNot);
    const auto Deadline = TClock::now() + 10s;
    for (struct stat Status{}; stat(Socket.c_str(), &Status) != 0 || !S_ISSOCK(Status.st_mode);) {
        if (const std::string Exited = ExitedDaemon(); !Exited.empty())
            return Fail(Exited);
        if (TClock::now() >= Deadline)
            return Fail("munged made no socket " + Socket +
                        " within 10 s: " + LastLines(Folder_ + "/munged.log"));
        std::this_thread::sleep_for(20ms);
    }

    if (!StartDaemon("slurmctld", {FindProgram("slurmctld"), "-D", "-f", ConfPath_},
                     Folder_ + "/slurmctld.log", WhyNot) ||
        !StartDaemon("slurmd", {FindProgram("slurmd"), "-D", "-f", ConfPath_},
                     Folder_ + "/slurmd.log", WhyNot) ||
        !WaitUntilIdle(WhyNot))
        return Fail(WhyNot);
    return true;
}

std::string TSlurmCluster::WriteConf(const std::string& Host, int CtldPort, int SlurmdPort) {
    std::ofstream Conf(ConfPath_);
    // The node and the controller are reached on the loopback address, whatever the host name
    // resolves to; slurmd still finds its node by the host name.
    Conf << "ClusterName=zymtest\n"
         << "SlurmctldHost=" << Host << "(127.0.0.1)\n"
         << "SlurmctldPort=" << CtldPort << "\n"
         << "SlurmdPort=" << SlurmdPort << "\n"
         << "AuthType=auth/munge\n"
         << "AuthInfo=socket=" << Folder_ << "/munge.socket\n"
         << "CredType=cred/munge\n"
         << "SlurmUser=root\n"
         << "SlurmdUser=root\n"
         << "StateSaveLocation=" << Folder_ << "/state\n"
         << "SlurmdSpoolDir=" << Folder_ << "/spool\n"
         << "SlurmctldPidFile=" << Folder_ << "/slurmctld.pid\n"
         << "SlurmdPidFile=" << Folder_ << "/slurmd.pid\n"
         << "SlurmctldLogFile=" << Folder_ << "/slurmctld.log\n"
         << "SlurmdLogFile=" << Folder_
         << "/slurmd.log\n"
         // No cgroups, no accounting: nothing outside the folder is needed.
         << "ProctrackType=proctrack/linuxproc\n"
         << "TaskPlugin=task/none\n"
         << "JobAcctGatherType=jobacct_gather/none\n"
         << "AccountingStorageType=accounting_storage/none\n"
         << "JobCompType=jobcomp/none\n"
         << "SelectType=select/cons_tres\n"
         << "SelectTypeParameters=CR_CPU\n"
         // Jobs wait for the main scheduling pass, by default once a minute; once a second here.
         // A job whose dependency can never be met is cancelled rather than left pending.
         << "SchedulerType=sched/builtin\n"
         << "SchedulerParameters=sched_interval=1,kill_invalid_depend\n"
         // Finished jobs stay visible to squeue for an hour, so that their states can be read.
         << "MinJobAge=3600\n"
         << "KillWait=2\n"
         << "MailProg=/bin/true\n"
         << "MpiDefault=none\n"
         << "ReturnToService=2\n"
         << "NodeName=" << Host << " NodeAddr=127.0.0.1 CPUs=" << CpuCount() << " State=UNKNOWN\n"
         << "PartitionName=main Nodes=" << Host << " Default=YES MaxTime=INFINITE State=UP\n";
    Conf.close();
    if (!Conf)
        return "cannot write " + ConfPath_;
    return {};
}

bool TSlurmCluster::StartDaemon(const std::string& Name, const std::vector<std::string>& Argv,
                                const std::string& LogPath, std::string& WhyNot) {
    // Everything the child needs is made before fork.
    std::vector<std::string> Arguments = Argv;
    std::vector<std::string> Variables = ChildEnvironment(Environment());
    std::vector<char*> ArgumentPointers = Pointers(Arguments);
    std::vector<char*> VariablePointers = Pointers(Variables);
    const std::string OutputPath = Folder_ + "/" + Name + ".out";
    const pid_t Parent = getpid();

    const pid_t Id = fork();
    if (Id < 0) {
        WhyNot = "cannot start " + Name + ": " + strerror(errno);
        return false;
    }
    if (Id == 0) {
        // Should the test die without stopping the cluster, the daemons go with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != Parent)
            _exit(127);
        const int Null = open("/dev/null", O_RDONLY);
        const int Output = open(OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (Null < 0 || Output < 0 || dup2(Null, 0) < 0 || dup2(Output, 1) < 0 ||
            dup2(Output, 2) < 0)
            _exit(127);
        execve(ArgumentPointers[0], ArgumentPointers.data(), VariablePointers.data());
        _exit(127);
    }
    Daemons.push_back({Name, LogPath, Id});
    return true;
}

std::string TSlurmCluster::ExitedDaemon() {
    for (TDaemon& Daemon : Daemons) {
        int Status = 0;
        if (Daemon.Id <= 0 || waitpid(Daemon.Id, &Status, WNOHANG) != Daemon.Id)
            continue;
        Daemon.Id = -1;
        const std::string How = WIFEXITED(Status)
                                    ? "exited with status " + std::to_string(WEXITSTATUS(Status))
                                    : "was killed by signal " + std::to_string(WTERMSIG(Status));
        // A daemon that dies early often says why on its standard error only.
        std::string Log = LastLines(Daemon.LogPath);
        if (StartsWith(Log, "(its log"))
            Log = LastLines(Folder_ + "/" + Daemon.Name + ".out");
        return Daemon.Name + " " + How + ": " + Log;
    }
    return {};
}

bool TSlurmCluster::WaitUntilIdle(std::string& WhyNot) {
    const auto Deadline = TClock::now() + 20s;
    std::string State;
    for (;;) {
        if (const std::string Exited = ExitedDaemon(); !Exited.empty()) {
            WhyNot = Exited;
            return false;
        }
        const TCommandResult Info = Run({"sinfo", "-h", "-o", "%T"});
        State = Trimmed(Info.ExitStatus == 0 ? Info.Output : Info.Errors);
        if (Info.ExitStatus == 0 && State == "idle")
            return true;
        if (TClock::now() >= Deadline)
            break;
        std::this_thread::sleep_for(100ms);
    }
    WhyNot = "the node did not become idle within 20 s (sinfo: " +
             (State.empty() ? std::string("nothing") : State.substr(0, State.find('\n'))) +
             "); slurmd: " + LastLines(Folder_ + "/slurmd.log", 2) +
             "; slurmctld: " + LastLines(Folder_ + "/slurmctld.log", 2);
    return false;
}

TSlurmCluster::TCommandResult TSlurmCluster::Run(const std::vector<std::string>& Argv) const {
    TCommandResult Result;
    if (Argv.empty())
        return Result;
    std::vector<std::string> Arguments = Argv;
    Arguments[0] = FindProgram(Argv[0]);
    if (Arguments[0].empty()) {
        Result.Errors = "no " + Argv[0] + " on this machine";
        return Result;
    }
    std::vector<std::string> Variables = ChildEnvironment(Environment());
    std::vector<char*> ArgumentPointers = Pointers(Arguments);
    std::vector<char*> VariablePointers = Pointers(Variables);
    const std::string WorkFolder = Folder_;

    int OutputPipe[2], ErrorPipe[2];
    if (pipe2(OutputPipe, O_CLOEXEC) != 0)
        return Result;
    if (pipe2(ErrorPipe, O_CLOEXEC) != 0) {
        close(OutputPipe[0]);
        close(OutputPipe[1]);
        return Result;
    }
    const pid_t Id = fork();
    if (Id == 0) {
        // Output files a job names relative to its folder land in the cluster's folder.
        if ((!WorkFolder.empty() && chdir(WorkFolder.c_str()) != 0) || dup2(OutputPipe[1], 1) < 0 ||
            dup2(ErrorPipe[1], 2) < 0)
            _exit(127);
        const int Null = open("/dev/null", O_RDONLY);
        if (Null >= 0)
            dup2(Null, 0);
        execve(ArgumentPointers[0], ArgumentPointers.data(), VariablePointers.data());
        _exit(127);
    }
    close(OutputPipe[1]);
    close(ErrorPipe[1]);
    if (Id < 0) {
        close(OutputPipe[0]);
        close(ErrorPipe[0]);
        Result.Errors = std::string("cannot start ") + Argv[0] + ": " + strerror(errno);
        return Result;
    }

    pollfd Pipes[2] = {{OutputPipe[0], POLLIN, 0}, {ErrorPipe[0], POLLIN, 0}};
    std::string* Texts[2] = {&Result.Output, &Result.Errors};
    int Open = 2;
    while (Open > 0) {
        if (poll(Pipes, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int I = 0; I < 2; ++I) {
            if (Pipes[I].fd < 0 || Pipes[I].revents == 0)
                continue;
            char Buffer[4096];
            const ssize_t Count = read(Pipes[I].fd, Buffer, sizeof Buffer);
            if (Count > 0) {
                Texts[I]->append(Buffer, static_cast<std::size_t>(Count));
            } else if (Count == 0 || errno != EINTR) {
                close(Pipes[I].fd);
                Pipes[I].fd = -1;
                --Open;
            }
        }
    }
    for (const pollfd& Pipe : Pipes)
        if (Pipe.fd >= 0)
            close(Pipe.fd);
    int Status = 0;
    while (waitpid(Id, &Status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(Status))
        Result.ExitStatus = WEXITSTATUS(Status);
    return Result;
}

bool TSlurmCluster::WaitForJobs(const std::vector<std::string>& Ids,
                                std::map<std::string, std::string>& States, std::string& WhyNot,
                                std::chrono::seconds Limit) const {
    std::string IdList;
    for (const std::string& Id : Ids)
        IdList += (IdList.empty() ? "" : ",") + Id;
    const auto Deadline = TClock::now() + Limit;
    for (;;) {
        const TCommandResult Queue =
            Run({"squeue", "-h", "-t", "all", "-j", IdList, "-o", "%i %T"});
        if (Queue.ExitStatus != 0) {
            WhyNot = "squeue failed: " + Trimmed(Queue.Errors);
            return false;
        }
        States.clear();
        std::stringstream Lines(Queue.Output);
        std::string Line;
        bool Finished = true;
        while (std::getline(Lines, Line)) {
            std::stringstream Fields(Line);
            std::string Job, State;
            if (!(Fields >> Job >> State))
                continue;
            States[Job] = State;
            Finished = Finished && IsFinalState(State);
        }
        // Every job must be seen: one that squeue no longer knows cannot be told finished.
        for (const std::string& Id : Ids)
            Finished =
                Finished && std::any_of(States.begin(), States.end(), [&](const auto& Entry) {
                    return Entry.first == Id || StartsWith(Entry.first, Id + "_");
                });
        if (Finished)
            return true;
        if (TClock::now() >= Deadline) {
            WhyNot = "jobs " + IdList + " not finished within " + std::to_string(Limit.count()) +
                     " s: " + Trimmed(Queue.Output);
            return false;
        }
        std::this_thread::sleep_for(200ms);
    }
}

void TSlurmCluster::CancelJobs() {
    const TCommandResult Queue = Run({"squeue", "-h", "-o", "%A"});
    std::vector<std::string> Cancel = {"scancel"};
    std::stringstream Ids(Queue.Output);
    for (std::string Id; Ids >> Id;)
        if (std::find(Cancel.begin(), Cancel.end(), Id) == Cancel.end())
            Cancel.push_back(Id);
    if (Queue.ExitStatus != 0 || Cancel.size() == 1)
        return;
    Run(Cancel);
    // Until their steps have ended, so that none outlives slurmd.
    const auto Deadline = TClock::now() + 10s;
    while (TClock::now() < Deadline) {
        const TCommandResult Left = Run({"squeue", "-h", "-o", "%A"});
        if (Left.ExitStatus != 0 || Trimmed(Left.Output).empty())
            break;
        std::this_thread::sleep_for(100ms);
    }
}

void TSlurmCluster::Stop() {
    if (Folder_.empty())
        return;
    // Reaps the daemons that have ended already, so that no id is signalled after its reuse.
    while (!ExitedDaemon().empty()) {
    }
    const bool ControllerRuns = std::any_of(Daemons.begin(), Daemons.end(), [](const TDaemon& D) {
        return D.Name == "slurmctld" && D.Id > 0;
    });
    if (ControllerRuns)
        CancelJobs();

    // slurmd and slurmctld together, munged after them: they need it while they shut down.
    for (const bool Munge : {false, true}) {
        std::vector<pid_t> Ending;
        for (TDaemon& Daemon : Daemons)
            if (Daemon.Id > 0 && (Daemon.Name == "munged") == Munge) {
                kill(Daemon.Id, SIGTERM);
                Ending.push_back(Daemon.Id);
                Daemon.Id = -1;
            }
        for (const pid_t Id : Ending)
            if (!Reaped(Id, 5s)) {
                kill(Id, SIGKILL);
                waitpid(Id, nullptr, 0);
            }
    }
    Daemons.clear();

    // A job step that outlived its slurmd still names the folder; it is ours alone.
    for (const pid_t Id : ProcessesOf(Folder_))
        kill(Id, SIGKILL);

    std::error_code Ignored;
    std::filesystem::remove_all(Folder_, Ignored);
    Folder_.clear();
    ConfPath_.clear();
}

std::vector<pid_t> TSlurmCluster::ProcessesOf(const std::string& Folder) {
    std::vector<pid_t> Ids;
    if (Folder.empty())
        return Ids;
    // Every path the cluster names lies inside the folder.
    const std::string Marker = Folder + "/";
    const std::string Self = std::to_string(getpid());
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc", Error)) {
        const std::string Name = Entry.path().filename().string();
        if (Name.empty() || !std::all_of(Name.begin(), Name.end(), ::isdigit) || Name == Self)
            continue;
        // Arguments and variables are separated by NULs; the folder is a plain substring.
        if (ReadFile(Entry.path() / "cmdline").find(Marker) != std::string::npos ||
            ReadFile(Entry.path() / "environ").find(Marker) != std::string::npos)
            Ids.push_back(static_cast<pid_t>(std::stol(Name)));
    }
    std::sort(Ids.begin(), Ids.end());
    return Ids;
}
