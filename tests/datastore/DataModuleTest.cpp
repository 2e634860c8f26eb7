// The data module on real databases opened by the embedded engine (LOCAL mode): the
// usage mark in the data information file, validation and verification of damaged and
// missing data sets, the error report with its two log files, and the file operations.

#include "DatastoreTestSupport.h"
#include "datastore/DataInfomation.h"
#include "datastore/DbErrorText.h"

#include <QRegularExpression>

using namespace dstest;
using rdr::fb::FbError;

namespace {

// Drives one data module against real databases in a temporary installation and checks the traces
// an action leaves: the information file in the data folder, the catalogue rows, the two log files
// and the captured messages. In the information file, opening with a mark writes status 2 with the
// operator, releasing writes 1, and a failed verification writes 10. Failures travel as exceptions
// until errors().attempt turns them into a report and a false result. Tests change ctx.settings()
// or DataBrokenCheck right before the call concerned, because the module reads them at that
// moment.
const QString kDamageMessage = QStringLiteral(
    "データ検証の結果、このデータは破損している恐れがあります。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
    "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");

// Overwrites every page from the fifth on with a byte pattern: the header and the
// first system pages stay readable, the rest is damaged.
void damageDatabase(const QString &path)
{
    // The assertions in this helper return from the helper alone; the calling test would carry on
    // with an undamaged file, though already marked as failed.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Has to agree with the page size of the test databases, or the first offset, 4 * 8192 =
    // 32768, would not fall on the start of the fifth page.
    const qint64 pageSize = 8192;
    const QByteArray garbage(pageSize, char(0x5A));
    for (qint64 offset = 4 * pageSize; offset < f.size(); offset += pageSize) {
        ASSERT_TRUE(f.seek(offset));
        ASSERT_EQ(f.write(garbage), pageSize);
    }
}

// Unlike a fixture that connects in SetUp, this one opens nothing, so each test decides which
// database is opened, when, and with which settings.
class DataModuleLocal : public LocalInstallation {
protected:
    // Builds a new ProfileFile on every call; the tests ask again after an operation instead of
    // keeping an older one across it.
    platform::ProfileFile info(const QString &folder) const { return platform::ProfileFile(infoFile(folder)); }
    // Reads through an attachment of its own, independent of the module's connection. A result of
    // -1 means that no row was found, which keeps a missing row apart from status 0.
    int dataStatus(const QString &sql, const std::vector<std::pair<QString, fb::ParamValue>> &params)
    {
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        const auto row = queryRow(db, sql, params);
        return row ? row->at(0).toInt() : -1;
    }
    TDM dm{ctx.settings(), ctx.dbErrors()};
};

TEST_F(DataModuleLocal, OpeningMarksTheDataSetInUseAndReleasingFreesItAndUpdatesTheCatalogue)
{
    const QString folder = makeDataSet(QStringLiteral("0001"));
    addCatalogueRow(1, folder);

    // The last argument asks for the usage mark; with false the database is opened and the mark
    // stays as it was.
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, true));
    ASSERT_TRUE(dm.Dat.IBDatabaseDAT.isConnected());
    {
        const platform::ProfileFile ini = info(folder);
        // The fallback of -1 is no valid status here, so a missing key fails the check instead of
        // passing by accident.
        EXPECT_EQ(ini.readInteger(u"DATASTS", u"STATUS", -1), 2);
        EXPECT_EQ(ini.readInteger(u"DATASTS", u"OPCODE", -1), 10001);
        EXPECT_EQ(ini.readString(u"DATASTS", u"OPERATOR"), QStringLiteral("山田太郎"));
        EXPECT_EQ(ini.readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("株式会社テスト商事"));
        EXPECT_EQ(ini.readString(u"DATAINFO", u"DATALISTNAME"), QStringLiteral("テスト商事①"));
        EXPECT_EQ(ini.readString(u"DATAINFO", u"KISHU"), QStringLiteral("2024/04/01"));
        EXPECT_EQ(ini.readString(u"DATAINFO", u"VERSION1"), QStringLiteral("5.0.5"));
        EXPECT_EQ(ini.readString(u"DATAINFO", u"VERSION2"), QStringLiteral("13版"));
    }
    // The file is CP932, as the accounting product reads it.
    EXPECT_TRUE(readBytes(infoFile(folder)).contains(cp932::encode(u"山田太郎")));

    // The first flag frees the usage mark, the second carries the description over to the
    // catalogue row.
    EXPECT_TRUE(dm.AccDatRelease(folder, true, true));
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
    const platform::ProfileFile ini = info(folder);
    EXPECT_EQ(ini.readInteger(u"DATASTS", u"STATUS", -1), 1);
    // The operator keys are removed, not blanked, while the DATAINFO section stays for later
    // readers.
    EXPECT_FALSE(ini.hasKey(u"DATASTS", u"OPCODE"));
    EXPECT_FALSE(ini.hasKey(u"DATASTS", u"OPERATOR"));
    EXPECT_EQ(ini.readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("株式会社テスト商事"));

    fb::Attachment sys = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
    const auto row = queryRow(sys, QStringLiteral("SELECT SHOUGOU, NENDO, VER_MAJOR, VER_TEXT FROM DATALIST WHERE REC=1"));
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[u"SHOUGOU"].toString(), QStringLiteral("株式会社テスト商事"));
    EXPECT_EQ((*row)[u"NENDO"].toInt(), 12);
    // The major number is the first part of the version 5.0.5 seen in VERSION1 above.
    EXPECT_EQ((*row)[u"VER_MAJOR"].toInt(), 5);
    EXPECT_EQ((*row)[u"VER_TEXT"].toString(), QStringLiteral("13版"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DataModuleLocal, LookingIntoADataSetLeavesItsUsageMarkAlone)
{
    const QString folder = makeDataSet(QStringLiteral("0002"));
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, true));
    // Opens again over the connection that set the mark. Neither this call nor the release without
    // flags may turn status 2 back into 1.
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, false));
    EXPECT_TRUE(dm.AccDatRelease(folder, false, false));
    EXPECT_EQ(info(folder).readInteger(u"DATASTS", u"STATUS", -1), 2);
    EXPECT_EQ(info(folder).readInteger(u"DATASTS", u"OPCODE", -1), 10001);
}

