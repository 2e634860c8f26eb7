// The server-side routines, called through SQL as the program calls them: with the
// embedded engine, or (RDR_THROUGH_SERVER) through the loopback server that the ctest
// fixture starts.

#include "../firebird/FbTestSupport.h"
#include "firebird/FbError.h"
#include "firebird/OperatorPassword.h"
#include "firebird/Statement.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using namespace rdr;

namespace {

// Calls the stored procedures and functions through SQL, then looks at the disk and the tables
// from the test process to see what they really did. The fixture gives each test two databases of
// its own, a folder below the data root and a folder outside it. Its helpers run one routine each
// in a transaction of their own, so a result can be checked as soon as the helper returns. The
// tests cover logon, ordinary file work, paths and links that lead out of the root, and a folder
// swapped with a link while the routines run. A return value of 0 may have several causes, so the
// refusal tests also check that nothing changed on disk.
struct Logon
{
    int num;
    int loginCode;
    int jobLevel;
};

// A file that is missing or cannot be opened reads as empty, so a comparison with non-empty
// content also proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when f goes out of scope, so the bytes are on disk before a routine looks for
// them. The assertion leaves only this function; the calling test runs on with a recorded failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// GoogleTest builds a new object of this class for each test, so no operator, logon record or file
// carries over through the members.
class ServerRoutines : public testing::Test
{
protected:
    // Both branches must fill the same members, because the tests do not know which engine they
    // run on. They differ in where root lies: a subfolder of the data root through the server, the
    // data root itself when embedded.
    void SetUp() override
    {
#ifdef RDR_THROUGH_SERVER
        server = fbtest::LoopbackServer::fromEnvironment();
        // A fatal failure in SetUp keeps the test body from running, so no test works with empty
        // connection parameters.
        ASSERT_TRUE(server.isRunning()) << "the loopback server fixture did not run";
        params = server.params;
        // The server process has its own configuration, so the test has to work below the data
        // root that the server already uses.
        work = std::make_unique<fbtest::TempFolder>(server.dataRoot());
        outsideDir = std::make_unique<fbtest::TempFolder>(server.folder);
        root = work->path();
        configuredRoot = server.dataRoot();
        const QString dbFolder = work->path();
        systemDb = server.remote(dbFolder + "/tmaccdef.fdb");
        fileManDb = server.remote(dbFolder + "/tmfileman.fdb");
        // The databases are created over the connection, so it is the server that makes their
        // files, just as it later drops them.
        fb::createDatabase(systemDb, fb::DatabaseKind::System, params);
        fb::createDatabase(fileManDb, fb::DatabaseKind::FileManagement, params);
#else
        params = fbtest::embeddedParams();
        work = std::make_unique<fbtest::TempFolder>();
        outsideDir = std::make_unique<fbtest::TempFolder>();
        // The root is a subfolder of the work folder, so the configuration file and the two
        // databases lie beside the data root and not in it.
        root = work->file("root");
        configuredRoot = root;
        // The folder has to exist before the configuration is read, since a configured root that
        // is missing is dropped from the list.
        QDir().mkpath(root);
        const QString config = work->file("udr.conf");
        writeFile(config, ("# data roots of this test\nDataRoot=" + root + "\n").toUtf8());
        // The embedded engine runs the routines inside this process, so they see its environment.
        // The variable is set before the attach, ahead of any SQL.
        qputenv("RDRENDO_UDR_CONFIG", config.toUtf8());
        systemDb = fbtest::databaseCopy(fb::DatabaseKind::System, work->file("tmaccdef.fdb"));
        fileManDb = fbtest::databaseCopy(fb::DatabaseKind::FileManagement, work->file("tmfileman.fdb"));
#endif
        outside = outsideDir->path();
        // Only the system database stays attached for the whole test; tests that need the file
        // management database open it themselves.
        sys.attach(systemDb, params);
    }

    void TearDown() override
    {
        // Firebird refuses to drop a database that another attachment still uses, so this one has
        // to go first.
        sys.detach();
#ifdef RDR_THROUGH_SERVER
        // Databases of the server are dropped through the server, never touched here.
        for (const QString &db : {systemDb, fileManDb}) {
            // Each database has its own try block, so a failed drop of the first does not keep the
            // second from being dropped. Errors are ignored because a test may have failed before
            // the database existed.
            try {
                fb::Attachment a = fb::Attachment::open(db, params);
                a.dropDatabase();
            } catch (const fb::FbError &) {
            }
        }
#endif
    }

    // Commits before it returns, so that the logon calls, which run in later transactions, see the
    // operator.
    void addOperator(int group, int code, const QString &password, int jobLevel, bool hashed = true)
    {
        fb::Transaction tra(sys);
        tra.start();
        fb::Statement st(tra, "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) "
                              "VALUES (:GROUPID, :OPCODE, :OPNAME, :JOBLEVEL, :PASWORD)");
        st.set("GROUPID", group).set("OPCODE", code).set("OPNAME", QStringLiteral("担当者%1").arg(code));
        st.set("JOBLEVEL", jobLevel);
        // An empty password is stored empty, not as the hash of an empty text. With hashed off the
        // text is stored as given, which lets a test show that such a row never admits anybody.
        st.set("PASWORD", password.isEmpty() || !hashed ? password : fb::hashOperatorPassword(password));
        st.execute();
        tra.commit();
    }

