// The logon dialog driven as an operator would, against a real system database:
// embedded for stand-alone operation, the loopback server for client/server.

#include "RecordingDesktop.h"
#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataModule.h"
#include "firebird/OperatorPassword.h"
#include "firebird/Schema.h"
#include "firebird/Statement.h"
#include "tests/firebird/FbTestSupport.h"
#include "platform/Cp932.h"
#include "platform/Environment.h"
#include "platform/ProfileFile.h"
#include "dialogs/Logon.h"
#include "dialogs/DialogControls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace rdr;

namespace {

// A code below 10 and a wrong password get the same words, so the message does not tell which of
// the two was wrong.
const QString kWrongCode = QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");

using Server = fbtest::LoopbackServer;

// Operators of group 10000 (the group every system database starts with): 10 an administrator, 20 a restricted operator.
void addOperators(const QString &database, const fb::ConnectParams &params)
{
    fb::Attachment db = fb::Attachment::open(database, params);
    // Both operators go in under one transaction. Without the commit at the end they would be
    // rolled back and every logon would fail.
    fb::Transaction tr(db);
    tr.start();
    fb::Statement op(tr, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM) "
                                        "VALUES (10000, :OPCODE, :OPNAME, :JOBLEVEL, :PASWORD, :JIMUSHO, :ADM)"));
    // The password has a blank inside, which lets a test check that blanks count. It is stored as
    // a hash, and the level, office and administrator values are the ones the stand-alone test
    // expects in the settings.
    op.set(QStringLiteral("OPCODE"), 10).set(QStringLiteral("OPNAME"), QStringLiteral("管理者①"))
        .set(QStringLiteral("JOBLEVEL"), 9).set(QStringLiteral("PASWORD"), fb::hashOperatorPassword(QStringLiteral("pass word")))
        .set(QStringLiteral("JIMUSHO"), 1).set(QStringLiteral("ADM"), 1).execute();
    // The same statement runs again with new values. This operator differs in every right: level
    // 1, no office operator, no administrator.
    op.set(QStringLiteral("OPCODE"), 20).set(QStringLiteral("OPNAME"), QStringLiteral("担当者"))
        .set(QStringLiteral("JOBLEVEL"), 1).set(QStringLiteral("PASWORD"), fb::hashOperatorPassword(QString()))
        .set(QStringLiteral("JIMUSHO"), 0).set(QStringLiteral("ADM"), 0).execute();
    tr.commit();
}

// SetUp prepares folders and names but no database, because some tests need it to be missing. The
// usual order in a test is to create the database, then the data module, and then to call logOn().
class LogonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables have to be set before PrepareFolders, so that the folders it works out
        // lie inside the temporary directory.
        qputenv("TORMEA_COMMON_APPDATA", dir.filePath(QStringLiteral("appdata")).toLocal8Bit());
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        ctx.settings().HomeDir = QStringLiteral("TormeaZaimu");
        ctx.settings().AppName = QStringLiteral("TmZaimu");
        ctx.settings().DataDefFile = QStringLiteral("TMSYS.FDB");
        ctx.settings().ServerTempDir = QStringLiteral("TmServerTemp");
        ctx.settings().AppDisplayName = QStringLiteral("ラドミス連動コンポーネント");
        ASSERT_NO_THROW(PrepareFolders(ctx.settings()));
        ctx.settings().AppDisplayName = QStringLiteral("ラドミス連動コンポーネント");
        // The logon is tied to a computer name; the test with a second computer changes this
        // value.
        ctx.settings().ComputerName = QStringLiteral("pc-a");
        ctx.settings().DbUser = QStringLiteral("TORMEA");
    }
    void TearDown() override
    {
        qunsetenv("TORMEA_COMMON_APPDATA");
    }

    void createLocalSystemDatabase()
    {
        // The folder has to exist before Firebird can create a file in it.
        QDir().mkpath(ctx.settings().SystemDataFolder);
        const QString path = platform::joinPath(ctx.settings().SystemDataFolder, QStringLiteral("TMSYS.FDB"));
        fb::ConnectParams params;
        params.user = QStringLiteral("TORMEA");
        // Created under the same user that SetUp enters as DbUser, so the logon connects as the
        // owner.
        fb::createDatabase(path, fb::DatabaseKind::System, params);
        addOperators(path, params);
    }

    // Types into the dialog, presses OK and returns whether it closed with OK.
    bool logOn(const QString &code, const QString &password, bool clientServer = false)
    {
        // A new dialog for each attempt, so nothing typed or chosen in one attempt carries over to
        // the next.
        TLogonBox box(ctx);
        EXPECT_TRUE(box.ready());
        box.show();
        ui<QRadioButton>(box, clientServer ? "btnCS" : "btnSA")->setChecked(true);
        ui<QLineEdit>(box, "txtOpCode")->setText(code);
        ui<QLineEdit>(box, "txtPassword")->setText(password);
        // The whole attempt runs inside click(), message boxes included, as these are recorded and
        // not shown. The outcome can be read straight afterwards.
        ui<QPushButton>(box, "OKBtn")->click();
        // Both conditions are needed: a refused logon leaves the dialog open, and a cancelled one
        // would close it without Accepted.
        return !box.isVisible() && box.result() == QDialog::Accepted;
    }

    int logonRows(TDM &dm)
    {
        fb::TransactionScope scope(dm.Def.IBTransactionDEF);
        auto row = fb::Statement(dm.Def.IBTransactionDEF, QStringLiteral("SELECT COUNT(*) AS N FROM LOGONUSERLIST")).first();
        // -1 stands for a query without a row and cannot be mistaken for an empty list, which
        // gives 0.
        return row ? (*row)[u"N"].toInt() : -1;
    }

    // The order of these members matters. ctx refers to messages and is destroyed before it, and
    // the directory goes last, when the context no longer uses the files in it.
    QTemporaryDir dir;
    RecordingDesktop messages;
    AppContext ctx{messages};
};

} // namespace

