// The logon dialog driven as an operator would, against a real system database:
// embedded for stand-alone operation, the loopback server for client/server.

#include "RecordingDesktop.h"
#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "datastore/DataModule.h"
#include "firebird/OperatorPassword.h"
#include "firebird/Schema.h"
#include "firebird/Statement.h"
#include "tests/firebird/FbTestSupport.h"
#include "platform/Cp932.h"
#include "platform/Environment.h"
#include "platform/ProfileFile.h"
#include "dialogs/Logon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace rdr;

namespace {

const QString kWrongCode = QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");

using Server = fbtest::LoopbackServer;

// Operators of group 10000 (the group every system database starts with): 10 an administrator, 20 a restricted operator.
void addOperators(const QString &database, const fb::ConnectParams &params)
{
    fb::Attachment db = fb::Attachment::open(database, params);
    fb::Transaction tr(db);
    tr.start();
    fb::Statement op(tr, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM) "
                                        "VALUES (10000, :OPCODE, :OPNAME, :JOBLEVEL, :PASWORD, :JIMUSHO, :ADM)"));
    op.set(QStringLiteral("OPCODE"), 10).set(QStringLiteral("OPNAME"), QStringLiteral("管理者①"))
        .set(QStringLiteral("JOBLEVEL"), 9).set(QStringLiteral("PASWORD"), fb::hashOperatorPassword(QStringLiteral("pass word")))
        .set(QStringLiteral("JIMUSHO"), 1).set(QStringLiteral("ADM"), 1).execute();
    op.set(QStringLiteral("OPCODE"), 20).set(QStringLiteral("OPNAME"), QStringLiteral("担当者"))
        .set(QStringLiteral("JOBLEVEL"), 1).set(QStringLiteral("PASWORD"), fb::hashOperatorPassword(QString()))
        .set(QStringLiteral("JIMUSHO"), 0).set(QStringLiteral("ADM"), 0).execute();
    tr.commit();
}

class LogonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TORMEA_COMMON_APPDATA", dir.filePath(QStringLiteral("appdata")).toLocal8Bit());
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        SystemDef() = TSystemDef{};
        SystemDef().HomeDir = QStringLiteral("TormeaZaimu");
        SystemDef().AppName = QStringLiteral("TmZaimu");
        SystemDef().DataDefFile = QStringLiteral("TMSYS.FDB");
        SystemDef().AppDisplayName = QStringLiteral("ラドミス連動コンポーネント");
        ASSERT_NO_THROW(PrepareFolders(SystemDef()));
        SystemDef().AppDisplayName = QStringLiteral("ラドミス連動コンポーネント");
        SystemDef().ComputerName = QStringLiteral("pc-a");
        SystemDef().DbUser = QStringLiteral("TORMEA");
    }
    void TearDown() override
    {
        SystemDef() = TSystemDef{};
        qunsetenv("TORMEA_COMMON_APPDATA");
    }

    void createLocalSystemDatabase()
    {
        QDir().mkpath(SystemDef().SystemDataFolder);
        const QString path = platform::joinPath(SystemDef().SystemDataFolder, QStringLiteral("TMSYS.FDB"));
        fb::ConnectParams params;
        params.user = QStringLiteral("TORMEA");
        fb::createDatabase(path, fb::DatabaseKind::System, params);
        addOperators(path, params);
    }

    // Types into the dialog, presses OK and returns whether it closed with OK.
    bool logOn(TDM &dm, const QString &code, const QString &password, bool clientServer = false)
    {
        TLogonBox box(dm);
        EXPECT_TRUE(box.ready());
        box.show();
        if (clientServer)
            box.btnCS->setChecked(true);
        else
            box.btnSA->setChecked(true);
        box.txtOpCode->setText(code);
        box.txtPassword->setText(password);
        box.OKBtn->click();
        return !box.isVisible() && box.result() == QDialog::Accepted;
    }

    int logonRows(TDM &dm)
    {
        fb::TransactionScope scope(dm.Def.IBTransactionDEF);
        auto row = fb::Statement(dm.Def.IBTransactionDEF, QStringLiteral("SELECT COUNT(*) AS N FROM LOGONUSERLIST")).first();
        return row ? (*row)[u"N"].toInt() : -1;
    }

    QTemporaryDir dir;
    RecordingDesktop messages;
};

} // namespace

