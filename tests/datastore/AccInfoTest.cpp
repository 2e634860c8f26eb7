// The basic information of a company data set, read by the data module from real
// company databases (embedded engine): corporation, individual and medical data sets,
// the refused data types, the period cells, the company registry, the data password
// sealed under the installation key, the version, rights and journal counts.

#include "DatastoreTestSupport.h"
#include "datastore/DataPasswordCipher.h"

#include <QFileInfo>

using namespace dstest;
using rdr::fb::Currency;
using Params = std::vector<std::pair<QString, fb::ParamValue>>;

namespace {

// Ends in one carriage return of its own. failureText adds two more, so three stand between this
// sentence and the detail heading.
const QString kInfoFailure = QStringLiteral("基本情報の取得に失敗しました。\r");

// Builds the whole text that a failed load must show. The tests compare it as one string, so a
// lost or added carriage return fails them as surely as a wrong detail.
QString failureText(const QString &detail)
{
    return kInfoFailure + QStringLiteral("\r\r[詳細情報]\r") + detail;
}

// Fixture for the company data set. A test calls openCompany to create and connect a database with
// one ACCDEF1 row, adds further rows with exec, calls methods of dm.Dat, and then checks AccInfo,
// the shown messages or the rows themselves. googletest builds a new fixture object for each test,
// so AccInfo starts out fresh every time.
class CompanyInformation : public LocalInstallation {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so the data root assigned below is the value that stands
        // when the test begins.
        LocalInstallation::SetUp();
        ctx.settings().DataRootFolder = tmp.path();
    }
    void TearDown() override
    {
        // Detached before the base finishes, so this connection no longer holds the company file.
        // Some tests have detached already, so a second detach has to be harmless.
        dm.Dat.IBDatabaseDAT.detach();
        LocalInstallation::TearDown();
    }

    /// A company data set whose ACCDEF1 row holds the given columns (REC 1 added), opened
    /// as the data module's company database.
    void openCompany(const QString &columns, const QString &values, const Params &params = {})
    {
        // The columns and values are pasted into the SQL text as they are, so both lists need the
        // same order and length. Values that vary go in as named parameters, as the test of the
        // refused types does with :T and :C.
        const QString folder = dataFolder(QStringLiteral("0001"));
        QDir().mkpath(folder);
        fbtest::databaseCopy(fb::DatabaseKind::Company, folder + QStringLiteral("/tmacc.fdb"));
        {
            // This attachment lives only in the inner block. It is closed before the data module
            // connects, which leaves the module's connection as the only one the fixture holds.
            fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
            execSql(db, QStringLiteral("INSERT INTO ACCDEF1 (REC, %1) VALUES (1, %2)").arg(columns, values), params);
        }
        // A fatal assertion inside a helper leaves only the helper; the body of the calling test
        // still goes on.
        ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, false));
    }
    // Runs on the data module's own connection, as row does. Both therefore need openCompany first
    // and cannot be used after a detach.
    void exec(const QString &sql, const Params &params = {}) { execSql(dm.Dat.IBDatabaseDAT, sql, params); }
    std::optional<fb::Row> row(const QString &sql, const Params &params = {})
    {
        return queryRow(dm.Dat.IBDatabaseDAT, sql, params);
    }
    /// An account with its system name.
    void addSystemAccount(const QString &name, const QString &code, const QString &userCode)
    {
        // Name and code go into both tables, but the user code stands only in KAMOKUMST. A test
        // that expects a user code needs both rows.
        exec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME, USERCODE) VALUES (:C, :N, :U)"),
             {{QStringLiteral("C"), code}, {QStringLiteral("N"), name}, {QStringLiteral("U"), userCode}});
        exec(QStringLiteral("INSERT INTO ACCDEF2 (KNAME, KCODE) VALUES (:N, :C)"),
             {{QStringLiteral("N"), name}, {QStringLiteral("C"), code}});
    }
    // Reads the stored row directly and not through GetAccReg, because GetAccReg creates a missing
    // key. Only this way can a test find out that a key does not exist.
    std::optional<fb::Row> accReg(const QString &section, const QString &key)
    {
        return row(QStringLiteral("SELECT ATYPE, ATEXT FROM ACCREG WHERE AGROUP=:G AND ACODE=:K"),
                   {{QStringLiteral("G"), section}, {QStringLiteral("K"), key}});
    }

    // Built before SetUp runs. The tests change ctx.settings() afterwards and expect dm to follow,
    // as in the rights test, where OperatorCode changes from case to case on the same dm.
    TDM dm{ctx.settings(), ctx.dbErrors()};
};

