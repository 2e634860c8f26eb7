// The data information of data sets in LOCAL mode, on real company databases opened by
// the embedded engine and real information files: the first read that writes the file,
// reading with defaults, the status entries, refreshing from the database, writing the
// list name back, and the operator's right to a data set with branches.

#include "DatastoreTestSupport.h"
#include "datastore/DataInfomation.h"

using namespace dstest;

namespace {

// The file is opened without the Text flag, so the "\r\n" in the test texts reaches the disk
// unchanged, and WriteOnly empties a file that already exists. ASSERT_TRUE leaves only this
// helper: the test goes on after a failed open, which is recorded as a fatal failure, so checks
// that follow may fail as a consequence.
void writeCp932(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp932::encode(text));
}

// Fixture for the LOCAL tests. Each test works through TDataInfomation objects that share the one
// dm, and then looks at the results from outside: the information file through ini() or its raw
// bytes, the company database through an attachment of its own, and the messages shown.
class DataInfoLocal : public LocalInstallation {
protected:
    // The mode is set before the object is handed out, so no test uses one whose mode was left
    // unset. WritesByMode passes other modes; every other test relies on the LOCAL default.
    TDataInfomation makeInfo(int mode = LOCAL)
    {
        TDataInfomation info(dm);
        info.setConnectionMode(mode);
        return info;
    }
    // Builds a new ProfileFile on each call. Tests call it again after a write instead of keeping
    // an earlier object, so a check does not depend on what that object may have read before.
    platform::ProfileFile ini(const QString &folder) const { return platform::ProfileFile(infoFile(folder)); }
    /// A data folder that holds only an information file with text.
    QString infoOnlyFolder(const QString &relative, const QString &text)
    {
        const QString folder = dataFolder(relative);
        // The folder has to exist first, because QFile creates a file but not the directories
        // above it. No tmacc.fdb is put here, so whatever a test reads from such a folder comes
        // from the text or from defaults.
        QDir().mkpath(folder);
        writeCp932(infoFile(folder), text);
        return folder;
    }
    void execCompany(const QString &folder, const QString &sql,
                     const std::vector<std::pair<QString, fb::ParamValue>> &params = {})
    {
        // The attachment is local to this call, so the test holds none of its own when the code
        // under test opens the same database afterwards.
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        execSql(db, sql, params);
    }
    // The row is returned by value and callers read its columns after db has gone out of scope. An
    // empty optional means that the query gave no row, so check it before dereferencing.
    std::optional<fb::Row> companyRow(const QString &folder, const QString &sql)
    {
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        return queryRow(db, sql);
    }

    // Built from ctx, which therefore has to be constructed before this member. OperatorRights
    // changes JobLevel in the settings after dm exists and expects the change to count, so dm must
    // not be given a private copy of the settings.
    TDM dm{ctx.settings(), ctx.dbErrors()};
};

TEST_F(DataInfoLocal, FirstReadOfADataSetWritesItsInformationFileAndLeavesItFree)
{
    const QString folder = makeDataSet(QStringLiteral("0001"));
    ASSERT_FALSE(QFile::exists(infoFile(folder)));
    TDataInfomation info = makeInfo();
    TDataInfomationRec rec;

    // There is no information file yet, so this call has to take the description from the database
    // and write the file as well. The checks on rec cover the first half and those on the file
    // below the second.
    EXPECT_EQ(info.ReadIniFile({}, folder, rec), 1);
    EXPECT_EQ(rec.Status, DataStatusFree);
    EXPECT_EQ(rec.StatusOpCode, 0);
    EXPECT_EQ(rec.DataListName, QStringLiteral("テスト商事①"));
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社テスト商事"));
    EXPECT_EQ(rec.Nendo, 12);
    EXPECT_EQ(rec.Kishu, QStringLiteral("2024/04/01"));
    EXPECT_EQ(rec.Kimatu, QStringLiteral("2025/03/31"));
    EXPECT_EQ(std::tuple(rec.VerMajor, rec.VerMinor1, rec.VerMinor2), std::tuple(5, 0, 5));
    EXPECT_EQ(rec.VerText, QStringLiteral("13版"));

    const platform::ProfileFile file = ini(folder);
    ASSERT_TRUE(file.exists());
    EXPECT_EQ(file.readInteger(u"DATASTS", u"STATUS", -1), 1);
    // A free data set has no operator entry at all, rather than one holding 0. The 0 in
    // rec.StatusOpCode above is what the missing key reads as.
    EXPECT_FALSE(file.hasKey(u"DATASTS", u"OPCODE"));
    EXPECT_EQ(file.readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("株式会社テスト商事"));
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
    EXPECT_TRUE(messages.shown.empty());

    // From now on the file is what is read: the data set is not opened again.
    TDataInfomation other = makeInfo();
    // The status is written through a second object, so info cannot answer the next read from
    // anything it remembers. Reopening the database would not give this result either: the first
    // read showed that it yields a free data set without an operator.
    other.SetStatus(folder, DataStatusPasting);
    EXPECT_EQ(info.ReadIniFile({}, folder, rec), 1);
    EXPECT_EQ(rec.Status, DataStatusPasting);
    EXPECT_EQ(rec.StatusOpCode, 10001);
    EXPECT_EQ(rec.StatusOpName, QStringLiteral("山田太郎"));
}

