/*
 * Turns the proxy password into text for the settings and back. New values go through libsodium
 * under a key read from a private file, while values with no known prefix are only un-rotated,
 * byte by byte. Protect reads the key file and creates it if it is missing; Unprotect takes a
 * stored text apart, then reads the same file but never creates it. The file helpers report
 * trouble through an Error string and a TKeyRead result, which the protector turns into an empty
 * optional plus LastError. Every libsodium call made here relies on SodiumReady having succeeded
 * first.
 */
#include "ProxyPassword.h"

#include <sodium.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// ---- The scramble of earlier versions ----

unsigned char RotateLeft(unsigned char Byte, unsigned Places) {
    // Bits pushed out at the top come back at the bottom: 0x81 turned by 1 gives 0x102 | 0x01,
    // which the cast cuts to 0x03.
    Places %= 8;
    if (Places == 0)
        return Byte;
    return static_cast<unsigned char>((Byte << Places) | (Byte >> (8 - Places)));
}

unsigned char RotateRight(unsigned char Byte, unsigned Places) {
    // A turn to the right by n is a turn to the left by 8 - n, so 3 becomes 5; the outer % 8
    // brings the 8 that comes from n = 0 back to 0.
    return RotateLeft(Byte, (8 - Places % 8) % 8);
}

// Without a key the byte at position i turns by (i + 1) mod 8 places. With a key, the amount is
// the sum of the codes of all the key's characters plus the code of key[i mod key length], mod 8:
// the key's term takes the place of the position's, and only the direction still depends on i.
// Codes are those of the bytes, 0 to 255.
class TRotation {
  public:
    explicit TRotation(std::string_view Key) : Key(Key) {
        // The cast matters where char is signed: bytes above 127 would otherwise be added as
        // negative numbers and change the amounts. Overflow of the sum is harmless, since size_t
        // wraps at a multiple of 8.
        for (char C : Key)
            KeySum += static_cast<unsigned char>(C);
    }
    unsigned Places(std::size_t Position) const {
        if (Key.empty())
            return (Position + 1) % 8;
        // With the key "ab" the sum is 97 + 98 = 195, so position 0 turns by (195 + 97) % 8 = 4
        // and position 1 by (195 + 98) % 8 = 5.
        return (KeySum + static_cast<unsigned char>(Key[Position % Key.size()])) % 8;
    }

  private:
    // Only a view: the characters of the key must outlive this object, as they do in Rotate.
    std::string_view Key;
    std::size_t KeySum = 0;
};

// Even positions turn to the left when scrambling, odd ones to the right; unscrambling turns
// the other way.
std::string Rotate(std::string_view Text, std::string_view Key, bool Scramble) {
    const TRotation Rotation(Key);
    std::string Result(Text);
    for (std::size_t I = 0; I < Result.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(Result[I]);
        const unsigned Places = Rotation.Places(I);
        // Scrambling "AB" without a key turns 0x41 left by 1 to 0x82 and 0x42 right by 2 to 0x90.
        // With Scramble false the comparison flips for both positions while the places stay the
        // same, which restores the text.
        const bool Left = (I % 2 == 0) == Scramble;
        Result[I] = static_cast<char>(Left ? RotateLeft(Byte, Places) : RotateRight(Byte, Places));
    }
    return Result;
}

// ---- The key file ----

constexpr std::size_t KeySize = crypto_secretbox_KEYBYTES;

// Both outcomes of sodium_init that are not negative count as ready, since 1 means that it was
// already initialised. The answer is kept for the life of the process, so a failure is not
// retried.
bool SodiumReady() {
    // A function-local static is initialised once, even when threads race to it.
    static const bool Ready = sodium_init() >= 0;
    return Ready;
}

// The key, wiped when it goes.
struct TKey {
    std::array<unsigned char, KeySize> Bytes{};
    TKey() = default;
    // Not copyable, so that no second copy of the key bytes is made through this type.
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    ~TKey() { sodium_memzero(Bytes.data(), Bytes.size()); }
};