    // Returns the single row of a logon procedure. The procedure also writes the logon record in
    // this transaction, so with commit off the caller gets the answer but the record is undone.
    Logon logon(const char *procedure, const QString &pc, int code, const QString &password, bool commit = true,
                int group = 10000)
    {
        fb::Transaction tra(sys);
        tra.start();
        // A procedure name cannot be an SQL parameter, so it is put into the text; the values are
        // bound by name.
        fb::Statement st(tra, QStringLiteral("SELECT NUM, LOGINCODE, JOBLEVEL FROM %1(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)")
                                  .arg(QLatin1String(procedure)));
        st.set("PCNAME", pc).set("GROUPID", group).set("OPCODE", code).set("APPVERSION", 2).set("PASWORD", password);
        auto row = st.first();
        EXPECT_TRUE(row);
        if (commit)
            tra.commit();
        else
            tra.rollback();
        return {(*row)["NUM"].toInt(), (*row)["LOGINCODE"].toInt(), (*row)["JOBLEVEL"].toInt()};
    }

    // Folder modes go to DIRECTORYTEST and the others to FILEOPERATION; both answer 1 for done or
    // present and 0 for refused, failed or absent.
    int fileOp(const QString &mode, const QString &path1, const QString &path2 = {})
    {
        fb::Transaction tra(sys);
        tra.start();
        // DEXIST is caught by its first letter, MKDIR and RMDIR by their ending; FEXIST, FCOPY,
        // FDEL and an unknown word such as FOO fall to FILEOPERATION. Upper case serves only this
        // choice: the mode itself is passed on as written, so the routine's own handling of case
        // is tested.
        const bool dir = mode.toUpper().startsWith(u'D') || mode.toUpper().endsWith(QStringLiteral("DIR"));
        fb::Statement st(tra, dir ? QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)")
                                  : QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)"));
        st.set("MODE", mode).set("FILEPATH1", path1);
        // The statement for folders has no such parameter, so it is bound only for the file
        // procedure.
        if (!dir)
            st.set("FILEPATH2", path2);
        const int result = st.first()->at(0).toInt();
        tra.commit();
        return result;
    }

    /// SP_FILETOBLOB of path in its own transaction; nothing when the result is NULL.
    std::optional<QByteArray> fileToBlob(fb::Attachment &fm, const QString &path)
    {
        fb::Transaction tra(fm);
        tra.start();
        fb::Statement read(tra, "SELECT SP_FILETOBLOB(:PATH) FROM RDB$DATABASE");
        const auto row = read.set("PATH", path).first(); // the field lives in the row
        // Keeps a refusal apart from an empty file: NULL leaves the optional unset, while an empty
        // blob gives an empty array.
        std::optional<QByteArray> result;
        if (!row->at(0).isNull())
            result = row->at(0).toBytes();
        tra.commit();
        return result;
    }

    /// SP_BLOBTOFILE of content to path in its own transaction.
    int blobToFile(fb::Attachment &fm, const QString &path, const QByteArray &content)
    {
        fb::Transaction tra(fm);
        tra.start();
        // The CAST gives the untyped parameter a binary blob type, so the content travels as bytes
        // and not as text.
        fb::Statement write(tra, "SELECT SP_BLOBTOFILE(:PATH, CAST(:CONTENT AS BLOB SUB_TYPE BINARY)) FROM RDB$DATABASE");
        const int result = write.set("PATH", path).set("CONTENT", content).first()->at(0).toInt();
        tra.commit();
        return result;
    }

    // Nothing is committed here, since the call only asks for a name.
    QString shortName(const QString &path)
    {
        fb::Transaction tra(sys);
        tra.start();
        fb::Statement st(tra, "SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)");
        return st.set("LONGNAME", path).first()->at(0).toString();
    }

    fbtest::LoopbackServer server;
    fb::ConnectParams params;
    std::unique_ptr<fbtest::TempFolder> work, outsideDir;
    QString root;           ///< the test's folder below the data root
    // Equal to root with the embedded engine. Through the server it is the parent folder that all
    // tests share, so tests may try to remove it or climb out of it but must not put files there.
    QString configuredRoot; ///< the data root the module is configured with
    QString outside, systemDb, fileManDb;
    // Declared last and therefore destroyed first, before the folder that holds its database.
    fb::Attachment sys;
};

} // namespace

