// The office on one shared folder: computers with installations of their own (each in
// a UTS namespace with its own name where that is permitted), whose DRIVES map gives
// the letter S to the office's shared directory, take turns on one shared data set of
// its ShareDir folder through "rdrendo-cli export", which fetches it, exports it and
// stores it back, and through the wizard at a display of the test's own, which fetches
// it when it is chosen. Runs are killed at random moments, interrupted while they fetch
// and while they store, race each other, die while they hold the data set (the command
// line in its store, the window with the data set open), and the share goes away under
// a store. Real processes, real files, the embedded engine.
//
// More kills than ctest runs: RDR_SHARED_KILL_TRIES=25 build/bin/office_shared_tests
// --gtest_filter='*Killed*'

#include "Office.h"
#include "WindowDriver.h"
#include "firebird/Services.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

namespace fb = rdr::fb;
using office::Computer;
using office::Process;

namespace {

const QString kPassword = QStringLiteral("shared-test pass");
constexpr int kSlot = 12;

fb::ConnectParams params()
{
    fb::ConnectParams p;
    p.user = QStringLiteral("TORMEA");
    return p;
}

QString slotOf(const Computer &pc) { return pc.slot(kSlot); }
QString outOf(const Computer &pc) { return pc.file(QStringLiteral("out.xml")); }
QStringList exportArguments(const Computer &pc)
{
    return {QStringLiteral("export"), QStringLiteral("--data"), slotOf(pc), QStringLiteral("--operator"), QStringLiteral("10"),
            QStringLiteral("--out"), outOf(pc)};
}
QStringList releaseArguments(const Computer &pc)
{
    return {QStringLiteral("release-shared"), QStringLiteral("--data"), slotOf(pc), QStringLiteral("--operator"),
            QStringLiteral("10")};
}
int kyoyuLock(const Computer &pc) { return pc.catalogueValue(kSlot, QStringLiteral("KYOYULOCK")); }
/// The name its runs give in claims and boxes.
QString nameOf(const Computer &pc) { return pc.name.isEmpty() ? office::hostName() : pc.name; }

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

class SharedFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        // Computers of their own where the namespaces may be made; otherwise all of
        // them are this computer (the tests that need two names skip).
        const bool named = office::officeRefusal().isEmpty();
        office = root->filePath(QStringLiteral("office"));
        int n = 0;
        for (Computer *pc : {&a, &b, &c}) {
            const QString name = QStringLiteral("pc-%1").arg(QChar(u'a' + n++));
            pc->name = named ? name : QString();
            pc->base = root->filePath(name);
            pc->password = kPassword;
            QDir().mkpath(pc->base + QStringLiteral("/home"));
            const clitest::RunResult made = office::cli(*pc, {QStringLiteral("sample")});
            ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
            // The first logon writes the operator's settings row that SetUp changes.
            const clitest::RunResult listed = office::cli(*pc, {QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10")});
            ASSERT_EQ(listed.exitCode, 0) << listed.errors.toStdString();
            // The office's shared directory is its drive S.
            platform::ProfileFile settings(pc->localSettings());
            settings.writeString(u"DRIVES", u"S", office);
            ASSERT_TRUE(settings.flush());
        }
        // The shared data set: the sample corporation with a mark that says which
        // version of the work it holds, and about 16 MB, so that a kill lands inside a
        // copy as often as not.
        pristine = root->filePath(QStringLiteral("pristine"));
        QDir().mkpath(pristine);
        for (const QString &name : QDir(a.slot(1)).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(a.slot(1) + u'/' + name, pristine + u'/' + name));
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
        // A fresh shared folder "sv0001" in ShareDir ("TmShare", AppInfo.ini) of drive
        // S; every computer's slot 12 assigned to it, nothing fetched.
        shared = office + QStringLiteral("/TmShare/sv0001");
        QDir(office).removeRecursively();
        QDir().mkpath(shared);
        for (const QString &name : QDir(pristine).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(pristine + u'/' + name, shared + u'/' + name));
        for (Computer *pc : {&a, &b, &c}) {
            QDir(slotOf(*pc)).removeRecursively();
            QDir().mkpath(slotOf(*pc));
            pc->systemSql(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, KYOYULOCK=0, ENTTEXT='共有の法人', PASNAME=:P WHERE REC=%1")
                              .arg(kSlot),
                          shared);
            pc->systemSql(QStringLiteral("UPDATE SYSDEF SET RESERVE4=BIN_OR(COALESCE(RESERVE4,0),1) WHERE MOD(OPCODE,10000)=10"));
            QFile::remove(outOf(*pc));
        }
    }

    static bool twoComputers() { return !a.name.isEmpty(); }

    /// The temporary file of the database being written into folder.
    static QString databaseTemporary(const QString &folder) { return office::temporaryOf(folder + QStringLiteral("/TMACC.FDB")); }

    static clitest::RunResult exportOn(const Computer &pc, const QProcessEnvironment &env)
    {
        return office::cli(pc, exportArguments(pc), env);
    }
    static clitest::RunResult exportOn(const Computer &pc) { return exportOn(pc, pc.environment()); }

    /// The data set rests on the shared side: nobody holds it, both information files
    /// and the catalogue say so, and the shared database holds work n.
    void expectResting(const Computer &pc, int n, const std::string &where) const
    {
        EXPECT_TRUE(office::claimOf(shared).isEmpty()) << where;
        EXPECT_EQ(kyoyuLock(pc), 0) << where;
        EXPECT_EQ(infoValue(shared, u"SHARE_STATUS"), 1) << where;
        EXPECT_EQ(infoValue(shared, u"STATUS"), 1) << where;
        EXPECT_EQ(infoValue(slotOf(pc), u"SHARE_STATUS"), 1) << where;
        EXPECT_EQ(marker(shared), n) << where;
    }

    /// pc holds the data set and stands still in its store (stopped by the shim as it
    /// begins to write the database into the shared folder).
    std::unique_ptr<Process> holdingRun(const Computer &pc) const
    {
        auto run = std::make_unique<Process>(pc, QStringLiteral(RDRENDO_CLI_BINARY), exportArguments(pc),
                                         office::stoppingAt(pc.environment(), databaseTemporary(shared)));
        EXPECT_TRUE(run->waitUntilStopped()) << "the run did not reach its store";
        return run;
    }

    /// A refusal of a fetch by somebody else's hold: the state box with its lines,
    /// naming the holder.
    void expectRefusedByHolder(const clitest::RunResult &r, const Computer &pc, const Computer &holder) const
    {
        EXPECT_EQ(r.exitCode, 2);
        // (The terminal shows the box's lines indented, without their leading blank.)
        QStringList lines;
        for (const QString &line : r.errors.split(u'\n'))
            lines << line.trimmed();
        for (const QString &line : {QStringLiteral("選択データの状態: 共有データは現在使用されています。"), QStringLiteral("【データフォルダ】"),
                                    shared, QStringLiteral("【オペレータ】"), QStringLiteral("10"), QStringLiteral("【オペレータ名】"),
                                    QStringLiteral("管理者"), QStringLiteral("【コンピュータ名】"), nameOf(holder)})
            EXPECT_TRUE(lines.contains(line)) << "missing " << line.toStdString() << " in " << r.errors.toStdString();
        EXPECT_FALSE(QFile::exists(outOf(pc)));
        EXPECT_EQ(kyoyuLock(pc), 0);
    }

    static inline QTemporaryDir *root = nullptr;
    static inline Computer a, b, c;
    static inline QString office, pristine;
    QString shared;
};

} // namespace

