#pragma once

#include "Options.h"
#include "PrivateFolder.h"
#include "SettingsStore.h"
#include "UpdateVersion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// 512 MB: ZYM is a few megabytes; a release far larger is a server gone wrong.
constexpr qint64 DefaultUpdateSizeLimit = 512LL * 1024 * 1024;

// The update check's own settings, beside the internet options in "Options/Internet". They are
// read, never written back, so that a release's new defaults reach every user who kept them.
struct TUpdateSettings {
    QString HomePage;
    // Base64 of the 32-byte Ed25519 public key whose signatures releases must carry.
    QString PublicKey;
    // The largest release the check downloads, in bytes ("UpdateSizeLimit", in megabytes).
    qint64 SizeLimit = DefaultUpdateSizeLimit;
};
QString DefaultHomePage();
QString DefaultUpdatePublicKey();
TUpdateSettings LoadUpdateSettings(const TSettingsStore& Store);

// Where the check finds its files on the web and keeps them on this machine. Each check keeps
// its files in a private folder of its own in the temporary folder (TPrivateFolder): the local
// copy of the version file (executable's name + ".xml"), the download ("Updated" + executable's
// name, named so only once its signature is checked) and the replacement script (executable's
// name + ".sh").
struct TUpdatePaths {
    QString HomePage;
    QString UpdateFolder;       // home page + "Update/"
    QString VersionFileAddress; // update folder + "ZYM.xml"
    QString ExecutableAddress;  // update folder + "zym"
    QString SignatureAddress;   // executable's address + ".sig"
    QString Executable;         // the running program's full path
    QString TempFolder;         // where the check's private folder is made
};
// The platform's temporary folder, else the executable's folder.
QString UpdateTempFolder(const QString& Executable);
TUpdatePaths UpdatePaths(const QString& HomePage, const QString& Executable,
                         const QString& TempFolder);

// What one request came back with.
struct TTransfer {
    bool Ok = false;
    // The HTTP status; -1 when nothing answered.
    int ResponseCode = -1;
    // The server's reason phrase, or why the transfer was refused here.
    QString ResponseText;
    // -1 when the server gave none.
    qint64 ContentLength = -1;
    bool Cancelled = false;
    // Refused here, before or while asking (an address that is not secure, a redirect that is
    // not followed, a certificate that is not trusted, more than may come); ResponseText says
    // why.
    bool Refused = false;
    // Refused for bringing more than it may: the size the server announced, or -1 when the limit
    // was passed while the data came.
    bool TooLarge = false;
    qint64 AnnouncedSize = -1;
    // The proxy's Proxy-Authenticate header when it asked for authentication.
    QByteArray ProxyAuthenticate;
};

// Whether the check may follow Address: https always, http only when the home page itself is an
// http address (a server on this machine, say).
bool SecureAddress(const QUrl& Address, const QString& HomePage);

// The proxy's method name from its Proxy-Authenticate header: the text up to the first blank,
// or the whole text without its line ends.
QString ProxyAuthenticationMethodName(const QByteArray& Header);

// The replacement script: waits for the process Pid to end, moves Executable to OldCopy, moves
// Download in its place with the old file's mode, starts it when StartNew, deletes itself and
// what is left of the download, and removes Folder (the check's private folder) when nothing
// else is left in it: the old copy, when kept there, keeps it.
QString ReplacementScript(qint64 Pid, const QString& Download, const QString& Executable,
                          const QString& OldCopy, bool StartNew, const QString& Folder);
// Starts the script on its own, outliving the program; false when it could not be started.
bool StartReplacementScript(const QString& ScriptFile);

// Whether the text is the base64 of a 32-byte Ed25519 public key.
bool ValidPublicKey(const QString& PublicKeyBase64);

class TSecretProtector;
// The proxy password of the internet options in plain text, from its stored form (a form of
// earlier versions is read as Latin-1).
QString PlainProxyPassword(TSecretProtector& Protector, const std::string& Stored);
enum class TSignatureCheck { Valid, Invalid, BadKey, Unreadable, TooLarge };
// Verifies that Signature (64 bytes) is the Ed25519 signature by PublicKeyBase64 of the whole of
// the regular file open at Descriptor, at most SizeLimit bytes long:
// its bytes are mapped, never copied into memory, so that what is checked is what the file
// holds.
TSignatureCheck VerifyFileSignature(int Descriptor, qint64 SizeLimit, const QByteArray& Signature,
                                    const QString& PublicKeyBase64);

// One run of the update check, on the main thread; every transfer waits in an event loop of its
// own, so that the windows stay live.
class TUpdateCheck {
  public:
    TUpdateCheck(TInternetOptions Options, TUpdateSettings Settings, TUpdatePaths Paths,
                 QString RunningVersion);
    ~TUpdateCheck();
    TUpdateCheck(const TUpdateCheck&) = delete;
    TUpdateCheck& operator=(const TUpdateCheck&) = delete;

    // The proxy password when the options ask for it at each connection; nullopt when the user
    // gave up (the password stays unset).
    std::function<std::optional<QString>()> AskProxyPassword;
    // The stored proxy password in plain text.
    std::function<QString()> StoredProxyPassword;

