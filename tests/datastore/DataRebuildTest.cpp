// The rebuild of a company database by backup and restore, on real data sets (embedded
// engine): the data reads the same afterwards, a failure leaves the database as it was,
// another program's work committed meanwhile is kept, leftovers of a killed run go at
// the next rebuild, and a rebuild killed at random moments never leaves a database that
// does not open.
//
// Runs with tests/support/IoFaultShim preloaded (inert unless a test sets RDR_IOFAULT),
// and runs this program as the helper that the kill test kills.

#include "DatastoreTestSupport.h"
#include "cli/SampleRegister.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataRebuild.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

using namespace dstest;

namespace {

const char *const kHelperRoot = "RDR_TEST_REBUILD_ROOT";
constexpr qint64 kAssets = 12000; // a database of a few MB

/// The settings of a rebuild test below root: system data in root/sys, TempFolder
/// root/temp, logs root/log.
void useInstallation(TSystemDef &sd, const QString &root)
{
    sd = TSystemDef{};
    sd.ConnectionMode = LOCAL;
    sd.SystemDataFolder = root + QStringLiteral("/sys");
    sd.LogFolder = root + QStringLiteral("/log");
    sd.TempFolder = root + QStringLiteral("/temp");
    sd.DbUser = QStringLiteral("TORMEA");
    sd.DbPassword = kPassword;
    sd.DataDefFile = QStringLiteral("tmaccdef.fdb");
    sd.DataFile = QStringLiteral("tmacc.fdb");
    sd.ComputerName = QStringLiteral("pc-test");
    sd.OperatorCode = 10001;
    sd.OperatorName = QStringLiteral("山田太郎");
    sd.GroupId = 10000;
    sd.JobLevel = 9;
}

/// What the data set holds, to compare before and after: the row count, sums and a
/// few whole rows of the register.
QStringList fingerprint(const QString &database)
{
    fb::Attachment db = fb::Attachment::open(database, fbtest::embeddedParams());
    fb::Transaction tr(db);
    tr.start();
    QStringList out;
    {
        fb::Statement st(tr, QStringLiteral("SELECT COUNT(*), SUM(REC), SUM(SYUTOKIN) FROM KS_SISAN"));
        const fb::Row row = *st.first();
        out << row.at(0).toString() + u'/' + row.at(1).toString() + u'/' + row.at(2).toString();
    }
    fb::Statement st(tr, QStringLiteral("SELECT REC, MEISYOU, SYUTODATE, SYUTOKIN, KCODE FROM KS_SISAN "
                                        "WHERE REC IN (1, 2, 5000, 11999, 12000) ORDER BY REC"));
    fb::ResultSet rs = st.open();
    while (rs.next()) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << rs.row().at(c).toString();
        out << cells.join(u'|');
    }
    rs.close();
    tr.commit();
    db.detach();
    return out;
}

/// The files of folder whose names show they belong to a rebuild or a copy.
QStringList leftovers(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.endsWith(QStringLiteral(".fd_")) || name.endsWith(QStringLiteral(".fb_"))
            || name.endsWith(QStringLiteral(".fbk")) || name.startsWith(u'.'))
            out << name;
    }
    return out;
}

} // namespace

// The helper run: rebuilds the data set of root/DATA/0001 again and again, saying
// "ready" once, until it is killed.
bool isRebuildHelperRun()
{
    return qEnvironmentVariableIsSet(kHelperRoot);
}

int runRebuildHelper()
{
    const QString root = qEnvironmentVariable(kHelperRoot);
    RecordingDesktop messages;
    AppContext ctx{messages};
    useInstallation(ctx.settings(), root);
    TDM dm{ctx.settings(), ctx.dbErrors()};
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;) {
        TDataRebuild rebuild(dm, TDataRebuild::SourceDataList, root + QStringLiteral("/DATA/0001"));
        rebuild.Run();
    }
}

// The other program: attaches to the database of RDR_TEST_MARKER_DB again and again,
// each time inserting one marker row and committing, until "<database>.stop" exists.
// Says "committed N" after each commit that succeeded and "refused" for each attach
// the engine turned down, then "done".
const char *const kMarkerDatabase = "RDR_TEST_MARKER_DB";

