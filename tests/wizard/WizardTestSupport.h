#pragma once
// Shared by the window tests: an installed accounting product of version 10 as the
// machine registry file names it, the application information the window reads (in
// the application context of the test), and the era table reset for each test.

#include "RecordingDesktop.h"
#include "config/AppInfo.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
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
        ctx.appInfo().RegKey = QStringLiteral("SOFTWARE\\Tormea");
        ctx.appInfo().ZaimuRegKey = QStringLiteral("TmZaimu");
        ctx.appInfo().HomeDir = QStringLiteral("TormeaZaimu");
        InitDefaultEras();
    }
    void TearDown() override
    {
        qunsetenv("TORMEA_COMMON_APPDATA");
        qunsetenv("TORMEA_REGISTRY");
    }

    QTemporaryDir dir;
    RecordingDesktop messages;
    AppContext ctx{messages};
};
