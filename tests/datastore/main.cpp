// The data-store tests run with a QCoreApplication: the data module's timers need an
// event loop, and launched modules are owned by the application object. Run with the
// helper's environment the program holds a data set until killed (StaleMarkTest.cpp), or stores a
// shared data set back while the test kills it (SharedTransferTest.cpp).
#include <QCoreApplication>
#include <gtest/gtest.h>

#ifdef RDR_STALE_MARK_HELPER
bool isStaleMarkHelperRun();
int runStaleMarkHelper();
bool isSharedStoreHelperRun();
int runSharedStoreHelper();
#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifdef RDR_STALE_MARK_HELPER
    if (isStaleMarkHelperRun())
        return runStaleMarkHelper();
    if (isSharedStoreHelperRun())
        return runSharedStoreHelper();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
