// Files replaced in one step: what a writer that was killed before its rename leaves
// behind, and what the next write into the same folder does with it.

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using platform::AtomicFile;

namespace {

QStringList hiddenEntries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

QString hostName()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return QString::fromLocal8Bit(name);
}

void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("partial");
}

} // namespace

TEST(AtomicFile, TemporaryFilesOfKilledWritersGoAtTheNextWriteIntoTheFolder)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.xml"));
    touch(target);

    // A writer killed between writing and renaming (as a user's kill or a crash does).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile file(target);
        if (file.open() && file.write(QByteArray(1024 * 1024, 'x')))
            ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer did not get as far as the kill";
    const QStringList left = hiddenEntries(dir.path());
    ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();

    // Files that must stay: a temporary file of a writer that still runs here (process
    // 1 always runs), one of another computer, and files of other programs.
    const QStringList stay = {
        QStringLiteral(".out.xml~rdrendo.1@%1.AbCd12").arg(hostName()),
        QStringLiteral(".out.xml~rdrendo.%1@another-computer.AbCd12").arg(child),
        QStringLiteral("out.xml.AbCd12"),
        QStringLiteral(".out.xml~rdrendo.txt"),
    };
    for (const QString &name : stay)
        touch(dir.filePath(name));

    // The next write of any file into the folder removes the killed writer's file.
    ASSERT_TRUE(AtomicFile::replace(dir.filePath(QStringLiteral("settings.ini")), "[A]\r\n"));
    QStringList expected = stay;
    expected << QStringLiteral("out.xml") << QStringLiteral("settings.ini");
    expected.sort();
    EXPECT_EQ(hiddenEntries(dir.path()).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}
