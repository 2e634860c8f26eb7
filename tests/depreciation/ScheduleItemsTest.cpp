// The item rules of the schedules: fitted names, currency rounding, products and texts.

#include "depreciation/ScheduleItems.h"
#include "platform/Cp932.h"

#include <gtest/gtest.h>

namespace {

// Amounts are integers in ten-thousandths of a yen, so 65520 * Yen is 655,200,000.
constexpr std::int64_t Yen = 10000;

// The result is a copy of the text, so it may outlive the temporary passed in.
QString text(const TNumText &t)
{
    return t.view().toString();
}

TEST(ScheduleItemsTest, NamesAreFittedToSixteenBytesWithoutCuttingACharacter)
{
    struct Case {
        QString in;
        QByteArray out;
    };
    const QByteArray kan = cp932::encode(u"漢");
    // The length is counted in CP932 bytes: two kanji take 4 and are followed by 12 blanks, and of
    // nine circled digits, 18 bytes, the ninth is dropped whole.
    const Case cases[] = {
        {QString(), QByteArray(16, ' ')},
        {QStringLiteral("建物"), cp932::encode(u"建物") + QByteArray(12, ' ')},
        {QStringLiteral("事務所ビル本館東"), cp932::encode(u"事務所ビル本館東")},          // exactly 16 bytes
        {QStringLiteral("A事務所ビル本館東"), cp932::encode(u"A事務所ビル本館") + " "},    // 16th byte starts a character
        {QStringLiteral("ABCDEFGHIJKLMNOPQRS"), QByteArray("ABCDEFGHIJKLMNOP")},
        {QStringLiteral("ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁ"), cp932::encode(u"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀ")}, // half-width kana are single bytes
        {QStringLiteral("①②③④⑤⑥⑦⑧⑨"), cp932::encode(u"①②③④⑤⑥⑦⑧")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        const QString fitted = FitName16(c.in);
        EXPECT_EQ(cp932::encode(fitted), c.out);
        EXPECT_EQ(cp932::byteLength(fitted), 16);
    }
}

TEST(ScheduleItemsTest, RoundCurrencyModes)
{
    struct Case {
        std::int64_t tt;
        std::int64_t mode0, mode1, mode2;
    };
    // The amount is in ten-thousandths and the result in whole yen. Mode 0 cuts toward zero, mode
    // 1 rounds halves away from zero, and mode 2 takes any fraction away from zero: -1000001, or
    // -100.0001 yen, gives -100, -100 and -101.
    const Case cases[] = {
        {1003333, 100, 100, 101},
        {1005000, 100, 101, 101},
        {1004999, 100, 100, 101},
        {1000000, 100, 100, 100},
        {1000001, 100, 100, 101},
        {-1005000, -100, -101, -101},
        {-1000001, -100, -100, -101},
        {-4999, 0, 0, -1},
        {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tt);
        EXPECT_EQ(RoundCurrency(0, c.tt), c.mode0);
        EXPECT_EQ(RoundCurrency(1, c.tt), c.mode1);
        EXPECT_EQ(RoundCurrency(2, c.tt), c.mode2);
        EXPECT_EQ(RoundCurrency(7, c.tt), c.mode1) << "every other mode rounds half away from zero";
    }
}

TEST(ScheduleItemsTest, ProductsAreTakenToTheNearestTenThousandth)
{
    EXPECT_EQ(MulRate(1000000 * Yen, 0.06552), 65520 * Yen);
    EXPECT_EQ(MulRate(1000003 * Yen, 0.06552), 655201966); // 65520.19656 yen
    EXPECT_EQ(MulRate(1000000 * Yen, 0.1), 100000 * Yen);
    // Both factors are in ten-thousandths, so the raw product is scaled back by 10,000: 12345 ×
    // 5000 becomes 6172.5. Ties go to the even neighbour here, unlike RoundCurrency in mode 1.
    EXPECT_EQ(MulCurrency(300000 * Yen, 2000), 60000 * Yen); // 300,000 × 0.2
    EXPECT_EQ(MulCurrency(12345, 5000), 6172);              // 0.61725 is a tie: to even
    EXPECT_EQ(MulCurrency(12355, 5000), 6178);              // 0.61775: to even
    EXPECT_EQ(MulCurrency(-12345, 5000), -6172);
    EXPECT_EQ(MulCurrency(12346, 3333), 4115);              // 0.411492...
}

TEST(ScheduleItemsTest, TheThirdIsRoundedToTenThousandthsThenByTheRoundingCode)
{
    EXPECT_EQ(ThirdOf(301 * Yen), 1003333);
    EXPECT_EQ(ThirdOf(300 * Yen), 100 * Yen);
    EXPECT_EQ(ThirdOf(2), 1);                 // 0.666... rounds up
    EXPECT_EQ(ThirdOf(1), 0);
    EXPECT_EQ(ThirdOf(999999999999999), 333333333333333);
    // Two roundings follow each other: a third of 301 yen is first held as 100.3333 yen, and mode
    // 2 then raises that to 101.
    EXPECT_EQ(RoundCurrency(2, ThirdOf(301 * Yen)), 101);
}

TEST(ScheduleItemsTest, AmountAndRateTexts)
{
    // The Hash texts leave zero empty where AmountZero writes it. Rounding to whole yen comes
    // before the test for zero, so 4999, just under half a yen, also gives an empty text.
    EXPECT_EQ(text(AmountHash(0)), "");
    EXPECT_EQ(text(AmountZero(0)), "0");
    EXPECT_EQ(text(AmountHash(600000 * Yen)), "600000");
    EXPECT_EQ(text(AmountHash(-1234 * Yen)), "-1234");
    EXPECT_EQ(text(AmountHash(12345)), "1");   // 1.2345 yen
    EXPECT_EQ(text(AmountHash(15000)), "2");   // half away from zero
    EXPECT_EQ(text(AmountHash(-15000)), "-2");
    EXPECT_EQ(text(AmountHash(4999)), "");
    EXPECT_EQ(text(YenHash(0)), "");
    EXPECT_EQ(text(IntText(-7)), "-7");
    // Rate3 takes ten-thousandths, so 625 means 0.0625. Rate5 takes a double, because rates such
    // as 0.04448 have a fifth decimal that ten-thousandths cannot hold.
    EXPECT_EQ(text(Rate3(1000)), "0.100");
    EXPECT_EQ(text(Rate3(625)), "0.063"); // exact half rounds away from zero
    EXPECT_EQ(text(Rate3(3340)), "0.334");
    EXPECT_EQ(text(Rate3(10000)), "1.000");
    EXPECT_EQ(text(Rate3(0)), "0.000");
    EXPECT_EQ(text(Rate5(0.04448)), "0.04448");
    EXPECT_EQ(text(Rate5(0.10800)), "0.10800");
    EXPECT_EQ(text(Rate5(0.0)), "0.00000");
}

} // namespace
