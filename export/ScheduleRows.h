#pragma once
// The rows of the six schedules as the register's rows give them: the item rules of
// each schedule (RowMaker), the sinks that receive a row's items in item order, the
// columns read and the six queries with their run order.

#include "DataExportError.h"
#include "HojinZeiGenka19DataMake.h"
#include "MojiBunkatu.h"
#include "ScheduleNames.h"
#include "ScheduleSpool.h"
#include "XmlSaveDoc.h"
#include "depreciation/DateFormat.h"
#include "depreciation/MonthArithmetic.h"
#include "depreciation/RateTables.h"
#include "depreciation/ScheduleItems.h"
#include "firebird/FbError.h"
#include "firebird/Statement.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace genka {

using rdr::fb::FbError;
using rdr::fb::Row;
using rdr::fb::Transaction;

// ---- Dates ---------------------------------------------------------------------------

inline const QDate ZeroDate(1899, 12, 30);
inline const QDate NewMethodStart(2007, 4, 1);
inline const QDate Rate200Start(2012, 4, 1);

// A null date is the unset date (day count 0).
inline QDate dayOrZero(QDate d)
{
    return d.isValid() ? d : ZeroDate;
}

inline TNumText twoDigits(int n)
{
    TNumText t;
    t.Buf[0] = char16_t(u'0' + (n / 10) % 10);
    t.Buf[1] = char16_t(u'0' + n % 10);
    t.Len = 2;
    return t;
}

// ---- Row output ------------------------------------------------------------------------

// Receives the items of one schedule's rows in item order.
class RowSink {
public:
    explicit RowSink(Names names)
        : m_names(names)
    {
    }
    virtual ~RowSink() = default;

    void beginRow()
    {
        m_item = 0;
        ++m_rows;
        startRow();
    }
    void item(QStringView value)
    {
        if (m_item >= m_names.size())
            throw std::logic_error("schedule row has too many items");
        put(m_names[m_item++], value);
    }
    void item(const TNumText &value) { item(value.view()); }
    void item(const QString &value) { item(QStringView(value)); }
    void item(const char16_t *value) { item(QStringView(value)); }
    void empty(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            item(QStringView());
    }
    void endRow()
    {
        if (m_item != m_names.size())
            throw std::logic_error("schedule row has too few items");
    }
    qint64 rows() const { return m_rows; }

protected:
    virtual void startRow() = 0;
    virtual void put(const char16_t *name, QStringView value) = 0;

    Names m_names;
    size_t m_item = 0;
    qint64 m_rows = 0;
};

// Writes rows straight into the document; the block element opens with the first row.
class DocSink final : public RowSink {
public:
    DocSink(TXmlSaveDoc &doc, const TXmlNode &data, Sheet sheet)
        : RowSink(ItemNames[sheet])
        , m_doc(doc)
        , m_data(data)
        , m_sheet(sheet)
    {
    }

    // The block element (absent while no row was written).
    const TXmlNode &block() const { return m_block; }

private:
    void startRow() override
    {
        if (!m_block)
            m_block = m_doc.AddNode(m_data, Sheets[m_sheet].Block);
        const TNumText line = IntText(m_rows);
        m_row = m_doc.AddNode(m_block, Sheets[m_sheet].Row, u"line", line.view());
    }
    void put(const char16_t *name, QStringView value) override { m_doc.AddValue(m_row, name, value); }

    TXmlSaveDoc &m_doc;
    TXmlNode m_data;
    Sheet m_sheet;
    TXmlNode m_block;
    TXmlNode m_row;
};

// Keeps rows in the spool until the document is ready for them.
class SpoolSink final : public RowSink {
public:
    SpoolSink(TScheduleSpool &spool, Sheet sheet)
        : RowSink(ItemNames[sheet])
        , m_spool(spool)
        , m_sheet(sheet)
    {
    }
    Sheet sheet() const { return m_sheet; }

private:
    void startRow() override {}
    void put(const char16_t *, QStringView value) override { m_spool.write(value); }

    TScheduleSpool &m_spool;
    Sheet m_sheet;
};

