// The update check against a server of the test's own on 127.0.0.1: the version file, the size
// of the release, failures and proxies, redirects and certificates, the download with its
// signature and its limit, the private folder of each check, and the script that puts the
// release in place. Nothing leaves this machine.

#include "UpdateCheck.h"
#include "TestServer.h"
#include "UpdateVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <unistd.h>

namespace {

const QString Running = QStringLiteral("0.9.31.63");

struct TKeyPair {
    QByteArray Public;
    QByteArray Secret;
};

TKeyPair NewKeyPair() {
    TKeyPair Pair{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'),
                  QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(Pair.Public.data()),
                        reinterpret_cast<unsigned char*>(Pair.Secret.data()));
    return Pair;
}

QByteArray Signature(const QByteArray& Data, const QByteArray& Secret) {
    QByteArray Signed(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(Signed.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(Data.constData()),
                         static_cast<unsigned long long>(Data.size()),
                         reinterpret_cast<const unsigned char*>(Secret.constData()));
    return Signed;
}

QByteArray VersionFile(const QByteArray& Versions) {
    return "<?xml version=\"1.0\"?>\n<ZYM>" + Versions + "</ZYM>\n";
}

void WriteFile(const QString& Name, const QByteArray& Data, QFile::Permissions Permissions = {}) {
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Data);
    File.close();
    if (Permissions)
        File.setPermissions(Permissions);
}

QByteArray ReadFile(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// The versions and their descriptions, one text each, for comparing.
QStringList Flattened(const std::vector<TVersionChanges>& Versions) {
    QStringList List;
    for (const TVersionChanges& Version : Versions) {
        List << QStringLiteral("Version ") + QString::fromStdString(Version.Version);
        for (const std::string& Description : Version.Descriptions)
            List << QStringLiteral("- ") + QString::fromStdString(Description);
    }
    return List;
}

// The answers of a user, and what was shown.
class TScriptedUi : public TUpdateUi {
  public:
    bool ConfirmDownload(qint64 Size, const std::vector<TVersionChanges>& Versions) override {
        Asked = true;
        AskedSize = Size;
        AskedList = Flattened(Versions);
        return Yes;
    }
    bool Download(TUpdateCheck& Check, const QString& NewerVersion) override {
        DownloadedVersion = NewerVersion;
        const bool Stored = Check.DownloadRelease([&](qint64 Position, qint64) {
            MaxStored = std::max(MaxStored, QFileInfo(Check.PartialFile()).size());
            if (CancelAtFirstBytes && Position > 0)
                Check.Cancel();
        });
        if (!Stored)
            return false;
        if (BeforeSignatureCheck)
            BeforeSignatureCheck(Check);
        return Check.FinishDownload(AtStartUp);
    }
    void Information(const QString& Text) override {
        Shown << QStringLiteral("information: ") + Text;
    }
    void Warning(const QString& Text) override { Shown << QStringLiteral("warning: ") + Text; }

    bool Yes = true;
    bool AtStartUp = false;
    bool CancelAtFirstBytes = false;
    // What happens to the stored download before its signature is checked.
    std::function<void(TUpdateCheck&)> BeforeSignatureCheck;
    // The most the partial file held while the release came.
    qint64 MaxStored = 0;
    bool Asked = false;
    qint64 AskedSize = -2;
    QStringList AskedList;
    QString DownloadedVersion;
    QStringList Shown;
};

class UpdateCheckTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(Server.Start());
        ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("program")));
        ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("temp")));
        Executable = Folder.filePath(QStringLiteral("program/zym"));
        WriteFile(Executable, "#!/bin/sh\necho old\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Settings.HomePage = Server.Address();
        Settings.PublicKey = QString::fromLatin1(Keys.Public.toBase64());
    }

    std::unique_ptr<TUpdateCheck> NewCheck() {
        auto Check = std::make_unique<TUpdateCheck>(
            Options, Settings,
            UpdatePaths(Settings.HomePage, Executable, Folder.filePath(QStringLiteral("temp"))),
            Running);
        Check->StoredProxyPassword = [] { return QStringLiteral("secret"); };
        if (ScriptWaitsFor)
            Check->ProcessId = *ScriptWaitsFor;
        Check->AskProxyPassword = [this]() -> std::optional<QString> {
            ++PasswordAsked;
            return QStringLiteral("asked");
        };
        return Check;
    }

    TUpdateOutcome Run(TScriptedUi& Ui, bool AtStartUp = false) {
        Ui.AtStartUp = AtStartUp;
        Check = NewCheck();
        return ZYMUpdate(*Check, AtStartUp, Ui);
    }

    // A newer release of Size bytes on the server; the version file lists 1.1 and 1.0.
    void PublishNewer(const QByteArray& Release = "#!/bin/sh\necho new\n") {
        Server.SetFile(
            "/Update/ZYM.xml",
            VersionFile(R"(<Version Value="1.1"><Description Value="Faster runs"/></Version>)"
                        R"(<Version Value="1.0"/><Version Value="0.9.31.63"/>)"));
        Server.SetFile("/Update/zym", Release);
    }

    QString Temp(const char* Name) const {
        return Folder.filePath(QStringLiteral("temp/") + QLatin1String(Name));
    }
    // What the temporary folder holds: nothing once a check that kept nothing is gone.
    QStringList TempEntries() const {
        return QDir(Folder.filePath(QStringLiteral("temp")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir Folder;
    TTestServer Server;
    TKeyPair Keys = NewKeyPair();
    TInternetOptions Options;
    TUpdateSettings Settings;
    QString Executable;
    std::unique_ptr<TUpdateCheck> Check;
    int PasswordAsked = 0;
    // The process the replacement script waits for, when not this one.
    std::optional<qint64> ScriptWaitsFor;
};

TEST_F(UpdateCheckTest, UpToDateIsSaidWhenAskedAndNotAtStartUp) {
    Server.SetFile("/Update/ZYM.xml",
                   VersionFile(R"(<Version Value="0.9.31.63"><Description Value="x"/></Version>)"));
    TScriptedUi Asked;
    EXPECT_EQ(Run(Asked), TUpdateOutcome::UpToDate);
    EXPECT_EQ(Asked.Shown,
              QStringList{QStringLiteral(
                  "information: You are already using the latest version of ZYM (0.9.31.63).")});
    EXPECT_FALSE(Asked.Asked);
    // The local copy of the version file is gone, and no size was asked.
    EXPECT_FALSE(Check->LocalVersionFile().isEmpty());
    EXPECT_FALSE(QFile::exists(Check->LocalVersionFile()));
    EXPECT_EQ(Server.Requests, QList<QByteArray>{"GET /Update/ZYM.xml"});
    // The check's folder goes with it.
    Check.reset();
    EXPECT_EQ(TempEntries(), QStringList());

    TScriptedUi AtStartUp;
    EXPECT_EQ(Run(AtStartUp, true), TUpdateOutcome::UpToDate);
    EXPECT_TRUE(AtStartUp.Shown.isEmpty());
}

TEST_F(UpdateCheckTest, NewerVersionIsOfferedWithItsListAndSize) {
    PublishNewer();
    TScriptedUi Ui;
    Ui.Yes = false;
    EXPECT_EQ(Run(Ui), TUpdateOutcome::Declined);
    EXPECT_TRUE(Ui.Asked);
    EXPECT_EQ(Ui.AskedList,
              (QStringList{"Version 1.1", "- Faster runs", "Version 1.0", "Version 0.9.31.63"}));
    EXPECT_EQ(Ui.AskedSize, 19);
    EXPECT_TRUE(Ui.Shown.isEmpty());
    EXPECT_EQ(Server.Requests, (QList<QByteArray>{"GET /Update/ZYM.xml", "HEAD /Update/zym"}));
    Check.reset();
    EXPECT_EQ(TempEntries(), QStringList());
}

TEST_F(UpdateCheckTest, SizeOfTheReleaseAsTheServerGivesIt) {
    struct TCase {
        qint64 Length;
        bool NoLength;
        qint64 Size;
        const char* Text;
    };
    const TCase Cases[] = {{500, false, 500, "< 1 KB"},
                           {1234567, false, 1234567, "1,205 KB"},
                           {0, true, -1, "< 1 KB"}};
    for (const TCase& Case : Cases) {
        PublishNewer();
        TTestServer::TRoute Release{200, "OK", "x"};
        Release.ContentLength = Case.Length;
        Release.NoLength = Case.NoLength;
        Server.SetRoute("/Update/zym", Release);
        TScriptedUi Ui;
        Ui.Yes = false;
        EXPECT_EQ(Run(Ui), TUpdateOutcome::Declined);
        EXPECT_EQ(Ui.AskedSize, Case.Size);
        EXPECT_EQ(SizeText(Ui.AskedSize), Case.Text);
    }
}

TEST_F(UpdateCheckTest, FailuresAreReportedWhenAskedAndSilentAtStartUp) {
    TScriptedUi Missing;
    EXPECT_EQ(Run(Missing), TUpdateOutcome::Failed);
    EXPECT_EQ(Missing.Shown,
              QStringList{QStringLiteral(
                  "warning: A problem occurred when trying to update ZYM: Not Found")});
    EXPECT_FALSE(QFile::exists(Check->LocalVersionFile()));

    TScriptedUi AtStartUp;
    EXPECT_EQ(Run(AtStartUp, true), TUpdateOutcome::Failed);
    EXPECT_TRUE(AtStartUp.Shown.isEmpty());

    // The version file without a version: a failure like the others, no exception.
    Server.SetFile("/Update/ZYM.xml", VersionFile("<Other/>"));
    TScriptedUi Empty;
    EXPECT_EQ(Run(Empty), TUpdateOutcome::Failed);
    EXPECT_EQ(Empty.Shown,
              QStringList{QStringLiteral("warning: A problem occurred when trying to update ZYM: "
                                         "the version file holds no version.")});
    Server.SetFile("/Update/ZYM.xml", "<ZYM><Version");
    TScriptedUi Broken;
    EXPECT_EQ(Run(Broken), TUpdateOutcome::Failed);
    ASSERT_EQ(Broken.Shown.size(), 1);
    EXPECT_TRUE(Broken.Shown[0].startsWith(
        QStringLiteral("warning: A problem occurred when trying to update ZYM: the version file "
                       "cannot be read (")));

    // A version file far larger than any is cut short.
    Server.SetFile("/Update/ZYM.xml", "<ZYM>" + QByteArray(2 * 1024 * 1024, ' ') + "</ZYM>");
    TScriptedUi Huge;
    EXPECT_EQ(Run(Huge), TUpdateOutcome::Failed);
    EXPECT_EQ(Huge.Shown,
              QStringList{QStringLiteral("warning: A problem occurred when trying to update ZYM: "
                                         "%1Update/ZYM.xml is larger than it may be.")
                              .arg(Server.Address())});
    EXPECT_FALSE(QFile::exists(Check->LocalVersionFile()));

    // A failure of the size request is reported the same way.
    PublishNewer();
    Server.SetRoute("/Update/zym", TTestServer::TRoute{503, "Service Unavailable", ""});
    TScriptedUi Size;
    EXPECT_EQ(Run(Size), TUpdateOutcome::Failed);
    EXPECT_EQ(Size.Shown,
              QStringList{QStringLiteral(
                  "warning: A problem occurred when trying to update ZYM: Service Unavailable")});
}

TEST_F(UpdateCheckTest, NoServerMeansNoInternet) {
    // A port that was just given up: nothing listens there.
    quint16 Port = 0;
    {
        TTestServer Gone;
        ASSERT_TRUE(Gone.Start());
        Port = Gone.Port();
    }
    Settings.HomePage = QStringLiteral("http://127.0.0.1:%1/").arg(Port);
    TScriptedUi Ui;
    EXPECT_EQ(Run(Ui), TUpdateOutcome::Failed);
    EXPECT_EQ(Ui.Shown,
              QStringList{QStringLiteral(
                  "warning: You must be connected to the Internet when trying to update ZYM.")});
}

TEST_F(UpdateCheckTest, ProxyFailures) {
    struct TCase {
        QByteArray Header;
        bool Ask;
        QString Text;
        int PasswordAsked;
    };
    const TCase Cases[] = {
        {"Basic realm=\"proxy\"", false,
         QStringLiteral("warning: Your proxy server requires explicit authentication. Please check "
                        "your Internet options."),
         0},
        {"Basic realm=\"proxy\"", true,
         QStringLiteral("warning: Your proxy server requires explicit authentication. Please check "
                        "your Internet options."),
         1},
        {"Foo realm=\"proxy\"", false,
         QStringLiteral("warning: Your proxy server uses an authentication method (Foo) that "
                        "cannot be handled by ZYM. "
                        "Please check your Internet options."),
         0},
    };
    for (const TCase& Case : Cases) {
        TTestServer Proxy;
        ASSERT_TRUE(Proxy.Start());
        Proxy.ActAsProxy(Case.Header);
        Options.ConnectThroughProxyServer = true;
        Options.ProxyServer = "127.0.0.1";
        Options.ProxyPort = Proxy.Port();
        Options.ProxyAuthenticationUsername = "user";
        Options.ProxyAuthenticationAskForPassword = Case.Ask;
        PasswordAsked = 0;
        TScriptedUi Ui;
        EXPECT_EQ(Run(Ui), TUpdateOutcome::Failed) << Case.Header.constData();
        EXPECT_EQ(Ui.Shown, QStringList{Case.Text});
        EXPECT_EQ(PasswordAsked, Case.PasswordAsked);
        // The request went to the proxy, for the server's whole address.
        ASSERT_FALSE(Proxy.Requests.isEmpty());
        EXPECT_EQ(Proxy.Requests[0],
                  "GET " + (Server.Address() + QStringLiteral("Update/ZYM.xml")).toLatin1());
        EXPECT_TRUE(Server.Requests.isEmpty());
    }
    EXPECT_EQ(ProxyAuthenticationMethodName("NTLM\r\n"), QStringLiteral("NTLM"));
    EXPECT_EQ(ProxyAuthenticationMethodName("Foo realm=x"), QStringLiteral("Foo"));
}

TEST_F(UpdateCheckTest, SignedDownloadGetsItsScript) {
    const QByteArray Release = "#!/bin/sh\necho new\n";
    PublishNewer(Release);
    Server.SetFile("/Update/zym.sig", Signature(Release, Keys.Secret));
    TScriptedUi Ui;
    EXPECT_EQ(Run(Ui), TUpdateOutcome::Downloaded);
    EXPECT_EQ(Ui.DownloadedVersion, QStringLiteral("1.1"));
    EXPECT_EQ(Ui.Shown, QStringList{QStringLiteral(
                            "information: The latest version of ZYM has been downloaded and "
                            "will be active the next time you start ZYM.")});
    EXPECT_TRUE(Check->Downloaded);
    // All of it in the check's own folder, for its owner only.
    const QString Own = Check->Folder();
    EXPECT_EQ(QFileInfo(Own).dir(), QDir(Folder.filePath(QStringLiteral("temp"))));
    EXPECT_TRUE(QFileInfo(Own).fileName().startsWith(QStringLiteral("zym-update-")));
    const auto OwnerPermissions = [](const QString& Name) {
        return QFile(Name).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    EXPECT_EQ(OwnerPermissions(Own), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(Check->DownloadFile(), Own + QStringLiteral("/Updatedzym"));
    EXPECT_EQ(ReadFile(Check->DownloadFile()), Release);
    EXPECT_EQ(OwnerPermissions(Check->DownloadFile()), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(QFile::exists(Check->PartialFile()));
    const QString Script = Check->ScriptFile();
    EXPECT_EQ(Script, Own + QStringLiteral("/zym.sh"));
    ASSERT_TRUE(QFile::exists(Script));
    EXPECT_EQ(OwnerPermissions(Script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray Text = ReadFile(Script);
    EXPECT_TRUE(
        Text.contains("pid=" + QByteArray::number(QCoreApplication::applicationPid()) + "\n"))
        << Text.constData();
    EXPECT_TRUE(Text.contains("ZYM-0.9.31.63")) << Text.constData();
    // Asked for, the new version is not started: that is for a check at start-up.
    EXPECT_FALSE(Text.contains("\"$exe\" </dev/null")) << Text.constData();
    // Nothing of the program was touched yet, and the folder stays for the script.
    EXPECT_EQ(ReadFile(Executable), "#!/bin/sh\necho old\n");
    Check.reset();
    EXPECT_TRUE(QFile::exists(Script));
}

TEST_F(UpdateCheckTest, DownloadsThatAreNotSignedAreRefusedAndDeleted) {
    const QByteArray Release = "#!/bin/sh\necho new\n";
    struct TCase {
        std::optional<QByteArray> Sig;
        QString Text;
    };
    const TCase Cases[] = {
        {Signature("#!/bin/sh\necho evil\n", Keys.Secret),
         QStringLiteral("warning: A problem occurred when trying to update ZYM: the downloaded "
                        "file is not signed by "
                        "the ZYM developers.")},
        {Signature(Release, NewKeyPair().Secret),
         QStringLiteral("warning: A problem occurred when trying to update ZYM: the downloaded "
                        "file is not signed by "
                        "the ZYM developers.")},
        {QByteArray("short"),
         QStringLiteral(
             "warning: A problem occurred when trying to update ZYM: the downloaded file "
             "is not signed by the ZYM developers.")},
        {std::nullopt,
         QStringLiteral(
             "warning: A problem occurred when trying to update ZYM: no signature could be "
             "found for the downloaded file.")},
    };
    for (const TCase& Case : Cases) {
        PublishNewer(Release);
        if (Case.Sig)
            Server.SetFile("/Update/zym.sig", *Case.Sig);
        else
            Server.SetRoute("/Update/zym.sig", TTestServer::TRoute{404, "Not Found", ""});
        TScriptedUi Ui;
        EXPECT_EQ(Run(Ui), TUpdateOutcome::Failed);
        EXPECT_EQ(Ui.Shown, QStringList{Case.Text});
        EXPECT_FALSE(Check->Downloaded);
        EXPECT_FALSE(QFile::exists(Check->PartialFile()));
        EXPECT_FALSE(QFile::exists(Check->DownloadFile()));
        EXPECT_FALSE(QFile::exists(Check->ScriptFile()));
        Check.reset();
        EXPECT_EQ(TempEntries(), QStringList());
    }
}

TEST_F(UpdateCheckTest, CancelLeavesNothing) {
    PublishNewer(QByteArray(256 * 1024, 'x'));
    TScriptedUi Ui;
    Ui.CancelAtFirstBytes = true;
    EXPECT_EQ(Run(Ui), TUpdateOutcome::Cancelled);
    EXPECT_TRUE(Ui.Shown.isEmpty());
    EXPECT_FALSE(Check->Downloaded);
    EXPECT_FALSE(QFile::exists(Check->PartialFile()));
    EXPECT_FALSE(QFile::exists(Check->ScriptFile()));
    Check.reset();
    EXPECT_EQ(TempEntries(), QStringList());
}

TEST_F(UpdateCheckTest, WhatCannotBeReplacedIsSaidBeforeAnyDownload) {
    PublishNewer();
    Settings.PublicKey = QStringLiteral("not a key");
    TScriptedUi BadKey;
    EXPECT_EQ(Run(BadKey), TUpdateOutcome::Failed);
    EXPECT_EQ(BadKey.Shown, QStringList{QStringLiteral(
                                "warning: A problem occurred when trying to update ZYM: the "
                                "public key of the update settings (UpdatePublicKey) is not a "
                                "valid Ed25519 public key.")});
    EXPECT_FALSE(Server.Requests.contains("GET /Update/zym"));

    Settings.PublicKey = QString::fromLatin1(Keys.Public.toBase64());
    // A program file that is not writable (root may write anything: then one that is gone).
    const bool Root = ::geteuid() == 0;
    if (Root)
        QFile::remove(Executable);
    else
        QFile(Executable).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    Server.Requests.clear();
    TScriptedUi ReadOnly;
    EXPECT_EQ(Run(ReadOnly), TUpdateOutcome::Failed);
    EXPECT_EQ(
        ReadOnly.Shown,
        QStringList{QStringLiteral("warning: A problem occurred when trying to update ZYM: ZYM "
                                   "cannot replace its own program (%1), since you may not "
                                   "write to it or to its folder.")
                        .arg(Executable)});
    EXPECT_EQ(Server.Requests, (QList<QByteArray>{"GET /Update/ZYM.xml", "HEAD /Update/zym"}));
    Check.reset();
    EXPECT_EQ(TempEntries(), QStringList());
}

TEST_F(UpdateCheckTest, OnlySecureAddressesAreFollowed) {
    struct TCase {
        const char* Address;
        const char* HomePage;
        bool Allowed;
    };
    const TCase Cases[] = {
        {"https://zym.example.org/Update/zym", "https://zym.example.org/", true},
        {"http://zym.example.org/Update/zym", "https://zym.example.org/", false},
        {"ftp://zym.example.org/Update/zym", "https://zym.example.org/", false},
        {"http://127.0.0.1:8000/Update/zym", "http://127.0.0.1:8000/", true},
        {"https://127.0.0.1:8000/Update/zym", "http://127.0.0.1:8000/", true},
        {"file:///etc/passwd", "http://127.0.0.1:8000/", false},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(SecureAddress(QUrl(QLatin1String(Case.Address)), QLatin1String(Case.HomePage)),
                  Case.Allowed)
            << Case.Address << " from " << Case.HomePage;

    // A home page that is neither https nor http: nothing is asked of anyone.
    Settings.HomePage = QStringLiteral("ftp://127.0.0.1:%1/").arg(Server.Port());
    TScriptedUi Ui;
    EXPECT_EQ(Run(Ui), TUpdateOutcome::Failed);
    EXPECT_EQ(Ui.Shown,
              QStringList{QStringLiteral(
                              "warning: A problem occurred when trying to update ZYM: the address "
                              "ftp://127.0.0.1:%1/Update/ZYM.xml is not a secure (https) address.")
                              .arg(Server.Port())});
    EXPECT_TRUE(Server.Requests.isEmpty());

    // A redirect from an http home page to http is followed.
    Settings.HomePage = Server.Address();
    TTestServer::TRoute Moved{302, "Found", ""};
    Moved.Headers << "Location: " + (Server.Address() + QStringLiteral("Moved/ZYM.xml")).toLatin1();
    Server.SetRoute("/Update/ZYM.xml", Moved);
    Server.SetFile("/Moved/ZYM.xml", VersionFile(R"(<Version Value="0.9"/>)"));
    TScriptedUi Redirected;
    EXPECT_EQ(Run(Redirected), TUpdateOutcome::UpToDate);
}

// Another user of this machine may have made, in the temporary folder, files or links under the
// names the check used to use there. The check works in a folder of its own: it neither follows
// them nor keeps them, and what the script puts in place is the release whose signature it
// checked.
TEST_F(UpdateCheckTest, PlantedFilesAndLinksInTheTemporaryFolderAreNeitherFollowedNorKept) {
    const QByteArray Release = "#!/bin/sh\necho new\n";
    PublishNewer(Release);
    Server.SetFile("/Update/zym.sig", Signature(Release, Keys.Secret));
    const QString Theirs = Folder.filePath(QStringLiteral("theirs"));
    const QByteArray Planted = "#!/bin/sh\necho theirs\n";
    WriteFile(Theirs, Planted);
    // A version file of theirs, and links from the download's and the script's old names.
    WriteFile(Temp("zym.xml"), VersionFile(R"(<Version Value="9.9"/>)"),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    ASSERT_TRUE(QFile::link(Theirs, Temp("Updatedzym")));
    ASSERT_TRUE(QFile::link(Theirs, Temp("zym.sh")));
    ASSERT_TRUE(QFile::link(Theirs, Temp("Updatedzym.part")));
    const QStringList Before = TempEntries();

    // The script need not wait for this test to end: no process 0 is running.
    ScriptWaitsFor = 0;
    TScriptedUi Ui;
    ASSERT_EQ(Run(Ui), TUpdateOutcome::Downloaded) << Ui.Shown.join(u'\n').toStdString();
    EXPECT_EQ(Ui.DownloadedVersion, QStringLiteral("1.1"));
    EXPECT_EQ(ReadFile(Theirs), Planted);
    EXPECT_EQ(ReadFile(Temp("zym.xml")), VersionFile(R"(<Version Value="9.9"/>)"));
    for (const char* Link : {"Updatedzym", "zym.sh", "Updatedzym.part"})
        EXPECT_EQ(QFileInfo(Temp(Link)).symLinkTarget(), Theirs) << Link;
    EXPECT_FALSE(Before.contains(QFileInfo(Check->Folder()).fileName()));
    EXPECT_EQ(TempEntries().size(), Before.size() + 1);

    // The check's script, run as the program would start it once it has ended.
    const QString Own = Check->Folder();
    QProcess Replace;
    Replace.start(QStringLiteral("/bin/sh"), {Check->ScriptFile()});
    ASSERT_TRUE(Replace.waitForFinished(30000));
    EXPECT_EQ(Replace.exitCode(), 0) << Replace.readAllStandardError().constData();
    EXPECT_EQ(ReadFile(Executable), Release);
    EXPECT_EQ(ReadFile(Own + QStringLiteral("/ZYM-0.9.31.63")), "#!/bin/sh\necho old\n");
    EXPECT_EQ(QDir(Own).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ZYM-0.9.31.63")});
    EXPECT_EQ(ReadFile(Theirs), Planted);
}

// What is checked is the file as it lies on the disk, just before it is named the download: a
// change to it after it came, or a link put in its place, is refused.
TEST_F(UpdateCheckTest, TheCheckedBytesAreTheStoredOnes) {
    const QByteArray Release = "#!/bin/sh\necho new\n";
    const QString Theirs = Folder.filePath(QStringLiteral("theirs"));
    WriteFile(Theirs, Release);
    struct TCase {
        const char* Name;
        std::function<void(const QString& Partial)> Change;
        QString Text;
    };
    const TCase Cases[] = {
        {"changed",
         [](const QString& Partial) {
             QFile File(Partial);
             ASSERT_TRUE(File.open(QIODevice::Append));
             File.write("echo theirs\n");
         },
         QStringLiteral("warning: A problem occurred when trying to update ZYM: the downloaded "
                        "file is not signed by the ZYM developers.")},
        {"a link to the same bytes",
         [&](const QString& Partial) {
             ASSERT_TRUE(QFile::remove(Partial));
             ASSERT_TRUE(QFile::link(Theirs, Partial));
         },
         QStringLiteral("warning: A problem occurred when trying to update ZYM: the downloaded "
                        "file cannot be read.")},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        PublishNewer(Release);
        Server.SetFile("/Update/zym.sig", Signature(Release, Keys.Secret));
        TScriptedUi Ui;
        Ui.BeforeSignatureCheck = [&](TUpdateCheck& Check) { Case.Change(Check.PartialFile()); };
        EXPECT_EQ(Run(Ui), TUpdateOutcome::Failed);
        EXPECT_EQ(Ui.Shown, QStringList{Case.Text});
        EXPECT_FALSE(Check->Downloaded);
        EXPECT_FALSE(QFile::exists(Check->DownloadFile()));
        EXPECT_FALSE(QFile::exists(Check->ScriptFile()));
        EXPECT_EQ(ReadFile(Theirs), Release);
        Check.reset();
        EXPECT_EQ(TempEntries(), QStringList());
    }
}

TEST_F(UpdateCheckTest, ReleasesLargerThanTheLimitAreRefusedBeforeTheyAreStored) {
    const qint64 Limit = 2 * 1024 * 1024;
    const QByteArray Large(3 * 1024 * 1024, 'z');
    const QString Refused = QStringLiteral(
        "warning: A problem occurred when trying to update ZYM: the new version%1 is larger than "
        "the 2 MB that the update settings allow (UpdateSizeLimit).");
    struct TCase {
        const char* Name;
        bool HeadLength;
        bool GetLength;
        QString Text;
        // The GET was made.
        bool Asked;
    };
    const TCase Cases[] = {
        {"size asked first", true, true, Refused.arg(QStringLiteral(" (3,072 KB)")), false},
        {"size announced", false, true, Refused.arg(QStringLiteral(" (3,072 KB)")), true},
        {"size never said", false, false, Refused.arg(QString()), true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        PublishNewer(Large);
        TTestServer::TRoute Release{200, "OK", Large};
        Release.NoLength = !Case.HeadLength;
        Release.Streamed = !Case.GetLength;
        Server.SetRoute("/Update/zym", Release);
        Server.SetFile("/Update/zym.sig", Signature(Large, Keys.Secret));
        Server.Requests.clear();
        Settings.SizeLimit = Limit;
        TScriptedUi Ui;
        EXPECT_EQ(Run(Ui), TUpdateOutcome::Failed);
        EXPECT_EQ(Ui.Shown, QStringList{Case.Text});
        EXPECT_EQ(Server.Requests.contains("GET /Update/zym"), Case.Asked);
        // Announced, nothing of it was stored; streamed, no more than the limit.
        EXPECT_EQ(Ui.MaxStored, 0) << Ui.MaxStored;
        EXPECT_FALSE(QFile::exists(Check->PartialFile()));
        Check.reset();
        EXPECT_EQ(TempEntries(), QStringList());
    }

    // At the limit, it is taken.
    PublishNewer(QByteArray(1024, 'z'));
    Server.SetFile("/Update/zym.sig", Signature(QByteArray(1024, 'z'), Keys.Secret));
    Settings.SizeLimit = 1024;
    TScriptedUi AtLimit;
    EXPECT_EQ(Run(AtLimit), TUpdateOutcome::Downloaded) << AtLimit.Shown.join(u'\n').toStdString();
}

TEST_F(UpdateCheckTest, SizeLimitComesFromTheSettingsInMegabytes) {
    const struct {
        const char* Value;
        qint64 Limit;
    } Cases[] = {{nullptr, 512LL << 20}, {"2", 2LL << 20},      {"0", 512LL << 20},
                 {"-5", 512LL << 20},    {"many", 512LL << 20}, {"4096", 4096LL << 20}};
    for (const auto& Case : Cases) {
        TMemorySettingsStore Store;
        if (Case.Value)
            Store.WriteString("Options/Internet", "UpdateSizeLimit", Case.Value);
        EXPECT_EQ(LoadUpdateSettings(Store).SizeLimit, Case.Limit)
            << (Case.Value ? Case.Value : "(none)");
    }
}

// A certificate nobody trusts, and redirects that are not followed, say what they are.
TEST_F(UpdateCheckTest, CertificatesAndRedirectsThatAreNotFollowedSaySo) {
    const QString Problem =
        QStringLiteral("warning: A problem occurred when trying to update ZYM: ");
    TTestServer Tls;
    ASSERT_TRUE(Tls.StartTls());
    Settings.HomePage = Tls.Address();
    TScriptedUi Untrusted;
    EXPECT_EQ(Run(Untrusted), TUpdateOutcome::Failed);
    ASSERT_EQ(Untrusted.Shown.size(), 1);
    EXPECT_TRUE(Untrusted.Shown[0].startsWith(
        Problem + QStringLiteral("the certificate of 127.0.0.1 is not trusted (")))
        << Untrusted.Shown[0].toStdString();

    Settings.HomePage = Server.Address();
    const QString VersionFileAddress = Server.Address() + QStringLiteral("Update/ZYM.xml");
    const auto Redirect = [&](const QByteArray& Path, const QString& Target) {
        TTestServer::TRoute Moved{302, "Found", ""};
        Moved.Headers << "Location: " + Target.toLatin1();
        Server.SetRoute(Path, Moved);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Publish;
        QString Text;
    };
    const TCase Cases[] = {
        {"another scheme",
         [&] { Redirect("/Update/ZYM.xml", QStringLiteral("ftp://127.0.0.1/ZYM.xml")); },
         QStringLiteral("%1 is redirected to ftp://127.0.0.1/ZYM.xml, an address of another kind "
                        "(ftp), which ZYM does not follow.")
             .arg(VersionFileAddress)},
        {"a file", [&] { Redirect("/Update/ZYM.xml", QStringLiteral("file:///etc/passwd")); },
         QStringLiteral("%1 is redirected to file:///etc/passwd, an address of another kind "
                        "(file), which ZYM does not follow.")
             .arg(VersionFileAddress)},
        {"to itself", [&] { Redirect("/Update/ZYM.xml", VersionFileAddress); },
         QStringLiteral("%1 is redirected in a loop.").arg(VersionFileAddress)},
        {"round two",
         [&] {
             Redirect("/Update/ZYM.xml", Server.Address() + QStringLiteral("Other/ZYM.xml"));
             Redirect("/Other/ZYM.xml", QStringLiteral("/Update/ZYM.xml"));
         },
         QStringLiteral("%1 is redirected in a loop.").arg(VersionFileAddress)},
        {"on and on",
         [&] {
             Redirect("/Update/ZYM.xml", QStringLiteral("/Step/0"));
             for (int Step = 0; Step < 20; ++Step)
                 Redirect("/Step/" + QByteArray::number(Step),
                          QStringLiteral("/Step/%1").arg(Step + 1));
         },
         QStringLiteral("%1 is redirected more than 10 times.").arg(VersionFileAddress)},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Case.Publish();
        TScriptedUi Ui;
        EXPECT_EQ(Run(Ui), TUpdateOutcome::Failed);
        EXPECT_EQ(Ui.Shown, QStringList{Problem + Case.Text}) << Ui.Shown.join(u'\n').toStdString();
    }
}

} // namespace

int main(int Argc, char* Argv[]) {
    // The transfers wait in event loops of their own.
    QCoreApplication Application(Argc, Argv);
    testing::InitGoogleTest(&Argc, Argv);
    if (sodium_init() < 0)
        return 1;
    return RUN_ALL_TESTS();
}
