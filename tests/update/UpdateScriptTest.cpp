// The replacement script, run for real on a small program in a temporary folder: it waits for a
// process to end, keeps the old program beside the download, puts the new one in its place with
// the old one's mode, starts it only for a check made at start-up, deletes itself, and removes
// the check's folder when the old program is not kept in it.

#include "UpdateCheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& Name, const QByteArray& Data, QFile::Permissions Permissions) {
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Data);
    File.close();
    ASSERT_TRUE(File.setPermissions(Permissions));
}

QByteArray ReadFile(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// Waits, without asserting on the time it takes, for what can only happen once the script ran.
bool WaitFor(const std::function<bool()>& Done) {
    const QDeadlineTimer Deadline(30000);
    while (!Done() && !Deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return Done();
}

TEST(UpdateScript, SwapsTheProgramOnceTheProcessHasEnded) {
    for (const bool StartNew : {false, true}) {
        SCOPED_TRACE(StartNew ? "started anew" : "not started");
        QTemporaryDir Folder;
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("tmp")));
        const QString Executable = Folder.filePath(QStringLiteral("bin/zym"));
        const QString Download = Folder.filePath(QStringLiteral("tmp/Updatedzym"));
        const QString OldCopy = Folder.filePath(QStringLiteral("tmp/ZYM-0.9.31.63"));
        const QString Script = Folder.filePath(QStringLiteral("tmp/zym.sh"));
        const QString Started = Folder.filePath(QStringLiteral("started"));
        const QFile::Permissions Mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup;
        const QByteArray Old = "#!/bin/sh\necho old\n";
        // The new program says that it was started by leaving a file behind.
        const QByteArray New = "#!/bin/sh\necho new > '" + Started.toUtf8() + "'\n";
        WriteFile(Executable, Old, Mode);
        WriteFile(Download, New, QFile::ReadOwner | QFile::WriteOwner);

        // The process standing for ZYM.
        QProcess Zym;
        Zym.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(Zym.waitForStarted());
        WriteFile(Script,
                  ReplacementScript(Zym.processId(), Download, Executable, OldCopy, StartNew,
                                    Folder.filePath(QStringLiteral("tmp")))
                      .toUtf8(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess Replace;
        Replace.start(QStringLiteral("/bin/sh"), {Script});
        ASSERT_TRUE(Replace.waitForStarted());

        // While ZYM runs, nothing moves.
        EXPECT_FALSE(Replace.waitForFinished(500));
        EXPECT_EQ(ReadFile(Executable), Old);
        EXPECT_TRUE(QFile::exists(Download));

        Zym.kill();
        ASSERT_TRUE(Zym.waitForFinished());
        ASSERT_TRUE(Replace.waitForFinished(30000));
        EXPECT_EQ(Replace.exitCode(), 0) << Replace.readAllStandardError().constData();
        EXPECT_EQ(ReadFile(Executable), New);
        EXPECT_EQ(QFile(Executable).permissions() &
                      ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  Mode);
        EXPECT_EQ(ReadFile(OldCopy), Old);
        EXPECT_FALSE(QFile::exists(Download));
        EXPECT_FALSE(QFile::exists(Script));
        // The old program keeps the folder.
        EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("tmp"))));
        if (StartNew) {
            EXPECT_TRUE(WaitFor([&] { return QFile::exists(Started); }));
        } else {
            // The script has ended, and it starts nothing in the background but the new program.
            EXPECT_FALSE(QFile::exists(Started));
        }
    }
}

// A program that cannot be moved stays; the download goes, and with nothing else in it, the
// folder too.
TEST(UpdateScript, WhatCouldNotBePutInPlaceIsRemovedWithTheFolder) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("tmp")));
    const QString Check = Folder.filePath(QStringLiteral("tmp"));
    const QString Download = Check + QStringLiteral("/Updatedzym");
    const QString Script = Check + QStringLiteral("/zym.sh");
    const QString Missing = Folder.filePath(QStringLiteral("gone/zym"));
    WriteFile(Download, "new", QFile::ReadOwner | QFile::WriteOwner);
    WriteFile(
        Script,
        ReplacementScript(0, Download, Missing, Check + QStringLiteral("/ZYM-1.0"), false, Check)
            .toUtf8(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess Replace;
    Replace.start(QStringLiteral("/bin/sh"), {Script});
    ASSERT_TRUE(Replace.waitForFinished(30000));
    EXPECT_EQ(Replace.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(Missing));
    EXPECT_FALSE(QFile::exists(Check));
}

TEST(UpdateScript, PathsWithQuotesAndBlanksAreKeptWhole) {
    const QString Text = ReplacementScript(
        42, QStringLiteral("/tmp/a b/Updated'zym"), QStringLiteral("/opt/my zym/zym"),
        QStringLiteral("/tmp/a b/ZYM-1.0"), false, QStringLiteral("/tmp/a b"));
    EXPECT_TRUE(Text.contains(QStringLiteral("new='/tmp/a b/Updated'\\''zym'\n")));
    EXPECT_TRUE(Text.contains(QStringLiteral("exe='/opt/my zym/zym'\n")));
    EXPECT_TRUE(Text.contains(QStringLiteral("pid=42\n")));
    EXPECT_TRUE(Text.contains(QStringLiteral("dir='/tmp/a b'\n")));
}

} // namespace
