#include "HojinZeiGenka19DataMake.h"

#include "DataExportError.h"
#include "MojiBunkatu.h"
#include "XmlSaveDoc.h"
#include "depreciation/DateFormat.h"
#include "depreciation/MonthArithmetic.h"
#include "depreciation/RateTables.h"
#include "depreciation/ScheduleItems.h"
#include "ScheduleSpool.h"
#include "firebird/FbError.h"
#include "firebird/SnapshotGroup.h"
#include "firebird/Statement.h"
#include "platform/AtomicFile.h"
#include "platform/Interrupt.h"
#include "platform/MessageBox.h"

#include <QDateTime>
#include <QHash>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using rdr::fb::FbError;
using rdr::fb::Field;
using rdr::fb::ResultSet;
using rdr::fb::Row;
using rdr::fb::Statement;
using rdr::fb::Transaction;

namespace {

// ---- Schedules: elements and item names ------------------------------------------

enum Sheet { Teigaku = 0, Teiritu, Lease, Kintou, Shougaku, Ikkatu, SheetCount };

struct SheetNames {
    const char16_t *Block;
    const char16_t *Row;
    const char16_t *Extra;
};

constexpr SheetNames Sheets[SheetCount] = {
    {u"HJK160119", u"TEIGAKU_MEISAI_19", nullptr},
    {u"HJK160219", u"TEIRITU_MEISAI_19", nullptr},
    {u"HJK160419", u"LEASE_MEISAI", u"LEASE_OTHER"},
    {u"HJK160619", u"KINTOUSHOUKYAKU_MEISAI", nullptr},
    {u"HJK160719", u"SHOUGAKU_MEISAI", nullptr},
    {u"HJK160819", u"IKKATU_MEISAI", u"IKKATU_TOUKI"},
};

using Names = std::span<const char16_t *const>;

constexpr const char16_t *TeigakuNames[] = {
    u"TEIGAKU_MEISAI_19_ZOKUSEI", u"TEIGAKU_MEISAI_19_0100", u"TEIGAKU_MEISAI_19_0200", u"TEIGAKU_MEISAI_19_0300",
    u"TEIGAKU_MEISAI_19_0410", u"TEIGAKU_MEISAI_19_0420", u"TEIGAKU_MEISAI_19_0430", u"TEIGAKU_MEISAI_19_0440",
    u"TEIGAKU_MEISAI_19_0510", u"TEIGAKU_MEISAI_19_0520", u"TEIGAKU_MEISAI_19_0530", u"TEIGAKU_MEISAI_19_0540",
    u"TEIGAKU_MEISAI_19_0550", u"TEIGAKU_MEISAI_19_0600", u"TEIGAKU_MEISAI_19_0700", u"TEIGAKU_MEISAI_19_0800",
    u"TEIGAKU_MEISAI_19_0900", u"TEIGAKU_MEISAI_19_1000", u"TEIGAKU_MEISAI_19_1100", u"TEIGAKU_MEISAI_19_1200",
    u"TEIGAKU_MEISAI_19_1300", u"TEIGAKU_MEISAI_19_1400", u"TEIGAKU_MEISAI_19_1500", u"TEIGAKU_MEISAI_19_1600",
    u"TEIGAKU_MEISAI_19_1700", u"TEIGAKU_MEISAI_19_1800", u"TEIGAKU_MEISAI_19_1900", u"TEIGAKU_MEISAI_19_2000",
    u"TEIGAKU_MEISAI_19_2100", u"TEIGAKU_MEISAI_19_2210", u"TEIGAKU_MEISAI_19_2220", u"TEIGAKU_MEISAI_19_2310",
    u"TEIGAKU_MEISAI_19_2320", u"TEIGAKU_MEISAI_19_2400", u"TEIGAKU_MEISAI_19_2500", u"TEIGAKU_MEISAI_19_2600",
    u"TEIGAKU_MEISAI_19_2700", u"TEIGAKU_MEISAI_19_2810", u"TEIGAKU_MEISAI_19_2820", u"TEIGAKU_MEISAI_19_2900",
    u"TEIGAKU_MEISAI_19_3000", u"TEIGAKU_MEISAI_19_3110", u"TEIGAKU_MEISAI_19_3120", u"TEIGAKU_MEISAI_19_3130",
    u"TEIGAKU_MEISAI_19_3210", u"TEIGAKU_MEISAI_19_3220", u"TEIGAKU_MEISAI_19_3300", u"TEIGAKU_MEISAI_19_3400",
    u"TEIGAKU_MEISAI_19_3500", u"TEIGAKU_MEISAI_19_3600", u"TEIGAKU_MEISAI_19_3700", u"TEIGAKU_MEISAI_19_3800",
    u"TEIGAKU_MEISAI_19_3900", u"TEIGAKU_MEISAI_19_4000", u"TEIGAKU_MEISAI_19_4100", u"TEIGAKU_MEISAI_19_4200",
    u"TEIGAKU_MEISAI_19_4300", u"TEIGAKU_MEISAI_19_4400", u"TEIGAKU_MEISAI_19_4500", u"TEIGAKU_MEISAI_19_4600",
    u"TEIGAKU_MEISAI_19_4700",
};
static_assert(std::size(TeigakuNames) == 61);

constexpr const char16_t *TeirituNames[] = {
    u"TEIRITU_MEISAI_19_ZOKUSEI", u"TEIRITU_MEISAI_19_0100", u"TEIRITU_MEISAI_19_0200", u"TEIRITU_MEISAI_19_0300",
    u"TEIRITU_MEISAI_19_0410", u"TEIRITU_MEISAI_19_0420", u"TEIRITU_MEISAI_19_0430", u"TEIRITU_MEISAI_19_0440",
    u"TEIRITU_MEISAI_19_0450", u"TEIRITU_MEISAI_19_0510", u"TEIRITU_MEISAI_19_0520", u"TEIRITU_MEISAI_19_0530",
    u"TEIRITU_MEISAI_19_0540", u"TEIRITU_MEISAI_19_0550", u"TEIRITU_MEISAI_19_0600", u"TEIRITU_MEISAI_19_0700",
    u"TEIRITU_MEISAI_19_0800", u"TEIRITU_MEISAI_19_0900", u"TEIRITU_MEISAI_19_0910", u"TEIRITU_MEISAI_19_1000",
    u"TEIRITU_MEISAI_19_1100", u"TEIRITU_MEISAI_19_1200", u"TEIRITU_MEISAI_19_1300", u"TEIRITU_MEISAI_19_1400",
    u"TEIRITU_MEISAI_19_1500", u"TEIRITU_MEISAI_19_1600", u"TEIRITU_MEISAI_19_1700", u"TEIRITU_MEISAI_19_1800",
    u"TEIRITU_MEISAI_19_1900", u"TEIRITU_MEISAI_19_2000", u"TEIRITU_MEISAI_19_2100", u"TEIRITU_MEISAI_19_2210",
    u"TEIRITU_MEISAI_19_2220", u"TEIRITU_MEISAI_19_2310", u"TEIRITU_MEISAI_19_2320", u"TEIRITU_MEISAI_19_2400",
    u"TEIRITU_MEISAI_19_2510", u"TEIRITU_MEISAI_19_2500", u"TEIRITU_MEISAI_19_2610", u"TEIRITU_MEISAI_19_2600",
    u"TEIRITU_MEISAI_19_2700", u"TEIRITU_MEISAI_19_2800", u"TEIRITU_MEISAI_19_2900", u"TEIRITU_MEISAI_19_3000",
    u"TEIRITU_MEISAI_19_3100", u"TEIRITU_MEISAI_19_3210", u"TEIRITU_MEISAI_19_3220", u"TEIRITU_MEISAI_19_3300",
    u"TEIRITU_MEISAI_19_3400", u"TEIRITU_MEISAI_19_3510", u"TEIRITU_MEISAI_19_3520", u"TEIRITU_MEISAI_19_3530",
    u"TEIRITU_MEISAI_19_3610", u"TEIRITU_MEISAI_19_3620", u"TEIRITU_MEISAI_19_3700", u"TEIRITU_MEISAI_19_3800",
    u"TEIRITU_MEISAI_19_3900", u"TEIRITU_MEISAI_19_4000", u"TEIRITU_MEISAI_19_4100", u"TEIRITU_MEISAI_19_4200",
    u"TEIRITU_MEISAI_19_4300", u"TEIRITU_MEISAI_19_4400", u"TEIRITU_MEISAI_19_4500", u"TEIRITU_MEISAI_19_4600",
    u"TEIRITU_MEISAI_19_4700", u"TEIRITU_MEISAI_19_4800", u"TEIRITU_MEISAI_19_4900", u"TEIRITU_MEISAI_19_5000",
    u"TEIRITU_MEISAI_19_5100",
};
static_assert(std::size(TeirituNames) == 69);

constexpr const char16_t *LeaseNames[] = {
    u"LEASE_MEISAI_ZOKUSEI", u"LEASE_MEISAI_0100", u"LEASE_MEISAI_0200", u"LEASE_MEISAI_0300", u"LEASE_MEISAI_0410",
    u"LEASE_MEISAI_0420", u"LEASE_MEISAI_0430", u"LEASE_MEISAI_0440", u"LEASE_MEISAI_0510", u"LEASE_MEISAI_0520",
    u"LEASE_MEISAI_0530", u"LEASE_MEISAI_0600", u"LEASE_MEISAI_0700", u"LEASE_MEISAI_0800", u"LEASE_MEISAI_0900",
    u"LEASE_MEISAI_1000", u"LEASE_MEISAI_1110", u"LEASE_MEISAI_1120", u"LEASE_MEISAI_1130", u"LEASE_MEISAI_1140",
    u"LEASE_MEISAI_1150", u"LEASE_MEISAI_1160", u"LEASE_MEISAI_1170", u"LEASE_MEISAI_1180", u"LEASE_MEISAI_1200",
    u"LEASE_MEISAI_1300", u"LEASE_MEISAI_1400", u"LEASE_MEISAI_1500", u"LEASE_MEISAI_1600", u"LEASE_MEISAI_1700",
    u"LEASE_MEISAI_1800", u"LEASE_MEISAI_1900", u"LEASE_MEISAI_2000", u"LEASE_MEISAI_2100", u"LEASE_MEISAI_2200",
    u"LEASE_MEISAI_2300", u"LEASE_MEISAI_2410", u"LEASE_MEISAI_2420", u"LEASE_MEISAI_2500", u"LEASE_MEISAI_2600",
    u"LEASE_MEISAI_2710", u"LEASE_MEISAI_2720", u"LEASE_MEISAI_2730", u"LEASE_MEISAI_2810", u"LEASE_MEISAI_2820",
    u"LEASE_MEISAI_2900", u"LEASE_MEISAI_3000", u"LEASE_MEISAI_3100", u"LEASE_MEISAI_3200", u"LEASE_MEISAI_3300",
    u"LEASE_MEISAI_3400", u"LEASE_MEISAI_3500", u"LEASE_MEISAI_3600", u"LEASE_MEISAI_3700", u"LEASE_MEISAI_3800",
    u"LEASE_MEISAI_3900", u"LEASE_MEISAI_4000", u"LEASE_MEISAI_4100", u"LEASE_MEISAI_4200", u"LEASE_MEISAI_4300",
};
static_assert(std::size(LeaseNames) == 60);

constexpr const char16_t *KintouNames[] = {
    u"KINTOUSHOUKYAKU_MEISAI_ZOKUSEI", u"KINTOUSHOUKYAKU_MEISAI_0110", u"KINTOUSHOUKYAKU_MEISAI_0120",
    u"KINTOUSHOUKYAKU_MEISAI_0130", u"KINTOUSHOUKYAKU_MEISAI_0210", u"KINTOUSHOUKYAKU_MEISAI_0220",
    u"KINTOUSHOUKYAKU_MEISAI_0230", u"KINTOUSHOUKYAKU_MEISAI_0300", u"KINTOUSHOUKYAKU_MEISAI_0400",
    u"KINTOUSHOUKYAKU_MEISAI_0500", u"KINTOUSHOUKYAKU_MEISAI_0600", u"KINTOUSHOUKYAKU_MEISAI_0700",
    u"KINTOUSHOUKYAKU_MEISAI_0800", u"KINTOUSHOUKYAKU_MEISAI_0900", u"KINTOUSHOUKYAKU_MEISAI_1000",
    u"KINTOUSHOUKYAKU_MEISAI_1100", u"KINTOUSHOUKYAKU_MEISAI_1200",
};
static_assert(std::size(KintouNames) == 17);

constexpr const char16_t *ShougakuNames[] = {
    u"SHOUGAKU_MEISAI_0110", u"SHOUGAKU_MEISAI_0120", u"SHOUGAKU_MEISAI_0130", u"SHOUGAKU_MEISAI_0210",
    u"SHOUGAKU_MEISAI_0220", u"SHOUGAKU_MEISAI_0230", u"SHOUGAKU_MEISAI_0310", u"SHOUGAKU_MEISAI_0320",
    u"SHOUGAKU_MEISAI_0330", u"SHOUGAKU_MEISAI_0410", u"SHOUGAKU_MEISAI_0420", u"SHOUGAKU_MEISAI_0430",
    u"SHOUGAKU_MEISAI_0500", u"SHOUGAKU_MEISAI_0600", u"SHOUGAKU_MEISAI_0700",
};
static_assert(std::size(ShougakuNames) == 15);

constexpr const char16_t *IkkatuNames[] = {
    u"IKKATU_MEISAI_0110", u"IKKATU_MEISAI_0120", u"IKKATU_MEISAI_0130", u"IKKATU_MEISAI_0140", u"IKKATU_MEISAI_0150",
    u"IKKATU_MEISAI_0160", u"IKKATU_MEISAI_0200", u"IKKATU_MEISAI_0300", u"IKKATU_MEISAI_0400", u"IKKATU_MEISAI_0500",
    u"IKKATU_MEISAI_0600", u"IKKATU_MEISAI_0700", u"IKKATU_MEISAI_0800", u"IKKATU_MEISAI_0900", u"IKKATU_MEISAI_1000",
};
static_assert(std::size(IkkatuNames) == 15);

constexpr const char16_t *IkkatuToukiNames[] = {
    u"IKKATU_TOUKI_0200", u"IKKATU_TOUKI_0300", u"IKKATU_TOUKI_0400", u"IKKATU_TOUKI_0500", u"IKKATU_TOUKI_0600",
    u"IKKATU_TOUKI_0700", u"IKKATU_TOUKI_0800", u"IKKATU_TOUKI_0900", u"IKKATU_TOUKI_1000",
};
static_assert(std::size(IkkatuToukiNames) == 9);

constexpr Names ItemNames[SheetCount] = {TeigakuNames, TeirituNames, LeaseNames,
                                         KintouNames,  ShougakuNames, IkkatuNames};

// ---- Queries -----------------------------------------------------------------------

const QString SelectHead = QStringLiteral("SELECT KS.*,K.KNAME FROM KS_SISAN KS\n"
                                          "INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)\n");
const QString OrderBy = QStringLiteral("\nORDER BY KS.KANRI,KS.REC");

QString methodQuery(int method)
{
    return SelectHead + QStringLiteral("WHERE KS.GSHOUHOU=%1").arg(method) + OrderBy;
}

const QString ShougakuQuery = SelectHead + QStringLiteral("WHERE (KS.GSHOUHOU=5)\n"
                                                          "AND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)") +
                              OrderBy;

// ---- Dates ---------------------------------------------------------------------------

const QDate ZeroDate(1899, 12, 30);
const QDate NewMethodStart(2007, 4, 1);
const QDate Rate200Start(2012, 4, 1);

// A null date is the unset date (day count 0).
QDate dayOrZero(QDate d)
{
    return d.isValid() ? d : ZeroDate;
}

TNumText twoDigits(int n)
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
    int KNAME, MEISYOU, SYUTODATE, TAIYOUYY, SYOUKIKANSTR, SYOUKIKANEND, SYUTOKIN, KISOKIN, SYOURITU, FUTUSYOUKIN,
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
        if (__builtin_add_overflow(a, b, &r))
            tooLarge();
        return r;
    }
    std::int64_t sub(std::int64_t a, std::int64_t b) const
    {
        std::int64_t r = 0;
        if (__builtin_sub_overflow(a, b, &r))
            tooLarge();
        return r;
    }
    std::int64_t mul(std::int64_t a, std::int64_t b) const
    {
        std::int64_t r = 0;
        if (__builtin_mul_overflow(a, b, &r))
            tooLarge();
        return r;
    }
    std::int64_t mulCurrency(std::int64_t a, std::int64_t b) const
    {
        const std::optional<std::int64_t> r = CheckedMulCurrency(a, b);
        if (!r)
            tooLarge();
        return *r;
    }

