// The data module in SERVER mode against the loopback server that the ctest fixture
// starts: the server's attachment list, file operations on the server's disk, the
// file-management database and dropping a data set.

#include "DatastoreTestSupport.h"
#include "datastore/BackupRestoreThread.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace dstest;

namespace {

// Polls until the condition holds. The condition is tested before the clock, so it gets at least
// one try, and the wait can overrun the limit by one pause plus the time of the last test.
template <class Done>
bool waitFor(Done done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QThread::msleep(100);
    }
    return true;
}

class ServerMode : public ServerInstallation {
protected:
    void SetUp() override
    {
        ServerInstallation::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the preparation would go on without a working server installation.
        if (HasFatalFailure())
            return;
        TSystemDef &sd = ctx.settings();
        useServer(sd, work->file(QStringLiteral("sys")));
        // The backup test relies on this number: it expects the server's temporary copy under the
        // name tmacc.10001.
        sd.OperatorCode = 10001;
        sd.OperatorName = QStringLiteral("山田太郎");
        QDir().mkpath(sd.SystemDataFolder);
        // Files are put in place before the server opens them, and never opened
        // embedded while the server may hold them.
        fbtest::databaseCopy(fb::DatabaseKind::System, sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb"));
        folder = work->file(QStringLiteral("DATA/0001"));
        QDir().mkpath(folder);
        fbtest::databaseCopy(fb::DatabaseKind::Company, folder + QStringLiteral("/tmacc.fdb"));
        seedCompany(server.remote(folder + QStringLiteral("/tmacc.fdb")), server.params);
    }

    QString folder;
    RecordingDesktop messages;
    AppContext ctx{messages};
};

TEST_F(ServerMode, AttachmentListSeesASecondProcessAndLeavesOurOwnConnectionOut)
{
    TDM dm{ctx.settings(), ctx.dbErrors()};
    // The starting point: nobody is listed yet, so a later true can only come from the process
    // started below.
    EXPECT_FALSE(dm.AccDatInConnection(TDM::RoleDat, {}, folder, false));

    // Another program on another computer, in effect: isql attached through the server.
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The isql tool takes its login from these two Firebird variables, so no user or password has
    // to appear among its arguments.
    env.insert(QStringLiteral("ISC_USER"), server.params.user);
    env.insert(QStringLiteral("ISC_PASSWORD"), server.params.password);
    other.setProcessEnvironment(env);
    // Without a script isql reads commands from its standard input, so it stays attached for as
    // long as the test keeps that channel open.
    other.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), server.remote(folder + QStringLiteral("/tmacc.fdb"))});
    ASSERT_TRUE(other.waitForStarted());
    // A started process has not necessarily attached yet, hence the polling instead of a single
    // check.
    EXPECT_TRUE(waitFor([&] { return dm.AccDatInConnection(TDM::RoleDat, {}, folder, false); }));
    other.closeWriteChannel(); // end of input: isql detaches and ends
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_TRUE(waitFor([&] { return !dm.AccDatInConnection(TDM::RoleDat, {}, folder, false); }));

    // Our own attachment counts only when it is kept; it is back afterwards either way.
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, false));
    // With isql gone, our own attachment is the only one left. The last argument decides whether
    // it counts: true finds it, false leaves it out.
    EXPECT_TRUE(dm.AccDatInConnection(TDM::RoleDat, {}, folder, true));
    EXPECT_FALSE(dm.AccDatInConnection(TDM::RoleDat, {}, folder, false));
    EXPECT_TRUE(dm.Dat.IBDatabaseDAT.isConnected());

    ASSERT_TRUE(dm.Def.fnAccDefConnected());
    EXPECT_TRUE(dm.AccDatInConnection(TDM::RoleDef, {}, ctx.settings().SystemDataFolder, true));
    EXPECT_TRUE(dm.Def.IBDatabaseDEF.isConnected());
    // A blank folder names no data set, so the answer is false even though DAT is connected and
    // our own attachments count.
    EXPECT_FALSE(dm.AccDatInConnection(TDM::RoleDat, {}, QStringLiteral("  "), true));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ServerMode, OpeningWritesNoInformationFileTheServerListTellsTheUse)
{
    TDM dm{ctx.settings(), ctx.dbErrors()};
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, true));
    EXPECT_TRUE(dm.AccDatRelease(folder, true, false));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/tmacc.ini")));
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
}

