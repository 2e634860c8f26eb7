// The DATA block of real company databases: each schedule's items, element order and
// row numbering, the old and new methods, the floor, the rate-table choice, the revised
// branch, the fiscal-year window, the lump-sum totals, the lease extra element, and the
// failure paths with their boxes. Databases are built by the tests (embedded engine).

#include "../export/ExportTestSupport.h"
#include "../firebird/FbTestSupport.h"
#include "../RecordingDesktop.h"
#include "IntermediateFileSchema.h"

#include "context/AppContext.h"
#include "steps/ExportRun.h"
#include "export/HojinZeiGenka19DataMake.h"
#include "export/HojinZeiGenkaDataExport.h"
#include "export/XmlSaveDoc.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <functional>
#include <optional>

namespace fb = rdr::fb;

namespace {

using fb::Currency;

// Takes whole yen. An amount with a fraction has to be written as a raw Currency{...}, which
// counts ten-thousandths: 327,600.0001 yen is Currency{3276000001}.
Currency yen(qint64 v)
{
    return Currency::fromUnits(v);
}

// A rate written as the register holds it (four decimals).
Currency rate(double r)
{
    // Rounding matters because a product such as 0.206 * 10000 may come out a hair under 2060 in
    // binary floating point, and a plain cast would then store 0.2059.
    return Currency{qint64(std::llround(r * 10000))};
}

// One row of KS_SISAN as add() writes it. The defaults describe a complete straight-line asset
// with zero amounts, so a test sets just the fields its case turns on. Nothing is computed here:
// amounts that depend on each other, such as base, rateApplied and ordinary, must be made
// consistent by the test.
struct Asset {
    // Left empty, add() puts the record number here, padded to four digits.
    QString kanri;
    bool nullKanri = false;
    // GSHOUHOU decides the schedule: 1 goes to HJK160119, 2 to HJK160219, 3 to HJK160619, 4 to
    // HJK160819, 5 to HJK160719 and 6 to HJK160419. The codes 0 and 7 reach no schedule.
    int method = 1;
    QString meisyou = QStringLiteral("資産");
    // Without a value the column is stored as NULL, which makes the run fail for the dated
    // schedules but not for the lump-sum one.
    std::optional<QDate> acquired = QDate(2013, 6, 1);
    QString kcode = QStringLiteral("101");
    int life = 10;
    // First and last month of use, both counted: 4 to 12 is written as 9 months, 10 to 12 as 3.
    int monthFrom = 1, monthTo = 12;
    // The book value before this year's depreciation is not stored. The schedules get it as
    // endValue + total, for example 200,000 + 90,000 = 290,000.
    Currency cost, base, rateApplied, ordinary, extra, total, endValue;
    Currency revisedCost, revisedInput, guarantee;
    // With 1 the schedule shows revisedInput as the revised cost, with 0 it shows revisedCost.
    int revisedTyped = 0;
    int teiritu250 = 0, teiritu200 = 0;
    // Counts just when teiritu200 is set: the guarantee is then taken on this amount, and cost
    // less this amount goes to item 0910.
    Currency adjustedCost;
};

// The single ACCDEF1 row. The span kishu to kimatu is the fiscal year that small-amount assets
// must fall in, while kaisi to kimatu gives the months of the year (item 0550). A test that moves
// the year normally has to move kaisi with it. The field hasuu is the rounding code of the
// lump-sum totals.
struct Year {
    QDate kishu = QDate(2013, 4, 1);
    QDate kimatu = QDate(2014, 3, 31);
    QDate kaisi = QDate(2013, 4, 1);
    int sime = 99;
    int hasuu = 0;
};

// Item names of each row, written out from the layout of the file.
QStringList names(const QString &prefix, const QString &suffixes)
{
    QStringList out;
    for (const QString &s : suffixes.split(u' ', Qt::SkipEmptyParts))
        out << prefix + s;
    return out;
}

// The lists are compared with the rows entry by entry, so they fix the element order as well as
// the set of elements. An element added to the export must be added here at its exact place.
const QStringList TeigakuItems = names(
    QStringLiteral("TEIGAKU_MEISAI_19_"),
    QStringLiteral("ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0510 0520 0530 0540 0550 0600 0700 0800 0900 1000 "
                   "1100 1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2210 2220 2310 2320 2400 2500 2600 2700 "
                   "2810 2820 2900 3000 3110 3120 3130 3210 3220 3300 3400 3500 3600 3700 3800 3900 4000 4100 4200 "
                   "4300 4400 4500 4600 4700"));
// The order is not numeric: 2510 stands before 2500 and 2610 before 2600. Sorting this list would
// make the row checks fail.
const QStringList TeirituItems = names(
    QStringLiteral("TEIRITU_MEISAI_19_"),
    QStringLiteral("ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0450 0510 0520 0530 0540 0550 0600 0700 0800 0900 "
                   "0910 1000 1100 1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2210 2220 2310 2320 2400 2510 "
                   "2500 2610 2600 2700 2800 2900 3000 3100 3210 3220 3300 3400 3510 3520 3530 3610 3620 3700 3800 "
                   "3900 4000 4100 4200 4300 4400 4500 4600 4700 4800 4900 5000 5100"));
const QStringList LeaseItems = names(
    QStringLiteral("LEASE_MEISAI_"),
    QStringLiteral("ZOKUSEI 0100 0200 0300 0410 0420 0430 0440 0510 0520 0530 0600 0700 0800 0900 1000 1110 1120 "
                   "1130 1140 1150 1160 1170 1180 1200 1300 1400 1500 1600 1700 1800 1900 2000 2100 2200 2300 2410 "
                   "2420 2500 2600 2710 2720 2730 2810 2820 2900 3000 3100 3200 3300 3400 3500 3600 3700 3800 3900 "
                   "4000 4100 4200 4300"));
const QStringList KintouItems =
    names(QStringLiteral("KINTOUSHOUKYAKU_MEISAI_"),
          QStringLiteral("ZOKUSEI 0110 0120 0130 0210 0220 0230 0300 0400 0500 0600 0700 0800 0900 1000 1100 1200"));
// Unlike the four schedules above, small-amount and lump-sum rows carry no ZOKUSEI item.
const QStringList ShougakuItems = names(
    QStringLiteral("SHOUGAKU_MEISAI_"),
    QStringLiteral("0110 0120 0130 0210 0220 0230 0310 0320 0330 0410 0420 0430 0500 0600 0700"));
const QStringList IkkatuItems = names(
    QStringLiteral("IKKATU_MEISAI_"),
    QStringLiteral("0110 0120 0130 0140 0150 0160 0200 0300 0400 0500 0600 0700 0800 0900 1000"));

// "NAME=value" for every item, empty unless given.
QStringList expectedRow(const QStringList &items, const QMap<QString, QString> &values)
{
    QStringList out;
    for (const QString &n : items) {
        // The prefix holds underscores of its own, so the suffix is cut at the last one:
        // TEIRITU_MEISAI_19_0910 gives "0910".
        const QString suffix = n.mid(n.lastIndexOf(u'_') + 1);
        // A suffix without a value yields "NAME=", so a row check also proves that the other items
        // are present and empty. A key that matches no item is dropped without a message.
        out << n + u'=' + values.value(suffix);
    }
    return out;
}

// Fixture of the export tests. A test calls makeCompany() first, since it creates the database and
// attaches to it, then add() for the assets, then exportFile(), and reads the result through
// data(), row() and blocks(). Whatever is changed in the database must be committed before
// exportFile(), because the run reads in a transaction of its own. Boxes shown by the run collect
// in m_messages.
class SchedulesExportTest : public ExportMachineTest {
protected:
    // A company database with the accounts "101" 建物 and "102" 車両運搬具.
    void makeCompany(const Year &year = {}, bool declining = true, const QStringList &skip = {})
    {
        // These are scripts to leave out when the database is built. Leaving out the 090 script
        // gives a register without TEIRITU250, TEIRITU200 and SYUTOKUKAGAKUCHOSEI; assets must
        // then be added with declining = false too, or the INSERT names columns that do not exist.
        QStringList scripts = skip;
        if (!declining)
            scripts << QStringLiteral("090_ks_sisan_declining.sql");
        m_database = rdr::fbtest::databaseCopy(fb::DatabaseKind::Company, path(QStringLiteral("tmacc.fdb")), scripts);
        m_attachment.attach(m_database, rdr::fbtest::embeddedParams());
        fb::Transaction t(m_attachment);
        t.start();
        fb::Statement(t, QStringLiteral("INSERT INTO ACCDEF1 (REC, KISHU, KIMATU, KAISI, SIME, SDAI_HASUU1) "
                                        "VALUES (1, :KISHU, :KIMATU, :KAISI, :SIME, :HASUU)"))
            .set(QStringLiteral("KISHU"), year.kishu)
            .set(QStringLiteral("KIMATU"), year.kimatu)
            .set(QStringLiteral("KAISI"), year.kaisi)
            .set(QStringLiteral("SIME"), year.sime)
            .set(QStringLiteral("HASUU"), year.hasuu)
            .execute();
        if (!skip.contains(QStringLiteral("020_tables.sql")))
            addAccount(t, QStringLiteral("101"), QStringLiteral("建物"));
        addAccount(t, QStringLiteral("102"), QStringLiteral("車両運搬具"));
        t.commit();
    }

