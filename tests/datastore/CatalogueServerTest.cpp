// The data catalogue in the server modes, against the loopback server that
// the ctest fixture starts: the reused-slot guard, appending, deleting and renumbering
// slots, and the catalogue of a data place (DATALIST_EX).

#include "CatalogueTestSupport.h"

using namespace cattest;

namespace {

// Runs the catalogue through a real server connection. SetUp copies an empty system database into
// the data folder and opens it twice: `db` is the test's own attachment for seeding and checking,
// while the catalogue works through the connection of `dm`. A check through `db` therefore sees
// what the catalogue has committed, not what it still holds in a transaction. Tests seed rows,
// call `cat`, then compare the tables and the messages that the reporter recorded.
class CatalogueServer : public dstest::ServerInstallation {
protected:
    void SetUp() override
    {
        dstest::ServerInstallation::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so this one has to
        // stop by itself before it uses the server.
        if (HasFatalFailure())
            return;
        // SystemDataFolder is read a few lines below and is not assigned here, so this call has to
        // come first.
        useServer(sd, path("@/DATA"));
        sd.GroupId = 10000;
        // The group number times 10000 plus the operator's login number: group 10000, operator 1.
        sd.OperatorCode = 10000 * 10000 + 1;
        // Slots 1 to 120 are permanent and keep their rows when deleted. Higher numbers are extra
        // slots, which can disappear and be renumbered.
        sd.DataListCnt = 120;
        QDir().mkpath(sd.SystemDataFolder);
        // The file is put in place before the server opens it, and never opened embedded.
        fbtest::databaseCopy(fb::DatabaseKind::System, sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb"));
        db = fb::Attachment::open(server.remote(sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb")), server.params);
        dm = std::make_unique<TDM>(sd, reporter);
        cat = std::make_unique<TDataSentakuListCtl>(*dm);
        cat->setConnectionMode(SERVER);
    }
    void TearDown() override
    {
        // The catalogue holds on to the data module, so it goes first. The connection check covers
        // a SetUp that stopped before the database was opened.
        cat.reset();
        dm.reset();
        if (db.isConnected())
            db.detach();
    }

    QString path(const char *p) const { return at(work->path(), p); }

    // LookupBySlot goes by Rec, so the folder can stay blank. A miss is recorded as a test
    // failure, but the record is still returned and the test goes on.
    TDataListRec readSlot(int rec)
    {
        TDataListRec r;
        cat->ClearRecord(r, {});
        r.Rec = rec;
        EXPECT_TRUE(cat->GetDataListRecord(TDataSentakuListCtl::LookupBySlot, r));
        return r;
    }

    // Inserts a bare row past the block that makeSlots creates. In DATALIST slot 121 gets the
    // folder ".../0121"; in DATALIST_EX slot 5 of place 2 gets ".../P2/5". The place is ignored
    // for DATALIST, which has no such column here.
    void addSlot(const QString &table, int place, int rec)
    {
        const bool ex = table == QLatin1String("DATALIST_EX");
        dstest::execSql(db,
                        QStringLiteral("INSERT INTO ") + table + (ex ? QStringLiteral(" (DATAPLACEREC, REC, GROUPID, PASNAME) VALUES (:PLACE, :REC, 10000, :P)")
                                                                     : QStringLiteral(" (REC, GROUPID, PASNAME) VALUES (:REC, 10000, :P)")),
                        ex ? Params{{QStringLiteral("PLACE"), qint64(place)}, {QStringLiteral("REC"), qint64(rec)},
                                    {QStringLiteral("P"), QStringLiteral("%1/P%2/%3").arg(sd.SystemDataFolder).arg(place).arg(rec)}}
                           : Params{{QStringLiteral("REC"), qint64(rec)},
                                    {QStringLiteral("P"), QStringLiteral("%1/%2").arg(sd.SystemDataFolder).arg(rec, 4, 10, QChar(u'0'))}});
    }

    void addPlace(int place)
    {
        dstest::execSql(db, QStringLiteral("INSERT INTO DATAPLACEMAN (REC, ORDERKBN, NAME, PATH) VALUES (:R, :R, :N, :P)"),
                        {{QStringLiteral("R"), qint64(place)},
                         {QStringLiteral("N"), QStringLiteral("場所%1").arg(place)},
                         {QStringLiteral("P"), path("@/PLACE")}});
    }

    // The declaration order matters: the reporter is built from `sd` and `messages`, so both must
    // exist before it and outlive it. Tests also change `sd` after SetUp and expect the catalogue
    // to follow.
    TSystemDef sd;
    RecordingDesktop messages;
    DbErrorReporter reporter{sd, messages};
    fb::Attachment db;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuListCtl> cat;
};

// The slot was read, then another computer gave it to another folder (or not).
struct GuardCase {
    const char *name;
    int mode;
    // Folder put into PASNAME after the record was read and before it is written back.
    const char *storedMeanwhile;
    // Whether the update is expected to reach the row.
    bool written;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GuardCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const GuardCase &c, std::ostream *os) { *os << c.name; }

class ReusedSlot : public CatalogueServer, public ::testing::WithParamInterface<GuardCase> {};

// The record is read while slot 5 still has its first folder, then the row is changed behind its
// back through `db`. The update must compare the folder it read with the one stored now.
TEST_P(ReusedSlot, IsLeftAloneWhenItsStoredFolderChangedMeanwhile)
{
    const GuardCase c = GetParam();
    cat->setConnectionMode(c.mode);
    makeSlots(db, 0, sd.SystemDataFolder, 6);
    TDataListRec r = readSlot(5);
    r.EntText = QStringLiteral("新しい会社");
    r.Shougou = QStringLiteral("株式会社新");
    r.Kishu = QDate(2024, 4, 1);
    r.Kimatu = QDate(2025, 3, 31);
    // The record carries names and a period, so it does not count as emptied and this child must
    // survive in every case.
    addChild(db, 5, 1, path("@/DATA/0005/0001"));
    setSlot(db, 5, {{QStringLiteral("PASNAME"), path(c.storedMeanwhile)}});

    // The result is true even when the guard skips the write, so only the stored row tells the two
    // outcomes apart.
    EXPECT_TRUE(cat->UpdateDataListRecord(r, false));
    EXPECT_EQ(text(db, QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=5")),
              c.written ? QStringLiteral("新しい会社") : QString());
    // A written row takes the record's folder again. In the letter-case example "@/data/0005" is
    // replaced by "@/DATA/0005".
    EXPECT_EQ(text(db, QStringLiteral("SELECT PASNAME FROM DATALIST WHERE REC=5")),
              c.written ? r.PasName : path(c.storedMeanwhile));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=5")), 1);
    EXPECT_FALSE(dm->Def.IBTransactionDEF.isActive());
    EXPECT_TRUE(messages.shown.empty());
}

// "@/DATA/0005b" starts with the text of the original folder, so a comparison by prefix would take
// it for the same one. LOCAL mode has no guard and overwrites whatever is stored.
INSTANTIATE_TEST_SUITE_P(
    Slots, ReusedSlot,
    ::testing::Values(GuardCase{"SameFolder", SERVER, "@/DATA/0005", true},
                      GuardCase{"SameFolderInOtherLetterCase", SERVER, "@/data/0005", true},
                      GuardCase{"OtherFolder", SERVER, "@/DATA/0005b", false},
                      GuardCase{"OtherFolderInSbcMode", SBC, "@/DATA/other", false},
                      GuardCase{"NoGuardInLocalMode", LOCAL, "@/DATA/other", true}),
    [](const auto &info) { return std::string(info.param.name); });

// A cleared record has neither names nor a period, which marks slot 5 as emptied. The child of
// slot 6 shows that the deletion is bound to the slot number.
TEST_F(CatalogueServer, EmptiedSlotLosesItsChildren)
{
    makeSlots(db, 0, sd.SystemDataFolder, 6);
    addChild(db, 5, 1, path("@/DATA/0005/0001"));
    addChild(db, 6, 1, path("@/DATA/0006/0001"));
    TDataListRec r;
    cat->ClearRecord(r, path("@/DATA/0005"));
    r.Rec = 5;
    ASSERT_TRUE(cat->UpdateDataListRecord(r, false));
    EXPECT_EQ(ints(db, QStringLiteral("SELECT REC FROM CHILD_DATALIST")), QList<int>({6}));
}

// Starts with 123 rows: 120 permanent and 3 extra. Deleting 37 removes its children but keeps the
// row, deleting 130 removes the row, and renumbering closes the gap from 121 to 135.
TEST_F(CatalogueServer, PermanentSlotKeepsItsRowExtraSlotGoesAndTheRestAreRenumbered)
{
    makeSlots(db, 0, sd.SystemDataFolder, 120);
    for (const int rec : {121, 130, 135})
        addSlot(QStringLiteral("DATALIST"), 0, rec);
    addChild(db, 37, 1, path("@/DATA/0037/0001"));
    addChild(db, 37, 2, path("@/DATA/0037/0002"));
    addChild(db, 135, 1, path("@/DATA/0135/0001"));

    ASSERT_TRUE(cat->DeleteDataListRecord(readSlot(37)));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE REC=37")), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=37")), 0);

    ASSERT_TRUE(cat->DeleteDataListRecord(readSlot(130)));
    EXPECT_EQ(ints(db, QStringLiteral("SELECT REC FROM DATALIST WHERE REC>120 ORDER BY REC")), QList<int>({121, 135}));

    cat->RenumberSlots();
    EXPECT_EQ(ints(db, QStringLiteral("SELECT REC FROM DATALIST WHERE REC>120 ORDER BY REC")), QList<int>({121, 122}));
    // Renumbering changes the slot, not the folder: old slot 135 is now 122 and still points to
    // "0135". Its child row must follow to 122, or it would lose its parent.
    EXPECT_EQ(text(db, QStringLiteral("SELECT PASNAME FROM DATALIST WHERE REC=122")), path("@/DATA/0135"));
    EXPECT_EQ(ints(db, QStringLiteral("SELECT REC FROM CHILD_DATALIST")), QList<int>({122}));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST")), 122);
    EXPECT_TRUE(messages.shown.empty());
}

// The new number is the highest slot plus one, here 120 + 1, and is written back into the record
// passed in.
TEST_F(CatalogueServer, InsertAppendsASlotAfterTheHighestOneOfTheGroup)
{
    makeSlots(db, 0, sd.SystemDataFolder, 120);
    TDataListRec r;
    cat->ClearRecord(r, path("@/DATA/extra"));
    r.EntText = QStringLiteral("追加");
    r.Nendo = 3;
    ASSERT_TRUE(cat->InsertDataListRecord(r));
    EXPECT_EQ(r.Rec, 121);
    // Counted from the highest slot, now 121, plus the increment of 1. The folder name "extra" has
    // no number and plays no part.
    EXPECT_EQ(cat->GetDataFolderName(1), 122);
    const TDataListRec back = readSlot(121);
    EXPECT_EQ(back.EntText, QStringLiteral("追加"));
    EXPECT_EQ(back.PasName, path("@/DATA/extra"));
    EXPECT_TRUE(cat->IsDataPathToroku(path("@/DATA/extra")));

    // A failed insert is reported and leaves no row; the record keeps its number.
    TDataListRec bad = r;
    // 300 characters do not fit the folder column, so the database itself refuses the insert.
    bad.PasName = path("@/DATA/") + QString(300, u'x');
    // attempt() catches the failure, reports it and returns false.
    EXPECT_FALSE(dm->errors().attempt([&] { cat->InsertDataListRecord(bad); }));
    EXPECT_EQ(bad.Rec, 121);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("データリストの追加に失敗しました。")));
    // 120 seeded rows plus the one successful insert.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST")), 121);
    EXPECT_FALSE(dm->Def.IBTransactionDEF.isActive());
}

