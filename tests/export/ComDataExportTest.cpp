/*
 * Checks what an export object takes from the machine when it is constructed and what
 * SaveTargetSettings writes back to Radomis.ini. A test lays out the registry file and the
 * settings file in the fixture's temporary folder first, because the constructor reads both, then
 * makes the object, changes its public fields and saves. The round-trip tests look at the file
 * only after the object's block has closed, so its destruction is covered too. The parameterised
 * suite repeats the round trip for each kind code, and the last tests cover the selection style
 * and the data root.
 */
#include "ExportTestSupport.h"

#include "config/AppInfo.h"
#include "config/FolderLayout.h"
#include "export/HojinZeiGenkaDataExport.h"
#include "export/MojiBunkatu.h"
#include "platform/Cp932.h"
#include "platform/Environment.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

using ComDataExportTest = ExportMachineTest;

// Each section is a registry key. For version 10 the lookup must skip TmZaimu09 and Other, accept
// both spellings of TMZAIMU10 whatever their case, and settle on the Pro① key because it comes
// later. TmZaimu10Deep is last of all but lies one level too deep, so it must not win. Reordering
// the sections changes what the tests expect.
const QString Registry = QStringLiteral(
    "[SOFTWARE\\Tormea]\n"
    "Root=1\n"
    "[SOFTWARE\\Tormea\\TmZaimu09]\n"
    "Product=Old edition\n"
    "Version=9.5.0\n"
    "[SOFTWARE\\Tormea\\TMZAIMU10 Standard]\n"
    "Product=トルメア財務10 標準\n"
    "Version=10.0.1\n"
    "[SOFTWARE\\Tormea\\Other]\n"
    "Product=unrelated\n"
    "[SOFTWARE\\Tormea\\tmzaimu10 Pro①]\n"
    "Product=トルメア財務10 プロ①\n"
    "Version=10.2.3\n"
    "[SOFTWARE\\Tormea\\Other\\TmZaimu10Deep]\n"
    "Product=too deep\n");

TEST_F(ComDataExportTest, ConstructionFillsTheFieldsOfTheConsolidatedDepreciationEdition)
{
    // Has to come before the constructor, which fills ProgramName and ProgramVer from this file.
    writeRegistry(Registry);
    THojinZeiGenkaDataExport exp(appInfo, QStringLiteral("ignored"), QString(), 0);

    const QFileInfo exe(platform::programFilePath());
    EXPECT_EQ(exp.ExeName, exe.fileName().toUpper());
    EXPECT_EQ(exp.ExeDir, exe.absolutePath());
    EXPECT_EQ(exp.DataRootFolder, path(QStringLiteral("common/TormeaZaimu")));
    EXPECT_EQ(exp.IniFolder, iniFolder());
    // The fixture does not make this folder, so its presence shows that construction did.
    EXPECT_TRUE(QFileInfo(iniFolder()).isDir()) << "the settings folder is created";

    EXPECT_EQ(exp.ProgramName, "トルメア財務10 プロ①") << "the last matching sub-key wins";
    EXPECT_EQ(exp.ProgramVer, "10.2.3");
    EXPECT_EQ(exp.CaptionText, "連結納税のラドミス（平成25年度版 以降） from トルメア財務10 プロ①（減価償却）");
    EXPECT_EQ(exp.TargetName, "連結納税のラドミス（減価償却）");
    EXPECT_EQ(exp.KindCode, "RC_G");
    EXPECT_EQ(exp.FormatCode, "RC25");
    // The function id is kept as given, while FunctionNo turns 0 into 1. An id of 3 gives 3 in
    // both, as the caller test below shows.
    EXPECT_EQ(exp.FunctionId, 0);
    EXPECT_EQ(exp.FunctionNo, 1);
    EXPECT_EQ(exp.SystemVersion, 1);
    EXPECT_EQ(exp.RequiredVer, "10.0.0");
    EXPECT_EQ(exp.ConnectedProgramVer, "10.0.0");
    EXPECT_EQ(exp.DataSelectStyle, 1);
    EXPECT_EQ(exp.DataVerMajor, "10");
    EXPECT_EQ(exp.ClosingDay, 99);
    // Construction leaves the period unset; whoever runs the export has to fill in both dates.
    EXPECT_FALSE(exp.PeriodFrom.isValid());
    EXPECT_FALSE(exp.PeriodTo.isValid());
    EXPECT_TRUE(IsVersionSupported(exp.ProgramVer, exp.RequiredVer));
}