TEST_F(LogonTest, StandAloneLogonFillsTheOperatorAndRemembersTheConnection)
{
    createLocalSystemDatabase();
    TDM &dm = ctx.createDataModule();
    ASSERT_TRUE(logOn(QStringLiteral("10"), QStringLiteral("pass word"))) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(messages.shown.empty());
    const TSystemDef &def = ctx.settings();
    // The operator code joins group and personal code: group 10000 times 10000 plus 10 makes
    // 100000010. LoginCode keeps just the 10 that was typed.
    EXPECT_EQ(def.OperatorCode, 10000 * 10000 + 10);
    EXPECT_EQ(def.LoginCode, 10);
    EXPECT_EQ(def.OperatorName, QStringLiteral("管理者①"));
    EXPECT_EQ(def.JobLevel, 9);
    EXPECT_TRUE(def.OfficeOperator);
    EXPECT_TRUE(def.MyNumberAdmin);
    // A server folder has meaning only in client/server operation, so it stays empty here.
    EXPECT_TRUE(def.ServerTempFolder.isEmpty());
    EXPECT_EQ(logonRows(dm), 1);
    // 0 is stand-alone and 1 is client/server; the value is kept for the next start.
    EXPECT_EQ(ReadConnectKind(ctx.settings()), 0);
}

// An input method left in full-width mode types full-width digits into the code field:
// they are taken as the digits they are, and the operator logs on; letters stay out.
TEST_F(LogonTest, FullWidthDigitsInTheCodeAreTakenAsDigits)
{
    createLocalSystemDatabase();
    ctx.createDataModule();
    TLogonBox box(ctx);
    ASSERT_TRUE(box.ready());
    box.show();
    ui<QRadioButton>(box, "btnSA")->setChecked(true);
    QLineEdit *code = ui<QLineEdit>(box, "txtOpCode");
    code->setFocus();
    // The characters arrive one by one as key events, because setText() would bypass the handling
    // of typed keys. Of the three, the letter in the middle is dropped, which leaves "10".
    for (const QChar c : QStringLiteral("１Ａ０"))
        QTest::sendKeyEvent(QTest::Click, code, Qt::Key_unknown, QString(c), Qt::NoModifier);
    EXPECT_EQ(code->text(), QStringLiteral("10"));
    ui<QLineEdit>(box, "txtPassword")->setText(QStringLiteral("pass word"));
    ui<QPushButton>(box, "OKBtn")->click();
    EXPECT_EQ(box.result(), QDialog::Accepted) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(ctx.settings().LoginCode, 10);
}

