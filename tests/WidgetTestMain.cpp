// main() of the widget tests: a QApplication on the offscreen platform (unless the
// environment names another one, such as xcb under Xvfb) with the program's window
// rules, then every test case.

#include "components/WindowRules.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Test discovery runs the binary at build time too, where no display may exist.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The rules every window of the program keeps (Enter on a focused button, the
    // screen's size), as the program's main installs them.
    InstallWindowRules(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