// Owns one descriptor and closes it on every way out. A negative value, as a failed open gives, is
// held but not closed.
class TFileDescriptor {
  public:
    explicit TFileDescriptor(int Fd) : Fd(Fd) {}
    ~TFileDescriptor() {
        if (Fd >= 0)
            close(Fd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return Fd; }
    // For writers, who need to know whether closing succeeded, as the destructor drops that
    // result. The descriptor is forgotten even on failure, so the destructor cannot close a number
    // that may since belong to another file.
    bool Close() {
        const int Result = close(Fd);
        Fd = -1;
        return Result == 0;
    }

  private:
    int Fd;
};

// A non-empty HOME wins over the user database. The result is empty when neither gives a folder.
// The strings of Entry point into Buffer, so the folder is copied into the returned string before
// Buffer goes.
std::string HomeFolder() {
    if (const char* Home = std::getenv("HOME"); Home != nullptr && *Home != '\0')
        return Home;
    std::vector<char> Buffer(16384);
    passwd Entry{};
    passwd* Found = nullptr;
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 &&
        Found != nullptr && Found->pw_dir != nullptr)
        return Found->pw_dir;
    return {};
}

// Quoted, relative to the home folder when inside it.
std::string Shown(const std::filesystem::path& Path) {
    const std::string Text = Path.string();
    const std::string Home = HomeFolder();
    // The slash test keeps a sibling out: with the home /home/u, "/home/u/x" is shown as "~/x" but
    // "/home/user/x" stays whole. The size test comes first so that there is a character to look
    // at.
    if (!Home.empty() && Text.size() > Home.size() && Text.compare(0, Home.size(), Home) == 0 &&
        Text[Home.size()] == '/')
        return "\"~" + Text.substr(Home.size()) + "\"";
    return "\"" + Text + "\"";
}

// The mask drops the file type bits, so a mode of 0100644 gives "0644"; four digits and the
// terminator fit the buffer.
std::string Octal(unsigned Mode) {
    char Text[8];
    std::snprintf(Text, sizeof Text, "%04o", Mode & 07777u);
    return Text;
}

// One write may take only part of the data, so the loop goes on from where it stopped. A signal is
// no failure; on a real one errno is left for the caller to report.
bool WriteAll(int Fd, const unsigned char* Data, std::size_t Size) {
    while (Size > 0) {
        const ssize_t Written = write(Fd, Data, Size);
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return false;
        Data += Written;
        Size -= static_cast<std::size_t>(Written);
    }
    return true;
}

