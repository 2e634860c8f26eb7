// An office's data server made by rdrendo-dataserver, as an administrator makes it (as
// root, into a folder of its own, with the system and file-management databases built
// from the project's DDL), started on a free loopback port and used by a real
// rdrendo-cli installation in SERVER mode: it logs on, lists the server's catalogue and
// exports a data set. A second init keeps everything and reports it; the system's
// Firebird configuration is never touched. Skipped unless run by root.
//
// The port: the first free one of RDR_FB_PORT + 5 ... + 9 (default 30605 ...).

#include "CliRun.h"

#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "platform/ProfileFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fb = rdr::fb;
using clitest::RunResult;

namespace {

// The spaces are part of the test: the password has to come through the password file, the
// server's user and the client's settings file unchanged.
const QString kDbPassword = QStringLiteral("office db pass");
const QString kOperatorPassword = QStringLiteral("operator pass");
const QString kDataServer = QStringLiteral(RDR_TEST_SOURCE_DIR "/packaging/dataserver/rdrendo-dataserver");

// Probes by connecting, not by binding: a completed connection means something listens on that
// loopback port, and a refused one counts as free.
bool portInUse(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return connected;
}

// With RDR_FB_PORT unset or not a number, toInt fails and the base becomes 30600, so 30605 to
// 30609 are tried in turn. If all five are taken the result is 0, which SetUp turns into a
// failure.
int freePort()
{
    bool ok = false;
    int base = qEnvironmentVariable("RDR_FB_PORT").toInt(&ok);
    if (!ok)
        base = 30600;
    // base + 1 is the office harness's server, which may be starting at the same moment.
    for (int port = base + 5; port <= base + 9; ++port) {
        if (!portInUse(port))
            return port;
    }
    return 0;
}

// An unreadable or absent file gives an empty array, which no SHA-256 value equals. Comparing two
// results therefore also notices a file that appeared or vanished in between.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Started through bash, so the script in the source tree needs no execute permission. The exit
// code and both output streams come back for the assertions.
RunResult runDataServer(const QStringList &arguments)
{
    return clitest::runProgram(QStringLiteral("bash"), QStringList{kDataServer} + arguments, QProcessEnvironment::systemEnvironment());
}

// Keeps a data server and a client computer apart under one temporary folder: "server" holds what
// init makes, "client" the installation that uses it. SetUp picks the port and writes the password
// file but starts nothing; each test runs init and start itself, and TearDown stops the server.
class DataServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once and the test body doesn't run, but TearDown still does, with
        // folder empty.
        if (::geteuid() != 0)
            GTEST_SKIP() << "rdrendo-dataserver init makes files for the server's user and runs as root";
        ASSERT_TRUE(tmp.isValid());
        // The server's user passes through the test's folder to the server folder.
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        port = freePort();
        ASSERT_NE(port, 0) << "no free port";
        folder = tmp.filePath(QStringLiteral("server"));
        QFile pw(tmp.filePath(QStringLiteral("db-password")));
        ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
        // The line break ends the line and is not part of the password: serverParams logs on with
        // kDbPassword alone.
        pw.write(kDbPassword.toUtf8() + '\n');
        // Closed before any test runs, because the script reads the file from another process and
        // must not meet text still sitting in this object's buffer.
        pw.close();
        pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    void TearDown() override
    {
        // The server is a process of its own and would outlive a test that failed half way. It has
        // to stop before tmp is destroyed and removes the files under it.
        if (!folder.isEmpty())
            runDataServer({QStringLiteral("stop"), QStringLiteral("--folder"), folder});
    }

