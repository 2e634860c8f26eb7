// Backing up and restoring the accounting databases on this computer (embedded engine):
// the round trips, the refusals before anything happens, the temporary backup, the tool
// variants, the trailer, and a failed restore that leaves the target as it was.

#include "DatastoreTestSupport.h"
#include "datastore/BackupRestoreThread.h"
#include "datastore/DatabaseBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace dstest;

namespace {

// Fixture for backup and restore. Each test gets its own data set 0001 with an operator entered as
// working in it, prepares a TBackupRestoreThread with job or uses TDatabaseBackup directly, and
// then judges the result by the files on disk. The helpers open a database only for the length of
// one call, because a restore is refused while anybody is attached to its target.
class BackupRestore : public LocalInstallation {
protected:
    void SetUp() override
    {
        LocalInstallation::SetUp();
        ctx.settings().WorkFolder = tmp.filePath(QStringLiteral("work"));
        ctx.settings().ProgramFolder = tmp.filePath(QStringLiteral("bin"));
        QDir().mkpath(ctx.settings().WorkFolder);
        QDir().mkpath(ctx.settings().ProgramFolder);
        folder = makeDataSet(QStringLiteral("0001"));
        database = folder + QStringLiteral("/tmacc.fdb");
        fb::Attachment db = fb::Attachment::open(database, fbtest::embeddedParams());
        // A leftover entry of an operator on a computer that is gone. A restored database must not
        // contain it, which is why the tests expect workingOperators to be 0.
        execSql(db, QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME, PCNAME) VALUES (3, '会計', 'pc-gone')"));
    }
    void TearDown() override
    {
        // Lets go of the data set before the base finishes, in case a test has made dm connect to
        // it.
        dm.AccDatRelease(folder, false, false);
        LocalInstallation::TearDown();
    }