private:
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
                                   QStringLiteral("資産名:%1").arg(assetName), 4);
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

    void teigakuRow(const RowReader &r, const Columns &c, RowSink &out)
    {
        const QString name = r.text(c.MEISYOU);
        const AssetAmounts a([&name] { return name; });
        out.item(u"2");
        out.item(FitName16(r.text(c.KNAME)));
        out.empty();
        out.item(FitName16(name));
        const QDate acquired = acquisitionDate(r, c, name);
        dateItems(out, acquired, true);
        dateItems(out, acquired, false);
        out.item(monthsDepreciated(r, c));
        out.item(IntText(businessMonths));
        out.item(IntText(r.integer(c.TAIYOUYY)));
        const std::int64_t cost = r.money(c.SYUTOKIN);
        const std::int64_t endValue = r.money(c.MATUMISYOUKIN);
        const std::int64_t total = r.money(c.SYOUKINKEI);
        out.item(AmountHash(cost));
        out.empty();
        out.item(AmountHash(cost));
        out.item(AmountHash(endValue));
        out.empty(2);
        out.item(AmountHash(endValue));
        out.item(AmountHash(total));
        out.empty();
        out.item(AmountHash(a.add(endValue, total)));

        const OldMethod o = oldMethod(r, c, acquired, a);
        const bool above = o.old && !o.atFloor;
        const TNumText s = AmountZero(total);
        if (o.old) {
            out.item(YenHash(o.c10));
            out.item(YenHash(o.c5));
        } else {
            out.empty(2);
        }
        if (above) {
            out.item(AmountHash(a.sub(cost, a.mul(o.c10, 10000))));
            out.item(Rate3(r.money(c.SYOURITU)));
            out.item(AmountHash(r.money(c.FUTUSYOUKIN)));
            out.empty();
            out.item(AmountHash(r.money(c.WARISYOUKIN)));
            out.item(u"(21)+(22)");
            out.item(s);
        } else {
            out.empty(7);
        }
        if (o.old && o.atFloor)
            out.item(s);
        else
            out.empty();
        if (!o.old) {
            out.item(AmountHash(r.money(c.KISOKIN)));
            out.item(Rate3(r.money(c.SYOURITU)));
            out.item(AmountHash(r.money(c.FUTUSYOUKIN)));
            out.empty();
            out.item(AmountHash(r.money(c.WARISYOUKIN)));
            out.item(s);
        } else {
            out.empty(6);
        }
        out.item(s);
        out.empty(6);
        out.item(s);
        out.item(s);
        out.empty(12);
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
        const QString name = r.text(c.MEISYOU);
        const AssetAmounts a([&name] { return name; });
        out.item(u"2");
        out.item(FitName16(r.text(c.KNAME)));
        out.empty();
        out.item(FitName16(name));
        const QDate acquired = acquisitionDate(r, c, name);
        const int teiritu250 = r.integer(c.TEIRITU250);
        const int teiritu200 = r.integer(c.TEIRITU200);
        dateItems(out, acquired, true);
        out.item(IntText(teiritu250));
        dateItems(out, acquired, false);
        out.item(monthsDepreciated(r, c));
        out.item(IntText(businessMonths));
        const int life = r.integer(c.TAIYOUYY);
        out.item(IntText(life));
        const std::int64_t cost = r.money(c.SYUTOKIN);
        const std::int64_t endValue = r.money(c.MATUMISYOUKIN);
        const std::int64_t total = r.money(c.SYOUKINKEI);
        const std::int64_t adjustedCost = r.money(c.SYUTOKUKAGAKUCHOSEI);
        const OldMethod o = oldMethod(r, c, acquired, a);
        const bool above = o.old && !o.atFloor;
        const TNumText s = AmountZero(total);

        out.item(AmountHash(cost));
        out.empty();
        out.item(AmountHash(cost));
        if (!o.old && teiritu200 == 1)
            out.item(AmountHash(a.sub(cost, adjustedCost)));
        else
            out.empty();
        out.item(AmountHash(endValue));
        out.empty(2);
        out.item(AmountHash(endValue));
        out.item(AmountHash(total));
        out.empty();
        out.item(AmountHash(a.add(endValue, total)));
        out.empty();
        out.item(AmountHash(r.money(c.KISOKIN)));

        if (o.old)
            out.item(YenHash(o.c5));
        else
            out.empty();
        if (above) {
            out.item(Rate3(r.money(c.SYOURITU)));
            out.item(AmountHash(r.money(c.FUTUSYOUKIN)));
            out.empty();
            out.item(AmountHash(r.money(c.WARISYOUKIN)));
            out.item(u"(21)+(22)");
            out.item(s);
        } else {
            out.empty(6);
        }
        if (o.old && o.atFloor)
            out.item(s);
        else
            out.empty();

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
        out.item(s);
        out.empty(6);
        out.item(s);
        out.item(s);
        out.empty(12);
    }

    // A table rate (three decimals in the statute) as "%1.3f".
    static TNumText Rate3Of(double rate) { return Rate3(MulRate(10000, rate)); }

    void kintouRow(const RowReader &r, const Columns &c, RowSink &out)
    {
        const QString name = r.text(c.MEISYOU);
        out.item(u"1");
        out.item(FitName16(r.text(c.KNAME)));
        out.empty();
        out.item(FitName16(name));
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
        const QString name = r.text(c.MEISYOU);
        out.item(u"1");
        out.item(FitName16(r.text(c.KNAME)));
        out.empty();
        out.item(FitName16(name));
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
const std::array<ScheduleQuery, SheetCount> &scheduleQueries()
{
    static const std::array<ScheduleQuery, SheetCount> queries = {{
        {Teigaku, methodQuery(1), false, &RowMaker::teigakuRow},
        {Teiritu, methodQuery(2), false, &RowMaker::teirituRow},
        {Kintou, methodQuery(3), false, &RowMaker::kintouRow},
        {Shougaku, ShougakuQuery, true, &RowMaker::shougakuRow},
        {Ikkatu, methodQuery(4), false, &RowMaker::ikkatuRow},
        {Lease, methodQuery(6), false, &RowMaker::leaseRow},
    }};
    return queries;
}

void RowMaker::read(Transaction &transaction, const ScheduleQuery &q, RowSink &sink, const std::function<void()> &rowDone)
{
    Statement st(transaction, q.sql);
    if (q.dated) {
        st.set(QStringLiteral("KIKAN1"), QDateTime(dayOrZero(year.Kishu), QTime(0, 0)));
        st.set(QStringLiteral("KIKAN2"), QDateTime(dayOrZero(year.Kimatu), QTime(0, 0)));
    }
    ResultSet rs = st.open();
    const Columns cols(rs.columnNames());
    while (rs.next()) {
        platform::throwIfInterrupted();
        const RowReader r{rs.row()};
        sink.beginRow();
        (this->*q.make)(r, cols, sink);
        sink.endRow();
        rowDone();
    }
    rs.close();
}


// ---- Reading in parallel ------------------------------------------------------------------------

// The schedules in the order of the DATA block.
constexpr Sheet DataOrder[SheetCount] = {Teigaku, Teiritu, Lease, Kintou, Shougaku, Ikkatu};

// The six queries, each in a transaction of its own (one snapshot group), run by one
// or more threads in the order of the DATA block while the document is written; each
// keeps its rows in a spool of its own, which the document takes over as soon as the
// query is done. A failed query stops the queries after it in run order; the failure
// reported is the one the queries would have met when run one after the other.
class ScheduleReads {
public:
    struct Job {
        Job(const ScheduleQuery &q, int order, Transaction &t, const TGenkaFiscalYear &year)
            : query(q)
            , runOrder(order)
            , transaction(t)
            , sink(spool, q.sheet)
            , rows(year)
        {
        }
        const ScheduleQuery &query;
        const int runOrder;
        Transaction &transaction;
        TScheduleSpool spool;
        SpoolSink sink;
        RowMaker rows;
        std::atomic<bool> stop{false};
        std::exception_ptr failure;
        bool done = false;
    };

    ScheduleReads(rdr::fb::SnapshotGroup &group, int threads, const TGenkaFiscalYear &year)
    {
        const auto &queries = scheduleQueries();
        for (int run = 0; run < SheetCount; ++run)
            m_jobs[size_t(queries[size_t(run)].sheet)] = std::make_unique<Job>(queries[size_t(run)], run, group.transaction(run), year);
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~ScheduleReads()
    {
        for (auto &job : m_jobs)
            job->stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }
    ScheduleReads(const ScheduleReads &) = delete;
    ScheduleReads &operator=(const ScheduleReads &) = delete;

    // The finished query of sheet, its spool rewound. When a query failed: waits for
    // the queries before it in run order and throws the first failure.
    Job &wait(Sheet sheet)
    {
        std::unique_lock lock(m_mutex);
        Job &job = *m_jobs[size_t(sheet)];
        m_changed.wait(lock, [&] { return job.done || m_failed; });
        if (m_failed) {
            m_changed.wait(lock, [&] { return firstFailure() != nullptr; });
            std::rethrow_exception(firstFailure()->failure);
        }
        job.spool.rewind();
        return job;
    }

private:
    struct Stopped {};

    void work()
    {
        for (;;) {
            Job *job = nullptr;
            {
                const std::lock_guard lock(m_mutex);
                if (m_next == std::size(DataOrder))
                    return;
                job = m_jobs[size_t(DataOrder[m_next++])].get();
            }
            std::exception_ptr failure;
            try {
                if (job->stop)
                    throw Stopped{};
                job->rows.read(job->transaction, job->query, job->sink, [job] {
                    if (job->stop)
                        throw Stopped{};
                });
            } catch (const Stopped &) {
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(m_mutex);
            job->done = true;
            if (failure) {
                job->failure = failure;
                m_failed = true;
                for (auto &other : m_jobs) {
                    if (other->runOrder > job->runOrder)
                        other->stop = true;
                }
            }
            m_changed.notify_all();
        }
    }

    // The failed job first in run order once every job before it is done; null before.
    Job *firstFailure() const
    {
        for (const ScheduleQuery &q : scheduleQueries()) {
            Job &job = *m_jobs[size_t(q.sheet)];
            if (!job.done)
                return nullptr;
            if (job.failure)
                return &job;
        }
        return nullptr;
    }

    std::array<std::unique_ptr<Job>, SheetCount> m_jobs; // by sheet
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_next = 0;
    bool m_failed = false;
    std::vector<std::thread> m_threads;
};

} // namespace

// ---- One run -----------------------------------------------------------------------------------

struct THojinZeiGenka19DataMake::Run {
    THojinZeiGenka19DataMake &maker;
    TXmlSaveDoc &doc;
    const TGenkaFiscalYear year;
    TXmlNode data;
    // Reading in turn: one maker, and the spool of the rows that wait for the lease block.
    RowMaker rows{year};
    std::unique_ptr<TScheduleSpool> spool;
    std::vector<SpoolSink> spooled;

    Run(THojinZeiGenka19DataMake &m, TXmlSaveDoc &d, TGenkaFiscalYear y)
        : maker(m)
        , doc(d)
        , year(std::move(y))
    {
        data = doc.AddNode(TXmlNode(), u"DATA");
    }

    void rowDone() { maker.m_source.RowRead(); }
    void started(Sheet sheet) { maker.m_source.ScheduleStarted(int(sheet) + 1); }
    void counted(qint64 rows)
    {
        if (rows > 0)
            maker.m_result = ResultRows;
    }

    // The six queries one after the other in transaction. The straight-line,
    // declining-balance and lease rows go to the document as they are read; the rows
    // of the schedules that the DATA block places after the lease block wait in the
    // spool (writeSpooled).
    void readInTurn(Transaction &transaction)
    {
        spool = std::make_unique<TScheduleSpool>();
        spooled.reserve(3);
        for (const ScheduleQuery &q : scheduleQueries()) {
            started(q.sheet);
            if (q.sheet == Teigaku || q.sheet == Teiritu || q.sheet == Lease) {
                DocSink sink(doc, data, q.sheet);
                rows.read(transaction, q, sink, [this] { rowDone(); });
                counted(sink.rows());
                if (q.sheet == Lease)
                    leaseExtra(sink);
            } else {
                SpoolSink &sink = spooled.emplace_back(*spool, q.sheet);
                rows.read(transaction, q, sink, [this] { rowDone(); });
                counted(sink.rows());
            }
        }
    }

    void writeSpooled()
    {
        spool->rewind();
        for (const SpoolSink &kept : spooled)
            copy(*spool, kept.sheet(), kept.rows(), rows.ikkatuTotal, false);
        spool.reset();
    }

    // Each query in a transaction of its own of group, read by threads while the
    // document is written; the schedules go to the document in their DATA order as soon
    // as their rows are read.
    void readBeside(rdr::fb::SnapshotGroup &group, int threads)
    {
        ScheduleReads reads(group, threads, year);
        for (const Sheet sheet : DataOrder) {
            started(sheet);
            ScheduleReads::Job &job = reads.wait(sheet);
            counted(job.sink.rows());
            copy(job.spool, sheet, job.sink.rows(), job.rows.ikkatuTotal, true);
        }
    }

    // Copies count spooled rows of sheet into the document, with the lease block's and
    // the lump-sum block's closing elements.
    void copy(TScheduleSpool &from, Sheet sheet, qint64 count, std::int64_t ikkatuTotal, bool countAsRead)
    {
        DocSink out(doc, data, sheet);
        const size_t items = ItemNames[sheet].size();
        QString value;
        for (qint64 row = 0; row < count; ++row) {
            platform::throwIfInterrupted();
            out.beginRow();
            for (size_t i = 0; i < items; ++i) {
                from.read(value);
                out.item(value);
            }
            out.endRow();
            if (countAsRead)
                rowDone();
        }
        if (sheet == Lease)
            leaseExtra(out);
        if (sheet == Ikkatu && out.rows() > 0) {
            const TXmlNode totals = doc.AddNode(out.block(), Sheets[Ikkatu].Extra);
            const TNumText third = YenHash(RoundCurrency(year.SdaiHasuu1, ThirdOf(ikkatuTotal)));
            doc.AddValue(totals, IkkatuToukiNames[0], AmountHash(ikkatuTotal).view());
            doc.AddValue(totals, IkkatuToukiNames[1], u"12");
            doc.AddValue(totals, IkkatuToukiNames[2], third.view());
            doc.AddValue(totals, IkkatuToukiNames[3], third.view());
            for (size_t i = 4; i < std::size(IkkatuToukiNames); ++i)
                doc.AddValue(totals, IkkatuToukiNames[i], {});
        }
    }

    void leaseExtra(const DocSink &lease)
    {
        if (lease.rows() == 0)
            return;
        const TXmlNode other = doc.AddNode(lease.block(), Sheets[Lease].Extra);
        doc.AddValue(other, u"LEASE_BIKOU_UP", {});
        doc.AddValue(other, u"LEASE_BIKOU_DW", {});
    }
};

// ---- Data maker ------------------------------------------------------------------------------------

TGenkaFiscalYear ReadGenkaFiscalYear(Transaction &transaction)
{
    TGenkaFiscalYear y;
    Statement st(transaction, QStringLiteral("SELECT * FROM ACCDEF1 ORDER BY REC"));
    if (const auto row = st.first()) {
        y.Kishu = (*row)[u"KISHU"].toDate();
        y.Kimatu = (*row)[u"KIMATU"].toDate();
        y.Kaisi = (*row)[u"KAISI"].toDate();
        y.Sime = (*row)[u"SIME"].toInt();
        y.SdaiHasuu1 = row->optional(u"SDAI_HASUU1").toInt();
    }
    return y;
}

TGenkaAttachmentSource::TGenkaAttachmentSource(rdr::fb::Attachment &attachment,
                                               std::optional<rdr::fb::ConnectParams> readers, qint64 parallelFrom)
    : m_transaction(attachment)
{
    if (readers)
        m_readers = TGenkaReaders{attachment.database(), *readers, parallelFrom};
}

THojinZeiGenka19DataMake::THojinZeiGenka19DataMake(TGenkaDataSource &source)
    : m_source(source)
{
}

THojinZeiGenka19DataMake::~THojinZeiGenka19DataMake() = default;

QString THojinZeiGenka19DataMake::GetSheetName(int n)
{
    return n >= 1 && n <= SheetCount ? QString::fromUtf16(Sheets[n - 1].Block) : QString();
}

QString THojinZeiGenka19DataMake::GetRowName(int n, int variant)
{
    if (n < 1 || n > SheetCount)
        return {};
    const SheetNames &s = Sheets[n - 1];
    if (variant == 0)
        return QString::fromUtf16(s.Row);
    if (variant == 1 && s.Extra)
        return QString::fromUtf16(s.Extra);
    return {};
}

namespace {

// The register's tables, which the readers of the schedules must see in one state.
const QStringList ReadTables = {QStringLiteral("KS_SISAN"), QStringLiteral("KAMOKUMST")};
// A writer of the register that is busy for longer than this makes the run read in turn.
constexpr int ReservationSeconds = 1;

// The readers of the six queries beside the document, and how many threads run them.
struct Readers {
    std::unique_ptr<rdr::fb::SnapshotGroup> group;
    int threads = 1;
};

// How many queries read at the same time. Two cursors walking the same table compete
// for the engine's page buffers: while one reads a page from the file, the other waits
// for that buffer, and when the table does not fit in the page cache the queries keep
// evicting each other's pages (measured at a million assets: twice the time of one
// cursor, with hundreds of thousands of waits). So the queries read in parallel only
// when the database fits in the cache; otherwise one thread reads them in turn while
// the document is written beside it.
int readingThreads(Transaction &transaction)
{
    const int cores = std::clamp(int(std::thread::hardware_concurrency()), 1, int(SheetCount));
    if (cores < 2)
        return 1;
    Statement st(transaction, QStringLiteral("SELECT MON$PAGES, MON$PAGE_BUFFERS FROM MON$DATABASE"));
    const std::optional<rdr::fb::Row> row = st.first();
    return row && row->at(0).toInt64() <= row->at(1).toInt64() ? cores : 1;
}

// One transaction per query on attachments of their own, when the source offers them
// and the register is long enough; none when it is not, when a writer keeps the
// register or the attachments fail: the queries then run one after the other in the
// source's transaction.
Readers OpenReaders(TGenkaDataSource &source, Transaction &transaction)
{
    const std::optional<TGenkaReaders> readers = source.Readers();
    if (!readers)
        return {};
    if (readers->From > 0) {
        Statement count(transaction, QStringLiteral("SELECT COUNT(*) FROM (SELECT FIRST (:N) 1 AS ONE FROM KS_SISAN)"));
        if (count.set(QStringLiteral("N"), readers->From).first()->at(0).toInt64() < readers->From)
            return {};
    }
    try {
        Readers r;
        r.threads = readingThreads(transaction);
        r.group = std::make_unique<rdr::fb::SnapshotGroup>(readers->Database, readers->Params, int(SheetCount), ReadTables,
                                                           ReservationSeconds);
        return r;
    } catch (const FbError &) {
        return {};
    }
}

void commitQuietly(Transaction &transaction, bool &startedHere) noexcept
{
    if (!startedHere)
        return;
    startedHere = false;
    try {
        transaction.commit();
    } catch (...) {
        // The transaction's owner rolls it back when it ends.
    }
}

} // namespace

int THojinZeiGenka19DataMake::MakeXml(TXmlSaveDoc &doc)
{
    m_result = ResultNoAssets;
    Transaction &transaction = m_source.DatTransaction();
    bool startedHere = false;
    QString failure;
    try {
        if (!transaction.isActive()) {
            transaction.start();
            startedHere = true;
        }
        Run run(*this, doc, m_source.FiscalYear());
        if (const Readers readers = OpenReaders(m_source, transaction); readers.group) {
            run.readBeside(*readers.group, readers.threads);
        } else {
            run.readInTurn(transaction);
            if (startedHere) {
                startedHere = false;
                transaction.commit();
            }
            run.writeSpooled();
        }
        commitQuietly(transaction, startedHere);
        return m_result;
    } catch (const platform::EInterrupted &) {
        // Stopped on request: what this run read is rolled back, and the caller is told.
        if (startedHere) {
            try {
                transaction.rollback();
            } catch (...) {
                // The transaction's owner rolls it back when it ends.
            }
        }
        throw;
    } catch (const FbError &e) {
        failure = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r") + e.message() + QStringLiteral("\r\r");
    } catch (const EDataExportError &e) {
        // The writer's own file failures pass on as the saving step would raise them.
        if (e.Code() != 4) {
            commitQuietly(transaction, startedHere);
            throw;
        }
        failure = QStringLiteral("例外エラー\r") + e.Message() + QStringLiteral("\r\r");
    } catch (const std::exception &e) {
        failure = QStringLiteral("例外エラー\r") + QString::fromUtf8(e.what()) + QStringLiteral("\r\r");
    }
    commitQuietly(transaction, startedHere);
    platform::showMessage(platform::MessageKind::Error, failure);
    return m_result = ResultFailed;
}
