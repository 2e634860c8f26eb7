/*
 * Checks reading and writing whole files as lists of CP932 lines. Without a byte order mark the
 * bytes of a line are passed on as they are; after a UTF-8 mark they are converted, and the read
 * fails if one character has no exact CP932 form. Writing takes either ready bytes or text, and
 * text that does not fit must leave the file as it was.
 */
#include "platform/Cp932.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace platform;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly empties an existing file, so the bytes given are all it holds afterwards.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray utf8(const char16_t *text)
{
    return QStringView(text).toUtf8();
}

class TextFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("RdRendo.ini"));
};

// What another program left in a file, and the CP932 lines the program takes from it;
// nothing where taking them would change the text.
struct Cp932LinesCase {
    const char *name;
    QByteArray file;
    std::optional<QByteArrayList> lines;
    // Empty for the cases that succeed, where no error text is looked at.
    const char *errorNames = ""; // what the error text must name besides the file
};

void PrintTo(const Cp932LinesCase &c, std::ostream *os)
{
    *os << c.name;
}

class TextFileCp932LinesTest : public ::testing::TestWithParam<Cp932LinesCase> {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("RdRendo.ini"));
};

} // namespace

TEST_P(TextFileCp932LinesTest, TakesTheBytesAsTheyStandOrConvertsUtf8Exactly)
{
    const Cp932LinesCase &c = GetParam();
    writeBytes(path, c.file);
    QString error;
    const std::optional<QByteArrayList> lines = readCp932Lines(path, &error);
    if (c.lines) {
        ASSERT_TRUE(lines) << error.toStdString();
        EXPECT_EQ(*lines, *c.lines);
    } else {
        EXPECT_FALSE(lines);
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorNames))) << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileCp932LinesTest,
    ::testing::Values(
        Cp932LinesCase{"Cp932WithInvalidBytesAndAUtf8Line",
                       QByteArray("\x87\x40\x87\x8A\r\n\x81\x20\xFF\rtail=") + utf8(u"会計€") + "\n\n",
                       QByteArrayList{"\x87\x40\x87\x8A", "\x81\x20\xFF", "tail=" + utf8(u"会計€"), ""}},
        Cp932LinesCase{"Utf8WithByteOrderMark",
                       QByteArray("\xEF\xBB\xBF") + utf8(u"①㈱\r\nｱ～"),
                       QByteArrayList{"\x87\x40\x87\x8A", "\xB1\x81\x60"}},
        Cp932LinesCase{"Utf8CharacterCp932CannotHold",
                       QByteArray("\xEF\xBB\xBF") + utf8(u"一行目\r\n価格€"), std::nullopt, "2 行目に Shift-JIS (CP932) で表せない文字 € (U+20AC)"},
        Cp932LinesCase{"InvalidUtf8AfterByteOrderMark",
                       QByteArray("\xEF\xBB\xBF" "ok\r\n\x87\x40"), std::nullopt, "line 2"}),
    [](const ::testing::TestParamInfo<Cp932LinesCase> &info) { return std::string(info.param.name); });

TEST_F(TextFileTest, LineBytesAreWrittenAsTheyAreWithCrLf)
{
    const QByteArrayList lines{"\x81\x20\xFF", utf8(u"会計€"), "", "\x87\x40"};
    ASSERT_TRUE(writeLineBytes(path, lines));
    // The last line gets its CR LF too, and the empty third line shows as two line ends in a row.
    EXPECT_EQ(readBytes(path), QByteArray("\x81\x20\xFF\r\n") + utf8(u"会計€") + "\r\n\r\n\x87\x40\r\n");
    // Reading takes the closing CR LF as the end of the fourth line, so no fifth, empty one
    // appears.
    EXPECT_EQ(readCp932Lines(path), lines);
}

TEST_F(TextFileTest, TextIsWrittenAsCp932OrNotAtAll)
{
    ASSERT_TRUE(writeTextLines(path, {QStringLiteral("①㈱"), QStringLiteral("髙")}));
    const QByteArray written = readBytes(path);
    EXPECT_EQ(written, QByteArray("\x87\x40\x87\x8A\r\n\xFB\xFC\r\n"));

    QString error;
    // The first line would fit, but the second does not, so neither is written.
    EXPECT_FALSE(writeTextLines(path, {QStringLiteral("一行目"), QStringLiteral("価格€")}, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"2 行目")) << error.toStdString();
    // The file still holds the two lines of the earlier, successful call.
    EXPECT_EQ(readBytes(path), written);
}
