/*
 * Runs SQL with named parameters and reads the results as typed values. A Statement keeps the
 * parsed text and the bound values, prepares itself when first run and packs the values into an
 * input message; open() then gives a cursor over rows, execute() at most one row. Each fetched row
 * has its own raw message buffer and shares a layout that tells where every column lies, and a
 * Field decodes its column from the two on demand. Blob columns hold only an id, so reading one
 * goes back to the transaction, which the layout keeps for that purpose.
 */
#include "firebird/Statement.h"
#include "firebird/FbApi.h"
#include "firebird/SqlParams.h"

#include <QHash>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Firebird;

namespace rdr::fb {
namespace detail {

// Describes one output column: how its bytes are to be read and where they lie in the message
// buffer.
struct Column
{
    QString name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    // Position of the column's two-byte null flag, which is stored apart from the value.
    unsigned nullOffset = 0;
};

// Shared by a cursor and the rows it yields, so a Row copied out of a ResultSet can still be
// decoded after the cursor is closed.
struct RowLayout
{
    std::vector<Column> columns;
    // Index into columns by upper-cased name; lookups must upper-case their key as well.
    QHash<QString, int> byName;
    unsigned length = 0;
    std::shared_ptr<TransactionState> transaction; ///< for reading blobs
};

namespace {

std::shared_ptr<RowLayout> makeLayout(IMessageMetadata *meta, std::shared_ptr<TransactionState> tra)
{
    auto layout = std::make_shared<RowLayout>();
    ThrowStatus status;
    const unsigned n = meta->getCount(&status);
    layout->columns.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        Column c;
        const char *alias = meta->getAlias(&status, i);
        // A column without an alias goes by its field name.
        c.name = QString::fromUtf8(alias && *alias ? alias : meta->getField(&status, i)).toUpper();
        // The lowest bit of a Firebird type code only says that the column is nullable; it is
        // cleared so that the type compares equal to the SQL_ constants.
        c.type = meta->getType(&status, i) & ~1u;
        c.subType = meta->getSubType(&status, i);
        c.scale = meta->getScale(&status, i);
        c.length = meta->getLength(&status, i);
        c.charset = meta->getCharSet(&status, i);
        c.offset = meta->getOffset(&status, i);
        c.nullOffset = meta->getNullOffset(&status, i);
        layout->byName.insert(c.name, int(i)); // on duplicate names the last column wins
        layout->columns.push_back(c);
    }
    layout->length = meta->getMessageLength(&status);
    layout->transaction = std::move(tra);
    return layout;
}

// Collects the whole blob in memory. A segment longer than the buffer arrives in several calls;
// every result other than RESULT_NO_DATA is appended, so its pieces join up again.
QByteArray readBlob(TransactionState &tra, const ISC_QUAD &id)
{
    IAttachment *att = tra.attachment->require();
    ITransaction *t = tra.require();
    QByteArray out;
    ThrowStatus status;
    FbRef<IBlob> blob = fbRef(att->openBlob(&status, t, const_cast<ISC_QUAD *>(&id), 0, nullptr));
    char buffer[32768];
    for (;;) {
        unsigned got = 0;
        int rc = blob->getSegment(&status, sizeof buffer, buffer, &got);
        if (rc == IStatus::RESULT_NO_DATA)
            break;
        out.append(buffer, qsizetype(got));
    }
    blob.end([&](IBlob *b) { b->close(&status); });
    return out;
}

// Stores the bytes as a new blob and returns its id. 70000 bytes go out as segments of 32768,
// 32768 and 4464; an empty array writes no segment but still yields a blob, which is not the same
// as null.
ISC_QUAD writeBlob(TransactionState &tra, const QByteArray &bytes)
{
    IAttachment *att = tra.attachment->require();
    ITransaction *t = tra.require();
    ISC_QUAD id{};
    ThrowStatus status;
    FbRef<IBlob> blob = fbRef(att->createBlob(&status, t, &id, 0, nullptr));
    try {
        constexpr qsizetype chunk = 32768;
        for (qsizetype pos = 0; pos < bytes.size(); pos += chunk) {
            const qsizetype n = qMin(chunk, bytes.size() - pos);
            blob->putSegment(&status, unsigned(n), bytes.constData() + pos);
        }
        blob.end([&](IBlob *b) { b->close(&status); });
    } catch (...) {
        // A blob that was not written to the end is cancelled, not kept.
        CheckStatus quiet;
        // The cancel reports into a status of its own, so the exception that led here is the one
        // passed on.
        blob.endQuietly(quiet, [&](IBlob *b) { b->cancel(&quiet); });
        throw;
    }
    return id;
}

bool isTextType(unsigned type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

} // namespace

// The statement's text and bound values, which last as long as the object, next to the server
// handles, which prepare() can drop and create again.
struct StatementState
{
    std::shared_ptr<TransactionState> transaction;
    // The names are in marker order, so names[i] belongs to input item i of the prepared
    // statement.
    PositionalSql sql;
    QHash<QString, ParamValue> values;
    FbRef<IStatement> statement;
    FbRef<IMessageMetadata> inMeta;
    FbRef<IMessageMetadata> outMeta;
    // The attachment's generation at the time of the last successful prepare; prepare() compares
    // it to tell whether the handle still belongs to the current connection.
    unsigned generation = 0;
    unsigned type = 0;

