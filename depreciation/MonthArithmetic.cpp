#include "MonthArithmetic.h"

namespace {

const QDate ZeroDate(1899, 12, 30);

bool isClosingDay(int closingDay)
{
    return (closingDay >= 1 && closingDay <= 28) || closingDay == MonthEndClosingDay;
}

} // namespace

QDate IncMonthClamped(int months, QDate date)
{
    if (!date.isValid())
        date = ZeroDate;
    // QDate::addMonths keeps the day and clamps it to the end of a shorter month.
    return date.addMonths(months);
}

QDate ClosingDate(int months, int closingDay, QDate date)
{
    if (!isClosingDay(closingDay))
        return date;
    if (!date.isValid())
        date = ZeroDate;
    // A date after the month's closing day belongs to the next accounting month.
    const int shift = closingDay < date.day() ? 1 : 0;
    const QDate moved = IncMonthClamped(months + shift, date);
    const int day = closingDay == MonthEndClosingDay ? moved.daysInMonth() : closingDay;
    return QDate(moved.year(), moved.month(), day);
}

int MonthOffset(int closingDay, QDate date, QDate base)
{
    const QDate a = ClosingDate(0, closingDay, date.isValid() ? date : ZeroDate);
    const QDate b = ClosingDate(0, closingDay, base.isValid() ? base : ZeroDate);
    return (a.year() - b.year()) * 12 + (a.month() - b.month());
}

int BusinessYearMonths(int sime, QDate kishu, QDate kimatu, QDate kaisi)
{
    return MonthOffset(sime, kimatu, kishu) - MonthOffset(sime, kaisi, kishu) + 1;
}
