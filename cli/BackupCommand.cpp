/*
 * Saves a data set's company database to a backup file and restores it from one, without a window.
 * Both commands take the same path: the options are parsed, runJob starts the headless context,
 * and the backup or restore function sets up a TBackupRestoreThread, calls its Run directly and
 * hands it to reportOutcome. The job object carries the settings in and the outcome out, so
 * Prepare, the trailer data and the progress object have to be in place before Run. Problems with
 * the options end with status 2 before the context is started.
 */
#include "BackupCommand.h"

#include "CommandOptions.h"
#include "HeadlessStart.h"
#include "ServiceLogProgress.h"

#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/BackupRestoreThread.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DatabaseFiles.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/LogonProcedure.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/FolderCopy.h"
#include "platform/Interrupt.h"
#include "platform/PrivateTemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// For a backup, file is the target to write; for a restore, it is the backup to read.
struct Options {
    QString data, file;
    platform::ConsoleVerbosity verbosity = platform::ConsoleVerbosity::Normal;
};

// The two commands differ only in fileOption, "out" or "in", and in the usage text. Both options
// are required; an empty value counts as missing.
std::optional<Options> parse(const QString &command, const QStringList &arguments, const QString &fileOption, const char *usage)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("data"), QString(), QStringLiteral("FOLDER")));
    parser.addOption(QCommandLineOption(fileOption, QString(), QStringLiteral("FILE")));
    AddVerbosityOptions(parser);
    if (!ParseCommandOptions(parser, command, arguments, usage))
        return std::nullopt;
    Options o;
    o.data = parser.value(QStringLiteral("data"));
    o.file = parser.value(fileOption);
    o.verbosity = VerbosityOf(parser);
    if (o.data.isEmpty() || o.file.isEmpty()) {
        PrintUsageError(command, QStringLiteral("--data と --%1 を指定してください。").arg(fileOption), usage);
        return std::nullopt;
    }
    // Relative paths are resolved against the working directory here, once, so the checks, the job
    // and the messages all see the same absolute path. With /home/a as working directory,
    // "../b/data/" becomes "/home/b/data".
    o.data = QDir::cleanPath(QFileInfo(o.data).absoluteFilePath());
    o.file = QDir::cleanPath(QFileInfo(o.file).absoluteFilePath());
    return o;
}

// Call it after Run. The notices are shown whether the job succeeded or not; the lines in done are
// printed only on success.
int reportOutcome(platform::ConsoleDesktop &desktop, DbErrorReporter &errors, const TBackupRestoreThread &job,
                  const QStringList &done)
{
    job.Notices.Show(errors, desktop);
    if (job.Success) {
        for (const QString &line : done)
            desktop.printResult(line);
        return 0;
    }
    if (!job.Message1.isEmpty()) {
        QString text = job.Message1;
        if (!job.Message2.isEmpty())
            text += u'\r' + job.Message2;
        // arg works on the literal alone, before it is appended, so a percent sign in the job's
        // messages is left as it is.
        desktop.showMessage(platform::MessageKind::Error, text + QStringLiteral("\r(%1 %2)").arg(job.Operation, job.Code));
    }
    return 2;
}

// The engine's backup and restore ask the console when a backup file ends early; the
// commands read nothing from it, so it answers with an end of file at once.
void detachStandardInput()
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
}

// Why the backup must not be written to path, or empty: the export's rule for its file.
QString backupTargetRefusal(const TSystemDef &def, const QString &data, const QString &path)
{
    using datastore::OutputRefusal;
    const datastore::OutputTargetCheck check = datastore::CheckOutputTarget({def.SystemDataFolder, data}, path);
    // There is no default label, so compilers that check enum switches can point out a refusal
    // added later without a text.
    switch (check.refusal) {
    case OutputRefusal::None:
        return {};
    case OutputRefusal::NotAFile:
        return QStringLiteral("指定された保存先は通常のファイルではありません。\r%1\r"
                              "デバイス、FIFO、フォルダなどには保存できません。別のファイルを指定してください。")
            .arg(path);
    case OutputRefusal::NoFolder:
        return QStringLiteral("保存先のフォルダがありません。\r%1").arg(path);
    case OutputRefusal::FolderNotWritable:
        // Both values go in with one arg call: a path that itself contains "%2" is not filled in a
        // second time.
        return QStringLiteral("保存先のフォルダに書き込めません。\r%1\r%2").arg(path, check.systemError);
    case OutputRefusal::AmongData:
        return QStringLiteral("会計データのフォルダにはバックアップを保存できません。\r%1\r別のフォルダを指定してください。").arg(path);
    case OutputRefusal::Database:
        return QStringLiteral("指定された保存先はデータベースです。\r%1\rデータベースをバックアップで置き換えることはできません。").arg(path);
    }
    return {};
}