    ~StatementState() { freeQuietly(); }

    // Used by the destructor and before a new prepare, where there is no caller to hand an error
    // to. With nothing prepared it has no effect.
    void freeQuietly() noexcept
    {
        inMeta.reset();
        outMeta.reset();
        if (statement) {
            CheckStatus status;
            statement.endQuietly(status, [&](IStatement *st) { st->free(&status); });
        }
    }

    // Must run before anything that reads type, inMeta or outMeta. A second call under the same
    // attachment generation keeps the existing handle, so running a statement repeatedly with new
    // values prepares it once.
    void prepare()
    {
        AttachmentState &att = *transaction->attachment;
        IAttachment *a = att.require();
        ITransaction *t = transaction->require();
        if (statement && generation == att.generation)
            return;
        freeQuietly();
        // The text is encoded before its length is taken because the server is told the number of
        // bytes, not of characters.
        QByteArray text = encodeText(sql.sql, att.charsetId, QStringLiteral("SQL text"));
        guarded([&] {
            ThrowStatus status;
            statement.reset(a->prepare(&status, t, unsigned(text.size()), text.constData(), unsigned(att.dialect),
                                       IStatement::PREPARE_PREFETCH_METADATA));
            inMeta.reset(statement->getInputMetadata(&status));
            outMeta.reset(statement->getOutputMetadata(&status));
            type = statement->getType(&status);
            // buildInput() pairs markers and names by index, so the counts have to agree. A plain
            // "?" written in the SQL breaks this: "a = ? and b = :B" has two markers but one name,
            // and is refused here.
            if (inMeta->getCount(&status) != unsigned(sql.names.size()))
                throw FbError::client(isc_dsql_error, QStringLiteral("The statement has %1 parameter markers, the text names %2")
                                                           .arg(inMeta->getCount(&status))
                                                           .arg(sql.names.size()));
        });
        generation = att.generation;
    }

    /// The input message: our own metadata, one item per marker, typed after the bound
    /// value; the server converts each to the parameter's declared type.
    struct Input
    {
        // Stays empty for a statement without parameters; the callers then pass a null buffer.
        FbRef<IMessageMetadata> meta;
        QByteArray buffer;
    };

