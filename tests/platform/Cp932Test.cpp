#include "platform/Cp932.h"

#include <gtest/gtest.h>

using namespace cp932;

TEST(Cp932, WindowsCharactersRoundTrip)
{
    // Characters that JIS X 0208 tables lose but Windows data sets hold.
    const QString text = QStringLiteral("①～－∥㈱髙ｱ");
    const QByteArray bytes = encode(text);
    EXPECT_EQ(bytes, QByteArray("\x87\x40\x81\x60\x81\x7C\x81\x61\x87\x8A\xFB\xFC\xB1"));
    EXPECT_EQ(decode(bytes), text);
    EXPECT_EQ(byteLength(text), 13);
}

TEST(Cp932, StrictEncodingRefusesWhatCp932CannotHold)
{
    EXPECT_FALSE(encodeStrict(QStringLiteral("価格€")).has_value());
    EXPECT_EQ(encode(QStringLiteral("価格€")), QByteArray("\x89\xBF\x8A\x69?"));
    EXPECT_EQ(*encodeStrict(QStringLiteral("abc")), QByteArray("abc"));
    // The error texts name the first such character, beyond the BMP too.
    EXPECT_EQ(firstUnencodable(u"価格€"), QStringLiteral("€ (U+20AC)"));
    EXPECT_EQ(firstUnencodable(u"髙𠮷野家"), QStringLiteral("𠮷 (U+20BB7)"));
    EXPECT_TRUE(firstUnencodable(u"①㈱～").isEmpty());
}

TEST(Cp932, ByteKindsFollowLeadAndTrailRules)
{
    const QByteArray bytes = encode(QStringLiteral("aあb"));
    ASSERT_EQ(bytes.size(), 4);
    EXPECT_EQ(byteKindAt(bytes, 0), ByteKind::Single);
    EXPECT_EQ(byteKindAt(bytes, 1), ByteKind::Lead);
    EXPECT_EQ(byteKindAt(bytes, 2), ByteKind::Trail);
    EXPECT_EQ(byteKindAt(bytes, 3), ByteKind::Single);
    // A trail-range byte after a completed character is a lead again, not a trail.
    const QByteArray pair = encode(QStringLiteral("ああ"));
    EXPECT_EQ(byteKindAt(pair, 2), ByteKind::Lead);
    // A lead byte at the very end has no trail and stands alone.
    EXPECT_EQ(byteKindAt(QByteArray("a\x82"), 1), ByteKind::Single);
}

TEST(Cp932, LeftBytesNeverSplitsACharacter)
{
    const QByteArray bytes = encode(QStringLiteral("abcdefghijklmnoあい")); // あ at bytes 15-16
    EXPECT_EQ(leftBytes(bytes, 16), bytes.left(15));
    EXPECT_EQ(leftBytes(bytes, 17), bytes.left(17));
    EXPECT_EQ(leftBytes(bytes, 100), bytes);
    EXPECT_TRUE(leftBytes(bytes, 0).isEmpty());
}

TEST(Cp932, EveryAsciiCodeIsItsOwnByte)
{
    // Microsoft's CP932 keeps 0x00-0x7F as they are. ICU's windows-31j is IBM's table,
    // which swaps DEL, SUB and FS (0x7F, 0x1A, 0x1C); a DEL in a text would reach the
    // file as the control FS, which XML cannot carry.
    for (char16_t c = 0; c < 0x80; ++c) {
        const QString text = QString(QChar(c));
        const QByteArray byte(1, char(c));
        EXPECT_EQ(cp932::encode(text), byte) << int(c);
        EXPECT_EQ(cp932::encodeStrict(text), std::optional<QByteArray>(byte)) << int(c);
        EXPECT_EQ(cp932::decode(byte), text) << int(c);
    }
    const QString mixed = QStringLiteral("漢") + QChar(0x7F) + QStringLiteral("字") + QChar(0x1A) + QStringLiteral("①") + QChar(0x1C);
    EXPECT_EQ(cp932::decode(cp932::encode(mixed)), mixed);
    EXPECT_EQ(cp932::encode(mixed), QByteArray("\x8a\xbf\x7f\x8e\x9a\x1a\x87\x40\x1c"));
}