TEST_F(ServerMode, FileOperationsActOnTheServersDiskInAnyLetterCase)
{
    TDM dm{ctx.settings(), ctx.dbErrors()};
    const QString dir = work->file(QStringLiteral("made"));
    const QString db = folder + QStringLiteral("/tmacc.fdb");
    const QString copy = dir + QStringLiteral("/copy.fdb");
    // Only the copy step fills path2; for the others it stays empty.
    struct Step {
        const char *mode;
        QString path1, path2;
        bool expected;
    };
    // Each step builds on the disk state left by the ones before, so the order is fixed. The first
    // rmdir must fail because copy.fdb is still in the folder; after fDel has removed it, the same
    // call succeeds and DExist turns false.
    const Step steps[] = {
        {"MkDir", dir, {}, true},       {"dexist", dir, {}, true},     {"FExist", db, {}, true},
        {"fexist", copy, {}, false},    {"FCOPY", db, copy, true},     {"FExist", copy, {}, true},
        {"rmdir", dir, {}, false},      {"fDel", copy, {}, true},      {"RmDir", dir, {}, true},
        {"DExist", dir, {}, false},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(dm.Files.ServerFileOperation(QString::fromLatin1(s.mode), s.path1, s.path2), s.expected)
            << s.mode << " " << s.path1.toStdString();
        // DEF is not connected when the loop starts, so each operation has to open the connection
        // itself and close it again, also when its result is false.
        EXPECT_FALSE(dm.Def.IBDatabaseDEF.isConnected()) << "connected only for the operation";
    }
    // The server runs on this machine, so its disk can also be checked directly from here.
    EXPECT_FALSE(QFileInfo::exists(dir));

    // With DEF connected by the caller it stays connected; the wrappers move a file.
    ASSERT_TRUE(dm.Def.fnAccDefConnected());
    // The steps above ended by removing the folder, so it has to be made again before the copy.
    ASSERT_TRUE(dm.Files.ModeCreateDir(dir));
    ASSERT_TRUE(dm.Files.ModeCopyFile(db, copy));
    EXPECT_TRUE(dm.Files.ModeMoveFile(copy, dir + QStringLiteral("/moved.fdb")));
    EXPECT_FALSE(dm.Files.ModeFileExists(copy));
    EXPECT_TRUE(dm.Files.ModeFileExists(dir + QStringLiteral("/moved.fdb")));
    EXPECT_TRUE(dm.Def.IBDatabaseDEF.isConnected());

    QString shortName;
    // The detour through ".." shows that the result is a resolved path. The file must exist at
    // this point, because Qt gives an empty canonical path for a missing one.
    dm.Files.ServerLongToShortFileName(dir + QStringLiteral("/../made/moved.fdb"), shortName);
    EXPECT_EQ(shortName, QFileInfo(dir + QStringLiteral("/moved.fdb")).canonicalFilePath());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ServerMode, FileManagementDatabaseNeedsItsFileOnTheServer)
{
    TDM dm{ctx.settings(), ctx.dbErrors()};
    // The missing file gives a plain false, with no message, and the failure is not remembered:
    // the same dm connects once the file is in place.
    EXPECT_FALSE(dm.Files.fnFileManConnected());
    fbtest::databaseCopy(fb::DatabaseKind::FileManagement, ctx.settings().SystemDataFolder + QStringLiteral("/tmfileman.fdb"));
    EXPECT_TRUE(dm.Files.fnFileManConnected());
    EXPECT_TRUE(dm.Files.IBFileMan.isConnected());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ServerMode, DroppingGoesThroughTheServer)
{
    TDM dm{ctx.settings(), ctx.dbErrors()};
    EXPECT_TRUE(dm.AccDatDropDatabase({}, folder));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/tmacc.fdb")));
    // The database is already gone, so the second drop fails; attempt turns that into false, and
    // exactly one message is expected.
    EXPECT_FALSE(ctx.dbErrors().attempt([&] { dm.AccDatDropDatabase({}, folder); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。")));
}


// Backup and restore in the server modes: the backup made on the server's disk, carried
// to this computer through the file-management database and back again.
TEST_F(ServerMode, BackupAndRestoreCarryTheFileThroughTheFileManagementDatabase)
{
    TSystemDef &sd = ctx.settings();
    sd.ServerTempFolder = work->file(QStringLiteral("servertemp"));
    sd.WorkFolder = logs.path();
    fbtest::databaseCopy(fb::DatabaseKind::FileManagement, sd.SystemDataFolder + QStringLiteral("/tmfileman.fdb"));
    TDM dm{ctx.settings(), ctx.dbErrors()};
    const QString database = folder + QStringLiteral("/tmacc.fdb");
    QTemporaryDir here; // this computer's side
    const QString backupFile = here.filePath(QStringLiteral("saved.fbk"));

    TBackupRestoreThread save(dm);
    save.Kind = TBackupRestoreThread::KindBackup;
    save.ServerVariant = true;
    save.Host = server.hostPort();
    save.DatabaseFile = database;
    save.BackupFile = backupFile;
    // Run is called directly, and its outcome is read from Success right afterwards, so the work
    // has to be complete when it returns.
    save.Run();
    ASSERT_TRUE(save.Success) << messages.texts().join(u'|').toStdString();
    EXPECT_GT(QFileInfo(backupFile).size(), 1000);
    // The books on this computer are for this user only.
    EXPECT_EQ(QFileInfo(backupFile).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner);
    // The server's copy and the transfer row are gone again.
    EXPECT_FALSE(QFile::exists(sd.ServerTempFolder + QStringLiteral("/tmacc.10001")));
    {
        // The braces close this attachment before the test goes on.
        fb::Attachment fm = fb::Attachment::open(server.remote(sd.SystemDataFolder + QStringLiteral("/tmfileman.fdb")), server.params);
        EXPECT_EQ((*queryRow(fm, QStringLiteral("SELECT COUNT(*) AS N FROM FILETRANS")))[u"N"].toInt(), 0);
    }

    {
        // The name is changed after the backup, so the check at the end can tell a real restore
        // from one that did nothing. The attachment ends with the block, before the restore has to
        // replace the database.
        fb::Attachment db = fb::Attachment::open(server.remote(database), server.params);
        execSql(db, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='変更後' WHERE REC=1"));
    }
    TBackupRestoreThread restore(dm);
    restore.Kind = TBackupRestoreThread::KindRestore;
    restore.ServerVariant = true;
    restore.Host = server.hostPort();
    // A path as the server sees it; the host is given separately in Host and is not part of it.
    restore.DatabaseFile = database;
    restore.BackupFile = backupFile;
    restore.KeepIndexes = true;
    restore.Run();
    ASSERT_TRUE(restore.Success) << messages.texts().join(u'|').toStdString();
    dm.AccDatRelease(folder, false, false);
    fb::Attachment db = fb::Attachment::open(server.remote(database), server.params);
    EXPECT_EQ((*queryRow(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")))[u"SHOUGOU"].toString(),
              QStringLiteral("株式会社テスト商事"));
    // Hidden files are listed too, so a temporary or set-aside database left beside the restored
    // one would fail this.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tmacc.fdb")});
}

TEST_F(ServerMode, WithoutTheFileManagementDatabaseTheToolCarriesTheBackup)
{
    TSystemDef &sd = ctx.settings();
    sd.WorkFolder = logs.path();
    // Neither tmfileman.fdb nor a server temp folder has been set up in this test, so the backup
    // has to reach this computer another way.
    TDM dm{ctx.settings(), ctx.dbErrors()};
    QTemporaryDir here;
    TBackupRestoreThread save(dm);
    save.Kind = TBackupRestoreThread::KindBackup;
    save.ServerVariant = true;
    save.Host = server.hostPort();
    save.DatabaseFile = folder + QStringLiteral("/tmacc.fdb");
    save.BackupFile = here.filePath(QStringLiteral("saved.fbk"));
    save.Run();
    ASSERT_TRUE(save.Success) << messages.texts().join(u'|').toStdString();
    EXPECT_GT(QFileInfo(save.BackupFile).size(), 1000);
    EXPECT_EQ(QFileInfo(save.BackupFile).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner);
    // The log in the work folder shows that gbak did the job.
    EXPECT_TRUE(QFile::exists(logs.filePath(QStringLiteral("gbak.log"))));
    EXPECT_EQ(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saved.fbk")});

    // A backup the tool cannot finish leaves the older one as it was.
    const QByteArray older = readBytes(save.BackupFile);
    TBackupRestoreThread failing(dm);
    failing.Kind = TBackupRestoreThread::KindBackup;
    failing.ServerVariant = true;
    failing.Host = server.hostPort();
    // This folder does not exist, so the tool has no database to read. The target is the good
    // backup from above, which makes any early overwriting visible.
    failing.DatabaseFile = folder + QStringLiteral("/missing/tmacc.fdb");
    failing.BackupFile = save.BackupFile;
    failing.Run();
    EXPECT_FALSE(failing.Success);
    // The comparison is wrapped in EXPECT_TRUE so that a failure prints the short text and not the
    // bytes of both files.
    EXPECT_TRUE(readBytes(save.BackupFile) == older) << "the older backup changed";
    EXPECT_EQ(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saved.fbk")});
}

} // namespace
