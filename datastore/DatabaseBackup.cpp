#include "datastore/DatabaseBackup.h"
#include "datastore/ServiceProgressText.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "datastore/DatabaseFiles.h"
#include "datastore/DatabaseUse.h"
#include "datastore/DbFailure.h"
#include "datastore/ServerFiles.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"
#include "platform/AtomicFile.h"
#include "platform/FolderCopy.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/Interrupt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kBackupContext = QStringLiteral("TDM.BackupFDB");
const QString kRestoreContext = QStringLiteral("TDM.RestoreFDB");
const QString kBackupMessage = QStringLiteral("データベースのバックアップに失敗しました。");
const QString kRestoreMessage = QStringLiteral("データベースのリストアに失敗しました。");
const QString kFixedBackupName = QStringLiteral("tmacc.fbk");

// Swaps only the last extension: "/d/a.b.fbk" with ".fb_" gives "/d/a.b.fb_".
QString withExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    return platform::joinPath(info.path(), info.completeBaseName() + extension);
}

// The file a restore writes before it replaces its target: hidden, beside the target.
// On this computer its name is unique and carries this process, so that the one of a
// killed run is swept by the next write into the folder; on the data server's disk,
// which cannot be listed from here, it is one name per target that the next restore
// of the target removes first.
QString restoreWorkPath(const QString &database, bool onThisComputer)
{
    if (onThisComputer)
        return platform::AtomicFile::temporaryPathFor(database + QStringLiteral(".rs_"));
    const QFileInfo info(database);
    return platform::joinPath(info.path(), u'.' + info.fileName() + QStringLiteral(".rs_"));
}

// A restore that must not go on; its text is the cause shown to the user.
struct ERestoreRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The lines of a tool or service that reported an error: gbak says "ERROR" whenever it
// gave up (a cut file says "Backup incomplete" and still ends its output normally).
bool reportsError(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.contains(QStringLiteral("ERROR"), Qt::CaseSensitive))
            return true;
    }
    return false;
}

// Whether the verbose output of a backup or restore reached its last step. gbak in the
// services says nothing in its output when it stops early (a cut backup file makes it
// ask the console for the next volume and give up there), so a whole run is known by
// the line of its end: "closing file, committing, and finishing" after a backup,
// "finishing, closing, and going home" after a restore.
bool reachedTheEnd(const QStringList &lines, const QString &lastStep)
{
    for (const QString &line : lines) {
        if (line.contains(lastStep))
            return true;
    }
    return false;
}

void throwRuntime(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Lets the caller's events run: the window repaints while the work goes on.
void letEventsRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Runs work on a thread of its own, with its own service attachment, while this thread
// processes its events and shows the lines the work reports. What work throws is
// thrown here.
template <class Work>
void runBeside(platform::ProgressReport *progress, TServiceProgressText::Kind kind, Work &&work)
{
    TServiceProgressText shown(kind);
    std::mutex mutex;
    QStringList pending;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            work([&](const QString &line) {
                const std::lock_guard lock(mutex);
                pending << line;
            });
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    qint64 lines = 0;
    const auto showPending = [&] {
        QStringList taken;
        {
            const std::lock_guard lock(mutex);
            taken.swap(pending);
        }
        if (!progress || taken.isEmpty())
            return;
        lines += taken.size();
        // The engine's verbose lines become our own, in Japanese.
        for (const QString &line : taken) {
            progress->logLine(line);
            shown.take(line);
        }
        progress->setText(shown.text());
        progress->advance(lines);
    };
    while (!done) {
        letEventsRun();
        showPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    showPending();
    if (error)
        std::rethrow_exception(error);
}

// Makes a file written by somebody else (the engine) durable before it replaces anything.
void syncFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // errno is saved first because close may overwrite it before the message is built.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throwRuntime(QStringLiteral("%1: %2").arg(path, platform::systemErrorText(error)));
    }
    ::close(fd);
}

