// The start-up of rdrendo-cli in a program folder of its own (a copy of the program
// beside an AppInfo.ini), where the files beside the program can be taken away.

#include "CliRun.h"

#include "platform/Cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using clitest::RunResult;

// Starts copies of the program, or the built one, as child processes with a prepared environment
// and judges them by exit code and text. The first test puts the program beside its settings and
// varies where the database user and password come from: a file, one variable, or both. The next
// shows that help, version and usage errors need no installation. The last lays out an installed
// tree and runs sample and check in it. In the first and last, a missing settings file must end
// with code 2 and be named by its full path.
TEST(CliStartup, TheConnectionDefaultsFileIsNeededUnlessTheEnvironmentGivesBothValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("rdrendo-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDRENDO_CLI_BINARY), program));
    const QString buildFolder = QFileInfo(QStringLiteral(RDRENDO_CLI_BINARY)).absolutePath();
    ASSERT_TRUE(QFile::copy(buildFolder + QStringLiteral("/AppInfo.ini"), dir.filePath(QStringLiteral("AppInfo.ini"))));
    {
        // Written by hand so that check finds an installed product without a sample run. The text
        // is encoded as CP932 because it holds Japanese characters, and the block closes the file
        // before the program is started.
        QFile registry(dir.filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
        registry.write(cp932::encode(QStringLiteral("[SOFTWARE\\Tormea\\TmZaimu10]\r\nProduct=トルメア財務\r\nVersion=10.0.0\r\n")));
    }
    // The message is expected to show the canonical path, which differs from dir.path() when the
    // temporary folder is reached through a symbolic link.
    const QString defaults = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/connection-defaults.ini");

    struct Case {
        const char *name;
        // No value means that the file does not exist, which is a different case from a file that
        // is empty.
        std::optional<QByteArray> file;
        QString user, password; // variables, empty: not set
        int exitCode;
        QString text;
    };
    // One variable alone does not replace the file: the case that sets just the password fails
    // with the same message as the case that sets nothing. Only both together let the start
    // succeed without it.
    const Case cases[] = {
        {"file", QByteArray("[Database]\r\nUser=TORMEA\r\nPassword=quvsel\r\n"), {}, {}, 0, QStringLiteral("start-up checks passed")},
        {"noFile", std::nullopt, {}, {}, 2,
         QStringLiteral("データベースの接続設定ファイル %1 が見つかりませんでした。").arg(defaults)},
        {"noFileOneVariable", std::nullopt, {}, QStringLiteral("quvsel"), 2,
         QStringLiteral("データベースの接続設定ファイル %1 が見つかりませんでした。").arg(defaults)},
        {"noFileBothVariables", std::nullopt, QStringLiteral("TORMEA"), QStringLiteral("quvsel"), 0,
         QStringLiteral("start-up checks passed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the file of the case before has to go first; otherwise
        // the cases without a file would find it.
        QFile::remove(defaults);
        if (c.file) {
            QFile f(defaults);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.file);
        }
        // Built anew for each case, so a variable set for one does not reach the next. The two
        // database variables are also removed, because the person running the tests may have them
        // set.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), dir.filePath(QStringLiteral("appdata")));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), dir.filePath(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("RDRENDO_DB_USER"));
        env.remove(QStringLiteral("RDRENDO_DB_PASSWORD"));
        if (!c.user.isEmpty())
            env.insert(QStringLiteral("RDRENDO_DB_USER"), c.user);
        if (!c.password.isEmpty())
            env.insert(QStringLiteral("RDRENDO_DB_PASSWORD"), c.password);
        const RunResult r = clitest::runProgram(program, {QStringLiteral("check")}, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errors.toStdString();
        // Success is reported on one stream and failure on the other, so the text is looked for in
        // both together.
        EXPECT_TRUE((r.output + r.errors).contains(c.text)) << r.output.toStdString() << r.errors.toStdString();
    }
}

TEST(CliStartup, HelpAndVersionAnswerWithoutAnInstallation)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both paths point to places that do not exist. An answer that depended on an installation
    // would fail here.
    env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), QStringLiteral("/nonexistent/appdata"));
    env.insert(QStringLiteral("TORMEA_REGISTRY"), QStringLiteral("/nonexistent/registry.ini"));
    struct Case {
        QStringList arguments;
        int exitCode;
        QString output, errors; // the start of each
    };
    const QString usage = QStringLiteral("usage: rdrendo-cli check");
    // Help that was asked for goes to standard output with code 0, also after a command such as
    // export. The same usage text goes to standard error with code 2 when the command is missing
    // or unknown, in the latter case below a line that names it.
    const Case cases[] = {
        {{QStringLiteral("--version")}, 0, QStringLiteral("rdrendo-cli " RDR_VERSION "\n"), QString()},
        {{QStringLiteral("--help")}, 0, usage, QString()},
        {{QStringLiteral("-h")}, 0, usage, QString()},
        {{QStringLiteral("export"), QStringLiteral("--help")}, 0, usage, QString()},
        {{}, 2, QString(), usage},
        {{QStringLiteral("--verbose")}, 2, QString(), QStringLiteral("rdrendo-cli: unknown command '--verbose'\n") + usage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const RunResult r = clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), c.arguments, env);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.output.startsWith(c.output)) << r.output.toStdString();
        EXPECT_TRUE(r.errors.startsWith(c.errors)) << r.errors.toStdString();
        // Every string starts with an empty one, so the checks above prove nothing when no text is
        // expected. These two conditions require the stream to be really empty then.
        if (c.output.isEmpty()) {
            EXPECT_TRUE(r.output.isEmpty()) << r.output.toStdString();
        }
        if (c.errors.isEmpty()) {
            EXPECT_TRUE(r.errors.isEmpty()) << r.errors.toStdString();
        }
    }
}