    // Works in the caller's transaction and leaves the commit to it. Both rows are needed: an
    // asset whose account has a HOJOMST row but no KAMOKUMST row is not joined and never reaches
    // the file, as the test with 12,000 assets shows for account 999.
    void addAccount(fb::Transaction &t, const QString &code, const QString &name)
    {
        fb::Statement(t, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES (:K, :N)"))
            .set(QStringLiteral("K"), code)
            .set(QStringLiteral("N"), name)
            .execute();
        fb::Statement(t, QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES (:K, ' ', '')"))
            .set(QStringLiteral("K"), code)
            .execute();
    }

    // Lets a test choose names of a given byte length after makeCompany(). The UPDATE matches by
    // code, so a code that was not added changes nothing and raises no error.
    void setAccountName(const QString &code, const QString &name)
    {
        fb::Transaction t(m_attachment);
        t.start();
        fb::Statement(t, QStringLiteral("UPDATE KAMOKUMST SET KNAME=:N WHERE KCODE=:K"))
            .set(QStringLiteral("K"), code)
            .set(QStringLiteral("N"), name)
            .execute();
        t.commit();
    }

    // Stores one asset and commits it at once, so the next run sees it. The same Asset can be
    // changed and added again, which gives a further row with a new REC. The flag declining must
    // equal the one given to makeCompany().
    void add(const Asset &a, bool declining = true)
    {
        fb::Transaction t(m_attachment);
        t.start();
        // The places %1 and %2 stand for the optional columns and their parameters. Both are
        // filled together, either with three names each or with nothing, so the column list and
        // the value list keep the same length.
        QString sql = QStringLiteral(
            "INSERT INTO KS_SISAN (REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, TAIYOUYY, SYOUKIKANSTR, "
            "SYOUKIKANEND, SYUTOKIN, KISOKIN, SYOURITU, FUTUSYOUKIN, WARISYOUKIN, SYOUKINKEI, MATUMISYOUKIN, "
            "KAITEISYUTOKUKAGAKU, KAITEISYUTOKUKAGAKU_INPUT, ISINPKAITEISYUTOKUKAGAKU, ZANKAHOSYOUGAKU%1) "
            "VALUES (:REC, :KANRI, :KCODE, :MEISYOU, :GSHOUHOU, :SYUTODATE, :TAIYOUYY, :STR, :END, :SYUTOKIN, "
            ":KISOKIN, :SYOURITU, :FUTU, :WARI, :KEI, :MATUMI, :KAITEI, :KAITEIIN, :ISINP, :ZANKA%2)");
        sql = declining ? sql.arg(QStringLiteral(", TEIRITU250, TEIRITU200, SYUTOKUKAGAKUCHOSEI"),
                                  QStringLiteral(", :T250, :T200, :CHOSEI"))
                        : sql.arg(QString(), QString());
        fb::Statement st(t, sql);
        // Counts on through the whole test, even after the register is emptied, so REC follows the
        // order of the add() calls. The padding of the default KANRI makes text order equal to
        // that order: "0009" sorts before "0010", while "9" would sort after "10". Tests can
        // therefore expect line numbers in the order they added assets.
        const int rec = ++m_rec;
        st.set(QStringLiteral("REC"), rec)
            .set(QStringLiteral("KANRI"), a.kanri.isEmpty() ? QString::number(rec).rightJustified(4, u'0') : a.kanri)
            .set(QStringLiteral("KCODE"), a.kcode)
            .set(QStringLiteral("MEISYOU"), a.meisyou)
            .set(QStringLiteral("GSHOUHOU"), a.method)
            .set(QStringLiteral("TAIYOUYY"), a.life)
            .set(QStringLiteral("STR"), a.monthFrom)
            .set(QStringLiteral("END"), a.monthTo)
            .set(QStringLiteral("SYUTOKIN"), a.cost)
            .set(QStringLiteral("KISOKIN"), a.base)
            .set(QStringLiteral("SYOURITU"), a.rateApplied)
            .set(QStringLiteral("FUTU"), a.ordinary)
            .set(QStringLiteral("WARI"), a.extra)
            .set(QStringLiteral("KEI"), a.total)
            .set(QStringLiteral("MATUMI"), a.endValue)
            .set(QStringLiteral("KAITEI"), a.revisedCost)
            .set(QStringLiteral("KAITEIIN"), a.revisedInput)
            .set(QStringLiteral("ISINP"), a.revisedTyped)
            .set(QStringLiteral("ZANKA"), a.guarantee);
        // Replaces the value bound above, since an empty kanri already means "take the record
        // number".
        if (a.nullKanri)
            st.setNull(QStringLiteral("KANRI"));
        if (a.acquired)
            st.set(QStringLiteral("SYUTODATE"), *a.acquired);
        else
            st.setNull(QStringLiteral("SYUTODATE"));
        // These parameters exist in the statement only when the optional columns were put into it.
        if (declining)
            st.set(QStringLiteral("T250"), a.teiritu250)
                .set(QStringLiteral("T200"), a.teiritu200)
                .set(QStringLiteral("CHOSEI"), a.adjustedCost);
        st.execute();
        t.commit();
    }

    // The finishing run as the wizard makes it, the register read in one pass and sorted
    // here; returns its result. The same run with the six queries read one after the
    // other (the reference) and with the one pass sorted by the engine must end the same
    // way, say the same and write the same bytes.
    steps::ExportOutcome exportFile()
    {
        // Tests of failing runs put a file here beforehand and check that it survives. Its bytes
        // are kept so that each of the three runs starts from the same state; otherwise a run
        // could be judged by what the one before it had left.
        const bool before = QFile::exists(outputPath());
        const QByteArray beforeBytes = before ? readBytes(outputPath()) : QByteArray();
        // Brings back the state before the first run: the earlier file or none, and no boxes.
        // Clearing the boxes keeps the counts in the tests right, as a failing run shows two and
        // three runs would leave six.
        auto restore = [&] {
            QFile::remove(outputPath());
            if (before) {
                QFile file(outputPath());
                EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(beforeBytes) == beforeBytes.size());
            }
            m_messages.shown.clear();
        };
        // The boxes are not cleared before this first run. A test that calls exportFile() more
        // than once clears m_messages itself, or the texts of its earlier call would be taken into
        // the reference and the comparison would fail.
        const steps::ExportOutcome reference = runExport(TGenkaReading::SixQueries);
        const QByteArray referenceBytes = QFile::exists(outputPath()) ? readBytes(outputPath()) : QByteArray();
        const QStringList referenceTexts = m_messages.texts();
        steps::ExportOutcome outcome = reference;
        // OnePass comes last on purpose: the file, the boxes and the outcome that the test goes on
        // to check are then those of the pass sorted here.
        for (const TGenkaReading reading : {TGenkaReading::EngineOrder, TGenkaReading::OnePass}) {
            SCOPED_TRACE(reading == TGenkaReading::OnePass ? "one pass" : "one pass sorted by the engine");
            restore();
            outcome = runExport(reading);
            EXPECT_EQ(outcome, reference);
            EXPECT_EQ(m_messages.texts(), referenceTexts);
            const QByteArray bytes = QFile::exists(outputPath()) ? readBytes(outputPath()) : QByteArray();
            // Compared inside EXPECT_TRUE, so a difference is reported by this sentence and not by
            // printing two whole files.
            EXPECT_TRUE(bytes == referenceBytes) << "the file differs from the one of the six queries";
        }
        return outcome;
    }

    // Makes a new exporter and a new source over the shared attachment, so runs share nothing but
    // the database, the output path and the message list. The exporter is given a pointer to the
    // local source, which lives until CreateExportFile() has returned.
    steps::ExportOutcome runExport(TGenkaReading reading)
    {
        THojinZeiGenkaDataExport exporter(appInfo, QStringLiteral("rdrendo"), outputPath(), 0);
        exporter.AcceptExportFile(outputPath(), path(QString())); // run alone, the settings file would name it
        TGenkaAttachmentSource source(m_attachment, reading);
        exporter.SetDataSource(&source);
        return steps::CreateExportFile(m_messages, exporter);
    }

    QString outputPath() const { return path(QStringLiteral("out.xml")); }

    // The DATA entries of the saved file, which must be a valid intermediate file.
    QStringList data()
    {
        // Every test that reads its result through here also checks the file against the schema.
        // The check does not stop the test, so the more exact comparisons after it still report
        // what is wrong.
        EXPECT_TRUE(IsValidIntermediateFile(outputPath()));
        return outlineBelow(xmlOutline(readBytes(outputPath())), QStringLiteral("REPORT/DATA/"));
    }

    // Items of one row: "NAME=value" in file order.
    static QStringList row(const QStringList &data, const QString &rowPath)
    {
        // The added slash leaves out the row element itself and keeps what lies below it. A row
        // that does not exist gives an empty list.
        return outlineBelow(data, rowPath + u'/');
    }

    // Element names directly below DATA, in order.
    static QStringList blocks(const QStringList &data)
    {
        // An entry without a slash is a direct child of DATA, thus a schedule block. Schedules
        // without rows write no block, so tests use this to check which ones were produced.
        QStringList out;
        for (const QString &e : data)
            if (!e.contains(u'/'))
                out << e;
        return out;
    }

    // Kept so that a test can open a second attachment to the same database.
    QString m_database;
    fb::Attachment m_attachment;
    int m_rec = 0;
    // Must stay above m_context, which is built from it; members are initialised in the order of
    // declaration.
    RecordingDesktop m_messages;
    AppContext m_context{m_messages}; // a failure box of the run comes to the desktop of the context
};

// Sixteen bytes of a name as written: the text padded with blanks.
QString padded(const QString &text)
{
    // Counts CP932 bytes, not characters: 建物 takes 4 bytes and gets 12 blanks. It does not cut, so
    // it is meant for names of at most 16 bytes.
    return text + QString(16 - cp932::byteLength(text), u' ');
}

// Four assets in the order of their record numbers, one for each way a straight-line row is
// filled: acquired on the last day of the old method, on the first day of the new one, at the 5%
// floor, and with zero amounts. Old assets fill items 1700 to 2400, new ones 2500 to 2900.
TEST_F(SchedulesExportTest, StraightLineRowsOfOldAndNewAssetsAndTheFloor)
{
    makeCompany();
    Asset old;
    old.meisyou = QStringLiteral("事務所ビル本館東"); // exactly 16 bytes
    old.acquired = QDate(2007, 3, 31);
    old.cost = yen(1000000);
    old.base = yen(900000);
    old.rateApplied = rate(0.1);
    old.ordinary = yen(90000);
    old.total = yen(90000);
    old.endValue = yen(200000);
    add(old);

    Asset fresh;
    fresh.meisyou = QStringLiteral("A事務所ビル本館東"); // 17 bytes: the cut falls inside 東
    fresh.acquired = QDate(2007, 4, 1);
    fresh.life = 5;
    // Months 4 to 12 give 9 in item 0540, while 0550 stays at 12, the months of the year itself.
    fresh.monthFrom = 4;
    fresh.cost = yen(500000);
    fresh.base = yen(500000);
    fresh.rateApplied = rate(0.2);
    fresh.ordinary = yen(50000);
    fresh.extra = yen(5000);
    fresh.total = yen(55000);
    fresh.endValue = yen(300000);
    add(fresh);

    // Book value before this year's depreciation 40,000 ≤ 5% of the cost (50,000).
    Asset floor;
    // 30,000 + 10,000 = 40,000 is the value before depreciation. At the floor the year's 10,000
    // goes to item 2400, and the items of the normal calculation, 1900 to 2320, stay empty.
    floor.meisyou = QStringLiteral("旧倉庫");
    floor.acquired = QDate(1990, 1, 8);
    floor.life = 31;
    floor.cost = yen(1000000);
    floor.total = yen(10000);
    floor.endValue = yen(30000);
    add(floor);

    // Acquired on the first day of 令和, so the era changes and its year is written as "01". The
    // leading zero is kept for years, months and days, but not for the counts of months.
    Asset reiwa;
    reiwa.acquired = QDate(2019, 5, 1);
    reiwa.kcode = QStringLiteral("102");
    add(reiwa);

    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created) << m_messages.texts().join(u'|').toStdString();
    const QStringList d = data();
    // All four assets are straight-line, so no other schedule may appear, not even an empty one.
    EXPECT_EQ(blocks(d), QStringList{QStringLiteral("HJK160119")});