// ---- Register columns ----------------------------------------------------------------------

struct Columns {
    int KANRI, REC, GSHOUHOU, KNAME, MEISYOU, SYUTODATE, TAIYOUYY, SYOUKIKANSTR, SYOUKIKANEND, SYUTOKIN, KISOKIN, SYOURITU, FUTUSYOUKIN,
        WARISYOUKIN, SYOUKINKEI, MATUMISYOUKIN, KAITEISYUTOKUKAGAKU, ISINPKAITEISYUTOKUKAGAKU,
        KAITEISYUTOKUKAGAKU_INPUT, ZANKAHOSYOUGAKU;
    // Optional columns: -1 when the register lacks them.
    int TEIRITU250, TEIRITU200, SYUTOKUKAGAKUCHOSEI;

    explicit Columns(const QStringList &names)
    {
        auto need = [&](const char *name) {
            const int i = int(names.indexOf(QLatin1String(name)));
            if (i < 0)
                throw FbError::client(335544578 /* isc_dsql_field_err */,
                                      QStringLiteral("The result has no column %1").arg(QLatin1String(name)));
            return i;
        };
        auto may = [&](const char *name) { return int(names.indexOf(QLatin1String(name))); };
        KANRI = need("KANRI");
        REC = need("REC");
        GSHOUHOU = need("GSHOUHOU");
        KNAME = need("KNAME");
        MEISYOU = need("MEISYOU");
        SYUTODATE = need("SYUTODATE");
        TAIYOUYY = need("TAIYOUYY");
        SYOUKIKANSTR = need("SYOUKIKANSTR");
        SYOUKIKANEND = need("SYOUKIKANEND");
        SYUTOKIN = need("SYUTOKIN");
        KISOKIN = need("KISOKIN");
        SYOURITU = need("SYOURITU");
        FUTUSYOUKIN = need("FUTUSYOUKIN");
        WARISYOUKIN = need("WARISYOUKIN");
        SYOUKINKEI = need("SYOUKINKEI");
        MATUMISYOUKIN = need("MATUMISYOUKIN");
        KAITEISYUTOKUKAGAKU = need("KAITEISYUTOKUKAGAKU");
        ISINPKAITEISYUTOKUKAGAKU = need("ISINPKAITEISYUTOKUKAGAKU");
        KAITEISYUTOKUKAGAKU_INPUT = need("KAITEISYUTOKUKAGAKU_INPUT");
        ZANKAHOSYOUGAKU = need("ZANKAHOSYOUGAKU");
        TEIRITU250 = may("TEIRITU250");
        TEIRITU200 = may("TEIRITU200");
        SYUTOKUKAGAKUCHOSEI = may("SYUTOKUKAGAKUCHOSEI");
    }
};

// Typed reads of one fetched row by column index; a missing optional column reads 0.
struct RowReader {
    const Row &row;

    std::int64_t money(int col) const { return col < 0 ? 0 : row.at(col).toCurrency().tenThousandths; }
    int integer(int col) const { return col < 0 ? 0 : row.at(col).toInt(); }
    QString text(int col) const { return row.at(col).toString(); }
    QDate date(int col) const { return row.at(col).toDate(); }
};

// Sums, differences and products of one asset's amounts. CURRENCY columns hold values
// up to the 64-bit limit, where these no longer fit: instead of a wrapped (sign-flipped)
// amount in the schedule, the run stops naming the asset.
class AssetAmounts {
public:
    explicit AssetAmounts(std::function<QString()> assetName)
        : m_assetName(std::move(assetName))
    {
    }

