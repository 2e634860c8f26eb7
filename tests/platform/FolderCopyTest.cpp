// The folder copy that carries shared data sets: all files or none replace their
// targets, the protected folders are refused, and a folder tree goes as a whole.

#include "platform/FolderCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

using namespace platform;

namespace {

// Creates the parent folders first, so a test can name a deep path directly. A failed ASSERT
// leaves only this helper; the test that called it goes on.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The marker text keeps a missing file apart from an empty one in a failed comparison.
QByteArray get(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FolderCopy : public ::testing::Test {
protected:
    QString at(const QString &p) const { return tmp.filePath(p); }
    QTemporaryDir tmp;
};

} // namespace

TEST_F(FolderCopy, TheFilesOfTheNameReplaceTheirTargetsAndNothingElseIsTouched)
{
    put(at("src/tmacc.fdb"), "new database");
    put(at("src/tmacc.ini"), "new info");
    put(at("src/other.txt"), "not part of the data set");
    put(at("src/0001/tmacc.fdb"), "a child");
    put(at("dst/tmacc.fdb"), "old database");
    put(at("dst/keep.txt"), "stays");

    // The source is a folder plus a name pattern. The pattern is not followed into subfolders, so
    // src/0001/tmacc.fdb stays out although its name fits.
    const FolderOpResult r = copyFolderFiles(at("src/tmacc.*"), at("dst"));
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_EQ(get(at("dst/tmacc.fdb")), "new database");
    EXPECT_EQ(get(at("dst/tmacc.ini")), "new info");
    EXPECT_EQ(get(at("dst/keep.txt")), "stays");
    EXPECT_FALSE(QFile::exists(at("dst/other.txt")));
    EXPECT_FALSE(QFile::exists(at("dst/0001")));
    // The three are tmacc.fdb, tmacc.ini and keep.txt. Hidden files are listed too, so a temporary
    // file left by the copy would raise the count.
    EXPECT_EQ(QDir(at("dst")).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_EQ(get(at("src/tmacc.fdb")), "new database"); // a copy keeps its source

    // The last argument turns the copy into a move, and the missing destination is created through
    // all its levels.
    ASSERT_TRUE(copyFolderFiles(at("src/tmacc.*"), at("new/deep/folder"), true).ok);
    EXPECT_EQ(get(at("new/deep/folder/tmacc.ini")), "new info");
    EXPECT_FALSE(QFile::exists(at("src/tmacc.fdb"))); // a move does not
    EXPECT_TRUE(QFile::exists(at("src/other.txt")));
}

TEST_F(FolderCopy, WhenOneFileCannotBeWrittenTheDestinationKeepsAllItsOldFiles)
{
    put(at("src/tmacc.fdb"), QByteArray(256 * 1024, 'n'));
    put(at("src/tmacc.ini"), "new info");
    put(at("dst/tmacc.fdb"), "old database");
    put(at("dst/tmacc.ini"), "old info");

    // The disk takes no file above 64 KB (a limit of this process), so the database fails
    // while the information file would fit.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the copy can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Just the soft limit goes down. The hard limit stays, so the old value can be set again
    // without special rights. The 256 KB database exceeds these 64 KB, the few bytes of tmacc.ini
    // do not.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FolderOpResult r = copyFolderFiles(at("src/tmacc.*"), at("dst"));
    // The limit holds for the whole process, so it is lifted before the checks and the later tests
    // run.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(r.ok);
    // A copy that was tried and failed is told apart from one that was refused beforehand.
    EXPECT_FALSE(r.refused);
    EXPECT_TRUE(r.reason.contains(at("dst/tmacc.fdb"))) << r.reason.toStdString();
    EXPECT_EQ(get(at("dst/tmacc.fdb")), "old database");
    EXPECT_EQ(get(at("dst/tmacc.ini")), "old info");
    EXPECT_EQ(QDir(at("dst")).entryList(QDir::Files | QDir::Hidden).size(), 2) << "temporary files left";
}

TEST_F(FolderCopy, TheRootAndTheSystemFolderAreRefusedOnEitherSide)
{
    put(at("src/tmacc.fdb"), "x");
    // The blanks and the closing slash around /usr check that a protected folder is recognised in
    // other spellings as well.
    const struct {
        QString pattern, dest;
    } cases[] = {
        {at("src/tmacc.*"), QStringLiteral("/")},
        {at("src/tmacc.*"), QStringLiteral(" /usr/ ")},
        {QStringLiteral("/tmacc.*"), at("dst")},
        {QStringLiteral("/usr/*"), at("dst")},
    };
    for (const auto &c : cases) {
        const FolderOpResult r = copyFolderFiles(c.pattern, c.dest);
        EXPECT_TRUE(r.refused) << c.pattern.toStdString() << " -> " << c.dest.toStdString();
        EXPECT_FALSE(r.ok);
    }
    // A refusal comes before any work: not even the destination folder was created.
    EXPECT_FALSE(QFile::exists(at("dst")));
    EXPECT_TRUE(deleteFolderTree(QStringLiteral("/")).refused);
    EXPECT_TRUE(deleteFolderTree(QStringLiteral("/usr")).refused);
    // The protection covers the system folder itself, not the folders below it.
    EXPECT_FALSE(isProtectedFolder(QStringLiteral("/usr/share")));
}

TEST_F(FolderCopy, AFolderTreeGoesAsAWholeAndAMissingOneCountsAsGone)
{
    put(at("tree/a/b/tmacc.fdb"), "x");
    put(at("outside.txt"), "stays");
    QFile::link(at("outside.txt"), at("tree/link.txt"));
    ASSERT_TRUE(deleteFolderTree(at("tree")).ok);
    EXPECT_FALSE(QFile::exists(at("tree")));
    EXPECT_EQ(get(at("outside.txt")), "stays"); // a link is removed, not what it leads to
    EXPECT_TRUE(deleteFolderTree(at("tree")).ok);
}
