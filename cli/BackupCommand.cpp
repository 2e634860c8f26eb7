/*
 * Backs up or restores one company database from the command line through a TBackupRestoreThread
 * job. Both commands turn their options into absolute paths, start the installation through
 * Session, prepare the job with database and file, and call Run. reportOutcome then reads the
 * job's Success and messages and makes the text and the exit status of them. The job works on the
 * data module inside Session, so the session has to stay alive until the command returns.
 */
#include "BackupCommand.h"

#include "HeadlessStart.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/BackupRestoreThread.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/FolderCopy.h"
#include "platform/NamedMutex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace cli {
namespace {

struct Options {
    QString data, file;
};

// Takes the two options in either order; when one is repeated the last value wins. An option at
// the very end has no value, so it falls into the else branch and the whole line is refused, as is
// an unknown word. Both values must be non-empty in the end.
std::optional<Options> parse(const QStringList &arguments, const QString &fileOption)
{
    Options o;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QStringLiteral("--data") && hasValue)
            o.data = arguments[++i];
        else if (a == fileOption && hasValue)
            o.file = arguments[++i];
        else
            return std::nullopt;
    }
    if (o.data.isEmpty() || o.file.isEmpty())
        return std::nullopt;
    // Relative paths count from the current directory: ../a/./b given in /home/x becomes
    // /home/a/b.
    o.data = QDir::cleanPath(QFileInfo(o.data).absoluteFilePath());
    o.file = QDir::cleanPath(QFileInfo(o.file).absoluteFilePath());
    return o;
}

// Gives 0 and prints done on success, otherwise 2. A failed job without Message1 shows no box
// here, so the status alone tells of it. The carriage returns separate the lines of the box text.
int reportOutcome(platform::DesktopServices &desktop, const TBackupRestoreThread &job, const QString &done)
{
    if (job.Success) {
        std::printf("%s\n", done.toUtf8().constData());
        return 0;
    }
    if (!job.Message1.isEmpty()) {
        QString text = job.Message1;
        if (!job.Message2.isEmpty())
            text += u'\r' + job.Message2;
        desktop.showMessage(platform::MessageKind::Error, text + QStringLiteral("\r(%1 %2)").arg(job.Operation, job.Code));
    }
    return 2;
}

// The settings and the data module of the installation, without a logon.
struct Session {
    // The order of the members matters: ctx is built on desktop, and ownMutex must exist before
    // the constructor body hands it to StartHeadless. As a member it lives as long as the command
    // does. The export object that StartHeadless returns is tested but not kept, as neither
    // command needs it.
    platform::ConsoleDesktop desktop;
    AppContext ctx{desktop};
    platform::NamedMutex ownMutex;
    bool started = false;
    Session() { started = bool(StartHeadless(ctx, ownMutex)); }
};

} // namespace

int RunBackup(const QStringList &arguments)
{
    const auto options = parse(arguments, QStringLiteral("--out"));
    if (!options) {
        std::fputs("usage: rdrendo-cli backup --data FOLDER --out FILE\n", stderr);
        return 2;
    }
    Session s;
    if (!s.started)
        return 2;
    TDM &dm = s.ctx.dm();
    const QString database = platform::joinPath(options->data, datastore::DataFileName(s.ctx.settings()));
    TBackupRestoreThread job(dm);
    job.Prepare(TBackupRestoreThread::KindBackup, database, options->file);
    // The trailer tells later what the backup holds.
    TDataInfomation info(dm);
    info.setConnectionMode(s.ctx.settings().ConnectionMode);
    TDataInfomationRec rec;
    // A data set whose information cannot be read is still backed up; WriteTrailer is then not set
    // here.
    if (info.ReadDataInfo(options->data, rec) == 1) {
        job.WriteTrailer = true;
        job.Info = {rec.Shougou, rec.Kishu, rec.Kimatu, rec.Siwake, rec.TotalSiwake, rec.VerText, rec.Gassan, rec.UseMyNumber};
    }
    const auto progress = s.desktop.beginProgress(QStringLiteral("保存中"), QStringLiteral("データベースを保存しています…"));
    // The job gets a bare pointer, so progress has to stay in scope until Run has returned.
    job.Progress = progress.get();
    job.Run();
    return reportOutcome(s.desktop, job, QStringLiteral("データベースを保存しました。\n") + options->file);
}

int RunRestore(const QStringList &arguments)
{
    const auto options = parse(arguments, QStringLiteral("--in"));
    if (!options) {
        std::fputs("usage: rdrendo-cli restore --data FOLDER --in FILE\n", stderr);
        return 2;
    }
    // Tested before the session starts, so a mistyped file name is answered without any start-up.
    if (!QFileInfo(options->file).isFile()) {
        std::fprintf(stderr, "rdrendo-cli restore: %s: %s\n", options->file.toUtf8().constData(),
                     platform::systemErrorText(ENOENT).toUtf8().constData());
        return 2;
    }
    Session s;
    if (!s.started)
        return 2;
    TDM &dm = s.ctx.dm();
    const TSystemDef &def = s.ctx.settings();
    const QString database = platform::joinPath(options->data, datastore::DataFileName(def));
    // A restore replaces an existing database; a folder without one is refused rather than filled.
    if (!QFileInfo::exists(database)) {
        s.desktop.showMessage(platform::MessageKind::Error, QStringLiteral("このフォルダには財務データがありません。\r") + options->data);
        return 2;
    }
    // The trailer is cut from a copy: the given file stays as it is.
    QTemporaryDir work(platform::joinPath(def.WorkFolder.isEmpty() ? QDir::tempPath() : def.WorkFolder,
                                          QStringLiteral("restore-XXXXXX")));
    // The copy lies in a uniquely named folder that QTemporaryDir removes on return, on the early
    // returns too.
    const QString copy = work.filePath(QStringLiteral("tmacc.fbk"));
    if (!work.isValid() || !platform::copyFile(options->file, copy).ok) {
        s.desktop.showMessage(platform::MessageKind::Error, QStringLiteral("復元するファイルを読み込めませんでした。\r") + options->file);
        return 2;
    }
    TBackupRestoreThread job(dm);
    job.Prepare(TBackupRestoreThread::KindRestore, database, copy);
    job.ReadBackupInfo(copy, true);
    const auto progress = s.desktop.beginProgress(QStringLiteral("復元中"), QStringLiteral("データベースを復元しています…"));
    job.Progress = progress.get();
    job.Run();
    // After a failed restore the DATAINFO of the folder is not refreshed from here.
    if (job.Success) {
        // The restored data set describes itself anew.
        TDataInfomation info(dm);
        info.setConnectionMode(def.ConnectionMode);
        info.RefreshIniFile(options->data, QStringLiteral("DATAINFO"));
    }
    return reportOutcome(s.desktop, job, QStringLiteral("データベースを復元しました。\n") + options->data);
}

} // namespace cli