    std::int64_t add(std::int64_t a, std::int64_t b) const
    {
        std::int64_t r = 0;
        fits(!__builtin_add_overflow(a, b, &r));
        return r;
    }
    std::int64_t sub(std::int64_t a, std::int64_t b) const
    {
        std::int64_t r = 0;
        fits(!__builtin_sub_overflow(a, b, &r));
        return r;
    }
    std::int64_t mul(std::int64_t a, std::int64_t b) const
    {
        std::int64_t r = 0;
        fits(!__builtin_mul_overflow(a, b, &r));
        return r;
    }
    std::int64_t mulCurrency(std::int64_t a, std::int64_t b) const
    {
        const std::optional<std::int64_t> r = CheckedMulCurrency(a, b);
        fits(r.has_value());
        return *r;
    }

private:
    void fits(bool inRange) const
    {
        if (!inRange)
            tooLarge();
    }
    [[noreturn]] void tooLarge() const
    {
        throw std::overflow_error(QStringLiteral("金額が計算できる範囲を超えています。\r資産名:%1")
                                      .arg(m_assetName())
                                      .toStdString());
    }

    std::function<QString()> m_assetName;
};

// ---- Schedule rows ----------------------------------------------------------------------------

struct ScheduleQuery;

// Makes the schedule rows of register rows. One per reading transaction: it keeps the
// era texts it has made and the lump-sum total of the rows it made.
class RowMaker {
public:
    explicit RowMaker(const TGenkaFiscalYear &y)
        : year(y)
        , businessMonths(BusinessYearMonths(year.Sime, year.Kishu, year.Kimatu, year.Kaisi))
    {
    }

    // Lump-sum period total of the bases, kept to 1/10000 yen.
    std::int64_t ikkatuTotal = 0;

    // Runs query q in transaction and hands each row to its maker, then to sink;
    // rowDone is called after each row.
    void read(Transaction &transaction, const ScheduleQuery &q, RowSink &sink, const std::function<void()> &rowDone);
    // Binds the small-amount window (KIKAN1, KIKAN2) of the fiscal year to st.
    void setWindow(rdr::fb::Statement &st) const;

    struct EraTexts {
        QString name;
        QString year;
    };

    const TGenkaFiscalYear year;
    const int businessMonths;
    QHash<qint64, EraTexts> eras;

    const EraTexts &eraOf(QDate date)
    {
        auto it = eras.constFind(date.toJulianDay());
        if (it == eras.constEnd())
            it = eras.insert(date.toJulianDay(), {FormatDateTime(u"gg", date), FormatDateTime(u"ee", date)});
        return *it;
    }

    // The acquisition date, which every dated row needs.
    static QDate acquisitionDate(const RowReader &r, const Columns &c, const QString &assetName)
    {
        const QDate d = r.date(c.SYUTODATE);
        if (!d.isValid() || d == ZeroDate)
            throw EDataExportError(QStringLiteral("取得年月が設定されていません。"),
                                   QStringLiteral("資産名:%1").arg(assetName), ExportErrorCode::NoAcquisitionDate);
        return d;
    }

    static TNumText monthsDepreciated(const RowReader &r, const Columns &c)
    {
        return IntText(std::int64_t(r.integer(c.SYOUKIKANEND)) - r.integer(c.SYOUKIKANSTR) + 1);
    }

    // Old assets (acquired before 1 April 2007): 10% and 5% of the cost, and whether the
    // book value before this year's depreciation has come down to the 5% floor.
    struct OldMethod {
        bool old = false;
        bool atFloor = false;
        std::int64_t c10 = 0; // whole yen
        std::int64_t c5 = 0;  // whole yen
    };
    OldMethod oldMethod(const RowReader &r, const Columns &c, QDate acquired, const AssetAmounts &a) const
    {
        OldMethod o;
        o.old = acquired < NewMethodStart;
        const std::int64_t cost = r.money(c.SYUTOKIN);
        o.c10 = RoundCurrency(0, MulRate(cost, 0.1));
        o.c5 = RoundCurrency(0, MulRate(cost, 0.05));
        o.atFloor = o.old && dayOrZero(year.Kishu) >= NewMethodStart && dayOrZero(year.Kimatu) >= NewMethodStart &&
                    o.c5 * 10000 >= a.add(r.money(c.SYOUKINKEI), r.money(c.MATUMISYOUKIN));
        return o;
    }

    void dateItems(RowSink &out, QDate d, bool withDay)
    {
        const EraTexts &era = eraOf(d);
        out.item(era.name);
        out.item(era.year);
        out.item(twoDigits(d.month()));
        if (withDay)
            out.item(twoDigits(d.day()));
    }

