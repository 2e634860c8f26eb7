// The databases built from the DDL scripts: tables, the fixed column set of the asset
// register, character set, procedures and trigger, and that isql runs the same scripts.

#include "FbTestSupport.h"
#include "firebird/Statement.h"

#include <QProcess>
#include <QSet>

using namespace rdr;

namespace {

// Holds databases built from the DDL scripts against expected names and against each other. The
// helpers read the system tables through a transaction that the caller has started: tablesOf
// returns a set, as the order of tables means nothing, and columnsOf a list, as the position of a
// column is part of the check. The test with parameters builds each kind afresh, while the company
// and system tests use copies of cached templates. The isql test builds the same kinds with the
// command-line tool and compares the result with such a copy.
QSet<QString> tablesOf(fb::Transaction &tra)
{
    fb::Statement st(tra, "SELECT TRIM(RDB$RELATION_NAME) AS NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    QSet<QString> names;
    for (fb::ResultSet rs = st.open(); rs.next();)
        names << rs.row()["NAME"].toString();
    return names;
}

// Returns the columns by position. The name is compared exactly as stored, so a table created
// without quotes must be given in upper case; an unknown table gives an empty list, not an error.
QStringList columnsOf(fb::Transaction &tra, const QString &table)
{
    fb::Statement st(tra, "SELECT TRIM(RDB$FIELD_NAME) AS NAME FROM RDB$RELATION_FIELDS "
                          "WHERE RDB$RELATION_NAME = :T ORDER BY RDB$FIELD_POSITION");
    st.set("T", table);
    QStringList names;
    for (fb::ResultSet rs = st.open(); rs.next();)
        names << rs.row()["NAME"].toString();
    return names;
}

// What one kind of database must at least contain. Further tables or routines are not reported, as
// the test only looks for the listed names.
struct KindCase
{
    fb::DatabaseKind kind;
    QStringList tables;
    QStringList routines;
};

// gtest runs the TEST_P below once for each KindCase and supplies it through GetParam().
class SchemaOfKind : public testing::TestWithParam<KindCase>
{
};

} // namespace

TEST_P(SchemaOfKind, HoldsItsTablesAndRoutinesInSjis0208)
{
    fbtest::TempFolder dir;
    const QString db = dir.file("x.fdb");
    // Calls createDatabase directly instead of taking a cached copy, so each kind goes through the
    // whole build here.
    fb::createDatabase(db, GetParam().kind, fbtest::embeddedParams());
    fb::Attachment att = fb::Attachment::open(db, fbtest::embeddedParams());
    fb::Transaction tra(att);
    tra.start();
    const QSet<QString> tables = tablesOf(tra);
    for (const QString &t : GetParam().tables)
        EXPECT_TRUE(tables.contains(t)) << t.toStdString();
    // Procedures and functions are joined into one set, so the check does not tell which of the
    // two a routine is. The filter keeps the engine's own functions out.
    fb::Statement routines(tra, "SELECT TRIM(RDB$PROCEDURE_NAME) AS NAME FROM RDB$PROCEDURES UNION "
                                "SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    QSet<QString> names;
    for (fb::ResultSet rs = routines.open(); rs.next();)
        names << rs.row().at(0).toString();
    for (const QString &r : GetParam().routines)
        EXPECT_TRUE(names.contains(r)) << r.toStdString();
    // This is the default character set of the database itself, not that of the connection.
    auto cs = fb::Statement(tra, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE").first();
    EXPECT_EQ(cs->at(0).toString(), QStringLiteral("SJIS_0208"));
}

// An empty routine list, as for Company, skips that check; it does not demand that the database
// has none.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SchemaOfKind,
    testing::Values(
        KindCase{fb::DatabaseKind::System,
                 {"DATALIST", "DATALIST_EX", "CHILD_DATALIST", "SERVERDATALIST", "CHILD_SERVERDATALIST", "DATAPLACEMAN",
                  "USERGROUP", "OPERATOR", "LOGONUSERLIST", "SYSDEF", "SYSREG", "SYSTEMINI", "GENGO", "KENSAKUJYOKEN",
                  "VERSION"},
                 {"SP_DATALIST_INSERT", "SP_SETEVENT", "LOGONUSERTEST", "TE_LOGONUSERTEST", "DIRECTORYTEST",
                  "FILEOPERATION", "LONGTOSHORTFILENAME"}},
        KindCase{fb::DatabaseKind::Company,
                 {"ACCDEF1", "ACCDEF2", "KAMOKUMST", "HOJOMST", "KS_SISAN", "ACCVERSION", "ACCREG", "ACCREG_BLOB_BINARY",
                  "SISETUMST", "BUMONMST", "SIWAKE", "OPDEFSISETU", "OPLICENSE", "ACCTOTALNAME", "OPINF", "TUSIN_ID"},
                 {}},
        KindCase{fb::DatabaseKind::FileManagement, {"FILETRANS"}, {"SP_FILETOBLOB", "SP_BLOBTOFILE"}}));

namespace {

// The order counts, as the list is compared whole with the columns by position. A column added or
// moved in the table script has to be changed at the same place here.
const QStringList kAssetColumns = {
    "REC", "SCODE", "KANRI", "KCODE", "HCODE", "BCODE", "MEISYOU", "SURYO", "JYOKYO", "GSKAHI", "GSHOUHOU",
    "GSSISANZEI", "SYUTODATE", "SYUTOSWK", "SIHAKCODE", "SIHAHCODE", "KOUNYUTAXCODE", "KOUNYUKIN", "KOUNYUTAX",
    "KOUNYUTAXCALCU", "ISINPKOUNYUTAX", "SYUTOKIN", "ISINPSYUTOKIN", "KISYUMISYOUKIN", "KISOKIN", "ISINPKISOKIN",
    "TAIYOUYY", "SYOURITU", "ISINPSYOURITU", "JYOBAI", "GENSYODATE", "GENSYOSWK", "SYUNYUKCODE", "SYUNYUHCODE",
    "BAIKYAKUTAXCODE", "BAIKYAKUKIN", "BAIKYAKUTAX", "BAIKYAKUTAXCALCU", "ISINPBAIKYAKUTAX", "SYOUKIKANSTR",
    "SYOUKIKANEND", "ISINPSYOUKIKAN", "FUTUSYOUKIN", "ISINPFUTUSYOUKIN", "WARISYOUKIN", "SYOUKINKEI", "MATUMISYOUKIN",
    "TEKIYO", "TRANSKBN", "KAITEISYUTOKUKAGAKU", "KAITEISYUTOKUKAGAKU_INPUT", "ISINPKAITEISYUTOKUKAGAKU",
    "HANBAIHIWARIAI", "JIGYOUWARIAI", "ZANKAHOSYOUGAKU", "DUMMY"};

} // namespace

TEST(CompanySchema, AssetRegisterHasTheFixedColumnSetAndTheLaterRateColumnsAsASeparateStep)
{
    fbtest::TempFolder dir;
    {
        // The skipped script becomes part of the cache key in databaseCopy, so this variant gets a
        // template of its own and does not mix with the full one used below.
        fb::Attachment att = fb::Attachment::open(
            fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("old.fdb"), {"090_ks_sisan_declining.sql"}),
            fbtest::embeddedParams());
        fb::Transaction tra(att);
        tra.start();
        EXPECT_EQ(columnsOf(tra, "KS_SISAN"), kAssetColumns);
    }
    fb::Attachment att = fb::Attachment::open(fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("new.fdb")),
                                              fbtest::embeddedParams());
    fb::Transaction tra(att);
    tra.start();
    // The later script must append its columns: the expected list is the fixed set, unchanged,
    // followed by these three.
    const QStringList withRates = kAssetColumns + QStringList({"TEIRITU250", "TEIRITU200", "SYUTOKUKAGAKUCHOSEI"});
    EXPECT_EQ(columnsOf(tra, "KS_SISAN"), withRates);

