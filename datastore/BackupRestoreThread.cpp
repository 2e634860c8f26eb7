#include "datastore/BackupRestoreThread.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "datastore/DatabaseBackup.h"
#include "datastore/DatabaseUse.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/ServerFiles.h"
#include "platform/Interrupt.h"
#include "firebird/Statement.h"
#include "platform/AtomicFile.h"
#include "platform/Cp932.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/FolderCopy.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

using platform::MessageKind;
using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

const QString kBackupOperation = QStringLiteral("BackupDatabase");
const QString kRestoreOperation = QStringLiteral("RestoreDatabase");
const QString kBackupContext = QStringLiteral("TDM.BackupFDB");
const QString kRestoreContext = QStringLiteral("TDM.RestoreFDB");
const QString kBackupFailed = QStringLiteral("データベースのバックアップに失敗しました。");
const QString kRestoreFailed = QStringLiteral("データベースのリストアに失敗しました。");
const QString kBackupStopped = QStringLiteral("データベースの保存処理を中止しました。");
const QString kRestoreStopped = QStringLiteral("データベースの復元処理を中止しました。");
const QString kNotOurs = QStringLiteral("指定されたファイルはトルメア財務用のデータではありません。");
const QByteArray kMarker = QByteArrayLiteral("## OrvantiZone");
const QByteArray kMarkerLine = QByteArrayLiteral("## OrvantiZone\r\n");
// The trailer as it is read: at most this many bytes from the marker on.
constexpr qint64 kTrailerBlock = 512;
const QList<QByteArray> kTrailerKeys = {"SHOUGOU", "KISHU", "KIMATU", "SIWAKE", "TOTALSIWAKE", "DATAVARSION", "GASSAN", "USEMYNUMBER"};

// Whether text (what follows the marker line) is a trailer's body: name=value lines of
// the trailer's names, each ended by CR LF, up to the end of the file.
bool isTrailerBody(const QByteArray &text)
{
    if (!text.endsWith("\r\n"))
        return false;
    bool named = false;
    for (const QByteArray &line : text.chopped(1).split('\n')) {
        if (!line.endsWith('\r'))
            return false;
        const QByteArray entry = line.chopped(1);
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0 || !kTrailerKeys.contains(entry.left(eq)) || entry.contains('\r'))
            return false;
        named = named || entry.left(eq) == "SHOUGOU";
    }
    return named;
}

enum class FileKind { Other, System, Company };

// The system file name is tested first, so a path that contains both names counts as System. The
// match may lie anywhere in the path and ignores case.
FileKind kindOf(const TSystemDef &sd, const QString &database)
{
    if (database.contains(datastore::DataDefFileName(sd), Qt::CaseInsensitive))
        return FileKind::System;
    if (database.contains(datastore::DataFileName(sd), Qt::CaseInsensitive))
        return FileKind::Company;
    return FileKind::Other;
}

// The comparison is exact: another name for this same machine counts as remote and leads to the
// TCP protocol.
bool onThisComputer(const QString &host)
{
    return host.isEmpty() || host == datastore::kLocalHost;
}

// Text that is not wholly a number gives 0, as does a value too large for int: " 12 " gives 12,
// "12x" gives 0.
int integerOf(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The backup's copy on the data server's disk, and its key in the transfer table.
QString serverCopyPath(const TSystemDef &sd)
{
    return platform::joinPath(sd.ServerTempFolder, QStringLiteral("tmacc.%1").arg(sd.OperatorCode));
}

// The operator code keeps the transfers of different operators apart: operator 7 uses the row
// TMZ_7 and the server file tmacc.7.
QString transferKey(const TSystemDef &sd)
{
    return QStringLiteral("TMZ_%1").arg(sd.OperatorCode);
}

void ensureServerTemp(TDataInfoServices &dm)
{
    const QString folder = dm.settings().ServerTempFolder;
    if (!dm.serverFiles().ServerFileOperation(QStringLiteral("DExist"), folder))
        dm.serverFiles().ServerFileOperation(QStringLiteral("MkDir"), folder);
}

void deleteTransfer(rdr::fb::Transaction &t, const QString &key)
{
    Statement(t, QStringLiteral("DELETE FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID")).set(QStringLiteral("CONTENT_ID"), key).execute();
}

// Runs one step of the job: whether it succeeded. A step that failed ends the job with
// its code; its failure is noted first, for the creator to show before the code's text.
template <class Step>
bool stepDone(TJobNotices &notices, Step &&step)
{
    bool done = false;
    notices.ran([&] { done = step(); });
    return done;
}

// A step of the job that is one named operation: what it throws fails as that operation.
template <class Step>
bool stepDone(TJobNotices &notices, const QString &context, const QString &message, Step &&step)
{
    return stepDone(notices, [&] { return datastore::failAs(context, message, step); });
}

} // namespace

