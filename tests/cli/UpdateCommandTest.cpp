// "rdrendo-cli update" run as a user runs it, on sample installations made by
// "rdrendo-cli sample": the sample's data set of data version 9.5.1 (slot 4) raised to
// 10.0.0, whose step adds three columns of the fixed-asset register. The process is
// killed, interrupted and run twice at once at random moments; after each, the database
// must hold one whole version, what the program said must be what the disk holds, and
// the next update must finish the work.
//
// The random loops take RDR_UPDATE_KILL_TRIES tries each (3 unless set); a longer run:
//   RDR_UPDATE_KILL_TRIES=25 build/bin/cli_update_tests --gtest_filter='*Random*'
// RDR_UPDATE_KILL_SEED repeats a run's moments (each run prints its seed).

#include "CliRun.h"
#include "../firebird/FbTestSupport.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <random>

#include <sys/types.h>
#include <unistd.h>

using clitest::RunResult;

namespace {

const QString kPassword = QStringLiteral("update-test pass");
const QStringList kNewColumns{QStringLiteral("TEIRITU250"), QStringLiteral("TEIRITU200"), QStringLiteral("SYUTOKUKAGAKUCHOSEI")};

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

/// What a company database holds: its version, how many of the step's new columns it
/// has, and whether it passes a full validation.
struct DiskState {
    QString version;
    int newColumns = -1;
    bool valid = false;
    bool whole() const
    {
        return valid && ((version == QStringLiteral("9.5.1") && newColumns == 0) || (version == QStringLiteral("10.0.0") && newColumns == 3));
    }
    bool updated() const { return valid && version == QStringLiteral("10.0.0") && newColumns == 3; }
};

// The databases are read by isql and gfix in processes of their own, with a time
// limit: an engine that meets the lock file of a process killed at the wrong moment can
// stop for good inside the process that asks, and the test would stop with it.
QString runTool(const QString &tool, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(tool, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << tool.toStdString() << " did not end: " << arguments.join(u' ').toStdString();
        return {};
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

/// The output of sql run by isql on database (values of one column, without headings).
QString isql(const QString &database, const QString &sql)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("q.sql"));
    QFile f(script);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("SET HEADING OFF;\n" + sql + "\n").toUtf8());
    f.close();
    int code = -1;
    const QString out = runTool(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), script, database}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    return out;
}

// A validation passes when it reports no error. Warnings pass: a process killed while
// the engine was giving pages to a table leaves pointer pages whose fill marks are
// stale, which the engine mends when it next uses them; they hold no data.
bool validationPasses(const QString &report)
{
    static const QRegularExpression error(QStringLiteral("Number of [^\\n]*errors\\s*:\\s*[1-9]"));
    if (!report.trimmed().isEmpty())
        std::printf("validation: %s\n", qPrintable(report.simplified()));
    return !error.match(report).hasMatch();
}

