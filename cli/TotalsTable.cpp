/*
 * Turns the control totals of the six schedules into text: an aligned table for people, and
 * tab-separated or field lists for programs. The readable table groups digits and shows "-" for a
 * missing book value, while the other forms use bare digits and an empty field. TotalsColumns and
 * TotalsFields belong together and must keep the same order.
 */
#include "TotalsTable.h"

#include "platform/TextWidth.h"

namespace cli {
namespace {

// Matched to the totals by position, so the order must be that of TControlTotals. The keys become
// column names in the output.
constexpr const char *kKeys[6] = {"teigaku", "teiritu", "lease", "kintou", "shougaku", "ikkatu"};

QString grouped(std::int64_t n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    // Works from the right, so positions still to come do not shift: 1234567 becomes 1234,567 and
    // then 1,234,567. The sign is added last and never counted as a digit.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return n < 0 ? u'-' + digits : digits;
}

QString padRight(const QString &text, int columns)
{
    // Width is measured in terminal columns, not characters, because Japanese text takes more
    // columns than it has characters. Longer text is kept whole.
    return text + QString(std::max(0, columns - platform::terminalColumns(text)), u' ');
}

QString padLeft(const QString &text, int columns)
{
    return QString(std::max(0, columns - platform::terminalColumns(text)), u' ') + text;
}

} // namespace

QStringList TotalsLines(const TControlTotals &totals)
{
    const auto line = [](const QString &name, const QString &rows, const QString &cost, const QString &depreciation,
                         const QString &bookValue) {
        return u' ' + padRight(name, 10) + padLeft(rows, 8) + padLeft(cost, 18) + padLeft(depreciation, 18) + padLeft(bookValue, 18);
    };
    QStringList lines{QStringLiteral("【明細の集計】（金額は円）"),
                      line(QStringLiteral("明細"), QStringLiteral("件数"), QStringLiteral("取得価額"), QStringLiteral("当期償却額"),
                           QStringLiteral("期末帳簿価額"))};
    for (const TScheduleTotals &t : totals)
        lines << line(t.title, grouped(t.rows), grouped(t.cost), grouped(t.depreciation),
                      t.bookValue ? grouped(*t.bookValue) : QStringLiteral("-"));
    return lines;
}

QStringList TotalsColumns()
{
    QStringList columns;
    // Schedule outside, measure inside: teigaku_rows, teigaku_cost and so on, 24 names in all.
    for (const char *key : kKeys)
        for (const char *what : {"rows", "cost", "depreciation", "book_value"})
            columns << QStringLiteral("%1_%2").arg(QLatin1StringView(key), QLatin1StringView(what));
    return columns;
}

QStringList TotalsFields(const TControlTotals *totals)
{
    QStringList fields;
    for (size_t n = 0; n < 6; ++n) {
        // Without totals, four empty fields per schedule keep the count at 24, so later columns of
        // the row stay in place.
        if (!totals) {
            fields << QString() << QString() << QString() << QString();
            continue;
        }
        const TScheduleTotals &t = (*totals)[n];
        // An empty last field means no book value, which differs from a book value of 0.
        fields << QString::number(t.rows) << QString::number(t.cost) << QString::number(t.depreciation)
               << (t.bookValue ? QString::number(*t.bookValue) : QString());
    }
    return fields;
}

QStringList TotalsTsv(const TControlTotals &totals)
{
    QStringList lines{QStringLiteral("schedule\tblock\trows\tcost\tdepreciation\tbook_value")};
    for (size_t n = 0; n < 6; ++n) {
        const TScheduleTotals &t = totals[n];
        lines << QStringList{QLatin1StringView(kKeys[n]), t.block, QString::number(t.rows), QString::number(t.cost),
                             QString::number(t.depreciation), t.bookValue ? QString::number(*t.bookValue) : QString()}
                     .join(u'\t');
    }
    return lines;
}

} // namespace cli
