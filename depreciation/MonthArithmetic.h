#pragma once
// Accounting-month arithmetic: months counted between closing days. A closing day is
// 1 to 28, or 99 for the last day of the month.

#include <QDate>

/// The closing day that stands for the last day of the month.
inline constexpr int MonthEndClosingDay = 99;

/// The date moved by months (may be negative); a day beyond the end of the target
/// month becomes its last day. A null date is the unset date 30 December 1899.
QDate IncMonthClamped(int months, QDate date);

/// The closing date of the accounting month that holds the date, moved by months.
/// A closing day outside 1 to 28 and other than 99 returns the date unchanged.
QDate ClosingDate(int months, int closingDay, QDate date);

/// Accounting months from the month of base to the month of date (negative when the
/// date lies before base).
int MonthOffset(int closingDay, QDate date, QDate base);

/// Accounting months of the opened data's year: from the month of the data's start
/// (KAISI) to the month of the last day (KIMATU), both counted; the fiscal year starts
/// on KISHU and SIME is its closing day.
int BusinessYearMonths(int sime, QDate kishu, QDate kimatu, QDate kaisi);
