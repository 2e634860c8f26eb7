// "rdrendo-cli backup" and "rdrendo-cli restore" run as a user runs them, on a sample
// installation: a restore replaces a database only with a whole, checked backup of its
// kind while nobody has it open, and says what the disk holds; a backup never goes over
// a database, a device or a data folder; the temporary files of a run are private and
// go however the run ends.

#include "CliRun.h"
#include "firebird/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace fb = rdr::fb;
using clitest::RunResult;

namespace {

// Gives an empty array both for an empty file and for one that can't be opened, so equal results
// alone don't prove that a file exists. The tests check the size or the folder's listing beside
// it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. A failed ASSERT leaves only this helper, not the test that called
// it: the test is marked failed but runs on. The bytes are on disk on return, as f is closed when
// it goes out of scope.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The installation is made once for the suite and lives in root. Tests that change data work on a
// copy of slot 1 under a slot number of their own, 21 to 28, so that they don't depend on the
// order they run in.
class BackupRestoreCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        // TMPDIR of the runs points here, and temporaries() lists this folder, so it is made
        // before the first run.
        QDir().mkpath(root->filePath(QStringLiteral("tmp")));
        const RunResult made = run({QStringLiteral("sample")});
        ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the object removes the folder with the databases and backups in it.
        delete root;
        root = nullptr;
    }

    static QProcessEnvironment environment()
    {
        // Starts from the real environment, so that PATH and library settings still hold, and then
        // points the places for data, settings and temporary files below root. The password goes
        // in here because runProgram gives the program the null device as standard input.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), root->filePath(QStringLiteral("appdata")));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), root->filePath(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root->path());
        env.insert(QStringLiteral("HOME"), root->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("TMPDIR"), root->filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("RDRENDO_PASSWORD"), QStringLiteral("backup-test pass"));
        return env;
    }
    static RunResult run(const QStringList &arguments) { return clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), arguments, environment()); }

    static QString dataFolder() { return root->filePath(QStringLiteral("appdata/TormeaZaimu/data")); }
    // The number is padded with zeros to four digits: slot(1) ends in data/0001 and slot(21) in
    // data/0021.
    static QString slot(int n) { return dataFolder() + QStringLiteral("/%1").arg(n, 4, 10, QChar(u'0')); }
    static QString out(const QString &name) { return root->filePath(name); }

    /// A data set of its own in slot n, a copy of slot 1.
    static QString copyOfFirst(int n)
    {
        const QString to = slot(n);
        // QFile::copy doesn't overwrite, so files left in the slot would make the copies below
        // fail.
        QDir(to).removeRecursively();
        QDir().mkpath(to);
        // Takes the plain files of slot 1 only; hidden files and subfolders stay behind. The tests
        // later expect exactly TMACC.FDB and TMACC.ini in the copy.
        for (const QString &name : QDir(slot(1)).entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(slot(1) + u'/' + name, to + u'/' + name));
        return to;
    }

    static fb::Attachment open(const QString &path)
    {
        fb::ConnectParams p;
        p.user = QStringLiteral("SYSDBA");
        return fb::Attachment::open(path, p);
    }
    // The attachment is local to the call, and the transaction, declared after it, is destroyed
    // before it. A restore is refused while somebody has the database open, so tests use this
    // helper between runs instead of holding an attachment.
    static void exec(const QString &path, const QString &sql)
    {
        fb::Attachment db = open(path);
        fb::Transaction t(db);
        t.start();
        t.executeImmediate(sql);
        t.commit();
    }
    static int count(const QString &path, const QString &table)
    {
        fb::Attachment db = open(path);
        fb::Transaction t(db);
        fb::TransactionScope scope(t);
        // The table name is pasted into the SQL, so pass a fixed name. COUNT without GROUP BY
        // gives one row even for an empty table, so first() has a row to read.
        return fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM ") + table).first()->at(0).toInt();
    }

    /// The private folders of runs left in TMPDIR.
    static QStringList temporaries()
    {
        // The names begin with a dot, so without QDir::Hidden the list would be empty whatever a
        // run left behind.
        return QDir(root->filePath(QStringLiteral("tmp"))).entryList({QStringLiteral(".rdrendo-*")}, QDir::AllEntries | QDir::Hidden);
    }

    /// A backup of slot 1's company database made by the command.
    static QString savedFirst()
    {
        const QString saved = out(QStringLiteral("first.fbk"));
        // The first test that needs the backup makes it and later ones reuse it, so each test can
        // also run alone. EXPECT is used because ASSERT can't return from a function with a
        // result.
        if (!QFile::exists(saved)) {
            const RunResult r = run({QStringLiteral("backup"), QStringLiteral("--data"), slot(1), QStringLiteral("--out"), saved});
            EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        }
        return saved;
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite; the path helpers and environment()
    // dereference it unchecked.
    static QTemporaryDir *root;
};

