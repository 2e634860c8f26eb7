/*
 * Prints who holds a shared data set, then has the catalogue release it. RunOnDataSet handles the
 * arguments and hands an application context, a desktop and the folder to release(). That function
 * finds the catalogue row for the folder, reads the claim, checks the operator's right and only
 * then changes anything. A refusal ends through FailWith, whose result becomes the command's
 * result.
 */
#include "ReleaseSharedCommand.h"

#include "HeadlessStart.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/SharedClaim.h"
#include "datastore/SharedOutcome.h"
#include "platform/DesktopServices.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {
namespace {

// Any phase but Fetching gets the write-back wording, so the caller must keep the Held phase out.
QString transferWarning(const datastore::SharedHolder &holder)
{
    const QString doing = holder.phase == datastore::ClaimPhase::Fetching ? QStringLiteral("共有データをそのコンピュータへ取得している")
                                                                          : QStringLiteral("共有データを共有フォルダへ書き戻している");
    return QStringLiteral("警告: この取得の記録は、コンピュータ %1 が%2途中（%3 から）のものです。その処理はまだ動いているかもしれません。")
        .arg(holder.computer, doing, holder.time);
}

int release(AppContext &ctx, platform::DesktopServices &desktop, const QString &folder)
{
    TSystemDef &def = ctx.settings();
    if (def.ConnectionMode != LOCAL)
        return FailWith(desktop, QStringLiteral("共有データはスタンドアロンの接続でのみ扱えます。"));
    TDataSentakuListCtl catalogue(ctx.dm());
    TDataSentakuRec rec;
    int found = 0;
    if (!ctx.dm().errors().attempt([&] { found = catalogue.GetSentakuRecByPath(folder, rec); }))
        return 2;
    // Exactly one row must match and it must be marked as shared; with no match rec holds no
    // usable row.
    if (found != 1 || rec.Data.NetDrive != 1)
        return FailWith(desktop, QStringLiteral("このデータは共有データではありません。\r") + folder);

    // The claim's place comes from PasName in the row, not from the folder given on the command
    // line.
    const datastore::SharedClaim claim(rec.Data.PasName, datastore::DataFileName(def));
    datastore::SharedHolder holder;
    const datastore::SharedClaim::State state = claim.read(holder);
    if (state == datastore::SharedClaim::State::Held) {
        std::printf("holder: %s, operator %d %s, %s since %s\n", holder.computer.toUtf8().constData(),
                    holder.operatorCode, holder.operatorName.toUtf8().constData(),
                    datastore::SharedClaim::phaseName(holder.phase).toUtf8().constData(),
                    holder.time.toUtf8().constData());
        // A claim in its transfer may belong to a run of that computer that still copies.
        if (holder.phase != datastore::ClaimPhase::Held)
            std::fprintf(stderr, "%s\n", transferWarning(holder).toUtf8().constData());
    } else if (state == datastore::SharedClaim::State::None) {
        std::puts("holder: none");
    }
    // A state other than Held leaves this false, so an operator without the right to all data
    // cannot go on when there is no claim.
    const bool ownCode = state == datastore::SharedClaim::State::Held && holder.operatorCode == def.OperatorCode;
    if (!ctx.dm().Def.IsAllDataOperator() && !ownCode)
        return FailWith(desktop, QStringLiteral("共有データの取得を解除する権限がありません。"));
    TSharedOutcome outcome;
    const bool released = catalogue.ReleaseSharedDataSet(rec, outcome);
    // Notices are shown before the result is tested, so they appear on failure too.
    outcome.notices.Show(ctx.dm().errors(), desktop);
    if (!released)
        return FailWith(desktop, outcome.failure);
    std::printf("共有データの取得を解除しました。\n%s\n", rec.Data.PasName.toUtf8().constData());
    return 0;
}

} // namespace

int RunReleaseShared(const QStringList &arguments)
{
    return RunOnDataSet(QStringLiteral("release-shared"), arguments, "usage: rdrendo-cli release-shared --data FOLDER --operator CODE\n", release);
}

} // namespace cli
