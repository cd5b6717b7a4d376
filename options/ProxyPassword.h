#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The proxy password of the internet options never reaches the settings file in clear text: the
// settings hold its stored form, written by a protector. Values written by earlier versions of
// ZYM hold the password scrambled (not protected); they are still read, then written back
// protected.

// The scramble of earlier versions, on bytes. Every caller passes an empty key.
std::string ScrambleText(std::string_view Text, std::string_view Key = {});
std::string UnscrambleText(std::string_view Text, std::string_view Key = {});

// The beginnings of the stored forms: the method, then the version of the form.
inline constexpr std::string_view KeyFileFormMethod = "zym-protected:";
inline constexpr std::string_view KeychainFormMethod = "zym-keychain:";
inline constexpr std::string_view KeyFileFormPrefix = "zym-protected:1:";
inline constexpr std::string_view KeychainFormPrefix = "zym-keychain:1:";

// Turns a password into the text kept in the settings and back.
class TSecretProtector {
  public:
    virtual ~TSecretProtector() = default;

    // The stored form of Plain (printable ASCII, safe in an ini file); nullopt on failure.
    virtual std::optional<std::string> Protect(std::string_view Plain) = 0;
    // The password of a stored form; nullopt when it cannot be read back (another key, altered,
    // or not a form of this protector).
    virtual std::optional<std::string> Unprotect(std::string_view Stored) = 0;

    // Why the last Protect or Unprotect failed, in a sentence; empty after a success.
    const std::string& LastError() const { return Error; }

  protected:
    std::optional<std::string> Fail(std::string Message);
    void Succeed() { Error.clear(); }

  private:
    std::string Error;
};

// Authenticated encryption (libsodium's secretbox) with a random key kept in a file that only
// its owner may read. The key is made by the first Protect; a key file that other users can
// read, or that is not a plain file of the user's, or of the wrong size, is refused.
class TKeyFileProtector : public TSecretProtector {
  public:
    explicit TKeyFileProtector(std::filesystem::path KeyFile);

    std::optional<std::string> Protect(std::string_view Plain) override;
    std::optional<std::string> Unprotect(std::string_view Stored) override;

    const std::filesystem::path& KeyFilePath() const { return KeyFile; }

  private:
    std::filesystem::path KeyFile;
};

// Whether Stored was written by a protector (key file or keychain, whatever the version of the
// form), as opposed to a value of an earlier version.
bool IsProtectedForm(std::string_view Stored);

// The password of a stored value: empty for an empty value, the unprotected password for a
// protected form (empty when it cannot be read back), and the unscrambled value of an earlier
// version otherwise, with WasLegacy set so that the caller writes it back protected.
std::string PasswordFromStoredForm(TSecretProtector& Protector, std::string_view Stored,
                                   bool& WasLegacy);

// $XDG_DATA_HOME/ZYM/proxy.key, else ~/.local/share/ZYM/proxy.key.
std::filesystem::path DefaultKeyFilePath();