// Makes a rename in this folder durable. It is best effort: the rename has already happened, so a
// failure here is not reported.
void syncFolder(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Appends the trailer to a backup that nothing reads yet.
void appendTrailer(const QString &path, const QByteArray &trailer)
{
    if (trailer.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(trailer) != trailer.size() || !file.flush())
        throwRuntime(QStringLiteral("%1: %2").arg(path, file.errorString()));
}

// Replaces target by source in one rename, both on this computer; both must be in one
// file system (they are: source is made beside target).
bool renameOver(const QString &source, const QString &target)
{
    // On failure nothing else is called before returning, since replaceWithRestored builds its
    // message from errno.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    syncFolder(QFileInfo(target).path());
    return true;
}

} // namespace

TDatabaseBackup::TDatabaseBackup(TDataInfoServices &dm)
    : m_dm(dm)
{
}

// Only the folder of database counts: "/d/x.fdb" gives "/d/tmacc.fb_", whatever the database file
// is called.
QString TDatabaseBackup::TemporaryBackupPath(const QString &database)
{
    return withExtension(platform::joinPath(QFileInfo(database).path(), kFixedBackupName), QStringLiteral(".fb_"));
}

// A gbak in the program folder wins over one on the search path. The result is empty when neither
// exists, which runTool turns into its "not started" error.
QString TDatabaseBackup::ToolPath() const
{
    const QString folder = m_dm.settings().ProgramFolder;
    if (!folder.isEmpty()) {
        const QString beside = platform::joinPath(folder, QStringLiteral("gbak"));
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStandardPaths::findExecutable(QStringLiteral("gbak"));
}

void TDatabaseBackup::replaceWithRestored(const QString &work, const QString &database)
{
    if (m_dm.settings().ConnectionMode == LOCAL) {
        if (!renameOver(work, database))
            throwRuntime(QStringLiteral("%1: %2").arg(database, platform::systemErrorText(errno)));
    } else if (!m_dm.serverFiles().ServerFileOperation(QStringLiteral("FCopy"), work, database)) {
        // The server writes its copy beside the target and renames it over, in one step.
        throwRuntime(QStringLiteral("%1: 復元したデータベースで置き換えられませんでした。").arg(database));
    }
}

void TDatabaseBackup::dropRestoreWork(const QString &work)
{
    if (m_dm.settings().ConnectionMode == LOCAL)
        QFile::remove(work);
    else
        m_dm.serverFiles().ServerFileOperation(QStringLiteral("FDel"), work);
}

void TDatabaseBackup::checkRestored(const QString &host, const QString &work, const QString &database)
{
    const TSystemDef &sd = m_dm.settings();
    const QString name = host.isEmpty() ? work : host + u':' + work;
    rdr::fb::Attachment db = rdr::fb::Attachment::open(name, datastore::AdministrationParams(sd, host));
    const datastore::DatabaseKind expected = database.contains(datastore::DataDefFileName(sd), Qt::CaseInsensitive)
        ? datastore::DatabaseKind::System
        : datastore::DatabaseKind::Company;
    const datastore::DatabaseKind found = datastore::DatabaseKindOf(db);
    if (found != expected)
        throw ERestoreRefused(QStringLiteral("指定されたバックアップファイルは%1のものです。%2には復元できません。")
                                  .arg(datastore::DatabaseKindText(found), datastore::DatabaseKindText(expected))
                                  .toStdString());
    if (expected == datastore::DatabaseKind::Company) {
        // Nobody works in a restored copy yet.
        rdr::fb::Transaction t(db);
        rdr::fb::TransactionScope scope(t);
        rdr::fb::Statement(t, QStringLiteral("DELETE FROM OPINF")).execute();
        scope.commit();
    }
    db.detach();
    // The whole file, page by page, read-only.
    rdr::fb::ServiceManager service;
    service.attach(host, datastore::UseCheckParams(sd, host));
    const QStringList lines = service.validate(work);
    service.detach();
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            throw ERestoreRefused(QStringLiteral("復元したデータベースの検証で異常が見つかりました。\r%1").arg(line.trimmed()).toStdString());
    }
}

