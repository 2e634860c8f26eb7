#include "dialogs/DataMatchCheck.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "dialogs/ConsentBox.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

namespace {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

// A date of the information file as "yyyy/mm/dd" (the text itself when it is no date).
QString dateText(const QString &text)
{
    // Both sides pass through this form before they are compared, so "2023/4/1" becomes
    // "2023/04/01" and a difference in zero padding alone is not reported.
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy/M/d"));
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : text.trimmed();
}

// "#,##0"
QString countText(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

} // namespace

QStringList DataMatchDifferences(const QString &operation, const TDataInfomationRec &source,
                                 const TDataInfomationRec &destination)
{
    QStringList lines;
    // One call appends four entries, the last one empty, so the list is empty exactly when no
    // comparison called it. CheckDataMatch relies on that.
    auto add = [&](const QString &heading, const QString &from, const QString &to) {
        lines << heading << QStringLiteral("　【%1元】：%2").arg(operation, from)
              << QStringLiteral("　【%1先】：%2").arg(operation, to) << QString();
    };
    if (source.Shougou != destination.Shougou)
        add(QStringLiteral("会社名に違いがありました。"), source.Shougou, destination.Shougou);
    if (dateText(source.Kishu) != dateText(destination.Kishu))
        add(QStringLiteral("期首に違いがありました。"), dateText(source.Kishu), dateText(destination.Kishu));
    if (dateText(source.Kimatu) != dateText(destination.Kimatu))
        add(QStringLiteral("期末に違いがありました。"), dateText(source.Kimatu), dateText(destination.Kimatu));
    // The comparison works one way: 120 journals copied over 150 are reported, 150 over 120 are
    // not, since the copy then has more journals than what it replaces.
    if (source.TotalSiwake < destination.TotalSiwake) {
        add(QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"), countText(source.TotalSiwake) + QStringLiteral(" 件"),
            countText(destination.TotalSiwake) + QStringLiteral(" 件"));
    }
    return lines;
}

bool CheckDataMatch(AppContext &ctx, TDataInfomation &info, const QString &operation, const QString &sourceFolder,
                    const QString &destinationFolder)
{
    platform::DesktopServices &desktop = ctx.desktop();
    if (sourceFolder.trimmed().isEmpty()) {
        desktop.showMessage(MessageKind::Warning, QStringLiteral("%1処理元のデータパスが不正です。\r").arg(operation),
                            MessageButtons::Yes, MessageResult::Yes);
        return false;
    }
    if (destinationFolder.trimmed().isEmpty()) {
        desktop.showMessage(MessageKind::Warning, QStringLiteral("%1処理先のデータパスが不正です。\r").arg(operation),
                            MessageButtons::Yes, MessageResult::Yes);
        return false;
    }
    // Nothing at the destination can be lost: a missing folder is made, a folder without
    // the company database is simply filled.
    if (!QFileInfo(destinationFolder).isDir()) {
        platform::forceDirectories(destinationFolder); // the copy reports a folder it cannot make
        return true;
    }
    if (!QFileInfo(platform::joinPath(destinationFolder, datastore::DataFileName(ctx.settings()))).isFile())
        return true;

    TDataInfomationRec source, destination;
    info.ReadDataInfo(sourceFolder, source);
    info.ReadDataInfo(destinationFolder, destination);
    const QStringList differences = DataMatchDifferences(operation, source, destination);
    if (differences.isEmpty())
        return true;
    return TConsentBox::Ask(desktop, QStringLiteral("データ照合チェックの結果"), QStringLiteral("以下の項目に違いが検出されました。"),
                            differences, QStringLiteral("データ%1処理の続行に同意します。").arg(operation));
}
