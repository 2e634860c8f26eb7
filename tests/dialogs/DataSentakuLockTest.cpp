// The lock column "鍵" of the data selection in SERVER mode, against the loopback server
// (the ctest fixture fbserver): two operators on two computers, each with a data module
// and a selection window of its own, share one catalogue on the server. Clicks go to the
// real grid; boxes are answered by the recording desktop.

#include "dialogs/DialogControls.h"
#include "datastore/DatastoreTestSupport.h"
#include "context/AppContext.h"
#include "dialogs/DataSentakuBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace dstest;

namespace {

const QString kOthersLock = QStringLiteral("このデータは違うオペレータによりロックされているため解除は行えません。");

// One computer of the office: its settings, its data module and its selection window.
struct Computer {
    Computer(const TSystemDef &settings, RecordingDesktop &desktop)
        : ctx(desktop)
        , dm(ctx.createDataModule())
    {
        ctx.settings() = settings;
    }
    ~Computer()
    {
        box.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (dm.Dat.IBDatabaseDAT.isConnected())
            dm.Dat.IBDatabaseDAT.detach();
        if (dm.Def.IBDatabaseDEF.isConnected())
            dm.Def.IBDatabaseDEF.detach();
    }
    /// The selection window as the wizard opens it, its list loaded and shown.
    TDataSentakuBox &open()
    {
        box = std::make_unique<TDataSentakuBox>(nullptr, ctx);
        box->SetParams({QStringLiteral("SyoriType=3")});
        box->ListLoad();
        box->show();
        return *box;
    }
    /// A mouse click in the lock column of the first row.
    void clickLock()
    {
        QTableWidget *list = grid(*box);
        const QRect cell = list->visualItemRect(list->item(0, TDataSentakuBox::ColLock));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    bool lockShown() const { return !grid(*box)->item(0, TDataSentakuBox::ColLock)->icon().isNull(); }
    QString lockCode() const { return grid(*box)->item(0, TDataSentakuBox::ColLockCode)->text(); }

    AppContext ctx;
    TDM &dm;
    std::unique_ptr<TDataSentakuBox> box;
};

class DataSentakuLockTest : public ServerInstallation {
protected:
    void SetUp() override
    {
        ServerInstallation::SetUp();
        if (HasFatalFailure())
            return;
        TSystemDef sd;
        useServer(sd, work->file(QStringLiteral("DATA")));
        sd.GroupId = 10000;
        sd.DataListCnt = 6;
        sd.DataDefFile = QStringLiteral("tmaccdef.fdb");
        sd.DataFile = QStringLiteral("tmacc.fdb");
        QDir().mkpath(sd.SystemDataFolder);
        // Files are put in place before the server opens them, and never opened embedded.
        fbtest::databaseCopy(fb::DatabaseKind::System, sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb"));
        system = fb::Attachment::open(server.remote(sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb")), server.params);
        execSql(system, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, 10, '管理者', 9)"));
        execSql(system, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, 20, '担当者', 9)"));
        folder = sd.SystemDataFolder + QStringLiteral("/0001");
        QDir().mkpath(folder);
        fbtest::databaseCopy(fb::DatabaseKind::Company, folder + QStringLiteral("/tmacc.fdb"));
        seedCompany(server.remote(folder + QStringLiteral("/tmacc.fdb")), server.params);
        execSql(system,
                QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, DATATYPE, NENDO, KISHU, KIMATU, "
                               "VER_MAJOR, VER_TEXT) VALUES (1, 10000, :PASNAME, 'テスト商事①', '株式会社テスト商事', 1, 12, "
                               "'2024-04-01', '2025-03-31', 10, '18版')"),
                {{QStringLiteral("PASNAME"), folder}});

        sd.OperatorCode = 10000 * 10000 + 10;
        sd.OperatorName = QStringLiteral("管理者");
        sd.ComputerName = QStringLiteral("pc-a");
        a = std::make_unique<Computer>(sd, messagesA);
        sd.OperatorCode = 10000 * 10000 + 20;
        sd.OperatorName = QStringLiteral("担当者");
        sd.ComputerName = QStringLiteral("pc-b");
        b = std::make_unique<Computer>(sd, messagesB);
        ASSERT_TRUE(a->dm.Def.fnAccDefConnected()); // as the logon leaves it
        ASSERT_TRUE(b->dm.Def.fnAccDefConnected());
    }
    void TearDown() override
    {
        // The contexts go in the order opposite to their making.
        b.reset();
        a.reset();
        if (system.isConnected())
            system.detach();
    }

    int storedLock()
    {
        return queryRow(system, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1 AND GROUPID=10000"))->at(0).toInt();
    }

    fb::Attachment system;
    QString folder;
    RecordingDesktop messagesA, messagesB;
    std::unique_ptr<Computer> a, b;
};

} // namespace

TEST_F(DataSentakuLockTest, ALockIsTheOperatorsOwnAndAnotherOperatorIsRefusedUntilItIsUndone)
{
    a->open();
    ASSERT_EQ(grid(*a->box)->rowCount(), 1);
    EXPECT_FALSE(a->lockShown());
    // B's list is loaded while the data set is still free.
    b->open();
    EXPECT_FALSE(b->lockShown());

    // A locks it: the catalogue keeps A's login number, A's row shows the lock.
    a->clickLock();
    EXPECT_TRUE(messagesA.shown.empty()) << messagesA.texts().join(u'|').toStdString();
    EXPECT_EQ(storedLock(), 10);
    EXPECT_TRUE(a->lockShown());
    EXPECT_EQ(a->lockCode(), QStringLiteral("10"));

    // B's list was read before: the click finds A's lock on the server and is refused.
    b->clickLock();
    ASSERT_EQ(messagesB.shown.size(), 1u) << messagesB.texts().join(u'|').toStdString();
    EXPECT_EQ(messagesB.shown[0].caption, QStringLiteral("ロックデータの状態"));
    EXPECT_EQ(messagesB.shown[0].text, kOthersLock);
    EXPECT_EQ(messagesB.shown[0].lines,
              (QStringList{QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString(), QStringLiteral("【オペレータ】"),
                           QStringLiteral("　10"), QString(), QStringLiteral("【オペレータ名】"), QStringLiteral("　管理者")}));
    EXPECT_EQ(storedLock(), 10);
    EXPECT_TRUE(b->lockShown());

    // B's list loaded again shows the lock; the selection refuses the locked data set.
    messagesB.shown.clear();
    b->box->ListLoad();
    EXPECT_TRUE(b->lockShown());
    keyRow(*b->box)[TDataSentakuBox::F12]->click();
    ASSERT_EQ(messagesB.shown.size(), 1u) << messagesB.texts().join(u'|').toStdString();
    EXPECT_EQ(messagesB.shown[0].caption, QStringLiteral("選択データの状態"));
    EXPECT_EQ(messagesB.shown[0].text, QStringLiteral("このデータはデータロック中のため処理が行えません。"));
    EXPECT_TRUE(b->box->isVisible());

    // A's second click undoes A's lock; B may lock it now.
    a->clickLock();
    EXPECT_EQ(storedLock(), 0);
    EXPECT_FALSE(a->lockShown());
    messagesB.shown.clear();
    b->clickLock();
    EXPECT_TRUE(messagesB.shown.empty()) << messagesB.texts().join(u'|').toStdString();
    EXPECT_EQ(storedLock(), 20);

    // A's stale list thinks it free: A's click is refused and B's lock stays.
    a->clickLock();
    ASSERT_EQ(messagesA.shown.size(), 1u);
    EXPECT_EQ(messagesA.shown[0].text, kOthersLock);
    EXPECT_EQ(storedLock(), 20);
}

TEST_F(DataSentakuLockTest, AnEmptySlotIsNotLockedAndSaysThatItHoldsNoData)
{
    execSql(system, QStringLiteral("UPDATE DATALIST SET PASNAME=:PASNAME WHERE REC=1"),
            {{QStringLiteral("PASNAME"), folder + QStringLiteral("-gone")}});
    a->open();
    ASSERT_EQ(grid(*a->box)->rowCount(), 1);
    a->clickLock();
    EXPECT_EQ(messagesA.texts(), QStringList{QStringLiteral("このフォルダには財務データがありません。\r")});
    EXPECT_EQ(storedLock(), 0);
}