DiskState diskState(const QString &database)
{
    DiskState s;
    const QString out = isql(database, QStringLiteral(
        "SELECT 'V='||MAJOR||'.'||MINOR1||'.'||MINOR2 FROM ACCVERSION WHERE REC=1;\n"
        "SELECT 'N='||COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='KS_SISAN' "
        "AND RDB$FIELD_NAME IN ('TEIRITU250','TEIRITU200','SYUTOKUKAGAKUCHOSEI');"));
    const QRegularExpressionMatch v = QRegularExpression(QStringLiteral("V=(\\S+)")).match(out);
    const QRegularExpressionMatch n = QRegularExpression(QStringLiteral("N=(\\d+)")).match(out);
    if (!v.hasMatch() || !n.hasMatch()) {
        ADD_FAILURE() << database.toStdString() << ": " << out.toStdString();
        return s;
    }
    s.version = v.captured(1);
    s.newColumns = n.captured(1).toInt();
    int code = -1;
    const QString report = runTool(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-n"), database}, &code);
    s.valid = validationPasses(report);
    return s;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// One sample installation below its own folder; its programs share tmpDir as TMPDIR.
class Installation {
public:
    explicit Installation(const QString &tmpDir)
        : m_tmp(tmpDir)
    {
        EXPECT_TRUE(m_root.isValid());
        const RunResult made = run({QStringLiteral("sample")});
        EXPECT_EQ(made.exitCode, 0) << made.errors.toStdString();
        QDir().mkpath(pristine());
        for (const QString &name : QDir(slot(4)).entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(slot(4) + u'/' + name, pristine() + u'/' + name));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), m_root.filePath(QStringLiteral("appdata")));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), m_root.filePath(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.path());
        env.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("TMPDIR"), m_tmp);
        env.insert(QStringLiteral("RDRENDO_PASSWORD"), kPassword);
        return env;
    }
    RunResult run(const QStringList &arguments) const
    {
        return clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), arguments, environment());
    }

    QString slot(int n) const { return m_root.filePath(QStringLiteral("appdata/TormeaZaimu/data/%1").arg(n, 4, 10, QChar(u'0'))); }
    QString systemDatabase() const { return m_root.filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB")); }
    QString pristine() const { return m_root.filePath(QStringLiteral("pristine4")); }
    QString path(const QString &name) const { return m_root.filePath(name); }

    /// folder holds the sample's data set of version 9.5.1 afresh, and its catalogue
    /// row (when it has one) says 9.5.1.
    void reset(const QString &folder) const
    {
        QDir().mkpath(folder);
        for (const QString &name : QDir(pristine()).entryList(QDir::Files)) {
            QFile::remove(folder + u'/' + name);
            ASSERT_TRUE(QFile::copy(pristine() + u'/' + name, folder + u'/' + name));
        }
        isql(systemDatabase(), QStringLiteral("UPDATE DATALIST SET VER_MAJOR=9,VER_MINOR1=5,VER_MINOR2=1,VER_TEXT='9.5' "
                                              "WHERE UPPER(PASNAME)='%1';\nCOMMIT;")
                                   .arg(sqlText(folder.toUpper())));
    }

    /// The version the catalogue row of folder carries.
    QString catalogueVersion(const QString &folder) const
    {
        const QString out = isql(systemDatabase(), QStringLiteral("SELECT 'V='||VER_MAJOR||'.'||VER_MINOR1||'.'||VER_MINOR2 FROM DATALIST "
                                                                  "WHERE UPPER(PASNAME)='%1';")
                                                       .arg(sqlText(folder.toUpper())));
        const QRegularExpressionMatch v = QRegularExpression(QStringLiteral("V=(\\S+)")).match(out);
        return v.hasMatch() ? v.captured(1) : QString();
    }
    static QString sqlText(QString text) { return text.replace(u'\'', QStringLiteral("''")); }
    static QString infoVersion(const QString &folder)
    {
        return platform::ProfileFile(folder + QStringLiteral("/TMACC.ini")).readString(u"DATAINFO", u"VERSION1");
    }

private:
    QTemporaryDir m_root;
    QString m_tmp;
};

class UpdateCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tmp = new QTemporaryDir;
        one = new Installation(tmp->path());
    }
    static void TearDownTestSuite()
    {
        delete one;
        delete tmp;
        one = nullptr;
        tmp = nullptr;
    }
    void SetUp() override { one->reset(one->slot(4)); }

    /// The private folders of update runs left in the shared temporary folder.
    static QStringList leftovers() { return QDir(tmp->path()).entryList({QStringLiteral("rdrendo-dataup-*")}, QDir::Dirs); }

    static inline QTemporaryDir *tmp = nullptr;
    static inline Installation *one = nullptr;
};

/// An update started in a process group of its own, so that the whole group (the
/// program and its isql) can be signalled as a terminal signals it.
class GroupRun {
public:
    GroupRun(const Installation &inst, const QString &folder)
    {
        // The group may be killed while its engine sets up its lock memory: that memory
        // is its own, never the checks' that follow.
        QProcessEnvironment env = inst.environment();
        rdr::fbtest::ownEngineLocks(env, inst.path(QStringLiteral("engine-locks")));
        m_process.setProcessEnvironment(env);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start(QStringLiteral(RDRENDO_CLI_BINARY), {QStringLiteral("update"), QStringLiteral("--data"), folder});
        EXPECT_TRUE(m_process.waitForStarted());
        m_pid = pid_t(m_process.processId());
    }
    void signalGroup(int sig) { EXPECT_EQ(::kill(-m_pid, sig), 0) << "no process group " << m_pid; }
    void signalProgram(int sig) { ::kill(m_pid, sig); }

