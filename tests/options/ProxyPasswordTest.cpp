/*
 * Checks how a proxy password is turned into text for storage and back again. The scramble tests
 * compare ScrambleText and UnscrambleText with bytes worked out by hand, then with each other
 * under several keys. The key-file tests share a fixture that names a key file without creating
 * it, so a first Protect has to make the key, while the tests of bad key files put one in place
 * beforehand. The last tests tell the stored forms apart and read a password from each through
 * PasswordFromStoredForm.
 */
#include "ProxyPassword.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The proxy password's stored forms: the scramble of earlier versions, worked out by hand, and
// the key-file protector, each test in a fresh folder of its own (never the user's home).

namespace {

namespace fs = std::filesystem;

std::string AllBytes() {
    std::string Text;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int Byte = 0; Byte < 256; ++Byte)
        Text += static_cast<char>(Byte);
    return Text;
}

// ---- The scramble ----

struct TScrambledByte {
    // Counted from 0. Without a key the amount is (Position + 1) mod 8, to the left at even
    // positions and to the right at odd ones: position 9 gives 10 mod 8 = 2, to the right.
    std::size_t Position;
    unsigned char Plain;
    unsigned char Scrambled;
    const char* How;
};

// 'A' is 0100 0001.
const TScrambledByte ScrambledBytes[] = {
    {0, 'A', 0x82, "left 1: 1000 0010"},
    {1, 'A', 0x50, "right 2: 0101 0000"},
    {2, 'A', 0x0A, "left 3: 0000 1010"},
    {3, 'A', 0x14, "right 4: 0001 0100"},
    {4, 'A', 0x28, "left 5: 0010 1000"},
    {5, 'A', 0x05, "right 6: 0000 0101"},
    {6, 'A', 0xA0, "left 7: 1010 0000"},
    {7, 'A', 0x41, "by 0: unchanged"},
    {8, 'A', 0x82, "left 1 again"},
    {9, 'A', 0x50, "right 2 again"},
    {15, 'A', 0x41, "by 0 again"},
    {0, 0x80, 0x01, "left 1: the top bit comes round to the bottom"},
    {1, 0x03, 0xC0, "right 2: the bottom bits go round to the top"},
    {0, 0x00, 0x00, "zero stays zero"},
    {3, 0xFF, 0xFF, "all ones stay all ones"},
};

TEST(ScrambleTest, EachByteTurnsByItsPositionsAmountAndDirection) {
    for (const TScrambledByte& Case : ScrambledBytes) {
        SCOPED_TRACE(testing::Message() << "position " << Case.Position << ", " << Case.How);
        // The bytes before the one checked are filler: each byte turns on its own.
        std::string Plain(Case.Position, 'x');
        // The byte under test goes last, so its index equals Position and back() picks it out.
        Plain += static_cast<char>(Case.Plain);
        const std::string Scrambled = ScrambleText(Plain);
        ASSERT_EQ(Scrambled.size(), Plain.size());
        // Where char is signed, 0x82 would read as -126 and differ from 130, hence the cast.
        EXPECT_EQ(static_cast<unsigned char>(Scrambled.back()), Case.Scrambled);

        // The filler stands in for scrambled bytes here and comes back as something else, which
        // does not matter as just the last byte is compared.
        std::string Stored(Case.Position, 'x');
        Stored += static_cast<char>(Case.Scrambled);
        EXPECT_EQ(static_cast<unsigned char>(UnscrambleText(Stored).back()), Case.Plain);
    }
}

TEST(ScrambleTest, WholeTextByHand) {
    // The ninth letter, at position 8, starts the cycle of amounts again and so gives 0x82 like
    // the first.
    EXPECT_EQ(ScrambleText("AAAAAAAAA"), "\x82\x50\x0A\x14\x28\x05\xA0\x41\x82");
    EXPECT_EQ(UnscrambleText("\x82\x50\x0A\x14\x28\x05\xA0\x41\x82"), "AAAAAAAAA");
    EXPECT_EQ(ScrambleText(""), "");
}

