// Every way a handle ends leaves nothing open in the engine: attachments, transactions,
// statements and cursors, seen from a second attachment through the monitoring tables,
// also when the call that ends them fails (commit, rollback, close on a handle the
// engine already ended).

#include "FbTestSupport.h"
#include "firebird/FbError.h"
#include "firebird/Statement.h"

#include <functional>
#include <vector>

using namespace rdr;

namespace {

// Compares the life of the C++ objects with what the engine itself still holds open. The fixture
// makes two attachments to one fresh database copy: att does the work, and observer reads the MON$
// tables, so that the counting queries do not count themselves. SetUp stores the connection number
// of att in id, by which monitored() filters, while otherAttachments() counts whatever is attached
// besides observer. The tests then move, drop, close or break a handle and count again. The
// failures come from a rollback under an open cursor, a trigger that refuses the commit, and an
// attachment that the engine shuts down.
class Handles : public testing::Test
{
protected:
    void SetUp() override
    {
        db = fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("tmacc.fdb"));
        att.attach(db, fbtest::embeddedParams());
        observer.attach(db, fbtest::embeddedParams());
        fb::Transaction t(att);
        t.start();
        // The engine's own number for att; it holds only for this attachment and is not renewed
        // when a test attaches again.
        id = fb::Statement(t, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE").first()->at(0).toInt64();
        // Ended here so that the tests start with no transaction open on att.
        t.commit();
    }

    /// Rows of a monitoring table that belong to the observed attachment, in a fresh
    /// snapshot.
    int monitored(const char *table, const char *condition = "1 = 1")
    {
        // The engine keeps its monitoring snapshot for the length of a transaction, so a reused
        // transaction would go on showing old counts. Each call therefore starts one of its own.
        fb::Transaction t(observer, fb::TransactionParams::concurrency().asReadOnly());
        t.start();
        // A table name cannot be a statement parameter, so table and condition are inserted as
        // text and must be valid SQL; only id is bound. The default condition "1 = 1" keeps the
        // AND complete.
        const int n = fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MON$ATTACHMENT_ID = :ID AND %2")
                                           .arg(QLatin1String(table), QLatin1String(condition)))
                          .set("ID", id)
                          .first()
                          ->at(0)
                          .toInt();
        t.commit();
        return n;
    }
    /// Other attachments to the database than the observer.
    int otherAttachments()
    {
        fb::Transaction t(observer, fb::TransactionParams::concurrency().asReadOnly());
        t.start();
        // The system flag leaves out the engine's own background attachments, which would
        // otherwise raise the count.
        const int n = fb::Statement(t, "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                       "AND MON$SYSTEM_FLAG = 0")
                          .first()
                          ->at(0)
                          .toInt();
        t.commit();
        return n;
    }

    // Members are destroyed in reverse order, so with dir declared first the attachments close
    // before the folder is removed.
    fbtest::TempFolder dir;
    QString db;
    fb::Attachment att;
    fb::Attachment observer;
    qint64 id = 0;
};

} // namespace

