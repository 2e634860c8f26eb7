#include "HojinZeiGenka19DataMake.h"

#include "DataExportError.h"
#include "MojiBunkatu.h"
#include "XmlSaveDoc.h"
#include "depreciation/DateFormat.h"
#include "depreciation/MonthArithmetic.h"
#include "depreciation/RateTables.h"
#include "depreciation/ScheduleItems.h"
#include "firebird/FbError.h"
#include "firebird/Statement.h"
#include "platform/AtomicFile.h"
#include "platform/Interrupt.h"
#include "platform/MessageBox.h"

#include <QDateTime>
#include <QHash>
#include <QTemporaryFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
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

// A temporary file of item values, read back in the order written.
class Spool {
public:
    Spool()
    {
        if (!m_file.open())
            throw std::runtime_error(("cannot create a temporary file: " + m_file.errorString()).toStdString());
        m_buffer.reserve(BufferSize);
    }

    void write(QStringView value)
    {
        const auto len = quint32(value.size());
        append(&len, sizeof len);
        append(value.utf16(), size_t(len) * sizeof(char16_t));
    }

    void rewind()
    {
        flush();
        if (!m_file.seek(0))
            throw std::runtime_error(("cannot read the temporary file: " + m_file.errorString()).toStdString());
        m_buffer.clear();
        m_pos = 0;
    }

    // Reads the next value into out, reusing its storage.
    void read(QString &out)
    {
        quint32 len = 0;
        take(&len, sizeof len);
        out.resize(qsizetype(len));
        take(out.data(), size_t(len) * sizeof(char16_t));
    }

private:
    static constexpr size_t BufferSize = 1 << 20;

    void append(const void *data, size_t size)
    {
        if (m_buffer.size() + size > BufferSize)
            flush();
        m_buffer.append(static_cast<const char *>(data), size);
    }
    // Written straight to the descriptor (every write goes this way, so the file's own
    // buffer stays empty), so that a full disk is reported as one.
    void flush()
    {
        const char *data = m_buffer.data();
        size_t left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(m_file.handle(), data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                throw std::runtime_error(
                    QStringLiteral("一時ファイルに書き込めません。\r%1").arg(platform::systemErrorText(errno)).toStdString());
            }
            data += n;
            left -= size_t(n);
        }
        m_buffer.clear();
    }
    void take(void *data, size_t size)
    {
        auto *out = static_cast<char *>(data);
        while (size > 0) {
            if (m_pos == m_buffer.size()) {
                m_buffer.resize(BufferSize);
                const qint64 got = m_file.read(m_buffer.data(), qint64(BufferSize));
                if (got <= 0)
                    throw std::runtime_error("the temporary file ended early");
                m_buffer.resize(size_t(got));
                m_pos = 0;
            }
            const size_t n = std::min(size, m_buffer.size() - m_pos);
            std::memcpy(out, m_buffer.data() + m_pos, n);
            m_pos += n;
            out += n;
            size -= n;
        }
    }

    QTemporaryFile m_file;
    std::string m_buffer;
    size_t m_pos = 0;
};

// Keeps rows in the spool until the document is ready for them.
class SpoolSink final : public RowSink {
public:
    SpoolSink(Spool &spool, Sheet sheet)
        : RowSink(ItemNames[sheet])
        , m_spool(spool)
        , m_sheet(sheet)
    {
    }
    Sheet sheet() const { return m_sheet; }

private:
    void startRow() override {}
    void put(const char16_t *, QStringView value) override { m_spool.write(value); }

    Spool &m_spool;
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

} // namespace

// ---- One run -----------------------------------------------------------------------------------

struct THojinZeiGenka19DataMake::Run {
    THojinZeiGenka19DataMake &maker;
    TXmlSaveDoc &doc;
    Transaction &transaction;
    TGenkaFiscalYear year;
    TXmlNode data;
    int businessMonths = 0;
    std::unique_ptr<Spool> spool;
    std::vector<SpoolSink> spooled;
    // Lump-sum period total of the bases, kept to 1/10000 yen.
    std::int64_t ikkatuTotal = 0;

