// Texts and names the data module derives without a database: error explanations,
// the message with its detail, connection strings, data folder parts, version labels.

#include "DatastoreTestSupport.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "datastore/DbErrorText.h"

#include <QTemporaryDir>

using namespace dstest;

namespace {

// An explanation is looked up by error code, and for some codes the SQL code decides as well:
// 335544788 has a text with -901 but not with -902, and 336330817 the other way round. A pair
// without an explanation gives a single space, not an empty string.
TEST(DbErrorText, QuotedExplanationsAndCodesThatDependOnTheSqlCode)
{
    struct Case {
        std::intptr_t code;
        int sqlCode;
        const char *text;
    };
    const Case cases[] = {
        {335544321, -802, "（算術式の例外，数値のオーバーフロー，文字列の切り捨てのいずれかが発生しました）"},
        {335544324, -904, "（データベースハンドルが無効です。有効な接続がありません）"},
        {335544325, -902, "（データベースの接続または作成に関するパラメータが間違っています）"},
        {335544333, -902, "（isc 内部のソフトウェア一貫性チェック）"},
        {336330766, 0, "（データベースの上書きはできません。）"},
        {335544788, -901, "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）"},
        {335544788, -902, " "},
        {336330817, -902, "（ディレクトリ名・データーベスに全角文字は使用できません。）"},
        {336330817, -901, " "},
        {335544379, -902, " "}, // a gap in the table
        {335544702, -902, " "}, // just past its main range
        {0, 0, " "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DbErrorText(c.code, c.sqlCode), QString::fromUtf8(c.text)) << c.code << " " << c.sqlCode;
}

TEST(DbErrorText, EveryCodeOfTheTableHasAParenthesisedExplanation)
{
    // Both ends of a pair are inclusive. The holes between pairs are codes without a text, such as
    // 335544379, which the test above expects to give a single space.
    const std::pair<std::intptr_t, std::intptr_t> ranges[] = {
        {335544321, 335544378}, {335544380, 335544384}, {335544386, 335544386}, {335544388, 335544397},
        {335544403, 335544416}, {335544418, 335544421}, {335544424, 335544439}, {335544441, 335544447},
        {335544450, 335544467}, {335544469, 335544504}, {335544506, 335544701}};
    int count = 0;
    for (const auto &[first, last] : ranges) {
        for (std::intptr_t code = first; code <= last; ++code, ++count) {
            // One SQL code serves the whole table because these texts do not depend on it:
            // 335544321 is explained with -802 above and with -902 here.
            const QString text = DbErrorText(code, -902);
            // The size check rejects an empty pair of parentheses, which would pass the first two
            // conditions; each full-width parenthesis counts as one QChar.
            EXPECT_TRUE(text.startsWith(u'（') && text.endsWith(u'）') && text.size() > 2) << code;
        }
    }
    // The ranges add up to 365 codes (58 in the first, 196 in the last). The other three are
    // 336330766, 335544788 and 336330817, checked in the test above, so a change to the table must
    // adjust the ranges or this sum.
    EXPECT_EQ(count + 3, 368); // with the three codes outside the ranges
}

TEST(ShowErrorDetail, ComposesMessageAndDetailAndShowsNothingForTwoEmptyTexts)
{
    RecordingDesktop messages;
    AppContext ctx{messages};
    TDM dm{ctx.settings(), ctx.dbErrors()};
    // This call must leave no message, otherwise the indexes and the count of three below would
    // shift.
    dm.errors().showDetail({}, {});
    EXPECT_TRUE(messages.shown.empty());
    dm.errors().showDetail(QStringLiteral("失敗しました。"), {});
    dm.errors().showDetail(QStringLiteral("失敗しました。"), QStringLiteral("詳細"), platform::MessageKind::Warning);
    // A detail without a message keeps the separator and heading, so the shown text starts with
    // two carriage returns; a message without a detail gets neither.
    dm.errors().showDetail({}, QStringLiteral("詳細"));
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("失敗しました。"));
    EXPECT_EQ(messages.shown[0].kind, platform::MessageKind::Error);
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("失敗しました。\r\r[詳細情報]\r詳細"));
    EXPECT_EQ(messages.shown[1].kind, platform::MessageKind::Warning);
    EXPECT_EQ(messages.shown[2].text, QStringLiteral("\r\r[詳細情報]\r詳細"));
    EXPECT_EQ(messages.shown[0].buttons, platform::MessageButtons::Ok);
}