TEST_F(SharedFolder, ARunKilledAtAnyMomentOfItsFetchOrStoreLosesNoWorkAndTheNextRunResumes)
{
    const int tries = std::max(1, qEnvironmentVariableIntValue("RDR_SHARED_KILL_TRIES") > 0
                                      ? qEnvironmentVariableIntValue("RDR_SHARED_KILL_TRIES")
                                      : 6);
    // One whole run tells how long a run takes.
    QElapsedTimer clock;
    clock.start();
    clitest::RunResult first = exportOn(a);
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    const int runMs = int(std::max<qint64>(clock.elapsed(), 50));
    clitest::expectSampleIntermediateFile(outOf(a));
    int newest = 0;
    expectResting(a, newest, "first run");

    // After every kill: whatever state the disk is in says the truth, no work is lost,
    // both databases are sound, and the next run finishes the job.
    const auto checkAfterKill = [&](const std::string &where, const QByteArray &sharedBefore) {
        // (Compared before anything attaches them: an attachment writes to the file.)
        const QByteArray now = office::bytesOf(shared + QStringLiteral("/TMACC.FDB"));
        EXPECT_TRUE(now == sharedBefore || now == office::bytesOf(slotOf(a) + QStringLiteral("/TMACC.FDB")))
            << where << ": the shared database is neither the old one nor the stored one";
        expectValid(shared, where + " shared");
        if (QFileInfo::exists(slotOf(a) + QStringLiteral("/TMACC.FDB")))
            expectValid(slotOf(a), where + " local");
        const QMap<QString, QString> claim = office::claimOf(shared);
        const int fetched = kyoyuLock(a);
        if (fetched == 1) {
            // Here: the work is the local copy's, and this computer holds the claim.
            EXPECT_EQ(marker(slotOf(a)), newest) << where;
            EXPECT_EQ(claim.value(QStringLiteral("PCNAME")), nameOf(a)) << where;
            EXPECT_EQ(claim.value(QStringLiteral("LOCALFOLDER")), slotOf(a)) << where;
            EXPECT_EQ(infoValue(slotOf(a), u"SHARE_STATUS"), 2) << where;
        } else {
            // Not here: the shared side has the work.
            EXPECT_EQ(marker(shared), newest) << where;
        }
        if (claim.isEmpty()) {
            EXPECT_EQ(fetched, 0) << where;
            EXPECT_EQ(infoValue(shared, u"SHARE_STATUS"), 1) << where;
            EXPECT_EQ(infoValue(shared, u"STATUS"), 1) << where;
        }
        if (infoValue(shared, u"SHARE_STATUS") == 2) {
            EXPECT_FALSE(claim.isEmpty()) << where << ": marked fetched on the shared side with nobody holding it";
        }

        const clitest::RunResult next = exportOn(a);
        EXPECT_EQ(next.exitCode, 0) << where << ": the next run " << next.errors.toStdString();
        expectResting(a, newest, where + ", after the next run");
    };

    int roadMs = runMs;
    for (const bool storeRoad : {false, true}) {
        for (int attempt = storeRoad ? 0 : 1; attempt <= tries; ++attempt) {
            const std::string where = (storeRoad ? "store road, try " : "fetch road, try ") + std::to_string(attempt);
            if (storeRoad) {
                // Fetched here with new work: a run whose store met a full shared disk.
                const clitest::RunResult failed =
                    exportOn(a, office::failingAt(a.environment(), databaseTemporary(shared), QStringLiteral("ENOSPC")));
                ASSERT_EQ(failed.exitCode, 2) << where;
                ASSERT_TRUE(failed.errors.contains(QStringLiteral("データはこのコンピュータに取得されたままです")))
                    << failed.errors.toStdString();
                ASSERT_EQ(kyoyuLock(a), 1) << where;
                setMarker(slotOf(a), ++newest);
            }
            if (attempt == 0) {
                // A run that starts fetched (export and store only) is timed first.
                clock.restart();
                const clitest::RunResult whole = exportOn(a);
                ASSERT_EQ(whole.exitCode, 0) << whole.errors.toStdString();
                roadMs = int(std::max<qint64>(clock.elapsed(), 50));
                expectResting(a, newest, where);
                continue;
            }
            const QByteArray sharedBefore = office::bytesOf(shared + QStringLiteral("/TMACC.FDB"));
            Process run(a, QStringLiteral(RDRENDO_CLI_BINARY), exportArguments(a), a.environment());
            QThread::msleep(QRandomGenerator::global()->bounded(roadMs));
            run.signal(SIGKILL);
            const clitest::RunResult killed = run.finish();
            const int fetchedAfterKill = kyoyuLock(a);
            std::printf("%s: %s, then %s\n", where.c_str(),
                        killed.exitCode == -1 ? "killed" : ("ended with " + std::to_string(killed.exitCode)).c_str(),
                        fetchedAfterKill == 1                  ? "fetched here"
                        : office::claimOf(shared).isEmpty() ? "resting"
                                                               : "claim left, not fetched");
            checkAfterKill(where, sharedBefore);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(SharedFolder, ThreeComputersStartingAtOnceNeverHoldTheDataSetTogetherAndTheNextGetsTheWinnersWork)
{
    if (!twoComputers())
        GTEST_SKIP() << office::officeRefusal().toStdString();
    const QString go = root->filePath(QStringLiteral("go"));
    QFile::remove(go);
    // All stop when they begin to write the database into the shared folder (a store):
    // the one that got the data set stands there, holding it.
    std::vector<std::unique_ptr<Process>> runs;
    for (Computer *pc : {&a, &b, &c}) {
        QProcessEnvironment env = office::stoppingAt(pc->environment(), databaseTemporary(shared));
        env.insert(QStringLiteral("RDR_GO"), go);
        runs.push_back(std::make_unique<Process>(*pc, QStringLiteral(RDRENDO_CLI_BINARY), exportArguments(*pc), env));
    }
    QThread::msleep(100);
    QFile(go).open(QIODevice::WriteOnly);

    // Exactly one stops in its store; the others end refused.
    int winner = -1;
    std::vector<clitest::RunResult> ended(3);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i) {
        const bool stopped = runs[size_t(i)]->waitUntilStopped();
        if (stopped) {
            ASSERT_EQ(winner, -1) << "two computers hold the data set";
            winner = i;
        } else {
            ended[size_t(i)] = runs[size_t(i)]->finish();
        }
    }
    ASSERT_NE(winner, -1) << "nobody got the data set: " << ended[0].errors.toStdString();
    const Computer *pcs[] = {&a, &b, &c};
    const Computer &w = *pcs[winner];
    for (int i = 0; i < 3; ++i) {
        if (i == winner)
            continue;
        SCOPED_TRACE(pcs[i]->name.toStdString());
        expectRefusedByHolder(ended[size_t(i)], *pcs[i], w);
    }
    EXPECT_EQ(office::claimOf(shared).value(QStringLiteral("PCNAME")), w.name);

    // The winner's work, done while it holds the data set, goes back with its store.
    setMarker(slotOf(w), 41);
    runs[size_t(winner)]->signal(SIGCONT);
    const clitest::RunResult won = runs[size_t(winner)]->finish();
    ASSERT_EQ(won.exitCode, 0) << won.errors.toStdString();
    clitest::expectSampleIntermediateFile(outOf(w));
    expectResting(w, 41, "after the winner's store");

    // Another computer now gets the winner's work, not the old data.
    const Computer &l = *pcs[(winner + 1) % 3];
    const clitest::RunResult later = exportOn(l);
    ASSERT_EQ(later.exitCode, 0) << later.errors.toStdString();
    EXPECT_EQ(marker(slotOf(l)), 41);
    expectResting(l, 41, "after the other computer's run");
}

TEST_F(SharedFolder, AShareThatGoesAwayInAStoreFailsItAndTheDataSetStaysFetchedUntilTheNextStore)
{
    const std::unique_ptr<Process> run = holdingRun(a);
    setMarker(slotOf(a), 7); // the work of this run
    const QString moved = shared + QStringLiteral(".moved");
    ASSERT_TRUE(QDir().rename(shared, moved));
    run->signal(SIGCONT);
    const clitest::RunResult r = run->finish();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("共有データの保管に失敗しました。データはこのコンピュータに取得されたままです。")))
        << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("共有フォルダ「%1」が見つかりません。").arg(shared))) << r.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(shared)) << "the shared folder was made anew";
    EXPECT_EQ(kyoyuLock(a), 1);
    EXPECT_EQ(marker(slotOf(a)), 7);
    EXPECT_EQ(marker(moved), 0);
    EXPECT_EQ(infoValue(slotOf(a), u"SHARE_STATUS"), 2);

    // The share comes back: the next run stores the work.
    ASSERT_TRUE(QDir().rename(moved, shared));
    const clitest::RunResult next = exportOn(a);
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

