// "rdrendo-cli export" of a shared data set, which fetches it, exports it and stores it
// back, run as a user runs it: killed at random moments, interrupted while it fetches and
// while it stores, with the share going away under a store, and two computers (each in
// a UTS namespace of its own, with its own installation) racing for one shared data set.
// Real processes, real files, the embedded engine.
//
// More kills than ctest runs: RDR_SHARED_KILL_TRIES=25 build/bin/cli_shared_tests
// --gtest_filter='*Killed*'

#include "CliRun.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace fb = rdr::fb;

namespace {

const QString kPassword = QStringLiteral("shared-test pass");
constexpr int kSlot = 12;

fb::ConnectParams params()
{
    fb::ConnectParams p;
    p.user = QStringLiteral("TORMEA");
    return p;
}

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// One installation ("computer") below base: its environment, slot and catalogue.
struct Installation {
    QString base;
    QString host; ///< the computer name its runs get (empty: this computer's)

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), base + QStringLiteral("/appdata"));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), base + QStringLiteral("/registry.ini"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base);
        env.insert(QStringLiteral("HOME"), base + QStringLiteral("/home"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("RDRENDO_PASSWORD"), kPassword);
        return env;
    }
    QString data() const { return base + QStringLiteral("/appdata/TormeaZaimu/data"); }
    QString slot() const { return data() + QStringLiteral("/%1").arg(kSlot, 4, 10, QChar(u'0')); }
    QString out() const { return base + QStringLiteral("/out.xml"); }
    QStringList exportArguments() const
    {
        return {QStringLiteral("export"), QStringLiteral("--data"), slot(), QStringLiteral("--operator"),
                QStringLiteral("10"), QStringLiteral("--out"), out()};
    }

    void sql(const QString &text, const QString &param = {}) const
    {
        fb::Attachment sys = fb::Attachment::open(data() + QStringLiteral("/TMSYS.FDB"), params());
        fb::Transaction t(sys);
        t.start();
        fb::Statement st(t, text);
        if (!param.isEmpty())
            st.set(QStringLiteral("P"), param);
        st.execute();
        t.commit();
    }
    int kyoyuLock() const
    {
        fb::Attachment sys = fb::Attachment::open(data() + QStringLiteral("/TMSYS.FDB"), params());
        fb::Transaction t(sys);
        fb::TransactionScope scope(t);
        return (*fb::Statement(t, QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=%1").arg(kSlot)).first())[u"KYOYULOCK"]
            .toInt();
    }
};

int marker(const QString &folder)
{
    fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/TMACC.FDB"), params());
    fb::Transaction t(db);
    fb::TransactionScope scope(t);
    return (*fb::Statement(t, QStringLiteral("SELECT N FROM RDR_MARK")).first())[u"N"].toInt();
}

void setMarker(const QString &folder, int n)
{
    fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/TMACC.FDB"), params());
    fb::Transaction t(db);
    t.start();
    fb::Statement(t, QStringLiteral("UPDATE RDR_MARK SET N=%1").arg(n)).execute();
    t.commit();
    db.detach();
}

/// The validation service finds nothing wrong with the database of folder.
void expectValid(const QString &folder, const std::string &where)
{
    fb::ServiceManager services;
    services.attach(QString(), params());
    const QStringList lines = services.validate(folder + QStringLiteral("/TMACC.FDB"));
    services.detach();
    for (const QString &line : lines)
        EXPECT_TRUE(line.trimmed().isEmpty()) << where << ": " << line.toStdString();
}

int infoValue(const QString &folder, const char16_t *key)
{
    return platform::ProfileFile(folder + QStringLiteral("/TMACC.ini")).readInteger(u"DATASTS", key, -1);
}

/// The claim in the shared folder: its keys, empty when there is none.
QMap<QString, QString> claimOf(const QString &shared)
{
    QMap<QString, QString> values;
    QFile f(shared + QStringLiteral("/.TMACC-holder"));
    if (!f.open(QIODevice::ReadOnly))
        return values;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    return values;
}

QString hostName()
{
    char buf[256] = {};
    gethostname(buf, sizeof buf - 1);
    return QString::fromLocal8Bit(buf);
}

/// A process of the build, started in a process group of its own, that can be stopped
/// where the I/O shim says and is looked at while it stands.
class CliProcess {
public:
    CliProcess(const Installation &pc, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        if (pc.host.isEmpty()) {
            m_process.start(QStringLiteral(RDRENDO_CLI_BINARY), arguments);
        } else {
            // A computer of its own: a UTS namespace with its own name.
            QString command = QStringLiteral("hostname %1 && while [ ! -e \"$RDR_GO\" ]; do sleep 0.005; done && exec \"$0\" \"$@\"")
                                  .arg(pc.host);
            m_process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-u"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                                   command, QStringLiteral(RDRENDO_CLI_BINARY)}
                                                           + arguments);
        }
        m_process.waitForStarted(30000);
    }
    ~CliProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid(), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    qint64 pid() const { return m_process.processId(); }
    /// True once the process stands stopped; false when it ended or the time ran out.
    bool waitUntilStopped(int ms = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && m_process.state() != QProcess::NotRunning) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
            if (stat.open(QIODevice::ReadOnly)) {
                const QByteArray text = stat.readAll();
                const qsizetype close = text.lastIndexOf(')');
                if (close > 0 && text.mid(close + 2, 1) == "T")
                    return true;
            }
            m_process.waitForFinished(5);
        }
        return false;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    void signalGroup(int signal) const { ::kill(-pid(), signal); }
    void signal(int signal) const { ::kill(pid(), signal); }
    clitest::RunResult finish(int ms = 120000)
    {
        clitest::RunResult r;
        if (!m_process.waitForFinished(ms) && m_process.state() != QProcess::NotRunning)
            return r;
        r.exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        r.output = QString::fromUtf8(m_process.readAllStandardOutput());
        r.errors = QString::fromUtf8(m_process.readAllStandardError());
        return r;
    }