    // Works in two passes, as the offsets in the message are known only when every item has its
    // type and length. The first pass turns each bound value into an Item, the second describes
    // the items to the server and copies their bytes into the buffer. It needs inMeta, so
    // prepare() comes first.
    void buildInput(Input &in)
    {
        const unsigned n = unsigned(sql.names.size());
        if (n == 0)
            return;
        AttachmentState &att = *transaction->attachment;
        ThrowStatus status;
        // One marker's description and value, held until the message layout exists.
        struct Item
        {
            unsigned type;
            int subType = 0;
            int scale = 0;
            unsigned length;
            unsigned charset = 0;
            bool null = false;
            QByteArray bytes; // text, or the raw value
        };
        std::vector<Item> items;
        items.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            const QString &name = sql.names[int(i)];
            // The lookup is done per marker, so a name that occurs twice sends its value twice,
            // and blob data is written once for each. A name that was never set is an error; null
            // has to be bound explicitly.
            auto it = values.constFind(name);
            if (it == values.constEnd())
                throw FbError::client(isc_dsql_error, QStringLiteral("Parameter %1 has no value").arg(name));
            // What the server declared for this marker. It decides between blob and plain text,
            // and the character set; the message item itself is mostly typed after the value.
            const unsigned declType = inMeta->getType(&status, i) & ~1u;
            const int declSub = inMeta->getSubType(&status, i);
            const unsigned declCharset = inMeta->getCharSet(&status, i);
            const bool declText = isTextType(declType);
            const QString what = QStringLiteral("parameter %1").arg(name);
            Item item;
            // Keeps the value's bytes just as they lie in memory, with their size as the item
            // length; suits the fixed-size types only.
            auto asRaw = [&](unsigned type, auto value, int scale = 0) {
                item.type = type;
                item.scale = scale;
                item.length = sizeof(value);
                item.bytes = QByteArray(reinterpret_cast<const char *>(&value), sizeof(value));
            };
            // The contents are written to the server right away, within this transaction; the
            // message carries just the resulting id.
            auto asBlob = [&](const QByteArray &bytes) {
                ISC_QUAD id = writeBlob(*transaction, bytes);
                asRaw(SQL_BLOB, id);
                item.subType = declSub;
                item.charset = declCharset;
            };
            auto asText = [&](const QString &text) {
                if (declType == SQL_BLOB) {
                    // A text blob has a character set of its own to encode for; for other blob
                    // subtypes the connection's is used.
                    unsigned cs = (declSub == isc_blob_text) ? declCharset : att.charsetId;
                    asBlob(encodeText(text, cs, what));
                    return;
                }
                // Text for a text parameter is encoded in that parameter's character set. For
                // OCTETS, and for targets such as a number or a date, there is none to follow, so
                // the connection's is taken.
                unsigned cs = (declText && declCharset != CsOctets) ? declCharset : att.charsetId;
                item.type = SQL_VARYING;
                item.charset = cs;
                item.bytes = encodeText(text, cs, what);
            };
            const ParamValue &v = *it;
            // A null has no type of its own, so the item repeats the declared description in full
            // and its bytes stay empty.
            if (std::holds_alternative<std::monostate>(v)) {
                item.type = declType;
                item.subType = declSub;
                item.scale = inMeta->getScale(&status, i);
                item.length = inMeta->getLength(&status, i);
                item.charset = declCharset;
                item.null = true;
            } else if (auto p = std::get_if<qint64>(&v)) {
                asRaw(SQL_INT64, ISC_INT64(*p));
            } else if (auto p = std::get_if<double>(&v)) {
                asRaw(SQL_DOUBLE, *p);
            } else if (auto p = std::get_if<bool>(&v)) {
                asRaw(SQL_BOOLEAN, FB_BOOLEAN(*p ? FB_TRUE : FB_FALSE));
            } else if (auto p = std::get_if<Currency>(&v)) {
                // The amount is already a whole number of ten-thousandths, so it needs only a
                // scale: 123456 with scale -4 is 12.3456.
                asRaw(SQL_INT64, ISC_INT64(p->tenThousandths), -4);
            } else if (auto p = std::get_if<QString>(&v)) {
                asText(*p);
            } else if (auto p = std::get_if<TextLines>(&v)) {
                // The separator goes between lines, with none after the last; Field::toLines()
                // splits such text again.
                asText(p->lines.join(QStringLiteral("\r\n")));
            } else if (auto p = std::get_if<QByteArray>(&v)) {
                if (declType == SQL_BLOB) {
                    asBlob(*p);
                } else {
                    item.type = SQL_VARYING;
                    // Marked as OCTETS because the bytes are not text and carry no character set.
                    item.charset = CsOctets;
                    item.bytes = *p;
                }
            } else if (auto p = std::get_if<QDate>(&v)) {
                if (!p->isValid())
                    throw FbError::client(isc_arith_except, QStringLiteral("%1: invalid date").arg(what));
                asRaw(SQL_TYPE_DATE, util()->encodeDate(unsigned(p->year()), unsigned(p->month()), unsigned(p->day())));
            } else if (auto p = std::get_if<QTime>(&v)) {
                // Firebird counts fractions of a second in units of 1/10000, so 250 ms is passed
                // as 2500; Field::toTime() divides by 10 again.
                asRaw(SQL_TYPE_TIME, util()->encodeTime(unsigned(p->hour()), unsigned(p->minute()), unsigned(p->second()),
                                                        unsigned(p->msec()) * 10));
            } else if (auto p = std::get_if<QDateTime>(&v)) {
                const QDate d = p->date();
                const QTime t = p->time();
                if (!d.isValid())
                    throw FbError::client(isc_arith_except, QStringLiteral("%1: invalid timestamp").arg(what));
                ISC_TIMESTAMP ts;
                ts.timestamp_date = util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
                ts.timestamp_time = util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                                       unsigned(t.msec()) * 10);
                asRaw(SQL_TIMESTAMP, ts);
            }
            if (item.type == SQL_VARYING && !item.null) {
                // A Firebird VARCHAR holds at most 32765 bytes. The check is on the encoded bytes,
                // so text with multi-byte characters reaches the limit with fewer characters.
                if (item.bytes.size() > 32765)
                    throw FbError::client(isc_string_truncation,
                                          QStringLiteral("%1: text of %2 bytes is too long for a parameter")
                                              .arg(what)
                                              .arg(item.bytes.size()));
                // This is the declared length, kept at 1 or more. The actual length is written in
                // front of the bytes below, so empty text still arrives as empty.
                item.length = unsigned(qMax<qsizetype>(1, item.bytes.size()));
            }
            items.push_back(std::move(item));
        }

