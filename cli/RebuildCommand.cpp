#include "RebuildCommand.h"

#include "HeadlessStart.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "datastore/DataRebuild.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/DbErrorReporter.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {
namespace {

int rebuild(AppContext &ctx, platform::DesktopServices &desktop, const QString &folder)
{
    TSystemDef &def = ctx.settings();
    TDM &dm = ctx.dm();
    const QString database = platform::joinPath(folder, datastore::DataFileName(def));
    const bool exists = datastore::ServerModes(def) ? dm.Files.ModeFileExists(database) : QFileInfo(database).isFile();
    if (!exists)
        return FailWith(desktop, QStringLiteral("このフォルダには財務データがありません。\r") + folder);

    TDataRebuild job(dm, TDataRebuild::SourceDataList, folder);
    TDataSentakuListCtl catalogue(dm);
    TDataSentakuRec rec;
    int found = 0;
    if (!dm.errors().attempt([&] { found = catalogue.GetSentakuRecByPath(folder, rec); }))
        return 2;
    if (found == 1 && rec.Data.Rec > 0) {
        // A shared data set on the shared side is the holder's to rebuild.
        if (rec.Data.NetDrive == 1 && rec.Data.KyoyuLock != 1)
            return FailWith(desktop, QStringLiteral("このデータは共有サーバー上にあるため再構築できません。\r共有取得してから再構築して下さい。"));
        job.setCatalogueRow(rec.Data, catalogue.dataPlace());
    }
    if (job.Attached())
        return FailWith(desktop, QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間は"
                                            "データの再構築は行えません。"));
    const bool rebuilt = job.Run();
    job.notices().Show(dm.errors(), desktop);
    if (!rebuilt)
        return 2;
    std::printf("データの再構築は適正に行われました。\n%s\n", folder.toUtf8().constData());
    return 0;
}

} // namespace

int RunRebuild(const QStringList &arguments)
{
    return RunOnDataSet(QStringLiteral("rebuild"), arguments, "usage: rdrendo-cli rebuild --data FOLDER --operator CODE\n", rebuild);
}

} // namespace cli
