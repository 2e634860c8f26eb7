#include "AppTestSupport.h"

#include "config/FolderLayout.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using FolderLayoutTest = InstallationFixture;

TEST_F(FolderLayoutTest, FirstRunWritesTheInitialSettingsAndStaysStandAlone)
{
    ASSERT_NO_THROW(PrepareFolders(SystemDef()));
    const TSystemDef &def = SystemDef();
    EXPECT_EQ(def.DataRootFolder, dataRoot());
    for (const char *sub : {"ini", "log", "temp"})
        EXPECT_TRUE(QFileInfo(dataRoot() + u'/' + QLatin1StringView(sub)).isDir()) << sub;
    EXPECT_TRUE(QFileInfo(def.UserDocumentsFolder).isDir());
    EXPECT_EQ(def.LocalSettingsPath, localSettings());
    EXPECT_TRUE(def.ServerHost.isEmpty());
    EXPECT_EQ(def.GroupId, 10000);
    EXPECT_EQ(def.DbUser, QStringLiteral("TORMEA"));
    EXPECT_EQ(def.SystemDataFolder, dataRoot() + QStringLiteral("/data"));

    const QString expected = QStringLiteral(
        "[APPLICATION]\r\nTOP=0\r\nLEFT=0\r\nWIDTH=1024\r\nHEIGHT=738\r\nCONNECT=0\r\n"
        "[LOCAL]\r\nHOSTNAME=\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=%1/data\r\nUSER=TORMEA\r\nPASSWORD=%2\r\n"
        "[SERVER]\r\nHOSTNAME=\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=\r\nUSER=TORMEA\r\nPASSWORD=%2\r\n")
                                 .arg(dataRoot(), DefaultDbPassword());
    EXPECT_EQ(readAll(localSettings()), cp932::encode(expected));
    // It holds the database password: only its owner may read it.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(localSettings()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FolderLayoutTest, ALocalSectionWithOnlyAHostLeavesTheOtherValuesEmpty)
{
    QDir().mkpath(dataRoot());
    writeCp932(localSettings(), QStringLiteral("[LOCAL]\r\nHOSTNAME=dbhost\r\n"));
    ASSERT_NO_THROW(PrepareFolders(SystemDef()));
    EXPECT_TRUE(SystemDef().SystemDataFolder.isEmpty());
    EXPECT_TRUE(SystemDef().DbUser.isEmpty());
    EXPECT_TRUE(SystemDef().DbPassword.isEmpty());
    EXPECT_TRUE(SystemDef().ServerHost.isEmpty()); // stand-alone at start-up
}

TEST_F(FolderLayoutTest, StartUpAndConnectionSectionReadFlagsAndCaseDifferently)
{
    QDir().mkpath(dataRoot());
    writeCp932(localSettings(), QStringLiteral("[LOCAL]\r\nGOGLOBAL=yes\r\nGROUP=yes\r\nSYSDIR=/srv/Data1\r\nUSER=tormea\r\nPASSWORD=QuvSel\r\n"
                                               "[SERVER]\r\nHOSTNAME=DbHost\r\nGOGLOBAL=yes\r\nSYSDIR=/srv/Data1\r\n"));
    ASSERT_NO_THROW(PrepareFolders(SystemDef()));
    EXPECT_TRUE(SystemDef().GroupMode);   // "yes" counts at start-up (compared upper-cased)
    EXPECT_FALSE(SystemDef().GoGlobal);   // cleared by the stand-alone rule
    EXPECT_EQ(SystemDef().DbUser, QStringLiteral("TORMEA"));
    EXPECT_EQ(SystemDef().DbPassword, QStringLiteral("quvsel"));
    EXPECT_EQ(SystemDef().SystemDataFolder, QStringLiteral("/srv/Data1"));

    EXPECT_EQ(LoadConnectionSection(SystemDef(), SERVER), 1);
    EXPECT_FALSE(SystemDef().GoGlobal);   // compared exactly here
    EXPECT_FALSE(SystemDef().GroupMode);
    EXPECT_EQ(SystemDef().ServerHost, QStringLiteral("DbHost"));
    EXPECT_EQ(SystemDef().SystemDataFolder, QStringLiteral("/srv/Data1")); // a path keeps its case
    // Missing keys of the section take the defaults.
    EXPECT_EQ(SystemDef().DbUser, QStringLiteral("TORMEA"));
    EXPECT_EQ(SystemDef().DbPassword, DefaultDbPassword());
}

TEST_F(FolderLayoutTest, AnEmptyLocalSectionIsWrittenAgain)
{
    QDir().mkpath(dataRoot());
    writeCp932(localSettings(), QStringLiteral("[OTHER]\r\nkeep=1\r\n[DATABASE]\r\nx=1\r\n"));
    ASSERT_NO_THROW(PrepareFolders(SystemDef()));
    const QString text = cp932::decode(readAll(localSettings()));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[OTHER]\r\nkeep=1\r\n[APPLICATION]")));
    EXPECT_FALSE(text.contains(QStringLiteral("[DATABASE]")));
    EXPECT_EQ(SystemDef().DbUser, QStringLiteral("TORMEA"));
}

TEST_F(FolderLayoutTest, UnreadableSettingsStopWithTheSettingsMessageAndStayAsTheyAre)
{
    QDir().mkpath(localSettings()); // a folder where the file should be
    try {
        PrepareFolders(SystemDef());
        FAIL() << "expected the start-up to stop";
    } catch (const EStartupError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("アプリケーションの初期設定がおこなわれていないため\rラドミス連動コンポーネントを終了します。"));
    }
    EXPECT_TRUE(QFileInfo(localSettings()).isDir());
}