    // Carries no password, so one list serves both runs: the first init adds --password-file, and
    // the repeated one leaves it out and has to keep the password already set.
    QStringList initArguments() const
    {
        return {QStringLiteral("init"),       QStringLiteral("--folder"),     folder,
                QStringLiteral("--listen"),   QStringLiteral("127.0.0.1"),    QStringLiteral("--port"),
                QString::number(port),        QStringLiteral("--appinfo"),    QStringLiteral(RDR_TEST_BIN_DIR "/AppInfo.ini"),
                QStringLiteral("--sql-dir"),  QStringLiteral(RDR_TEST_SOURCE_DIR "/sql"),
                QStringLiteral("--udr-module"), QStringLiteral(RDR_UDR_MODULE), QStringLiteral("--no-systemd")};
    }

    QString dataRoot() const { return folder + QStringLiteral("/data"); }
    QString systemFolder() const { return dataRoot() + QStringLiteral("/TmServer"); }
    QString hostPort() const { return QStringLiteral("127.0.0.1/%1").arg(port); }
    fb::ConnectParams serverParams() const
    {
        fb::ConnectParams p;
        p.user = QStringLiteral("TORMEA");
        p.password = kDbPassword;
        return p;
    }
    fb::Attachment openOnServer(const QString &path) const
    {
        return fb::Attachment::open(hostPort() + u':' + path, serverParams());
    }

    // The client computer: an installation of its own (made by "rdrendo-cli sample",
    // which also gives a data set to put on the server), its local settings pointed at
    // the data server.
    RunResult client(const QStringList &arguments) const
    {
        // Starts from the real environment so that programs and libraries are still found, then
        // moves the data, registry, runtime, home and temporary folders into the client's part of
        // tmp.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), tmp.filePath(QStringLiteral("client/appdata")));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), tmp.filePath(QStringLiteral("client/registry.ini")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("client")));
        env.insert(QStringLiteral("HOME"), tmp.filePath(QStringLiteral("client/home")));
        // The client computer's own temporary folder (the tools' logs among its files).
        QDir().mkpath(tmp.filePath(QStringLiteral("client/tmp")));
        env.insert(QStringLiteral("TMPDIR"), tmp.filePath(QStringLiteral("client/tmp")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("RDRENDO_PASSWORD"), kOperatorPassword);
        return clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), arguments, env);
    }
    QString clientDataRoot() const { return tmp.filePath(QStringLiteral("client/appdata/TormeaZaimu")); }

    // Needs a started server and a client on which "sample" has already run. Its assertions end
    // just this function, so the caller has to check HasFatalFailure before going on.
    void putSampleDataSetOnTheServer();

    QTemporaryDir tmp;
    QString folder;
    int port = 0;
};

