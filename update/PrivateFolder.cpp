#include "PrivateFolder.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TPrivateFolder::~TPrivateFolder() {
    if (!Kept)
        RemoveAll();
    else if (Descriptor >= 0)
        ::close(Descriptor);
}

bool TPrivateFolder::Make(const std::string& Parent) {
    // A folder kept for its script stays; any other goes.
    if (Kept) {
        if (Descriptor >= 0)
            ::close(Descriptor);
        Descriptor = -1;
        FolderPath.clear();
        Kept = false;
    }
    RemoveAll();
    std::string Template = Parent;
    if (Template.empty() || Template.back() != '/')
        Template += '/';
    Template += "zym-update-XXXXXX";
    std::vector<char> Name(Template.begin(), Template.end());
    Name.push_back('\0');
    // mkdtemp makes the folder itself, with mode 0700, or fails: never one that was there.
    if (!::mkdtemp(Name.data()))
        return false;
    FolderPath = Name.data();
    Descriptor = ::open(FolderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat Info {};
    if (Descriptor < 0 || ::fstat(Descriptor, &Info) != 0 || !S_ISDIR(Info.st_mode) ||
        Info.st_uid != ::geteuid() || (Info.st_mode & 077) != 0) {
        RemoveAll();
        return false;
    }
    return true;
}

std::string TPrivateFolder::FilePath(std::string_view Name) const {
    return FolderPath + '/' + std::string(Name);
}

int TPrivateFolder::Create(std::string_view Name, mode_t Mode) const {
    if (Descriptor < 0) {
        errno = ENOENT;
        return -1;
    }
    const int File = ::openat(Descriptor, std::string(Name).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
    // The mode asked for, whatever the umask took away.
    if (File >= 0)
        ::fchmod(File, Mode);
    return File;
}

int TPrivateFolder::Open(std::string_view Name) const {
    if (Descriptor < 0) {
        errno = ENOENT;
        return -1;
    }
    const int File =
        ::openat(Descriptor, std::string(Name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat Info {};
    if (File >= 0 && (::fstat(File, &Info) != 0 || !S_ISREG(Info.st_mode))) {
        ::close(File);
        errno = EINVAL;
        return -1;
    }
    return File;
}

bool TPrivateFolder::Rename(std::string_view From, std::string_view To) const {
    return Descriptor >= 0 && ::renameat(Descriptor, std::string(From).c_str(), Descriptor,
                                         std::string(To).c_str()) == 0;
}

bool TPrivateFolder::Same(int File, std::string_view Name) const {
    struct stat Open {};
    struct stat Named {};
    return Descriptor >= 0 && ::fstat(File, &Open) == 0 &&
           ::fstatat(Descriptor, std::string(Name).c_str(), &Named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(Named.st_mode) && Open.st_dev == Named.st_dev && Open.st_ino == Named.st_ino;
}

void TPrivateFolder::Remove(std::string_view Name) const {
    if (Descriptor >= 0)
        ::unlinkat(Descriptor, std::string(Name).c_str(), 0);
}

void TPrivateFolder::RemoveAll() {
    if (Descriptor >= 0)
        ::close(Descriptor);
    Descriptor = -1;
    if (!FolderPath.empty()) {
        // Links in it are removed, never followed.
        std::error_code Error;
        std::filesystem::remove_all(FolderPath, Error);
    }
    FolderPath.clear();
}
