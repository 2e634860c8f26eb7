// Errors keep Firebird's status code, SQLCODE and SQLSTATE; transactions and
// attachments end cleanly.

#include "FbTestSupport.h"
#include "firebird/FbError.h"
#include "firebird/RowWrite.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace rdr;

namespace {

// Provokes failures in the Firebird layer and checks what the resulting exception tells the
// caller. Where a test inspects the error, the failing call goes as a lambda through errorOf,
// which returns a copy of the caught FbError so that several properties of one failure can be
// checked. If the lambda does not throw, errorOf records a test failure and returns an error with
// zero codes, so the checks after it still run. Exceptions of other types pass through to gtest.
// The transaction tests read a row back afterwards to see which of the competing or abandoned
// updates survived.
fb::FbError errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const fb::FbError &e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return fb::FbError(0, 0, {}, {});
}

/// A loopback port nobody listens on: bound for a moment by the system's choice, then
/// given back.
QString closedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces zero the port as well, and binding to port 0 makes the system choose a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The order matters: bind picks the port, then getsockname writes it into addr. The || chain
    // stops at the first call that fails.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        throw std::runtime_error("no loopback port");
    ::close(fd);
    // sin_port is in network byte order, so it has to be converted before it is printed as a
    // number.
    return QString::number(ntohs(addr.sin_port));
}

} // namespace

TEST(FbErrors, MissingDatabaseFileIsAnIoError)
{
    fbtest::TempFolder dir;
    // The folder "nothing" is never created, so the path cannot be opened whatever rights the test
    // runs with.
    const QString missing = dir.file("nothing/tmacc.fdb");
    const fb::FbError e = errorOf([&] { fb::Attachment::open(missing, fbtest::embeddedParams()); });
    EXPECT_EQ(e.iscCode(), isc_io_error);
    EXPECT_EQ(e.iscCode(), isc_io_error);
    EXPECT_EQ(e.sqlCode(), -902);
    EXPECT_EQ(e.sqlState(), QStringLiteral("08001"));
    // The message has to name the path, so that a user can tell which database was not found.
    EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
    // what() must carry the same text as message(), encoded as UTF-8.
    EXPECT_STREQ(e.what(), e.message().toStdString().c_str());
}

TEST(FbErrors, StatementErrorsCarryCodesAndState)
{
    fbtest::TempFolder dir;
    fb::Attachment att = fb::Attachment::open(fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("c.fdb")),
                                              fbtest::embeddedParams());
    fb::Transaction tra(att);
    tra.start();

    // The misspelled keyword is intended. The status code is only the general isc_dsql_error;
    // SQLCODE -104 narrows it down to the syntax.
    const fb::FbError syntax = errorOf([&] { fb::Statement(tra, "SELEC 1 FROM RDB$DATABASE").execute(); });
    EXPECT_EQ(syntax.iscCode(), isc_dsql_error);
    EXPECT_EQ(syntax.sqlCode(), -104);
    EXPECT_EQ(syntax.sqlState(), QStringLiteral("42000"));

    // The insert relies on the template already holding a row whose SCODE is blank, so the new row
    // collides with it in the primary key.
    const fb::FbError duplicate = errorOf([&] {
        fb::Statement(tra, "INSERT INTO SISETUMST (SCODE, SNAME) VALUES (' ', '重複')").execute();
    });
    EXPECT_TRUE(duplicate.is(isc_unique_key_violation)) << duplicate.iscCode();
    EXPECT_EQ(duplicate.sqlState(), QStringLiteral("23000"));
    EXPECT_TRUE(duplicate.message().contains(QStringLiteral("PK_SISETUMST"))) << duplicate.message().toStdString();
}

// One company database attached twice, as two computers have it, each with a
// transaction of its own.
struct TwoAttachments {
    fbtest::TempFolder dir;
    QString db = fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("c.fdb"));
    fb::Attachment a = fb::Attachment::open(db, fbtest::embeddedParams());
    fb::Attachment b = fb::Attachment::open(db, fbtest::embeddedParams());
    fb::Transaction ta{a}, tb{b};
};

