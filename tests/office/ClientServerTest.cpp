// The office on one data server (the fixture "officeserver", 127.0.0.1): the data
// root holds one installation's system database and data sets; computers A, B and C
// each have an installation of their own whose last logon chose that server, and none
// of them sees the server's disk (the data root is an empty folder in their mount
// namespaces), so that whatever they do with the data goes through the server. They
// run rdrendo-cli, and the wizard at a display of the test's own.

#include "Office.h"
#include "WindowDriver.h"
#include "firebird/FbTestSupport.h"
#include "firebird/Services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace fb = rdr::fb;
using office::Computer;
using office::Process;

namespace {

const QString kPassword = QStringLiteral("office pass");

class ClientServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<rdr::fbtest::LoopbackServer>(
            rdr::fbtest::LoopbackServer::fromFolder(qEnvironmentVariable("RDR_OFFICE_SERVER_DIR")));
        if (!server->isRunning() || !office::officeRefusal().isEmpty())
            return;
        // The server's installation, made on the server itself before it serves it.
        serverSide = std::make_unique<rdr::fbtest::TempFolder>(server->dataRoot());
        Computer admin;
        admin.base = serverSide->path();
        admin.password = kPassword;
        setupRun = office::cli(admin, {QStringLiteral("sample")});
        if (setupRun.exitCode != 0)
            return;
        systemData = admin.data();
        local = std::make_unique<QTemporaryDir>();
        int n = 0;
        for (Computer *pc : {&a, &b, &c}) {
            pc->name = QStringLiteral("pc-%1").arg(QChar(u'a' + n++));
            pc->base = local->filePath(pc->name);
            pc->password = kPassword;
            pc->hidden = {server->dataRoot()};
            QDir().mkpath(pc->file(QStringLiteral("home")));
            // An installation of its own (its local data are not used), whose last
            // logon chose the data server.
            setupRun = office::cli(*pc, {QStringLiteral("sample")});
            if (setupRun.exitCode != 0)
                return;
            platform::ProfileFile settings(pc->localSettings());
            settings.writeString(u"SERVER", u"HOSTNAME", server->hostPort());
            settings.writeString(u"SERVER", u"SYSDIR", systemData);
            settings.writeString(u"SERVER", u"USER", server->params.user);
            settings.writeString(u"SERVER", u"PASSWORD", server->params.password);
            settings.writeInteger(u"APPLICATION", u"CONNECT", 1);
            ASSERT_TRUE(settings.flush()) << settings.errorText().toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        local.reset();
        serverSide.reset();
        server.reset();
    }

    void SetUp() override
    {
        if (!office::officeRefusal().isEmpty())
            GTEST_SKIP() << office::officeRefusal().toStdString();
        ASSERT_TRUE(server->isRunning()) << "the office's data server did not run";
        ASSERT_EQ(setupRun.exitCode, 0) << setupRun.errors.toStdString();
        for (const Computer *pc : {&a, &b, &c})
            QFile::remove(pc->file(QStringLiteral("out.xml")));
    }

    static QString slot(int n) { return systemData + QStringLiteral("/%1").arg(n, 4, 10, QChar(u'0')); }
    static QString database(int n) { return slot(n) + QStringLiteral("/TMACC.FDB"); }
    static QStringList exportArguments(const Computer &pc, int n, const QString &op = QStringLiteral("10"))
    {
        return {QStringLiteral("export"), QStringLiteral("--data"), slot(n), QStringLiteral("--operator"), op,
                QStringLiteral("--out"), pc.file(QStringLiteral("out.xml"))};
    }
    static QStringList withOperator(QStringList arguments, int n, const QString &op)
    {
        return arguments << QStringLiteral("--data") << slot(n) << QStringLiteral("--operator") << op;
    }

