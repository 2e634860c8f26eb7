// rdrendo-cli on a client/server installation: a sample installation below the
// loopback server's data root, whose local settings say that the last logon chose the
// data server. The commands must reach the databases through the server, as the
// window's logon does.

#include "CliRun.h"

#include "../firebird/FbTestSupport.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>

namespace fb = rdr::fb;
using clitest::RunResult;

namespace {

// The same password goes to the sample run and to later runs. It is apart from the database
// server's own password, which comes from server->params.
const QString kPassword = QStringLiteral("client-server pass");

// Server, folder and sample are shared by the suite, and several tests use slot 1. A test that
// changes a lock, a setting or the data there therefore puts it back before it ends.
class ClientServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<rdr::fbtest::LoopbackServer>(rdr::fbtest::LoopbackServer::fromEnvironment());
        // Returns without a failure of its own; SetUp then fails each test with the reason, before
        // its body runs.
        if (!server->isRunning())
            return;
        // The folder lies below the server's data root, so the same paths serve the command and,
        // through remote(), the server.
        root = std::make_unique<rdr::fbtest::TempFolder>(server->dataRoot());
        // The sample is made with the embedded engine before the server ever opens it.
        sampleRun = run({QStringLiteral("sample")});
        if (sampleRun.exitCode != 0)
            return;
        // Written only after the sample has been made. From here on the local settings send the
        // commands to the server.
        platform::ProfileFile settings(localSettings());
        settings.writeString(u"SERVER", u"HOSTNAME", server->hostPort());
        settings.writeString(u"SERVER", u"SYSDIR", systemDataFolder());
        settings.writeString(u"SERVER", u"USER", server->params.user);
        settings.writeString(u"SERVER", u"PASSWORD", server->params.password);
        settings.writeInteger(u"APPLICATION", u"CONNECT", 1);
        // The commands are separate processes and see the settings only once they are in the file.
        ASSERT_TRUE(settings.flush()) << settings.errorText().toStdString();
    }
    static void TearDownTestSuite()
    {
        // Taken down in reverse order of creation: the folder lies in the server's data root and
        // goes before the server does.
        root.reset();
        server.reset();
    }

    void SetUp() override
    {
        // Checked first because without a server the sample never ran and its exit code is still
        // -1; the other message would hide the real cause.
        ASSERT_TRUE(server->isRunning()) << "the loopback server fixture did not run";
        ASSERT_EQ(sampleRun.exitCode, 0) << sampleRun.errors.toStdString();
    }

    // Each run gets the same folders below root, so what one command writes to settings or
    // databases is there for the next.
    static RunResult run(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), root->file(QStringLiteral("appdata")));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), root->file(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root->path());
        env.insert(QStringLiteral("HOME"), root->file(QStringLiteral("home")));
        // Its own temporary folder: the tools' logs of runs side by side never meet.
        QDir().mkpath(root->file(QStringLiteral("tmp")));
        env.insert(QStringLiteral("TMPDIR"), root->file(QStringLiteral("tmp")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("RDRENDO_PASSWORD"), kPassword);
        return clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), arguments, env);
    }

    static QString dataRoot() { return root->file(QStringLiteral("appdata/TormeaZaimu")); }
    static QString localSettings() { return dataRoot() + QStringLiteral("/TmZaimu.ini"); }
    static QString systemDataFolder() { return dataRoot() + QStringLiteral("/data"); }
    // Padded to four digits: slot(4) ends in data/0004.
    static QString slot(int n) { return systemDataFolder() + QStringLiteral("/%1").arg(n, 4, 10, QChar(u'0')); }

    /// The system database as another computer has it open: through the server.
    static fb::Attachment openSystemDatabase()
    {
        return fb::Attachment::open(server->remote(systemDataFolder() + QStringLiteral("/TMSYS.FDB")), server->params);
    }

    static inline std::unique_ptr<rdr::fbtest::LoopbackServer> server;
    static inline std::unique_ptr<rdr::fbtest::TempFolder> root;
    // Starts with exit code -1, so a sample that never ran can't pass for a good one.
    static inline RunResult sampleRun;
};

} // namespace

