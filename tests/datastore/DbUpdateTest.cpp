// The database update on real databases (embedded engine) with the real isql: what is
// pending for a version, how a step's output is judged, a failing step in the middle of
// a run, a missing SQL file, a step killed in its middle, a step text that would commit
// on its own, an attachment that refuses the run, and the run's private files.

#include "DatastoreTestSupport.h"
#include "datastore/DbUpdate.h"

#include "platform/ProcessMark.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>

#include <unistd.h>

using namespace dstest;

namespace {

// One row of the table below: the version text given to PrepareUpdate, whether an update must be
// offered, and how many steps must be pending.
struct NeededCase {
    const char *version;
    bool needed;
    int pending;
};

// Works on the step lists of TDbUpdater itself, without setSteps and without a data set on disk:
// the version comes in as text, so PrepareUpdate has no need of a database.
TEST(DbUpdatePending, TheVersionDecidesWhatIsPending)
{
    RecordingDesktop messages;
    AppContext ctx{messages};
    TDM dm{ctx.settings(), ctx.dbErrors()};
    // A version newer than the newest step (10.0.1) needs nothing, like an equal one. A part that
    // is no number counts as 0, so 9.x.5 gives the same single step as 9.0.5. A text with only two
    // parts is not read as 10.0.0 but as no version at all, which makes all 50 steps pending.
    const NeededCase cases[] = {
        {"9.0.5", true, 1}, {"10.0.0", false, 0}, {"10.0.1", false, 0}, {"10.0", true, 50}, {"9.x.5", true, 1}, {"0.4.0", true, 36},
    };
    for (const NeededCase &c : cases) {
        TDbUpdater u(dm);
        u.PrepareUpdate(DbKindCompany, QString::fromLatin1(c.version));
        EXPECT_EQ(u.UpdateNeeded, c.needed) << c.version;
        EXPECT_EQ(int(u.Pending().size()), c.pending) << c.version;
        // Newest comes from the step list, so it is the same for each row, also where nothing is
        // pending. The inner parentheses are needed because the commas in the braces would
        // otherwise split the macro's arguments.
        EXPECT_EQ(u.Newest, (TDbVersion{10, 0, 0}));
    }
    // With 10.0 the current version is the zero version and all 50 steps are pending; less the
    // four without a weight that leaves 46, the sum expected here.
    TDbUpdater all(dm);
    all.PrepareUpdate(DbKindCompany, QStringLiteral("10.0"));
    EXPECT_EQ(all.Current, TDbVersion{});
    EXPECT_EQ(all.BackupWeightSum, 46); // all but 0.2.0, 0.3.0, 0.3.2 and 0.4.0
    // The system database has its own step list, chosen by the kind, with its own count.
    TDbUpdater system(dm);
    system.PrepareUpdate(DbKindSystem, QStringLiteral("0.0.0"));
    EXPECT_EQ(system.Pending().size(), 15u);
}

// Two conditions must hold together: more than two lines, and a text that tells of an error. Two
// lines with Error pass as success, and so do three lines without it. The word is matched with its
// capital, so "three error" is no failure. The row with CR LF guards the line count: a CR LF pair
// must count as one line end, or its two lines would look like four.
TEST(DbUpdatePending, OnlyMoreThanTwoLinesOfOutputCanTellAFailure)
{
    const struct {
        const char *output;
        bool failed;
    } cases[] = {
        {"", false},
        {"Error here\nand here\n", false},
        {"Error here\r\nand here\r\n", false},
        {"one\ntwo\nStatement failed, SQLSTATE = 42S02\n", true},
        {"one\ntwo\nthree Error\n", true},
        {"one\ntwo\nthree error\n", false},
        {"one\ntwo\nthree\n", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDbUpdater::OutputTellsFailure(QString::fromLatin1(c.output)), c.failed) << c.output;
}

// Each test gets a data set of its own at version 9.0.0 and drives TDbUpdater in one order:
// setSteps, PrepareUpdate, Run, then tables() and version() to see what really reached the
// database. dm is built from the ctx of the base class, which is constructed before it and
// destroyed after it.
class DbUpdateRun : public LocalInstallation {
protected:
    void SetUp() override
    {
        // Must come first: it fills the settings, among them the LogFolder created below, and
        // makes the system database that belongs to the installation.
        LocalInstallation::SetUp();
        TSystemDef &sd = ctx.settings();
        sd.WorkFolder = tmp.filePath(QStringLiteral("work"));
        sd.TempFolder = tmp.filePath(QStringLiteral("temp"));
        // Only named here, not created: the test of the missing SQL file depends on the folder
        // being absent and makes it later itself.
        sd.SqlFolder = tmp.filePath(QStringLiteral("sql"));
        QDir().mkpath(sd.WorkFolder);
        QDir().mkpath(sd.LogFolder);
        folder = makeDataSet(QStringLiteral("0001"));
        sd.DataPath = folder;
        sd.DataFile = QStringLiteral("tmacc.fdb");
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        // Puts the data set just below the steps of fiveSteps, so that 9.1.0 to 9.5.0 are all
        // pending. execSql commits, so the version is on disk before a test starts.
        execSql(db, QStringLiteral("UPDATE ACCVERSION SET MAJOR=9, MINOR1=0, MINOR2=0 WHERE REC=1"));
    }

    /// Five steps 9.1.0 to 9.5.0, each adding a table; step failing (1-based) runs a
    /// statement on a table that does not exist.
    static std::vector<TDbUpdateListRec> fiveSteps(int failing, int backupWeight)
    {
        std::vector<TDbUpdateListRec> steps;
        for (int i = 1; i <= 5; ++i) {
            TDbUpdateListRec s;
            s.Version = {9, i, 0};
            // The weights add up to BackupWeightSum: 1 gives 5 for the five steps and a backup
            // before the run, 0 gives 0 and a run without one.
            s.BackupWeight = backupWeight;
            s.Title = QStringLiteral("step %1").arg(i);
            // i starts at 1, so failing = 0 matches no step and all five succeed. With failing = 3
            // the steps create STEP1 and STEP2, then fail on the missing table; STEP4 and STEP5
            // would follow.
            s.Statements << (i == failing ? QStringLiteral("ALTER TABLE NO_SUCH_TABLE ADD X INTEGER;")
                                          : QStringLiteral("CREATE TABLE STEP%1 (X INTEGER);").arg(i));
            steps.push_back(s);
        }
        return steps;
    }

    // Names of the tables that steps have created and committed, read through a new attachment on
    // each call. TRIM is needed because the engine pads catalogue names with blanks, and the order
    // lets a test compare whole lists. The prefix also finds the STEP8 and STEP9 of later tests.
    QStringList tables()
    {
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        fb::Transaction t(db);
        t.start();
        fb::Statement st(t, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'STEP' ORDER BY 1"));
        QStringList names;
        fb::ResultSet rs = st.open();
        while (rs.next())
            names << rs.row()[u"N"].toString();
        return names;
    }
    // The version recorded in the database, as "9.2.0"; empty if the version row is missing, so a
    // lost row fails the comparison instead of ending the test.
    QString version()
    {
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        const auto row = queryRow(db, QStringLiteral("SELECT MAJOR||'.'||MINOR1||'.'||MINOR2 AS V FROM ACCVERSION WHERE REC=1"));
        return row ? (*row)[u"V"].toString() : QString();
    }

    QString folder;
    TDM dm{ctx.settings(), ctx.dbErrors()};
};

} // namespace

TEST_F(DbUpdateRun, AllStepsRunInOrderAndTheVersionFollows)
{
    TDbUpdater u(dm);
    u.setSteps(fiveSteps(0, 1));
    // An empty version text makes PrepareUpdate read the version from the database, which the next
    // line confirms with 9.0.0.
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.Current, (TDbVersion{9, 0, 0}));
    ASSERT_EQ(u.Pending().size(), 5u);
    QStringList reported;
    QString work;
    // Called after each step while the run goes on, the one time its files can be looked at. The
    // folder is kept in work because the updater's own paths are cleared when the run ends.
    u.onStepFinished = [&](int, const QString &status) {
        reported << status;
        // The run's files are in a folder of its own that only its owner may enter, and
        // neither the script nor what isql wrote carries the password.
        work = u.WorkPath();
        // Qt reports the owner's rights twice, as Owner and as User bits, so both sets are masked
        // out. What is left are the rights of group and others: mode 0700 leaves nothing, 0750
        // would leave read and enter for the group and fail.
        EXPECT_EQ(QFileInfo(work).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                                    | QFile::WriteUser | QFile::ExeUser),
                  QFile::Permissions());
        for (const QString &file : {u.ScriptPath(), u.OutputPath()}) {
            EXPECT_TRUE(file.startsWith(work + u'/')) << file.toStdString();
            EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                      QFile::Permissions());
            EXPECT_FALSE(readBytes(file).contains(kPassword.toUtf8()));
        }
    };
    EXPECT_EQ(u.Run(), TDbUpdater::RunOk) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(reported, QStringList(5, QStringLiteral("完了")));
    EXPECT_EQ(tables(), (QStringList{"STEP1", "STEP2", "STEP3", "STEP4", "STEP5"}));
    EXPECT_EQ(version(), QStringLiteral("9.5.0"));
    EXPECT_EQ(u.OnDisk, (TDbVersion{9, 5, 0}));
    // Nothing of the run is left.
    ASSERT_FALSE(work.isEmpty());
    // An empty path never exists, so this check means something only because work was asserted to
    // be filled, which also proves that the callback ran.
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(u.ScriptPath().isEmpty());
}