TEST_F(LogonTest, StandAloneLogonFillsTheOperatorAndRemembersTheConnection)
{
    createLocalSystemDatabase();
    TDM dm;
    ASSERT_TRUE(logOn(dm, QStringLiteral("10"), QStringLiteral("pass word"))) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(messages.shown.empty());
    const TSystemDef &def = SystemDef();
    EXPECT_EQ(def.OperatorCode, 10000 * 10000 + 10);
    EXPECT_EQ(def.LoginCode, 10);
    EXPECT_EQ(def.OperatorName, QStringLiteral("管理者①"));
    EXPECT_EQ(def.JobLevel, 9);
    EXPECT_TRUE(def.OfficeOperator);
    EXPECT_TRUE(def.MyNumberAdmin);
    EXPECT_TRUE(def.ServerTempFolder.isEmpty());
    EXPECT_EQ(logonRows(dm), 1);
    EXPECT_EQ(ReadConnectKind(SystemDef()), 0);
}

// An input method left in full-width mode types full-width digits into the code field:
// they are taken as the digits they are, and the operator logs on; letters stay out.
TEST_F(LogonTest, FullWidthDigitsInTheCodeAreTakenAsDigits)
{
    createLocalSystemDatabase();
    TDM dm;
    TLogonBox box(dm);
    ASSERT_TRUE(box.ready());
    box.show();
    box.btnSA->setChecked(true);
    box.txtOpCode->setFocus();
    for (const QChar c : QStringLiteral("１Ａ０"))
        QTest::sendKeyEvent(QTest::Click, box.txtOpCode, Qt::Key_unknown, QString(c), Qt::NoModifier);
    EXPECT_EQ(box.txtOpCode->text(), QStringLiteral("10"));
    box.txtPassword->setText(QStringLiteral("pass word"));
    box.OKBtn->click();
    EXPECT_EQ(box.result(), QDialog::Accepted) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(SystemDef().LoginCode, 10);
}

TEST_F(LogonTest, RefusalsKeepTheDialogOpenWithTheirMessage)
{
    createLocalSystemDatabase();
    TDM dm;
    // A code below 10 never reaches the database.
    EXPECT_FALSE(logOn(dm, QStringLiteral("9"), QStringLiteral("pass word")));
    EXPECT_FALSE(dm.Def.IBDatabaseDEF.isConnected());
    // A wrong password, and a password with its blanks missing.
    EXPECT_FALSE(logOn(dm, QStringLiteral("10"), QStringLiteral("wrong")));
    EXPECT_FALSE(logOn(dm, QStringLiteral("10"), QStringLiteral("password")));
    EXPECT_EQ(messages.texts(), (QStringList{kWrongCode, kWrongCode, kWrongCode}));
    EXPECT_EQ(SystemDef().OperatorCode, 0);

    // An empty password is passed as it is.
    messages.shown.clear();
    EXPECT_TRUE(logOn(dm, QStringLiteral("20"), QString()));
    EXPECT_EQ(SystemDef().JobLevel, 1);
}

TEST_F(LogonTest, TheSameOperatorOnASecondComputerIsRefused)
{
    createLocalSystemDatabase();
    TDM first;
    ASSERT_TRUE(logOn(first, QStringLiteral("10"), QStringLiteral("pass word")));
    first.Def.IBDatabaseDEF.detach();
    SystemDef().ComputerName = QStringLiteral("pc-b");
    TDM second;
    EXPECT_FALSE(logOn(second, QStringLiteral("10"), QStringLiteral("pass word")));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。")});
}

