// The access layer through the loopback server: remote create and attach, text and
// amounts over the wire, services of the server.

#include "FbTestSupport.h"
#include "firebird/FbError.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"

#include <functional>

#include <unistd.h>

using namespace rdr;

namespace {

// Fixture for tests that reach the engine through the network. Each test gets its own Company
// database, created by the server below its data root. The variable path is the file name as the
// server sees it, and server.remote(path) makes the string a client attaches with. Service calls
// take the plain path instead.
class ThroughServer : public testing::Test
{
protected:
    void SetUp() override
    {
        server = fbtest::LoopbackServer::fromEnvironment();
        // A fatal failure in SetUp skips the test body, but TearDown still runs. It must therefore
        // cope with an empty path and a null dir.
        ASSERT_TRUE(server.isRunning()) << "the loopback server fixture did not run";
        dir = std::make_unique<fbtest::TempFolder>(server.dataRoot());
        path = dir->file("tmacc.fdb");
        fb::createDatabase(server.remote(path), fb::DatabaseKind::Company, server.params);
    }
    void TearDown() override
    {
        // The database is dropped through the server while the folder still exists. The error is
        // swallowed because there may be nothing to drop, for instance after a failed SetUp.
        try {
            fb::Attachment a = fb::Attachment::open(server.remote(path), server.params);
            a.dropDatabase();
        } catch (const fb::FbError &) {
        }
    }

