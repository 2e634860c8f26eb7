/*
 * Works through the fields in order and joins them only once all have passed, so a refused field
 * yields no partial row.
 */
#include "TsvRow.h"

namespace cli {

QString TsvRow(const QStringList &columns, const QStringList &fields)
{
    QStringList clean;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QString field = fields[i];
        if (field.contains(u'\r') || field.contains(u'\n')) {
            QString shown = field;
            shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
            // A field without a column name is reported by its position counted from 1.
            throw ETsvValue(QStringLiteral("%1 列の値「%2」に改行文字 (CR/LF) があります。改行を含む値は表の行に書き込めません。")
                                .arg(columns.value(i, QString::number(i + 1)), shown));
        }
        clean << field.replace(u'\t', u' ');
    }
    return clean.join(u'\t');
}

} // namespace cli
