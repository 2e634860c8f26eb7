/*
 * Follows the start-up through PrepareFolders on a private installation: the folders and settings
 * file it makes, what it takes from a file already there, and when it stops with EStartupError.
 * Other tests go on from there to the functions that load, read or write parts of the same
 * TmZaimu.ini, with the TSystemDef record carrying the values between the calls. The last test
 * needs no prepared folders and drives ReadConnectionDefaults through a table of files and
 * environment variables.
 */
#include "AppTestSupport.h"

#include "config/FolderLayout.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <vector>

#include <sys/stat.h>

using FolderLayoutTest = InstallationFixture;

TEST_F(FolderLayoutTest, FirstRunWritesTheInitialSettingsAndStaysStandAlone)
{
    ASSERT_NO_THROW(PrepareFolders(sd));
    const TSystemDef &def = sd;
    EXPECT_EQ(def.DataRootFolder, dataRoot());
    for (const char *sub : {"ini", "log", "temp"})
        EXPECT_TRUE(QFileInfo(dataRoot() + u'/' + QLatin1StringView(sub)).isDir()) << sub;
    EXPECT_TRUE(QFileInfo(def.UserDocumentsFolder).isDir());
    EXPECT_EQ(def.LocalSettingsPath, localSettings());
    EXPECT_TRUE(def.ServerHost.isEmpty());
    EXPECT_EQ(def.GroupId, 10000);
    EXPECT_EQ(def.DbUser, QStringLiteral("TORMEA"));
    EXPECT_EQ(def.SystemDataFolder, dataRoot() + QStringLiteral("/data"));

    // Compared byte for byte, so section order, key order and CRLF all count. The two-argument
    // arg() fills %1 and both %2 in one pass, so a percent sign inside the path or the password
    // isn't taken for another placeholder.
    const QString expected = QStringLiteral(
        "[APPLICATION]\r\nTOP=0\r\nLEFT=0\r\nWIDTH=1024\r\nHEIGHT=738\r\nCONNECT=0\r\n"
        "[LOCAL]\r\nHOSTNAME=\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=%1/data\r\nUSER=TORMEA\r\nPASSWORD=%2\r\n"
        "[SERVER]\r\nHOSTNAME=\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=\r\nUSER=TORMEA\r\nPASSWORD=%2\r\n")
                                 .arg(dataRoot(), DefaultDbPassword());
    EXPECT_EQ(readAll(localSettings()), cp932::encode(expected));
    // It holds the database password: only its owner may read it.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(localSettings()).constData(), &st), 0);
    // st_mode also carries the file type; the mask leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FolderLayoutTest, ALocalSectionWithOnlyAHostLeavesTheOtherValuesEmpty)
{
    QDir().mkpath(dataRoot());
    // One key is enough for the section to count as present, so start-up adds no defaults to it.
    // LoadConnectionSection differs: there, missing keys are filled in, as the next test shows.
    writeCp932(localSettings(), QStringLiteral("[LOCAL]\r\nHOSTNAME=dbhost\r\n"));
    ASSERT_NO_THROW(PrepareFolders(sd));
    EXPECT_TRUE(sd.SystemDataFolder.isEmpty());
    EXPECT_TRUE(sd.DbUser.isEmpty());
    EXPECT_TRUE(sd.DbPassword.isEmpty());
    EXPECT_TRUE(sd.ServerHost.isEmpty()); // stand-alone at start-up
}

TEST_F(FolderLayoutTest, StartUpAndConnectionSectionReadFlagsAndCaseDifferently)
{
    QDir().mkpath(dataRoot());
    writeCp932(localSettings(), QStringLiteral("[LOCAL]\r\nGOGLOBAL=yes\r\nGROUP=yes\r\nSYSDIR=/srv/Data1\r\nUSER=tormea\r\nPASSWORD=QuvSel\r\n"
                                               "[SERVER]\r\nHOSTNAME=DbHost\r\nGOGLOBAL=yes\r\nSYSDIR=/srv/Data1\r\n"));
    ASSERT_NO_THROW(PrepareFolders(sd));
    EXPECT_TRUE(sd.GroupMode);   // "yes" counts at start-up (compared upper-cased)
    EXPECT_FALSE(sd.GoGlobal);   // cleared by the stand-alone rule
    EXPECT_EQ(sd.DbUser, QStringLiteral("TORMEA"));
    EXPECT_EQ(sd.DbPassword, QStringLiteral("QuvSel")); // Firebird compares passwords with their case
    EXPECT_EQ(sd.SystemDataFolder, QStringLiteral("/srv/Data1"));

    // The second read must replace what start-up left behind: GroupMode was true from [LOCAL], and
    // [SERVER] has no GROUP key, so it has to fall back to false instead of keeping the old value.
    EXPECT_EQ(LoadConnectionSection(sd, SERVER), 1);
    EXPECT_FALSE(sd.GoGlobal);   // compared exactly here
    EXPECT_FALSE(sd.GroupMode);
    EXPECT_EQ(sd.ServerHost, QStringLiteral("DbHost"));
    EXPECT_EQ(sd.SystemDataFolder, QStringLiteral("/srv/Data1")); // a path keeps its case
    // Missing keys of the section take the defaults.
    EXPECT_EQ(sd.DbUser, QStringLiteral("TORMEA"));
    EXPECT_EQ(sd.DbPassword, DefaultDbPassword());
}

TEST_F(FolderLayoutTest, AnEmptyLocalSectionIsWrittenAgain)
{
    QDir().mkpath(dataRoot());
    // With no [LOCAL] at all, the initial sections are appended after [OTHER], whose lines
    // survive, while [DATABASE] is removed.
    writeCp932(localSettings(), QStringLiteral("[OTHER]\r\nkeep=1\r\n[DATABASE]\r\nx=1\r\n"));
    ASSERT_NO_THROW(PrepareFolders(sd));
    const QString text = cp932::decode(readAll(localSettings()));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[OTHER]\r\nkeep=1\r\n[APPLICATION]")));
    EXPECT_FALSE(text.contains(QStringLiteral("[DATABASE]")));
    EXPECT_EQ(sd.DbUser, QStringLiteral("TORMEA"));
}

TEST_F(FolderLayoutTest, UnreadableSettingsStopWithTheSettingsMessageAndStayAsTheyAre)
{
    // A folder under the file's name can't be opened as a file even by root, whom permission bits
    // alone would not stop.
    QDir().mkpath(localSettings()); // a folder where the file should be
    try {
        PrepareFolders(sd);
        // Reached when nothing was thrown; FAIL records the failure and returns, without going
        // through the catch below.
        FAIL() << "expected the start-up to stop";
    } catch (const EStartupError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("アプリケーションの初期設定がおこなわれていないため\rラドミス連動コンポーネントを終了します。"));
    }
    EXPECT_TRUE(QFileInfo(localSettings()).isDir());
}

