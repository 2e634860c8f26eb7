// The operator's settings and the typed registries on a real system database opened by
// the embedded engine: the settings row created on first use, the two registry values
// the program relies on, writing the settings back, the system settings records, the
// logged-on operator list and the era table.

#include "DatastoreTestSupport.h"
#include "depreciation/WarekiLib.h"

using namespace dstest;
using rdr::fb::Currency;

namespace {

const QString kBrokenCheckKey = QStringLiteral("データ破損チェック区");
const QString kDataPlaceKey = QStringLiteral("サーバのデータの場所");
// Group 10000 in the upper digits and operator 9999 in the lower four: 10000 * 10000 + 9999 =
// 100009999, which still fits an int. Registry values shared by the whole group are looked up
// under this code, values of the single operator under 10001.
constexpr int kGroupSystemCode = 10000 * 10000 + 9999;

// Fixture for the settings tests. A test acts through dm.Def and then checks the stored rows with
// exec, row and sysReg, which run plain SQL on the same attachment and so do not depend on the
// loading and saving code being tested. GoogleTest builds a new fixture object for each test, so
// the in-memory values of dm start afresh every time.
class OperatorSettings : public LocalInstallation {
protected:
    void SetUp() override
    {
        LocalInstallation::SetUp();
        // The base class prepares the installation, so it has to run before the connection is
        // opened. A failed assertion here makes GoogleTest skip the test body, while TearDown
        // still runs.
        ASSERT_TRUE(dm.Def.fnAccDefConnected());
    }
    void TearDown() override
    {
        // The era display is a process-wide switch that loading the settings can turn on. Without
        // this reset a test that stored the era bit would change how later tests in the same
        // process see dates.
        SetWarekiDisplay(false);
        // Several tests have already detached the database to provoke an error, so this call also
        // has to work on a connection that is closed.
        dm.Def.IBDatabaseDEF.detach();
        LocalInstallation::TearDown();
    }
    void exec(const QString &sql, const std::vector<std::pair<QString, fb::ParamValue>> &params = {})
    {
        execSql(dm.Def.IBDatabaseDEF, sql, params);
    }
    std::optional<fb::Row> row(const QString &sql, const std::vector<std::pair<QString, fb::ParamValue>> &params = {})
    {
        return queryRow(dm.Def.IBDatabaseDEF, sql, params);
    }
    // Looks a key up by operator and name without going through funcGetSysReg, which would create
    // a missing key. An empty result therefore really means that no row exists, and the tests use
    // it to check that a key was not written.
    std::optional<fb::Row> sysReg(int opCode, const QString &key)
    {
        return row(QStringLiteral("SELECT STYPE, STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"),
                   {{QStringLiteral("OPCODE"), qint64(opCode)}, {QStringLiteral("SCODE"), key}});
    }
    // Constructed with the fixture object, before SetUp, so it is not connected yet. Tests change
    // ctx.settings() afterwards and expect dm to act on the new values, for example EditionFlag
    // just before a load.
    TDM dm{ctx.settings(), ctx.dbErrors()};
};

TEST_F(OperatorSettings, FirstLoadCreatesTheSettingsRowAndTheTwoRegistryValues)
{
    ASSERT_FALSE(row(QStringLiteral("SELECT OPCODE FROM SYSDEF WHERE OPCODE=10001")));
    // Set to the opposite of the expected default, so that the 1 checked below can only come from
    // the load.
    dm.Def.DataBrokenCheck = 0;

    ASSERT_NO_THROW(dm.Def.fnGetSysDef());

    const auto created = row(QStringLiteral("SELECT * FROM SYSDEF WHERE OPCODE=10001"));
    ASSERT_TRUE(created);
    EXPECT_EQ((*created)[u"SANKAKUPLUS"].toInt(), 1);
    EXPECT_EQ((*created)[u"NETCOLOR1"].toInt(), 14155735);
    EXPECT_EQ((*created)[u"NETCOLOR2"].toInt(), 14155735);
    EXPECT_EQ((*created)[u"PLINECOLOR1"].toInt(), 0x7900);
    EXPECT_EQ((*created)[u"PLINECOLOR2"].toInt(), 0x7900);
    EXPECT_EQ((*created)[u"DICSWITCH"].toInt(), 0);
    EXPECT_EQ((*created)[u"DICTEKAUTO"].toInt(), 1);
    EXPECT_EQ((*created)[u"DICTORAUTO"].toInt(), 1);

    // The data check belongs to the group's system operator, the data place to the operator.
    const auto broken = sysReg(kGroupSystemCode, kBrokenCheckKey);
    ASSERT_TRUE(broken);
    EXPECT_EQ((*broken)[u"STYPE"].toString(), QStringLiteral("整数"));
    EXPECT_EQ((*broken)[u"STEXT"].toString(), QStringLiteral("1"));
    const auto place = sysReg(10001, kDataPlaceKey);
    ASSERT_TRUE(place);
    EXPECT_EQ((*place)[u"STEXT"].toString(), QStringLiteral("0"));
    // The check value must exist under the group's code alone. A copy under 10001 would mean that
    // it was stored per operator.
    EXPECT_FALSE(sysReg(10001, kBrokenCheckKey));
    EXPECT_EQ(dm.Def.DataBrokenCheck, 1);
    EXPECT_EQ(dm.Def.ServerDataPlace, 0);
    EXPECT_EQ(dm.Def.OperatorPreferences.value(QStringLiteral("試算表タイトル")), QStringLiteral("試　算　表"));
    // Creating the row and the registry values needs write transactions. None may stay open after
    // the load.
    EXPECT_FALSE(dm.Def.IBTransactionDEF.isActive());
    EXPECT_TRUE(messages.shown.empty());

    // A second load finds the row and keeps it.
    ASSERT_NO_THROW(dm.Def.fnGetSysDef());
    EXPECT_EQ(row(QStringLiteral("SELECT COUNT(*) FROM SYSDEF"))->at(0).toInt(), 1);
}

TEST_F(OperatorSettings, DictionaryEditionsCreateTheRowWithTheirDictionarySwitches)
{
    // The edition has to be set before the first load, because that load creates the row and picks
    // the switches. Edition 2 gives 2, 2 and 0 where edition 0 gives 0, 1 and 1.
    ctx.settings().EditionFlag = 2;
    ASSERT_NO_THROW(dm.Def.fnGetSysDef());
    const auto created = row(QStringLiteral("SELECT DICSWITCH, DICTEKAUTO, DICTORAUTO FROM SYSDEF WHERE OPCODE=10001"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->at(0).toInt(), 2);
    EXPECT_EQ(created->at(1).toInt(), 2);
    EXPECT_EQ(created->at(2).toInt(), 0);
}

TEST_F(OperatorSettings, StoredSettingsBecomeTheProcessWideValues)
{
    // Set on purpose to the mode without data places: the stored place 3 must still reach
    // ServerDataPlace, but CurrentDataPlace must stay 0.
    ctx.settings().ConnectionMode = LOCAL;
    // RESERVE4 packs independent switches: 0x201 is 0x200, which turns on the era display, plus
    // 0x001, which turns on the automatic store. Both are expected as true after the load.
    exec(QStringLiteral("INSERT INTO SYSDEF (OPCODE, DATADIR, RESERVE4, FONTNAME) VALUES (10001, :DIR, :R4, 'IPAGothic')"),
         {{QStringLiteral("DIR"), QStringLiteral("/data/DATA/0007")}, {QStringLiteral("R4"), qint64(0x201)}});
    // Record 10 holds the office data. Its text is a list of KEY=value lines separated by CR LF,
    // which the load splits into Name, Jyusho and Tel, while the two numbers go to Reserve1 and
    // Reserve2.
    exec(QStringLiteral("INSERT INTO SYSTEMINI (REC, RESERVE1, RESERVE2, SSTR) VALUES (10, 4, 5, :SSTR)"),
         {{QStringLiteral("SSTR"), QStringLiteral("NAME=山田会計事務所\r\nJYUSHO=東京都千代田区１－１\r\nTEL=03-0000-0000")}});
    // RESERVE1 of record 20 becomes AllDataOpenFlag, and with the value 1 IsAllDataOperator
    // answers true.
    exec(QStringLiteral("INSERT INTO SYSTEMINI (REC, RESERVE1) VALUES (20, 1)"));
    exec(QStringLiteral("INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (:OP, :KEY, '整数', '0')"),
         {{QStringLiteral("OP"), qint64(kGroupSystemCode)}, {QStringLiteral("KEY"), kBrokenCheckKey}});
    exec(QStringLiteral("INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (10001, :KEY, '整数', '3')"),
         {{QStringLiteral("KEY"), kDataPlaceKey}});
    // The stored text is '0' and the default would be 1. Starting from 1 in memory shows that the
    // stored value replaces both.
    dm.Def.DataBrokenCheck = 1;

    ASSERT_NO_THROW(dm.Def.fnGetSysDef());

    const TSystemDef &sd = ctx.settings();
    EXPECT_EQ(sd.DataPath, QStringLiteral("/data/DATA/0007"));
    EXPECT_TRUE(sd.SharedAutoStore);
    EXPECT_TRUE(WarekiDisplay());
    EXPECT_EQ(dm.Def.SysDef.FontName, QStringLiteral("IPAGothic"));
    EXPECT_EQ(dm.Def.OfficeInfo.Name, QStringLiteral("山田会計事務所"));
    EXPECT_EQ(dm.Def.OfficeInfo.Jyusho, QStringLiteral("東京都千代田区１－１"));
    EXPECT_EQ(dm.Def.OfficeInfo.Tel, QStringLiteral("03-0000-0000"));
    EXPECT_EQ(dm.Def.OfficeInfo.Reserve1, 4);
    EXPECT_EQ(dm.Def.OfficeInfo.Reserve2, 5);
    EXPECT_EQ(dm.Def.AllDataOpenFlag, 1);
    EXPECT_TRUE(dm.Def.IsAllDataOperator());
    EXPECT_EQ(dm.Def.DataBrokenCheck, 0);
    EXPECT_EQ(dm.Def.ServerDataPlace, 3);
    EXPECT_EQ(sd.CurrentDataPlace, 0) << "stand-alone use has no data places";
}

TEST_F(OperatorSettings, LoadFailsWithItsMessageWhenTheSystemDatabaseIsNotOpen)
{
    dm.Def.IBDatabaseDEF.detach();
    // attempt runs the call and returns false when it fails, after the message has been shown.
    // Only the start of the text is compared, so a cause may follow it.
    EXPECT_FALSE(dm.errors().attempt([&] { dm.Def.fnGetSysDef(); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(
        QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。")));
}

TEST_F(OperatorSettings, WritingBackStoresTheChangedValuesAndOnlyTheEditionsKeys)
{
    // The load has to come first: it creates the SYSDEF row and the registry keys with their
    // defaults, which the write below then changes.
    ASSERT_NO_THROW(dm.Def.fnGetSysDef());
    TSystemDef &sd = ctx.settings();
    sd.DataPath = QStringLiteral("/data/DATA/0012");
    sd.SharedDrive = QStringLiteral("Z");
    sd.SharedAutoStore = true;
    dm.Def.SysDef.setValue(QStringLiteral("MFWIDTH"), 1024);
    // Sets the era bit only. Writing back adds the bit of SharedAutoStore, so 0x200 | 0x001 =
    // 0x201 is stored. Overwriting the column with the switch alone would lose the era display.
    dm.Def.SysDef.setValue(QStringLiteral("RESERVE4"), 0x200);
    dm.Def.SysDef.SSTR = QStringLiteral("メモ");
    dm.Def.OperatorPreferences[QStringLiteral("試算表タイトル")] = QStringLiteral("残高試算表");
    // Changed in memory while EditionFlag is 0, so the first write must skip it and the stored
    // text stays "0". The value is still in memory when the edition changes below, and then the
    // second write stores "4".
    dm.Def.OperatorPreferences[QStringLiteral("科目コード桁数")] = QStringLiteral("4");

    ASSERT_NO_THROW(dm.Def.fnPutSysDef());

    const auto stored = row(QStringLiteral("SELECT DATADIR, ZENKAIDRIVE, MFWIDTH, RESERVE4, SSTR FROM SYSDEF WHERE OPCODE=10001"));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[u"DATADIR"].toString(), QStringLiteral("/data/DATA/0012"));
    EXPECT_EQ((*stored)[u"ZENKAIDRIVE"].toString(), QStringLiteral("Z"));
    EXPECT_EQ((*stored)[u"MFWIDTH"].toInt(), 1024);
    EXPECT_EQ((*stored)[u"RESERVE4"].toInt(), 0x201) << "the era bit kept, the automatic transfer bit set";
    EXPECT_EQ((*stored)[u"SSTR"].toString(), QStringLiteral("メモ"));
    EXPECT_EQ((*sysReg(10001, QStringLiteral("試算表タイトル")))[u"STEXT"].toString(), QStringLiteral("残高試算表"));
    EXPECT_EQ((*sysReg(10001, QStringLiteral("科目コード桁数")))[u"STEXT"].toString(), QStringLiteral("0"))
        << "edition 0 does not write the dictionary editions' keys";

    sd.EditionFlag = 1;
    ASSERT_NO_THROW(dm.Def.fnPutSysDef());
    EXPECT_EQ((*sysReg(10001, QStringLiteral("科目コード桁数")))[u"STEXT"].toString(), QStringLiteral("4"));

    // The next start offers the data set used last.
    sd.DataPath.clear();
    ASSERT_NO_THROW(dm.Def.fnGetSysDef());
    EXPECT_EQ(sd.DataPath, QStringLiteral("/data/DATA/0012"));
    EXPECT_TRUE(WarekiDisplay());

    // In the server modes the chosen data place is kept for the next start.
    sd.ConnectionMode = SERVER;
    sd.CurrentDataPlace = 3;
    ASSERT_NO_THROW(dm.Def.fnPutSysDef());
    EXPECT_EQ(dm.Def.ServerDataPlace, 3);
    EXPECT_EQ((*sysReg(10001, kDataPlaceKey))[u"STEXT"].toString(), QStringLiteral("3"));
    sd.CurrentDataPlace = 0;
    ASSERT_NO_THROW(dm.Def.fnGetSysDef());
    EXPECT_EQ(sd.CurrentDataPlace, 3);
    EXPECT_TRUE(messages.shown.empty());

    // The shared list's automatic update is the operator's, kept for the next start.
    EXPECT_FALSE(sd.SharedListAutoUpdate);
    // Written as true, then cleared in memory before the load, so the true read back comes from
    // the database. RESERVE4 must stay 0x201, because this switch is stored elsewhere.
    sd.SharedListAutoUpdate = true;
    ASSERT_NO_THROW(dm.Def.fnPutSysDef());
    sd.SharedListAutoUpdate = false;
    ASSERT_NO_THROW(dm.Def.fnGetSysDef());
    EXPECT_TRUE(sd.SharedListAutoUpdate);
    EXPECT_EQ((*row(QStringLiteral("SELECT RESERVE4 FROM SYSDEF WHERE OPCODE=10001")))[u"RESERVE4"].toInt(), 0x201)
        << "no bit of the settings row is taken for it";
}

// ---------------------------------------------------------------------------------
// System registry

TEST_F(OperatorSettings, ReadingAMissingKeyCreatesItWithTheDefaultThatLaterDefaultsDoNotOverride)
{
    TRegValue value;
    // A read can also write: when the key is missing, the default text "7" is stored with its type
    // word and returned as the int 7. From then on the stored row wins, so the default "9" of the
    // next call for the same operator has no effect.
    ASSERT_NO_THROW(dm.Def.funcGetSysReg(QStringLiteral("印刷部数"), regtype::Integer, QStringLiteral("7"), 10001, value));
    EXPECT_EQ(std::get<int>(value), 7);
    const auto created = sysReg(10001, QStringLiteral("印刷部数"));
    ASSERT_TRUE(created);
    EXPECT_EQ((*created)[u"STYPE"].toString(), QStringLiteral("整数"));
    EXPECT_EQ((*created)[u"STEXT"].toString(), QStringLiteral("7"));

    ASSERT_NO_THROW(dm.Def.funcGetSysReg(QStringLiteral("印刷部数"), regtype::Integer, QStringLiteral("9"), 10001, value));
    EXPECT_EQ(std::get<int>(value), 7);
    // Keys are per operator: another operator gets its own row.
    ASSERT_NO_THROW(dm.Def.funcGetSysReg(QStringLiteral("印刷部数"), regtype::Integer, QStringLiteral("9"), 10002, value));
    EXPECT_EQ(std::get<int>(value), 9);
    EXPECT_FALSE(dm.Def.IBTransactionDEF.isActive());
}

// Stored text, type word, value read. The company registry alone knows "実数".
struct RegistryCase {
    const char *name;
    QString stored;
    QString typeWord;
    TRegValue expected;
    TRegValue expectedInSystemRegistry;
};

const std::vector<RegistryCase> &registryCases()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. Currency counts ten-thousandths: "1234.5678" is 12345678 and "-0.5" is -5000.
    // Text that does not parse gives 0 or a null date, an empty text reads as one space, and an
    // unknown type word gives an error text as the value instead of an exception.
    static const std::vector<RegistryCase> cases = {
        {"EmptyText", QString(), regtype::Text, QStringLiteral(" "), QStringLiteral(" ")},
        {"EmptyInteger", QString(), regtype::Integer, 0, 0},
        {"Text", QStringLiteral("試　算　表"), regtype::Text, QStringLiteral("試　算　表"), QStringLiteral("試　算　表")},
        {"True", QStringLiteral("TRUE"), regtype::Logical, true, true},
        {"LowerCaseTrueIsFalse", QStringLiteral("true"), regtype::Logical, false, false},
        {"Date", QStringLiteral("2024/04/01"), regtype::Date, QDate(2024, 4, 1), QDate(2024, 4, 1)},
        {"UnparsableDate", QStringLiteral("令和6年"), regtype::Date, QDate(), QDate()},
        {"Integer", QStringLiteral("-12"), regtype::Integer, -12, -12},
        {"UnparsableInteger", QStringLiteral("12a"), regtype::Integer, 0, 0},
        {"Amount", QStringLiteral("1234.5678"), regtype::Amount, Currency{12345678}, Currency{12345678}},
        {"NegativeAmount", QStringLiteral("-0.5"), regtype::Amount, Currency{-5000}, Currency{-5000}},
        {"UnparsableAmount", QStringLiteral("1,000"), regtype::Amount, Currency{0}, Currency{0}},
        {"Real", QStringLiteral("1.25"), regtype::Real, 1.25, QStringLiteral("Data Type Error")},
        {"UnknownTypeWord", QStringLiteral("1"), QStringLiteral("数値"), QStringLiteral("Data Type Error"),
         QStringLiteral("Data Type Error")},
    };
    return cases;
}

TEST_F(OperatorSettings, StoredTextsReadAsTheCallersTypeWord)
{
    for (const RegistryCase &c : registryCases()) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the registry key, so all cases can live in one database without
        // meeting each other's rows.
        const QString key = QLatin1String(c.name);
        // The stored type word is not consulted: it says text here on purpose.
        exec(QStringLiteral("INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (10001, :KEY, '文字', :TEXT)"),
             {{QStringLiteral("KEY"), key}, {QStringLiteral("TEXT"), c.stored}});
        TRegValue value;
        // The default "99" must never come back here, since the key exists. An empty or unparsable
        // integer reads as 0, not as the caller's default.
        ASSERT_NO_THROW(dm.Def.GetOperatorSysReg(key, c.typeWord, QStringLiteral("99"), value));
        EXPECT_EQ(value, c.expectedInSystemRegistry);
    }
}

TEST_F(OperatorSettings, WritingStoresTheTextFormOfEachTypeAndUpdatesAnExistingKey)
{
    struct Put {
        const char *key;
        QString typeWord;
        TRegValue value;
        QString text;
    };
    // The expected text is the storage format: logical values in capitals, dates as yyyy/MM/dd, a
    // null date as empty text. Amounts drop trailing zeros: Currency -12345000 is -1234.5000 and
    // is stored as "-1234.5".
    const Put puts[] = {
        {"L", regtype::Logical, true, QStringLiteral("TRUE")},
        {"F", regtype::Logical, false, QStringLiteral("FALSE")},
        {"D", regtype::Date, QDate(2025, 3, 31), QStringLiteral("2025/03/31")},
        {"Z", regtype::Date, QDate(), QString()},
        {"I", regtype::Integer, 42, QStringLiteral("42")},
        {"A", regtype::Amount, Currency{-12345000}, QStringLiteral("-1234.5")},
        {"T", regtype::Text, QStringLiteral("①～"), QStringLiteral("①～")},
    };
    for (const Put &p : puts) {
        SCOPED_TRACE(p.key);
        ASSERT_NO_THROW(dm.Def.PutOperatorSysReg(QLatin1String(p.key), p.typeWord, p.value));
        const auto stored = sysReg(10001, QLatin1String(p.key));
        ASSERT_TRUE(stored);
        EXPECT_EQ((*stored)[u"STYPE"].toString(), p.typeWord);
        EXPECT_EQ((*stored)[u"STEXT"].toString(), p.text);
        TRegValue back;
        // Reads the value back with the same type word, so each type is checked for the full round
        // trip and not just for its text form.
        ASSERT_NO_THROW(dm.Def.GetOperatorSysReg(QLatin1String(p.key), p.typeWord, QString(), back));
        if (p.text.isEmpty())
            EXPECT_EQ(back, TRegValue(QDate()));
        else
            EXPECT_EQ(back, p.value);
    }
    // PutOperatorSysReg wrote "I" for the current operator. Naming 10001 explicitly must reach the
    // same row, and the count of 1 shows that it was updated rather than added a second time.
    ASSERT_NO_THROW(dm.Def.funcPutSysReg(QStringLiteral("I"), regtype::Integer, 43, 10001));
    EXPECT_EQ((*sysReg(10001, QStringLiteral("I")))[u"STEXT"].toString(), QStringLiteral("43"));
    EXPECT_EQ(row(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE='I'"))->at(0).toInt(), 1);
}

TEST_F(OperatorSettings, RegistryFailuresAreReportedWithTheirMessages)
{
    dm.Def.IBDatabaseDEF.detach();
    TRegValue value;
    EXPECT_FALSE(dm.errors().attempt([&] { dm.Def.funcGetSysReg(QStringLiteral("K"), regtype::Integer, QStringLiteral("5"), 10001, value); }));
    // A failed read still fills the output: the default text "5" is converted by its type word, so
    // the caller has a usable int even though the error was reported.
    EXPECT_EQ(value, TRegValue(5)) << "the default stands in";
    EXPECT_FALSE(dm.errors().attempt([&] { dm.Def.funcPutSysReg(QStringLiteral("K"), regtype::Integer, 6, 10001); }));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("システム共通変数の取得に失敗しました。")));
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("システム共通変数の保存に失敗しました。")));
}

// ---------------------------------------------------------------------------------
// Logon records, system settings records, era table

TEST_F(OperatorSettings, LoggedOnOperatorsAreListedOncePerComputer)
{
    exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (10000, 1, '山田太郎')"));
    exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (10000, 2, '鈴木花子')"));
    // Operator code 1 exists in both groups, so names have to be matched by group and code
    // together. Matching by code alone could show this name for operator 1 of group 10000.
    exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (20000, 1, '他社')"));
    // Logon records: 10001 twice on pc-a, 10002 on pc-a and pc-b, another group's operator.
    const struct {
        // opCode identifies the logon record and operatorCode the person. Records 10001 and 10011
        // are two logons of operator 1 on the same computer.
        int opCode, groupId, operatorCode;
        const char *pc;
    } logons[] = {
        {10001, 10000, 1, "pc-a"}, {10011, 10000, 1, "pc-a"}, {10002, 10000, 2, "pc-a"},
        {10012, 10000, 2, "pc-b"}, {20001, 20000, 1, "pc-c"},
    };
    for (const auto &l : logons)
        exec(QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME) VALUES (:A, :B, :C, :D)"),
             {{QStringLiteral("A"), qint64(l.opCode)}, {QStringLiteral("B"), qint64(l.groupId)},
              {QStringLiteral("C"), qint64(l.operatorCode)}, {QStringLiteral("D"), QString::fromLatin1(l.pc)}});