        guarded([&] {
            {
                FbRef<IMetadataBuilder> builder = fbRef(master()->getMetadataBuilder(&status, n));
                for (unsigned i = 0; i < n; ++i) {
                    const Item &it = items[i];
                    builder->setType(&status, i, it.type);
                    builder->setSubType(&status, i, it.subType);
                    builder->setLength(&status, i, it.length);
                    builder->setScale(&status, i, it.scale);
                    builder->setCharSet(&status, i, it.charset);
                }
                in.meta.reset(builder->getMetadata(&status));
            }
            // Zero-filled, so that whatever is not written below, such as the value of a null
            // item, has defined contents.
            in.buffer = QByteArray(qsizetype(in.meta->getMessageLength(&status)), '\0');
            char *buf = in.buffer.data();
            for (unsigned i = 0; i < n; ++i) {
                const Item &it = items[i];
                const unsigned off = in.meta->getOffset(&status, i);
                const unsigned nullOff = in.meta->getNullOffset(&status, i);
                // The flag is written for each item, null or not: -1 means null, 0 means that a
                // value follows at off.
                const ISC_SHORT nullFlag = it.null ? -1 : 0;
                std::memcpy(buf + nullOff, &nullFlag, sizeof nullFlag);
                if (it.null)
                    continue;
                if (it.type == SQL_VARYING) {
                    // A VARYING value is a two-byte length followed by the bytes. The length fits
                    // because longer values were refused in the first pass.
                    const ISC_USHORT len = ISC_USHORT(it.bytes.size());
                    std::memcpy(buf + off, &len, sizeof len);
                    std::memcpy(buf + off + sizeof len, it.bytes.constData(), size_t(len));
                } else {
                    std::memcpy(buf + off, it.bytes.constData(), size_t(it.bytes.size()));
                }
            }
        });
    }
};

} // namespace detail

using namespace detail;

// ---- Field -------------------------------------------------------------------------

namespace {

// Copies instead of casting the pointer: the buffer is plain bytes, and reading it through a T
// pointer would break the aliasing and alignment rules of C++. The caller must pass the T that
// matches the column's type.
template <class T>
T rawAt(const QByteArray &buffer, unsigned offset)
{
    T v;
    std::memcpy(&v, buffer.constData() + offset, sizeof v);
    return v;
}

// Gives 1 for n of 0 or less. n must not exceed 18, as 10^19 no longer fits a qint64.
qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

/// A scaled integer value of a numeric column.
struct Scaled
{
    // The number without its decimal point: 12.34 in a NUMERIC(9,2) column is value 1234 with
    // scale -2.
    qint64 value;
    int scale; // Firebird scale: value * 10^scale
};

} // namespace

// A Field for a missing column, index -1, counts as null. The reading methods test this first, so
// they return their default value and never index the columns with -1.
bool Field::isNull() const
{
    if (m_index < 0)
        return true;
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    return rawAt<ISC_SHORT>(m_row->m_buffer, c.nullOffset) != 0;
}

QString Field::name() const
{
    return m_index < 0 ? QString() : m_row->m_layout->columns[size_t(m_index)].name;
}