    /// Waits for the program and then for every process of its group (isql) to end.
    bool finish(int ms = 90000)
    {
        const bool ended = m_process.waitForFinished(ms);
        if (!ended) {
            signalGroup(SIGKILL);
            m_process.waitForFinished();
        }
        QElapsedTimer clock;
        clock.start();
        while (::kill(-m_pid, 0) == 0 && clock.elapsed() < 30000)
            QThread::msleep(20);
        m_output = QString::fromUtf8(m_process.readAllStandardOutput());
        m_errors = QString::fromUtf8(m_process.readAllStandardError());
        return ended;
    }
    bool crashed() const { return m_process.exitStatus() != QProcess::NormalExit; }
    int exitCode() const { return m_process.exitCode(); }
    const QString &output() const { return m_output; }
    const QString &errors() const { return m_errors; }

private:
    QProcess m_process;
    pid_t m_pid = 0;
    QString m_output, m_errors;
};

/// What the program said must be what the disk holds: a step or the run said done only
/// when the database is at 10.0.0, and the closing version line is the disk's.
void expectSaidMatchesDisk(const QString &output, const DiskState &disk)
{
    if (output.contains(QStringLiteral("Ver.10.0.0  完了")) || output.contains(QStringLiteral("データベースを更新しました。"))) {
        EXPECT_TRUE(disk.updated()) << output.toStdString();
    }
    const QRegularExpressionMatch closing =
        QRegularExpression(QStringLiteral("(中止|失敗) \\(データベースのバージョン (\\S+)\\)")).match(output);
    if (closing.hasMatch()) {
        EXPECT_EQ(closing.captured(2), disk.version) << output.toStdString();
    }
}

/// The next update finishes what a stopped one left, and the description follows.
void expectNextUpdateFinishes(const Installation &inst, const QString &folder, const DiskState &before)
{
    const RunResult r = inst.run({QStringLiteral("update"), QStringLiteral("--data"), folder});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    if (before.version == QStringLiteral("10.0.0"))
        EXPECT_TRUE(r.output.contains(QStringLiteral("更新は必要ありません。"))) << r.output.toStdString();
    else
        EXPECT_TRUE(r.output.startsWith(QStringLiteral("会計データ 9.5.1 → 10.0.0\n"))) << r.output.toStdString();
    EXPECT_TRUE(diskState(folder + QStringLiteral("/TMACC.FDB")).updated());
    EXPECT_EQ(Installation::infoVersion(folder), QStringLiteral("10.0.0"));
    EXPECT_EQ(inst.catalogueVersion(folder), QStringLiteral("10.0.0"));
}

std::mt19937 &moments()
{
    static std::mt19937 engine = [] {
        const unsigned seed = unsigned(envInt("RDR_UPDATE_KILL_SEED", int(std::random_device{}() & 0x7fffffff)));
        std::printf("RDR_UPDATE_KILL_SEED=%u\n", seed);
        return std::mt19937(seed);
    }();
    return engine;
}

/// How long an update of the sample's old data set takes here until its step is done,
/// in ms (what follows, the description and the end, is short).
qint64 updateDuration(const Installation &inst)
{
    inst.reset(inst.slot(4));
    QProcess p;
    p.setProcessEnvironment(inst.environment());
    p.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(RDRENDO_CLI_BINARY), {QStringLiteral("update"), QStringLiteral("--data"), inst.slot(4)});
    QByteArray said;
    qint64 ms = 0;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(5);
        said += p.readAllStandardOutput();
        if (ms == 0 && said.contains("完了"))
            ms = clock.elapsed();
        if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0)
            break;
    }
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << said.constData();
    inst.reset(inst.slot(4));
    return ms > 0 ? ms : clock.elapsed();
}

} // namespace

TEST_F(UpdateCommandTest, TheOldDataSetIsUpdatedAndItsDescriptionFollows)
{
    const QString folder = one->slot(4);
    ASSERT_EQ(Installation::infoVersion(folder), QStringLiteral("9.5.1"));
    const RunResult r = one->run({QStringLiteral("update"), QStringLiteral("--data"), folder});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("  Ver.10.0.0  完了\nデータベースを更新しました。(Ver.10.0.0)\n"))) << r.output.toStdString();
    EXPECT_TRUE(diskState(folder + QStringLiteral("/TMACC.FDB")).updated());
    EXPECT_EQ(Installation::infoVersion(folder), QStringLiteral("10.0.0"));
    EXPECT_EQ(one->catalogueVersion(folder), QStringLiteral("10.0.0"));
    EXPECT_EQ(leftovers(), QStringList{});
}