private:
    QProcess m_process;
};

class SharedExport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        for (Installation *pc : {&a, &b}) {
            pc->base = root->filePath(pc == &a ? QStringLiteral("pc-a") : QStringLiteral("pc-b"));
            QDir().mkpath(pc->base + QStringLiteral("/home"));
            const clitest::RunResult made = clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), {QStringLiteral("sample")},
                                                                pc->environment());
            ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
            // The first logon writes the operator's settings row that SetUp changes.
            const clitest::RunResult listed = clitest::runProgram(
                QStringLiteral(RDRENDO_CLI_BINARY), {QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10")},
                pc->environment());
            ASSERT_EQ(listed.exitCode, 0) << listed.errors.toStdString();
        }
        // The shared data set: the sample corporation with a mark that says which
        // version of the work it holds, and about 16 MB, so that a kill lands inside a
        // copy as often as not.
        pristine = root->filePath(QStringLiteral("pristine"));
        QDir().mkpath(pristine);
        for (const QString &name : QDir(a.data() + QStringLiteral("/0001")).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(a.data() + QStringLiteral("/0001/") + name, pristine + u'/' + name));
        fb::Attachment db = fb::Attachment::open(pristine + QStringLiteral("/TMACC.FDB"), params());
        fb::Transaction t(db);
        t.start();
        fb::Statement(t, QStringLiteral("CREATE TABLE RDR_MARK (N INTEGER)")).execute();
        fb::Statement(t, QStringLiteral("CREATE TABLE RDR_PADDING (T VARCHAR(8000))")).execute();
        t.commit();
        t.start();
        fb::Statement(t, QStringLiteral("INSERT INTO RDR_MARK VALUES (0)")).execute();
        fb::Statement(t, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000) DO BEGIN "
                                        "INSERT INTO RDR_PADDING VALUES (LPAD('', 8000, 'x')); I = I + 1; END END"))
            .execute();
        t.commit();
        db.detach();
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }

    void SetUp() override
    {
        // A fresh shared folder; both computers' slot 12 assigned to it, nothing fetched.
        shared = root->filePath(QStringLiteral("share/Y/sv0001"));
        QDir(root->filePath(QStringLiteral("share"))).removeRecursively();
        QDir().mkpath(shared);
        for (const QString &name : QDir(pristine).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(pristine + u'/' + name, shared + u'/' + name));
        for (Installation *pc : {&a, &b}) {
            QDir(pc->slot()).removeRecursively();
            QDir().mkpath(pc->slot());
            pc->sql(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, KYOYULOCK=0, ENTTEXT='共有の法人', PASNAME=:P WHERE REC=%1")
                        .arg(kSlot),
                    shared);
            pc->sql(QStringLiteral("UPDATE SYSDEF SET RESERVE4=BIN_OR(COALESCE(RESERVE4,0),1) WHERE MOD(OPCODE,10000)=10"));
            QFile::remove(pc->out());
        }
    }

    /// The environment of pc with the I/O shim stopping the run when it creates a file
    /// whose path contains path (SIGSTOP; the test looks, then lets it go on).
    static QProcessEnvironment stoppingAt(const Installation &pc, const QString &path)
    {
        QProcessEnvironment env = pc.environment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("RDR_IOFAULT"), QStringLiteral("create"));
        env.insert(QStringLiteral("RDR_IOFAULT_PATH"), path);
        env.insert(QStringLiteral("RDR_IOFAULT_SIGNAL"), QString::number(SIGSTOP));
        return env;
    }
    /// The temporary file of the database being written into folder.
    static QString databaseTemporary(const QString &folder) { return folder + QStringLiteral("/.TMACC.FDB~rdrendo"); }

    clitest::RunResult exportOn(const Installation &pc, const QProcessEnvironment &env) const
    {
        return clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), pc.exportArguments(), env);
    }

    /// The data set rests on the shared side: nobody holds it, both information files
    /// and the catalogue say so, and the shared database holds work n.
    void expectResting(const Installation &pc, int n, const std::string &where) const
    {
        EXPECT_TRUE(claimOf(shared).isEmpty()) << where;
        EXPECT_EQ(pc.kyoyuLock(), 0) << where;
        EXPECT_EQ(infoValue(shared, u"SHARE_STATUS"), 1) << where;
        EXPECT_EQ(infoValue(shared, u"STATUS"), 1) << where;
        EXPECT_EQ(infoValue(pc.slot(), u"SHARE_STATUS"), 1) << where;
        EXPECT_EQ(marker(shared), n) << where;
    }

    static QTemporaryDir *root;
    static Installation a, b;
    static QString pristine;
    QString shared;
};