    /// A database of the server, as a client opens it.
    static fb::Attachment openOnServer(const QString &path) { return fb::Attachment::open(server->remote(path), server->params); }
    static int count(const QString &path, const QString &select)
    {
        fb::Attachment db = openOnServer(path);
        fb::Transaction t(db);
        fb::TransactionScope scope(t);
        return fb::Statement(t, select).first()->at(0).toInt();
    }
    static void execute(const QString &path, const QString &sql)
    {
        fb::Attachment db = openOnServer(path);
        fb::Transaction t(db);
        t.start();
        fb::Statement(t, sql).execute();
        t.commit();
    }
    /// The server's attachments to the company database of slot n, but the caller's.
    static int attachments(int n)
    {
        return count(database(n), QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION "
                                                 "AND MON$SYSTEM_FLAG=0"));
    }
    static QString version(int n)
    {
        fb::Attachment db = openOnServer(database(n));
        fb::Transaction t(db);
        fb::TransactionScope scope(t);
        const auto row = fb::Statement(t, QStringLiteral("SELECT MAJOR||'.'||MINOR1||'.'||MINOR2 AS V FROM ACCVERSION WHERE REC=1")).first();
        return (*row)[u"V"].toString();
    }
    /// The validation service on the server finds nothing wrong with slot n's database.
    static void expectValid(int n)
    {
        fb::ServiceManager services;
        services.attach(server->hostPort(), server->params);
        const QStringList lines = services.validate(database(n));
        services.detach();
        for (const QString &line : lines)
            EXPECT_TRUE(line.trimmed().isEmpty()) << line.toStdString();
    }

    /// A's export of slot n, standing still while it has the data set open (stopped as
    /// it begins to write its file).
    static std::unique_ptr<Process> holdingExport(const Computer &pc, int n)
    {
        auto run = std::make_unique<Process>(pc, QStringLiteral(RDRENDO_CLI_BINARY), exportArguments(pc, n),
                                         office::stoppingAt(pc.environment(), office::temporaryOf(pc.file(QStringLiteral("out.xml")))));
        EXPECT_TRUE(run->waitUntilStopped()) << "the export did not reach its file: " << run->finish().errors.toStdString();
        return run;
    }

    static inline std::unique_ptr<rdr::fbtest::LoopbackServer> server;
    static inline std::unique_ptr<rdr::fbtest::TempFolder> serverSide;
    static inline std::unique_ptr<QTemporaryDir> local;
    static inline QString systemData;
    static inline clitest::RunResult setupRun;
    static inline Computer a, b, c;
};

} // namespace

TEST_F(ClientServer, TwoComputersListAndExportTheSameDataSetAtOnceAndGetTheSameFile)
{
    const QString go = local->filePath(QStringLiteral("go"));
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10"), QStringLiteral("--format"),
                      QStringLiteral("tsv")},
          QStringList()}) {
        QFile::remove(go);
        std::vector<std::unique_ptr<Process>> runs;
        for (const Computer *pc : {&a, &b}) {
            QProcessEnvironment env = pc->environment();
            env.insert(QStringLiteral("RDR_GO"), go);
            // Two operators (one operator is logged on at one computer at a time).
            const QString op = pc == &a ? QStringLiteral("10") : QStringLiteral("20");
            QStringList args = arguments.isEmpty() ? exportArguments(*pc, 1, op) : arguments;
            if (!arguments.isEmpty())
                args[2] = op;
            runs.push_back(std::make_unique<Process>(*pc, QStringLiteral(RDRENDO_CLI_BINARY), args, env));
        }
        QThread::msleep(100);
        QFile(go).open(QIODevice::WriteOnly);
        const clitest::RunResult ra = runs[0]->finish();
        const clitest::RunResult rb = runs[1]->finish();
        ASSERT_EQ(ra.exitCode, 0) << ra.errors.toStdString();
        ASSERT_EQ(rb.exitCode, 0) << rb.errors.toStdString();
        if (!arguments.isEmpty()) {
            EXPECT_TRUE(rb.output.contains(QStringLiteral("トルメア商事"))) << rb.output.toStdString();
            EXPECT_TRUE(ra.output.contains(QStringLiteral("トルメア商事"))) << ra.output.toStdString();
        }
    }
    clitest::expectSampleIntermediateFile(a.file(QStringLiteral("out.xml")));
    EXPECT_EQ(office::bytesOf(a.file(QStringLiteral("out.xml"))), office::bytesOf(b.file(QStringLiteral("out.xml"))));
    // Both logged off and gone from the data set.
    EXPECT_EQ(count(systemData + QStringLiteral("/TMSYS.FDB"), QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), 0);
    EXPECT_EQ(count(database(1), QStringLiteral("SELECT COUNT(*) FROM OPINF")), 0);
    EXPECT_EQ(attachments(1), 0);
}