namespace {

// Empty for types that are not stored as integers, which lets the callers try this first and
// handle the remaining types themselves.
std::optional<Scaled> scaledOf(const Column &c, const QByteArray &buf)
{
    switch (c.type) {
    case SQL_SHORT:
        return Scaled{rawAt<ISC_SHORT>(buf, c.offset), c.scale};
    case SQL_LONG:
        return Scaled{rawAt<ISC_LONG>(buf, c.offset), c.scale};
    case SQL_INT64:
        return Scaled{rawAt<ISC_INT64>(buf, c.offset), c.scale};
    default:
        return std::nullopt;
    }
}

FbError conversionError(const Column &c, const char *target)
{
    return FbError::client(isc_convert_error,
                           QStringLiteral("Column %1 cannot be read as %2").arg(c.name, QLatin1String(target)));
}

QString scaledToString(Scaled s)
{
    if (s.scale >= 0)
        return QString::number(s.value * pow10(s.scale));
    const qint64 div = pow10(-s.scale);
    const bool negative = s.value < 0;
    // The magnitude is taken unsigned, because the lowest qint64 has no positive counterpart.
    const quint64 mag = negative ? quint64(0) - quint64(s.value) : quint64(s.value);
    // Padding keeps the zeros after the point. For value -5 and scale -2 the remainder 5 becomes
    // "05" and the result is "-0.05"; the sign is added separately, since the whole part 0 could
    // not carry it.
    QString frac = QString::number(mag % quint64(div)).rightJustified(-s.scale, u'0');
    return (negative ? QStringLiteral("-") : QString()) + QString::number(mag / quint64(div)) + u'.' + frac;
}

} // namespace

// A null column gives a null QString. Dates and times have a fixed format that does not depend on
// the locale, and it leaves out fractions of a second.
QString Field::toString() const
{
    if (isNull())
        return {};
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    const QByteArray &buf = m_row->m_buffer;
    switch (c.type) {
    case SQL_TEXT:
        // A CHAR column has no stored length, so all c.length bytes are decoded, padding included.
        return decodeText(QByteArrayView(buf.constData() + c.offset, c.length), c.charset);
    case SQL_VARYING: {
        const auto len = rawAt<ISC_USHORT>(buf, c.offset);
        // The text starts after the two-byte length.
        return decodeText(QByteArrayView(buf.constData() + c.offset + 2, len), c.charset);
    }
    case SQL_BLOB:
        return decodeText(toBytes(), c.subType == isc_blob_text ? c.charset : m_row->m_layout->transaction->attachment->charsetId);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return scaledToString(*scaledOf(c, buf));
    case SQL_FLOAT:
    case SQL_DOUBLE:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads as 0.3. The text
        // need not convert back to the identical double.
        return QString::number(toDouble(), 'g', 15);
    case SQL_BOOLEAN:
        return toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case SQL_TYPE_DATE:
        return toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case SQL_TYPE_TIME:
        return toTime().toString(QStringLiteral("HH:mm:ss"));
    case SQL_TIMESTAMP:
        return toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    default:
        throw conversionError(c, "text");
    }
}

// Rounds decimals to the nearest integer, with halves away from zero, and does so in integer
// arithmetic. Null gives 0; text has to be a whole number once trimmed, so "4.5" throws while a
// numeric 4.5 gives 5.
qint64 Field::toInt64() const
{
    if (isNull())
        return 0;
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    if (auto s = scaledOf(c, m_row->m_buffer)) {
        if (s->scale >= 0)
            return s->value * pow10(s->scale);
        const qint64 div = pow10(-s->scale);
        const qint64 q = s->value / div;
        const qint64 r = s->value % div;
        // For 12.5, stored as 125 with scale -1, q is 12 and r is 5; 2 * 5 reaches 10, so the
        // result is 13. The direction comes from the value and not from q, which is 0 for -0.5 and
        // has lost the sign.
        if (2 * (r < 0 ? -r : r) >= div)
            return q + (s->value < 0 ? -1 : 1);
        return q;
    }
    switch (c.type) {
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return qint64(std::llround(toDouble()));
    case SQL_BOOLEAN:
        return toBool() ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        bool ok = false;
        const qint64 v = toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw conversionError(c, "an integer");
        return v;
    }
    default:
        throw conversionError(c, "an integer");
    }
}

// Reads through toInt64(), with its rounding and defaults, and throws when the result is out of
// range instead of cutting it off.
int Field::toInt() const
{
    const qint64 v = toInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw FbError::client(isc_arith_except, QStringLiteral("Column %1: %2 does not fit an integer").arg(name()).arg(v));
    return int(v);
}

