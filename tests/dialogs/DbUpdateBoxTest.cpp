// The database update window on a real company database of an older version (embedded
// engine, the real isql and the program's own update files): the consent box, Cancel,
// and a run launched by the module's name as the framework launches it.

#include "dialogs/DialogControls.h"
#include "datastore/DatastoreTestSupport.h"
#include "context/AppContext.h"
#include "dialogs/DbUpdateBox.h"
#include "dialogs/ProgramModules.h"
#include "datastore/ModuleRegistry.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace dstest;

namespace {

// Sets up a company database that reports an old version, and registers the program modules so
// that the window can be opened directly or by name. Tests that launch it by name must call
// answerUpdate() first, because the window opens and closes inside the launch.
class DbUpdateBoxTest : public LocalInstallation {
protected:
    void SetUp() override
    {
        LocalInstallation::SetUp();
        // Points the common application data into the temporary folder, so a run does not touch
        // that of the machine. TearDown removes the variable again because it belongs to the whole
        // process.
        qputenv("TORMEA_COMMON_APPDATA", tmp.filePath(QStringLiteral("appdata")).toLocal8Bit());
        TSystemDef &fixture = ctx.settings();
        fixture.WorkFolder = tmp.filePath(QStringLiteral("work"));
        fixture.TempFolder = tmp.filePath(QStringLiteral("temp"));
        // The update scripts come from the source tree, through a path fixed at compile time, so a
        // change to them is tested here without a copy.
        fixture.SqlFolder = QStringLiteral(RDR_TEST_SOURCE_DIR "/sql/update");
        fixture.JobLevel = 9;
        QDir().mkpath(fixture.WorkFolder);
        QDir().mkpath(fixture.LogFolder);
        // A data set of data version 9.5.1, made before the register's later columns.
        folder = dataFolder(QStringLiteral("0004"));
        QDir().mkpath(folder);
        fbtest::databaseCopy(fb::DatabaseKind::Company, folder + QStringLiteral("/tmacc.fdb"),
                             {QStringLiteral("090_ks_sisan_declining.sql")});
        seedCompany(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        {
            // The block ends this attachment before the data module is created and starts to work
            // with the file.
            fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
            // The version is set by hand, and with 9.5.1 the step to 10.0.0 is the one still
            // pending.
            execSql(db, QStringLiteral("UPDATE ACCVERSION SET MAJOR=9, MINOR1=5, MINOR2=1 WHERE REC=1"));
        }
        fixture.DataPath = folder;
        // Created only now, when the folders and the data path are already in the settings.
        ctx.createDataModule();
        // LaunchModule finds a window by its registered name, so the registration has to come
        // before any launch.
        RegisterProgramModules(ctx);
        ASSERT_TRUE(ctx.dm().Def.fnAccDefConnected());
    }
    void TearDown() override
    {
        // The module is created late in SetUp, so its existence is checked before its connections
        // are released.
        if (ctx.hasDataModule()) {
            ctx.dm().AccDatRelease(folder, true, false);
            ctx.dm().Def.IBDatabaseDEF.detach();
        }
        qunsetenv("TORMEA_COMMON_APPDATA");
        LocalInstallation::TearDown();
    }

    QString version() const
    {
        // Reads through an attachment of its own, so the answer is what was committed to the file
        // and not something the data module remembers.
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        // The three numbers are joined with dots, so 9, 5 and 1 come back as "9.5.1". The row with
        // REC 1 has to exist, as the result is dereferenced unchecked.
        return (*queryRow(db, QStringLiteral("SELECT MAJOR||'.'||MINOR1||'.'||MINOR2 AS V FROM ACCVERSION WHERE REC=1")))[u"V"].toString();
    }

    /// The next update window: tick the consent (when consent) and press OK, or Cancel.
    void answerUpdate(bool consent)
    {
        // The handler runs later, when the window opens, so it holds consent by value; a reference
        // would point to a parameter that is gone by then.
        messages.setNextDialog([consent](QObject &dialog) {
            // The cast to QDialog is checked and throws for any other object. The step down to the
            // update box is not checked, so the next dialog really has to be that window.
            auto &box = static_cast<TDbUpdateBox &>(dynamic_cast<QDialog &>(dialog));
            box.show();
            if (consent) {
                // The tick has to precede the click, since OK is disabled until the consent is
                // given.
                ui<QCheckBox>(box, "cboxConsent")->setChecked(true);
                QTest::mouseClick(ui<QPushButton>(box, "btnOK"), Qt::LeftButton);
            } else {
                QTest::mouseClick(ui<QPushButton>(box, "btnCancel"), Qt::LeftButton);
            }
            // Hands the window's own result back as the answer of the dialog, which is how it
            // reaches the caller of the launch.
            return box.result();
        });
    }

    QString folder;
};

} // namespace

TEST_F(DbUpdateBoxTest, OkWaitsForTheConsentAndCancelChangesNothing)
{
    // Created without a parent, so the test owns the window and deletes it itself.
    auto *box = new TDbUpdateBox(nullptr, ctx);
    // Kind 1 is the company database. The pending steps are worked out here, before the window is
    // shown.
    box->PrepareUpdate(1, QString());
    box->show();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("データベースの更新"));
    EXPECT_EQ(ui<QLabel>(*box, "lblTitle")->text(), QStringLiteral("会計データの更新を行います。"));
    ASSERT_EQ(ui<QTreeWidget>(*box, "lvSteps")->topLevelItemCount(), 1);
    EXPECT_EQ(ui<QTreeWidget>(*box, "lvSteps")->topLevelItem(0)->text(0), QStringLiteral("10.0.0"));
    EXPECT_FALSE(ui<QPushButton>(*box, "btnOK")->isEnabled());
    ui<QCheckBox>(*box, "cboxConsent")->setChecked(true);
    EXPECT_TRUE(ui<QPushButton>(*box, "btnOK")->isEnabled());
    // Taking the consent back must disable OK again, so the button follows the box in both
    // directions.
    ui<QCheckBox>(*box, "cboxConsent")->setChecked(false);
    EXPECT_FALSE(ui<QPushButton>(*box, "btnOK")->isEnabled());
    QTest::mouseClick(ui<QPushButton>(*box, "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(box->result(), TDbUpdateBox::ResultCancel);
    EXPECT_EQ(version(), QStringLiteral("9.5.1"));
    delete box;

    // The system database's window asks no consent and has no Cancel.
    auto *system = new TDbUpdateBox(nullptr, ctx);
    // Kind 0 is the system database, and here the caller names a version where the company case
    // passes an empty string.
    system->PrepareUpdate(0, QStringLiteral("9.0.3"));
    system->show();
    // isHidden() asks whether the control itself was hidden, whatever the state of its window.
    EXPECT_TRUE(ui<QCheckBox>(*system, "cboxConsent")->isHidden());
    EXPECT_TRUE(ui<QPushButton>(*system, "btnCancel")->isHidden());
    EXPECT_TRUE(ui<QPushButton>(*system, "btnOK")->isEnabled());
    // Without a Cancel button the window can still be left by Escape, and that counts as a cancel.
    QTest::keyClick(system, Qt::Key_Escape);
    EXPECT_EQ(system->result(), TDbUpdateBox::ResultCancel);
    delete system;
}

TEST_F(DbUpdateBoxTest, LaunchedByNameTheWindowRunsThePendingStepsAfterTheConsent)
{
    // Has to be in place before the launch, which returns only after the window has been answered.
    answerUpdate(true);
    // The parameters travel as one string of name=value pairs separated by a carriage return: the
    // kind first, then the data folder.
    const int result = LaunchModule(ctx.dm(), QStringLiteral("QmDbUpdate"), 1, QStringLiteral("Kind=1\rDataPath=") + folder);
    EXPECT_EQ(result, TDbUpdateBox::ResultOk) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(version(), QStringLiteral("10.0.0"));
    fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
    // RDB$RELATION_FIELDS is Firebird's own list of table columns. A count of 1 shows that the
    // update changed the table and did not merely raise the version number.
    EXPECT_EQ((*queryRow(db, QStringLiteral("SELECT COUNT(*) AS N FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='KS_SISAN' "
                                            "AND RDB$FIELD_NAME='TEIRITU250'")))[u"N"].toInt(),
              1);
}
