/*
 * Adds up amounts while streaming through the file. ReadControlTotals pulls tokens from the XML
 * reader and, whenever that runs dry, feeds it the next decoded piece from Cp932Pieces. The
 * element depth, the current schedule and the current field tell what a token belongs to; an
 * item's text is gathered and added to its sum when the item closes. Every error is thrown, so a
 * caller never receives partial totals.
 */
#include "ControlTotals.h"

#include "HojinZeiGenka19DataMake.h"
#include "platform/AtomicFile.h"
#include "platform/Cp932.h"

#include <QFile>

#include <cerrno>
#include <QXmlStreamReader>

namespace {

// Names the items summed for one schedule. A row's index is also its index in the totals and, plus
// one, the number given to GetSheetName and GetRowName.
struct SummedItems {
    const char16_t *title;
    const char16_t *cost;
    const char16_t *depreciation;
    const char16_t *bookValue; ///< nullptr: the rows carry none
};

// In the order of the DATA block (THojinZeiGenka19DataMake::GetSheetName 1 to 6).
constexpr SummedItems kSummed[6] = {
    {u"定額法", u"TEIGAKU_MEISAI_19_0700", u"TEIGAKU_MEISAI_19_1400", u"TEIGAKU_MEISAI_19_1000"},
    {u"定率法", u"TEIRITU_MEISAI_19_0700", u"TEIRITU_MEISAI_19_1400", u"TEIRITU_MEISAI_19_1000"},
    {u"リース", u"LEASE_MEISAI_1700", u"LEASE_MEISAI_2600", nullptr},
    {u"均等償却", u"KINTOUSHOUKYAKU_MEISAI_0300", u"KINTOUSHOUKYAKU_MEISAI_0600", nullptr},
    {u"少額", u"SHOUGAKU_MEISAI_0500", u"SHOUGAKU_MEISAI_0700", nullptr},
    {u"一括償却", u"IKKATU_MEISAI_0200", u"IKKATU_MEISAI_0400", nullptr},
};

enum class Field { None, Cost, Depreciation, BookValue };

// The bytes of the file in pieces that end after a '>': that byte is never the second
// byte of a double-byte CP932 character, so no piece splits one.
class Cp932Pieces {
public:
    explicit Cp932Pieces(QFile &file) : m_file(file) {}
    /// The next piece as text; false at the end of the file.
    bool next(QString &text)
    {
        // The last piece, even an empty one, is still returned with true; only the call after it
        // returns false.
        if (m_atEnd)
            return false;
        const QByteArray read = m_file.read(1 << 20);
        // An empty read can mean the end or a failure. Taken for the end, a failure would be
        // reported as a truncated file.
        if (read.isEmpty() && m_file.error() != QFileDevice::NoError)
            throw EControlTotals(QStringLiteral("中間ファイルを読み込めません。%1\r%2").arg(m_file.fileName(), m_file.errorString()));
        m_pending += read;
        if (read.isEmpty()) {
            m_atEnd = true;
            text = cp932::decode(m_pending);
            m_pending.clear();
            return true;
        }
        // Bytes after the last '>' wait for the next read: from "<A>12</" the piece is "<A>" and
        // "12</" stays. Without any '>' the cut is 0 and the piece is empty, which makes the
        // caller ask again.
        const qsizetype cut = m_pending.lastIndexOf('>') + 1;
        text = cp932::decode(QByteArrayView(m_pending).first(cut));
        m_pending.remove(0, cut);
        return true;
    }

private:
    QFile &m_file;
    QByteArray m_pending;
    bool m_atEnd = false;
};

std::int64_t amountOf(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return 0;
    // A lone "-" fails because no digit follows it. "+5", "1,000" and "12.5" fail in the loop,
    // which admits only ASCII digits.
    const qsizetype digitsFrom = t.startsWith(u'-') ? 1 : 0;
    *ok = t.size() > digitsFrom;
    for (qsizetype i = digitsFrom; i < t.size() && *ok; ++i)
        *ok = t[i].unicode() >= u'0' && t[i].unicode() <= u'9';
    // The conversion sets ok again, so a number too large for 64 bits is refused as well.
    return *ok ? t.toLongLong(ok) : 0;
}

} // namespace

