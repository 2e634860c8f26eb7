// "rdrendo-cli sample" run as a user runs it, from the build's program folder (beside
// the sample AppInfo.ini and the DDL scripts); the installation it leaves is opened
// with the embedded engine, found the way the program finds it.

#include "../RecordingDesktop.h"
#include "steps/Startup.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "export/HojinZeiGenka19DataMake.h"
#include "export/XmlSaveDoc.h"
#include "firebird/OperatorPassword.h"
#include "firebird/Statement.h"
#include "platform/MachineRegistry.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace fb = rdr::fb;

namespace {

// Place passes this to the command through the environment, and the logon queries type it again,
// so both sides must share the one constant. The output checks also search for it literally.
const QString kPassword = QStringLiteral("Sample-7f3a pass");

// An exitCode of -1 covers a run that never finished as well as a crash, so a test expecting 0, 1
// or 2 fails on either.
struct RunResult {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Only the user is set; every other connection parameter keeps the default of ConnectParams.
fb::ConnectParams embedded()
{
    fb::ConnectParams p;
    p.user = QStringLiteral("TORMEA");
    return p;
}

QString programFolder()
{
    return QFileInfo(QStringLiteral(RDRENDO_CLI_BINARY)).absolutePath();
}

// Expected names and counts come from the AppInfo.ini beside the tested binary, so a change there
// moves the program and the expectations together.
QString appInfoValue(const char *section, const char *key)
{
    return platform::ProfileFile(programFolder() + QStringLiteral("/AppInfo.ini"))
        .readString(QString::fromLatin1(section), QString::fromLatin1(key));
}

/// Every row of a query as its first column's integers.
std::vector<qint64> column(fb::Attachment &db, const QString &sql, const std::vector<std::pair<QString, fb::ParamValue>> &params = {})
{
    // The values are copied out of the result set before the commit, so the returned vector
    // depends on neither the statement nor the transaction.
    fb::Transaction t(db);
    t.start();
    fb::Statement st(t, sql);
    // The colon belongs to the SQL text only: ":OPCODE" in the query is bound here as "OPCODE".
    for (const auto &[name, value] : params)
        st.set(name, value);
    fb::ResultSet rows = st.open();
    std::vector<qint64> values;
    while (rows.next())
        values.push_back(rows.row().at(0).toInt64());
    t.commit();
    return values;
}

// Gives the first row and drops the rest; -1 stands for no row, which a COUNT can never yield.
qint64 scalar(fb::Attachment &db, const QString &sql, const std::vector<std::pair<QString, fb::ParamValue>> &params = {})
{
    const std::vector<qint64> values = column(db, sql, params);
    return values.empty() ? -1 : values.front();
}

/// One sample installation in its own places below the test's folder.
class Place {
public:
    Place(const QTemporaryDir &dir, const QString &name)
        : m_root(dir.filePath(name))
    {
        // Only the run folder, and with it the root, is made in advance. The data folder and
        // registry file stay absent, so a test can tell from their existence whether the command
        // created anything.
        QDir().mkpath(m_root + QStringLiteral("/run"));
        m_env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        m_env.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/run"));
        m_env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), appData());
        m_env.insert(QStringLiteral("TORMEA_REGISTRY"), registry());
        m_env.insert(QStringLiteral("RDRENDO_PASSWORD"), kPassword);
        // The child starts from the environment of the test process, so a value set in the calling
        // shell would otherwise reach it.
        m_env.remove(QStringLiteral("RDR_SQL_DIR"));
    }

    QString appData() const { return m_root + QStringLiteral("/appdata"); }
    QString registry() const { return m_root + QStringLiteral("/registry.ini"); }
    QString dataRoot() const { return appData() + u'/' + appInfoValue("Zaimu", "HomeDir"); }
    // Handed out by reference, so a test can change or remove a variable; the change holds for
    // every later run of this place. It does not alter appData() or registry(), which are derived
    // from the root alone.
    QProcessEnvironment &env() { return m_env; }

