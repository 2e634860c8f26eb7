// Two computers sharing one shared folder, each with its own system database and data
// root: fetching a shared data set to one of them, storing it back, and what the other
// one sees meanwhile. Real databases (embedded engine) and real files throughout.

#include "CatalogueTestSupport.h"
#include "datastore/DataInfomation.h"
#include "datastore/SharedClaim.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/SharedOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <sys/resource.h>
#include <csignal>

using namespace dstest;
using namespace cattest;

namespace {

// The @ stands for the test's temporary folder and is filled in by path().
const QString kShared = QStringLiteral("@/share/Y/sv0001");

/// One computer: its settings, system database, data module and catalogue.
struct Computer {
    Computer(const QString &root, const QString &name, int operatorCode, const QString &operatorName)
    {
        sd.ConnectionMode = LOCAL;
        sd.SystemDataFolder = root + QStringLiteral("/DATA");
        sd.LogFolder = root + QStringLiteral("/log");
        sd.LocalSettingsPath = root + QStringLiteral("/ini/local.ini");
        sd.DbUser = QStringLiteral("TORMEA");
        sd.DbPassword = kPassword;
        sd.DataDefFile = QStringLiteral("tmaccdef.fdb");
        sd.DataFile = QStringLiteral("tmacc.fdb");
        sd.GroupId = 10000;
        sd.DataListCnt = 120;
        sd.ComputerName = name;
        // Group and operator in one number, as the group code is 10000: operator 1 becomes
        // 100000001 and operator 2 becomes 100000002. The information files store this full number
        // in SHARE_OPCODE.
        sd.OperatorCode = 10000 * 10000 + operatorCode;
        sd.OperatorName = operatorName;
        QDir().mkpath(sd.SystemDataFolder);
        QDir().mkpath(root + QStringLiteral("/ini"));
        if (!QFileInfo::exists(systemDatabase())) // a helper process takes over the computer's files
            fbtest::databaseCopy(fb::DatabaseKind::System, systemDatabase());
        // The settings and the system database have to be in place before this point. The
        // catalogue and the information object are built on *dm, so it comes first.
        dm = std::make_unique<TDM>(sd, reporter);
        cat = std::make_unique<TDataSentakuListCtl>(*dm);
        cat->setConnectionMode(LOCAL);
        info = std::make_unique<TDataInfomation>(*dm);
        info->setConnectionMode(LOCAL);
    }
    ~Computer()
    {
        // Both objects were built on *dm and have to go before it.
        info.reset();
        cat.reset();
        dm.reset();
    }