TEST_F(ComDataExportTest, TheRegistryLookupMatchesTheCodeWordAndTwoDigitVersionAnywhereInTheName)
{
    writeRegistry(Registry);
    const THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
    // The number is matched as two digits, so 9 finds the key TmZaimu09.
    EXPECT_EQ(exp.ReadInstalledValue(9, QStringLiteral("Version")), "9.5.0");
    // A matching key without the value and a version without a key both give an empty string, not
    // an error.
    EXPECT_EQ(exp.ReadInstalledValue(10, QStringLiteral("Missing")), QString());
    EXPECT_EQ(exp.ReadInstalledValue(11, QStringLiteral("Product")), QString());

    // The key is changed before a second object is made, so the lookup starts under a parent that
    // the registry file does not contain.
    appInfo.RegKey = QStringLiteral("SOFTWARE\\Nobody");
    const THojinZeiGenkaDataExport other(appInfo, QString(), QString(), 0);
    EXPECT_EQ(other.ReadInstalledValue(10, QStringLiteral("Product")), QString());
}

TEST_F(ComDataExportTest, AMissingRegistryLeavesTheProductEmptySoTheVersionGuardRefuses)
{
    // No registry file is written here; SetUp only points the environment variable at its path.
    // Name and version therefore stay empty, and an empty version does not count as supported,
    // while the target's name does not depend on the registry.
    THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
    EXPECT_EQ(exp.ProgramName, QString());
    EXPECT_EQ(exp.ProgramVer, QString());
    EXPECT_FALSE(exp.TargetName.isEmpty());
    EXPECT_FALSE(IsVersionSupported(exp.ProgramVer, exp.RequiredVer));
}

// Sections that a save must leave as they are. HOJINZEI_G uses the same three keys as the section
// under test, so a write to the wrong section would show, and the comment and blank line show
// whether the file's layout survives.
const QString OtherSections = QStringLiteral(
    "; written by the target product\n"
    "[HOJINZEI_G]\n"
    "DATA=hj data\n"
    "KOMONSAKI=hj client\n"
    "EXPORTFILE=/hj/out.xml\n"
    "\n"
    "[Options]\n"
    "Color=blue\n");

// Lists the raw lines of one section in file order, so the tests also see the order of the keys
// and any extra key. Empty lines are dropped. A section that is absent gives the same empty list
// as one without lines.
QStringList sectionLines(const QString &text, const QString &section)
{
    QStringList lines;
    bool inside = false;
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        // Every header line switches the flag on or off by an exact comparison of the whole line,
        // so RENKETUNOUZEI_G does not pick up the lines of RENKETUNOUZEI.
        if (line.startsWith(u'['))
            inside = line == u'[' + section + u']';
        else if (inside && !line.isEmpty())
            lines << line;
    }
    return lines;
}

TEST_F(ComDataExportTest, RunAloneReadsAndWritesTheExportFileAndLeavesOtherSectionsAlone)
{
    // writeCp932 opens the file but creates no folders, so the settings folder must exist before
    // it is called.
    ASSERT_TRUE(platform::forceDirectories(iniFolder()));
    writeCp932(radomisIni(), OtherSections +
                                 "[RENKETUNOUZEI_G]\n"
                                 "DATA=株式会社①\n"
                                 "KOMONSAKI=前回の顧問先\n"
                                 "EXPORTFILE=/home/user/前回.xml\n");
    {
        // With function id 0 the object counts as run alone, and the export path is loaded from
        // the file along with the two names.
        THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
        EXPECT_EQ(exp.FunctionNo, 1);
        EXPECT_EQ(exp.DataName, "株式会社①");
        EXPECT_EQ(exp.KomonsakiName, "前回の顧問先");
        EXPECT_EQ(exp.ExportFile, "/home/user/前回.xml");
        exp.KomonsakiName = QStringLiteral("新しい顧問先 & Co.");
        exp.ExportFile = QStringLiteral("/home/user/今回.xml");
        // DataName was not changed, so the save must write back the value that was loaded.
        exp.SaveTargetSettings();
    }
    const QString text = cp932::decode(readBytes(radomisIni()));
    EXPECT_EQ(sectionLines(text, "RENKETUNOUZEI_G"),
              QStringList({"DATA=株式会社①", "KOMONSAKI=新しい顧問先 & Co.", "EXPORTFILE=/home/user/今回.xml"}));
    // The sample is converted to CR LF because writeCp932 stored it that way. Everything before
    // the section under test has to be identical, comment and blank line included.
    EXPECT_TRUE(text.startsWith(QString(OtherSections).replace("\n", "\r\n"))) << text.toStdString();
}

