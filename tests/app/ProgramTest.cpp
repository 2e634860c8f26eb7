// The wizard program started as a user or a calling program starts it. Boxes go to
// stderr on the offscreen platform; the exit notice travels through a real X server.

#include "Xvfb.h"
#include "platform/Cp932.h"
#include "platform/NamedMutex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <thread>

namespace {

// Starts a private copy of the program in a temporary folder and checks its exit code, its
// messages and the event it sends to a caller's window. The fixture builds a sound installation
// except for AppInfo.ini, which each test writes, spoils or leaves out before starting the child
// with the fixture's environment. Tests that expect a refusal look for exit code 2 and a fragment
// of the message on stderr. Files stay on disk between runs within one test, so the order of the
// runs matters there.
const char *const kAppInfo =
    "[Application]\r\nOEM=Tormea\r\nRegKey=SOFTWARE\\Tormea\r\n[Zaimu]\r\nAppName=TmZaimu\r\nAppTitle=トルメア財務\r\n"
    "RegKey=TmZaimu\r\nHomeDir=TormeaZaimu\r\nDataFile=TMACC.FDB\r\n";

struct RunResult {
    // Stays -1 on a timeout, a failed start or a crash, so none of these can pass for the
    // program's own 0 or 2.
    int exitCode = -1;
    QString errors;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The child gets no working directory of its own, so the files the tests write lie beside
        // this copy, not in the child's current directory.
        ASSERT_TRUE(QFile::copy(QStringLiteral(RDRENDO_BINARY), program()));
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // Owner-only access is what the XDG convention asks of a runtime directory; Qt prints a
        // warning to stderr when the mode differs, which would disturb checks on that output.
        QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), dir.filePath(QStringLiteral("appdata")));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), dir.filePath(QStringLiteral("registry.ini")));
        // Values from the developer's session must not reach the child: a test that wants a
        // display inserts its own.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("RDRENDO_DB_USER"));
        env.remove(QStringLiteral("RDRENDO_DB_PASSWORD"));
        writeRegistry(QStringLiteral("10.0.0"));
        QFile defaults(connectionDefaults());
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Database]\r\nUser=TORMEA\r\nPassword=quvsel\r\n");
    }

    // Replaces the whole file, so a later call overrides the version set by SetUp. The section
    // name is the two RegKey values of kAppInfo joined, followed by 10.
    void writeRegistry(const QString &version)
    {
        QFile f(dir.filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cp932::encode(QStringLiteral("[SOFTWARE\\Tormea\\TmZaimu10]\r\nProduct=トルメア財務\r\nVersion=%1\r\n").arg(version)));
    }

    QString program() const { return dir.filePath(QStringLiteral("rdrendo")); }
    QString connectionDefaults() const { return dir.filePath(QStringLiteral("connection-defaults.ini")); }

    void writeAppInfo(const QByteArray &content)
    {
        QFile f(dir.filePath(QStringLiteral("AppInfo.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    RunResult run(const QStringList &arguments, int waitMs = 30000)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), arguments);
        RunResult r;
        // Also false when the program could not be started at all, so "<still running>" can stand
        // for that too.
        if (!p.waitForFinished(waitMs)) {
            p.kill();
            p.waitForFinished();
            r.errors = QStringLiteral("<still running>");
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.errors = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

} // namespace

TEST_F(ProgramTest, EachFailedStartEndsWithItsMessageAndResultTwo)
{
    // The message is compared by containment, so a case may give just the telling part of a longer
    // box.
    struct Case {
        const char *name;
        std::function<void()> prepare;
        QStringList arguments;
        QString message;
    };
    // Lives outside the table because the lock must still be held after prepare() returns, while
    // the child runs; a later case releases it.
    platform::NamedMutex sourceProduct;
    // The cases build on each other and cannot be reordered freely. For example, fourPartVersion
    // writes only the registry and relies on the AppInfo.ini left by oldProduct. The binary
    // content is given its length, 6, because it begins with a zero byte at which a plain C string
    // would end.
    const std::vector<Case> cases = {
        {"noAppInfo", [] {}, {}, QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\nアプリケーションを強制終了します。")},
        {"emptyOem", [&] { writeAppInfo("[Application]\r\nOEM=\r\n[Zaimu]\r\nAppName=X\r\n"); }, {},
         QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。")},
        {"binaryAppInfo", [&] { writeAppInfo(QByteArray("\x00\x01\xff\x80\x81[", 6)); }, {},
         QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。")},
        {"twoArguments", [&] { writeAppInfo(kAppInfo); }, {QStringLiteral("1,2,3,/x.xml"), QStringLiteral("more")},
         QStringLiteral("不正な引数が渡されました。\n\nアプリケーションを強制終了します。")},
        {"oldProduct",
         [&] {
             // The literal is UTF-8 in the source, while the program's ini files carry Japanese
             // text in CP932.
             writeAppInfo(cp932::encode(QString::fromUtf8(kAppInfo)));
             writeRegistry(QStringLiteral("9.5"));
         },
         {},
         QStringLiteral("このアプリケーションはインストールされている「トルメア財務」のバージョンに対応していません。\n"
                        "バージョン:10.0.0以降をインストールしてください。\n\nアプリケーションを強制終了します。")},
        {"fourPartVersion", [&] { writeRegistry(QStringLiteral("10.0.0.1")); }, {},
         QStringLiteral("のバージョンに対応していません。")},
        {"noDataFolder",
         [&] {
             // Two parts are enough: 10.0 meets the minimum of 10.0.0, so the start gets past the
             // version check and fails at the data folder instead.
             writeRegistry(QStringLiteral("10.0"));
             QDir(dir.filePath(QStringLiteral("appdata"))).removeRecursively();
             QFile f(dir.filePath(QStringLiteral("appdata")));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // a file where the data folder belongs
         },
         {}, QStringLiteral("アプリケーションの初期化に失敗しました。")},
        {"sourceProductRunning",
         [&] {
             // Points this process at the child's runtime directory, so both look for the mutex in
             // the same place. The appdata file from the previous case is still there, so the
             // expected message also shows that this check comes before the data folder is needed.
             qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toLocal8Bit());
             ASSERT_TRUE(sourceProduct.create(QStringLiteral("ORVANTI000")));
         },
         {}, QStringLiteral("トルメア財務が起動しています。同時に起動することは出来ません。")},
        {"lockPlaceUnusable",
         [&] {
             // Otherwise the running product would be reported again before the program reached
             // its own lock.
             sourceProduct.release();
             const QString lock = dir.filePath(QStringLiteral("run/RADOMIS_RENDO.lock"));
             QFile::remove(lock); // left by the earlier runs
             // A directory cannot be opened as a lock file. mkpath would fail if a regular file
             // still had that name, hence the removal first.
             ASSERT_TRUE(QDir().mkpath(lock));
         },
         {}, QStringLiteral("排他制御用のファイルを作成できません。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT that fails inside prepare() leaves only the lambda; the run below still takes
        // place.
        c.prepare();
        const RunResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.contains(c.message)) << r.errors.toStdString();
    }
}

TEST_F(ProgramTest, ASoundInstallationStartsAndKeepsRunning)
{
    writeAppInfo(cp932::encode(QString::fromUtf8(kAppInfo)));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program(), {});
    ASSERT_TRUE(p.waitForStarted());
    // False is the good result here: the program is still alive after three seconds.
    EXPECT_FALSE(p.waitForFinished(3000)) << p.readAllStandardError().toStdString();
    // The path follows from kAppInfo: HomeDir gives the folder TormeaZaimu, and the file is named
    // TmZaimu.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("appdata/TormeaZaimu/TmZaimu.ini"))));
    p.kill();
    p.waitForFinished();
}

TEST_F(ProgramTest, WithoutItsConnectionDefaultsTheStartStopsNamingTheFile)
{
    writeAppInfo(cp932::encode(QString::fromUtf8(kAppInfo)));
    ASSERT_TRUE(QFile::remove(connectionDefaults()));
    const RunResult r = run({});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("アプリケーションの初期化に失敗しました。"))) << r.errors.toStdString();
    // The program reports the resolved path, so the expected one is made canonical in case the
    // temporary folder is reached through a symbolic link.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("データベースの接続設定ファイル %1 が見つかりませんでした。")
                                      .arg(QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/connection-defaults.ini"))))
        << r.errors.toStdString();
    // The start must stop before it creates its settings file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("appdata/TormeaZaimu/TmZaimu.ini"))));
}

TEST_F(ProgramTest, TheCallerWindowReceivesTheExitNotice)
{
    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    env.insert(QStringLiteral("DISPLAY"), xvfb.display());

    xcb_connection_t *conn = xcb_connect(xvfb.display().toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(conn));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const xcb_window_t window = xcb_generate_id(conn);
    // No event mask is selected. X delivers an event sent with an empty mask to the client that
    // created the window, which is this connection.
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn, window);
    // xcb buffers requests; unflushed, the window would not exist on the server when the program
    // sends to it.
    xcb_flush(conn);

    // No AppInfo.ini: the start fails after the caller fields were read.
    const RunResult r = run({QStringLiteral("%1,%2,7,/tmp/out.xml").arg(window).arg(4242)});
    EXPECT_EQ(r.exitCode, 2);

    bool received = false;
    // Up to 50 rounds of 100 ms, about five seconds, since the event may arrive after the program
    // has ended.
    for (int i = 0; i < 50 && !received; ++i) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(conn)) {
            // The top bit marks events sent by another client and has to be masked off before
            // comparing.
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                auto *msg = reinterpret_cast<xcb_client_message_event_t *>(event);
                EXPECT_EQ(msg->format, 32);
                // The second argument field is used directly as the message type. The third, 7,
                // comes back as the first data word, and the second word repeats the exit code 2.
                EXPECT_EQ(msg->type, 4242u);
                EXPECT_EQ(msg->data.data32[0], 7u);
                EXPECT_EQ(msg->data.data32[1], 2u);
                received = true;
            }
            // xcb hands over events allocated with malloc, and the caller frees them.
            free(event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(received);

    // Two arguments end the program before the caller fields are read: no notice.
    const RunResult invalid = run({QStringLiteral("%1,4243,8,/tmp/out.xml").arg(window), QStringLiteral("x")});
    EXPECT_EQ(invalid.exitCode, 2);
    // Gives a wrongly sent notice time to arrive; polling at once could miss it and pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while (xcb_generic_event_t *event = xcb_poll_for_event(conn)) {
        EXPECT_NE(event->response_type & 0x7F, XCB_CLIENT_MESSAGE);
        free(event);
    }
    xcb_disconnect(conn);
}

TEST_F(ProgramTest, HelpAndVersionAnswerBeforeAnyWindowOrCheck)
{
    // No AppInfo.ini and no display: any other start would fail.
    struct Case {
        QString argument;
        QString output; // its start
    };
    const Case cases[] = {
        {QStringLiteral("--version"), QStringLiteral("rdrendo " RDR_VERSION "\n")},
        {QStringLiteral("--help"), QStringLiteral("usage: rdrendo [\"WINDOW,MESSAGE,NUMBER,FILE\"]\n")},
        {QStringLiteral("-h"), QStringLiteral("usage: rdrendo [")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), {c.argument});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).startsWith(c.output));
        // Message boxes go to stderr, so empty output there shows that none was raised.
        EXPECT_TRUE(p.readAllStandardError().isEmpty());
    }
}