int runMarkerHelper()
{
    const QString database = qEnvironmentVariable(kMarkerDatabase);
    for (int n = 1; !QFileInfo::exists(database + QStringLiteral(".stop")); ++n) {
        try {
            fb::Attachment db = fb::Attachment::open(database, fbtest::embeddedParams());
            execSql(db, QStringLiteral("INSERT INTO MARKS (N) VALUES (%1)").arg(n));
            db.detach();
            std::printf("committed %d\n", n);
        } catch (const fb::FbError &) {
            std::fputs("refused\n", stdout);
        }
        std::fflush(stdout);
        QThread::msleep(3);
    }
    std::fputs("done\n", stdout);
    return 0;
}

namespace {

class RebuildTest : public LocalInstallation {
protected:
    void SetUp() override
    {
        LocalInstallation::SetUp();
        useInstallation(ctx.settings(), tmp.path());
        QDir().mkpath(ctx.settings().TempFolder);
        folder = makeDataSet(QStringLiteral("0001"));
        database = folder + QStringLiteral("/tmacc.fdb");
        {
            fb::Attachment db = fb::Attachment::open(database, fbtest::embeddedParams());
            sample::WriteAssetAccounts(db);
            sample::WriteGeneratedRegister(db, {QDate(2024, 4, 1), QDate(2025, 3, 31)}, kAssets);
            db.detach();
        }
        // A data set the last check found broken.
        TDataInfomation info(dm);
        TDataInfomationRec rec;
        ASSERT_EQ(info.ReadDataInfo(folder, rec), 1);
        info.SetStatus(folder, DataStatusBroken);
    }

    int status() const
    {
        return platform::ProfileFile(infoFile(folder)).readInteger(u"DATASTS", u"STATUS", -1);
    }
    QStringList allLeftovers() const
    {
        return leftovers(folder) + leftovers(ctx.settings().TempFolder);
    }

    TDM dm{ctx.settings(), ctx.dbErrors()};
    QString folder;
    QString database;
};

// Sets the fault library's variables for the life of the object.
class InjectedFault {
public:
    InjectedFault(const char *calls, const QString &pathText)
    {
        qputenv("RDR_IOFAULT", calls);
        qputenv("RDR_IOFAULT_PATH", QFile::encodeName(pathText));
        qputenv("RDR_IOFAULT_ERRNO", "ENOSPC");
    }
    ~InjectedFault()
    {
        qunsetenv("RDR_IOFAULT");
        qunsetenv("RDR_IOFAULT_PATH");
        qunsetenv("RDR_IOFAULT_ERRNO");
    }
};

} // namespace

TEST_F(RebuildTest, ARebuildKeepsTheDataAndFreesTheDataSet)
{
    const QStringList before = fingerprint(database);
    ASSERT_EQ(before.size(), 6);
    {
        fb::Attachment db = fb::Attachment::open(database, fbtest::embeddedParams());
        execSql(db, QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME, PCNAME) VALUES (10002, 'JOB', 'pc-gone')"));
        db.detach();
    }
    // From the data selection the data set is rebuilt in its folder; from the shared
    // data selection through a working copy in TempFolder.
    for (const int source : {TDataRebuild::SourceDataList, TDataRebuild::SourceShared}) {
        SCOPED_TRACE(source);
        TDataInfomation(dm).SetStatus(folder, DataStatusBroken);
        TDataRebuild rebuild(dm, source, folder);
        messages.progressTexts.clear();
        {
            const auto progress = messages.beginProgress(QStringLiteral("再構築中"), QStringLiteral("再構築中、しばらくお待ちください…"));
            EXPECT_TRUE(rebuild.Run(progress.get())) << messages.texts().join(u'|').toStdString();
        }
        EXPECT_TRUE(rebuild.notices().isEmpty());
        // The progress speaks of the backup and the restore in Japanese, with the records
        // done so far; none of the engine's own lines reach it.
        const QString said = messages.progressTexts.join(u'\n');
        const QStringList lines = messages.progressTexts.mid(1);
        ASSERT_FALSE(lines.isEmpty());
        QString lastBackup, lastRestore;
        for (const QString &line : lines) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("バックアップ中：")) || line.startsWith(QStringLiteral("復元中：")))
                << said.toStdString();
            (line.startsWith(QStringLiteral("バックアップ中：")) ? lastBackup : lastRestore) = line;
        }
        const QRegularExpression count(QStringLiteral("（([0-9,]+)件）$"));
        for (const QString &last : {lastBackup, lastRestore}) {
            const QRegularExpressionMatch m = count.match(last);
            ASSERT_TRUE(m.hasMatch()) << said.toStdString();
            EXPECT_GE(m.captured(1).remove(u',').toLongLong(), kAssets) << said.toStdString();
        }
        EXPECT_EQ(status(), DataStatusFree);
        EXPECT_EQ(fingerprint(database), before);
        EXPECT_TRUE(allLeftovers().isEmpty()) << allLeftovers().join(u' ').toStdString();
        EXPECT_TRUE(dm.Dat.ValidateAccDat(TCompanyDatabase::ProtocolLocal, QString(), database));
    }
    fb::Attachment db = fb::Attachment::open(database, fbtest::embeddedParams());
    EXPECT_FALSE(queryRow(db, QStringLiteral("SELECT OPCODE FROM OPINF")).has_value()); // nobody works in a restored copy
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