    struct TResult {
        enum class TKind { UpToDate, Newer, Failed };
        TKind Kind = TKind::Failed;
        // The sentence that reports a failure.
        QString Failure;
        // The versions of the version file, newest first, with their descriptions.
        std::vector<TVersionChanges> Versions;
        // The size of the newer release; -1 when the server gave none.
        qint64 Size = -1;
    };
    // Makes the check's private folder, downloads the version file into it and compares it with
    // the running version; for a newer one, asks the size of the release. The local copy of the
    // version file is deleted afterwards.
    TResult CheckVersion();

    // Empty when the release can be downloaded and put in place, else the sentence that says why
    // not (no valid public key, the program file or its folder not writable).
    QString CannotReplace() const;
    // Empty when a release of Size bytes (-1 when unknown) may be downloaded, else the sentence
    // that says it is larger than the limit of the settings.
    QString SizeRefusal(qint64 Size) const;
    // Downloads the release into the partial file, refused as soon as it is known to be larger
    // than the limit. Progress receives the position and the total size (-1 when unknown).
    // False when it failed (Failure says why) or was cancelled.
    bool DownloadRelease(const std::function<void(qint64, qint64)>& Progress);
    void Cancel();
    bool Cancelled() const { return CancelRequested; }
    // Checks the signature of the partial file as it lies in the private folder, names it the
    // download, then writes the replacement script and sets Downloaded; a download that fails
    // is deleted and Failure says why.
    bool FinishDownload(bool AtStartUp);
    // Deletes what a cancelled or failed download left.
    void DiscardDownload();

    const TUpdatePaths& Paths() const { return UpdatePaths; }
    // The check's private folder and its files; empty before CheckVersion made the folder. The
    // folder is removed with the check unless Downloaded (the script then removes it).
    QString Folder() const;
    QString LocalVersionFile() const;
    QString PartialFile() const;
    QString DownloadFile() const;
    QString ScriptFile() const;
    const QString& RunningVersion() const { return Running; }
    // The process whose end the script waits for: this one unless a test says otherwise.
    qint64 ProcessId;
    // A verified release and its script are ready.
    bool Downloaded = false;
    // The sentence of the last failure.
    QString Failure;
    // The proxy error text: empty, or a sentence about a proxy failure.
    QString ProxyError;

  private:
    // MaxSize (bytes, 0 for none) ends a transfer that brings more: a version file or a signature
    // is small, and the disk is not filled by a server gone wrong.
    // Redirects are followed here, one request each, so that every target is checked.
    TTransfer Transfer(const QString& Address, bool Head, QIODevice* Into,
                       const std::function<void(qint64, qint64)>& Progress, qint64 MaxSize = 0);
    // One request of Address (as the user knows it, for the messages) at Url. A redirect sets
    // RedirectTo and stores nothing.
    TTransfer Request(const QString& Address, const QUrl& Url, bool Head, QIODevice* Into,
                      const std::function<void(qint64, qint64)>& Progress, qint64 MaxSize,
                      QUrl& RedirectTo);
    void SetUpProxy();
    QString FailureText(const TTransfer& Result) const;
    void SetProxyError(const TTransfer& Result);
    bool Allowed(const QUrl& Address) const;
    bool MakeFolder();
    QString InFolder(const QString& Name) const;
    QString TooLargeText(qint64 Size) const;

    TInternetOptions Options;
    TUpdateSettings Settings;
    TUpdatePaths UpdatePaths;
    QString Running;
    bool ProxySetUp = false;
    bool CancelRequested = false;
    QNetworkReply* Current = nullptr;
    std::unique_ptr<QNetworkAccessManager> Network;
    TPrivateFolder PrivateFolder;
};

// Downloads the release, checks its signature and writes the script; what TUpdateForm does
// between showing itself and closing. True when Downloaded is set.
bool DownloadUpdate(TUpdateCheck& Check, bool AtStartUp,
                    const std::function<void(qint64, qint64)>& Progress);

// What the check asks of whoever started it: the desktop's dialogs, or a test's answers.
class TUpdateUi {
  public:
    virtual ~TUpdateUi() = default;
    // TVersionInfoForm: true for Yes.
    virtual bool ConfirmDownload(qint64 Size, const std::vector<TVersionChanges>& Versions) = 0;
    // TUpdateForm: true (its tag) when the download completed and its script is written.
    virtual bool Download(TUpdateCheck& Check, const QString& NewerVersion) = 0;
    virtual void Information(const QString& Text) = 0;
    virtual void Warning(const QString& Text) = 0;
};

enum class TUpdateOutcome { UpToDate, Declined, Cancelled, Downloaded, Failed };

// The whole check (TCommonModule.ZYMUpdate). At start-up a failure is silent and nothing is
// shown when the running version is the latest.
TUpdateOutcome ZYMUpdate(TUpdateCheck& Check, bool AtStartUp, TUpdateUi& Ui);

// The texts of the check.
QString UpToDateText(const QString& RunningVersion);
QString DownloadedText();