// Each step commits on its own, so STEP1 and STEP2 are already in the database when the third step
// fails. Only putting back the backup taken before the first step can remove them and return the
// version to 9.0.0.
TEST_F(DbUpdateRun, TheThirdOfFiveFailingRestoresTheStateBeforeTheFirst)
{
    TDbUpdater u(dm);
    u.setSteps(fiveSteps(3, 1));
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.Run(), TDbUpdater::RunRetry);
    // Run collects its messages instead of showing them; they reach the recording desktop only
    // through this call, which the checks on messages below need.
    u.TakeNotices().Show(dm.errors(), messages);
    // The steps after the failing one are not started and keep an empty status.
    EXPECT_EQ(u.StepStatus, (QStringList{"完了", "完了", "失敗", "", ""}));
    EXPECT_EQ(tables(), QStringList{});
    EXPECT_EQ(version(), QStringLiteral("9.0.0"));
    // The message names isql's own error.
    const QStringList said = messages.texts().filter(QStringLiteral("Ver 9.3.0のデータベース更新に失敗しました。\r"));
    ASSERT_EQ(said.size(), 1) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(said.front().contains(QStringLiteral("NO_SUCH_TABLE"))) << said.front().toStdString();
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("会計データの更新に失敗しました。")));
    EXPECT_TRUE(QFileInfo::exists(ctx.settings().LogFolder + QStringLiteral("/ErrDataup.txt")));
    EXPECT_FALSE(QFileInfo::exists(u.BackupPath()));
}