TEST_F(FolderLayoutTest, AFolderThatCannotBeCreatedStopsWithAClearMessage)
{
    QDir().mkpath(root.filePath(QStringLiteral("appdata")));
    writeCp932(dataRoot(), QStringLiteral("a file where the data folder belongs"));
    try {
        PrepareFolders(SystemDef());
        FAIL() << "expected the start-up to stop";
    } catch (const EStartupError &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("アプリケーションの初期化に失敗しました。")));
        EXPECT_TRUE(e.text().contains(dataRoot()));
    }
}

TEST_F(FolderLayoutTest, ConnectKindIsReadAndWrittenWithinItsLimits)
{
    ASSERT_NO_THROW(PrepareFolders(SystemDef()));
    EXPECT_EQ(ReadConnectKind(SystemDef()), 0);
    WriteConnectKind(SystemDef(), 2);
    EXPECT_EQ(ReadConnectKind(SystemDef()), 2);
    WriteConnectKind(SystemDef(), 3);
    EXPECT_EQ(ReadConnectKind(SystemDef()), 2);
    writeCp932(localSettings(), QStringLiteral("[APPLICATION]\r\nCONNECT=x\r\n"));
    EXPECT_EQ(ReadConnectKind(SystemDef()), 0);
}

TEST_F(FolderLayoutTest, WritingTheCurrentSectionTouchesOnlyThatSection)
{
    ASSERT_NO_THROW(PrepareFolders(SystemDef()));
    const QByteArray before = readAll(localSettings());
    SystemDef().ConnectionMode = SERVER;
    SystemDef().ServerHost = QStringLiteral("dbhost");
    SystemDef().SystemDataFolder = QStringLiteral("/srv/tm");
    ASSERT_TRUE(WriteLocalSettings(SystemDef(), false));
    const QString text = cp932::decode(readAll(localSettings()));
    EXPECT_TRUE(text.contains(QStringLiteral("[SERVER]\r\nHOSTNAME=dbhost\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=/srv/tm\r\n")));
    EXPECT_TRUE(text.startsWith(cp932::decode(before.left(before.indexOf("[SERVER]")))));
}