    TLoginUserListOnDef list(dm.Def);
    // Five records become three entries. Group 20000 drops out, leaving four, and the two logons
    // of operator 1 on pc-a merge into one. The rest are operator 2 on pc-a and on pc-b.
    list.Execute(10000, 10001, true);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.OperatorCode(0), 1);
    EXPECT_EQ(list.OperatorName(0), QStringLiteral("山田太郎"));
    EXPECT_EQ(list.Entry(1).ComputerName, QStringLiteral("pc-a"));
    EXPECT_EQ(list.Entry(2).ComputerName, QStringLiteral("pc-b"));
    // The lines carry code and name but no computer, so operator 2 appears twice with the same
    // text.
    EXPECT_EQ(list.Lines(), QStringList({QStringLiteral("1:山田太郎"), QStringLiteral("2:鈴木花子"),
                                         QStringLiteral("2:鈴木花子")}));

    // Leaving out this process's logon record keeps the same operator's other logon.
    list.Execute(10000, 10001, false);
    EXPECT_EQ(list.Count(), 3);
    // Record 10002 was the only logon of operator 2 on pc-a, so leaving it out removes that entry.
    // With 10001 left out above, record 10011 still stood for operator 1 on pc-a and the count
    // stayed at 3.
    list.Execute(10000, 10002, false);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(dm.Def.IBTransactionDEF.isActive());

    dm.Def.IBDatabaseDEF.detach();
    EXPECT_FALSE(dm.errors().attempt([&] { list.Execute(10000, 10001, true); }));
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_TRUE(messages.shown.back().text.startsWith(QStringLiteral("ログインユーザーリストの取得に失敗しました。")));
}

