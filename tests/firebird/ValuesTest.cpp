// Values through an SJIS_0208 connection: Japanese text, exact amounts, dates, blobs,
// optional columns and named parameters.

#include "FbTestSupport.h"
#include "firebird/FbError.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"

#include <QRandomGenerator>

using namespace rdr;

namespace {

// Gives each test a private copy of the Company database with a transaction already started. Tests
// mostly work inside that one transaction and need no cleaning up, as the file goes with its
// folder.
class CompanyData : public testing::Test
{
protected:
    // Separate from SetUp so that a test can open a second database whose creation left out some
    // scripts. Before calling it again, the transaction must be ended and the attachment detached.
    void open(const QStringList &skipScripts = {})
    {
        att.attach(fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("tmacc.fdb"), skipScripts),
                   fbtest::embeddedParams());
        tra.start();
    }
    void SetUp() override { open(); }

    // Runs in the fixture's open transaction and lets an FbError reach the caller, which the
    // column length test relies on. It names no declining-balance columns, so it also works on a
    // database without them.
    void insertAsset(int rec, const QString &name, fb::Currency cost)
    {
        fb::Statement st(tra, "INSERT INTO KS_SISAN (REC, KCODE, HCODE, MEISYOU, SYUTOKIN, SYUTODATE) "
                              "VALUES (:REC, '', ' ', :NAME, :COST, :DATE)");
        st.set("REC", rec).set("NAME", name).set("COST", cost).set("DATE", QDate(2019, 5, 1)).execute();
    }

    // The order matters: tra refers to att, and att has a file open in dir. Destruction runs
    // backwards, so the transaction goes first and the folder last.
    fbtest::TempFolder dir;
    fb::Attachment att;
    fb::Transaction tra{att};
};

class JapaneseText : public CompanyData, public testing::WithParamInterface<const char *>
{
};

} // namespace

TEST_P(JapaneseText, RoundTripsAsCp932Bytes)
{
    const QString text = QString::fromUtf8(GetParam());
    fb::Statement put(tra, "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES (:G, :K, '文字', :V)");
    // The text serves as key and as value, so the lookup below also proves that it compares equal
    // as a parameter. The literal in the insert tests Japanese inside the SQL itself.
    put.set("G", QStringLiteral("基本設定")).set("K", text).set("V", text).execute();
    fb::Statement get(tra, "SELECT ATYPE, ATEXT, OCTET_LENGTH(ATEXT) AS BYTES FROM ACCREG WHERE ACODE = :K");
    auto row = get.set("K", text).first();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["ATEXT"].toString(), text);
    EXPECT_EQ((*row)["ATYPE"].toString(), QStringLiteral("文字"));
    // OCTET_LENGTH counts the bytes the server stored. "①②③" takes 6, the half-width "ﾃﾞｰﾀ" 4 and
    // "ABC" 3.
    EXPECT_EQ((*row)["BYTES"].toInt(), cp932::byteLength(text));
}

INSTANTIATE_TEST_SUITE_P(Texts, JapaneseText,
                         testing::Values("①②③", "～", "㈱トルメア", "－∥￢", "ﾃﾞｰﾀ", "減価償却 資産", "ABC"));

TEST_F(CompanyData, TextCp932CannotHoldIsRefusedBeforeItReachesTheDatabase)
{
    fb::Statement put(tra, "INSERT INTO ACCREG (AGROUP, ACODE, ATEXT) VALUES ('G', 'K', :V)");
    try {
        put.set("V", QStringLiteral("絵文字😀")).execute();
        FAIL() << "no error";
    } catch (const fb::FbError &e) {
        EXPECT_EQ(e.iscCode(), isc_transliteration_failed);
        // The message has to name the parameter, so that the faulty field can be found among
        // several.
        EXPECT_TRUE(e.message().contains(QStringLiteral("V")));
    }
    EXPECT_EQ(fb::Statement(tra, "SELECT COUNT(*) FROM ACCREG").first()->at(0).toInt(), 0);
}

TEST_F(CompanyData, IbmExtensionCharacterIsRefusedForSjis0208)
{
    // 髙 exists in CP932 (lead byte 0xFB) but not in JIS X 0208.
    fb::Statement put(tra, "INSERT INTO ACCREG (AGROUP, ACODE, ATEXT) VALUES ('G', 'K', :V)");
    // The three texts are an IBM extension kanji, a small Roman numeral and a private-use
    // character.
    for (const QString &text : {QStringLiteral("髙橋"), QStringLiteral("ⅰ"), QString(QChar(0xE000))}) {
        try {
            put.set("V", text).execute();
            // ADD_FAILURE does not return, unlike FAIL, so the remaining texts are still tried.
            ADD_FAILURE() << "no error";
        } catch (const fb::FbError &e) {
            EXPECT_EQ(e.iscCode(), isc_transliteration_failed);
        }
    }
    EXPECT_EQ(fb::Statement(tra, "SELECT COUNT(*) FROM ACCREG").first()->at(0).toInt(), 0);
}

