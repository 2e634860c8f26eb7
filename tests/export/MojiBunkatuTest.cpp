/*
 * Pins down the text splitting of TMojiBunkatu, by delimiter and by byte width, and the version
 * comparison of IsVersionSupported. The rules live in tables of cases: each parameterised test
 * feeds one row to a fresh splitter or to the function and compares the complete result, so an
 * extra, missing or reordered item fails. Two plain tests add what the tables do not reach, namely
 * reuse of one object and a refused width.
 */
#include "export/MojiBunkatu.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char *label;
    char16_t delimiter;
    const char16_t *text;
    QStringList items;
};

// gtest finds this overload through the namespace of SplitCase and shows the label in failures
// instead of the raw bytes of the struct.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.label;
}

class SetTextSplitsLikeADelimitedList : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SetTextSplitsLikeADelimitedList, IntoTheExpectedItems)
{
    const SplitCase &c = GetParam();
    TMojiBunkatu split;
    // The delimiter has to be in place before SetText, which does the splitting.
    split.Delimiter = QChar(c.delimiter);
    split.SetText(QString::fromUtf16(c.text));
    EXPECT_EQ(split.Items(), c.items);
    EXPECT_EQ(split.Count(), c.items.size());
    // An index one past the end or below zero yields an empty string, not an error, so callers can
    // ask for optional fields without checking Count first.
    EXPECT_EQ(split.Item(split.Count()), QString());
    EXPECT_EQ(split.Item(-1), QString());
}

// Empty fields depend on what follows a delimiter. "a," ends right after it and gives "a" and "",
// but in "a, " the trailing blank suppresses the last field and only "a" remains. A blank outside
// quotes also separates: "a b,c" has three items. Text without any field still gives one empty
// item, so Count is 1 and not 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTextSplitsLikeADelimitedList,
    ::testing::Values(
        SplitCase{"empty text gives one empty item", u',', u"", {QString()}},
        SplitCase{"blanks only give one empty item", u',', u"  \t ", {QString()}},
        SplitCase{"dotted version", u'.', u"10.0.0", {"10", "0", "0"}},
        SplitCase{"comma list", u',', u"a,b,c", {"a", "b", "c"}},
        SplitCase{"a blank ends a field outside quotes", u',', u"a b,c", {"a", "b", "c"}},
        SplitCase{"blanks around delimiters are skipped", u'.', u"  10 . 5", {"10", "5"}},
        SplitCase{"quotes keep delimiters and blanks", u',', u"\"a b,c\",d", {"a b,c", "d"}},
        SplitCase{"doubled quotes are one quote", u',', u"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        SplitCase{"empty quoted field", u',', u"\"\",x", {"", "x"}},
        SplitCase{"unclosed quote runs to the end", u',', u"\"x,y", {"x,y"}},
        SplitCase{"text after a closing quote is a new field", u',', u"\"ab\"cd", {"ab", "cd"}},
        SplitCase{"leading delimiter gives an empty first field", u',', u",a", {"", "a"}},
        SplitCase{"trailing delimiter gives an empty last field", u',', u"a,", {"a", ""}},
        SplitCase{"a blank after the last delimiter adds nothing", u',', u"a, ", {"a"}},
        SplitCase{"adjacent delimiters give empty fields", u',', u",,", {"", "", ""}},
        SplitCase{"comma is text when another delimiter is set", u'.', u"1,2.3", {"1,2", "3"}},
        SplitCase{"double-byte text", u',', u"日本,①～", {"日本", "①～"}}));

// Items are replaced, not appended: after "a,b,c" and then "x" the old "b" must no longer be
// readable at index 1.
TEST(TMojiBunkatu, EachSetTextDiscardsThePreviousItems)
{
    TMojiBunkatu split;
    split.SetText(u"a,b,c");
    split.SetText(u"x");
    EXPECT_EQ(split.Count(), 1);
    EXPECT_EQ(split.Item(0), "x");
    EXPECT_EQ(split.Item(1), QString());
}

struct WidthCase {
    const char *label;
    const char16_t *text;
    // Counted in bytes of the double-byte encoding, not in characters: a kanji takes two, a
    // half-width katakana one.
    int width;
    QStringList items;
};

