/*
 * Fixes the month arithmetic of the accounting calendar with tables of inputs and expected
 * results. IncMonthClamped shifts a date by months, ClosingDate gives the closing date of the
 * accounting month a date falls in, MonthOffset counts accounting months between two dates, and
 * BusinessYearMonths counts the months from the data start to the year end. The four functions are
 * tested apart, each with its own case struct, fixture and value list, and no state passes between
 * cases.
 */
#include "depreciation/MonthArithmetic.h"

#include <gtest/gtest.h>

namespace {

struct IncMonthCase {
    int months;
    QDate date;
    QDate expected;
};

class IncMonthClampedTest : public testing::TestWithParam<IncMonthCase> {};

TEST_P(IncMonthClampedTest, KeepsTheDayOrClampsToTheMonthEnd)
{
    const IncMonthCase &c = GetParam();
    EXPECT_EQ(IncMonthClamped(c.months, c.date), c.expected);
}

// The day is kept if the target month has it and otherwise becomes that month's last day: 29
// February 2012 plus 12 months gives 28 February 2013. The years 1900 and 2000 cover the century
// rule of leap years, and -13 months from January 2013 crosses two year ends into December 2011.
INSTANTIATE_TEST_SUITE_P(Cases, IncMonthClampedTest, testing::Values(
    IncMonthCase{1, QDate(2013, 1, 31), QDate(2013, 2, 28)},
    IncMonthCase{1, QDate(2012, 1, 31), QDate(2012, 2, 29)},
    IncMonthCase{1, QDate(2000, 1, 30), QDate(2000, 2, 29)},
    IncMonthCase{1, QDate(1900, 1, 29), QDate(1900, 2, 28)},
    IncMonthCase{-1, QDate(2013, 3, 31), QDate(2013, 2, 28)},
    IncMonthCase{12, QDate(2012, 2, 29), QDate(2013, 2, 28)},
    IncMonthCase{-13, QDate(2013, 1, 15), QDate(2011, 12, 15)},
    IncMonthCase{3, QDate(2013, 3, 31), QDate(2013, 6, 30)},
    IncMonthCase{0, QDate(2013, 5, 31), QDate(2013, 5, 31)}));

struct ClosingCase {
    int months;
    int closingDay;
    QDate date;
    QDate expected;
};

// Prints the three inputs; the expected date already appears in the message of the failed
// comparison.
void PrintTo(const ClosingCase &c, std::ostream *os)
{
    *os << c.months << ", " << c.closingDay << ", " << c.date.toString(Qt::ISODate).toStdString();
}

class ClosingDateTest : public testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingDateTest, GivesTheClosingDateOfTheAccountingMonth)
{
    const ClosingCase &c = GetParam();
    EXPECT_EQ(ClosingDate(c.months, c.closingDay, c.date), c.expected);
}

// The accounting month is settled before the shift is applied. With closing day 20, 25 December
// 2012 belongs to January, and two more months give 20 March 2013. Where the closing day is not a
// usable one, the shift is dropped too: 3 months with closing day 31 returns 31 January 2012
// unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, ClosingDateTest, testing::Values(
    // A date after the closing day belongs to the next month's closing.
    ClosingCase{0, 20, QDate(2013, 3, 25), QDate(2013, 4, 20)},
    ClosingCase{0, 20, QDate(2013, 3, 20), QDate(2013, 3, 20)},
    // Closing day 1.
    ClosingCase{0, 1, QDate(2012, 2, 1), QDate(2012, 2, 1)},
    ClosingCase{0, 1, QDate(2012, 1, 31), QDate(2012, 2, 1)},
    ClosingCase{0, 1, QDate(2012, 2, 29), QDate(2012, 3, 1)},
    // Closing day 20 around a leap February.
    ClosingCase{0, 20, QDate(2012, 1, 31), QDate(2012, 2, 20)},
    ClosingCase{0, 20, QDate(2012, 2, 21), QDate(2012, 3, 20)},
    ClosingCase{0, 20, QDate(2012, 2, 29), QDate(2012, 3, 20)},
    // Closing day 28: the 29th of a leap February lies after it.
    ClosingCase{0, 28, QDate(2012, 1, 30), QDate(2012, 2, 28)},
    ClosingCase{0, 28, QDate(2012, 2, 28), QDate(2012, 2, 28)},
    ClosingCase{0, 28, QDate(2012, 2, 29), QDate(2012, 3, 28)},
    ClosingCase{0, 28, QDate(2013, 2, 28), QDate(2013, 2, 28)},
    // Closing day 99: the month's last day.
    ClosingCase{0, 99, QDate(2012, 2, 15), QDate(2012, 2, 29)},
    ClosingCase{0, 99, QDate(2013, 2, 15), QDate(2013, 2, 28)},
    ClosingCase{1, 99, QDate(2012, 1, 31), QDate(2012, 2, 29)},
    ClosingCase{-1, 99, QDate(2012, 3, 31), QDate(2012, 2, 29)},
    ClosingCase{12, 99, QDate(2012, 2, 29), QDate(2013, 2, 28)},
    // Shifted by months, with and without the extra month.
    ClosingCase{2, 20, QDate(2012, 12, 25), QDate(2013, 3, 20)},
    ClosingCase{-1, 20, QDate(2012, 3, 25), QDate(2012, 3, 20)},
    ClosingCase{-12, 1, QDate(2013, 3, 1), QDate(2012, 3, 1)},
    // Any other closing day leaves the date as it is.
    ClosingCase{0, 0, QDate(2012, 2, 29), QDate(2012, 2, 29)},
    ClosingCase{0, 29, QDate(2012, 2, 15), QDate(2012, 2, 15)},
    ClosingCase{0, 30, QDate(2012, 2, 29), QDate(2012, 2, 29)},
    ClosingCase{3, 31, QDate(2012, 1, 31), QDate(2012, 1, 31)},
    ClosingCase{0, -1, QDate(2012, 2, 29), QDate(2012, 2, 29)},
    ClosingCase{1, 100, QDate(2012, 2, 29), QDate(2012, 2, 29)}));