    const QString kname = padded(QStringLiteral("建物"));
    // The old asset: 10% of the cost is 100,000 (1700), 5% is 50,000 (1800), and the base is
    // 900,000 (1900). At a rate of 0.1 this gives 90,000, which then stands as the year's total as
    // well.
    EXPECT_EQ(row(d, QStringLiteral("HJK160119/TEIGAKU_MEISAI_19[line=1]")),
              expectedRow(TeigakuItems, {{"ZOKUSEI", "2"}, {"0100", kname}, {"0300", "事務所ビル本館東"},
                                         {"0410", "平成"}, {"0420", "19"}, {"0430", "03"}, {"0440", "31"},
                                         {"0510", "平成"}, {"0520", "19"}, {"0530", "03"}, {"0540", "12"},
                                         {"0550", "12"}, {"0600", "10"}, {"0700", "1000000"}, {"0900", "1000000"},
                                         {"1000", "200000"}, {"1300", "200000"}, {"1400", "90000"},
                                         {"1600", "290000"}, {"1700", "100000"}, {"1800", "50000"},
                                         {"1900", "900000"}, {"2000", "0.100"}, {"2100", "90000"},
                                         {"2310", "(21)+(22)"}, {"2320", "90000"}, {"3000", "90000"},
                                         {"3400", "90000"}, {"3500", "90000"}}));
    EXPECT_EQ(row(d, QStringLiteral("HJK160119/TEIGAKU_MEISAI_19[line=2]")),
              expectedRow(TeigakuItems, {{"ZOKUSEI", "2"}, {"0100", kname}, {"0300", "A事務所ビル本館 "},
                                         {"0410", "平成"}, {"0420", "19"}, {"0430", "04"}, {"0440", "01"},
                                         {"0510", "平成"}, {"0520", "19"}, {"0530", "04"}, {"0540", "9"},
                                         {"0550", "12"}, {"0600", "5"}, {"0700", "500000"}, {"0900", "500000"},
                                         {"1000", "300000"}, {"1300", "300000"}, {"1400", "55000"},
                                         {"1600", "355000"}, {"2500", "500000"}, {"2600", "0.200"},
                                         {"2700", "50000"}, {"2820", "5000"}, {"2900", "55000"},
                                         {"3000", "55000"}, {"3400", "55000"}, {"3500", "55000"}}));
    EXPECT_EQ(row(d, QStringLiteral("HJK160119/TEIGAKU_MEISAI_19[line=3]")),
              expectedRow(TeigakuItems, {{"ZOKUSEI", "2"}, {"0100", kname}, {"0300", padded("旧倉庫")},
                                         {"0410", "平成"}, {"0420", "02"}, {"0430", "01"}, {"0440", "08"},
                                         {"0510", "平成"}, {"0520", "02"}, {"0530", "01"}, {"0540", "12"},
                                         {"0550", "12"}, {"0600", "31"}, {"0700", "1000000"}, {"0900", "1000000"},
                                         {"1000", "30000"}, {"1300", "30000"}, {"1400", "10000"},
                                         {"1600", "40000"}, {"1700", "100000"}, {"1800", "50000"},
                                         {"2400", "10000"}, {"3000", "10000"}, {"3400", "10000"},
                                         {"3500", "10000"}}));
    // Zero amounts: empty in "#" items, "0" where the total of the year stands.
    EXPECT_EQ(row(d, QStringLiteral("HJK160119/TEIGAKU_MEISAI_19[line=4]")),
              expectedRow(TeigakuItems, {{"ZOKUSEI", "2"}, {"0100", padded("車両運搬具")}, {"0300", padded("資産")},
                                         {"0410", "令和"}, {"0420", "01"}, {"0430", "05"}, {"0440", "01"},
                                         {"0510", "令和"}, {"0520", "01"}, {"0530", "05"}, {"0540", "12"},
                                         {"0550", "12"}, {"0600", "10"}, {"2600", "0.000"}, {"2900", "0"},
                                         {"3000", "0"}, {"3400", "0"}, {"3500", "0"}}));

    // The fitted names as bytes in the file: 16 bytes, the cut character made a blank.
    const QByteArray bytes = readBytes(outputPath());
    // Checked on the raw bytes, because the 16-byte limit applies to the encoded name: one byte
    // for A, fourteen for seven characters, and one blank in place of the first half of 東.
    EXPECT_TRUE(bytes.contains("<TEIGAKU_MEISAI_19_0300>" + cp932::encode(u"A事務所ビル本館") +
                               " </TEIGAKU_MEISAI_19_0300>"));
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));
}

// The 5% floor applies to old assets only in years that begin on or after 2007-04-01. The asset
// has the amounts of the floor case above, 40,000 against 50,000, but in this earlier year its
// depreciation must stay in the normal item 2320 and leave 2400 empty.
TEST_F(SchedulesExportTest, AnOldAssetIsNeverAtTheFloorInAYearBeganBeforeTheNewMethods)
{
    Year y;
    y.kishu = QDate(2006, 4, 1);
    y.kimatu = QDate(2007, 3, 31);
    y.kaisi = y.kishu;
    makeCompany(y);
    Asset a;
    a.acquired = QDate(1990, 1, 8);
    a.cost = yen(1000000);
    a.total = yen(10000);
    a.endValue = yen(30000);
    a.rateApplied = rate(0.1);
    add(a);
    // The same asset is added again as declining balance, since both schedules make this decision.
    a.method = 2;
    add(a);
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    const QStringList sl = row(d, QStringLiteral("HJK160119/TEIGAKU_MEISAI_19[line=1]"));
    // The asset's base is zero, yet 900,000 is expected: the item is derived from the cost,
    // 1,000,000 less 10%, and not read from KISOKIN.
    EXPECT_TRUE(sl.contains("TEIGAKU_MEISAI_19_1900=900000"));
    EXPECT_TRUE(sl.contains("TEIGAKU_MEISAI_19_2320=10000"));
    EXPECT_TRUE(sl.contains("TEIGAKU_MEISAI_19_2400="));
    const QStringList db = row(d, QStringLiteral("HJK160219/TEIRITU_MEISAI_19[line=1]"));
    EXPECT_TRUE(db.contains("TEIRITU_MEISAI_19_2000=0.100"));
    EXPECT_TRUE(db.contains("TEIRITU_MEISAI_19_2320=10000"));
    EXPECT_TRUE(db.contains("TEIRITU_MEISAI_19_2400="));
}