    struct EraTexts {
        QString name;
        QString year;
    };
    QHash<qint64, EraTexts> eras;

    Run(THojinZeiGenka19DataMake &m, TXmlSaveDoc &d, Transaction &t, TGenkaFiscalYear y)
        : maker(m)
        , doc(d)
        , transaction(t)
        , year(std::move(y))
    {
        businessMonths = BusinessYearMonths(year.Sime, year.Kishu, year.Kimatu, year.Kaisi);
    }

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

    // Runs one query and hands each row to make; sets the result code when a row came.
    template <class MakeRow>
    void query(const QString &sql, RowSink &sink, MakeRow &&make, const QDate &from = {}, const QDate &to = {},
               bool dated = false)
    {
        Statement st(transaction, sql);
        if (dated) {
            st.set(QStringLiteral("KIKAN1"), QDateTime(dayOrZero(from), QTime(0, 0)));
            st.set(QStringLiteral("KIKAN2"), QDateTime(dayOrZero(to), QTime(0, 0)));
        }
        ResultSet rs = st.open();
        const Columns cols(rs.columnNames());
        while (rs.next()) {
            platform::throwIfInterrupted();
            const RowReader r{rs.row()};
            sink.beginRow();
            make(r, cols, sink);
            sink.endRow();
            maker.m_source.RowRead();
        }
        rs.close();
        if (sink.rows() > 0)
            maker.m_result = ResultRows;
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

    // The six queries in their run order. Rows of the schedules that the DATA block
    // places after the lease block wait in the spool.
    void queries()
    {
        data = doc.AddNode(TXmlNode(), u"DATA");
        spool = std::make_unique<Spool>();
        spooled.reserve(3);

        DocSink teigaku(doc, data, Teigaku);
        query(methodQuery(1), teigaku, [this](auto &r, auto &c, auto &o) { teigakuRow(r, c, o); });
        DocSink teiritu(doc, data, Teiritu);
        query(methodQuery(2), teiritu, [this](auto &r, auto &c, auto &o) { teirituRow(r, c, o); });
        SpoolSink &kintou = spooled.emplace_back(*spool, Kintou);
        query(methodQuery(3), kintou, [this](auto &r, auto &c, auto &o) { kintouRow(r, c, o); });
        SpoolSink &shougaku = spooled.emplace_back(*spool, Shougaku);
        query(ShougakuQuery, shougaku, [this](auto &r, auto &c, auto &o) { shougakuRow(r, c, o); }, year.Kishu,
              year.Kimatu, true);
        SpoolSink &ikkatu = spooled.emplace_back(*spool, Ikkatu);
        query(methodQuery(4), ikkatu, [this](auto &r, auto &c, auto &o) { ikkatuRow(r, c, o); });
        DocSink lease(doc, data, Lease);
        query(methodQuery(6), lease, [this](auto &r, auto &c, auto &o) { leaseRow(r, c, o); });
        if (lease.rows() > 0) {
            const TXmlNode other = doc.AddNode(lease.block(), Sheets[Lease].Extra);
            doc.AddValue(other, u"LEASE_BIKOU_UP", {});
            doc.AddValue(other, u"LEASE_BIKOU_DW", {});
        }
    }

    // Copies the spooled rows into the document, then the lump-sum period totals.
    void writeSpooled()
    {
        spool->rewind();
        QString value;
        for (const SpoolSink &kept : spooled) {
            const Sheet sheet = kept.sheet();
            DocSink out(doc, data, sheet);
            const size_t items = ItemNames[sheet].size();
            for (qint64 row = 0; row < kept.rows(); ++row) {
                platform::throwIfInterrupted();
                out.beginRow();
                for (size_t i = 0; i < items; ++i) {
                    spool->read(value);
                    out.item(value);
                }
                out.endRow();
            }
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
        spool.reset();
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

TGenkaAttachmentSource::TGenkaAttachmentSource(rdr::fb::Attachment &attachment)
    : m_transaction(attachment)
{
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
        Run run(*this, doc, transaction, m_source.FiscalYear());
        run.queries();
        if (startedHere) {
            startedHere = false;
            transaction.commit();
        }
        run.writeSpooled();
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