    // The first items of a row: the row's attribute, the account name, an empty item
    // and the asset name, both names fitted to 16 bytes. Returns the asset name.
    static QString nameItems(const RowReader &r, const Columns &c, RowSink &out, const char16_t *attribute)
    {
        QString name = r.text(c.MEISYOU);
        out.item(attribute);
        out.item(FitName16(r.text(c.KNAME)));
        out.empty();
        out.item(FitName16(name));
        return name;
    }

    // The months depreciated, the months of the business year and the useful life.
    void monthItems(const RowReader &r, const Columns &c, RowSink &out, int life) const
    {
        out.item(monthsDepreciated(r, c));
        out.item(IntText(businessMonths));
        out.item(IntText(life));
    }

    // The cost twice, an empty item between.
    static void costItems(RowSink &out, std::int64_t cost)
    {
        out.item(AmountHash(cost));
        out.empty();
        out.item(AmountHash(cost));
    }

    // The book value at the year's end, twice, the year's depreciation and their sum
    // (the book value before this year's depreciation).
    static void bookValueItems(RowSink &out, std::int64_t endValue, std::int64_t total, const AssetAmounts &a)
    {
        out.item(AmountHash(endValue));
        out.empty(2);
        out.item(AmountHash(endValue));
        out.item(AmountHash(total));
        out.empty();
        out.item(AmountHash(a.add(endValue, total)));
    }

    // The rate, the ordinary depreciation, an empty item and the extra depreciation.
    static void rateItems(const RowReader &r, const Columns &c, RowSink &out)
    {
        out.item(Rate3(r.money(c.SYOURITU)));
        out.item(AmountHash(r.money(c.FUTUSYOUKIN)));
        out.empty();
        out.item(AmountHash(r.money(c.WARISYOUKIN)));
    }

    // An old asset above the 5% floor: its rate items, the sum's label and the year's
    // depreciation s; empty items otherwise.
    static void oldMethodItems(const RowReader &r, const Columns &c, RowSink &out, bool above, const TNumText &s)
    {
        if (above) {
            rateItems(r, c, out);
            out.item(u"(21)+(22)");
            out.item(s);
        } else {
            out.empty(6);
        }
    }

    // The year's depreciation s of an old asset at the 5% floor, else an empty item.
    static void floorItem(RowSink &out, const OldMethod &o, const TNumText &s)
    {
        if (o.old && o.atFloor)
            out.item(s);
        else
            out.empty();
    }

    // The last items of a straight-line and a declining-balance row.
    static void closingItems(RowSink &out, const TNumText &s)
    {
        out.item(s);
        out.empty(6);
        out.item(s);
        out.item(s);
        out.empty(12);
    }

    void teigakuRow(const RowReader &r, const Columns &c, RowSink &out)
    {
        const QString name = nameItems(r, c, out, u"2");
        const AssetAmounts a([&name] { return name; });
        const QDate acquired = acquisitionDate(r, c, name);
        dateItems(out, acquired, true);
        dateItems(out, acquired, false);
        monthItems(r, c, out, r.integer(c.TAIYOUYY));
        const std::int64_t cost = r.money(c.SYUTOKIN);
        const std::int64_t endValue = r.money(c.MATUMISYOUKIN);
        const std::int64_t total = r.money(c.SYOUKINKEI);
        costItems(out, cost);
        bookValueItems(out, endValue, total, a);

        const OldMethod o = oldMethod(r, c, acquired, a);
        const bool above = o.old && !o.atFloor;
        const TNumText s = AmountZero(total);
        if (o.old) {
            out.item(YenHash(o.c10));
            out.item(YenHash(o.c5));
        } else {
            out.empty(2);
        }
        if (above)
            out.item(AmountHash(a.sub(cost, a.mul(o.c10, 10000))));
        else
            out.empty();
        oldMethodItems(r, c, out, above, s);
        floorItem(out, o, s);
        if (!o.old) {
            out.item(AmountHash(r.money(c.KISOKIN)));
            rateItems(r, c, out);
            out.item(s);
        } else {
            out.empty(6);
        }
        closingItems(out, s);
    }