TEST_F(ClientServer, WhileOneComputerHasADataSetOpenTheOthersRestoreRebuildAndUpdateAreRefusedAndNothingChanges)
{
    // B's backup of slot 1, taken through the server before anybody uses it.
    const QString saved = b.file(QStringLiteral("saved.fbk"));
    const clitest::RunResult backup =
        office::cli(b, {QStringLiteral("backup"), QStringLiteral("--data"), slot(1), QStringLiteral("--out"), saved});
    ASSERT_EQ(backup.exitCode, 0) << backup.errors.toStdString();
    ASSERT_GT(QFileInfo(saved).size(), 0);

    const std::unique_ptr<Process> holder = holdingExport(a, 1);
    ASSERT_GE(attachments(1), 1) << "A does not have the data set open";
    // An old data version, so that the update has a step to run.
    execute(database(1), QStringLiteral("UPDATE ACCVERSION SET MAJOR=9, MINOR1=0, MINOR2=5 WHERE REC=1"));
    const int accountsBefore = count(database(1), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST"));

    struct Refusal {
        const char *what;
        QStringList arguments;
        QString text;
    };
    const Refusal refusals[] = {
        {"restore",
         {QStringLiteral("restore"), QStringLiteral("--data"), slot(1), QStringLiteral("--in"), saved},
         QStringLiteral("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。")},
        {"rebuild",
         withOperator({QStringLiteral("rebuild")}, 1, QStringLiteral("20")),
         QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間はデータの再構築は行えません。")},
        {"update",
         {QStringLiteral("update"), QStringLiteral("--data"), slot(1)},
         QStringLiteral("現在、他のオペレータが会計データを利用中です。")},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        for (const Computer *pc : {&b, &c}) {
            const clitest::RunResult run = office::cli(*pc, r.arguments);
            EXPECT_EQ(run.exitCode, 2) << run.output.toStdString();
            EXPECT_TRUE(run.errors.contains(r.text)) << run.errors.toStdString();
        }
    }
    EXPECT_EQ(version(1), QStringLiteral("9.0.5"));
    EXPECT_EQ(count(database(1), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST")), accountsBefore);

    // A goes on and writes its file from the data set it had open.
    execute(database(1), QStringLiteral("UPDATE ACCVERSION SET MAJOR=10, MINOR1=2, MINOR2=0 WHERE REC=1"));
    holder->signal(SIGCONT);
    const clitest::RunResult done = holder->finish();
    ASSERT_EQ(done.exitCode, 0) << done.errors.toStdString();
    clitest::expectSampleIntermediateFile(a.file(QStringLiteral("out.xml")));
    expectValid(1);

    // With nobody attached, B's rebuild runs on the server and leaves no files behind.
    const QStringList before = QDir(slot(1)).entryList(QDir::Files | QDir::Hidden);
    const clitest::RunResult rebuilt = office::cli(b, withOperator({QStringLiteral("rebuild")}, 1, QStringLiteral("20")));
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.errors.toStdString();
    EXPECT_TRUE(rebuilt.output.contains(QStringLiteral("データの再構築は適正に行われました。"))) << rebuilt.output.toStdString();
    EXPECT_EQ(QDir(slot(1)).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(count(database(1), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST")), accountsBefore);
    EXPECT_EQ(count(systemData + QStringLiteral("/TMSYS.FDB"), QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE DATALOCK<>0")), 0)
        << "the rebuild's lock stayed";
    expectValid(1);
    const clitest::RunResult after = office::cli(c, exportArguments(c, 1, QStringLiteral("20")));
    ASSERT_EQ(after.exitCode, 0) << after.errors.toStdString();
    EXPECT_EQ(office::bytesOf(c.file(QStringLiteral("out.xml"))), office::bytesOf(a.file(QStringLiteral("out.xml"))));
}

// The lock column's lock, as it stands in the server's catalogue (the window's part of
// the lock column is the data selection's): a data set locked by one operator is
// refused to the others, whose data set it is not to open.
TEST_F(ClientServer, ADataSetLockedByOneOperatorIsRefusedToAnotherOperatorOfAnotherComputer)
{
    execute(systemData + QStringLiteral("/TMSYS.FDB"), QStringLiteral("UPDATE DATALIST SET DATALOCK=10 WHERE REC=1"));
    const clitest::RunResult refused = office::cli(b, exportArguments(b, 1, QStringLiteral("20")));
    EXPECT_EQ(refused.exitCode, 2) << refused.output.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("このデータはデータロック中のため処理が行えません。")))
        << refused.errors.toStdString();
    EXPECT_FALSE(QFile::exists(b.file(QStringLiteral("out.xml"))));
    execute(systemData + QStringLiteral("/TMSYS.FDB"), QStringLiteral("UPDATE DATALIST SET DATALOCK=0 WHERE REC=1"));
    const clitest::RunResult free = office::cli(b, exportArguments(b, 1, QStringLiteral("20")));
    EXPECT_EQ(free.exitCode, 0) << free.errors.toStdString();
}

// How a computer dies with a data set open: its command-line export killed while it
// stands before its file, or its wizard killed after the data set was chosen at the window.
struct DeathCase {
    const char *name;
    bool atTheWindow;
};

void PrintTo(const DeathCase &c, std::ostream *os)
{
    *os << c.name;
}

class ClientServerDeath : public ClientServer, public ::testing::WithParamInterface<DeathCase> {
protected:
    /// pc opens slot 1 through the server and dies with it open (SIGKILL).
    void dieWithTheDataSetOpen(const Computer &pc)
    {
        if (!GetParam().atTheWindow) {
            const std::unique_ptr<Process> holder = holdingExport(pc, 1);
            ASSERT_GE(attachments(1), 1);
            holder->signal(SIGKILL);
            holder->finish();
            return;
        }
        // Its last logon chose the data server: the logon offers it, and the data
        // selection lists the server's catalogue, the sample corporation first.
        const Xvfb xvfb;
        ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
        windowtest::WindowDriver driver;
        driver.env = windowtest::WindowDriver::onDisplay(driver.env, xvfb);
        Process wizard(pc, QStringLiteral(RDRENDO_BINARY), {}, windowtest::WindowDriver::onDisplay(pc.environment(), xvfb));
        ASSERT_TRUE(wizard.running());
        driver.logOnAndOpenTheSelection(kPassword);
        driver.focus(driver.window(QStringLiteral("^データ選択（サーバー）$")));
        driver.key(QStringLiteral("Home Return"));
        driver.waitGone(QStringLiteral("^データ選択"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && wizard.running() && attachments(1) == 0)
            QThread::msleep(100);
        if (attachments(1) == 0) {
            wizard.signal(SIGKILL);
            FAIL() << "the wizard did not open the data set: " << wizard.finish().errors.toStdString();
        }
        ASSERT_TRUE(driver.isVisible(QStringLiteral("減価償却）$")));
        wizard.signal(SIGKILL);
        const clitest::RunResult killed = wizard.finish();
        ASSERT_EQ(killed.exitCode, -1) << "the wizard ended before it was killed: " << killed.errors.toStdString();
    }
};

// A computer killed while it has a data set open: the server drops its attachment with
// the connection, so the data set is free for the others at once (their restore, rebuild
// and update go through); its logon record stays until that computer logs on again;
// nothing of the data is lost.
TEST_P(ClientServerDeath, TheDataSetIsFreeAndWholeAtOnceAndTheLogonGoesAtTheComputersNextLogon)
{
    dieWithTheDataSetOpen(a);
    if (HasFatalFailure())
        return;
    // (The server notices the closed connection at once; a moment for its bookkeeping.)
    for (int tries = 0; tries < 50 && attachments(1) != 0; ++tries)
        QThread::msleep(100);
    EXPECT_EQ(attachments(1), 0) << "the server kept the dead computer's attachment";
    const QString system = systemData + QStringLiteral("/TMSYS.FDB");
    EXPECT_EQ(count(system, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE PCNAME='pc-a'")), 1);
    const int accountsBefore = count(database(1), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST"));

    // B restores a backup of it at once (free), rebuilds it and runs its update; C exports it.
    const QString saved = b.file(QStringLiteral("saved.fbk"));
    clitest::RunResult r = office::cli(b, {QStringLiteral("backup"), QStringLiteral("--data"), slot(1), QStringLiteral("--out"), saved});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    r = office::cli(b, {QStringLiteral("restore"), QStringLiteral("--data"), slot(1), QStringLiteral("--in"), saved});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    r = office::cli(b, withOperator({QStringLiteral("rebuild")}, 1, QStringLiteral("20")));
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("データの再構築は適正に行われました。"))) << r.output.toStdString();
    r = office::cli(b, {QStringLiteral("update"), QStringLiteral("--data"), slot(1)});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    expectValid(1);
    EXPECT_EQ(count(database(1), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST")), accountsBefore);
    r = office::cli(c, exportArguments(c, 1, QStringLiteral("20")));
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    clitest::expectSampleIntermediateFile(c.file(QStringLiteral("out.xml")));
    // A's operator stays logged on at A for the others: another computer's logon never
    // takes A's record back; A's next logon does.
    r = office::cli(c, exportArguments(c, 1, QStringLiteral("10")));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("指定したユーザーは既にシステムへログインしているため"))) << r.errors.toStdString();
    EXPECT_EQ(count(system, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE PCNAME='pc-a'")), 1);
    r = office::cli(a, {QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10")});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(count(system, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), 0);
    r = office::cli(c, exportArguments(c, 1, QStringLiteral("10")));
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientServerDeath,
                         ::testing::Values(DeathCase{"CommandLineInItsExport", false}, DeathCase{"WindowWithTheDataSetOpen", true}),
                         [](const auto &info) { return std::string(info.param.name); });