TEST_F(DataInfoLocal, FoldersWithoutAReadableDataSet)
{
    TDataInfomation info = makeInfo();
    TDataInfomationRec rec;
    // The old value shows that the record is cleared even when there is nothing to read. A blank
    // path counts as a successful read of an empty, free data set and returns 1, unlike the
    // folders below, which return 0.
    rec.Shougou = QStringLiteral("stale");
    EXPECT_EQ(info.ReadIniFile({}, QStringLiteral(" "), rec), 1);
    EXPECT_EQ(rec.Status, DataStatusFree);
    EXPECT_TRUE(rec.Shougou.isEmpty());

    const QString empty = dataFolder(QStringLiteral("0002"));
    QDir().mkpath(empty);
    // An existing folder without a database and a folder that does not exist give the same answer:
    // 0, no message, and no information file left behind.
    EXPECT_EQ(info.ReadIniFile({}, empty, rec), 0);
    EXPECT_EQ(info.ReadIniFile({}, dataFolder(QStringLiteral("0099")), rec), 0);
    EXPECT_FALSE(QFile::exists(infoFile(empty)));
    EXPECT_TRUE(messages.shown.empty());

    // A database that cannot be opened: no state is known.
    const QString broken = dataFolder(QStringLiteral("0003"));
    QDir().mkpath(broken);
    // The file is present under the right name, so the read gets as far as opening it and fails
    // there. That is reported differently from a missing database: the result is 1 with an unknown
    // status and one message, and no information file is written that later reads would take for a
    // valid state.
    writeCp932(broken + QStringLiteral("/tmacc.fdb"), QStringLiteral("not a database"));
    EXPECT_EQ(info.ReadIniFile({}, broken, rec), 1);
    EXPECT_EQ(rec.Status, DataStatusUnknown);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。")));
    EXPECT_FALSE(QFile::exists(infoFile(broken)));
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
}

// One information file and what must be read from it. The texts are UTF-8 literals; the test
// converts them to QString and writeCp932 stores them as CP932.
struct IniCase {
    const char *name;
    const char *text;
    int status, opCode, shareStatus, updateLock;
    int major, minor1, minor2;
    const char *listName;
};
// Lets GoogleTest print the case name in its output instead of the raw bytes of the struct.
void PrintTo(const IniCase &c, std::ostream *os) { *os << c.name; }

class InformationFile : public DataInfoLocal, public ::testing::WithParamInterface<IniCase> {};

TEST_P(InformationFile, ReadsWithItsDefaults)
{
    const IniCase &c = GetParam();
    const QString folder = infoOnlyFolder(QStringLiteral("0004"), QString::fromUtf8(c.text));
    TDataInfomation info = makeInfo();
    TDataInfomationRec rec;
    ASSERT_EQ(info.ReadIniFile({}, folder, rec), 1);
    EXPECT_EQ(rec.Status, c.status);
    EXPECT_EQ(rec.StatusOpCode, c.opCode);
    EXPECT_EQ(rec.ShareStatus, c.shareStatus);
    EXPECT_EQ(rec.UpdateLock, c.updateLock);
    EXPECT_EQ(std::tuple(rec.VerMajor, rec.VerMinor1, rec.VerMinor2), std::tuple(c.major, c.minor1, c.minor2));
    EXPECT_EQ(rec.DataListName, QString::fromUtf8(c.listName));
}

