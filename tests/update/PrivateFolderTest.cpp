// The private folder of an update check: made for its owner only under a name of its own, files
// in it made anew and never through a link, and removed with what it holds, links included,
// without touching what they point to.

#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadFile(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

TEST(PrivateFolder, IsItsOwnersAloneAndNeverFollowsLinks) {
    QTemporaryDir Temp;
    ASSERT_TRUE(Temp.isValid());
    const QString Theirs = Temp.filePath(QStringLiteral("theirs"));
    {
        QFile File(Theirs);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("theirs");
    }
    std::string Path;
    {
        TPrivateFolder A;
        TPrivateFolder B;
        ASSERT_TRUE(A.Make(Temp.path().toStdString()));
        ASSERT_TRUE(B.Make(Temp.path().toStdString()));
        Path = A.Path();
        EXPECT_NE(A.Path(), B.Path());
        const QFileInfo Info(QString::fromStdString(A.Path()));
        EXPECT_EQ(Info.dir(), QDir(Temp.path()));
        EXPECT_TRUE(Info.fileName().startsWith(QStringLiteral("zym-update-")));
        struct stat Mode {};
        ASSERT_EQ(::lstat(A.Path().c_str(), &Mode), 0);
        EXPECT_TRUE(S_ISDIR(Mode.st_mode));
        EXPECT_EQ(Mode.st_mode & 0777, 0700u);
        EXPECT_EQ(Mode.st_uid, ::geteuid());

        // A file is made with the mode asked for, and only once.
        const int File = A.Create("file", 0600);
        ASSERT_GE(File, 0);
        EXPECT_EQ(::write(File, "ours", 4), 4);
        ::close(File);
        ASSERT_EQ(::lstat(A.FilePath("file").c_str(), &Mode), 0);
        EXPECT_EQ(Mode.st_mode & 0777, 0600u);
        errno = 0;
        EXPECT_EQ(A.Create("file", 0600), -1);
        EXPECT_EQ(errno, EEXIST);

        // A link is neither followed nor written over, to a file or to nowhere.
        ASSERT_TRUE(QFile::link(Theirs, QString::fromStdString(A.FilePath("link"))));
        ASSERT_EQ(::symlink("/nonexistent/zym", A.FilePath("dangling").c_str()), 0);
        for (const char* Link : {"link", "dangling"}) {
            EXPECT_EQ(A.Create(Link, 0600), -1) << Link;
            EXPECT_EQ(A.Open(Link), -1) << Link;
        }
        EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent/zym")));
        EXPECT_EQ(ReadFile(Theirs), "theirs");

        // The very file, renamed, is still the one opened; another one is not.
        const int Opened = A.Open("file");
        ASSERT_GE(Opened, 0);
        EXPECT_TRUE(A.Rename("file", "renamed"));
        EXPECT_TRUE(A.Same(Opened, "renamed"));
        EXPECT_FALSE(A.Same(Opened, "link"));
        ::close(Opened);
        EXPECT_EQ(ReadFile(QString::fromStdString(A.FilePath("renamed"))), "ours");
        B.Keep();
    }
    // Removed with its links; what they pointed to stays. A kept folder stays.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path)));
    EXPECT_EQ(ReadFile(Theirs), "theirs");
    EXPECT_EQ(QDir(Temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST(PrivateFolder, NoFolderWhereNoneCanBeMade) {
    TPrivateFolder Folder;
    EXPECT_FALSE(Folder.Make("/nonexistent/zym"));
    EXPECT_FALSE(Folder.Made());
    EXPECT_EQ(Folder.Create("file", 0600), -1);
}

} // namespace