TEST_F(OperatorSettings, DeletingTheLogonRecordUsesTheRunModesCode)
{
    for (const int opCode : {10001, 10002, 10003})
        exec(QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE) VALUES (:A, 10000, 1)"),
             {{QStringLiteral("A"), qint64(opCode)}});
    // Lists which of the three records are left, in fixed order, so that one comparison shows both
    // that the right record went and that the others stayed.
    auto remaining = [this] {
        QStringList codes;
        for (const int opCode : {10001, 10002, 10003}) {
            if (row(QStringLiteral("SELECT OPCODE FROM LOGONUSERLIST WHERE OPCODE=:A"), {{QStringLiteral("A"), qint64(opCode)}}))
                codes.append(QString::number(opCode));
        }
        return codes.join(u',');
    };
    // Group 1: the run modes' fixed operators are 10001 and 10002.
    ctx.settings().GroupId = 1;
    // With RunMode untouched the record of the logged-on operator is deleted. RunMode 3 then
    // deletes 10002 and RunMode 1 deletes 10001, although OperatorCode is still 10003.
    ctx.settings().OperatorCode = 10003;
    dm.Def.DeleteLogonInfo();
    EXPECT_EQ(remaining(), QStringLiteral("10001,10002"));
    ctx.settings().RunMode = 3;
    dm.Def.DeleteLogonInfo();
    EXPECT_EQ(remaining(), QStringLiteral("10001"));
    ctx.settings().RunMode = 1;
    dm.Def.DeleteLogonInfo();
    EXPECT_TRUE(remaining().isEmpty());
}

