// Benchmark of the depreciation schedules: makes a company register of N assets (all
// six methods) and exports its DATA block, reporting the time and the peak memory.
//
//   rdr-schedules-bench make   <database> <assets>   create the company database
//   rdr-schedules-bench export <database> <file>     write the schedules to file
//   rdr-schedules-bench export-six <db> <file>       the same, the six queries one after
//                                                    the other
//   rdr-schedules-bench export-engine-order <db> <file>  the one pass sorted by the engine
//   rdr-schedules-bench sql    <database> <file>     write the six SELECTs for isql-fb
//   rdr-schedules-bench fetch  <database>            fetch every row of the six SELECTs
//   rdr-schedules-bench fetch-ordered <database>     the same for one SELECT of the six's
//                                                    join, ordered by KS.KANRI,KS.REC
//   rdr-schedules-bench fetch-unordered <database>   that SELECT as the export reads it
//   rdr-schedules-bench open   <system> <company>    attach both, read one row of each
//
// bench/run-schedules-bench drives it and compares the export with its floors: isql-fb
// running the same six SELECTs into /dev/null, and the engine delivering the rows to
// this program ("fetch…": the export's attachment, character set and transaction, each
// row fetched into the statement's message and discarded).

#include "export/HojinZeiGenka19DataMake.h"
#include "export/XmlSaveDoc.h"
#include "firebird/Schema.h"
#include "firebird/Statement.h"
#include "platform/DesktopServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <utility>
#include <sys/resource.h>

namespace fb = rdr::fb;

