/*
 * Converts UTF-16 text to CP932 bytes and back through ICU, and measures or cuts CP932 byte
 * strings. Encoding runs through fromUnicode, which corrects three control bytes after ICU has
 * finished; decoding applies the inverse swap before ICU sees the bytes. Both directions borrow a
 * converter owned by the calling thread. byteKindAt and leftBytes work on the bytes alone and scan
 * from the start, since a byte's role depends on those before it.
 */
#include "Cp932.h"

#include <unicode/ucnv.h>

#include <memory>
#include <stdexcept>

namespace cp932 {
namespace {

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openConverter(bool strict)
{
    UErrorCode err = U_ZERO_ERROR;
    // ICU's windows-31j is Microsoft's table (ibm-943_P15A-2003), not JIS X 0208.
    ConverterPtr conv(ucnv_open("windows-31j", &err));
    if (U_FAILURE(err))
        throw std::runtime_error("ICU has no windows-31j converter");
    if (strict) {
        // STOP turns an unmappable character into an error, which fromUnicode reports as nullopt.
        ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    } else {
        ucnv_setSubstChars(conv.get(), "?", 1, &err);
    }
    return conv;
}

// ICU's windows-31j is IBM's table for the double-byte part, and like every IBM table it
// swaps three ASCII controls: U+007F <-> 0x1C, U+001A <-> 0x7F, U+001C <-> 0x1A.
// Microsoft's CP932 keeps all of 0x00-0x7F as they are. None of the three bytes can be
// the second byte of a double-byte character, so they are put right byte by byte.
char microsoftByte(char icuByte)
{
    switch (static_cast<unsigned char>(icuByte)) {
    case 0x1C: return 0x7F;
    case 0x7F: return 0x1A;
    case 0x1A: return 0x1C;
    default: return icuByte;
    }
}

// Inverse of microsoftByte, applied before decoding: byte 0x1A becomes 0x7F, which ICU reads as
// U+001A.
char icuByte(char microsoft)
{
    switch (static_cast<unsigned char>(microsoft)) {
    case 0x7F: return 0x1C;
    case 0x1A: return 0x7F;
    case 0x1C: return 0x1A;
    default: return microsoft;
    }
}

// Converters are not thread-safe; each thread keeps its own pair.
UConverter *converter(bool strict)
{
    // Both converters are opened on a thread's first call, whichever is asked for. Callers only
    // borrow the pointer: they must not close it or hand it to another thread.
    thread_local ConverterPtr lenient = openConverter(false);
    thread_local ConverterPtr exact = openConverter(true);
    UConverter *c = strict ? exact.get() : lenient.get();
    ucnv_reset(c);
    return c;
}

std::optional<QByteArray> fromUnicode(QStringView text, bool strict)
{
    // Empty text is a success with no bytes, distinct from nullopt.
    if (text.isEmpty())
        return QByteArray();
    UConverter *conv = converter(strict);
    // Two bytes per UTF-16 unit plus 8 spare: 3 units get 14 bytes.
    QByteArray out(text.size() * 2 + 8, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()),
                                reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &err);
    if (U_FAILURE(err))
        return std::nullopt;
    out.truncate(n);
    for (char &b : out)
        b = microsoftByte(b);
    return out;
}

} // namespace

QByteArray encode(QStringView text)
{
    return *fromUnicode(text, false);
}

std::optional<QByteArray> encodeStrict(QStringView text)
{
    return fromUnicode(text, true);
}

QString firstUnencodable(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is tested as one character; a lone surrogate is tested by itself.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const QStringView ch = text.sliced(i, width);
        if (!fromUnicode(ch, true)) {
            const char32_t code = pair ? QChar::surrogateToUcs4(ch[0], ch[1]) : ch[0].unicode();
            // Padding only lengthens: 0xE9 becomes "00E9", while 0x1F600 keeps its five digits.
            const QString hex = QString::number(uint(code), 16).toUpper().rightJustified(4, u'0');
            return QStringLiteral("%1 (U+%2)").arg(ch.toString(), hex);
        }
        i += width;
    }
    return QString();
}

QString decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    UConverter *conv = converter(false);
    QByteArray icuBytes(bytes.data(), bytes.size());
    for (char &b : icuBytes)
        b = icuByte(b);
    // A byte yields at most one UTF-16 unit; the extra one leaves room for ICU's terminator.
    QString out(bytes.size() + 1, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                              icuBytes.constData(), int32_t(icuBytes.size()), &err);
    if (U_FAILURE(err))
        return QString();
    out.truncate(n);
    return out;
}

qsizetype byteLength(QStringView text)
{
    // ASCII takes one byte per unit, so pure ASCII needs no conversion. The first other character
    // sends the whole text through encode: "A①" gives 1 + 2 = 3.
    for (QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return encode(text).size();
    }
    return text.size();
}

ByteKind byteKindAt(QByteArrayView bytes, qsizetype index)
{
    ByteKind kind = ByteKind::Single;
    for (qsizetype i = 0; i <= index && i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        // The trail byte was already checked when its lead was accepted. For 0x83 0x5C 0x41 the
        // kinds are Lead, Trail, Single; a lead byte at the very end counts as Single.
        if (kind == ByteKind::Lead)
            kind = ByteKind::Trail;
        else if (isLeadByte(b) && i + 1 < bytes.size() && isTrailByte(static_cast<unsigned char>(bytes[i + 1])))
            kind = ByteKind::Lead;
        else
            kind = ByteKind::Single;
    }
    return kind;
}

QByteArray leftBytes(QByteArrayView bytes, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return QByteArray();
    if (bytes.size() <= maxBytes)
        return bytes.toByteArray();
    qsizetype cut = maxBytes;
    // The scan gets all of bytes, not just the prefix, because a lead is recognised only with its
    // trail in view. Cutting 0x41 0x83 0x5C at 2 would split the pair, so only 0x41 is kept.
    if (byteKindAt(bytes, cut - 1) == ByteKind::Lead)
        --cut;
    return bytes.first(cut).toByteArray();
}

} // namespace cp932
