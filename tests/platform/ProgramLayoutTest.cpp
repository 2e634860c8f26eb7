/*
 * Checks where a program looks for its data, settings and update steps, given the folder it runs
 * from. Real folders are created first, because the answer depends on whether the package's data
 * folder exists beside bin.
 */
#include "platform/ProgramLayout.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ProgramLayout, APackagedProgramFindsItsFilesBelowItsPrefixAndEtcOtherwiseBesideItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString t = dir.path();
    // build and lone get no share/rdrendo, which is what makes them count as not installed. No etc
    // folder is created either, so the settings path is worked out without one.
    for (const char *folder : {"root/usr/bin", "root/usr/share/rdrendo", "opt/bin", "opt/share/rdrendo", "build/bin",
                               "lone/bin"})
        ASSERT_TRUE(QDir().mkpath(t + u'/' + QLatin1String(folder)));

    struct Case {
        const char *program;
        bool installed;
        const char *data, *settings, *updateSteps;
    };
    // With the program in build/bin, data and settings stay in that folder, while the update steps
    // lie one level up in build/sql.
    const Case cases[] = {
        // Unpacked from the package, anywhere: <root>/usr gets <root>/etc.
        {"root/usr/bin", true, "root/usr/share/rdrendo", "root/etc/rdrendo", "root/usr/share/rdrendo/sql/update"},
        {"root/usr/bin/", true, "root/usr/share/rdrendo", "root/etc/rdrendo", "root/usr/share/rdrendo/sql/update"},
        // Another prefix keeps its etc below itself.
        {"opt/bin", true, "opt/share/rdrendo", "opt/etc/rdrendo", "opt/share/rdrendo/sql/update"},
        // A build tree, and a bin folder without the package's data: everything beside.
        {"build/bin", false, "build/bin", "build/bin", "build/sql"},
        {"lone/bin", false, "lone/bin", "lone/bin", "lone/sql"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        const platform::ProgramLayout layout = platform::programLayoutFor(t + u'/' + QLatin1String(c.program));
        EXPECT_EQ(layout.installed, c.installed);
        EXPECT_EQ(layout.dataFolder, t + u'/' + QLatin1String(c.data));
        EXPECT_EQ(layout.settingsFolder, t + u'/' + QLatin1String(c.settings));
        EXPECT_EQ(layout.updateStepsFolder, t + u'/' + QLatin1String(c.updateSteps));
    }
}
