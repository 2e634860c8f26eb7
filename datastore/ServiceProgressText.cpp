/*
 * Turns the English verbose lines of a backup or restore into one Japanese progress line. take()
 * matches a line against the known wordings and updates the phase, the table name or the record
 * total; text() builds the sentence from these and the kind. A line that matches nothing changes
 * no state, so the same text comes back.
 */
#include "datastore/ServiceProgressText.h"

#include <QLocale>
#include <QRegularExpression>

QString TServiceProgressText::take(const QString &line)
{
    static const QRegularExpression table(QStringLiteral("(?:writing|restoring) data for table (\\S+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression records(QStringLiteral("(\\d+) records? (?:written|restored)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString l = line.trimmed();
    if (const QRegularExpressionMatch m = records.match(l); m.hasMatch()) {
        // Counts add up over the whole run: lines with 12000 and then 500 records show 12,500.
        m_records += m.captured(1).toLongLong();
    } else if (const QRegularExpressionMatch m = table.match(l); m.hasMatch()) {
        m_phase = Data;
        m_table = m.captured(1);
    } else if (m_kind == Restore && m_phase == Data
               && (l.contains(QStringLiteral("creating index"), Qt::CaseInsensitive)
                   || l.contains(QStringLiteral("activating"), Qt::CaseInsensitive))) {
        // Reached only by a restore already in its table data; the same words earlier, or in a
        // backup, leave the phase alone.
        m_phase = Indexes;
    } else if (l.contains(QStringLiteral("finishing"), Qt::CaseInsensitive)) {
        m_phase = Finishing;
    }
    return text();
}

QString TServiceProgressText::text() const
{
    const bool backup = m_kind == Backup;
    const QString head = backup ? QStringLiteral("バックアップ中：") : QStringLiteral("復元中：");
    const QString count = QStringLiteral("（%1件）").arg(QLocale(QLocale::Japanese).toString(m_records));
    switch (m_phase) {
    case Definitions:
        return head + (backup ? QStringLiteral("データベースの定義を書き出しています") : QStringLiteral("データベースの定義を作成しています"));
    case Data:
        return head + QStringLiteral("表 %1 のデータを%2").arg(m_table, backup ? QStringLiteral("書き出しています") : QStringLiteral("復元しています"))
            + count;
    case Indexes:
        return head + QStringLiteral("索引を作成しています") + count;
    case Finishing:
        return head + (backup ? QStringLiteral("ファイルを閉じています") : QStringLiteral("仕上げています")) + count;
    }
    return head;
}
