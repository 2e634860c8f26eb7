// The data-store tests run with a QCoreApplication: the data module's timers need an
// event loop, and launched modules are owned by the application object.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