TEST_F(DbUpdateRun, StepsThatWantNoBackupRunWithoutOneAndNothingIsRestored)
{
    TDbUpdater u(dm);
    u.setSteps(fiveSteps(3, 0));
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.BackupWeightSum, 0);
    EXPECT_EQ(u.Run(), TDbUpdater::RunRetry);
    // Steps one and two stay: there was nothing to restore from. The third left nothing
    // of itself and is not recorded as done, so the next run tries it again.
    EXPECT_EQ(tables(), (QStringList{"STEP1", "STEP2"}));
    EXPECT_EQ(version(), QStringLiteral("9.2.0"));
    // Preparing again reads the version anew: from 9.2.0 the steps 9.3.0, 9.4.0 and 9.5.0 remain,
    // which makes three.
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.Pending().size(), 3u);
}

TEST_F(DbUpdateRun, AMissingSqlFileEndsTheStepWithFileShortage)
{
    std::vector<TDbUpdateListRec> steps = fiveSteps(0, 1);
    steps.resize(1);
    // The statement is cleared so that the file is the step's only content. It is looked for in a
    // folder named after the version without its dots, 910 for 9.1.0.
    steps[0].Files << QStringLiteral("tmzup01.sql");
    steps[0].Statements.clear();
    TDbUpdater u(dm);
    u.setSteps(steps);
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.Run(), TDbUpdater::RunRetry);
    u.TakeNotices().Show(dm.errors(), messages);
    EXPECT_EQ(u.StepStatus, QStringList{QStringLiteral("ﾌｧｲﾙ不足")});
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("更新ファイル(") + ctx.settings().SqlFolder + QStringLiteral("/910/tmzup01.sql)")))
        << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(version(), QStringLiteral("9.0.0"));

    // With the file in place the step runs it: the database is an argument of isql, not
    // a part of the script, and the step is one transaction with its version record.
    QDir().mkpath(ctx.settings().SqlFolder + QStringLiteral("/910"));
    QFile sql(ctx.settings().SqlFolder + QStringLiteral("/910/tmzup01.sql"));
    ASSERT_TRUE(sql.open(QIODevice::WriteOnly));
    // The blank line at the end must not reach the script: the checks below expect the version
    // record directly after the CREATE TABLE.
    sql.write("CREATE TABLE STEP9 (X INTEGER);\n\n");
    sql.close();
    u.PrepareUpdate(DbKindCompany, QString());
    const QString script = u.BuildScript(*u.Pending().front(), nullptr);
    const QStringList lines = script.split(QStringLiteral("\r\n"));
    // With AUTODDL on, isql commits each DDL statement by itself. Switched off, the tables and the
    // version record wait for the one COMMIT at the end, so a step is in the database whole or not
    // at all.
    EXPECT_EQ(lines.value(2), QStringLiteral("SET AUTODDL OFF;"));
    EXPECT_EQ(lines.value(3), QStringLiteral("CREATE TABLE STEP9 (X INTEGER);"));
    EXPECT_TRUE(lines.value(4).startsWith(QStringLiteral("UPDATE ACCVERSION SET MAJOR=9,MINOR1=1,MINOR2=0,MEMO='")));
    EXPECT_EQ(lines.value(5), QStringLiteral("WHERE REC=1;"));
    EXPECT_EQ(lines.mid(6, 2), (QStringList{"COMMIT;", "EXIT;"}));
    EXPECT_FALSE(script.contains(kPassword));
    EXPECT_FALSE(script.contains(folder));
    EXPECT_EQ(u.Run(), TDbUpdater::RunOk) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(tables(), QStringList{QStringLiteral("STEP9")});
}

