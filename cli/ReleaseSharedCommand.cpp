#include "ReleaseSharedCommand.h"

#include "HeadlessStart.h"
#include "OperatorSession.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/SharedClaim.h"
#include "platform/DesktopServices.h"
#include "platform/NamedMutex.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {
namespace {

int fail(platform::DesktopServices &desktop, const QString &text)
{
    desktop.showMessage(platform::MessageKind::Error, text);
    return 2;
}

int release(AppContext &ctx, platform::DesktopServices &desktop, const QString &folder, const QString &operatorCode)
{
    OperatorSession session(ctx);
    if (!session.LogOnAskingPassword(operatorCode))
        return 2;
    TSystemDef &def = ctx.settings();
    if (def.ConnectionMode != LOCAL)
        return fail(desktop, QStringLiteral("共有データはスタンドアロンの接続でのみ扱えます。"));
    TDataSentakuListCtl catalogue(ctx.dm());
    catalogue.setConnectionMode(def.ConnectionMode);
    TDataSentakuRec rec;
    if (catalogue.GetSentakuRecByPath(folder, rec) != 1 || rec.Data.NetDrive != 1)
        return fail(desktop, QStringLiteral("このデータは共有データではありません。\r") + folder);

    const datastore::SharedClaim claim(rec.Data.PasName, datastore::DataFileName(def));
    datastore::SharedHolder holder;
    const datastore::SharedClaim::State state = claim.read(holder);
    if (state == datastore::SharedClaim::State::Held) {
        std::printf("holder: %s, operator %d %s, %s since %s\n", holder.computer.toUtf8().constData(),
                    holder.operatorCode, holder.operatorName.toUtf8().constData(),
                    datastore::SharedClaim::phaseName(holder.phase).toUtf8().constData(),
                    holder.time.toUtf8().constData());
    } else if (state == datastore::SharedClaim::State::None) {
        std::puts("holder: none");
    }
    const bool ownCode = state == datastore::SharedClaim::State::Held && holder.operatorCode == def.OperatorCode;
    if (!ctx.dm().Def.IsAllDataOperator() && !ownCode)
        return fail(desktop, QStringLiteral("共有データの取得を解除する権限がありません。"));
    QString failure;
    if (!catalogue.ReleaseSharedDataSet(rec, failure))
        return fail(desktop, failure);
    std::printf("共有データの取得を解除しました。\n%s\n", rec.Data.PasName.toUtf8().constData());
    return 0;
}

} // namespace

int RunReleaseShared(const QStringList &arguments)
{
    QString data, operatorCode;
    bool valid = true;
    for (qsizetype i = 0; i < arguments.size() && valid; ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QStringLiteral("--data") && hasValue)
            data = QDir::cleanPath(QFileInfo(arguments[++i]).absoluteFilePath());
        else if (a == QStringLiteral("--operator") && hasValue)
            operatorCode = arguments[++i];
        else
            valid = false;
    }
    if (!valid || data.isEmpty() || operatorCode.isEmpty()) {
        std::fputs("usage: rdrendo-cli release-shared --data FOLDER --operator CODE\n", stderr);
        return 2;
    }
    platform::ConsoleDesktop desktop;
    AppContext ctx(desktop);
    platform::NamedMutex ownMutex;
    const auto exporter = StartHeadless(ctx, ownMutex);
    if (!exporter)
        return 2;
    try {
        return release(ctx, desktop, data, operatorCode);
    } catch (const std::exception &e) {
        return fail(desktop, QString::fromUtf8(e.what()));
    }
}

} // namespace cli
