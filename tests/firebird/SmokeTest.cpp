/*
 * Creates a System database with the embedded engine, attaches to it and reads back one row that
 * the creation put there, which exercises the schema, transactions, named parameters and Japanese
 * text in one short pass.
 */
#include "FbTestSupport.h"
#include "firebird/Statement.h"

using namespace rdr;

TEST(Smoke, CreatesSystemDatabase)
{
    fbtest::TempFolder dir;
    const QString db = dir.file("tmaccdef.fdb");
    fb::createDatabase(db, fb::DatabaseKind::System, fbtest::embeddedParams());
    fb::Attachment att = fb::Attachment::open(db, fbtest::embeddedParams());
    fb::Transaction tra(att);
    tra.start();
    fb::Statement st(tra, "SELECT GNAME, STARTDATE FROM GENGO WHERE YEAROFFSET = :Y OR YEAROFFSET = :Y + 0");
    // One set fills both markers made from :Y.
    st.set("Y", 2019);
    auto row = st.first();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["GNAME"].toString(), QStringLiteral("令和"));
    EXPECT_EQ((*row)["STARTDATE"].toDate(), QDate(2019, 5, 1));
}