    // Amounts are exact NUMERIC(18,4) through the CURRENCY domain.
    fb::Statement st(tra, "SELECT F.RDB$FIELD_TYPE, F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE, TRIM(R.RDB$FIELD_SOURCE) "
                          "FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                          "WHERE R.RDB$RELATION_NAME = 'KS_SISAN' AND R.RDB$FIELD_NAME = :C");
    // SYUTOKUKAGAKUCHOSEI comes from the later script and the other two from the fixed set, so
    // both steps are checked for the same type.
    for (const char *column : {"SYUTOKIN", "SYUTOKUKAGAKUCHOSEI", "ZANKAHOSYOUGAKU"}) {
        // The statement is kept and run again with another value for :C.
        st.set("C", column);
        auto row = st.first();
        // A missing column gives no row, and the lines below dereference row, so the test has to
        // stop here.
        ASSERT_TRUE(row) << column;
        EXPECT_EQ(row->at(0).toInt(), 16) << column; // INT64
        EXPECT_EQ(row->at(1).toInt(), 18) << column;
        // Firebird stores the scale as a negative power of ten: with -4, an amount of 12.5 is held
        // as the integer 125000.
        EXPECT_EQ(row->at(2).toInt(), -4) << column;
        EXPECT_EQ(row->at(3).toString(), QStringLiteral("CURRENCY")) << column;
    }
}

TEST(SystemSchema, SlotProcedureAndVersionTriggerNumberRows)
{
    fbtest::TempFolder dir;
    fb::Attachment att = fb::Attachment::open(fbtest::databaseCopy(fb::DatabaseKind::System, dir.file("s.fdb")),
                                              fbtest::embeddedParams());
    fb::Transaction tra(att);
    tra.start();
    fb::Statement insert(tra, "SELECT REC, PATHNAME FROM SP_DATALIST_INSERT(:REC, :PATH, :MAXCNT)");
    insert.set("REC", 0).set("PATH", QStringLiteral("/srv/データ")).set("MAXCNT", 3);
    QStringList paths;
    // A selectable procedure runs on only as its rows are fetched, so the loop reads to the end to
    // let it create all three slots.
    for (fb::ResultSet rs = insert.open(); rs.next();)
        paths << rs.row()["PATHNAME"].toString();
    EXPECT_EQ(paths, QStringList({"/srv/データ/0001", "/srv/データ/0002", "/srv/データ/0003"}));
    // REC and PATH keep their values from the first run; only the limit changes, from 3 to 4.
    insert.set("MAXCNT", 4);
    insert.first(); // adds only the missing slot 4
    auto slot = fb::Statement(tra, "SELECT COUNT(*), MAX(PASNAME), MIN(KISHU), MAX(GROUPID) FROM DATALIST").first();
    EXPECT_EQ(slot->at(0).toInt(), 4);
    // The numbers are padded with zeros, so the greatest path as text is also the newest slot.
    EXPECT_EQ(slot->at(1).toString(), QStringLiteral("/srv/データ/0004"));
    EXPECT_EQ(slot->at(2).toDate(), QDate(1899, 12, 30));
    EXPECT_EQ(slot->at(3).toInt(), 10000);

    fb::Statement version(tra, "INSERT INTO VERSION (MAJOR, MINOR1, MINOR2, MEMO) VALUES (:A, 0, 0, 'x') RETURNING REC");
    // The insert names no REC, so the value returned was filled in by the database; RETURNING
    // delivers it as the row of execute().
    const int first = version.set("A", 8).execute()->at(0).toInt();
    // Compared with the first number instead of a constant, so rows already in the template do not
    // matter.
    EXPECT_EQ(version.set("A", 9).execute()->at(0).toInt(), first + 1);

    fb::Statement event(tra, "EXECUTE PROCEDURE SP_SETEVENT(:EVENTNO, :OPCODE, :TXT)");
    event.set("EVENTNO", 5).set("OPCODE", 100001).set("TXT", QStringLiteral("終了")).execute();
    // Read in the same transaction, which sees its own uncommitted insert. The Japanese text must
    // come back unchanged through the parameter and the column.
    EXPECT_EQ(fb::Statement(tra, "SELECT TXT FROM EVENTLOG WHERE EVENTNO = 5").first()->at(0).toString(),
              QStringLiteral("終了"));
}

TEST(DdlScripts, RunUnchangedInIsql)
{
    // The same scripts, fed to isql from files, build the same tables.
    for (fb::DatabaseKind kind : {fb::DatabaseKind::System, fb::DatabaseKind::Company, fb::DatabaseKind::FileManagement}) {
        fbtest::TempFolder dir;
        const QString db = dir.file("isql.fdb");
        {
            // The block ends the attachment before isql starts, because the embedded engine holds
            // the file exclusively while it is open.
            fb::Attachment att;
            att.create(db, fbtest::embeddedParams());
        }
        // Each script runs in an isql process of its own, in the order of the list, so it can
        // build only on what earlier ones committed.
        for (const QString &script : fb::schemaScripts(kind)) {
            QProcess isql;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The same user as in embeddedParams(), so isql works as the owner of the database.
            env.insert("ISC_USER", "TORMEA");
            isql.setProcessEnvironment(env);
            // With -bail, isql stops at the first error instead of going on, and the exit code
            // below shows it. -ch UTF8 tells the engine how the text in the scripts is encoded.
            isql.start("isql-fb", {"-q", "-bail", "-ch", "UTF8", "-i", script, db});
            // Also false if isql could not be started, or is still running after 60 seconds.
            ASSERT_TRUE(isql.waitForFinished(60000));
            EXPECT_EQ(isql.exitCode(), 0) << script.toStdString() << isql.readAllStandardError().toStdString();
        }
        fb::Attachment built = fb::Attachment::open(db, fbtest::embeddedParams());
        fb::Attachment reference = fb::Attachment::open(fbtest::databaseCopy(kind, dir.file("ref.fdb")),
                                                        fbtest::embeddedParams());
        fb::Transaction a(built), b(reference);
        a.start();
        b.start();
        // Comparing whole sets finds tables that are missing as well as tables that are too many.
        EXPECT_EQ(tablesOf(a), tablesOf(b));
        if (kind == fb::DatabaseKind::System) {
            // Checks that rows inserted by the scripts also arrive, with their Japanese text
            // intact. LIST joins the names into one value, so a single row is enough.
            auto eras = fb::Statement(a, "SELECT LIST(GNAME) FROM GENGO").first();
            EXPECT_TRUE(eras->at(0).toString().contains(QStringLiteral("令和")));
        }
    }
}
