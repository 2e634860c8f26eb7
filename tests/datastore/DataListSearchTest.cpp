// The data list's search conditions: the parameter lines of the selection module, the
// filter rules, and the operator's saved conditions in KENSAKUJYOKEN.

#include "DatastoreTestSupport.h"
#include "datastore/DataListSearch.h"
#include "datastore/DbVersionCatalogue.h"

using namespace dstest;

namespace {

// Checks the list filter against a table of conditions and rows, the parsing of parameter lines
// into a filter, and the storing of one operator's conditions in a real system database. The small
// builders set one group of condition fields and leave the rest at their defaults, so that a table
// case exercises one rule at a time. The saved-conditions test is a single sequence in which later
// steps rely on the row left by earlier ones. Two shorter tests pin the sort kinds and the version
// steps of the catalogue.
struct FilterCase {
    const char *name;
    TDataKensakuRec conditions;
    TDataListFilterRow row;
    bool shown;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase; without it a failing case would be printed as raw bytes.
void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

// A code kind of 0 sets no limit: kinds(2, 0) lists a row of kind 2 with code kind 4. Data type
// -13 stands for a group, taking row kinds 1 and 3 and refusing 2, while -1 filters nothing.
TDataKensakuRec kinds(int dataType, int codeType)
{
    TDataKensakuRec c;
    c.DataType = dataType;
    c.CodeType = codeType;
    return c;
}
// The at-least mode compares text, not numbers. Against "10.1", version 10.12 passes because
// "10.1" is its beginning, 10.0 fails on the last character, and 9.0 passes because the character
// 9 sorts after 1. The major-equal mode ignores the minor number, so "10" takes 10.2.
TDataKensakuRec version(const char *text, TVersionCompare mode)
{
    TDataKensakuRec c;
    c.DataVer = QString::fromLatin1(text);
    c.VerCompare = mode;
    return c;
}
// Codes match from the start, without regard to case or outer blanks: "ab" finds AB01 but not XAB.
TDataKensakuRec code(const char *text)
{
    TDataKensakuRec c;
    c.DataCode = QString::fromLatin1(text);
    return c;
}
// Names match anywhere in the row's EntText after the character widths are evened out, so
// half-width kana, where the voicing mark is a separate character, finds the full-width form.
TDataKensakuRec name(const char16_t *text)
{
    TDataKensakuRec c;
    c.DataName = QString::fromUtf16(text);
    return c;
}
// The defaults give a row of version 10.0 with no code and no name, so kind cases need to state
// only the first two arguments.
TDataListFilterRow row(int dataType, int codeType, int major = 10, int minor1 = 0, const char *dataCode = "",
                       const char16_t *entText = u"")
{
    TDataListFilterRow r;
    r.DataType = dataType;
    r.CodeType = codeType;
    r.VerMajor = major;
    r.VerMinor1 = minor1;
    r.DataCode = QString::fromLatin1(dataCode);
    r.EntText = QString::fromUtf16(entText);
    return r;
}

class Filter : public ::testing::TestWithParam<FilterCase> {};

} // namespace

TEST_P(Filter, DecidesWhetherARowIsListed)
{
    const FilterCase &c = GetParam();
    EXPECT_EQ(PassesFilter(c.row, c.conditions), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Filter,
    ::testing::Values(
        FilterCase{"corporationsTakeKindOne", kinds(-13, 0), row(1, 1), true},
        FilterCase{"corporationsTakeMedical", kinds(-13, 0), row(3, 1), true},
        FilterCase{"corporationsRefuseIndividuals", kinds(-13, 0), row(2, 1), false},
        FilterCase{"individualsOfAnyCodeKind", kinds(2, 0), row(2, 4), true},
        FilterCase{"individualsRealEstateOnly", kinds(2, 2), row(2, 1), false},
        FilterCase{"individualsRealEstate", kinds(2, 2), row(2, 2), true},
        FilterCase{"otherNegativeKindDoesNotFilter", kinds(-1, 0), row(2, 3), true},
        FilterCase{"atLeastTakesTenTwelve", version("10.1", VersionAtLeast), row(1, 1, 10, 12), true},
        FilterCase{"atLeastTakesNineAsCharacters", version("10.1", VersionAtLeast), row(1, 1, 9, 0), true},
        FilterCase{"atLeastRefusesTenZero", version("10.1", VersionAtLeast), row(1, 1, 10, 0), false},
        FilterCase{"majorEqualTakesTenAnyMinor", version("10", VersionMajorEqual), row(1, 1, 10, 2), true},
        FilterCase{"majorEqualRefusesNine", version("10", VersionMajorEqual), row(1, 1, 9, 5), false},
        FilterCase{"equalComparesMajorAndMinor", version("10.2", VersionEqual), row(1, 1, 10, 2), true},
        FilterCase{"codePrefixAnyCase", code("ab"), row(1, 1, 10, 0, "AB01"), true},
        FilterCase{"codeWhole", code(" ab "), row(1, 1, 10, 0, "ab"), true},
        FilterCase{"codeNotInside", code("ab"), row(1, 1, 10, 0, "XAB"), false},
        FilterCase{"halfWidthKanaFindsFullWidth", name(u"ｶﾞｲｱ"), row(1, 1, 10, 0, "", u"株式会社ガイア商事"), true},
        FilterCase{"asciiFindsFullWidthLetters", name(u"abc"), row(1, 1, 10, 0, "", u"ＡＢＣ工業"), true},
        FilterCase{"nameNotPresent", name(u"ガイア"), row(1, 1, 10, 0, "", u"トルメア"), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DataSentakuParams, TheWizardsLinesGiveTheParameterFilter)
{
    // DataVerMajor carries two facts in one line, the version text and the way to compare it,
    // which is why both DataVer and VerCompare are checked below.
    const QStringList lines = {QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"),
                               QStringLiteral("DataType=-13"), QStringLiteral("CodeType=0"),
                               QStringLiteral("DataVerMajor=10"), QStringLiteral("FormStyle=2")};
    const TDataSentakuParams p = TDataSentakuParams::parse(lines, 10010);
    EXPECT_EQ(p.SyoriType, 3);
    EXPECT_EQ(p.FormStyle, 2);
    EXPECT_TRUE(p.JyokenSet);
    // The operator code comes from the second argument of parse, not from a line.
    EXPECT_EQ(p.Conditions.OpCode, 10010);
    EXPECT_EQ(p.Conditions.DataType, -13);
    EXPECT_EQ(p.Conditions.DataVer, QStringLiteral("10"));
    EXPECT_EQ(p.Conditions.VerCompare, VersionMajorEqual);
    EXPECT_FALSE(p.ManualFree);
}

TEST(DataSentakuParams, KeysWithoutTheConditionSwitchAndOddValuesAreReadAsTheModuleReadsThem)
{
    // Without JyokenSet the data keys are ignored; numbers that are not numbers read 0 or -1.
    TDataSentakuParams p = TDataSentakuParams::parse({QStringLiteral("DataType=2"), QStringLiteral("SyoriType=x"),
                                                      QStringLiteral("FormStyle=y")},
                                                     1);
    // The fallback depends on the key: an unreadable processing type gives -1, an unreadable form
    // style gives 0.
    EXPECT_EQ(p.SyoriType, -1);
    EXPECT_EQ(p.FormStyle, 0);
    EXPECT_FALSE(p.JyokenSet);
    EXPECT_EQ(p.Conditions.DataType, 0);

    // The last version key of DataVer, DataVerMajor, DataVerMore wins, whatever the line order.
    p = TDataSentakuParams::parse({QStringLiteral("DataVerMore=10.1"), QStringLiteral("JyokenSet"),
                                   QStringLiteral("DataVer=9.5")},
                                  1);
    // A bare JyokenSet without a value is enough to let the data keys through.
    EXPECT_EQ(p.Conditions.DataVer, QStringLiteral("10.1"));
    EXPECT_EQ(p.Conditions.VerCompare, VersionAtLeast);

    // Processing type 5 reads its direction; a type above 5 is refused.
    p = TDataSentakuParams::parse({QStringLiteral("SyoriType=5"), QStringLiteral("OnlySA_Syori=Restore"),
                                   QStringLiteral("OnlySA_BackupPath=/media/usb")},
                                  1);
    EXPECT_FALSE(p.BringBack);
    EXPECT_EQ(p.BackupPath, QStringLiteral("/media/usb"));
    EXPECT_THROW(TDataSentakuParams::parse({QStringLiteral("SyoriType=6")}, 1), EDataSentakuParams);
}

namespace {

class SavedConditions : public LocalInstallation {
protected:
    // The base class prepares the installation before the connection is tried. A failed assertion
    // here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        LocalInstallation::SetUp();
        ASSERT_TRUE(dm.Def.fnAccDefConnected());
    }
    // The connection is let go before the base class clears up, the reverse of the order in SetUp.
    void TearDown() override
    {
        dm.Def.IBDatabaseDEF.detach();
        LocalInstallation::TearDown();
    }
    TDM dm{ctx.settings(), ctx.dbErrors()};
};

} // namespace

TEST_F(SavedConditions, AMissingRowIsInsertedAndUnusedConditionsKeepOnlyTheSort)
{
    TDataListKensaku store(dm.Def);
    TDataKensakuRec rec;
    rec.OpCode = 10001;
    // Reading is also what creates the row: no insert comes before this call, yet the query below
    // finds one.
    ASSERT_NO_THROW(store.SelectRecord(rec));
    EXPECT_EQ(rec.SortCol, SortColNo);
    EXPECT_TRUE(queryRow(dm.Def.IBDatabaseDEF, QStringLiteral("SELECT OPCODE FROM KENSAKUJYOKEN WHERE OPCODE=10001 AND LISTTYPE=0")));

    rec.JyokenUse = 0;
    // These values are set while JyokenUse is 0, so the read that follows must drop them and keep
    // just the two sort fields.
    rec.DataType = 2;
    rec.CodeType = 2;
    rec.DataName = QStringLiteral("ガイア");
    rec.SortCol = SortColTerm;
    rec.SortType = 1;
    ASSERT_NO_THROW(store.UpdateRecord(rec));

    // A fresh record is used for reading, so the values checked can only come from its defaults or
    // the table.
    TDataKensakuRec again;
    again.OpCode = 10001;
    ASSERT_NO_THROW(store.SelectRecord(again));
    EXPECT_EQ(again.DataType, 0) << "conditions not in use are cleared on reading";
    EXPECT_TRUE(again.DataName.isEmpty());
    EXPECT_EQ(again.SortCol, SortColTerm);
    EXPECT_EQ(again.SortType, 1);

    // The record in memory still holds kind 2 and the name, so switching the conditions on and
    // saving again is enough to make them readable.
    rec.JyokenUse = 1;
    ASSERT_NO_THROW(store.UpdateRecord(rec));
    again = TDataKensakuRec{};
    again.OpCode = 10001;
    ASSERT_NO_THROW(store.SelectRecord(again));
    EXPECT_EQ(again.DataType, 2);
    EXPECT_EQ(again.CodeType, 2);
    EXPECT_EQ(again.DataName, QStringLiteral("ガイア"));

    // Only the sort changes with the sort update.
    again.SortCol = SortColCode;
    again.SortType = 0;
    // Changed in memory as a trap: the sort update must not write it, so the next read still gives
    // 2.
    again.DataType = 1;
    ASSERT_NO_THROW(store.UpdateRecordSortField(again));
    TDataKensakuRec sorted;
    sorted.OpCode = 10001;
    ASSERT_NO_THROW(store.SelectRecord(sorted));
    EXPECT_EQ(sorted.SortCol, SortColCode);
    EXPECT_EQ(sorted.DataType, 2);
    EXPECT_TRUE(messages.shown.empty());
}

TEST(DataListSortKinds, EachColumnHasItsCatalogueOrdering)
{
    // The column constant serves as the array index, so the seven entries fit only while the
    // constants run from 0 to 6.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7};
    for (int col = SortColNo; col <= SortColCode; ++col)
        EXPECT_EQ(SortKindOfColumn(col), expected[col]) << col;
}

TEST(DbVersionCatalogue, ARowOlderThanTheNewestCompanyStepNeedsAnUpdate)
{
    // The step counts are pinned, so adding a version step means changing the number here too.
    EXPECT_EQ(DbVersionSteps(DbKindCompany).size(), 50u);
    EXPECT_EQ(DbVersionSteps(DbKindSystem).size(), 15u);
    // A version that is not three numbers counts as outdated: "10.0" and "x.y.z" need the update,
    // though 10.0.0 does not. A newer version such as 11.0.0 is left alone.
    const struct {
        const char *version;
        bool needed;
    } cases[] = {{"9.0.5", true}, {"10.0.0", false}, {"10.0.1", false}, {"10.0", true}, {"x.y.z", true}, {"11.0.0", false}};
    for (const auto &c : cases)
        EXPECT_EQ(DbUpdateNeeded(DbKindCompany, QString::fromLatin1(c.version)), c.needed) << c.version;
    EXPECT_FALSE(DbVersionSteps(DbKindCompany)[5].Backup); // 0.2.0
}