// Fills each source of the load with a recognisable value, loads once, and checks where every
// value arrives. Some stored rows must be left out of the result, which shows that the load
// selects by data type and not by what it finds.
TEST_F(CompanyInformation, CorporationDataSetLoadsItsValuesAccountsNamesAndCells)
{
    // Data type 1 with code type 1 is the corporation. FUMEI_KCODE names account 9999, whose user
    // code 999 must come out as FumeiUserCode, and WEB_HOLDER supplies entry 0 of Tusin.
    openCompany(QStringLiteral("DATATYPE, CODETYPE, SHOUGOU, NENDO, KISHU, KIMATU, SIME, KAISINO, BUMON, FUMEI_KCODE, "
                               "NEW_TAX_RATE1, WEB_HOLDER, PASWORD"),
                QStringLiteral("1, 1, '株式会社テスト商事', 12, '2024-04-01', '2025-03-31', 99, 1, 1, '9999', 10.4999, "
                               "'holder0', 'pw0'"));
    addSystemAccount(QStringLiteral("現金"), QStringLiteral("1110"), QStringLiteral("101"));
    addSystemAccount(QStringLiteral("受取手形"), QStringLiteral("1210"), QStringLiteral("121"));
    addSystemAccount(QStringLiteral("繰越利益剰余金"), QStringLiteral("3310"), QStringLiteral("331"));
    // Stored on purpose although a corporation does not use it: the load has to leave it out.
    addSystemAccount(QStringLiteral("事業主貸"), QStringLiteral("1990"), QStringLiteral("199"));
    addSystemAccount(QStringLiteral("不明"), QStringLiteral("9999"), QStringLiteral("999"));
    exec(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP, PLUSNAME) VALUES (5880, '販売費計')"));
    for (const char *code : {"", "01", "02"})
        exec(QStringLiteral("INSERT INTO BUMONMST (BCODE) VALUES (:C)"), {{QStringLiteral("C"), QString::fromLatin1(code)}});
    // The copied database already has a version record, which the version test below reads as
    // 5.0.5. The load is expected to report this added record, 5.1.0.
    exec(QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (2, 5, 1, 0)"));
    // REC 1 of TUSIN_ID must land in Tusin[1], since entry 0 comes from ACCDEF1.
    exec(QStringLiteral("INSERT INTO TUSIN_ID (REC, HOLDER, PASWORD) VALUES (1, 'holder1', 'pw1')"));

    ASSERT_NO_THROW(dm.Dat.fnGetAccInfo());
    EXPECT_TRUE(messages.shown.empty());
    // The load has to end its transaction itself; one left open would still be active here.
    EXPECT_FALSE(dm.Dat.IBTransactionDAT.isActive());

    const TAccInfo &a = dm.Dat.AccInfo;
    EXPECT_EQ(a.Shougou, QStringLiteral("株式会社テスト商事"));
    EXPECT_EQ(a.Nendo, 12);
    EXPECT_EQ(a.DataTypeName, QStringLiteral("法人"));
    EXPECT_EQ(a.DataTypeKindName, QStringLiteral("法人"));
    EXPECT_FALSE(a.MedicalCorporation);
    EXPECT_EQ(a.NewTaxRate[0], 10) << "amounts are rounded to whole numbers";
    EXPECT_EQ(a.FiscalStartCell, 0);
    // Twelve months end in cell 15: 12 month steps plus 3 for the quarters completed before the
    // last month.
    EXPECT_EQ(a.FiscalEndCell, 15);
    // No stored start of the earlier periods: twelve months back.
    EXPECT_EQ(a.PrevStart, QDate(2023, 4, 1));
    // The earlier period ends on the day before this one starts, 2024-04-01, and the one before
    // that is moved back by another twelve months.
    EXPECT_EQ(a.PrevEnd, QDate(2024, 3, 31));
    EXPECT_EQ(a.PrevPrevStart, QDate(2022, 4, 1));
    EXPECT_EQ(a.PrevPrevEnd, QDate(2023, 3, 31));

    EXPECT_EQ(a.SystemAccounts.value(QStringLiteral("現金")).KCode, QStringLiteral("1110"));
    EXPECT_EQ(a.SystemAccounts.value(QStringLiteral("現金")).UserCode, QStringLiteral("101"));
    EXPECT_EQ(a.SystemAccounts.value(QStringLiteral("受取手形")).UserCode, QStringLiteral("121"));
    EXPECT_EQ(a.SystemAccounts.value(QStringLiteral("繰越利益剰余金")).KCode, QStringLiteral("3310"));
    // A name that belongs to the data type gets an entry even when no account is stored for it.
    // value() also returns an empty entry for an unknown name, so contains() is needed to tell
    // this case from the individual's account below.
    EXPECT_TRUE(a.SystemAccounts.contains(QStringLiteral("仮払消費税")));
    EXPECT_TRUE(a.SystemAccounts.value(QStringLiteral("仮払消費税")).KCode.isEmpty());
    EXPECT_FALSE(a.SystemAccounts.contains(QStringLiteral("事業主貸"))) << "an individual's account";
    EXPECT_EQ(a.FumeiUserCode, QStringLiteral("999"));
    EXPECT_EQ(a.TotalNames.value(5880), QStringLiteral("販売費計"));
    EXPECT_TRUE(a.TotalNames.value(5580).isEmpty());
    EXPECT_EQ(a.Tusin[0].Holder, QStringLiteral("holder0"));
    EXPECT_EQ(a.Tusin[1].Holder, QStringLiteral("holder1"));
    EXPECT_EQ(a.Tusin[1].Password, QStringLiteral("pw1"));
    EXPECT_EQ(a.BumonCount, 2) << "the empty department code is not counted";
    EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(a.VerMajor).arg(a.VerMinor1).arg(a.VerMinor2), QStringLiteral("5.1.0"));

    // The registry values of the data set were created with their defaults.
    EXPECT_EQ(a.KobetsuGenkaName, QStringLiteral("個別原価"));
    EXPECT_EQ(a.UseText, QStringLiteral(" "));
    // This key was not inserted by the test. Its row, with type word and default text, can only be
    // there because the data set was opened and loaded.
    const auto gassan = accReg(QStringLiteral("基本設定"), QStringLiteral("合算データ区分"));
    ASSERT_TRUE(gassan);
    EXPECT_EQ((*gassan)[u"ATYPE"].toString(), QStringLiteral("整数"));
    EXPECT_EQ((*gassan)[u"ATEXT"].toString(), QStringLiteral("0"));
    EXPECT_TRUE(accReg(QStringLiteral("減価償却設定"), QStringLiteral("250%定率法で償却する経過措置")));
    EXPECT_TRUE(accReg(QStringLiteral("通信設定"), QStringLiteral("クラウド区分")));
    EXPECT_FALSE(accReg(QStringLiteral("基本設定"), QStringLiteral("データパスワード")))
        << "reading the data password creates no key";
    EXPECT_TRUE(a.DataPassword.isEmpty());
    EXPECT_FALSE(a.DataPasswordUnreadable);
}

