#include "datastore/DataRebuild.h"

#include "config/SystemDef.h"
#include "datastore/BackupRestoreThread.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/DatabaseBackup.h"
#include "datastore/DatabaseUse.h"
#include "datastore/DbFailure.h"
#include "platform/AtomicFile.h"
#include "platform/Environment.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

namespace {

const QString kBackupName = QStringLiteral("tmacc.fbk");
const QString kCopyFailed = QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。");
const QString kRebuildFailed = QStringLiteral("データ再構築の処理に失敗しました。");
const QString kInUse = QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間は"
                                      "データの再構築は行えません。");

// path with its extension (the part after the last "." of the file name) replaced.
QString withExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    return platform::joinPath(info.path(), info.completeBaseName() + extension);
}

} // namespace

TDataRebuild::TDataRebuild(TDM &dm, int source, const QString &folder)
    : m_dm(dm)
    , m_source(source)
    , m_folder(folder)
{
}

void TDataRebuild::setCatalogueRow(const TDataListRec &row, int dataPlace)
{
    m_row = row;
    m_dataPlace = dataPlace;
    m_hasRow = true;
}

bool TDataRebuild::serverModes() const
{
    return datastore::ServerModes(m_dm.settings());
}

QString TDataRebuild::DatabaseFile() const
{
    return platform::joinPath(m_folder, datastore::DataFileName(m_dm.settings()));
}

QString TDataRebuild::WorkingCopy() const
{
    if (m_source == SourceShared)
        return platform::joinPath(m_dm.settings().TempFolder, datastore::DataFileName(m_dm.settings()));
    return withExtension(DatabaseFile(), QStringLiteral(".fd_"));
}

QString TDataRebuild::BackupFile() const
{
    const QString folder = serverModes() ? m_folder : m_dm.settings().TempFolder;
    return withExtension(platform::joinPath(folder, kBackupName), QStringLiteral(".fb_"));
}

bool TDataRebuild::Attached()
{
    // The embedded engine lists the attachments of this program; the server those of
    // everybody. This program's own connection counts too: the restore replaces the file
    // under it.
    const QString host = serverModes() ? m_dm.settings().ServerHost : QString();
    if (m_dm.AccDatInConnection(TDM::RoleDat, host, m_folder, true))
        return true;
    // Another program of this computer with the embedded engine shows only to the
    // engine itself (DatabaseUse.h).
    try {
        return datastore::CheckDatabaseUse(m_dm.settings(), serverModes() ? host : QString(), DatabaseFile())
            == datastore::DatabaseUse::InUse;
    } catch (const rdr::fb::FbError &) {
        return true;
    }
}

// ---------------------------------------------------------------------------------
// Files, on this computer or (server modes) on the server's disk

bool TDataRebuild::fileExists(const QString &path)
{
    if (serverModes())
        return m_dm.Files.ServerFileOperation(QStringLiteral("FExist"), path);
    return QFileInfo(path).isFile();
}

bool TDataRebuild::removeFile(const QString &path)
{
    if (!fileExists(path))
        return false;
    if (serverModes())
        return m_dm.Files.ServerFileOperation(QStringLiteral("FDel"), path);
    return QFile::remove(path);
}

bool TDataRebuild::copyFile(const QString &source, const QString &target)
{
    if (serverModes()) {
        // The server's copy writes beside the target and renames it over the target.
        return m_dm.Files.ServerFileOperation(QStringLiteral("FCopy"), source, target);
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // A new copy of accounting data is this user's only (a replaced file keeps its mode).
    platform::AtomicFile out(target, 0600);
    if (!out.open())
        return false;
    constexpr qint64 kChunk = qint64(1) << 20;
    for (;;) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty())
            break;
        if (!out.write(chunk))
            return false;
    }
    if (in.error() != QFileDevice::NoError)
        return false;
    return out.commit();
}

int TDataRebuild::RemoveLeftovers()
{
    const TSystemDef &def = m_dm.settings();
    int removed = 0;
    auto removeLocal = [&](const QString &path) {
        if (QFileInfo(path).isFile() && QFile::remove(path))
            ++removed;
    };
    // TempFolder is on this computer in every mode.
    if (!def.TempFolder.isEmpty()) {
        removeLocal(platform::joinPath(def.TempFolder, kBackupName));
        removeLocal(withExtension(platform::joinPath(def.TempFolder, kBackupName), QStringLiteral(".fb_")));
        removeLocal(platform::joinPath(def.TempFolder, datastore::DataFileName(def)));
        if (!def.DataIniFile.isEmpty())
            removeLocal(platform::joinPath(def.TempFolder, def.DataIniFile));
        removed += platform::AtomicFile::removeStaleTemporaries(def.TempFolder);
    }
    // Beside the database: the safety copy and the backup's temporary file. The shared
    // side (source 1) holds neither; there only copies of this computer that died are
    // taken away.
    if (m_source == SourceDataList) {
        for (const QString &path : {WorkingCopy(), TDatabaseBackup::TemporaryBackupPath(DatabaseFile())}) {
            if (removeFile(path))
                ++removed;
        }
    }
    if (!serverModes())
        removed += platform::AtomicFile::removeStaleTemporaries(m_folder);
    return removed;
}