// The accounting product would have made these; here the sample's operators and its
// first data set move onto the server: the database file before the server opens it,
// the catalogue row and the operators through the server.
void DataServerTest::putSampleDataSetOnTheServer()
{
    const QString slot = systemFolder() + QStringLiteral("/0001");
    ASSERT_TRUE(QDir().mkpath(slot));
    const QDir sample(clientDataRoot() + QStringLiteral("/data/0001"));
    ASSERT_TRUE(sample.exists(QStringLiteral("TMACC.FDB")));
    for (const QString &name : sample.entryList(QDir::Files)) // the database and its information file
        ASSERT_TRUE(QFile::copy(sample.filePath(name), slot + u'/' + name)) << name.toStdString();
    // The copies were made by root, but the server works as the firebird user and has to open
    // them. The colon with nothing after it also sets that user's login group.
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("firebird:"), slot});

    // No password is given because the path below names no host: the embedded engine opens the
    // file inside this process and checks none. The user name still decides the SQL rights.
    fb::ConnectParams embedded;
    embedded.user = QStringLiteral("TORMEA");
    fb::Attachment local = fb::Attachment::open(clientDataRoot() + QStringLiteral("/data/TMSYS.FDB"), embedded);
    fb::Attachment remote = openOnServer(systemFolder() + QStringLiteral("/TMSYS.FDB"));
    // Two transactions, one per database: rows are read through "from" and written through "to".
    // Other connections to the server see nothing of the copy until toScope commits.
    fb::Transaction from(local);
    fb::TransactionScope fromScope(from);
    fb::Transaction to(remote);
    fb::TransactionScope toScope(to);
    fb::Statement operators(from, QStringLiteral("SELECT GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, MYNUMBER_ADM FROM OPERATOR"));
    fb::ResultSet rows = operators.open();
    while (rows.next()) {
        const fb::Row &r = rows.row();
        // PASWORD is passed on in its stored form, so the client can log on to the server with the
        // same RDRENDO_PASSWORD it was given for "sample". The columns from DATAPAS to KANSA are
        // not read from the sample and get fixed values.
        fb::Statement(to, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, DATAPAS, JIMUSHO, "
                                         "OKINIIRI, KANSA, MYNUMBER_ADM) VALUES (:G, :C, :N, :J, :P, '', 0, 0, 0, :M)"))
            .set(QStringLiteral("G"), qint64(r[u"GROUPID"].toInt()))
            .set(QStringLiteral("C"), qint64(r[u"OPCODE"].toInt()))
            .set(QStringLiteral("N"), r[u"OPNAME"].toString())
            .set(QStringLiteral("J"), qint64(r[u"JOBLEVEL"].toInt()))
            .set(QStringLiteral("P"), r[u"PASWORD"].toString())
            .set(QStringLiteral("M"), qint64(r[u"MYNUMBER_ADM"].toInt()))
            .execute();
    }
    // The cursor lives in the "from" transaction, which is used for another query and then
    // committed, so it is closed first.
    rows.close();
    fb::Statement(to, QStringLiteral("INSERT INTO SYSTEMINI (REC, RESERVE1) VALUES (20, 0)")).execute();
    const auto row = fb::Statement(from, QStringLiteral("SELECT ENTTEXT, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, TANTOU, "
                                                        "VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, DATACODE FROM DATALIST WHERE REC=1"))
                         .first();
    ASSERT_TRUE(row.has_value());
    const fb::Row &r = *row;
    // An UPDATE and not an INSERT: the catalogue that init built must already hold row 1 of group
    // 10000. If it didn't, the statement would change nothing without an error, and the missing
    // entry would show up later in the client's list.
    fb::Statement(to, QStringLiteral("UPDATE DATALIST SET ENTTEXT=:ENTTEXT, SHOUGOU=:SHOUGOU, DATATYPE=:DATATYPE, CODETYPE=:CODETYPE, "
                                     "NENDO=:NENDO, KISHU=:KISHU, KIMATU=:KIMATU, TANTOU=:TANTOU, VER_MAJOR=:VER_MAJOR, "
                                     "VER_MINOR1=:VER_MINOR1, VER_MINOR2=:VER_MINOR2, VER_TEXT=:VER_TEXT, DATACODE=:DATACODE "
                                     "WHERE REC=1 AND GROUPID=10000"))
        .set(QStringLiteral("ENTTEXT"), r[u"ENTTEXT"].toString())
        .set(QStringLiteral("SHOUGOU"), r[u"SHOUGOU"].toString())
        .set(QStringLiteral("DATATYPE"), qint64(r[u"DATATYPE"].toInt()))
        .set(QStringLiteral("CODETYPE"), qint64(r[u"CODETYPE"].toInt()))
        .set(QStringLiteral("NENDO"), qint64(r[u"NENDO"].toInt()))
        .set(QStringLiteral("KISHU"), r[u"KISHU"].toDateTime())
        .set(QStringLiteral("KIMATU"), r[u"KIMATU"].toDateTime())
        .set(QStringLiteral("TANTOU"), qint64(r[u"TANTOU"].toInt()))
        .set(QStringLiteral("VER_MAJOR"), qint64(r[u"VER_MAJOR"].toInt()))
        .set(QStringLiteral("VER_MINOR1"), qint64(r[u"VER_MINOR1"].toInt()))
        .set(QStringLiteral("VER_MINOR2"), qint64(r[u"VER_MINOR2"].toInt()))
        .set(QStringLiteral("VER_TEXT"), r[u"VER_TEXT"].toString())
        .set(QStringLiteral("DATACODE"), r[u"DATACODE"].toString())
        .execute();
    // Both commits come before the detaches, as Firebird refuses to detach while a transaction is
    // open. The client programs started afterwards need the committed rows.
    fromScope.commit();
    toScope.commit();
    local.detach();
    remote.detach();
}

} // namespace