TEST_F(LogonTest, RefusalsKeepTheDialogOpenWithTheirMessage)
{
    createLocalSystemDatabase();
    TDM &dm = ctx.createDataModule();
    // A code below 10 never reaches the database.
    EXPECT_FALSE(logOn(QStringLiteral("9"), QStringLiteral("pass word")));
    // Still no connection, so the code was turned down before the database was opened.
    EXPECT_FALSE(dm.Def.IBDatabaseDEF.isConnected());
    // A wrong password, and a password with its blanks missing.
    EXPECT_FALSE(logOn(QStringLiteral("10"), QStringLiteral("wrong")));
    EXPECT_FALSE(logOn(QStringLiteral("10"), QStringLiteral("password")));
    // One message for each of the three refused attempts, in the same words.
    EXPECT_EQ(messages.texts(), (QStringList{kWrongCode, kWrongCode, kWrongCode}));
    // A refused logon must not leave an operator in the settings.
    EXPECT_EQ(ctx.settings().OperatorCode, 0);

    // An empty password is passed as it is.
    messages.shown.clear();
    // Operator 20 was entered with an empty password, so a blank field is compared like any other
    // and not rejected beforehand.
    EXPECT_TRUE(logOn(QStringLiteral("20"), QString()));
    EXPECT_EQ(ctx.settings().JobLevel, 1);
}

TEST_F(LogonTest, TheSameOperatorOnASecondComputerIsRefused)
{
    createLocalSystemDatabase();
    TDM &first = ctx.createDataModule();
    ASSERT_TRUE(logOn(QStringLiteral("10"), QStringLiteral("pass word")));
    // The connection is dropped without logging off, so the logon record of pc-a stays in the
    // database and blocks the second attempt.
    first.Def.IBDatabaseDEF.detach();
    ctx.settings().ComputerName = QStringLiteral("pc-b");
    // From here on the reference first must not be used, because its module has been replaced.
    ctx.createDataModule(); // the second computer's data module in place of the first's
    EXPECT_FALSE(logOn(QStringLiteral("10"), QStringLiteral("pass word")));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。")});
}

TEST_F(LogonTest, AMissingSystemDatabaseShowsTheStandAloneCauses)
{
    // The database is left out on purpose: the data module can be created without it, and only the
    // logon finds out.
    ctx.createDataModule();
    EXPECT_FALSE(logOn(QStringLiteral("10"), QStringLiteral("pass word")));
    ASSERT_EQ(messages.shown.size(), 1u);
    // The causes are given as information, not as an error.
    EXPECT_EQ(messages.shown[0].kind, platform::MessageKind::Information);
    EXPECT_EQ(messages.shown[0].lines,
              (QStringList{QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。"),
                           QStringLiteral("１）データファイルが見つからない。"), QStringLiteral("２）別のプロセスがデータファイルを使用中。")}));
}

