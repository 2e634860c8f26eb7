#include "HojinZeiGenkaDataExport.h"

void THojinZeiGenkaDataExport::MakeData(TXmlSaveDoc &)
{
    throw EDataExportError(QStringLiteral("減価償却明細の作成は、このバージョンではまだ利用できません。"),
                           QStringLiteral("MakeData(DATAﾉｰﾄﾞを作成)"), 7);
}