// The database as the rebuild's hold found it: the same rows, whole. (The hold's own
// attachment moves the engine's counters in the file before the safety copy is taken.)
TEST_F(RebuildTest, AFailedRebuildLeavesTheDatabaseAsItWasAndNothingBehind)
{
    const QStringList before = fingerprint(database);
    ASSERT_EQ(before.size(), 6);
    const struct Case {
        const char *what;
        const char *calls;
        QString pathText;
        QString message; // the first box: ours, or the backup's or the restore's own report
    } cases[] = {
        {"the safety copy cannot be made", "create", QStringLiteral("tmacc.fd_"),
         QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。")},
        {"the backup cannot be written", "write", QStringLiteral("tmacc.fb_"),
         QStringLiteral("データベースのバックアップに失敗しました。")},
        {"the restored database cannot be created", "create", QStringLiteral(".tmacc.fdb.rs_"),
         QStringLiteral("データベースのリストアに失敗しました。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        {
            const InjectedFault fault(c.calls, c.pathText);
            TDataRebuild rebuild(dm, TDataRebuild::SourceDataList, folder);
            EXPECT_FALSE(rebuild.Run());
            rebuild.notices().Show(dm.errors(), messages);
        }
        EXPECT_EQ(fingerprint(database), before);
        EXPECT_TRUE(dm.Dat.ValidateAccDat(TCompanyDatabase::ProtocolLocal, QString(), database));
        EXPECT_TRUE(allLeftovers().isEmpty()) << allLeftovers().join(u' ').toStdString();
        EXPECT_EQ(status(), DataStatusBroken);
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_TRUE(messages.shown.front().text.startsWith(c.message)) << messages.texts().join(u'|').toStdString();
    }
}

TEST_F(RebuildTest, TheLeftoversOfAKilledRunGoAtTheNextRebuild)
{
    const QString temp = ctx.settings().TempFolder;
    const QStringList planted = {folder + QStringLiteral("/tmacc.fd_"), folder + QStringLiteral("/tmacc.fb_"),
                                 temp + QStringLiteral("/tmacc.fbk"),  temp + QStringLiteral("/tmacc.fb_"),
                                 temp + QStringLiteral("/tmacc.fdb")};
    for (const QString &path : planted) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    }
    const QByteArray data = readBytes(database);
    const QByteArray info = readBytes(infoFile(folder));
    EXPECT_EQ(TDataRebuild(dm, TDataRebuild::SourceDataList, folder).RemoveLeftovers(), planted.size());
    for (const QString &path : planted)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(readBytes(database) == data);
    EXPECT_EQ(readBytes(infoFile(folder)), info);
}

TEST_F(RebuildTest, ARebuildKilledAtRandomMomentsLeavesADatabaseThatOpensWithTheSameRows)
{
    const QStringList before = fingerprint(database);
    // How long one rebuild takes here, to spread the kills over all of its steps.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(TDataRebuild(dm, TDataRebuild::SourceDataList, folder).Run());
    const qint64 duration = std::max<qint64>(clock.elapsed(), 50);

    QRandomGenerator random(20240401);
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kHelperRoot), tmp.path());
        fbtest::ownEngineLocks(env, tmp.path());
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(helper.waitForStarted(10000));
        while (!helper.canReadLine())
            ASSERT_TRUE(helper.waitForReadyRead(30000)) << "the helper did not start";
        ASSERT_EQ(helper.readLine(), QByteArray("ready\n"));
        QThread::msleep(random.bounded(duration * 3 / 2));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(10000));

        EXPECT_TRUE(dm.Dat.ValidateAccDat(TCompanyDatabase::ProtocolLocal, QString(), database));
        EXPECT_EQ(fingerprint(database), before);
    }
    // The next rebuild clears what the killed ones left and succeeds.
    EXPECT_TRUE(TDataRebuild(dm, TDataRebuild::SourceDataList, folder).Run()) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(fingerprint(database), before);
    EXPECT_TRUE(allLeftovers().isEmpty()) << allLeftovers().join(u' ').toStdString();
}