// The steps run in order and each commits, so the logon records left by one step decide the result
// of the next.
TEST_F(ServerRoutines, LogonChecksCodeAndPasswordAndRefusesASecondComputer)
{
    addOperator(10000, 1, QStringLiteral("pass ①"), 9);
    addOperator(10000, 2, QString(), 1);
    addOperator(10000, 3, QStringLiteral("plain"), 1, /*hashed*/ false);

    struct Step
    {
        const char *procedure;
        const char *pc;
        int code;
        const char *password;
        int num;
        int loginCode;
        int jobLevel;
    };
    // The number is 0 for a new logon, 1 for a repeated one from the same computer, -3 when
    // another computer holds the logon and -1 for a wrong code or password. The first success puts
    // operator 1 on PC-A, so 端末B then gets -3 from both procedures while PC-A gets 1.
    const Step steps[] = {
        {"LOGONUSERTEST", "PC-A", 1, "pass", -1, 0, 0},           // wrong password
        {"LOGONUSERTEST", "PC-A", 1, "pass ① ", -1, 0, 0},        // passed exactly as typed
        {"LOGONUSERTEST", "PC-A", 99, "pass ①", -1, 0, 0},        // no such operator
        {"LOGONUSERTEST", "PC-A", 3, "plain", -1, 0, 0},          // a stored plain text never matches
        {"LOGONUSERTEST", "PC-A", 1, "pass ①", 0, 1, 9},          // logged on
        {"LOGONUSERTEST", "端末B", 1, "pass ①", -3, 1, 9},         // already logged on elsewhere
        {"TE_LOGONUSERTEST", "端末B", 1, "pass ①", -3, 1, 9},
        {"LOGONUSERTEST", "PC-A", 1, "pass ①", 1, 1, 9},          // same computer again
        {"TE_LOGONUSERTEST", "端末B", 2, "x", -1, 0, 0},           // no password stored: only empty
        {"TE_LOGONUSERTEST", "端末B", 2, "", 0, 2, 1},
    };
    for (const Step &s : steps) {
        const Logon r = logon(s.procedure, QString::fromUtf8(s.pc), s.code, QString::fromUtf8(s.password));
        EXPECT_EQ(r.num, s.num) << s.procedure << " " << s.pc << " " << s.code << " '" << s.password << "'";
        // After -1 the other two columns are not compared; the zeros in the table only fill the
        // places.
        if (s.num >= 0 || s.num == -3) {
            EXPECT_EQ(r.loginCode, s.loginCode);
            EXPECT_EQ(r.jobLevel, s.jobLevel);
        }
    }

    fb::Transaction tra(sys);
    tra.start();
    fb::Statement list(tra, "SELECT OPCODE, GROUPID, OPERATORCODE, PCNAME, APPVERSION FROM LOGONUSERLIST ORDER BY OPCODE");
    fb::ResultSet rs = list.open();
    ASSERT_TRUE(rs.next());
    // The key joins group and operator code as group * 10000 + code, here 100000001, so the same
    // code in two groups gives two different records.
    EXPECT_EQ(rs.row()["OPCODE"].toInt(), 10000 * 10000 + 1);
    EXPECT_EQ(rs.row()["OPERATORCODE"].toInt(), 1);
    EXPECT_EQ(rs.row()["PCNAME"].toString(), QStringLiteral("PC-A"));
    EXPECT_EQ(rs.row()["APPVERSION"].toInt(), 2);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.row()["OPCODE"].toInt(), 10000 * 10000 + 2);
    EXPECT_EQ(rs.row()["PCNAME"].toString(), QStringLiteral("端末B"));
    // Two records for three accepted calls: the repeated logon from PC-A added none, and neither
    // did the refused ones.
    EXPECT_FALSE(rs.next());
}

TEST_F(ServerRoutines, LogonRecordStaysOnlyWhenTheCallerCommits)
{
    addOperator(20000, 5, QStringLiteral("secret"), 3);
    EXPECT_EQ(logon("LOGONUSERTEST", "PC-A", 5, "secret", /*commit*/ false, 20000).num, 0);
    // A record left over from PC-A would make this -3, as for any second computer.
    EXPECT_EQ(logon("LOGONUSERTEST", "PC-B", 5, "secret", true, 20000).num, 0) << "the first logon was rolled back";
    fb::Transaction tra(sys);
    tra.start();
    fb::Statement del(tra, "DELETE FROM LOGONUSERLIST WHERE OPCODE = :OPCODE");
    // Deleting the record is the whole logoff; the key is 20000 * 10000 + 5 = 200000005.
    del.set("OPCODE", 20000 * 10000 + 5).execute();
    tra.commit();
    EXPECT_EQ(logon("LOGONUSERTEST", "PC-A", 5, "secret", true, 20000).num, 0) << "logged off, free again";
}