// Both rows share cost, base and rate and differ only in total and endValue. Before depreciation
// the first asset stands at 238,200 + 61,800 = 300,000, above the floor of 50,000; the second at
// 30,000 + 10,000 = 40,000, below it.
TEST_F(SchedulesExportTest, DecliningBalanceOldAssetAboveAndAtTheFloor)
{
    makeCompany();
    Asset a;
    a.method = 2;
    a.acquired = QDate(2005, 10, 1);
    a.life = 10;
    a.cost = yen(1000000);
    a.base = yen(300000);
    a.rateApplied = rate(0.206);
    a.ordinary = yen(61800);
    a.total = yen(61800);
    a.endValue = yen(238200);
    a.teiritu250 = 1; // written as read, whatever the method
    add(a);
    a.total = yen(10000);
    a.endValue = yen(30000);
    add(a);
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    // Items that do not depend on the floor. 1800 is the stored base and stays 300,000 in both
    // rows, even where the book value before depreciation is 40,000.
    const QMap<QString, QString> common = {
        {"ZOKUSEI", "2"}, {"0100", padded("建物")}, {"0300", padded("資産")}, {"0410", "平成"}, {"0420", "17"},
        {"0430", "10"}, {"0440", "01"}, {"0450", "1"}, {"0510", "平成"}, {"0520", "17"}, {"0530", "10"},
        {"0540", "12"}, {"0550", "12"}, {"0600", "10"}, {"0700", "1000000"}, {"0900", "1000000"},
        {"1800", "300000"}, {"1900", "50000"}};
    QMap<QString, QString> above = common;
    // Base times rate is 300,000 × 0.206 = 61,800.
    above.insert({{"1000", "238200"}, {"1300", "238200"}, {"1400", "61800"}, {"1600", "300000"}, {"2000", "0.206"},
                  {"2100", "61800"}, {"2310", "(21)+(22)"}, {"2320", "61800"}, {"3400", "61800"},
                  {"3800", "61800"}, {"3900", "61800"}});
    EXPECT_EQ(row(d, QStringLiteral("HJK160219/TEIRITU_MEISAI_19[line=1]")), expectedRow(TeirituItems, above));
    QMap<QString, QString> atFloor = common;
    // The rate, the ordinary amount and the formula text (2000 to 2320) are now expected to be
    // empty, and the year's 10,000 moves to item 2400.
    atFloor.insert({{"1000", "30000"}, {"1300", "30000"}, {"1400", "10000"}, {"1600", "40000"}, {"2400", "10000"},
                    {"3400", "10000"}, {"3800", "10000"}, {"3900", "10000"}});
    EXPECT_EQ(row(d, QStringLiteral("HJK160219/TEIRITU_MEISAI_19[line=2]")), expectedRow(TeirituItems, atFloor));
}

// The revised branch is taken when B, base times rate, is strictly below GA, cost times guarantee
// rate. The four rows lie below the limit, below it with a typed revised cost, exactly on it, and
// just above it.
TEST_F(SchedulesExportTest, DecliningBalanceNewAssetInAndOutOfTheRevisedBranch)
{
    makeCompany();
    // 200% table, life 10: guarantee 0.06552, revised rate 0.250; GA = 65,520.
    Asset a;
    a.method = 2;
    a.acquired = QDate(2013, 4, 1);
    a.life = 10;
    a.cost = yen(1000000);
    a.rateApplied = rate(0.2);
    a.revisedCost = yen(327680);
    a.revisedInput = yen(330000);
    // Fits the revised calculation: 327,680 × 0.250 = 81,920.
    a.ordinary = yen(81920);
    a.total = yen(81920);
    a.endValue = yen(245760);
    a.base = yen(300000); // B = 60,000 < GA: revised
    add(a);
    a.revisedTyped = 1; // the typed revised cost
    add(a);
    a.base = yen(327600); // B = 65,520 = GA: not revised
    add(a);
    // Built from ten-thousandths, since yen() cannot express the extra 0.0001. The file still
    // shows 65520 for B.
    a.base = Currency{3276000001}; // B = 65,520.00002 > GA
    add(a);
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    // Returns the value of one item of a row. The text "<missing>" separates an element that is
    // not there from one that is there but empty; both would otherwise pass a check for "".
    auto item = [&](int line, const char *suffix) {
        const QString prefix = QStringLiteral("TEIRITU_MEISAI_19_%1=").arg(QLatin1String(suffix));
        for (const QString &e : row(d, QStringLiteral("HJK160219/TEIRITU_MEISAI_19[line=%1]").arg(line)))
            if (e.startsWith(prefix))
                return e.mid(prefix.size());
        return QStringLiteral("<missing>");
    };
    struct Expect {
        int line;
        const char *b, *revisedCost, *rr, *ordinary;
    };
    // The second row shows 330,000 as revised cost but still 81,920 as its amount. The amount is
    // thus the stored FUTUSYOUKIN and is not recalculated, which would give 82,500.
    for (const Expect &e : {Expect{1, "60000", "327680", "0.250", "81920"}, Expect{2, "60000", "330000", "0.250", "81920"},
                            Expect{3, "65520", "", "", ""}, Expect{4, "65520", "", "", ""}}) {
        SCOPED_TRACE(e.line);
        EXPECT_EQ(item(e.line, "2500"), "0.200");
        EXPECT_EQ(item(e.line, "2510"), "");
        EXPECT_EQ(item(e.line, "2600"), e.b);
        EXPECT_EQ(item(e.line, "2700"), "0.06552");
        EXPECT_EQ(item(e.line, "2800"), "65520");
        EXPECT_EQ(item(e.line, "2900"), e.revisedCost);
        EXPECT_EQ(item(e.line, "3000"), e.rr);
        EXPECT_EQ(item(e.line, "3100"), e.ordinary);
        EXPECT_EQ(item(e.line, "3300"), "81920");
        EXPECT_EQ(item(e.line, "3400"), "81920");
        // These two items belong to the calculation for old assets and must stay empty for an
        // asset of the new method.
        EXPECT_EQ(item(e.line, "1900"), "");
        EXPECT_EQ(item(e.line, "2320"), "");
    }
    // The element order of a whole row.
    const QStringList first = row(d, QStringLiteral("HJK160219/TEIRITU_MEISAI_19[line=1]"));
    QStringList order;
    for (const QString &e : first)
        order << e.left(e.indexOf(u'='));
    EXPECT_EQ(order, TeirituItems);
}

// An acquisition date with the two flags, and the items expected for it. An empty expected text
// means that the item must be empty, not that it is left unchecked.
struct TableCase {
    const char *name;
    QDate acquired;
    int teiritu250, teiritu200;
    // False builds a register without the three optional columns. The flags then read as 0, and
    // the date alone picks the table.
    bool optionalColumns;
    const char *guarantee;   // item 2700
    const char *guaranteed;  // item 2800
    const char *adjustment;  // item 0910
    const char *flag250;     // item 0450
};

// GoogleTest finds this overload through the argument type and prints the case name instead of the
// bytes of the structure.
void PrintTo(const TableCase &c, std::ostream *os)
{
    *os << c.name;
}

class RateTableChoiceTest : public SchedulesExportTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(RateTableChoiceTest, PicksThe250Or200Table)
{
    const TableCase &c = GetParam();
    makeCompany({}, c.optionalColumns);
    Asset a;
    a.method = 2;
    a.acquired = c.acquired;
    a.life = 10;
    a.cost = yen(1000000);
    // Set even where it must be ignored. If a case without teiritu200 used it, the guarantee would
    // be 800,000 × 0.06552 = 52,416 and not 65,520, and item 0910 would not be empty.
    a.adjustedCost = yen(800000);
    a.teiritu250 = c.teiritu250;
    a.teiritu200 = c.teiritu200;
    add(a, c.optionalColumns);
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList r = row(data(), QStringLiteral("HJK160219/TEIRITU_MEISAI_19[line=1]"));
    // contains() compares whole entries, so "0.06552" does not match a longer value.
    EXPECT_TRUE(r.contains(QStringLiteral("TEIRITU_MEISAI_19_2700=") + c.guarantee)) << r.join(u' ').toStdString();
    EXPECT_TRUE(r.contains(QStringLiteral("TEIRITU_MEISAI_19_2800=") + c.guaranteed));
    EXPECT_TRUE(r.contains(QStringLiteral("TEIRITU_MEISAI_19_0910=") + c.adjustment));
    EXPECT_TRUE(r.contains(QStringLiteral("TEIRITU_MEISAI_19_0450=") + c.flag250));
}

// Assets acquired in May 2012 use the 200% table unless teiritu250 stands alone; earlier ones, up
// to 2012-03-31, use the 250% table unless teiritu200 is set. Where teiritu200 is set, the
// guarantee is 800,000 × 0.06552 = 52,416 and the difference 1,000,000 − 800,000 = 200,000. Item
// 0450 repeats teiritu250 as stored, whichever table was picked.
INSTANTIATE_TEST_SUITE_P(
    Acquisitions, RateTableChoiceTest,
    ::testing::Values(
        TableCase{"From2012Uses200", QDate(2012, 5, 1), 0, 0, true, "0.06552", "65520", "", "0"},
        TableCase{"From2012Kept250", QDate(2012, 5, 1), 1, 0, true, "0.04448", "44480", "", "1"},
        TableCase{"From2012BothFlagsUse200", QDate(2012, 5, 1), 1, 1, true, "0.06552", "52416", "200000", "1"},
        TableCase{"Before2012Uses250", QDate(2010, 5, 1), 0, 0, true, "0.04448", "44480", "", "0"},
        // Moved to 200%: the guarantee is taken on the adjusted cost, and the difference shown.
        TableCase{"Before2012MovedTo200", QDate(2010, 5, 1), 0, 1, true, "0.06552", "52416", "200000", "0"},
        TableCase{"Before2012Ignores250Flag", QDate(2012, 3, 31), 1, 0, true, "0.04448", "44480", "", "1"},
        TableCase{"RegisterWithoutOptionalColumns", QDate(2012, 5, 1), 0, 0, false, "0.06552", "65520", "", "0"},
        TableCase{"OldRegisterBefore2012", QDate(2010, 5, 1), 0, 0, false, "0.04448", "44480", "", "0"}),
    [](const ::testing::TestParamInfo<TableCase> &info) { return std::string(info.param.name); });