class SharedInterrupt : public SharedFolder, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(SharedInterrupt, EndsInOrderAndWhatItSaysIsWhatTheDiskHolds)
{
    const InterruptCase p = GetParam();
    Process run(a, QStringLiteral(RDRENDO_CLI_BINARY), exportArguments(a),
            office::stoppingAt(a.environment(), databaseTemporary(p.inStore ? shared : slotOf(a))));
    ASSERT_TRUE(run.waitUntilStopped());
    if (p.ctrlC)
        run.signalGroup(SIGINT);
    else
        run.signal(SIGTERM);
    run.signal(SIGCONT);
    const clitest::RunResult r = run.finish();
    ASSERT_NE(r.exitCode, -1) << "crashed or hung";
    if (p.inStore) {
        // The store was under way: it ends, and the run says what it did.
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("中間ファイルが作成されました。"))) << r.output.toStdString();
        clitest::expectSampleIntermediateFile(outOf(a));
        expectResting(a, 0, "after the store");
    } else {
        // Stopped after the fetch: no file, and the data set is fetched here, as it says.
        EXPECT_EQ(r.exitCode, 2) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("処理を中断しました。"))) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("共有データはこのコンピュータに取得されたままです。")))
            << r.errors.toStdString();
        EXPECT_FALSE(QFile::exists(outOf(a)));
        EXPECT_EQ(kyoyuLock(a), 1);
        EXPECT_EQ(office::claimOf(shared).value(QStringLiteral("PHASE")), QStringLiteral("held"));
        EXPECT_EQ(infoValue(slotOf(a), u"SHARE_STATUS"), 2);
        EXPECT_EQ(infoValue(shared, u"SHARE_STATUS"), 2);
        const clitest::RunResult next = exportOn(a);
        EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
        expectResting(a, 0, "after the next run");
    }
    // Fetched and stored files hold accounting data: never readable by everybody.
    for (const QString &file : {slotOf(a) + QStringLiteral("/TMACC.FDB"), shared + QStringLiteral("/TMACC.FDB")}) {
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

// How a computer dies while it holds the data set: its command-line run killed while it
// stands in its store, or its wizard killed while the data set it fetched is open.
struct DeathCase {
    const char *name;
    bool atTheWindow;
};

void PrintTo(const DeathCase &c, std::ostream *os)
{
    *os << c.name;
}

class SharedHolderDeath : public SharedFolder, public ::testing::WithParamInterface<DeathCase> {
protected:
    /// pc gets the data set and dies holding it (SIGKILL); work is then the mark of its
    /// copy: the work it did, which only its copy has.
    void dieHolding(const Computer &pc, int work)
    {
        if (!GetParam().atTheWindow) {
            const std::unique_ptr<Process> run = holdingRun(pc);
            setMarker(slotOf(pc), work);
            run->signal(SIGKILL);
            run->finish();
            return;
        }
        // The row as the assignment of the shared data set leaves it (the catalogue's
        // copy of its information), so that the wizard's selection lists it beside the
        // local corporations (slots 1 and 3): the last row.
        pc.systemSql(QStringLiteral("UPDATE DATALIST SET DATATYPE=1, CODETYPE=1, NENDO=21, KISHU='2024-04-01', KIMATU='2025-03-31', "
                                    "VER_MAJOR=10, VER_MINOR1=2, VER_MINOR2=0, VER_TEXT='10.2', DATACODE='C0012' WHERE REC=%1")
                         .arg(kSlot));
        const Xvfb xvfb;
        ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
        windowtest::WindowDriver driver;
        driver.env = windowtest::WindowDriver::onDisplay(driver.env, xvfb);
        Process wizard(pc, QStringLiteral(RDRENDO_BINARY), {}, windowtest::WindowDriver::onDisplay(pc.environment(), xvfb));
        ASSERT_TRUE(wizard.running());
        driver.logOnAndOpenTheSelection(kPassword);
        driver.focus(driver.window(QStringLiteral("^データ選択")));
        driver.key(QStringLiteral("End Return"));
        driver.waitGone(QStringLiteral("^データ選択"));
        // Fetched (this computer's claim on the shared side) and open (in use by this
        // computer in the working folder); the wizard stands at its pages.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && wizard.running()
               && !(office::claimOf(shared).value(QStringLiteral("PHASE")) == QStringLiteral("held")
                    && infoValue(slotOf(pc), u"STATUS") == 2))
            QThread::msleep(100);
        if (office::claimOf(shared).value(QStringLiteral("PCNAME")) != nameOf(pc) || infoValue(slotOf(pc), u"STATUS") != 2) {
            wizard.signal(SIGKILL);
            FAIL() << "the wizard did not fetch and open the data set: " << wizard.finish().errors.toStdString();
        }
        ASSERT_EQ(office::claimOf(shared).value(QStringLiteral("LOCALFOLDER")), slotOf(pc));
        ASSERT_TRUE(driver.isVisible(QStringLiteral("減価償却）$")));
        wizard.signal(SIGKILL);
        const clitest::RunResult killed = wizard.finish();
        ASSERT_EQ(killed.exitCode, -1) << "the wizard ended before it was killed: " << killed.errors.toStdString();
        // Its catalogue says fetched; the work done meanwhile is its copy's.
        ASSERT_EQ(kyoyuLock(pc), 1);
        setMarker(slotOf(pc), work);
    }
};