// Missing and unreadable entries fall back alike: STATUS=x and an empty SHARE_STATUS both read as
// 1, just as if the keys were absent. VERSION1 is split at the dots and parts that are missing or
// not numeric become 0, so "3.2" gives 3, 2, 0, "5" gives 5, 0, 0 and "a.b.c" gives 0, 0, 0. An
// empty list name is replaced by SHOUGOU, and stays empty when that is missing too.
INSTANTIATE_TEST_SUITE_P(
    Cases, InformationFile,
    ::testing::Values(
        IniCase{"NoStatusKeys", "[DATASTS]\r\nUPDATE_LOCK=1\r\n[DATAINFO]\r\nDATALISTNAME=一覧名\r\nVERSION1=3.2\r\n", 1, 0, 1,
                1, 3, 2, 0, "一覧名"},
        IniCase{"EverythingSet",
                "[DATASTS]\r\nSTATUS=7\r\nOPCODE=10001\r\nOPERATOR=山田太郎\r\nSHARE_STATUS=2\r\nSHARE_OPCODE=10002\r\n"
                "[DATAINFO]\r\nDATALISTNAME=一覧名\r\nSHOUGOU=商号\r\nVERSION1=4.0.7\r\nVERSION2=12版\r\n",
                7, 10001, 2, 0, 4, 0, 7, "一覧名"},
        IniCase{"EmptyListNameTakesTheCompanyName", "[DATAINFO]\r\nDATALISTNAME=\r\nSHOUGOU=株式会社Ａ\r\nVERSION1=5\r\n", 1,
                0, 1, 0, 5, 0, 0, "株式会社Ａ"},
        IniCase{"UnreadableNumbers", "[DATASTS]\r\nSTATUS=x\r\nSHARE_STATUS=\r\n[DATAINFO]\r\nVERSION1=a.b.c\r\n", 1, 0, 1,
                0, 0, 0, 0, ""},
        IniCase{"EmptyFile", "", 1, 0, 1, 0, 0, 0, 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataInfoLocal, StatusEntriesFollowTheStatusAndEveryOtherLineStaysAsItWas)
{
    // The handwritten comment line sits between the status keys on purpose. An implementation that
    // rebuilt the section from known keys would lose or move it, and the byte comparison further
    // down would fail.
    const QString text = QStringLiteral("[DATASTS]\r\nSTATUS=1\r\n; 手で書いた注記\r\nSHARE_STATUS=1\r\nUPDATE_LOCK=0\r\n"
                                        "[DATAINFO]\r\nSHOUGOU=株式会社テスト商事\r\n");
    const QString folder = infoOnlyFolder(QStringLiteral("0005"), text);
    const QByteArray before = readBytes(infoFile(folder));
    TDataInfomation info = makeInfo();

    // The two statuses keep separate operator entries, OPCODE and OPERATOR for one, SHARE_OPCODE
    // and SHARE_OPERATOR for the other. Setting both before checking shows that neither write
    // disturbs the other's keys.
    info.SetStatus(folder, DataStatusPasting);
    info.SetShareStatus(folder, ShareStatusFetched);
    {
        const platform::ProfileFile file = ini(folder);
        EXPECT_EQ(file.readInteger(u"DATASTS", u"STATUS", -1), 7);
        EXPECT_EQ(file.readInteger(u"DATASTS", u"OPCODE", -1), 10001);
        EXPECT_EQ(file.readString(u"DATASTS", u"OPERATOR"), QStringLiteral("山田太郎"));
        EXPECT_EQ(file.readInteger(u"DATASTS", u"SHARE_STATUS", -1), 2);
        EXPECT_EQ(file.readInteger(u"DATASTS", u"SHARE_OPCODE", -1), 10001);
        EXPECT_EQ(file.readString(u"DATASTS", u"SHARE_OPERATOR"), QStringLiteral("山田太郎"));
    }
    // Back to free and shared: the operator entries go, and the file is as it was.
    info.SetStatus(folder, DataStatusFree);
    info.SetShareStatus(folder, ShareStatusShared);
    // Comparing bytes also covers key order, line ends and encoding. It holds only if the four
    // operator keys are removed rather than emptied, and if STATUS and SHARE_STATUS are changed
    // where they stand.
    EXPECT_EQ(readBytes(infoFile(folder)), before);

    info.WriteIniValue(folder, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), QStringLiteral("1"), false);
    EXPECT_EQ(ini(folder).readInteger(u"DATASTS", u"UPDATE_LOCK", -1), 1);
    // With true as the last argument the key itself is removed and the value is not used; with
    // false, as above, the value is written.
    info.WriteIniValue(folder, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), {}, true);
    EXPECT_FALSE(ini(folder).hasKey(u"DATASTS", u"UPDATE_LOCK"));
    // A value CP932 cannot hold is refused; the file keeps what it had.
    const QByteArray kept = readBytes(infoFile(folder));
    // The encoding has to fail before the file is touched. Were it opened for writing first, the
    // exception would leave it empty or half written.
    EXPECT_THROW(info.WriteIniValue(folder, QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QStringLiteral("😀"), false),
                 std::runtime_error);
    EXPECT_EQ(readBytes(infoFile(folder)), kept);
}