QTemporaryDir *BackupRestoreCommand::root = nullptr;

// gbak's own backup of a database file, as another program's backup would be.
QString gbakBackup(const QString &database, const QString &backup)
{
    QProcess gbak;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No user is given on the command line, so gbak takes it from ISC_USER.
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    gbak.setProcessEnvironment(env);
    gbak.start(QStringLiteral("gbak"), {QStringLiteral("-b"), database, backup});
    // The exit code below means something only once the process has ended, so the wait comes
    // first, for up to 60 seconds.
    EXPECT_TRUE(gbak.waitForFinished(60000));
    EXPECT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();
    return backup;
}

} // namespace

// The four bad backups are tried in turn on one data set. Two of them are sound gbak files of the
// wrong database, so being readable is not enough to be accepted.
TEST_F(BackupRestoreCommand, ABadBackupLeavesTheDatabaseByteForByteAndSaysWhy)
{
    const QString data = copyOfFirst(21);
    const QString database = data + QStringLiteral("/TMACC.FDB");
    const QByteArray whole = readAll(savedFirst());
    // readAll gives nothing for a missing file, and half of nothing would test an empty backup
    // instead of a cut one.
    ASSERT_GT(whole.size(), 10000);

    const QString half = out(QStringLiteral("half.fbk"));
    // Keeps the start of a good backup and drops its end: of 300000 bytes the first 150000 remain.
    writeAll(half, whole.left(whole.size() / 2));
    const QString junk = out(QStringLiteral("junk.fbk"));
    writeAll(junk, QByteArray(100000, 'j'));
    const QString system = gbakBackup(dataFolder() + QStringLiteral("/TMSYS.FDB"), out(QStringLiteral("system.fbk")));
    // Another program's Firebird database: neither kind of the accounting databases.
    const QString foreignDb = out(QStringLiteral("foreign.fdb"));
    {
        fb::Attachment db;
        fb::ConnectParams p;
        p.user = QStringLiteral("SYSDBA");
        db.create(foreignDb, p);
        fb::Transaction t(db);
        t.start();
        t.executeImmediate(QStringLiteral("CREATE TABLE BOOKS (ID INTEGER, TITLE VARCHAR(40))"));
        // The table must be committed and the attachment given up before gbak, a process of its
        // own, backs the file up.
        t.commit();
        db.detach();
    }
    const QString foreign = gbakBackup(foreignDb, out(QStringLiteral("foreign.fbk")));

    // One bad backup with the message expected for it; name only labels a failure in the test's
    // output.
    const struct Case {
        const char *name;
        QString backup;
        QString cause;
    } cases[] = {
        {"cut in half", half, QStringLiteral("バックアップファイルが壊れているか、途中までしかありません。")},
        {"the system database", system, QStringLiteral("指定されたバックアップファイルはシステムデータベースのものです。会計データには復元できません。")},
        {"another program's database", foreign,
         QStringLiteral("指定されたバックアップファイルはトルメア財務用ではないデータベースのものです。")},
        {"junk", junk, QStringLiteral("データベースのリストアに失敗しました。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case, so that a change made by one case isn't also blamed on the
        // next.
        const QByteArray before = readAll(database);
        const RunResult r = run({QStringLiteral("restore"), QStringLiteral("--data"), data, QStringLiteral("--in"), c.backup});
        EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
        // The message is compared word for word, so a new wording in the program needs the same
        // change here. The specific cause comes with the general line that the restore was
        // stopped.
        EXPECT_TRUE(r.errors.contains(c.cause)) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("データベースの復元処理を中止しました。")));
        EXPECT_FALSE(r.output.contains(QStringLiteral("データベースを復元しました。")));
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both databases when they
        // differ.
        EXPECT_TRUE(readAll(database) == before) << "the database changed";
        // Hidden files count too, because the restore's working file beside the database begins
        // with a dot. QDir sorts by name by default, which gives the order expected here.
        EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("TMACC.FDB"), QStringLiteral("TMACC.ini")}));
        EXPECT_EQ(temporaries(), QStringList{});
    }
    // Equal bytes are checked above; this shows that the database can also still be opened and has
    // as many accounts as the slot it was copied from.
    EXPECT_EQ(count(database, QStringLiteral("KAMOKUMST")), count(slot(1) + QStringLiteral("/TMACC.FDB"), QStringLiteral("KAMOKUMST")));
}

