// The rebuild of a company database in SERVER mode, against the loopback server of the
// ctest fixture: the backup and the restore run in the server through its services, on
// the server's disk, so this computer needs no gbak and holds no file of the data set;
// what the rebuild wrote on the server goes again; and a failed rebuild never writes
// over a database that another computer has open.

#include "DatastoreTestSupport.h"
#include "datastore/DataRebuild.h"

#include <QDirIterator>

using namespace dstest;

namespace {

/// The files of folder whose names show they belong to a rebuild or a restore.
QStringList leftovers(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.endsWith(QStringLiteral(".fd_")) || name.endsWith(QStringLiteral(".fb_")) || name.endsWith(QStringLiteral(".fbk"))
            || name.endsWith(QStringLiteral(".rs_")) || name.startsWith(u'.'))
            out << name;
    }
    return out;
}

/// PATH without a gbak for the life of the object: a client computer of an office has
/// only what the program needs.
class NoToolOnThisComputer {
public:
    explicit NoToolOnThisComputer(const QString &emptyFolder)
        : m_path(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(emptyFolder));
    }
    ~NoToolOnThisComputer() { qputenv("PATH", m_path); }

private:
    QByteArray m_path;
};

class ServerRebuild : public ServerInstallation {
protected:
    void SetUp() override
    {
        ServerInstallation::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(here.isValid());
        TSystemDef &sd = ctx.settings();
        useServer(sd, work->file(QStringLiteral("sys")));
        sd.DataDefFile = QStringLiteral("tmaccdef.fdb");
        sd.DataFile = QStringLiteral("tmacc.fdb");
        sd.DataIniFile = QStringLiteral("tmacc.ini");
        sd.OperatorCode = 10001;
        sd.OperatorName = QStringLiteral("山田太郎");
        sd.GroupId = 10000;
        sd.ProgramFolder = here.filePath(QStringLiteral("program"));
        sd.TempFolder = here.filePath(QStringLiteral("temp"));
        sd.WorkFolder = here.filePath(QStringLiteral("work"));
        for (const QString &f : {sd.ProgramFolder, sd.TempFolder, sd.WorkFolder})
            QDir().mkpath(f);
        QDir().mkpath(sd.SystemDataFolder);
        // Files are put in place before the server opens them.
        fbtest::databaseCopy(fb::DatabaseKind::System, sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb"));
        folder = work->file(QStringLiteral("DATA/0001"));
        QDir().mkpath(folder);
        database = folder + QStringLiteral("/tmacc.fdb");
        fbtest::databaseCopy(fb::DatabaseKind::Company, database);
        seedCompany(server.remote(database), server.params);
        fb::Attachment db = fb::Attachment::open(server.remote(database), server.params);
        execSql(db, QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME, PCNAME) VALUES (10002, 'JOB', 'pc-gone')"));
    }
    QString companyName()
    {
        fb::Attachment db = fb::Attachment::open(server.remote(database), server.params);
        return (*queryRow(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")))[u"SHOUGOU"].toString();
    }
    QStringList allLeftovers() const { return leftovers(folder) + leftovers(ctx.settings().TempFolder); }

    QTemporaryDir here; // this computer's side: program, temporary and work folders
    QString folder;
    QString database;
    RecordingDesktop messages;
    AppContext ctx{messages};
};

} // namespace

TEST_F(ServerRebuild, TheServerBacksUpAndRestoresOnItsOwnDiskAndNothingStaysBehind)
{
    const NoToolOnThisComputer noTool(here.filePath(QStringLiteral("program")));
    TDM dm{ctx.settings(), ctx.dbErrors()};
    ASSERT_FALSE(TDataRebuild(dm, TDataRebuild::SourceDataList, folder).Attached());
    TDataRebuild rebuild(dm, TDataRebuild::SourceDataList, folder);
    EXPECT_TRUE(rebuild.Run()) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(rebuild.notices().isEmpty());
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(companyName(), QStringLiteral("株式会社テスト商事"));
    EXPECT_TRUE(dm.Dat.ValidateAccDat(TCompanyDatabase::ProtocolTcp, server.hostPort(), database));
    // A restored database: nobody works in it yet.
    fb::Attachment db = fb::Attachment::open(server.remote(database), server.params);
    EXPECT_FALSE(queryRow(db, QStringLiteral("SELECT OPCODE FROM OPINF")).has_value());
    // Neither the server's data folder nor this computer keeps a file of the rebuild.
    EXPECT_TRUE(allLeftovers().isEmpty()) << allLeftovers().join(u' ').toStdString();
    EXPECT_TRUE(QDir(ctx.settings().WorkFolder).isEmpty());
}

TEST_F(ServerRebuild, ARebuildThatMeetsAnotherComputerInTheDatabaseLeavesItsWorkInPlace)
{
    const NoToolOnThisComputer noTool(here.filePath(QStringLiteral("program")));
    TDM dm{ctx.settings(), ctx.dbErrors()};
    // Another computer opens the data set after the check of the dialog; it is still
    // working in it when the rebuilt database would replace it.
    fb::Attachment other = fb::Attachment::open(server.remote(database), server.params);
    TDataRebuild rebuild(dm, TDataRebuild::SourceDataList, folder);
    EXPECT_FALSE(rebuild.Run());
    rebuild.notices().Show(dm.errors(), messages);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_TRUE(messages.texts().join(u'|').contains(QStringLiteral("使用中"))) << messages.texts().join(u'|').toStdString();

    // What the other computer writes now is in the database that everybody opens.
    execSql(other, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='後から書いた会社' WHERE REC=1"));
    other.detach();
    EXPECT_EQ(companyName(), QStringLiteral("後から書いた会社"));
    EXPECT_TRUE(allLeftovers().isEmpty()) << allLeftovers().join(u' ').toStdString();
}