TEST(FbTransactions, NowaitConflictFailsAtOnceAndScopesEndOnlyWhatTheyStarted)
{
    TwoAttachments two;
    fb::Transaction &ta = two.ta, &tb = two.tb;
    ta.start();
    tb.start();
    fb::Statement(ta, "UPDATE ACCVERSION SET MEMO = 'a' WHERE REC = 1").execute();
    const fb::FbError conflict = errorOf([&] { fb::Statement(tb, "UPDATE ACCVERSION SET MEMO = 'b' WHERE REC = 1").execute(); });
    EXPECT_TRUE(conflict.is(isc_deadlock)) << conflict.iscCode(); // update conflicts with concurrent update
    tb.rollback();
    ta.rollback();

    // A scope inside a caller's transaction leaves it running.
    ta.start();
    {
        fb::TransactionScope scope(ta);
        EXPECT_FALSE(scope.startedHere());
        fb::Statement(ta, "UPDATE ACCVERSION SET MEMO = 'kept' WHERE REC = 1").execute();
        scope.commit();
    }
    EXPECT_TRUE(ta.isActive());
    ta.commit();
    // A scope that started the transaction and was not committed rolls back.
    {
        fb::TransactionScope scope(ta);
        EXPECT_TRUE(scope.startedHere());
        fb::Statement(ta, "UPDATE ACCVERSION SET MEMO = 'lost' WHERE REC = 1").execute();
    }
    EXPECT_FALSE(ta.isActive());
    fb::TransactionScope read(tb);
    EXPECT_EQ(fb::Statement(tb, "SELECT MEMO FROM ACCVERSION WHERE REC = 1").first()->at(0).toString(),
              QStringLiteral("kept"));
}

TEST(FbTransactions, ARowAnotherComputerAddedFirstIsReadInsteadOfFailingTheInsert)
{
    TwoAttachments two;
    fb::Transaction &ta = two.ta, &tb = two.tb;
    ta.start();
    // The other side adds the row after this side found it missing.
    tb.start();
    fb::Statement(tb, "INSERT INTO ACCREG(AGROUP,ACODE,ATEXT) VALUES('G','K','theirs')").execute();
    tb.commit();

    fb::Statement mine(ta, "INSERT INTO ACCREG(AGROUP,ACODE,ATEXT) VALUES(:G,:K,'mine')");
    mine.set(QStringLiteral("G"), QStringLiteral("G")).set(QStringLiteral("K"), QStringLiteral("K"));
    EXPECT_FALSE(fb::InsertIfStillAbsent(mine));
    // The transaction goes on and reads their row; a row nobody has is added.
    EXPECT_EQ(fb::Statement(ta, "SELECT ATEXT FROM ACCREG WHERE AGROUP='G' AND ACODE='K'").first()->at(0).toString(),
              QStringLiteral("theirs"));
    mine.set(QStringLiteral("K"), QStringLiteral("K2"));
    EXPECT_TRUE(fb::InsertIfStillAbsent(mine));
    ta.commit();
    // Any other failure is the caller's.
    ta.start();
    fb::Statement broken(ta, "INSERT INTO ACCREG(AGROUP,ACODE) VALUES(NULL,'K3')");
    EXPECT_THROW(fb::InsertIfStillAbsent(broken), fb::FbError);
    ta.rollback();
}