TEST_F(DataServerTest, AnInstallationInServerModeLogsOnListsAndExportsThroughTheServerThatInitMade)
{
    // Taken before the first init, so the comparison at the end spans everything the script did.
    const QByteArray systemConf = fileHash(QStringLiteral("/etc/firebird/3.0/firebird.conf"));

    RunResult r = runDataServer(initArguments() + QStringList{QStringLiteral("--password-file"), tmp.filePath(QStringLiteral("db-password"))});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("SYSDIR=%1").arg(systemFolder()))) << r.output.toStdString();
    // What the server may reach, and where it listens.
    QFile conf(folder + QStringLiteral("/conf/firebird.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QString confText = QString::fromUtf8(conf.readAll());
    // The Restrict line is what the attempt with outside.fdb runs into below; the address and port
    // are the ones given in initArguments and used by hostPort.
    for (const QString &line : {QStringLiteral("DatabaseAccess = Restrict %1").arg(dataRoot()), QStringLiteral("RemoteBindAddress = 127.0.0.1"),
                                QStringLiteral("RemoteServicePort = %1").arg(port), QStringLiteral("ExternalFileAccess = None"),
                                QStringLiteral("UdfAccess = None")})
        EXPECT_TRUE(confText.contains(line)) << line.toStdString();
    QFile udr(folder + QStringLiteral("/udr.conf"));
    ASSERT_TRUE(udr.open(QIODevice::ReadOnly));
    // The whole content has to be this one line; trimming allows for the line break at its end.
    EXPECT_EQ(udr.readAll().trimmed(), (QStringLiteral("DataRoot=") + dataRoot()).toUtf8());
    // Firebird 3 keeps the server's users and the data for checking their passwords in this
    // database.
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/conf/security3.fdb")).permissions() & QFile::ReadOther);

    r = runDataServer({QStringLiteral("start"), QStringLiteral("--folder"), folder});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();

    // The server opens no database outside the data root.
    const QString outside = tmp.filePath(QStringLiteral("outside.fdb"));
    // A copy of a real database, given to the server's user in a folder that user can pass
    // through: the refusal then comes from the path and not from a damaged file or missing
    // permissions.
    ASSERT_TRUE(QFile::copy(systemFolder() + QStringLiteral("/TMSYS.FDB"), outside));
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("firebird:"), outside});
    EXPECT_THROW(fb::Attachment::open(hostPort() + u':' + outside, serverParams()), fb::FbError);

    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("client/home"))));
    r = client({QStringLiteral("sample")});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    putSampleDataSetOnTheServer();
    // A failed assertion inside the helper returned to this point only; without the check the test
    // would go on with a half-filled server.
    if (HasFatalFailure())
        return;
    // What the settings dialog writes for the data server (README "An office with a data
    // server"): the server's name and port, its system data folder, the database user.
    {
        platform::ProfileFile settings(clientDataRoot() + QStringLiteral("/TmZaimu.ini"));
        settings.writeString(u"SERVER", u"HOSTNAME", hostPort());
        settings.writeString(u"SERVER", u"SYSDIR", systemFolder());
        settings.writeString(u"SERVER", u"USER", QStringLiteral("TORMEA"));
        settings.writeString(u"SERVER", u"PASSWORD", kDbPassword);
        settings.writeString(u"DRIVES", u"S", dataRoot());
        // A fresh settings file has CONNECT=0, the stand-alone start; 1 makes the client work with
        // the [SERVER] values written above.
        settings.writeInteger(u"APPLICATION", u"CONNECT", 1);
        // The client is a separate process and reads the file from disk, so the values must be
        // written out before it starts.
        ASSERT_TRUE(settings.flush());
    }

    r = client({QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10"), QStringLiteral("--format"), QStringLiteral("tsv")});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    bool listed = false;
    for (const QString &line : r.output.split(u'\n')) {
        const QStringList f = line.split(u'\t');
        // The size is tested first so that the indexes are valid; headings and other lines of a
        // different shape are passed over.
        if (f.size() == 11 && f[0] == QStringLiteral("1") && f[1] == QStringLiteral("0")) {
            listed = true;
            EXPECT_EQ(f[3], QStringLiteral("トルメア商事"));
            // The folder is the one on the server. The sample's own catalogue lists the same data
            // set under the client's data root, so this shows which catalogue was read.
            EXPECT_EQ(f[6], systemFolder() + QStringLiteral("/0001"));
        }
    }
    // Without a matching row the two checks inside the loop never run, and the test would pass
    // without having compared anything.
    EXPECT_TRUE(listed) << r.output.left(800).toStdString();

    const QString file = tmp.filePath(QStringLiteral("client/out.xml"));
    r = client({QStringLiteral("export"), QStringLiteral("--data"), systemFolder() + QStringLiteral("/0001"), QStringLiteral("--operator"),
                QStringLiteral("10"), QStringLiteral("--out"), file});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    clitest::expectSampleIntermediateFile(file);

    // A backup through the server: made on the server's disk, carried here through the
    // file-management database that init built, and gone from the server's temporary folder.
    const QString saved = tmp.filePath(QStringLiteral("client/saved.fbk"));
    r = client({QStringLiteral("backup"), QStringLiteral("--data"), systemFolder() + QStringLiteral("/0001"), QStringLiteral("--out"), saved});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    // The exit code alone would not reveal an empty or barely started file; the limit is a rough
    // lower bound, not an expected size.
    EXPECT_GT(QFileInfo(saved).size(), 10000);
    EXPECT_TRUE(QDir(dataRoot() + QStringLiteral("/TmServerTemp")).isEmpty());

    // Again: everything is kept and reported (refused while the server runs, then done).
    r = runDataServer(initArguments());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("stop it first"))) << r.errors.toStdString();
    ASSERT_EQ(runDataServer({QStringLiteral("stop"), QStringLiteral("--folder"), folder}).exitCode, 0);
    // Runs without a password file: init has to accept the existing user and leave its password
    // alone, which the client's next logon depends on.
    r = runDataServer(initArguments());
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.errors.toStdString();
    // The count of 1 is the data set copied into slot 0001, so init looks at what is in the data
    // folder. The blanks in that line are part of the text compared.
    for (const QString &line : {QStringLiteral("(kept, user TORMEA with its password)"), QStringLiteral("TMSYS.FDB (kept)"),
                                QStringLiteral("tmfileman.fdb (kept)"), QStringLiteral("data sets           1 in")})
        EXPECT_TRUE(r.output.contains(line)) << line.toStdString() << "\n" << r.output.toStdString();
    ASSERT_EQ(runDataServer({QStringLiteral("start"), QStringLiteral("--folder"), folder}).exitCode, 0);
    // The client's settings were not touched since the first list, so a second success shows that
    // port, password and catalogue all survived the repeated init.
    r = client({QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10"), QStringLiteral("--format"), QStringLiteral("tsv")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("トルメア商事")));

    EXPECT_EQ(fileHash(QStringLiteral("/etc/firebird/3.0/firebird.conf")), systemConf);
}

TEST_F(DataServerTest, APasswordIsNeverTakenFromTheCommandLine)
{
    // Arguments of a running process can be seen by other users of the computer, for example with
    // ps, unlike the content of a file readable by its owner alone.
    const RunResult r = runDataServer(initArguments() + QStringList{QStringLiteral("--password"), QStringLiteral("secret")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("never taken from the command line"))) << r.errors.toStdString();
    // The refusal has to come before anything is set up: no user database may be left behind.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/conf/security3.fdb")));
}