// In the server modes the question goes through dm.Files, because the path need not exist in the
// local file system.
bool databaseExists(TDM &dm, const QString &database)
{
    return datastore::ServerModes(dm.settings()) ? dm.Files.ModeFileExists(database) : QFileInfo::exists(database);
}

// Copies the backup into the private folder; false with the cause shown.
bool copyBackup(platform::DesktopServices &desktop, const QString &from, const QString &to)
{
    QFile in(from);
    // FailWith returns an exit status; comparing it with 0 turns a failure status into the false
    // this function promises.
    if (!in.open(QIODevice::ReadOnly))
        return FailWith(desktop, QStringLiteral("復元するファイルを読み込めませんでした。\r%1\r%2")
                                     .arg(from, platform::systemErrorText(errno)))
            == 0;
    // O_EXCL makes the creation fail if the name already exists, even as a symbolic link, so
    // nothing is overwritten. Mode 0600 keeps the copied accounting data from other users.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return FailWith(desktop, QStringLiteral("復元用の一時ファイルを作成できませんでした。\r%1\r%2").arg(to, platform::systemErrorText(errno)))
            == 0;
    // One mebibyte per read. The buffer can stay uninitialized because only the n bytes just read
    // are written out.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        platform::throwIfInterrupted();
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0) {
            ::close(fd);
            return FailWith(desktop, QStringLiteral("復元するファイルを読み込めませんでした。\r%1\r%2").arg(from, in.errorString())) == 0;
        }
        if (n == 0)
            break;
        // write may take less than it was given, so the loop goes on from done. If 1048576 bytes
        // were read and the first write takes 400000, the next one starts at offset 400000 with
        // 648576 left. A call interrupted by a signal is repeated with done unchanged.
        for (qint64 done = 0; done < n;) {
            const ssize_t w = ::write(fd, chunk.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                // Saved first, because close may change errno.
                const int error = errno;
                ::close(fd);
                return FailWith(desktop, QStringLiteral("復元用の一時ファイルに書き込めませんでした。\r%1\r%2")
                                             .arg(to, platform::systemErrorText(error)))
                    == 0;
            }
            done += w;
        }
    }
    // Some file systems report a failed write only at close, so the copy counts as complete only
    // after this succeeds.
    if (::close(fd) != 0)
        return FailWith(desktop, QStringLiteral("復元用の一時ファイルに書き込めませんでした。\r%1\r%2").arg(to, platform::systemErrorText(errno)))
            == 0;
    return true;
}

// Saves the company database of the data set; the exit status.
int backup(const Options &options, platform::ConsoleDesktop &desktop, AppContext &ctx)
{
    TDM &dm = ctx.dm();
    const TSystemDef &def = ctx.settings();
    // Checked before the job is prepared, so a refused target is never opened for writing here.
    if (const QString refusal = backupTargetRefusal(def, options.data, options.file); !refusal.isEmpty())
        return FailWith(desktop, refusal);
    const QString database = platform::joinPath(options.data, datastore::DataFileName(def));
    TBackupRestoreThread job(dm);
    job.Prepare(TBackupRestoreThread::KindBackup, database, options.file);
    // The trailer tells later what the backup holds.
    TDataInfomation info(dm);
    TDataInfomationRec rec;
    // Only the result 1 supplies a trailer. With any other result the backup still runs, without
    // the data set's description being passed on.
    if (info.ReadDataInfo(options.data, rec) == 1) {
        job.WriteTrailer = true;
        // The values are matched by position, so their order must follow the fields of Info.
        job.Info = {rec.Shougou, rec.Kishu, rec.Kimatu, rec.Siwake, rec.TotalSiwake, rec.VerText, rec.Gassan, rec.UseMyNumber};
    }
    try {
        platform::throwIfInterrupted();
        ServiceLogProgress lines(desktop, QStringLiteral("保存中"), QStringLiteral("データベースを保存しています…"));
        // The job outlives lines: Progress points to an object that ends with this try block, so
        // Run belongs inside it and the pointer must not be used later.
        job.Progress = &lines;
        job.Run();
    } catch (const platform::EInterrupted &) {
        return FailWith(desktop, QStringLiteral("保存処理を中断しました。\rデータベースの保存処理を中止しました。"));
    }
    return reportOutcome(desktop, dm.errors(), job, {QStringLiteral("データベースを保存しました。"), options.file});
}