TBackupRestoreThread::TBackupRestoreThread(TDataInfoServices &dm)
    : m_dm(dm)
{
}

// An empty Host in local mode is what onThisComputer later recognises. Info, WriteTrailer,
// AskMyNumber and SecondDatabaseFile are left alone, so the caller sets them separately.
void TBackupRestoreThread::Prepare(int kind, const QString &databaseFile, const QString &backupFile)
{
    const TSystemDef &sd = m_dm.settings();
    Kind = kind;
    ServerVariant = sd.ConnectionMode != LOCAL;
    Host = ServerVariant ? sd.ServerHost : QString();
    DatabaseFile = databaseFile;
    BackupFile = backupFile;
    KeepIndexes = true;
}

// For a refused job line1 carries the reason and line2 the note that the job was stopped; a job
// that failed while working has only the note, in line1. Failed is not touched here, since Run
// derives it from Success at the end.
void TBackupRestoreThread::fail(const QString &operation, const QString &code, const QString &line1, const QString &line2)
{
    Success = false;
    Operation = operation;
    Code = code;
    Message1 = line1;
    Message2 = line2;
}

void TBackupRestoreThread::Run()
{
    Success = false;
    Failed = true;
    Operation.clear();
    Code.clear();
    Message1.clear();
    Message2.clear();
    Notices = {};
    // An error that escapes a step ends the job without a code, with that error as its
    // notice. A stop on request passes to the creator (the results say failed).
    if (!Notices.ran([&] {
            datastore::failAs(QStringLiteral("TBackupRestoreThread.Run"), QStringLiteral("データベースの処理に失敗しました。"),
                              [&] { runSteps(); });
        }))
        Success = false;
    Failed = !Success;
}