TEST_F(CompanyData, DoubleByteTextFillsAColumnByCharacters)
{
    const QString name = QStringLiteral("株式会社トルメア減価償却資産一覧表示用");
    ASSERT_EQ(name.size(), 19);
    // 19 + 1 = 20 characters, 40 bytes in CP932, must fit. The 21 characters below must raise an
    // error rather than be cut.
    insertAsset(1, name + QStringLiteral("①"), fb::Currency{});
    auto row = fb::Statement(tra, "SELECT MEISYOU FROM KS_SISAN").first();
    EXPECT_EQ((*row)["MEISYOU"].toString(), name + QStringLiteral("①"));
    EXPECT_THROW(insertAsset(2, name + QStringLiteral("①②"), fb::Currency{}), fb::FbError);
}

TEST_F(CompanyData, AmountsStayExactInTenThousandths)
{
    // These are raw counts of ten-thousandths, so 5000 is 0.5. The lowest value is min() + 1, the
    // exact negative of max().
    const std::vector<qint64> amounts = {0, 1, -1, 5000, -5000, 123456789012345678LL, -123456789012345678LL,
                                         std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() + 1};
    int rec = 0;
    // REC is the position in the list counted from 1. The checks further down rely on it: 5000 is
    // REC 4 and -5000 is REC 5, so new amounts belong at the end.
    for (qint64 a : amounts)
        insertAsset(++rec, QStringLiteral("資産"), fb::Currency{a});
    fb::Statement get(tra, "SELECT SYUTOKIN, SYUTOKIN * 1 AS SAME FROM KS_SISAN WHERE REC = :REC");
    rec = 0;
    for (qint64 a : amounts) {
        auto row = get.set("REC", ++rec).first();
        EXPECT_EQ((*row)["SYUTOKIN"].toCurrency(), fb::Currency{a});
        EXPECT_EQ((*row)["SAME"].toCurrency(), fb::Currency{a}) << "an expression keeps the scale";
    }
    auto row = get.set("REC", 4).first();
    EXPECT_EQ((*row)["SYUTOKIN"].toString(), QStringLiteral("0.5000"));
    EXPECT_EQ((*row)["SYUTOKIN"].toInt64(), 1) << "half rounds away from zero";
    row = get.set("REC", 5).first();
    EXPECT_EQ((*row)["SYUTOKIN"].toString(), QStringLiteral("-0.5000"));
    EXPECT_EQ((*row)["SYUTOKIN"].toInt64(), -1);

    // A value with finer decimals than 1/10000 is an error, never a silent cut.
    auto fine = fb::Statement(tra, "SELECT CAST(0.00005 AS NUMERIC(18,5)) FROM RDB$DATABASE").first();
    EXPECT_THROW(fine->at(0).toCurrency(), fb::FbError);
    // Text and integer parameters convert on the server.
    fb::Statement upd(tra, "UPDATE KS_SISAN SET KISOKIN = :A, SYOUKINKEI = :B WHERE REC = 1");
    // The text becomes 12345678 ten-thousandths. The integer 7 means seven whole units, 70000
    // ten-thousandths, and not a raw count.
    upd.set("A", QStringLiteral("1234.5678")).set("B", 7).execute();
    auto conv = fb::Statement(tra, "SELECT KISOKIN, SYOUKINKEI FROM KS_SISAN WHERE REC = 1").first();
    EXPECT_EQ(conv->at(0).toCurrency(), fb::Currency{12345678});
    EXPECT_EQ(conv->at(1).toCurrency(), fb::Currency::fromUnits(7));
}

