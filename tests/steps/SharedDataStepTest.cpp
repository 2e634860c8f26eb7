// The wizard's own steps around a shared data set: fetched before it is opened when it is
// not here yet, stored back when it is let go, and neither when the operator's switch or
// a failed verification says no. A real system database, a real shared folder.

#include "datastore/CatalogueTestSupport.h"
#include "context/AppContext.h"
#include "datastore/DataInfomation.h"
#include "export/HojinZeiGenkaDataExport.h"
#include "steps/SourceDataSelection.h"

#include <QCoreApplication>

using namespace dstest;
using namespace cattest;

namespace {

// Builds one shared data set: a company database in a folder below share, and a system database
// whose slot 1 points to it. The tests then follow the two records of a fetch, KYOYULOCK in the
// catalogue and SHARE_STATUS in the shared folder.
class SharedDataStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Set before AppContext is built, so that the context starts with the temporary folder in
        // place. The variable holds for the whole process, so TearDown unsets it.
        qputenv("TORMEA_COMMON_APPDATA", tmp.filePath(QStringLiteral("appdata")).toLocal8Bit());
        ctx = std::make_unique<AppContext>(messages);
        TSystemDef &sd = ctx->settings();
        sd.ConnectionMode = LOCAL;
        sd.RunMode = 0;
        sd.SystemDataFolder = tmp.filePath(QStringLiteral("DATA"));
        sd.LogFolder = tmp.filePath(QStringLiteral("log"));
        sd.LocalSettingsPath = tmp.filePath(QStringLiteral("local.ini"));
        sd.DbUser = QStringLiteral("TORMEA");
        sd.DbPassword = kPassword;
        sd.DataDefFile = QStringLiteral("tmaccdef.fdb");
        sd.DataFile = QStringLiteral("tmacc.fdb");
        sd.GroupId = 10000;
        sd.DataListCnt = 120;
        sd.OperatorCode = 10000 * 10000 + 1;
        sd.OperatorName = QStringLiteral("山田太郎");
        QDir().mkpath(sd.SystemDataFolder);
        const QString system = sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb");
        fbtest::databaseCopy(fb::DatabaseKind::System, system);
        shared = tmp.filePath(QStringLiteral("share/Y/sv0001"));
        QDir().mkpath(shared);
        fbtest::databaseCopy(fb::DatabaseKind::Company, shared + QStringLiteral("/tmacc.fdb"));
        seedCompany(shared + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        {
            // A connection of its own prepares the catalogue and is detached before the data
            // module connects, which then starts from finished rows.
            fb::Attachment db = fb::Attachment::open(system, fbtest::embeddedParams());
            makeSlots(db, 0, sd.SystemDataFolder, 2);
            // Turns slot 1 into the shared data set. kyoyuLock() reads the same row, REC 1.
            setSlot(db, 1, {{QStringLiteral("NETDRIVE"), qint64(1)}, {QStringLiteral("PASNAME"), shared},
                            {QStringLiteral("ENTTEXT"), QStringLiteral("共有商事")}});
            db.detach();
        }
        ctx->createDataModule();
        ASSERT_TRUE(ctx->dm().Def.fnAccDefConnected());
        exporter = std::make_unique<THojinZeiGenkaDataExport>(ctx->appInfo(), QString(), QString(), 0);
        step = std::make_unique<steps::TSourceDataSelection>(*ctx, *exporter);
        sd.DataPath = sd.SystemDataFolder + QStringLiteral("/0001"); // what the selection returns
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT ended SetUp early, hence the checks on ctx and the
        // data module. The step was built on the exporter and the context, so it goes first.
        step.reset();
        if (ctx && ctx->hasDataModule())
            ctx->dm().Def.IBDatabaseDEF.detach();
        exporter.reset();
        ctx.reset();
        qunsetenv("TORMEA_COMMON_APPDATA");
    }

    // Reads through a separate connection, so it sees what was committed to the database. A
    // missing row gives -1, which cannot pass for the 0 or 1 the tests expect.
    int kyoyuLock()
    {
        fb::Attachment db = fb::Attachment::open(ctx->settings().SystemDataFolder + QStringLiteral("/tmaccdef.fdb"),
                                                 fbtest::embeddedParams());
        const QList<int> v = ints(db, QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=1"));
        db.detach();
        return v.value(0, -1);
    }
    // A missing file or key gives -1, so it is not mistaken for a real share status.
    int sharedStatus() const
    {
        return platform::ProfileFile(shared + QStringLiteral("/tmacc.ini")).readInteger(u"DATASTS", u"SHARE_STATUS", -1);
    }

    // Members are destroyed in reverse order, so the folder and the recorder, declared first,
    // outlast the context that uses them.
    QTemporaryDir tmp;
    RecordingDesktop messages;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<THojinZeiGenkaDataExport> exporter;
    std::unique_ptr<steps::TSourceDataSelection> step;
    QString shared;
};

} // namespace

