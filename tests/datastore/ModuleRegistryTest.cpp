// The module registry and launcher. No database is involved.

#include "DatastoreTestSupport.h"
#include "datastore/ModuleRegistry.h"

using namespace dstest;

namespace {

// One entry per Execute call, held by value so the tests can check a launch without touching the
// module object.
struct Launch {
    QStringList params;
    bool modal = false;
    bool busyWhileRunning = false;
};

std::vector<Launch> g_launches;
// Raised and lowered by the constructors and destructors of both test classes. Tests compare it
// with a value taken at their own start rather than with zero, so objects left from an earlier
// test do not matter.
int g_liveInstances = 0;
// Execute has no access to the fixture, so it reads the busy state through this pointer. It is set
// only between SetUp and TearDown; while it is null, a launch is recorded as not busy.
platform::DesktopServices *g_desktop = nullptr; // the desktop of the running test

class RecordingModule : public QObject, public ProcessingModule {
public:
    explicit RecordingModule(QObject *owner) : QObject(owner) { ++g_liveInstances; }
    ~RecordingModule() override { --g_liveInstances; }
    void SetParams(const QStringList &params) override { m_params = params; }
    int Execute(bool modal) override
    {
        g_launches.push_back({m_params, modal, g_desktop && g_desktop->isBusy()});
        // The two values differ from each other and from the -1 of a refused launch, so a test can
        // tell that LaunchModule hands back Execute's own result.
        return modal ? 1 : 7;
    }

private:
    QStringList m_params;
};

class SecondModule : public RecordingModule {
public:
    using RecordingModule::RecordingModule;
};

// A registered window class that does not implement the module interface.
class PlainWindow : public QObject {
public:
    explicit PlainWindow(QObject *owner) : QObject(owner) { ++g_liveInstances; }
    ~PlainWindow() override { --g_liveInstances; }
};

const QString kInterfaceMessage = QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                                 "ライブラリのロードに失敗した可能性があります。");

class ModuleLaunch : public ::testing::Test {
protected:
    // googletest runs this once per suite, and LaunchModes inherits it, so in one process the same
    // registrations can be made twice. The first name of RecordingModule must come before the
    // second, because the tests expect the earlier one to stay.
    static void SetUpTestSuite()
    {
        RegisterModule(moduleClassOf<RecordingModule>(), QStringLiteral("QmDataSenkaku"));
        RegisterModule(moduleClassOf<RecordingModule>(), QStringLiteral("QmOtherName"));
        RegisterModule(moduleClassOf<PlainWindow>(), QStringLiteral("QmPlain"));
        RegisterModule(moduleClassOf<SecondModule>(), QStringLiteral("QmSecond"));
    }
    void SetUp() override
    {
        g_launches.clear();
        messages.setBusy(false);
        g_desktop = &messages;
    }
    void TearDown() override
    {
        messages.setBusy(false);
        // The desktop is a member of the fixture and dies with it, so the global pointer must not
        // outlast the test.
        g_desktop = nullptr;
    }
    // The order of these three members matters: ctx is built on messages, and dm on the settings
    // and error handler of ctx.
    RecordingDesktop messages;
    AppContext ctx{messages};
    TDM dm{ctx.settings(), ctx.dbErrors()};
};

TEST_F(ModuleLaunch, AClassRegisteredTwiceKeepsItsFirstName)
{
    const QStringList names = RegisteredModuleNames();
    EXPECT_TRUE(names.contains(QStringLiteral("QmDataSenkaku")));
    EXPECT_FALSE(names.contains(QStringLiteral("QmOtherName")));
    EXPECT_EQ(LaunchModule(dm, QStringLiteral("QmOtherName"), 1, {}), -1);
}

struct ModeCase {
    int mode;
    const char *formStyle;
    bool modal;
    int result;
};
// googletest finds this by argument type and uses it in failure output, which would otherwise show
// the struct as raw bytes.
void PrintTo(const ModeCase &c, std::ostream *os) { *os << "mode " << c.mode; }

class LaunchModes : public ModuleLaunch, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LaunchModes, ParametersGetTheFormStyleLineAndExecuteRunsInTheMode)
{
    const ModeCase c = GetParam();
    // The \r characters separate the entries: these five become five list items, and the form
    // style line is expected as the sixth, at the end.
    const QString params = QStringLiteral("SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=10");
    // Found whatever the letter case of the name.
    EXPECT_EQ(LaunchModule(dm, QStringLiteral("qmdatasenkaku"), c.mode, params), c.result);
    // Stops the test here if nothing was recorded, since the checks below index the first entry.
    ASSERT_EQ(g_launches.size(), 1u);
    EXPECT_EQ(g_launches[0].params,
              QStringList({QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"), QStringLiteral("DataType=-13"),
                           QStringLiteral("CodeType=0"), QStringLiteral("DataVerMajor=10"),
                           QString::fromLatin1(c.formStyle)}));
    EXPECT_EQ(g_launches[0].modal, c.modal);
    EXPECT_TRUE(g_launches[0].busyWhileRunning);
    EXPECT_FALSE(messages.isBusy());
    EXPECT_TRUE(messages.shown.empty());
}

// Only mode 1 is modal. Mode 2 behaves like mode 0: FormStyle=0, modal false, and so the result 7.
INSTANTIATE_TEST_SUITE_P(ModalAndNot, LaunchModes,
                         ::testing::Values(ModeCase{1, "FormStyle=2", true, 1}, ModeCase{0, "FormStyle=0", false, 7},
                                           ModeCase{2, "FormStyle=0", false, 7}),
                         [](const auto &info) { return "Mode" + std::to_string(info.param.mode); });

TEST_F(ModuleLaunch, UnknownNamesAndClassesWithoutTheInterfaceShowTheMessageAndLeaveNoInstance)
{
    const int before = g_liveInstances;
    // The first name was never registered; the second is registered, but its class lacks the
    // interface. Both must end in the same message and the same -1.
    for (const char *name : {"QmKihonWiz", "QmPlain"}) {
        messages.shown.clear();
        EXPECT_EQ(LaunchModule(dm, QString::fromLatin1(name), 1, QStringLiteral("DataPath=/x")), -1) << name;
        ASSERT_EQ(messages.shown.size(), 1u) << name;
        EXPECT_EQ(messages.shown[0].text, kInterfaceMessage);
        EXPECT_EQ(messages.shown[0].kind, platform::MessageKind::Error);
        EXPECT_EQ(g_liveInstances, before) << name;
        EXPECT_FALSE(messages.isBusy());
    }
    EXPECT_TRUE(g_launches.empty());
}

TEST_F(ModuleLaunch, ALaunchWhileTheHourglassShowsReturnsAtOnceWithoutAMessage)
{
    const int before = g_liveInstances;
    messages.setBusy(true);
    EXPECT_EQ(LaunchModule(dm, QStringLiteral("QmDataSenkaku"), 1, {}), -1);
    // An unknown name normally shows the error message. Its silence here shows that the busy check
    // comes before the complaint about the name.
    EXPECT_EQ(LaunchModule(dm, QStringLiteral("QmUnknown"), 1, {}), -1);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(g_launches.empty());
    EXPECT_EQ(g_liveInstances, before);
    // The refused launch must not clear a busy state that it did not set itself.
    EXPECT_TRUE(messages.isBusy());
    EXPECT_EQ(LaunchModule(dm, QString(), 1, {}), -1);
}

} // namespace