QTemporaryDir *SharedExport::root = nullptr;
Installation SharedExport::a;
Installation SharedExport::b;
QString SharedExport::pristine;

} // namespace

TEST_F(SharedExport, ARunKilledAtAnyMomentOfItsFetchOrStoreLosesNoWorkAndTheNextRunResumes)
{
    const int tries = std::max(1, qEnvironmentVariableIntValue("RDR_SHARED_KILL_TRIES") > 0
                                      ? qEnvironmentVariableIntValue("RDR_SHARED_KILL_TRIES")
                                      : 6);
    // One whole run tells how long a run takes.
    QElapsedTimer clock;
    clock.start();
    clitest::RunResult first = exportOn(a, a.environment());
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    const int runMs = int(std::max<qint64>(clock.elapsed(), 50));
    clitest::expectSampleIntermediateFile(a.out());
    int newest = 0;
    expectResting(a, newest, "first run");

    // After every kill: whatever state the disk is in says the truth, no work is lost,
    // both databases are sound, and the next run finishes the job.
    const auto checkAfterKill = [&](const std::string &where, const QByteArray &sharedBefore) {
        // (Compared before anything attaches them: an attachment writes to the file.)
        const QByteArray now = bytesOf(shared + QStringLiteral("/TMACC.FDB"));
        EXPECT_TRUE(now == sharedBefore || now == bytesOf(a.slot() + QStringLiteral("/TMACC.FDB")))
            << where << ": the shared database is neither the old one nor the stored one";
        expectValid(shared, where + " shared");
        if (QFileInfo::exists(a.slot() + QStringLiteral("/TMACC.FDB")))
            expectValid(a.slot(), where + " local");
        const QMap<QString, QString> claim = claimOf(shared);
        const int fetched = a.kyoyuLock();
        if (fetched == 1) {
            // Here: the work is the local copy's, and this computer holds the claim.
            EXPECT_EQ(marker(a.slot()), newest) << where;
            EXPECT_EQ(claim.value(QStringLiteral("PCNAME")), hostName()) << where;
            EXPECT_EQ(claim.value(QStringLiteral("LOCALFOLDER")), a.slot()) << where;
            EXPECT_EQ(infoValue(a.slot(), u"SHARE_STATUS"), 2) << where;
        } else {
            // Not here: the shared side has the work.
            EXPECT_EQ(marker(shared), newest) << where;
        }
        if (claim.isEmpty()) {
            EXPECT_EQ(fetched, 0) << where;
            EXPECT_EQ(infoValue(shared, u"SHARE_STATUS"), 1) << where;
            EXPECT_EQ(infoValue(shared, u"STATUS"), 1) << where;
        }
        if (infoValue(shared, u"SHARE_STATUS") == 2)
            EXPECT_FALSE(claim.isEmpty()) << where << ": marked fetched on the shared side with nobody holding it";

        const clitest::RunResult next = exportOn(a, a.environment());
        EXPECT_EQ(next.exitCode, 0) << where << ": the next run " << next.errors.toStdString();
        expectResting(a, newest, where + ", after the next run");
    };

    int roadMs = runMs;
    for (const bool storeRoad : {false, true}) {
        for (int attempt = storeRoad ? 0 : 1; attempt <= tries; ++attempt) {
            const std::string where = (storeRoad ? "store road, try " : "fetch road, try ") + std::to_string(attempt);
            if (storeRoad) {
                // Fetched here with new work: a run whose store met a full shared disk.
                QProcessEnvironment full = a.environment();
                full.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
                full.insert(QStringLiteral("ASAN_OPTIONS"),
                            full.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
                full.insert(QStringLiteral("RDR_IOFAULT"), QStringLiteral("create"));
                full.insert(QStringLiteral("RDR_IOFAULT_PATH"), databaseTemporary(shared));
                full.insert(QStringLiteral("RDR_IOFAULT_ERRNO"), QStringLiteral("ENOSPC"));
                const clitest::RunResult failed = exportOn(a, full);
                ASSERT_EQ(failed.exitCode, 2) << where;
                ASSERT_TRUE(failed.errors.contains(QStringLiteral("データはこのコンピュータに取得されたままです")))
                    << failed.errors.toStdString();
                ASSERT_EQ(a.kyoyuLock(), 1) << where;
                setMarker(a.slot(), ++newest);
            }
            if (attempt == 0) {
                // A run that starts fetched (export and store only) is timed first.
                clock.restart();
                const clitest::RunResult whole = exportOn(a, a.environment());
                ASSERT_EQ(whole.exitCode, 0) << whole.errors.toStdString();
                roadMs = int(std::max<qint64>(clock.elapsed(), 50));
                expectResting(a, newest, where);
                continue;
            }
            const QByteArray sharedBefore = bytesOf(shared + QStringLiteral("/TMACC.FDB"));
            CliProcess run(a, a.exportArguments(), a.environment());
            QThread::msleep(QRandomGenerator::global()->bounded(roadMs));
            run.signal(SIGKILL);
            const clitest::RunResult killed = run.finish();
            const int fetchedAfterKill = a.kyoyuLock();
            std::printf("%s: %s, then %s\n", where.c_str(),
                        killed.exitCode == -1 ? "killed" : ("ended with " + std::to_string(killed.exitCode)).c_str(),
                        fetchedAfterKill == 1 ? "fetched here" : claimOf(shared).isEmpty() ? "resting" : "claim left, not fetched");
            checkAfterKill(where, sharedBefore);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(SharedExport, TwoComputersStartingAtOnceNeverBothHoldTheDataSetAndNoWorkIsLost)
{
    if (clitest::runProgram(QStringLiteral("unshare"), {QStringLiteral("-u"), QStringLiteral("true")},
                            QProcessEnvironment::systemEnvironment())
            .exitCode
        != 0)
        GTEST_SKIP() << "unshare -u is not permitted here";
    a.host = QStringLiteral("pc-a");
    b.host = QStringLiteral("pc-b");
    const QString go = root->filePath(QStringLiteral("go"));
    QFile::remove(go);
    // Both stop when they begin to write the database into the shared folder (a store):
    // the one that got the data set stands there, holding it.
    QProcessEnvironment envA = stoppingAt(a, databaseTemporary(shared));
    QProcessEnvironment envB = stoppingAt(b, databaseTemporary(shared));
    envA.insert(QStringLiteral("RDR_GO"), go);
    envB.insert(QStringLiteral("RDR_GO"), go);
    CliProcess runA(a, a.exportArguments(), envA);
    CliProcess runB(b, b.exportArguments(), envB);
    QThread::msleep(100);
    QFile(go).open(QIODevice::WriteOnly);

    const bool aStopped = runA.waitUntilStopped();
    const bool bStopped = runB.waitUntilStopped();
    a.host.clear();
    b.host.clear();
    ASSERT_NE(aStopped, bStopped) << "exactly one computer must hold the data set (both: "
                                  << (aStopped ? "stopped in a store" : "ended") << ")";
    CliProcess &winner = aStopped ? runA : runB;
    CliProcess &loser = aStopped ? runB : runA;
    const Installation &w = aStopped ? a : b;
    const Installation &l = aStopped ? b : a;
    const QString winnerName = aStopped ? QStringLiteral("pc-a") : QStringLiteral("pc-b");

    const clitest::RunResult refused = loser.finish();
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("共有データは現在使用されています。"))) << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(winnerName)) << "the holder's computer is named: " << refused.errors.toStdString();
    EXPECT_FALSE(QFile::exists(l.out()));
    EXPECT_EQ(l.kyoyuLock(), 0);
    EXPECT_EQ(claimOf(shared).value(QStringLiteral("PCNAME")), winnerName);

    // The winner's work, done while it holds the data set, goes back with its store.
    setMarker(w.slot(), 41);
    winner.signal(SIGCONT);
    const clitest::RunResult won = winner.finish();
    ASSERT_EQ(won.exitCode, 0) << won.errors.toStdString();
    clitest::expectSampleIntermediateFile(w.out());
    expectResting(w, 41, "after the winner's store");

    // The other computer now gets the winner's work, not the old data.
    const clitest::RunResult later = exportOn(l, l.environment());
    ASSERT_EQ(later.exitCode, 0) << later.errors.toStdString();
    EXPECT_EQ(marker(l.slot()), 41);
    expectResting(l, 41, "after the other computer's run");
}

TEST_F(SharedExport, AShareThatGoesAwayInAStoreFailsItAndTheDataSetStaysFetchedUntilTheNextStore)
{
    CliProcess run(a, a.exportArguments(), stoppingAt(a, databaseTemporary(shared)));
    ASSERT_TRUE(run.waitUntilStopped());
    setMarker(a.slot(), 7); // the work of this run
    const QString moved = shared + QStringLiteral(".moved");
    ASSERT_TRUE(QDir().rename(shared, moved));
    run.signal(SIGCONT);
    const clitest::RunResult r = run.finish();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("共有データの保管に失敗しました。データはこのコンピュータに取得されたままです。")))
        << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("共有フォルダ「%1」が見つかりません。").arg(shared))) << r.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(shared)) << "the shared folder was made anew";
    EXPECT_EQ(a.kyoyuLock(), 1);
    EXPECT_EQ(marker(a.slot()), 7);
    EXPECT_EQ(marker(moved), 0);
    EXPECT_EQ(infoValue(a.slot(), u"SHARE_STATUS"), 2);

    // The share comes back: the next run stores the work.
    ASSERT_TRUE(QDir().rename(moved, shared));
    const clitest::RunResult next = exportOn(a, a.environment());
    EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
    expectResting(a, 7, "after the next run");
}