    RunResult run(const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral(RDRENDO_CLI_BINARY), arguments);
        RunResult r;
        // The second wait lets the killed process end before p is destroyed. The result keeps
        // exitCode -1 and carries the marker text in place of the real error output.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            r.errors = QStringLiteral("<still running>");
            return r;
        }
        // After a crash the exit code of QProcess has no meaning, so it is replaced by -1.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.output = QString::fromUtf8(p.readAllStandardOutput());
        r.errors = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    /// The system data folder as the data module reads it: SYSDIR of the LOCAL section
    /// of the local settings file.
    QString systemDataFolder() const
    {
        // The path goes in two steps: HomeDir and AppName from AppInfo.ini lead to the settings
        // file, and SYSDIR in that file leads to the databases. The file is read anew at each
        // call, so this is of use only after a "sample" run has written it.
        const QString settings = dataRoot() + u'/' + appInfoValue("Zaimu", "AppName") + QStringLiteral(".ini");
        return platform::ProfileFile(settings).readString(u"LOCAL", u"SYSDIR");
    }
    QString systemDatabase() const { return systemDataFolder() + u'/' + appInfoValue("Zaimu", "DataDefFile"); }
    // The folder is expected without a trailing slash, the form in which PASNAME holds it.
    QString companyDatabase(const QString &folder) const { return folder + u'/' + appInfoValue("Zaimu", "DataFile"); }

private:
    QString m_root;
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
};

