#include "SecretStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Which protector the program takes, without ever talking to a desktop service: the session
// bus is taken away, or the key file asked for. Each test has a data folder of its own.

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class TEnvironment {
  public:
    TEnvironment(const char* Name, const char* Value) : Name(Name) {
        if (const char* Old = std::getenv(Name))
            Previous = Old;
        if (Value != nullptr)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
    ~TEnvironment() {
        if (Previous)
            setenv(Name, Previous->c_str(), 1);
        else
            unsetenv(Name);
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

  private:
    const char* Name;
    std::optional<std::string> Previous;
};

class SecretStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string Template = (fs::temp_directory_path() / "zym-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(Template.data()), nullptr);
        Folder = Template;
        DataHome = std::make_unique<TEnvironment>("XDG_DATA_HOME", Folder.c_str());
    }
    void TearDown() override {
        DataHome.reset();
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }

    // The key-file protector of the test's data folder, or a failure.
    void ExpectKeyFileProtector(TSecretProtector* Protector) {
        const auto* KeyFile = dynamic_cast<TKeyFileProtector*>(Protector);
        ASSERT_NE(KeyFile, nullptr);
        EXPECT_EQ(KeyFile->KeyFilePath(), Folder / "ZYM" / "proxy.key");
    }

    fs::path Folder;
    std::unique_ptr<TEnvironment> DataHome;
};

TEST_F(SecretStoreTest, KeyFileAskedFor) {
    const TEnvironment Store("ZYM_SECRET_STORE", "keyfile");
    ExpectKeyFileProtector(PasswordProtector().get());
}

TEST_F(SecretStoreTest, KeyFileWithoutSessionBus) {
    const TEnvironment Store("ZYM_SECRET_STORE", nullptr);
    const TEnvironment Bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    const std::unique_ptr<TSecretProtector> Protector = PasswordProtector();
    ExpectKeyFileProtector(Protector.get());

    const std::optional<std::string> Stored = Protector->Protect("secret");
    ASSERT_TRUE(Stored) << Protector->LastError();
    EXPECT_EQ(Stored->rfind(KeyFileFormPrefix, 0), 0u);
    bool WasLegacy = true;
    EXPECT_EQ(PasswordFromStoredForm(*Protector, *Stored, WasLegacy), "secret");
    EXPECT_FALSE(WasLegacy);
}

// The keychain's protector reads what the key file protected, and refuses what is not a
// protected form, before any keychain job.
TEST_F(SecretStoreTest, KeychainProtectorReadsKeyFileForms) {
    TKeyFileProtector KeyFile(Folder / "ZYM" / "proxy.key");
    const std::optional<std::string> Stored = KeyFile.Protect("secret");
    ASSERT_TRUE(Stored) << KeyFile.LastError();

    TKeychainProtector Keychain;
    EXPECT_EQ(Keychain.Unprotect(*Stored), "secret") << Keychain.LastError();
    EXPECT_EQ(Keychain.Unprotect("secret"), std::nullopt);
    EXPECT_EQ(Keychain.LastError(), "The value is not a protected password.");
    EXPECT_EQ(Keychain.Unprotect("zym-keychain:1:"), std::nullopt);
    EXPECT_EQ(Keychain.LastError(), "The keychain entry of the password has no name.");
}

} // namespace

int main(int argc, char** argv) {
    // The application object, as in the program, but no window and no display.
    QCoreApplication Application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