// A restore that took the marker text inside the books for the start of the trailer would cut the
// backup short. The test puts that text into the data, saves, deletes rows and expects them back.
TEST_F(BackupRestoreCommand, DataThatHoldTheTrailersMarkerComeBackWhole)
{
    const QString data = copyOfFirst(22);
    const QString database = data + QStringLiteral("/TMACC.FDB");
    // An asset and an account named like the trailer's marker line, with and without its line end.
    exec(database, QStringLiteral("UPDATE KS_SISAN SET MEISYOU='## OrvantiZone' || ASCII_CHAR(13) || ASCII_CHAR(10)"));
    exec(database, QStringLiteral("UPDATE KAMOKUMST SET KNAME='## OrvantiZone' WHERE KCODE=(SELECT MIN(KCODE) FROM KAMOKUMST)"));
    const int accounts = count(database, QStringLiteral("KAMOKUMST"));
    const int assets = count(database, QStringLiteral("KS_SISAN"));
    // With no rows the updates above would change nothing, and the comparison at the end would be
    // 0 with 0.
    ASSERT_GT(accounts, 0);
    ASSERT_GT(assets, 0);
    const QString saved = out(QStringLiteral("marker.fbk"));
    RunResult r = run({QStringLiteral("backup"), QStringLiteral("--data"), data, QStringLiteral("--out"), saved});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // One occurrence is the trailer's own, so a second must come from the data. With only one, the
    // marker would not stand in the backup as plain text and the test would prove nothing.
    EXPECT_GE(readAll(saved).count("## OrvantiZone"), 2);
    // Private to this user: a backup holds the books.
    EXPECT_EQ(QFileInfo(saved).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // Makes the restore visible: the count goes to 0 and must come back to assets.
    exec(database, QStringLiteral("DELETE FROM KS_SISAN"));
    r = run({QStringLiteral("restore"), QStringLiteral("--data"), data, QStringLiteral("--in"), saved});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("データベースを復元しました。")));
    EXPECT_EQ(count(database, QStringLiteral("KAMOKUMST")), accounts);
    EXPECT_EQ(count(database, QStringLiteral("KS_SISAN")), assets);
    EXPECT_EQ(temporaries(), QStringList{});
}

// The order matters: isql attaches, the restore is tried, and only then does isql write and
// commit. Had the file been replaced meanwhile, isql would go on writing to the old one and its
// row would be missing under the database's path.
TEST_F(BackupRestoreCommand, ARestoreBesideAnAttachedProgramIsRefusedAndItsLaterWorkSurvives)
{
    const QString data = copyOfFirst(23);
    const QString database = data + QStringLiteral("/TMACC.FDB");
    const QString saved = savedFirst();
    // isql holds an attachment to the company database, then commits after the restore.
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    isql.setProcessEnvironment(env);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), database});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("SELECT COUNT(*) FROM KAMOKUMST;\n");
    // A started process isn't yet an attached one. Output from the query shows that isql has the
    // database open before the restore begins.
    ASSERT_TRUE(isql.waitForReadyRead(20000)) << "isql did not attach";

    const RunResult r = run({QStringLiteral("restore"), QStringLiteral("--data"), data, QStringLiteral("--in"), saved});
    EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。")))
        << r.errors.toStdString();

    isql.write("INSERT INTO OPINF (OPCODE, JOBNAME, PCNAME) VALUES (4711, 'LATER', 'isql');\nCOMMIT;\n");
    // The end of its input makes isql finish, and waiting for that makes sure the commit is done
    // before the row is looked for.
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(20000));
    fb::Attachment db = open(database);
    fb::Transaction t(db);
    fb::TransactionScope scope(t);
    EXPECT_EQ(fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM OPINF WHERE OPCODE=4711")).first()->at(0).toInt(), 1)
        << "the attached program's later work was lost";
}