    // The rate table of a declining-balance asset: 250% for assets of fiscal years
    // before 1 April 2007 or acquired before then; 250% unless moved to 200% for assets
    // acquired up to 31 March 2012; 200% afterwards unless the asset keeps 250%.
    const TShoukyakuRitu (&rateTable(QDate acquired, int teiritu250, int teiritu200) const)[RateTableMaxLife + 1]
    {
        const QDate kimatu = dayOrZero(year.Kimatu);
        if (kimatu < NewMethodStart || acquired < Rate200Start) {
            if (kimatu < NewMethodStart || acquired < NewMethodStart)
                return RateTable250;
            return teiritu200 == 1 ? RateTable200 : RateTable250;
        }
        if (teiritu250 == 1)
            return teiritu200 == 1 ? RateTable200 : RateTable250;
        return RateTable200;
    }

    void teirituRow(const RowReader &r, const Columns &c, RowSink &out)
    {
        const QString name = nameItems(r, c, out, u"2");
        const AssetAmounts a([&name] { return name; });
        const QDate acquired = acquisitionDate(r, c, name);
        const int teiritu250 = r.integer(c.TEIRITU250);
        const int teiritu200 = r.integer(c.TEIRITU200);
        dateItems(out, acquired, true);
        out.item(IntText(teiritu250));
        dateItems(out, acquired, false);
        const int life = r.integer(c.TAIYOUYY);
        monthItems(r, c, out, life);
        const std::int64_t cost = r.money(c.SYUTOKIN);
        const std::int64_t endValue = r.money(c.MATUMISYOUKIN);
        const std::int64_t total = r.money(c.SYOUKINKEI);
        const std::int64_t adjustedCost = r.money(c.SYUTOKUKAGAKUCHOSEI);
        const OldMethod o = oldMethod(r, c, acquired, a);
        const bool above = o.old && !o.atFloor;
        const TNumText s = AmountZero(total);

        costItems(out, cost);
        if (!o.old && teiritu200 == 1)
            out.item(AmountHash(a.sub(cost, adjustedCost)));
        else
            out.empty();
        bookValueItems(out, endValue, total, a);
        out.empty();
        out.item(AmountHash(r.money(c.KISOKIN)));

        if (o.old)
            out.item(YenHash(o.c5));
        else
            out.empty();
        oldMethodItems(r, c, out, above, s);
        floorItem(out, o, s);

        if (!o.old) {
            const TShoukyakuRitu &rates = RateRow(rateTable(acquired, teiritu250, teiritu200), life);
            const double g = rates.Hosyou;
            // Guaranteed amount and depreciation before adjustment, both to 1/10000 yen.
            const std::int64_t ga =
                teiritu200 == 1 ? a.mul(RoundCurrency(0, MulRate(adjustedCost, g)), 10000) : MulRate(cost, g);
            const std::int64_t b = a.mulCurrency(r.money(c.KISOKIN), r.money(c.SYOURITU));
            const bool revised = ga > b;
            out.empty();
            out.item(Rate3(r.money(c.SYOURITU)));
            out.empty();
            out.item(YenHash(RoundCurrency(0, b)));
            out.item(Rate5(g));
            out.item(YenHash(RoundCurrency(0, ga)));
            if (revised) {
                out.item(AmountHash(r.integer(c.ISINPKAITEISYUTOKUKAGAKU) == 1 ? r.money(c.KAITEISYUTOKUKAGAKU_INPUT)
                                                                              : r.money(c.KAITEISYUTOKUKAGAKU)));
                out.item(Rate3Of(rates.Kaitei));
                out.item(AmountHash(r.money(c.FUTUSYOUKIN)));
            } else {
                out.empty(3);
            }
            out.empty();
            out.item(AmountHash(r.money(c.WARISYOUKIN)));
            out.item(s);
        } else {
            out.empty(12);
        }
        closingItems(out, s);
    }

    // A table rate (three decimals in the statute) as "%1.3f".
    static TNumText Rate3Of(double rate) { return Rate3(MulRate(10000, rate)); }

