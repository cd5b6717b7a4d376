#pragma once

#include "ProxyPassword.h"

#include <memory>

// The proxy password in the desktop's keychain (the Secret Service, through QtKeychain): the
// keychain holds the password, the settings only the name of its entry. Its jobs run to their
// end before Protect and Unprotect return, within a timeout, so that a keychain that does not
// answer never hangs the program; they need the application object.
class TKeychainProtector : public TSecretProtector {
  public:
    explicit TKeychainProtector(int TimeoutMs = 10000);

    std::optional<std::string> Protect(std::string_view Plain) override;
    // Forms of the key file, written while no keychain answered, are read too.
    std::optional<std::string> Unprotect(std::string_view Stored) override;

  private:
    int TimeoutMs;
};

// The keychain's protector when the Secret Service answers on the session bus, otherwise a key
// file's at DefaultKeyFilePath(). ZYM_SECRET_STORE=keyfile in the environment always gives the
// key file's.
std::unique_ptr<TSecretProtector> PasswordProtector();
