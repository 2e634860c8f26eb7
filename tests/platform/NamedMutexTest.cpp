/*
 * Checks a mutex known by name across processes, which is backed by a lock file and can carry a
 * short text from its holder. The tests cover holding and releasing, the published text, a holder
 * that is killed, and where the lock file may live. XDG_RUNTIME_DIR, or TMPDIR without it, leads
 * the locks into a temporary folder, so it has to be set before the first mutex call of a test.
 */
#include "platform/NamedMutex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::NamedMutex;

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }
    QTemporaryDir dir;
};

TEST_F(NamedMutexTest, ExistsOnlyWhileHeld)
{
    EXPECT_FALSE(NamedMutex::exists(QStringLiteral("RADOMIS_RENDO")));
    {
        NamedMutex m;
        ASSERT_TRUE(m.create(QStringLiteral("RADOMIS_RENDO")));
        EXPECT_TRUE(NamedMutex::exists(QStringLiteral("RADOMIS_RENDO")));
        EXPECT_FALSE(NamedMutex::exists(QStringLiteral("ORVANTI000")));
        // The name is refused to a second object even within the same process.
        NamedMutex second;
        EXPECT_FALSE(second.create(QStringLiteral("RADOMIS_RENDO")));
    }
    // The lock file stays behind, but nobody holds it.
    EXPECT_FALSE(NamedMutex::exists(QStringLiteral("RADOMIS_RENDO")));
}

TEST_F(NamedMutexTest, WhatTheHolderPublishedIsReadOnlyWhileItHolds)
{
    const QString name = QStringLiteral("RADOMIS_RENDO");
    NamedMutex notHeld;
    // Publishing needs the mutex to be held; without it the call fails.
    EXPECT_FALSE(notHeld.publish("window=1\n"));
    {
        NamedMutex m;
        ASSERT_TRUE(m.create(name));
        EXPECT_TRUE(NamedMutex::published(name).isEmpty());
        ASSERT_TRUE(m.publish("window=123456789\n"));
        ASSERT_TRUE(m.publish("window=42\n")); // a later text replaces the earlier one whole
        EXPECT_EQ(NamedMutex::published(name), QByteArray("window=42\n"));
    }
    // A holder that is gone published nothing: its window id must not be used.
    EXPECT_TRUE(NamedMutex::published(name).isEmpty());
    // A new holder starts without a text: what the earlier one published must not show up under
    // its name.
    NamedMutex next;
    ASSERT_TRUE(next.create(name));
    EXPECT_TRUE(NamedMutex::published(name).isEmpty());
}

TEST_F(NamedMutexTest, KilledHolderLeavesNothingHeld)
{
    // The pipe tells the parent when the child has tried to take the mutex. Without it the parent
    // could look before the child holds anything.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex m;
        bool ok = m.create(QStringLiteral("ORVANTI000"));
        char c = ok ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        // The child keeps the mutex until the signal ends it. SIGKILL runs no destructors, so the
        // release cannot come from the NamedMutex object.
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    EXPECT_TRUE(NamedMutex::exists(QStringLiteral("ORVANTI000")));
    kill(child, SIGKILL);
    // Waits until the child has really ended; checked straight after kill(), the mutex could still
    // be held.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(NamedMutex::exists(QStringLiteral("ORVANTI000")));
}

TEST_F(NamedMutexTest, UnwritableLockPlaceFailsWithAReason)
{
    // A folder under the lock file's name cannot be opened for writing, which makes create() fail
    // whatever rights the user has.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("RADOMIS_RENDO.lock")));
    NamedMutex m;
    EXPECT_FALSE(m.create(QStringLiteral("RADOMIS_RENDO")));
    EXPECT_TRUE(m.errorText().contains(QStringLiteral("RADOMIS_RENDO.lock")));
}

TEST_F(NamedMutexTest, WithoutARuntimeFolderTheLocksLiveInAPrivateFolderOfTheUser)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    const QString privateFolder = dir.filePath(QStringLiteral("rdrendo-%1").arg(::geteuid()));
    {
        NamedMutex m;
        ASSERT_TRUE(m.create(QStringLiteral("RADOMIS_RENDO"))) << m.errorText().toStdString();
        EXPECT_EQ(NamedMutex::lockFolder(), privateFolder);
        // lstat looks at the entry itself, so a link to a folder would fail the S_ISDIR check
        // below.
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(privateFolder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "other users can reach the lock";
        ASSERT_EQ(::stat(QFile::encodeName(privateFolder + QStringLiteral("/RADOMIS_RENDO.lock")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(NamedMutex::exists(QStringLiteral("RADOMIS_RENDO")));
    }

    // A link planted where the private folder belongs is never followed.
    QDir(privateFolder).removeRecursively();
    QTemporaryDir elsewhere;
    // The real folder is gone and a link to another folder now has its name. create() must fail
    // and name that path, and the folder behind the link must stay empty.
    ASSERT_TRUE(QFile::link(elsewhere.path(), privateFolder));
    NamedMutex planted;
    EXPECT_FALSE(planted.create(QStringLiteral("RADOMIS_RENDO")));
    EXPECT_TRUE(planted.errorText().contains(privateFolder)) << planted.errorText().toStdString();
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    qputenv("TMPDIR", oldTmp);
}
