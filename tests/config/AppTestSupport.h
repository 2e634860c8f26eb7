/*
 * Gives the tests a throwaway installation: SetUp points the environment at folders inside a
 * temporary directory and sets the two names from which the expected paths are built, and free
 * helpers write CP932 text and read files back as raw bytes.
 */
#pragma once
// Shared fixture pieces: a private data folder, documents folder and settings record.

#include "config/AppInfo.h"
#include "config/SystemDef.h"
#include "platform/Cp932.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void writeCp932(const QString &path, const QString &text)
{
    QFile f(path);
    // A fatal assertion leaves this helper but not the calling test, which carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp932::encode(text));
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that can't be opened gives the same empty result as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class InstallationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("TORMEA_COMMON_APPDATA", root.filePath(QStringLiteral("appdata")).toLocal8Bit());
        qputenv("HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
        sd.HomeDir = QStringLiteral("TormeaZaimu");
        sd.AppName = QStringLiteral("TmZaimu");
    }
    void TearDown() override
    {
        qunsetenv("TORMEA_COMMON_APPDATA");
    }
    QString dataRoot() const { return root.filePath(QStringLiteral("appdata/TormeaZaimu")); }
    QString localSettings() const { return dataRoot() + QStringLiteral("/TmZaimu.ini"); }

    QTemporaryDir root;
    TSystemDef sd; ///< the record the code under test receives, fresh for each test
};