// ---------------------------------------------------------------------------------
// The run

void TDataRebuild::informationMessage(const QString &text)
{
    m_notices.sayLines(platform::MessageKind::Information, {text});
}

void TDataRebuild::setLock(bool on)
{
    // Server modes, data selection only: the catalogue row shows the data set locked
    // by the operator, so that nobody chooses it while it is rebuilt.
    if (!serverModes() || !m_hasRow || m_source != SourceDataList)
        return;
    if (on && m_row.DataLock != 0)
        return;
    if (!on && !m_lockedHere)
        return;
    const TSystemDef &def = m_dm.settings();
    const int group = def.GroupId * 10000;
    TDataListRec row = m_row;
    row.DataLock = on ? (group > 0 ? def.OperatorCode % group : def.OperatorCode) : 0;
    TDataSentakuListCtl list(m_dm);
    list.SetDataPlace(m_dataPlace);
    // A lock mark that cannot be written is told with the outcome; the rebuild goes on
    // without it.
    bool stored = false;
    m_notices.ran([&] { stored = list.UpdateDataListRecord(row, false); });
    m_lockedHere = on && stored;
}

bool TDataRebuild::putBack(const QString &working, const QString &database, datastore::TReplaceHold *held)
{
    // A failed job never replaced the database; the backup's attachment only touched its
    // header page. The safety copy goes back only while nobody has the database open:
    // somebody who opened it since works in that file, and a copy renamed over it would
    // take their work away (they would go on writing into the file that was replaced).
    // Then the database stays as it is, whole. On this computer the hold kept since
    // before the copy was taken has let nobody in.
    try {
        const QString host = serverModes() ? m_dm.settings().ServerHost : QString();
        datastore::TReplaceHold own(m_dm.settings(), host, database);
        datastore::TReplaceHold &hold = held ? *held : own;
        if (held ? !hold.keepsOut() : !hold.take())
            return true;
        if (!copyFile(working, database))
            return false;
        hold.replaced();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TDataRebuild::runJob(platform::ProgressReport *progress, datastore::TReplaceHold *held)
{
    TBackupRestoreThread job(m_dm);
    job.Hold = held;
    // The data selection's data set is rebuilt where it is (the restore replaces it in
    // one rename); a shared one in its working copy.
    job.Prepare(TBackupRestoreThread::KindRebuild, m_source == SourceShared ? WorkingCopy() : DatabaseFile(), BackupFile());
    job.MyNumberSteps = false;
    job.Progress = progress;
    job.Run();
    m_notices.append(job.Notices);
    if (!job.Success && !job.Message1.isEmpty()) {
        QStringList lines{job.Message1};
        if (!job.Message2.isEmpty())
            lines << job.Message2;
        m_notices.sayLines(platform::MessageKind::Information, lines);
    }
    return job.Success;
}

bool TDataRebuild::Run(platform::ProgressReport *progress)
{
    m_notices = {};
    setLock(true);
    RemoveLeftovers();
    const QString database = DatabaseFile();
    const QString working = WorkingCopy();
    bool rebuilt = false;
    // On this computer nobody else may open the database from before the safety copy
    // and the backup read it until the rebuilt file (or the safety copy) has replaced
    // it: work committed in between would be gone with the replacement. The data
    // server's attachments of other computers are kept out only for the replacement
    // itself (the restore's own hold), as before.
    std::optional<datastore::TReplaceHold> hold;
    bool held = true;
    if (!serverModes() && m_source == SourceDataList) {
        hold.emplace(m_dm.settings(), QString(), database);
        // A hold that cannot be taken ends the rebuild before anything was read.
        held = false;
        const bool asked = m_notices.ran([&] {
            held = datastore::failAs(QStringLiteral("TDataRebuild.Run"), kRebuildFailed, [&] { return hold->take(); });
        });
        if (asked && !held)
            informationMessage(kInUse);
    }
    if (!held) {
        // Nothing was read or written.
    } else if (!copyFile(database, working)) {
        informationMessage(kCopyFailed);
    } else {
        const bool jobDone = runJob(progress, hold ? &*hold : nullptr);
        bool failedHere = false;
        if (jobDone) {
            try {
                if (m_source == SourceShared && !copyFile(working, database))
                    throw std::runtime_error("the rebuilt copy could not replace the database");
                TDataInfomation info(m_dm);
                info.SetStatus(m_folder, DataStatusFree);
                rebuilt = true;
            } catch (const std::exception &) {
                failedHere = true;
            }
        }
        // The database as it was: the safety copy goes back over it (the shared side's
        // database was never touched).
        if (!rebuilt && m_source == SourceDataList && !putBack(working, database, hold ? &*hold : nullptr))
            failedHere = true;
        if (failedHere)
            informationMessage(kRebuildFailed);
    }
    removeFile(working);
    removeFile(BackupFile());
    setLock(false);
    return rebuilt;
}