// Restores the backup over the company database of the data set; the exit status.
int restore(const Options &options, platform::ConsoleDesktop &desktop, AppContext &ctx)
{
    TDM &dm = ctx.dm();
    const TSystemDef &def = ctx.settings();
    const QString database = platform::joinPath(options.data, datastore::DataFileName(def));
    // A restore replaces an existing company database; it does not set up a data set in an empty
    // folder.
    if (!databaseExists(dm, database))
        return FailWith(desktop, QStringLiteral("このフォルダには財務データがありません。\r") + options.data);
    TBackupRestoreThread job(dm);
    try {
        // The trailer is cut from a copy in a folder of this run's own: the given file
        // stays as it is, and a killed run's copy goes at the next run.
        const platform::PrivateTempFolder work(QStringLiteral("restore"));
        if (!work.isValid())
            return FailWith(desktop, QStringLiteral("復元用の一時フォルダを作成できませんでした。\r") + work.errorText());
        // A fixed name is enough, since the folder belongs to this run alone; copyBackup would
        // fail on an existing file.
        const QString copy = work.filePath(QStringLiteral("tmacc.fbk"));
        // copyBackup has already shown the cause, so only the status is returned.
        if (!copyBackup(desktop, options.file, copy))
            return 2;
        job.Prepare(TBackupRestoreThread::KindRestore, database, copy);
        // Must come before Run, so that the restore reads the copy with its trailer already cut
        // off. The copy disappears with work at the end of the block, which is why Run is inside
        // it too.
        job.ReadBackupInfo(copy, true);
        // A stop requested while the file was being copied or its trailer read is noticed here at
        // the latest, before the job starts.
        platform::throwIfInterrupted();
        ServiceLogProgress lines(desktop, QStringLiteral("復元中"), QStringLiteral("データベースを復元しています…"));
        job.Progress = &lines;
        job.Run();
    } catch (const platform::EInterrupted &) {
        // Stopped before the replacement: the database is as it was.
        return FailWith(desktop, QStringLiteral("復元処理を中断しました。データベースは元のままです。\rデータベースの復元処理を中止しました。"));
    }
    // Skipped after a failure, so the data set's description is rewritten only when its database
    // was really replaced.
    if (job.Success) {
        // The restored data set describes itself anew.
        TDataInfomation info(dm);
        info.RefreshIniFile(options.data, QStringLiteral("DATAINFO"));
    }
    return reportOutcome(desktop, dm.errors(), job, {QStringLiteral("データベースを復元しました。"), options.data});
}

// Backup and restore run without a logon, connected as the last logon chose: in
// client/server use every database operation goes through the data server.
int runJob(const Options &options, int (*job)(const Options &, platform::ConsoleDesktop &, AppContext &))
{
    // Done before the headless start, so that the engine finds the replaced standard input from
    // its first use.
    detachStandardInput();
    platform::ConsoleDesktop desktop;
    desktop.setVerbosity(options.verbosity);
    // The lambda holds references to this function's locals and so must be called before runJob
    // returns. Neither job needs the export object it is handed.
    return RunHeadless(desktop, HeadlessConnection::AsLastLogon,
                       [&](AppContext &ctx, THojinZeiGenkaDataExport &) { return job(options, desktop, ctx); });
}

} // namespace

int RunBackup(const QStringList &arguments)
{
    const auto options = parse(QStringLiteral("backup"), arguments, QStringLiteral("out"),
                               "usage: rdrendo-cli backup --data FOLDER --out FILE [--verbose | --quiet]\n");
    if (!options)
        return 2;
    return runJob(*options, backup);
}

int RunRestore(const QStringList &arguments)
{
    const auto options = parse(QStringLiteral("restore"), arguments, QStringLiteral("in"),
                               "usage: rdrendo-cli restore --data FOLDER --in FILE [--verbose | --quiet]\n");
    if (!options)
        return 2;
    // isFile follows symbolic links and is false for a missing path as well as for a folder or a
    // device; such a path ends the command before the headless start.
    if (!QFileInfo(options->file).isFile()) {
        std::fprintf(stderr, "rdrendo-cli restore: %s: %s\n", options->file.toUtf8().constData(),
                     platform::systemErrorText(ENOENT).toUtf8().constData());
        return 2;
    }
    return runJob(*options, restore);
}

} // namespace cli