// Needs a place where "sample" has already succeeded with kPassword. A failed ASSERT in here
// leaves only this function; the calling test goes on, with the failure recorded.
void expectCompleteInstallation(Place &place)
{
    SCOPED_TRACE(place.appData().toStdString());

    // The registry names the installed product where the export object looks for it.
    const QString productKey = appInfoValue("Application", "RegKey") + u'\\' + appInfoValue("Zaimu", "RegKey") + QStringLiteral("10");
    // The key is the two RegKey values joined by a backslash, with "10" appended directly to the
    // second.
    const platform::MachineRegistry registry(place.registry());
    EXPECT_EQ(registry.readValue(productKey, QStringLiteral("Product")), QStringLiteral("トルメア財務"));
    EXPECT_EQ(registry.readValue(productKey, QStringLiteral("Version")), QStringLiteral("10.0.0"));

    // The wizard's start-up accepts the installation.
    const RunResult check = place.run({QStringLiteral("check")});
    // The check command has run to its end before this process attaches to the system database, so
    // the queries below also see whatever that start-up left behind.
    EXPECT_EQ(check.exitCode, 0) << check.errors.toStdString();

    fb::Attachment sys = fb::Attachment::open(place.systemDatabase(), embedded());

    // Operators: an administrator and a restricted operator, both with the password.
    struct Op {
        qint64 code;
        bool administrator;
    };
    for (const Op &op : {Op{10, true}, Op{20, false}}) {
        SCOPED_TRACE(op.code);
        fb::Transaction t(sys);
        t.start();
        fb::Statement st(t, QStringLiteral("SELECT JOBLEVEL, PASWORD FROM OPERATOR WHERE GROUPID=10000 AND OPCODE=:OPCODE"));
        st.set(QStringLiteral("OPCODE"), op.code);
        const std::optional<fb::Row> row = st.first();
        t.commit();
        // Stops before the optional is dereferenced. The commit stands above it so that the
        // transaction is ended on this path too.
        ASSERT_TRUE(row.has_value());
        // Both sides are truth values: operator 10 must have level 9 exactly, while operator 20
        // passes with any level but 9.
        EXPECT_EQ((*row)[QStringLiteral("JOBLEVEL")].toInt() == 9, op.administrator);
        const QString hash = (*row)[QStringLiteral("PASWORD")].toString();
        EXPECT_NE(hash, kPassword);
        EXPECT_TRUE(fb::verifyOperatorPassword(hash, kPassword));
        // One trailing space must make the password wrong, which would fail if the comparison
        // trimmed or padded its input.
        EXPECT_FALSE(fb::verifyOperatorPassword(hash, kPassword + u' '));
    }
    // No group filter here, so a third operator in any group would be noticed.
    EXPECT_EQ(scalar(sys, QStringLiteral("SELECT COUNT(*) FROM OPERATOR")), 2);
    // The table must be empty even though the check command has just run against this
    // installation.
    EXPECT_EQ(scalar(sys, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), 0);
    // The logon procedure accepts both operators with the password and nothing else.
    for (const Op &op : {Op{10, true}, Op{20, false}}) {
        // Two operators with two passwords each make four attempts, every one in a transaction of
        // its own.
        for (const QString &typed : {kPassword, QStringLiteral("wrong")}) {
            SCOPED_TRACE(typed.toStdString());
            fb::Transaction t(sys);
            t.start();
            fb::Statement st(t, QStringLiteral("SELECT NUM, LOGINCODE, JOBLEVEL "
                                               "FROM LOGONUSERTEST(:PCNAME, 10000, :OPCODE, 2, :PASWORD)"));
            st.set(QStringLiteral("PCNAME"), QStringLiteral("pc-sample"))
                .set(QStringLiteral("OPCODE"), op.code)
                .set(QStringLiteral("PASWORD"), typed);
            const std::optional<fb::Row> row = st.first();
            // Rolling back discards whatever the procedure may have written, so no attempt can
            // influence the next. The row was already fetched and stays usable.
            t.rollback();
            ASSERT_TRUE(row.has_value());
            if (typed == kPassword) {
                EXPECT_EQ((*row)[QStringLiteral("NUM")].toInt(), 0);
                EXPECT_EQ((*row)[QStringLiteral("LOGINCODE")].toInt(), op.code);
                EXPECT_EQ((*row)[QStringLiteral("JOBLEVEL")].toInt() == 9, op.administrator);
            } else {
                // The procedure answers a refusal with a row too, not with an empty result; NUM
                // alone tells the outcome, 0 for accepted and -1 for refused.
                EXPECT_EQ((*row)[QStringLiteral("NUM")].toInt(), -1);
            }
        }
    }

    // Catalogue: the permanent slots, four of them registered with their kinds.
    EXPECT_EQ(scalar(sys, QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE GROUPID=10000")),
              appInfoValue("Zaimu", "DataListCnt").toInt());
    // Rows whose ENTTEXT is NULL drop out as well as empty ones, because a comparison with NULL is
    // not true. What remains must be exactly slots 1 to 4.
    EXPECT_EQ(column(sys, QStringLiteral("SELECT REC FROM DATALIST WHERE ENTTEXT<>'' ORDER BY REC")),
              (std::vector<qint64>{1, 2, 3, 4}));
    // Ordering by REC makes the position in the vector the slot: slot 4 has the same DATATYPE as
    // slot 1 and differs from it in VER_MAJOR, checked next.
    EXPECT_EQ(column(sys, QStringLiteral("SELECT DATATYPE FROM DATALIST WHERE REC<=4 ORDER BY REC")),
              (std::vector<qint64>{1, 2, 3, 1}));
    EXPECT_EQ(column(sys, QStringLiteral("SELECT VER_MAJOR FROM DATALIST WHERE REC<=4 ORDER BY REC")),
              (std::vector<qint64>{10, 10, 10, 9}));

    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        fb::Transaction t(sys);
        t.start();
        fb::Statement st(t, QStringLiteral("SELECT PASNAME FROM DATALIST WHERE REC=:REC"));
        st.set(QStringLiteral("REC"), slot);
        const QString folder = (*st.first())[QStringLiteral("PASNAME")].toString();
        t.commit();
        // Slot 3 gives "/0003". The three zeros are fixed text, so the pattern fits single-digit
        // slots only.
        EXPECT_EQ(folder, place.systemDataFolder() + QStringLiteral("/000%1").arg(slot));
        EXPECT_TRUE(QFileInfo::exists(place.companyDatabase(folder)));
        // The information file shares the database's name up to the last dot: "A.B.FDB" would go
        // with "A.B.ini".
        const QString info = QFileInfo(place.companyDatabase(folder)).completeBaseName() + QStringLiteral(".ini");
        const platform::ProfileFile infoFile(folder + u'/' + info);
        // The default 0 differs from the expected 1, so a missing entry fails like a wrong one.
        EXPECT_EQ(infoFile.readInteger(u"DATASTS", u"STATUS", 0), 1);

        fb::Attachment company = fb::Attachment::open(place.companyDatabase(folder), embedded());
        // NENDO is kept twice, in the information file and in the database, and the two must
        // agree.
        EXPECT_EQ(infoFile.readInteger(u"DATAINFO", u"NENDO", -1), scalar(company, QStringLiteral("SELECT NENDO FROM ACCDEF1 WHERE REC=1")));
        // The version inside each database must match the VER_MAJOR its catalogue row gave above.
        EXPECT_EQ(scalar(company, QStringLiteral("SELECT MAJOR FROM ACCVERSION WHERE REC=1")), slot == 4 ? 9 : 10);
        // The restricted operator's rights, read as the rights check reads them: the
        // head office of the corporation in slot 1 and nothing else.
        EXPECT_EQ(column(company,
                         QStringLiteral("SELECT OL.LICENSE FROM OPDEFSISETU OD INNER JOIN OPLICENSE OL ON (OD.OPCODE=OL.OPCODE) "
                                        "WHERE OD.OPCODE=:OPCODE"),
                         {{QStringLiteral("OPCODE"), qint64(10000) * 10000 + 20}}) // group × 10000 + code
                      .size(),
                  slot == 1 ? 1u : 0u);
        // The old data set predates the declining-balance columns.
        EXPECT_EQ(scalar(company, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='KS_SISAN' "
                                                 "AND RDB$FIELD_NAME='TEIRITU250'")),
                  slot == 4 ? 0 : 1);
        // Only slot 1 is held to all six GSHOUHOU values; SlotOneRegisterFillsEverySchedule builds
        // its schedules from this same register.
        if (slot == 1) {
            EXPECT_EQ(column(company, QStringLiteral("SELECT DISTINCT GSHOUHOU FROM KS_SISAN ORDER BY 1")),
                      (std::vector<qint64>{1, 2, 3, 4, 5, 6}));
        }
        company.detach();
    }
    sys.detach();
}