TEST_F(DataInfoLocal, SharedStatusIsWrittenOnlyWhenItChanges)
{
    const QString folder = infoOnlyFolder(QStringLiteral("0006"), QStringLiteral("[DATASTS]\r\nSTATUS=1\r\n"));
    TDataInfomation info = makeInfo();
    // The file has no SHARE_STATUS, which reads as 1 (shared), so asking for 2 is a change and is
    // written. The same request again finds 2 and must return false without rewriting the file.
    EXPECT_TRUE(info.SetShareStatusIfChanged(folder, ShareStatusFetched));
    EXPECT_EQ(info.currentRec().ShareStatus, ShareStatusShared); // as read before the change
    EXPECT_EQ(ini(folder).readInteger(u"DATASTS", u"SHARE_STATUS", -1), 2);
    EXPECT_EQ(ini(folder).readInteger(u"DATASTS", u"SHARE_OPCODE", -1), 10001);

    const QByteArray fetched = readBytes(infoFile(folder));
    EXPECT_FALSE(info.SetShareStatusIfChanged(folder, ShareStatusFetched));
    EXPECT_EQ(readBytes(infoFile(folder)), fetched);

    EXPECT_TRUE(info.SetShareStatusIfChanged(folder, ShareStatusShared));
    EXPECT_FALSE(ini(folder).hasKey(u"DATASTS", u"SHARE_OPCODE"));
}

// The information file exists only in LOCAL mode and in the modes above the server ones.
struct ModeCase {
    int mode;
    bool writes;
};
void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.mode; }

class WritesByMode : public DataInfoLocal, public ::testing::WithParamInterface<ModeCase> {};