void TBackupRestoreThread::runSteps()
{
    const TSystemDef &sd = m_dm.settings();
    switch (Kind) {
    case KindBackup:
        if (MyNumberSteps && Info.UseMyNumber == 1 && AskMyNumber) {
            // The personal numbers stay in the saved data only when their administrator
            // says so; the trailer then tells the restore.
            platform::DesktopServices &desktop = m_dm.errors().desktop();
            bool include = false;
            if (sd.MyNumberAdmin)
                include = desktop.showMessage(MessageKind::Confirmation, QStringLiteral("保存データにマイナンバー情報を含めますか？"),
                                              platform::MessageButtons::YesNo, platform::MessageResult::No)
                    == platform::MessageResult::Yes;
            else
                desktop.showMessage(MessageKind::Information, QStringLiteral("保存データにマイナンバー情報は含まれません。"));
            if (!include)
                Info.UseMyNumber = 0;
        }
        backupJob();
        break;
    case KindRestore:
        if (MyNumberSteps && Info.UseMyNumber == 0 && kindOf(sd, DatabaseFile) == FileKind::Company) {
            TDataInfomation info(m_dm);
            TDataInfomationRec target;
            if (QFileInfo::exists(DatabaseFile) && info.ReadDataInfo(QFileInfo(DatabaseFile).path(), target) == 1
                && target.UseMyNumber == 1) {
                fail(kRestoreOperation, QStringLiteral("200"),
                     QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。"), kRestoreStopped);
                break;
            }
        }
        restoreJob();
        break;
    case KindBackupRestore:
    case KindRebuild: {
        if (Kind == KindRebuild)
            SecondDatabaseFile = DatabaseFile;
        // Both steps run where the database is: in the data server through its
        // services over TCP (the backup file then lies on the server's disk, beside
        // the database, and never passes this computer), else with the local engine.
        // gbak on this computer would write the backup here, under a path that
        // names a place on the server.
        TDatabaseBackup backup(m_dm);
        backup.setProgress(Progress);
        backup.setHold(Hold);
        const bool tcp = ServerVariant || !onThisComputer(Host);
        const int protocol = tcp ? TDatabaseBackup::ProtocolTcp : TDatabaseBackup::ProtocolLocal;
        const QString host = tcp ? Host : QString();
        Success = stepDone(Notices, [&] {
            return backup.BackupFDB(protocol, host, DatabaseFile, BackupFile, tcp)
                && backup.RestoreFDB(protocol, host, SecondDatabaseFile, BackupFile, true);
        });
        if (!Success && backup.TargetInUse())
            failInUse();
        break;
    }
    default:
        break;
    }
}

void TBackupRestoreThread::backupJob()
{
    const TSystemDef &sd = m_dm.settings();
    if (kindOf(sd, DatabaseFile) == FileKind::Other) {
        fail(kBackupOperation, QStringLiteral("101"), kNotOurs, kBackupStopped);
        return;
    }
    TDatabaseBackup backup(m_dm);
    backup.setProgress(Progress);
    const QByteArray trailer = WriteTrailer ? TrailerBytes() : QByteArray();
    backup.setTrailer(trailer);
    bool trailerWritten = false;
    bool ok = false;
    if (!ServerVariant) {
        ok = stepDone(Notices, [&] {
            return onThisComputer(Host) ? backup.BackupFDB(TDatabaseBackup::ProtocolLocal, QString(), DatabaseFile, BackupFile, false)
                                        : backup.BackupFDB(TDatabaseBackup::ProtocolTcp, Host, DatabaseFile, BackupFile, true);
        });
    } else if (!sd.ServerTempFolder.isEmpty() && m_dm.serverFiles().fnFileManConnected(sd.ServerHost)) {
        const QString serverCopy = serverCopyPath(sd);
        const QString key = transferKey(sd);
        ok = stepDone(Notices, kBackupContext, kBackupFailed, [&] {
            bool copied = false;
            ensureServerTemp(m_dm);
            if (backup.BackupFDB(TDatabaseBackup::ProtocolTcp, Host, DatabaseFile, serverCopy, true)) {
                rdr::fb::Transaction &t = m_dm.serverFiles().IBTransFileMan;
                TransactionScope scope(t);
                deleteTransfer(t, key);
                Statement(t, QStringLiteral("INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(:CONTENT_ID,SP_FILETOBLOB(:PATH))"))
                    .set(QStringLiteral("CONTENT_ID"), key)
                    .set(QStringLiteral("PATH"), serverCopy)
                    .execute();
                t.commitRetaining();
                Statement select(t, QStringLiteral("SELECT CONTENT_ID,CONTENT FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID"));
                select.set(QStringLiteral("CONTENT_ID"), key);
                if (const auto row = select.first()) {
                    const QByteArray content = (*row)[u"CONTENT"].toBytes();
                    QString reason;
                    // A backup holds the books: for this user (and at most its group) only.
                    platform::AtomicFile file(BackupFile, 0600);
                    file.limitMode(0660);
                    copied = !content.isEmpty() && file.open() && file.write(content) && file.write(trailer) && file.commit();
                    trailerWritten = copied;
                    reason = file.errorText();
                    if (!content.isEmpty() && !copied)
                        Notices.fail(DbFailure(kBackupContext, kBackupFailed, std::runtime_error(reason.toStdString())));
                }
                deleteTransfer(t, key);
                scope.commit();
            }
            return copied;
        });
        m_dm.serverFiles().ServerFileOperation(QStringLiteral("FDel"), serverCopy);
        m_dm.serverFiles().IBFileMan.detach();
    } else {
        ok = stepDone(Notices, [&] { return backup.BackupViaTool(TDatabaseBackup::ProtocolTcp, Host, DatabaseFile, BackupFile, true); });
    }
    if (!ok) {
        fail(kBackupOperation, QStringLiteral("100"), kBackupStopped, QString());
        return;
    }
    // Where the backup was made beside its file, the trailer went in before it replaced
    // the older backup.
    if (WriteTrailer && !trailerWritten && !backup.TrailerWritten())
        WriteBackupInfo(BackupFile);
    Success = true;
}

void TBackupRestoreThread::restoreJob()
{
    const TSystemDef &sd = m_dm.settings();
    const FileKind kind = kindOf(sd, DatabaseFile);
    if (kind == FileKind::Other) {
        fail(kRestoreOperation, QStringLiteral("201"), kNotOurs, kRestoreStopped);
        return;
    }
    const int role = kind == FileKind::System ? TDataInfoServices::RoleDef : TDataInfoServices::RoleDat;
    const QString folder = QFileInfo(DatabaseFile).path();
    // A data set open in a program of another computer of a shared folder is known by
    // its in-use mark (a mark of this computer whose process is gone is taken back by
    // the reading), the server's attachments by its list. Neither touches the target;
    // the engine's own view, which needs an attachment, is asked again right before the
    // replacement (TDatabaseBackup), once the restored file has been checked.
    bool markedInUse = false;
    if (sd.ConnectionMode == LOCAL && kind == FileKind::Company && QFileInfo::exists(DatabaseFile)) {
        TDataInfomation info(m_dm);
        TDataInfomationRec rec;
        markedInUse = info.ReadDataInfo(folder, rec) == 1 && rec.Status == DataStatusInUse;
    }
    if (markedInUse || m_dm.AccDatInConnection(role, Host, folder, false)) {
        failInUse();
        return;
    }
    TDatabaseBackup backup(m_dm);
    backup.setProgress(Progress);
    bool ok = false;
    if (!ServerVariant) {
        ok = stepDone(Notices, [&] {
            return onThisComputer(Host) ? backup.RestoreFDB(TDatabaseBackup::ProtocolLocal, QString(), DatabaseFile, BackupFile, KeepIndexes)
                                        : backup.RestoreFDB(TDatabaseBackup::ProtocolTcp, Host, DatabaseFile, BackupFile, KeepIndexes);
        });
    } else if (!sd.ServerTempFolder.isEmpty() && m_dm.serverFiles().fnFileManConnected(sd.ServerHost)) {
        const QString serverCopy = serverCopyPath(sd);
        const QString key = transferKey(sd);
        bool written = false;
        stepDone(Notices, kRestoreContext, kRestoreFailed, [&] {
            ensureServerTemp(m_dm);
            QFile local(BackupFile);
            if (!local.open(QIODevice::ReadOnly))
                throw std::runtime_error(QStringLiteral("%1: %2").arg(BackupFile, local.errorString()).toStdString());
            rdr::fb::Transaction &t = m_dm.serverFiles().IBTransFileMan;
            TransactionScope scope(t);
            deleteTransfer(t, key);
            Statement(t, QStringLiteral("INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(:CONTENT_ID,:CONTENT)"))
                .set(QStringLiteral("CONTENT_ID"), key)
                .set(QStringLiteral("CONTENT"), local.readAll())
                .execute();
            t.commitRetaining();
            Statement write(t, QStringLiteral("SELECT CONTENT_ID,SP_BLOBTOFILE(:PATH, CONTENT) AS CONTENT FROM FILETRANS "
                                              "WHERE CONTENT_ID=:CONTENT_ID"));
            write.set(QStringLiteral("PATH"), serverCopy).set(QStringLiteral("CONTENT_ID"), key);
            if (const auto row = write.first())
                written = (*row)[u"CONTENT"].toInt() > 0;
            deleteTransfer(t, key);
            scope.commit();
            return true;
        });
        if (written)
            ok = stepDone(Notices, [&] { return backup.RestoreFDB(TDatabaseBackup::ProtocolTcp, Host, DatabaseFile, serverCopy, KeepIndexes); });
        m_dm.serverFiles().ServerFileOperation(QStringLiteral("FDel"), serverCopy);
        m_dm.serverFiles().IBFileMan.detach();
    } else {
        ok = stepDone(Notices, [&] { return backup.RestoreViaTool(TDatabaseBackup::ProtocolTcp, Host, DatabaseFile, BackupFile, KeepIndexes); });
    }
    if (!ok && backup.TargetInUse()) {
        failInUse();
        return;
    }
    if (!ok) {
        fail(kRestoreOperation, QStringLiteral("200"), kRestoreStopped, QString());
        return;
    }
    Success = true;
}

void TBackupRestoreThread::failInUse()
{
    fail(kRestoreOperation, QStringLiteral("202"), QStringLiteral("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。"),
         kRestoreStopped);
}

// ---------------------------------------------------------------------------------
// The information trailer

QByteArray TBackupRestoreThread::TrailerBytes() const
{
    if (Info.Shougou.isEmpty())
        return {};
    const QString text = QStringLiteral("## OrvantiZone\r\nSHOUGOU=%1\r\nKISHU=%2\r\nKIMATU=%3\r\nSIWAKE=%4\r\nTOTALSIWAKE=%5\r\n"
                                        "DATAVARSION=%6\r\nGASSAN=%7\r\nUSEMYNUMBER=%8\r\n")
                             .arg(Info.Shougou, Info.Kishu, Info.Kimatu)
                             .arg(Info.Siwake)
                             .arg(Info.TotalSiwake)
                             .arg(Info.DataVersion)
                             .arg(Info.Gassan)
                             .arg(Info.UseMyNumber);
    return cp932::encode(text);
}

void TBackupRestoreThread::WriteBackupInfo(const QString &backupFile)
{
    const QByteArray bytes = TrailerBytes();
    if (bytes.isEmpty())
        return;
    QFile file(backupFile);
    const auto failed = [&] {
        throw std::runtime_error(QStringLiteral("%1: %2").arg(backupFile, file.errorString()).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        failed();
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        failed();
}

bool TBackupRestoreThread::ReadBackupInfo(const QString &backupFile, bool cut)
{
    QFile file(backupFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The trailer is found by its form at the end of the file, never by searching the
    // data: a backup's data may hold the marker's text (an account or asset named so).
    // Of the marker lines in the last bytes, the last one that a well-formed trailer
    // follows up to the end of the file is the trailer's; one at offset 0 is the file's
    // own content.
    const qint64 size = file.size();
    const qint64 tailAt = std::max<qint64>(0, size - kTrailerBlock);
    file.seek(tailAt);
    const QByteArray tail = file.read(size - tailAt);
    qint64 markerAt = -1;
    QByteArray trailer;
    for (qsizetype hit = tail.lastIndexOf(kMarkerLine); hit >= 0; hit = hit > 0 ? tail.lastIndexOf(kMarkerLine, hit - 1) : -1) {
        if (tailAt + hit > 0 && isTrailerBody(tail.mid(hit + kMarkerLine.size()))) {
            markerAt = tailAt + hit;
            trailer = tail.mid(hit);
            break;
        }
    }
    file.close();

    if (cut && markerAt >= 0) {
        const QString work = platform::joinPath(QFileInfo(backupFile).path(), QFileInfo(backupFile).completeBaseName() + QStringLiteral(".wk_"));
        QFile::remove(work);
        if (QFile::rename(backupFile, work)) {
            QFile source(work);
            bool copied = false;
            if (source.open(QIODevice::ReadOnly)) {
                platform::AtomicFile target(backupFile);
                copied = target.open();
                qint64 left = markerAt;
                while (copied && left > 0) {
                    const QByteArray chunk = source.read(std::min<qint64>(left, 1 << 20));
                    copied = !chunk.isEmpty() && target.write(chunk);
                    left -= chunk.size();
                }
                copied = copied && target.commit();
            }
            source.close();
            if (copied)
                QFile::remove(work);
            else
                QFile::rename(work, backupFile); // the file stays as it was
        }
    }

    Info = TBackupInfo{};
    for (const QString &line : cp932::decode(trailer).split(QStringLiteral("\r\n"))) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (name == u"SHOUGOU")
            Info.Shougou = value;
        else if (name == u"KISHU")
            Info.Kishu = value;
        else if (name == u"KIMATU")
            Info.Kimatu = value;
        else if (name == u"SIWAKE")
            Info.Siwake = integerOf(value);
        else if (name == u"TOTALSIWAKE")
            Info.TotalSiwake = integerOf(value);
        else if (name == u"DATAVARSION")
            Info.DataVersion = value;
        else if (name == u"GASSAN")
            Info.Gassan = integerOf(value);
        else if (name == u"USEMYNUMBER")
            Info.UseMyNumber = integerOf(value);
    }
    return !Info.Shougou.isEmpty();
}