TEST_F(Handles, TransactionsAndCursorsEndWithTheirObjects)
{
    const char *open = "MON$STATE <> 0"; // running or a cursor between fetches
    {
        fb::Transaction left(att);
        left.start();
        // The count of 1 shows that the query does see an open transaction; without it, the 0
        // below would prove little.
        EXPECT_EQ(monitored("MON$TRANSACTIONS"), 1);
    }
    EXPECT_EQ(monitored("MON$TRANSACTIONS"), 0) << "a transaction rolls back when its object goes";

    fb::Transaction tra(att);
    tra.start();
    {
        fb::Transaction other(att);
        other.start();
        // Both transactions are running here, so the count goes from 2 to 1: the former one of tra
        // ends, and tra takes over that of other, whose destructor then has nothing left to end.
        tra = std::move(other);
    }
    EXPECT_EQ(monitored("MON$TRANSACTIONS"), 1) << "the transaction moved over rolls back";
    {
        // tra is already running, so this scope must leave it alone even without a commit; the
        // rollback below still needs it active.
        fb::TransactionScope scope(tra);
        EXPECT_FALSE(scope.startedHere());
    }
    tra.rollback();
    {
        // Now tra is idle, so the scope starts it and has to roll it back at the closing brace.
        fb::TransactionScope scope(tra);
        fb::Statement(tra, "UPDATE ACCVERSION SET MEMO = 'scope' WHERE REC = 1").execute();
    }
    EXPECT_EQ(monitored("MON$TRANSACTIONS"), 0) << "an uncommitted scope rolls back what it started";

    tra.start();
    {
        fb::Statement st(tra, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS");
        {
            fb::ResultSet rs = st.open();
            // One row is fetched and more are waiting, which keeps the cursor open in the engine
            // while it is counted.
            ASSERT_TRUE(rs.next());
            EXPECT_EQ(monitored("MON$STATEMENTS", open), 1);
        }
        EXPECT_EQ(monitored("MON$STATEMENTS", open), 0) << "a cursor left half-read closes";
        fb::ResultSet moved = st.open();
        ASSERT_TRUE(moved.next());
        moved = fb::ResultSet();
        EXPECT_EQ(monitored("MON$STATEMENTS", open), 0) << "a cursor moved over closes";
        // Closing a cursor does not free its statement: without the state condition the prepared
        // statement still counts as 1, until st goes at the end of the block.
        EXPECT_EQ(monitored("MON$STATEMENTS"), 1);
    }
    EXPECT_EQ(monitored("MON$STATEMENTS"), 0) << "a statement is freed with its object";
    tra.commit();
    EXPECT_EQ(monitored("MON$TRANSACTIONS"), 0);
}

TEST_F(Handles, AFailedCommitKeepsTheTransactionToRollBack)
{
    {
        fb::Transaction ddl(att);
        ddl.start();
        ddl.executeImmediate("CREATE EXCEPTION E_REFUSED 'commit refused'");
        // The exception is committed first because the body of the trigger refers to it.
        ddl.commit();
        ddl.start();
        // The trigger fires on commits of other transactions too, but raises only where REFUSE is
        // '1'. With the variable unset the comparison yields null, which IF takes as not true, so
        // this setup and the commits in monitored() pass.
        ddl.executeImmediate("CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                             "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE') = '1') THEN EXCEPTION E_REFUSED; END");
        ddl.commit();
    }
    fb::Transaction tra(att);
    tra.start();
    fb::Statement(tra, "UPDATE ACCVERSION SET MEMO = 'refused' WHERE REC = 1").execute();
    // The variable belongs to this transaction and disappears with it. first() fetches the row,
    // which makes the engine evaluate the function.
    fb::Statement(tra, "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE', '1') FROM RDB$DATABASE").first();
    try {
        tra.commit();
        FAIL() << "the commit trigger did not refuse";
    } catch (const fb::FbError &e) {
        EXPECT_TRUE(e.is(isc_except)) << e.iscCode() << " " << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("commit refused"))) << e.message().toStdString();
    }
    ASSERT_TRUE(tra.isActive()) << "a failed commit leaves the transaction with its object";
    EXPECT_EQ(monitored("MON$TRANSACTIONS"), 1);
    // The trigger is bound to commits, so a rollback remains possible.
    tra.rollback();
    EXPECT_EQ(monitored("MON$TRANSACTIONS"), 0);

    // A new transaction has no REFUSE variable, so its commit below goes through although the
    // trigger still exists.
    tra.start();
    EXPECT_EQ(fb::Statement(tra, "SELECT MEMO FROM ACCVERSION WHERE REC = 1").first()->at(0).toString(),
              QStringLiteral("created"));
    tra.commit();
}