TEST_F(DataModuleLocal, OperationsKeepACallersTransactionOpenAndEndOnlyTheirOwn)
{
    const QString folder = makeDataSet(QStringLiteral("0003"));
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, false));
    TDataInfomation infoObject(dm);
    TDataInfomationRec rec;

    // With no transaction running, the read starts one and must end it again; a result of 1 means
    // the record was filled.
    ASSERT_EQ(infoObject.GetDataInfoRec(rec), 1);
    EXPECT_FALSE(dm.Dat.IBTransactionDAT.isActive());

    // Now the caller owns the transaction. If the read ended it, the caller's later work would
    // fall outside the unit it began.
    dm.Dat.IBTransactionDAT.start();
    ASSERT_EQ(infoObject.GetDataInfoRec(rec), 1);
    EXPECT_TRUE(dm.Dat.IBTransactionDAT.isActive());
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社テスト商事"));
    dm.Dat.IBTransactionDAT.commit();
}

// Damage in a slot folder marks its DATALIST row, in a child folder its CHILD_DATALIST row.
struct DamageCase {
    const char *relative;
    int rec;
    // 0 stands for the slot folder itself; a positive number is the child's row within the slot.
    int rowNo;
};
void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.relative; }

// The parameter comes in through WithParamInterface because the fixture already derives from a
// test class; TestWithParam would add a second test base.
class DamagedDataSet : public DataModuleLocal, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDataSet, FailsValidationAndVerificationMarksTheCatalogueAndTheInformationFile)
{
    const DamageCase c = GetParam();
    // The slot and its catalogue row are made in the child case too, so that the end of the test
    // can show that the parent's row stayed at 0.
    const QString parent = makeDataSet(QStringLiteral("0007"));
    addCatalogueRow(7, parent);
    QString folder = parent;
    if (c.rowNo > 0) {
        folder = makeDataSet(QString::fromLatin1(c.relative));
        addChildRow(c.rec, c.rowNo, folder);
    }
    // An information file from an earlier, sound use of the data set.
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, true));
    // The database is released before it is overwritten, so the damage does not happen under an
    // open connection. The release also removes OPCODE, which means that the code found later was
    // written by the verification.
    dm.AccDatRelease(folder, true, false);
    damageDatabase(folder + QStringLiteral("/tmacc.fdb"));

    EXPECT_FALSE(dm.Dat.ValidateAccDat(TCompanyDatabase::ProtocolLocal, {}, folder + QStringLiteral("/tmacc.fdb")));

    dm.Def.DataBrokenCheck = 1;
    ASSERT_TRUE(dm.Def.fnAccDefConnected());
    // Starts at 0 so that the 1 expected below can only come from this verification.
    ctx.settings().DataDamagedFlag = 0;
    // 0 reports damage. The last argument would force the check; here it runs because
    // DataBrokenCheck is 1.
    EXPECT_EQ(dm.CheckDataBroken({}, folder, false), 0);

    EXPECT_EQ(ctx.settings().DataDamagedFlag, 1);
    // The caller that asked tells the user, in these words.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(TDataInfoFile::DataDamagedMessage(), kDamageMessage);
    const platform::ProfileFile ini = info(folder);
    EXPECT_EQ(ini.readInteger(u"DATASTS", u"STATUS", -1), 10);
    EXPECT_EQ(ini.readInteger(u"DATASTS", u"OPCODE", -1), 10001);
    // The company name is still there from the earlier use: verification changes the status
    // without wiping the description.
    EXPECT_EQ(ini.readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("株式会社テスト商事"));
    dm.Def.IBDatabaseDEF.detach(); // the check below reads the system database itself

    if (c.rowNo == 0) {
        EXPECT_EQ(dataStatus(QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE REC=:REC"),
                             {{QStringLiteral("REC"), qint64(c.rec)}}), 1);
    } else {
        EXPECT_EQ(dataStatus(QStringLiteral("SELECT DATA_STATUS FROM CHILD_DATALIST WHERE REC=:REC AND ROWNO=:ROWNO"),
                             {{QStringLiteral("REC"), qint64(c.rec)}, {QStringLiteral("ROWNO"), qint64(c.rowNo)}}),
                  1);
        // Damage in a child does not spread to the slot that holds it, so the parent's row keeps
        // status 0.
        EXPECT_EQ(dataStatus(QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE REC=7"), {}), 0);
    }
}

// The numbers follow from the path: 0007/0002 is record 7, row 2. The lambda's names become part
// of the test names, so they must differ and hold no slash.
INSTANTIATE_TEST_SUITE_P(SlotAndChild, DamagedDataSet,
                         ::testing::Values(DamageCase{"0007", 7, 0}, DamageCase{"0007/0002", 7, 2}),
                         [](const auto &info) { return info.param.rowNo == 0 ? "Slot" : "Child"; });

TEST_F(DataModuleLocal, OpeningADamagedDataSetReportsTheFailureAndVerifiesItQuietly)
{
    const QString folder = makeDataSet(QStringLiteral("0008"));
    damageDatabase(folder + QStringLiteral("/tmacc.fdb"));
    dm.Def.DataBrokenCheck = 1;

    // The failed open throws inside attempt, which reports it and returns false. Verification has
    // already run by then, as the flag and status 10 show.
    EXPECT_FALSE(dm.errors().attempt([&] { dm.fnAccDatConnected({}, folder, true); }));
    ASSERT_EQ(messages.shown.size(), 1u); // the connection failure; the check itself is quiet
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r")));
    EXPECT_EQ(ctx.settings().DataDamagedFlag, 1);
    // No information file was written by an earlier use here, so the verification creates it when
    // needed.
    EXPECT_EQ(info(folder).readInteger(u"DATASTS", u"STATUS", -1), 10);
    EXPECT_EQ(messages.exitRequests, 0);
}

TEST_F(DataModuleLocal, SoundDataSetPassesVerificationQuietly)
{
    const QString folder = makeDataSet(QStringLiteral("0004"));
    // Set to 1 beforehand, so the 0 below proves that the check ran and cleared it.
    ctx.settings().DataDamagedFlag = 1;
    // 127.0.0.1 means this computer: validated by the embedded engine, not over TCP.
    EXPECT_EQ(dm.CheckDataBroken(QStringLiteral("127.0.0.1"), folder, true), 1);
    EXPECT_EQ(ctx.settings().DataDamagedFlag, 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(QFile::exists(infoFile(folder)));
}

TEST_F(DataModuleLocal, CheckRunsOnlyWhenTheGroupSettingAsksOrWhenForced)
{
    const QString folder = makeDataSet(QStringLiteral("0001"));
    damageDatabase(folder + QStringLiteral("/tmacc.fdb"));
    dm.Def.DataBrokenCheck = 0;
    // The data set is damaged and the answer is still 1, because the check was skipped. A caller
    // cannot read 1 as proof that the data is sound.
    EXPECT_EQ(dm.CheckDataBroken({}, folder, false), 1);
    EXPECT_FALSE(QFile::exists(infoFile(folder)));
    EXPECT_EQ(dm.CheckDataBroken({}, folder, true), 0);
    EXPECT_EQ(info(folder).readInteger(u"DATASTS", u"STATUS", -1), 10);
    // The status is put back to 1 so that the 10 at the end must come from the second
    // verification, not from the forced one.
    platform::ProfileFile reset = info(folder);
    reset.writeInteger(u"DATASTS", u"STATUS", 1);
    // Written out at once, since the module works on the file and not on this object.
    ASSERT_TRUE(reset.flush());
    dm.Def.DataBrokenCheck = 1;
    EXPECT_EQ(dm.CheckDataBroken({}, folder, false), 0);
    EXPECT_EQ(info(folder).readInteger(u"DATASTS", u"STATUS", -1), 10);
    EXPECT_TRUE(messages.shown.empty()); // quiet
}

TEST_F(DataModuleLocal, MissingDatabaseIsAnIoErrorPassesValidationAndSkipsVerification)
{
    const QString folder = dataFolder(QStringLiteral("0009"));
    QDir().mkpath(folder);
    dm.Def.DataBrokenCheck = 1;
    ctx.settings().DataDamagedFlag = 1; // a verification that ran would clear it

    EXPECT_FALSE(dm.errors().attempt([&] { dm.fnAccDatConnected({}, folder, true); }));
    EXPECT_EQ(ctx.settings().DataDamagedFlag, 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r")));
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("[詳細情報]\rIBXエラーコード:335544344\r")));
    const QStringList log = readCp932Lines(logFile("log"));
    // One report takes two lines in the log: the first describes the situation, the second names
    // the operation and the error.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.fnAccDatConnected [335544344] (")));
    EXPECT_FALSE(QFile::exists(infoFile(folder)));

    // An absent file counts as valid. Validation answers whether a database is damaged, not
    // whether it exists.
    EXPECT_TRUE(dm.Dat.ValidateAccDat(TCompanyDatabase::ProtocolLocal, {}, folder + QStringLiteral("/tmacc.fdb")));
}

TEST_F(DataModuleLocal, ErrorLogHasTheStatedLinesAndNeverThePassword)
{
    ctx.settings().ServerHost = QStringLiteral("");
    ctx.settings().DataVersion = QStringLiteral("13版");
    const QString missing = dataFolder(QStringLiteral("0010"));
    // The same failure is reported twice on purpose: the log grows to four lines, and the text
    // file can be compared with the last two.
    EXPECT_FALSE(dm.errors().attempt([&] { dm.fnAccDatConnected({}, missing, false); }));
    EXPECT_FALSE(dm.errors().attempt([&] { dm.fnAccDatConnected({}, missing, false); }));

    const QStringList log = readCp932Lines(logFile("log"));
    ASSERT_EQ(log.size(), 4);
    // The group after DBName captures everything up to DataVer, so the whole database path is
    // compared separately and needs no escaping in the pattern.
    const QRegularExpression line1(QStringLiteral(
        R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d,pc-test,10001,Serial=,AppVer=[^,]*,DBName=:(.*),DataVer=13版$)"));
    const QRegularExpressionMatch m = line1.match(log[2]);
    ASSERT_TRUE(m.hasMatch()) << log[2].toStdString();
    EXPECT_EQ(m.captured(1), missing + QStringLiteral("/tmacc.fdb"));
    // The explanation stands in full-width brackets, followed by a comma and the engine's own
    // text, which must not be empty.
    const QRegularExpression line2(QStringLiteral(R"(^Error=TDM\.fnAccDatConnected \[335544344\] \(-?\d+\) （[^）]+）,.+$)"));
    EXPECT_TRUE(line2.match(log[3]).hasMatch()) << log[3].toStdString();

    // The text file holds only the latest report.
    EXPECT_EQ(readCp932Lines(logFile("txt")), log.mid(2));

    const QByteArray password = kPassword.toUtf8();
    // Both files are searched as raw bytes, so the password would be found wherever it stood in a
    // line.
    EXPECT_FALSE(readBytes(logFile("log")).contains(password));
    EXPECT_FALSE(readBytes(logFile("txt")).contains(password));
    for (const platform::Message &shown : messages.shown)
        EXPECT_FALSE(shown.text.contains(kPassword));
}

// The two errors that end the application.
struct FatalCase {
    // The engine's error code, which alone tells the two fatal errors from the ordinary ones in
    // these tests.
    std::intptr_t code;
    const char *messageStart;
};
void PrintTo(const FatalCase &c, std::ostream *os) { *os << c.code; }

class FatalDbError : public DataModuleLocal, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalDbError, EndsTheApplicationAndSilencesEveryLaterReport)
{
    const FatalCase c = GetParam();
    // The error is built by hand and handed straight to report, so neither a lost network nor an
    // engine fault has to be provoked.
    dm.errors().report(FbError(c.code, -902, QStringLiteral("08006"), QStringLiteral("connection lost")),
                     QStringLiteral("TDM.Test"), QStringLiteral("最初の処理に失敗しました。"));
    EXPECT_TRUE(dm.errors().fatalReported());
    EXPECT_EQ(messages.exitRequests, 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString &text = messages.shown[0].text;
    // The fixed text for the fatal error opens the message in place of the one the caller passed
    // in.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.messageStart))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("アプリケーションが終了しましたら再起動して下さい。\r"
                                             "\r※注意 共有サーバーのデータ利用時は自動保管されません。\r")));
    EXPECT_EQ(readCp932Lines(logFile("log")).size(), 2);

    // A second error, fatal or not, is neither logged nor shown nor ends anything again.
    dm.errors().report(FbError(335544344, -902, QStringLiteral("08001"), QStringLiteral("I/O error")),
                     QStringLiteral("TDM.Test"), QStringLiteral("次の処理に失敗しました。"));
    dm.errors().report(FbError(c.code, -902, QStringLiteral("08006"), QStringLiteral("again")),
                     QStringLiteral("TDM.Test"), QStringLiteral("次の処理に失敗しました。"));
    // All three counts stay where the first report left them; after a fatal error the reporter
    // remains silent for the rest of its life in this test.
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(readCp932Lines(logFile("log")).size(), 2);
    EXPECT_EQ(messages.exitRequests, 1);
}