// The calls build on each other: the folder made first holds the source, and it can be removed
// only after the source is deleted.
TEST_F(ServerRoutines, FolderAndFileOperationsActBelowTheDataRoot)
{
    const QString folder = root + QStringLiteral("/DATA/0001/共有①");
    EXPECT_EQ(fileOp("DEXIST", folder), 0);
    // DATA and 0001 do not exist yet either, so one call has to make the whole chain.
    EXPECT_EQ(fileOp("MkDir", folder), 1) << "mode words in any case";
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(fileOp("DEXIST", folder), 1);
    EXPECT_EQ(fileOp("DEXIST", root), 1);

    const QString source = folder + QStringLiteral("/tmacc.fdb");
    const QString target = root + QStringLiteral("/DATA/コピー.fdb");
    // The length is given because the text has a zero byte inside, 5 + 1 + 6 = 12 bytes; without
    // it the array would end after "first". A copy that treats content as text would be caught the
    // same way.
    writeFile(source, QByteArray("first\0second", 12));
    // With 26 bytes the old content is longer than the new 12, so a copy that overwrote in place
    // without cutting the file would leave a tail.
    writeFile(target, "old content that is longer");
    EXPECT_EQ(fileOp("FEXIST", source), 1);
    EXPECT_EQ(fileOp("FEXIST", target + "x"), 0);
    EXPECT_EQ(fileOp("FCOPY", source, target), 1);
    EXPECT_EQ(readFile(target), QByteArray("first\0second", 12));
    EXPECT_EQ(fileOp("FCOPY", source + "x", target), 0) << "no source";
    EXPECT_EQ(fileOp("FDEL", source), 1);
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(fileOp("FDEL", source), 0);

    // DATA still holds the copy and the folder chain. The next call succeeds because its folder
    // became empty with the deletion above.
    EXPECT_EQ(fileOp("RMDIR", root + QStringLiteral("/DATA")), 0) << "not empty";
    EXPECT_EQ(fileOp("RMDIR", folder), 1);
    EXPECT_EQ(fileOp("DEXIST", folder), 0);
    EXPECT_EQ(fileOp("RMDIR", configuredRoot), 0) << "the root itself stays";
    EXPECT_EQ(fileOp("DEXIST", configuredRoot), 1);
    EXPECT_EQ(fileOp("FOO", root), 0);
}

TEST_F(ServerRoutines, PathsThatLeaveTheDataRootAreRefused)
{
    const QString secret = outside + QStringLiteral("/secret.txt");
    writeFile(secret, "outside");
    // QFile::link takes the existing target first and the name of the new link second.
    QFile::link(outside, root + QStringLiteral("/link-out"));
    QFile::link(secret, root + QStringLiteral("/file-out"));
    writeFile(root + QStringLiteral("/inside.txt"), "inside");

    struct Case
    {
        QString mode, path1, path2;
    };
    // Each entry must give 0. In "/a/../../escape" the first ".." only undoes a, and the second
    // climbs above the root, where escape would become a neighbour of the data root.
    const Case refused[] = {
        {"FEXIST", secret, {}},
        {"FEXIST", root + QStringLiteral("/../") + QFileInfo(outside).fileName() + QStringLiteral("/secret.txt"), {}},
        {"FEXIST", root + QStringLiteral("/link-out/secret.txt"), {}},
        {"FEXIST", root + QStringLiteral("/file-out"), {}},
        {"FEXIST", QStringLiteral("inside.txt"), {}},
        {"FDEL", root + QStringLiteral("/file-out"), {}},
        {"FCOPY", root + QStringLiteral("/inside.txt"), outside + QStringLiteral("/copied.txt")},
        {"FCOPY", secret, root + QStringLiteral("/stolen.txt")},
        {"MKDIR", root + QStringLiteral("/link-out/new"), {}},
        {"MKDIR", configuredRoot + QStringLiteral("/a/../../escape"), {}},
        {"DEXIST", outside, {}},
        {"RMDIR", root + QStringLiteral("/link-out"), {}},
        // A missing component followed by ".." must not hide the link behind it.
        {"FEXIST", root + QStringLiteral("/missing/../link-out/secret.txt"), {}},
        {"FDEL", root + QStringLiteral("/missing/../link-out/secret.txt"), {}},
        {"FCOPY", root + QStringLiteral("/inside.txt"), root + QStringLiteral("/missing/../link-out/copied.txt")},
        {"FCOPY", root + QStringLiteral("/missing/../link-out/secret.txt"), root + QStringLiteral("/stolen.txt")},
        {"MKDIR", root + QStringLiteral("/missing/../link-out/new"), {}},
    };

    fb::Attachment fm = fb::Attachment::open(fileManDb, params);
    fb::Transaction tra(fm);
    tra.start();
    // Shortened as text this path becomes link-out/secret.txt, which looks as if it were inside
    // the root but ends at the secret file.
    const QString hidden = root + QStringLiteral("/missing/../link-out/secret.txt");
    fb::Statement read(tra, "SELECT SP_FILETOBLOB(:PATH) FROM RDB$DATABASE");
    // SP_FILETOBLOB reports a refusal as NULL, not as an error, so the statement itself succeeds.
    EXPECT_TRUE(read.set("PATH", hidden).first()->at(0).isNull()) << "a file outside the root was read";
    fb::Statement write(tra, "SELECT SP_BLOBTOFILE(:PATH, CAST('overwritten' AS BLOB SUB_TYPE BINARY)) FROM RDB$DATABASE");
    EXPECT_EQ(write.set("PATH", hidden).first()->at(0).toInt(), 0);
    tra.commit();

    for (const Case &c : refused)
        EXPECT_EQ(fileOp(c.mode, c.path1, c.path2), 0) << c.mode.toStdString() << " " << c.path1.toStdString();

    // Covers the blob write as well as the FDEL entries: the file must still exist with its first
    // content.
    EXPECT_EQ(readFile(secret), QByteArray("outside"));
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/copied.txt")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/stolen.txt")));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/new")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(configuredRoot).absolutePath() + QStringLiteral("/escape")));
    // The counterpart to the refusals: an ordinary path in the same folder still works, so the
    // zeros above do not come from a routine that refuses everything.
    EXPECT_EQ(fileOp("FEXIST", root + QStringLiteral("/inside.txt")), 1);
}