TEST(ScrambleTest, KeyGivesTheAmount) {
    // "ab": 97 + 98 = 195; position 0 adds 'a' (292 mod 8 = 4), position 1 adds 'b' (293 mod 8 =
    // 5), position 2 adds 'a' again. Directions still alternate.
    EXPECT_EQ(ScrambleText("AAA", "ab"), "\x14\x0A\x14");
    // Unscrambling takes the same key and turns the other way: at position 1, 0x0A (0000 1010)
    // goes left 5 to 0100 0001, 'A'.
    EXPECT_EQ(UnscrambleText("\x14\x0A\x14", "ab"), "AAA");
    // Codes are bytes, 0 to 255: 255 + 255 = 510, mod 8 = 6; 'A' left 6 is 0101 0000.
    EXPECT_EQ(ScrambleText("A", "\xFF"), "\x50");
}

TEST(ScrambleTest, RoundTrips) {
    // The lone zero byte is built by count, since a "\0" literal would convert to an empty string.
    const std::string Texts[] = {AllBytes(), "secret", "p\xC3\xA4sswort", std::string(1, '\0')};
    const std::string Keys[] = {"", "k", "ab", "a longer key \xE2\x82\xAC"};
    for (const std::string& Key : Keys)
        for (const std::string& Text : Texts) {
            SCOPED_TRACE("key \"" + Key + "\"");
            EXPECT_EQ(UnscrambleText(ScrambleText(Text, Key), Key), Text);
            // Unscrambling first must be undone too: each byte is merely rotated, so any text is
            // valid input in either direction.
            EXPECT_EQ(ScrambleText(UnscrambleText(Text, Key), Key), Text);
        }
    // The scramble does change text (bytes at positions 7, 15, ... alone stay).
    EXPECT_NE(ScrambleText(AllBytes()), AllBytes());
}

// ---- The key-file protector ----

class KeyFileProtectorTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string Template = (fs::temp_directory_path() / "zym-secret-XXXXXX").string();
        // mkdtemp writes the folder's real name over the X's, so it needs the string's own
        // writable buffer.
        ASSERT_NE(mkdtemp(Template.data()), nullptr);
        Folder = Template;
        // Neither the file nor the two folders above it exist yet, which lets the tests see how
        // Protect creates them.
        KeyFile = Folder / "data" / "ZYM" / "proxy.key";
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed deletion here instead of throwing, so
        // clean-up does not fail the test.
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }

    // Mode bits of a file or folder, without following a link.
    static mode_t ModeOf(const fs::path& Path) {
        // The struct keyword is needed because stat is also the name of a function. The braces
        // zero the result, so a failed lstat returns mode 0 after the failure is recorded.
        struct stat Status {};
        EXPECT_EQ(lstat(Path.c_str(), &Status), 0) << Path;
        return Status.st_mode;
    }

    void WriteFile(const fs::path& Path, const std::string& Bytes, mode_t Mode) {
        fs::create_directories(Path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are written
        // before the mode changes. The chmod then sets the exact mode, whatever the umask made of
        // the new file.
        std::ofstream(Path, std::ios::binary) << Bytes;
        ASSERT_EQ(chmod(Path.c_str(), Mode), 0);
    }

    // Stored with the base64 letter at Offset after the prefix changed (one byte or two of the
    // nonce, ciphertext or tag).
    static std::string Altered(const std::string& Stored, std::size_t Offset) {
        std::string Result = Stored;
        char& Letter = Result.at(KeyFileFormPrefix.size() + Offset);
        // The new letter differs from the old one and is still in the base64 alphabet, so a
        // refusal has to come from the decoded bytes.
        Letter = Letter == 'A' ? 'B' : 'A';
        return Result;
    }

    // Every byte of the stored form can stand in an ini file as it is.
    static bool IsPrintableAscii(const std::string& Text) {
        // Bytes from 0x80 up are negative where char is signed and fail the first comparison;
        // where it is unsigned they fail the second.
        for (char C : Text)
            if (C < 0x20 || C > 0x7E)
                return false;
        return true;
    }

    fs::path Folder;
    fs::path KeyFile;
};