    QString systemDatabase() const { return sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb"); }
    // Slot numbers are padded to four digits: slot 1 is the folder DATA/0001.
    QString working(int slot) const { return sd.SystemDataFolder + QStringLiteral("/%1").arg(slot, 4, 10, QChar(u'0')); }

    /// Slot rec assigned to the shared folder, named name.
    void assign(int rec, const QString &shared, const QString &name, int gassan = 0)
    {
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        makeSlots(db, 0, sd.SystemDataFolder, 3);
        setSlot(db, rec, {{QStringLiteral("NETDRIVE"), qint64(1)}, {QStringLiteral("PASNAME"), shared},
                          {QStringLiteral("ENTTEXT"), name}, {QStringLiteral("GASSAN"), qint64(gassan)}});
        db.detach();
    }

    // Reads the slot anew each time. A fetch or store changes KYOYULOCK and the child list in the
    // catalogue, so the tests call this again before the next step instead of relying on the
    // record they already have.
    TDataSentakuRec record(int rec)
    {
        TDataSentakuRec r;
        EXPECT_EQ(cat->GetSentakuRecByPath(working(rec), r), 1);
        return r;
    }

    /// The fetch, its outcome shown on this computer's desktop as the data dialog shows it;
    /// quiet leaves out the box of an unreachable shared side, as the wizard's step does.
    int fetch(TDataSentakuRec &rec, bool quiet)
    {
        TSharedOutcome outcome;
        const int result = cat->FetchSharedDataSet(rec, quiet, outcome);
        if (quiet)
            outcome.unreachableBox.reset();
        outcome.Show(reporter, desktop);
        return result;
    }

    /// The store, its outcome shown as fetch shows it; the cause of a failure handed to why
    /// instead, when given.
    int store(TDataSentakuRec &rec, QString *why = nullptr)
    {
        TSharedOutcome outcome;
        const int result = cat->StoreSharedDataSet(rec, outcome);
        // Moves the text out and leaves an empty one behind before Show runs, so the cause goes to
        // the caller instead of the desktop.
        if (why)
            *why = std::exchange(outcome.failure, QString());
        outcome.Show(reporter, desktop);
        return result;
    }

    // 1 while this computer has the data set fetched, 0 when it does not, and -1 when the slot has
    // no row, so that a missing row cannot pass for either state.
    int kyoyuLock(int rec)
    {
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        const QList<int> v = ints(db, QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=:REC"),
                                  {{QStringLiteral("REC"), qint64(rec)}});
        db.detach();
        return v.value(0, -1);
    }

    TSystemDef sd;
    RecordingDesktop desktop;
    // Takes sd and desktop in its initialiser, so it has to be declared after both, as members are
    // built in order of declaration.
    DbErrorReporter reporter{sd, desktop};
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuListCtl> cat;
    std::unique_ptr<TDataInfomation> info;
};

// A missing key or file reads as -1. A check for a status of 0 or more therefore fails when the
// file was not written.
int iniInt(const QString &folder, const char16_t *key)
{
    return platform::ProfileFile(folder + QStringLiteral("/tmacc.ini")).readInteger(u"DATASTS", key, -1);
}

QString iniText(const QString &folder, const char16_t *key)
{
    return platform::ProfileFile(folder + QStringLiteral("/tmacc.ini")).readString(u"DATASTS", key);
}

// Gives each test two computers and one free shared data set at kShared, all below one temporary
// folder. Slots are not linked to it yet, so each test calls assign for the computers it needs.
class SharedTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Computer a has to exist before the shared data set is made, because makeSharedDataSet
        // writes the information file through a->info.
        a = std::make_unique<Computer>(path("@/pcA"), QStringLiteral("pc-a"), 1, QStringLiteral("山田太郎"));
        b = std::make_unique<Computer>(path("@/pcB"), QStringLiteral("pc-b"), 2, QStringLiteral("鈴木花子"));
        shared = path(kShared);
        makeSharedDataSet(shared, QStringLiteral("共有商事"));
    }
    void TearDown() override
    {
        // Closes the databases of both computers while the temporary folder still exists.
        a.reset();
        b.reset();
    }

    // replace changes the string it is called on, so it works on a copy and leaves constants such
    // as kShared alone.
    QString path(const QString &p) const { return QString(p).replace(u'@', tmp.path()); }