bool TDatabaseBackup::finishRestore(const QString &host, const QString &work, const QString &database)
{
    checkRestored(host, work, database);
    // Durable before the hold: the time in which nobody can attach stays short.
    if (m_dm.settings().ConnectionMode == LOCAL)
        syncFile(work);
    platform::throwIfInterrupted();
    // Nobody may work in the target while it is replaced: the engine shuts it down,
    // which it refuses while anybody is attached, and nobody attaches until the rename
    // put the restored file in its place. A caller's hold kept since before the backup
    // serves here (our own attachment would keep a new one from being taken).
    if (m_hold && m_hold->covers(host, database)) {
        if (!m_hold->keepsOut()) {
            m_targetInUse = true;
            return false;
        }
        replaceWithRestored(work, database);
        m_hold->replaced();
        return true;
    }
    datastore::TReplaceHold hold(m_dm.settings(), host, database);
    if (datastore::CheckDatabaseUse(m_dm.settings(), host, database) == datastore::DatabaseUse::InUse || !hold.take()) {
        m_targetInUse = true;
        return false;
    }
    replaceWithRestored(work, database);
    hold.replaced();
    return true;
}

bool TDatabaseBackup::BackupFDB(int protocol, const QString &host, const QString &database, const QString &backupFile,
                                bool directTarget)
{
    const TSystemDef &sd = m_dm.settings();
    m_trailerWritten = false;
    // On this computer the backup is written into a file of this run alone, made here
    // beside the database: a file or a link that somebody left at the temporary name is
    // never written through, and a killed run's file is swept by the next one.
    const bool ownTemporary = !directTarget && sd.ConnectionMode == LOCAL && protocol == ProtocolLocal;
    const QString target = directTarget ? backupFile
        : ownTemporary                   ? platform::AtomicFile::temporaryPathFor(TemporaryBackupPath(database))
                                         : TemporaryBackupPath(database);
    const bool removeOnFailure = !directTarget && target != backupFile && sd.ConnectionMode == LOCAL;
    // A backup that fails or stops leaves no half file beside the database.
    auto leftover = qScopeGuard([&] {
        if (removeOnFailure)
            QFile::remove(target);
    });
    datastore::failAs(kBackupContext, kBackupMessage, [&] {
        platform::throwIfInterrupted();
        if (ownTemporary) {
            platform::AtomicFile::removeStaleTemporaries(QFileInfo(database).path());
            const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                throwRuntime(QStringLiteral("%1: %2").arg(target, platform::systemErrorText(errno)));
            ::close(fd);
        } else if (protocol == ProtocolLocal && !QFileInfo::exists(target)) {
            // Made here first, readable by this user only: the engine writes a backup
            // into an existing file and keeps its permissions, else it makes one for all.
            QFile::remove(target);
            const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                throwRuntime(QStringLiteral("%1: %2").arg(target, platform::systemErrorText(errno)));
            ::close(fd);
        }
        const rdr::fb::ConnectParams params = datastore::ConnectionParams(sd);
        QStringList output;
        runBeside(m_progress, TServiceProgressText::Backup, [&](const rdr::fb::ServiceLineSink &sink) {
            rdr::fb::ServiceManager service;
            service.attach(protocol == ProtocolLocal ? QString() : host, params);
            rdr::fb::BackupOptions options;
            options.verbose = true;
            options.ignoreLimbo = true;
            options.noGarbageCollect = true;
            options.nonTransportable = true;
            options.onLine = sink;
            output = service.backup(database, target, options);
            service.detach();
        });
        if (reportsError(output) || !reachedTheEnd(output, QStringLiteral("closing file, committing, and finishing")))
            throwRuntime(QStringLiteral("バックアップが最後まで完了しませんでした。\r") + output.filter(QStringLiteral("ERROR")).join(u'\r'));
        platform::throwIfInterrupted();
        if (!directTarget && target != backupFile) {
            bool moved = false;
            if (sd.ConnectionMode == LOCAL) {
                // The old backup is replaced in one step, never deleted first, and only
                // by a new one that is on the disk.
                appendTrailer(target, m_trailer);
                m_trailerWritten = true;
                syncFile(target);
                moved = renameOver(target, backupFile);
                if (!moved && platform::copyFile(target, backupFile).ok) // another file system
                    moved = QFile::remove(target);
            } else {
                moved = m_dm.serverFiles().ServerFileOperation(QStringLiteral("FCopy"), target, backupFile)
                    && m_dm.serverFiles().ServerFileOperation(QStringLiteral("FDel"), target);
            }
            if (!moved)
                throwRuntime(QStringLiteral("データベースバックアップファイルのMoveに失敗しました。"));
        }
    });
    leftover.dismiss();
    return true;
}