TEST_F(SchedulesExportTest, UsefulLivesOfOneAndAboveTheTableGiveZeroRates)
{
    makeCompany();
    Asset a;
    a.method = 2;
    a.acquired = QDate(2013, 5, 1);
    a.cost = yen(1000000);
    // B is 1,000 × 0.5 = 500. With a guarantee rate of zero GA is 0 too, and 500 is not below 0,
    // so the revised items stay empty however small the base is.
    a.base = yen(1000);
    a.rateApplied = rate(0.5);
    // Both ends of the table: a life of 1 year and one of 101 years must give a zero rate and not
    // stop the run.
    for (int life : {1, 101}) {
        a.life = life;
        add(a);
    }
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    for (int line : {1, 2}) {
        const QStringList r = row(d, QStringLiteral("HJK160219/TEIRITU_MEISAI_19[line=%1]").arg(line));
        EXPECT_TRUE(r.contains("TEIRITU_MEISAI_19_2700=0.00000"));
        EXPECT_TRUE(r.contains("TEIRITU_MEISAI_19_2800="));
        EXPECT_TRUE(r.contains("TEIRITU_MEISAI_19_2900=")) << "B is not below a zero guarantee";
    }
}

// This schedule splits a name over two items and does not pad it, unlike the fitted 16-byte names
// of the straight-line rows. It also takes just the assets acquired within the fiscal year.
TEST_F(SchedulesExportTest, SmallAmountAssetsOfTheFiscalYearWithSplitNames)
{
    makeCompany();
    setAccountName(QStringLiteral("101"), QStringLiteral("器具備品A")); // 10 bytes
    // At 40 bytes the name needs more than two pieces of 16. It is then left out altogether rather
    // than cut.
    setAccountName(QStringLiteral("102"), QStringLiteral("一二三四五六七八九十壱弐参四五六七八九十")); // 40 bytes
    Asset a;
    a.method = 5;
    a.cost = yen(120000);
    // The first 15 bytes go to item 0310. Since 漢 would take bytes 16 and 17, it moves whole to
    // item 0320, which becomes 漢字X.
    a.meisyou = QStringLiteral("123456789012345漢字X"); // 20 bytes: 漢 straddles the 16th byte
    for (QDate d : {QDate(2013, 3, 31), QDate(2013, 4, 1), QDate(2014, 3, 31), QDate(2014, 4, 1)}) {
        a.acquired = d;
        add(a);
    }
    a.acquired = QDate(2013, 9, 9);
    a.kcode = QStringLiteral("102");
    a.meisyou = QStringLiteral("パソコン");
    add(a);
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    EXPECT_EQ(blocks(d), QStringList{QStringLiteral("HJK160719")});
    const QMap<QString, QString> first = {{"0110", "器具備品A"}, {"0310", "123456789012345"}, {"0320", "漢字X"},
                                          {"0410", "平成"}, {"0420", "25"}, {"0430", "04"}, {"0500", "120000"},
                                          {"0700", "120000"}};
    EXPECT_EQ(row(d, QStringLiteral("HJK160719/SHOUGAKU_MEISAI[line=1]")), expectedRow(ShougakuItems, first));
    QMap<QString, QString> last = first;
    last.insert({{"0420", "26"}, {"0430", "03"}});
    EXPECT_EQ(row(d, QStringLiteral("HJK160719/SHOUGAKU_MEISAI[line=2]")), expectedRow(ShougakuItems, last));
    EXPECT_EQ(row(d, QStringLiteral("HJK160719/SHOUGAKU_MEISAI[line=3]")),
              expectedRow(ShougakuItems, {{"0310", "パソコン"}, {"0410", "平成"}, {"0420", "25"}, {"0430", "09"},
                                          {"0500", "120000"}, {"0700", "120000"}}))
        << "an account name of three pieces leaves both items empty";
    // Five assets were added and three may appear; a fourth line would mean that the window let
    // one of the outer days in.
    EXPECT_TRUE(row(d, QStringLiteral("HJK160719/SHOUGAKU_MEISAI[line=4]")).isEmpty());
}

// The useful life is written in months, 5 × 12 = 60. The numbers agree with 240,000 × 12 / 60 =
// 48,000, and the acquisition date is given by year and month without the day.
TEST_F(SchedulesExportTest, EqualAmountRowCountsThePeriodInMonths)
{
    makeCompany();
    Asset a;
    a.method = 3;
    a.acquired = QDate(2012, 7, 15);
    a.life = 5;
    a.monthFrom = 1;
    a.monthTo = 12;
    a.base = yen(240000);
    a.total = yen(48000);
    add(a);
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    EXPECT_EQ(blocks(d), QStringList{QStringLiteral("HJK160619")});
    EXPECT_EQ(row(d, QStringLiteral("HJK160619/KINTOUSHOUKYAKU_MEISAI[line=1]")),
              expectedRow(KintouItems, {{"ZOKUSEI", "1"}, {"0110", padded("建物")}, {"0130", padded("資産")},
                                        {"0210", "平成"}, {"0220", "24"}, {"0230", "07"}, {"0300", "240000"},
                                        {"0400", "60"}, {"0500", "12"}, {"0600", "48000"}, {"0700", "48000"}}));
}

// The parameter is the rounding code of ACCDEF1 and the third of the total expected under it.
class LumpSumTotalsTest : public SchedulesExportTest, public ::testing::WithParamInterface<std::pair<int, const char *>> {};

TEST_P(LumpSumTotalsTest, ThirdOfTheTotalFollowsTheRoundingCode)
{
    Year y;
    y.hasuu = GetParam().first;
    makeCompany(y);
    Asset a;
    a.method = 4;
    a.acquired.reset(); // lump-sum rows carry no date and are not checked
    a.monthFrom = 4;
    // The bases add up to 301, and 301 / 3 is 100.33, so the codes can be told apart: 0 and 1 give
    // 100, 2 gives 101.
    for (qint64 base : {100, 200, 1}) {
        a.base = yen(base);
        // Integer division gives row amounts of 33, 66 and 0. They add up to 99, so an expected
        // 100 or 101 proves that the totals row divides the summed base and does not add up the
        // rows.
        a.total = yen(base / 3);
        add(a);
    }
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created) << m_messages.texts().join(u'|').toStdString();
    const QStringList d = data();
    EXPECT_EQ(blocks(d), QStringList{QStringLiteral("HJK160819")});
    EXPECT_EQ(row(d, QStringLiteral("HJK160819/IKKATU_MEISAI[line=2]")),
              expectedRow(IkkatuItems, {{"0200", "200"}, {"0300", "9"}, {"0400", "66"}, {"0500", "66"}}));
    // The amount of this row is zero, and its items 0400 and 0500 are left empty rather than
    // written as 0.
    EXPECT_EQ(row(d, QStringLiteral("HJK160819/IKKATU_MEISAI[line=3]")),
              expectedRow(IkkatuItems, {{"0200", "1"}, {"0300", "9"}}));
    const QString third = QString::fromLatin1(GetParam().second);
    // The totals count 12 months in item 0300, although the rows themselves have 9.
    EXPECT_EQ(row(d, QStringLiteral("HJK160819/IKKATU_TOUKI")),
              (QStringList{"IKKATU_TOUKI_0200=301", "IKKATU_TOUKI_0300=12", "IKKATU_TOUKI_0400=" + third,
                           "IKKATU_TOUKI_0500=" + third, "IKKATU_TOUKI_0600=", "IKKATU_TOUKI_0700=",
                           "IKKATU_TOUKI_0800=", "IKKATU_TOUKI_0900=", "IKKATU_TOUKI_1000="}));
    EXPECT_EQ(d.last(), "HJK160819/IKKATU_TOUKI/IKKATU_TOUKI_1000=") << "the totals come last";
}

INSTANTIATE_TEST_SUITE_P(RoundingCodes, LumpSumTotalsTest,
                         ::testing::Values(std::pair{0, "100"}, std::pair{1, "100"}, std::pair{2, "101"}),
                         [](const auto &info) { return "Code" + std::to_string(info.param.first); });

