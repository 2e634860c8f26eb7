// The data information in SERVER mode against the loopback server that the ctest
// fixture starts: the state of a data set comes from the catalogue lock, the server's
// attachment list and the opening of its database, and nothing is written beside it.

#include "DatastoreTestSupport.h"
#include "datastore/DataInfomation.h"

using namespace dstest;

namespace {

class DataInfoServer : public ServerInstallation {
protected:
    void SetUp() override
    {
        ServerInstallation::SetUp();
        if (HasFatalFailure())
            return;
        TSystemDef &sd = ctx.settings();
        useServer(sd, work->file(QStringLiteral("sys")));
        sd.GroupId = 2;
        sd.OperatorCode = 20001;
        sd.OperatorName = QStringLiteral("山田太郎");
        QDir().mkpath(sd.SystemDataFolder);
        // Files are put in place before the server opens them, and never opened
        // embedded while the server may hold them.
        fbtest::databaseCopy(fb::DatabaseKind::System, sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb"));
        system = fb::Attachment::open(server.remote(sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb")), server.params);
        execSql(system, QStringLiteral("INSERT INTO USERGROUP (GROUPID, GROUPNAME) VALUES (2, 'group 2')"));
        execSql(system, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (2, 5, '佐藤花子')"));
        execSql(system, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (10000, 5, '別グループ')"));
        execSql(system, QStringLiteral("INSERT INTO DATAPLACEMAN (REC, NAME, PATH) VALUES (1, '場所1', '')"));
    }
    void TearDown() override
    {
        if (system.isConnected())
            system.detach();
    }

    /// A company data set in a folder below the server's data root, with its basic
    /// information; a data place's folders lie below the root too, but not below a
    /// DATA folder.
    QString makeDataSet(const QString &relative, bool = false)
    {
        const QString folder = work->file(relative);
        QDir().mkpath(folder);
        fbtest::databaseCopy(fb::DatabaseKind::Company, folder + QStringLiteral("/tmacc.fdb"));
        seedCompany(server.remote(folder + QStringLiteral("/tmacc.fdb")), server.params);
        return folder;
    }
    /// A catalogue row of folder in table, locked by login number lock of group.
    void addCatalogueRow(const QString &table, int rec, int group, const QString &folder, int lock)
    {
        const QString columns = table == QStringLiteral("DATALIST_EX") ? QStringLiteral("DATAPLACEREC, ") : QString();
        const QString values = table == QStringLiteral("DATALIST_EX") ? QStringLiteral("1, ") : QString();
        execSql(system,
                QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns
                    + QStringLiteral("REC, GROUPID, PASNAME, DATALOCK, ENTTEXT, SHOUGOU, DATACODE, NENDO, KISHU, KIMATU, "
                                     "UPDATE_LOCK, VER_TEXT) VALUES (")
                    + values
                    + QStringLiteral(":REC, :GROUPID, :PASNAME, :DATALOCK, 'ロック中の会社', '株式会社ロック', 'C01', 7, "
                                     "'2023-04-01', '2024-03-31', 1, '13版')"),
                {{QStringLiteral("REC"), qint64(rec)},
                 {QStringLiteral("GROUPID"), qint64(group)},
                 {QStringLiteral("PASNAME"), folder},
                 {QStringLiteral("DATALOCK"), qint64(lock)}});
    }
    /// Another program's attachment to folder's company database, through the server.
    fb::Attachment attachAsAnotherProgram(const QString &folder)
    {
        return fb::Attachment::open(server.remote(folder + QStringLiteral("/tmacc.fdb")), server.params);
    }
    TDataInfomation makeInfo()
    {
        TDataInfomation info(dm);
        info.setConnectionMode(SERVER);
        return info;
    }

    fb::Attachment system;
    RecordingDesktop messages;
    AppContext ctx{messages};
    TDM dm{ctx.settings(), ctx.dbErrors()};
};

// Data sets of the standard place (below a DATA folder) are locked in DATALIST, those of
// a data place in DATALIST_EX; the same folder in the other table carries another lock.
struct LockCase {
    const char *relative;
    bool otherPlace;
    const char *table;
    const char *otherTable;
};
void PrintTo(const LockCase &c, std::ostream *os) { *os << c.table; }

class LockedInTheCatalogue : public DataInfoServer, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedInTheCatalogue, ReadsAsStatus3WithTheLockingOperatorEvenWhileAttached)
{
    const LockCase &c = GetParam();
    const QString folder = makeDataSet(QString::fromLatin1(c.relative), c.otherPlace);
    ASSERT_EQ(folder.toUpper().contains(QStringLiteral("/DATA/")), !c.otherPlace) << folder.toStdString();
    addCatalogueRow(QString::fromLatin1(c.table), 1, 2, folder, 5);
    addCatalogueRow(QString::fromLatin1(c.otherTable), 2, 2, folder, 7);
    addCatalogueRow(QString::fromLatin1(c.table), 3, 10000, folder, 9); // another group's row
    fb::Attachment other = attachAsAnotherProgram(folder);

    TDataInfomation info = makeInfo();
    TDataInfomationRec rec;
    EXPECT_EQ(info.ReadDataInfo(folder, rec), 1);
    EXPECT_EQ(rec.Status, DataStatusLocked);
    EXPECT_EQ(rec.StatusOpCode, 20005);
    EXPECT_EQ(rec.StatusOpName, QStringLiteral("佐藤花子"));
    EXPECT_EQ(rec.DataListName, QStringLiteral("ロック中の会社"));
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社ロック"));
    EXPECT_EQ(rec.DataCode, QStringLiteral("C01"));
    EXPECT_EQ(rec.Nendo, 7);
    EXPECT_EQ(rec.Kishu, QStringLiteral("2023/04/01"));
    EXPECT_EQ(rec.Kimatu, QStringLiteral("2024/03/31"));
    EXPECT_EQ(rec.UpdateLock, 1);
    EXPECT_EQ(rec.VerText, QStringLiteral("13版"));

    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(dm.Def.IBDatabaseDEF.isConnected()) << "connected only for the read";
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/tmacc.ini")));
    other.detach();
}

INSTANTIATE_TEST_SUITE_P(Tables, LockedInTheCatalogue,
                         ::testing::Values(LockCase{"DATA/0001", false, "DATALIST", "DATALIST_EX"},
                                           LockCase{"place1/0001", true, "DATALIST_EX", "DATALIST"}),
                         [](const auto &info) { return std::string(info.param.table); });

TEST_F(DataInfoServer, UnlockedDataSetIsInUseWhileTheServerListsItAttached)
{
    const QString folder = makeDataSet(QStringLiteral("DATA/0002"));
    addCatalogueRow(QStringLiteral("DATALIST"), 1, 2, folder, 0);
    TDataInfomation info = makeInfo();
    TDataInfomationRec rec;

    ASSERT_EQ(info.ReadDataInfo(folder, rec), 1);
    EXPECT_EQ(rec.Status, DataStatusFree);
    EXPECT_EQ(rec.StatusOpCode, 0);
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社テスト商事"));
    EXPECT_EQ(rec.DataListName, QStringLiteral("テスト商事①"));
    EXPECT_EQ(rec.VerText, QStringLiteral("13版"));

    fb::Attachment other = attachAsAnotherProgram(folder);
    ASSERT_EQ(info.ReadDataInfo(folder, rec), 1);
    EXPECT_EQ(rec.Status, DataStatusInUse);
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社テスト商事"));
    other.detach();

    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/tmacc.ini")));
}

TEST_F(DataInfoServer, DataSetThatCannotBeOpenedHasNoKnownState)
{
    const QString folder = work->file(QStringLiteral("DATA/0003"));
    QDir().mkpath(folder);
    TDataInfomation info = makeInfo();
    TDataInfomationRec rec;

    // The server's own file test finds no database: nothing is opened, nothing shown.
    EXPECT_EQ(info.GetDataInfoFromDb(folder, rec), 0);
    EXPECT_TRUE(messages.shown.empty());

    EXPECT_EQ(info.ReadDataInfo(folder, rec), 1);
    EXPECT_EQ(rec.Status, DataStatusUnknown);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。")));

    const QString present = makeDataSet(QStringLiteral("DATA/0004"));
    EXPECT_EQ(info.GetDataInfoFromDb(present, rec), 1);
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社テスト商事"));
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
}

} // namespace
