/*
 * Keeps a password in the keychain through QtKeychain's asynchronous jobs, made to look
 * synchronous. Protect and Unprotect each set up a TJobRun, which RunJob drives in a nested event
 * loop, and turn the outcome into a value or a failure message. Protect returns a prefix followed
 * by the entry's name, and Unprotect cuts that prefix off again to find the entry.
 * PasswordProtector decides between this protector and the key file's by asking first whether the
 * Secret Service can be reached.
 */
#include "SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#ifdef ZYM_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

#include <qt6keychain/keychain.h>

namespace {

const QString KeychainService = QStringLiteral("ZYM");
constexpr std::string_view PasswordEntry = "ProxyAuthenticationPassword";
// How long the check for the Secret Service may take.
constexpr int ServiceCheckTimeoutMs = 3000;

// Runs Job until it finishes or the timeout passes; true when it finished. Input to the windows
// waits meanwhile.
bool RunJob(QKeychain::Job& Job, int TimeoutMs) {
    QEventLoop Loop;
    QTimer Timer;
    Timer.setSingleShot(true);
    bool Finished = false;
    // Loop is the connection's context object: once it is destroyed on return, a job that ends
    // late can no longer call the lambda, whose references to Finished and Loop would then be
    // dangling.
    QObject::connect(&Job, &QKeychain::Job::finished, &Loop, [&Finished, &Loop] {
        Finished = true;
        Loop.quit();
    });
    QObject::connect(&Timer, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Timer.start(TimeoutMs);
    Job.start();
    // A job may finish within start(). The loop is not entered then, because a quit that came
    // before exec would not end it and the wait would last until the timeout.
    if (!Finished)
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
    return Finished;
}

// A job owned here while it runs. One that outlives its timeout is left to delete itself when
// it ends at last, since the keychain may still answer it.
template <typename TJob> class TJobRun {
  public:
    TJobRun() : Job(new TJob(KeychainService)) {
        // By default a job deletes itself after it has finished, but the callers still read its
        // error and data after Run.
        Job->setAutoDelete(false);
        Job->setInsecureFallback(false); // never the clear text in a settings file
    }
    ~TJobRun() {
        if (Finished)
            delete Job;
        else
            Job->setAutoDelete(true);
    }
    // A copy would delete the same job a second time.
    TJobRun(const TJobRun&) = delete;
    TJobRun& operator=(const TJobRun&) = delete;

    TJob* operator->() const { return Job; }
    bool Run(int TimeoutMs) {
        Finished = RunJob(*Job, TimeoutMs);
        return Finished;
    }

  private:
    TJob* Job;
    bool Finished = false;
};

// Rounds up to whole seconds, so that a short timeout is not reported as 0: 1500 ms gives (1500 +
// 999) / 1000 = 2, and 10000 ms gives 10.
std::string TimeoutMessage(int TimeoutMs) {
    return "The desktop's keychain did not answer within " +
           std::to_string((TimeoutMs + 999) / 1000) + " seconds.";
}

// substr stops at the end of Text, so a text shorter than Start compares unequal instead of
// throwing.
bool StartsWith(std::string_view Text, std::string_view Start) {
    return Text.substr(0, Start.size()) == Start;
}

// The cheap conditions come first: without an application object or a session bus address the
// answer is false at once, with no waiting.
bool SecretServiceAnswers() {
    if (QCoreApplication::instance() == nullptr)
        return false;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
#ifdef ZYM_HAVE_QTDBUS
    const QString SecretsName = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
        return false;
    // Puts the question to the bus daemon, not to the secrets service. An error, a timeout or an
    // empty reply gives an invalid QVariant, which the callers below read as false or as an empty
    // list.
    const auto AskBus = [&Bus](const QString& Method, const QVariantList& Arguments) {
        QDBusMessage Call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), Method);
        Call.setArguments(Arguments);
        const QDBusMessage Reply = Bus.call(Call, QDBus::Block, ServiceCheckTimeoutMs);
        return Reply.type() == QDBusMessage::ReplyMessage && !Reply.arguments().isEmpty()
                   ? Reply.arguments().first()
                   : QVariant();
    };
    // A service that is not running yet is enough too, provided the bus can start it on demand;
    // the second question finds that out.
    if (AskBus(QStringLiteral("NameHasOwner"), {SecretsName}).toBool())
        return true;
    return AskBus(QStringLiteral("ListActivatableNames"), {}).toStringList().contains(SecretsName);
#else
    // Without QtDBus: a short read of the entry; a keychain that answers at all, even that there
    // is no such entry, is there.
    TJobRun<QKeychain::ReadPasswordJob> Job;
    Job->setKey(QString::fromUtf8(PasswordEntry.data(), qsizetype(PasswordEntry.size())));
    if (!Job.Run(ServiceCheckTimeoutMs))
        return false;
    return Job->error() == QKeychain::NoError || Job->error() == QKeychain::EntryNotFound;
#endif
}

} // namespace