// The package puts the program into <prefix>/bin, its scripts into <prefix>/share/rdrendo
// and reads its settings from <root>/etc/rdrendo: a tree laid out so, unpacked anywhere.
TEST(CliStartup, AnInstalledProgramReadsItsSettingsFromEtcAndItsScriptsFromShare)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Canonical because the program folder and the settings path printed by the program are
    // compared with paths built from it.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString bin = root + QStringLiteral("/usr/bin");
    const QString etc = root + QStringLiteral("/etc/rdrendo");
    const QString share = root + QStringLiteral("/usr/share/rdrendo");
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(etc) && QDir().mkpath(share));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDRENDO_CLI_BINARY), bin + QStringLiteral("/rdrendo-cli")));
    const QString buildFolder = QFileInfo(QStringLiteral(RDRENDO_CLI_BINARY)).absolutePath();
    // The settings are copied to etc only and not beside the program, so a start that still looked
    // in its own folder would fail.
    for (const char *name : {"AppInfo.ini", "connection-defaults.ini"})
        ASSERT_TRUE(QFile::copy(buildFolder + u'/' + QLatin1String(name), etc + u'/' + QLatin1String(name)));
    // Only the installed copy of the scripts can be found.
    const QString sql = share + QStringLiteral("/sql");
    for (const char *kind : {"system", "company", "fileman"}) {
        const QString from = QStringLiteral(RDR_TEST_SOURCE_DIR "/sql/") + QLatin1String(kind);
        ASSERT_TRUE(QDir().mkpath(sql + u'/' + QLatin1String(kind)));
        for (const QString &file : QDir(from).entryList({QStringLiteral("*.sql")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(from + u'/' + file, sql + u'/' + QLatin1String(kind) + u'/' + file));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), root + QStringLiteral("/appdata"));
    env.insert(QStringLiteral("TORMEA_REGISTRY"), root + QStringLiteral("/registry.ini"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // The sample command refuses to run without a password in the environment.
    env.insert(QStringLiteral("RDRENDO_PASSWORD"), QStringLiteral("installed-layout"));
    for (const char *name : {"RDR_SQL_DIR", "RDRENDO_DB_USER", "RDRENDO_DB_PASSWORD"})
        env.remove(QString::fromLatin1(name));

    const QString program = bin + QStringLiteral("/rdrendo-cli");
    // Comes first because it creates the installation that check then examines, and because it
    // needs the copied scripts to build the databases.
    const RunResult sample = clitest::runProgram(program, {QStringLiteral("sample")}, env);
    ASSERT_EQ(sample.exitCode, 0) << sample.errors.toStdString();
    const RunResult check = clitest::runProgram(program, {QStringLiteral("check")}, env);
    EXPECT_EQ(check.exitCode, 0) << check.errors.toStdString();
    // The label and its padding are matched literally, so a change to the layout of the check
    // output has to be made here too.
    EXPECT_TRUE(check.output.contains(QStringLiteral("program folder         ") + bin)) << check.output.toStdString();

    // Without the settings file in etc the start names the file it misses there.
    ASSERT_TRUE(QFile::remove(etc + QStringLiteral("/connection-defaults.ini")));
    // The same command succeeded just before, so the removed file is the only difference and the
    // cause of code 2.
    const RunResult refused = clitest::runProgram(program, {QStringLiteral("check")}, env);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.errors.contains(etc + QStringLiteral("/connection-defaults.ini"))) << refused.errors.toStdString();
}