// With a guarantee of zero, item 1800 is empty and the full cost of 600,000 stands in both 1700
// and 1900. The life stays in years here (2420), and months 10 to 12 count as 3 (2500). The block
// closes with one LEASE_OTHER, whose two remarks are empty.
TEST_F(SchedulesExportTest, LeaseWithoutResidualValueGuaranteeAndItsExtraElement)
{
    makeCompany();
    Asset a;
    a.method = 6;
    a.acquired = QDate(2014, 1, 20);
    a.life = 5;
    a.monthFrom = 10;
    a.cost = yen(600000);
    a.ordinary = yen(30000);
    add(a);
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    EXPECT_EQ(blocks(d), QStringList{QStringLiteral("HJK160419")});
    EXPECT_EQ(row(d, QStringLiteral("HJK160419/LEASE_MEISAI[line=1]")),
              expectedRow(LeaseItems, {{"ZOKUSEI", "1"}, {"0100", padded("建物")}, {"0300", padded("資産")},
                                       {"0410", "平成"}, {"0420", "26"}, {"0430", "01"}, {"0440", "20"},
                                       {"0510", "平成"}, {"0520", "26"}, {"0530", "01"}, {"1700", "600000"},
                                       {"1900", "600000"}, {"2420", "5"}, {"2500", "3"}, {"2600", "30000"}}));
    EXPECT_EQ(outlineBelow(d, QStringLiteral("HJK160419/LEASE_OTHER/")),
              (QStringList{"LEASE_BIKOU_UP=", "LEASE_BIKOU_DW="}));
    EXPECT_EQ(d.last(), "HJK160419/LEASE_OTHER/LEASE_BIKOU_DW=");
}

// The methods are added in falling order, mixed with 0 and 7, which no schedule takes. Blocks must
// follow the order of the layout, where lease stands third although its method code is 6, and
// lines must restart at 1 in each schedule.
TEST_F(SchedulesExportTest, AllSixSchedulesInBlockOrderWithRowsNumberedPerSchedule)
{
    Year y;
    y.kaisi = QDate(2013, 10, 1); // the data starts in the seventh month: six months
    makeCompany(y);
    for (int method : {7, 6, 5, 4, 3, 2, 1, 0, 6, 1}) {
        Asset a;
        a.method = method;
        // Gives K10 for the first asset, K9 for the next and so on down to K1, so the numbers do
        // not follow the storage order. The counter is read before add() raises it.
        a.kanri = QStringLiteral("K%1").arg(10 - m_rec);
        add(a);
    }
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    EXPECT_EQ(blocks(d), (QStringList{"HJK160119", "HJK160219", "HJK160419", "HJK160619", "HJK160719", "HJK160819"}));
    QStringList rows;
    // One slash marks a direct child of a schedule: a row or an extra element.
    for (const QString &e : d)
        if (e.count(u'/') == 1)
            rows << e;
    EXPECT_EQ(rows, (QStringList{"HJK160119/TEIGAKU_MEISAI_19[line=1]", "HJK160119/TEIGAKU_MEISAI_19[line=2]",
                                 "HJK160219/TEIRITU_MEISAI_19[line=1]", "HJK160419/LEASE_MEISAI[line=1]",
                                 "HJK160419/LEASE_MEISAI[line=2]", "HJK160419/LEASE_OTHER",
                                 "HJK160619/KINTOUSHOUKYAKU_MEISAI[line=1]", "HJK160719/SHOUGAKU_MEISAI[line=1]",
                                 "HJK160819/IKKATU_MEISAI[line=1]", "HJK160819/IKKATU_TOUKI"}));
    // October to March makes 6 months, counted from KAISI and not from the start of the fiscal
    // year.
    EXPECT_TRUE(d.contains("HJK160119/TEIGAKU_MEISAI_19[line=1]/TEIGAKU_MEISAI_19_0550=6"));
    EXPECT_TRUE(d.contains("HJK160219/TEIRITU_MEISAI_19[line=1]/TEIRITU_MEISAI_19_0550=6"));
    // The document as a whole: SYSTEM, BASIC and DATA under REPORT.
    QStringList top;
    for (const QString &e : xmlOutline(readBytes(outputPath())))
        if (e.count(u'/') == 1)
            top << e;
    EXPECT_EQ(top, (QStringList{"REPORT/SYSTEM", "REPORT/BASIC", "REPORT/DATA"}));
}

// data() relies on the schema to accept files, and this test shows that it also refuses them. It
// takes a file with all six schedules, makes one change at a time and expects each result to be
// invalid.
TEST_F(SchedulesExportTest, TheSchemaRejectsSchedulesOutOfOrderAndRowsThatLackOrSwapAnItem)
{
    makeCompany(Year{});
    for (int method : {1, 2, 3, 4, 5, 6}) {
        Asset a;
        a.method = method;
        // Gives LEASE_MEISAI_1700 a value, so that the separator case below has a number to spoil.
        a.cost = yen(600000);
        add(a);
    }
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QString written = cp932::decode(readBytes(outputPath()));
    // The text is decoded and encoded again before any change is made. This must still be valid,
    // or the rejections below could come from the conversion instead of the change.
    ASSERT_TRUE(IsValidIntermediateDocument(cp932::encode(written)));

    // The first element of that name, empty or not, as written.
    auto element = [&](const QString &name) {
        // Matches a self-closed element or one with content. After the name it allows just a
        // blank, a slash or the closing bracket, so a longer name that begins the same way is not
        // taken. The shortest content is matched, and the dot also covers line breaks.
        const QRegularExpression re(QStringLiteral("<%1(?: [^>]*)?(?:/>|>.*?</%1>)").arg(name),
                                    QRegularExpression::DotMatchesEverythingOption);
        return re.match(written).captured(0);
    };
    struct Case {
        const char *name;
        // Runs later, in the loop, and works on a copy, so each case starts from the file as
        // written.
        std::function<QString()> change;
    };
    const Case cases[] = {
        {"leaseAfterEqualAmount",
         [&] {
             QString t = written;
             const QString lease = element(QStringLiteral("HJK160419"));
             t.remove(lease);
             return t.replace(QStringLiteral("<HJK160719>"), lease + QStringLiteral("<HJK160719>"));
         }},
        {"decliningBalanceFirst",
         [&] {
             QString t = written;
             const QString declining = element(QStringLiteral("HJK160219"));
             t.remove(declining);
             return t.replace(QStringLiteral("<DATA>"), QStringLiteral("<DATA>") + declining);
         }},
        {"itemMissing", [&] { return QString(written).remove(element(QStringLiteral("TEIRITU_MEISAI_19_2510"))); }},
        {"itemsSwapped",
         [&] {
             QString t = written;
             const QString a = element(QStringLiteral("KINTOUSHOUKYAKU_MEISAI_0110"));
             const QString b = element(QStringLiteral("KINTOUSHOUKYAKU_MEISAI_0120"));
             // Takes effect only if the two elements follow each other directly. Otherwise the
             // text stays the same and the ASSERT_NE in the loop stops the test.
             return t.replace(a + b, b + a);
         }},
        {"periodTotalsMissing", [&] { return QString(written).remove(element(QStringLiteral("IKKATU_TOUKI"))); }},
        {"leaseRemarksMissing", [&] { return QString(written).remove(element(QStringLiteral("LEASE_OTHER"))); }},
        {"noSchedule",
         [&] {
             // The 6 is the length of "<DATA>": the cut starts after the opening tag, and DATA
             // remains as an empty element.
             const qsizetype from = written.indexOf(QStringLiteral("<DATA>")) + 6;
             return QString(written).remove(from, written.indexOf(QStringLiteral("</DATA>")) - from);
         }},
        {"amountWithSeparator",
         [&] {
             return QString(written).replace(QStringLiteral("<LEASE_MEISAI_1700>"),
                                             QStringLiteral("<LEASE_MEISAI_1700>1,"));
         }},
        {"rowWithoutLine", [&] { return QString(written).replace(QStringLiteral(" line=\"1\""), QString()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString changed = c.change();
        // Guards the edits themselves. If a search text no longer occurs in the file, the case
        // would otherwise check an unchanged document.
        ASSERT_NE(changed, written);
        EXPECT_FALSE(IsValidIntermediateDocument(cp932::encode(changed)));
    }
}

// Having nothing to export is not an error: the outcome is Stopped, with a single information box,
// and no empty file is left behind.
TEST_F(SchedulesExportTest, NoAssetOfTheSixMethodsShowsTheNoticeAndWritesNoFile)
{
    makeCompany();
    Asset a;
    a.method = 0;
    add(a);
    a.method = 7;
    add(a);
    EXPECT_EQ(exportFile(), steps::ExportOutcome::Stopped);
    EXPECT_FALSE(QFile::exists(outputPath()));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].kind, platform::MessageKind::Information);
    EXPECT_EQ(m_messages.shown[0].text, "対象の減価償却資産が登録されていません。\r\r");
}

// Runs the five schedules that show an acquisition date; lump-sum assets (4) may lack one. The
// first box gives the reason and the second says that reading the assets failed.
TEST_F(SchedulesExportTest, AnAssetWithoutAcquisitionDateStopsTheRunWithTwoBoxes)
{
    makeCompany();
    // Stands for the result of an earlier export. Its bytes show that a failing run does not touch
    // the output path.
    QFile previous(outputPath());
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("previous file");
    previous.close();
    for (int method : {1, 2, 3, 5, 6}) {
        SCOPED_TRACE(method);
        m_messages.shown.clear();
        {
            fb::Transaction t(m_attachment);
            t.start();
            t.executeImmediate(QStringLiteral("DELETE FROM KS_SISAN"));
            t.commit();
        }
        // A good asset comes first, so the run already has a row to write when it fails, and the
        // earlier file must survive even then.
        Asset dated;
        dated.method = 1;
        add(dated);
        Asset a;
        a.method = method;
        a.meisyou = QStringLiteral("日付なし");
        // A NULL date would never lie in the fiscal-year window, so the small-amount asset would
        // be skipped instead of failing. It gets the date 1899-12-30, which the run treats as not
        // set.
        a.acquired = method == 5 ? std::optional<QDate>(QDate(1899, 12, 30)) : std::nullopt;
        if (method == 5) {
            // The fiscal-year window must hold the unset date for the asset to be read.
            fb::Transaction t(m_attachment);
            t.start();
            t.executeImmediate(QStringLiteral("UPDATE ACCDEF1 SET KISHU='1899-12-30'"));
            t.commit();
        }
        add(a);
        EXPECT_EQ(exportFile(), steps::ExportOutcome::Failed);
        EXPECT_EQ(readBytes(outputPath()), "previous file") << "the file is left as it was";
        ASSERT_EQ(m_messages.shown.size(), 2u);
        EXPECT_EQ(m_messages.shown[0].kind, platform::MessageKind::Error);
        EXPECT_EQ(m_messages.shown[0].text, "例外エラー\r取得年月が設定されていません。\r\r");
        EXPECT_EQ(m_messages.shown[1].kind, platform::MessageKind::Error);
        EXPECT_EQ(m_messages.shown[1].text, "減価償却資産の取得に失敗しました。\r\r");
    }
}

// Each case makes one calculation exceed 64 bits. The run must stop and name the asset, instead of
// writing a number that has wrapped round.
TEST_F(SchedulesExportTest, AnAmountBeyondWhatTheScheduleCanHoldStopsTheRunNamingTheAsset)
{
    // CURRENCY columns hold values up to the 64-bit limit (about 922 trillion yen): the
    // sums, differences and products of the schedules no longer fit there.
    const Currency big{4'700'000'000'000'000'000};   // 470 trillion yen
    const Currency huge{9'200'000'000'000'000'000};  // near the limit
    struct Case {
        const char *name;
        int method;
        std::function<void(Asset &)> fill;
    };
    const Case cases[] = {
        {"定額期末計", 1, [&](Asset &a) { a.endValue = big; a.total = big; }},
        {"定率期末計", 2, [&](Asset &a) { a.endValue = big; a.total = big; }},
        {"定率調整差額", 2, [&](Asset &a) { a.cost = huge; a.adjustedCost = Currency{-huge.tenThousandths}; a.teiritu200 = 1; }},
        {"定率償却額", 2, [&](Asset &a) { a.base = huge; a.rateApplied = rate(5.0); }},
        {"リース差額", 6, [&](Asset &a) { a.cost = huge; a.guarantee = Currency{-huge.tenThousandths}; }},
        {"一括合計", 4, [&](Asset &a) { a.base = big; }},
    };
    makeCompany();
    QFile previous(outputPath());
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("previous file");
    previous.close();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.shown.clear();
        {
            fb::Transaction t(m_attachment);
            t.start();
            t.executeImmediate(QStringLiteral("DELETE FROM KS_SISAN"));
            t.commit();
        }
        // An asset of the same schedule that calculates without trouble and is read first, so the
        // message must name the failing asset and not simply the first one.
        Asset ordinary;
        ordinary.method = c.method;
        ordinary.cost = ordinary.base = yen(1000);
        add(ordinary);
        Asset a;
        a.method = c.method;
        a.meisyou = QString::fromUtf8(c.name);
        c.fill(a);
        add(a);
        if (c.method == 4)
            add(a); // the second base takes the lump-sum total past the limit
        EXPECT_EQ(exportFile(), steps::ExportOutcome::Failed);
        EXPECT_EQ(readBytes(outputPath()), "previous file") << "the file is left as it was";
        ASSERT_EQ(m_messages.shown.size(), 2u);
        EXPECT_EQ(m_messages.shown[0].kind, platform::MessageKind::Error);
        EXPECT_TRUE(m_messages.shown[0].text.startsWith(QStringLiteral("例外エラー\r")));
        EXPECT_TRUE(m_messages.shown[0].text.contains(QStringLiteral("資産名:") + a.meisyou))
            << m_messages.shown[0].text.toStdString();
        EXPECT_EQ(m_messages.shown[1].text, "減価償却資産の取得に失敗しました。\r\r");
    }
}