// A computer that dies while it holds the data set: the others are refused for as long
// as its claim stands, which no other computer takes back by itself; when it comes
// back, its next run takes its own dead claim back and stores the work it did.
TEST_P(SharedHolderDeath, TheComputerKeepsTheDataSetUntilItComesBackAndItsWorkIsStored)
{
    if (!twoComputers())
        GTEST_SKIP() << office::officeRefusal().toStdString();
    dieHolding(a, 23);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(kyoyuLock(a), 1);
    ASSERT_EQ(office::claimOf(shared).value(QStringLiteral("PCNAME")), a.name);
    const QByteArray sharedBefore = office::bytesOf(shared + QStringLiteral("/TMACC.FDB"));
    for (const Computer *pc : {&b, &c, &b}) {
        SCOPED_TRACE(pc->name.toStdString());
        expectRefusedByHolder(exportOn(*pc), *pc, a);
    }
    EXPECT_EQ(office::claimOf(shared).value(QStringLiteral("PCNAME")), a.name) << "another computer took the claim back";
    EXPECT_EQ(office::bytesOf(shared + QStringLiteral("/TMACC.FDB")), sharedBefore);

    // A back: its run resumes the dead claim and stores; B then fetches A's work.
    const clitest::RunResult back = exportOn(a);
    ASSERT_EQ(back.exitCode, 0) << back.errors.toStdString();
    clitest::expectSampleIntermediateFile(outOf(a));
    EXPECT_EQ(office::bytesOf(shared + QStringLiteral("/TMACC.FDB")), office::bytesOf(slotOf(a) + QStringLiteral("/TMACC.FDB")))
        << "the shared side does not hold A's copy";
    expectResting(a, 23, "after A came back");
    EXPECT_EQ(infoValue(slotOf(a), u"STATUS"), 1) << "A's working folder still says in use";
    const clitest::RunResult later = exportOn(b);
    ASSERT_EQ(later.exitCode, 0) << later.errors.toStdString();
    EXPECT_EQ(marker(slotOf(b)), 23);
    expectResting(b, 23, "after B's run");
}