TEST_F(Handles, ACursorWhoseTransactionEndedFailsAndStillEnds)
{
    fb::Transaction tra(att);
    tra.start();
    fb::Statement st(tra, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS");
    fb::ResultSet rs = st.open();
    ASSERT_TRUE(rs.next());
    tra.rollback(); // ends the cursor in the engine; the cursor object still holds it
    EXPECT_THROW(rs.next(), fb::FbError);
    EXPECT_THROW(rs.close(), fb::FbError);
    // Replacing the cursor must not throw, even though its explicit close() has just failed.
    rs = fb::ResultSet();
    EXPECT_EQ(monitored("MON$STATEMENTS", "MON$STATE <> 0"), 0);

    // The statement runs again in a new transaction.
    tra.start();
    rs = st.open();
    EXPECT_TRUE(rs.next());
    rs.close();
    tra.commit();
}

TEST_F(Handles, CreateLeavesOneAttachmentAndAFailedCreateOrAttachNone)
{
    // The one attachment is att from the fixture; it is detached next so that the later counts on
    // db start from 0.
    EXPECT_EQ(otherAttachments(), 1);
    att.detach();
    EXPECT_EQ(otherAttachments(), 0);

    // Create attaches twice (NONE to create, then the asked character set): only the
    // second stays.
    const QString created = dir.file("created.fdb");
    fb::Attachment fresh;
    fresh.create(created, fbtest::embeddedParams());
    {
        fb::Attachment watch = fb::Attachment::open(created, fbtest::embeddedParams());
        fb::Transaction t(watch);
        t.start();
        // The two are fresh and watch. A third would be the first attachment of create() left
        // open.
        EXPECT_EQ(fb::Statement(t, "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0").first()->at(0).toInt(), 2);
        // Leaving out the connection of watch itself leaves one row, that of fresh.
        EXPECT_EQ(fb::Statement(t, "SELECT MON$CHARACTER_SET_ID FROM MON$ATTACHMENTS "
                                   "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0")
                      .first()
                      ->at(0)
                      .toInt(),
                  5) << "SJIS_0208";
        t.commit();
    }

    // Failed attempts leave the object empty and the database unattached.
    fb::Attachment failed;
    // db already exists, so the create has to be refused.
    EXPECT_THROW(failed.create(db, fbtest::embeddedParams()), fb::FbError);
    EXPECT_FALSE(failed.isConnected());
    EXPECT_THROW(failed.attach(dir.file("nothing/tmacc.fdb"), fbtest::embeddedParams()), fb::FbError);
    EXPECT_FALSE(failed.isConnected());
    EXPECT_EQ(otherAttachments(), 0);
    failed.attach(db, fbtest::embeddedParams());
    EXPECT_EQ(otherAttachments(), 1);
    failed = fb::Attachment();
    EXPECT_EQ(otherAttachments(), 0) << "an attachment moved over detaches";
}

TEST_F(Handles, AnAttachmentEndedByTheEngineStillEndsAndAttachesAgain)
{
    // A transaction is left running so that the detach below has something to clean up on a dead
    // attachment.
    fb::Transaction tra(att);
    tra.start();
    {
        fb::Transaction t(observer);
        t.start();
        // Deleting its row in MON$ATTACHMENTS is how Firebird lets one attachment shut down
        // another.
        fb::Statement(t, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID").set("ID", id).execute();
        t.commit();
    }
    // Run in this order: first ordinary work, then the rollback. Both must report the shutdown
    // rather than some follow-up error.
    for (const auto &use : std::vector<std::function<void()>>{
             [&] { fb::Statement(tra, "SELECT 1 FROM RDB$DATABASE").first(); }, [&] { tra.rollback(); }}) {
        try {
            use();
            ADD_FAILURE() << "no error";
        } catch (const fb::FbError &e) {
            EXPECT_TRUE(e.is(isc_att_shutdown)) << e.iscCode() << " " << e.message().toStdString();
            // Losing one attachment is not fatal, as the program can attach again, which the end
            // of this test does.
            EXPECT_FALSE(e.isFatal());
        }
    }
    EXPECT_TRUE(tra.isActive()) << "a failed rollback leaves the transaction with its object";
    att.detach(); // the transaction's second rollback fails as well and lets it go
    EXPECT_FALSE(tra.isActive());
    EXPECT_FALSE(att.isConnected());

    att.attach(db, fbtest::embeddedParams());
    // The new attachment has another number than id, so monitored() would miss it; this count does
    // not depend on id.
    EXPECT_EQ(otherAttachments(), 1);
    tra.start();
    EXPECT_EQ(fb::Statement(tra, "SELECT COUNT(*) FROM RDB$DATABASE").first()->at(0).toInt(), 1);
    tra.commit();
}