TEST_F(ComDataExportTest, StartedByACallerKeepsTheGivenPathAndNeverTouchesTheSharedExportFile)
{
    ASSERT_TRUE(platform::forceDirectories(iniFolder()));
    writeCp932(radomisIni(), QStringLiteral("[RENKETUNOUZEI_G]\n"
                                            "DATA=d\n"
                                            "KOMONSAKI=k\n"
                                            "EXPORTFILE=/shared/by/target.xml\n"));
    {
        // A function id other than 0 means a caller supplied the path. The EXPORTFILE entry is
        // then not loaded, but the client name still is.
        THojinZeiGenkaDataExport exp(appInfo, QString(), QStringLiteral("/caller/given.xml"), 3);
        EXPECT_EQ(exp.FunctionId, 3);
        EXPECT_EQ(exp.FunctionNo, 3);
        EXPECT_EQ(exp.ExportFile, "/caller/given.xml");
        EXPECT_EQ(exp.KomonsakiName, "k");
        exp.KomonsakiName = QStringLiteral("chosen company");
        exp.ExportFile = QStringLiteral("/changed/by/wizard.xml");
        exp.SaveTargetSettings();
    }
    // The client name is saved, yet EXPORTFILE keeps the target product's value although the field
    // was changed before saving.
    EXPECT_EQ(sectionLines(cp932::decode(readBytes(radomisIni())), "RENKETUNOUZEI_G"),
              QStringList({"DATA=d", "KOMONSAKI=chosen company", "EXPORTFILE=/shared/by/target.xml"}));
}

TEST_F(ComDataExportTest, AMissingSectionReadsEmptyAndIsCreatedWhenSaved)
{
    ASSERT_TRUE(platform::forceDirectories(iniFolder()));
    writeCp932(radomisIni(), OtherSections);
    {
        THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
        EXPECT_EQ(exp.DataName, QString());
        EXPECT_EQ(exp.KomonsakiName, QString());
        EXPECT_EQ(exp.ExportFile, QString());
        // Nothing was set, so the save creates the section with all three keys and empty values.
        exp.SaveTargetSettings();
    }
    const QString text = cp932::decode(readBytes(radomisIni()));
    EXPECT_EQ(sectionLines(text, "RENKETUNOUZEI_G"), QStringList({"DATA=", "KOMONSAKI=", "EXPORTFILE="}));
    EXPECT_EQ(sectionLines(text, "HOJINZEI_G"),
              QStringList({"DATA=hj data", "KOMONSAKI=hj client", "EXPORTFILE=/hj/out.xml"}));
    EXPECT_EQ(sectionLines(text, "Options"), QStringList({"Color=blue"}));
}

TEST_F(ComDataExportTest, AMissingFileAndFolderAreCreatedWhenSaved)
{
    {
        THojinZeiGenkaDataExport exp(appInfo, QString(), QStringLiteral("/caller/given.xml"), 2);
        exp.KomonsakiName = QStringLiteral("ＡＢＣ商事");
        exp.SaveTargetSettings();
    }
    // Started with function 2, the save leaves EXPORTFILE out altogether, where a run alone would
    // have written it even when empty.
    EXPECT_EQ(sectionLines(cp932::decode(readBytes(radomisIni())), "RENKETUNOUZEI_G"),
              QStringList({"DATA=", "KOMONSAKI=ＡＢＣ商事"}));
}

TEST_F(ComDataExportTest, ASettingsFileThatCannotBeWrittenIsReportedAndLeftAsItIs)
{
    // A folder in place of the file: it can be neither read nor replaced.
    ASSERT_TRUE(platform::forceDirectories(radomisIni()));
    // Held by pointer so that the object can be destroyed before the final check, which then
    // covers its destructor as well.
    auto exp = std::make_unique<THojinZeiGenkaDataExport>(appInfo, QString(), QString(), 0);
    // A settings file that cannot be read gives empty fields and does not stop construction; only
    // the save reports an error.
    EXPECT_EQ(exp->KomonsakiName, QString());
    EXPECT_THROW(exp->SaveTargetSettings(), EDataExportError);
    exp.reset();
    EXPECT_TRUE(QFileInfo(radomisIni()).isDir());
}

struct KindCase {
    const char16_t *kind;
    const char16_t *section; // empty: the kind has no section and nothing is written
};

