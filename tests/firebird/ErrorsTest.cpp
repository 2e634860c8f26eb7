// Errors keep Firebird's status code, SQLCODE and SQLSTATE; transactions and
// attachments end cleanly.

#include "FbTestSupport.h"
#include "firebird/FbError.h"
#include "firebird/Statement.h"

using namespace rdr;

namespace {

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

} // namespace

TEST(FbErrors, MissingDatabaseFileIsAnIoError)
{
    fbtest::TempFolder dir;
    const QString missing = dir.file("nothing/tmacc.fdb");
    const fb::FbError e = errorOf([&] { fb::Attachment::open(missing, fbtest::embeddedParams()); });
    EXPECT_EQ(e.iscCode(), fb::gds::io_error);
    EXPECT_EQ(e.iscCode(), 335544344);
    EXPECT_EQ(e.sqlCode(), -902);
    EXPECT_EQ(e.sqlState(), QStringLiteral("08001"));
    EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
    EXPECT_STREQ(e.what(), e.message().toStdString().c_str());
}

TEST(FbErrors, StatementErrorsCarryCodesAndState)
{
    fbtest::TempFolder dir;
    fb::Attachment att = fb::Attachment::open(fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("c.fdb")),
                                              fbtest::embeddedParams());
    fb::Transaction tra(att);
    tra.start();

    const fb::FbError syntax = errorOf([&] { fb::Statement(tra, "SELEC 1 FROM RDB$DATABASE").execute(); });
    EXPECT_EQ(syntax.iscCode(), fb::gds::dsql_error);
    EXPECT_EQ(syntax.sqlCode(), -104);
    EXPECT_EQ(syntax.sqlState(), QStringLiteral("42000"));

    const fb::FbError duplicate = errorOf([&] {
        fb::Statement(tra, "INSERT INTO SISETUMST (SCODE, SNAME) VALUES (' ', '重複')").execute();
    });
    EXPECT_EQ(duplicate.iscCode(), 335544665); // isc_unique_key_violation
    EXPECT_EQ(duplicate.sqlState(), QStringLiteral("23000"));
    EXPECT_TRUE(duplicate.message().contains(QStringLiteral("PK_SISETUMST"))) << duplicate.message().toStdString();
}

TEST(FbTransactions, NowaitConflictFailsAtOnceAndScopesEndOnlyWhatTheyStarted)
{
    fbtest::TempFolder dir;
    const QString db = fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("c.fdb"));
    fb::Attachment a = fb::Attachment::open(db, fbtest::embeddedParams());
    fb::Attachment b = fb::Attachment::open(db, fbtest::embeddedParams());
    fb::Transaction ta(a), tb(b);
    ta.start();
    tb.start();
    fb::Statement(ta, "UPDATE ACCVERSION SET MEMO = 'a' WHERE REC = 1").execute();
    const fb::FbError conflict = errorOf([&] { fb::Statement(tb, "UPDATE ACCVERSION SET MEMO = 'b' WHERE REC = 1").execute(); });
    EXPECT_EQ(conflict.iscCode(), 335544336); // isc_deadlock: update conflicts with concurrent update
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

TEST(FbTransactions, DetachRollsBackAndLaterUseReportsIt)
{
    fbtest::TempFolder dir;
    const QString db = fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("c.fdb"));
    fb::Attachment att = fb::Attachment::open(db, fbtest::embeddedParams());
    fb::Transaction tra(att, fb::TransactionParams::concurrency());
    tra.start();
    fb::Statement st(tra, "UPDATE ACCVERSION SET MEMO = 'never' WHERE REC = 1");
    st.execute();
    att.detach();
    EXPECT_FALSE(tra.isActive());
    EXPECT_THROW(st.execute(), fb::FbError);

    // The same objects work again after a new attach.
    att.attach(db, fbtest::embeddedParams());
    tra.start();
    EXPECT_EQ(fb::Statement(tra, "SELECT MEMO FROM ACCVERSION WHERE REC = 1").first()->at(0).toString(),
              QStringLiteral("created"));
    st.execute(); // prepared again on the new attachment
    tra.commit();
}