TEST_F(KeyFileProtectorTest, RoundTrips) {
    TKeyFileProtector Protector(KeyFile);
    const std::string Passwords[] = {"", "secret", "p\xC3\xA4sswort with blanks", AllBytes(),
                                     std::string(1000, 'z')};
    for (const std::string& Password : Passwords) {
        const std::optional<std::string> Stored = Protector.Protect(Password);
        ASSERT_TRUE(Stored) << Protector.LastError();
        // Searching backwards from position 0 can match nowhere but at the start, so this tests
        // for the prefix.
        EXPECT_EQ(Stored->rfind(KeyFileFormPrefix, 0), 0u) << *Stored;
        EXPECT_TRUE(IsPrintableAscii(*Stored)) << *Stored;
        EXPECT_TRUE(IsProtectedForm(*Stored));
        // An empty password is found in any text, and a very short one could turn up among the
        // base64 letters by chance.
        if (Password.size() >= 6) {
            EXPECT_EQ(Stored->find(Password), std::string::npos);
        }
        // An empty optional equals no string, so a refusal fails here even for the empty password.
        EXPECT_EQ(Protector.Unprotect(*Stored), Password);
        EXPECT_EQ(Protector.LastError(), "");
    }
}

TEST_F(KeyFileProtectorTest, EachProtectionDiffers) {
    TKeyFileProtector Protector(KeyFile);
    const std::optional<std::string> First = Protector.Protect("secret");
    const std::optional<std::string> Second = Protector.Protect("secret");
    ASSERT_TRUE(First && Second) << Protector.LastError();
    // Both calls use the same key and password, so the difference has to come from something fresh
    // in each call.
    EXPECT_NE(*First, *Second);
    EXPECT_EQ(Protector.Unprotect(*First), "secret");
    EXPECT_EQ(Protector.Unprotect(*Second), "secret");
}

TEST_F(KeyFileProtectorTest, KeyFileMadeForItsOwnerOnlyWhateverTheUmask) {
    // With no umask bits set, the file and folders keep whatever mode they were created with, so a
    // mode that is too wide would show.
    const mode_t Previous = umask(0);
    TKeyFileProtector Protector(KeyFile);
    const std::optional<std::string> Stored = Protector.Protect("secret");
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    umask(Previous);
    ASSERT_TRUE(Stored) << Protector.LastError();

    const mode_t Mode = ModeOf(KeyFile);
    EXPECT_TRUE(S_ISREG(Mode));
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, which must be
    // clear as well.
    EXPECT_EQ(Mode & 07777, 0600u);
    EXPECT_EQ(fs::file_size(KeyFile), 32u);
    EXPECT_EQ(ModeOf(KeyFile.parent_path()) & 07777, 0700u);
    EXPECT_EQ(ModeOf(KeyFile.parent_path().parent_path()) & 07777, 0700u);
    // Nothing but the key is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(KeyFile.parent_path()), {}), 1);
}

TEST_F(KeyFileProtectorTest, KeyLastsAndBelongsToItsFile) {
    // This protector is gone at the end of the statement, so Later can get the key from nowhere
    // but the file.
    const std::optional<std::string> Stored = TKeyFileProtector(KeyFile).Protect("secret");
    ASSERT_TRUE(Stored);
    TKeyFileProtector Later(KeyFile);
    EXPECT_EQ(Later.Unprotect(*Stored), "secret") << Later.LastError();

    TKeyFileProtector Other(Folder / "other" / "proxy.key");
    // This gives Other a key of its own; otherwise Unprotect would fail for want of a key file,
    // not because the key is the wrong one.
    ASSERT_TRUE(Other.Protect("x"));
    EXPECT_EQ(Other.Unprotect(*Stored), std::nullopt);
    EXPECT_NE(Other.LastError().find("another key"), std::string::npos) << Other.LastError();
}