// Another program of this computer that attaches, commits and detaches while the
// rebuild runs loses nothing: it is kept out from before the backup until the rebuilt
// file is in place, and what it committed before or after is in the rebuilt database.
TEST_F(RebuildTest, WorkCommittedByAnotherProgramDuringTheRebuildIsKept)
{
    {
        fb::Attachment db = fb::Attachment::open(database, fbtest::embeddedParams());
        execSql(db, QStringLiteral("CREATE TABLE MARKS (N INTEGER NOT NULL)"));
        db.detach();
    }
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kMarkerDatabase), database);
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(other.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("committed")) {
        ASSERT_TRUE(other.waitForReadyRead(30000)) << "the other program did not commit";
        said += other.readAll();
    }
    // A rebuild that finds the other program attached at its start is refused; the next
    // one finds it between two of its attachments.
    bool rebuilt = false;
    for (int attempt = 0; attempt < 50 && !rebuilt; ++attempt)
        rebuilt = TDataRebuild(dm, TDataRebuild::SourceDataList, folder).Run();
    const qsizetype afterRebuild = said.size() + other.bytesAvailable();
    QThread::msleep(300);
    QFile(database + QStringLiteral(".stop")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(other.waitForFinished(30000));
    said += other.readAll();
    ASSERT_TRUE(rebuilt) << messages.texts().join(u'|').toStdString();
    ASSERT_TRUE(said.endsWith("done\n"));

    QList<int> committed;
    for (const QByteArray &line : said.split('\n')) {
        if (line.startsWith("committed "))
            committed << line.mid(10).toInt();
    }
    fb::Attachment db = fb::Attachment::open(database, fbtest::embeddedParams());
    QList<int> kept;
    {
        fb::Transaction tr(db);
        tr.start();
        fb::Statement st(tr, QStringLiteral("SELECT N FROM MARKS ORDER BY N"));
        fb::ResultSet rs = st.open();
        while (rs.next())
            kept << rs.row().at(0).toInt();
        rs.close();
        tr.commit();
    }
    db.detach();
    QStringList lost;
    for (const int n : committed) {
        if (!kept.contains(n))
            lost << QString::number(n);
    }
    EXPECT_TRUE(lost.isEmpty()) << "committed, then lost: " << lost.join(u' ').toStdString() << " (of "
                                << committed.size() << "; " << said.count("refused") << " attaches refused)";
    EXPECT_EQ(kept.size(), committed.size());
    // The other program went on working after the rebuild, in the rebuilt file.
    EXPECT_TRUE(said.mid(afterRebuild).contains("committed")) << said.mid(afterRebuild).toStdString();
    EXPECT_TRUE(dm.Dat.ValidateAccDat(TCompanyDatabase::ProtocolLocal, QString(), database));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (isRebuildHelperRun())
        return runRebuildHelper();
    if (qEnvironmentVariableIsSet(kMarkerDatabase))
        return runMarkerHelper();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