TControlTotals ReadControlTotals(const QString &path)
{
    TControlTotals totals;
    for (int n = 0; n < 6; ++n) {
        totals[size_t(n)].block = THojinZeiGenka19DataMake::GetSheetName(n + 1);
        totals[size_t(n)].title = QString::fromUtf16(kSummed[n].title);
        // Giving the optional a value here is what later allows a sum to be added through it.
        if (kSummed[n].bookValue)
            totals[size_t(n)].bookValue = 0;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EControlTotals(QStringLiteral("中間ファイルを開けません。%1\r%2").arg(path, platform::systemErrorText(errno)));
    Cp932Pieces pieces(file);
    QXmlStreamReader xml;
    QString piece;

    // Where the reader is: element depth 1 REPORT, 2 DATA, 3 a block, 4 a row, 5 an item.
    int depth = 0;
    bool inData = false;
    // Index into kSummed and totals; -1 while the reader is not inside a known block.
    int schedule = -1;
    QString rowName;
    Field field = Field::None;
    QString value;
    // Does not return, so the code after a call can rely on the condition just checked.
    const auto fail = [&](const QString &why) {
        throw EControlTotals(QStringLiteral("中間ファイル %1 の %2 行目: %3").arg(path).arg(xml.lineNumber()).arg(why));
    };
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (xml.hasError()) {
            // Running out of input is the one error the reader can recover from, by getting more
            // data. It is final only once no piece is left.
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && pieces.next(piece)) {
                xml.addData(piece);
                continue;
            }
            fail(xml.error() == QXmlStreamReader::PrematureEndOfDocumentError ? QStringLiteral("ファイルが途中で終わっています。")
                                                                              : xml.errorString());
        }
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = xml.name();
            if (depth == 2)
                inData = name == u"DATA";
            else if (depth == 3 && inData) {
                // A block with an unknown name keeps -1, so its rows and items are passed over.
                schedule = -1;
                for (int n = 0; n < 6; ++n)
                    if (name == totals[size_t(n)].block)
                        schedule = n;
                if (schedule >= 0)
                    rowName = THojinZeiGenka19DataMake::GetRowName(schedule + 1, 0);
            } else if (depth == 4 && inData && schedule >= 0 && name == rowName) {
                ++totals[size_t(schedule)].rows;
            } else if (depth == 5 && inData && schedule >= 0) {
                const SummedItems &s = kSummed[schedule];
                // The null test comes first because four schedules have no book value name to
                // compare with.
                field = name == s.cost ? Field::Cost
                      : name == s.depreciation ? Field::Depreciation
                      : s.bookValue && name == s.bookValue ? Field::BookValue
                                                           : Field::None;
                value.clear();
            }
        } else if (token == QXmlStreamReader::Characters && field != Field::None) {
            // One item's text may arrive in several tokens, so it is appended; the start tag has
            // emptied value.
            value += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 5 && field != Field::None) {
                bool ok = false;
                const std::int64_t yen = amountOf(value, &ok);
                if (!ok)
                    fail(QStringLiteral("%1 の値「%2」は円の整数ではありません。").arg(xml.name().toString(), value));
                TScheduleTotals &t = totals[size_t(schedule)];
                // Dereferencing bookValue relies on BookValue being chosen only for schedules
                // whose optional was filled at the start.
                std::int64_t *sum = field == Field::Cost ? &t.cost : field == Field::Depreciation ? &t.depreciation : &*t.bookValue;
                if (__builtin_add_overflow(*sum, yen, sum))
                    fail(QStringLiteral("%1 の合計が大きすぎます。").arg(xml.name().toString()));
                field = Field::None;
            }
            // These tests need the depth of the element being closed, so depth drops only after
            // them.
            if (depth == 3)
                schedule = -1;
            if (depth == 2)
                inData = false;
            --depth;
        }
    }
    return totals;
}