TEST_F(KeyFileProtectorTest, AlteredFormsRefused) {
    TKeyFileProtector Protector(KeyFile);
    const std::optional<std::string> Stored = Protector.Protect("secret");
    ASSERT_TRUE(Stored);

    // 24 bytes of nonce (32 letters), then the ciphertext and its tag.
    const std::string Forms[] = {
        Altered(*Stored, 0),
        Altered(*Stored, 40),
        Altered(*Stored, 50),
        Stored->substr(0, Stored->size() - 4),                         // cut short
        std::string(KeyFileFormPrefix),                                // nothing after the prefix
        std::string(KeyFileFormPrefix) + "!!!!",                       // not base64
        *Stored + " ",                                                 // trailing blank
        std::string(KeyFileFormPrefix) + "QUJD",                       // too short for a box
        "zym-protected:2:" + Stored->substr(KeyFileFormPrefix.size()), // a newer form
        std::string(KeychainFormPrefix) + "ProxyAuthenticationPassword",
        "secret",
    };
    // The shortened form loses four letters, a whole base64 group, so its length alone does not
    // give it away. "QUJD" is valid base64 for three bytes, fewer than the nonce needs.
    for (const std::string& Form : Forms) {
        SCOPED_TRACE(Form);
        EXPECT_EQ(Protector.Unprotect(Form), std::nullopt);
        EXPECT_NE(Protector.LastError(), "");
    }
    // The refusals must leave the protector and its key usable.
    EXPECT_EQ(Protector.Unprotect(*Stored), "secret");
}

TEST_F(KeyFileProtectorTest, KeyOpenToOthersRefused) {
    TKeyFileProtector Protector(KeyFile);
    const std::optional<std::string> Stored = Protector.Protect("secret");
    ASSERT_TRUE(Stored);
    ASSERT_EQ(chmod(KeyFile.c_str(), 0644), 0);

    // The same protector worked a moment ago, so the permissions must be checked again on later
    // calls, not just when the key is first used.
    EXPECT_EQ(Protector.Protect("secret"), std::nullopt);
    EXPECT_EQ(Protector.Unprotect(*Stored), std::nullopt);
    // Read after both calls, so this is the message left by Unprotect.
    const std::string& Error = Protector.LastError();
    EXPECT_NE(Error.find(KeyFile.filename().string()), std::string::npos) << Error;
    EXPECT_NE(Error.find("open to other users (permissions 0644)"), std::string::npos) << Error;
    // Refused, not replaced.
    EXPECT_EQ(ModeOf(KeyFile) & 07777, 0644u);

    ASSERT_EQ(chmod(KeyFile.c_str(), 0600), 0);
    EXPECT_EQ(Protector.Unprotect(*Stored), "secret");
}

TEST_F(KeyFileProtectorTest, OtherBadKeyFilesRefused) {
    // A key of the right length, so that the group-writable file and the link can be refused for
    // nothing but their own fault.
    const std::string Key(32, 'k');
    struct TBadKeyFile {
        const char* Name;
        std::function<void(const fs::path&)> Make;
        // Must appear in the error, which shows that the file was refused for the intended reason.
        const char* ErrorPart;
    };
    const TBadKeyFile Cases[] = {
        {"short", [&](const fs::path& P) { WriteFile(P, Key.substr(1), 0600); },
         "holds 31 bytes instead of 32"},
        {"long", [&](const fs::path& P) { WriteFile(P, Key + "k", 0600); },
         "holds 33 bytes instead of 32"},
        {"empty", [&](const fs::path& P) { WriteFile(P, "", 0600); },
         "holds 0 bytes instead of 32"},
        {"group-writable", [&](const fs::path& P) { WriteFile(P, Key, 0620); }, "permissions 0620"},
        {"folder", [](const fs::path& P) { fs::create_directories(P); }, "not a plain file"},
        {"link to a good key",
         [&](const fs::path& P) {
             WriteFile(Folder / "good.key", Key, 0600);
             fs::create_directories(P.parent_path());
             fs::create_symlink(Folder / "good.key", P);
         },
         "symbolic link"},
    };
    for (const TBadKeyFile& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case has its own folder, so what one leaves behind cannot affect the next.
        const fs::path Bad = Folder / Case.Name / "proxy.key";
        Case.Make(Bad);
        TKeyFileProtector Protector(Bad);
        // Protect makes a key where there is none, but it must refuse a bad one that is already
        // there.
        EXPECT_EQ(Protector.Protect("secret"), std::nullopt);
        EXPECT_NE(Protector.LastError().find(Case.ErrorPart), std::string::npos)
            << Protector.LastError();
    }
}

