/*
 * Backs up and restores Firebird databases, either through the service API on a worker thread or
 * by running gbak as a child process. The tool methods hand over to the service methods when the
 * host is datastore::kLocalHost. A restore first fills a work file beside the target, then puts it
 * in the target's place, clears OPINF in a company database and finally drops the work file and
 * the connection. In LOCAL mode files are renamed and deleted directly; in the other modes the
 * same steps go through m_dm.Files.
 */
#include "datastore/DatabaseBackup.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"
#include "platform/AtomicFile.h"
#include "platform/FolderCopy.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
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

using rdr::fb::FbError;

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
QString restoreWorkPath(const QString &database)
{
    // For "/d/x.fdb" this gives "/d/.x.fdb.rs_". Staying in the target's folder keeps both names
    // in one file system, which the rename in renameOver needs.
    const QFileInfo info(database);
    return platform::joinPath(info.path(), u'.' + info.fileName() + QStringLiteral(".rs_"));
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
void runBeside(platform::ProgressReport *progress, Work &&work)
{
    // The mutex guards only pending. error needs no lock because it is read after the join, when
    // the worker can no longer write it.
    std::mutex mutex;
    QStringList pending;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            // The sink runs on the worker thread, so it only queues the line; progress is touched
            // by the calling thread alone.
            work([&](const QString &line) {
                const std::lock_guard lock(mutex);
                pending << line;
            });
        } catch (...) {
            // An exception leaving a std::thread function would end the process, so it is carried
            // over to the caller instead.
            error = std::current_exception();
        }
        // Set after the catch block, so the polling loop ends whether work returned or threw.
        done = true;
    });
    qint64 lines = 0;
    const auto showPending = [&] {
        QStringList taken;
        {
            // Swapping the list out keeps the lock short; the display is updated without holding
            // up the worker.
            const std::lock_guard lock(mutex);
            taken.swap(pending);
        }
        if (!progress || taken.isEmpty())
            return;
        // Only the newest line is shown, but all are counted: with 10 lines so far and 3 pending,
        // the third text appears and the position becomes 13.
        lines += taken.size();
        progress->setText(taken.last().trimmed());
        progress->advance(lines);
    };
    while (!done) {
        letEventsRun();
        showPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    // Picks up lines queued between the last poll and the end of the worker.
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

TDatabaseBackup::TDatabaseBackup(TDM &dm)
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

// Throws when the replacement fails, so callers reach clearWorkingOperators only with the restored
// file in place. The rename uses up work; the server copy leaves it for dropRestoreWork.
void TDatabaseBackup::replaceWithRestored(const QString &work, const QString &database)
{
    if (m_dm.settings().ConnectionMode == LOCAL) {
        syncFile(work);
        if (!renameOver(work, database))
            throwRuntime(QStringLiteral("%1: %2").arg(database, platform::systemErrorText(errno)));
    } else if (!m_dm.Files.ServerFileOperation(QStringLiteral("FCopy"), work, database)) {
        // The server writes its copy beside the target and renames it over, in one step.
        throwRuntime(QStringLiteral("%1: 復元したデータベースで置き換えられませんでした。").arg(database));
    }
}

// Runs after success and failure alike. After a successful LOCAL restore the work file has already
// been renamed away and the removal finds nothing. The release is the counterpart of the
// connection clearWorkingOperators opens, hence the same test on the path.
void TDatabaseBackup::dropRestoreWork(const QString &work, const QString &database)
{
    const TSystemDef &sd = m_dm.settings();
    if (sd.ConnectionMode == LOCAL)
        QFile::remove(work);
    else
        m_dm.Files.ServerFileOperation(QStringLiteral("FDel"), work);
    if (database.contains(datastore::DataFileName(sd), Qt::CaseInsensitive))
        m_dm.AccDatRelease(QFileInfo(database).path(), false, false);
}

// Returns false after reporting the error itself; nothing derived from FbError or std::exception
// reaches the caller. Without directTarget the engine writes to the temporary path first, so an
// existing backupFile stays untouched until the new backup is complete.
bool TDatabaseBackup::BackupFDB(int protocol, const QString &host, const QString &database, const QString &backupFile,
                                bool directTarget)
{
    const TSystemDef &sd = m_dm.settings();
    const QString target = directTarget ? backupFile : TemporaryBackupPath(database);
    try {
        rdr::fb::ConnectParams params;
        params.user = sd.DbUser;
        params.password = sd.DbPassword;
        runBeside(m_progress, [&](const rdr::fb::ServiceLineSink &sink) {
            // Created inside the lambda so that the attachment belongs to the worker thread. An
            // empty host selects the local service manager.
            rdr::fb::ServiceManager service;
            service.attach(protocol == ProtocolLocal ? QString() : host, params);
            rdr::fb::BackupOptions options;
            // Verbose output supplies the lines that sink passes on to m_progress.
            options.verbose = true;
            options.ignoreLimbo = true;
            options.noGarbageCollect = true;
            options.nonTransportable = true;
            options.onLine = sink;
            service.backup(database, target, options);
            service.detach();
        });
        // When the caller's file is the temporary path itself, the backup is already in place;
        // copying and then deleting it would lose it.
        if (!directTarget && target != backupFile) {
            bool moved = false;
            if (sd.ConnectionMode == LOCAL) {
                // The old backup is replaced in one step, never deleted first.
                moved = renameOver(target, backupFile);
                if (!moved && platform::copyFile(target, backupFile).ok) // another file system
                    moved = QFile::remove(target);
            } else {
                // The temporary file is deleted only after the copy succeeded, so a failed copy
                // still leaves a complete backup there.
                moved = m_dm.Files.ServerFileOperation(QStringLiteral("FCopy"), target, backupFile)
                    && m_dm.Files.ServerFileOperation(QStringLiteral("FDel"), target);
            }
            if (!moved)
                throwRuntime(QStringLiteral("データベースバックアップファイルのMoveに失敗しました。"));
        }
        return true;
    } catch (const FbError &e) {
        m_dm.ReportDbError(e, kBackupContext, kBackupMessage);
    } catch (const std::exception &e) {
        m_dm.ShowErrorDetail(kBackupMessage, QString::fromStdString(e.what()));
    }
    return false;
}

namespace {

// After a company database was restored: nobody works in the copy yet.
bool clearWorkingOperators(TDM &dm, int protocol, const QString &host, const QString &database)
{
    // Any path not containing the company data file name counts as done. Errors from the statement
    // propagate to the restore method's handlers, and the connection opened here stays open until
    // dropRestoreWork.
    const TSystemDef &sd = dm.settings();
    if (!database.contains(datastore::DataFileName(sd), Qt::CaseInsensitive))
        return true;
    // Outside LOCAL mode an empty host with the local protocol becomes kLocalHost; in LOCAL mode
    // it stays empty.
    QString openHost = host;
    if (sd.ConnectionMode != LOCAL && protocol == TDatabaseBackup::ProtocolLocal && host.isEmpty())
        openHost = datastore::kLocalHost;
    if (!dm.fnAccDatConnected(openHost, QFileInfo(database).path(), false))
        return false;
    rdr::fb::TransactionScope scope(dm.Dat.IBTransactionDAT);
    rdr::fb::Statement(dm.Dat.IBTransactionDAT, QStringLiteral("DELETE FROM OPINF")).execute();
    scope.commit();
    return true;
}

} // namespace

// The result is true only when the file was replaced and the operators were cleared. A false from
// clearWorkingOperators therefore comes with the database already replaced.
bool TDatabaseBackup::RestoreFDB(int protocol, const QString &host, const QString &database, const QString &backupFile,
                                 bool keepIndexes)
{
    const TSystemDef &sd = m_dm.settings();
    const QString work = restoreWorkPath(database);
    bool started = false;
    bool ok = false;
    try {
        rdr::fb::ConnectParams params;
        params.user = sd.DbUser;
        params.password = sd.DbPassword;
        started = true;
        // The target is replaced only by a whole restored file, in one step.
        runBeside(m_progress, [&](const rdr::fb::ServiceLineSink &sink) {
            rdr::fb::ServiceManager service;
            service.attach(protocol == ProtocolLocal ? QString() : host, params);
            rdr::fb::RestoreOptions options;
            // Lets the engine overwrite a work file left by an interrupted run; it applies to
            // work, not to the database itself.
            options.replace = true;
            options.deactivateIndexes = !keepIndexes;
            // The cache is counted in pages: 4096 pages of 16384 bytes are 64 MiB.
            options.pageBuffers = 4096;
            options.pageSize = 16384;
            options.verbose = true;
            options.onLine = sink;
            service.restore(backupFile, work, options);
            service.detach();
        });
        replaceWithRestored(work, database);
        // Must follow the replacement, because it opens the database under its final path.
        ok = clearWorkingOperators(m_dm, protocol, host, database);
    } catch (const FbError &e) {
        m_dm.ReportDbError(e, kRestoreContext, kRestoreMessage);
    } catch (const std::exception &e) {
        m_dm.ShowErrorDetail(kRestoreMessage, QString::fromStdString(e.what()));
    }
    if (started)
        dropRestoreWork(work, database);
    return ok;
}

namespace {

// gbak as a child process with the database user in its environment; polled while the
// caller's events run. The log's text, or nothing when it wrote none.
QString runTool(const QString &tool, const QStringList &arguments, const TSystemDef &sd, const QString &log,
                const QString &notStarted)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // gbak reads the user and password from these variables, which keeps the password off the
    // command line.
    env.insert(QStringLiteral("ISC_USER"), sd.DbUser);
    env.insert(QStringLiteral("ISC_PASSWORD"), sd.DbPassword);
    process.setProcessEnvironment(env);
    // With no input to read, gbak cannot stop and wait for an answer nobody would see.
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
    // Callers look only for "ERROR" in the returned text, so a bad exit must put it there: exit
    // code 1 with an empty log gives "ERROR: gbak exit 1 (<tool>)" followed by the tool's own
    // output.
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

// Unlike BackupFDB, a tool failure is thrown to the caller. gbak writes straight to backupFile;
// directTarget matters only when the call is handed on to BackupFDB.
bool TDatabaseBackup::BackupViaTool(int, const QString &host, const QString &database, const QString &backupFile,
                                    bool directTarget)
{
    if (host == datastore::kLocalHost)
        return BackupFDB(ProtocolLocal, QString(), database, backupFile, directTarget);
    const TSystemDef &sd = m_dm.settings();
    const QString log = platform::joinPath(sd.WorkFolder, QStringLiteral("gbak.log"));
    // gbak refuses a log file that already exists, and an old log could carry an ERROR from an
    // earlier run.
    QFile::remove(log);
    // Host "srv" and "/d/x.fdb" become "srv:/d/x.fdb"; an empty host leaves the plain path.
    const QString source = host.isEmpty() ? database : host + u':' + database;
    const QString text = runTool(ToolPath(), {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-y"), log, source, backupFile},
                                 sd, log, QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"));
    if (text.contains(QStringLiteral("ERROR")))
        throwRuntime(QStringLiteral("バックアップ中にエラーが発生しました。\r") + text);
    return true;
}

// Failures after the backup file check are reported here and give false. keepIndexes matters only
// when the call is handed on to RestoreFDB.
bool TDatabaseBackup::RestoreViaTool(int, const QString &host, const QString &database, const QString &backupFile,
                                     bool keepIndexes)
{
    if (host == datastore::kLocalHost)
        return RestoreFDB(ProtocolLocal, QString(), database, backupFile, keepIndexes);
    const TSystemDef &sd = m_dm.settings();
    const bool local = sd.ConnectionMode == LOCAL;
    const QString log = platform::joinPath(sd.WorkFolder, QStringLiteral("gbak.log"));
    QFile::remove(log);
    // Checked before anything is created, so this return needs no cleanup; it shows no message.
    if (!QFileInfo::exists(backupFile))
        return false;
    const QString work = restoreWorkPath(database);
    bool ok = false;
    try {
        // A leftover of a killed run would stop gbak from creating the file.
        if (local)
            QFile::remove(work);
        else
            m_dm.Files.ServerFileOperation(QStringLiteral("FDel"), work);
        const QString target = host.isEmpty() ? work : host + u':' + work;
        // "-c" creates a new file, and "-bu" and "-p" set the same cache and page size as
        // RestoreFDB.
        const QString text = runTool(ToolPath(),
                                     {QStringLiteral("-c"), QStringLiteral("-bu"), QStringLiteral("4096"), QStringLiteral("-p"),
                                      QStringLiteral("16384"), QStringLiteral("-y"), log, backupFile, target},
                                     sd, log, QStringLiteral("レストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"));
        if (text.contains(QStringLiteral("ERROR")))
            throwRuntime(QStringLiteral("レストア中にエラーが発生しました。\r") + text);
        replaceWithRestored(work, database);
        // Passing ProtocolTcp keeps the host as given; clearWorkingOperators replaces an empty one
        // only for the local protocol.
        ok = clearWorkingOperators(m_dm, ProtocolTcp, host, database);
    } catch (const FbError &e) {
        m_dm.ReportDbError(e, kRestoreContext, kRestoreMessage);
    } catch (const std::exception &e) {
        m_dm.ShowErrorDetail(kRestoreMessage, QString::fromStdString(e.what()));
    }
    dropRestoreWork(work, database);
    return ok;
}