TEST_F(ClientServerTest, ExportWritesTheFileThroughTheServer)
{
    // The server holds the system database open for the whole run, as on a live
    // installation: the server's files are then out of reach for a program that would
    // open them itself instead of asking the server.
    fb::Attachment held = openSystemDatabase();
    const QStringList infoFiles = QDir(slot(1)).entryList({QStringLiteral("*.ini")}, QDir::Files);
    // The file is found by its ending, so exactly one match is needed to know which file to watch.
    ASSERT_EQ(infoFiles.size(), 1);
    const QString infoFile = slot(1) + u'/' + infoFiles.front();
    // Read within a lambda so that the file is closed again before the export runs.
    const QByteArray infoBefore = [&] {
        QFile f(infoFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // An unreadable file would also give no bytes, and the comparison after the export would then
    // mean little.
    ASSERT_FALSE(infoBefore.isEmpty());

    const QString file = root->file(QStringLiteral("server.xml"));
    const RunResult r = run({QStringLiteral("export"), QStringLiteral("--data"), slot(1), QStringLiteral("--operator"),
                             QStringLiteral("10"), QStringLiteral("--out"), file});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // The path must follow the message on the next line, so the two are matched as one text.
    EXPECT_TRUE(r.output.contains(QStringLiteral("中間ファイルが作成されました。\n") + file)) << r.output.toStdString();

    clitest::expectSampleIntermediateFile(file);

    // Logged off on the server; the data set's use was the server's attachment, so its
    // information file on disk is untouched; the choice of the data server stays.
    fb::Transaction t(held);
    // This transaction begins after the export has ended, so it sees what the export committed
    // although the attachment is older.
    fb::TransactionScope scope(t);
    EXPECT_EQ(fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")).first()->at(0).toInt(), 0);
    QFile info(infoFile);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_EQ(info.readAll(), infoBefore);
    // A new ProfileFile reads the settings from disk again. The default of -1 makes a lost key
    // fail instead of looking like the expected 1.
    EXPECT_EQ(platform::ProfileFile(localSettings()).readInteger(u"APPLICATION", u"CONNECT", -1), 1);
}

TEST_F(ClientServerTest, ADataSetLockedInTheCatalogueIsNotExported)
{
    // Another operator locked slot 1 in the data selection's lock column.
    auto setLock = [](int lock) {
        fb::Attachment db = openSystemDatabase();
        fb::Transaction t(db);
        t.start();
        // Row 1 of the catalogue stands for slot 1. The value 20 differs from operator 10, with
        // whom the export logs on.
        fb::Statement(t, QStringLiteral("UPDATE DATALIST SET DATALOCK=:L WHERE REC=1")).set(QStringLiteral("L"), lock).execute();
        t.commit();
    };
    setLock(20);
    const QString file = root->file(QStringLiteral("locked.xml"));
    const RunResult r = run({QStringLiteral("export"), QStringLiteral("--data"), slot(1), QStringLiteral("--operator"),
                             QStringLiteral("10"), QStringLiteral("--out"), file});
    // Unlocked before the checks, so that a failed check can't leave slot 1 locked for the tests
    // after this one.
    setLock(0);
    EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("このデータはデータロック中のため処理が行えません。"))) << r.errors.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ClientServerTest, TheListShowsTheServersCatalogue)
{
    fb::Attachment held = openSystemDatabase();
    const RunResult r = run({QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10"), QStringLiteral("--format"),
                             QStringLiteral("tsv")});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    bool found = false;
    for (const QString &line : r.output.split(u'\n')) {
        const QStringList f = line.split(u'\t');
        // Headings and other lines are passed over by the field count and the first two fields.
        // The count is tested first, so that f[10] exists when it is read.
        if (f.size() == 11 && f[0] == QStringLiteral("1") && f[1] == QStringLiteral("0")) {
            found = true;
            EXPECT_EQ(f[3], QStringLiteral("トルメア商事"));
            EXPECT_EQ(f[6], slot(1));
            EXPECT_EQ(f[10], QStringLiteral("yes"));
        }
    }
    // Without this the test would pass when no line matched, since the checks in the loop would
    // never run.
    EXPECT_TRUE(found) << r.output.left(600).toStdString();
}

// Each case empties one key and leaves the other filled, so the message must name the one that is
// missing.
TEST_F(ClientServerTest, ADataServerWithoutNameOrFolderIsRefusedAsTheLogonRefusesIt)
{
    struct Case {
        const char *key;
        QString text;
    };
    const Case cases[] = {
        {"HOSTNAME", QStringLiteral("データサーバーのコンピュータ名が設定されていません。\n[サーバー設定]ボタンを押して正しい情報を入力して下さい。")},
        {"SYSDIR", QStringLiteral("データサーバー上のデータパスが設定されていません。\n[サーバー設定]ボタンを押して正しい情報を入力して下さい。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        platform::ProfileFile settings(localSettings());
        const QString kept = settings.readString(u"SERVER", key);
        settings.writeString(u"SERVER", key, QString());
        // Must reach the disk before the export starts, or the program would still read the old
        // value.
        ASSERT_TRUE(settings.flush());

        // A file name for each key, such as refused-HOSTNAME.xml, so that one case's file can't be
        // taken for the other's.
        const QString file = root->file(QStringLiteral("refused-%1.xml").arg(key));
        const RunResult r = run({QStringLiteral("export"), QStringLiteral("--data"), slot(1), QStringLiteral("--operator"),
                                 QStringLiteral("10"), QStringLiteral("--out"), file});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.contains(c.text)) << r.errors.toStdString();
        EXPECT_FALSE(QFile::exists(file));

        // Reached even when a check above fails, since those are EXPECT and don't leave the test.
        // The next case and the later tests need the setting back.
        settings.writeString(u"SERVER", key, kept);
        ASSERT_TRUE(settings.flush());
    }
}

// The backup is taken first, then a client's row is added, then the backup is restored. The row
// must survive the refused restore and be gone after the one that is accepted.
TEST_F(ClientServerTest, BackupAndRestoreGoThroughTheServerAndARestoreBesideAClientIsRefused)
{
    const QString database = slot(1) + QStringLiteral("/TMACC.FDB");
    const QString saved = root->file(QStringLiteral("server-saved.fbk"));
    RunResult r = run({QStringLiteral("backup"), QStringLiteral("--data"), slot(1), QStringLiteral("--out"), saved});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();

    // A client of another computer, in effect: isql attached through the server.
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), server->params.user);
    // Attaching through the server takes a password as well as a name, so isql gets both from the
    // environment.
    env.insert(QStringLiteral("ISC_PASSWORD"), server->params.password);
    isql.setProcessEnvironment(env);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), server->remote(database)});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("SELECT COUNT(*) FROM KAMOKUMST;\n");
    // The restore may start only when isql is attached, and its first output shows that; a started
    // process alone doesn't.
    ASSERT_TRUE(isql.waitForReadyRead(20000)) << "isql did not attach";
    r = run({QStringLiteral("restore"), QStringLiteral("--data"), slot(1), QStringLiteral("--in"), saved});
    EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。")))
        << r.errors.toStdString();
    isql.write("INSERT INTO OPINF (OPCODE, JOBNAME, PCNAME) VALUES (4711, 'LATER', 'isql');\nCOMMIT;\n");
    isql.closeWriteChannel();
    // The client must be gone before the second restore, which would otherwise be refused like the
    // first.
    ASSERT_TRUE(isql.waitForFinished(20000));
    {
        // The block ends this attachment before the next restore; left open, the test itself would
        // be the user who stands in the way.
        fb::Attachment db = fb::Attachment::open(server->remote(database), server->params);
        fb::Transaction t(db);
        fb::TransactionScope scope(t);
        EXPECT_EQ(fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM OPINF WHERE OPCODE=4711")).first()->at(0).toInt(), 1)
            << "the client's later work was lost";
    }

    // With nobody attached the server restores; the file is the server's own.
    r = run({QStringLiteral("restore"), QStringLiteral("--data"), slot(1), QStringLiteral("--in"), saved});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    {
        fb::Attachment db = fb::Attachment::open(server->remote(database), server->params);
        fb::Transaction t(db);
        fb::TransactionScope scope(t);
        // The backup is older than row 4711, so an empty table shows that the saved state has
        // replaced the later one.
        EXPECT_EQ(fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM OPINF")).first()->at(0).toInt(), 0);
    }
    QFile pidFile(server->folder + QStringLiteral("/pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    // The pid file holds the server's process number; for 812 this gives /proc/812, whose owner is
    // the user the server runs as. A database written by the server belongs to that same user.
    const QString serverProcess = QStringLiteral("/proc/") + QString::fromLatin1(pidFile.readAll()).trimmed();
    EXPECT_EQ(QFileInfo(database).ownerId(), QFileInfo(serverProcess).ownerId()) << "not made by the server";
    // Looks for working files of the restore by the mark in their names, hidden ones included.
    const QStringList left = QDir(slot(1)).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("~rdrendo"));
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

TEST_F(ClientServerTest, TheUpdateRunsThroughTheServer)
{
    // The server keeps the old data set's file open after its last attachment (linger):
    // an update that opened the server's file itself, or ran isql on it without the
    // server, would be refused by the file.
    const QString folder = slot(4);
    const QString database = server->remote(folder + QStringLiteral("/TMACC.FDB"));
    {
        // The block closes the attachment, so that during the update only the linger keeps the
        // file open.
        fb::Attachment db = fb::Attachment::open(database, server->params);
        fb::Transaction t(db);
        t.start();
        // Linger is given in seconds: the server keeps the file open for two minutes after the
        // last attachment, which leaves time for the update to start.
        t.executeImmediate(QStringLiteral("ALTER DATABASE SET LINGER TO 120"));
        t.commit();
    }
    fb::Attachment held = openSystemDatabase();
    const RunResult r = run({QStringLiteral("update"), QStringLiteral("--data"), folder});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("  Ver.10.0.0  完了\n"))) << r.output.toStdString();

    // Opened only after the update has ended, so the test is not a second user of the data set
    // while it runs.
    fb::Attachment db = fb::Attachment::open(database, server->params);
    fb::Transaction t(db);
    fb::TransactionScope scope(t);
    // The three parts are joined in SQL, so one comparison covers them: 10, 0 and 0 give 10.0.0.
    EXPECT_EQ(fb::Statement(t, QStringLiteral("SELECT MAJOR||'.'||MINOR1||'.'||MINOR2 FROM ACCVERSION WHERE REC=1")).first()->at(0).toString(),
              QStringLiteral("10.0.0"));
    // The system table has one row for each column of a table, so 3 means that the three named
    // columns are there; with one missing it would be 2.
    EXPECT_EQ(fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='KS_SISAN' AND "
                                              "RDB$FIELD_NAME IN ('TEIRITU250','TEIRITU200','SYUTOKUKAGAKUCHOSEI')"))
                  .first()->at(0).toInt(),
              3);
    // The catalogue on the server carries the new version.
    fb::Transaction ts(held);
    // Begun after the update on the attachment held since before it, so it sees the version the
    // update committed.
    fb::TransactionScope sysScope(ts);
    const auto row = fb::Statement(ts, QStringLiteral("SELECT VER_MAJOR||'.'||VER_MINOR1||'.'||VER_MINOR2 FROM DATALIST WHERE REC=4")).first();
    // Unlike a COUNT, this query gives no row if entry 4 is missing, so the row is checked before
    // it is read.
    ASSERT_TRUE(row);
    EXPECT_EQ(row->at(0).toString(), QStringLiteral("10.0.0"));
}
