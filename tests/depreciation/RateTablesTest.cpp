// The compiled rate tables against the statutory CSV they are generated from.

#include "depreciation/RateTables.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// RDR_TEST_SOURCE_DIR must be a string literal, since it is joined to the slash at compile time.
QString sourceFile(const QString &relative)
{
    return QStringLiteral(RDR_TEST_SOURCE_DIR "/") + relative;
}

// An unreadable file is recorded as a failure here, because the caller goes on with an empty list
// and two empty lists would compare equal. Check the size before indexing the result.
QList<QByteArray> csvRows(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    // Splitting leaves an empty element after a final newline; trailing blank rows are dropped so
    // that the row count can be checked exactly.
    QList<QByteArray> rows = f.readAll().split('\n');
    while (!rows.isEmpty() && rows.last().trimmed().isEmpty())
        rows.removeLast();
    return rows;
}

TEST(RateTablesTest, EveryCompiledRateEqualsTheCsvCell)
{
    const QList<QByteArray> rows = csvRows(sourceFile(QStringLiteral("depreciation/data/depreciation_rates.csv")));
    // This has to stop the test, as the loop below indexes up to row 101.
    ASSERT_EQ(rows.size(), 102) << "header and lives 0 to 100";
    for (int life = 0; life <= RateTableMaxLife; ++life) {
        // The header is row 0, so a life stands one row further down: life 10 is row 11.
        const QList<QByteArray> f = rows[life + 1].trimmed().split(',');
        ASSERT_EQ(f.size(), 10);
        ASSERT_EQ(f[0].toInt(), life);
        // The doubles are compared exactly, so a cell must parse to the very value compiled into
        // the table. A cell that holds no number parses as 0.
        auto v = [&](int i) { return std::strtod(f[i].constData(), nullptr); };
        SCOPED_TRACE(life);
        // Columns 1, 8 and 9 are common to both tables, while columns 2 to 4 belong to the 250
        // table and 5 to 7 to the 200 table.
        for (const auto *t : {&RateTable250[life], &RateTable200[life]}) {
            EXPECT_EQ(t->Years, life);
            EXPECT_EQ(t->Teigaku, v(1));
            EXPECT_EQ(t->KyuTeigaku, v(8));
            EXPECT_EQ(t->KyuTeiritu, v(9));
        }
        EXPECT_EQ(RateTable250[life].Teiritu, v(2));
        EXPECT_EQ(RateTable250[life].Kaitei, v(3));
        EXPECT_EQ(RateTable250[life].Hosyou, v(4));
        EXPECT_EQ(RateTable200[life].Teiritu, v(5));
        EXPECT_EQ(RateTable200[life].Kaitei, v(6));
        EXPECT_EQ(RateTable200[life].Hosyou, v(7));
    }
}

TEST(RateTablesTest, StatutoryValuesOfSeveralLives)
{
    struct Case {
        int life;
        double teigaku, r250, k250, g250, r200, k200, g200, kyuTeigaku, kyuTeiritu;
    };
    // These numbers do not come from the CSV, so an error that the CSV and the tables share still
    // shows up for these lives.
    const Case cases[] = {
        {2, 0.500, 1.000, 0.0, 0.0, 1.000, 0.0, 0.0, 0.500, 0.684}, // the statute's dashes read 0
        {5, 0.200, 0.500, 1.000, 0.06249, 0.400, 0.500, 0.10800, 0.200, 0.369},
        {10, 0.100, 0.250, 0.334, 0.04448, 0.200, 0.250, 0.06552, 0.100, 0.206},
        {24, 0.042, 0.104, 0.112, 0.02157, 0.083, 0.084, 0.02969, 0.042, 0.092},
        {50, 0.020, 0.050, 0.053, 0.01072, 0.040, 0.042, 0.01440, 0.020, 0.045},
        {100, 0.010, 0.025, 0.026, 0.00546, 0.020, 0.020, 0.00742, 0.010, 0.023},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.life);
        EXPECT_EQ(RateTable250[c.life].Teigaku, c.teigaku);
        EXPECT_EQ(RateTable250[c.life].Teiritu, c.r250);
        EXPECT_EQ(RateTable250[c.life].Kaitei, c.k250);
        EXPECT_EQ(RateTable250[c.life].Hosyou, c.g250);
        EXPECT_EQ(RateTable200[c.life].Teiritu, c.r200);
        EXPECT_EQ(RateTable200[c.life].Kaitei, c.k200);
        EXPECT_EQ(RateTable200[c.life].Hosyou, c.g200);
        EXPECT_EQ(RateTable200[c.life].KyuTeigaku, c.kyuTeigaku);
        EXPECT_EQ(RateTable200[c.life].KyuTeiritu, c.kyuTeiritu);
    }
    // Row 0 also answers for lives outside the table, so its rates have to be zero.
    for (int life : {0, 1}) {
        EXPECT_EQ(RateTable250[life].Hosyou, 0.0);
        EXPECT_EQ(RateTable200[life].Kaitei, 0.0);
        EXPECT_EQ(RateTable200[life].Teigaku, 0.0);
    }
}

TEST(RateTablesTest, LivesOutsideTheTableReadTheZeroRow)
{
    // Addresses are compared, so another row that happens to hold equal numbers does not pass.
    EXPECT_EQ(&RateRow(RateTable200, 10), &RateTable200[10]);
    EXPECT_EQ(&RateRow(RateTable200, 101), &RateTable200[0]);
    EXPECT_EQ(&RateRow(RateTable250, -1), &RateTable250[0]);
}

TEST(RateTablesTest, KeptCopyOfTheCsvEqualsTheSharedOneWhenPresent)
{
    // Without the shared folder the test is skipped and not failed. Trailing blank rows do not
    // count as a difference, but any other byte does.
    const QString shared = sourceFile(QStringLiteral("../shared/data/depreciation_rates.csv"));
    if (!QFile::exists(shared))
        GTEST_SKIP() << "no shared data folder beside the checkout";
    EXPECT_EQ(csvRows(shared), csvRows(sourceFile(QStringLiteral("depreciation/data/depreciation_rates.csv"))));
}

} // namespace