void PrintTo(const WidthCase &c, std::ostream *os)
{
    *os << c.label;
}

class SetTextByWidthNeverSplitsACharacter : public ::testing::TestWithParam<WidthCase> {};

TEST_P(SetTextByWidthNeverSplitsACharacter, IntoTheExpectedPieces)
{
    const WidthCase &c = GetParam();
    TMojiBunkatu split;
    split.SetTextByWidth(QString::fromUtf16(c.text), c.width);
    EXPECT_EQ(split.Items(), c.items);
    EXPECT_EQ(split.Count(), c.items.size());
    // The pieces joined again must equal the input, so no cut may drop, pad or repeat a character.
    EXPECT_EQ(split.Items().join(QString()), QString::fromUtf16(c.text)) << "nothing lost or added";
}

// Take "AあいうえおかきくけB" at width 16: A and seven kana fill 1 + 14 = 15 bytes, く would need bytes 16
// and 17, so it opens the next piece and the first stays one byte short. At width 1 the rule gives
// way: ① needs two bytes and still forms a piece of its own, wider than asked.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTextByWidthNeverSplitsACharacter,
    ::testing::Values(
        WidthCase{"empty text gives one empty item", u"", 16, {QString()}},
        WidthCase{"shorter than the width", u"ABC", 16, {"ABC"}},
        WidthCase{"exactly the width", u"ABCDEFGHIJKLMNOP", 16, {"ABCDEFGHIJKLMNOP"}},
        WidthCase{"single-byte text is cut at the width", u"ABCDEFGHIJKLMNOPQRS", 16, {"ABCDEFGHIJKLMNOP", "QRS"}},
        WidthCase{"eight double-byte characters fill 16 bytes", u"あいうえおかきく", 16, {"あいうえおかきく"}},
        WidthCase{"a character straddling byte 16 moves to the next piece", u"AあいうえおかきくけB", 16,
                  {"Aあいうえおかき", "くけB"}},
        WidthCase{"straddling after fifteen single bytes", u"ABCDEFGHIJKLMNO①Z", 16, {"ABCDEFGHIJKLMNO", "①Z"}},
        WidthCase{"half-width katakana are single bytes", u"ｱｲｳｴｵ", 3, {"ｱｲｳ", "ｴｵ"}},
        WidthCase{"width 1 keeps a double-byte character whole", u"A①B", 1, {"A", "①", "B"}}));

// 1 is the smallest width accepted; 0 throws and is not treated as "no limit".
TEST(TMojiBunkatu, SetTextByWidthRefusesAWidthBelowOne)
{
    TMojiBunkatu split;
    EXPECT_THROW(split.SetTextByWidth(u"abc", 0), std::invalid_argument);
}

struct VersionCase {
    const char16_t *installed;
    const char16_t *required;
    bool supported;
};

void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.installed).toStdString() << " against " << QString::fromUtf16(c.required).toStdString();
}

class IsVersionSupportedComparesThreeTwoDigitFields : public ::testing::TestWithParam<VersionCase> {};

TEST_P(IsVersionSupportedComparesThreeTwoDigitFields, AsExpected)
{
    const VersionCase &c = GetParam();
    EXPECT_EQ(IsVersionSupported(QString::fromUtf16(c.installed), QString::fromUtf16(c.required)), c.supported);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsVersionSupportedComparesThreeTwoDigitFields,
                         ::testing::Values(VersionCase{u"10", u"10.0.0", true},
                                           VersionCase{u"10.0", u"10.0.0", true},
                                           VersionCase{u"10.0.0", u"10.0.0", true},
                                           VersionCase{u"10.2.15", u"10.0.0", true},
                                           VersionCase{u"11.0.0", u"10.0.0", true},
                                           VersionCase{u"10.0.0.1", u"10.0.0", false},
                                           VersionCase{u"9.5", u"10.0.0", false},
                                           VersionCase{u"9.99.99", u"10.0.0", false},
                                           VersionCase{u"", u"10.0.0", false},
                                           VersionCase{u"abc", u"10.0.0", false},
                                           VersionCase{u"x.1", u"0.0.1", true},
                                           VersionCase{u"0.0.0", u"0.0.0", false}));

} // namespace