TEST(ConnectionString, LocalPathUnlessAServerModeNamesAHostOtherThan127001)
{
    struct Case {
        int mode;
        const char *host;
        const char *expected;
    };
    // The host is put before the path with a colon and is otherwise unchanged, so a port given as
    // db-server/3051 stays in front of that colon. LOCAL ignores the host even when one is named.
    const Case cases[] = {
        {LOCAL, "db-server", "/srv/TormeaZaimu/DATA/0001/tmacc.fdb"},
        {SERVER, "db-server", "db-server:/srv/TormeaZaimu/DATA/0001/tmacc.fdb"},
        {SBC, "db-server/3051", "db-server/3051:/srv/TormeaZaimu/DATA/0001/tmacc.fdb"},
        {SERVER, "127.0.0.1", "/srv/TormeaZaimu/DATA/0001/tmacc.fdb"},
        {SBC, "127.0.0.1", "/srv/TormeaZaimu/DATA/0001/tmacc.fdb"},
    };
    TSystemDef def;
    for (const Case &c : cases) {
        def.ConnectionMode = c.mode;
        EXPECT_EQ(datastore::ConnectionString(def, QString::fromLatin1(c.host), QStringLiteral("/srv/TormeaZaimu/DATA/0001"),
                                        QStringLiteral("tmacc.fdb")),
                  QString::fromLatin1(c.expected));
    }
    // Starting afresh drops the mode left by the last case. DataFile and DataDefFile are not set
    // afterwards, so the two file names checked below are those of an untouched TSystemDef.
    def = TSystemDef{};
    def.DbUser = QStringLiteral("TORMEA");
    def.DbPassword = kPassword;
    const fb::ConnectParams params = datastore::ConnectionParams(def);
    EXPECT_EQ(params.user, QStringLiteral("TORMEA"));
    EXPECT_EQ(params.password, kPassword);
    EXPECT_EQ(params.charset, QStringLiteral("SJIS_0208"));
    EXPECT_EQ(params.dialect, 3);
    EXPECT_EQ(datastore::DataFileName(def), QStringLiteral("tmacc.fdb"));
    EXPECT_EQ(datastore::DataDefFileName(def), QStringLiteral("tmaccdef.fdb"));
}

TEST(SplitLocalDataPath, SlotAndChildFollowTheDataComponent)
{
    struct Case {
        const char *folder;
        const char *rec;
        const char *rowNo;
    };
    // The component matches without regard to case, and Cb_Data counts too, but METADATA does not
    // although it ends in the same letters. Parts after the second one, like extra, are ignored.
    const Case cases[] = {
        {"/X/DATA/0012/0003/", "0012", "0003"},
        {"/X/data/0012", "0012", ""},
        {"/home/u/Cb_Data/0001/0002/extra", "0001", "0002"},
        {"/X/DATA", "", ""},
        {"/X/METADATA/0012/0003", "", ""},
        {"/X/Y/0012", "", ""},
    };
    for (const Case &c : cases) {
        // The preset text shows that both outputs are overwritten even when the path has no
        // matching component or nothing follows it.
        QString rec = QStringLiteral("stale"), rowNo = QStringLiteral("stale");
        TSystemDatabase::SplitLocalDataPath(QString::fromLatin1(c.folder), rec, rowNo);
        EXPECT_EQ(rec, QString::fromLatin1(c.rec)) << c.folder;
        EXPECT_EQ(rowNo, QString::fromLatin1(c.rowNo)) << c.folder;
    }
}

TEST(SeihinVersionList, FixedAndGeneratedLabels)
{
    struct Case {
        int edition;
        int applicationVersion;
        int major, minor;
        const char *label;
    };
    // A generated label is the major number plus 8, so 4.0 gives 12版 and 10.0 gives 18版. It needs
    // minor 0 and a major within the application version: 11.0 stays plain with version 10, while
    // 12.0 becomes 20版 with version 12. Edition 1 leaves 1.0 and 3.0 plain but still labels 4.0.
    const Case cases[] = {
        {0, 10, 1, 0, "09版"}, {0, 10, 2, 0, "10版"}, {0, 10, 3, 0, "11版"}, {0, 10, 4, 0, "12版"},
        {0, 10, 10, 0, "18版"}, {0, 10, 11, 0, "11.0"}, {0, 10, 5, 1, "5.1"},  {0, 10, 0, 0, "0.0"},
        {0, 12, 12, 0, "20版"}, {1, 10, 1, 0, "1.0"},   {1, 10, 3, 0, "3.0"},  {1, 10, 4, 0, "12版"},
    };
    for (const Case &c : cases) {
        TSeihinVersionList::Source source;
        source.editionFlag = c.edition;
        source.applicationVersion = c.applicationVersion;
        EXPECT_EQ(TSeihinVersionList(source).Label(c.major, c.minor), QString::fromUtf8(c.label))
            << c.edition << " " << c.major << "." << c.minor;
    }
}