bool TDatabaseBackup::RestoreFDB(int protocol, const QString &host, const QString &database, const QString &backupFile,
                                 bool keepIndexes)
{
    const TSystemDef &sd = m_dm.settings();
    const QString serviceHost = protocol == ProtocolLocal ? QString() : host;
    const QString work = restoreWorkPath(database, sd.ConnectionMode == LOCAL);
    m_targetInUse = false;
    bool started = false;
    bool ok = false;
    // The work file goes on every way out: the server's replacement is a copy.
    const auto dropWork = qScopeGuard([&] {
        if (started)
            dropRestoreWork(work);
    });
    datastore::failAs(kRestoreContext, kRestoreMessage, [&] {
        platform::throwIfInterrupted();
        // The module's own connection to the target would count as somebody working in it.
        if (database.contains(datastore::DataFileName(sd), Qt::CaseInsensitive))
            m_dm.AccDatRelease(QFileInfo(database).path(), false, false);
        if (sd.ConnectionMode != LOCAL)
            dropRestoreWork(work); // what a killed restore of this target left
        else
            platform::AtomicFile::removeStaleTemporaries(QFileInfo(database).path());
        const rdr::fb::ConnectParams params = datastore::ConnectionParams(sd);
        started = true;
        // The target is replaced only by a whole restored file that was checked, in one step.
        QStringList output;
        runBeside(m_progress, TServiceProgressText::Restore, [&](const rdr::fb::ServiceLineSink &sink) {
            rdr::fb::ServiceManager service;
            service.attach(serviceHost, params);
            rdr::fb::RestoreOptions options;
            options.replace = false;
            options.deactivateIndexes = !keepIndexes;
            options.pageBuffers = 4096;
            options.pageSize = 16384;
            options.verbose = true;
            options.onLine = sink;
            output = service.restore(backupFile, work, options);
            service.detach();
        });
        if (reportsError(output) || !reachedTheEnd(output, QStringLiteral("finishing, closing, and going home")))
            throw ERestoreRefused(QStringLiteral("バックアップファイルが壊れているか、途中までしかありません。\r")
                                      .append(output.filter(QStringLiteral("ERROR")).join(u'\r'))
                                      .toStdString());
        platform::throwIfInterrupted();
        ok = finishRestore(serviceHost, work, database);
    });
    return ok;
}

namespace {

// gbak as a child process with the database user in its environment; polled while the
// caller's events run. The log's text, or nothing when it wrote none.
QString runTool(const QString &tool, const QStringList &arguments, const TSystemDef &sd, const QString &log,
                const QString &notStarted)
{
    QProcess process;
    process.setProcessEnvironment(datastore::ToolEnvironment(sd));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (tool.isEmpty())
        throwRuntime(notStarted);
    process.start(tool, arguments);
    if (!process.waitForStarted())
        throwRuntime(notStarted);
    while (!process.waitForFinished(100))
        letEventsRun();
    QString text;
    QFile file(log);
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromLocal8Bit(file.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // A tool that failed without saying ERROR in its log has failed all the same.
        if (!text.contains(QStringLiteral("ERROR")))
            text += QStringLiteral("\nERROR: gbak %1 (%2)\n%3")
                        .arg(process.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit %1").arg(process.exitCode())
                                                                          : QStringLiteral("crashed"),
                             tool, QString::fromLocal8Bit(process.readAll()).trimmed());
    }
    return text;
}

} // namespace