// The names are chosen by code because the parameter's own text, a Japanese message, cannot serve
// as a test name.
INSTANTIATE_TEST_SUITE_P(
    NetworkAndBugCheck, FatalDbError,
    ::testing::Values(FatalCase{335544721, "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。\r\r"},
                      FatalCase{335544333, "（isc 内部のソフトウェア一貫性チェック）\r\r"}),
    [](const auto &info) { return info.param.code == 335544721 ? "NetworkError" : "BugCheck"; });

TEST_F(DataModuleLocal, OrdinaryErrorShowsTheDetailAndAnEmptyMessageOnlyLogs)
{
    // An empty message is how a caller asks for a log entry without disturbing the user.
    dm.errors().report(FbError(335544345, -901, QStringLiteral("40001"), QStringLiteral("lock conflict")),
                     QStringLiteral("TDM.Test"), QString());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(readCp932Lines(logFile("log")).size(), 2);

    dm.errors().report(FbError(335544345, -901, QStringLiteral("40001"), QStringLiteral("lock conflict")),
                     QStringLiteral("TDM.Test"), QStringLiteral("更新に失敗しました。"));
    ASSERT_EQ(messages.shown.size(), 1u);
    // The user reads the code and the Japanese explanation; the engine's own English
    // text is in the log only.
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("更新に失敗しました。\r\r[詳細情報]\rIBXエラーコード:335544345\r")
                  + DbErrorText(335544345, -901));
    EXPECT_TRUE(readCp932Lines(logFile("log")).join(u' ').contains(QStringLiteral("lock conflict")));

    // A code without an explanation of its own gets a general one, never English.
    dm.errors().report(FbError(336397205, -901, QStringLiteral("42000"), QStringLiteral("Dynamic SQL Error")),
                     QStringLiteral("TDM.Test"), QStringLiteral("更新に失敗しました。"));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_FALSE(messages.shown[1].text.contains(QStringLiteral("Dynamic SQL Error")));
    EXPECT_TRUE(messages.shown[1].text.endsWith(QStringLiteral("（データベースの処理でエラーが発生しました）")));
    // A lock conflict is an everyday error, so after three reports the application still runs and
    // later errors are still reported.
    EXPECT_EQ(messages.exitRequests, 0);
    EXPECT_FALSE(dm.errors().fatalReported());
}