TEST_P(SharedHolderDeath, AnOperatorReleasesTheDataSetOfAHolderThatWillNotComeBack)
{
    if (!twoComputers())
        GTEST_SKIP() << office::officeRefusal().toStdString();
    dieHolding(a, 5); // work that stays in A's copy
    if (HasFatalFailure())
        return;
    ASSERT_EQ(kyoyuLock(a), 1);
    expectRefusedByHolder(exportOn(b), b, a);
    // The operator releases it at B; B may fetch it now, and gets the shared side's data.
    // A claim left in its store (the command line died there) is said to be so, since
    // a run that still copies could own it.
    const QString phase = office::claimOf(shared).value(QStringLiteral("PHASE"));
    EXPECT_EQ(phase, GetParam().atTheWindow ? QStringLiteral("held") : QStringLiteral("storing"));
    const clitest::RunResult released = office::cli(b, releaseArguments(b));
    ASSERT_EQ(released.exitCode, 0) << released.errors.toStdString();
    EXPECT_TRUE(released.output.contains(QStringLiteral("holder: %1").arg(a.name))) << released.output.toStdString();
    const QString warning = QStringLiteral("警告: この取得の記録は、コンピュータ %1 が共有データを共有フォルダへ書き戻している途中").arg(a.name);
    EXPECT_EQ(released.errors.contains(warning), phase == QStringLiteral("storing")) << released.errors.toStdString();
    EXPECT_TRUE(office::claimOf(shared).isEmpty());
    const clitest::RunResult fetched = exportOn(b);
    EXPECT_EQ(fetched.exitCode, 0) << fetched.errors.toStdString();
    expectResting(b, 0, "B after the release");

    // A comes back: its store is refused (the claim is no longer its), saying so, and its
    // copy with its work is kept until its operator lets it go.
    const clitest::RunResult back = exportOn(a);
    EXPECT_EQ(back.exitCode, 2);
    EXPECT_TRUE(back.errors.contains(QStringLiteral("取得している記録がありません"))) << back.errors.toStdString();
    EXPECT_EQ(kyoyuLock(a), 1);
    EXPECT_EQ(marker(slotOf(a)), 5);
    EXPECT_EQ(marker(shared), 0);
    const clitest::RunResult ownRelease = office::cli(a, releaseArguments(a));
    ASSERT_EQ(ownRelease.exitCode, 0) << ownRelease.errors.toStdString();
    EXPECT_EQ(kyoyuLock(a), 0);
    const clitest::RunResult again = exportOn(a);
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedHolderDeath,
                         ::testing::Values(DeathCase{"CommandLineInItsStore", false}, DeathCase{"WindowWithTheDataSetOpen", true}),
                         [](const auto &info) { return std::string(info.param.name); });