// Decimals become the nearest binary value, so amounts that must stay exact belong in
// toCurrency(). Booleans, dates and blobs are refused.
double Field::toDouble() const
{
    if (isNull())
        return 0.0;
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    const QByteArray &buf = m_row->m_buffer;
    if (auto s = scaledOf(c, buf))
        return double(s->value) * std::pow(10.0, s->scale);
    switch (c.type) {
    case SQL_FLOAT:
        return rawAt<float>(buf, c.offset);
    case SQL_DOUBLE:
        return rawAt<double>(buf, c.offset);
    case SQL_TEXT:
    case SQL_VARYING: {
        bool ok = false;
        const double v = toString().trimmed().toDouble(&ok);
        if (!ok)
            throw conversionError(c, "a number");
        return v;
    }
    default:
        throw conversionError(c, "a number");
    }
}

// Integer-based columns are converted exactly or not at all; only float and double columns are
// rounded. Null gives a default Currency, and text is not accepted.
Currency Field::toCurrency() const
{
    if (isNull())
        return {};
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    if (auto s = scaledOf(c, m_row->m_buffer)) {
        // The power of ten still missing to reach ten-thousandths. 12.34 is 1234 with scale -2, so
        // shift is 2 and the result is 1234 * 100 = 123400.
        const int shift = s->scale + 4; // to 1/10000
        if (shift >= 0) {
            const qint64 f = pow10(shift);
            // Divides the limits instead of multiplying the value, since the product could itself
            // overflow before it was tested.
            if (s->value > std::numeric_limits<qint64>::max() / f || s->value < std::numeric_limits<qint64>::min() / f)
                throw FbError::client(isc_arith_except, QStringLiteral("Column %1 overflows a currency amount").arg(c.name));
            return Currency{s->value * f};
        }
        const qint64 div = pow10(-shift);
        // With scale -6 the divisor is 100: 1234500 gives 12345, but 1234567 has digits beyond the
        // fourth decimal and throws, so no part of an amount is lost silently.
        if (s->value % div != 0)
            throw FbError::client(isc_arith_except,
                                  QStringLiteral("Column %1 has more than four decimals").arg(c.name));
        return Currency{s->value / div};
    }
    if (c.type == SQL_FLOAT || c.type == SQL_DOUBLE)
        return Currency{qint64(std::llround(toDouble() * 10000.0))};
    throw conversionError(c, "a currency amount");
}

// Text is true only for the word TRUE in any case, so "1" or "T" is false. Other types go through
// toInt64() and its rounding: a numeric 0.4 is false, 0.5 is true.
bool Field::toBool() const
{
    if (isNull())
        return false;
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    if (c.type == SQL_BOOLEAN)
        return rawAt<FB_BOOLEAN>(m_row->m_buffer, c.offset) != 0;
    if (isTextType(c.type))
        return toString().trimmed().compare(u"TRUE", Qt::CaseInsensitive) == 0;
    return toInt64() != 0;
}

