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

TEST(CliStartup, TheConnectionDefaultsFileIsNeededUnlessTheEnvironmentGivesBothValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("rdrendo-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDRENDO_CLI_BINARY), program));
    const QString buildFolder = QFileInfo(QStringLiteral(RDRENDO_CLI_BINARY)).absolutePath();
    ASSERT_TRUE(QFile::copy(buildFolder + QStringLiteral("/AppInfo.ini"), dir.filePath(QStringLiteral("AppInfo.ini"))));
    {
        QFile registry(dir.filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
        registry.write(cp932::encode(QStringLiteral("[SOFTWARE\\Tormea\\TmZaimu10]\r\nProduct=トルメア財務\r\nVersion=10.0.0\r\n")));
    }
    const QString defaults = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/connection-defaults.ini");

    struct Case {
        const char *name;
        std::optional<QByteArray> file;
        QString user, password; // variables, empty: not set
        int exitCode;
        QString text;
    };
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
        QFile::remove(defaults);
        if (c.file) {
            QFile f(defaults);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.file);
        }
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
        EXPECT_TRUE((r.output + r.errors).contains(c.text)) << r.output.toStdString() << r.errors.toStdString();
    }
}
