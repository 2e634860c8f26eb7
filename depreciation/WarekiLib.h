#pragma once
// The era calendar of the accounting product: the era table (built-in rows or the rows
// of the definitions table GENGO), the conversion of a date into era, era year, month
// and day, and the era-aware date texts shown on screen. The era display switch picks
// era or Western output for the formatting operations.
//
// Dates are QDate. A null QDate stands for the unset date of the databases (day count 0,
// 30 December 1899), as everywhere else in the program.

#include <QDate>
#include <QList>
#include <QString>

/// One era of the table.
struct TGengoRec {
    QString GName;   ///< era name, such as "平成"
    QString GSign;   ///< one-letter era sign, such as "H"
    QDate StartDate; ///< the era's first day
    int StartYear = 0; ///< Western year of the era's first year (the year offset)
};

/// The era table: newest era first.
using TGengoArray = QList<TGengoRec>;

/// A built-in era row; the start date is written "yyyy/mm/dd".
struct TGengo2Rec {
    const char16_t *GName;
    const char16_t *GSign;
    const char16_t *StartDate;
    int StartYear;
};

/// The four built-in eras, newest first. Later eras come only from the GENGO table.
inline constexpr TGengo2Rec BuiltInGengo[] = {
    {u"平成", u"H", u"1989/01/08", 1989},
    {u"昭和", u"S", u"1926/12/25", 1926},
    {u"大正", u"T", u"1912/07/30", 1912},
    {u"明治", u"M", u"1868/09/08", 1868},
};

/// A date converted to the era calendar.
struct TWarekiRec {
    QString GName; ///< era name; empty when no era applies (Western year)
    QString GSign; ///< era sign
    /// Era year, or the Western year when no era applies. Signed: a date before the
    /// oldest era of the table gets year 0 or below.
    int Year = 0;
    int Month = 0; ///< 1 to 12
    int Day = 0;

    friend bool operator==(const TWarekiRec &, const TWarekiRec &) = default;
};

/// The process-wide era table (empty until InitDefaultEras or SetGengoRows runs).
const TGengoArray &GengoTable();

/// Fills the era table from the four built-in rows.
void InitDefaultEras();

/// Replaces the era table with rows read from the GENGO table (start year := YEAROFFSET).
/// The rows are kept newest first by start year, whatever order they come in; an empty
/// list leaves the four built-in eras in place, so the table is never empty afterwards.
void SetGengoRows(const TGengoArray &rows);

/// Era display switch: true shows era dates, false Western dates.
bool WarekiDisplay();
void SetWarekiDisplay(bool on);

/// The era display switch held in the operator's system-definition value Reserve4
/// (the bit of value 0x200).
constexpr bool WarekiDisplayOfReserve4(qint32 reserve4)
{
    return (reserve4 & 0x200) != 0;
}

/// Era, era year, month and day of a date, from the era table (newest era first; a row
/// without a name ends the table). A date before the oldest era keeps that era with a
/// year of 0 or below. The unset date, and any date when the table is empty, gives the
/// Western year and no era.
TWarekiRec DateToWareki(QDate date);

/// What stands before the numbers of an era date.
enum TGengoTextKind : int {
    GengoTextNone = 0,      ///< nothing; the result is trimmed
    GengoTextName = 1,      ///< the era name
    GengoTextSign = 2,      ///< the era sign
    GengoTextSignNoBlank = 3, ///< slash style only: the sign, and no blanks anywhere
};

/// Kanji-style date ("年", "月", "日") in era or Western form by the display switch.
/// Any kind outside 0 to 2 writes the era name.
QString FormatWarekiDate(QStringView format, int kind, QDate date);

/// Slash-style date in era or Western form by the display switch. Any kind outside
/// 0 to 3 writes the era name.
QString FormatWarekiSlashDate(QStringView format, int kind, QDate date);

/// A period "from ～ to": era sign and two-digit numbers with the display switch on,
/// "yyyy/mm/dd" with it off.
QString FormatWarekiPeriod(QDate from, QDate to);
