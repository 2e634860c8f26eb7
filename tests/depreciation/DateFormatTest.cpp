/*
 * Checks FormatDateTime, ScheduleEraName and ScheduleEraYear against fixed dates. A FormatCase
 * holds a pattern, a date and the whole expected text, and one parameterised test compares them;
 * two value lists split the patterns into era items and Western items. The last test calls the era
 * functions directly on both sides of an era change.
 */
#include "depreciation/DateFormat.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char16_t *format;
    QDate date;
    const char16_t *expected;
};

// GoogleTest finds this overload through the argument's namespace, so a failing case shows its
// pattern and date instead of the raw bytes of the struct.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.format).toStdString() << " @ " << c.date.toString(Qt::ISODate).toStdString();
}

class FormatDateTimeTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, WritesTheDateByPattern)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(FormatDateTime(c.format, c.date), QString::fromUtf16(c.expected));
}

// The era items of the schedules follow the Japanese imperial calendar as ICU knows it,
// including the eras after the built-in table.
INSTANTIATE_TEST_SUITE_P(ScheduleEraItems, FormatDateTimeTest, testing::Values(
    FormatCase{u"gg ee mm dd", QDate(2019, 4, 30), u"平成 31 04 30"},
    FormatCase{u"gg ee mm dd", QDate(2019, 5, 1), u"令和 01 05 01"},
    FormatCase{u"gg ee mm dd", QDate(1989, 1, 7), u"昭和 64 01 07"},
    FormatCase{u"gg ee mm dd", QDate(1989, 1, 8), u"平成 01 01 08"},
    FormatCase{u"gg ee mm dd", QDate(1926, 12, 24), u"大正 15 12 24"},
    FormatCase{u"ggee年mm月dd日", QDate(2024, 12, 31), u"令和06年12月31日"},
    FormatCase{u"g e", QDate(2020, 2, 3), u"令 2"}));

// Both yy and y give a two-digit year, and m and d drop the leading zero that mm and dd keep: 9
// November 2005 by yy/m/d gives 05/11/9. Quoted text is copied without its quotes.
INSTANTIATE_TEST_SUITE_P(WesternItems, FormatDateTimeTest, testing::Values(
    FormatCase{u"yyyy/mm/dd", QDate(2013, 4, 1), u"2013/04/01"},
    FormatCase{u"yy/m/d", QDate(2005, 11, 9), u"05/11/9"},
    FormatCase{u"y年m月d日", QDate(2005, 4, 1), u"05年4月1日"},
    FormatCase{u"YYYY-MM-DD", QDate(2013, 4, 1), u"2013-04-01"},
    FormatCase{u"mmm ddd dddd", QDate(2013, 4, 1), u"4月 月 月曜日"},
    FormatCase{u"'yyyy'年 \"mm\"", QDate(2013, 4, 1), u"yyyy年 mm"},
    // A null date is the unset date, day count 0.
    FormatCase{u"yyyy/mm/dd", QDate(), u"1899/12/30"}));

TEST(ScheduleEraTest, NameAndYearChangeOnTheFirstDayOfTheEra)
{
    EXPECT_EQ(ScheduleEraName(QDate(2019, 4, 30)), u"平成");
    EXPECT_EQ(ScheduleEraYear(QDate(2019, 4, 30)), 31);
    EXPECT_EQ(ScheduleEraName(QDate(2019, 5, 1)), u"令和");
    EXPECT_EQ(ScheduleEraYear(QDate(2019, 5, 1)), 1);
}

} // namespace
