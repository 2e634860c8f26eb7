#include "ExportCommand.h"

#include "HeadlessStart.h"

#include "context/AppContext.h"
#include "steps/ExportRun.h"
#include "config/FolderLayout.h"
#include "steps/SourceDataStep.h"
#include "steps/Summary.h"
#include "config/SystemDef.h"
#include "datastore/DataModule.h"
#include "platform/Environment.h"
#include "platform/DesktopServices.h"
#include "platform/NamedMutex.h"
#include "datastore/LogonProcedure.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

int fail(platform::DesktopServices &desktop, const QString &text)
{
    desktop.showMessage(platform::MessageKind::Error, text);
    return 2;
}

// The password from the environment, or typed at the terminal without echo.
std::optional<QString> readPassword()
{
    if (qEnvironmentVariableIsSet("RDRENDO_PASSWORD"))
        return qEnvironmentVariable("RDRENDO_PASSWORD");
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    std::fputs("パスワード: ", stderr);
    std::fflush(stderr);
    termios old {};
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    std::string line;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fputs("\n", stderr);
    return QString::fromLocal8Bit(line);
}

struct Options {
    QString data, operatorCode, out;
};

std::optional<Options> parse(const QStringList &arguments)
{
    Options o;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QStringLiteral("--data") && hasValue)
            o.data = arguments[++i];
        else if (a == QStringLiteral("--operator") && hasValue)
            o.operatorCode = arguments[++i];
        else if (a == QStringLiteral("--out") && hasValue)
            o.out = arguments[++i];
        else
            return std::nullopt;
    }
    if (o.data.isEmpty() || o.operatorCode.isEmpty() || o.out.isEmpty())
        return std::nullopt;
    return o;
}

// Logs the operator off, lets go of the data set and saves the target product's
// settings however the run ends.
class Session {
public:
    Session(TDM &dm, TComDataExport &exporter) : m_dm(dm), m_exporter(exporter) {}
    ~Session()
    {
        const TSystemDef &def = m_dm.settings();
        if (dataOpen)
            m_dm.AccDatRelease(def.DataPath, true, false);
        if (loggedOn) {
            if (!m_dm.Def.IBDatabaseDEF.isConnected())
                m_dm.Def.fnAccDefConnected(def.ServerHost, true);
            m_dm.Def.DeleteLogonInfo();
        }
        m_dm.Def.IBDatabaseDEF.detach();
        // The target product reads the shared values whether or not a file was written.
        try {
            m_exporter.SaveTargetSettings();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "Radomis.ini was not updated: %s\n", e.what());
        }
    }
    bool loggedOn = false;
    bool dataOpen = false;

private:
    TDM &m_dm;
    TComDataExport &m_exporter;
};

} // namespace

int RunExport(const QStringList &arguments)
{
    const auto options = parse(arguments);
    if (!options) {
        std::fputs("usage: rdrendo-cli export --data FOLDER --operator CODE --out FILE\n", stderr);
        return 2;
    }
    platform::ConsoleDesktop desktop;
    AppContext ctx(desktop);
    platform::NamedMutex ownMutex;
    const auto exporter = StartHeadless(ctx, ownMutex);
    if (!exporter)
        return 2;
    TSystemDef &def = ctx.settings();
    def.AppDisplayName = QStringLiteral("ラドミス連動コンポーネント");
    TDM &dm = ctx.dm();
    Session session(dm, *exporter);

    // The wizard's rule for the file's place: never directly in the system drive "/".
    const QString outPath = QDir::cleanPath(QFileInfo(options->out).absoluteFilePath());
    if (def.WindowsMajorVersion >= 6 && QFileInfo(outPath).absolutePath() == QStringLiteral("/"))
        return fail(desktop, QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r"
                                            "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してください。\r"));

    const auto password = readPassword();
    if (!password)
        return fail(desktop, QStringLiteral("パスワードがありません。環境変数 RDRENDO_PASSWORD に設定するか、端末から入力してください。"));

    LogonAttempt attempt;
    attempt.connectKind = LogonConnectKind(def, ReadConnectKind(def) == SERVER);
    attempt.codeText = options->operatorCode;
    attempt.password = *password;
    if (RunLogonAttempt(dm, attempt) != LogonOutcome::LoggedOn)
        return 2;
    session.loggedOn = true;
    if (!dm.Def.fnGetSysDef())
        return 2;
    dm.Def.LoadGengoTable();

    const QString folder = QDir::cleanPath(QFileInfo(options->data).absoluteFilePath());
    const steps::OpenDataResult opened = steps::OpenSourceData(dm, folder, exporter->RequiredVer);
    if (opened != steps::OpenDataResult::Opened)
        return fail(desktop, steps::OpenDataFailureText(opened, exporter->RequiredVer) + QStringLiteral("\r") + folder);
    session.dataOpen = true;

    steps::ApplySourceData(*exporter, steps::SourceDataOf(dm));
    exporter->AcceptExportFile(outPath, platform::userDocumentsFolder());
    steps::TSummaryInput summary;
    summary.kind = exporter->KindCode;
    const QStringList lines = steps::BuildSummaryLines(*exporter, summary);

    const steps::ExportOutcome outcome = steps::RunExport(ctx, *exporter, exporter->KindCode);
    for (const QString &line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    switch (outcome) {
    case steps::ExportOutcome::Created:
        std::printf("中間ファイルが作成されました。\n%s\n", exporter->ExportPath.toUtf8().constData());
        return 0;
    case steps::ExportOutcome::Stopped:
        return 1;
    case steps::ExportOutcome::Failed:
        break;
    }
    return 2;
}

} // namespace cli
