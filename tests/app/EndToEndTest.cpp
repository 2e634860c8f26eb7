// The whole job at the window, as a person does it: the wizard program on a display of
// its own, a sample installation made by rdrendo-cli sample, and the keyboard (xdotool's
// XTEST input) for the logon, the data selection, the pages and Finish. The file must
// carry the same DATA block as the headless export of the same data set, and the data
// set must be free and the operator logged off when the window is gone.

#include "WindowDriver.h"
#include "IntermediateFileSchema.h"
#include "../firebird/FbTestSupport.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

namespace fb = rdr::fb;

namespace {

const QString kPassword = QStringLiteral("window-test pass");

class EndToEndTest : public ::testing::Test, protected windowtest::WindowDriver {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), dir.filePath(QStringLiteral("appdata")));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), dir.filePath(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("RDRENDO_PASSWORD"), kPassword);
        env = onDisplay(env, xvfb);
        ASSERT_EQ(runCli({QStringLiteral("sample")}), 0);
    }

    int runCli(const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(RDRENDO_CLI_BINARY), arguments);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        cliErrors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString logOnAndChooseTheSample()
    {
        const QString main = logOnAndOpenTheSelection(kPassword);
        // The data selection: the cursor stands on the first row, the sample corporation.
        focus(window(QStringLiteral("^データ選択")));
        key(QStringLiteral("Home Return"));
        waitGone(QStringLiteral("^データ選択"));
        waitForStatus(QStringLiteral("2"));
        return main;
    }

    // Waits until the information file of slot 1 holds the status (the data set opened).
    void waitForStatus(const QString &status)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            const QStringList files = QDir(slot(1)).entryList({QStringLiteral("*.ini")}, QDir::Files);
            if (!files.isEmpty()
                && platform::ProfileFile(slot(1) + u'/' + files.front()).readString(u"DATASTS", u"STATUS") == status)
                return;
            QThread::msleep(200);
        }
        ADD_FAILURE() << "the data set never reached status " << status.toStdString();
    }

    QString slot(int n) const
    {
        return dir.filePath(QStringLiteral("appdata/TormeaZaimu/data/%1").arg(n, 4, 10, QChar(u'0')));
    }

    // The DATA block of a written file, which must be a valid intermediate file.
    static QByteArray dataBlock(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(IsValidIntermediateDocument(bytes)) << path.toStdString();
        const qsizetype from = bytes.indexOf("<DATA>");
        const qsizetype to = bytes.indexOf("</DATA>");
        return from >= 0 && to > from ? bytes.mid(from, to - from) : QByteArray();
    }

    Xvfb xvfb;
    QTemporaryDir dir;
    QString cliErrors;
};

} // namespace

TEST_F(EndToEndTest, AnOperatorChoosesTheSampleCorporationAndWritesItsFileAtTheWindow)
{
    // What the headless export writes for the same data set.
    const QString reference = dir.filePath(QStringLiteral("reference.xml"));
    ASSERT_EQ(runCli({QStringLiteral("export"), QStringLiteral("--data"), slot(1), QStringLiteral("--operator"),
                      QStringLiteral("10"), QStringLiteral("--out"), reference}),
              0)
        << cliErrors.toStdString();

    // The file the window writes: the path page offers the one the target product's
    // settings name.
    const QString target = dir.filePath(QStringLiteral("home/window.xml"));
    {
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        platform::ProfileFile radomis(dir.filePath(QStringLiteral("appdata/TormeaZaimu/ini/Radomis.ini")));
        radomis.writeString(u"RENKETUNOUZEI_G", u"EXPORTFILE", target);
        ASSERT_TRUE(radomis.flush());
    }

    QProcess wizard;
    wizard.setProcessEnvironment(env);
    wizard.start(QStringLiteral(RDRENDO_BINARY), {});
    ASSERT_TRUE(wizard.waitForStarted());

    const QString main = logOnAndChooseTheSample();

    // Page 2 lists the company; the path page; the summary; Finish.
    focus(main);
    key(QStringLiteral("alt+n"));
    key(QStringLiteral("alt+n"));
    key(QStringLiteral("alt+f"));

    // The success box, then the window closes by itself.
    ASSERT_TRUE(answerUntilItEnds(wizard, main, QStringLiteral("Return"))) << "the wizard did not finish: " << wizardErrors;
    EXPECT_EQ(wizard.exitCode(), 0) << wizard.readAllStandardError().toStdString();

    // The same schedules as the headless export.
    const QByteArray written = dataBlock(target);
    ASSERT_FALSE(written.isEmpty()) << "no DATA block in " << target.toStdString();
    EXPECT_EQ(written, dataBlock(reference));

    // The data set is free again and the operator logged off.
    const QStringList infoFiles = QDir(slot(1)).entryList({QStringLiteral("*.ini")}, QDir::Files);
    ASSERT_EQ(infoFiles.size(), 1);
    EXPECT_EQ(platform::ProfileFile(slot(1) + u'/' + infoFiles.front()).readString(u"DATASTS", u"STATUS"),
              QStringLiteral("1"));
    fb::ConnectParams params;
    params.user = QStringLiteral("TORMEA");
    fb::Attachment sys = fb::Attachment::open(dir.filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB")), params);
    fb::Transaction t(sys);
    fb::TransactionScope scope(t);
    const auto row = fb::Statement(t, QStringLiteral("SELECT COUNT(*) AS N FROM LOGONUSERLIST")).first();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[u"N"].toInt(), 0);
}

