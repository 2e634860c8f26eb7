#include "HeadlessStart.h"

#include "CommandOptions.h"

#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/LogonProcedure.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/NamedMutex.h"
#include "steps/ExporterStart.h"
#include "steps/Startup.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

std::unique_ptr<THojinZeiGenkaDataExport> StartHeadless(AppContext &ctx, platform::NamedMutex &ownMutex)
{
    if (!steps::EnterSingleInstance(ctx.desktop(), ownMutex)
        || !steps::LoadApplicationInfo(ctx, platform::programFilePath()))
        return nullptr;
    auto exporter = steps::CreateExporter(ctx, TCallerArgs{});
    if (!exporter || !steps::CheckSourceVersion(ctx, *exporter))
        return nullptr;
    QString errorText;
    if (!steps::PrepareApplication(ctx, errorText)) {
        ctx.desktop().showMessage(platform::MessageKind::Error, errorText);
        return nullptr;
    }
    return exporter;
}

bool ConnectAsLastLogon(AppContext &ctx)
{
    TSystemDef &def = ctx.settings();
    platform::DesktopServices &desktop = ctx.desktop();
    const bool clientServer = ClientServerChosenAtStart(def);
    ApplyConnectionChoice(def, clientServer);
    if (LoadConnectionSection(def, LogonConnectKind(def, clientServer)) != 1) {
        desktop.showMessage(platform::MessageKind::Error, QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。"));
        return false;
    }
    if (datastore::ServerModes(def) && (def.ServerHost.isEmpty() || def.SystemDataFolder.isEmpty())) {
        desktop.showMessage(platform::MessageKind::Error,
                            QStringLiteral("データサーバーの設定がありません。\rログオン画面の[サーバー設定]で設定してください。"));
        return false;
    }
    return true;
}

int RunOnDataSet(const QString &command, const QStringList &arguments, const char *usage, const DataSetWork &work)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("data"), QString(), QStringLiteral("FOLDER")));
    parser.addOption(QCommandLineOption(QStringLiteral("operator"), QString(), QStringLiteral("CODE")));
    if (!ParseCommandOptions(parser, command, arguments, usage))
        return 2;
    const QString data = parser.value(QStringLiteral("data"));
    const QString operatorCode = parser.value(QStringLiteral("operator"));
    if (data.isEmpty() || operatorCode.isEmpty()) {
        PrintUsageError(command, QStringLiteral("--data と --operator を指定してください。"), usage);
        return 2;
    }
    platform::ConsoleDesktop desktop;
    AppContext ctx(desktop);
    platform::NamedMutex ownMutex;
    if (!StartHeadless(ctx, ownMutex))
        return 2;
    try {
        return work(ctx, desktop, QDir::cleanPath(QFileInfo(data).absoluteFilePath()), operatorCode);
    } catch (const std::exception &e) {
        desktop.showMessage(platform::MessageKind::Error, QString::fromUtf8(e.what()));
        return 2;
    }
}

} // namespace cli