TEST_F(CompanyData, DatesAndTimestampsRoundTrip)
{
    // The first pass inserts the row and later passes update it, so the query below keeps finding
    // a single row.
    fb::Statement put(tra, "UPDATE OR INSERT INTO ACCDEF1 (REC, KISHU, KIMATU) VALUES (1, :A, :B) MATCHING (REC)");
    fb::Statement get(tra, "SELECT KISHU, KIMATU FROM ACCDEF1 WHERE REC = 1");
    // Covers a date before 1900, a leap day and both sides of the change of era on 1 May 2019. The
    // second column crosses into another year: 2000-02-29 plus 364 days is 2001-02-27.
    for (QDate d : {QDate(1899, 12, 30), QDate(2000, 2, 29), QDate(2019, 4, 30), QDate(2019, 5, 1)}) {
        put.set("A", d).set("B", d.addDays(364)).execute();
        auto row = get.first();
        EXPECT_EQ((*row)["KISHU"].toDate(), d);
        EXPECT_EQ((*row)["KIMATU"].toDate(), d.addDays(364));
        EXPECT_EQ((*row)["KISHU"].toString(), d.toString("yyyy/MM/dd"));
    }
    // Values stay bound between executions, so B keeps the last date of the loop and only A
    // becomes NULL.
    put.setNull("A").execute();
    auto row = get.first();
    EXPECT_TRUE((*row)["KISHU"].isNull());
    // A NULL date reads as an invalid QDate and raises no error, so callers must test it before
    // use.
    EXPECT_FALSE((*row)["KISHU"].toDate().isValid());

    const QDateTime stamp(QDate(2024, 3, 31), QTime(23, 59, 58, 123));
    // The cast gives the parameter its type, as there is no column to take it from.
    fb::Statement ts(tra, "SELECT CAST(:T AS TIMESTAMP) FROM RDB$DATABASE");
    EXPECT_EQ(ts.set("T", stamp).first()->at(0).toDateTime(), stamp);
}

TEST_F(CompanyData, TextBlobsAreCrLfLinesAndBinaryBlobsKeepEveryByte)
{
    // The empty third entry checks that a blank line inside the text survives.
    const QStringList memo = {QStringLiteral("[HJ_株主資本等変動計算書]"), QStringLiteral("期首=①"), QString(),
                              QStringLiteral("～END")};
    fb::Statement putText(tra, "UPDATE SISETUMST SET XSTR7 = :X WHERE SCODE = ' '");
    putText.set("X", fb::TextLines{memo}).execute();
    auto text = fb::Statement(tra, "SELECT XSTR7, OCTET_LENGTH(XSTR7) FROM SISETUMST WHERE SCODE = ' '").first();
    EXPECT_EQ((*text)["XSTR7"].toLines(), memo);
    // The lines are joined by CR LF with none after the last, and the byte count below would
    // reveal an extra one.
    EXPECT_EQ((*text)["XSTR7"].toString(), memo.join("\r\n"));
    EXPECT_EQ(text->at(1).toInt(), cp932::byteLength(memo.join("\r\n")));

    QByteArray bytes;
    // All 256 byte values, including zero, CR and LF, which text handling would be likely to
    // change.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // 300 * 1024 = 307200 bytes is more than one blob segment can hold, so the value has to be
    // written and read in several pieces. The fixed seed gives the same bytes in each run.
    QByteArray big(300 * 1024, '\0');
    QRandomGenerator gen(42);
    for (char &c : big)
        c = char(gen.bounded(256));
    fb::Statement putBin(tra, "INSERT INTO ACCREG_BLOB_BINARY (FGROUP, FKEY, FTYPE, FVALUE) VALUES (:G, :K, 'BIN', :V)");
    putBin.set("G", QStringLiteral("ラドミス連動")).set("K", "small").set("V", bytes).execute();
    putBin.set("K", "big").set("V", big).execute();
    // Only emptiness is checked on reading back, so this does not tell an empty blob from NULL.
    putBin.set("K", "empty").set("V", QByteArray()).execute();
    fb::Statement get(tra, "SELECT FVALUE FROM ACCREG_BLOB_BINARY WHERE FGROUP = :G AND FKEY = :K");
    // The group is set once and stays bound while the key changes in the three reads.
    get.set("G", QStringLiteral("ラドミス連動"));
    EXPECT_EQ(get.set("K", "small").first()->at(0).toBytes(), bytes);
    EXPECT_EQ(get.set("K", "big").first()->at(0).toBytes(), big);
    EXPECT_TRUE(get.set("K", "empty").first()->at(0).toBytes().isEmpty());
}

TEST_F(CompanyData, RowsStayReadableAfterTheCursorMovesOn)
{
    for (int i = 1; i <= 3; ++i)
        insertAsset(i, QStringLiteral("資産%1").arg(i), fb::Currency::fromUnits(i));
    std::vector<fb::Row> rows;
    fb::Statement st(tra, "SELECT KS.*, K.KNAME FROM KS_SISAN KS LEFT JOIN KAMOKUMST K ON K.KCODE = KS.KCODE ORDER BY KS.REC");
    // The result set lives only as long as the loop. The rows are checked after it is gone, so
    // each must hold its own values and not point into the cursor.
    for (fb::ResultSet rs = st.open(); rs.next();)
        rows.push_back(rs.row());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["MEISYOU"].toString(), QStringLiteral("資産1"));
    EXPECT_EQ(rows[2]["syutokin"].toCurrency(), fb::Currency::fromUnits(3)) << "names are case-insensitive";
    // insertAsset stores an empty KCODE. With no matching account the LEFT JOIN yields NULL, but
    // the column itself still exists.
    EXPECT_TRUE(rows[1]["KNAME"].isNull());
    EXPECT_THROW(rows[0]["NO_SUCH_COLUMN"], fb::FbError);
}