// Runs every writing method once on the same folder. In the server modes not a single byte may
// change, so a new method that writes the information file needs the same mode check and belongs
// in this sequence.
TEST_P(WritesByMode, ServerModesLeaveTheInformationFileAlone)
{
    const ModeCase c = GetParam();
    const QString folder = infoOnlyFolder(QStringLiteral("0007"), QStringLiteral("[DATASTS]\r\nSTATUS=1\r\n"));
    const QByteArray before = readBytes(infoFile(folder));
    TDataInfomation info = makeInfo(c.mode);
    TDataInfomationRec rec;
    TDataInfomation::ClearInfoRec(rec);
    rec.Shougou = QStringLiteral("書いた商号");

    info.SetStatus(folder, DataStatusPasting);
    info.SetShareStatus(folder, ShareStatusFetched);
    info.WriteIniValue(folder, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), QStringLiteral("1"), false);
    info.WriteIniFile(folder, QStringLiteral("DATAINFO"), rec);
    // The order matters for the STATUS check below: SetStatus has already written 7, so a 1
    // afterwards can only come from this refresh. The folder has no database, and refreshing
    // DATASTS must work without one.
    info.RefreshIniFile(folder, QStringLiteral("DATASTS"));

    const platform::ProfileFile file = ini(folder);
    if (c.writes) {
        EXPECT_EQ(file.readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("書いた商号"));
        EXPECT_EQ(file.readInteger(u"DATASTS", u"STATUS", -1), 1); // rewritten as free last
    } else {
        EXPECT_EQ(readBytes(infoFile(folder)), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, WritesByMode,
                         ::testing::Values(ModeCase{SERVER, false}, ModeCase{SBC, false}, ModeCase{3, true}),
                         [](const auto &info) { return "Mode" + std::to_string(info.param.mode); });

TEST_F(DataInfoLocal, RefreshRewritesOneSectionFromTheDatabaseOrTheWholeFile)
{
    const QString folder = makeDataSet(QStringLiteral("0008"));
    // These entries differ from what the database or a reset would give, so each check tells
    // whether an entry was kept or rewritten. SIWAKE, for example, goes from 99 to 0 when DATAINFO
    // is refreshed, while STATUS=2 and OPCODE=10002 must survive that step.
    writeCp932(infoFile(folder), QStringLiteral("[DATASTS]\r\nSTATUS=2\r\nOPCODE=10002\r\nOPERATOR=鈴木\r\nSHARE_STATUS=2\r\n"
                                                "[DATAINFO]\r\nSHOUGOU=古い商号\r\nSIWAKE=99\r\n"));
    TDataInfomation info = makeInfo();

    info.RefreshIniFile(folder, QStringLiteral("DATAINFO"));
    {
        const platform::ProfileFile file = ini(folder);
        EXPECT_EQ(file.readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("株式会社テスト商事"));
        EXPECT_EQ(file.readInteger(u"DATAINFO", u"SIWAKE", -1), 0);
        EXPECT_EQ(file.readInteger(u"DATASTS", u"STATUS", -1), 2);
        EXPECT_EQ(file.readInteger(u"DATASTS", u"OPCODE", -1), 10002);
    }

    // Refreshing this section does not restore an earlier status. It resets the entries to free
    // and shared and drops the operator, and leaves DATAINFO as the previous refresh wrote it.
    info.RefreshIniFile(folder, QStringLiteral("DATASTS"));
    {
        const platform::ProfileFile file = ini(folder);
        EXPECT_EQ(file.readInteger(u"DATASTS", u"STATUS", -1), 1);
        EXPECT_EQ(file.readInteger(u"DATASTS", u"SHARE_STATUS", -1), 1);
        EXPECT_FALSE(file.hasKey(u"DATASTS", u"OPCODE"));
        EXPECT_EQ(file.readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("株式会社テスト商事"));
    }

    // The status was already free, so it is set to pasting first; otherwise the refresh could do
    // nothing and the checks would still pass. An empty section name stands for the whole file.
    info.SetStatus(folder, DataStatusPasting);
    info.RefreshIniFile(folder, {});
    EXPECT_EQ(ini(folder).readInteger(u"DATASTS", u"STATUS", -1), 1);
    EXPECT_FALSE(ini(folder).hasKey(u"DATASTS", u"OPCODE"));
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
    EXPECT_TRUE(messages.shown.empty());

    // A database whose description cannot be read leaves the description kept.
    execCompany(folder, QStringLiteral("DROP TABLE ACCDEF1"));
    info.RefreshIniFile(folder, QStringLiteral("DATAINFO"));
    EXPECT_EQ(ini(folder).readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("株式会社テスト商事"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("基本情報の取得に失敗しました。\r(iniファイル)")));
    EXPECT_TRUE(readCp932Lines(logFile("log")).last().startsWith(QStringLiteral("Error=TDataInfomation.RefreshIniFile [335544569]")));
}

TEST_F(DataInfoLocal, DescriptionFromTheDatabaseLeavesTheUsageMarkAlone)
{
    const QString folder = makeDataSet(QStringLiteral("0009"));
    TDataInfomation info = makeInfo();
    TDataInfomationRec rec;
    EXPECT_EQ(info.GetDataInfoFromDb(folder, rec), 1);
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社テスト商事"));
    // This is the difference from ReadIniFile, which creates the information file on its first
    // read of a data set. GetDataInfoFromDb only fills the record.
    EXPECT_FALSE(QFile::exists(infoFile(folder)));
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());

    const QString none = dataFolder(QStringLiteral("0010"));
    QDir().mkpath(none);
    // rec still holds the company from the call above, so the empty Shougou shows that the record
    // is cleared even when 0 is returned.
    EXPECT_EQ(info.GetDataInfoFromDb(none, rec), 0);
    EXPECT_TRUE(rec.Shougou.isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DataInfoLocal, ListNameIsCutTo40BytesWithoutSplittingACharacterAndStoredWithTheLock)
{
    const QString folder = makeDataSet(QStringLiteral("0011"));
    const QString a38(38, u'A');
    const QString a39(39, u'A');
    struct Case {
        QString given;
        QString stored;
    };
    // Lengths count CP932 bytes, not characters. In the first case 39 letters are followed by a
    // two-byte kana that would fill bytes 40 and 41, so it is dropped whole and 39 bytes remain.
    // In the third, 19 kanji make 38 bytes and "A" the 39th, and the next kanji no longer fits.
    // The cases run in this order on one row: the two blank names at the end expect the 38 x
    // stored just before them, so keep them after that case.
    const Case cases[] = {
        {a39 + QStringLiteral("あい"), a39},                                // the 40th byte leads a character
        {a38 + QStringLiteral("あい"), a38 + QStringLiteral("あ")},         // exactly 40 bytes
        {QString(19, u'財') + QStringLiteral("A務"), QString(19, u'財') + u'A'}, // lead byte at 40 after a mix
        {QString(45, u'ｱ'), QString(40, u'ｱ')},                            // half-width kana: one byte each
        {QStringLiteral(" 　トルメア商事　 "), QStringLiteral("トルメア商事")},
        {QString(38, u'x') + QStringLiteral(" 　y"), QString(38, u'x')}, // blanks left at the end of the cut
        {QStringLiteral("　 "), QString(38, u'x')},                         // blank: the stored name stays
        {QString(), QString(38, u'x')},
    };
    TDataInfomation info = makeInfo();
    int lock = 0;
    for (const Case &c : cases) {
        TDataInfomationRec rec;
        TDataInfomation::ClearInfoRec(rec);
        rec.DataListName = c.given;
        // The lock alternates 1, 0, 1 and so on, so each update has to change it. That shows the
        // lock is stored even for blank names, where the name itself stays as it was.
        rec.UpdateLock = lock = 1 - lock;
        ASSERT_NO_THROW(info.UpdateDataInfomation({}, folder, rec)) << c.given.toStdString();
        const auto row = companyRow(folder, QStringLiteral("SELECT ENTTEXT, DATALOCK FROM ACCDEF1 WHERE REC=1"));
        ASSERT_TRUE(row);
        EXPECT_EQ((*row)[u"ENTTEXT"].toString(), c.stored) << c.given.toStdString();
        EXPECT_EQ((*row)[u"DATALOCK"].toInt(), lock);
        EXPECT_LE(cp932::byteLength(c.stored), 40);
    }
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
    EXPECT_FALSE(QFile::exists(infoFile(folder))); // opened without the usage mark
    EXPECT_TRUE(messages.shown.empty());

    // A name CP932 cannot hold is refused and nothing changes.
    TDataInfomationRec rec;
    rec.DataListName = QStringLiteral("絵文字😀");
    // After eight cases the stored lock is 0, so 1 would show up if the refused update had written
    // the lock without the name.
    rec.UpdateLock = 1;
    // The exception is caught inside attempt, which shows the message and returns false. The test
    // can then go on to check that the row is unchanged.
    EXPECT_FALSE(dm.errors().attempt([&] { info.UpdateDataInfomation({}, folder, rec); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("データ情報の更新に失敗しました。")));
    const auto row = companyRow(folder, QStringLiteral("SELECT ENTTEXT, DATALOCK FROM ACCDEF1 WHERE REC=1"));
    EXPECT_EQ((*row)[u"ENTTEXT"].toString(), QString(38, u'x'));
    EXPECT_EQ((*row)[u"DATALOCK"].toInt(), lock);
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
}

// The operator's right to a data set with a head office and three branches.
struct RightsCase {
    // The head office counts as a branch with a blank code, so together with the three rows the
    // test adds to SISETUMST there are four to hold a right on.
    const char *name;
    int siten;                                    // ACCDEF1.SITEN
    std::vector<std::pair<const char *, int>> licences; // OPLICENSE of operator 10001: code, LICENSE
    bool defaultBranch;                           // OPDEFSISETU row of operator 10001
    int jobLevel;
    bool allowed;
};
void PrintTo(const RightsCase &c, std::ostream *os) { *os << c.name; }

class OperatorRights : public DataInfoLocal, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(OperatorRights, DataSetIsUsableOnlyWithARightOnEveryBranch)
{
    const RightsCase &c = GetParam();
    const QString folder = makeDataSet(QStringLiteral("0012"));
    execCompany(folder, QStringLiteral("UPDATE ACCDEF1 SET SITEN=:SITEN WHERE REC=1"),
                {{QStringLiteral("SITEN"), qint64(c.siten)}});
    for (const char *code : {"001", "002", "003"}) {
        execCompany(folder, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES (:SCODE, :SNAME)"),
                    {{QStringLiteral("SCODE"), QString::fromLatin1(code)},
                     {QStringLiteral("SNAME"), QStringLiteral("支店") + QString::fromLatin1(code)}});
    }
    if (c.defaultBranch)
        execCompany(folder, QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10001, ' ')"));
    for (const auto &[code, licence] : c.licences) {
        execCompany(folder, QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE, LICENSE) VALUES (10001, :SCODE, :LICENSE)"),
                    {{QStringLiteral("SCODE"), QString::fromLatin1(code)}, {QStringLiteral("LICENSE"), qint64(licence)}});
    }
    // Another operator's rights never count for this one.
    execCompany(folder, QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10002, '003')"));
    // Has to be set before IsUseData. Only the Administrator case uses 9; it has neither licences
    // nor a default branch row and is allowed all the same.
    ctx.settings().JobLevel = c.jobLevel;

    TDataInfomation info = makeInfo();
    EXPECT_EQ(info.IsUseData(folder), c.allowed);
    if (c.allowed) {
        EXPECT_TRUE(messages.shown.empty());
    } else {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, platform::MessageKind::Warning);
        EXPECT_EQ(messages.shown[0].text,
                  QStringLiteral("このデータを扱う権限がありません。\r\r権限を付与するには、管理者でログインし"
                                 "「オペレータ登録」より[選択中のデータを処理します]にチェックを入れて下さい。"));
    }
    EXPECT_FALSE(dm.Dat.IBDatabaseDAT.isConnected());
    EXPECT_FALSE(QFile::exists(infoFile(folder)));
}