TEST_F(CatalogueServer, SharedPathOfAFolderIsTheFolderAndItsRowIsFoundByItsPasname)
{
    makeSlots(db, 0, sd.SystemDataFolder, 8);
    setSlot(db, 7, {{QStringLiteral("ENTTEXT"), QStringLiteral("七番")}});
    QString shared;
    // Both start at -1 so that an output the call forgot to set would show up.
    int net = -1, fetched = -1;
    ASSERT_TRUE(cat->ConvLocalPathToSharePath(path("@/DATA/0007"), shared, net, fetched));
    EXPECT_EQ(shared, path("@/DATA/0007"));
    EXPECT_EQ(net, 0);
    EXPECT_EQ(fetched, 0);

    TDataSentakuRec rec;
    ASSERT_EQ(cat->GetSentakuRecByPath(path("@/DATA/0007"), rec), 1);
    EXPECT_EQ(rec.Data.Rec, 7);
    EXPECT_EQ(rec.Data.EntText, QStringLiteral("七番"));
    // The same record is reused on purpose: a miss must clear slot 7 out of it.
    EXPECT_EQ(cat->GetSentakuRecByPath(path("@/DATA/none"), rec), 0);
    EXPECT_EQ(rec.Data.Rec, 0);
}

// Places 2 and 3 use the same slot numbers, and DATALIST is filled as well, so a query that
// forgets the place or the table would return foreign rows.
TEST_F(CatalogueServer, DataPlaceHasItsOwnSlotsListedInsertedAndRenumbered)
{
    // Lowers the permanent range to 1 to 3, so that slots 5 and 9 count as extra.
    sd.DataListCnt = 3;
    addPlace(2);
    addPlace(3);
    makeSlots(db, 2, path("@/P2"), 3);
    makeSlots(db, 3, path("@/P3"), 3);
    for (const int rec : {5, 9})
        addSlot(QStringLiteral("DATALIST_EX"), 2, rec);
    addSlot(QStringLiteral("DATALIST_EX"), 3, 9);
    makeSlots(db, 0, sd.SystemDataFolder, 2);

    cat->SetDataPlace(2);
    EXPECT_EQ(cat->tableName(), QStringLiteral("DATALIST_EX"));
    cat->Execute(false, 1, false);
    EXPECT_EQ(slotsOf(cat->rows()), QList<int>({1, 2, 3, 5, 9}));
    EXPECT_EQ(cat->rows()[0].Data.PasName, path("@/P2/0001"));

    // Renumbering stays inside the place: place 3's slot 9 keeps its number.
    cat->RenumberSlots();
    // Slots 5 and 9 move up to 4 and 5 behind the three permanent ones.
    EXPECT_EQ(ints(db, QStringLiteral("SELECT REC FROM DATALIST_EX WHERE DATAPLACEREC=2 ORDER BY REC")),
              QList<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(ints(db, QStringLiteral("SELECT REC FROM DATALIST_EX WHERE DATAPLACEREC=3 ORDER BY REC")),
              QList<int>({1, 2, 3, 9}));

    TDataListRec r;
    cat->ClearRecord(r, path("@/P2/new"));
    ASSERT_TRUE(cat->InsertDataListRecord(r));
    // Place 2 ends at 5 after the renumbering, so the next slot is 6, although place 3 goes up to
    // 9.
    EXPECT_EQ(r.Rec, 6);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT DATAPLACEREC FROM DATALIST_EX WHERE PASNAME=:P"),
                     {{QStringLiteral("P"), path("@/P2/new")}}),
              2);

    // Deleting an extra slot of the place leaves the same number of the other place.
    ASSERT_TRUE(cat->DeleteDataListRecord(readSlot(6)));
    // Five rows are left in place 2 and four in place 3.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST_EX")), 9);

    // In LOCAL mode the place does not apply.
    cat->setConnectionMode(LOCAL);
    EXPECT_EQ(cat->tableName(), QStringLiteral("DATALIST"));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
