#pragma once
// Statements with named parameters, result sets, rows and fields.

#include "firebird/Connection.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>
#include <optional>
#include <variant>

namespace rdr::fb {

namespace detail {
struct StatementState;
struct RowLayout;
} // namespace detail

/// An exact currency amount in 1/10000 units, as NUMERIC(18,4) holds it.
struct Currency
{
    qint64 tenThousandths = 0;

    static constexpr Currency fromUnits(qint64 wholeUnits) { return Currency{wholeUnits * 10000}; }
    friend bool operator==(Currency, Currency) = default;
};

/// Text written to a text blob as lines joined with CR LF.
struct TextLines
{
    QStringList lines;
};

/// A value bound to a parameter. The server converts it to the parameter's type.
using ParamValue = std::variant<std::monostate, qint64, double, bool, QString, QByteArray, QDate, QTime,
                                QDateTime, Currency, TextLines>;

/// One column of a fetched row. A Field of a column that is missing from the
/// result (see Row::optional) is null; every conversion of a null field gives the
/// type's default (0, empty text, invalid date).
class Field
{
public:
    bool exists() const { return m_index >= 0; }
    bool isNull() const;
    QString name() const;

    /// Text of a text column or text blob, or the decimal form of a number
    /// (scaled numbers with their decimals), dates as yyyy/MM/dd.
    QString toString() const;
    qint64 toInt64() const; ///< scaled numbers are rounded half away from zero
    int toInt() const;
    double toDouble() const;
    /// Exact amount in 1/10000: raises when the value has finer decimals than that.
    Currency toCurrency() const;
    bool toBool() const;
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    /// Bytes of a binary blob or OCTETS column; the stored bytes of a text column.
    QByteArray toBytes() const;
    /// Lines of a text blob or text column, split at CR LF (a lone LF also ends a line).
    QStringList toLines() const;

private:
    friend class Row;
    Field(const class Row *row, int index) : m_row(row), m_index(index) {}
    const class Row *m_row;
    int m_index;
};

/// A fetched row; a snapshot that stays valid after the cursor moves on. Blobs are
/// read when asked for, in the transaction that fetched the row (which must still
/// be active then).
class Row
{
public:
    Row();
    int columnCount() const;
    QStringList columnNames() const;
    bool has(QAnyStringView name) const;
    /// The column of that name (alias), case-insensitive; a missing name raises.
    Field operator[](QAnyStringView name) const;
    /// The column of that name, or a null Field when the result has no such column.
    Field optional(QAnyStringView name) const;
    Field at(int index) const;

private:
    friend class Field;
    friend class ResultSet;
    friend class Statement;
    std::shared_ptr<const detail::RowLayout> m_layout;
    QByteArray m_buffer;
};

/// An open cursor. Closed by close() or the destructor.
class ResultSet
{
public:
    ResultSet();
    ~ResultSet();
    ResultSet(ResultSet &&) noexcept;
    ResultSet &operator=(ResultSet &&) noexcept;
    ResultSet(const ResultSet &) = delete;
    ResultSet &operator=(const ResultSet &) = delete;

    /// Fetches the next row; false at the end (the cursor is then closed).
    bool next();
    const Row &row() const { return m_row; }
    QStringList columnNames() const;
    void close();

private:
    friend class Statement;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    Row m_row;
};

/// A statement on a Transaction. Parameters are written ":NAME" in the text and bound
/// by name (case-insensitive); the same name may appear several times. The text is
/// prepared on first use, in the transaction, which must then be active. Every
/// parameter must be given a value (setNull for NULL) before the statement runs;
/// values stay bound between runs.
class Statement
{
public:
    Statement(Transaction &transaction, const QString &sql);
    ~Statement();
    Statement(Statement &&) noexcept;
    Statement &operator=(Statement &&) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &set(const QString &name, ParamValue value);
    Statement &set(const QString &name, int value) { return set(name, ParamValue(qint64(value))); }
    Statement &set(const QString &name, qint64 value) { return set(name, ParamValue(value)); }
    Statement &set(const QString &name, double value) { return set(name, ParamValue(value)); }
    Statement &set(const QString &name, bool value) { return set(name, ParamValue(value)); }
    Statement &set(const QString &name, const QString &value) { return set(name, ParamValue(value)); }
    /// Bytes: a binary blob for a blob parameter, else OCTETS.
    Statement &set(const QString &name, const QByteArray &value) { return set(name, ParamValue(value)); }
    Statement &set(const QString &name, QDate value) { return set(name, ParamValue(value)); }
    Statement &set(const QString &name, QTime value) { return set(name, ParamValue(value)); }
    Statement &set(const QString &name, const QDateTime &value) { return set(name, ParamValue(value)); }
    Statement &set(const QString &name, Currency value) { return set(name, ParamValue(value)); }
    Statement &set(const QString &name, const TextLines &value) { return set(name, ParamValue(value)); }
    Statement &set(const QString &name, const char *utf8) { return set(name, ParamValue(QString::fromUtf8(utf8))); }
    Statement &setNull(const QString &name) { return set(name, ParamValue()); }
    void clearParams();
    QStringList parameterNames() const; ///< distinct names, in order of first use

    /// Opens a cursor (SELECT, selectable procedure).
    ResultSet open();
    /// Runs a statement; returns the output row of a singleton result
    /// (EXECUTE PROCEDURE, RETURNING), if any.
    std::optional<Row> execute();
    /// Convenience: open, first row or nothing, close.
    std::optional<Row> first();

private:
    std::unique_ptr<detail::StatementState> m_state;
};

} // namespace rdr::fb