TEST_F(CompanyInformation, IndividualDataSetStartingInTheFourthMonthLoadsItsOwnAccounts)
{
    // Data type 2 with code type 2 is an individual with real estate income. The period starts in
    // January but KAISINO is 4, and the start cell follows KAISINO: 3 + 3/3 = 4. The end cell
    // follows the dates, and twelve months give 15.
    openCompany(QStringLiteral("DATATYPE, CODETYPE, KISHU, KIMATU, SIME, KAISINO, ZKISHU"),
                QStringLiteral("2, 2, '2024-01-01', '2024-12-31', 99, 4, '2023-01-01'"));
    addSystemAccount(QStringLiteral("事業主貸"), QStringLiteral("1990"), QStringLiteral("199"));
    // The mirror of the corporation test: this account is stored, but it is not one an
    // individual's data set looks up.
    addSystemAccount(QStringLiteral("受取手形"), QStringLiteral("1210"), QStringLiteral("121"));
    // Stored before the load, so the load must take this 4 and not put a default in its place.
    exec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '科目コード桁数', '整数', '4')"));

    ASSERT_NO_THROW(dm.Dat.fnGetAccInfo());
    const TAccInfo &a = dm.Dat.AccInfo;
    EXPECT_EQ(a.DataTypeKindName, QStringLiteral("個人／不動産"));
    EXPECT_EQ(a.FiscalStartCell, 4);
    EXPECT_EQ(a.FiscalEndCell, 15);
    EXPECT_EQ(a.PrevStart, QDate(2023, 1, 1));
    EXPECT_EQ(a.SystemAccounts.value(QStringLiteral("事業主貸")).KCode, QStringLiteral("1990"));
    EXPECT_FALSE(a.SystemAccounts.contains(QStringLiteral("受取手形")));
    EXPECT_EQ(a.KamokuKeta, 4);
    EXPECT_EQ(a.BumonCount, 0);
}