namespace {

fb::ConnectParams params()
{
    fb::ConnectParams p;
    p.user = QStringLiteral("TORMEA");
    return p;
}

const char16_t *const AccountNames[] = {u"建物", u"建物附属設備", u"構築物", u"機械装置", u"車両運搬具",
                                        u"工具器具備品", u"ソフトウェア", u"リース資産（器具備品・その他）"};
const char16_t *const AssetNames[] = {u"本社ビル", u"倉庫", u"空調設備一式", u"営業車①", u"パソコン",
                                      u"複合機", u"会計ソフト", u"フォークリフト", u"看板", u"事務机・椅子"};

int make(const QString &database, qint64 assets)
{
    fb::createDatabase(database, fb::DatabaseKind::Company, params());
    fb::Attachment att = fb::Attachment::open(database, params());
    fb::Transaction t(att);
    t.start();
    fb::Statement(t, QStringLiteral("INSERT INTO ACCDEF1 (REC, KISHU, KIMATU, KAISI, SIME, SDAI_HASUU1) "
                                    "VALUES (1, :KISHU, :KIMATU, :KAISI, 99, 1)"))
        .set(QStringLiteral("KISHU"), QDate(2020, 4, 1))
        .set(QStringLiteral("KIMATU"), QDate(2021, 3, 31))
        .set(QStringLiteral("KAISI"), QDate(2020, 4, 1))
        .execute();
    int code = 101;
    for (const char16_t *name : AccountNames) {
        const QString k = QString::number(code++);
        fb::Statement(t, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES (:K, :N)"))
            .set(QStringLiteral("K"), k)
            .set(QStringLiteral("N"), QString::fromUtf16(name))
            .execute();
        fb::Statement(t, QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES (:K, ' ', '')"))
            .set(QStringLiteral("K"), k)
            .execute();
    }
    t.executeImmediate(QStringLiteral("CREATE TABLE BENCH_NAMES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
    t.executeImmediate(QStringLiteral("CREATE TABLE BENCH_SIZE (N INTEGER)"));
    t.commit();
    t.start();
    int id = 0;
    for (const char16_t *name : AssetNames)
        fb::Statement(t, QStringLiteral("INSERT INTO BENCH_NAMES (ID, NAME) VALUES (:I, :N)"))
            .set(QStringLiteral("I"), id++)
            .set(QStringLiteral("N"), QString::fromUtf16(name))
            .execute();
    fb::Statement(t, QStringLiteral("INSERT INTO BENCH_SIZE (N) VALUES (:N)")).set(QStringLiteral("N"), assets).execute();
    t.commit();

    // Rows are made by the engine; every value derives from the row number.
    t.start();
    t.executeImmediate(QStringLiteral(R"(EXECUTE BLOCK AS
DECLARE N INTEGER;
DECLARE I INTEGER = 0;
DECLARE M INTEGER;
DECLARE NAME VARCHAR(20);
DECLARE COST NUMERIC(18,4);
BEGIN
  SELECT N FROM BENCH_SIZE INTO :N;
  WHILE (I < N) DO
  BEGIN
    M = MOD(I, 6) + 1;
    SELECT NAME FROM BENCH_NAMES WHERE ID = MOD(:I, 10) INTO :NAME;
    COST = 100000 + MOD(I * 7919, 9000000);
    INSERT INTO KS_SISAN (REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, TAIYOUYY, SYOUKIKANSTR, SYOUKIKANEND,
      SYUTOKIN, KISOKIN, SYOURITU, FUTUSYOUKIN, WARISYOUKIN, SYOUKINKEI, MATUMISYOUKIN, KAITEISYUTOKUKAGAKU,
      KAITEISYUTOKUKAGAKU_INPUT, ISINPKAITEISYUTOKUKAGAKU, ZANKAHOSYOUGAKU, TEIRITU250, TEIRITU200,
      SYUTOKUKAGAKUCHOSEI)
    VALUES (:I + 1, LPAD(:I, 10, '0'), 101 + MOD(:I, 8), :NAME || MOD(:I, 1000), :M,
      DATEADD(MOD(:I * 37, 12000) DAY TO DATE '1990-01-01'), 2 + MOD(:I, 49), 1 + MOD(:I, 3), 12,
      :COST, :COST * 0.6, 0.2 + MOD(:I, 5) * 0.05, :COST * 0.1, MOD(:I, 4) * 1000, :COST * 0.1 + MOD(:I, 4) * 1000,
      :COST * 0.5, :COST * 0.4, :COST * 0.45, MOD(:I, 2), MOD(:I, 3) * 10000, MOD(:I, 2), MOD(:I / 2, 2),
      :COST * 0.8);
    I = I + 1;
  END
END)"));
    t.commit();
    att.detach();
    std::printf("made %lld assets in %s\n", static_cast<long long>(assets), qPrintable(database));
    return 0;
}

QString sixSelects()
{
    const QString head = QStringLiteral("SELECT KS.*,K.KNAME FROM KS_SISAN KS\nINNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)\n");
    const QString tail = QStringLiteral("\nORDER BY KS.KANRI,KS.REC;\n");
    QString sql;
    for (int method : {1, 2, 3}) // straight-line, declining-balance, equal-amount
        sql += head + QStringLiteral("WHERE KS.GSHOUHOU=%1").arg(method) + tail;
    sql += head + QStringLiteral("WHERE (KS.GSHOUHOU=5)\nAND (KS.SYUTODATE>='2020-04-01' AND KS.SYUTODATE<='2021-03-31')") + tail;
    for (int method : {4, 6}) // lump-sum, lease
        sql += head + QStringLiteral("WHERE KS.GSHOUHOU=%1").arg(method) + tail;
    return sql;
}

// The six SELECTs as one: every asset of the six methods once, the small-amount
// window as a filter on the row; unordered, in the register's storage order as the
// export reads it.
QString onePass(bool ordered)
{
    return QStringLiteral("SELECT KS.*,K.KNAME FROM KS_SISAN KS\nINNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)\n"
                          "WHERE KS.GSHOUHOU IN (1,2,3,4,6) OR (KS.GSHOUHOU=5\n"
                          "AND (KS.SYUTODATE>='2020-04-01' AND KS.SYUTODATE<='2021-03-31'))") +
           (ordered ? QStringLiteral("\nORDER BY KS.KANRI,KS.REC") : QStringLiteral("\nPLAN HASH (KS NATURAL, K NATURAL)"));
}

// The export, the register read as reading says (OnePass: as the programs run it).
int exportSchedules(const QString &database, const QString &file, TGenkaReading reading)
{
    QElapsedTimer timer;
    timer.start();
    fb::Attachment att = fb::Attachment::open(database, params());
    TGenkaAttachmentSource source(att, reading);
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), file);
    doc.CreateRoot(u"REPORT");
    THojinZeiGenka19DataMake maker(source);
    platform::ConsoleDesktop desktop;
    const int result = maker.MakeXml(doc, desktop);
    doc.SaveToFile(file);
    att.detach();
    const qint64 ms = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("result=%d seconds=%.3f maxrss_kb=%ld bytes=%lld\n", result, double(ms) / 1000.0, usage.ru_maxrss,
                static_cast<long long>(QFile(file).size()));
    return result == THojinZeiGenka19DataMake::ResultRows ? 0 : 1;
}

// Fetches every row of sql whole into the statement's buffer and discards it; the
// number of rows.
qint64 fetchAll(fb::Transaction &t, const QString &sql)
{
    qint64 rows = 0;
    fb::Statement st(t, sql);
    fb::ResultSet rs = st.open();
    while (rs.next())
        ++rows;
    rs.close();
    return rows;
}

// The line a fetch floor prints: rows, seconds since timer started, peak memory.
int printRows(qint64 rows, const QElapsedTimer &timer)
{
    const qint64 ms = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows=%lld seconds=%.3f maxrss_kb=%ld\n", static_cast<long long>(rows), double(ms) / 1000.0, usage.ru_maxrss);
    return 0;
}

// The floor of the export: the same attachment and transaction as the export (the
// source's read-committed transaction), the six SELECTs one after another, every row
// fetched whole into the statement's buffer and discarded.
int fetchRows(const QString &database)
{
    QElapsedTimer timer;
    timer.start();
    fb::Attachment att = fb::Attachment::open(database, params());
    TGenkaAttachmentSource source(att);
    fb::Transaction &t = source.DatTransaction();
    fb::TransactionScope scope(t);
    qint64 rows = 0;
    for (QString sql : sixSelects().split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
        rows += fetchAll(t, sql);
    scope.commit();
    att.detach();
    return printRows(rows, timer);
}

// The floor of one pass: the six schedules' rows from one SELECT of the same join,
// ordered as the six are (ordered) or in the engine's own order, every row fetched
// and discarded as above.
int fetchOnePass(const QString &database, bool ordered)
{
    QElapsedTimer timer;
    timer.start();
    fb::Attachment att = fb::Attachment::open(database, params());
    TGenkaAttachmentSource source(att);
    fb::Transaction &t = source.DatTransaction();
    fb::TransactionScope scope(t);
    const qint64 rows = fetchAll(t, onePass(ordered));
    scope.commit();
    att.detach();
    return printRows(rows, timer);
}

// The floor of a small run: the process starts, attaches the system and the company
// database as a run does and reads one row of each (DATALIST, ACCDEF1).
int openBoth(const QString &system, const QString &company)
{
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    for (const auto &[database, sql] : {std::pair{system, QStringLiteral("SELECT FIRST 1 * FROM DATALIST")},
                                         std::pair{company, QStringLiteral("SELECT FIRST 1 * FROM ACCDEF1")}}) {
        fb::Attachment att = fb::Attachment::open(database, params());
        fb::Transaction t(att);
        fb::TransactionScope scope(t);
        fb::Statement st(t, sql);
        rows += st.first() ? 1 : 0;
        scope.commit();
        att.detach();
    }
    std::printf("rows=%d seconds=%.3f\n", rows, double(timer.elapsed()) / 1000.0);
    return rows == 2 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 4 && args[1] == u"make")
            return make(args[2], args[3].toLongLong());
        if (args.size() == 4 && args[1] == u"export")
            return exportSchedules(args[2], args[3], TGenkaReading::OnePass);
        if (args.size() == 4 && args[1] == u"export-engine-order")
            return exportSchedules(args[2], args[3], TGenkaReading::EngineOrder);
        if (args.size() == 4 && args[1] == u"export-six")
            return exportSchedules(args[2], args[3], TGenkaReading::SixQueries);
        if (args.size() == 4 && args[1] == u"open")
            return openBoth(args[2], args[3]);
        if (args.size() == 3 && args[1] == u"fetch")
            return fetchRows(args[2]);
        if (args.size() == 3 && (args[1] == u"fetch-ordered" || args[1] == u"fetch-unordered"))
            return fetchOnePass(args[2], args[1] == u"fetch-ordered");
        if (args.size() == 4 && args[1] == u"sql") {
            QFile f(args[3]);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 2;
            f.write(sixSelects().toUtf8());
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 2;
    }
    std::fprintf(stderr, "usage: %s make <database> <assets> | export[-six|-engine-order] <database> <file> | sql <database> <file> | fetch[-ordered|-unordered] <database> | open <system> <company>\n",
                 argv[0]);
    return 2;
}
