// Usage marks left behind by a run that died: a data set's in-use mark names the process
// that holds it, and a mark of this computer whose process no longer runs is taken back
// at the next read. The holder is a real child process (this test program, run as a
// helper) that opens the data set with the mark and is killed with SIGKILL.

#include "DatastoreTestSupport.h"
#include "datastore/DataInfomation.h"
#include "datastore/LogonMarks.h"
#include "platform/ProcessMark.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <functional>

#include <unistd.h>

using namespace dstest;

namespace {

const char *const kHoldSystem = "RDR_TEST_HOLD_SYSTEM";
const char *const kHoldFolder = "RDR_TEST_HOLD_FOLDER";
const char *const kHoldComputer = "RDR_TEST_HOLD_COMPUTER";

} // namespace

bool isStaleMarkHelperRun()
{
    return qEnvironmentVariableIsSet(kHoldFolder);
}

// The helper run: the settings of a LocalInstallation, the data set opened with the
// usage mark, "held" on stdout, then waiting to be killed.
int runStaleMarkHelper()
{
    RecordingDesktop messages;
    AppContext ctx{messages};
    TSystemDef &sd = ctx.settings();
    sd.ConnectionMode = LOCAL;
    sd.SystemDataFolder = qEnvironmentVariable(kHoldSystem);
    sd.DbUser = QStringLiteral("TORMEA");
    sd.DbPassword = kPassword;
    sd.DataDefFile = QStringLiteral("tmaccdef.fdb");
    sd.DataFile = QStringLiteral("tmacc.fdb");
    sd.ComputerName = qEnvironmentVariable(kHoldComputer);
    sd.OperatorCode = 10002;
    sd.OperatorName = QStringLiteral("佐藤花子");
    sd.GroupId = 10000;
    TDM dm{ctx.settings(), ctx.dbErrors()};
    if (!ctx.dbErrors().attempt([&] { dm.fnAccDatConnected({}, qEnvironmentVariable(kHoldFolder), true); }))
        return 3;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

namespace {

class StaleMark : public LocalInstallation {
protected:
    /// Starts a helper that holds folder in use as computer; waits until the mark is written.
    void startHolder(QProcess &holder, const QString &folder, const QString &computer)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kHoldSystem), ctx.settings().SystemDataFolder);
        env.insert(QLatin1String(kHoldFolder), folder);
        env.insert(QLatin1String(kHoldComputer), computer);
        fbtest::ownEngineLocks(env, tmp.path());
        holder.setProcessEnvironment(env);
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(holder.waitForStarted(10000));
        while (!holder.canReadLine()) {
            ASSERT_TRUE(holder.waitForReadyRead(30000)) << "the helper did not mark the data set";
        }
        ASSERT_EQ(holder.readLine(), QByteArray("held\n"));
    }
    static void killHolder(QProcess &holder)
    {
        holder.kill(); // SIGKILL: the run ends without releasing anything
        ASSERT_TRUE(holder.waitForFinished(10000));
    }
    void editMark(const QString &folder, const std::function<void(platform::ProfileFile &)> &edit)
    {
        platform::ProfileFile file(infoFile(folder));
        edit(file);
        ASSERT_TRUE(file.flush());
    }
    int readStatus(const QString &folder)
    {
        TDataInfomation info(dm);
        TDataInfomationRec rec;
        EXPECT_EQ(info.ReadDataInfo(folder, rec), 1);
        return rec.Status;
    }
    TDM dm{ctx.settings(), ctx.dbErrors()};
};