TEST_F(OperatorSettings, SystemSettingsRecordsAreInsertedUpdatedAndReadBack)
{
    TSysIniRec rec;
    rec.REC = 30;
    // Filled with leftovers on purpose: reading a record that does not exist must clear everything
    // except REC, which is the key the caller passes in.
    rec.Reserve1 = 99;
    rec.SSTR = QStringLiteral("old");
    ASSERT_NO_THROW(dm.Def.GetSysIni(rec));
    EXPECT_EQ(rec.REC, 30);
    EXPECT_EQ(rec.Reserve1, 0) << "a missing record reads as cleared values";
    EXPECT_TRUE(rec.SSTR.isEmpty());

    // The first SetSysIni finds no record 30 and inserts it, the second updates it. Reserve1 and
    // Reserve4 are unchanged in between and must survive the update.
    rec = {30, 1, 2, 3, 4, 5, QStringLiteral("A=1")};
    ASSERT_NO_THROW(dm.Def.SetSysIni(rec));
    rec.Reserve5 = 50;
    rec.SSTR = QStringLiteral("A=2");
    ASSERT_NO_THROW(dm.Def.SetSysIni(rec));

    TSysIniRec back;
    back.REC = 30;
    ASSERT_NO_THROW(dm.Def.GetSysIni(back));
    EXPECT_EQ(back.Reserve1, 1);
    EXPECT_EQ(back.Reserve4, 4);
    EXPECT_EQ(back.Reserve5, 50);
    EXPECT_EQ(back.SSTR, QStringLiteral("A=2"));

    dm.Def.IBDatabaseDEF.detach();
    EXPECT_FALSE(dm.errors().attempt([&] { dm.Def.GetSysIni(back); }));
    // back held 1 from the successful read. A failed read clears the record too, so a caller who
    // ignores the error does not go on with old values.
    EXPECT_EQ(back.Reserve1, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("システム情報の取得に失敗しました。")));
}

TEST_F(OperatorSettings, EraTableComesFromTheDatabaseOrFallsBackToTheBuiltInEras)
{
    // The table is ordered with the newest era first, so front() is the current one in the
    // database's list.
    dm.Def.LoadGengoTable();
    ASSERT_FALSE(GengoTable().isEmpty());
    EXPECT_EQ(GengoTable().front().GName, QStringLiteral("令和"));
    EXPECT_EQ(GengoTable().front().StartDate, QDate(2019, 5, 1));
    EXPECT_EQ(GengoTable().front().StartYear, 2019);

    // With no rows the four built-in eras are used. They begin with 平成, which tells them apart
    // from the database's list beginning with 令和.
    exec(QStringLiteral("DELETE FROM GENGO"));
    dm.Def.LoadGengoTable();
    ASSERT_EQ(GengoTable().size(), 4);
    EXPECT_EQ(GengoTable().front().GName, QStringLiteral("平成"));

    // A failed read is not shown and still leaves a usable table.
    dm.Def.IBDatabaseDEF.detach();
    dm.Def.LoadGengoTable();
    EXPECT_EQ(GengoTable().size(), 4);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