// Counting rows is not enough to decide these cases. OneRightWithdrawn has four licence rows, but
// the one for 003 has LICENSE 0. RightOnABranchThatDoesNotExist has four with LICENSE 1, but 999
// is not in SISETUMST and 003 is missing. With SITEN 0 the blank code alone is sufficient.
// NotPermittedOnTheDataSet holds all four rights and is refused only because its OPDEFSISETU row
// is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, OperatorRights,
    ::testing::Values(
        RightsCase{"ThreeOfFourBranches", 1, {{" ", 1}, {"001", 1}, {"002", 1}}, true, 0, false},
        RightsCase{"EveryBranch", 1, {{" ", 1}, {"001", 1}, {"002", 1}, {"003", 1}}, true, 0, true},
        RightsCase{"OneRightWithdrawn", 1, {{" ", 1}, {"001", 1}, {"002", 1}, {"003", 0}}, true, 0, false},
        RightsCase{"RightOnABranchThatDoesNotExist", 1, {{" ", 1}, {"001", 1}, {"002", 1}, {"999", 1}}, true, 0, false},
        RightsCase{"BranchesNotUsedNeedTheHeadOfficeOnly", 0, {{" ", 1}}, true, 0, true},
        RightsCase{"NotPermittedOnTheDataSet", 1, {{" ", 1}, {"001", 1}, {"002", 1}, {"003", 1}}, false, 0, false},
        RightsCase{"Administrator", 1, {}, false, 9, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataInfoLocal, RightsNeedAFolderAndAskNothingWithoutADatabase)
{
    TDataInfomation info = makeInfo();
    // A blank folder is refused and a folder without a database is allowed, both without a
    // message. The warning about missing rights belongs to data sets whose rights were actually
    // looked up.
    EXPECT_FALSE(info.IsUseData(QStringLiteral("  ")));
    const QString none = dataFolder(QStringLiteral("0013"));
    QDir().mkpath(none);
    EXPECT_TRUE(info.IsUseData(none));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
