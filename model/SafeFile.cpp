#include "SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Describe(const std::string& FileName, int Code) {
    return "the file '" + FileName + "' cannot be written: " + std::strerror(Code);
}

} // namespace

bool WriteAll(int Fd, std::string_view Text) {
    const char* Data = Text.data();
    size_t Left = Text.size();
    while (Left > 0) {
        const ssize_t Written = ::write(Fd, Data, Left);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Data += Written;
        Left -= static_cast<size_t>(Written);
    }
    return true;
}

std::string FollowLinks(const std::string& FileName) {
    std::string Path = FileName;
    // As many links as the system itself follows; a loop ends there and fails when written.
    for (int Hop = 0; Hop < 40; ++Hop) {
        struct stat Link {};
        if (::lstat(Path.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode))
            return Path;
        std::vector<char> Target(static_cast<size_t>(Link.st_size > 0 ? Link.st_size : 255) + 1);
        const ssize_t Size = ::readlink(Path.c_str(), Target.data(), Target.size());
        if (Size < 0 || static_cast<size_t>(Size) >= Target.size())
            return Path;
        std::string Next(Target.data(), static_cast<size_t>(Size));
        if (Next.empty())
            return Path;
        // A relative target is relative to the folder of the link, not to ours.
        if (Next.front() != '/') {
            const size_t Slash = Path.rfind('/');
            if (Slash != std::string::npos)
                Next = Path.substr(0, Slash + 1) + Next;
        }
        Path = Next;
    }
    return Path;
}

bool WriteFileSafely(const std::string& Name, const std::string& Text, std::string& Error) {
    // Through a symbolic link the file written is the one it points to: the link stays.
    const std::string FileName = FollowLinks(Name);
    struct stat Link {};
    if (::lstat(FileName.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode)) {
        Error = Describe(Name, ELOOP);
        return false;
    }
    struct stat Existing {};
    const bool Exists = ::stat(FileName.c_str(), &Existing) == 0;
    if (Exists) {
        if (S_ISDIR(Existing.st_mode)) {
            Error = Describe(Name, EISDIR);
            return false;
        }
        // Even a user who could replace it (the owner of the folder, or root) must not: a
        // read-only file says it is not to be written.
        if ((Existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(FileName.c_str(), W_OK) != 0) {
            Error = Describe(Name, EACCES);
            return false;
        }
    }

    std::vector<char> Temporary(FileName.begin(), FileName.end());
    const char Suffix[] = ".zym-XXXXXX";
    Temporary.insert(Temporary.end(), Suffix, Suffix + sizeof Suffix);
    const int Fd = ::mkstemp(Temporary.data());
    if (Fd < 0) {
        Error = Describe(Name, errno);
        return false;
    }
    // The new file keeps the permissions of the one it replaces; a new one gets the usual ones.
    mode_t Mode = 0666;
    if (Exists) {
        Mode = Existing.st_mode & 07777;
    } else {
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        Mode &= ~Mask;
    }
    const bool Written = WriteAll(Fd, Text) && ::fchmod(Fd, Mode) == 0 && ::fsync(Fd) == 0;
    const int WriteError = errno;
    if (::close(Fd) != 0 || !Written) {
        Error = Describe(Name, Written ? errno : WriteError);
        ::unlink(Temporary.data());
        return false;
    }
    if (::rename(Temporary.data(), FileName.c_str()) != 0) {
        Error = Describe(Name, errno);
        ::unlink(Temporary.data());
        return false;
    }
    return true;
}
