/*
 * Checks which running program the startup guard reports when several named mutexes are held at
 * once, and the text shown for the result. Each case holds its mutexes, calls CheckGuards and
 * compares the one answer.
 */
#include "steps/Startup.h"
#include "platform/NamedMutex.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::NamedMutex;
using steps::Guard;

namespace {

struct GuardCase {
    const char *name;
    std::vector<const char *> held;
    Guard expected;
    friend void PrintTo(const GuardCase &c, std::ostream *os) { *os << c.name; }
};

class GuardOrderTest : public ::testing::TestWithParam<GuardCase> {
protected:
    // A fresh runtime folder for each case keeps out anything that a running program or another
    // test has left in the real one.
    void SetUp() override { qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }
    QTemporaryDir dir;
};

} // namespace

TEST_P(GuardOrderTest, TheFirstHeldMutexDecides)
{
    // The holders stay alive until CheckGuards has answered; destroyed inside the loop, they could
    // not stand for running programs.
    std::vector<std::unique_ptr<NamedMutex>> holders;
    for (const char *name : GetParam().held) {
        holders.push_back(std::make_unique<NamedMutex>());
        ASSERT_TRUE(holders.back()->create(QString::fromLatin1(name)));
    }
    EXPECT_EQ(steps::CheckGuards(), GetParam().expected);
}

// The own mutex is listed and taken first, yet the last two cases expect another answer, so the
// result follows the guard's priority and not the order of creation.
INSTANTIATE_TEST_SUITE_P(
    Mutexes, GuardOrderTest,
    ::testing::Values(GuardCase{"none", {}, Guard::Clear},
                      GuardCase{"ownOnly", {"RADOMIS_RENDO"}, Guard::AlreadyRunning},
                      GuardCase{"toolAndOwn", {"RADOMIS_RENDO", "ORVANTI_TOOLS"}, Guard::SourceToolRunning},
                      GuardCase{"all", {"RADOMIS_RENDO", "ORVANTI_TOOLS", "ORVANTI000"}, Guard::SourceProductRunning}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GuardText, NamesWhatIsRunning)
{
    EXPECT_EQ(steps::GuardText(Guard::SourceProductRunning),
              QStringLiteral("トルメア財務が起動しています。同時に起動することは出来ません。"));
    EXPECT_EQ(steps::GuardText(Guard::AlreadyRunning), QStringLiteral("アプリケーションは既に起動しています。"));
}
