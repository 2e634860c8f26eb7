// Named parameters and DDL script splitting: pure text work, no database.

#include "firebird/Schema.h"
#include "firebird/SqlParams.h"

#include <gtest/gtest.h>

using namespace rdr::fb;

// One rewriting case: the input, the expected text with ? markers, and the expected names. There
// is one name for each marker, in order of appearance and in upper case, so a name used twice is
// listed twice.
struct NamedCase
{
    const char *sql;
    const char *positional;
    QStringList names;
};

class NamedParameters : public testing::TestWithParam<NamedCase>
{
};

TEST_P(NamedParameters, AreRewrittenToMarkersOutsideLiteralsAndComments)
{
    const NamedCase &c = GetParam();
    const PositionalSql p = toPositional(QString::fromUtf8(c.sql));
    EXPECT_EQ(p.sql, QString::fromUtf8(c.positional));
    EXPECT_EQ(p.names, c.names);
}

// The cases fix what counts as a parameter. :b_2 becomes B_2, while colons in string literals,
// quoted identifiers and both kinds of comment stay. 1:2 stays because a digit follows the colon,
// and :名 because the name is not ASCII.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedParameters,
    testing::Values(
        NamedCase{"SELECT * FROM T WHERE A=:A AND B=:b_2", "SELECT * FROM T WHERE A=? AND B=?", {"A", "B_2"}},
        NamedCase{"WHERE (GROUPID=:GROUPID) OR (X=:GROUPID)", "WHERE (GROUPID=?) OR (X=?)", {"GROUPID", "GROUPID"}},
        NamedCase{"SELECT ':NOT' || \"A:B\" FROM T -- :C\nWHERE X=:X", "SELECT ':NOT' || \"A:B\" FROM T -- :C\nWHERE X=?", {"X"}},
        NamedCase{"SELECT 'it''s :Q' /* :R */ FROM T WHERE Y=:Y", "SELECT 'it''s :Q' /* :R */ FROM T WHERE Y=?", {"Y"}},
        NamedCase{"VALUES(:K,SP_FILETOBLOB(:PATH))", "VALUES(?,SP_FILETOBLOB(?))", {"K", "PATH"}},
        NamedCase{"SELECT 1 FROM T WHERE T.A = 1:2", "SELECT 1 FROM T WHERE T.A = 1:2", {}},
        NamedCase{"SELECT '名前:X' FROM T WHERE N=:名", "SELECT '名前:X' FROM T WHERE N=:名", {}}));

// Seven script lines give four statements. Both SET TERM lines are consumed, and comments ahead of
// a statement are dropped. While ^ is the terminator, the semicolons in the procedure body do not
// split it.
TEST(SqlScript, SplitsAtTheTerminatorAndHonoursSetTerm)
{
    const QString script = QStringLiteral(
        "-- heading; with a semicolon\n"
        "CREATE TABLE A (X INTEGER);\n"
        "/* block; comment */ INSERT INTO A VALUES (1);\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN INSERT INTO A VALUES (';'); END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n");
    const QStringList statements = splitSqlScript(script);
    // Fatal, because the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(statements.size(), 4);
    EXPECT_EQ(statements[0], QStringLiteral("CREATE TABLE A (X INTEGER)"));
    EXPECT_EQ(statements[1], QStringLiteral("INSERT INTO A VALUES (1)"));
    EXPECT_EQ(statements[2], QStringLiteral("CREATE PROCEDURE P AS BEGIN INSERT INTO A VALUES (';'); END"));
    EXPECT_EQ(statements[3], QStringLiteral("COMMIT"));
}