TEST_F(FolderLayoutTest, AFolderThatCannotBeCreatedStopsWithAClearMessage)
{
    // The parent has to exist first, since writeCp932 creates no folders. The plain file then
    // occupies the name of the data folder, so that folder can't be made.
    QDir().mkpath(root.filePath(QStringLiteral("appdata")));
    writeCp932(dataRoot(), QStringLiteral("a file where the data folder belongs"));
    try {
        PrepareFolders(sd);
        FAIL() << "expected the start-up to stop";
    } catch (const EStartupError &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("アプリケーションの初期化に失敗しました。")));
        EXPECT_TRUE(e.text().contains(dataRoot()));
    }
}

TEST_F(FolderLayoutTest, ConnectKindIsReadAndWrittenWithinItsLimits)
{
    ASSERT_NO_THROW(PrepareFolders(sd));
    EXPECT_EQ(ReadConnectKind(sd), 0);
    WriteConnectKind(sd, 2);
    EXPECT_EQ(ReadConnectKind(sd), 2);
    // 3 lies above the limit and is ignored: the 2 stored before must still be read back.
    WriteConnectKind(sd, 3);
    EXPECT_EQ(ReadConnectKind(sd), 2);
    // A value that is not a number reads as 0, the same as in a fresh settings file.
    writeCp932(localSettings(), QStringLiteral("[APPLICATION]\r\nCONNECT=x\r\n"));
    EXPECT_EQ(ReadConnectKind(sd), 0);
}

TEST_F(FolderLayoutTest, WritingTheCurrentSectionTouchesOnlyThatSection)
{
    ASSERT_NO_THROW(PrepareFolders(sd));
    const QByteArray before = readAll(localSettings());
    // ConnectionMode picks the section that gets written, here [SERVER] and not the [LOCAL] of the
    // start-up.
    sd.ConnectionMode = SERVER;
    sd.ServerHost = QStringLiteral("dbhost");
    sd.SystemDataFolder = QStringLiteral("/srv/tm");
    ASSERT_TRUE(WriteLocalSettings(sd, false));
    const QString text = cp932::decode(readAll(localSettings()));
    EXPECT_TRUE(text.contains(QStringLiteral("[SERVER]\r\nHOSTNAME=dbhost\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=/srv/tm\r\n")));
    // [SERVER] is the last section of the first-run file, so everything ahead of it, [APPLICATION]
    // and [LOCAL] included, has to come back unchanged.
    EXPECT_TRUE(text.startsWith(cp932::decode(before.left(before.indexOf("[SERVER]")))));
}