TEST_F(ServerRoutines, ReplacingAFileNeverWritesThroughALinkBesideIt)
{
    // Links planted beside the target, at names a writer might use for its temporary
    // file, must not carry the write outside the data root.
    const QString victim = outside + QStringLiteral("/victim.txt");
    writeFile(victim, "untouched");
    const QString folder = root + QStringLiteral("/replace");
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/target.fbk");
    const QString source = folder + QStringLiteral("/source.fbk");
    writeFile(source, "copied content");
    // Opening one of these names for writing without refusing links would overwrite the victim
    // file.
    for (const char *suffix : {".rdrcopy~", ".rdrblob~", ".tmp", "~"})
        QFile::link(victim, target + QLatin1String(suffix));

    // The target does not exist at this point, so the copy creates it; the blob write further down
    // then replaces an existing file.
    EXPECT_EQ(fileOp("FCOPY", source, target), 1);
    EXPECT_EQ(readFile(target), QByteArray("copied content"));
    fb::Attachment fm = fb::Attachment::open(fileManDb, params);
    fb::Transaction tra(fm);
    tra.start();
    fb::Statement write(tra, "SELECT SP_BLOBTOFILE(:PATH, CAST('blob content' AS BLOB SUB_TYPE BINARY)) FROM RDB$DATABASE");
    EXPECT_EQ(write.set("PATH", target).first()->at(0).toInt(), 1);
    tra.commit();
    EXPECT_EQ(readFile(target), QByteArray("blob content"));
    // Renaming a planted link into place would give the right name but leave a link, which reading
    // the content alone would not show.
    EXPECT_FALSE(QFileInfo(target).isSymLink());

    EXPECT_EQ(readFile(victim), QByteArray("untouched"));
    // QDir::System also lists links whose target is gone, so a planted link counts even if the
    // victim had been deleted.
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected{QStringLiteral("source.fbk"), QStringLiteral("target.fbk")};
    for (const char *suffix : {".rdrcopy~", ".rdrblob~", ".tmp", "~"})
        expected << QStringLiteral("target.fbk") + QLatin1String(suffix);
    // Both lists are sorted by the same rule, because the order of a folder listing may differ
    // from that of a string list.
    expected.sort();
    EXPECT_EQ(left, expected) << "the planted links stay as they were; no temporary file is left";
}

// Unlike the file routines, this one follows links, as it returns only a name and opens nothing
// for the caller.
TEST_F(ServerRoutines, ShortNameIsTheCanonicalAbsolutePath)
{
    QDir().mkpath(root + QStringLiteral("/DATA/0002"));
    QFile::link(root + QStringLiteral("/DATA"), root + QStringLiteral("/alias"));
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // Neither x nor tmacc.fdb exists: "." and "x/.." drop out, and the missing last name is kept
    // as given.
    EXPECT_EQ(shortName(root + QStringLiteral("/DATA/./x/../0002/tmacc.fdb")), canonicalRoot + QStringLiteral("/DATA/0002/tmacc.fdb"));
    EXPECT_EQ(shortName(root + QStringLiteral("/alias/0002/データ.fdb")), canonicalRoot + QStringLiteral("/DATA/0002/データ.fdb"));
    // Outside the roots the disk is not consulted: the path is only tidied.
    EXPECT_EQ(shortName(QStringLiteral("/srv/other/./a/../tmacc.fdb")), QStringLiteral("/srv/other/tmacc.fdb"));
}

TEST_F(ServerRoutines, FilesTravelBetweenTheServerDiskAndBlobs)
{
    // These 262161 bytes are more than one blob segment can hold (65535 at most), so the content
    // crosses in several pieces. The odd 17 bytes make the last piece a partial one.
    QByteArray content(256 * 1024 + 17, '\0');
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator gen(7);
    for (char &c : content)
        c = char(gen.bounded(256));
    const QString backup = root + QStringLiteral("/バックアップ.fbk");
    writeFile(backup, content);

    fb::Attachment fm = fb::Attachment::open(fileManDb, params);
    fb::Transaction tra(fm);
    tra.start();
    fb::Statement toBlob(tra, "INSERT INTO FILETRANS (CONTENT_ID, CONTENT) VALUES (:ID, SP_FILETOBLOB(:PATH))");
    toBlob.set("ID", "backup").set("PATH", backup).execute();
    // The refused path still inserts its row, only with NULL as content, so a caller has to check
    // the column and not the success of the INSERT.
    toBlob.set("ID", "refused").set("PATH", outside + QStringLiteral("/none.fbk")).execute();
    // Reads in the same transaction, which sees its own rows before they are committed.
    fb::Statement get(tra, "SELECT CONTENT FROM FILETRANS WHERE CONTENT_ID = :ID");
    EXPECT_EQ(get.set("ID", "backup").first()->at(0).toBytes(), content);
    EXPECT_TRUE(get.set("ID", "refused").first()->at(0).isNull());

    fb::Statement toFile(tra, "SELECT SP_BLOBTOFILE(:PATH, CONTENT) AS WRITTEN FROM FILETRANS WHERE CONTENT_ID = :ID");
    const QString restored = root + QStringLiteral("/restored.fbk");
    writeFile(restored, "to be replaced");
    EXPECT_GT(toFile.set("PATH", restored).set("ID", "backup").first()->at(0).toInt(), 0);
    EXPECT_EQ(readFile(restored), content);
    // Only the path is bound anew; the ID keeps "backup" from the call before, so the content is
    // good and the path alone causes the 0.
    EXPECT_EQ(toFile.set("PATH", outside + QStringLiteral("/out.fbk")).first()->at(0).toInt(), 0);
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/out.fbk")));

    // A failure inside a routine reaches the caller as a readable Firebird error.
    try {
        // The path is allowed but its folder is missing. That is an error and not a refusal, so it
        // has to arrive as an exception instead of a 0.
        toFile.set("PATH", root + QStringLiteral("/no-such-folder/x.fbk")).first();
        ADD_FAILURE() << "no error";
    } catch (const fb::FbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("SP_BLOBTOFILE"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("Unrecognized C++ exception")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("No such file or directory"))) << e.message().toStdString();
    }
    // Firebird undoes only the statement that failed, so the transaction is still usable and can
    // commit.
    tra.commit();
}