    /// A company data set in folder whose information file says it rests on the shared
    /// side (written as the accounting product leaves it).
    void makeSharedDataSet(const QString &folder, const QString &name, int status = DataStatusFree, int gassan = 0)
    {
        QDir().mkpath(folder);
        fbtest::databaseCopy(fb::DatabaseKind::Company, folder + QStringLiteral("/tmacc.fdb"));
        seedCompany(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        TDataInfomationRec rec;
        rec.Status = status;
        rec.DataListName = name;
        rec.Shougou = name;
        rec.Gassan = gassan;
        rec.VerMajor = 10;
        a->info->WriteIniFile(folder, {}, rec);
    }

    static QByteArray bytes(const QString &file) { return readBytes(file); }
    // Changes the company name inside the database, which gives the file new bytes and a text to
    // recognise it by. It detaches before returning, so that the file can be compared or copied as
    // a whole.
    static void touchDatabase(const QString &folder, const QString &name)
    {
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        execSql(db, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S WHERE REC=1"), {{QStringLiteral("S"), name}});
        db.detach();
    }
    // Returns an empty text when the record is missing, so a damaged or wrong copy fails the
    // comparison instead of ending the test program.
    static QString shougou(const QString &folder)
    {
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        const auto row = queryRow(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"));
        db.detach();
        return row ? (*row)[u"SHOUGOU"].toString() : QString();
    }

    QTemporaryDir tmp;
    std::unique_ptr<Computer> a, b;
    QString shared;
};

} // namespace

TEST_F(SharedTransfer, FetchAndStoreCarryTheDatabaseBothWaysWithTheMarksOnBothSides)
{
    a->assign(1, shared, QStringLiteral("共有商事"));
    TDataSentakuRec rec = a->record(1);
    ASSERT_EQ(a->fetch(rec, true), 1) << a->desktop.texts().join(u'|').toStdString();
    const QString local = a->working(1);
    // Compares the whole files, so the fetch has to be an exact copy and not merely a database
    // with the same rows.
    EXPECT_EQ(bytes(local + QStringLiteral("/tmacc.fdb")), bytes(shared + QStringLiteral("/tmacc.fdb")));
    EXPECT_EQ(a->kyoyuLock(1), 1);
    // Both information files must name the holder, so that either side alone tells who has the
    // data. STATUS stays free, because being fetched is recorded only in the SHARE_ keys.
    for (const QString &side : {local, shared}) {
        EXPECT_EQ(iniInt(side, u"SHARE_STATUS"), ShareStatusFetched) << side.toStdString();
        EXPECT_EQ(iniInt(side, u"SHARE_OPCODE"), a->sd.OperatorCode);
        EXPECT_EQ(iniText(side, u"SHARE_OPERATOR"), QStringLiteral("山田太郎"));
        EXPECT_EQ(iniInt(side, u"STATUS"), DataStatusFree);
    }
    EXPECT_TRUE(a->desktop.shown.empty()) << a->desktop.texts().join(u'|').toStdString();

    // The work of this computer goes back to the shared side.
    touchDatabase(local, QStringLiteral("株式会社トルメア"));
    rec = a->record(1);
    ASSERT_EQ(a->store(rec), 1);
    EXPECT_EQ(bytes(shared + QStringLiteral("/tmacc.fdb")), bytes(local + QStringLiteral("/tmacc.fdb")));
    EXPECT_EQ(shougou(shared), QStringLiteral("株式会社トルメア"));
    EXPECT_EQ(a->kyoyuLock(1), 0);
    for (const QString &side : {local, shared}) {
        EXPECT_EQ(iniInt(side, u"SHARE_STATUS"), ShareStatusShared) << side.toStdString();
        // Giving the data back clears the holder to -1 on both sides. The local copy stays, but it
        // no longer counts as fetched.
        EXPECT_EQ(iniInt(side, u"SHARE_OPCODE"), -1);
        EXPECT_EQ(iniInt(side, u"STATUS"), DataStatusFree);
    }
    // No temporary file of the copies is left on either side.
    for (const QString &side : {local, shared})
        EXPECT_EQ(QDir(side).entryList(QDir::Files | QDir::Hidden).size(), 2) << side.toStdString();

    // The other computer now gets what this one stored.
    b->assign(2, shared, QStringLiteral("共有商事"));
    TDataSentakuRec other = b->record(2);
    ASSERT_EQ(b->fetch(other, true), 1);
    EXPECT_EQ(shougou(b->working(2)), QStringLiteral("株式会社トルメア"));
}

TEST_F(SharedTransfer, AFetchWhileTheOtherComputerHoldsTheDataIsRefusedAndRefreshesTheLocalCopy)
{
    a->assign(1, shared, QStringLiteral("共有商事"));
    b->assign(1, shared, QStringLiteral("共有商事"));
    TDataSentakuRec recA = a->record(1);
    ASSERT_EQ(a->fetch(recA, true), 1);
    touchDatabase(shared, QStringLiteral("最新の共有商事")); // what B must see as its refreshed copy

    TDataSentakuRec recB = b->record(1);
    // The refusal still copies the shared database to B, so that B can look at the current state.
    // It does not make B a holder: KYOYULOCK stays 0 and the shared side keeps A's code.
    EXPECT_EQ(b->fetch(recB, true), -1);
    EXPECT_EQ(bytes(b->working(1) + QStringLiteral("/tmacc.fdb")), bytes(shared + QStringLiteral("/tmacc.fdb")));
    EXPECT_EQ(b->kyoyuLock(1), 0);
    EXPECT_EQ(iniInt(shared, u"SHARE_OPCODE"), a->sd.OperatorCode); // still A's
    ASSERT_EQ(b->desktop.shown.size(), 1u);
    const platform::Message &box = b->desktop.shown.front();
    EXPECT_EQ(box.caption, QStringLiteral("選択データの状態"));
    EXPECT_EQ(box.text, QStringLiteral("共有データは現在使用されています。"));
    // The box shows operator 1, not the stored 100000001: the group part is taken off for display.
    EXPECT_EQ(box.lines, (QStringList{QStringLiteral("【データフォルダ】"), QStringLiteral("　") + shared, QString(),
                                      QStringLiteral("【オペレータ】"), QStringLiteral("　1"), QString(),
                                      QStringLiteral("【オペレータ名】"), QStringLiteral("　山田太郎"), QString(),
                                      QStringLiteral("【コンピュータ名】"), QStringLiteral("　pc-a")}));
    // B cannot store what it does not hold, and A's claim stays.
    recB = b->record(1);
    // Pretends in memory that B has the data set, so the store gets past the local flag and has to
    // be stopped by the claim on the shared side. The cause names pc-a, the real holder.
    recB.Data.KyoyuLock = 1;
    QString why;
    EXPECT_EQ(b->store(recB, &why), 0);
    EXPECT_TRUE(why.contains(QStringLiteral("pc-a"))) << why.toStdString();
    EXPECT_EQ(shougou(shared), QStringLiteral("最新の共有商事"));
    // A's store must still go through, which shows that B's refused store did not disturb the
    // claim.
    recA = a->record(1);
    EXPECT_EQ(a->store(recA), 1);
}

TEST_F(SharedTransfer, ACombinedDataSetWithABrokenChildIsRefusedAsAWholeAndNothingIsCopied)
{
    const QString parent = path(QStringLiteral("@/share/Y/sv0002"));
    makeSharedDataSet(parent, QStringLiteral("合算商事"), DataStatusFree, GassanCombined);
    makeSharedDataSet(parent + QStringLiteral("/0001"), QStringLiteral("本店"), DataStatusFree, GassanChild);
    // Only the second child is broken. The parent and the first child are free, so a fetch that
    // checked them one by one while copying would already have copied something.
    makeSharedDataSet(parent + QStringLiteral("/0002"), QStringLiteral("支店"), DataStatusBroken, GassanChild);
    a->assign(2, parent, QStringLiteral("合算商事"), GassanCombined);
    TDataSentakuRec rec = a->record(2);
    EXPECT_EQ(a->fetch(rec, true), -1);
    // All members are checked before anything is copied or marked: there is no local file, no
    // child folder, no lock in the catalogue and no fetched mark on the shared parent.
    EXPECT_FALSE(QFileInfo::exists(a->working(2) + QStringLiteral("/tmacc.fdb")));
    EXPECT_FALSE(QFileInfo::exists(a->working(2) + QStringLiteral("/0001")));
    EXPECT_EQ(a->kyoyuLock(2), 0);
    EXPECT_EQ(iniInt(parent, u"SHARE_STATUS"), ShareStatusShared);
    ASSERT_EQ(a->desktop.shown.size(), 1u);
    EXPECT_TRUE(a->desktop.shown.front().text.startsWith(QStringLiteral("共有サーバー上のデータが破損しているため")));
    // The children were read from the shared side into the catalogue.
    EXPECT_EQ(a->record(2).Children.size(), 2);
}

TEST_F(SharedTransfer, FetchingACombinedDataSetReplacesStaleLocalChildrenAndStoringCarriesTheChildrenBack)
{
    const QString parent = path(QStringLiteral("@/share/Y/sv0002"));
    makeSharedDataSet(parent, QStringLiteral("合算商事"), DataStatusFree, GassanCombined);
    makeSharedDataSet(parent + QStringLiteral("/0001"), QStringLiteral("本店"), DataStatusFree, GassanChild);
    makeSharedDataSet(parent + QStringLiteral("/0002"), QStringLiteral("支店"), DataStatusFree, GassanChild);
    a->assign(2, parent, QStringLiteral("合算商事"), GassanCombined);
    const QString local = a->working(2);
    // A child left from earlier that the shared set does not have. The fetch must remove its
    // folder, or the combined set would contain a company that is not part of it.
    QDir().mkpath(local + QStringLiteral("/0009"));
    QFile stale(local + QStringLiteral("/0009/tmacc.fdb"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    TDataSentakuRec rec = a->record(2);
    ASSERT_EQ(a->fetch(rec, true), 1) << a->desktop.texts().join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/0009")));
    for (const char *child : {"/0001", "/0002"}) {
        EXPECT_EQ(bytes(local + QLatin1String(child) + QStringLiteral("/tmacc.fdb")),
                  bytes(parent + QLatin1String(child) + QStringLiteral("/tmacc.fdb")))
            << child;
        // Each child carries its own mark on the shared side, and each has its own KyoyuLock in
        // the catalogue below, so that a child opened by itself also shows as fetched.
        EXPECT_EQ(iniInt(parent + QLatin1String(child), u"SHARE_STATUS"), ShareStatusFetched);
    }
    rec = a->record(2);
    ASSERT_EQ(rec.Children.size(), 2);
    for (const TDataListRec &child : rec.Children)
        EXPECT_EQ(child.KyoyuLock, 1);

    // The change is in a child and not in the parent, so the store has to copy the child folders
    // as well for it to arrive.
    touchDatabase(local + QStringLiteral("/0002"), QStringLiteral("支店その後"));
    ASSERT_EQ(a->store(rec), 1);
    EXPECT_EQ(shougou(parent + QStringLiteral("/0002")), QStringLiteral("支店その後"));
    EXPECT_EQ(iniInt(parent + QStringLiteral("/0001"), u"SHARE_STATUS"), ShareStatusShared);
    for (const TDataListRec &child : a->record(2).Children)
        EXPECT_EQ(child.KyoyuLock, 0);
}

TEST_F(SharedTransfer, AStoreThatCannotWriteTheSharedSideKeepsTheDataFetchedAndTheSharedCopyUntouched)
{
    a->assign(1, shared, QStringLiteral("共有商事"));
    TDataSentakuRec rec = a->record(1);
    ASSERT_EQ(a->fetch(rec, true), 1);
    const QString local = a->working(1);
    touchDatabase(local, QStringLiteral("書きかけの仕事"));
    // Taken before the limit is set, as the failed store must leave the shared file with exactly
    // these bytes.
    const QByteArray before = bytes(shared + QStringLiteral("/tmacc.fdb"));
    rec = a->record(1);

    // The shared side fills up: no file larger than the information files fits any more
    // (a limit of this process; the system database is not written while it holds).
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the size limit. With it ignored
    // the write just fails with an error, which is how a full disk looks to the copying code.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers the soft limit to 65536 bytes: the small information files still fit, the database
    // does not. The hard limit is untouched, so the process may raise the soft one again
    // afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = a->store(rec);
    // Restored before the first check, so that a failing assertion cannot leave the limit in force
    // for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(bytes(shared + QStringLiteral("/tmacc.fdb")), before);
    EXPECT_EQ(a->kyoyuLock(1), 1);
    // The marks have to stay as after the fetch. If they said shared, another computer could fetch
    // the old state while this one still has unsaved work.
    for (const QString &side : {local, shared}) {
        EXPECT_EQ(iniInt(side, u"SHARE_STATUS"), ShareStatusFetched) << side.toStdString();
        EXPECT_EQ(iniInt(side, u"STATUS"), DataStatusFree);
        EXPECT_EQ(QDir(side).entryList({QStringLiteral("*~rdrendo.*")}, QDir::Files | QDir::Hidden).size(), 0)
            << "temporary files left";
    }
    // This computer still holds it.
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/.tmacc-holder")));
    EXPECT_EQ(shougou(local), QStringLiteral("書きかけの仕事"));
    // The copy's reason was shown (quiet only spares the transfer's own boxes).
    ASSERT_FALSE(a->desktop.shown.empty());
}

TEST_F(SharedTransfer, AStoreWhoseCatalogueWriteFailsKeepsTheDataFetchedAndTellsTheDatabaseFailureFirst)
{
    a->assign(1, shared, QStringLiteral("共有商事"));
    TDataSentakuRec rec = a->record(1);
    ASSERT_EQ(a->fetch(rec, true), 1);
    rec = a->record(1);
    {
        // The catalogue refuses to say "no longer fetched".
        fb::Attachment db = fb::Attachment::open(a->systemDatabase(), fbtest::embeddedParams());
        fb::Transaction tr(db);
        tr.start();
        // Committed on its own, so that it exists when the trigger naming it is created.
        tr.executeImmediate(QStringLiteral("CREATE EXCEPTION E_TEST_REFUSED 'refused'"));
        tr.commit();
        tr.start();
        // Fires only when KYOYULOCK goes from 1 to 0, the step in which a store records that the
        // data was given back. All other updates of DATALIST pass, so the store gets as far as
        // that step.
        tr.executeImmediate(QStringLiteral("CREATE TRIGGER T_TEST_REFUSED FOR DATALIST BEFORE UPDATE AS BEGIN "
                                           "IF (OLD.KYOYULOCK = 1 AND NEW.KYOYULOCK = 0) THEN EXCEPTION E_TEST_REFUSED; END"));
        tr.commit();
        db.detach();
    }

    // The catalogue still says fetched, so the marks on both sides have to agree with it and the
    // claim must remain. Otherwise this computer would think it holds data that the shared side
    // offers to others.
    EXPECT_EQ(a->store(rec), 0);
    EXPECT_EQ(a->kyoyuLock(1), 1);
    for (const QString &side : {a->working(1), shared})
        EXPECT_EQ(iniInt(side, u"SHARE_STATUS"), ShareStatusFetched) << side.toStdString();
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/.tmacc-holder")));
    // The database failure as it happened, then why the store stopped.
    ASSERT_GE(a->desktop.shown.size(), 2u) << a->desktop.texts().join(u'|').toStdString();
    // The order matters to the reader of the boxes: the database error comes first and the reason
    // the store stopped comes last.
    EXPECT_NE(a->desktop.shown.front().text, QStringLiteral("データリストに保管の記録を書き込めませんでした。"));
    EXPECT_EQ(a->desktop.shown.back().text, QStringLiteral("データリストに保管の記録を書き込めませんでした。"));
}

TEST_F(SharedTransfer, ASharedSideThatIsGoneFailsTheFetchAndIsSaidOnlyWhenNotQuiet)
{
    // This folder is never created. Both fetches return 0, and only the second, which is not
    // quiet, shows a box with the path.
    a->assign(1, path(QStringLiteral("@/share/Y/sv0077")), QStringLiteral("消えた商事"));
    TDataSentakuRec rec = a->record(1);
    EXPECT_EQ(a->fetch(rec, true), 0);
    EXPECT_TRUE(a->desktop.shown.empty());
    EXPECT_EQ(a->fetch(rec, false), 0);
    ASSERT_EQ(a->desktop.shown.size(), 1u);
    EXPECT_EQ(a->desktop.shown.front().lines.value(0), QStringLiteral("【共有データパス】"));
    EXPECT_EQ(a->kyoyuLock(1), 0);
}

// ---------------------------------------------------------------------------------
// A store killed at random moments

// The helper run: computer A of the folder in RDR_SHARED_STORE_HELPER fetches slot 1 when
// it is not fetched there (RDR_SHARED_HELPER_FETCH), or stores it back and says
// "storing" just before.
bool isSharedStoreHelperRun()
{
    // The kill test starts its own test program again with this variable set. The program has to
    // ask this before it runs any tests, and call runSharedStoreHelper instead.
    return qEnvironmentVariableIsSet("RDR_SHARED_STORE_HELPER");
}

// Its result is the exit code the kill test checks: 0 for success, 1 for a failed fetch or store,
// 3 when slot 1 is not in the catalogue. The Computer built here finds the system database of pcA
// and keeps it, so the helper continues with the state the previous one left.
int runSharedStoreHelper()
{
    const QString root = qEnvironmentVariable("RDR_SHARED_STORE_HELPER");
    Computer pc(root + QStringLiteral("/pcA"), QStringLiteral("pc-a"), 1, QStringLiteral("山田太郎"));
    TDataSentakuRec rec;
    if (pc.cat->GetSentakuRecByPath(pc.working(1), rec) != 1)
        return 3;
    // A killed store may leave the data set fetched, and then there is nothing to do. A store that
    // completed has given it back, and the fetch is really carried out. Either way slot 1 is
    // fetched when the result is 0.
    if (qEnvironmentVariableIsSet("RDR_SHARED_HELPER_FETCH"))
        return rec.Data.KyoyuLock == 1 || pc.fetch(rec, true) == 1 ? 0 : 1;
    std::fputs("storing\n", stdout);
    // Output to a pipe is buffered, so without the flush the waiting test would not see the line
    // until the helper ended, and the kill would come too late.
    std::fflush(stdout);
    return pc.store(rec) == 1 ? 0 : 1;
}

TEST_F(SharedTransfer, AStoreKilledAtAnyMomentLeavesTheSharedSideWithTheOldOrTheNewDatabaseWhole)
{
    // A data set of about 16 MB, so that a kill lands inside the copy as often as not.
    {
        fb::Attachment db = fb::Attachment::open(shared + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        execSql(db, QStringLiteral("CREATE TABLE PADDING (TEXT VARCHAR(8000))"));
        execSql(db, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                                   "WHILE (I < 2000) DO BEGIN INSERT INTO PADDING VALUES (LPAD('', 8000, 'x')); "
                                   "I = I + 1; END END"));
        db.detach();
    }
    a->assign(1, shared, QStringLiteral("共有商事"));
    TDataSentakuRec rec = a->record(1);
    ASSERT_EQ(a->fetch(rec, true), 1);
    const QString local = a->working(1);
    a->dm.reset(); // the helpers are computer A from now on
    a->cat.reset();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RDR_SHARED_STORE_HELPER"), tmp.path());
    // Starts this program as computer A. Each helper gets its own copy of the environment, so the
    // fetch switch does not carry over to the later store runs. It returns when a store helper has
    // printed its line or the process has ended. A fetch helper prints nothing of its own, so for
    // it this normally means the end.
    const auto runHelper = [&](QProcess &helper, bool fetch = false) {
        QProcessEnvironment own = env;
        if (fetch)
            own.insert(QStringLiteral("RDR_SHARED_HELPER_FETCH"), QStringLiteral("1"));
        fbtest::ownEngineLocks(own, tmp.path());
        helper.setProcessEnvironment(own);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QCoreApplication::applicationFilePath(), {});
        EXPECT_TRUE(helper.waitForStarted(30000));
        while (helper.state() == QProcess::Running && !helper.canReadLine())
            helper.waitForReadyRead(30000);
    };
    // One whole store first tells how long a store takes.
    QElapsedTimer clock;
    QProcess first;
    runHelper(first);
    // Started only after the helper has said "storing", so the start of the process is not
    // counted. The 20 ms minimum below keeps the range for the random delay above zero.
    clock.start();
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_EQ(first.exitCode(), 0);
    const qint64 storeMs = std::max<qint64>(clock.elapsed(), 20);

    int killedInside = 0;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        // A store that went through let the data set go: it is fetched again first.
        QProcess fetcher;
        runHelper(fetcher, true);
        // The result is ignored because waitForFinished returns false for a process that has
        // already ended, which is usual here after runHelper. The state and exit code checked next
        // say what counts.
        fetcher.waitForFinished(120000);
        ASSERT_EQ(fetcher.state(), QProcess::NotRunning);
        ASSERT_EQ(fetcher.exitCode(), 0) << "attempt " << attempt << ": not fetched again";
        // Read after the fetch and before the change, so old is what the shared side must still
        // have if the kill comes early. The new company name makes fresh differ from it, and the
        // assertion makes sure that the two can be told apart.
        const QByteArray old = bytes(shared + QStringLiteral("/tmacc.fdb"));
        touchDatabase(local, QStringLiteral("第%1版").arg(attempt));
        const QByteArray fresh = bytes(local + QStringLiteral("/tmacc.fdb"));
        ASSERT_NE(old, fresh);
        QProcess helper;
        runHelper(helper);
        // Waits between 0 and storeMs - 1 milliseconds after the store began, so that the ten
        // kills fall at different stages of it.
        QThread::msleep(QRandomGenerator::global()->bounded(int(storeMs)));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(60000));
        const QByteArray now = bytes(shared + QStringLiteral("/tmacc.fdb"));
        // Any third content would be a partly written database. The whole file is compared, so
        // even one wrong block is noticed.
        EXPECT_TRUE(now == old || now == fresh) << "attempt " << attempt << ": a mixed database on the shared side";
        // Counts the kills that ended the helper while the old database was still in place. A
        // helper that finished before the kill, or was killed after the new file was in, is not
        // counted.
        killedInside += helper.exitStatus() == QProcess::CrashExit && now == old ? 1 : 0;
        // It opens and reads as the one it is.
        if (now == fresh) {
            EXPECT_EQ(shougou(shared), QStringLiteral("第%1版").arg(attempt));
        }
        EXPECT_TRUE(b->dm->Dat.ValidateAccDat(TCompanyDatabase::ProtocolLocal, {}, shared + QStringLiteral("/tmacc.fdb")));
    }
    // Recorded in the report but not asserted, since the moments are random and no particular
    // number can be demanded.
    RecordProperty("killedBeforeTheNewDatabaseWasIn", killedInside);

    // A store after the kills completes and tidies the temporary files of the killed ones.
    QProcess again;
    // The last kill may have come before or after the data was given back, so it is fetched first
    // where needed. The store that follows must then succeed.
    runHelper(again, true);
    again.waitForFinished(120000);
    QProcess last;
    runHelper(last);
    ASSERT_TRUE(last.waitForFinished(120000));
    EXPECT_EQ(last.exitCode(), 0);
    EXPECT_EQ(bytes(shared + QStringLiteral("/tmacc.fdb")), bytes(local + QStringLiteral("/tmacc.fdb")));
    EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden).size(), 2) << "temporary files or the claim left";
}