TEST_F(StaleMark, TheMarkOfAKilledRunOnThisComputerIsTakenBackAndTheDataSetOpensAgain)
{
    const QString folder = makeDataSet(QStringLiteral("0001"));
    QProcess holder;
    startHolder(holder, folder, ctx.settings().ComputerName);
    {
        const platform::ProfileFile ini(infoFile(folder));
        EXPECT_EQ(ini.readInteger(u"DATASTS", u"STATUS", -1), DataStatusInUse);
        EXPECT_EQ(ini.readInteger(u"DATASTS", u"OPCODE", -1), 10002);
        EXPECT_EQ(ini.readString(u"DATASTS", u"PCNAME"), ctx.settings().ComputerName);
        EXPECT_EQ(ini.readString(u"DATASTS", u"PROCESSID"), QString::number(holder.processId()));
        EXPECT_EQ(ini.readString(u"DATASTS", u"PROCESSSTART"), platform::processStart(holder.processId()).value_or(QString()));
    }
    killHolder(holder);

    EXPECT_EQ(readStatus(folder), DataStatusFree);
    {
        const platform::ProfileFile ini(infoFile(folder));
        EXPECT_EQ(ini.readInteger(u"DATASTS", u"STATUS", -1), DataStatusFree);
        for (const char16_t *key : {u"OPCODE", u"OPERATOR", u"PCNAME", u"PROCESSID", u"PROCESSSTART"})
            EXPECT_FALSE(ini.hasKey(u"DATASTS", key)) << QString::fromUtf16(key).toStdString();
        EXPECT_EQ(ini.readString(u"DATAINFO", u"SHOUGOU"), QStringLiteral("株式会社テスト商事")); // the description stays
    }

    // This run opens it with its own mark, which lives as long as this process.
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, true));
    EXPECT_EQ(readStatus(folder), DataStatusInUse);
    EXPECT_EQ(platform::ProfileFile(infoFile(folder)).readString(u"DATASTS", u"PROCESSID"),
              QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(dm.AccDatRelease(folder, true, false));
    EXPECT_FALSE(platform::ProfileFile(infoFile(folder)).hasKey(u"DATASTS", u"PROCESSID"));
    EXPECT_TRUE(messages.shown.empty());
}

// Only a mark this computer can prove dead is taken back.
TEST_F(StaleMark, MarksThatMayStillBeHeldKeepTheDataSetInUse)
{
    struct Case {
        const char *name;
        bool kill;
        std::function<void(platform::ProfileFile &)> edit;
        int status;
    };
    const std::vector<Case> cases = {
        {"killed run on another computer", true,
         [](platform::ProfileFile &f) { f.writeString(u"DATASTS", u"PCNAME", QStringLiteral("pc-other")); },
         DataStatusInUse},
        {"mark of the accounting product (no process)", true,
         [](platform::ProfileFile &f) {
             f.deleteKey(u"DATASTS", u"PCNAME");
             f.deleteKey(u"DATASTS", u"PROCESSID");
             f.deleteKey(u"DATASTS", u"PROCESSSTART");
         },
         DataStatusInUse},
        {"killed run, process start missing", true,
         [](platform::ProfileFile &f) { f.deleteKey(u"DATASTS", u"PROCESSSTART"); }, DataStatusInUse},
        {"live run on this computer", false, [](platform::ProfileFile &) {}, DataStatusInUse},
        {"live process whose id was reused", false,
         [](platform::ProfileFile &f) { f.writeString(u"DATASTS", u"PROCESSSTART", QStringLiteral("old-boot/1")); },
         DataStatusFree},
    };
    int slot = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = makeDataSet(QStringLiteral("%1").arg(++slot, 4, 10, QLatin1Char('0')));
        QProcess holder;
        startHolder(holder, folder, ctx.settings().ComputerName);
        if (c.kill)
            killHolder(holder);
        editMark(folder, c.edit);
        EXPECT_EQ(readStatus(folder), c.status);
        EXPECT_EQ(platform::ProfileFile(infoFile(folder)).readInteger(u"DATASTS", u"STATUS", -1), c.status);
        if (c.status == DataStatusInUse) {
            EXPECT_EQ(platform::ProfileFile(infoFile(folder)).readInteger(u"DATASTS", u"OPCODE", -1), 10002);
        }
    }
}

} // namespace