TEST_F(ServerRoutines, CatalogueProceduresRunAsTheDataPlaceDialogCallsThem)
{
    fb::Transaction tra(sys);
    tra.start();
    fb::Statement place(tra, "INSERT INTO DATAPLACEMAN (REC, ORDERKBN, NAME, PATH) VALUES (:REC, :ORDERKBN, :NAME, :PATH)");
    place.set("REC", 7).set("ORDERKBN", 8).set("NAME", QStringLiteral("支店①")).set("PATH", root + "/DATA07").execute();
    fb::Statement addSlots(tra, "SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT)");
    addSlots.set("REC", 7).set("PATH", root + "/DATA07").set("MAXCNT", 120);
    int count = 0;
    // The procedure is called through a SELECT and yields one row for each slot, so the rows are
    // fetched to the end to let it finish its work.
    for (fb::ResultSet rs = addSlots.open(); rs.next();)
        ++count;
    EXPECT_EQ(count, 120);
    auto last = fb::Statement(tra, "SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC = 7 AND REC = 120").first();
    // The slot number becomes a folder name of four digits, so 120 gives 0120.
    EXPECT_EQ(last->at(0).toString(), root + "/DATA07/0120");
    fb::Statement(tra, "DELETE FROM DATAPLACEMAN WHERE REC = 7").execute();
    EXPECT_EQ(fb::Statement(tra, "SELECT COUNT(*) FROM DATALIST_EX").first()->at(0).toInt(), 0) << "slots follow their place";

    fb::Statement event(tra, "EXECUTE PROCEDURE SP_SETEVENT(:EVENTNO,:OPCODE,:TXT)");
    // No value is read back: the call only has to run with these parameters. The operator is given
    // as the joined key, 10000 * 10000 + 1.
    event.set("EVENTNO", 1).set("OPCODE", 100000001).set("TXT", QStringLiteral("ログイン")).execute();
    tra.commit();
}