TEST_F(BackupRestoreCommand, ABackupIsNeverWrittenOverADatabaseADeviceOrAmongTheData)
{
    const QString data = copyOfFirst(24);
    const QString other = copyOfFirst(25);
    const QString fifo = out(QStringLiteral("backup-fifo"));
    // Opening a FIFO to write blocks while nobody reads it. A backup that did so would hang until
    // runProgram kills it after 120 seconds and returns -1 instead of 2.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString elsewhere = out(QStringLiteral("elsewhere.fdb"));
    // Lies outside the data folder, so the rule about the data folder can't be what refuses it.
    ASSERT_TRUE(QFile::copy(slot(1) + QStringLiteral("/TMACC.FDB"), elsewhere));
    const struct Case {
        const char *name;
        QString target;
        QString text;
    } cases[] = {
        {"the system database", dataFolder() + QStringLiteral("/TMSYS.FDB"), QStringLiteral("会計データのフォルダにはバックアップを保存できません。")},
        {"another data set's database", other + QStringLiteral("/TMACC.FDB"), QStringLiteral("会計データのフォルダにはバックアップを保存できません。")},
        {"a new file in a data set", other + QStringLiteral("/saved.fbk"), QStringLiteral("会計データのフォルダにはバックアップを保存できません。")},
        {"a data set's folder", other, QStringLiteral("指定された保存先は通常のファイルではありません。")},
        {"a FIFO", fifo, QStringLiteral("指定された保存先は通常のファイルではありません。")},
        {"a device", QStringLiteral("/dev/null"), QStringLiteral("指定された保存先は通常のファイルではありません。")},
        {"a database elsewhere", elsewhere, QStringLiteral("指定された保存先はデータベースです。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct stat before {};
        // False only for the new file in a data set; the check after the run then demands that it
        // still doesn't exist.
        const bool existed = ::stat(QFile::encodeName(c.target).constData(), &before) == 0;
        // Only plain files are read: reading the FIFO would block the test itself.
        const QByteArray bytes = QFileInfo(c.target).isFile() ? readAll(c.target) : QByteArray();
        const RunResult r = run({QStringLiteral("backup"), QStringLiteral("--data"), data, QStringLiteral("--out"), c.target});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.contains(c.text)) << r.errors.toStdString();
        struct stat after {};
        EXPECT_EQ(::stat(QFile::encodeName(c.target).constData(), &after) == 0, existed);
        if (existed) {
            // A new file renamed over the target would have another inode even if its bytes were
            // the same.
            EXPECT_EQ(after.st_ino, before.st_ino) << "the target was replaced";
            // S_IFMT keeps only the type bits, so a FIFO must still be a FIFO and a device a
            // device.
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
            if (QFileInfo(c.target).isFile())
                EXPECT_TRUE(readAll(c.target) == bytes);
        }
    }
    // The data sets still open: the list reads every catalogue row.
    EXPECT_EQ(run({QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10")}).exitCode, 0);
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("TMACC.FDB"), QStringLiteral("TMACC.ini")}));
}

// Two restores run on one data set. The first must clear away a dead run's folder and succeed; the
// second meets a write error and must leave neither a changed database nor a folder of its own.
TEST_F(BackupRestoreCommand, TheFolderOfAKilledRunGoesAtTheNextAndAFullTemporaryFolderIsCalledFull)
{
    const QString data = copyOfFirst(26);
    const QString saved = savedFirst();
    // The folder a restore killed on this computer left: its process no longer runs.
    pid_t gone = 0;
    {
        QProcess p;
        p.start(QStringLiteral("true"), {});
        ASSERT_TRUE(p.waitForStarted());
        gone = pid_t(p.processId());
        // After the wait the process is gone, so its number is a real one that no longer names a
        // running program.
        ASSERT_TRUE(p.waitForFinished());
    }
    // Zeroed, and one byte is held back from gethostname, so the name ends in a zero even if it is
    // cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QString stale = root->filePath(QStringLiteral("tmp/.rdrendo-restore~rdrendo.%1@%2.AbCdEf").arg(gone).arg(QString::fromLocal8Bit(host)));
    QDir().mkpath(stale);
    // The folder must hold something, since an empty one could be removed without clearing its
    // contents.
    writeAll(stale + QStringLiteral("/tmacc.fbk"), "a copy of a backup");
    RunResult r = run({QStringLiteral("restore"), QStringLiteral("--data"), data, QStringLiteral("--in"), saved});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(temporaries(), QStringList{});

    // The temporary folder is full: the cause is named, the database untouched.
    const QString database = data + QStringLiteral("/TMACC.FDB");
    const QByteArray before = readAll(database);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
    // The address sanitizer stops a program when another library is loaded ahead of its runtime,
    // as the preloaded shim is. The option turns that check off and is appended, so options
    // already set stay in force.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    env.insert(QStringLiteral("RDR_IOFAULT"), QStringLiteral("write"));
    env.insert(QStringLiteral("RDR_IOFAULT_ERRNO"), QStringLiteral("ENOSPC"));
    // Narrows the failing writes to paths with the restore's private folder in them.
    env.insert(QStringLiteral("RDR_IOFAULT_PATH"), QStringLiteral(".rdrendo-restore~"));
    r = clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), {QStringLiteral("restore"), QStringLiteral("--data"), data, QStringLiteral("--in"), saved},
                            env);
    EXPECT_EQ(r.exitCode, 2);
    // Two messages are expected: which step failed, and the reason behind ENOSPC.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("復元用の一時ファイルに書き込めませんでした。"))) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("ディスクの空き容量が不足しています。"))) << r.errors.toStdString();
    EXPECT_TRUE(readAll(database) == before);
    EXPECT_EQ(temporaries(), QStringList{});
}