TEST_F(DbUpdateRun, AStepTextThatWouldEndItsTransactionIsRefusedBeforeAnythingRuns)
{
    // Statements that would commit, roll back or leave the step's transaction. Small letters, an
    // added word and leading blanks are among them, so a plain comparison of texts is not enough.
    const char *texts[] = {"COMMIT;", "commit work;", "  ROLLBACK;", "SET AUTODDL ON;", "CONNECT 'other.fdb';", "EXIT;"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        std::vector<TDbUpdateListRec> steps = fiveSteps(0, 0);
        steps.resize(1);
        // The refused text stands between two good statements. As the weight is 0 and nothing
        // could be restored, an empty table list afterwards proves that not even the CREATE TABLE
        // STEP1 before it was run.
        steps[0].Statements << QString::fromLatin1(text) << QStringLiteral("CREATE TABLE STEP8 (X INTEGER);");
        TDbUpdater u(dm);
        u.setSteps(steps);
        u.PrepareUpdate(DbKindCompany, QString());
        EXPECT_EQ(u.Run(), TDbUpdater::RunRetry);
        EXPECT_EQ(u.StepStatus, QStringList{QStringLiteral("失敗")});
        EXPECT_TRUE(u.FailureCause.contains(QStringLiteral("１つの更新はひとまとまりで確定するため"))) << u.FailureCause.toStdString();
        EXPECT_EQ(tables(), QStringList{});
        EXPECT_EQ(version(), QStringLiteral("9.0.0"));
    }
}

TEST_F(DbUpdateRun, AStepKilledInItsMiddleLeavesThePreviousVersionAndNoneOfItsChanges)
{
    // The step adds a table and a column, then works long enough to be killed before
    // its commit; isql is killed the hard way, as a crash or a power cut ends it.
    std::vector<TDbUpdateListRec> steps = fiveSteps(0, 0);
    steps.resize(1);
    // SET TERM changes the terminator to ^ while the block is read, because the semicolons inside
    // it would otherwise end the statement early. The loop limit of 2000000000 still fits an
    // INTEGER, whose largest value is 2147483647.
    steps[0].Statements = {QStringLiteral("CREATE TABLE STEP1 (X INTEGER);"), QStringLiteral("ALTER TABLE ACCDEF1 ADD KILLED INTEGER;"),
                           QStringLiteral("SET TERM ^ ;"),
                           QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000000000) DO I = I + 1; END^"),
                           QStringLiteral("SET TERM ; ^")};
    TDbUpdater u(dm);
    u.setSteps(steps);
    u.PrepareUpdate(DbKindCompany, QString());
    std::atomic<bool> done{false};
    // Run blocks this thread until isql ends, so the kill has to come from a second one. It waits
    // 1.5 seconds for isql to reach the loop, then looks up to 200 times at intervals of 50 ms,
    // about ten seconds, and stops early once done is set.
    std::thread killer([&] {
        // isql is a child of this process; kill it once it runs its long statement.
        QThread::msleep(1500);
        for (int i = 0; i < 200 && !done; ++i) {
            for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray text = stat.readAll();
                // The stat line reads "pid (name) state parent ...". The name may itself hold
                // blanks or parentheses, so the split starts after the last one: "812 (isql) R 790
                // ..." gives R as field 0 and the parent 790 as field 1.
                const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
                // Both conditions matter: the name alone would also hit an isql that another
                // program started on this computer.
                if (text.contains("(isql") && fields.value(1).toLongLong() == ::getpid())
                    ::kill(pid_t(entry.toInt()), SIGKILL);
            }
            QThread::msleep(50);
        }
    });
    const int result = u.Run();
    done = true;
    // Joined before the first check, since destroying a thread that is still joinable ends the
    // whole program.
    killer.join();
    EXPECT_EQ(result, TDbUpdater::RunRetry);
    EXPECT_EQ(u.StepStatus, QStringList{QStringLiteral("失敗")});
    EXPECT_EQ(u.FailureCause, QStringLiteral("isql が異常終了しました。"));
    EXPECT_EQ(version(), QStringLiteral("9.0.0"));
    EXPECT_EQ(u.OnDisk, (TDbVersion{9, 0, 0}));
    EXPECT_EQ(tables(), QStringList{});
    fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
    // The column is looked for as well as the table: a change to an existing table must be undone
    // along with the new one.
    EXPECT_EQ((*queryRow(db, QStringLiteral("SELECT COUNT(*) AS N FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME='KILLED'")))[u"N"].toInt(), 0);
    db.detach();
    // The next run offers the step again and does it whole.
    u.setSteps(fiveSteps(0, 0));
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.Pending().size(), 5u);
}

