// Usage marks left behind by a run that died: a data set's in-use mark names the process
// that holds it, and a mark of this computer whose process no longer runs is taken back
// at the next read. The holder is a real child process (this test program, run as a
// helper) that opens the data set with the mark and is killed with SIGKILL.

#include "DatastoreTestSupport.h"
#include "datastore/DataInfomation.h"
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
    TSystemDef &sd = SystemDef();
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
    RecordingDesktop messages;
    TDM dm;
    if (!dm.fnAccDatConnected({}, qEnvironmentVariable(kHoldFolder), true))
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
        env.insert(QLatin1String(kHoldSystem), SystemDef().SystemDataFolder);
        env.insert(QLatin1String(kHoldFolder), folder);
        env.insert(QLatin1String(kHoldComputer), computer);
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
    TDM dm;
};

TEST_F(StaleMark, TheMarkOfAKilledRunOnThisComputerIsTakenBackAndTheDataSetOpensAgain)
{
    const QString folder = makeDataSet(QStringLiteral("0001"));
    QProcess holder;
    startHolder(holder, folder, SystemDef().ComputerName);
    {
        const platform::ProfileFile ini(infoFile(folder));
        EXPECT_EQ(ini.readInteger(u"DATASTS", u"STATUS", -1), DataStatusInUse);
        EXPECT_EQ(ini.readInteger(u"DATASTS", u"OPCODE", -1), 10002);
        EXPECT_EQ(ini.readString(u"DATASTS", u"PCNAME"), SystemDef().ComputerName);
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
    ASSERT_TRUE(dm.fnAccDatConnected({}, folder, true));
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
        startHolder(holder, folder, SystemDef().ComputerName);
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
