// The main window's life around the logon: first showing, cancelled logon, and the
// log-off when the window closes, against a real system database.

#include "RecordingDesktop.h"
#include "config/AppInfo.h"
#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "datastore/DataModule.h"
#include "firebird/OperatorPassword.h"
#include "firebird/Schema.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/Environment.h"
#include "dialogs/Logon.h"
#include "dialogs/DialogControls.h"
#include "context/AppContext.h"
#include "wizard/Form1.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace rdr;

namespace {

// Runs the real main window against a system database created in a temporary folder and holding
// one operator. The fixture builds window and database, a test queues its answer to the logon
// dialog, and showing the window leads to the logon, whose outcome waitFor awaits by pumping the
// event loop until a condition holds or the deadline passes. The operator code and password
// inserted in SetUp must match what answerLogon types. The logon list is counted through a
// separate connection, so the tests see what was really committed.
bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

class FirstShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The paths point into the temporary directory and must be set before the window is
        // created and InitApplication runs.
        qputenv("TORMEA_COMMON_APPDATA", dir.filePath(QStringLiteral("appdata")).toLocal8Bit());
        qputenv("TORMEA_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toLocal8Bit());
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        ctx.appInfo().HomeDir = QStringLiteral("TormeaZaimu");
        ctx.settings().HomeDir = QStringLiteral("TormeaZaimu");
        ctx.settings().AppName = QStringLiteral("TmZaimu");
        ctx.settings().DataDefFile = QStringLiteral("TMSYS.FDB");

        form = std::make_unique<TForm1>(ctx);
        form->setExporter(std::make_unique<THojinZeiGenkaDataExport>(ctx.appInfo(), QString(), QString(), 0));
        form->ApplyExportKind(QStringLiteral("RC_G"));
        ASSERT_TRUE(form->InitApplication());
        ASSERT_TRUE(form->dataModule());
        ctx.settings().DbUser = QStringLiteral("TORMEA");

        // SystemDataFolder is read only after InitApplication, and the folder has to exist before
        // the database file can be created in it.
        QDir().mkpath(ctx.settings().SystemDataFolder);
        database = platform::joinPath(ctx.settings().SystemDataFolder, QStringLiteral("TMSYS.FDB"));
        fb::ConnectParams params;
        params.user = QStringLiteral("TORMEA");
        fb::createDatabase(database, fb::DatabaseKind::System, params);
        fb::Attachment db = fb::Attachment::open(database, params);
        fb::Transaction tr(db);
        tr.start();
        // Group 10000 and code 10 come back in the logon test as the combined operator code
        // 100000010.
        fb::Statement op(tr, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) "
                                            "VALUES (10000, 10, '管理者', 9, :PASWORD)"));
        op.set(QStringLiteral("PASWORD"), fb::hashOperatorPassword(QStringLiteral("secret"))).execute();
        // Without the commit the operator would be invisible to the window's own connection.
        tr.commit();
    }
    void TearDown() override
    {
        form.reset();
    }

    // Answers the logon dialog when the window runs it.
    void answerLogon(bool ok)
    {
        // The answer runs later, when the window opens its dialog, so ok is captured by value.
        messages.setNextDialog([ok](QObject &dialog) {
            auto *box = qobject_cast<TLogonBox *>(&dialog);
            if (!box) {
                ADD_FAILURE() << "the dialog is not the logon";
                return 0;
            }
            // click() runs its handlers before it returns, so result() can be read straight
            // afterwards without a dialog loop.
            box->show();
            if (!ok) {
                ui<QPushButton>(*box, "CancelBtn")->click();
                return box->result();
            }
            ui<QLineEdit>(*box, "txtOpCode")->setText(QStringLiteral("10"));
            ui<QLineEdit>(*box, "txtPassword")->setText(QStringLiteral("secret"));
            ui<QPushButton>(*box, "OKBtn")->click();
            return box->result();
        });
    }

    int logonRows()
    {
        fb::ConnectParams params;
        params.user = QStringLiteral("TORMEA");
        fb::Attachment db = fb::Attachment::open(database, params);
        fb::Transaction tr(db);
        fb::TransactionScope scope(tr);
        auto row = fb::Statement(tr, QStringLiteral("SELECT COUNT(*) AS N FROM LOGONUSERLIST")).first();
        // -1 marks a query without a row, so it cannot pass for an empty logon list.
        return row ? (*row)[u"N"].toInt() : -1;
    }

    // Members are destroyed in reverse order: ctx refers to messages, and the window refers to
    // ctx, so this order must stay.
    QTemporaryDir dir;
    QString database;
    RecordingDesktop messages;
    AppContext ctx{messages};
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(FirstShowTest, CancelledLogonEndsTheProgramWithResultTwo)
{
    answerLogon(false);
    form->show();
    ASSERT_TRUE(waitFor([&] { return !form->isVisible(); }));
    EXPECT_EQ(form->resultCode(), 2);
    EXPECT_FALSE(form->loggedOn());
    // Cancelling is the operator's own choice and brings up no message box.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(form->dataModule()->Def.IBDatabaseDEF.isConnected());
}

TEST_F(FirstShowTest, ALoggedOnOperatorIsLoggedOffWhenTheWindowCloses)
{
    answerLogon(true);
    form->show();
    ASSERT_TRUE(waitFor([&] { return form->loggedOn(); })) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ctx.settings().OperatorCode, 10000 * 10000 + 10);
    EXPECT_EQ(logonRows(), 1);

    form->close(); // the title-bar close button
    // No waiting here: the log-off has to be finished by the time close() returns.
    EXPECT_EQ(form->resultCode(), 1);
    EXPECT_FALSE(form->loggedOn());
    EXPECT_EQ(logonRows(), 0);
}
