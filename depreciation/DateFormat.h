#pragma once
// Date texts from a format pattern, as the desktop's date formatting of the accounting
// product writes them, with the era items taken from ICU's Japanese imperial calendar
// (locale "ja_JP@calendar=japanese", which knows 令和 and any later era ICU ships).

#include <QDate>
#include <QString>

/// Formats a date by pattern. Tokens (case-insensitive):
///   y, yy      two-digit year          yyy, yyyy  four-digit year
///   m          month                   mm         two-digit month
///   mmm, mmmm  month name ("4月")       d, dd      day, two-digit day
///   ddd        weekday ("月")           dddd       weekday ("月曜日")
///   g          first letter of the era name       gg   era name ("令和")
///   e          era year                ee         two-digit era year
/// Text in single or double quotes is copied without quotes; every other character is
/// copied as it stands. A null date is the unset date 30 December 1899.
QString FormatDateTime(QStringView format, QDate date);

/// Era name of the date in the Japanese imperial calendar ("gg").
QString ScheduleEraName(QDate date);

/// Era year of the date in the Japanese imperial calendar; 0 when ICU cannot tell.
int ScheduleEraYear(QDate date);
