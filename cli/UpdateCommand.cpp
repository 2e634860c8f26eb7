#include "UpdateCommand.h"

#include "HeadlessStart.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "datastore/DbUpdate.h"
#include "datastore/LogonProcedure.h"
#include "config/FolderLayout.h"
#include "platform/DesktopServices.h"
#include "platform/NamedMutex.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {

namespace {

QString versionText(const TDbVersion &v)
{
    return QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Revision);
}

void print(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int RunUpdate(const QStringList &arguments)
{
    QString data;
    bool system = false;
    bool valid = !arguments.isEmpty();
    for (qsizetype i = 0; i < arguments.size() && valid; ++i) {
        if (arguments[i] == QStringLiteral("--data") && i + 1 < arguments.size() && !system)
            data = QDir::cleanPath(QFileInfo(arguments[++i]).absoluteFilePath());
        else if (arguments[i] == QStringLiteral("--system") && data.isEmpty())
            system = true;
        else
            valid = false;
    }
    if (!valid || (data.isEmpty() && !system)) {
        std::fputs("usage: rdrendo-cli update --data FOLDER | --system\n", stderr);
        return 2;
    }
    platform::ConsoleDesktop desktop;
    AppContext ctx(desktop);
    platform::NamedMutex ownMutex;
    // Through the data server when the last logon chose it: the databases and the
    // update's backup are the server's.
    if (!StartHeadless(ctx, ownMutex) || !ConnectAsLastLogon(ctx))
        return 2;
    TSystemDef &def = ctx.settings();
    TDM &dm = ctx.dm();
    if (!system) {
        def.DataPath = data;
        const QString database = QDir(data).filePath(datastore::DataFileName(def));
        if (!(datastore::ServerModes(def) ? dm.Files.ModeFileExists(database) : QFileInfo::exists(database))) {
            desktop.showMessage(platform::MessageKind::Error, QStringLiteral("このフォルダには財務データがありません。\r") + data);
            return 2;
        }
    }
    TDbUpdater updater(dm);
    updater.SweepStaleWork();
    // Refused before anything is read when somebody has the database: a program that
    // holds the file would otherwise only show as a failed open.
    updater.Kind = system ? DbKindSystem : DbKindCompany;
    if (!updater.ExclusiveUse())
        return 2; // the reason was shown
    updater.PrepareUpdate(updater.Kind, QString());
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
    const int result = updater.Run();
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

} // namespace cli