TEST_F(SharedDataStep, WithTheSwitchOnTheDataSetIsFetchedBeforeOpeningAndStoredWhenLetGo)
{
    ctx->settings().SharedAutoStore = true;
    ASSERT_EQ(step->FetchSharedData(ctx->settings().DataPath, true), 1) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(ctx->settings().DataPath + QStringLiteral("/tmacc.fdb")));
    // A fetch leaves its mark on both sides, in the catalogue and in the shared folder. The store
    // below has to take back both.
    EXPECT_EQ(kyoyuLock(), 1);
    EXPECT_EQ(sharedStatus(), ShareStatusFetched);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(step->StoreSharedData(ctx->settings().DataPath), 1);
    EXPECT_EQ(kyoyuLock(), 0);
    EXPECT_EQ(sharedStatus(), ShareStatusShared);
    // Progress was shown for both transfers.
    EXPECT_EQ(messages.progressTexts, (QStringList{QStringLiteral("共有データ受信中|共有データから受信中…"),
                                                   QStringLiteral("共有データ送信中|共有データへ送信中…")}));
}

TEST_F(SharedDataStep, WithTheSwitchOffNothingIsFetchedByItselfAndNothingIsStored)
{
    ctx->settings().SharedAutoStore = false;
    EXPECT_EQ(step->FetchSharedData(ctx->settings().DataPath, false), 0);
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。")});
    EXPECT_EQ(kyoyuLock(), 0);

    // Fetched by hand (the selection dialog's button), the data set stays fetched.
    ctx->settings().SharedAutoStore = true;
    ASSERT_EQ(step->FetchSharedData(ctx->settings().DataPath, true), 1);
    ctx->settings().SharedAutoStore = false;
    // The answer 1 does not mean that anything was stored: with the switch off the step succeeds
    // without a transfer, and both marks stay as the fetch left them. After a failed verification
    // the answer is 0 instead.
    EXPECT_EQ(step->StoreSharedData(ctx->settings().DataPath), 1);
    EXPECT_EQ(kyoyuLock(), 1);
    EXPECT_EQ(sharedStatus(), ShareStatusFetched);
}

TEST_F(SharedDataStep, AfterAFailedVerificationNothingIsStoredAndNothingIsSaid)
{
    ctx->settings().SharedAutoStore = true;
    ASSERT_EQ(step->FetchSharedData(ctx->settings().DataPath, true), 1);
    // Read after the fetch, so that the comparison at the end covers only the store. The switch
    // stays on: the damaged flag alone has to prevent the transfer.
    const QByteArray before = readBytes(shared + QStringLiteral("/tmacc.fdb"));
    messages.shown.clear();
    ctx->settings().DataDamagedFlag = 1;
    EXPECT_EQ(step->StoreSharedData(ctx->settings().DataPath), 0);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(kyoyuLock(), 1);
    EXPECT_EQ(sharedStatus(), ShareStatusFetched);
    EXPECT_EQ(readBytes(shared + QStringLiteral("/tmacc.fdb")), before);
}

TEST_F(SharedDataStep, ASharedSideThatIsGoneIsNamedWithItsFolderAndTheFetchFails)
{
    ctx->settings().SharedAutoStore = true;
    // Only the folders go; the catalogue row still names the shared path, so the fetch starts out
    // from a path that leads nowhere.
    ASSERT_TRUE(QDir(tmp.filePath(QStringLiteral("share"))).removeRecursively());
    EXPECT_EQ(step->FetchSharedData(ctx->settings().DataPath, true), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown.front().lines.value(1), QStringLiteral("共有データパス: ") + shared);
    // After a failed fetch the lock must still be 0, or the catalogue would record as fetched a
    // data set that never arrived.
    EXPECT_EQ(kyoyuLock(), 0);
    // The working folder the selection falls back to is opened later: exactly as it is named.
    EXPECT_EQ(step->PreviousDataPath, ctx->settings().SystemDataFolder + QStringLiteral("/0001"));
}