    QString shougou(const QString &file) const
    {
        // A new attachment for every call reads what the file holds now, and it closes on return,
        // so that it cannot block the next restore.
        fb::Attachment db = fb::Attachment::open(file, fbtest::embeddedParams());
        const auto row = queryRow(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"));
        return row ? (*row)[u"SHOUGOU"].toString() : QString();
    }
    int workingOperators(const QString &file) const
    {
        fb::Attachment db = fb::Attachment::open(file, fbtest::embeddedParams());
        return (*queryRow(db, QStringLiteral("SELECT COUNT(*) AS N FROM OPINF")))[u"N"].toInt();
    }
    void rename(const QString &file, const QString &name) const
    {
        fb::Attachment db = fb::Attachment::open(file, fbtest::embeddedParams());
        execSql(db, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S WHERE REC=1"), {{QStringLiteral("S"), name}});
    }

    /// Files beside the database other than the database and its information file.
    QStringList leftovers() const
    {
        // Hidden files are listed too, so a temporary file whose name starts with a dot would also
        // be found.
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("tmacc.fdb"));
        files.removeAll(QStringLiteral("tmacc.ini"));
        return files;
    }

    // Prepares a job without starting it. The tests read Success, Code and Notices right after
    // Run(), so Run() must have finished the work when it returns.
    TBackupRestoreThread job(int kind, const QString &db, const QString &backup)
    {
        TBackupRestoreThread j(dm);
        j.Kind = kind;
        j.DatabaseFile = db;
        j.BackupFile = backup;
        j.KeepIndexes = true;
        return j;
    }

    TDM dm{ctx.settings(), ctx.dbErrors()};
    QString folder, database;
};

} // namespace

TEST_F(BackupRestore, ACompanyDatabaseComesBackAsItWasSavedWithNobodyWorkingInIt)
{
    const QString backup = tmp.filePath(QStringLiteral("save/tmacc.fbk"));
    QDir().mkpath(tmp.filePath(QStringLiteral("save")));
    TBackupRestoreThread save = job(TBackupRestoreThread::KindBackup, database, backup);
    save.Run();
    // On failure the collected message texts are printed, because the flag alone would not tell
    // the reason.
    ASSERT_TRUE(save.Success) << messages.texts().join(u'|').toStdString();
    EXPECT_FALSE(save.Failed);
    EXPECT_TRUE(QFileInfo(backup).size() > 0);
    // The temporary backup beside the database was moved, not left.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/tmacc.fb_")));

    // Changed after the backup, so that a restore that did nothing would be noticed by the name.
    rename(database, QStringLiteral("変更後の商号"));
    const QByteArray changed = readBytes(database);
    TBackupRestoreThread restore = job(TBackupRestoreThread::KindRestore, database, backup);
    restore.Run();
    ASSERT_TRUE(restore.Success) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(shougou(database), QStringLiteral("株式会社テスト商事"));
    // The operator entry was in the database when it was saved, so it is the backup and restore
    // together that must have removed it.
    EXPECT_EQ(workingOperators(database), 0);
    EXPECT_NE(readBytes(database), changed);
    EXPECT_EQ(leftovers(), QStringList{});
    // The job gathers its messages in Notices and does not show them itself; the caller does that
    // with Notices.Show. A smooth run leaves both lists empty.
    EXPECT_TRUE(save.Notices.isEmpty());
    EXPECT_TRUE(restore.Notices.isEmpty());
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(BackupRestore, TheSystemDatabaseAndTheRebuildOfACompanyDatabase)
{
    const QString backup = tmp.filePath(QStringLiteral("work/sys.fbk"));
    TBackupRestoreThread save = job(TBackupRestoreThread::KindBackup, systemDatabase(), backup);
    save.Run();
    ASSERT_TRUE(save.Success) << messages.texts().join(u'|').toStdString();
    TBackupRestoreThread restore = job(TBackupRestoreThread::KindRestore, systemDatabase(), backup);
    restore.Run();
    ASSERT_TRUE(restore.Success) << messages.texts().join(u'|').toStdString();
    fb::Attachment sys = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
    // Reading a table that belongs to the system database shows that the restored file opens and
    // has its structure.
    EXPECT_TRUE(queryRow(sys, QStringLiteral("SELECT COUNT(*) AS N FROM DATAPLACEMAN")).has_value());
    sys.detach();

    // Kind 3: backed up and restored over itself; the data reads the same.
    TBackupRestoreThread rebuild = job(TBackupRestoreThread::KindRebuild, database, tmp.filePath(QStringLiteral("work/tmacc.fb_")));
    rebuild.Run();
    ASSERT_TRUE(rebuild.Success) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(shougou(database), QStringLiteral("株式会社テスト商事"));
    EXPECT_EQ(workingOperators(database), 0);
}

TEST_F(BackupRestore, AFileOfNeitherKindIsRefusedBeforeAnythingHappens)
{
    const QString foreign = tmp.filePath(QStringLiteral("other/books.fdb"));
    QDir().mkpath(tmp.filePath(QStringLiteral("other")));
    // The contents are those of a genuine company database and only the path differs, so the
    // refusal rests on the file's name or place and not on what is in it.
    QFile::copy(database, foreign);
    const QByteArray before = readBytes(foreign);
    const QString backup = tmp.filePath(QStringLiteral("work/other.fbk"));
    const struct {
        int kind;
        const char *code;
        const char16_t *line2;
    } cases[] = {{TBackupRestoreThread::KindBackup, "101", u"データベースの保存処理を中止しました。"},
                 {TBackupRestoreThread::KindRestore, "201", u"データベースの復元処理を中止しました。"}};
    // The backup file never exists, yet the restore gives the same first message as the backup:
    // the target is judged before the backup is looked at. Codes 101 and 201 tell the two kinds of
    // job apart.
    for (const auto &c : cases) {
        TBackupRestoreThread j = job(c.kind, foreign, backup);
        j.Run();
        EXPECT_TRUE(j.Failed);
        EXPECT_EQ(j.Code, QLatin1String(c.code));
        EXPECT_EQ(j.Message1, QStringLiteral("指定されたファイルはトルメア財務用のデータではありません。"));
        EXPECT_EQ(j.Message2, QString::fromUtf16(c.line2));
    }
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_EQ(readBytes(foreign), before);
}

TEST_F(BackupRestore, ARestoreIsRefusedWhileSomebodyWorksInTheTarget)
{
    const QString backup = tmp.filePath(QStringLiteral("work/tmacc.fbk"));
    TBackupRestoreThread save = job(TBackupRestoreThread::KindBackup, database, backup);
    save.Run();
    ASSERT_TRUE(save.Success);
    // This name is not in the backup. It must still be there at the end, after both refused
    // restores.
    rename(database, QStringLiteral("作業中の商号"));
    {
        // Attached here, through this process's engine.
        fb::Attachment other = fb::Attachment::open(database, fbtest::embeddedParams());
        TBackupRestoreThread restore = job(TBackupRestoreThread::KindRestore, database, backup);
        restore.Run();
        EXPECT_EQ(restore.Code, QStringLiteral("202"));
        EXPECT_EQ(restore.Message1, QStringLiteral("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。"));
        // Closed explicitly, so that the second case is refused because of the mark alone.
        other.detach();
    }
    {
        // Open in another program on this computer: its in-use mark tells.
        TDataInfomation info(dm);
        info.setConnectionMode(LOCAL);
        // Nobody is attached in this case; the only sign of use is the status in the information
        // file. The computer name is then overwritten with another one, and flush puts it on disk
        // before the job reads the file.
        info.SetStatus(folder, DataStatusInUse);
        platform::ProfileFile ini(infoFile(folder));
        ini.writeString(u"DATASTS", u"PCNAME", QStringLiteral("pc-other"));
        ASSERT_TRUE(ini.flush());
        TBackupRestoreThread restore = job(TBackupRestoreThread::KindRestore, database, backup);
        restore.Run();
        EXPECT_EQ(restore.Code, QStringLiteral("202"));
    }
    EXPECT_EQ(shougou(database), QStringLiteral("作業中の商号"));
}

TEST_F(BackupRestore, AFailedRestoreLeavesTheTargetByteForByte)
{
    const QString broken = tmp.filePath(QStringLiteral("work/broken.fbk"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A file of plausible size that is no backup, so the restore gets under way and then
        // fails.
        f.write(QByteArray(64 * 1024, 'z'));
    }
    {
        // The data set's information file exists, as it does once the data set was listed.
        TDataInfomation info(dm);
        info.setConnectionMode(LOCAL);
        TDataInfomationRec rec;
        ASSERT_EQ(info.ReadDataInfo(folder, rec), 1);
    }
    // Taken after the information file has been dealt with and right before the restore, so any
    // difference afterwards is the restore's doing.
    const QByteArray before = readBytes(database);
    TBackupRestoreThread restore = job(TBackupRestoreThread::KindRestore, database, broken);
    restore.Run();
    // Has to come before the checks on messages, since the job's notices only get there by being
    // shown.
    restore.Notices.Show(dm.errors(), messages);
    EXPECT_TRUE(restore.Failed);
    // Code 200 stands for a restore that failed in the doing, unlike 201 and 202, which refuse it
    // beforehand.
    EXPECT_EQ(restore.Code, QStringLiteral("200"));
    EXPECT_EQ(readBytes(database), before);
    EXPECT_EQ(leftovers(), QStringList{});
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_TRUE(messages.texts().join(u'|').contains(QStringLiteral("データベースのリストアに失敗しました。")));
}

TEST_F(BackupRestore, TheTemporaryBackupIsMovedUnlessItIsTheBackupFileItself)
{
    TDatabaseBackup backup(dm);
    const QString temporary = TDatabaseBackup::TemporaryBackupPath(database);
    EXPECT_EQ(temporary, folder + QStringLiteral("/tmacc.fb_"));
    const QString elsewhere = tmp.filePath(QStringLiteral("work/saved.fbk"));
    {
        // An older file at the destination must be replaced by the move. It is only a few bytes
        // long, so a size above 1000 shows that the new backup took its place.
        QFile old(elsewhere);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    ASSERT_TRUE(backup.BackupFDB(TDatabaseBackup::ProtocolLocal, {}, database, elsewhere, false));
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_GT(QFileInfo(elsewhere).size(), 1000);

    // Here the destination is the temporary name itself. There is nothing to move, and deleting
    // the temporary file would delete the backup.
    ASSERT_TRUE(backup.BackupFDB(TDatabaseBackup::ProtocolLocal, {}, database, temporary, false));
    EXPECT_TRUE(QFileInfo::exists(temporary));
}

TEST_F(BackupRestore, TheToolRunsWithThePasswordInItsEnvironmentOnlyAndLocalHostUsesTheService)
{
    // The program folder's gbak notes how it was started, then is the real gbak.
    const QString gbak = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    ASSERT_FALSE(gbak.isEmpty());
    const QString notes = tmp.filePath(QStringLiteral("gbak-started"));
    {
        // The script appends its own path, its arguments and the value of ISC_PASSWORD to the
        // notes, then replaces itself with the real gbak, so the job still gets a genuine result.
        QFile script(ctx.settings().ProgramFolder + QStringLiteral("/gbak"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> '%1'\nprintf 'ISC_PASSWORD=%s\\n' \"$ISC_PASSWORD\" >> '%1'\nexec '%2' \"$@\"\n")
                         .arg(notes, gbak)
                         .toUtf8());
        // Without the right to execute, the script could not be started as a program.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    TDatabaseBackup backup(dm);
    EXPECT_EQ(backup.ToolPath(), ctx.settings().ProgramFolder + QStringLiteral("/gbak"));
    const QString saved = tmp.filePath(QStringLiteral("work/tool.fbk"));
    ASSERT_TRUE(backup.BackupViaTool(TDatabaseBackup::ProtocolTcp, {}, database, saved, true));
    rename(database, QStringLiteral("変更後の商号"));
    ASSERT_TRUE(backup.RestoreViaTool(TDatabaseBackup::ProtocolTcp, {}, database, saved, true))
        << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(shougou(database), QStringLiteral("株式会社テスト商事"));
    EXPECT_EQ(workingOperators(database), 0);

    const QString started = QString::fromUtf8(readBytes(notes));
    EXPECT_FALSE(started.isEmpty());
    // One backup and one restore make two starts and so two environment lines. The next check
    // counts the password anywhere in the notes: a third occurrence would have to be an argument.
    EXPECT_EQ(started.count(QStringLiteral("ISC_PASSWORD=") + kPassword), 2) << started.toStdString();
    EXPECT_EQ(started.count(kPassword), 2) << "the password on a command line: " << started.toStdString();

    // 127.0.0.1 means this computer: the services, not the tool.
    QFile::remove(notes);
    ASSERT_TRUE(backup.BackupViaTool(TDatabaseBackup::ProtocolTcp, QStringLiteral("127.0.0.1"), database, saved, true));
    ASSERT_TRUE(backup.RestoreViaTool(TDatabaseBackup::ProtocolTcp, QStringLiteral("127.0.0.1"), database, saved, true));
    EXPECT_FALSE(QFileInfo::exists(notes));

    // Without a backup file the tool is not started and nothing is said.
    messages.shown.clear();
    EXPECT_FALSE(backup.RestoreViaTool(TDatabaseBackup::ProtocolTcp, {}, database, tmp.filePath(QStringLiteral("none.fbk")), true));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(QFileInfo::exists(notes));
}

// ---------------------------------------------------------------------------------
// The trailer

TEST_F(BackupRestore, TheTrailerIsReadBackAndItsCutGivesTheBytesBeforeIt)
{
    const QString file = tmp.filePath(QStringLiteral("work/trailer.fbk"));
    // Contents whose length puts the marker across a 512-byte block boundary, and the
    // marker's text at offset 0, which is the file's own.
    QByteArray content = QByteArrayLiteral("## OrvantiZone is where this file begins");
    // The length comes to 1024 - 5 = 1019, so only the first five bytes of what is appended lie
    // before the block boundary at 1024. A search that looks at each block alone would miss a
    // marker split there.
    content += QByteArray(1024 - 5 - content.size(), '\x01');
    // The second body is the ordinary case: 1500 bytes leave 36 before the boundary at 1536, and
    // the marker's text does not occur in it.
    for (const QByteArray &body : {content, QByteArray(1500, '\x02')}) {
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(body);
        }
        TBackupRestoreThread writer(dm);
        // The values are matched by position, so their order must follow the fields of Info.
        writer.Info = {QStringLiteral("株式会社テスト商事"), QStringLiteral("2024/04/01"), QStringLiteral("2025/03/31"), 1200, 1250,
                       QStringLiteral("10.2.0"), 1, 1};
        writer.WriteBackupInfo(file);
        EXPECT_GT(QFileInfo(file).size(), body.size());

        // A second object, so the values can only have come from the file and not from the writer.
        TBackupRestoreThread reader(dm);
        ASSERT_TRUE(reader.ReadBackupInfo(file, false));
        EXPECT_EQ(reader.Info.Shougou, QStringLiteral("株式会社テスト商事"));
        EXPECT_EQ(reader.Info.Kimatu, QStringLiteral("2025/03/31"));
        EXPECT_EQ(reader.Info.Siwake, 1200);
        EXPECT_EQ(reader.Info.TotalSiwake, 1250);
        EXPECT_EQ(reader.Info.DataVersion, QStringLiteral("10.2.0"));
        EXPECT_EQ(reader.Info.Gassan, 1);
        EXPECT_EQ(reader.Info.UseMyNumber, 1);
        // With true the trailer is also cut off. The file must then equal the body exactly, even
        // where the body itself starts with the marker's text, and the working file used for the
        // cut must be gone.
        ASSERT_TRUE(reader.ReadBackupInfo(file, true));
        EXPECT_EQ(readBytes(file), body);
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("work/trailer.wk_"))));
    }
}

TEST_F(BackupRestore, ABackupWithoutTrailerIsLeftAloneAndANonNumberReadsZero)
{
    const QString file = tmp.filePath(QStringLiteral("work/plain.fbk"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(700, '\x03'));
    }
    TBackupRestoreThread reader(dm);
    // Asks for the cut although there is no trailer. The answer is false and the 700 bytes stay as
    // they are.
    EXPECT_FALSE(reader.ReadBackupInfo(file, true));
    EXPECT_EQ(readBytes(file), QByteArray(700, '\x03'));

    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // A trailer written by hand with only some of its fields. The word in SIWAKE reads as 0,
        // and GASSAN after it is still read, so one bad value does not stop the rest.
        f.write("## OrvantiZone\r\nSHOUGOU=X\r\nSIWAKE=many\r\nGASSAN=2\r\n");
    }
    ASSERT_TRUE(reader.ReadBackupInfo(file, false));
    EXPECT_EQ(reader.Info.Siwake, 0);
    EXPECT_EQ(reader.Info.Gassan, 2);
}