bool TDatabaseBackup::BackupViaTool(int, const QString &host, const QString &database, const QString &backupFile,
                                    bool directTarget)
{
    if (host == datastore::kLocalHost)
        return BackupFDB(ProtocolLocal, QString(), database, backupFile, directTarget);
    const TSystemDef &sd = m_dm.settings();
    m_trailerWritten = false;
    const QString log = platform::joinPath(sd.WorkFolder, QStringLiteral("gbak.log"));
    QFile::remove(log);
    const QString source = host.isEmpty() ? database : host + u':' + database;
    // gbak writes on this computer into a file of this run beside the backup, readable by
    // this user only; the older backup is replaced only by a whole new one on the disk.
    const QString work = platform::AtomicFile::temporaryPathFor(backupFile);
    platform::AtomicFile::removeStaleTemporaries(QFileInfo(work).path());
    const int fd = ::open(QFile::encodeName(work).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throwRuntime(QStringLiteral("%1: %2").arg(work, platform::systemErrorText(errno)));
    ::close(fd);
    auto leftover = qScopeGuard([&] { QFile::remove(work); });
    {
        const QString text = runTool(ToolPath(), {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-y"), log, source, work},
                                     sd, log, QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"));
        if (text.contains(QStringLiteral("ERROR")))
            throwRuntime(QStringLiteral("バックアップ中にエラーが発生しました。\r") + text);
        appendTrailer(work, m_trailer);
        m_trailerWritten = true;
        syncFile(work);
        if (!renameOver(work, backupFile))
            throwRuntime(QStringLiteral("%1: %2").arg(backupFile, platform::systemErrorText(errno)));
    }
    leftover.dismiss();
    return true;
}

bool TDatabaseBackup::RestoreViaTool(int, const QString &host, const QString &database, const QString &backupFile,
                                     bool keepIndexes)
{
    if (host == datastore::kLocalHost)
        return RestoreFDB(ProtocolLocal, QString(), database, backupFile, keepIndexes);
    const TSystemDef &sd = m_dm.settings();
    const bool local = sd.ConnectionMode == LOCAL;
    const QString log = platform::joinPath(sd.WorkFolder, QStringLiteral("gbak.log"));
    QFile::remove(log);
    if (!QFileInfo::exists(backupFile))
        return false;
    const QString work = restoreWorkPath(database, local);
    m_targetInUse = false;
    bool ok = false;
    const auto dropWork = qScopeGuard([&] { dropRestoreWork(work); });
    datastore::failAs(kRestoreContext, kRestoreMessage, [&] {
        platform::throwIfInterrupted();
        if (database.contains(datastore::DataFileName(sd), Qt::CaseInsensitive))
            m_dm.AccDatRelease(QFileInfo(database).path(), false, false);
        // A leftover of a killed run would stop gbak from creating the file.
        dropRestoreWork(work);
        const QString target = host.isEmpty() ? work : host + u':' + work;
        const QString text = runTool(ToolPath(),
                                     {QStringLiteral("-c"), QStringLiteral("-bu"), QStringLiteral("4096"), QStringLiteral("-p"),
                                      QStringLiteral("16384"), QStringLiteral("-y"), log, backupFile, target},
                                     sd, log, QStringLiteral("レストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"));
        if (text.contains(QStringLiteral("ERROR")))
            throwRuntime(QStringLiteral("レストア中にエラーが発生しました。\r") + text);
        platform::throwIfInterrupted();
        ok = finishRestore(host, work, database);
    });
    return ok;
}