class SampleCommandTest : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so place names need to be unique only
    // within one test. The folder is removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(SampleCommandTest, TwoNewPlacesEachGetACompleteInstallation)
{
    // Both places run from the same program folder, so the second pass also shows that the first
    // left nothing there that stops another installation.
    for (const char *name : {"first", "second"}) {
        Place place(dir, QString::fromLatin1(name));
        const RunResult r = place.run({QStringLiteral("sample")});
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("sample installation created")));
        // The password must appear in neither stream, even on success.
        EXPECT_FALSE(r.output.contains(kPassword));
        EXPECT_FALSE(r.errors.contains(kPassword));
        expectCompleteInstallation(place);
    }
}

TEST_F(SampleCommandTest, RefusesWithoutPasswordAndIntoAnExistingInstallation)
{
    // Without the password nothing is created.
    Place bare(dir, QStringLiteral("bare"));
    // Removing the entry also hides a value inherited from the shell that started the tests.
    bare.env().remove(QStringLiteral("RDRENDO_PASSWORD"));
    RunResult r = bare.run({QStringLiteral("sample")});
    // Exit code 2 marks a missing or unacceptable password; an occupied target gives 1 in the runs
    // below.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("RDRENDO_PASSWORD")));
    EXPECT_FALSE(QFileInfo::exists(bare.registry()));
    EXPECT_FALSE(QFileInfo::exists(bare.appData()));

    // A second run into the same places leaves the first installation as it was.
    Place place(dir, QStringLiteral("taken"));
    ASSERT_EQ(place.run({QStringLiteral("sample")}).exitCode, 0);
    QFile registry(place.registry());
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    const QByteArray registryBytes = registry.readAll();
    // Closed so that the same QFile can be opened again after the second run and read from the
    // start.
    registry.close();
    // The later comparison builds a new QFileInfo, since an existing one may return a cached time.
    const QDateTime systemWritten = QFileInfo(place.systemDatabase()).lastModified();

    r = place.run({QStringLiteral("sample")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(place.registry())) << r.errors.toStdString();
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    EXPECT_EQ(registry.readAll(), registryBytes);
    EXPECT_EQ(QFileInfo(place.systemDatabase()).lastModified(), systemWritten);

    // A data root with files in it is refused even when the registry file is new.
    place.env().insert(QStringLiteral("TORMEA_REGISTRY"), dir.filePath(QStringLiteral("other-registry.ini")));
    // Only the registry path has moved. The data folder is still the one filled by the first run,
    // so the refusal must now name the data root instead of the registry file.
    r = place.run({QStringLiteral("sample")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(place.dataRoot())) << r.errors.toStdString();
    // The refusal has to come before the new registry file is written.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("other-registry.ini"))));
}

TEST_F(SampleCommandTest, APasswordTheLogonCanNeverAcceptIsRefusedWithTheReason)
{
    // The logon takes the password as SJIS_0208 text of at most 128 bytes.
    struct Case {
        // Serves as trace label and as folder name, so it must be unique among the cases.
        const char *name;
        QString password;
        QString reason;
    };
    // The last two cases sit just above the limit of 128 bytes: 129 letters at one byte each, and
    // 65 kanji at two bytes each, which is 130. The first has a character outside CP932
    // altogether; the second begins with one that CP932 holds but SJIS_0208 does not.
    const Case refused[] = {
        {"notCp932", QStringLiteral("pass\U0001F511"), QStringLiteral("Shift-JIS (CP932) cannot hold")},
        {"ibmExtension", QStringLiteral("髙橋pass"), QStringLiteral("SJIS_0208")},
        {"tooLongAscii", QString(129, u'a'), QStringLiteral("129 bytes")},
        {"tooLongKanji", QString(65, u'漢'), QStringLiteral("130 bytes")},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        Place place(dir, QString::fromLatin1(c.name));
        // Replaces the kPassword entry set by the constructor.
        place.env().insert(QStringLiteral("RDRENDO_PASSWORD"), c.password);
        const RunResult r = place.run({QStringLiteral("sample")});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.contains(QStringLiteral("RDRENDO_PASSWORD"))) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(c.reason)) << r.errors.toStdString();
        // The message must explain the refusal without repeating the password.
        EXPECT_FALSE(r.errors.contains(c.password));
        EXPECT_FALSE(QFileInfo::exists(place.registry()));
        EXPECT_FALSE(QFileInfo::exists(place.appData()));
    }

    // The longest password it takes, with a NEC special character, logs on.
    Place place(dir, QStringLiteral("longest"));
    // One special character and 63 kanji make 64 characters of two bytes, exactly the 128 bytes
    // allowed.
    const QString longest = QStringLiteral("①") + QString(63, u'漢');
    place.env().insert(QStringLiteral("RDRENDO_PASSWORD"), longest);
    const RunResult r = place.run({QStringLiteral("sample")});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    fb::Attachment sys = fb::Attachment::open(place.systemDatabase(), embedded());
    fb::Transaction t(sys);
    t.start();
    fb::Statement st(t, QStringLiteral("SELECT NUM FROM LOGONUSERTEST('pc-sample', 10000, 10, 2, :PASWORD)"));
    // Logging on through the procedure shows that the whole password survived storing and passing
    // as a parameter, which the exit code of "sample" alone would not prove.
    EXPECT_EQ((*st.set(QStringLiteral("PASWORD"), longest).first())[QStringLiteral("NUM")].toInt(), 0);
    t.rollback();
    sys.detach();
}