TEST_F(DbUpdateRun, AnAttachmentToTheDatabaseRefusesTheRunBeforeAnyChange)
{
    TDbUpdater u(dm);
    u.setSteps(fiveSteps(0, 1));
    u.PrepareUpdate(DbKindCompany, QString());
    // Opened after PrepareUpdate and held across Run, so it is Run itself that must notice it.
    fb::Attachment other = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
    EXPECT_EQ(u.Run(), TDbUpdater::RunRetry);
    u.TakeNotices().Show(dm.errors(), messages);
    other.detach();
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().startsWith(QStringLiteral("現在、他のオペレータが会計データを利用中です。\r")))
        << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(messages.texts().last().contains(QStringLiteral("データベースに接続中:\rTORMEA "))) << messages.texts().last().toStdString();
    // Five empty entries: the list has its full length, but no step was begun.
    EXPECT_EQ(u.StepStatus, QStringList(5, QString()));
    EXPECT_EQ(version(), QStringLiteral("9.0.0"));
    EXPECT_EQ(tables(), QStringList{});
}

TEST_F(DbUpdateRun, TheFoldersOfRunsThatDiedAreSweptAndOthersKept)
{
    const QString base = ctx.settings().WorkFolder;
    // A process that has ended, and this one, which runs.
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(ended.waitForStarted());
    // The id is taken while the process runs, as QProcess no longer gives it after the end.
    // waitForFinished makes sure that the process is gone before a folder names it as owner.
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    // Builds a folder as a run leaves it: an owner note with the process id on the first line and
    // its start on the second, and a script, so that sweeping has to remove a folder with content.
    const auto leave = [&](const QString &name, qint64 pid, const QString &start) {
        const QString dir = base + u'/' + name;
        QDir().mkpath(dir);
        QFile note(dir + QStringLiteral("/owner"));
        EXPECT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(QByteArray::number(pid) + '\n' + start.toUtf8() + '\n');
        QFile script(dir + QStringLiteral("/tmzdataup-abcdef.sql"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        return dir;
    };
    const platform::ProcessMark me = platform::currentProcessMark();
    // The added 9 makes a start that differs from this process's own, so the note does not
    // describe a running process by either of its lines.
    const QString dead = leave(QStringLiteral("rdrendo-dataup-dead01"), endedPid, platform::processStart(me.pid).value_or(QString()) + QStringLiteral("9"));
    const QString alive = leave(QStringLiteral("rdrendo-dataup-alive1"), me.pid, me.start);
    // Has the same dead owner as the first folder but a foreign name, so only the name can be what
    // keeps it.
    const QString other = leave(QStringLiteral("other-dataup-dead02"), endedPid, platform::processStart(me.pid).value_or(QString()) + QStringLiteral("9"));
    TDbUpdater u(dm);
    u.setSteps(fiveSteps(0, 0));
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.Run(), TDbUpdater::RunOk) << messages.texts().join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(alive));
    EXPECT_TRUE(QFileInfo::exists(other));
    // Beside the swept folder, the one of the run just finished must be gone too, which leaves
    // only the folder whose owner is alive.
    EXPECT_EQ(QDir(base).entryList({QStringLiteral("rdrendo-dataup-*")}, QDir::Dirs), QStringList{QStringLiteral("rdrendo-dataup-alive1")});
}