TEST_F(CompanyInformation, MedicalCorporationLooksUpItsRetainedProfitUnderItsOwnName)
{
    // Data type 3 with code type 1 is the medical corporation. April to September is six months,
    // and 6 + 5/3 in whole numbers gives end cell 7.
    openCompany(QStringLiteral("DATATYPE, CODETYPE, KISHU, KIMATU, SIME, KAISINO"),
                QStringLiteral("3, 1, '2024-04-01', '2024-09-30', 99, 1"));
    // Both names are stored with different codes. The result must carry code 3320 from this
    // account under the key 繰越利益剰余金, so that callers can use one key for either kind of
    // corporation.
    addSystemAccount(QStringLiteral("前期繰越利益"), QStringLiteral("3320"), QStringLiteral("332"));
    addSystemAccount(QStringLiteral("繰越利益剰余金"), QStringLiteral("3310"), QStringLiteral("331"));
    addSystemAccount(QStringLiteral("給料"), QStringLiteral("7110"), QStringLiteral("711"));

    ASSERT_NO_THROW(dm.Dat.fnGetAccInfo());
    const TAccInfo &a = dm.Dat.AccInfo;
    EXPECT_TRUE(a.MedicalCorporation);
    EXPECT_EQ(a.DataTypeKindName, QStringLiteral("医療法人"));
    EXPECT_EQ(a.SystemAccounts.value(QStringLiteral("繰越利益剰余金")).KCode, QStringLiteral("3320"));
    EXPECT_EQ(a.SystemAccounts.value(QStringLiteral("給料")).UserCode, QStringLiteral("711"));
    EXPECT_EQ(a.FiscalEndCell, 7) << "a six-month period ends in the second quarter's settlement";
}

TEST_F(CompanyInformation, UnsupportedDataTypesFailTheLoadWithTheirDetail)
{
    // Each pair is refused, and the text depends on the pair: it names the code type or the data
    // type and gives the number found. The comparison is exact, brackets included.
    const struct {
        int dataType, codeType;
        const char *detail;
    } cases[] = {
        {2, 5, "このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=5)"},
        {1, 2, "このプログラムでは、該当のデータタイプを処理することが出来ません。(CodeType=2)"},
        {3, 2, "このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=2)"},
        {4, 1, "このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=4)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataType << "/" << c.codeType);
        // Every case copies a new database to the same path, so the connection of the case before
        // has to be closed first.
        dm.Dat.IBDatabaseDAT.detach();
        // Cleared so that the count of exactly one message below belongs to this case alone.
        messages.shown.clear();
        openCompany(QStringLiteral("DATATYPE, CODETYPE"), QStringLiteral(":T, :C"),
                    {{QStringLiteral("T"), qint64(c.dataType)}, {QStringLiteral("C"), qint64(c.codeType)}});
        // attempt runs the load, turns its exception into a shown message and returns false. The
        // transaction must be closed on this path too.
        EXPECT_FALSE(dm.errors().attempt([&] { dm.Dat.fnGetAccInfo(); }));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, failureText(QString::fromUtf8(c.detail)));
        EXPECT_EQ(messages.shown[0].kind, platform::MessageKind::Error);
        EXPECT_FALSE(dm.Dat.IBTransactionDAT.isActive());
    }
}