TEST_F(UpdateCommandTest, AfterTheUpdateTheBatchExportsTheDataSet)
{
    const QString out = one->path(QStringLiteral("batch"));
    const auto slotFour = [&](const RunResult &r) {
        for (const QString &line : r.output.split(u'\n')) {
            if (line.startsWith(QStringLiteral("0004\t")))
                return line.split(u'\t').value(2);
        }
        return QString();
    };
    const QStringList batch{QStringLiteral("export-all"), QStringLiteral("--operator"), QStringLiteral("10"),
                            QStringLiteral("--out-dir"), out, QStringLiteral("--only"), QStringLiteral("4")};
    RunResult r = one->run(batch);
    EXPECT_EQ(slotFour(r), QStringLiteral("skipped")) << r.output.toStdString();
    r = one->run({QStringLiteral("update"), QStringLiteral("--data"), one->slot(4)});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    r = one->run(batch);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    EXPECT_EQ(slotFour(r), QStringLiteral("exported")) << r.output.toStdString();
}

TEST_F(UpdateCommandTest, AFolderNamedWithQuotesUpdatesItsOwnDatabaseOnly)
{
    // A folder inside slot 4 whose name, cut at its first quote, names slot 4's own
    // database: a script that carried the path in quotes would update that one.
    const QString folder = one->slot(4) + QStringLiteral("/TMACC.FDB' \"x\"; DROP");
    one->reset(folder);
    const QByteArray other = fileBytes(one->slot(4) + QStringLiteral("/TMACC.FDB"));
    const RunResult r = one->run({QStringLiteral("update"), QStringLiteral("--data"), folder});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    EXPECT_TRUE(diskState(folder + QStringLiteral("/TMACC.FDB")).updated());
    EXPECT_TRUE(fileBytes(one->slot(4) + QStringLiteral("/TMACC.FDB")) == other) << "another database was touched";
    EXPECT_EQ(diskState(one->slot(4) + QStringLiteral("/TMACC.FDB")).version, QStringLiteral("9.5.1"));
    QDir(folder).removeRecursively();
}

TEST_F(UpdateCommandTest, AProgramAttachedToTheDatabaseStopsTheUpdateBeforeAnyChange)
{
    const QString folder = one->slot(4);
    const QString database = folder + QStringLiteral("/TMACC.FDB");
    // Another program of this computer with the database open in its own embedded
    // engine: isql, waiting for input.
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    holder.setProcessEnvironment(env);
    holder.start(QStringLiteral("isql-fb"), {database});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("SELECT 'attached' FROM RDB$DATABASE;\n");
    QElapsedTimer clock;
    clock.start();
    QByteArray said;
    while (!said.contains("attached") && clock.elapsed() < 20000 && holder.state() == QProcess::Running) {
        holder.waitForReadyRead(200);
        said += holder.readAll();
    }
    ASSERT_TRUE(said.contains("attached")) << said.constData();

    const QByteArray before = fileBytes(database);
    const RunResult r = one->run({QStringLiteral("update"), QStringLiteral("--data"), folder});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("現在、他のオペレータが会計データを利用中です。"))) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("このコンピュータの別のプログラムがデータベースファイルを開いています。"))) << r.errors.toStdString();
    EXPECT_FALSE(r.output.contains(QStringLiteral("完了")));
    EXPECT_TRUE(fileBytes(database) == before) << "the database changed";
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(20000));

    EXPECT_EQ(diskState(database).version, QStringLiteral("9.5.1"));
    expectNextUpdateFinishes(*one, folder, {QStringLiteral("9.5.1"), 0, true});
}

TEST_F(UpdateCommandTest, KilledAtRandomMomentsTheDatabaseHoldsOneWholeVersion)
{
    const int tries = envInt("RDR_UPDATE_KILL_TRIES", 3);
    const qint64 span = updateDuration(*one);
    const QString folder = one->slot(4);
    int before = 0, after = 0;
    for (int i = 0; i < tries; ++i) {
        SCOPED_TRACE(i);
        one->reset(folder);
        GroupRun run(*one, folder);
        const int delay = std::uniform_int_distribution<int>(0, int(span * 12 / 10))(moments());
        QThread::msleep(unsigned(delay));
        run.signalGroup(SIGKILL);
        run.finish();
        const DiskState disk = diskState(folder + QStringLiteral("/TMACC.FDB"));
        EXPECT_TRUE(disk.whole()) << "after " << delay << " ms: " << disk.version.toStdString() << " with " << disk.newColumns
                                  << " new columns, valid " << disk.valid;
        expectSaidMatchesDisk(run.output(), disk);
        (disk.version == QStringLiteral("10.0.0") ? after : before)++;
        if (qEnvironmentVariableIsSet("RDR_UPDATE_KILL_VERBOSE"))
            std::printf("killed after %d ms: %s; it said: %s\n", delay, qPrintable(disk.version), qPrintable(run.output().simplified()));
        expectNextUpdateFinishes(*one, folder, disk);
        EXPECT_EQ(leftovers(), QStringList{});
    }
    std::printf("%d kills in %lld ms: %d left 9.5.1, %d left 10.0.0\n", tries, qlonglong(span), before, after);
}