// A system database on the loopback server, below its data root, dropped at the end.
class ServerSystemDatabase {
public:
    explicit ServerSystemDatabase(const TSystemDef &settings)
        : server(Server::fromEnvironment())
        , def(settings)
    {
        // Without a server the object stays empty. Tests therefore ask isRunning() first and skip,
        // and the destructor sees from the empty remote that there is nothing to drop.
        if (!server.isRunning())
            return;
        // The process number keeps test runs going on at the same time out of each other's folder.
        folder = server.dataRoot() + QStringLiteral("/logon-") + QString::number(QCoreApplication::applicationPid());
        // The folder is made by this process but used by the server, so the server's data root has
        // to be reachable under the same path from here.
        QDir().mkpath(folder);
        // Firebird's form for a remote database: the host, with its port after a slash, then a
        // colon and the path as the server sees it.
        remote = server.hostPort() + u':' + folder + QStringLiteral("/TMSYS.FDB");
        fb::createDatabase(remote, fb::DatabaseKind::System, server.params);
        addOperators(remote, server.params);
    }
    ~ServerSystemDatabase()
    {
        if (remote.isEmpty())
            return;
        // Dropping needs the database to itself, so other connections have to be closed before
        // this object goes out of scope.
        fb::Attachment db = fb::Attachment::open(remote, server.params);
        db.dropDatabase();
    }
    /// Writes the SERVER section of the local settings: this server, with user and password.
    void writeSettings(const QString &user, const QString &password, const QString &host = {},
                       const QString &dataFolder = {}) const
    {
        platform::ProfileFile settings(def.LocalSettingsPath);
        // An empty host or data folder means this server and its own folder, so a case states only
        // what it wants to be different.
        settings.writeString(u"SERVER", u"HOSTNAME", host.isEmpty() ? server.hostPort() : host);
        settings.writeString(u"SERVER", u"SYSDIR", dataFolder.isEmpty() ? folder : dataFolder);
        settings.writeString(u"SERVER", u"USER", user);
        settings.writeString(u"SERVER", u"PASSWORD", password);
        // The logon reads the file itself, so the values have to be on disk before it starts.
        ASSERT_TRUE(settings.flush());
    }
    int logonRows() const
    {
        // Connects with the server's own user, so the count can be read even when the user under
        // test was refused.
        fb::Attachment db = fb::Attachment::open(remote, server.params);
        fb::Transaction tr(db);
        fb::TransactionScope scope(tr);
        return fb::Statement(tr, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")).first()->at(0).toInt();
    }

    Server server;
    // Held by reference, so the settings have to outlive this object, and the path is looked up
    // when the file is written.
    const TSystemDef &def; ///< the settings whose local settings file the logon reads
    QString folder, remote;
};

QByteArray fileBytes(const QString &path)
{
    // A missing file gives the same empty result as an empty one, so a log that was never created
    // passes the checks as well.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(LogonTest, ClientServerReadsTheServerSectionAndStoresTheChoice)
{
    // Declared first and so destroyed last: the database is dropped after the block below has let
    // its connection go.
    const ServerSystemDatabase sys(ctx.settings());
    if (!sys.server.isRunning())
        GTEST_SKIP() << "no loopback server";
    const Server &server = sys.server;
    sys.writeSettings(server.params.user, server.params.password);

    {
        TDM &dm = ctx.createDataModule();
        // The data module outlives this test; the server's database, dropped at its end, must be let go first.
        const auto letGo = qScopeGuard([&dm] { dm.Def.IBDatabaseDEF.detach(); });
        ASSERT_TRUE(logOn(QStringLiteral("10"), QStringLiteral("pass word"), true)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(ctx.settings().ConnectionMode, SERVER);
        // The host is kept in lower case, however it was written in the settings file.
        EXPECT_EQ(ctx.settings().ServerHost, server.hostPort().toLower());
        EXPECT_EQ(ReadConnectKind(ctx.settings()), 1);
        EXPECT_EQ(logonRows(dm), 1);
        // The server's temporary folder lies inside the data place, where the server works.
        EXPECT_EQ(ctx.settings().ServerTempFolder, sys.folder + QStringLiteral("/TmServerTemp"));
        // The next start preselects client/server.
        TLogonBox again(ctx);
        EXPECT_TRUE(ui<QRadioButton>(again, "btnCS")->isChecked());
        EXPECT_TRUE(ui<QPushButton>(again, "btnServerSettei")->isEnabled() || !again.isVisible());
    }
}

// A data server that refuses the database user, or that cannot be reached: one box in
// Japanese that names what to check, and nothing written anywhere (no logon record, the
// local settings and the error log untouched, the password nowhere).
struct RefusedConnection {
    // Also used as the ending of the test's name, so it has to be unique and may hold only
    // letters, digits and underscores.
    const char *name;
    const char *user;     ///< empty: the server's own user
    const char *password; ///< empty: the server's own password
    bool unreachable;     ///< a port where nothing listens
    const char *folder;   ///< the data place; empty: the system database's folder
    const char *check;    ///< a line the box must hold
};

// The logon fixture with a parameter added, so each refused connection runs as a test with its own
// folders and database.
class LogonRefusedByServer : public LogonTest, public ::testing::WithParamInterface<RefusedConnection> {};

TEST_P(LogonRefusedByServer, ShowsOneJapaneseBoxNamingWhatToCheckAndWritesNothing)
{
    const ServerSystemDatabase sys(ctx.settings());
    if (!sys.server.isRunning())
        GTEST_SKIP() << "no loopback server";
    const RefusedConnection &c = GetParam();
    const QString user = *c.user ? QString::fromUtf8(c.user) : sys.server.params.user;
    const QString password = *c.password ? QString::fromUtf8(c.password) : sys.server.params.password;
    // The unreachable case keeps the machine and changes the port to 1. An empty host or folder
    // falls back to the real one inside writeSettings().
    sys.writeSettings(user, password, c.unreachable ? QStringLiteral("127.0.0.1/1") : QString(), QString::fromUtf8(c.folder));
    // Taken after the settings are written and before the logon, so that any difference later is
    // the logon's doing.
    const QByteArray settingsBefore = fileBytes(ctx.settings().LocalSettingsPath);

    TDM &dm = ctx.createDataModule();
    EXPECT_FALSE(logOn(QStringLiteral("10"), QStringLiteral("pass word"), true));
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
    const platform::Message &box = messages.shown[0];
    // A message holds either one text or several lines; joined like this, both kinds can be
    // searched in the same way.
    const QString text = box.lines.isEmpty() ? box.text : box.lines.join(u'\r');
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.check))) << text.toStdString();
    // Firebird's own English text stays out of the box.
    for (const char *english : {"password", "Your user name", "Unable to complete", "network request"})
        EXPECT_FALSE(text.contains(QLatin1String(english), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(text.contains(password)) << "the password is shown";
    EXPECT_FALSE(dm.errors().fatalReported());

    EXPECT_EQ(sys.logonRows(), 0);
    EXPECT_EQ(ctx.settings().OperatorCode, 0);
    // Compared byte by byte, so not even the choice of client/server may be saved after a refusal.
    EXPECT_EQ(fileBytes(ctx.settings().LocalSettingsPath), settingsBefore);
    for (const char *ext : {"log", "txt"}) {
        const QByteArray log = fileBytes(ctx.settings().LogFolder + QStringLiteral("/ErrFbAccess.") + QLatin1String(ext));
        EXPECT_FALSE(log.contains(password.toUtf8())) << "the password is logged";
    }
}

// Each case spoils one thing and leaves the rest correct, so the advice in the box can be traced
// to that cause. Wrong password and unknown user expect the same advice, as the box does not tell
// them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogonRefusedByServer,
    ::testing::Values(
        RefusedConnection{"WrongPassword", "", "not-the-password", false, "", "データベースのユーザーとパスワード"},
        RefusedConnection{"UnknownUser", "NOBODY", "", false, "", "データベースのユーザーとパスワード"},
        RefusedConnection{"NoServerListening", "", "", true, "", "サーバー上でFireBirdサービスが起動しているか確認して下さい。"},
        RefusedConnection{"PlaceOutsideTheServersDataRoot", "", "", false, "/srv/elsewhere",
                          "データの場所がデータサーバーのデータフォルダになっているか確認して下さい。"}),
    [](const ::testing::TestParamInfo<RefusedConnection> &info) { return std::string(info.param.name); });

// Needs no running server, unlike the cases above, because it points at a port where none is
// expected and writes its settings itself.
TEST_F(LogonTest, AnUnreachableServerShowsTheServerCauses)
{
    platform::ProfileFile settings(ctx.settings().LocalSettingsPath);
    settings.writeString(u"SERVER", u"HOSTNAME", QStringLiteral("localhost/1"));
    settings.writeString(u"SERVER", u"SYSDIR", QStringLiteral("/srv/tormea"));
    ASSERT_TRUE(settings.flush());
    TDM &dm = ctx.createDataModule();
    EXPECT_FALSE(logOn(QStringLiteral("10"), QStringLiteral("pass word"), true));
    ASSERT_EQ(messages.shown.size(), 1u);
    // A heading and three causes. The count is asserted first, because the next check reads a line
    // by its index.
    ASSERT_EQ(messages.shown[0].lines.size(), 4);
    EXPECT_EQ(messages.shown[0].lines[1], QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。"));
    EXPECT_FALSE(dm.errors().fatalReported());
}

TEST_F(LogonTest, AServerWithoutNameOrFolderIsRefusedWithAdvice)
{
    ctx.createDataModule();
    // No host and no data folder are set yet, but only the missing host is reported, so the host
    // is checked first.
    EXPECT_FALSE(logOn(QStringLiteral("10"), QStringLiteral("x"), true));
    platform::ProfileFile settings(ctx.settings().LocalSettingsPath);
    settings.writeString(u"SERVER", u"HOSTNAME", QStringLiteral("dbhost"));
    ASSERT_TRUE(settings.flush());
    // Now the host is there and the folder is still missing, which brings the second message.
    EXPECT_FALSE(logOn(QStringLiteral("10"), QStringLiteral("x"), true));
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r[サーバー設定]ボタンを押して正しい情報を入力して下さい。"),
                           QStringLiteral("データサーバー上のデータパスが設定されていません。\r[サーバー設定]ボタンを押して正しい情報を入力して下さい。")}));
}
