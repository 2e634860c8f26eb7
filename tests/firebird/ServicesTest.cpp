// The services manager of the embedded engine: backup, restore, validation and the
// attached-database list.

#include "FbTestSupport.h"
#include "firebird/FbError.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"

#include <QFileInfo>

using namespace rdr;

// The marker text is written before the backup and read from a different file after the restore,
// so it can only have come through the backup file.
TEST(EmbeddedServices, BackupAndRestoreKeepTheData)
{
    fbtest::TempFolder dir;
    const QString db = fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("tmacc.fdb"));
    {
        // The block ends the transaction and closes the attachment before the service opens the
        // same file.
        fb::Attachment att = fb::Attachment::open(db, fbtest::embeddedParams());
        fb::Transaction tra(att);
        tra.start();
        fb::Statement(tra, "UPDATE ACCVERSION SET MEMO = '保存①' WHERE REC = 1").execute();
        tra.commit();
    }
    fb::ServiceManager svc;
    // The empty first argument names no server, so the service runs in the embedded engine.
    svc.attach({}, fbtest::embeddedParams());
    svc.backup(db, dir.file("tmacc.fbk"));
    ASSERT_GT(QFileInfo(dir.file("tmacc.fbk")).size(), 0);
    const QStringList log = svc.restore(dir.file("tmacc.fbk"), dir.file("restored.fdb"), {.verbose = true});
    EXPECT_FALSE(log.isEmpty()) << "verbose restore reports its steps";

    fb::Attachment restored = fb::Attachment::open(dir.file("restored.fdb"), fbtest::embeddedParams());
    fb::Transaction tra(restored);
    tra.start();
    EXPECT_EQ(fb::Statement(tra, "SELECT MEMO FROM ACCVERSION").first()->at(0).toString(), QStringLiteral("保存①"));
}

TEST(EmbeddedServices, ValidationPassesAHealthyDatabaseAndReportsAMissingFile)
{
    fbtest::TempFolder dir;
    const QString db = fbtest::databaseCopy(fb::DatabaseKind::System, dir.file("tmaccdef.fdb"));
    fb::ServiceManager svc;
    svc.attach({}, fbtest::embeddedParams());
    const QStringList output = svc.validate(db);
    for (const QString &line : output)
        EXPECT_TRUE(line.trimmed().isEmpty()) << line.toStdString();

    try {
        // FAIL returns from the test, so it is reached only if validating a missing file raises no
        // error.
        svc.validate(dir.file("missing.fdb"));
        FAIL() << "no error";
    } catch (const fb::FbError &e) {
        EXPECT_EQ(e.iscCode(), isc_io_error) << e.message().toStdString();
    }
}

TEST(EmbeddedServices, ValidationReportsADamagedDatabase)
{
    fbtest::TempFolder dir;
    const QString db = fbtest::databaseCopy(fb::DatabaseKind::Company, dir.file("tmacc.fdb"));
    {
        // Scribble over the body of every page after the header and the page inventory.
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 8192;
        // Pages 0 to 2 are left alone so that the file can still be recognised as a database.
        for (qint64 page = 3; page < pages; ++page) {
            // The first 16 bytes of each page stay as they are. Page 3 starts at 3 * 8192 = 24576,
            // so the bytes 24592 to 26591 are overwritten.
            f.seek(page * 8192 + 16);
            f.write(QByteArray(2000, '\x5a'));
        }
    }
    fb::ServiceManager svc;
    svc.attach({}, fbtest::embeddedParams());
    // Damage may show up as lines of output or as an exception from the validation itself. Either
    // one counts as reported.
    bool reported = false;
    try {
        for (const QString &line : svc.validate(db))
            reported = reported || !line.trimmed().isEmpty();
    } catch (const fb::FbError &) {
        reported = true;
    }
    EXPECT_TRUE(reported);
}

TEST(EmbeddedServices, AttachedDatabasesListTheFilesThisProcessHasOpen)
{
    // The embedded engine knows only its own process's attachments and answers the
    // list only to the administrator's name.
    fbtest::TempFolder dir;
    const QString db = fbtest::databaseCopy(fb::DatabaseKind::FileManagement, dir.file("tmfileman.fdb"));
    fb::ServiceManager svc;
    fb::ConnectParams admin = fbtest::embeddedParams();
    // Only the service manager gets this name; the database below is opened with the ordinary
    // parameters.
    admin.user = QStringLiteral("SYSDBA");
    svc.attach({}, admin);
    // The same list is read three times, before opening, while open and after detaching, so the
    // entry is tied to the attachment and not to the file existing.
    EXPECT_FALSE(svc.attachedDatabases().contains(db));
    fb::Attachment att = fb::Attachment::open(db, fbtest::embeddedParams());
    EXPECT_TRUE(svc.attachedDatabases().contains(db)) << svc.attachedDatabases().join(",").toStdString();
    att.detach();
    EXPECT_FALSE(svc.attachedDatabases().contains(db));

    fb::ServiceManager plain;
    // The attach stands outside the EXPECT_THROW: it must succeed under the ordinary name, and
    // only the query is refused.
    plain.attach({}, fbtest::embeddedParams());
    EXPECT_THROW(plain.attachedDatabases(), fb::FbError);
}