// A holder whose claim an operator released, and another computer took since, must not
// write its claim back over the other's (both would then think they hold the data set).
TEST(SharedClaimRewrite, AClaimTakenByAnotherSinceIsNeverOverwrittenByTheFormerHolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const datastore::SharedClaim claim(tmp.path(), QStringLiteral("TMACC.FDB"));
    QString reason;
    datastore::SharedHolder a =
        datastore::SharedClaim::thisProcess(QStringLiteral("pc-a"), tmp.filePath(QStringLiteral("a")), 10, QStringLiteral("A"),
                                            datastore::ClaimPhase::Fetching);
    ASSERT_EQ(claim.take(a, reason), datastore::SharedClaim::Take::Taken) << reason.toStdString();
    // The holder moves through the phases by rewriting its claim. The record a is kept and only
    // its phase changes, so the claim is still recognised as its own.
    a.phase = datastore::ClaimPhase::Held;
    EXPECT_TRUE(claim.rewrite(a, reason)) << "its own claim: " << reason.toStdString();

    ASSERT_TRUE(claim.remove(reason)); // the operator's release
    datastore::SharedHolder b =
        datastore::SharedClaim::thisProcess(QStringLiteral("pc-b"), tmp.filePath(QStringLiteral("b")), 20, QStringLiteral("B"),
                                            datastore::ClaimPhase::Fetching);
    ASSERT_EQ(claim.take(b, reason), datastore::SharedClaim::Take::Taken);

    a.phase = datastore::ClaimPhase::Storing;
    // The folder has a claim again, but it is B's. The rewrite has to look at who holds it now and
    // not only whether a claim exists, and the reason names the computer that took it.
    EXPECT_FALSE(claim.rewrite(a, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("pc-b"))) << reason.toStdString();
    datastore::SharedHolder now;
    ASSERT_EQ(claim.read(now), datastore::SharedClaim::State::Held);
    EXPECT_EQ(now.computer, QStringLiteral("pc-b"));
    // The token must be B's as well, which shows that the refused rewrite left the claim as B had
    // written it.
    EXPECT_EQ(now.token, b.token);

    // A claim that went away is not made anew by a rewrite.
    ASSERT_TRUE(claim.remove(reason));
    // B was the rightful holder until the release, yet even B may not bring the claim back this
    // way. Only take creates one, so a release by an operator stays in effect.
    EXPECT_FALSE(claim.rewrite(b, reason));
    EXPECT_EQ(claim.read(now), datastore::SharedClaim::State::None);
}