// The depreciation schedules read the slot-1 register of both kinds to all six blocks.
TEST_F(SampleCommandTest, SlotOneRegisterFillsEverySchedule)
{
    struct Case {
        const char *name;
        QStringList arguments;
        qint64 assets; // -1: the hand-made register
    };
    const Case cases[] = {
        {"handMade", {QStringLiteral("sample")}, -1},
        {"generated", {QStringLiteral("sample"), QStringLiteral("--assets"), QStringLiteral("120")}, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Place place(dir, QString::fromLatin1(c.name));
        const RunResult r = place.run(c.arguments);
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();

        const QString database = place.companyDatabase(place.systemDataFolder() + QStringLiteral("/0001"));
        fb::Attachment db = fb::Attachment::open(database, embedded());
        // The hand-made register has -1 here and skips the count.
        if (c.assets > 0) {
            EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM KS_SISAN")), c.assets);
        }

        // The context keeps using this desktop, so it is declared first and therefore destroyed
        // last.
        RecordingDesktop boxes;
        AppContext context(boxes); // a failure box of the run comes to the desktop of the context
        const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xml"));
        int result = 0;
        {
            // The inner block ends the maker, the document and the source before db is detached,
            // as the source works on that attachment. The result is declared outside so that it
            // can be checked afterwards.
            TGenkaAttachmentSource source(db);
            TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), file);
            // The root has to exist before MakeXml fills the document, and saving comes last.
            doc.CreateRoot(u"REPORT");
            THojinZeiGenka19DataMake maker(source);
            result = maker.MakeXml(doc, boxes);
            doc.SaveToFile(file);
        }
        db.detach();
        EXPECT_EQ(result, THojinZeiGenka19DataMake::ResultRows);
        // A recorded box means that the run reported a problem; its text is printed with the
        // failure.
        EXPECT_TRUE(boxes.shown.empty()) << boxes.texts().join(u'|').toStdString();

        QFile xml(file);
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
        const QByteArray text = xml.readAll();
        for (int n = 1; n <= 6; ++n) {
            // The tag names are ASCII, which has the same bytes in Shift_JIS, so the raw file can
            // be searched without decoding. The closing bracket rules out longer names that begin
            // alike.
            const QByteArray block = '<' + THojinZeiGenka19DataMake::GetSheetName(n).toLatin1() + '>';
            EXPECT_TRUE(text.contains(block)) << block.constData();
        }
        if (c.assets < 0) {
            // The small-amount asset of the year before stays out of its schedule.
            EXPECT_EQ(text.count("<SHOUGAKU_MEISAI "), 2);
        }
    }
}

