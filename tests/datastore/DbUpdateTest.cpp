// The database update on real databases (embedded engine) with the real isql: what is
// pending for a version, how a step's output is judged, a failing step in the middle of
// a run, and a missing SQL file.

#include "DatastoreTestSupport.h"
#include "datastore/DbUpdate.h"

#include <QDir>
#include <QFileInfo>

using namespace dstest;

namespace {

// Runs TDbUpdater against its built-in step lists and against small lists made here. The first two
// tests check pure decisions: which steps a version leaves pending, and when a step's output
// counts as a failure. The DbUpdateRun tests then update a real company database set to version
// 9.0.0: setSteps replaces the list, PrepareUpdate works out what is pending, and Run executes it.
// Results are read back from the database through tables() and version(), so they do not rest on
// what the updater reports about itself. The list has to be set before PrepareUpdate, and
// PrepareUpdate called before Run.
struct NeededCase {
    const char *version;
    bool needed;
    int pending;
};

TEST(DbUpdatePending, TheVersionDecidesWhatIsPending)
{
    TDM dm;
    // A version equal to or above the newest, 10.0.0, leaves nothing pending. "10.0" has two parts
    // and is read as version zero, so all 50 steps are pending, while "9.x.5" still gives the same
    // single step as "9.0.5". "0.4.0" leaves 36 of the 50.
    const NeededCase cases[] = {
        {"9.0.5", true, 1}, {"10.0.0", false, 0}, {"10.0.1", false, 0}, {"10.0", true, 50}, {"9.x.5", true, 1}, {"0.4.0", true, 36},
    };
    for (const NeededCase &c : cases) {
        TDbUpdater u(dm);
        u.PrepareUpdate(DbKindCompany, QString::fromLatin1(c.version));
        EXPECT_EQ(u.UpdateNeeded, c.needed) << c.version;
        EXPECT_EQ(int(u.Pending().size()), c.pending) << c.version;
        EXPECT_EQ(u.Newest, (TDbVersion{10, 0, 0}));
    }
    TDbUpdater all(dm);
    all.PrepareUpdate(DbKindCompany, QStringLiteral("10.0"));
    EXPECT_EQ(all.Current, TDbVersion{});
    // 50 steps are pending and four of them add no weight, which leaves 46.
    EXPECT_EQ(all.BackupWeightSum, 46); // all but 0.2.0, 0.3.0, 0.3.2 and 0.4.0
    TDbUpdater system(dm);
    system.PrepareUpdate(DbKindSystem, QStringLiteral("0.0.0"));
    // The system database has a step list of its own, so the counts for the company database do
    // not apply to it.
    EXPECT_EQ(system.Pending().size(), 15u);
}

TEST(DbUpdatePending, OnlyMoreThanTwoLinesOfOutputCanTellAFailure)
{
    // Two lines that contain "Error" still pass, and CR LF ends do not raise the line count. From
    // three lines on, "Error" or a "Statement failed" line is a failure. The match is
    // case-sensitive, so "three error" passes.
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

class DbUpdateRun : public LocalInstallation {
protected:
    void SetUp() override
    {
        // The base SetUp resets SystemDef() as a whole, so the folders below have to be set after
        // it.
        LocalInstallation::SetUp();
        TSystemDef &sd = SystemDef();
        sd.WorkFolder = tmp.filePath(QStringLiteral("work"));
        sd.TempFolder = tmp.filePath(QStringLiteral("temp"));
        sd.SqlFolder = tmp.filePath(QStringLiteral("sql"));
        QDir().mkpath(sd.WorkFolder);
        // The base fixture only names the log folder; it is created here.
        QDir().mkpath(sd.LogFolder);
        folder = makeDataSet(QStringLiteral("0001"));
        sd.DataPath = folder;
        sd.DataFile = QStringLiteral("tmacc.fdb");
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        // Puts the data set just below the made-up steps, so 9.1.0 to 9.5.0 are all pending.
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
            s.BackupWeight = backupWeight;
            s.Title = QStringLiteral("step %1").arg(i);
            // The count starts at 1, so failing = 0 matches no step and gives a list that succeeds
            // throughout.
            s.Statements << (i == failing ? QStringLiteral("ALTER TABLE NO_SUCH_TABLE ADD X INTEGER;")
                                          : QStringLiteral("CREATE TABLE STEP%1 (X INTEGER);").arg(i))
                         << QStringLiteral("COMMIT;");
            steps.push_back(s);
        }
        return steps;
    }

    QStringList tables()
    {
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        fb::Transaction t(db);
        t.start();
        // RDB$RELATION_NAME is a blank-padded CHAR column, hence the TRIM before names are
        // compared. The prefix keeps the tables of the company schema out of the result.
        fb::Statement st(t, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'STEP' ORDER BY 1"));
        QStringList names;
        fb::ResultSet rs = st.open();
        while (rs.next())
            names << rs.row()[u"N"].toString();
        return names;
    }
    // Gives the stored version as text such as "9.2.0", or an empty string when the version row is
    // missing.
    QString version()
    {
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        const auto row = queryRow(db, QStringLiteral("SELECT MAJOR||'.'||MINOR1||'.'||MINOR2 AS V FROM ACCVERSION WHERE REC=1"));
        return row ? (*row)[u"V"].toString() : QString();
    }

    QString folder;
    TDM dm;
};

} // namespace

TEST_F(DbUpdateRun, AllStepsRunInOrderAndTheVersionFollows)
{
    TDbUpdater u(dm);
    u.setSteps(fiveSteps(0, 1));
    // With an empty version text the current version comes from the database itself, as the 9.0.0
    // expected next shows.
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.Current, (TDbVersion{9, 0, 0}));
    ASSERT_EQ(u.Pending().size(), 5u);
    QStringList reported;
    u.onStepFinished = [&](int, const QString &status) { reported << status; };
    EXPECT_EQ(u.Run(), TDbUpdater::RunOk) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(reported, QStringList(5, QStringLiteral("完了")));
    EXPECT_EQ(tables(), (QStringList{"STEP1", "STEP2", "STEP3", "STEP4", "STEP5"}));
    EXPECT_EQ(version(), QStringLiteral("9.5.0"));
    // Neither the backup nor the script may remain after a successful run; the output file does
    // stay and is examined below.
    EXPECT_FALSE(QFileInfo::exists(u.BackupPath()));
    EXPECT_FALSE(QFileInfo::exists(u.ScriptPath()));
    // The script carries no password, and what isql wrote is its owner's only.
    EXPECT_FALSE(readBytes(u.OutputPath()).contains(kPassword.toUtf8()));
    // Masks out all but the read bits of group and others, which must both be clear.
    EXPECT_EQ(QFileInfo(u.OutputPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(DbUpdateRun, TheThirdOfFiveFailingRestoresTheStateBeforeTheFirst)
{
    TDbUpdater u(dm);
    // Weight 1 makes the run take a backup first, and that backup is what brings back the state
    // before step one.
    u.setSteps(fiveSteps(3, 1));
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.Run(), TDbUpdater::RunRetry);
    // The statuses tell what happened during the run: steps one and two stay marked as done
    // although the restore has undone them, and the steps after the failure stay blank.
    EXPECT_EQ(u.StepStatus, (QStringList{"完了", "完了", "失敗", "", ""}));
    // STEP1 and STEP2 were committed by their own scripts, so their absence proves a restore of
    // the file and not a mere rollback.
    EXPECT_EQ(tables(), QStringList{});
    EXPECT_EQ(version(), QStringLiteral("9.0.0"));
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("Ver 9.3.0のデータベース更新に失敗しました。")));
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("会計データの更新に失敗しました。")));
    EXPECT_TRUE(QFileInfo::exists(SystemDef().LogFolder + QStringLiteral("/ErrDataup.txt")));
    EXPECT_FALSE(QFileInfo::exists(u.BackupPath()));
}