// googletest finds this by the parameter's type and shows the kind in its messages instead of the
// struct's bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.kind).toStdString();
}

// ExportMachineTest already derives from ::testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class TargetSettingsSection : public ExportMachineTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(TargetSettingsSection, IsChosenByTheExactKindCode)
{
    const KindCase &c = GetParam();
    const QString section = QString::fromUtf16(c.section);
    EXPECT_EQ(TargetSectionOfKind(QString::fromUtf16(c.kind)), section);

    ASSERT_TRUE(platform::forceDirectories(iniFolder()));
    // For a kind without a section the file gets an unrelated section X, which must come through
    // untouched.
    writeCp932(radomisIni(), "[" + (section.isEmpty() ? QStringLiteral("X") : section) + "]\nDATA=before\n");
    {
        THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
        // The constructor has already loaded the settings for its own kind RC_G, so a changed
        // KindCode takes effect only after another LoadTargetSettings.
        exp.KindCode = QString::fromUtf16(c.kind);
        exp.LoadTargetSettings();
        EXPECT_EQ(exp.DataName, section.isEmpty() ? QString() : QStringLiteral("before"));
        exp.DataName = QStringLiteral("after");
        exp.SaveTargetSettings();
    }
    const platform::ProfileFile ini(radomisIni());
    if (section.isEmpty()) {
        EXPECT_EQ(ini.sectionNames(), QStringList({"X"}));
        EXPECT_EQ(ini.readString(u"X", u"DATA"), "before");
    } else {
        // One section in all: neither the load in the constructor nor the save may add a section
        // for RC_G when another kind is set.
        EXPECT_EQ(ini.sectionNames(), QStringList({section}));
        EXPECT_EQ(ini.readString(section, u"DATA"), "after");
    }
}

// The last three cases fix the exact match: lower case, a trailing space and an empty kind each
// select no section.
INSTANTIATE_TEST_SUITE_P(Kinds, TargetSettingsSection,
                         ::testing::Values(KindCase{u"HJ", u"HOJINZEI"}, KindCase{u"HJ_G", u"HOJINZEI_G"},
                                           KindCase{u"SY", u"SYOUHIZEI"}, KindCase{u"UG", u"UTIWAKESYO"},
                                           KindCase{u"UG_G", u"GAIKYOUSYO"}, KindCase{u"ST", u"SYOTOKUZEI"},
                                           KindCase{u"ST_G", u"SYOTOKUZEI_G"}, KindCase{u"RC", u"RENKETUNOUZEI"},
                                           KindCase{u"RC_G", u"RENKETUNOUZEI_G"}, KindCase{u"rc_g", u""},
                                           KindCase{u"RC_G ", u""}, KindCase{u"", u""}));

} // namespace

TEST(DataSelectStyleOfKind, IncomeTaxAsksForIndividualsConsumptionTaxForAnyDataTheRestForCorporations)
{
    // SYST and STSY hold both code words and both give 2, so ST takes precedence over SY wherever
    // it stands. A kind with neither word, even an empty one, falls back to 1.
    const std::pair<const char16_t *, int> cases[] = {{u"ST", 2},   {u"ST_G", 2}, {u"SY", 0},   {u"HJ", 1}, {u"RC_G", 1},
                                                      {u"UG_G", 1}, {u"SYST", 2}, {u"STSY", 2}, {u"", 1}};
    for (const auto &[kind, style] : cases)
        EXPECT_EQ(DataSelectStyleOfKind(QString::fromUtf16(kind)), style) << QString::fromUtf16(kind).toStdString();
}

TEST_F(ComDataExportTest, TheDataRootIsTheFolderLayoutsOneAlsoWhenHomeDirHasBackslashes)
{
    TAppInfoRec info = appInfo;
    info.HomeDir = QStringLiteral("Tormea\\Zaimu");
    const THojinZeiGenkaDataExport exp(info, QString(), QString(), 0);
    // Outside Windows a backslash is an ordinary character in a file name, so an unconverted
    // HomeDir would become one oddly named folder instead of Tormea with Zaimu below it.
    EXPECT_EQ(exp.DataRootFolder, DataRootFolderOf(info.HomeDir, platform::commonAppDataFolder()));
    EXPECT_TRUE(exp.IniFolder.endsWith(QStringLiteral("/Tormea/Zaimu/ini"))) << exp.IniFolder.toStdString();
    EXPECT_FALSE(exp.IniFolder.contains(u'\\'));
}
