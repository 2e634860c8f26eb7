/*
 * Splits text into a list of items in one of two ways, by delimiter with quoting or by CP932 byte
 * width, and compares dotted versions with the help of the first way. Each split replaces the
 * items of the one before and leaves at least one item, so Item(0) can be read after any completed
 * split. The version comparison sets the delimiter to a dot and packs the fields into one number.
 */
#include "MojiBunkatu.h"

#include "platform/Cp932.h"

#include <stdexcept>

namespace {

// Characters 1 to 32 separate fields outside quotes; the character 0 ends the text.
bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

} // namespace

void TMojiBunkatu::Clear()
{
    m_items.clear();
}

void TMojiBunkatu::SetText(QStringView text)
{
    Clear();
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text = text.first(nul);
    const QChar quote = u'"';
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n && isBlank(text[p]))
        ++p;
    // Each pass takes one field and then its separator. A delimiter met at the start of a pass
    // yields an empty field and is consumed below, so "a,,b" gives three items.
    while (p < n) {
        QString field;
        if (text[p] == quote) {
            ++p;
            while (p < n) {
                if (text[p] == quote) {
                    if (p + 1 < n && text[p + 1] == quote) {
                        field += quote;
                        p += 2;
                        continue;
                    }
                    ++p; // the closing quote
                    break;
                }
                field += text[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && !isBlank(text[p]) && text[p] != Delimiter)
                ++p;
            field = text.sliced(start, p - start).toString();
        }
        m_items << field;
        // Blanks before a delimiter belong to the same separator: "a , b" gives two items, and so
        // does "a b".
        while (p < n && isBlank(text[p]))
            ++p;
        if (p < n && text[p] == Delimiter) {
            // Only a delimiter that is the very last character adds the empty field: "a," gives
            // two items, "a, " gives one.
            if (p + 1 == n)
                m_items << QString();
            do
                ++p;
            while (p < n && isBlank(text[p]));
        }
    }
    if (m_items.isEmpty())
        m_items << QString();
}

void TMojiBunkatu::SetTextByWidth(QStringView text, int width)
{
    if (width < 1)
        throw std::invalid_argument("TMojiBunkatu::SetTextByWidth: width must be at least 1");
    Clear();
    const QByteArray bytes = cp932::encode(text);
    const qsizetype n = bytes.size();
    qsizetype p = 0;
    while (p < n) {
        qsizetype take = std::min<qsizetype>(width, n - p);
        // With width 3 and two double-byte characters (4 bytes), the third byte is a lead byte, so
        // the pieces are 2 and 2 bytes. A piece that reaches the end of the text needs no check.
        if (p + take < n && cp932::byteKindAt(bytes, p + take - 1) == cp932::ByteKind::Lead)
            take = take > 1 ? take - 1 : 2;
        m_items << cp932::decode(QByteArrayView(bytes).sliced(p, take));
        p += take;
    }
    if (m_items.isEmpty())
        m_items << QString();
}

QString TMojiBunkatu::Item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : QString();
}

namespace {

int versionNumber(QStringView version)
{
    TMojiBunkatu parts;
    parts.Delimiter = u'.';
    parts.SetText(version);
    int field[3] = {0, 0, 0};
    if (parts.Count() >= 1 && parts.Count() <= 3) {
        for (int i = 0; i < parts.Count(); ++i) {
            bool ok = false;
            const int value = parts.Item(i).toInt(&ok, 10);
            field[i] = ok ? value : 0;
        }
    }
    bool ok = false;
    // Two digits per field keep the order numeric: "9.5" becomes "090500", which is below "100000"
    // for "10.0.0", although as text "9.5" would sort higher.
    const int number = QString::asprintf("%.2d%.2d%.2d", field[0], field[1], field[2]).toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

bool IsVersionSupported(QStringView a, QStringView b)
{
    const int installed = versionNumber(a);
    // An unreadable a gives 0 and is refused even when b gives 0 too.
    return installed > 0 && installed >= versionNumber(b);
}
