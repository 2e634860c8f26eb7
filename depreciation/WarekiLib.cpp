/*
 * Converts dates to Japanese era dates and writes either the era or the western form by pattern.
 * Two process-wide variables steer it: the era table, filled by SetGengoRows or InitDefaultEras,
 * and the display switch, set by SetWarekiDisplay. FormatWarekiDate and FormatWarekiSlashDate
 * replace an invalid date, then follow the switch to a western writer or, through DateToWareki, to
 * an era writer. The table starts empty, so it must be filled before era names can appear. No lock
 * guards either variable: set both before other threads format dates.
 */
#include "WarekiLib.h"

#include "DateFormat.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// DateToWareki needs the newest era first. SetGengoRows sorts its rows that way; InitDefaultEras
// keeps the order of BuiltInGengo.
TGengoArray g_gengoTable;
bool g_warekiDisplay = false;

// The unset date of the databases: day count 0.
const QDate ZeroDate(1899, 12, 30);

// An invalid QDate reports 0 for year, month and day, so callers replace it before taking the date
// apart.
QDate effectiveDate(QDate date)
{
    return date.isValid() ? date : ZeroDate;
}

QString zero2(int n)
{
    // The precision counts digits without the sign, so a year of -3, possible before the oldest
    // era, gives "-03".
    return QString::asprintf("%.2d", n);
}

QString blank2(int n)
{
    return QString::asprintf("%2d", n);
}

// Any kind other than these two gives the full name; FormatWarekiSlashDate picks out
// GengoTextSignNoBlank before calling here.
QString eraText(const TWarekiRec &w, int kind)
{
    switch (kind) {
    case GengoTextNone:
        return {};
    case GengoTextSign:
        return w.GSign;
    default:
        return w.GName;
    }
}

QString removeBlanks(QString text)
{
    // Also takes out the padding of blank2, not just the blank after the sign: "R  6/ 4/ 1"
    // becomes "R6/4/1". The second character is the full-width blank.
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x3000));
    return text;
}

bool isOneOf(QStringView format, std::initializer_list<QStringView> choices)
{
    return std::find(choices.begin(), choices.end(), format) != choices.end();
}

// The pattern is compared as a whole string, case included, and one that is not listed gives the
// empty text. Forms with mm pad with zeros and forms with m pad with blanks, but where a blank
// follows 年 only the year is padded: year 6, month 4, day 1 in "yyyy年 m月 d日" gives " 6年 4月 1日"
// after the era text and its blank.
QString eraKanjiDate(QStringView f, const QString &t, const TWarekiRec &w)
{
    const QString m = QString::number(w.Month);
    const QString d = QString::number(w.Day);
    const QString lead = t + u' ';
    if (isOneOf(f, {u"yyyy年mm月dd日", u"yy年mm月dd日"}))
        return lead + zero2(w.Year) + u"年"_s + zero2(w.Month) + u"月"_s + zero2(w.Day) + u"日"_s;
    if (isOneOf(f, {u"yyyy年mm月", u"yy年mm月"}))
        return lead + zero2(w.Year) + u"年"_s + zero2(w.Month) + u"月"_s;
    if (isOneOf(f, {u"yyyy年", u"yy年"}))
        return lead + zero2(w.Year) + u"年"_s;
    if (isOneOf(f, {u"yyyy年m月d日", u"yy年m月d日", u"y年m月d日"}))
        return lead + blank2(w.Year) + u"年"_s + blank2(w.Month) + u"月"_s + blank2(w.Day) + u"日"_s;
    if (isOneOf(f, {u"yyyy年m月", u"yy年m月", u"y年m月"}))
        return lead + blank2(w.Year) + u"年"_s + blank2(w.Month) + u"月"_s;
    if (f == u"y")
        return lead + blank2(w.Year) + u"年"_s;
    if (isOneOf(f, {u"yyyy年 m月 d日", u"yy年 m月 d日", u"y年 m月 d日"}))
        return lead + blank2(w.Year) + u"年 "_s + m + u"月 "_s + d + u"日"_s;
    if (isOneOf(f, {u"yyyy年 m月", u"yy年 m月", u"y年 m月"}))
        return lead + blank2(w.Year) + u"年 "_s + m + u"月"_s;
    if (isOneOf(f, {u"yyyy年 mm月 dd日", u"yy年 mm月 dd日"}))
        return lead + zero2(w.Year) + u"年 "_s + zero2(w.Month) + u"月 "_s + zero2(w.Day) + u"日"_s;
    if (isOneOf(f, {u"yyyy年 mm月", u"yy年 mm月"}))
        return lead + zero2(w.Year) + u"年 "_s + zero2(w.Month) + u"月"_s;
    return {};
}