// Either outcome is allowed, but the exit code and the message must agree with the database found
// afterwards.
TEST_F(BackupRestoreCommand, ASignalAtTheReplacementIsAnsweredByWhatTheDiskHolds)
{
    const QString data = copyOfFirst(27);
    const QString database = data + QStringLiteral("/TMACC.FDB");
    const QString saved = savedFirst();
    // SIGTERM (or Ctrl-C) while the restored file is made durable just before its rename,
    // and while the folder is synced right after it.
    const struct Case {
        const char *name;
        const char *call;
        QString path;
        int signal;
    } cases[] = {
        {"SIGTERM before the rename", "fsync", QStringLiteral("/.TMACC.FDB.rs_~rdrendo."), SIGTERM},
        {"SIGINT after the rename", "dirsync", data, SIGINT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the table before each case, as the case before may have restored it. Rows found
        // after the run can then only come from the backup.
        exec(database, QStringLiteral("DELETE FROM KS_SISAN"));
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("RDR_IOFAULT"), QString::fromLatin1(c.call));
        env.insert(QStringLiteral("RDR_IOFAULT_PATH"), c.path);
        env.insert(QStringLiteral("RDR_IOFAULT_SIGNAL"), QString::number(c.signal));
        const RunResult r = clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY),
                                                {QStringLiteral("restore"), QStringLiteral("--data"), data, QStringLiteral("--in"), saved}, env);
        const bool restored = count(database, QStringLiteral("KS_SISAN")) > 0;
        // A program killed by the signal itself would give -1 from runProgram, so it has to handle
        // the signal and end in its own way.
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 2) << r.exitCode << r.errors.toStdString();
        // Checks both directions: 0 with the old data in place fails, and so does 2 with the
        // restored data in place.
        EXPECT_EQ(r.exitCode == 0, restored) << r.output.toStdString() << r.errors.toStdString();
        EXPECT_EQ(r.output.contains(QStringLiteral("データベースを復元しました。")), restored);
        EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("TMACC.FDB"), QStringLiteral("TMACC.ini")}));
    }
}

// The trailer is part of the backup: the older backup is replaced only by a new one that
// carries it, and the exit status tells which of the two the file now is. Here every
// write to a file named like the older backup fails (a disk that is full for it).
TEST_F(BackupRestoreCommand, TheOlderBackupIsReplacedOnlyByAWholeNewOneWithItsTrailer)
{
    const QString data = copyOfFirst(28);
    const QString saved = out(QStringLiteral("older-backup.fbk"));
    writeAll(saved, "an older backup that must not be lost");
    // Read back from disk, so that the comparison below is with what the file really held.
    const QByteArray older = readAll(saved);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    env.insert(QStringLiteral("RDR_IOFAULT"), QStringLiteral("write"));
    env.insert(QStringLiteral("RDR_IOFAULT_ERRNO"), QStringLiteral("ENOSPC"));
    // The whole path of the older backup, so the write error is aimed at that name and not at the
    // data set.
    env.insert(QStringLiteral("RDR_IOFAULT_PATH"), saved);
    const RunResult r = clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY),
                                            {QStringLiteral("backup"), QStringLiteral("--data"), data, QStringLiteral("--out"), saved}, env);
    // Both a saved and a failed backup are acceptable here; what is tested is that the file
    // matches the exit code.
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 2) << r.exitCode << r.errors.toStdString();
    const QByteArray now = readAll(saved);
    if (r.exitCode == 0) {
        // The older content is 37 bytes long, so a size above 1000 means that the file was really
        // replaced.
        EXPECT_GT(now.size(), 1000);
        // The marker alone could come from the books, so the line end and the start of the
        // trailer's next line are looked for with it.
        EXPECT_TRUE(now.contains("## OrvantiZone\r\nSHOUGOU=")) << "a backup reported saved without its trailer";
    } else {
        EXPECT_TRUE(now == older) << "a failed backup replaced the older one (" << now.size() << " bytes)";
    }
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("TMACC.FDB"), QStringLiteral("TMACC.ini")}));
    // A working file named after the target and hidden beside it must be gone as well, whichever
    // way the run ended.
    EXPECT_EQ(QDir(root->path()).entryList({QStringLiteral(".older-backup*")}, QDir::Files | QDir::Hidden), QStringList{});
}
