// The values of the typed registries SYSREG and ACCREG: reading a stored text as its
// type word and writing a value back as text.

#include "datastore/AccInfo.h"

#include <QRegularExpression>

using rdr::fb::Currency;

namespace {

const QString kDataTypeError = QStringLiteral("Data Type Error");

// Slash, hyphen and dot all separate, even mixed. The pattern checks only the shape; month 13 or
// day 32 passes it and ends as an invalid QDate.
QDate parseDate(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{4})[/\-.](\d{1,2})[/\-.](\d{1,2})\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// Reads into ten-thousandths: "3.07" has the fraction "07", padded on the right to "0700", so 3 *
// 10000 + 700 = 30700. "3." is accepted as 30000, ".5" is not.
Currency parseCurrency(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*([+-]?)(\d{1,14})(?:\.(\d{0,4}))?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    QString fraction = m.captured(3);
    fraction = fraction.leftJustified(4, u'0');
    const qint64 magnitude = m.captured(2).toLongLong() * 10000 + fraction.toLongLong();
    return Currency{m.captured(1) == u'-' ? -magnitude : magnitude};
}

} // namespace

// The remainder is padded on the left before its trailing zeros go: 10500 splits into 1 and 500,
// "0500" shortens to "05", and the text is "1.05".
QString CurrencyText(Currency amount)
{
    const qint64 v = amount.tenThousandths;
    const quint64 magnitude = v < 0 ? quint64(-(v + 1)) + 1 : quint64(v);
    QString text = QString::number(magnitude / 10000);
    if (const quint64 fraction = magnitude % 10000) {
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return v < 0 ? u'-' + text : text;
}

// A type word that matches no branch gives the text "Data Type Error" as the value, so callers
// must be ready for a string there. Real without allowReal ends the same way.
TRegValue RegValueFromText(const QString &typeWord, const QString &storedText, bool allowReal)
{
    const QString text = storedText.isEmpty() ? QStringLiteral(" ") : storedText;
    if (typeWord == regtype::Text)
        return text;
    if (typeWord == regtype::Logical)
        return text == QStringLiteral("TRUE");
    if (typeWord == regtype::Date)
        return parseDate(text);
    if (typeWord == regtype::Integer) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok ? v : 0;
    }
    if (typeWord == regtype::Amount)
        return parseCurrency(text);
    if (allowReal && typeWord == regtype::Real) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    }
    return kDataTypeError;
}

// The held type selects the overload. A type added to TRegValue needs its own overload here, or it
// fails to compile or is converted to one of these.
QString RegTextOfValue(const TRegValue &value)
{
    struct Visitor {
        QString operator()(const QString &s) const { return s; }
        QString operator()(bool b) const { return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
        QString operator()(QDate d) const { return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString(); }
        QString operator()(int i) const { return QString::number(i); }
        QString operator()(Currency c) const { return CurrencyText(c); }
        QString operator()(double d) const { return QString::number(d, 'g', 15); }
    };
    return std::visit(Visitor{}, value);
}