bool ReadAll(int Fd, unsigned char* Data, std::size_t Size) {
    while (Size > 0) {
        const ssize_t Read = read(Fd, Data, Size);
        if (Read < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file came before Size bytes were read, which counts as
        // failure: a key is complete or not used.
        if (Read <= 0)
            return false;
        Data += Read;
        Size -= static_cast<std::size_t>(Read);
    }
    return true;
}

// Missing is kept apart from Refused because only a missing file may lead to a new key. A refused
// one is left as it is, with the reason in Error; Missing sets no Error.
enum class TKeyRead { Read, Missing, Refused };

// Reads the key, refusing a file that is not a plain file of the user's, that anyone else may
// read or change, or that is not the size of a key.
TKeyRead ReadKey(const std::filesystem::path& KeyFile, TKey& Key, std::string& Error) {
    // No link is followed, and opening a pipe or a device does not wait for a writer.
    TFileDescriptor File(open(KeyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (File.Get() < 0) {
        // Saved at once, because building the message makes other calls that may change errno.
        const int Code = errno;
        if (Code == ENOENT)
            return TKeyRead::Missing;
        if (Code == ELOOP)
            Error = "The key file " + Shown(KeyFile) + " is a symbolic link, not a plain file.";
        else
            Error = "The key file " + Shown(KeyFile) + " cannot be opened: " + std::strerror(Code) +
                    ".";
        return TKeyRead::Refused;
    }
    struct stat Status {};
    // The checks look at the open descriptor, not at the path, so they concern the very file that
    // is read below even if the name is given to another one meanwhile.
    if (fstat(File.Get(), &Status) != 0) {
        Error =
            "The key file " + Shown(KeyFile) + " cannot be examined: " + std::strerror(errno) + ".";
        return TKeyRead::Refused;
    }
    if (!S_ISREG(Status.st_mode)) {
        Error = "The key file " + Shown(KeyFile) + " is not a plain file.";
        return TKeyRead::Refused;
    }
    if (Status.st_uid != geteuid()) {
        Error = "The key file " + Shown(KeyFile) + " belongs to another user.";
        return TKeyRead::Refused;
    }
    // Any permission bit of the group or of others is enough to refuse: 0640 & 077 is 040, while
    // 0600 and 0400 give 0.
    if ((Status.st_mode & 077) != 0) {
        Error = "The key file " + Shown(KeyFile) + " is open to other users (permissions " +
                Octal(Status.st_mode) +
                "), so it is not used; only its owner may read it (chmod 600).";
        return TKeyRead::Refused;
    }
    if (Status.st_size != static_cast<off_t>(KeySize)) {
        Error = "The key file " + Shown(KeyFile) + " holds " + std::to_string(Status.st_size) +
                " bytes instead of " + std::to_string(KeySize) + ": it is not a key.";
        return TKeyRead::Refused;
    }
    if (!ReadAll(File.Get(), Key.Bytes.data(), Key.Bytes.size())) {
        Error = "The key file " + Shown(KeyFile) + " cannot be read.";
        return TKeyRead::Refused;
    }
    return TKeyRead::Read;
}

// Makes the missing folders of Folder, open to their owner only.
bool MakeFolders(const std::filesystem::path& Folder, std::string& Error) {
    std::filesystem::path Path;
    // Path grows by one component a turn: for /a/b it is "/", then "/a", then "/a/b". Names that
    // exist already are passed over with their permissions untouched, and folders made before a
    // failure stay.
    for (const auto& Component : Folder) {
        Path /= Component;
        if (mkdir(Path.c_str(), 0700) == 0) {
            chmod(Path.c_str(), 0700); // whatever the umask
            continue;
        }
        if (errno == EEXIST)
            continue;
        Error = "The folder " + Shown(Path) +
                " of the key file cannot be made: " + std::strerror(errno) + ".";
        return false;
    }
    return true;
}

// Writes a new random key under a temporary name, open to its owner only from the start, then
// gives it its name in one step that never replaces a file: readers see either no key file or a
// whole one, and when another instance of ZYM made one meanwhile, that one is used.
TKeyRead CreateKey(const std::filesystem::path& KeyFile, TKey& Key, std::string& Error) {
    const std::filesystem::path Folder = KeyFile.parent_path();
    if (!Folder.empty() && !MakeFolders(Folder, Error))
        return TKeyRead::Refused;
    randombytes_buf(Key.Bytes.data(), Key.Bytes.size());

    // Eight random bytes become 16 hexadecimal digits and a terminator, so that instances working
    // at the same time use different temporary names. The temporary file sits in the key's own
    // folder because neither a link nor a rename can cross file systems.
    std::array<unsigned char, 8> Tag{};
    randombytes_buf(Tag.data(), Tag.size());
    std::array<char, 2 * 8 + 1> TagText{};
    sodium_bin2hex(TagText.data(), TagText.size(), Tag.data(), Tag.size());
    const std::filesystem::path Temporary =
        Folder / ("." + KeyFile.filename().string() + "." + TagText.data());

    TFileDescriptor File(
        open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (File.Get() < 0) {
        Error = "The key file " + Shown(KeyFile) + " cannot be made: " + std::strerror(errno) + ".";
        return TKeyRead::Refused;
    }
    // The umask can take bits away from the mode given to open, so fchmod sets it exactly. The
    // data is flushed to disk before the file gets its final name, so that a crash should not
    // leave that name on an incomplete key.
    const bool Written = fchmod(File.Get(), 0600) == 0 &&
                         WriteAll(File.Get(), Key.Bytes.data(), Key.Bytes.size()) &&
                         fsync(File.Get()) == 0;
    // Kept before Close can change errno; it has a meaning only when Written is false.
    const int WriteCode = errno;
    if (!File.Close() || !Written) {
        unlink(Temporary.c_str());
        Error = "The key file " + Shown(KeyFile) +
                " cannot be written: " + std::strerror(Written ? errno : WriteCode) + ".";
        return TKeyRead::Refused;
    }

    // link fails with EEXIST instead of replacing a file. That case skips the fallback, as the
    // name is already taken.
    int Named = link(Temporary.c_str(), KeyFile.c_str());
    if (Named != 0 && errno != EEXIST)
        // Some file systems have no hard links.
        Named = renameat2(AT_FDCWD, Temporary.c_str(), AT_FDCWD, KeyFile.c_str(), RENAME_NOREPLACE);
    // Saved before unlink, which may change errno. After a link, unlink removes just the second
    // name of the file; after a rename there is nothing left to remove and its failure does not
    // matter.
    const int NameCode = errno;
    unlink(Temporary.c_str());
    if (Named == 0)
        return TKeyRead::Read;
    // The bytes generated above are dropped: ReadKey fills Key from the file that won, after the
    // same checks as for any key file.
    if (NameCode == EEXIST)
        return ReadKey(KeyFile, Key, Error);
    Error = "The key file " + Shown(KeyFile) + " cannot be made: " + std::strerror(NameCode) + ".";
    return TKeyRead::Refused;
}

// substr stops at the end of Text, so a Text shorter than Start compares as different rather than
// failing.
bool StartsWith(std::string_view Text, std::string_view Start) {
    return Text.substr(0, Start.size()) == Start;
}

} // namespace

std::string ScrambleText(std::string_view Text, std::string_view Key) {
    return Rotate(Text, Key, true);
}

std::string UnscrambleText(std::string_view Text, std::string_view Key) {
    return Rotate(Text, Key, false);
}

// Returns the empty optional so that callers can record the reason and leave in one statement.
std::optional<std::string> TSecretProtector::Fail(std::string Message) {
    Error = std::move(Message);
    return std::nullopt;
}

TKeyFileProtector::TKeyFileProtector(std::filesystem::path KeyFile) : KeyFile(std::move(KeyFile)) {}

std::optional<std::string> TKeyFileProtector::Protect(std::string_view Plain) {
    if (!SodiumReady())
        return Fail("The cryptography library (libsodium) could not be initialised, so the "
                    "password cannot be protected.");
    TKey Key;
    std::string Error;
    TKeyRead Read = ReadKey(KeyFile, Key, Error);
    if (Read == TKeyRead::Missing)
        Read = CreateKey(KeyFile, Key, Error);
    // Error can be empty here when CreateKey found a key file that was gone again by the time it
    // was read, which comes back as Missing; hence the general message.
    if (Read != TKeyRead::Read)
        return Fail(Error.empty() ? "The key file " + Shown(KeyFile) + " cannot be made." : Error);

    // The box is the nonce (24 bytes), then the authentication tag (16) and the encrypted text, as
    // long as Plain. Unprotect relies on this layout. The nonce is not secret but must be new for
    // each message under the same key, so equal passwords give different texts.
    std::vector<unsigned char> Box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   Plain.size());
    randombytes_buf(Box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(Box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(Plain.data()), Plain.size(),
                          Box.data(), Key.Bytes.data());

    // The encoded length counts the terminating zero, which the resize below removes. A password
    // of 8 bytes makes a box of 48, hence 64 characters of base64 and 80 with the prefix.
    std::string Text(sodium_base64_ENCODED_LEN(Box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(Text.data(), Text.size(), Box.data(), Box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    Text.resize(std::strlen(Text.c_str()));
    Succeed();
    return std::string(KeyFileFormPrefix) + Text;
}

std::optional<std::string> TKeyFileProtector::Unprotect(std::string_view Stored) {
    if (StartsWith(Stored, KeychainFormMethod))
        return Fail("The password is kept in the desktop's keychain, which is not in use.");
    // The full prefix is tested first: "zym-protected:2:..." lacks it but has the method, so it is
    // reported as a newer form and not as a foreign value.
    if (!StartsWith(Stored, KeyFileFormPrefix)) {
        if (StartsWith(Stored, KeyFileFormMethod))
            return Fail("The password was protected by a newer version of ZYM.");
        return Fail("The value is not a password protected with a key file.");
    }
    if (!SodiumReady())
        return Fail("The cryptography library (libsodium) could not be initialised, so the "
                    "protected password cannot be read.");

    const std::string_view Text = Stored.substr(KeyFileFormPrefix.size());
    // Four characters decode to three bytes, and the extra 3 cover an incomplete last group: 64
    // characters reserve 51 bytes for the 48 needed.
    std::vector<unsigned char> Box(Text.size() / 4 * 3 + 3);
    std::size_t BoxSize = 0;
    const char* End = nullptr;
    // Given End, the decoder stops at a character it does not know without failing, so End must be
    // compared with the end of the text. The minimum size keeps the subtractions below from going
    // under zero; a box of exactly that size holds an empty password.
    if (sodium_base642bin(Box.data(), Box.size(), Text.data(), Text.size(), nullptr, &BoxSize, &End,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        End != Text.data() + Text.size() ||
        BoxSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return Fail("The protected password has been altered: it cannot be read back.");

    TKey Key;
    std::string Error;
    switch (ReadKey(KeyFile, Key, Error)) {
    case TKeyRead::Read: break;
    // No key is made here, since a new one could not open a box closed with the old one.
    case TKeyRead::Missing:
        return Fail("There is no key file " + Shown(KeyFile) +
                    " to read the protected password with.");
    case TKeyRead::Refused: return Fail(Error);
    }

    std::string Plain(BoxSize - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is verified as part of opening, so a changed byte or another key ends in failure and
    // not in a wrong password.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(Plain.data()),
                                   Box.data() + crypto_secretbox_NONCEBYTES,
                                   BoxSize - crypto_secretbox_NONCEBYTES, Box.data(),
                                   Key.Bytes.data()) != 0)
        return Fail("The protected password cannot be read back: it was protected with another "
                    "key, or it has been altered.");
    Succeed();
    return Plain;
}

// Compares the method without the version, so that a form of a later version goes to the
// protector, which explains the failure, instead of being unscrambled into nonsense.
bool IsProtectedForm(std::string_view Stored) {
    return StartsWith(Stored, KeyFileFormMethod) || StartsWith(Stored, KeychainFormMethod);
}

std::string PasswordFromStoredForm(TSecretProtector& Protector, std::string_view Stored,
                                   bool& WasLegacy) {
    WasLegacy = false;
    if (Stored.empty())
        return {};
    // A failure gives an empty password with WasLegacy still false, so the caller is not told to
    // write the value back; the reason stays in the protector's LastError.
    if (IsProtectedForm(Stored))
        return Protector.Unprotect(Stored).value_or(std::string());
    WasLegacy = true;
    return UnscrambleText(Stored);
}

std::filesystem::path DefaultKeyFilePath() {
    // An empty XDG_DATA_HOME fails the test for a leading slash too, and so falls back to the home
    // folder.
    std::filesystem::path Data;
    // Relative values of XDG_DATA_HOME are to be ignored.
    if (const char* XdgData = std::getenv("XDG_DATA_HOME"); XdgData != nullptr && *XdgData == '/')
        Data = XdgData;
    else
        Data = std::filesystem::path(HomeFolder()) / ".local" / "share";
    return Data / "ZYM" / "proxy.key";
}