TEST_F(FolderLayoutTest, ConnectionDefaultsComeFromTheFileOrTheEnvironmentAndTheirAbsenceStopsTheStart)
{
    // The program folder of a copied installation, with or without the file.
    const QString folder = root.filePath(QStringLiteral("program"));
    const QString file = folder + QStringLiteral("/connection-defaults.ini");
    // An empty error means the case must succeed with user and password; otherwise the call must
    // throw and those two are not looked at.
    struct Case {
        const char *name;
        std::optional<QString> content; // nullopt: no file
        QString envUser, envPassword;   // empty: not set
        QString user, password;         // expected values, or
        QString error;                  // the expected reason
    };
    const QString full = QStringLiteral("; defaults\r\n[Database]\r\nUser=FILEUSER\r\nPassword=filepass\r\n");
    // Each variable overrides its own value: with ENVUSER set and a full file, the result is
    // ENVUSER with filepass. Without the file both variables are needed. A key that is present but
    // empty is a valid empty password, while an absent key is an error that names just what is
    // still lacking: with ENVUSER set and no Password key, the message lists Password alone.
    const std::vector<Case> cases = {
        {"file", full, {}, {}, QStringLiteral("FILEUSER"), QStringLiteral("filepass"), {}},
        {"fileAndBothVariables", full, QStringLiteral("ENVUSER"), QStringLiteral("envpass"), QStringLiteral("ENVUSER"),
         QStringLiteral("envpass"), {}},
        {"fileAndUserVariable", full, QStringLiteral("ENVUSER"), {}, QStringLiteral("ENVUSER"), QStringLiteral("filepass"), {}},
        {"emptyPasswordInTheFile", QStringLiteral("[Database]\r\nUser=U\r\nPassword=\r\n"), {}, {}, QStringLiteral("U"), {}, {}},
        {"noFile", std::nullopt, {}, {}, {}, {}, QStringLiteral("データベースの接続設定ファイル %1 が見つかりませんでした。").arg(file)},
        {"noFileOnlyUserVariable", std::nullopt, QStringLiteral("ENVUSER"), {}, {}, {},
         QStringLiteral("データベースの接続設定ファイル %1 が見つかりませんでした。").arg(file)},
        {"noFileBothVariables", std::nullopt, QStringLiteral("ENVUSER"), QStringLiteral("envpass"), QStringLiteral("ENVUSER"),
         QStringLiteral("envpass"), {}},
        {"fileWithoutTheKeys", QStringLiteral("[Database]\r\n[Other]\r\nUser=X\r\nPassword=y\r\n"), {}, {}, {}, {},
         QStringLiteral("データベースの接続設定ファイル %1 の [Database] に User、Password がありません。").arg(file)},
        {"fileWithoutThePassword", QStringLiteral("[Database]\r\nUser=X\r\n"), QStringLiteral("ENVUSER"), {}, {}, {},
         QStringLiteral("データベースの接続設定ファイル %1 の [Database] に Password がありません。").arg(file)},
        {"fileWithoutTheKeysBothVariables", QStringLiteral("[Database]\r\n"), QStringLiteral("ENVUSER"),
         QStringLiteral("envpass"), QStringLiteral("ENVUSER"), QStringLiteral("envpass"), {}},
    };
    auto setVariable = [](const char *name, const QString &value) {
        // The environment belongs to the whole process, so an empty value has to remove what the
        // case before may have set.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    };
    sd.ProgramFolder = folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the case before; otherwise "noFile" would still find one.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (c.content)
            writeCp932(file, *c.content);
        setVariable("RDRENDO_DB_USER", c.envUser);
        setVariable("RDRENDO_DB_PASSWORD", c.envPassword);
        try {
            const ConnectionDefaults defaults = ReadConnectionDefaults(sd);
            EXPECT_TRUE(c.error.isEmpty()) << "no error";
            EXPECT_EQ(defaults.user, c.user);
            EXPECT_EQ(defaults.password, c.password);
        } catch (const EStartupError &e) {
            // An exception in a case that expects success fails here and shows the message it
            // carried.
            EXPECT_FALSE(c.error.isEmpty()) << e.text().toStdString();
            EXPECT_EQ(e.text(), QStringLiteral("アプリケーションの初期化に失敗しました。\rラドミス連動コンポーネントを終了します。\r%1\r"
                                               "環境変数 RDRENDO_DB_USER と RDRENDO_DB_PASSWORD で指定することもできます。")
                                    .arg(c.error));
        }
    }
    // The last case sets both variables, and they would stay set for later tests in the same
    // process.
    qunsetenv("RDRENDO_DB_USER");
    qunsetenv("RDRENDO_DB_PASSWORD");
}