struct OffsetCase {
    int closingDay;
    QDate date;
    QDate base;
    int expected;
};

class MonthOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(MonthOffsetTest, CountsAccountingMonthsFromTheBase)
{
    const OffsetCase &c = GetParam();
    EXPECT_EQ(MonthOffset(c.closingDay, c.date, c.base), c.expected);
}

// The count follows the accounting month of each date and not the days between them: with closing
// day 20, 21 March against 20 March gives 1 although they are one day apart. A date in an earlier
// accounting month than the base gives a negative count.
INSTANTIATE_TEST_SUITE_P(Cases, MonthOffsetTest, testing::Values(
    OffsetCase{99, QDate(2014, 3, 31), QDate(2013, 4, 1), 11},
    OffsetCase{99, QDate(2013, 4, 30), QDate(2013, 4, 1), 0},
    OffsetCase{20, QDate(2013, 3, 21), QDate(2013, 3, 20), 1},
    OffsetCase{20, QDate(2013, 3, 20), QDate(2013, 4, 19), -1},
    OffsetCase{28, QDate(2012, 2, 29), QDate(2012, 2, 28), 1},
    OffsetCase{1, QDate(2012, 2, 2), QDate(2012, 1, 31), 1},
    OffsetCase{99, QDate(2015, 1, 1), QDate(2012, 12, 31), 25},
    // An invalid closing day counts calendar months.
    OffsetCase{0, QDate(2013, 3, 25), QDate(2013, 2, 26), 1}));

struct YearCase {
    int sime;
    QDate kishu;
    QDate kimatu;
    QDate kaisi;
    int expected;
};

class BusinessYearMonthsTest : public testing::TestWithParam<YearCase> {};

TEST_P(BusinessYearMonthsTest, CountsTheMonthsFromTheDataStartToTheYearEnd)
{
    const YearCase &c = GetParam();
    EXPECT_EQ(BusinessYearMonths(c.sime, c.kishu, c.kimatu, c.kaisi), c.expected);
}

// The first and the last month both count in full, so 15 October 2013 to 31 March 2014 is 6 and a
// start on the year's last day is 1. With closing day 20, a start on 20 April still lies in the
// accounting month that began on 21 March and gives 12, while 21 April gives 11.
INSTANTIATE_TEST_SUITE_P(Cases, BusinessYearMonthsTest, testing::Values(
    YearCase{99, QDate(2013, 4, 1), QDate(2014, 3, 31), QDate(2013, 4, 1), 12},
    YearCase{99, QDate(2013, 4, 1), QDate(2014, 3, 31), QDate(2013, 4, 30), 12},
    YearCase{99, QDate(2013, 4, 1), QDate(2014, 3, 31), QDate(2013, 10, 15), 6},
    YearCase{99, QDate(2013, 4, 1), QDate(2013, 9, 30), QDate(2013, 4, 1), 6},
    YearCase{20, QDate(2013, 3, 21), QDate(2014, 3, 20), QDate(2013, 3, 21), 12},
    YearCase{20, QDate(2013, 3, 21), QDate(2014, 3, 20), QDate(2013, 4, 20), 12},
    YearCase{20, QDate(2013, 3, 21), QDate(2014, 3, 20), QDate(2013, 4, 21), 11},
    YearCase{99, QDate(2012, 1, 1), QDate(2012, 12, 31), QDate(2012, 12, 31), 1}));

} // namespace
