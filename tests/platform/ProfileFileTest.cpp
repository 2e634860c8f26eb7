#include "platform/Cp932.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::ProfileFile;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ProfileFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("test.ini"));
};

} // namespace

TEST_F(ProfileFileTest, ReadsCaseInsensitivelyAndKeepsOrder)
{
    writeBytes(path, cp932::encode(QStringLiteral("; comment\r\n[Zaimu]\r\nAppTitle=トルメア財務①\r\nB = \"two\" \r\n\r\n[Other]\r\nx=1\r\n")));
    ProfileFile ini(path);
    ASSERT_TRUE(ini.exists());
    EXPECT_EQ(ini.readString(u"zaimu", u"APPTITLE"), QStringLiteral("トルメア財務①"));
    EXPECT_EQ(ini.readString(u"Zaimu", u"b"), QStringLiteral("two"));
    EXPECT_EQ(ini.readString(u"Zaimu", u"missing", QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(ini.readSectionValues(u"ZAIMU"), (QStringList{QStringLiteral("AppTitle=トルメア財務①"), QStringLiteral("B=two")}));
    EXPECT_EQ(ini.sectionNames(), (QStringList{QStringLiteral("Zaimu"), QStringLiteral("Other")}));
    EXPECT_EQ(ini.readInteger(u"Other", u"x", 7), 1);
    EXPECT_EQ(ini.readInteger(u"Zaimu", u"AppTitle", 7), 7);
}

TEST_F(ProfileFileTest, WritesCp932WithCrLfAndLeavesUntouchedLinesAsTheyWere)
{
    writeBytes(path, cp932::encode(QStringLiteral("[A]\n; keep me\nkey = old\n\n[B]\nz=1\n")));
    ProfileFile ini(path);
    ini.writeString(u"a", u"KEY", QStringLiteral("新"));
    ini.writeString(u"A", u"added", QStringLiteral("②"));
    ini.writeString(u"C", u"k", QStringLiteral("v"));
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(readBytes(path),
              cp932::encode(QStringLiteral("[A]\r\n; keep me\r\nkey=新\r\nadded=②\r\n\r\n[B]\r\nz=1\r\n[C]\r\nk=v\r\n")));
}

TEST_F(ProfileFileTest, EraseSectionRemovesOnlyThatSection)
{
    writeBytes(path, "[DATABASE]\r\na=1\r\n[LOCAL]\r\nb=2\r\n[MainForm]\r\nc=3\r\n");
    ProfileFile ini(path);
    ini.eraseSection(u"database");
    ini.eraseSection(u"MAINFORM");
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(readBytes(path), QByteArray("[LOCAL]\r\nb=2\r\n"));
}

TEST_F(ProfileFileTest, ReadsUtf8WithByteOrderMark)
{
    writeBytes(path, QByteArray("\xEF\xBB\xBF") + QStringLiteral("[s]\nk=日本\n").toUtf8());
    EXPECT_EQ(ProfileFile(path).readString(u"s", u"k"), QStringLiteral("日本"));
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
    ini.writeString(u"s", u"k", QStringLiteral("v"));
    EXPECT_FALSE(ini.flush());
}

TEST_F(ProfileFileTest, HugeFileIsRefusedAsUnreadable)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(ProfileFile::MaxFileSize + 1));
    f.close();
    EXPECT_EQ(ProfileFile(path).state(), ProfileFile::State::Unreadable);
}
