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

bool WriteAll(int Fd, const std::string& Text) {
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

} // namespace

bool WriteFileSafely(const std::string& FileName, const std::string& Text, std::string& Error) {
    struct stat Existing {};
    const bool Exists = ::stat(FileName.c_str(), &Existing) == 0;
    if (Exists) {
        if (S_ISDIR(Existing.st_mode)) {
            Error = Describe(FileName, EISDIR);
            return false;
        }
        // Even a user who could replace it (the owner of the folder, or root) must not: a
        // read-only file says it is not to be written.
        if ((Existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(FileName.c_str(), W_OK) != 0) {
            Error = Describe(FileName, EACCES);
            return false;
        }
    }

    std::vector<char> Temporary(FileName.begin(), FileName.end());
    const char Suffix[] = ".zym-XXXXXX";
    Temporary.insert(Temporary.end(), Suffix, Suffix + sizeof Suffix);
    const int Fd = ::mkstemp(Temporary.data());
    if (Fd < 0) {
        Error = Describe(FileName, errno);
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
        Error = Describe(FileName, Written ? errno : WriteError);
        ::unlink(Temporary.data());
        return false;
    }
    if (::rename(Temporary.data(), FileName.c_str()) != 0) {
        Error = Describe(FileName, errno);
        ::unlink(Temporary.data());
        return false;
    }
    return true;
}