TEST_F(BackupRestore, ACompanyBackupIsNeverRestoredOverTheSystemDatabase)
{
    const QString backup = tmp.filePath(QStringLiteral("work/company.fbk"));
    // A sound backup of the wrong kind: the target's name is acceptable, so only the backup's
    // contents can give the mismatch away.
    TBackupRestoreThread save = job(TBackupRestoreThread::KindBackup, database, backup);
    save.Run();
    ASSERT_TRUE(save.Success) << messages.texts().join(u'|').toStdString();
    const QByteArray before = readBytes(systemDatabase());
    TBackupRestoreThread restore = job(TBackupRestoreThread::KindRestore, systemDatabase(), backup);
    restore.Run();
    restore.Notices.Show(dm.errors(), messages);
    EXPECT_TRUE(restore.Failed);
    // The code is 200 and not 201, because the target is a permitted file and the job fails only
    // once the backup turns out to hold company data.
    EXPECT_EQ(restore.Code, QStringLiteral("200"));
    // Compared inside EXPECT_TRUE so that a failure prints the short text and not the bytes of two
    // whole databases.
    EXPECT_TRUE(readBytes(systemDatabase()) == before) << "the system database changed";
    EXPECT_TRUE(messages.texts().join(u'|').contains(QStringLiteral("指定されたバックアップファイルは会計データのものです。システムデータベースには復元できません。")))
        << messages.texts().join(u'|').toStdString();
    // Looks beside the system database for files with this mark in their names; a refused restore
    // may leave none behind.
    const QStringList left = QDir(QFileInfo(systemDatabase()).path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("~rdrendo"));
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// A file at the temporary backup's name that this run did not make (left by another
// program, a link planted there) is never written through: the backup is a file of its
// own, readable by this user only, and what the name pointed to stays as it was.
TEST_F(BackupRestore, ABackupNeverWritesIntoAFileItFindsAtItsTemporaryName)
{
    const QString temporary = TDatabaseBackup::TemporaryBackupPath(database);
    const QString victim = tmp.filePath(QStringLiteral("elsewhere.txt"));
    const QByteArray victimBytes("somebody's own file");
    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "a link at the name" : "a file of mode 0644 at the name");
        // Clears the name for the next pass, since QFile::copy and QFile::link both refuse to
        // replace an existing file.
        QFile::remove(temporary);
        {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(victimBytes);
        }
        // Readable by group and others. QFile::copy takes the rights along, so a backup written
        // into the copy would keep them and fail the check on rights below.
        ASSERT_TRUE(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        if (asLink)
            ASSERT_TRUE(QFile::link(victim, temporary));
        else
            ASSERT_TRUE(QFile::copy(victim, temporary));
        const QString backupFile = tmp.filePath(QStringLiteral("work/saved.fbk"));
        QFile::remove(backupFile);
        TDatabaseBackup backup(dm);
        ASSERT_TRUE(backup.BackupFDB(TDatabaseBackup::ProtocolLocal, {}, database, backupFile, false))
            << messages.texts().join(u'|').toStdString();
        const QFileInfo made(backupFile);
        // If the link itself had been moved to the backup's name, the backup would still point at
        // the other file.
        EXPECT_FALSE(made.isSymLink());
        EXPECT_GT(made.size(), 1000);
        // The flags for the current user are masked out because Qt reports them beside the
        // owner's. What remains must be exactly read and write for the owner.
        EXPECT_EQ(made.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(readBytes(victim), victimBytes);
    }
}