TEST_F(DataModuleLocal, UnusableModeWordsAndPathsAreRefusedWithoutTouchingTheServer)
{
    ctx.settings().ConnectionMode = SERVER;
    ctx.settings().ServerHost = QStringLiteral("127.0.0.1/1"); // nothing listens there
    // Each entry breaks one rule: an unknown word, an empty word, a word with a trailing blank, a
    // blank path, and a copy without a target. The word is matched exactly apart from its case, as
    // fExist further down is accepted.
    for (const auto &[mode, p1, p2] : {std::tuple{"FMOVE", "/srv/a", "/srv/b"}, std::tuple{"", "/srv/a", ""},
                                       std::tuple{"fexist ", "/srv/a", ""}, std::tuple{"FExist", " ", ""},
                                       std::tuple{"fcopy", "/srv/a", ""}}) {
        EXPECT_FALSE(dm.Files.ServerFileOperation(QString::fromUtf8(mode), QString::fromUtf8(p1), QString::fromUtf8(p2)))
            << mode;
    }
    // Refusal comes before any connection. With the unreachable host set above, an attempt to
    // connect would have left a message and a log file.
    EXPECT_FALSE(dm.Def.IBDatabaseDEF.isConnected());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(QFile::exists(logFile("log")));

    // A known word does go to the server: the unreachable server is reported.
    EXPECT_FALSE(dm.Files.ServerFileOperation(QStringLiteral("fExist"), QStringLiteral("/srv/a")));
    EXPECT_EQ(messages.shown.size(), 1u);
    const QStringList log = readCp932Lines(logFile("log"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.ServerFileOperation ["))) << log[1].toStdString();
}

TEST_F(DataModuleLocal, FileManagementDatabaseConnectsOnlyWhenItsFileExists)
{
    // An absent file is an ordinary answer here, false without a report, as the empty message list
    // at the end confirms.
    EXPECT_FALSE(dm.Files.fnFileManConnected());
    fbtest::databaseCopy(fb::DatabaseKind::FileManagement, ctx.settings().SystemDataFolder + QStringLiteral("/tmfileman.fdb"));
    EXPECT_TRUE(dm.Files.fnFileManConnected());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DataModuleLocal, SystemDatabaseErrorIsReportedOrPropagated)
{
    // Changed after the module was built, yet it takes effect, because the path is worked out when
    // connecting.
    ctx.settings().SystemDataFolder = tmp.filePath(QStringLiteral("nowhere"));
    // Without attempt around it the failure reaches the caller as an exception and nothing is
    // shown, so the caller decides whether the user hears of it.
    EXPECT_THROW(dm.Def.fnAccDefConnected(), DbFailure);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(dm.errors().attempt([&] { dm.Def.fnAccDefConnected(); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("システムデータベースの接続処理に失敗しました。\r\r[詳細情報]")));
}

TEST_F(DataModuleLocal, DroppingRemovesTheCompanyDatabase)
{
    const QString folder = makeDataSet(QStringLiteral("0005"));
    // A blank folder is turned down with false before the real one is dropped.
    EXPECT_FALSE(dm.AccDatDropDatabase({}, QStringLiteral(" ")));
    // The module has no open connection to this database; dropping does not need one made
    // beforehand.
    EXPECT_TRUE(dm.AccDatDropDatabase({}, folder));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/tmacc.fdb")));
}

TEST_F(DataModuleLocal, LocalFileOperationsFollowTheConnectionMode)
{
    const QString dir = tmp.filePath(QStringLiteral("files"));
    EXPECT_TRUE(dm.Files.ModeCreateDir(dir));
    EXPECT_TRUE(dm.Files.ModeDirectoryExists(dir));
    QFile f(dir + QStringLiteral("/a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("one");
    // Closed so that the text is on disk before the copy reads it.
    f.close();
    QFile g(dir + QStringLiteral("/b.txt"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The target already exists and is longer than the source. Getting exactly "one" back shows
    // that the copy replaces the file and leaves no tail of the old text.
    g.write("older");
    g.close();
    EXPECT_TRUE(dm.Files.ModeCopyFile(dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/b.txt")));
    EXPECT_EQ(readBytes(dir + QStringLiteral("/b.txt")), QByteArray("one"));
    EXPECT_TRUE(dm.Files.ModeMoveFile(dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/c.txt")));
    EXPECT_FALSE(dm.Files.ModeFileExists(dir + QStringLiteral("/a.txt")));
    EXPECT_TRUE(dm.Files.ModeDeleteFile(dir + QStringLiteral("/b.txt")));
    EXPECT_TRUE(dm.Files.ModeDeleteFile(dir + QStringLiteral("/c.txt")));
    EXPECT_TRUE(dm.Files.ModeRemoveDir(dir));
    EXPECT_FALSE(dm.Files.ModeDirectoryExists(dir));

    // A mode that is neither local nor server: the call returns false and must not fall back to
    // creating the folder locally.
    ctx.settings().ConnectionMode = 3;
    EXPECT_FALSE(dm.Files.ModeCreateDir(dir));
    EXPECT_FALSE(QFileInfo::exists(dir));
}

TEST_F(DataModuleLocal, CatalogueNumbersComeFromTheFolderInLocalMode)
{
    // Both start at -1, a value the lookup is not expected to give, so the results must have been
    // written by the call.
    int rec = -1, rowNo = -1;
    // The two folder levels after DATA give record 12 and row 3; leading zeros and the closing
    // slash do not matter.
    dm.Def.GetDataListRecNo(QStringLiteral("/x/DATA/0012/0003/"), rec, rowNo);
    EXPECT_EQ(rec, 12);
    EXPECT_EQ(rowNo, 3);
    // A folder that is not a number gives 0 for both, overwriting the 12 and 3 of the call before.
    dm.Def.GetDataListRecNo(QStringLiteral("/x/data/abcd"), rec, rowNo);
    EXPECT_EQ(rec, 0);
    EXPECT_EQ(rowNo, 0);
    dm.Def.GetDataListRecNo(QStringLiteral("  "), rec, rowNo);
    EXPECT_EQ(rec, 0);
}

} // namespace


namespace {

TEST_F(DataModuleLocal, ReleaseMarksTheDataSetFreeEvenWhenItsDescriptionCannotBeRead)
{
    const QString folder = makeDataSet(QStringLiteral("0006"));
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, true));
    // Closed without freeing, so the information file still holds status 2 and the operator code
    // when the last release begins.
    dm.AccDatRelease(folder, false, false);
    {
        // The inner block ends this attachment before the module opens the same database again.
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        fb::Transaction tr(db);
        tr.start();
        // Without this table the description can no longer be queried, while the database itself
        // still opens.
        tr.executeImmediate(QStringLiteral("DROP TABLE ACCDEF1"));
        tr.commit();
    }
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, false));

    // The failed description is no reason to stop: the release still frees the mark, disconnects
    // and returns true. Otherwise the data set would stay marked as in use by an operator who has
    // left it.
    EXPECT_TRUE(dm.AccDatRelease(folder, true, false));
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
    const platform::ProfileFile ini = info(folder);
    EXPECT_EQ(ini.readInteger(u"DATASTS", u"STATUS", -1), 1);
    EXPECT_FALSE(ini.hasKey(u"DATASTS", u"OPCODE"));
    // The name is the one stored at the first opening, since a failed read must not overwrite it
    // with nothing.
    EXPECT_EQ(ini.readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("株式会社テスト商事"));
    const QStringList log = readCp932Lines(logFile("log"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.AccDatRelease [335544569]"))) << log[1].toStdString();
    // The failure is kept to the log, as the release itself succeeded from the user's side.
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
