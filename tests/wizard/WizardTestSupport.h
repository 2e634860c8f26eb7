#pragma once
// Shared by the window tests: an installed accounting product of version 10 as the
// machine registry file names it, the application information the window reads, and
// the shared settings and era table reset around each test.

#include "config/AppInfo.h"
#include "config/SystemDef.h"
#include "depreciation/WarekiLib.h"
#include "platform/Cp932.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class InstalledProductTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TORMEA_COMMON_APPDATA", dir.filePath(QStringLiteral("appdata")).toLocal8Bit());
        qputenv("TORMEA_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toLocal8Bit());
        QFile reg(dir.filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        reg.write(cp932::encode(QStringLiteral("[SOFTWARE\\Tormea\\TmZaimu10]\r\nProduct=トルメア財務\r\nVersion=10.0.0\r\n")));
        reg.close();
        AppInfo() = TAppInfoRec{};
        AppInfo().RegKey = QStringLiteral("SOFTWARE\\Tormea");
        AppInfo().ZaimuRegKey = QStringLiteral("TmZaimu");
        AppInfo().HomeDir = QStringLiteral("TormeaZaimu");
        SystemDef() = TSystemDef{};
        InitDefaultEras();
    }
    void TearDown() override
    {
        SystemDef() = TSystemDef{};
        qunsetenv("TORMEA_COMMON_APPDATA");
        qunsetenv("TORMEA_REGISTRY");
    }

    QTemporaryDir dir;
};
