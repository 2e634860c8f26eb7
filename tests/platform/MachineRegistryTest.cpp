/*
 * Reads a registry kept as a CP932 text file, where each section header is a key path and the
 * lines below it are its values. The test writes such a file and asks for keys, sub keys and
 * values.
 */
#include "platform/Cp932.h"
#include "platform/MachineRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MachineRegistry, ListsSubKeysInFileOrderAndReadsValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp932::encode(QStringLiteral(
        "[SOFTWARE\\Tormea\\TmZaimu10]\r\nProduct=トルメア財務10\r\nVersion=10.0.0\r\n"
        "[SOFTWARE\\Tormea\\TmZaimu10\\Options]\r\nx=1\r\n"
        "[SOFTWARE\\Tormea\\TmZaimu11]\r\nVersion=11.2.0\r\n"
        "[SOFTWARE\\Other\\Thing]\r\n")));
    f.close();

    platform::MachineRegistry reg(path);
    // No section is named SOFTWARE\Tormea; the key exists because longer paths run through it.
    EXPECT_TRUE(reg.keyExists(QStringLiteral("SOFTWARE\\Tormea")));
    EXPECT_TRUE(reg.keyExists(QStringLiteral("software\\tormea\\")));
    EXPECT_FALSE(reg.keyExists(QStringLiteral("SOFTWARE\\Nothing")));
    // Only the next level is listed, and TmZaimu10 appears once although its Options section
    // passes through it too.
    EXPECT_EQ(reg.subKeyNames(QStringLiteral("SOFTWARE\\Tormea")),
              (QStringList{QStringLiteral("TmZaimu10"), QStringLiteral("TmZaimu11")}));
    EXPECT_EQ(reg.readValue(QStringLiteral("SOFTWARE\\Tormea\\TmZaimu10"), QStringLiteral("product")),
              QStringLiteral("トルメア財務10"));
    EXPECT_TRUE(reg.readValue(QStringLiteral("SOFTWARE\\Tormea\\TmZaimu11"), QStringLiteral("Product")).isEmpty());
}