// A folder inside the data root is swapped, again and again, with a symbolic link to a
// folder outside it, while the routines copy, read and write through it. Whatever moment
// the swap hits, no routine may read a file outside the root or write one there: each
// walks the path from the opened root one folder at a time and never follows a link.
TEST_F(ServerRoutines, AFolderSwappedWithALinkNeverLetsARoutineOutOfTheDataRoot)
{
    // An unset variable, or one that is not a positive number, reads as 0 or less and leaves the
    // count at 150.
    const int iterations = qEnvironmentVariableIntValue("RDR_UDR_RACE_ITERATIONS") > 0
                               ? qEnvironmentVariableIntValue("RDR_UDR_RACE_ITERATIONS")
                               : 150;
    const QString race = root + QStringLiteral("/race");
    const QString inner = race + QStringLiteral("/inner");
    const QString alt = race + QStringLiteral("/alt");
    QDir().mkpath(inner);
    writeFile(inner + QStringLiteral("/data.txt"), "inside");
    // Both folders hold a data.txt with different content, so the bytes a routine returns tell
    // which folder it really read.
    writeFile(outside + QStringLiteral("/data.txt"), "outside");
    writeFile(root + QStringLiteral("/source.txt"), "from the root");
    ASSERT_TRUE(QFile::link(outside, alt));
    const QByteArray racePath = QFile::encodeName(race);

    // The swapping thread and the test share these two values without a lock, hence the atomics.
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        // The parent is opened once and both names are taken relative to it, which keeps each swap
        // down to a single system call.
        const int dir = ::open(racePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (!stop.load()) {
            // RENAME_EXCHANGE trades the two names in one step, so inner exists at every moment,
            // either as the real folder or as the link. Two plain renames would leave gaps in
            // which the routines merely find nothing.
            if (::renameat2(dir, "inner", dir, "alt", RENAME_EXCHANGE) == 0)
                ++swaps;
        }
        ::close(dir);
    });
    // Stopped however the loop ends, also by an error of a routine.
    struct Join
    {
        std::atomic<bool> &stop;
        std::thread &thread;
        // A std::thread destroyed while still joinable ends the program. This object is declared
        // after the thread and so destroyed before it, also when an assertion or exception leaves
        // the test early.
        ~Join()
        {
            stop = true;
            thread.join();
        }
    } join{stop, swapper};

    fb::Attachment fm = fb::Attachment::open(fileManDb, params);
    struct Count
    {
        // An escaped read is counted under done as well, because the routine reported success;
        // escaped is no third outcome beside the other two.
        int done = 0, refused = 0, escaped = 0;
    };
    Count copyIn, copyOut, read, write;
    const QString copied = root + QStringLiteral("/copied.txt");
    int errors = 0; // a routine that raised an error wrote and read nothing either
    // An error from one routine is counted and the round goes on, so a swap at an awkward moment
    // does not end the test.
    const auto attempt = [&](auto &&call) {
        try {
            call();
        } catch (const fb::FbError &) {
            ++errors;
        }
    };
    for (int i = 0; i < iterations; ++i) {
        // Removes the copy of the round before, so its content cannot be taken for the result of
        // this one.
        QFile::remove(copied);
        attempt([&] {
            if (fileOp("FCOPY", inner + QStringLiteral("/data.txt"), copied) == 1) {
                ++copyIn.done;
                if (readFile(copied) == "outside")
                    ++copyIn.escaped;
            } else {
                ++copyIn.refused;
            }
        });
        attempt([&] {
            // Success alone does not say where the file landed; the check at the end of the round
            // looks for it in the outside folder.
            ++(fileOp("FCOPY", root + QStringLiteral("/source.txt"), inner + QStringLiteral("/written.txt")) == 1
                   ? copyOut.done
                   : copyOut.refused);
        });
        attempt([&] {
            const auto content = fileToBlob(fm, inner + QStringLiteral("/data.txt"));
            ++(content ? read.done : read.refused);
            if (content && *content == "outside")
                ++read.escaped;
        });
        attempt([&] { ++(blobToFile(fm, inner + QStringLiteral("/blob.txt"), "from a blob") == 1 ? write.done : write.refused); });
        // Whatever landed outside is counted and cleared, so that every escape counts.
        for (const char *name : {"written.txt", "blob.txt"}) {
            // remove succeeds only when the file was there, so its result serves as the test for
            // an escape. The first letter tells the two writers apart: w for the copy, otherwise
            // the blob.
            if (QFile::remove(outside + u'/' + QLatin1String(name)))
                ++(name[0] == 'w' ? copyOut.escaped : write.escaped);
        }
    }
    const auto figures = [](const Count &c) {
        return std::to_string(c.done) + " done, " + std::to_string(c.refused) + " refused, " + std::to_string(c.escaped) +
               " outside";
    };
    stop = true;
    std::printf("%d iterations, %ld swaps, %d errors; copy in: %s; copy out: %s; read: %s; write: %s\n", iterations,
                swaps.load(), errors, figures(copyIn).c_str(), figures(copyOut).c_str(), figures(read).c_str(),
                figures(write).c_str());
    // Without a single swap the zeros below would prove nothing. The check for at least one
    // finished call guards against the opposite case, in which every call was refused.
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(copyIn.escaped, 0) << "a file outside the root was copied into it";
    EXPECT_EQ(copyOut.escaped, 0) << "a copy was written outside the root";
    EXPECT_EQ(read.escaped, 0) << "a file outside the root was read into a blob";
    EXPECT_EQ(write.escaped, 0) << "a blob was written outside the root";
    EXPECT_GT(copyIn.done + copyOut.done + read.done + write.done, 0) << "the routines never got through";
    QStringList left = QDir(outside).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // The one file expected is the data.txt placed there at the start; a temporary file left
    // outside by an interrupted write would show up here.
    EXPECT_EQ(left, QStringList{QStringLiteral("data.txt")}) << "no temporary file either";
    EXPECT_EQ(readFile(outside + QStringLiteral("/data.txt")), QByteArray("outside"));
}