TEST_F(LogonTest, AMissingSystemDatabaseShowsTheStandAloneCauses)
{
    TDM dm;
    EXPECT_FALSE(logOn(dm, QStringLiteral("10"), QStringLiteral("pass word")));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, platform::MessageKind::Information);
    EXPECT_EQ(messages.shown[0].lines,
              (QStringList{QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。"),
                           QStringLiteral("１）データファイルが見つからない。"), QStringLiteral("２）別のプロセスがデータファイルを使用中。")}));
}

TEST_F(LogonTest, ClientServerReadsTheServerSectionAndStoresTheChoice)
{
    const Server server = Server::fromEnvironment();
    if (!server.isRunning())
        GTEST_SKIP() << "no loopback server";
    // The system database lives on the server, below its data root.
    const QString folder = server.dataRoot() + QStringLiteral("/logon-") + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    const QString remote = server.hostPort() + u':' + folder + QStringLiteral("/TMSYS.FDB");
    fb::ConnectParams params;
    params = server.params;
    fb::createDatabase(remote, fb::DatabaseKind::System, params);
    addOperators(remote, params);

    platform::ProfileFile settings(SystemDef().LocalSettingsPath);
    settings.writeString(u"SERVER", u"HOSTNAME", server.hostPort());
    settings.writeString(u"SERVER", u"SYSDIR", folder);
    settings.writeString(u"SERVER", u"USER", server.params.user);
    settings.writeString(u"SERVER", u"PASSWORD", server.params.password);
    ASSERT_TRUE(settings.flush());

    {
        TDM dm;
        ASSERT_TRUE(logOn(dm, QStringLiteral("10"), QStringLiteral("pass word"), true)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(SystemDef().ConnectionMode, SERVER);
        EXPECT_EQ(SystemDef().ServerHost, server.hostPort().toLower());
        EXPECT_EQ(ReadConnectKind(SystemDef()), 1);
        EXPECT_EQ(logonRows(dm), 1);
        // The next start preselects client/server.
        TLogonBox again(dm);
        EXPECT_TRUE(again.btnCS->isChecked());
        EXPECT_TRUE(again.btnServerSettei->isEnabled() || !again.isVisible());
    }
    fb::Attachment db = fb::Attachment::open(remote, params);
    db.dropDatabase();
}

TEST_F(LogonTest, AnUnreachableServerShowsTheServerCauses)
{
    platform::ProfileFile settings(SystemDef().LocalSettingsPath);
    settings.writeString(u"SERVER", u"HOSTNAME", QStringLiteral("localhost/1"));
    settings.writeString(u"SERVER", u"SYSDIR", QStringLiteral("/srv/tormea"));
    ASSERT_TRUE(settings.flush());
    TDM dm;
    EXPECT_FALSE(logOn(dm, QStringLiteral("10"), QStringLiteral("pass word"), true));
    ASSERT_EQ(messages.shown.size(), 1u);
    ASSERT_EQ(messages.shown[0].lines.size(), 4);
    EXPECT_EQ(messages.shown[0].lines[1], QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。"));
    EXPECT_FALSE(dm.fatalErrorReported());
}

TEST_F(LogonTest, AServerWithoutNameOrFolderIsRefusedWithAdvice)
{
    TDM dm;
    EXPECT_FALSE(logOn(dm, QStringLiteral("10"), QStringLiteral("x"), true));
    platform::ProfileFile settings(SystemDef().LocalSettingsPath);
    settings.writeString(u"SERVER", u"HOSTNAME", QStringLiteral("dbhost"));
    ASSERT_TRUE(settings.flush());
    EXPECT_FALSE(logOn(dm, QStringLiteral("10"), QStringLiteral("x"), true));
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r[サーバー設定]ボタンを押して正しい情報を入力して下さい。"),
                           QStringLiteral("データサーバー上のデータパスが設定されていません。\r[サーバー設定]ボタンを押して正しい情報を入力して下さい。")}));
}