TEST(FbTransactions, DetachRollsBackAndLaterUseReportsIt)
{
    fbtest::TempFolder dir;
    const QString db = fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("c.fdb"));
    fb::Attachment att = fb::Attachment::open(db, fbtest::embeddedParams());
    fb::Transaction tra(att, fb::TransactionParams::concurrency());
    tra.start();
    // The same statement object is executed three times: before the detach, without an attachment,
    // where it must throw, and on the new attachment.
    fb::Statement st(tra, "UPDATE ACCVERSION SET MEMO = 'never' WHERE REC = 1");
    st.execute();
    att.detach();
    EXPECT_FALSE(tra.isActive());
    EXPECT_THROW(st.execute(), fb::FbError);

    // The same objects work again after a new attach.
    att.attach(db, fbtest::embeddedParams());
    // Attaching again does not revive the old transaction, so it needs a new start().
    tra.start();
    // 'created' is the template's own value; reading it shows that the detach did not commit
    // 'never'.
    EXPECT_EQ(fb::Statement(tra, "SELECT MEMO FROM ACCVERSION WHERE REC = 1").first()->at(0).toString(),
              QStringLiteral("created"));
    st.execute(); // prepared again on the new attachment
    tra.commit();
}

// Failures of the engine, of a server that cannot be reached and of the layer itself,
// each tested by its name; only an unreachable server counts as a lost connection, the
// error after which the program cannot go on.
TEST(FbErrors, FailuresAreTestedByName)
{
    fbtest::TempFolder dir;
    const QString db = fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("c.fdb"));
    // Firebird writes a server as host/port. A database path follows after a colon, as in the
    // attach case below.
    const QString nowhere = QStringLiteral("127.0.0.1/") + closedLoopbackPort();
    // The cases share these three objects and depend on their order. The failed creates and
    // attaches must leave att empty for the case without an attachment; the commit case then
    // attaches it, and the last case starts tra on it.
    fb::Attachment att;
    fb::Transaction tra(att);
    fb::ServiceManager svc;
    // lostConnection is the expected answer of both isLostConnection() and isFatal().
    struct Case
    {
        const char *what;
        std::function<void()> action;
        ISC_STATUS code;
        bool lostConnection;
    };
    const Case cases[] = {
        {"create in a missing folder", [&] { att.create(dir.file("nothing/new.fdb"), fbtest::embeddedParams()); },
         isc_io_error, false},
        {"create over an existing file", [&] { att.create(db, fbtest::embeddedParams()); }, isc_io_error, false},
        {"attach to a server that does not listen",
         [&] { att.attach(nowhere + QStringLiteral(":") + db, fbtest::embeddedParams()); }, isc_network_error, true},
        {"services of a server that does not listen", [&] { svc.attach(nowhere, fbtest::embeddedParams()); },
         isc_network_error, true},
        {"transaction without an attachment", [&] { tra.start(); }, isc_bad_db_handle, false},
        {"services before attaching", [&] { svc.validate(db); }, isc_bad_svc_handle, false},
        {"commit of a transaction never started",
         [&] {
             // This attach succeeds, so the expected error can come only from the commit.
             att.attach(db, fbtest::embeddedParams());
             tra.commit();
         },
         isc_bad_trans_handle, false},
        {"a column the result lacks",
         [&] {
             // The error arises while reading the row, so tra stays active, which the check after
             // the loop relies on.
             tra.start();
             (void)fb::Statement(tra, "SELECT 1 AS ONE FROM RDB$DATABASE").first()->operator[]("TWO");
         },
         isc_dsql_field_err, false},
    };
    for (const Case &c : cases) {
        // Adds the name of the case to each failure reported in this pass, including "no error"
        // from errorOf.
        SCOPED_TRACE(c.what);
        const fb::FbError e = errorOf(c.action);
        EXPECT_TRUE(e.is(c.code)) << e.iscCode() << " " << e.message().toStdString();
        EXPECT_EQ(e.isLostConnection(), c.lostConnection);
        EXPECT_EQ(e.isFatal(), c.lostConnection);
        EXPECT_FALSE(e.isServerConsistencyError());
    }
    // Nothing failed half-way: the objects work as before.
    EXPECT_TRUE(tra.isActive());
    tra.rollback();
    // No server is named here, so the object that failed against the closed port now attaches
    // locally.
    svc.attach({}, fbtest::embeddedParams());
    EXPECT_TRUE(svc.isAttached());
}