// Links are never followed by the file routines, also where they lead to another place
// inside the root; ".." steps back only along folders really walked and never above the root.
TEST_F(ServerRoutines, LinksAreNeverFollowedAndDotDotStaysInTheRoot)
{
    QDir().mkpath(root + QStringLiteral("/DATA/sub"));
    writeFile(root + QStringLiteral("/DATA/file.txt"), "inside");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/DATA"), root + QStringLiteral("/alias")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/DATA/file.txt"), root + QStringLiteral("/DATA/filelink")));
    writeFile(outside + QStringLiteral("/secret.txt"), "outside");

    struct Case
    {
        // Paths are given relative to root and joined to it in the loop; an empty second path
        // means that the mode takes only one.
        const char *mode, *path1, *path2;
        int expected;
    };
    // "/DATA/sub/../file.txt" gives 1 because sub is a real folder and the step back lands in
    // DATA. "/alias/../DATA/file.txt" names the same file but gives 0, since the walk already
    // stops at the link alias.
    const Case cases[] = {
        // a linked folder on the way, even one that stays in the root
        {"FEXIST", "/alias/file.txt", "", 0},
        {"DEXIST", "/alias/sub", "", 0},
        {"MKDIR", "/alias/new", "", 0},
        {"FCOPY", "/alias/file.txt", "/copy1.txt", 0},
        {"FCOPY", "/DATA/file.txt", "/alias/copy2.txt", 0},
        {"FDEL", "/alias/file.txt", "", 0},
        // a linked last component
        {"FEXIST", "/DATA/filelink", "", 0},
        {"FCOPY", "/DATA/filelink", "/copy3.txt", 0},
        {"FCOPY", "/DATA/file.txt", "/DATA/filelink", 0},
        {"FDEL", "/DATA/filelink", "", 0},
        {"DEXIST", "/alias", "", 0},
        {"RMDIR", "/alias", "", 0},
        // ".." along real folders, and past the root
        {"FEXIST", "/DATA/sub/../file.txt", "", 1},
        {"DEXIST", "/DATA/sub/..", "", 1},
        {"FEXIST", "/alias/../DATA/file.txt", "", 0},
        {"FEXIST", "/missing/../DATA/file.txt", "", 0},
        {"FCOPY", "/DATA/file.txt", "/DATA/sub/../copy4.txt", 1},
    };
    for (const Case &c : cases) {
        const QString path2 = *c.path2 ? root + QLatin1String(c.path2) : QString();
        EXPECT_EQ(fileOp(QLatin1String(c.mode), root + QLatin1String(c.path1), path2), c.expected)
            << c.mode << " " << c.path1 << " " << c.path2;
    }
    // The refused FDEL and FCOPY calls through the links could have removed or replaced this file.
    EXPECT_EQ(readFile(root + QStringLiteral("/DATA/file.txt")), QByteArray("inside"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/DATA/filelink")).isSymLink()) << "the link stays a link";
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/alias")).isSymLink());
    // The check for copy2.txt goes through alias itself, so it would find a file written into DATA
    // by way of the link.
    for (const char *name : {"/copy1.txt", "/alias/copy2.txt", "/copy3.txt", "/DATA/new"})
        EXPECT_FALSE(QFileInfo::exists(root + QLatin1String(name))) << name;
    EXPECT_EQ(readFile(root + QStringLiteral("/DATA/copy4.txt")), QByteArray("inside"));
    // Past the configured root itself.
    EXPECT_EQ(fileOp("MKDIR", configuredRoot + QStringLiteral("/") + QFileInfo(root).fileName() + QStringLiteral("/../../escape")), 0);
    // The name of root and the first ".." cancel out, the second ".." passes the data root, and
    // the folder would have appeared beside it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(configuredRoot).absolutePath() + QStringLiteral("/escape")));

    fb::Attachment fm = fb::Attachment::open(fileManDb, params);
    EXPECT_FALSE(fileToBlob(fm, root + QStringLiteral("/DATA/filelink")));
    EXPECT_FALSE(fileToBlob(fm, root + QStringLiteral("/alias/file.txt")));
    // A path with ".." over a real folder still reads, so the two empty results above come from
    // the links.
    EXPECT_EQ(fileToBlob(fm, root + QStringLiteral("/DATA/sub/../file.txt")), QByteArray("inside"));
    EXPECT_EQ(blobToFile(fm, root + QStringLiteral("/DATA/filelink"), "x"), 0);
    EXPECT_EQ(blobToFile(fm, root + QStringLiteral("/alias/blob.txt"), "x"), 0);
    // A write that puts a new file in place by renaming could replace the link and leave its
    // target untouched, so the link itself is checked too.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/DATA/filelink")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/DATA/blob.txt")));
}

// Files the routines create are open to the server's user and group only.
TEST_F(ServerRoutines, CreatedFilesAndFoldersAreNotOpenToEverybody)
{
    const QString source = root + QStringLiteral("/open.txt");
    writeFile(source, "content");
    // Qt keeps permissions in hexadecimal digits, so 0x7777 gives read, write and execute to
    // everyone. A copy that took over the mode of its source would fail the checks below.
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::Permissions(0x7777)));
    EXPECT_EQ(fileOp("FCOPY", source, root + QStringLiteral("/copy.txt")), 1);
    // Makes two folders in one call; both are checked, since the parent made on the way must be as
    // closed as the last one.
    EXPECT_EQ(fileOp("MKDIR", root + QStringLiteral("/made/below")), 1);
    fb::Attachment fm = fb::Attachment::open(fileManDb, params);
    EXPECT_EQ(blobToFile(fm, root + QStringLiteral("/blob.txt"), "blob"), 1);
    for (const char *name : {"/copy.txt", "/blob.txt", "/made", "/made/below"}) {
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(root + QLatin1String(name)).constData(), &st), 0) << name;
        // The last octal digit holds the rights of all other users: a mode of 0640 leaves 0 here,
        // while 0644 would leave 4.
        EXPECT_EQ(st.st_mode & 0007, 0u) << name << " is open to everybody: " << std::oct << (st.st_mode & 07777);
        // These bits are set-user-ID, set-group-ID and sticky, none of which a created file or
        // folder may carry.
        EXPECT_EQ(st.st_mode & 07000, 0u) << name;
    }
}
