#include "HeadlessStart.h"

#include "CommandOptions.h"
#include "OperatorSession.h"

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

#include <memory>

namespace cli {
namespace {

// The start-up, holding the program's mutex in ownMutex; the context's data module
// exists afterwards. Shows what stopped it and returns nothing when it failed.
std::unique_ptr<THojinZeiGenkaDataExport> startHeadless(AppContext &ctx, platform::NamedMutex &ownMutex)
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

// The connection the last logon chose; shows what is missing and returns false.
bool connectAsLastLogon(AppContext &ctx)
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

} // namespace

int FailWith(platform::DesktopServices &desktop, const QString &text)
{
    desktop.showMessage(platform::MessageKind::Error, text);
    return 2;
}

int RunHeadless(platform::ConsoleDesktop &desktop, HeadlessConnection connection, const HeadlessWork &work)
{
    AppContext ctx(desktop);
    platform::NamedMutex ownMutex;
    const auto exporter = startHeadless(ctx, ownMutex);
    if (!exporter || (connection == HeadlessConnection::AsLastLogon && !connectAsLastLogon(ctx)))
        return 2;
    try {
        return work(ctx, *exporter);
    } catch (const std::exception &e) {
        return FailWith(desktop, QString::fromUtf8(e.what()));
    }
}

int RunOnDataSet(const QString &command, const QStringList &arguments, const char *usage, const DataSetWork &work)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("data"), QString(), QStringLiteral("FOLDER")));
    parser.addOption(QCommandLineOption(QStringLiteral("operator"), QString(), QStringLiteral("CODE")));
    if (!ParseCommandOptions(parser, command, arguments, usage))
        return 2;
    const QString data = QDir::cleanPath(QFileInfo(parser.value(QStringLiteral("data"))).absoluteFilePath());
    const QString operatorCode = parser.value(QStringLiteral("operator"));
    if (parser.value(QStringLiteral("data")).isEmpty() || operatorCode.isEmpty()) {
        PrintUsageError(command, QStringLiteral("--data と --operator を指定してください。"), usage);
        return 2;
    }
    platform::ConsoleDesktop desktop;
    return RunHeadless(desktop, HeadlessConnection::ByOperatorLogon,
                       [&](AppContext &ctx, THojinZeiGenkaDataExport &) {
                           OperatorSession session(ctx);
                           if (!session.LogOnAskingPassword(operatorCode))
                               return 2;
                           return work(ctx, desktop, data);
                       });
}

} // namespace cli