// Read in parallel, the lease query (last in run order, third in the file) may fail
// before the lump-sum query (fifth in run order, last in the file): the run still names
// the asset that reading in turn meets first.
TEST_F(SchedulesExportTest, OfSeveralFailingSchedulesTheFirstInRunOrderIsNamed)
{
    const Currency big{4'700'000'000'000'000'000};
    const Currency huge{9'200'000'000'000'000'000};
    makeCompany();
    Asset lease;
    lease.method = 6;
    lease.meisyou = QStringLiteral("リース差額");
    lease.cost = huge;
    lease.guarantee = Currency{-huge.tenThousandths};
    add(lease);
    Asset lump;
    lump.method = 4;
    lump.meisyou = QStringLiteral("一括合計");
    lump.base = big;
    add(lump);
    // One base of this size still fits; the total passes the limit with the second.
    add(lump);
    EXPECT_EQ(exportFile(), steps::ExportOutcome::Failed);
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_TRUE(m_messages.shown[0].text.contains(QStringLiteral("資産名:一括合計"))) << m_messages.shown[0].text.toStdString();
}

// The one pass reads the register in its storage order and sorts each schedule's rows
// as the six queries' ORDER BY KS.KANRI,KS.REC does: bytewise, blanks at the end not
// counting, NULL first, equal numbers by REC. Long enough for the threads beside the
// fetch and for row stores in temporary files, with the numbers out of storage order.
TEST_F(SchedulesExportTest, ALongRegisterOutOfOrderGivesTheFileOfTheSixQueries)
{
    makeCompany();
    fb::Transaction t(m_attachment);
    t.start();
    // An account of the sub-accounts that the chart of accounts lacks.
    t.executeImmediate(QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('999', ' ', '')"));
    // 7919 shares no factor with 12000, so the padded numbers are all different and scattered.
    // Some rows then get NULL, an empty text, a control character, a leading blank, or the equal
    // pair 'A' and 'A '. REC falls while rows are stored, so ties must be put in the reverse of
    // storage order. The methods take turns, 2,000 rows each, and '102 ' with a blank at the end
    // must still join account 102.
    t.executeImmediate(QStringLiteral(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
DECLARE M INTEGER;
DECLARE K VARCHAR(10);
BEGIN
  WHILE (I < 12000) DO
  BEGIN
    M = MOD(I, 6) + 1;
    K = LPAD(MOD(I * 7919, 12000), 6, '0');
    IF (MOD(I, 97) = 0) THEN K = NULL;
    ELSE IF (MOD(I, 89) = 0) THEN K = '';
    ELSE IF (MOD(I, 83) = 0) THEN K = 'A';
    ELSE IF (MOD(I, 79) = 0) THEN K = 'A ';
    ELSE IF (MOD(I, 73) = 0) THEN K = 'a';
    ELSE IF (MOD(I, 71) = 0) THEN K = ASCII_CHAR(1) || 'Z';
    ELSE IF (MOD(I, 67) = 0) THEN K = ' ' || K;
    INSERT INTO KS_SISAN (REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, TAIYOUYY, SYOUKIKANSTR, SYOUKIKANEND,
      SYUTOKIN, KISOKIN, SYOURITU, FUTUSYOUKIN, SYOUKINKEI, MATUMISYOUKIN)
    VALUES (12000 - :I, :K, IIF(MOD(:I, 5) = 0, '102 ', IIF(MOD(:I, 7) = 0, '999', '101')), '資産' || :I, :M,
      DATEADD(MOD(:I * 37, 9000) DAY TO DATE '1990-01-01'), 2 + MOD(:I, 49), 1, 12,
      100000 + :I, 60000 + :I, 0.2, 10000, 10000 + :I, 50000 + :I);
    I = I + 1;
  END
END)"));
    t.commit();
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    EXPECT_EQ(blocks(d), (QStringList{"HJK160119", "HJK160219", "HJK160419", "HJK160619", "HJK160719", "HJK160819"}));
    // For I = 7 the account is 999, since 7 is not a multiple of 5 but is one of 7. Its method is
    // 2, a schedule that pads names to 16 bytes, hence the padded search text.
    const QString unjoined = u'=' + padded(QStringLiteral("資産7"));
    EXPECT_TRUE(std::none_of(d.begin(), d.end(), [&](const QString &e) { return e.endsWith(unjoined); }))
        << "an asset of an account missing from the chart is not joined";
    // Among the NULL numbers of method 1, the lowest REC is 360 (I = 11640, a multiple of 5),
    // which is account 102. If empty texts came before NULL, the first row would be REC 252 (I =
    // 11748) of account 101, and 建物 would stand here.
    EXPECT_TRUE(d.contains("HJK160119/TEIGAKU_MEISAI_19[line=1]/TEIGAKU_MEISAI_19_0100=" + padded("車両運搬具")))
        << "NULL first";
}

// Management numbers longer than the sort key (a register whose KANRI is wider than ten
// characters) are left to the engine to sort; the file is the same.
TEST_F(SchedulesExportTest, ManagementNumbersLongerThanTheSortKeyAreSortedByTheEngine)
{
    makeCompany();
    {
        fb::Transaction t(m_attachment);
        t.start();
        // The column is widened and committed before any asset is added, as the numbers below have
        // up to 18 characters.
        t.executeImmediate(QStringLiteral("ALTER TABLE KS_SISAN ALTER KANRI TYPE VARCHAR(24) CHARACTER SET ASCII"));
        t.commit();
    }
    // All four share their first 16 characters, so a key of ten characters could not tell them
    // apart. They are added out of order, and the last two characters serve as the asset name, by
    // which the rows are recognised: EF, -1, -2, -3.
    for (const char *kanri : {"0123456789ABCDEF-3", "0123456789ABCDEF-1", "0123456789ABCDEF", "0123456789ABCDEF-2"}) {
        Asset a;
        a.kanri = QString::fromLatin1(kanri);
        a.meisyou = QString::fromLatin1(kanri).right(2);
        add(a);
    }
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created);
    const QStringList d = data();
    QStringList names;
    for (const QString &e : d)
        if (e.contains(u"TEIGAKU_MEISAI_19_0300="))
            names << e.section(u'=', -1).trimmed();
    EXPECT_EQ(names, (QStringList{"EF", "-1", "-2", "-3"}));
}

// Of several failures the run names the one the six queries, read one after the other,
// meet first: the earlier query in run order, within a query the asset first by KANRI
// and REC; a text that XML cannot carry in a schedule written after the lease block is
// met only after all six queries.
struct FailureCase {
    const char *name;
    std::vector<Asset> assets;
    const char *named; // found in the messages
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class FailureOrderTest : public SchedulesExportTest, public ::testing::WithParamInterface<FailureCase> {};

// exportFile() also requires the three ways of reading to show the same boxes, so the check below
// holds for all of them.
TEST_P(FailureOrderTest, TheFirstFailureOfTheSixQueriesIsNamed)
{
    makeCompany();
    for (const Asset &a : GetParam().assets)
        add(a);
    EXPECT_EQ(exportFile(), steps::ExportOutcome::Failed);
    EXPECT_TRUE(m_messages.texts().join(u'|').contains(QString::fromUtf8(GetParam().named)))
        << m_messages.texts().join(u'|').toStdString();
}

// Builds an asset whose amounts overflow in its own schedule: value at year end plus total for
// methods 1 and 2, cost less guarantee for 6. For method 4 one asset is not enough, as the total
// overflows only at the second. Other methods have no such case here and get an ordinary asset.
Asset failing(int method, const char *kanri, const char *name)
{
    const Currency big{4'700'000'000'000'000'000};
    const Currency huge{9'200'000'000'000'000'000};
    Asset a;
    a.method = method;
    a.kanri = QString::fromUtf8(kanri);
    a.meisyou = QString::fromUtf8(name);
    if (method == 1 || method == 2) {
        a.endValue = big;
        a.total = big;
    } else if (method == 6) {
        a.cost = huge;
        a.guarantee = Currency{-huge.tenThousandths};
    } else if (method == 4) {
        a.base = big;
    }
    return a;
}

Asset withControlCharacter(int method, const char *kanri)
{
    Asset a;
    a.method = method;
    a.kanri = QString::fromUtf8(kanri);
    // XML 1.0 does not allow the character U+0001, so the failure comes when the name is written
    // and not when amounts are calculated.
    a.meisyou = QStringLiteral("制御") + QChar(0x01);
    return a;
}

// "K1" and "K1 " count as equal, so REC decides between them. Among three lump-sum assets the
// total overflows at the second by KANRI, thus at 二 although 三 is stored first. A forbidden
// character in a straight-line row fails while its query is read, before declining balance starts.
// In an equal-amount or lease row it comes to light after the queries, so an overflow in a later
// query is named instead.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureOrderTest,
    ::testing::Values(
        FailureCase{"ByKanriNotByStorage", {failing(1, "K2", "後の資産"), failing(1, "K1", "先の資産")}, "資産名:先の資産"},
        FailureCase{"ByRecWithinOneKanri", {failing(2, "K1", "先の資産"), failing(2, "K1 ", "後の資産")}, "資産名:先の資産"},
        FailureCase{"EarlierQueryFirst", {failing(6, "K1", "リース"), failing(2, "K9", "定率")}, "資産名:定率"},
        FailureCase{"LumpSumTotalInKanriOrder",
                    {failing(4, "K3", "三"), failing(4, "K1", "一"), failing(4, "K2", "二")},
                    "資産名:二"},
        FailureCase{"SpooledTextAfterAllQueries", {withControlCharacter(3, "K1"), failing(6, "K9", "リース")}, "資産名:リース"},
        FailureCase{"WrittenTextInItsQuery", {withControlCharacter(1, "K9"), failing(2, "K1", "定率")}, "制御文字"},
        FailureCase{"LeaseTextAfterLumpSum", {withControlCharacter(6, "K1"), failing(4, "K8", "一"), failing(4, "K9", "二")},
                    "資産名:二"}),
    [](const auto &info) { return std::string(info.param.name); });

// A writer's uncommitted change of the register keeps the run neither waiting nor
// reading it: the file is the one of the committed register.
TEST_F(SchedulesExportTest, AnUncommittedWriterChangesNothing)
{
    makeCompany();
    for (int method : {1, 2, 3, 4, 6}) {
        Asset a;
        a.method = method;
        a.cost = a.base = yen(120000);
        add(a);
    }
    // Written before the writer starts, this file is the yardstick for the runs made beside it.
    ASSERT_EQ(runExport(TGenkaReading::SixQueries), steps::ExportOutcome::Created);
    const QByteArray committed = readBytes(outputPath());

    fb::Attachment writerDb = fb::Attachment::open(m_database, rdr::fbtest::embeddedParams());
    fb::Transaction writer(writerDb);
    writer.start();
    writer.executeImmediate(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('999', '仮')"));
    // Touches every asset and moves them all to method 1. If any of this were read, the other
    // schedules would vanish from the file and the comparison could not pass.
    writer.executeImmediate(QStringLiteral("UPDATE KS_SISAN SET SYUTOKIN = 1, GSHOUHOU = 1"));
    // Runs all three ways of reading while the writer's transaction is still open.
    ASSERT_EQ(exportFile(), steps::ExportOutcome::Created) << m_messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(readBytes(outputPath()) == committed);
    writer.rollback();
    writerDb.detach();
}

TEST_F(SchedulesExportTest, ADatabaseErrorIsShownAndTheRunFails)
{
    // The register itself is left out. The script with the declining-balance columns must go too,
    // hence the false, since it extends that same table.
    makeCompany({}, false, {QStringLiteral("030_ks_sisan.sql")});
    EXPECT_EQ(exportFile(), steps::ExportOutcome::Failed);
    EXPECT_FALSE(QFile::exists(outputPath()));
    ASSERT_EQ(m_messages.shown.size(), 2u);
    // A database error has a heading of its own, unlike the 例外エラー of the other failures, but the
    // same second box follows it.
    EXPECT_TRUE(m_messages.shown[0].text.startsWith("ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r")) << m_messages.shown[0].text.toStdString();
    EXPECT_TRUE(m_messages.shown[0].text.contains("KS_SISAN"));
    EXPECT_TRUE(m_messages.shown[0].text.endsWith("\r\r"));
    EXPECT_EQ(m_messages.shown[1].text, "減価償却資産の取得に失敗しました。\r\r");
}

// MakeXml() starts a transaction if none is active and ends what it started. If the caller already
// has one open, it reads in that one and leaves it open. The two blocks check the two cases on the
// same source.
TEST_F(SchedulesExportTest, TheTransactionIsLeftAsFound)
{
    makeCompany();
    add(Asset{});
    TGenkaAttachmentSource source(m_attachment);
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), outputPath());
        doc.CreateRoot(u"REPORT");
        THojinZeiGenka19DataMake maker(source);
        EXPECT_EQ(maker.MakeXml(doc, m_messages), THojinZeiGenka19DataMake::ResultRows);
        EXPECT_FALSE(source.DatTransaction().isActive()) << "started and committed by the run";
    }
    // Now the caller owns the transaction, so the caller also has to commit it at the end.
    source.DatTransaction().start();
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), outputPath());
        doc.CreateRoot(u"REPORT");
        THojinZeiGenka19DataMake maker(source);
        EXPECT_EQ(maker.MakeXml(doc, m_messages), THojinZeiGenka19DataMake::ResultRows);
        EXPECT_TRUE(source.DatTransaction().isActive()) << "the caller's transaction stays open";
    }
    source.DatTransaction().commit();
}

