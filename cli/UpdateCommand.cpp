#include "UpdateCommand.h"

#include "CommandOptions.h"
#include "HeadlessStart.h"
#include "ServiceLogProgress.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/DbUpdate.h"
#include "datastore/LogonProcedure.h"
#include "config/FolderLayout.h"
#include "platform/DesktopServices.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {

namespace {

QString versionText(const TDbVersion &v)
{
    return QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Revision);
}

// Raises the system database, or the data set in data; the exit status.
int update(platform::ConsoleDesktop &desktop, AppContext &ctx, bool system, const QString &data)
{
    const auto print = [&desktop](const QString &line) { desktop.printResult(line); };
    const TSystemDef &def = ctx.settings();
    TDM &dm = ctx.dm();
    if (!system) {
        const QString database = QDir(data).filePath(datastore::DataFileName(def));
        if (!(datastore::ServerModes(def) ? dm.Files.ModeFileExists(database) : QFileInfo::exists(database))) {
            desktop.showMessage(platform::MessageKind::Error, QStringLiteral("このフォルダには財務データがありません。\r") + data);
            return 2;
        }
    }
    TDbUpdater updater(dm);
    if (!system)
        updater.DataFolder = data;
    updater.SweepStaleWork();
    // Refused before anything is read when somebody has the database: a program that
    // holds the file would otherwise only show as a failed open.
    updater.Kind = system ? DbKindSystem : DbKindCompany;
    const bool exclusive = updater.ExclusiveUse();
    updater.TakeNotices().Show(dm.errors(), desktop);
    if (!exclusive)
        return 2; // the reason was shown
    updater.PrepareUpdate(updater.Kind, QString());
    updater.TakeNotices().Show(dm.errors(), desktop);
    if (!updater.VersionRead)
        return 2; // the reason was shown
    print(QStringLiteral("%1 %2 → %3").arg(system ? QStringLiteral("システムデータ") : QStringLiteral("会計データ"),
                                           versionText(updater.Current), versionText(updater.Newest)));
    if (!updater.UpdateNeeded) {
        // A run stopped after its last step may have left the description behind.
        updater.RefreshDescription();
        print(QStringLiteral("更新は必要ありません。"));
        return 0;
    }
    const auto pending = updater.Pending();
    for (const TDbUpdateListRec *step : pending)
        print(QStringLiteral("  Ver.%1  %2").arg(versionText(step->Version), step->Title));
    updater.onStepFinished = [&](int index, const QString &status) {
        print(QStringLiteral("  Ver.%1  %2").arg(versionText(pending[size_t(index)]->Version), status));
    };
    // The backup before the steps is shown as the backup command shows it.
    ServiceLogProgress backupLines(desktop, QStringLiteral("データ更新の準備中"), QStringLiteral("更新前のデータを保存しています…"));
    updater.Progress = &backupLines;
    const int result = updater.Run();
    updater.TakeNotices().Show(dm.errors(), desktop);
    // What is said last is what the disk holds.
    const QString onDisk = updater.VersionRead ? versionText(updater.OnDisk) : QStringLiteral("不明");
    if (result == TDbUpdater::RunOk) {
        print(QStringLiteral("データベースを更新しました。(Ver.%1)").arg(onDisk));
        return 0;
    }
    if (result == TDbUpdater::RunAborted) {
        desktop.showMessage(platform::MessageKind::Warning,
                            QStringLiteral("データベースの更新を中止しました。\rデータベースのバージョンは %1 です。"
                                           "完了した更新はそのまま残り、次の更新で残りを行います。")
                                .arg(onDisk));
        print(QStringLiteral("中止 (データベースのバージョン %1)").arg(onDisk));
        return 2;
    }
    print(QStringLiteral("失敗 (データベースのバージョン %1)").arg(onDisk));
    return 2;
}

} // namespace

int RunUpdate(const QStringList &arguments)
{
    const char *usage = "usage: rdrendo-cli update --data FOLDER | --system [--verbose | --quiet]\n";
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("data"), QString(), QStringLiteral("FOLDER")));
    parser.addOption(QCommandLineOption(QStringLiteral("system")));
    AddVerbosityOptions(parser);
    if (!ParseCommandOptions(parser, QStringLiteral("update"), arguments, usage))
        return 2;
    const bool system = parser.isSet(QStringLiteral("system"));
    if (system == parser.isSet(QStringLiteral("data"))) {
        PrintUsageError(QStringLiteral("update"), QStringLiteral("--data か --system のどちらか一方を指定してください。"), usage);
        return 2;
    }
    const QString data = system ? QString() : QDir::cleanPath(QFileInfo(parser.value(QStringLiteral("data"))).absoluteFilePath());
    platform::ConsoleDesktop desktop;
    desktop.setVerbosity(VerbosityOf(parser));
    // Through the data server when the last logon chose it: the databases and the
    // update's backup are the server's.
    return RunHeadless(desktop, HeadlessConnection::AsLastLogon,
                       [&](AppContext &ctx, THojinZeiGenkaDataExport &) { return update(desktop, ctx, system, data); });
}

} // namespace cli
