/*
 * Runs a fresh data maker for each call and turns its result code into a plain return or an
 * EDataExportError.
 */
#include "HojinZeiGenkaDataExport.h"

#include "HojinZeiGenka19DataMake.h"

void THojinZeiGenkaDataExport::MakeData(TXmlSaveDoc &doc, platform::DesktopServices &desktop)
{
    // Starting from failure sends a missing data source to the default branch, which raises
    // NotMade.
    int result = THojinZeiGenka19DataMake::ResultFailed;
    if (m_source) {
        THojinZeiGenka19DataMake maker(*m_source);
        result = maker.MakeXml(doc, desktop);
    }
    switch (result) {
    case THojinZeiGenka19DataMake::ResultRows:
        return;
    case THojinZeiGenka19DataMake::ResultNoAssets:
        throw EDataExportError(QStringLiteral("対象の減価償却資産が登録されていません。"), QString(), ExportErrorCode::NothingToExport);
    default:
        throw EDataExportError(QStringLiteral("減価償却資産の取得に失敗しました。"), QString(), ExportErrorCode::NotMade);
    }
}