TKeychainProtector::TKeychainProtector(int TimeoutMs) : TimeoutMs(TimeoutMs) {}

// Each call writes the same entry, so a new password replaces the earlier one, and a form returned
// earlier then leads to the new password.
std::optional<std::string> TKeychainProtector::Protect(std::string_view Plain) {
    if (QCoreApplication::instance() == nullptr)
        return Fail("The desktop's keychain can only be used by the running program.");
    TJobRun<QKeychain::WritePasswordJob> Job;
    Job->setKey(QString::fromUtf8(PasswordEntry.data(), qsizetype(PasswordEntry.size())));
    // The bytes as they are, whatever their encoding.
    Job->setBinaryData(QByteArray(Plain.data(), qsizetype(Plain.size())));
    if (!Job.Run(TimeoutMs))
        return Fail(TimeoutMessage(TimeoutMs));
    if (Job->error() != QKeychain::NoError)
        return Fail("The password cannot be kept in the desktop's keychain: " +
                    Job->errorString().toStdString());
    Succeed();
    return std::string(KeychainFormPrefix) + std::string(PasswordEntry);
}

// The start of Stored decides the way: a key file form goes to a key file protector, a keychain
// form to a read job, and anything else fails before the keychain is asked.
std::optional<std::string> TKeychainProtector::Unprotect(std::string_view Stored) {
    if (StartsWith(Stored, KeyFileFormMethod)) {
        TKeyFileProtector KeyFile(DefaultKeyFilePath());
        std::optional<std::string> Plain = KeyFile.Unprotect(Stored);
        // KeyFile ends with this block, so its message is taken over as this protector's own.
        if (!Plain)
            return Fail(KeyFile.LastError());
        Succeed();
        return Plain;
    }
    if (!StartsWith(Stored, KeychainFormPrefix)) {
        // Reached only when the full prefix did not match, so the method is the keychain's but
        // what follows it is not the form written here.
        if (StartsWith(Stored, KeychainFormMethod))
            return Fail("The password was kept in the keychain by a newer version of ZYM.");
        return Fail("The value is not a protected password.");
    }
    // The entry read is the one named in the stored form, which need not be PasswordEntry.
    const std::string_view Entry = Stored.substr(KeychainFormPrefix.size());
    if (Entry.empty())
        return Fail("The keychain entry of the password has no name.");
    if (QCoreApplication::instance() == nullptr)
        return Fail("The desktop's keychain can only be used by the running program.");

    TJobRun<QKeychain::ReadPasswordJob> Job;
    Job->setKey(QString::fromUtf8(Entry.data(), qsizetype(Entry.size())));
    if (!Job.Run(TimeoutMs))
        return Fail(TimeoutMessage(TimeoutMs));
    if (Job->error() == QKeychain::EntryNotFound)
        return Fail("The desktop's keychain holds no entry \"" + std::string(Entry) +
                    "\" for ZYM.");
    if (Job->error() != QKeychain::NoError)
        return Fail("The password cannot be read from the desktop's keychain: " +
                    Job->errorString().toStdString());
    Succeed();
    // The counterpart of setBinaryData in Protect: the bytes come back without any change of
    // encoding.
    return Job->binaryData().toStdString();
}

// The variable is compared first and exactly, so "keyfile" also avoids the wait for the bus, while
// "KeyFile" does not count.
std::unique_ptr<TSecretProtector> PasswordProtector() {
    if (qgetenv("ZYM_SECRET_STORE") != "keyfile" && SecretServiceAnswers())
        return std::make_unique<TKeychainProtector>();
    return std::make_unique<TKeyFileProtector>(DefaultKeyFilePath());
}