TEST_F(KeyFileProtectorTest, ReadingNeverMakesAKey) {
    // A second key file supplies a well-formed stored value, so that Unprotect gets as far as
    // looking for its own key.
    TKeyFileProtector Maker(Folder / "maker.key");
    const std::optional<std::string> Stored = Maker.Protect("secret");
    ASSERT_TRUE(Stored);

    TKeyFileProtector Protector(KeyFile);
    EXPECT_EQ(Protector.Unprotect(*Stored), std::nullopt);
    EXPECT_NE(Protector.LastError().find("There is no key file"), std::string::npos)
        << Protector.LastError();
    // Checking the folder is stricter than checking the file: not even the way to a key may be
    // created.
    EXPECT_FALSE(fs::exists(KeyFile.parent_path()));
}

TEST_F(KeyFileProtectorTest, KeyFileNamedAfterTheDataFolder) {
    const char* Saved = std::getenv("XDG_DATA_HOME");
    // Copied, because the pointer from getenv may not survive the setenv calls below.
    const std::optional<std::string> Previous =
        Saved ? std::optional<std::string>(Saved) : std::nullopt;

    setenv("XDG_DATA_HOME", Folder.c_str(), 1);
    // The checks here are EXPECTs, so a failed one still reaches the code that restores the
    // environment.
    EXPECT_EQ(DefaultKeyFilePath(), Folder / "ZYM" / "proxy.key");
    // Without a usable data folder: the home folder's (HOME points at the test's folder here).
    const char* SavedHome = std::getenv("HOME");
    const std::optional<std::string> PreviousHome =
        SavedHome ? std::optional<std::string>(SavedHome) : std::nullopt;
    setenv("HOME", Folder.c_str(), 1);
    for (const char* Unusable : {"", "relative/data"}) {
        setenv("XDG_DATA_HOME", Unusable, 1);
        EXPECT_EQ(DefaultKeyFilePath(), Folder / ".local" / "share" / "ZYM" / "proxy.key");
    }
    // Unset is a case apart from empty: getenv then returns null instead of "".
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultKeyFilePath(), Folder / ".local" / "share" / "ZYM" / "proxy.key");

    if (PreviousHome)
        setenv("HOME", PreviousHome->c_str(), 1);
    else
        unsetenv("HOME");

    // Needs no else branch: the variable is already unset at this point.
    if (Previous)
        setenv("XDG_DATA_HOME", Previous->c_str(), 1);
}

// ---- Reading a stored value ----

TEST(StoredFormTest, ProtectedFormsRecognised) {
    // "AAAA" could not be decrypted; recognising a form goes by its beginning alone.
    EXPECT_TRUE(IsProtectedForm("zym-protected:1:AAAA"));
    EXPECT_TRUE(IsProtectedForm("zym-keychain:1:ProxyAuthenticationPassword"));
    EXPECT_TRUE(IsProtectedForm("zym-protected:2:AAAA")); // a later version's, never unscrambled
    EXPECT_FALSE(IsProtectedForm(""));
    EXPECT_FALSE(IsProtectedForm("zym-"));
    // The first letter 's' (0x73) turns left 1 into 0xE6, so this text cannot begin with "zym-".
    EXPECT_FALSE(IsProtectedForm(ScrambleText("secret")));
}

TEST_F(KeyFileProtectorTest, PasswordFromEachStoredForm) {
    TKeyFileProtector Protector(KeyFile);
    const std::optional<std::string> Protected = Protector.Protect("secret");
    ASSERT_TRUE(Protected);

    struct TCase {
        std::string Stored;
        std::string Password;
        // True for scrambled text alone; empty values and protected forms that cannot be read give
        // false.
        bool WasLegacy;
    };
    const TCase Cases[] = {
        {"", "", false},
        {*Protected, "secret", false},
        {Altered(*Protected, 40), "", false},
        {std::string(KeychainFormPrefix) + "ProxyAuthenticationPassword", "", false},
        {ScrambleText("secret"), "secret", true},
        {ScrambleText("p\xC3\xA4sswort"), "p\xC3\xA4sswort", true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Stored);
        // Starts as the opposite of what is expected, so the test fails unless the call sets it,
        // even when no password comes back.
        bool WasLegacy = !Case.WasLegacy;
        // A protected form that cannot be read must give an empty password, not be unscrambled as
        // if it were an old one.
        EXPECT_EQ(PasswordFromStoredForm(Protector, Case.Stored, WasLegacy), Case.Password);
        EXPECT_EQ(WasLegacy, Case.WasLegacy);
    }
}

} // namespace