    // Gives an empty string when the pid file cannot be opened. The /proc path built from it then
    // does not exist, so the caller's ASSERT on opening it stops the test.
    QString serverPid() const
    {
        QFile f(server.folder + QStringLiteral("/pid"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }

    // Members are destroyed in reverse order, so the folder goes while the server object still
    // exists. Keep server declared before dir.
    fbtest::LoopbackServer server;
    std::unique_ptr<fbtest::TempFolder> dir;
    QString path;
};

} // namespace

TEST_F(ThroughServer, TextAmountsAndBlobsCrossTheWireUnchanged)
{
    fb::Attachment att = fb::Attachment::open(server.remote(path), server.params);
    fb::Transaction tra(att);
    tra.start();
    const QString name = QStringLiteral("①～㈱－∥ﾃｽﾄ");
    fb::Statement put(tra, "INSERT INTO KS_SISAN (REC, MEISYOU, SYUTOKIN, SYUTODATE) VALUES (1, :N, :A, :D)");
    // Currency counts ten-thousandths: this value is -9876543210.1234, which a double on the way
    // could easily blur.
    put.set("N", name).set("A", fb::Currency{-98765432101234LL}).set("D", QDate(2019, 5, 1)).execute();
    // The insert above names no SCODE. The join below returns this memo only if the asset's SCODE
    // matches the row updated here.
    fb::Statement memo(tra, "UPDATE SISETUMST SET XSTR7 = :X WHERE SCODE = ' '");
    memo.set("X", fb::TextLines{{QStringLiteral("一行目①"), QStringLiteral("二行目")}}).execute();
    tra.commit();

    tra.start();
    auto row = fb::Statement(tra, "SELECT KS.*, S.XSTR7 FROM KS_SISAN KS JOIN SISETUMST S ON S.SCODE = KS.SCODE").first();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["MEISYOU"].toString(), name);
    EXPECT_EQ((*row)["SYUTOKIN"].toCurrency(), fb::Currency{-98765432101234LL});
    EXPECT_EQ((*row)["SYUTODATE"].toDate(), QDate(2019, 5, 1));
    EXPECT_EQ((*row)["XSTR7"].toLines(), QStringList({QStringLiteral("一行目①"), QStringLiteral("二行目")}));
    EXPECT_EQ(row->optional("TEIRITU250").toInt(), 0);
}

TEST_F(ThroughServer, MissingFileOnTheServerIsAnIoError)
{
    try {
        fb::Attachment::open(server.remote(dir->file("missing.fdb")), server.params);
        FAIL() << "no error";
    } catch (const fb::FbError &e) {
        // The code is compared, so a refused login or connection, which is an FbError too, does
        // not pass for a missing file.
        EXPECT_EQ(e.iscCode(), isc_io_error);
    }
}

TEST_F(ThroughServer, ServicesListValidateBackUpAndRestore)
{
    fb::ServiceManager svc;
    // The manager attaches to the host and port, not to a database; each call below names its own
    // file.
    svc.attach(server.hostPort(), server.params);
    {
        // The inner block bounds the attachment's life: the list must show the file inside it and
        // no longer show it once the destructor has run.
        fb::Attachment att = fb::Attachment::open(server.remote(path), server.params);
        EXPECT_TRUE(svc.attachedDatabases().contains(path)) << svc.attachedDatabases().join(",").toStdString();
    }
    EXPECT_FALSE(svc.attachedDatabases().contains(path));

    // Validation returns its output as lines. Blank lines are accepted, and a line with text
    // counts as a reported problem.
    for (const QString &line : svc.validate(path))
        EXPECT_TRUE(line.trimmed().isEmpty()) << line.toStdString();

    const QString backup = dir->file("tmacc.fbk");
    const QString copy = dir->file("copy.fdb");
    svc.backup(path, backup);
    svc.restore(backup, copy);
    // TearDown drops only the database at path, so the restored copy has to be dropped here, after
    // its transaction has ended.
    fb::Attachment att = fb::Attachment::open(server.remote(copy), server.params);
    fb::Transaction tra(att);
    tra.start();
    EXPECT_EQ(fb::Statement(tra, "SELECT MAJOR FROM ACCVERSION WHERE REC = 1").first()->at(0).toInt(), 5);
    tra.commit();
    att.dropDatabase();

    try {
        svc.validate(dir->file("missing.fdb"));
        FAIL() << "no error";
    } catch (const fb::FbError &e) {
        EXPECT_EQ(e.iscCode(), isc_io_error) << e.message().toStdString();
    }
}

TEST_F(ThroughServer, TheServerReachesNoFileOutsideItsDataRoot)
{
    // A folder of the server's folder, outside the data root, holding a database.
    fbtest::TempFolder outside(server.folder);
    const QString foreign = outside.file("foreign.fdb");
    // The copy is made by the test process itself, so the file exists and the refused attach below
    // cannot be put down to a missing one.
    ASSERT_TRUE(QFile::copy(path, foreign));

    // Databases are created, opened and restored only below the data root.
    const auto refused = [](const std::function<void()> &call) {
        try {
            call();
            return false;
        } catch (const fb::FbError &) {
            return true;
        }
    };
    EXPECT_TRUE(refused([&] { fb::createDatabase(server.remote(outside.file("new.fdb")), fb::DatabaseKind::Company, server.params); }));
    EXPECT_FALSE(QFile::exists(outside.file("new.fdb")));
    EXPECT_TRUE(refused([&] { fb::Attachment::open(server.remote(foreign), server.params); }));
    fb::ServiceManager svc;
    svc.attach(server.hostPort(), server.params);
    const QString backup = dir->file("tmacc.fbk");
    // This backup inside the data root has to succeed; otherwise the restore below could be
    // refused merely for want of its input.
    svc.backup(path, backup);
    EXPECT_TRUE(refused([&] { svc.restore(backup, outside.file("restored.fdb")); }));
    EXPECT_FALSE(QFile::exists(outside.file("restored.fdb")));

    // No external tables: a table cannot read or write a file of the server.
    fb::Attachment att = fb::Attachment::open(server.remote(path), server.params);
    fb::Transaction tra(att);
    tra.start();
    // Creating the table is expected to work, since an error here would fail the test. The refusal
    // comes when the file is read, in a new transaction that sees the committed table.
    tra.executeImmediate(QStringLiteral("CREATE TABLE EXT_PASSWD EXTERNAL FILE '/etc/passwd' (LINE CHAR(80))"));
    tra.commit();
    tra.start();
    EXPECT_TRUE(refused([&] { fb::Statement(tra, "SELECT LINE FROM EXT_PASSWD").first(); }));
    tra.rollback();

    // Started by root, the server runs as an unprivileged user: a backup cannot write
    // where only root may.
    QFile status(QStringLiteral("/proc/%1/status").arg(serverPid()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    uint serverUid = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line holds the label followed by several ids, and simplified() turns the tabs into
        // single spaces. Field 1 is the first id, the real user. Without such a line serverUid
        // stays 0, and either branch below then fails.
        if (line.startsWith("Uid:"))
            serverUid = line.simplified().split(' ').value(1).toUInt();
    }
    // The write test means something only when root started the tests. Under another user the
    // server is expected to keep that user's id.
    if (::geteuid() == 0) {
        EXPECT_NE(serverUid, 0u) << "the server runs as root";
        EXPECT_TRUE(refused([&] { svc.backup(path, outside.file("stolen.fbk")); }));
        EXPECT_FALSE(QFile::exists(outside.file("stolen.fbk")));
    } else {
        EXPECT_EQ(serverUid, ::geteuid());
    }
}