TEST_F(CompanyInformation, MissingBasicSettingsRowFailsTheLoad)
{
    openCompany(QStringLiteral("DATATYPE"), QStringLiteral("1"));
    // openCompany always inserts the row, so it can only be removed after the data set is open.
    exec(QStringLiteral("DELETE FROM ACCDEF1"));
    EXPECT_FALSE(dm.errors().attempt([&] { dm.Dat.fnGetAccInfo(); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, failureText(QStringLiteral("基本設定(ACCDEF1)のレコードが見つかりませんでした。")));
}

TEST_F(CompanyInformation, PeriodCellsFollowTheStartMonthAndTheLengthOfThePeriod)
{
    // The cells leave one place free after every third month. The table fits (m - 1) + (m - 1) / 3
    // in whole numbers: month 3 gives 2 + 0 = 2, month 4 gives 3 + 1 = 4, month 12 gives 11 + 3 =
    // 14. Months outside 1 to 12, here 0 and 13, give 0.
    const std::pair<int, int> starts[] = {{1, 0}, {3, 2}, {4, 4}, {6, 6}, {7, 8}, {9, 10}, {10, 12}, {12, 14}, {0, 0}, {13, 0}};
    for (const auto &[month, cell] : starts)
        EXPECT_EQ(FiscalStartCellOf(month), cell) << "month " << month;

    // For a period of n months the results fit n + (n - 1) / 3 in whole numbers: 1 month gives 1,
    // 4 give 4 + 1 = 5, 11 give 11 + 3 = 14. A closing day of 99 goes with periods that end on the
    // last day of a month. With 20, a month runs from the 21st to the 20th, so 21 March to 20 May
    // counts as two. More than twelve months, an end before the start and an invalid date give -1.
    const struct {
        int sime;
        QDate from, to;
        int cell;
    } ends[] = {
        {99, QDate(2024, 4, 1), QDate(2024, 4, 30), 1},
        {99, QDate(2024, 4, 1), QDate(2024, 6, 30), 3},
        {99, QDate(2024, 4, 1), QDate(2024, 7, 31), 5},
        {99, QDate(2024, 4, 1), QDate(2025, 2, 28), 14},
        {99, QDate(2024, 4, 1), QDate(2025, 3, 31), 15},
        // Closing on the 20th: 21 March to 20 March is twelve accounting months.
        {20, QDate(2024, 3, 21), QDate(2025, 3, 20), 15},
        {20, QDate(2024, 3, 21), QDate(2024, 5, 20), 2},
        {20, QDate(2024, 3, 21), QDate(2024, 4, 20), 1},
        {99, QDate(2024, 4, 1), QDate(2025, 9, 30), -1},
        {99, QDate(2024, 4, 1), QDate(2024, 3, 31), -1},
        {99, QDate(), QDate(2025, 3, 31), -1},
    };
    for (const auto &e : ends)
        EXPECT_EQ(FiscalEndCellOf(e.sime, e.from, e.to), e.cell) << e.from.toString(Qt::ISODate).toStdString() << " - "
                                                                  << e.to.toString(Qt::ISODate).toStdString();
}

// ---------------------------------------------------------------------------------
// Company registry

TEST_F(CompanyInformation, CompanyRegistryCreatesOnReadAndReadsEachTypeWord)
{
    openCompany(QStringLiteral("DATATYPE"), QStringLiteral("1"));
    const QString section = QStringLiteral("減価償却設定");
    TRegValue value;
    // The key does not exist yet, so this read stores the default 2 with its type word and returns
    // it as a number.
    dm.Dat.GetAccReg(section, QStringLiteral("償却方法"), regtype::Integer, QStringLiteral("2"), value);
    EXPECT_EQ(value, TRegValue(2));
    dm.Dat.GetAccReg(section, QStringLiteral("償却方法"), regtype::Integer, QStringLiteral("5"), value);
    EXPECT_EQ(value, TRegValue(2)) << "a later default does not override the stored one";
    const auto stored = accReg(section, QStringLiteral("償却方法"));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[u"ATYPE"].toString(), QStringLiteral("整数"));

    // In the two empty cases the row exists, so the default 9 is not used: text becomes a single
    // blank and an integer 0. Currency counts ten-thousandths, so 100.25 is 1002500. A real that
    // cannot be parsed gives 0.0, and an unknown type word gives an error text instead of an
    // exception.
    const struct {
        const char *key;
        QString stored, typeWord;
        TRegValue expected;
    } cases[] = {
        {"empty", QString(), regtype::Text, QStringLiteral(" ")},
        {"emptyInt", QString(), regtype::Integer, 0},
        {"logical", QStringLiteral("TRUE"), regtype::Logical, true},
        {"date", QStringLiteral("2025/03/31"), regtype::Date, QDate(2025, 3, 31)},
        {"amount", QStringLiteral("100.25"), regtype::Amount, Currency{1002500}},
        {"real", QStringLiteral("0.125"), regtype::Real, 0.125},
        {"badReal", QStringLiteral("x"), regtype::Real, 0.0},
        {"unknown", QStringLiteral("1"), QStringLiteral("数"), QStringLiteral("Data Type Error")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Every row is stored with the type word for text, while the read asks for another type in
        // most cases. The conversion must follow the word the caller passes and not the stored
        // ATYPE.
        exec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('T', :K, '文字', :X)"),
             {{QStringLiteral("K"), QString::fromLatin1(c.key)}, {QStringLiteral("X"), c.stored}});
        dm.Dat.GetAccReg(QStringLiteral("T"), QString::fromLatin1(c.key), c.typeWord, QStringLiteral("9"), value);
        EXPECT_EQ(value, c.expected);
    }

    // This key exists from the table above and is overwritten, while the next one is new and must
    // be inserted with its type word. Currency{-5000} is -5000 / 10000, written as -0.5.
    dm.Dat.PutAccReg(QStringLiteral("T"), QStringLiteral("real"), regtype::Real, 2.5);
    dm.Dat.PutAccReg(QStringLiteral("T"), QStringLiteral("new"), regtype::Amount, Currency{-5000});
    EXPECT_EQ((*accReg(QStringLiteral("T"), QStringLiteral("real")))[u"ATEXT"].toString(), QStringLiteral("2.5"));
    EXPECT_EQ((*accReg(QStringLiteral("T"), QStringLiteral("new")))[u"ATEXT"].toString(), QStringLiteral("-0.5"));
    EXPECT_EQ((*accReg(QStringLiteral("T"), QStringLiteral("new")))[u"ATYPE"].toString(), QStringLiteral("金額"));
    EXPECT_FALSE(dm.Dat.IBTransactionDAT.isActive());

    // Failures reach the caller.
    dm.Dat.IBDatabaseDAT.detach();
    EXPECT_ANY_THROW(dm.Dat.GetAccReg(section, QStringLiteral("償却方法"), regtype::Integer, QStringLiteral("2"), value));
    EXPECT_ANY_THROW(dm.Dat.PutAccReg(section, QStringLiteral("償却方法"), regtype::Integer, 3));
}

// ---------------------------------------------------------------------------------
// Data password

TEST_F(CompanyInformation, DataPasswordIsStoredSealedAndReadBackOnlyUnderThisInstallationsKey)
{
    openCompany(QStringLiteral("DATATYPE"), QStringLiteral("1"));
    // Storing the password also creates the installation's key file, which the checks below look
    // for in the temporary folder.
    dm.Dat.PutDataPassword(QStringLiteral("s3cret-Pw"));

    const QString keyFile = tmp.filePath(QStringLiteral("datapass.key"));
    ASSERT_TRUE(QFileInfo::exists(keyFile));
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
    // Qt reports the rights of the current user and of the file's owner as separate flags. Both
    // sets are masked out, and whatever remains would be a right of the group or of others, or a
    // right to execute.
    EXPECT_EQ(QFile::permissions(keyFile) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFile::Permissions()) << "only the owner may read the key";
    const QString stored = (*accReg(QStringLiteral("基本設定"), QStringLiteral("データパスワードV2")))[u"ATEXT"].toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("X1:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));

    // Emptied first, so that the password found afterwards must have come from the stored text.
    dm.Dat.AccInfo = TAccInfo{};
    ASSERT_NO_THROW(dm.Dat.fnGetAccInfo());
    EXPECT_EQ(dm.Dat.AccInfo.DataPassword, QStringLiteral("s3cret-Pw"));
    EXPECT_FALSE(dm.Dat.AccInfo.DataPasswordUnreadable);

    // A changed text does not open: the data set counts as locked, not as open to all.
    QByteArray sealedBytes = QByteArray::fromBase64(stored.mid(3).toLatin1());
    // Only one bit changes and the text is encoded again properly, so it is the opening that
    // refuses it and not the reading of the format.
    sealedBytes[30] = char(sealedBytes[30] ^ 0x01); // a byte of the sealed password, past the nonce
    const QString tampered = QStringLiteral("X1:") + QString::fromLatin1(sealedBytes.toBase64());
    exec(QStringLiteral("UPDATE ACCREG SET ATEXT=:X WHERE ACODE='データパスワードV2'"), {{QStringLiteral("X"), tampered}});
    ASSERT_NO_THROW(dm.Dat.fnGetAccInfo());
    EXPECT_TRUE(dm.Dat.AccInfo.DataPassword.isEmpty());
    // The flag is what separates a password that cannot be read from no password at all, since
    // DataPassword is empty in both cases.
    EXPECT_TRUE(dm.Dat.AccInfo.DataPasswordUnreadable);

    // Another installation's key does not open it either.
    exec(QStringLiteral("UPDATE ACCREG SET ATEXT=:X WHERE ACODE='データパスワードV2'"), {{QStringLiteral("X"), stored}});
    // The unchanged sealed text has just been put back, so the missing original key is the only
    // reason left for the refusal. The load itself still succeeds and shows nothing.
    ASSERT_TRUE(QFile::remove(keyFile));
    ASSERT_NO_THROW(dm.Dat.fnGetAccInfo());
    EXPECT_TRUE(dm.Dat.AccInfo.DataPasswordUnreadable);
    EXPECT_TRUE(messages.shown.empty());
}

// Checks the cipher without a database. Opening has three outcomes: the password, an empty text
// when nothing was sealed, and nullopt when the text, key or label does not fit.
TEST(DataPasswordCipher, SealedTextOpensOnlyWithItsKeyAndLabel)
{
    QTemporaryDir dir;
    const QByteArray key = datastore::LoadOrCreateDataPasswordKey(dir.filePath(QStringLiteral("k")));
    EXPECT_EQ(datastore::LoadOrCreateDataPasswordKey(dir.filePath(QStringLiteral("k"))), key) << "created once";
    const QString label = QStringLiteral("データパスワードV2");
    const QString sealed = datastore::SealDataPassword(QStringLiteral("ｐａｓｓ①"), key, label);
    EXPECT_NE(sealed, datastore::SealDataPassword(QStringLiteral("ｐａｓｓ①"), key, label)) << "a fresh nonce each time";
    EXPECT_EQ(datastore::OpenDataPassword(sealed, key, label), QStringLiteral("ｐａｓｓ①"));
    // The label is bound into the sealed text, so a text stored under one registry key does not
    // open when it is read under another.
    EXPECT_EQ(datastore::OpenDataPassword(sealed, key, QStringLiteral("データパスワード")), std::nullopt);
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 1);
    EXPECT_EQ(datastore::OpenDataPassword(sealed, otherKey, label), std::nullopt);
    EXPECT_EQ(datastore::OpenDataPassword(QStringLiteral("plain"), key, label), std::nullopt);
    // An empty text means that no password is set. It opens as empty and is not refused as "plain"
    // is, and sealing an empty password gives an empty text in return.
    EXPECT_EQ(datastore::OpenDataPassword(QString(), key, label), QString());
    EXPECT_TRUE(datastore::SealDataPassword(QString(), key, label).isEmpty());

    QFile shortKey(dir.filePath(QStringLiteral("short")));
    ASSERT_TRUE(shortKey.open(QIODevice::WriteOnly));
    shortKey.write("abc");
    shortKey.close();
    // A key file of the wrong length must raise an error. Quietly replacing it with a new key
    // would leave every password sealed under the old one unreadable.
    EXPECT_THROW(datastore::LoadOrCreateDataPasswordKey(shortKey.fileName()), std::runtime_error);
}

// ---------------------------------------------------------------------------------
// Version, rights, existence tests, journal counts

TEST_F(CompanyInformation, DatabaseVersionIsTheFirstRecordOrZeroes)
{
    openCompany(QStringLiteral("DATATYPE"), QStringLiteral("1"));
    QString version;
    dm.Dat.fnGetDataBaseVer(version);
    EXPECT_EQ(version, QStringLiteral("5.0.5"));
    // A database without a version record is not a failure: the result is 0.0.0 and no message
    // appears.
    exec(QStringLiteral("DELETE FROM ACCVERSION"));
    dm.Dat.fnGetDataBaseVer(version);
    EXPECT_EQ(version, QStringLiteral("0.0.0"));
    EXPECT_TRUE(messages.shown.empty());

    dm.Dat.IBDatabaseDAT.detach();
    // A value that neither outcome produces, so the zeroes below prove that the call resets its
    // result even when it fails.
    version = QStringLiteral("9.9.9");
    EXPECT_FALSE(dm.errors().attempt([&] { dm.Dat.fnGetDataBaseVer(version); }));
    EXPECT_EQ(version, QStringLiteral("0.0.0"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("データベースのバージョンの取得に失敗しました。")));
}

TEST_F(CompanyInformation, OperatorMayUseTheDataSetWithABranchRightOrAnUnrestrictedStanding)
{
    openCompany(QStringLiteral("DATATYPE"), QStringLiteral("1"));
    // Operator 10001 has a row in both tables, 10003 only in OPDEFSISETU and 10002 in neither.
    // Only 10001 is admitted by branch right, so both rows are needed.
    exec(QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10001, ' ')"));
    exec(QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10001, ' ')"));
    exec(QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10003, ' ')"));

    // Operator 10002 has no branch right, so each case of his tests one way round it: job level 9,
    // an open flag of exactly 1 (2 is refused), or the unrestricted mark.
    const struct {
        int opCode, jobLevel, allDataFlag;
        bool unrestricted, permitted;
    } cases[] = {
        {10001, 0, 0, false, true},  {10002, 0, 0, false, false}, {10003, 0, 0, false, false},
        {10002, 9, 0, false, true},  {10002, 0, 1, false, true},  {10002, 0, 2, false, false},
        {10002, 0, 0, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.opCode << " level " << c.jobLevel << " flag " << c.allDataFlag);
        ctx.settings().OperatorCode = c.opCode;
        ctx.settings().JobLevel = c.jobLevel;
        dm.Def.AllDataOpenFlag = c.allDataFlag;
        dm.Def.OperatorUnrestricted = c.unrestricted;
        EXPECT_EQ(dm.Dat.IsDataPermitted(), c.permitted);
    }
}

TEST_F(CompanyInformation, TablesAndColumnsAreFoundByTheirExactNames)
{
    openCompany(QStringLiteral("DATATYPE"), QStringLiteral("1"));
    EXPECT_TRUE(dm.Dat.fnExistence_Table(QStringLiteral("ACCDEF1")));
    EXPECT_TRUE(dm.Dat.fnExistence_Table(QStringLiteral("TUSIN_ID")));
    // The comparison respects case, so callers must pass names in capitals, as the database stores
    // them.
    EXPECT_FALSE(dm.Dat.fnExistence_Table(QStringLiteral("accdef1")));
    EXPECT_FALSE(dm.Dat.fnExistence_Table(QStringLiteral("NO_SUCH_TABLE")));
    EXPECT_TRUE(dm.Dat.fnExistence_Field(QStringLiteral("ACCDEF1"), QStringLiteral("WEB_HOLDER")));
    EXPECT_FALSE(dm.Dat.fnExistence_Field(QStringLiteral("ACCDEF1"), QStringLiteral("NO_SUCH_FIELD")));
    // The column exists, but in another table: the field test has to look at both names together.
    EXPECT_FALSE(dm.Dat.fnExistence_Field(QStringLiteral("KAMOKUMST"), QStringLiteral("WEB_HOLDER")));

    dm.Dat.IBDatabaseDAT.detach();
    // A lost connection raises an error and does not answer false, which a caller would take for a
    // missing table.
    EXPECT_THROW(dm.Dat.fnExistence_Table(QStringLiteral("ACCDEF1")), DbFailure);
}

TEST_F(CompanyInformation, JournalCountsAddValidAndChangedOrDeletedEntries)
{
    openCompany(QStringLiteral("DATATYPE, SITEN"), QStringLiteral("1, 1"));
    // The blank branch is already in the copied database, so it is updated, while branch 001 is
    // inserted. The valid counts come from these figures: 5 + 3 = 8.
    exec(QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=5 WHERE SCODE=' '"));
    exec(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, SIWAKECOUNT) VALUES ('001', '大阪支店', 3)"));
    // Only entries with DELFLG 1 or 2 and TAISHAKU 1 count as changed or deleted: records 1, 2 and
    // 5. Record 3 fails on TAISHAKU and record 4 on DELFLG. The total is 8 + 3 = 11, and for
    // branch 001 it is 3 + 1 = 4.
    const struct {
        int rec;
        const char *branch;
        int delflg, taishaku;
    } entries[] = {
        {1, " ", 1, 1}, {2, " ", 2, 1}, {3, " ", 1, 2}, {4, " ", 0, 1}, {5, "001", 2, 1},
    };
    for (const auto &e : entries)
        exec(QStringLiteral("INSERT INTO SIWAKE (REC, SCODE, DELFLG, TAISHAKU) VALUES (:R, :S, :D, :T)"),
             {{QStringLiteral("R"), qint64(e.rec)}, {QStringLiteral("S"), QString::fromLatin1(e.branch)},
              {QStringLiteral("D"), qint64(e.delflg)}, {QStringLiteral("T"), qint64(e.taishaku)}});

    EXPECT_EQ(dm.Dat.GetYukouSiwakeCount(), 8);
    EXPECT_EQ(dm.Dat.GetYukouSiwakeCount(QStringLiteral("001")), 3);
    EXPECT_EQ(dm.Dat.GetUpDelSiwakeCount(), 3);
    EXPECT_EQ(dm.Dat.GetUpDelSiwakeCount(QStringLiteral("001")), 1);
    EXPECT_EQ(dm.Dat.GetSiwakeCount(), 11);
    EXPECT_EQ(dm.Dat.GetSiwakeCount(QStringLiteral("001")), 4);
    EXPECT_EQ(dm.Dat.GetYukouSiwakeCount(QStringLiteral("999")), 0);
    EXPECT_FALSE(dm.Dat.IBTransactionDAT.isActive());
}

} // namespace