// The data details at the window: "情報" in the data selection opens them for the
// current row, a new list name typed there and OK reach the catalogue and the data
// set's information file.
TEST_F(EndToEndTest, AListNameChangedInTheDataDetailsIsStoredForTheDataSet)
{
    QProcess wizard;
    wizard.setProcessEnvironment(env);
    wizard.start(QStringLiteral(RDRENDO_BINARY), {});
    ASSERT_TRUE(wizard.waitForStarted());
    const QString main = logOnAndOpenTheSelection(kPassword);

    // From the list, Shift+Tab three times reaches "情報"; the list name has the focus
    // in the details, all of it selected.
    const QString selection = window(QStringLiteral("^データ選択"));
    focus(selection);
    key(QStringLiteral("Home shift+Tab shift+Tab shift+Tab space"));
    focus(window(QStringLiteral("^データの詳細情報$")));
    type(QStringLiteral("決算用データ"));
    key(QStringLiteral("Tab space"));
    waitGone(QStringLiteral("^データの詳細情報$"));

    // Back in the list (Tab three times from "情報"), chosen, the data set is opened with
    // its new name written beside it.
    focus(selection);
    key(QStringLiteral("Tab Tab Tab Home Return"));
    waitGone(QStringLiteral("^データ選択"));
    waitForStatus(QStringLiteral("2"));
    const QStringList infoFiles = QDir(slot(1)).entryList({QStringLiteral("*.ini")}, QDir::Files);
    ASSERT_EQ(infoFiles.size(), 1);
    EXPECT_EQ(platform::ProfileFile(slot(1) + u'/' + infoFiles.front()).readString(u"DATAINFO", u"DATALISTNAME"),
              QStringLiteral("決算用データ"));

    // The window closes after its question; then the catalogue is read.
    focus(main);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(answerUntilItEnds(wizard, main, QStringLiteral("alt+y"))) << "the wizard did not close: " << wizardErrors;
    fb::ConnectParams params;
    params.user = QStringLiteral("TORMEA");
    fb::Attachment sys = fb::Attachment::open(dir.filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB")), params);
    fb::Transaction t(sys);
    fb::TransactionScope scope(t);
    const auto row = fb::Statement(t, QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=1")).first();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[u"ENTTEXT"].toString(), QStringLiteral("決算用データ"));
}

// A calling program's run: a second copy started meanwhile brings the running window
// forward and ends; Finish writes the caller's file without a box, and the caller's
// window receives result 0.
TEST_F(EndToEndTest, ACallerGetsItsFileAndResultZeroAndASecondCopyBringsTheWindowForward)
{
    xcb_connection_t *conn = xcb_connect(xvfb.display().toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(conn));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    // Requests to the window manager reach the root window: watch them as one would.
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &rootMask);
    const xcb_window_t caller = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, caller, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_flush(conn);
    const xcb_atom_t activeAtom = [conn] {
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }();

    // The client messages that arrived so far: (window, type, data[0], data[1]).
    struct Received {
        xcb_window_t window;
        xcb_atom_t type;
        std::uint32_t d0, d1;
    };
    std::vector<Received> received;
    const auto collect = [&] {
        while (xcb_generic_event_t *event = xcb_poll_for_event(conn)) {
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
                received.push_back({m->window, m->type, m->data.data32[0], m->data.data32[1]});
            }
            free(event);
        }
    };

    const QString target = dir.filePath(QStringLiteral("caller.xml"));
    QProcess wizard;
    wizard.setProcessEnvironment(env);
    wizard.start(QStringLiteral(RDRENDO_BINARY), {QStringLiteral("%1,4300,5,%2").arg(caller).arg(target)});
    ASSERT_TRUE(wizard.waitForStarted());
    ASSERT_FALSE(window(QStringLiteral("^ログイン")).isEmpty());
    const QString running = window(QStringLiteral("減価償却）$"));
    ASSERT_FALSE(running.isEmpty());

    // A second copy: its box under the program's title, then it ends, and the running
    // window was asked forward.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(RDRENDO_BINARY), {});
    ASSERT_TRUE(second.waitForStarted());
    focus(window(QStringLiteral("^連動ﾃﾞｰﾀの作成$")));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).isEmpty());
    QThread::msleep(300);
    collect();
    const bool broughtForward = std::any_of(received.begin(), received.end(), [&](const Received &r) {
        return r.type == activeAtom && QString::number(r.window) == running;
    });
    EXPECT_TRUE(broughtForward);

    // The caller fixed the file: page 2 goes straight to the summary, then Finish.
    const QString main = logOnAndChooseTheSample();
    focus(main);
    key(QStringLiteral("alt+n"));
    key(QStringLiteral("alt+f"));
    if (!wizard.waitForFinished(30000)) {
        wizard.kill();
        wizard.waitForFinished();
        FAIL() << "the wizard did not finish: " << wizard.readAllStandardError().toStdString();
    }
    EXPECT_EQ(wizard.exitCode(), 0) << wizard.readAllStandardError().toStdString();
    EXPECT_FALSE(dataBlock(target).isEmpty());

    QThread::msleep(300);
    collect();
    const auto notice = std::find_if(received.begin(), received.end(),
                                     [&](const Received &r) { return r.window == caller && r.type == 4300u; });
    ASSERT_NE(notice, received.end()) << "no exit notice";
    EXPECT_EQ(notice->d0, 5u);
    EXPECT_EQ(notice->d1, 0u);
    xcb_disconnect(conn);
}

