/*
 * Checks how AppInfo.ini becomes a TAppInfoRec and how that record is carried into a TSystemDef.
 * The reading tests put the file into a temporary folder and hand ReadAppInfo the path of a
 * program beside it, so the reader has to find the file through that folder. A table of files ties
 * each kind of content to a result code and to the count left in the record; the other tests
 * follow one complete file to the final record and try the number pattern by itself.
 */
#include "AppTestSupport.h"

#include <QDir>

namespace {

// The count 50 differs from the 120 that the failing cases expect, so a value really read can be
// told from the default.
const char *const kComplete =
    "[Application]\nOEM=Tormea\nRegKey=SOFTWARE\\Tormea\nVerTest=ZM\n"
    "[Company]\nName=株式会社トルメア\nURL=https://tormea.example/\n"
    "[Zaimu]\nAppName=TmZaimu\nAppTitle=トルメア財務\nRegKey=TmZaimu\nHomeDir=TormeaZaimu\n"
    "DataFile=TMACC.FDB\nDataInitFile=TMINIT%d.FDB\nDataListCnt=50\n"
    "[Vivuriro]\nDataDir=Vivuriro\n";

struct AppInfoCase {
    const char *name;
    const char *content; // nullptr: no file; "<dir>": a folder in its place; "<huge>": too large
    int result;
    // Checked after failures too: "oemEmpty" has DataListCnt=7 in its file but expects 120, so a
    // refused file must leave nothing of itself in the record.
    int dataListCnt;
    friend void PrintTo(const AppInfoCase &c, std::ostream *os) { *os << c.name; }
};

class ReadAppInfoTest : public ::testing::TestWithParam<AppInfoCase> {};

} // namespace

TEST_P(ReadAppInfoTest, GivesTheResultOfTheFile)
{
    const AppInfoCase &c = GetParam();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("AppInfo.ini"));
    // QByteArray compares the text, where == on two char pointers would compare addresses. The
    // null test stands first because "missing" passes nullptr and must fall through every branch,
    // creating nothing.
    if (c.content && QByteArray(c.content) == "<dir>") {
        QDir(dir.path()).mkdir(QStringLiteral("AppInfo.ini"));
    } else if (c.content && QByteArray(c.content) == "<huge>") {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(64 * 1024 * 1024));
    } else if (c.content) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content); // raw bytes: some cases are not text at all
    }
    TAppInfoRec rec;
    // No file named rdrendo is created; the path serves to lead to the folder.
    EXPECT_EQ(ReadAppInfo(dir.filePath(QStringLiteral("rdrendo")), rec), c.result);
    EXPECT_EQ(rec.DataListCnt, c.dataListCnt);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadAppInfoTest,
    ::testing::Values(
        AppInfoCase{"complete", kComplete, 1, 50},
        AppInfoCase{"missing", nullptr, 0, 120},
        AppInfoCase{"oemEmpty", "[Application]\nOEM=\n[Zaimu]\nAppName=X\nDataListCnt=7\n", -1, 120},
        AppInfoCase{"oemMissing", "[Zaimu]\nAppName=X\nDataListCnt=7\n", -1, 120},
        AppInfoCase{"empty", "", -1, 120},
        AppInfoCase{"binary", "\x01\x02\xff\xfe\x80[\x00\x81", -1, 120},
        AppInfoCase{"dataListCntNotANumber", "[Application]\nOEM=X\n[Zaimu]\nDataListCnt=abc\n", 1, 120},
        AppInfoCase{"folderInsteadOfFile", "<dir>", -10, 120},
        AppInfoCase{"huge", "<huge>", -10, 120}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ApplyAppInfo, CopiesValuesAndFormatsTheInitialDataNames)
{
    QTemporaryDir dir;
    // Encoded as CP932 here because the Japanese titles are compared below; the table above writes
    // the same text as raw UTF-8 and checks just the code and the count.
    writeCp932(dir.filePath(QStringLiteral("AppInfo.ini")), QString::fromUtf8(kComplete));
    TAppInfoRec rec;
    ASSERT_EQ(ReadAppInfo(dir.filePath(QStringLiteral("rdrendo")), rec), 1);
    EXPECT_EQ(rec.AppTitle, QStringLiteral("トルメア財務"));
    EXPECT_EQ(rec.CompanyName, QStringLiteral("株式会社トルメア"));

    TSystemDef def;
    ApplyAppInfo(rec, def);
    EXPECT_EQ(def.AppName, QStringLiteral("TmZaimu"));
    EXPECT_EQ(def.RegKey, QStringLiteral("SOFTWARE\\Tormea"));
    EXPECT_EQ(def.DataFile, QStringLiteral("TMACC.FDB"));
    EXPECT_EQ(def.VivuriroDataDir, QStringLiteral("Vivuriro"));
    EXPECT_EQ(def.DataListCnt, 50);
    // The single pattern TMINIT%d.FDB yields five names, for 11, 21, 22, 23 and 31, and their
    // order counts in the comparison.
    EXPECT_EQ(def.DataInitFiles,
              (QStringList{"TMINIT11.FDB", "TMINIT21.FDB", "TMINIT22.FDB", "TMINIT23.FDB", "TMINIT31.FDB"}));
}

TEST(FormatIntegerPattern, ReplacesOnlyTheFirstIntegerPlaceholder)
{
    EXPECT_EQ(FormatIntegerPattern(QStringLiteral("I%dX.FDB"), 11), QStringLiteral("I11X.FDB"));
    EXPECT_EQ(FormatIntegerPattern(QStringLiteral("I%.3d.FDB"), 7), QStringLiteral("I007.FDB"));
    EXPECT_EQ(FormatIntegerPattern(QStringLiteral("I%03d.FDB"), 7), QStringLiteral("I007.FDB"));
    // Text from a file never acts as a format: other directives stay as they are.
    EXPECT_EQ(FormatIntegerPattern(QStringLiteral("%s%n%d"), 5), QStringLiteral("%s%n5"));
    EXPECT_EQ(FormatIntegerPattern(QStringLiteral("PLAIN.FDB"), 5), QStringLiteral("PLAIN.FDB"));
}