// Logon records: this computer notes each logon with its process; the next logon attempt
// takes back the records of runs that died, and nothing else.
TEST_F(StaleMark, LogonRecordsOfRunsThatDiedOnThisComputerAreTakenBackAndNothingElse)
{
    TSystemDef &sd = ctx.settings();
    sd.IniFolder = tmp.filePath(QStringLiteral("ini"));
    QDir().mkpath(sd.IniFolder);
    ASSERT_TRUE(dm.Def.fnAccDefConnected());
    fb::Transaction &tr = dm.Def.IBTransactionDEF;

    // A process that ran and is gone.
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(gone.waitForStarted());
    platform::ProcessMark dead;
    dead.pid = gone.processId();
    dead.start = platform::processStart(dead.pid).value_or(QString());
    ASSERT_FALSE(dead.start.isEmpty());
    gone.kill();
    gone.waitForFinished();

    struct Case {
        const char *name;
        int opCode;
        bool deadRun;        // the noted process is gone
        bool loggedOnAgain;  // the operator logged on again since (a new logon time)
        bool otherDatabase;  // the note belongs to another system database
        bool recordStays;
        bool noteStays;
    };
    const Case cases[] = {
        {"a run that died", 10011, true, false, false, false, false},
        {"a run that still runs", 10012, false, false, false, true, true},
        {"a later logon of the operator", 10013, true, true, false, true, false},
        {"a note of another system database", 10014, true, false, true, true, true},
    };
    const QString marks = logonmarks::MarksFile(sd);
    for (const Case &c : cases) {
        execSql(dm.Def.IBDatabaseDEF, QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME, LOGONTIME) "
                                                     "VALUES (:A, 10000, 1, 'pc-test', TIMESTAMP '2026-12-01 09:00:00.1234')"),
                {{QStringLiteral("A"), qint64(c.opCode)}});
        sd.OperatorCode = c.opCode;
        logonmarks::NoteLogon(sd, tr);
        platform::ProfileFile notes(marks);
        const QString section = QStringLiteral("LOGON%1").arg(c.opCode);
        ASSERT_EQ(notes.readString(section, u"LOGONTIME"), QStringLiteral("2026-12-01 09:00:00.1234")) << c.name;
        if (c.deadRun) {
            notes.writeString(section, u"PROCESSID", QString::number(dead.pid));
            notes.writeString(section, u"PROCESSSTART", dead.start);
        }
        if (c.otherDatabase)
            notes.writeString(section, u"DATABASE", QStringLiteral("|/elsewhere"));
        ASSERT_TRUE(notes.flush());
        if (c.loggedOnAgain)
            execSql(dm.Def.IBDatabaseDEF, QStringLiteral("UPDATE LOGONUSERLIST SET LOGONTIME=TIMESTAMP '2026-12-02 10:00:00' "
                                                         "WHERE OPCODE=:A"),
                    {{QStringLiteral("A"), qint64(c.opCode)}});
    }

    EXPECT_EQ(logonmarks::TakeBackDeadLogons(sd, tr), 1);
    const platform::ProfileFile after(marks);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool record = queryRow(dm.Def.IBDatabaseDEF, QStringLiteral("SELECT OPCODE FROM LOGONUSERLIST WHERE OPCODE=:A"),
                                     {{QStringLiteral("A"), qint64(c.opCode)}})
                                .has_value();
        EXPECT_EQ(record, c.recordStays);
        EXPECT_EQ(after.hasSection(QStringLiteral("LOGON%1").arg(c.opCode)), c.noteStays);
    }

    // The log-off of a run deletes its record and forgets its note.
    sd.OperatorCode = 10012;
    dm.Def.DeleteLogonInfo();
    EXPECT_FALSE(platform::ProfileFile(marks).hasSection(QStringLiteral("LOGON10012")));
}
