#include "UpdateCheck.h"

#include "CommonModule.h"
#include "ProxyPassword.h"
#include "UpdateVersion.h"
#include "VersionFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslError>

#include <sodium.h>

#include <algorithm>
#include <set>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view InternetSection = "Options/Internet";
const QString Problem = QStringLiteral("A problem occurred when trying to update ZYM: ");
// A transfer that stalls this long ends as a failure.
constexpr int TransferTimeout = 60000;
// Signatures are 64 bytes: anything much longer is no signature.
constexpr qint64 MaxSignatureSize = 4096;
// The version file lists versions and lines of text: a megabyte is plenty.
constexpr qint64 MaxVersionFileSize = 1024 * 1024;
// A chain of redirects longer than this is refused.
constexpr int MaxRedirects = 10;
constexpr qint64 MegaByte = 1024 * 1024;
// The names of the files in the check's private folder.
const QString PartialSuffix = QStringLiteral(".part");

QString WithSlash(QString Address) {
    if (!Address.endsWith(QLatin1Char('/')))
        Address += QLatin1Char('/');
    return Address;
}

// The text in single quotes for the shell.
QString ShellQuoted(QString Text) {
    return QLatin1Char('\'') + Text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

QString ReplaceFailure(const QString& Executable) {
    return Problem +
           QStringLiteral("ZYM cannot replace its own program (%1), since you may not write to "
                          "it or to its folder.")
               .arg(Executable);
}

QString CannotWrite(const QString& File) {
    return Problem + QStringLiteral("the file %1 cannot be written.").arg(File);
}

QString BadKeyFailure() {
    return Problem +
           QStringLiteral("the public key of the update settings (UpdatePublicKey) is not a "
                          "valid Ed25519 public key.");
}

// The methods the network library answers itself.
bool KnownProxyMethod(const QString& Method) {
    for (const char* Known : {"Basic", "NTLM", "Digest", "Negotiate"})
        if (Method.compare(QLatin1String(Known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString DefaultHomePage() {
    const std::string_view Address = TCommonModule::HomePageAddress();
    return QString::fromUtf8(Address.data(), static_cast<qsizetype>(Address.size()));
}

QString DefaultUpdatePublicKey() {
    // The public half of the key that signs ZYM's releases (tools/zym-sign).
    return QStringLiteral("ez4IE+miqs68sx7qJAhBM208mb9oWVKG5votRpmGpP4=");
}

TUpdateSettings LoadUpdateSettings(const TSettingsStore& Store) {
    TUpdateSettings Settings;
    Settings.HomePage =
        QString::fromStdString(Store.ReadString(InternetSection, "HomePage", {})).trimmed();
    if (Settings.HomePage.isEmpty())
        Settings.HomePage = DefaultHomePage();
    Settings.HomePage = WithSlash(Settings.HomePage);
    Settings.PublicKey =
        QString::fromStdString(Store.ReadString(InternetSection, "UpdatePublicKey", {})).trimmed();
    if (Settings.PublicKey.isEmpty())
        Settings.PublicKey = DefaultUpdatePublicKey();
    // In megabytes; a limit that does not read as a positive whole number is the default.
    const std::optional<long long> Limit = Store.ReadInteger(InternetSection, "UpdateSizeLimit");
    if (Limit && *Limit > 0)
        Settings.SizeLimit = std::min<long long>(*Limit, INT64_MAX / MegaByte) * MegaByte;
    return Settings;
}

QString UpdateTempFolder(const QString& Executable) {
    const QString Temp = QDir::tempPath();
    if (!Temp.isEmpty() && QFileInfo(Temp).isDir())
        return Temp;
    return QFileInfo(Executable).absolutePath();
}

TUpdatePaths UpdatePaths(const QString& HomePage, const QString& Executable,
                         const QString& TempFolder) {
    TUpdatePaths Paths;
    Paths.HomePage = WithSlash(HomePage);
    Paths.UpdateFolder = Paths.HomePage + QStringLiteral("Update/");
    Paths.VersionFileAddress = Paths.UpdateFolder + QStringLiteral("ZYM.xml");
    Paths.ExecutableAddress = Paths.UpdateFolder + QStringLiteral("zym");
    Paths.SignatureAddress = Paths.ExecutableAddress + QStringLiteral(".sig");
    Paths.Executable = Executable;
    Paths.TempFolder = TempFolder;
    return Paths;
}

QString ProxyAuthenticationMethodName(const QByteArray& Header) {
    QString Text = QString::fromLatin1(Header);
    while (Text.endsWith(QLatin1Char('\n')) || Text.endsWith(QLatin1Char('\r')))
        Text.chop(1);
    const qsizetype Blank = Text.indexOf(QLatin1Char(' '));
    return Blank < 0 ? Text : Text.left(Blank);
}

QString ReplacementScript(qint64 Pid, const QString& Download, const QString& Executable,
                          const QString& OldCopy, bool StartNew, const QString& Folder) {
    QString Script =
        QStringLiteral("#!/bin/sh\n"
                       "# Puts the version of ZYM just downloaded in place once ZYM has ended, "
                       "then deletes itself.\n"
                       "pid=%1\n"
                       "new=%2\n"
                       "exe=%3\n"
                       "old=%4\n"
                       "dir=%5\n"
                       "# A process that has ended but not been waited for yet counts as ended.\n"
                       "while [ -e \"/proc/$pid\" ] && ! grep -q '^State:[[:space:]]*Z' "
                       "\"/proc/$pid/status\" 2>/dev/null; do\n"
                       "  sleep 0.2\n"
                       "done\n"
                       "if [ -f \"$new\" ]; then\n"
                       "  mode=$(stat -c %a \"$exe\")\n"
                       "  if mv -f \"$exe\" \"$old\"; then\n"
                       "    if mv -f \"$new\" \"$exe\"; then\n"
                       "      chmod \"$mode\" \"$exe\"\n")
            .arg(Pid)
            .arg(ShellQuoted(Download), ShellQuoted(Executable), ShellQuoted(OldCopy),
                 ShellQuoted(Folder));
    if (StartNew)
        Script += QStringLiteral("      \"$exe\" </dev/null >/dev/null 2>&1 &\n");
    Script += QStringLiteral("    else\n"
                             "      mv -f \"$old\" \"$exe\"\n"
                             "    fi\n"
                             "  fi\n"
                             "fi\n"
                             "# The check's folder goes unless the old version is kept in it.\n"
                             "rm -f \"$new\" \"$0\"\n"
                             "rmdir \"$dir\" 2>/dev/null\n"
                             "exit 0\n");
    return Script;
}

bool StartReplacementScript(const QString& ScriptFile) {
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {ScriptFile});
}

namespace {

std::optional<QByteArray> PublicKeyBytes(const QString& PublicKeyBase64) {
    const QByteArray::FromBase64Result Key = QByteArray::fromBase64Encoding(
        PublicKeyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!Key || Key.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    return Key.decoded;
}

} // namespace

bool ValidPublicKey(const QString& PublicKeyBase64) {
    return PublicKeyBytes(PublicKeyBase64).has_value();
}

QString PlainProxyPassword(TSecretProtector& Protector, const std::string& Stored) {
    bool WasLegacy = false;
    const std::string Plain = PasswordFromStoredForm(Protector, Stored, WasLegacy);
    return WasLegacy ? QString::fromLatin1(Plain.data(), static_cast<qsizetype>(Plain.size()))
                     : QString::fromStdString(Plain);
}

TSignatureCheck VerifyFileSignature(int Descriptor, qint64 SizeLimit, const QByteArray& Signature,
                                    const QString& PublicKeyBase64) {
    const std::optional<QByteArray> Key = PublicKeyBytes(PublicKeyBase64);
    if (!Key || sodium_init() < 0)
        return TSignatureCheck::BadKey;
    if (Signature.size() != crypto_sign_BYTES)
        return TSignatureCheck::Invalid;
    struct stat Info {};
    if (::fstat(Descriptor, &Info) != 0 || !S_ISREG(Info.st_mode))
        return TSignatureCheck::Unreadable;
    if (SizeLimit > 0 && Info.st_size > SizeLimit)
        return TSignatureCheck::TooLarge;
    // Plain Ed25519 hashes the message twice over, so it cannot be checked piece by piece: the
    // file is mapped instead, the kernel reading it page by page.
    const size_t Size = static_cast<size_t>(Info.st_size);
    void* Mapped = nullptr;
    if (Size > 0) {
        Mapped = ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Descriptor, 0);
        if (Mapped == MAP_FAILED)
            return TSignatureCheck::Unreadable;
        ::madvise(Mapped, Size, MADV_SEQUENTIAL);
    }
    const int Result =
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(Signature.constData()),
                                    static_cast<const unsigned char*>(Mapped), Size,
                                    reinterpret_cast<const unsigned char*>(Key->constData()));
    if (Mapped)
        ::munmap(Mapped, Size);
    return Result == 0 ? TSignatureCheck::Valid : TSignatureCheck::Invalid;
}

TUpdateCheck::TUpdateCheck(TInternetOptions Options, TUpdateSettings Settings, TUpdatePaths Paths,
                           QString RunningVersion)
    : ProcessId(getpid()), Options(std::move(Options)), Settings(std::move(Settings)),
      UpdatePaths(std::move(Paths)), Running(std::move(RunningVersion)),
      Network(std::make_unique<QNetworkAccessManager>()) {
    // Redirects are followed by the check itself (Transfer).
    Network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

TUpdateCheck::~TUpdateCheck() {
    // A download with its script keeps the folder: the script removes it.
    if (Downloaded)
        PrivateFolder.Keep();
}

bool TUpdateCheck::MakeFolder() {
    if (PrivateFolder.Made())
        return true;
    if (PrivateFolder.Make(QFile::encodeName(UpdatePaths.TempFolder).toStdString()))
        return true;
    Failure = Problem + QStringLiteral("no folder of its own can be made in the temporary "
                                       "folder %1.")
                            .arg(UpdatePaths.TempFolder);
    return false;
}

QString TUpdateCheck::Folder() const {
    return QFile::decodeName(QByteArray::fromStdString(PrivateFolder.Path()));
}

QString TUpdateCheck::InFolder(const QString& Name) const {
    return PrivateFolder.Made() ? Folder() + QLatin1Char('/') + Name : QString();
}

namespace {

QString ProgramName(const TUpdatePaths& Paths) { return QFileInfo(Paths.Executable).fileName(); }

std::string NameInFolder(const QString& Name) { return QFile::encodeName(Name).toStdString(); }

} // namespace

QString TUpdateCheck::LocalVersionFile() const {
    return InFolder(ProgramName(UpdatePaths) + QStringLiteral(".xml"));
}

QString TUpdateCheck::DownloadFile() const {
    return InFolder(QStringLiteral("Updated") + ProgramName(UpdatePaths));
}

QString TUpdateCheck::PartialFile() const {
    return InFolder(QStringLiteral("Updated") + ProgramName(UpdatePaths) + PartialSuffix);
}

QString TUpdateCheck::ScriptFile() const {
    return InFolder(ProgramName(UpdatePaths) + QStringLiteral(".sh"));
}

QString TUpdateCheck::TooLargeText(qint64 Size) const {
    const QString Limit = Settings.SizeLimit % MegaByte == 0
                              ? QStringLiteral("%1 MB").arg(Settings.SizeLimit / MegaByte)
                              : QString::fromStdString(SizeText(Settings.SizeLimit));
    const QString What =
        Size >= 0
            ? QStringLiteral("the new version (%1)").arg(QString::fromStdString(SizeText(Size)))
            : QStringLiteral("the new version");
    return Problem + QStringLiteral("%1 is larger than the %2 that the update settings allow "
                                    "(UpdateSizeLimit).")
                         .arg(What, Limit);
}

QString TUpdateCheck::SizeRefusal(qint64 Size) const {
    if (Settings.SizeLimit <= 0 || Size <= Settings.SizeLimit)
        return {};
    return TooLargeText(Size);
}

bool SecureAddress(const QUrl& Address, const QString& HomePage) {
    const QString Scheme = Address.scheme();
    const bool AllowHttp = QUrl(HomePage).scheme() == QLatin1String("http");
    return Address.isValid() && !Address.host().isEmpty() &&
           (Scheme == QLatin1String("https") || (AllowHttp && Scheme == QLatin1String("http")));
}

bool TUpdateCheck::Allowed(const QUrl& Address) const {
    return SecureAddress(Address, UpdatePaths.HomePage);
}

void TUpdateCheck::SetUpProxy() {
    if (ProxySetUp)
        return;
    ProxySetUp = true;
    // Never the environment's proxy: only the one of the internet options.
    if (!Options.ConnectThroughProxyServer) {
        Network->setProxy(QNetworkProxy::NoProxy);
        return;
    }
    QNetworkProxy Proxy(QNetworkProxy::HttpProxy, QString::fromStdString(Options.ProxyServer),
                        static_cast<quint16>(Options.ProxyPort));
    Proxy.setUser(QString::fromStdString(Options.ProxyAuthenticationUsername));
    if (Options.ProxyAuthenticationMethod == "Basic" && Options.ProxyAuthenticationAskForPassword) {
        if (AskProxyPassword)
            if (const std::optional<QString> Password = AskProxyPassword())
                Proxy.setPassword(*Password);
    } else if (StoredProxyPassword) {
        // NTLM is negotiated by the network library with the same credentials.
        Proxy.setPassword(StoredProxyPassword());
    }
    Network->setProxy(Proxy);
}

namespace {

QString RedirectRefusal(const QString& Address, const QUrl& Target) {
    return QStringLiteral("%1 is redirected to %2, an address of another kind (%3), which ZYM "
                          "does not follow.")
        .arg(Address, Target.toString(), Target.scheme());
}

// A redirect's target as one text, so that a loop is seen whatever way it is written.
QString RedirectKey(const QUrl& Target) {
    return Target.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash).toString();
}

} // namespace

TTransfer TUpdateCheck::Transfer(const QString& Address, bool Head, QIODevice* Into,
                                 const std::function<void(qint64, qint64)>& Progress,
                                 qint64 MaxSize) {
    TTransfer Result;
    QUrl Url(Address);
    if (!Allowed(Url)) {
        Result.Refused = true;
        Result.ResponseText =
            QStringLiteral("the address %1 is not a secure (https) address.").arg(Address);
        return Result;
    }
    SetUpProxy();
    std::set<QString> Visited{RedirectKey(Url)};
    for (int Redirects = 0;; ++Redirects) {
        QUrl Target;
        Result = Request(Address, Url, Head, Into, Progress, MaxSize, Target);
        if (Target.isEmpty() || Result.Cancelled)
            return Result;
        Result.Ok = false;
        Result.Refused = true;
        if (!Allowed(Target))
            Result.ResponseText = RedirectRefusal(Address, Target);
        else if (!Visited.insert(RedirectKey(Target)).second)
            Result.ResponseText = QStringLiteral("%1 is redirected in a loop.").arg(Address);
        else if (Redirects == MaxRedirects)
            Result.ResponseText = QStringLiteral("%1 is redirected more than %2 times.")
                                      .arg(Address)
                                      .arg(MaxRedirects);
        else
            Result.Refused = false;
        if (Result.Refused)
            return Result;
        Url = Target;
    }
}

TTransfer TUpdateCheck::Request(const QString& Address, const QUrl& Url, bool Head, QIODevice* Into,
                                const std::function<void(qint64, qint64)>& Progress, qint64 MaxSize,
                                QUrl& RedirectTo) {
    TTransfer Result;
    QNetworkRequest Request(Url);
    Request.setTransferTimeout(TransferTimeout);
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    Request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* Reply = Head ? Network->head(Request) : Network->get(Request);
    Current = Reply;
    bool WriteFailed = false;
    qint64 Received = 0;
    const auto Refuse = [&](const QString& Why) {
        if (Result.Refused)
            return;
        Result.Refused = true;
        Result.ResponseText = Why;
        Reply->abort();
    };
    const auto TooLarge = [&](qint64 Announced) {
        Result.TooLarge = true;
        Result.AnnouncedSize = Announced;
        Refuse(QStringLiteral("%1 is larger than it may be.").arg(Address));
    };
    // What arrived: refused past MaxSize, else written.
    const auto Take = [&](const QByteArray& Data) {
        Received += Data.size();
        if (MaxSize > 0 && Received > MaxSize) {
            TooLarge(-1);
            return;
        }
        if (Into && !WriteFailed && Into->write(Data) != Data.size())
            WriteFailed = true;
    };
    // A redirect is followed by the caller, its body never stored; anything else is refused on
    // what the server announces, before anything is stored.
    bool Redirected = false;
    QObject::connect(Reply, &QNetworkReply::metaDataChanged, Reply, [&, Reply] {
        const int Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray Location = Reply->rawHeader("Location");
        if (Status / 100 == 3 && !Location.isEmpty()) {
            Redirected = true;
            RedirectTo = Url.resolved(QUrl::fromEncoded(Location.trimmed()));
            return;
        }
        const QVariant Length = Reply->header(QNetworkRequest::ContentLengthHeader);
        if (MaxSize > 0 && Status / 100 == 2 && Length.isValid() && Length.toLongLong() > MaxSize)
            TooLarge(Length.toLongLong());
    });
    QObject::connect(
        Reply, &QNetworkReply::sslErrors, Reply, [&, Reply](const QList<QSslError>& Errors) {
            const QString Why =
                Errors.isEmpty() ? Reply->errorString() : Errors.first().errorString();
            Refuse(
                QStringLiteral("the certificate of %1 is not trusted (%2).").arg(Url.host(), Why));
        });
    QObject::connect(Reply, &QNetworkReply::readyRead, Reply, [&, Reply] {
        const QByteArray Data = Reply->readAll();
        if (!Result.Refused && !Redirected)
            Take(Data);
    });
    if (Progress)
        QObject::connect(Reply, &QNetworkReply::downloadProgress, Reply,
                         [&](qint64 Position, qint64 Total) {
                             if (!Result.Refused && !Redirected)
                                 Progress(Position, Total);
                         });
    QEventLoop Loop;
    QObject::connect(Reply, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    if (!Reply->isFinished())
        Loop.exec();
    Current = nullptr;
    if (!Result.Refused && !Redirected && Reply->bytesAvailable() > 0)
        Take(Reply->readAll());

    const QVariant Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (Status.isValid())
        Result.ResponseCode = Status.toInt();
    else if (Reply->error() == QNetworkReply::ProxyAuthenticationRequiredError)
        Result.ResponseCode = 407;
    if (!Result.Refused && Reply->error() == QNetworkReply::SslHandshakeFailedError) {
        Result.Refused = true;
        Result.ResponseText = QStringLiteral("no secure connection could be made with %1 (%2).")
                                  .arg(Url.host(), Reply->errorString());
    }
    Result.ProxyAuthenticate = Reply->rawHeader("Proxy-Authenticate");
    const QString Reason = Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!Result.Refused)
        Result.ResponseText = Reason.isEmpty() ? Reply->errorString() : Reason;
    const QVariant Length = Reply->header(QNetworkRequest::ContentLengthHeader);
    if (Length.isValid())
        Result.ContentLength = Length.toLongLong();
    Result.Cancelled = CancelRequested;
    Result.Ok = !Result.Refused && !Result.Cancelled && Reply->error() == QNetworkReply::NoError &&
                Result.ResponseCode >= 200 && Result.ResponseCode < 300 && !WriteFailed;
    if (WriteFailed && Result.ResponseCode >= 200 && Result.ResponseCode < 300)
        Result.ResponseText = QStringLiteral("what was received could not be written to the disk.");
    if (!Redirected || Result.Refused)
        RedirectTo.clear();
    Reply->deleteLater();
    return Result;
}

void TUpdateCheck::SetProxyError(const TTransfer& Result) {
    if (!Options.ConnectThroughProxyServer)
        return;
    const QString Method = QString::fromStdString(Options.ProxyAuthenticationMethod);
    if (Result.ResponseCode == 200) {
        ProxyError =
            QStringLiteral("Your proxy server cannot handle %1 authentication.").arg(Method);
    } else if (Result.ResponseCode == 407) {
        const QString Asked = ProxyAuthenticationMethodName(Result.ProxyAuthenticate);
        if (!Asked.isEmpty() && !KnownProxyMethod(Asked))
            ProxyError = QStringLiteral(
                             "Your proxy server uses an authentication method (%1) that cannot be "
                             "handled by ZYM.")
                             .arg(Asked);
        else
            ProxyError = QStringLiteral("Your proxy server requires explicit authentication.");
    }
}

QString TUpdateCheck::FailureText(const TTransfer& Result) const {
    if (Result.Refused)
        return Problem + Result.ResponseText;
    if (Result.ResponseCode == -1)
        return QStringLiteral("You must be connected to the Internet when trying to update ZYM.");
    if (!ProxyError.isEmpty())
        return ProxyError + QStringLiteral(" Please check your Internet options.");
    return Problem + Result.ResponseText;
}

TUpdateCheck::TResult TUpdateCheck::CheckVersion() {
    TResult Result;
    ProxyError.clear();
    Failure.clear();
    if (!MakeFolder()) {
        Result.Failure = Failure;
        return Result;
    }
    const QString LocalName = ProgramName(UpdatePaths) + QStringLiteral(".xml");
    PrivateFolder.Remove(NameInFolder(LocalName));
    QFile Local;
    const int Descriptor = PrivateFolder.Create(NameInFolder(LocalName), 0600);
    if (Descriptor < 0 || !Local.open(Descriptor, QIODevice::WriteOnly, QFile::AutoCloseHandle)) {
        if (Descriptor >= 0)
            ::close(Descriptor);
        Failure = CannotWrite(LocalVersionFile());
        Result.Failure = Failure;
        return Result;
    }
    const TTransfer VersionFile =
        Transfer(UpdatePaths.VersionFileAddress, false, &Local, {}, MaxVersionFileSize);
    Local.close();
    if (!VersionFile.Ok) {
        SetProxyError(VersionFile);
        Failure = FailureText(VersionFile);
        Result.Failure = Failure;
        PrivateFolder.Remove(NameInFolder(LocalName));
        return Result;
    }
    const TVersionFile Read = ReadVersionFile(QFile::encodeName(LocalVersionFile()).toStdString());
    PrivateFolder.Remove(NameInFolder(LocalName));
    if (!Read.Ok()) {
        Failure = Problem + QString::fromStdString(Read.Error);
        Result.Failure = Failure;
        return Result;
    }
    Result.Versions = Read.Versions;
    if (!NewerVersion(Read.Versions.front().Version, Running.toStdString())) {
        Result.Kind = TResult::TKind::UpToDate;
        return Result;
    }
    const TTransfer Size = Transfer(UpdatePaths.ExecutableAddress, true, nullptr, {});
    if (!Size.Ok) {
        SetProxyError(Size);
        Failure = FailureText(Size);
        Result.Failure = Failure;
        return Result;
    }
    Result.Size = Size.ContentLength;
    Result.Kind = TResult::TKind::Newer;
    return Result;
}

QString TUpdateCheck::CannotReplace() const {
    if (!ValidPublicKey(Settings.PublicKey))
        return BadKeyFailure();
    const QFileInfo Executable(UpdatePaths.Executable);
    if (!Executable.isFile() || !Executable.isWritable() ||
        !QFileInfo(Executable.absolutePath()).isWritable())
        return ReplaceFailure(UpdatePaths.Executable);
    return {};
}

bool TUpdateCheck::DownloadRelease(const std::function<void(qint64, qint64)>& Progress) {
    Failure.clear();
    ProxyError.clear();
    if (!MakeFolder())
        return false;
    DiscardDownload();
    const std::string Partial = NameInFolder(QFileInfo(PartialFile()).fileName());
    QFile Download;
    const int Descriptor = PrivateFolder.Create(Partial, 0600);
    if (Descriptor < 0 ||
        !Download.open(Descriptor, QIODevice::WriteOnly, QFile::AutoCloseHandle)) {
        if (Descriptor >= 0)
            ::close(Descriptor);
        Failure = CannotWrite(PartialFile());
        return false;
    }
    const TTransfer Release = CancelRequested ? TTransfer{}
                                              : Transfer(UpdatePaths.ExecutableAddress, false,
                                                         &Download, Progress, Settings.SizeLimit);
    Download.close();
    if (CancelRequested) {
        DiscardDownload();
        return false;
    }
    if (!Release.Ok) {
        SetProxyError(Release);
        Failure = Release.TooLarge ? TooLargeText(Release.AnnouncedSize) : FailureText(Release);
        DiscardDownload();
        return false;
    }
    return true;
}

void TUpdateCheck::Cancel() {
    CancelRequested = true;
    if (Current)
        Current->abort();
}

void TUpdateCheck::DiscardDownload() {
    for (const QString& File : {PartialFile(), DownloadFile()})
        if (!File.isEmpty())
            PrivateFolder.Remove(NameInFolder(QFileInfo(File).fileName()));
}

bool TUpdateCheck::FinishDownload(bool AtStartUp) {
    Failure.clear();
    ProxyError.clear();
    const auto Fail = [&](const QString& Why) {
        DiscardDownload();
        Failure = Why;
        return false;
    };
    QBuffer Signature;
    Signature.open(QIODevice::WriteOnly);
    const TTransfer Fetched =
        Transfer(UpdatePaths.SignatureAddress, false, &Signature, {}, MaxSignatureSize);
    if (!Fetched.Ok || Signature.size() > MaxSignatureSize)
        return Fail(Problem +
                    QStringLiteral("no signature could be found for the downloaded file."));
    // The bytes checked are those of the file that is put in place: it is checked where it lies,
    // in the folder no one else may write to, then named the download.
    const std::string Partial = NameInFolder(QFileInfo(PartialFile()).fileName());
    const std::string Final = NameInFolder(QFileInfo(DownloadFile()).fileName());
    const int Descriptor = PrivateFolder.Open(Partial);
    if (Descriptor < 0)
        return Fail(Problem + QStringLiteral("the downloaded file cannot be read."));
    const TSignatureCheck Verified =
        VerifyFileSignature(Descriptor, Settings.SizeLimit, Signature.data(), Settings.PublicKey);
    const bool Named = Verified == TSignatureCheck::Valid && PrivateFolder.Rename(Partial, Final) &&
                       PrivateFolder.Same(Descriptor, Final);
    ::close(Descriptor);
    switch (Verified) {
    case TSignatureCheck::Valid: break;
    case TSignatureCheck::Invalid:
        return Fail(Problem +
                    QStringLiteral("the downloaded file is not signed by the ZYM developers."));
    case TSignatureCheck::BadKey: return Fail(BadKeyFailure());
    case TSignatureCheck::Unreadable:
        return Fail(Problem + QStringLiteral("the downloaded file cannot be read."));
    case TSignatureCheck::TooLarge: return Fail(TooLargeText(-1));
    }
    if (!Named)
        return Fail(CannotWrite(DownloadFile()));

    const QString OldCopy = InFolder(QStringLiteral("ZYM-") + Running);
    const QByteArray Script = ReplacementScript(ProcessId, DownloadFile(), UpdatePaths.Executable,
                                                OldCopy, AtStartUp, Folder())
                                  .toUtf8();
    const std::string ScriptName = NameInFolder(QFileInfo(ScriptFile()).fileName());
    PrivateFolder.Remove(ScriptName);
    QFile File;
    const int ScriptDescriptor = PrivateFolder.Create(ScriptName, 0700);
    if (ScriptDescriptor < 0 ||
        !File.open(ScriptDescriptor, QIODevice::WriteOnly, QFile::AutoCloseHandle) ||
        File.write(Script) != Script.size() || !File.flush()) {
        if (ScriptDescriptor >= 0 && !File.isOpen())
            ::close(ScriptDescriptor);
        File.close();
        PrivateFolder.Remove(ScriptName);
        return Fail(CannotWrite(ScriptFile()));
    }
    File.close();
    Downloaded = true;
    PrivateFolder.Keep();
    return true;
}

bool DownloadUpdate(TUpdateCheck& Check, bool AtStartUp,
                    const std::function<void(qint64, qint64)>& Progress) {
    return Check.DownloadRelease(Progress) && Check.FinishDownload(AtStartUp);
}

QString UpToDateText(const QString& RunningVersion) {
    return QStringLiteral("You are already using the latest version of ZYM (%1).")
        .arg(RunningVersion);
}

QString DownloadedText() {
    return QStringLiteral(
        "The latest version of ZYM has been downloaded and will be active the next time you "
        "start ZYM.");
}

TUpdateOutcome ZYMUpdate(TUpdateCheck& Check, bool AtStartUp, TUpdateUi& Ui) {
    const auto Fail = [&](const QString& Text) {
        if (!AtStartUp)
            Ui.Warning(Text);
        return TUpdateOutcome::Failed;
    };
    const TUpdateCheck::TResult Result = Check.CheckVersion();
    switch (Result.Kind) {
    case TUpdateCheck::TResult::TKind::Failed: return Fail(Result.Failure);
    case TUpdateCheck::TResult::TKind::UpToDate:
        if (!AtStartUp)
            Ui.Information(UpToDateText(Check.RunningVersion()));
        return TUpdateOutcome::UpToDate;
    case TUpdateCheck::TResult::TKind::Newer: break;
    }
    if (!Ui.ConfirmDownload(Result.Size, Result.Versions))
        return TUpdateOutcome::Declined;
    // Nothing is downloaded that could not be put in place, or that is larger than allowed.
    if (const QString Why = Check.CannotReplace(); !Why.isEmpty())
        return Fail(Why);
    if (const QString Why = Check.SizeRefusal(Result.Size); !Why.isEmpty())
        return Fail(Why);
    if (!Ui.Download(Check, QString::fromStdString(Result.Versions.front().Version))) {
        Check.DiscardDownload();
        if (Check.Cancelled())
            return TUpdateOutcome::Cancelled;
        return Fail(Check.Failure.isEmpty()
                        ? Problem + QStringLiteral("the download did not complete.")
                        : Check.Failure);
    }
    if (!AtStartUp)
        Ui.Information(DownloadedText());
    return TUpdateOutcome::Downloaded;
}