// SIGTERM to the run, or Ctrl-C to its process group, while it fetches or stores.
struct InterruptCase {
    const char *name;
    bool inStore;
    bool ctrlC;
};

void PrintTo(const InterruptCase &c, std::ostream *os)
{
    *os << c.name;
}

class SharedInterrupt : public SharedExport, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(SharedInterrupt, EndsInOrderAndWhatItSaysIsWhatTheDiskHolds)
{
    const InterruptCase c = GetParam();
    CliProcess run(a, a.exportArguments(), stoppingAt(a, databaseTemporary(c.inStore ? shared : a.slot())));
    ASSERT_TRUE(run.waitUntilStopped());
    if (c.ctrlC)
        run.signalGroup(SIGINT);
    else
        run.signal(SIGTERM);
    run.signal(SIGCONT);
    const clitest::RunResult r = run.finish();
    ASSERT_NE(r.exitCode, -1) << "crashed or hung";
    if (c.inStore) {
        // The store was under way: it ends, and the run says what it did.
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("中間ファイルが作成されました。"))) << r.output.toStdString();
        clitest::expectSampleIntermediateFile(a.out());
        expectResting(a, 0, "after the store");
    } else {
        // Stopped after the fetch: no file, and the data set is fetched here, as it says.
        EXPECT_EQ(r.exitCode, 2) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("処理を中断しました。"))) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("共有データはこのコンピュータに取得されたままです。")))
            << r.errors.toStdString();
        EXPECT_FALSE(QFile::exists(a.out()));
        EXPECT_EQ(a.kyoyuLock(), 1);
        EXPECT_EQ(claimOf(shared).value(QStringLiteral("PHASE")), QStringLiteral("held"));
        EXPECT_EQ(infoValue(a.slot(), u"SHARE_STATUS"), 2);
        EXPECT_EQ(infoValue(shared, u"SHARE_STATUS"), 2);
        const clitest::RunResult next = exportOn(a, a.environment());
        EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
        expectResting(a, 0, "after the next run");
    }
    // Fetched and stored files hold accounting data: never readable by everybody.
    for (const QString &file : {a.slot() + QStringLiteral("/TMACC.FDB"), shared + QStringLiteral("/TMACC.FDB")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0007, 0u) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedInterrupt,
                         ::testing::Values(InterruptCase{"SigtermInFetch", false, false},
                                           InterruptCase{"CtrlCInFetch", false, true},
                                           InterruptCase{"SigtermInStore", true, false},
                                           InterruptCase{"CtrlCInStore", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SharedExport, AnOperatorReleasesADataSetWhoseHolderWillNotComeBack)
{
    // Computer A dies holding the data set (killed while it stands in its store).
    {
        CliProcess run(a, a.exportArguments(), stoppingAt(a, databaseTemporary(shared)));
        ASSERT_TRUE(run.waitUntilStopped());
        run.signal(SIGKILL);
        run.finish();
    }
    ASSERT_EQ(a.kyoyuLock(), 1);
    // B is refused, again and again.
    for (int i = 0; i < 2; ++i) {
        const clitest::RunResult refused = exportOn(b, b.environment());
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.errors.contains(QStringLiteral("共有データは現在使用されています。"))) << refused.errors.toStdString();
    }
    // The operator releases it at B; B may fetch it now.
    const clitest::RunResult released = clitest::runProgram(
        QStringLiteral(RDRENDO_CLI_BINARY),
        {QStringLiteral("release-shared"), QStringLiteral("--data"), b.slot(), QStringLiteral("--operator"), QStringLiteral("10")},
        b.environment());
    ASSERT_EQ(released.exitCode, 0) << released.errors.toStdString();
    EXPECT_TRUE(released.output.contains(QStringLiteral("holder: %1").arg(hostName()))) << released.output.toStdString();
    EXPECT_TRUE(claimOf(shared).isEmpty());
    const clitest::RunResult fetched = exportOn(b, b.environment());
    EXPECT_EQ(fetched.exitCode, 0) << fetched.errors.toStdString();
    expectResting(b, 0, "B after the release");

    // A comes back: its store is refused (the claim is no longer its), saying so, and its
    // copy is kept until its operator lets it go.
    const clitest::RunResult back = exportOn(a, a.environment());
    EXPECT_EQ(back.exitCode, 2);
    EXPECT_TRUE(back.errors.contains(QStringLiteral("取得している記録がありません"))) << back.errors.toStdString();
    EXPECT_EQ(a.kyoyuLock(), 1);
    const clitest::RunResult ownRelease = clitest::runProgram(
        QStringLiteral(RDRENDO_CLI_BINARY),
        {QStringLiteral("release-shared"), QStringLiteral("--data"), a.slot(), QStringLiteral("--operator"), QStringLiteral("10")},
        a.environment());
    ASSERT_EQ(ownRelease.exitCode, 0) << ownRelease.errors.toStdString();
    EXPECT_EQ(a.kyoyuLock(), 0);
    const clitest::RunResult again = exportOn(a, a.environment());
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
}