TEST_F(UpdateCommandTest, InterruptedAtRandomMomentsTheRunEndsInOrderAndSaysWhatIsOnTheDisk)
{
    struct Way {
        const char *name;
        int signal;
        bool group;
    };
    const Way ways[] = {{"Ctrl-C of the process group", SIGINT, true},
                        {"SIGTERM of the process group", SIGTERM, true},
                        {"SIGTERM of the program alone", SIGTERM, false}};
    const int tries = envInt("RDR_UPDATE_KILL_TRIES", 3);
    const qint64 span = updateDuration(*one);
    const QString folder = one->slot(4);
    for (const Way &way : ways) {
        int done = 0, stopped = 0;
        for (int i = 0; i < tries; ++i) {
            SCOPED_TRACE(std::string(way.name) + " #" + std::to_string(i));
            one->reset(folder);
            GroupRun run(*one, folder);
            const int delay = std::uniform_int_distribution<int>(0, int(span * 12 / 10))(moments());
            QThread::msleep(unsigned(delay));
            way.group ? run.signalGroup(way.signal) : run.signalProgram(way.signal);
            ASSERT_TRUE(run.finish()) << "no end after " << delay << " ms";
            const DiskState disk = diskState(folder + QStringLiteral("/TMACC.FDB"));
            EXPECT_TRUE(disk.whole()) << "after " << delay << " ms: " << disk.version.toStdString();
            // A signal that comes while the program is still being loaded ends it before
            // it can answer; it has then said and changed nothing.
            if (run.crashed()) {
                EXPECT_TRUE(run.output().isEmpty()) << "after " << delay << " ms: " << run.output().toStdString();
                EXPECT_EQ(disk.version, QStringLiteral("9.5.1"));
            } else if (run.exitCode() == 0) {
                EXPECT_TRUE(disk.updated()) << "exit 0 after " << delay << " ms with " << disk.version.toStdString();
                ++done;
            } else {
                EXPECT_EQ(run.exitCode(), 2);
                ++stopped;
                if (disk.version == QStringLiteral("9.5.1") && !run.output().isEmpty()) {
                    EXPECT_TRUE(run.errors().contains(QStringLiteral("データベースの更新を中止しました。")) || run.errors().contains(QStringLiteral("失敗")))
                        << run.errors().toStdString();
                }
            }
            expectSaidMatchesDisk(run.output(), disk);
            expectNextUpdateFinishes(*one, folder, disk);
            EXPECT_EQ(leftovers(), QStringList{});
        }
        std::printf("%s: %d tries, %d completed, %d stopped\n", way.name, tries, done, stopped);
    }
}

TEST_F(UpdateCommandTest, TwoInstallationsUpdatingAtOnceEachRunTheirOwnScript)
{
    // Both share one temporary folder, as two installations on one computer do.
    Installation two(tmp->path());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        one->reset(one->slot(4));
        two.reset(two.slot(4));
        GroupRun a(*one, one->slot(4));
        GroupRun b(two, two.slot(4));
        ASSERT_TRUE(a.finish());
        ASSERT_TRUE(b.finish());
        EXPECT_EQ(a.exitCode(), 0) << a.output().toStdString() << a.errors().toStdString();
        EXPECT_EQ(b.exitCode(), 0) << b.output().toStdString() << b.errors().toStdString();
        for (const Installation *inst : {static_cast<const Installation *>(one), static_cast<const Installation *>(&two)}) {
            EXPECT_TRUE(diskState(inst->slot(4) + QStringLiteral("/TMACC.FDB")).updated());
            EXPECT_EQ(inst->catalogueVersion(inst->slot(4)), QStringLiteral("10.0.0"));
        }
        EXPECT_EQ(leftovers(), QStringList{});
    }
}