// Also accepts a timestamp, whose time part is dropped. Null gives an invalid QDate.
QDate Field::toDate() const
{
    if (isNull())
        return {};
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    ISC_DATE date;
    if (c.type == SQL_TYPE_DATE)
        date = rawAt<ISC_DATE>(m_row->m_buffer, c.offset);
    else if (c.type == SQL_TIMESTAMP)
        date = rawAt<ISC_TIMESTAMP>(m_row->m_buffer, c.offset).timestamp_date;
    else
        throw conversionError(c, "a date");
    unsigned y = 0, m = 0, d = 0;
    util()->decodeDate(date, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

QTime Field::toTime() const
{
    if (isNull())
        return {};
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    ISC_TIME time;
    if (c.type == SQL_TYPE_TIME)
        time = rawAt<ISC_TIME>(m_row->m_buffer, c.offset);
    else if (c.type == SQL_TIMESTAMP)
        time = rawAt<ISC_TIMESTAMP>(m_row->m_buffer, c.offset).timestamp_time;
    else
        throw conversionError(c, "a time");
    unsigned h = 0, mi = 0, s = 0, frac = 0;
    util()->decodeTime(time, &h, &mi, &s, &frac);
    // frac counts 1/10000 of a second while QTime holds milliseconds, so the last digit is
    // dropped: 2509 becomes 250 ms.
    return QTime(int(h), int(mi), int(s), int(frac / 10));
}

// A plain date is taken as midnight. A plain time is refused, as it has no date to go with it.
QDateTime Field::toDateTime() const
{
    if (isNull())
        return {};
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    if (c.type == SQL_TYPE_DATE)
        return QDateTime(toDate(), QTime(0, 0));
    if (c.type != SQL_TIMESTAMP)
        throw conversionError(c, "a timestamp");
    return QDateTime(toDate(), toTime());
}

// Gives the stored bytes without decoding them. A blob is fetched from the server on each call,
// toString() and toLines() included, so a caller that needs it more than once should keep the
// result.
QByteArray Field::toBytes() const
{
    if (isNull())
        return {};
    const Column &c = m_row->m_layout->columns[size_t(m_index)];
    const QByteArray &buf = m_row->m_buffer;
    switch (c.type) {
    case SQL_TEXT:
        return buf.mid(c.offset, c.length);
    case SQL_VARYING:
        return buf.mid(c.offset + 2, rawAt<ISC_USHORT>(buf, c.offset));
    case SQL_BLOB: {
        const ISC_QUAD id = rawAt<ISC_QUAD>(buf, c.offset);
        return guarded([&] { return readBlob(*m_row->m_layout->transaction, id); });
    }
    default:
        throw conversionError(c, "bytes");
    }
}

QStringList Field::toLines() const
{
    QString text = toString();
    if (text.isEmpty())
        return {};
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Drops a single line end from the close of the text, as it would otherwise add an empty last
    // line: "a\r\nb\r\n" gives a and b. Further empty lines at the end are kept.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// ---- Row ---------------------------------------------------------------------------

Row::Row() = default;

int Row::columnCount() const
{
    return m_layout ? int(m_layout->columns.size()) : 0;
}

QStringList Row::columnNames() const
{
    QStringList names;
    if (m_layout)
        for (const Column &c : m_layout->columns)
            names << c.name;
    return names;
}

bool Row::has(QAnyStringView name) const
{
    return m_layout && m_layout->byName.contains(name.toString().toUpper());
}

// For columns the caller relies on: a missing one throws here. The Field points to this row and
// holds no data itself, so it must not be used once the row is gone.
Field Row::operator[](QAnyStringView name) const
{
    Field f = optional(name);
    if (!f.exists())
        throw FbError::client(isc_dsql_field_err,
                              QStringLiteral("The result has no column %1").arg(name.toString()));
    return f;
}

// A missing column, or a row without a layout, gives a Field with index -1, which reads as null.
// exists() tells it apart from a column that is really null.
Field Row::optional(QAnyStringView name) const
{
    if (!m_layout)
        return Field(this, -1);
    return Field(this, m_layout->byName.value(name.toString().toUpper(), -1));
}

// Counts from 0. This is the way to reach the earlier of two columns with the same name, since a
// lookup by name finds the last.
Field Row::at(int index) const
{
    if (index < 0 || index >= columnCount())
        throw FbError::client(isc_dsql_field_err, QStringLiteral("The result has no column number %1").arg(index));
    return Field(this, index);
}

// ---- ResultSet ---------------------------------------------------------------------

struct ResultSet::Impl
{
    FbRef<IResultSet> cursor;
    std::shared_ptr<RowLayout> layout;

    // Closes a cursor that was abandoned before its end; being noexcept, it cannot report a
    // failure as close() can.
    ~Impl() { closeQuietly(); }
    void closeQuietly() noexcept
    {
        if (!cursor)
            return;
        CheckStatus status;
        cursor.endQuietly(status, [&](IResultSet *c) { c->close(&status); });
    }
};

// Defaulted here and not in the header, because destroying the pointer to Impl needs the complete
// type.
ResultSet::ResultSet() = default;
ResultSet::~ResultSet() = default;
ResultSet::ResultSet(ResultSet &&) noexcept = default;
ResultSet &ResultSet::operator=(ResultSet &&) noexcept = default;

bool ResultSet::next()
{
    if (!m_impl || !m_impl->cursor)
        return false;
    // Every row gets a buffer of its own, so a Row copied earlier keeps its values when the next
    // one is fetched.
    QByteArray buffer(qsizetype(m_impl->layout->length), '\0');
    const int rc = guarded([&] {
        ThrowStatus status;
        return m_impl->cursor->fetchNext(&status, buffer.data());
    });
    if (rc != IStatus::RESULT_OK) {
        // The cursor is closed as soon as no row is left, and later calls return false. m_row is
        // not cleared and still holds the last row.
        close();
        return false;
    }
    m_row.m_layout = m_impl->layout;
    m_row.m_buffer = std::move(buffer);
    return true;
}

QStringList ResultSet::columnNames() const
{
    QStringList names;
    if (m_impl && m_impl->layout)
        for (const Column &c : m_impl->layout->columns)
            names << c.name;
    return names;
}

// Only the cursor goes; the layout stays, so columnNames() keeps working. Calling it without an
// open cursor does nothing.
void ResultSet::close()
{
    if (!m_impl || !m_impl->cursor)
        return;
    guarded([&] {
        ThrowStatus status;
        m_impl->cursor.end([&](IResultSet *c) { c->close(&status); });
    });
}

// ---- Statement ---------------------------------------------------------------------

Statement::Statement(Transaction &transaction, const QString &sql)
    : m_state(std::make_unique<StatementState>())
{
    // Shares the transaction's state instead of referring to the Transaction object. The SQL is
    // only parsed here; the server first sees it in prepare(), so errors in it surface at open()
    // or execute().
    m_state->transaction = transaction.m_state;
    m_state->sql = toPositional(sql);
}

Statement::~Statement() = default;
Statement::Statement(Statement &&) noexcept = default;
Statement &Statement::operator=(Statement &&) noexcept = default;

// Takes the name with or without its colon and in any case, and replaces a value set before. A
// name that the text does not contain throws here, not when the statement runs.
Statement &Statement::set(const QString &name, ParamValue value)
{
    const QString key = name.startsWith(u':') ? name.mid(1).toUpper() : name.toUpper();
    if (!m_state->sql.names.contains(key))
        throw FbError::client(isc_dsql_error, QStringLiteral("The statement has no parameter %1").arg(key));
    m_state->values.insert(key, std::move(value));
    return *this;
}

// Values otherwise stay bound from one run to the next. After this each parameter must be set
// again, or buildInput() throws.
void Statement::clearParams()
{
    m_state->values.clear();
}

QStringList Statement::parameterNames() const
{
    QStringList names;
    // A name used several times is listed once, at its first place, although the statement has a
    // marker for each use.
    for (const QString &n : m_state->sql.names)
        if (!names.contains(n))
            names << n;
    return names;
}

ResultSet Statement::open()
{
    m_state->prepare();
    StatementState::Input in;
    m_state->buildInput(in);
    ResultSet rs;
    rs.m_impl = std::make_unique<ResultSet::Impl>();
    guarded([&] {
        ThrowStatus status;
        // Built anew for each cursor, so result sets from the same statement do not share a
        // layout.
        rs.m_impl->layout = makeLayout(m_state->outMeta.get(), m_state->transaction);
        rs.m_impl->cursor.reset(m_state->statement->openCursor(&status, m_state->transaction->require(), in.meta.get(),
                                                               in.meta ? in.buffer.data() : nullptr,
                                                               m_state->outMeta.get(), 0));
    });
    return rs;
}

std::optional<Row> Statement::execute()
{
    m_state->prepare();
    // A select needs a cursor, so it is passed on to first(). The type is known only after
    // prepare(), hence the order.
    if (m_state->type == isc_info_sql_stmt_select || m_state->type == isc_info_sql_stmt_select_for_upd)
        return first();
    StatementState::Input in;
    m_state->buildInput(in);
    return guarded([&]() -> std::optional<Row> {
        ThrowStatus status;
        auto layout = makeLayout(m_state->outMeta.get(), m_state->transaction);
        QByteArray out(qsizetype(layout->length), '\0');
        // Tells a statement that returns values, such as INSERT ... RETURNING, from one that does
        // not; the latter gets null output arguments and yields no row.
        const bool hasOutput = !layout->columns.empty();
        m_state->statement->execute(&status, m_state->transaction->require(), in.meta.get(),
                                    in.meta ? in.buffer.data() : nullptr, hasOutput ? m_state->outMeta.get() : nullptr,
                                    hasOutput ? out.data() : nullptr);
        if (!hasOutput)
            return std::nullopt;
        Row row;
        row.m_layout = std::move(layout);
        row.m_buffer = std::move(out);
        return row;
    });
}

std::optional<Row> Statement::first()
{
    ResultSet rs = open();
    if (!rs.next())
        return std::nullopt;
    // The copy holds its own buffer and the shared layout, so it stays readable after the cursor
    // is closed. Any further rows are left unfetched.
    Row row = rs.row();
    rs.close();
    return row;
}

} // namespace rdr::fb