// The data module of this process, set up by the wizard's own start-up steps, finds the
// system database and opens every sample data set: the basic information loads, the
// rights check answers per operator, and the data information file the module writes
// back says what the sample wrote.
TEST_F(SampleCommandTest, DataModuleOpensEachSampleDataSetAsTheWizardDoes)
{
    Place place(dir, QStringLiteral("opened"));
    ASSERT_EQ(place.run({QStringLiteral("sample")}).exitCode, 0);
    // The start-up steps below run in this process, so it needs the same three places the child
    // had, set before the first step. They stay set for later tests, whose child processes are
    // unaffected because Place overrides all three.
    qputenv("TORMEA_COMMON_APPDATA", place.appData().toUtf8());
    qputenv("TORMEA_REGISTRY", place.registry().toUtf8());
    qputenv("HOME", dir.filePath(QStringLiteral("opened/home")).toUtf8());

    RecordingDesktop boxes;
    AppContext ctx(boxes);
    // The application information is loaded first, then the application is prepared; either
    // failing ends the test, as everything below depends on both.
    ASSERT_TRUE(steps::LoadApplicationInfo(ctx, QStringLiteral(RDRENDO_CLI_BINARY)));
    QString errorText;
    ASSERT_TRUE(steps::PrepareApplication(ctx, errorText)) << errorText.toStdString();
    // A reference into the context: the operator and mode set through it below are what the data
    // module works with.
    TSystemDef &def = ctx.settings();
    def.ConnectionMode = LOCAL;

    TDM &dm = ctx.dm();
    // The system database is connected before any company data set is opened.
    ASSERT_TRUE(dm.Def.fnAccDefConnected());

    struct Case {
        int slot;
        bool restrictedMayUse;
        const char *version;
    };
    // The second column repeats the rights found in the databases, slot 1 only, and slot 4 is
    // again the one with major version 9.
    const Case cases[] = {{1, true, "10.2.0"}, {2, false, "10.2.0"}, {3, false, "10.2.0"}, {4, false, "9.5.1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        const QString folder = def.SystemDataFolder + QStringLiteral("/000%1").arg(c.slot);
        const QString infoPath = folder + u'/' + QFileInfo(datastore::DataFileName(def)).completeBaseName() + QStringLiteral(".ini");
        // Taken before the data set is opened, because the module may rewrite the file between
        // here and the release.
        const QStringList written = platform::ProfileFile(infoPath).readSectionValues(u"DATAINFO");

        // With group 10000 this gives 100000020, the combined form in which the rights tables hold
        // the restricted operator.
        def.OperatorCode = def.GroupId * 10000 + 20;
        def.JobLevel = 1;
        ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, true));
        EXPECT_NO_THROW(dm.Dat.fnGetAccInfo());
        EXPECT_EQ(dm.Dat.IsDataPermitted(), c.restrictedMayUse);
        QString version;
        dm.Dat.fnGetDataBaseVer(version);
        EXPECT_EQ(version, QString::fromLatin1(c.version));
        // The operator changes while the data set stays open, so the rights check must go by the
        // current settings and not by an answer kept from the call above.
        def.OperatorCode = def.GroupId * 10000 + 10;
        def.JobLevel = 9;
        EXPECT_TRUE(dm.Dat.IsDataPermitted());
        // Released before the file is compared and before the next slot is opened.
        EXPECT_TRUE(dm.AccDatRelease(folder, true));

        EXPECT_EQ(platform::ProfileFile(infoPath).readSectionValues(u"DATAINFO"), written);
    }
    EXPECT_TRUE(boxes.shown.empty()) << boxes.texts().join(u'|').toStdString();
}

} // namespace