TEST_F(CompanyData, OptionalColumnsGiveDefaultsWhenTheResultLacksThem)
{
    insertAsset(1, QStringLiteral("定率"), fb::Currency{});
    fb::Statement(tra, "UPDATE KS_SISAN SET TEIRITU250 = 1, SYUTOKUKAGAKUCHOSEI = 12.5").execute();
    auto current = fb::Statement(tra, "SELECT KS.* FROM KS_SISAN KS").first();
    EXPECT_TRUE(current->optional("TEIRITU250").exists());
    EXPECT_EQ(current->optional("TEIRITU250").toInt(), 1);
    // 12.5 is 125000 ten-thousandths.
    EXPECT_EQ(current->optional("SYUTOKUKAGAKUCHOSEI").toCurrency(), fb::Currency{125000});

    // An older data set without the declining-balance columns.
    tra.commit();
    att.detach();
    open({"090_ks_sisan_declining.sql"});
    insertAsset(1, QStringLiteral("定率"), fb::Currency{});
    auto old = fb::Statement(tra, "SELECT KS.* FROM KS_SISAN KS").first();
    // Shows the three ways to ask for an absent column: has() answers false, optional() gives a
    // value that reads as zero, and plain indexing throws.
    EXPECT_FALSE(old->has("TEIRITU250"));
    EXPECT_FALSE(old->optional("TEIRITU250").exists());
    EXPECT_EQ(old->optional("TEIRITU250").toInt(), 0);
    EXPECT_EQ(old->optional("TEIRITU200").toInt(), 0);
    EXPECT_EQ(old->optional("SYUTOKUKAGAKUCHOSEI").toCurrency(), fb::Currency{});
    EXPECT_THROW((*old)["TEIRITU250"], fb::FbError);
}

TEST_F(CompanyData, ParametersAreBoundByNameAndMustAllBeGiven)
{
    fb::Statement st(tra, "SELECT COUNT(*) FROM ACCREG WHERE (AGROUP = :KEY OR ACODE = :KEY) AND ATYPE = :TYPE");
    // Each name is listed once here although KEY occurs twice in the SQL, whereas toPositional
    // lists one name per marker.
    EXPECT_EQ(st.parameterNames(), QStringList({"KEY", "TYPE"}));
    st.set("key", QStringLiteral("a"));
    // A missing value is an error and is not sent as NULL. The caller has to say NULL with
    // setNull, as below.
    EXPECT_THROW(st.first(), fb::FbError) << "TYPE has no value";
    EXPECT_THROW(st.set("OTHER", 1), fb::FbError);
    st.setNull("TYPE");
    EXPECT_EQ(st.first()->at(0).toInt(), 0);

    // A parameter only tested for NULL has no type of its own.
    fb::Statement optionalFilter(tra, "SELECT COUNT(*) FROM RDB$DATABASE WHERE :F IS NULL OR :F = 1");
    // RDB$DATABASE has one row, so the count shows whether the filter let it through. NULL passes
    // by the first test and 1 by the second, while 2 passes neither and gives 0.
    EXPECT_EQ(optionalFilter.setNull("F").first()->at(0).toInt(), 1);
    EXPECT_EQ(optionalFilter.set("F", 1).first()->at(0).toInt(), 1);
    EXPECT_EQ(optionalFilter.set("F", 2).first()->at(0).toInt(), 0);

    // A value with quotes is data, not SQL.
    fb::Statement put(tra, "INSERT INTO ACCREG (AGROUP, ACODE, ATEXT) VALUES (:G, :K, :V)");
    const QString tricky = QStringLiteral("x'); DELETE FROM ACCREG; --");
    // Reading the text back by its own key shows that the row is still there and that the quote
    // did not end the literal.
    put.set("G", tricky).set("K", "k").set("V", tricky).execute();
    fb::Statement get(tra, "SELECT ATEXT FROM ACCREG WHERE AGROUP = :G");
    EXPECT_EQ(get.set("G", tricky).first()->at(0).toString(), tricky);
}