// A second installation of the office at the window: a computer whose local settings are
// fresh chooses "クライアント(C/S)" at the logon, enters the data server (the loopback
// server of the fixture fbserver), its data place and the database user and password in
// "サーバー設定", logs on through the server, chooses the sample corporation of the
// server's data root and writes its file. The file carries the same DATA block as the
// headless export of the same data set, and the server lists nobody logged on afterwards.
TEST_F(EndToEndTest, ASecondComputerSetsUpTheDataServerAtTheWindowLogsOnThroughItAndWritesAFile)
{
    const rdr::fbtest::LoopbackServer server = rdr::fbtest::LoopbackServer::fromEnvironment();
    ASSERT_TRUE(server.isRunning()) << "the loopback server fixture did not run";
    // The data server's installation: the sample below the server's data root, made (and
    // exported once, for the reference) with the embedded engine before the server opens it.
    const rdr::fbtest::TempFolder serverRoot(server.dataRoot());
    QProcessEnvironment clientEnv = env;
    env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), serverRoot.file(QStringLiteral("appdata")));
    env.insert(QStringLiteral("TORMEA_REGISTRY"), serverRoot.file(QStringLiteral("registry.ini")));
    ASSERT_EQ(runCli({QStringLiteral("sample")}), 0) << cliErrors.toStdString();
    const QString dataPlace = serverRoot.file(QStringLiteral("appdata/TormeaZaimu/data"));
    const QString reference = dir.filePath(QStringLiteral("reference.xml"));
    ASSERT_EQ(runCli({QStringLiteral("export"), QStringLiteral("--data"), dataPlace + QStringLiteral("/0001"),
                      QStringLiteral("--operator"), QStringLiteral("10"), QStringLiteral("--out"), reference}),
              0)
        << cliErrors.toStdString();

    // The second computer: an installation of its own with nothing set up yet (the
    // product's registry of the fixture's computer).
    clientEnv.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), dir.filePath(QStringLiteral("client")));
    env = clientEnv;
    const QString target = dir.filePath(QStringLiteral("home/server.xml"));
    {
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        QDir().mkpath(dir.filePath(QStringLiteral("client/TormeaZaimu/ini")));
        platform::ProfileFile radomis(dir.filePath(QStringLiteral("client/TormeaZaimu/ini/Radomis.ini")));
        radomis.writeString(u"RENKETUNOUZEI_G", u"EXPORTFILE", target);
        ASSERT_TRUE(radomis.flush());
    }
    QProcess wizard;
    wizard.setProcessEnvironment(env);
    wizard.start(QStringLiteral(RDRENDO_BINARY), {});
    ASSERT_TRUE(wizard.waitForStarted());

    // The logon: code and password, then client/server and its settings.
    const QString logon = window(QStringLiteral("^ログイン$"));
    focus(logon);
    type(QStringLiteral("10"));
    key(QStringLiteral("Tab"));
    type(kPassword);
    key(QStringLiteral("Tab Right Tab space"));
    focus(window(QStringLiteral("^データサーバーの設定$")));
    type(server.hostPort());
    key(QStringLiteral("Tab Tab ctrl+a"));
    type(dataPlace);
    key(QStringLiteral("Tab ctrl+a"));
    type(server.params.user);
    key(QStringLiteral("Tab ctrl+a"));
    type(server.params.password);
    key(QStringLiteral("Return"));
    waitGone(QStringLiteral("^データサーバーの設定$"));
    // Back at "サーバー設定": the client/server choice and the password lie behind it.
    focus(logon);
    key(QStringLiteral("shift+Tab shift+Tab"));
    for (int tries = 0; tries < 3 && isVisible(QStringLiteral("^ログイン$")); ++tries) {
        key(QStringLiteral("Return"));
        waitGone(QStringLiteral("^ログイン"), 3000, false);
    }
    waitGone(QStringLiteral("^ログイン"));
    QThread::msleep(500);

    // The data selection of the server, the sample corporation, the pages and Finish.
    const QString main = window(QStringLiteral("減価償却）$"));
    focus(main);
    key(QStringLiteral("alt+n"));
    key(QStringLiteral("space"));
    focus(window(QStringLiteral("^データ選択（サーバー）$")));
    key(QStringLiteral("Home Return"));
    waitGone(QStringLiteral("^データ選択"));
    QThread::msleep(500);
    focus(main);
    key(QStringLiteral("alt+n"));
    key(QStringLiteral("alt+n"));
    key(QStringLiteral("alt+f"));
    ASSERT_TRUE(answerUntilItEnds(wizard, main, QStringLiteral("Return"))) << "the wizard did not finish: " << wizardErrors;
    EXPECT_EQ(wizard.exitCode(), 0) << wizard.readAllStandardError().toStdString();

    const QByteArray written = dataBlock(target);
    ASSERT_FALSE(written.isEmpty()) << "no DATA block in " << target.toStdString();
    EXPECT_EQ(written, dataBlock(reference));

    // What the window stored: the server section as entered, client/server for the next start.
    const platform::ProfileFile settings(dir.filePath(QStringLiteral("client/TormeaZaimu/TmZaimu.ini")));
    EXPECT_EQ(settings.readString(u"SERVER", u"HOSTNAME"), server.hostPort());
    EXPECT_EQ(settings.readString(u"SERVER", u"SYSDIR"), dataPlace);
    EXPECT_EQ(settings.readString(u"SERVER", u"PASSWORD"), server.params.password);
    EXPECT_EQ(settings.readInteger(u"APPLICATION", u"CONNECT", -1), 1);
    // Logged off on the server.
    fb::Attachment sys = fb::Attachment::open(server.remote(dataPlace + QStringLiteral("/TMSYS.FDB")), server.params);
    fb::Transaction t(sys);
    fb::TransactionScope scope(t);
    EXPECT_EQ(fb::Statement(t, QStringLiteral("SELECT COUNT(*) AS N FROM LOGONUSERLIST")).first()->at(0).toInt(), 0);
}
