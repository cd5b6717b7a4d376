#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

// The folder of one update check: made in the temporary folder for its owner only (mode 0700)
// under a name nobody can guess, so that no other user can put, swap or link a file where the
// check keeps the version file, the download and the replacement script. Files in it are made
// anew, never over a file or a link already there, and never through a link.
class TPrivateFolder {
  public:
    TPrivateFolder() = default;
    // Removes the folder with what it holds, unless it was kept.
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    // Makes Parent/"zym-update-XXXXXX" (six random characters). False when it cannot be made,
    // or when what was made is not a folder of this user's alone.
    bool Make(const std::string& Parent);
    bool Made() const { return Descriptor >= 0; }
    const std::string& Path() const { return FolderPath; }
    std::string FilePath(std::string_view Name) const;

    // A new file of that name with that mode, open for writing; -1 (errno set) when anything of
    // that name is there already.
    int Create(std::string_view Name, mode_t Mode) const;
    // The regular file of that name, open for reading, never through a link; -1 otherwise.
    int Open(std::string_view Name) const;
    bool Rename(std::string_view From, std::string_view To) const;
    // Whether Name is the very file open at Descriptor (not a link, nor another file since).
    bool Same(int Descriptor, std::string_view Name) const;
    void Remove(std::string_view Name) const;

    // Leaves the folder to whoever removes it later (the replacement script).
    void Keep() { Kept = true; }
    // Removes the folder with what it holds now.
    void RemoveAll();

  private:
    std::string FolderPath;
    int Descriptor = -1;
    bool Kept = false;
};
