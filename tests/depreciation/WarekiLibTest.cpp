/*
 * Checks the conversion of Western dates into Japanese era dates and the texts written from them.
 * A date is looked up in an era table ordered newest first, and the era found gives the name, the
 * sign and the year counted from the era's start year. SetGengoRows swaps that table and
 * SetWarekiDisplay chooses between era and Western text, so a test has to call them before it
 * converts or formats. Both settings outlive a test, which is why the fixture resets them on each
 * side. The parameterised suites run one body over tables of dates, formats and expected texts.
 */
#include "depreciation/WarekiLib.h"

#include <gtest/gtest.h>

namespace {

// The era table and the display switch are process-wide: every test starts from the
// built-in eras with Western display and leaves them that way.
class EraCalendarTest : public testing::Test {
protected:
    void SetUp() override
    {
        InitDefaultEras();
        SetWarekiDisplay(false);
    }
    void TearDown() override
    {
        InitDefaultEras();
        SetWarekiDisplay(false);
    }
};

// Builds one table row. StartYear is taken from the start date, so the two cannot disagree:
// 2019-05-01 gives 2019.
TGengoRec Era(const char16_t *name, const char16_t *sign, QDate start)
{
    return {QString::fromUtf16(name), QString::fromUtf16(sign), start, start.year()};
}

TEST_F(EraCalendarTest, BuiltInTableHoldsFourErasNewestFirst)
{
    const TGengoArray &table = GengoTable();
    // Fatal on purpose: the indexed reads below need all four rows.
    ASSERT_EQ(table.size(), 4);
    EXPECT_EQ(table[0].GName, u"平成");
    EXPECT_EQ(table[0].GSign, u"H");
    EXPECT_EQ(table[0].StartDate, QDate(1989, 1, 8));
    EXPECT_EQ(table[0].StartYear, 1989);
    EXPECT_EQ(table[1].StartDate, QDate(1926, 12, 25));
    EXPECT_EQ(table[2].StartDate, QDate(1912, 7, 30));
    EXPECT_EQ(table[3].GName, u"明治");
    EXPECT_EQ(table[3].GSign, u"M");
    EXPECT_EQ(table[3].StartDate, QDate(1868, 9, 8));
    EXPECT_EQ(table[3].StartYear, 1868);
}

struct WarekiCase {
    QDate date;
    const char16_t *name;
    const char16_t *sign;
    // Date year minus the era's StartYear plus 1, so it can be zero or negative for dates before
    // the oldest era. Without an era it is the Western year.
    int year;
    int month;
    int day;
};

// GoogleTest finds this through the argument's namespace and prints the date for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const WarekiCase &c, std::ostream *os)
{
    *os << (c.date.isValid() ? c.date.toString(Qt::ISODate).toStdString() : std::string("null"));
}

class DateToWarekiTest : public EraCalendarTest, public testing::WithParamInterface<WarekiCase> {};

TEST_P(DateToWarekiTest, ConvertsWithTheBuiltInEras)
{
    const WarekiCase &c = GetParam();
    const TWarekiRec w = DateToWareki(c.date);
    EXPECT_EQ(w.GName, QString::fromUtf16(c.name));
    EXPECT_EQ(w.GSign, QString::fromUtf16(c.sign));
    EXPECT_EQ(w.Year, c.year);
    EXPECT_EQ(w.Month, c.month);
    EXPECT_EQ(w.Day, c.day);
}

// The pairs sit on both sides of an era's first day. 1989-01-08 starts a new era at year 1, while
// the day before still counts from 1926: 1989 - 1926 + 1 = 64. Dates before 1868-09-08 use the
// same sum, so 1850 gives 1850 - 1868 + 1 = -17.
INSTANTIATE_TEST_SUITE_P(Cases, DateToWarekiTest, testing::Values(
    WarekiCase{QDate(1989, 1, 8), u"平成", u"H", 1, 1, 8},
    WarekiCase{QDate(1989, 1, 7), u"昭和", u"S", 64, 1, 7},
    WarekiCase{QDate(2019, 4, 1), u"平成", u"H", 31, 4, 1},
    // No later era is built in.
    WarekiCase{QDate(2019, 5, 1), u"平成", u"H", 31, 5, 1},
    WarekiCase{QDate(1926, 12, 25), u"昭和", u"S", 1, 12, 25},
    WarekiCase{QDate(1926, 12, 24), u"大正", u"T", 15, 12, 24},
    WarekiCase{QDate(1912, 7, 30), u"大正", u"T", 1, 7, 30},
    WarekiCase{QDate(1912, 7, 29), u"明治", u"M", 45, 7, 29},
    // Before the oldest era: it keeps the oldest era with the year computed from it.
    WarekiCase{QDate(1868, 1, 1), u"明治", u"M", 1, 1, 1},
    WarekiCase{QDate(1867, 6, 1), u"明治", u"M", 0, 6, 1},
    WarekiCase{QDate(1850, 3, 4), u"明治", u"M", -17, 3, 4},
    // The unset date (day count 0): the Western year, no era.
    WarekiCase{QDate(1899, 12, 31), u"明治", u"M", 32, 12, 31},
    WarekiCase{QDate(1899, 12, 30), u"", u"", 1899, 12, 30},
    WarekiCase{QDate(), u"", u"", 1899, 12, 30}));

TEST_F(EraCalendarTest, LoadedNewerEraIsUsedFromItsFirstDay)
{
    // Rows arrive in any order; the table keeps them newest first.
    TGengoArray rows;
    rows << Era(u"明治", u"M", QDate(1868, 9, 8)) << Era(u"大正", u"T", QDate(1912, 7, 30))
         << Era(u"令和", u"R", QDate(2019, 5, 1)) << Era(u"昭和", u"S", QDate(1926, 12, 25))
         << Era(u"平成", u"H", QDate(1989, 1, 8));
    // Replaces the whole table instead of adding to it: five rows afterwards, not nine.
    SetGengoRows(rows);
    ASSERT_EQ(GengoTable().size(), 5);
    EXPECT_EQ(GengoTable().first().GName, u"令和");
    EXPECT_EQ(GengoTable().last().GName, u"明治");

    const TWarekiRec first = DateToWareki(QDate(2019, 5, 1));
    EXPECT_EQ(first.GName, u"令和");
    EXPECT_EQ(first.GSign, u"R");
    EXPECT_EQ(first.Year, 1);
    // One day before the new era the walk passes its row and takes the next one: 2019 - 1989 + 1 =
    // 31.
    const TWarekiRec eve = DateToWareki(QDate(2019, 4, 30));
    EXPECT_EQ(eve.GName, u"平成");
    EXPECT_EQ(eve.Year, 31);
    // Era years change on 1 January, not on the era's anniversary: 2024 - 2019 + 1 = 6, although
    // fewer than five full years have passed.
    EXPECT_EQ(DateToWareki(QDate(2024, 1, 1)).Year, 6);
}

TEST_F(EraCalendarTest, EmptyLoadedTableFallsBackToTheBuiltInEras)
{
    // One row is loaded first, so that the four rows seen later can only come from the fallback
    // and not from an unchanged table.
    SetGengoRows({Era(u"令和", u"R", QDate(2019, 5, 1))});
    ASSERT_EQ(GengoTable().size(), 1);
    SetGengoRows({});
    ASSERT_EQ(GengoTable().size(), 4);
    EXPECT_EQ(GengoTable().first().GName, u"平成");
    EXPECT_EQ(DateToWareki(QDate(2019, 5, 1)).GName, u"平成");
}

TEST_F(EraCalendarTest, RowWithoutNameEndsTheWalk)
{
    // A nameless newest row stops the walk before any era is taken: Western year.
    SetGengoRows({Era(u"", u"", QDate(2000, 1, 1)), Era(u"平成", u"H", QDate(1989, 1, 8))});
    // The nameless row of 2000 is the newest and is met first, so the 1989 era is not reached
    // although it covers 2013.
    const TWarekiRec w = DateToWareki(QDate(2013, 4, 1));
    EXPECT_TRUE(w.GName.isEmpty());
    EXPECT_EQ(w.Year, 2013);

    // A nameless older row leaves the last era taken, with its year.
    SetGengoRows({Era(u"平成", u"H", QDate(1989, 1, 8)), Era(u"", u"", QDate(1926, 12, 25))});
    // 1980 lies before 1989, so the walk goes on past the first row and ends at the nameless one.
    // The year still counts from the era already taken: 1980 - 1989 + 1 = -8.
    const TWarekiRec old = DateToWareki(QDate(1980, 1, 1));
    EXPECT_EQ(old.GName, u"平成");
    EXPECT_EQ(old.Year, -8);
}

// The values show that a single bit is tested, not a size. 0x3FF contains 0x200 and -1 has every
// bit set, while 0x1FF holds just the lower bits and 0x400 just the next higher one.
TEST(WarekiDisplaySwitchTest, IsTheBitOfValue0x200OfReserve4)
{
    EXPECT_TRUE(WarekiDisplayOfReserve4(0x200));
    EXPECT_TRUE(WarekiDisplayOfReserve4(0x3FF));
    EXPECT_TRUE(WarekiDisplayOfReserve4(-1));
    EXPECT_FALSE(WarekiDisplayOfReserve4(0x1FF));
    EXPECT_FALSE(WarekiDisplayOfReserve4(0x400));
    EXPECT_FALSE(WarekiDisplayOfReserve4(0));
}

// One case for either formatter. An empty expected text means that the formatter does not know the
// format in era display.
struct TextCase {
    bool era;
    const char16_t *format;
    // Chooses the era text: 0 none, 1 the name, 2 the sign. The kanji formatter treats 3 like 1,
    // whereas the slash formatter writes the sign and drops the blanks. Other values give the
    // name.
    int kind;
    QDate date;
    const char16_t *expected;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << (c.era ? "era " : "western ") << QString::fromUtf16(c.format).toStdString() << " kind " << c.kind
        << " " << c.date.toString(Qt::ISODate).toStdString();
}

class FormatWarekiDateTest : public EraCalendarTest, public testing::WithParamInterface<TextCase> {};

TEST_P(FormatWarekiDateTest, WritesTheKanjiDate)
{
    const TextCase &c = GetParam();
    // The formatters read the display from the process-wide switch, not from an argument, so it
    // has to be set before the call.
    SetWarekiDisplay(c.era);
    EXPECT_EQ(FormatWarekiDate(c.format, c.kind, c.date), QString::fromUtf16(c.expected));
}

// A one-digit month and a two-digit month, so that the padding shows: " 4月" against "11月".
const QDate Apr2013(2013, 4, 1);
const QDate Nov2005(2005, 11, 9);

// A single m or d is padded with a blank and mm or dd with a zero. A blank already in the format
// replaces that padding, so "年 m月" gives "年 4月" and "年 11月". One blank separates era text and
// year, and a one-digit year can add its own: "平成  1年". The unset date has an empty era name but
// keeps the separator, hence its leading blank.
INSTANTIATE_TEST_SUITE_P(Era, FormatWarekiDateTest, testing::Values(
    TextCase{true, u"yyyy年m月d日", 1, Apr2013, u"平成 25年 4月 1日"},
    TextCase{true, u"y年m月d日", 1, QDate(1989, 1, 8), u"平成  1年 1月 8日"},
    TextCase{true, u"yyyy年mm月dd日", 1, QDate(1989, 1, 8), u"平成 01年01月08日"},
    TextCase{true, u"yy年mm月dd日", 2, Apr2013, u"H 25年04月01日"},
    TextCase{true, u"yyyy年mm月", 1, Apr2013, u"平成 25年04月"},
    TextCase{true, u"yy年", 1, Apr2013, u"平成 25年"},
    TextCase{true, u"yy年m月", 2, Nov2005, u"H 17年11月"},
    TextCase{true, u"y", 1, QDate(1989, 1, 8), u"平成  1年"},
    TextCase{true, u"yyyy年 m月 d日", 1, Apr2013, u"平成 25年 4月 1日"},
    TextCase{true, u"y年 m月 d日", 1, Nov2005, u"平成 17年 11月 9日"},
    TextCase{true, u"yy年 m月", 1, Nov2005, u"平成 17年 11月"},
    TextCase{true, u"yyyy年 mm月 dd日", 1, Apr2013, u"平成 25年 04月 01日"},
    TextCase{true, u"yy年 mm月", 1, Apr2013, u"平成 25年 04月"},
    // Kind 0: no era text and no leading blank.
    TextCase{true, u"yyyy年m月d日", 0, Apr2013, u"25年 4月 1日"},
    TextCase{true, u"y年m月d日", 0, QDate(1989, 1, 8), u"1年 1月 8日"},
    // Kinds other than 0 to 2 write the era name.
    TextCase{true, u"yyyy年m月d日", 3, Apr2013, u"平成 25年 4月 1日"},
    TextCase{true, u"yyyy年m月d日", 9, Apr2013, u"平成 25年 4月 1日"},
    // The unset date has no era.
    TextCase{true, u"yyyy年mm月dd日", 1, QDate(), u" 1899年12月30日"},
    TextCase{true, u"yyyy/mm/dd", 1, Apr2013, u""}));

// The result depends on the format as a whole, not on each letter group: for 2005 "yy年m月d日" writes
// " 5年", but "yy年m月" writes "05年".
INSTANTIATE_TEST_SUITE_P(Western, FormatWarekiDateTest, testing::Values(
    TextCase{false, u"yyyy年m月d日", 1, Apr2013, u"2013年 4月 1日"},
    TextCase{false, u"yy年m月d日", 1, QDate(2005, 4, 1), u" 5年 4月 1日"},
    // Only era texts are trimmed for kind 0.
    TextCase{false, u"yy年m月d日", 0, QDate(2005, 4, 1), u" 5年 4月 1日"},
    TextCase{false, u"y年m月d日", 1, Nov2005, u" 5年11月 9日"},
    TextCase{false, u"yyyy年m月", 1, Apr2013, u"2013年 4月"},
    TextCase{false, u"yy年m月", 1, QDate(2005, 4, 1), u"05年 4月"},
    TextCase{false, u"yyyy年 m月 d日", 1, Apr2013, u"2013年 4月 1日"},
    TextCase{false, u"yyyy年 m月", 1, Nov2005, u"2005年 11月"},
    TextCase{false, u"yy年 m月 d日", 1, QDate(2005, 4, 1), u"05年 4月 1日"},
    TextCase{false, u"y年 m月", 1, Nov2005, u"05年 11月"},
    // Any other format goes to the general date formatting.
    TextCase{false, u"yyyy年mm月dd日", 1, Apr2013, u"2013年04月01日"},
    TextCase{false, u"yyyy年", 0, Apr2013, u"2013年"}));

class FormatWarekiSlashDateTest : public EraCalendarTest, public testing::WithParamInterface<TextCase> {};

TEST_P(FormatWarekiSlashDateTest, WritesTheSlashDate)
{
    const TextCase &c = GetParam();
    SetWarekiDisplay(c.era);
    EXPECT_EQ(FormatWarekiSlashDate(c.format, c.kind, c.date), QString::fromUtf16(c.expected));
}

// The format "yy2/mm/dd" drops the blank between sign and year, giving "H25/04/01" where
// "yy/mm/dd" would keep it. Kind 3 drops the padding blanks as well, so "H  1/ 1/ 8" shrinks to
// "H1/1/8", but zeros from mm and dd stay.
INSTANTIATE_TEST_SUITE_P(Era, FormatWarekiSlashDateTest, testing::Values(
    TextCase{true, u"yyyy/mm/dd", 1, Apr2013, u"平成 25/04/01"},
    TextCase{true, u"yy/mm/dd", 2, QDate(1989, 1, 8), u"H 01/01/08"},
    TextCase{true, u"yyyy/mm", 2, Apr2013, u"H 25/04"},
    TextCase{true, u"yy", 2, Apr2013, u"H 25"},
    TextCase{true, u"y/m/d", 2, Apr2013, u"H 25/ 4/ 1"},
    TextCase{true, u"yyyy/m", 1, Nov2005, u"平成 17/11"},
    TextCase{true, u"y", 2, QDate(1989, 1, 8), u"H  1"},
    TextCase{true, u"yy2/mm/dd", 2, Apr2013, u"H25/04/01"},
    // Kind 0: no era text and no leading blank.
    TextCase{true, u"yyyy/mm/dd", 0, Apr2013, u"25/04/01"},
    TextCase{true, u"y/m/d", 0, QDate(1989, 1, 8), u"1/ 1/ 8"},
    TextCase{true, u"yy2/mm/dd", 0, Apr2013, u"25/04/01"},
    // Kind 3: the sign and no blank anywhere.
    TextCase{true, u"y/m/d", 3, QDate(1989, 1, 8), u"H1/1/8"},
    TextCase{true, u"yyyy/mm/dd", 3, Apr2013, u"H25/04/01"},
    TextCase{true, u"yyyy/mm/dd", 7, Apr2013, u"平成 25/04/01"},
    TextCase{true, u"yyyy年mm月dd日", 1, Apr2013, u""}));

// "y/m/" writes year and month without the closing slash and with blank padding, " 5/ 4". Plain
// "y/m" is left to the general formatting, which does not pad: "13/4". The 2 of "yy2" is not
// written.
INSTANTIATE_TEST_SUITE_P(Western, FormatWarekiSlashDateTest, testing::Values(
    TextCase{false, u"yyyy/m/d", 1, Apr2013, u"2013/ 4/ 1"},
    TextCase{false, u"yy/m/d", 1, QDate(2005, 4, 1), u" 5/ 4/ 1"},
    TextCase{false, u"y/m/d", 1, Nov2005, u" 5/11/ 9"},
    TextCase{false, u"yyyy/m", 1, Apr2013, u"2013/ 4"},
    TextCase{false, u"yy/m", 1, Apr2013, u"13/ 4"},
    TextCase{false, u"y/m/", 1, QDate(2005, 4, 1), u" 5/ 4"},
    TextCase{false, u"yy2/mm/dd", 1, Apr2013, u"13/04/01"},
    // Any other format goes to the general date formatting.
    TextCase{false, u"y/m", 1, Apr2013, u"13/4"},
    TextCase{false, u"yyyy/mm/dd", 3, Apr2013, u"2013/04/01"}));

TEST_F(EraCalendarTest, PeriodJoinsBothDatesInTheDisplayedCalendar)
{
    const QDate from(2018, 4, 1);
    const QDate to(2019, 3, 31);
    EXPECT_EQ(FormatWarekiPeriod(from, to), u"2018/04/01 ～ 2019/03/31");
    SetWarekiDisplay(true);
    EXPECT_EQ(FormatWarekiPeriod(from, to), u"H 30/04/01 ～ H 31/03/31");
    SetGengoRows({Era(u"令和", u"R", QDate(2019, 5, 1)), Era(u"平成", u"H", QDate(1989, 1, 8))});
    // Each date is looked up by itself, so a period can span two eras: 2019-04-01 is year 31 of
    // the older one and 2020-03-31 is year 2020 - 2019 + 1 = 2 of the newer one, written "02". The
    // era display is still on from above.
    EXPECT_EQ(FormatWarekiPeriod(QDate(2019, 4, 1), QDate(2020, 3, 31)), u"H 31/04/01 ～ R 02/03/31");
}

} // namespace

namespace {

TEST_F(EraCalendarTest, SignWithoutBlanksRemovesFullWidthBlanksToo)
{
    // The sign itself ends in a full-width blank. Kind 3 has to strip it along with the ordinary
    // ones, while kind 2 keeps it and adds the separator and the year's padding, which makes three
    // blanks in a row.
    SetGengoRows({Era(u"令和", u"Ｒ　", QDate(2019, 5, 1)), Era(u"平成", u"H", QDate(1989, 1, 8))});
    SetWarekiDisplay(true);
    EXPECT_EQ(FormatWarekiSlashDate(u"y/m/d", 3, QDate(2019, 5, 1)), u"Ｒ1/5/1");
    EXPECT_EQ(FormatWarekiSlashDate(u"y/m/d", 2, QDate(2019, 5, 1)), u"Ｒ　  1/ 5/ 1");
}

} // namespace
