#include "DataFileWriter.h"

#include "SafeFile.h"
#include "SimulationRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file of a data file: hidden beside it, so that a second run to the same data
// file finds it (and its lock) by name.
std::string TemporaryPathOf(const std::string& Target) {
    const size_t Slash = Target.rfind('/');
    const size_t Start = Slash == std::string::npos ? 0 : Slash + 1;
    return Target.substr(0, Start) + "." + Target.substr(Start) + ".zym-run";
}

enum class TLock { Locked, Busy, Failed };

// Opens and locks the temporary file Path. A lock taken on a file that another run has just
// renamed into its data file's place is not the temporary file's any more: tried again.
TLock LockTemporary(const std::string& Path, int& Fd, int& Code) {
    for (int Attempt = 0; Attempt < 8; ++Attempt) {
        Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (Fd < 0) {
            Code = errno;
            return TLock::Failed;
        }
        if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
            Code = errno;
            ::close(Fd);
            Fd = -1;
            return Code == EWOULDBLOCK ? TLock::Busy : TLock::Failed;
        }
        struct stat Opened {
        }, Named{};
        if (::fstat(Fd, &Opened) == 0 && ::lstat(Path.c_str(), &Named) == 0 &&
            Opened.st_dev == Named.st_dev && Opened.st_ino == Named.st_ino) {
            if (!S_ISREG(Opened.st_mode)) {
                Code = EINVAL;
                ::close(Fd);
                Fd = -1;
                return TLock::Failed;
            }
            return TLock::Locked;
        }
        ::close(Fd);
        Fd = -1;
    }
    Code = EBUSY;
    return TLock::Busy;
}

bool Exists(const std::string& Path) {
    struct stat Info {};
    return ::lstat(Path.c_str(), &Info) == 0;
}

} // namespace

TDataFileWriter::~TDataFileWriter() { Discard(); }

bool TDataFileWriter::Fail(const char* Verb, int Code) {
    Problem = "the data file '" + ShownPath + "' cannot be " + Verb + ": " + std::strerror(Code);
    return false;
}

std::unique_ptr<TDataFileWriter> TDataFileWriter::Open(const std::string& Path,
                                                       std::string& Problem) {
    // A file-size limit makes a write fail instead of ending the program, so that the run can
    // say why it stopped.
    static std::once_flag IgnoreFileSizeSignal;
    std::call_once(IgnoreFileSizeSignal, [] { std::signal(SIGXFSZ, SIG_IGN); });

    std::unique_ptr<TDataFileWriter> Writer(new TDataFileWriter);
    Writer->ShownPath = Path;
    Writer->TargetPath = FollowLinks(Path);
    struct stat Target {};
    if (::lstat(Writer->TargetPath.c_str(), &Target) == 0) {
        // A device or a pipe (/dev/stdout, a named pipe) is written as it is: it has no
        // earlier content to keep and cannot be replaced.
        if (S_ISCHR(Target.st_mode) || S_ISFIFO(Target.st_mode)) {
            Writer->Fd = ::open(Writer->TargetPath.c_str(), O_WRONLY | O_CLOEXEC);
            if (Writer->Fd < 0) {
                Writer->Fail("written", errno);
                Problem = Writer->Problem;
                return nullptr;
            }
            return Writer;
        }
        if (S_ISLNK(Target.st_mode) || S_ISDIR(Target.st_mode)) {
            Writer->Fail("created", S_ISDIR(Target.st_mode) ? EISDIR : ELOOP);
            Problem = Writer->Problem;
            return nullptr;
        }
        // A read-only data file says it is not to be replaced, as a saved model does.
        if ((Target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(Writer->TargetPath.c_str(), W_OK) != 0) {
            Writer->Fail("written", EACCES);
            Problem = Writer->Problem;
            return nullptr;
        }
        Writer->HadTarget = true;
        Writer->TargetMode = Target.st_mode & 07777;
    }
    const std::string Temporary = TemporaryPathOf(Writer->TargetPath);
    int Code = 0;
    switch (LockTemporary(Temporary, Writer->Fd, Code)) {
    case TLock::Locked: break;
    case TLock::Busy:
        Problem = "the data file '" + Path + "' is being written by another run";
        return nullptr;
    case TLock::Failed:
        Writer->Fail("created", Code);
        Problem = Writer->Problem;
        return nullptr;
    }
    Writer->TemporaryPath = Temporary;
    if (::ftruncate(Writer->Fd, 0) != 0 ||
        (Writer->HadTarget && ::fchmod(Writer->Fd, Writer->TargetMode) != 0)) {
        Writer->Fail("created", errno);
        Problem = Writer->Problem;
        return nullptr;
    }
    return Writer;
}

std::unique_ptr<TDataFileWriter> TDataFileWriter::OpenFree(const std::string& Folder,
                                                           const std::string& Name,
                                                           std::string& Problem) {
    const size_t Dot = Name.rfind('.');
    const std::string Stem = Dot == std::string::npos ? Name : Name.substr(0, Dot);
    const std::string Extension = Dot == std::string::npos ? "" : Name.substr(Dot);
    for (int Number = 1; Number <= 10000; ++Number) {
        const std::string Path =
            Folder + "/" + (Number == 1 ? Name : Stem + "_" + std::to_string(Number) + Extension);
        if (Exists(Path))
            continue;
        std::string Busy;
        std::unique_ptr<TDataFileWriter> Writer = Open(Path, Busy);
        if (!Writer) {
            if (Busy.find("another run") != std::string::npos)
                continue;
            Problem = Busy;
            return nullptr;
        }
        // Another run may have finished this very name between the look and the lock.
        if (!Exists(Path))
            return Writer;
    }
    Problem = "no free name is left for the data file '" + Folder + "/" + Name + "'";
    return nullptr;
}

void TDataFileWriter::AddNumber(double Value, std::string_view DecimalSeparator) {
    Line += '\t';
    AppendGeneralFloatText(Line, Value, DecimalSeparator);
}

bool TDataFileWriter::EndLine() {
    Line += "\r\n";
    if (!WriteAll(Fd, Line))
        return Fail("written", errno);
    Line.clear();
    return true;
}

bool TDataFileWriter::Commit() {
    if (Fd < 0)
        return false;
    if (TemporaryPath.empty()) {
        const int Result = ::close(Fd);
        Fd = -1;
        return Result == 0 || Fail("written", errno);
    }
    // On disk before it replaces anything: a disk that fills up as the file is flushed leaves
    // the earlier file as it was.
    if (::fsync(Fd) != 0) {
        Fail("written", errno);
        Discard();
        return false;
    }
    if (::rename(TemporaryPath.c_str(), TargetPath.c_str()) != 0) {
        Fail("written", errno);
        Discard();
        return false;
    }
    TemporaryPath.clear();
    // Closed after the rename, so that no other run can lock the file while it still has the
    // temporary name.
    const int Result = ::close(Fd);
    Fd = -1;
    if (Result != 0)
        return Fail("written", errno);
    return true;
}

void TDataFileWriter::Discard() {
    if (!TemporaryPath.empty())
        ::unlink(TemporaryPath.c_str());
    TemporaryPath.clear();
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
}