QString westernKanjiDate(QStringView f, QDate date)
{
    const int y4 = date.year();
    const int y2 = y4 % 100;
    const int m = date.month();
    const int d = date.day();
    const auto y4Text = QString::asprintf("%4d", y4);
    if (f == u"yyyy年m月d日")
        return y4Text + u"年"_s + blank2(m) + u"月"_s + blank2(d) + u"日"_s;
    if (isOneOf(f, {u"yy年m月d日", u"y年m月d日"}))
        return blank2(y2) + u"年"_s + blank2(m) + u"月"_s + blank2(d) + u"日"_s;
    if (f == u"yyyy年m月")
        return y4Text + u"年"_s + blank2(m) + u"月"_s;
    // Here the two-digit year is padded with a zero, in the form with a day above with a blank:
    // April 2005 gives "05年 4月", and its first day " 5年 4月 1日".
    if (isOneOf(f, {u"yy年m月", u"y年m月"}))
        return zero2(y2) + u"年"_s + blank2(m) + u"月"_s;
    if (f == u"yyyy年 m月 d日")
        return y4Text + u"年 "_s + QString::number(m) + u"月 "_s + QString::number(d) + u"日"_s;
    if (f == u"yyyy年 m月")
        return y4Text + u"年 "_s + QString::number(m) + u"月"_s;
    if (isOneOf(f, {u"yy年 m月 d日", u"y年 m月 d日"}))
        return zero2(y2) + u"年 "_s + QString::number(m) + u"月 "_s + QString::number(d) + u"日"_s;
    if (isOneOf(f, {u"yy年 m月", u"y年 m月"}))
        return zero2(y2) + u"年 "_s + QString::number(m) + u"月"_s;
    // The zero-padded forms such as "yyyy年mm月dd日" arrive here; FormatDateTime copies the kanji as
    // plain text.
    return FormatDateTime(f, date);
}

QString eraSlashDate(QStringView f, const QString &t, const TWarekiRec &w)
{
    const QString lead = t + u' ';
    if (isOneOf(f, {u"yyyy/mm/dd", u"yy/mm/dd"}))
        return lead + zero2(w.Year) + u'/' + zero2(w.Month) + u'/' + zero2(w.Day);
    if (isOneOf(f, {u"yyyy/mm", u"yy/mm"}))
        return lead + zero2(w.Year) + u'/' + zero2(w.Month);
    if (isOneOf(f, {u"yyyy", u"yy"}))
        return lead + zero2(w.Year);
    if (isOneOf(f, {u"yyyy/m/d", u"yy/m/d", u"y/m/d"}))
        return lead + blank2(w.Year) + u'/' + blank2(w.Month) + u'/' + blank2(w.Day);
    if (isOneOf(f, {u"yyyy/m", u"yy/m", u"y/m"}))
        return lead + blank2(w.Year) + u'/' + blank2(w.Month);
    if (f == u"y")
        return lead + blank2(w.Year);
    // The one form that joins the era text and the year without a blank.
    if (f == u"yy2/mm/dd")
        return t + zero2(w.Year) + u'/' + zero2(w.Month) + u'/' + zero2(w.Day);
    return {};
}

QString westernSlashDate(QStringView f, QDate date)
{
    const int y2 = date.year() % 100;
    const int m = date.month();
    if (f == u"yyyy/m/d")
        return QString::asprintf("%4d", date.year()) + u'/' + blank2(m) + u'/' + blank2(date.day());
    if (isOneOf(f, {u"yy/m/d", u"y/m/d"}))
        return blank2(y2) + u'/' + blank2(m) + u'/' + blank2(date.day());
    if (f == u"yyyy/m")
        return QString::asprintf("%4d", date.year()) + u'/' + blank2(m);
    // "y/m/" (with the trailing slash) is the product's own spelling of this entry;
    // a plain "y/m" goes to the general formatting below.
    if (isOneOf(f, {u"yy/m", u"y/m/"}))
        return blank2(y2) + u'/' + blank2(m);
    // FormatDateTime would copy the 2 as text and write "242/04/01" for 1 April 2024, so the plain
    // pattern is passed instead.
    if (f == u"yy2/mm/dd")
        return FormatDateTime(u"yy/mm/dd", date);
    return FormatDateTime(f, date);
}

} // namespace

