#pragma once
// The one place where text is converted between the program's Unicode strings and
// Windows code page 932 (the "Shift-JIS" of the accounting product, with ① and the
// NEC/IBM extensions). Every byte width the program reasons about is measured here.

#include <QByteArray>
#include <QString>
#include <optional>

namespace cp932 {

/// CP932 bytes of text; a character CP932 cannot hold becomes "?".
QByteArray encode(QStringView text);

/// CP932 bytes of text, or nothing when a character cannot be held (for writes
/// that must never silently change data).
std::optional<QByteArray> encodeStrict(QStringView text);

/// The first character of text that CP932 cannot hold, written for an error text as
/// "€ (U+20AC)"; empty when CP932 holds all of text.
QString firstUnencodable(QStringView text);

/// Unicode text of CP932 bytes; invalid sequences become U+FFFD or the control SUB.
QString decode(QByteArrayView bytes);

/// Number of bytes the text occupies in CP932.
qsizetype byteLength(QStringView text);

/// First byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

/// A byte that may follow a lead byte (0x40-0x7E, 0x80-0xFC).
constexpr bool isTrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

enum class ByteKind { Single, Lead, Trail };

/// What the byte at index is, scanning from the start of bytes: a lead byte followed
/// by a trail byte forms one character, everything else stands alone.
ByteKind byteKindAt(QByteArrayView bytes, qsizetype index);

/// The longest prefix of bytes that is at most maxBytes long and does not end inside
/// a double-byte character.
QByteArray leftBytes(QByteArrayView bytes, qsizetype maxBytes);

} // namespace cp932