    void kintouRow(const RowReader &r, const Columns &c, RowSink &out)
    {
        const QString name = nameItems(r, c, out, u"1");
        const QDate acquired = acquisitionDate(r, c, name);
        dateItems(out, acquired, false);
        out.item(AmountHash(r.money(c.KISOKIN)));
        out.item(IntText(std::int64_t(r.integer(c.TAIYOUYY)) * 12));
        out.item(monthsDepreciated(r, c));
        const TNumText total = AmountHash(r.money(c.SYOUKINKEI));
        out.item(total);
        out.item(total);
        out.empty(5);
    }

    // A name split into pieces of 16 bytes: the first and second piece when there are
    // one or two of them, nothing for a longer name.
    static void splitName(RowSink &out, const QString &text)
    {
        TMojiBunkatu split;
        split.SetTextByWidth(text, 16);
        if (split.Count() <= 2) {
            out.item(split.Item(0));
            out.item(split.Count() == 2 ? split.Item(1) : QString());
        } else {
            out.empty(2);
        }
    }

    void shougakuRow(const RowReader &r, const Columns &c, RowSink &out)
    {
        const QString name = r.text(c.MEISYOU);
        splitName(out, r.text(c.KNAME));
        out.empty(4);
        splitName(out, name);
        out.empty();
        const QDate acquired = acquisitionDate(r, c, name);
        dateItems(out, acquired, false);
        const TNumText cost = AmountHash(r.money(c.SYUTOKIN));
        out.item(cost);
        out.empty();
        out.item(cost);
    }

    void ikkatuRow(const RowReader &r, const Columns &c, RowSink &out)
    {
        const std::int64_t base = r.money(c.KISOKIN);
        ikkatuTotal = AssetAmounts([&] { return r.text(c.MEISYOU); }).add(ikkatuTotal, base);
        out.empty(6);
        out.item(AmountHash(base));
        out.item(monthsDepreciated(r, c));
        const TNumText total = AmountHash(r.money(c.SYOUKINKEI));
        out.item(total);
        out.item(total);
        out.empty(5);
    }

    void leaseRow(const RowReader &r, const Columns &c, RowSink &out)
    {
        const QString name = nameItems(r, c, out, u"1");
        const QDate acquired = acquisitionDate(r, c, name);
        dateItems(out, acquired, true);
        dateItems(out, acquired, false);
        out.empty(18);
        const std::int64_t cost = r.money(c.SYUTOKIN);
        const std::int64_t guarantee = r.money(c.ZANKAHOSYOUGAKU);
        out.item(AmountHash(cost));
        out.item(AmountHash(guarantee));
        out.item(AmountHash(AssetAmounts([&name] { return name; }).sub(cost, guarantee)));
        out.empty(5);
        out.item(IntText(r.integer(c.TAIYOUYY)));
        out.item(monthsDepreciated(r, c));
        out.item(AmountHash(r.money(c.FUTUSYOUKIN)));
        out.empty(20);
    }

};

using MakeRow = void (RowMaker::*)(const RowReader &, const Columns &, RowSink &);

struct ScheduleQuery {
    Sheet sheet;
    QString sql;
    bool dated; // the small-amount query's period parameters
    MakeRow make;
};

// The six queries in their run order.
const std::array<ScheduleQuery, SheetCount> &scheduleQueries();

// The query of sheet.
const ScheduleQuery &queryOf(Sheet sheet);

// Position of sheet in the run order of the six queries (0 to 5).
int runOrder(Sheet sheet);

// The closing elements of the lease block and of the lump-sum block (its period totals
// from the total of the bases, kept to 1/10000 yen, and the rounding code).
void writeLeaseExtra(TXmlSaveDoc &doc, const TXmlNode &block);
void writeIkkatuTotals(TXmlSaveDoc &doc, const TXmlNode &block, std::int64_t total, int sdaiHasuu1);

// The six queries as one: every asset of the six methods once, with the small-amount
// window (KIKAN1, KIKAN2) as a filter on the row; ordered as the six are when ordered,
// else in the engine's own order.
QString onePassQuery(bool ordered);

} // namespace genka
