/*
 * Runs ProfileFile against real files on disk and judges it by the exact bytes that remain. A test
 * puts raw bytes into a temporary folder, builds a ProfileFile on that path, edits it and calls
 * flush(), then reads the file back without ProfileFile, so that encoding, line ends and untouched
 * lines can be compared. Refused edits are checked the same way: flush() returns false,
 * errorText() gives the reason and the old bytes are still there. The single-write cases share one
 * parameterized test, which a table of before and after bytes drives.
 */
#include "platform/Cp932.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using platform::ProfileFile;

namespace {

// A file that cannot be opened gives an empty array, so a missing file shows up as a mismatch
// against the expected bytes.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. The file is opened
// without the Text flag, so "\n" and "\r\n" reach the disk exactly as given, and earlier content
// is truncated.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ProfileFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Initialized from dir, so it has to stay declared after it. GoogleTest builds a new fixture
    // for each test, which gives each one an empty folder.
    QString path = dir.filePath(QStringLiteral("test.ini"));
};

} // namespace

TEST_F(ProfileFileTest, ReadsCaseInsensitivelyAndKeepsOrder)
{
    writeBytes(path, cp932::encode(QStringLiteral("; comment\r\n[Zaimu]\r\nAppTitle=トルメア財務①\r\nB = \"two\" \r\n\r\n[Other]\r\nx=1\r\n")));
    ProfileFile ini(path);
    ASSERT_TRUE(ini.exists());
    EXPECT_EQ(ini.readString(u"zaimu", u"APPTITLE"), QStringLiteral("トルメア財務①"));
    // The line is `B = "two" ` with a space at its end: the spaces around the equals sign, the
    // trailing space and the quotes are not part of the value.
    EXPECT_EQ(ini.readString(u"Zaimu", u"b"), QStringLiteral("two"));
    EXPECT_EQ(ini.readString(u"Zaimu", u"missing", QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(ini.readSectionValues(u"ZAIMU"), (QStringList{QStringLiteral("AppTitle=トルメア財務①"), QStringLiteral("B=two")}));
    EXPECT_EQ(ini.sectionNames(), (QStringList{QStringLiteral("Zaimu"), QStringLiteral("Other")}));
    EXPECT_EQ(ini.readInteger(u"Other", u"x", 7), 1);
    // A value that is not a number yields the caller's default, here 7.
    EXPECT_EQ(ini.readInteger(u"Zaimu", u"AppTitle", 7), 7);
}

TEST_F(ProfileFileTest, WritesCp932WithCrLfAndLeavesUntouchedLinesAsTheyWere)
{
    // The input has bare LF line ends and spaces around the equals sign. After the flush every
    // line ends in CR LF, and the changed line becomes "key=新": it keeps the file's spelling of
    // the key, not the caller's "KEY", and loses the spaces.
    writeBytes(path, cp932::encode(QStringLiteral("[A]\n; keep me\nkey = old\n\n[B]\nz=1\n")));
    ProfileFile ini(path);
    ini.writeString(u"a", u"KEY", QStringLiteral("新"));
    // A new key goes after the last filled line of its section, before the blank line that
    // separates it from [B]. The unknown section C is appended at the end of the file.
    ini.writeString(u"A", u"added", QStringLiteral("②"));
    ini.writeString(u"C", u"k", QStringLiteral("v"));
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(readBytes(path),
              cp932::encode(QStringLiteral("[A]\r\n; keep me\r\nkey=新\r\nadded=②\r\n\r\n[B]\r\nz=1\r\n[C]\r\nk=v\r\n")));
}

TEST_F(ProfileFileTest, EraseSectionRemovesOnlyThatSection)
{
    // The first and the last section are erased, so both edges of the file are covered while the
    // middle one has to survive.
    writeBytes(path, "[DATABASE]\r\na=1\r\n[LOCAL]\r\nb=2\r\n[MainForm]\r\nc=3\r\n");
    ProfileFile ini(path);
    ini.eraseSection(u"database");
    ini.eraseSection(u"MAINFORM");
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(readBytes(path), QByteArray("[LOCAL]\r\nb=2\r\n"));
}

TEST_F(ProfileFileTest, DeleteKeyRemovesThatKeysLinesAndLeavesEveryOtherByteAlone)
{
    // A line in UTF-8, as another product may write it, and a comment around the key.
    const QByteArray before = cp932::encode(QStringLiteral("[DATASTS]\r\nSTATUS=2\r\n; 操作者\r\nOPCODE=10001\r\n"))
        + QStringLiteral("MEMO=メモ\r\n").toUtf8() + cp932::encode(QStringLiteral("opcode=2\r\n[OTHER]\r\nOPCODE=1\r\n"));
    writeBytes(path, before);
    ProfileFile ini(path);
    // Removes both lines of the key in this section, "OPCODE=10001" and "opcode=2", but not the
    // one in [OTHER]. The two calls after it name a missing key and a missing section; they change
    // nothing and do not make the flush fail.
    ini.deleteKey(u"datasts", u"OpCode");
    ini.deleteKey(u"DATASTS", u"MISSING");
    ini.deleteKey(u"NOSECTION", u"OPCODE");
    EXPECT_FALSE(ini.hasKey(u"DATASTS", u"OPCODE"));
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(readBytes(path), cp932::encode(QStringLiteral("[DATASTS]\r\nSTATUS=2\r\n; 操作者\r\n"))
                                   + QStringLiteral("MEMO=メモ\r\n").toUtf8()
                                   + cp932::encode(QStringLiteral("[OTHER]\r\nOPCODE=1\r\n")));
}

TEST_F(ProfileFileTest, ReadsUtf8WithByteOrderMark)
{
    writeBytes(path, QByteArray("\xEF\xBB\xBF") + QStringLiteral("[s]\nk=日本\n").toUtf8());
    EXPECT_EQ(ProfileFile(path).readString(u"s", u"k"), QStringLiteral("日本"));
}

namespace {

// One write of one key into a file as another program left it: what the file holds
// afterwards, or, for a value CP932 cannot hold, a failed flush and the file unchanged.
struct WriteCase {
    // Becomes the last part of the test's name, so it must be unique and hold only characters
    // GoogleTest accepts there.
    const char *name;
    QByteArray before;
    const char16_t *section;
    const char16_t *key;
    const char16_t *value;
    std::optional<QByteArray> after; // nothing: the write must fail
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WriteCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.name;
}

// The result is dereferenced unchecked, so the text must fit CP932. Table rows that need "€" in
// their file bytes build that part with utf8() instead.
QByteArray sjis(const char16_t *text)
{
    return *cp932::encodeStrict(QStringView(text));
}

QByteArray utf8(const char16_t *text)
{
    return QStringView(text).toUtf8();
}

const QByteArray kBom("\xEF\xBB\xBF");

class ProfileFileWriteTest : public ::testing::TestWithParam<WriteCase> {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Radomis.ini"));
};

} // namespace

TEST_P(ProfileFileWriteTest, KeepsWhatItDidNotTouchAndNeverChangesAValueSilently)
{
    const WriteCase &c = GetParam();
    writeBytes(path, c.before);
    ProfileFile ini(path);
    ini.writeString(c.section, c.key, QString::fromUtf16(c.value));
    if (c.after) {
        ASSERT_TRUE(ini.flush()) << ini.errorText().toStdString();
        EXPECT_EQ(readBytes(path), *c.after);
        // Reads through a second ProfileFile, so the value comes from the disk and not from the
        // object that wrote it.
        EXPECT_EQ(ProfileFile(path).readString(c.section, c.key), QString::fromUtf16(c.value));
    } else {
        EXPECT_FALSE(ini.flush());
        EXPECT_TRUE(ini.errorText().contains(path)) << ini.errorText().toStdString();
        EXPECT_TRUE(ini.errorText().contains(QString::fromUtf16(c.key))) << ini.errorText().toStdString();
        // Every failing row uses "€" as the character that does not fit. A row with another
        // character would need its own code point here.
        EXPECT_TRUE(ini.errorText().contains(u"U+20AC")) << ini.errorText().toStdString();
        EXPECT_EQ(readBytes(path), c.before);
    }
}

// The byte order mark decides how new text is stored: with it "新①" is written as UTF-8, without it
// "①㈱" becomes 87 40 87 8A, even if another section holds UTF-8. "€" is refused in both kinds of
// file, although one already present in an untouched line stays. In InvalidBytesAreKept the line
// "\xFD[x]" does not start with a bracket, so it opens no section and "k" still belongs to [s].
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileWriteTest,
    ::testing::Values(
        WriteCase{"Utf8LineOfAnotherSectionIsKept",
                  sjis(u"[Radomis]\r\nPath=旧\r\n") + "[OtherProduct]\r\nTitle=" + utf8(u"会計ソフト・ﾃｽﾄ€") + "\r\n",
                  u"Radomis", u"Path", u"新",
                  sjis(u"[Radomis]\r\nPath=新\r\n") + "[OtherProduct]\r\nTitle=" + utf8(u"会計ソフト・ﾃｽﾄ€") + "\r\n"},
        WriteCase{"Utf8FileWithByteOrderMarkStaysUtf8",
                  kBom + utf8(u"[Other]\r\nTitle=会計€\r\n[Radomis]\r\nPath=旧\r\n"),
                  u"Radomis", u"Path", u"新①",
                  kBom + utf8(u"[Other]\r\nTitle=会計€\r\n[Radomis]\r\nPath=新①\r\n")},
        WriteCase{"NewSectionInUtf8FileIsUtf8",
                  kBom + utf8(u"[Other]\r\nTitle=会計€\r\n"),
                  u"設定", u"名前", u"㈱トルメア",
                  kBom + utf8(u"[Other]\r\nTitle=会計€\r\n[設定]\r\n名前=㈱トルメア\r\n")},
        WriteCase{"InvalidBytesAreKept",
                  QByteArray("[s]\r\nbroken=\x81\x20\xFF\x80\xA0\r\n\xFD[x]\r\nk=old\r\n"),
                  u"s", u"k", u"new",
                  QByteArray("[s]\r\nbroken=\x81\x20\xFF\x80\xA0\r\n\xFD[x]\r\nk=new\r\n")},
        WriteCase{"WindowsCharactersAreWrittenAsCp932",
                  QByteArray("[s]\r\nk=old\r\n"),
                  u"s", u"k", u"①㈱",
                  QByteArray("[s]\r\nk=\x87\x40\x87\x8A\r\n")},
        WriteCase{"ValueCp932CannotHoldFailsAndLeavesTheFile",
                  sjis(u"[s]\r\nk=旧\r\n") + "[Other]\r\nTitle=" + utf8(u"会計") + "\r\n",
                  u"s", u"k", u"価格€", std::nullopt},
        WriteCase{"ValueCp932CannotHoldFailsInUtf8FileToo",
                  kBom + utf8(u"[s]\r\nk=旧\r\n"),
                  u"s", u"k", u"€", std::nullopt},
        WriteCase{"NewKeyCp932CannotHoldFails",
                  QByteArray("[s]\r\nk=1\r\n"),
                  u"s", u"k€", u"v", std::nullopt}),
    [](const ::testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });

TEST_F(ProfileFileTest, WritingBackTheValueAsReadLeavesItsLineAlone)
{
    // Read as CP932, the UTF-8 line and the invalid bytes decode to text that does not
    // encode back to the same bytes.
    const QByteArray before = QByteArray("[s]\r\ntitle=") + utf8(u"会計€") + "\r\nbroken = \x81\x20x\r\nn=1\r\n";
    writeBytes(path, before);
    ProfileFile ini(path);
    // Setting a value equal to the one read must count as no change. Encoding the decoded text
    // again would alter the bytes, and rewriting "broken = " would drop its spaces.
    ini.writeString(u"s", u"title", ini.readString(u"s", u"title"));
    ini.writeString(u"s", u"broken", ini.readString(u"s", u"broken"));
    // A real change, so that the flush has something to write while the two lines above it must
    // come through intact.
    ini.writeInteger(u"s", u"n", 2);
    ASSERT_TRUE(ini.flush()) << ini.errorText().toStdString();
    EXPECT_EQ(readBytes(path), QByteArray(before).replace("n=1", "n=2"));
}

TEST_F(ProfileFileTest, FailedWriteLeavesNoFileAndReportsWhy)
{
    // A folder that cannot exist: its parent is a regular file.
    writeBytes(dir.filePath(QStringLiteral("plain")), "x");
    ProfileFile ini(dir.filePath(QStringLiteral("plain/sub.ini")));
    ini.writeString(u"s", u"k", QStringLiteral("v"));
    EXPECT_FALSE(ini.flush());
    EXPECT_FALSE(ini.errorText().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plain")});
}

TEST_F(ProfileFileTest, UnreadableFileIsNeverOverwritten)
{
    QDir(dir.path()).mkdir(QStringLiteral("test.ini")); // a folder where the file should be
    ProfileFile ini(path);
    EXPECT_EQ(ini.state(), ProfileFile::State::Unreadable);
    // An edit is pending, yet the flush must refuse: content that could not be read would
    // otherwise be replaced by this one key.
    ini.writeString(u"s", u"k", QStringLiteral("v"));
    EXPECT_FALSE(ini.flush());
}

TEST_F(ProfileFileTest, HugeFileIsRefusedAsUnreadable)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Sets the size to one byte over the limit without writing that much data from the test.
    ASSERT_TRUE(f.resize(ProfileFile::MaxFileSize + 1));
    f.close();
    EXPECT_EQ(ProfileFile(path).state(), ProfileFile::State::Unreadable);
}

// A line break in a section name, a key or a value would start a line of its own in the
// file (a section or a key nobody wrote): it is refused and the file stays as it was.
TEST_F(ProfileFileTest, ALineBreakInANameOrValueIsRefusedAndTheFileKeptAsItWas)
{
    const QByteArray before = "[DATASTS]\r\nSTATUS=1\r\n[DATAINFO]\r\nDATALISTNAME=old\r\n";
    struct Row {
        const char16_t *section, *key, *value;
        const char *named; // what the error names
    };
    // The rows cover CR LF, LF alone and CR alone. Written as it stands, the first value would add
    // a second [DATASTS] section with STATUS=2. For a bad value the error names the key; for a bad
    // section or key name it says which of the two is wrong.
    const Row rows[] = {
        {u"DATAINFO", u"DATALISTNAME", u"name\r\n[DATASTS]\r\nSTATUS=2", "DATALISTNAME"},
        {u"DATAINFO", u"DATALISTNAME", u"name\nSTATUS=2", "DATALISTNAME"},
        {u"DATAINFO", u"NEW", u"a\rb", "NEW"},
        {u"NEW\r\nSECTION", u"KEY", u"v", "セクション名"},
        {u"DATAINFO", u"KEY\n[X]", u"v", "キー名"},
    };
    for (const Row &r : rows) {
        // Restores the file for each row, so that one row's result cannot affect the next.
        writeBytes(path, before);
        ProfileFile ini(path);
        ini.writeString(r.section, r.key, QString::fromUtf16(r.value));
        EXPECT_FALSE(ini.flush()) << r.named;
        EXPECT_TRUE(ini.errorText().contains(QStringLiteral("改行文字"))) << ini.errorText().toStdString();
        EXPECT_TRUE(ini.errorText().contains(QString::fromUtf8(r.named))) << ini.errorText().toStdString();
        EXPECT_EQ(readBytes(path), before) << r.named;
    }
}