TEST_F(DbUpdateRun, StepsThatWantNoBackupRunWithoutOneAndNothingIsRestored)
{
    TDbUpdater u(dm);
    u.setSteps(fiveSteps(3, 0));
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.BackupWeightSum, 0);
    EXPECT_EQ(u.Run(), TDbUpdater::RunRetry);
    // Steps one and two stay: there was nothing to restore from. The third is not
    // recorded as done, so the next run tries it again.
    EXPECT_EQ(tables(), (QStringList{"STEP1", "STEP2"}));
    // A step's script commits its version record ahead of its own SQL, so this also checks that
    // the failed step does not leave 9.3.0 behind.
    EXPECT_EQ(version(), QStringLiteral("9.2.0"));
    u.PrepareUpdate(DbKindCompany, QString());
    // The second PrepareUpdate reads 9.2.0 from the database, which leaves 9.3.0, 9.4.0 and 9.5.0.
    EXPECT_EQ(u.Pending().size(), 3u);
}

TEST_F(DbUpdateRun, AMissingSqlFileEndsTheStepWithFileShortage)
{
    std::vector<TDbUpdateListRec> steps = fiveSteps(0, 1);
    steps.resize(1);
    steps[0].Files << QStringLiteral("tmzup01.sql");
    // Without statements the file is the step's sole source of SQL.
    steps[0].Statements.clear();
    TDbUpdater u(dm);
    u.setSteps(steps);
    u.PrepareUpdate(DbKindCompany, QString());
    EXPECT_EQ(u.Run(), TDbUpdater::RunRetry);
    EXPECT_EQ(u.StepStatus, QStringList{QStringLiteral("ﾌｧｲﾙ不足")});
    // The file is looked for in a subfolder named after the version's digits: 9.1.0 gives 910.
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("更新ファイル(") + SystemDef().SqlFolder + QStringLiteral("/910/tmzup01.sql)")))
        << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(version(), QStringLiteral("9.0.0"));

    // With the file in place the step runs it, the version record first.
    QDir().mkpath(SystemDef().SqlFolder + QStringLiteral("/910"));
    QFile sql(SystemDef().SqlFolder + QStringLiteral("/910/tmzup01.sql"));
    ASSERT_TRUE(sql.open(QIODevice::WriteOnly));
    // The blank line is there on purpose: the script expected below no longer has it.
    sql.write("CREATE TABLE STEP9 (X INTEGER);\n\nCOMMIT;\n");
    sql.close();
    u.PrepareUpdate(DbKindCompany, QString());
    const QString script = u.BuildScript(*u.Pending().front(), nullptr);
    const QStringList lines = script.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(2), QStringLiteral("CONNECT '") + folder + QStringLiteral("/tmacc.fdb';"));
    EXPECT_EQ(lines.value(3), QStringLiteral("SET NAMES SJIS_0208;"));
    // Only the start is compared, because the MEMO text that follows is not fixed by this test.
    EXPECT_TRUE(lines.value(4).startsWith(QStringLiteral("UPDATE ACCVERSION SET MAJOR=9,MINOR1=1,MINOR2=0,MEMO='")));
    EXPECT_EQ(lines.value(5), QStringLiteral("WHERE REC=1;"));
    EXPECT_EQ(lines.mid(6, 4), (QStringList{"COMMIT;", "CREATE TABLE STEP9 (X INTEGER);", "COMMIT;", "EXIT;"}));
    EXPECT_FALSE(script.contains(kPassword));
    EXPECT_EQ(u.Run(), TDbUpdater::RunOk) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(tables(), QStringList{QStringLiteral("STEP9")});
}
