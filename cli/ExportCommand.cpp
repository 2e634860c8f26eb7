#include "ExportCommand.h"

#include "HeadlessStart.h"

#include "steps/ExportRun.h"
#include "config/FolderLayout.h"
#include "steps/SourceDataStep.h"
#include "steps/Summary.h"
#include "config/SystemDef.h"
#include "datastore/DataModule.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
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

int fail(const QString &text)
{
    platform::showMessage(platform::MessageKind::Error, text);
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

// Logs the operator off and lets go of the data set however the run ends.
class Session {
public:
    explicit Session(TDM &dm) : m_dm(dm) {}
    ~Session()
    {
        const TSystemDef &def = SystemDef();
        if (dataOpen)
            m_dm.AccDatRelease(def.DataPath, true, false);
        if (loggedOn) {
            if (!m_dm.IBDatabaseDEF.isConnected())
                m_dm.fnAccDefConnected(def.ServerHost, true);
            m_dm.DeleteLogonInfo();
        }
        m_dm.IBDatabaseDEF.detach();
    }
    bool loggedOn = false;
    bool dataOpen = false;

private:
    TDM &m_dm;
};

// The company data of the data module, with a running count on a terminal.
class ProgressSource : public startup::TDataModuleGenkaSource {
public:
    using startup::TDataModuleGenkaSource::TDataModuleGenkaSource;
    ~ProgressSource() override
    {
        if (m_rows >= kStep && m_terminal)
            std::fputs("\n", stderr);
    }
    void RowRead() override
    {
        if (++m_rows % kStep == 0 && m_terminal) {
            std::fprintf(stderr, "\r連動データの作成中です… %lld 件", static_cast<long long>(m_rows));
            std::fflush(stderr);
        }
    }

private:
    static constexpr qint64 kStep = 10000;
    qint64 m_rows = 0;
    bool m_terminal = isatty(STDERR_FILENO) != 0;
};

} // namespace

int RunExport(const QStringList &arguments)
{
    const auto options = parse(arguments);
    if (!options) {
        std::fputs("usage: rdrendo-cli export --data FOLDER --operator CODE --out FILE\n", stderr);
        return 2;
    }
    platform::NamedMutex ownMutex;
    const auto exporter = StartHeadless(ownMutex);
    if (!exporter)
        return 2;
    const QString out = QFileInfo(options->out).absoluteFilePath();
    SystemDef().AppDisplayName = QStringLiteral("ラドミス連動コンポーネント");

    const auto password = readPassword();
    if (!password)
        return fail(QStringLiteral("パスワードがありません。環境変数 RDRENDO_PASSWORD に設定するか、端末から入力してください。"));

    TDM dm;
    Session session(dm);
    LogonAttempt attempt;
    attempt.connectKind = LogonConnectKind(ReadConnectKind() == SERVER);
    attempt.codeText = options->operatorCode;
    attempt.password = *password;
    if (RunLogonAttempt(dm, attempt) != LogonOutcome::LoggedOn)
        return 2;
    session.loggedOn = true;
    if (!dm.fnGetSysDef())
        return 2;
    dm.LoadGengoTable();

    const QString folder = QDir::cleanPath(QFileInfo(options->data).absoluteFilePath());
    const startup::OpenDataResult opened = startup::OpenSourceData(dm, folder, exporter->RequiredVer);
    if (opened != startup::OpenDataResult::Opened)
        return fail(startup::OpenDataFailureText(opened, exporter->RequiredVer) + QStringLiteral("\r") + folder);
    session.dataOpen = true;

    const TSourceData source = startup::SourceDataOf(dm);
    startup::ApplySourceData(*exporter, source);
    startup::TSummaryInput summary;
    summary.kind = exporter->KindCode;
    summary.exportFileText = out;
    summary.documentsFolder = platform::userDocumentsFolder();
    summary.sourceData = source;
    const QStringList lines = startup::BuildSummaryLines(*exporter, summary);

    ProgressSource data(dm);
    auto *depreciation = dynamic_cast<THojinZeiGenkaDataExport *>(exporter.get());
    if (depreciation)
        depreciation->SetDataSource(&data);
    std::fputs("連動データの作成中です…\n", stderr);
    const int result = startup::CreateExportFile(*exporter, summary.documentsFolder);
    if (depreciation)
        depreciation->SetDataSource(nullptr);

    for (const QString &line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    if (result == startup::ExportCreated) {
        std::printf("中間ファイルが作成されました。\n%s\n", out.toUtf8().constData());
        return 0;
    }
    if (result == startup::ExportStopped)
        return 1;
    platform::showMessage(platform::MessageKind::Error, QStringLiteral("中間ファイルの作成に失敗しました。\r"));
    return 2;
}

} // namespace cli