TEST(SeihinVersionList, RegistrySubKeysNamedInTheProductNameAddLabels)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Sub-key names are matched inside TmZaimu without regard to case, so zaimu, Zai, Tm and Mu
    // qualify. Only the first two parts of Version count: 5.1.3 and 5.1.0 are both 5.1, and the
    // label already present stays.
    f.write(cp932::encode(QStringLiteral(
        "[SOFTWARE\\Tormea\\TmZaimu10]\r\nProduct=トルメア財務\r\nVersion=10.0.0\r\n" // not in the product name
        "[SOFTWARE\\Tormea\\TmZaimu]\r\nVersion=5.1.3\r\nType=13版改\r\n"
        "[SOFTWARE\\Tormea\\zaimu]\r\nVersion=5.1.0\r\nType=後の版\r\n"            // 5.1 is there already
        "[SOFTWARE\\Tormea\\Zai]\r\nVersion=4.0.0\r\nType=別名\r\n"                // so is 4.0
        "[SOFTWARE\\Tormea\\Tm]\r\nVersion=6.2\r\nType=14版SP\r\n"
        "[SOFTWARE\\Tormea\\Mu]\r\nVersion=7.1.0\r\n"                               // no label
        "[SOFTWARE\\Tormea\\Vivuriro]\r\nVersion=8.1.0\r\nType=V\r\n"
        "[SOFTWARE\\Tormea\\TmZaimu\\Deep]\r\nVersion=9.1.0\r\nType=D\r\n"      // not a direct sub-key
        "[SOFTWARE\\Other\\TmZaimu]\r\nVersion=9.2.0\r\nType=O\r\n")));
    // Closing writes out the buffered text, which has to be on disk before the list reads the file
    // by its path.
    f.close();

    TSeihinVersionList::Source source;
    source.registryPath = path;
    source.productKey = QStringLiteral("SOFTWARE\\Tormea");
    source.productName = QStringLiteral("TmZaimu");
    const TSeihinVersionList list(source);
    // Versions whose keys were passed over or carry no Type fall back to major.minor, as 7.1 to
    // 9.2 do.
    const std::pair<std::pair<int, int>, const char *> expected[] = {
        {{5, 1}, "13版改"}, {{6, 2}, "14版SP"}, {{4, 0}, "12版"}, {{7, 1}, "7.1"},
        {{8, 1}, "8.1"},    {{9, 1}, "9.1"},    {{9, 2}, "9.2"},  {{10, 0}, "18版"},
    };
    for (const auto &[version, label] : expected)
        EXPECT_EQ(list.Label(version.first, version.second), QString::fromUtf8(label)) << version.first << "." << version.second;

    // The data information builds its list from the settings and this computer's registry.
    qputenv("TORMEA_REGISTRY", path.toLocal8Bit());
    RecordingDesktop messages;
    AppContext ctx{messages};
    // Both settings must be in place before the TDataInfomation is made, since its constructor
    // builds the labels.
    ctx.settings().RegKey = source.productKey;
    ctx.settings().AppName = source.productName;
    {
        TDM dm{ctx.settings(), ctx.dbErrors()};
        const TDataInfomation info(dm);
        EXPECT_EQ(info.VersionLabel(5, 1), QStringLiteral("13版改"));
        EXPECT_EQ(info.VersionLabel(4, 0), QStringLiteral("12版"));
    }
    // The variable belongs to the whole process; left set, it would give 5.1 the label 13版改 in the
    // next test, which expects 5.1. Checks made while it is set use EXPECT, because a failing
    // ASSERT would return before this line.
    qunsetenv("TORMEA_REGISTRY");
}

TEST(DataInfomation, VersionLabelsAndTheInformationFileName)
{
    RecordingDesktop messages;
    AppContext ctx{messages};
    TDM dm{ctx.settings(), ctx.dbErrors()};
    {
        const TDataInfomation info(dm);
        EXPECT_EQ(info.VersionLabel(4, 0), QStringLiteral("12版"));
        EXPECT_EQ(info.VersionLabel(5, 1), QStringLiteral("5.1"));
        EXPECT_EQ(info.VersionLabel(1, 0), QStringLiteral("09版"));
    }
    // The list is built when the object is made, from the edition of that moment.
    ctx.settings().EditionFlag = 1;
    const TDataInfomation info(dm);
    EXPECT_EQ(info.VersionLabel(1, 0), QStringLiteral("1.0"));
    // Unlike the labels, the file name follows the settings at the time of the call: info already
    // exists here, yet other.fdb gives other.ini in the data set's folder.
    ctx.settings().DataFile = QStringLiteral("other.fdb");
    EXPECT_EQ(info.InfoFilePath(QStringLiteral("/d/DATA/0001")), QStringLiteral("/d/DATA/0001/other.ini"));
}

} // namespace