const TGengoArray &GengoTable()
{
    return g_gengoTable;
}

void InitDefaultEras()
{
    // Cleared first so that a repeated call does not append the eras twice.
    g_gengoTable.clear();
    for (const TGengo2Rec &row : BuiltInGengo) {
        TGengoRec rec;
        rec.GName = QString::fromUtf16(row.GName);
        rec.GSign = QString::fromUtf16(row.GSign);
        // Qt's own patterns write the month as MM, unlike the mm of FormatDateTime.
        rec.StartDate = QDate::fromString(QString::fromUtf16(row.StartDate), u"yyyy/MM/dd");
        rec.StartYear = rec.StartDate.year();
        g_gengoTable.append(rec);
    }
}

void SetGengoRows(const TGengoArray &rows)
{
    if (rows.isEmpty()) {
        InitDefaultEras();
        return;
    }
    TGengoArray table = rows;
    // Only StartYear is compared; the stable sort leaves eras of the same year in the order the
    // caller gave.
    std::stable_sort(table.begin(), table.end(),
                     [](const TGengoRec &a, const TGengoRec &b) { return a.StartYear > b.StartYear; });
    g_gengoTable = std::move(table);
}

bool WarekiDisplay()
{
    return g_warekiDisplay;
}

void SetWarekiDisplay(bool on)
{
    g_warekiDisplay = on;
}

TWarekiRec DateToWareki(QDate date)
{
    date = effectiveDate(date);
    TWarekiRec rec;
    // This western year stays, with empty era texts, for the unset date and while the table is
    // empty.
    rec.Year = date.year();
    // Only the unset date stands outside the eras. Dates before the oldest era keep
    // that era with a year of 0 or below, as the walk leaves them.
    if (date != ZeroDate) {
        // Walks from the newest era back until one has begun by the date. With eras from 1 May
        // 2019 and 8 January 1989, 30 April 2019 first gets year 1, fails the start test, and then
        // gets 2019 - 1989 + 1 = 31.
        for (const TGengoRec &era : g_gengoTable) {
            // A row without a name ends the table; what the previous row set remains.
            if (era.GName.isEmpty())
                break;
            rec.GName = era.GName;
            rec.GSign = era.GSign;
            rec.Year = date.year() - era.StartYear + 1;
            if (date >= era.StartDate)
                break;
        }
    }
    rec.Month = date.month();
    rec.Day = date.day();
    return rec;
}

QString FormatWarekiDate(QStringView format, int kind, QDate date)
{
    date = effectiveDate(date);
    if (!g_warekiDisplay)
        return westernKanjiDate(format, date);
    const TWarekiRec w = DateToWareki(date);
    QString text = eraKanjiDate(format, eraText(w, kind), w);
    // Without an era text the result begins with the separating blank, and with a padding blank
    // for a one-digit year; trimming removes both.
    return kind == GengoTextNone ? text.trimmed() : text;
}

QString FormatWarekiSlashDate(QStringView format, int kind, QDate date)
{
    date = effectiveDate(date);
    if (!g_warekiDisplay)
        return westernSlashDate(format, date);
    const TWarekiRec w = DateToWareki(date);
    const QString t = kind == GengoTextSignNoBlank ? w.GSign : eraText(w, kind);
    QString text = eraSlashDate(format, t, w);
    if (kind == GengoTextNone)
        return text.trimmed();
    if (kind == GengoTextSignNoBlank)
        return removeBlanks(std::move(text));
    return text;
}

QString FormatWarekiPeriod(QDate from, QDate to)
{
    auto one = [](QDate date) {
        // Each end follows the switch by itself. Invalid dates need no replacement here, as
        // FormatDateTime and DateToWareki both do it.
        if (!g_warekiDisplay)
            return FormatDateTime(u"yyyy/mm/dd", date);
        const TWarekiRec w = DateToWareki(date);
        return w.GSign + u' ' + zero2(w.Year) + u'/' + zero2(w.Month) + u'/' + zero2(w.Day);
    };
    return one(from) + u" ～ "_s + one(to);
}
