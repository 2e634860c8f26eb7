// The data catalogue on a system database opened by the embedded engine:
// path conventions, the shared-path conversion, listing, reading and writing rows, the
// shared-folder mirror and the error reports. The server modes' writing cases run
// against the loopback server (CatalogueServerTest.cpp).

#include "CatalogueTestSupport.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "platform/Environment.h"
#include "depreciation/WarekiLib.h"

using namespace cattest;
using rdr::fb::FbError;

namespace {

// Tests the catalogue in LOCAL mode on a private copy of the system database, opened without a
// server. SetUp builds a small computer in a temporary folder: settings with two mapped drives, a
// data folder, and a mount table with one network share. Tests write rows through `db`, call
// `cat`, and read the tables again through `db`, a separate attachment that sees committed data.
// The derived fixtures add seeded rows and run their cases through the same objects.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        sd.ConnectionMode = LOCAL;
        sd.SystemDataFolder = path("@/DATA");
        sd.LogFolder = path("@/log");
        sd.LocalSettingsPath = path("@/ini/local.ini");
        sd.DbUser = QStringLiteral("TORMEA");
        sd.DbPassword = dstest::kPassword;
        sd.DataDefFile = QStringLiteral("tmaccdef.fdb");
        sd.DataFile = QStringLiteral("tmacc.fdb");
        sd.GroupId = 10000;
        // Group 10000 times 10000 plus login number 3. InfoToRecord compares this code with the
        // operator who holds a shared folder.
        sd.OperatorCode = 10000 * 10000 + 3;
        sd.DataListCnt = 120;
        QDir().mkpath(sd.SystemDataFolder);
        QDir().mkpath(path("@/ini"));
        // Maps S to "@/share" and T to "@/other". The catalogue takes drive letters from this
        // file, so it has to be flushed to disk before a lookup.
        platform::ProfileFile drives(sd.LocalSettingsPath);
        drives.writeString(u"DRIVES", u"S", path("@/share"));
        drives.writeString(u"DRIVES", u"T", path("@/other"));
        ASSERT_TRUE(drives.flush());
        // The copy must be complete before the embedded engine opens the file on the next line.
        fbtest::databaseCopy(fb::DatabaseKind::System, sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb"));
        db = fb::Attachment::open(sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb"), fbtest::embeddedParams());
        dm = std::make_unique<TDM>(sd, reporter);
        cat = std::make_unique<TDataSentakuListCtl>(*dm);
        cat->setConnectionMode(LOCAL);
        // A computer whose folder "net" is a mounted network share.
        cat->setMountTable(platform::MountTable{
            {QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1")},
            {path("@/net"), QStringLiteral("cifs"), QStringLiteral("//fileserver/office")},
        });
    }
    void TearDown() override
    {
        // Catalogue, data module and test attachment are released in this order, because each of
        // the first two depends on the next object or its database file.
        cat.reset();
        dm.reset();
        db.detach();
    }

    QString path(const char *p) const { return at(tmp.path(), p); }

    /// Slots 1..n of DATALIST in "@/DATA/%.4d".
    void seedSlots(int n) { makeSlots(db, 0, sd.SystemDataFolder, n); }

    /// A cleared record of slot rec with folder.
    TDataListRec record(int rec, const QString &folder) const
    {
        TDataListRec r;
        cat->ClearRecord(r, folder);
        r.Rec = rec;
        return r;
    }

    // Searches by slot number, so the folder stays blank. A miss fails the test without stopping
    // it.
    TDataListRec readSlot(int rec)
    {
        TDataListRec r;
        cat->ClearRecord(r, {});
        r.Rec = rec;
        EXPECT_TRUE(cat->GetDataListRecord(TDataSentakuListCtl::LookupBySlot, r));
        return r;
    }

    // Latin-1 turns each byte into one character, so ASCII text can be searched for whatever
    // encoding the rest of the log has.
    QString logText() const
    {
        return QString::fromLatin1(dstest::readBytes(sd.LogFolder + QStringLiteral("/ErrFbAccess.log")));
    }

    // Declared first and so destroyed last: the folder is removed after the objects that use files
    // in it are gone.
    QTemporaryDir tmp;
    TSystemDef sd;
    RecordingDesktop messages;
    DbErrorReporter reporter{sd, messages};
    fb::Attachment db;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuListCtl> cat;
};

// ---------------------------------------------------------------------------------
// Path conventions

struct LocalPathCase {
    const char *name;
    int rec;
    // Kind of row: 0 and 2 are handled as parents in these cases, 10 as a child.
    int gassan;
    int netDrive;
    const char *folder;
    const char *expectedLocal;
    // ComputeLocalPath may reset the flag, so the value after the call is checked separately.
    int expectedNetDrive;
};
void PrintTo(const LocalPathCase &c, std::ostream *os) { *os << c.name; }

class LocalPath : public Catalogue, public ::testing::WithParamInterface<LocalPathCase> {};

// A shared row works in the data folder under its slot number, while a row that is not shared
// works in its own folder. ComputeLocalPath fills LocalPath and corrects NetDrive in the same
// record.
TEST_P(LocalPath, FollowsTheWorkingFolderConventions)
{
    const LocalPathCase c = GetParam();
    TDataListRec r;
    r.Rec = c.rec;
    r.Gassan = c.gassan;
    r.NetDrive = c.netDrive;
    r.PasName = path(c.folder);
    cat->ComputeLocalPath(r);
    EXPECT_EQ(r.LocalPath, path(c.expectedLocal));
    EXPECT_EQ(r.NetDrive, c.expectedNetDrive);
}

// Slot 5 gives "@/DATA/0005", and a child adds the last part of its own folder: ".../sv0003/0002"
// becomes "@/DATA/0005/0002". When the working folder turns out to be the stored folder, or there
// is no folder, the row loses its shared flag.
INSTANTIATE_TEST_SUITE_P(
    Rows, LocalPath,
    ::testing::Values(
        LocalPathCase{"SharedParent", 5, 0, 1, "@/share/Y/sv0003", "@/DATA/0005", 1},
        LocalPathCase{"SharedCombinedParent", 5, 2, 1, "@/share/Y/sv0003/", "@/DATA/0005", 1},
        LocalPathCase{"SharedChild", 5, 10, 1, "@/share/Y/sv0003/0002", "@/DATA/0005/0002", 1},
        LocalPathCase{"LocalRowKeepsItsFolderWithoutTrailingSlash", 12, 0, 0, "@/DATA/0012/", "@/DATA/0012", 0},
        LocalPathCase{"SharedRowWhoseWorkingFolderIsItsFolderIsNotShared", 7, 0, 1, "@/DATA/0007", "@/DATA/0007", 0},
        LocalPathCase{"SharedRowWithoutFolderIsNotShared", 7, 0, 1, "", "", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Catalogue, StoredBackslashesReadAsSlashes)
{
    EXPECT_EQ(TDataSentakuListCtl::NativeFolder(QStringLiteral("\\\\fileserver\\office\\sv0008")),
              QStringLiteral("//fileserver/office/sv0008"));
    seedSlots(3);
    // Written directly to the table, so the row really holds backslashes. The conversion happens
    // while reading.
    setSlot(db, 2, {{QStringLiteral("PASNAME"), QStringLiteral("\\\\fileserver\\office\\sv0008")}});
    EXPECT_EQ(readSlot(2).PasName, QStringLiteral("//fileserver/office/sv0008"));
}

// "@/shared" begins with the text "@/share" but is not below it, so a match has to end at a folder
// boundary. An unmapped folder gives an empty letter.
TEST_F(Catalogue, DriveLettersComeFromTheDriveMap)
{
    EXPECT_EQ(cat->DriveLetterOf(path("@/share/Y/sv0003")), QStringLiteral("S"));
    EXPECT_EQ(cat->DriveLetterOf(path("@/other")), QStringLiteral("T"));
    EXPECT_EQ(cat->DriveLetterOf(path("@/shared")), QString());
    EXPECT_EQ(cat->DriveLetterOf(QString()), QString());
}

TEST(CatalogueMounts, MountTableGivesNetworkDrivesAndTheirUniversalNames)
{
    // The mount point is the fifth field, with a space written as \040. A varying number of
    // optional fields follows up to the single dash, then file system type and source. The nfs4
    // line has no optional field, so fixed positions after the mount point would not work.
    const QByteArray mountinfo = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                                 "29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                 "90 29 0:50 / /mnt/office\\040share rw,relatime shared:40 - cifs //fileserver/office rw,vers=3.0\n"
                                 "91 29 0:51 / /mnt/nfs rw - nfs4 nas:/export/data rw\n"
                                 "broken line\n";
    const platform::MountTable mounts = platform::parseMountInfo(mountinfo);
    // The line that does not parse is skipped and does not spoil the others.
    ASSERT_EQ(mounts.size(), 4);
    EXPECT_EQ(mounts[2].mountPoint, QStringLiteral("/mnt/office share"));
    EXPECT_EQ(mounts[2].fsType, QStringLiteral("cifs"));

    struct Case {
        const char *path;
        bool network;
        const char *universal;
    };
    // The universal name swaps the mount point for the source of the mount. "a/../b" is resolved
    // first and gives "/b" below the export. "/mnt/office shared" merely shares leading text with
    // the mount and, like any local path, comes back unchanged.
    const Case cases[] = {
        {"/mnt/office share/Y/sv0003", true, "//fileserver/office/Y/sv0003"},
        {"/mnt/office share", true, "//fileserver/office"},
        {"/mnt/nfs/a/../b", true, "nas:/export/data/b"},
        {"/mnt/office shared/Y", false, "/mnt/office shared/Y"},
        {"/home/user/DATA/0001", false, "/home/user/DATA/0001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(platform::isOnNetworkDrive(mounts, p), c.network);
        EXPECT_EQ(platform::universalName(mounts, p), QString::fromUtf8(c.universal));
    }
}

TEST(CatalogueTexts, StatusNamesAndPeriodTexts)
{
    // 0 and 1 both show a dash. Values outside the known range, such as 11 and -1, share the text
    // for an unknown state.
    const std::pair<int, const char *> names[] = {
        {0, "－"},        {1, "－"},        {2, "使用中"},    {3, "データロック中"}, {4, "保存中"},
        {5, "復元中"},    {6, "コピー中"},  {7, "貼り付け中"}, {8, "削除中"},        {9, "新規作成中"},
        {10, "破損"},     {11, "状態不明"}, {-1, "状態不明"},
    };
    for (const auto &[status, name] : names)
        EXPECT_EQ(TDataSentakuListCtl::StatusName(status), QString::fromUtf8(name)) << status;

    // The era display is a global switch. The expected texts below need it off, so the test stops
    // here if something left it on.
    ASSERT_FALSE(WarekiDisplay());
    EXPECT_EQ(TDataSentakuListCtl::PeriodText(QDate(2024, 4, 1), QDate(2025, 3, 31)), QStringLiteral("2024/04/01 ～ 2025/03/31"));
    EXPECT_EQ(TDataSentakuListCtl::PeriodText({}, {}), QStringLiteral("～"));
    // 1899/12/30 is the zero date that rows without a period hold, so it has to print like a
    // missing date.
    EXPECT_EQ(TDataSentakuListCtl::PeriodText(QDate(1899, 12, 30), QDate(1899, 12, 30)), QStringLiteral("～"));
    // The eras must be loaded before the display is switched on. Heisei year 1 is 1989, so 2013
    // becomes year 25.
    InitDefaultEras();
    SetWarekiDisplay(true);
    EXPECT_EQ(TDataSentakuListCtl::PeriodText(QDate(2013, 4, 1), QDate(2014, 3, 31)), QStringLiteral("平成 25/04/01 ～ 平成 26/03/31"));
    // Puts the global switch back, or later tests in the same process would get era dates.
    SetWarekiDisplay(false);
}

// ---------------------------------------------------------------------------------
// The shared-path conversion

struct ConvCase {
    const char *name;
    int mode;
    const char *local;
    const char *shared;
    // Expected shared flag: 1 when the folder was converted, otherwise 0.
    int netDrive;
    // Expected fetched flag, taken from KYOYULOCK of the slot found.
    int kyoyuLock;
    bool ok;
};
void PrintTo(const ConvCase &c, std::ostream *os) { *os << c.name; }

// Seeds one slot for each situation: 5 is shared, 6 is shared and fetched, 8 is shared and stored
// with backslashes. The rest keep their local folders.
class SharePath : public Catalogue, public ::testing::WithParamInterface<ConvCase> {
protected:
    void SetUp() override
    {
        Catalogue::SetUp();
        seedSlots(10);
        setSlot(db, 5, {{QStringLiteral("PASNAME"), path("@/share/Y/sv0003")}, {QStringLiteral("NETDRIVE"), qint64(1)}});
        setSlot(db, 6, {{QStringLiteral("PASNAME"), path("@/share/Y/sv0004")},
                        {QStringLiteral("NETDRIVE"), qint64(1)},
                        {QStringLiteral("KYOYULOCK"), qint64(1)}});
        setSlot(db, 8, {{QStringLiteral("PASNAME"), QStringLiteral("\\\\fileserver\\office\\sv0008")}, {QStringLiteral("NETDRIVE"), qint64(1)}});
        // Slot 7 keeps its registered local folder @/DATA/0007.
    }
};

// The caller passes a working folder and gets back the shared folder behind it with the slot's two
// flags. A folder that has no shared counterpart comes back as it was, with both flags 0 and a
// true result.
TEST_P(SharePath, ConvertsALocalWorkingFolderAndLeavesEverythingElseUnchanged)
{
    const ConvCase c = GetParam();
    cat->setConnectionMode(c.mode);
    // Start values that no case expects, so an output left unset makes the test fail.
    QString shared = QStringLiteral("x");
    int net = -1, fetched = -1;
    EXPECT_EQ(cat->ConvLocalPathToSharePath(path(c.local), shared, net, fetched), c.ok);
    EXPECT_EQ(shared, path(c.shared));
    EXPECT_EQ(net, c.netDrive);
    EXPECT_EQ(fetched, c.kyoyuLock);
    EXPECT_TRUE(messages.shown.empty());
    // The lookup must not leave its read transaction open.
    EXPECT_FALSE(dm->Def.IBTransactionDEF.isActive());
}

// The slot number is read from the working folder and the part below it is kept:
// "@/DATA/0005/0002" becomes "@/share/Y/sv0003/0002". "@/net/DATA/0005" ends like slot 5 but lies
// on a network drive, and is left alone. The blank case mixes a normal and a full-width space and
// is the one that returns false.
INSTANTIATE_TEST_SUITE_P(
    Folders, SharePath,
    ::testing::Values(
        ConvCase{"WorkingFolderOfASharedSlot", LOCAL, "@/DATA/0005", "@/share/Y/sv0003", 1, 0, true},
        ConvCase{"WorkingFolderOfItsChild", LOCAL, "@/DATA/0005/0002", "@/share/Y/sv0003/0002", 1, 0, true},
        ConvCase{"WorkingFolderWithTrailingSlash", LOCAL, "@/DATA/0005/", "@/share/Y/sv0003", 1, 0, true},
        ConvCase{"FetchedSlot", LOCAL, "@/DATA/0006", "@/share/Y/sv0004", 1, 1, true},
        ConvCase{"SlotStoredWithBackslashes", LOCAL, "@/DATA/0008", "//fileserver/office/sv0008", 1, 0, true},
        ConvCase{"RegisteredFolder", LOCAL, "@/DATA/0007", "@/DATA/0007", 0, 0, true},
        ConvCase{"FolderOnANetworkDrive", LOCAL, "@/net/DATA/0005", "@/net/DATA/0005", 0, 0, true},
        ConvCase{"SlotWithoutRow", LOCAL, "@/DATA/0099", "@/DATA/0099", 0, 0, true},
        ConvCase{"ServerMode", SERVER, "@/DATA/0005", "@/DATA/0005", 0, 0, true},
        ConvCase{"SbcMode", SBC, "@/DATA/0005", "@/DATA/0005", 0, 0, true},
        ConvCase{"BlankFolder", LOCAL, " 　", " 　", 0, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The working folder "@/DATA/0005" is stored nowhere in this row, whose PASNAME points to the
// share. The lookup has to derive it from the slot number, and do the same for the children.
TEST_F(Catalogue, SharedCombinedRowIsFoundByItsWorkingFolderWithItsChildren)
{
    seedSlots(6);
    setSlot(db, 5, {{QStringLiteral("PASNAME"), path("@/share/Y/sv0003")},
                    {QStringLiteral("NETDRIVE"), qint64(1)},
                    {QStringLiteral("GASSAN"), qint64(1)},
                    {QStringLiteral("ENTTEXT"), QStringLiteral("合算商事")}});
    // Child 2 is inserted before child 1, so the order checked below has to come from the row
    // number.
    addChild(db, 5, 2, path("@/share/Y/sv0003/0002"), {{QStringLiteral("NETDRIVE"), qint64(1)}, {QStringLiteral("ENTTEXT"), QStringLiteral("支店")}});
    addChild(db, 5, 1, path("@/share/Y/sv0003/0001"), {{QStringLiteral("NETDRIVE"), qint64(1)}, {QStringLiteral("ENTTEXT"), QStringLiteral("本店")}});

    TDataSentakuRec rec;
    ASSERT_EQ(cat->GetSentakuRecByPath(path("@/DATA/0005"), rec), 1);
    EXPECT_EQ(rec.Data.Rec, 5);
    EXPECT_EQ(rec.Data.PasName, path("@/share/Y/sv0003"));
    EXPECT_EQ(rec.Data.LocalPath, path("@/DATA/0005"));
    EXPECT_EQ(rec.Data.NetDrive, 1);
    EXPECT_EQ(rec.Data.DispName, QStringLiteral("合算商事"));
    ASSERT_EQ(rec.Children.size(), 2);
    EXPECT_EQ(rec.Children[0].LocalPath, path("@/DATA/0005/0001"));
    // A child is displayed as its two-digit row number and its name, whereas the parent shows the
    // name alone.
    EXPECT_EQ(rec.Children[0].DispName, QStringLiteral("01 本店"));
    EXPECT_EQ(rec.Children[1].LocalPath, path("@/DATA/0005/0002"));
    EXPECT_EQ(rec.Children[1].DispName, QStringLiteral("02 支店"));

    // Reuses the filled record: a miss returns 0 and must also clear it.
    EXPECT_EQ(cat->GetSentakuRecByPath(path("@/DATA/0099"), rec), 0);
    EXPECT_EQ(rec.Data.Rec, 0);
    EXPECT_TRUE(messages.shown.empty());
}

// Slots 5 and 9 share one folder, so the stored folder alone cannot tell them apart. The working
// folder can.
TEST_F(Catalogue, LookupByFolderPicksTheSlotWhoseWorkingFolderIsTheGivenOne)
{
    seedSlots(9);
    for (const int rec : {5, 9})
        setSlot(db, rec, {{QStringLiteral("PASNAME"), path("@/share/Y/sv0003")}, {QStringLiteral("NETDRIVE"), qint64(1)}});
    // Asks for 9 first: a lookup that simply took the first row with this shared folder would
    // return 5.
    for (const int rec : {9, 5}) {
        TDataListRec r;
        cat->ClearRecord(r, QStringLiteral("%1/%2").arg(sd.SystemDataFolder).arg(rec, 4, 10, QChar(u'0')));
        ASSERT_TRUE(cat->GetDataListRecord(TDataSentakuListCtl::LookupByFolder, r));
        EXPECT_EQ(r.Rec, rec);
        EXPECT_EQ(r.PasName, path("@/share/Y/sv0003"));
    }
    // Given the shared folder itself, both rows match and the lower slot is returned.
    EXPECT_EQ(cat->GetRecNoByPath(path("@/share/Y/sv0003")), 5);
    EXPECT_EQ(cat->GetRecNoByPath(path("@/share/Y/none")), 0);
    EXPECT_TRUE(cat->IsDataPathToroku(path("@/share/Y/sv0003").toUpper())); // letter case ignored
    EXPECT_FALSE(cat->IsDataPathToroku(path("@/share/Y/none")));
    // The highest slot is 9, so increments 1 and 3 give 10 and 12.
    EXPECT_EQ(cat->GetDataFolderName(1), 10);
    EXPECT_EQ(cat->GetDataFolderName(3), 12);
}

// ---------------------------------------------------------------------------------
// Listing

struct ListCase {
    const char *name;
    // 0 lists all rows, 1 the named ones, 2 the empty ones.
    int filter;
    // 0 uses ownOrder. 1 sorts by slot, 2 by list name, 3 by term, 4 by start of period, 5 by
    // folder, 6 by version and 7 by data code.
    int sortKind;
    bool descending;
    QList<int> expected;
    // 0 switches the term filter off. That is also the term of an empty slot.
    int nendo = 0;
    const char *shougou = "";
    // Leaves out rows whose KYOYULOCK is set. The SERVER case shows that it has no effect there.
    bool excludeFetched = false;
    int mode = LOCAL;
    const char *ownOrder = "";
};
void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

// Gives slots 1, 3 and 5 values whose order differs between the columns, so that sorting by a
// wrong column is noticed. Terms run 3, 5, 1, names 3, 1, 5 and data codes 5, 1, 3.
class Listing : public Catalogue, public ::testing::WithParamInterface<ListCase> {
protected:
    void SetUp() override
    {
        Catalogue::SetUp();
        seedSlots(5); // 2 and 4 stay empty
        // The period ends one day before the next one starts: 2024/04/01 gives 2025/03/31.
        auto named = [&](int rec, const char *ent, const char *shougou, int nendo, QDate kishu, const char *code, int major) {
            setSlot(db, rec, {{QStringLiteral("ENTTEXT"), QString::fromUtf8(ent)},
                              {QStringLiteral("SHOUGOU"), QString::fromUtf8(shougou)},
                              {QStringLiteral("NENDO"), qint64(nendo)},
                              {QStringLiteral("KISHU"), kishu},
                              {QStringLiteral("KIMATU"), kishu.addYears(1).addDays(-1)},
                              {QStringLiteral("DATACODE"), QString::fromUtf8(code)},
                              {QStringLiteral("VER_MAJOR"), qint64(major)}});
        };
        named(1, "B社", "株式会社B", 12, QDate(2024, 4, 1), "002", 5);
        named(3, "A社", "株式会社A", 10, QDate(2022, 4, 1), "003", 4);
        named(5, "C社", "株式会社C", 11, QDate(2023, 4, 1), "001", 6);
        // The one fetched row, for the cases with excludeFetched.
        setSlot(db, 5, {{QStringLiteral("KYOYULOCK"), qint64(1)}});
        // Empty slots keep term 0 and a zero period; their folders sort like their numbers.
    }
};

// The filters are kept in the catalogue and must be set before Execute, which applies them and
// fills rows().
TEST_P(Listing, ListsTheRowsOfTheFilterInTheOrderOfTheSortKind)
{
    const ListCase c = GetParam();
    cat->setConnectionMode(c.mode);
    cat->setListFilter(c.filter);
    cat->setNendoFilter(c.nendo);
    cat->setShougouFilter(QString::fromUtf8(c.shougou));
    cat->Execute(c.excludeFetched, c.sortKind, c.descending, QString::fromUtf8(c.ownOrder));
    EXPECT_EQ(slotsOf(cat->rows()), c.expected);
    EXPECT_TRUE(messages.shown.empty());
}

// Sorting by slot mixes named and empty rows. The other column sorts put the named rows first in
// both directions: by term 3, 5, 1, 2, 4 and descending 1, 5, 3, 4, 2, so each group is reversed
// by itself. Filter 2 lists nothing with the own order or by slot, yet works with the term sort.
// The own order may be written in lower case and contain upper().
INSTANTIATE_TEST_SUITE_P(
    FiltersAndSorts, Listing,
    ::testing::Values(
        ListCase{"EmptyRowsWithOwnOrderListNothing", 2, 0, false, {}, 0, "", false, LOCAL, "ORDER BY REC"},
        ListCase{"EmptyRowsBySlotListNothing", 2, 1, false, {}},
        ListCase{"AllBySlot", 0, 1, false, {1, 2, 3, 4, 5}},
        ListCase{"AllBySlotDescending", 0, 1, true, {5, 4, 3, 2, 1}},
        ListCase{"AllByTermNamedFirst", 0, 3, false, {3, 5, 1, 2, 4}},
        ListCase{"AllByTermDescending", 0, 3, true, {1, 5, 3, 4, 2}},
        ListCase{"AllByListName", 0, 2, false, {3, 1, 5, 2, 4}},
        ListCase{"AllByPeriodStart", 0, 4, false, {3, 5, 1, 2, 4}},
        ListCase{"AllByFolder", 0, 5, false, {1, 3, 5, 2, 4}},
        ListCase{"AllByFolderDescending", 0, 5, true, {5, 3, 1, 4, 2}},
        ListCase{"AllByVersion", 0, 6, false, {3, 1, 5, 2, 4}},
        ListCase{"AllByDataCode", 0, 7, false, {5, 1, 3, 2, 4}},
        ListCase{"AllWithOwnOrder", 0, 0, false, {1, 5, 3, 2, 4}, 0, "", false, LOCAL, "order by NENDO desc, upper(PASNAME)"},
        ListCase{"NamedBySlot", 1, 1, false, {1, 3, 5}},
        ListCase{"NamedByTermDescending", 1, 3, true, {1, 5, 3}},
        ListCase{"EmptyByTerm", 2, 3, false, {2, 4}},
        ListCase{"EmptyByTermDescending", 2, 3, true, {4, 2}},
        ListCase{"TermFilter", 0, 1, false, {5}, 11},
        ListCase{"CompanyFilter", 0, 1, false, {3}, 0, "株式会社A"},
        ListCase{"FetchedRowsExcluded", 0, 1, false, {1, 2, 3, 4}, 0, "", true},
        ListCase{"ExclusionIgnoredInServerMode", 0, 1, false, {1, 2, 3, 4, 5}, 0, "", true, SERVER}),
    [](const auto &info) { return std::string(info.param.name); });

// The own order becomes part of the statement, so it is checked first. The four texts try a second
// statement, a subquery, a missing ORDER BY and a column outside the permitted ones.
TEST_F(Listing, OwnOrderThatIsNotAnOrderOfCatalogueColumnsIsRefused)
{
    for (const char *order : {"ORDER BY REC; DELETE FROM DATALIST", "ORDER BY (SELECT 1 FROM RDB$DATABASE)", "REC",
                              "ORDER BY PASSWORD"}) {
        SCOPED_TRACE(order);
        // Emptied for each text, so that exactly one message per refusal can be expected.
        messages.shown.clear();
        EXPECT_FALSE(dm->errors().attempt([&] { cat->Execute(false, 0, false, QString::fromUtf8(order)); }));
        // A refused order must not leave rows of an earlier listing behind.
        EXPECT_TRUE(cat->rows().isEmpty());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("データリストの取得に失敗しました。")));
    }
    // The DELETE hidden in the first text was not run.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST")), 5);
}

// Execute builds a tree: each parent row carries its children, and childRows() holds the children
// of the whole listing as well.
TEST_F(Listing, RowsCarryTheirChildrenAndTheirFields)
{
    setSlot(db, 1, {{QStringLiteral("GASSAN"), qint64(1)}});
    addChild(db, 1, 1, path("@/DATA/0001/0001"), {{QStringLiteral("ENTTEXT"), QStringLiteral("本店")}});
    addChild(db, 1, 2, path("@/DATA/0001/0002"), {{QStringLiteral("ENTTEXT"), QStringLiteral("支店")}});
    cat->Execute(false, 1, false);
    ASSERT_EQ(cat->rows().size(), 5);
    const TDataSentakuRec &first = cat->rows()[0];
    EXPECT_EQ(first.Data.EntText, QStringLiteral("B社"));
    EXPECT_EQ(first.Data.DispName, QStringLiteral("B社"));
    EXPECT_EQ(first.Data.Nendo, 12);
    // Not a column of the row as seeded, but built from the start and end dates.
    EXPECT_EQ(first.Data.KikanText, QStringLiteral("2024/04/01 ～ 2025/03/31"));
    EXPECT_EQ(first.Data.LocalPath, path("@/DATA/0001"));
    EXPECT_EQ(first.Data.GroupId, 10000);
    ASSERT_EQ(first.Children.size(), 2);
    EXPECT_EQ(first.Children[1].DispName, QStringLiteral("02 支店"));
    EXPECT_EQ(cat->childRows().size(), 2);
    const TDataSentakuRec &empty = cat->rows()[1];
    EXPECT_EQ(empty.Data.KikanText, QStringLiteral("～"));
    // The stored zero date is handed out as an invalid date, so callers can test it with
    // isValid().
    EXPECT_FALSE(empty.Data.Kishu.isValid());
    EXPECT_TRUE(empty.Children.isEmpty());
}

// ---------------------------------------------------------------------------------
// Writing rows

struct EmptiedCase {
    const char *name;
    const char *shougou;
    bool withPeriod;
    // Children of slot 1 expected after the update, out of the two that were added.
    int childrenLeft;
};
void PrintTo(const EmptiedCase &c, std::ostream *os) { *os << c.name; }

class StoringASlot : public Catalogue, public ::testing::WithParamInterface<EmptiedCase> {};

// Whether the children go is decided by the record being written, not by the row already stored,
// which has names and a period in all three cases.
TEST_P(StoringASlot, DropsTheChildrenOnlyOfAnEmptiedSlot)
{
    const EmptiedCase c = GetParam();
    seedSlots(3);
    setSlot(db, 1, {{QStringLiteral("ENTTEXT"), QStringLiteral("合算")}, {QStringLiteral("SHOUGOU"), QStringLiteral("合算商事")},
                    {QStringLiteral("GASSAN"), qint64(1)}, {QStringLiteral("KISHU"), QDate(2024, 4, 1)},
                    {QStringLiteral("KIMATU"), QDate(2025, 3, 31)}});
    addChild(db, 1, 1, path("@/DATA/0001/0001"));
    addChild(db, 1, 2, path("@/DATA/0001/0002"));
    addChild(db, 3, 1, path("@/DATA/0003/0001"));

    TDataListRec r;
    cat->ClearRecord(r, path("@/DATA/0001"));
    r.Rec = 1;
    // Either a company name or a period is enough for the slot to count as used. Only the case
    // without both loses its children.
    r.Shougou = QString::fromUtf8(c.shougou);
    if (c.withPeriod) {
        r.Kishu = QDate(2024, 4, 1);
        r.Kimatu = QDate(2025, 3, 31);
    }
    ASSERT_TRUE(cat->UpdateDataListRecord(r, false));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1")), c.childrenLeft);
    // Control row: the deletion must not reach the child of another slot.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=3")), 1);
    EXPECT_EQ(text(db, QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=1")), QString::fromUtf8(c.shougou));
    // A missing date is stored as 1899/12/30. The cast drops the time part, so that the text is a
    // plain date.
    EXPECT_EQ(text(db, QStringLiteral("SELECT CAST(KISHU AS DATE) FROM DATALIST WHERE REC=1")),
              c.withPeriod ? QStringLiteral("2024/04/01") : QStringLiteral("1899/12/30"));
}

INSTANTIATE_TEST_SUITE_P(Slots, StoringASlot,
                         ::testing::Values(EmptiedCase{"EmptiedSlot", "", false, 0},
                                           EmptiedCase{"SlotWithCompanyName", "合算商事", false, 2},
                                           EmptiedCase{"SlotWithPeriod", "", true, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// Writes a record with every kind of field and reads the row into a fresh one, so that nothing can
// survive merely in memory.
TEST_F(Catalogue, RecordsAreStoredAndReadBackWithTheirNamesCutToTheColumns)
{
    seedSlots(2);
    TDataListRec r;
    cat->ClearRecord(r, path("@/DATA/0002"));
    r.Rec = 2;
    // 22 characters, of which the column keeps the first 20. The length counts characters, not
    // bytes.
    r.EntText = QStringLiteral("一二三四五六七八九十一二三四五六七八九十超過");
    r.Shougou = QStringLiteral("株式会社テスト①");
    // 12 characters, cut to 10.
    r.DataCode = QStringLiteral("ABCDEFGHIJKL");
    r.Nendo = 7;
    r.Kishu = QDate(2024, 1, 1);
    r.Kimatu = QDate(2024, 12, 31);
    r.DataType = 2;
    r.VerMajor = 5;
    r.VerMinor1 = 1;
    r.VerText = QStringLiteral("13版");
    r.UpdateLock = 1;
    r.DataStatus = 1;
    ASSERT_TRUE(cat->UpdateDataListRecord(r, false));
    const TDataListRec back = readSlot(2);
    EXPECT_EQ(back.EntText, r.EntText.left(20));
    EXPECT_EQ(back.Shougou, r.Shougou);
    EXPECT_EQ(back.DataCode, QStringLiteral("ABCDEFGHIJ"));
    EXPECT_EQ(back.Kishu, r.Kishu);
    EXPECT_EQ(back.Kimatu, r.Kimatu);
    EXPECT_EQ(back.KikanText, QStringLiteral("2024/01/01 ～ 2024/12/31"));
    EXPECT_EQ(back.DataType, 2);
    EXPECT_EQ(back.VerText, QStringLiteral("13版"));
    EXPECT_EQ(back.UpdateLock, 1);
    EXPECT_EQ(back.DataStatus, 1);
    // LocalPath is worked out again on reading. For a row that is not shared it is the stored
    // folder.
    EXPECT_EQ(back.LocalPath, path("@/DATA/0002"));

    // Slot 0 and a folder of blanks are refused without a word.
    r.Rec = 0;
    // The refusal shows in the result alone: no exception and no message, so callers have to look
    // at the return value.
    EXPECT_FALSE(cat->UpdateDataListRecord(r, false));
    r.Rec = 2;
    // A full-width space followed by a normal one; both count as blank.
    r.PasName = QStringLiteral("　 ");
    EXPECT_FALSE(cat->UpdateDataListRecord(r, false));
    EXPECT_TRUE(messages.shown.empty());
}

// A child is identified by parent slot and row number. The first write finds no such row and
// inserts it, the second finds it and updates it.
TEST_F(Catalogue, ChildRowsAreInsertedThenUpdated)
{
    seedSlots(2);
    TDataListRec child;
    cat->ClearRecord(child, path("@/DATA/0002/0001"));
    child.Rec = 2;
    child.RowNo = 1;
    // This mark sends the generic update and lookup calls to CHILD_DATALIST instead of DATALIST.
    child.Gassan = GassanChild;
    child.EntText = QStringLiteral("本店");
    ASSERT_TRUE(cat->UpdateDataListRecord(child, false)); // goes to CHILD_DATALIST
    child.EntText = QStringLiteral("本店改");
    ASSERT_TRUE(cat->UpdateDataListChildRecord(child, false));
    // Still one row, so the second call did not insert another.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=2")), 1);
    EXPECT_EQ(text(db, QStringLiteral("SELECT ENTTEXT FROM CHILD_DATALIST WHERE REC=2 AND ROWNO=1")), QStringLiteral("本店改"));

    TDataListRec again;
    cat->ClearRecord(again, {});
    again.Rec = 2;
    again.RowNo = 1;
    again.Gassan = GassanChild;
    ASSERT_TRUE(cat->GetDataListRecord(TDataSentakuListCtl::LookupBySlot, again));
    EXPECT_EQ(again.EntText, QStringLiteral("本店改"));
    EXPECT_EQ(again.PasName, path("@/DATA/0002/0001"));

    // Outside LOCAL mode child rows are not written.
    cat->setConnectionMode(SERVER);
    // A new row number, so that a write would show up as a second row.
    child.RowNo = 2;
    // Returns true although nothing is stored: in this mode skipping the row is not an error.
    EXPECT_TRUE(cat->UpdateDataListChildRecord(child, false));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=2")), 1);
}

// The limit is DataListCnt, 120 here. Slot 37 lies within it and keeps its row, while slot 130
// lies above it and is removed. The children go in both cases.
TEST_F(Catalogue, DeletingKeepsPermanentSlotsAndRemovesExtraSlotsAndChildren)
{
    seedSlots(120);
    dstest::execSql(db, QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT) VALUES (130, 10000, :P, 'extra')"),
                    {{QStringLiteral("P"), path("@/DATA/0130")}});
    addChild(db, 37, 1, path("@/DATA/0037/0001"));
    addChild(db, 37, 2, path("@/DATA/0037/0002"));
    addChild(db, 130, 1, path("@/DATA/0130/0001"));

    ASSERT_TRUE(cat->DeleteDataListRecord(readSlot(37)));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE REC=37")), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=37")), 0);

    ASSERT_TRUE(cat->DeleteDataListRecord(readSlot(130)));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE REC=130")), 0);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST")), 0);
    // The 120 permanent rows are left, since 130 was the only extra one.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST")), 120);

    // Renumbering and inserting are for the server modes.
    cat->RenumberSlots();
    TDataListRec r;
    cat->ClearRecord(r, path("@/DATA/0200"));
    // Refused with false and without a message. RenumberSlots just before it returns nothing and
    // reports nothing either.
    EXPECT_FALSE(cat->InsertDataListRecord(r));
    EXPECT_TRUE(messages.shown.empty());
}

// InfoToRecord carries the description of a data folder into a catalogue record. Slot, row number,
// folder and shared flag must already be set in the record, because the name, the kind of row, the
// fetched flag and the working folder depend on them.
TEST_F(Catalogue, InfoToRecordCopiesTheDescriptionAndItsLocks)
{
    TDataInfomationRec info;
    TDataInfomation::ClearInfoRec(info);
    info.DataCode = QStringLiteral("A01");
    info.DataListName = QString();
    info.Shougou = QStringLiteral("株式会社テスト");
    info.Nendo = 12;
    info.Kishu = QStringLiteral("2024/04/01");
    // Text that is no date must give an invalid date, and the period text then ends after the
    // tilde.
    info.Kimatu = QStringLiteral("not a date");
    info.DataType = 1;
    info.CodeType = 2;
    info.Tanto = 4;
    info.VerMajor = 5;
    info.VerMinor1 = 0;
    info.VerMinor2 = 5;
    info.VerText = QStringLiteral("13版");
    info.UpdateLock = 1;
    info.Status = DataStatusLocked;
    // Group 10000 and login number 7. The record takes over just the 7, as the remainder of
    // dividing by 10000.
    info.StatusOpCode = 10000 * 10000 + 7;
    info.ShareStatus = 2;
    // Names this operator as the holder, which for a row that is not shared is enough to count as
    // fetched.
    info.ShareOpCode = sd.OperatorCode;

    struct Case {
        const char *name;
        int rowNo;
        int netDrive;
        const char *listName;
        const char *expectedName;
        int expectedGassan;
    };
    // An empty list name is replaced by the company name. The marker text of an unused slot stays
    // on a local row but is replaced on a shared one. A row number above 0 turns the record into a
    // child, with kind 10.
    const Case cases[] = {
        {"EmptyNameTakesTheCompanyName", 0, 0, "", "株式会社テスト", 0},
        {"LocalRowKeepsTheEmptySlotName", 0, 0, "空き領域", "空き領域", 0},
        {"SharedRowReplacesTheEmptySlotName", 0, 1, "新しい領域", "株式会社テスト", 0},
        {"ChildBecomesADistributedChild", 2, 0, "支店", "支店", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDataListRec r;
        cat->ClearRecord(r, path("@/share/sv0001"));
        r.Rec = 3;
        r.RowNo = c.rowNo;
        r.NetDrive = c.netDrive;
        info.DataListName = QString::fromUtf8(c.listName);
        cat->InfoToRecord(info, r);
        EXPECT_EQ(r.EntText, QString::fromUtf8(c.expectedName));
        EXPECT_EQ(r.DispName, r.EntText);
        EXPECT_EQ(r.Gassan, c.expectedGassan);
        EXPECT_EQ(r.DataCode, QStringLiteral("A01"));
        EXPECT_EQ(r.Kishu, QDate(2024, 4, 1));
        EXPECT_FALSE(r.Kimatu.isValid());
        EXPECT_EQ(r.KikanText, QStringLiteral("2024/04/01 ～"));
        EXPECT_EQ(r.DataLock, 7); // the locking operator's login number
        // Fetched by this operator; a shared row only when this computer holds its claim.
        EXPECT_EQ(r.KyoyuLock, c.netDrive ? 0 : 1);
        EXPECT_EQ(r.VerMinor2, 5);
        EXPECT_EQ(r.VerText, QStringLiteral("13版"));
        EXPECT_EQ(r.UpdateLock, 1);
        EXPECT_EQ(r.Tantou, 4);
        EXPECT_EQ(r.PasName, path("@/share/sv0001"));
        // A shared row in slot 3 works in "@/DATA/0003", a row that is not shared in its own
        // folder.
        EXPECT_EQ(r.LocalPath, c.netDrive ? path("@/DATA/0003") : path("@/share/sv0001"));
    }

    // The shared row with this computer's claim for its working folder: fetched here.
    {
        QDir().mkpath(path("@/share/sv0001"));
        // The claim is a hidden file in the shared folder, named after the data file: for
        // "tmacc.fdb" it would be ".tmacc-holder".
        QFile claim(path("@/share/sv0001") + u'/' + u'.' + QFileInfo(datastore::DataFileName(sd)).completeBaseName()
                    + QStringLiteral("-holder"));
        ASSERT_TRUE(claim.open(QIODevice::WriteOnly));
        // Computer name and local folder are what tie the claim to this computer and to slot 3.
        // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the name cannot
        // disturb the folder.
        claim.write(QStringLiteral("PCNAME=%1\nPROCESSID=1\nPROCESSSTART=x\nLOCALFOLDER=%2\nOPCODE=%3\nOPERATOR=x\nPHASE=held\n"
                                   "TIME=2025/01/01 09:00:00\nTOKEN=t\n")
                        .arg(platform::computerName(), path("@/DATA/0003"))
                        .arg(sd.OperatorCode)
                        .toUtf8());
        // Closing writes the buffered text out, so that InfoToRecord finds the complete claim.
        claim.close();
        TDataListRec r;
        cat->ClearRecord(r, path("@/share/sv0001"));
        r.Rec = 3;
        r.NetDrive = 1;
        cat->InfoToRecord(info, r);
        EXPECT_EQ(r.KyoyuLock, 1);
        // Claimed by another computer (the same operator there): not fetched here.
        claim.open(QIODevice::WriteOnly);
        // Opening with WriteOnly emptied the file, so this replaces the first claim. ShareOpCode
        // still names this operator, which shows that a shared row depends on the claim and not on
        // the operator alone.
        claim.write("PCNAME=pc-other\nPROCESSID=1\nPROCESSSTART=x\nLOCALFOLDER=/x\nOPCODE=1\nOPERATOR=x\nPHASE=held\nTIME=t\nTOKEN=t\n");
        claim.close();
        TDataListRec other;
        cat->ClearRecord(other, path("@/share/sv0001"));
        other.Rec = 3;
        other.NetDrive = 1;
        cat->InfoToRecord(info, other);
        EXPECT_EQ(other.KyoyuLock, 0);
    }

    // Held by another operator: not fetched here.
    info.ShareOpCode = sd.OperatorCode + 1;
    // StatusOpCode still holds login number 7, but it counts as a lock only while the status is
    // "locked", so DataLock ends up 0.
    info.Status = DataStatusInUse;
    TDataListRec r;
    cat->ClearRecord(r, path("@/share/sv0001"));
    cat->InfoToRecord(info, r);
    EXPECT_EQ(r.KyoyuLock, 0);
    EXPECT_EQ(r.DataLock, 0);
}

// ---------------------------------------------------------------------------------
// The shared-folder mirror

class SharedMirror : public Catalogue {
protected:
    void SetUp() override
    {
        Catalogue::SetUp();
        seedSlots(10);
        // Two slots with the same shared folder, to show what applies to the folder and what to a
        // single slot.
        for (const int rec : {5, 9})
            setSlot(db, rec, {{QStringLiteral("PASNAME"), path("@/share/sv0003")}, {QStringLiteral("NETDRIVE"), qint64(1)}});
        // The folder has to exist on disk, since a shared row whose folder is missing gets no
        // mirror row.
        QDir().mkpath(path("@/share/sv0003/0001"));
    }
    // Reads slot 5 and fills in names and a period in memory; nothing is stored until a test
    // writes the record. The period is needed as well, because a named row without one is not
    // mirrored.
    TDataListRec sharedRow(const char *name)
    {
        TDataListRec r = readSlot(5);
        r.EntText = QString::fromUtf8(name);
        r.Shougou = QStringLiteral("共有商事");
        r.Nendo = 3;
        r.Kishu = QDate(2024, 4, 1);
        r.Kimatu = QDate(2025, 3, 31);
        return r;
    }
    int mirrorCount() { return scalar(db, QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST")); }
};

TEST_F(SharedMirror, StoringASharedRowMirrorsItAndCopiesItsLock)
{
    TDataListRec r = sharedRow("共有A");
    r.DataLock = 4;
    ASSERT_TRUE(cat->UpdateDataListRecord(r, true));
    EXPECT_EQ(mirrorCount(), 1);
    // The mirror row has number 1, not 5, because the mirror counts its own slots. The letter S
    // comes from the drive map.
    EXPECT_EQ(text(db, QStringLiteral("SELECT DRIVELETTER || '|' || REC || '|' || PASNAME || '|' || ENTTEXT FROM SERVERDATALIST")),
              QStringLiteral("S|1|") + path("@/share/sv0003") + QStringLiteral("|共有A"));
    // Slot 9 was not written itself, but points to the same folder and so receives the same lock.
    EXPECT_EQ(ints(db, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC IN (5, 9) ORDER BY REC")), QList<int>({4, 4}));

    // Without names the mirror keeps its list name and takes the rest.
    r.EntText = QStringLiteral("変更");
    r.Nendo = 4;
    // With false as second argument the mirror keeps its name "共有A", while the term changes from 3
    // to 4.
    ASSERT_TRUE(cat->UpdateDataListRecord(r, false));
    EXPECT_EQ(mirrorCount(), 1);
    EXPECT_EQ(text(db, QStringLiteral("SELECT ENTTEXT || '|' || NENDO FROM SERVERDATALIST")), QStringLiteral("共有A|4"));

    // A shared child mirrors below its parent's mirror row.
    TDataListRec child = r;
    child.RowNo = 1;
    child.Gassan = GassanChild;
    child.PasName = path("@/share/sv0003/0001");
    child.EntText = QStringLiteral("本店");
    ASSERT_TRUE(cat->UpdateDataListRecord(child, true));
    // REC is the parent's number in the mirror, 1, not its catalogue slot 5.
    EXPECT_EQ(text(db, QStringLiteral("SELECT REC || '|' || ROWNO || '|' || ENTTEXT FROM CHILD_SERVERDATALIST")),
              QStringLiteral("1|1|本店"));
    // The child is stored in the catalogue under slot 5 as well.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=5")), 1);
    // Takes the mirror number 1, not a catalogue slot. No row number is set, which makes the call
    // cover all children.
    ASSERT_TRUE(cat->DeleteServerDataListChildRecord(record(1, path("@/share/sv0003")))); // all children of mirror slot 1
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_SERVERDATALIST")), 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SharedMirror, DeletingTheChildrenOfASharedParentTakesTheirMirrorRowsBelowItsFolderOnly)
{
    ASSERT_TRUE(cat->UpdateDataListRecord(sharedRow("共有A"), true)); // mirror slot 1
    // The third folder starts with the text "sv0003" but belongs to "sv0003b", so it must survive
    // the deletion of the parent's children.
    const std::tuple<int, int, const char *> mirrorChildren[] = {
        {1, 1, "@/share/sv0003/0001"}, {1, 2, "@/share/sv0003/0002"}, {1, 3, "@/share/sv0003b/0001"}};
    for (const auto &[rec, rowNo, folder] : mirrorChildren) {
        dstest::execSql(db, QStringLiteral("INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) "
                                           "VALUES (10000, 'S', :R, :N, :P)"),
                        {{QStringLiteral("R"), qint64(rec)}, {QStringLiteral("N"), qint64(rowNo)}, {QStringLiteral("P"), path(folder)}});
    }
    addChild(db, 5, 1, path("@/share/sv0003/0001"), {{QStringLiteral("NETDRIVE"), qint64(1)}});
    addChild(db, 5, 2, path("@/share/sv0003/0002"), {{QStringLiteral("NETDRIVE"), qint64(1)}});
    // The same folder as the first child of slot 5, but under slot 9, so it must stay when slot 5
    // is cleared.
    addChild(db, 9, 1, path("@/share/sv0003/0001"), {{QStringLiteral("NETDRIVE"), qint64(1)}});

    // One child: its own row and its own mirror row.
    TDataListRec child = readSlot(5);
    // With row number and child mark set, the call removes this one child. With the parent record
    // further down it removes all that are left.
    child.RowNo = 2;
    child.Gassan = GassanChild;
    child.PasName = path("@/share/sv0003/0002");
    ASSERT_TRUE(cat->DeleteDataListChildRecord(child));
    EXPECT_EQ(ints(db, QStringLiteral("SELECT ROWNO FROM CHILD_DATALIST WHERE REC=5")), QList<int>({1}));
    EXPECT_EQ(ints(db, QStringLiteral("SELECT ROWNO FROM CHILD_SERVERDATALIST ORDER BY ROWNO")), QList<int>({1, 3}));

    // The parent: all its children, and the mirror children below its folder.
    ASSERT_TRUE(cat->DeleteDataListChildRecord(readSlot(5)));
    EXPECT_EQ(ints(db, QStringLiteral("SELECT REC FROM CHILD_DATALIST")), QList<int>({9}));
    // Mirror rows are chosen by folder: 1 lies below "sv0003" and goes, 3 lies below "sv0003b" and
    // stays.
    EXPECT_EQ(ints(db, QStringLiteral("SELECT ROWNO FROM CHILD_SERVERDATALIST")), QList<int>({3}));

    // Other modes and a blank folder.
    cat->setConnectionMode(SERVER);
    // In SERVER mode the call returns true and leaves the row, as the next check shows.
    EXPECT_TRUE(cat->DeleteDataListChildRecord(readSlot(9)));
    EXPECT_EQ(ints(db, QStringLiteral("SELECT REC FROM CHILD_DATALIST")), QList<int>({9}));
    cat->setConnectionMode(LOCAL);
    EXPECT_FALSE(cat->DeleteDataListChildRecord(record(9, QStringLiteral(" "))));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SharedMirror, NoMirrorForAMissingFolderAndNoneLeftForANamedRowWithoutPeriod)
{
    // This folder is not created on disk, so the catalogue row is updated but no mirror row
    // appears.
    setSlot(db, 6, {{QStringLiteral("PASNAME"), path("@/share/sv0099")}, {QStringLiteral("NETDRIVE"), qint64(1)}});
    TDataListRec missing = readSlot(6);
    missing.EntText = QStringLiteral("無い");
    ASSERT_TRUE(cat->UpdateDataListRecord(missing, true));
    EXPECT_EQ(mirrorCount(), 0);

    ASSERT_TRUE(cat->UpdateDataListRecord(sharedRow("共有A"), true));
    ASSERT_EQ(mirrorCount(), 1);
    TDataListRec noPeriod = sharedRow("共有A");
    // The name stays and the period goes. That is enough to remove the mirror row that the
    // previous update made.
    noPeriod.Kishu = noPeriod.Kimatu = QDate();
    ASSERT_TRUE(cat->UpdateDataListRecord(noPeriod, true));
    EXPECT_EQ(mirrorCount(), 0);
}

TEST_F(SharedMirror, AFailedMirrorLeavesTheCatalogueUnchangedAndIsReportedWithItsContext)
{
    // The mirror table requires a known group: group 20000 makes the mirror insert fail
    // after the catalogue row was updated.
    TDataListRec r = sharedRow("新しい名前");
    // Changed after the record was read, so that the read still runs with the known group.
    sd.GroupId = 20000;
    ASSERT_FALSE(dm->errors().attempt([&] { cat->UpdateDataListRecord(r, true); }));
    // The catalogue row was already updated when the mirror failed, so an empty name here proves
    // the rollback.
    EXPECT_EQ(text(db, QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=5")), QString());
    EXPECT_FALSE(dm->Def.IBTransactionDEF.isActive());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("共有データリストの更新に失敗しました。")));
    // The log names the inner method that failed, not the UpdateDataListRecord call that the test
    // made.
    EXPECT_TRUE(logText().contains("Error=TDataSentakuListCtl.UpdateServerDataListRecord"));

    // Without the reporter the failure propagates and nothing is shown, the catalogue still unchanged.
    EXPECT_THROW(cat->UpdateDataListRecord(r, true), DbFailure);
    EXPECT_EQ(text(db, QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=5")), QString());
    // Still the one message from the first attempt, since showing it is the reporter's task.
    EXPECT_EQ(messages.shown.size(), 1u);
}

// When a transaction is already active, the update joins it and leaves the commit or rollback to
// the caller. Otherwise it ends its own.
TEST_F(SharedMirror, InsideTheCallersTransactionNothingIsCommitted)
{
    // The connection has to be open before a transaction can be started on it.
    ASSERT_TRUE(dm->Def.fnAccDefConnected());
    dm->Def.IBTransactionDEF.start();
    ASSERT_TRUE(cat->UpdateDataListRecord(sharedRow("共有A"), true));
    // Still active, so the update did not commit what the caller began.
    EXPECT_TRUE(dm->Def.IBTransactionDEF.isActive());
    dm->Def.IBTransactionDEF.rollback();
    EXPECT_EQ(text(db, QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=5")), QString());
    // The rollback took back the mirror row together with the catalogue row.
    EXPECT_EQ(mirrorCount(), 0);
}

TEST_F(Catalogue, AFolderTooLongForItsColumnIsReportedAndWritesNothing)
{
    seedSlots(2);
    TDataListRec r = readSlot(2);
    r.EntText = QStringLiteral("名前");
    // 300 characters are more than the folder column holds. Unlike names, a folder is not cut,
    // because a shortened path would point elsewhere.
    r.PasName = path("@/DATA/") + QString(300, u'x');
    ASSERT_FALSE(dm->errors().attempt([&] { cat->UpdateDataListRecord(r, false); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("データリストの更新に失敗しました。")));
    EXPECT_TRUE(logText().contains("Error=TDataSentakuListCtl.UpdateDataListRecord"));
    EXPECT_EQ(text(db, QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), QString());
}

struct NextFolderCase {
    const char *name;
    const char *root;
    // Added to the highest number found, so 1 asks for the next free name.
    int increment;
    const char *expected;
};
void PrintTo(const NextFolderCase &c, std::ostream *os) { *os << c.name; }

// Fills the mirror with folders on two drives. "a_b" and "axb" are there because an underscore
// matches any character in SQL LIKE.
class NextServerFolder : public Catalogue, public ::testing::WithParamInterface<NextFolderCase> {
protected:
    void SetUp() override
    {
        Catalogue::SetUp();
        const std::tuple<const char *, int, const char *> rows[] = {
            {"S", 1, "@/share/sv0003"},     {"S", 2, "@/share/sv0012"}, {"S", 3, "@/share/a_b/sv0005"},
            {"S", 4, "@/share/axb/sv0009"}, {"T", 1, "@/other/sv0040"},
        };
        for (const auto &[letter, rec, folder] : rows) {
            dstest::execSql(db, QStringLiteral("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) "
                                               "VALUES (10000, :L, :R, :P)"),
                            {{QStringLiteral("L"), QString::fromLatin1(letter)},
                             {QStringLiteral("R"), qint64(rec)},
                             {QStringLiteral("P"), path(folder)}});
        }
    }
};

// The name is "sv" and the highest number found below the root plus the increment, padded to four
// digits.
TEST_P(NextServerFolder, FollowsTheHighestSharedFolderOfTheDrive)
{
    const NextFolderCase c = GetParam();
    EXPECT_EQ(cat->NextServerFolderName(path(c.root), c.increment), QString::fromLatin1(c.expected));
}

// Below "@/share" the highest is sv0012, so increment 1 gives sv0013 and 2 gives sv0014. For "a_b"
// the result is sv0006; a pattern without escaping would also find sv0009 in "axb" and give
// sv0010. A root without folders or without a drive letter starts at sv0001.
INSTANTIATE_TEST_SUITE_P(
    Roots, NextServerFolder,
    ::testing::Values(NextFolderCase{"AfterSv0012", "@/share", 1, "sv0013"},
                      NextFolderCase{"IncrementTwoWithTrailingSlash", "@/share/", 2, "sv0014"},
                      NextFolderCase{"OtherDrive", "@/other", 1, "sv0041"},
                      NextFolderCase{"NoSharedFolderYet", "@/share/sub/empty", 1, "sv0001"},
                      NextFolderCase{"UnderscoreOfTheRootIsNoWildcard", "@/share/a_b", 1, "sv0006"},
                      NextFolderCase{"NoDriveLetter", "@/elsewhere", 1, "sv0001"}),
    [](const auto &info) { return std::string(info.param.name); });

// With 1 as first argument ServerExecute reads the folders from disk, drops the stored mirror of
// that drive and leaves storing the new rows to the caller. With 0 it lists the stored mirror.
TEST_F(Catalogue, SharedListRebuildListsTheSubFoldersAndDropsTheDrivesMirror)
{
    // Created in descending order, so that the ascending result must come from sorting.
    for (const char *dir : {"@/share/sv0002/0002", "@/share/sv0002/0001", "@/share/sv0001"})
        QDir().mkpath(path(dir));
    // A plain file beside the folders, which must not become a row.
    QFile file(path("@/share/readme.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // An outdated row of drive S that the rebuild has to remove. The row on drive T must stay.
    dstest::execSql(db, QStringLiteral("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, 'S', 7, 'x')"));
    dstest::execSql(db, QStringLiteral("INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) "
                                       "VALUES (10000, 'S', 7, 1, 'x/1')"));
    dstest::execSql(db, QStringLiteral("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, 'T', 7, 'y')"));

    // Only in shared-list mode.
    cat->ServerExecute(1, path("@/share"), 0, false);
    EXPECT_TRUE(cat->rows().isEmpty());
    // Without shared-list mode the call does nothing, so the old rows of both drives are still
    // there.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST")), 2);

    cat->setSharedListMode(true);
    cat->ServerExecute(1, path("@/share"), 0, false);
    ASSERT_EQ(cat->rows().size(), 2);
    const TDataSentakuRec &first = cat->rows()[0];
    EXPECT_EQ(first.Data.PasName, path("@/share/sv0001"));
    // A rebuilt row knows just its folder, so it carries the marker text of an unused slot until
    // its description is read.
    EXPECT_EQ(first.Data.EntText, QStringLiteral("空き領域"));
    EXPECT_EQ(first.Data.KikanText, QStringLiteral("～"));
    EXPECT_EQ(first.Data.Nendo, 0);
    EXPECT_EQ(first.Data.NetDrive, 1);
    const TDataSentakuRec &second = cat->rows()[1];
    ASSERT_EQ(second.Children.size(), 2);
    EXPECT_EQ(second.Children[0].PasName, path("@/share/sv0002/0001"));
    // Row numbers follow the sorted sub-folders, 0001 before 0002.
    EXPECT_EQ(second.Children[0].RowNo, 1);
    EXPECT_EQ(second.Children[1].RowNo, 2);
    EXPECT_EQ(second.Children[1].Gassan, GassanChild);
    EXPECT_EQ(cat->childRows().size(), 2);
    // None for drive S although two rows were listed: they exist in memory alone until the caller
    // stores them.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST WHERE DRIVELETTER='S'")), 0);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST WHERE DRIVELETTER='T'")), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_SERVERDATALIST")), 0);

    // The caller stores the rows; the next listing reads them back.
    for (const TDataSentakuRec &row : cat->rows()) {
        // The parent is stored before its children, since their mirror rows hang below the number
        // of the parent's row.
        ASSERT_TRUE(cat->UpdateServerDataListRecord(row.Data, true));
        for (const TDataListRec &child : row.Children)
            ASSERT_TRUE(cat->UpdateServerDataListRecord(child, true));
    }
    cat->ServerExecute(0, path("@/share"), 1, false);
    EXPECT_EQ(slotsOf(cat->rows()), QList<int>({1, 2}));
    EXPECT_EQ(cat->rows()[1].Children.size(), 2);
    EXPECT_TRUE(messages.shown.empty());
}

// Slots 1 and 4 count as empty, one through the marker text and one through a blank name.
TEST_F(Catalogue, SharedListPutsNamedRowsBeforeEmptyRowsUnderAColumnSort)
{
    const std::tuple<int, const char *, const char *, int> rows[] = {
        {1, "@/share/sv0001", "空き領域", 0}, {2, "@/share/sv0002", "B", 5},
        {3, "@/share/sv0003", "A", 3},        {4, "@/share/sv0004", "", 0},
    };
    for (const auto &[rec, folder, name, nendo] : rows) {
        dstest::execSql(db, QStringLiteral("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME, ENTTEXT, NENDO) "
                                           "VALUES (10000, 'S', :R, :P, :E, :N)"),
                        {{QStringLiteral("R"), qint64(rec)}, {QStringLiteral("P"), path(folder)},
                         {QStringLiteral("E"), QString::fromUtf8(name)}, {QStringLiteral("N"), qint64(nendo)}});
    }
    cat->setSharedListMode(true);
    // Sorting by term gives 3, 2 and descending 2, 3, each followed by 1, 4. Unlike in Execute,
    // the empty rows keep their slot order when descending. Sorting by slot or folder does not
    // separate named from empty rows: by folder descending gives 4, 3, 2, 1.
    const std::tuple<int, bool, QList<int>> cases[] = {
        {3, false, {3, 2, 1, 4}}, {3, true, {2, 3, 1, 4}}, {2, false, {3, 2, 1, 4}},
        {5, true, {4, 3, 2, 1}},  {1, false, {1, 2, 3, 4}},
    };
    for (const auto &[kind, descending, expected] : cases) {
        SCOPED_TRACE(kind);
        cat->ServerExecute(0, path("@/share"), kind, descending);
        EXPECT_EQ(slotsOf(cat->rows()), expected);
    }
    // In shared-list mode the catalogue itself is left alone.
    cat->Execute(false, 1, false);
    // The rows of the last shared listing are gone too, so Execute empties the list even in this
    // mode.
    EXPECT_TRUE(cat->rows().isEmpty());
    // Returns true without writing, so a true result does not prove here that a row was stored.
    EXPECT_TRUE(cat->UpdateDataListRecord(record(1, path("@/DATA/0001")), false));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST")), 0);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