// Needs no database. The first argument is the place of the schedule in the file, from 1 to 6, and
// not the method code: lease is 3 here but method 6 in the register.
TEST(HojinZeiGenka19DataMakeTest, SheetAndRowNames)
{
    const char *sheets[] = {"HJK160119", "HJK160219", "HJK160419", "HJK160619", "HJK160719", "HJK160819"};
    const char *rows[] = {"TEIGAKU_MEISAI_19", "TEIRITU_MEISAI_19",     "LEASE_MEISAI",
                          "KINTOUSHOUKYAKU_MEISAI", "SHOUGAKU_MEISAI", "IKKATU_MEISAI"};
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(THojinZeiGenka19DataMake::GetSheetName(n), sheets[n - 1]);
        // The second argument picks the element: 0 is the repeated row, 1 the extra element after
        // the rows. Only places 3 and 6 have an extra one; a place without one gives an empty
        // name, as does a sheet number above 6.
        EXPECT_EQ(THojinZeiGenka19DataMake::GetRowName(n, 0), rows[n - 1]);
    }
    EXPECT_EQ(THojinZeiGenka19DataMake::GetRowName(3, 1), "LEASE_OTHER");
    EXPECT_EQ(THojinZeiGenka19DataMake::GetRowName(6, 1), "IKKATU_TOUKI");
    EXPECT_EQ(THojinZeiGenka19DataMake::GetRowName(1, 1), "");
    EXPECT_EQ(THojinZeiGenka19DataMake::GetSheetName(7), "");
}

} // namespace
