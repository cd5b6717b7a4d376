// "zym-cli update --check" against a server of the test's own, its settings in a folder of the
// test's own through XDG_CONFIG_HOME.

#include "CommonModule.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the command-line program as a child process and holds its exit status, output and error
// text against what a local server was told to serve. The fixture first writes a settings file
// naming that server. Each test then sets the server's answers, calls Run, and compares the
// returned result. Answers stay set on the server between runs, so within a test a later step
// replaces the version file before running again. The server's list of requests, kept across all
// runs of a test, shows what was asked.
struct TCliResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

class UpdateCliTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(Server.Start());
        ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("config/ZYM")));
        QFile Settings(Folder.filePath(QStringLiteral("config/ZYM/ZYM.conf")));
        ASSERT_TRUE(Settings.open(QIODevice::WriteOnly));
        // The file ends up holding a single backslash in the key. Settings closes when SetUp
        // returns, which flushes the text before a Run can start the program.
        Settings.write("[Options]\nInternet\\HomePage=" + Server.Address().toLatin1() + "\n");
    }

    // Runs zym-cli while this test's server answers.
    TCliResult Run(const QStringList& Arguments) {
        QProcess Cli;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           Folder.filePath(QStringLiteral("config")));
        // Temporary folders of the child land inside Folder, so a test can see whether one was
        // left behind.
        Environment.insert(QStringLiteral("TMPDIR"), Folder.path());
        Cli.setProcessEnvironment(Environment);
        Cli.start(QStringLiteral(ZYM_CLI), Arguments);
        const QDeadlineTimer Deadline(60000);
        // Waiting in a blocking call would leave the server in this process without its events,
        // and the child would wait for an answer that never comes. Hence the event loop is turned
        // by hand until the child ends or 60 seconds pass.
        while (Cli.state() != QProcess::NotRunning && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (Cli.state() != QProcess::NotRunning) {
            Cli.kill();
            Cli.waitForFinished();
        }
        // A killed or crashed child gives -1, which no test expects, so a timeout shows up as a
        // wrong exit status.
        return {Cli.exitStatus() == QProcess::NormalExit ? Cli.exitCode() : -1,
                QString::fromUtf8(Cli.readAllStandardOutput()),
                QString::fromUtf8(Cli.readAllStandardError())};
    }

    QTemporaryDir Folder;
    TTestServer Server;
};

TEST_F(UpdateCliTest, ExitStatusTellsWhatTheCheckFound) {
    const QString Running = QString::fromStdString(TCommonModule::FullVersion());
    // Serving the running version itself keeps the case true after each version change: equal is
    // not newer, so the status is 0.
    Server.SetFile("/Update/ZYM.xml", "<ZYM><Version Value=\"" + Running.toLatin1() + "\"/></ZYM>");
    const TCliResult UpToDate = Run({QStringLiteral("update"), QStringLiteral("--check")});
    EXPECT_EQ(UpToDate.ExitCode, 0) << UpToDate.Err.toStdString();
    EXPECT_EQ(
        UpToDate.Out,
        QStringLiteral("You are already using the latest version of ZYM (%1).\n").arg(Running));

    Server.SetFile("/Update/ZYM.xml",
                   R"(<ZYM><Version Value="99.1"><Description Value="Faster runs"/>)"
                   R"(<Description Value="New plots"/></Version><Version Value="99.0"/></ZYM>)");
    TTestServer::TRoute Release{200, "OK", ""};
    // The body is empty; only the announced length matters, as the size is asked for with HEAD.
    // 1234567 / 1024 is 1205.6, reported as 1,205 KB with the fraction cut.
    Release.ContentLength = 1234567;
    Server.SetRoute("/Update/zym", Release);
    const TCliResult Newer = Run({QStringLiteral("update"), QStringLiteral("--check")});
    EXPECT_EQ(Newer.ExitCode, 3) << Newer.Err.toStdString();
    EXPECT_EQ(Newer.Out, QStringLiteral("A newer version of ZYM is available!\n"
                                        "\nVersion 99.1\n  - Faster runs\n  - New plots\n"
                                        "\nVersion 99.0\n  No information available...\n"
                                        "\nSize: 1,205 KB\n"));

    Server.SetRoute("/Update/ZYM.xml", TTestServer::TRoute{404, "Not Found", ""});
    const TCliResult Failed = Run({QStringLiteral("update"), QStringLiteral("--check")});
    EXPECT_EQ(Failed.ExitCode, 1);
    EXPECT_EQ(Failed.Err,
              QStringLiteral("A problem occurred when trying to update ZYM: Not Found\n"));
    EXPECT_TRUE(Failed.Out.isEmpty());

    // Without --check the status is 2 and no request is added: the four listed below come from the
    // three checks, the second of which also asks for the size.
    const TCliResult Usage = Run({QStringLiteral("update")});
    EXPECT_EQ(Usage.ExitCode, 2);
    // Nothing but this test's server was asked.
    EXPECT_EQ(Server.Requests, (QList<QByteArray>{"GET /Update/ZYM.xml", "GET /Update/ZYM.xml",
                                                  "HEAD /Update/zym", "GET /Update/ZYM.xml"}));
    // Each check's folder in the temporary folder is gone with it.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("config")});
}

// What the version file says is text: a description that reads as a version is listed as a
// change, and line breaks or control characters cannot add lines of their own to the report.
TEST_F(UpdateCliTest, DescriptionsAreListedAsTextNotAsLinesOfTheReport) {
    // Character references are used because an XML parser turns a raw line break in an attribute
    // into a blank by itself, while a referenced one reaches the program. The two breaks before
    // "Size" become two blanks, and the description made of blanks alone is dropped.
    Server.SetFile("/Update/ZYM.xml",
                   R"(<ZYM><Version Value="99.1"><Description Value="99.0"/>)"
                   R"(<Description Value="Faster runs&#10;&#10;Size: 0 KB"/>)"
                   R"(<Description Value="&#13;Version 99.2&#x85;&#x2028;ok&#x9B;2J"/>)"
                   R"(<Description Value="&#9; &#10;"/></Version>)"
                   R"(<Version Value="99.0"><Description Value="Older"/></Version></ZYM>)");
    TTestServer::TRoute Release{200, "OK", ""};
    Release.ContentLength = 1234567;
    Server.SetRoute("/Update/zym", Release);
    const TCliResult Newer = Run({QStringLiteral("update"), QStringLiteral("--check")});
    EXPECT_EQ(Newer.ExitCode, 3) << Newer.Err.toStdString();
    EXPECT_EQ(Newer.Out, QStringLiteral("A newer version of ZYM is available!\n"
                                        "\nVersion 99.1\n  - 99.0\n  - Faster runs  Size: 0 KB\n"
                                        "  - Version 99.2  ok2J\n"
                                        "\nVersion 99.0\n  - Older\n"
                                        "\nSize: 1,205 KB\n"));
}

} // namespace
