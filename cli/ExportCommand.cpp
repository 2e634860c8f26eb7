#include "ExportCommand.h"

#include "CommandOptions.h"
#include "HeadlessStart.h"
#include "TotalsTable.h"
#include "OperatorSession.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataModule.h"
#include "export/ControlTotals.h"
#include "export/HojinZeiGenkaDataExport.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/Interrupt.h"
#include "steps/ExportRun.h"
#include "steps/SourceDataSelection.h"
#include "steps/SourceDataStep.h"
#include "steps/Summary.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {
namespace {

int stopped(platform::DesktopServices &desktop)
{
    return FailWith(desktop, QStringLiteral("処理を中断しました。\r中間ファイルは作成されていません。\r"));
}

struct Options {
    QString data, operatorCode, out;
    platform::ConsoleVerbosity verbosity = platform::ConsoleVerbosity::Normal;
};

constexpr char kUsage[] = "usage: rdrendo-cli export --data FOLDER --operator CODE --out FILE [--verbose | --quiet]\n";

std::optional<Options> parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("data"), QString(), QStringLiteral("FOLDER")));
    parser.addOption(QCommandLineOption(QStringLiteral("operator"), QString(), QStringLiteral("CODE")));
    parser.addOption(QCommandLineOption(QStringLiteral("out"), QString(), QStringLiteral("FILE")));
    AddVerbosityOptions(parser);
    if (!ParseCommandOptions(parser, QStringLiteral("export"), arguments, kUsage))
        return std::nullopt;
    Options o;
    o.data = parser.value(QStringLiteral("data"));
    o.operatorCode = parser.value(QStringLiteral("operator"));
    o.out = parser.value(QStringLiteral("out"));
    o.verbosity = VerbosityOf(parser);
    if (o.data.isEmpty() || o.operatorCode.isEmpty() || o.out.isEmpty()) {
        PrintUsageError(QStringLiteral("export"), QStringLiteral("--data、--operator と --out を指定してください。"), kUsage);
        return std::nullopt;
    }
    return o;
}

// Saves the target product's settings however the run ends: the target product reads
// the shared values whether or not a file was written.
class TargetSettingsSave {
public:
    explicit TargetSettingsSave(TComDataExport &exporter) : m_exporter(exporter) {}
    ~TargetSettingsSave()
    {
        if (!m_saved)
            save();
    }
    /// False when they could not be saved (the reason is printed).
    bool save() noexcept
    {
        m_saved = true;
        return RunQuietly("連動先の設定ファイル(Radomis.ini)を更新できませんでした", [&] { m_exporter.SaveTargetSettings(); });
    }

private:
    TComDataExport &m_exporter;
    bool m_saved = false;
};

int runExport(const Options &options, platform::ConsoleDesktop &desktop, AppContext &ctx, THojinZeiGenkaDataExport &exporter,
              bool &sharedHeldHere)
{
    TSystemDef &def = ctx.settings();
    def.AppDisplayName = ProgramDisplayName();
    TDM &dm = ctx.dm();
    // Declared first, so the settings are saved after the data set and the logon went.
    TargetSettingsSave settings(exporter);
    OperatorSession session(ctx);

    // The wizard's rule for the file's place: never directly in the system drive "/".
    const QString outPath = QDir::cleanPath(QFileInfo(options.out).absoluteFilePath());
    if (def.WindowsMajorVersion >= 6 && QFileInfo(outPath).absolutePath() == QStringLiteral("/"))
        return FailWith(desktop, QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r"
                                            "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してください。\r"));

    QString password;
    switch (ReadPassword(password)) {
    case PasswordAnswer::Given:
        break;
    case PasswordAnswer::Missing:
        return FailWith(desktop, QStringLiteral("パスワードがありません。環境変数 RDRENDO_PASSWORD に設定するか、端末から入力してください。"));
    case PasswordAnswer::Interrupted:
        return stopped(desktop);
    }

    platform::throwIfInterrupted();
    const bool loggedOn = session.LogOn(options.operatorCode, password);
    platform::throwIfInterrupted();
    if (!loggedOn)
        return 2;

    const QString folder = QDir::cleanPath(QFileInfo(options.data).absoluteFilePath());
    platform::throwIfInterrupted();
    // A shared data set is brought to this computer first and carried back after the run,
    // as the wizard does; a run that stops early leaves it fetched here, and the next run
    // or the wizard stores it.
    steps::TSourceDataSelection sharedData(ctx, exporter);
    if (sharedData.FetchSharedData(folder, def.SharedAutoStore) != 1)
        return 2;
    sharedHeldHere = sharedData.HoldsSharedData(folder);
    platform::throwIfInterrupted();
    const steps::OpenDataResult opened = steps::OpenSourceData(dm, folder, exporter.RequiredVer);
    session.dataOpen = opened == steps::OpenDataResult::Opened;
    platform::throwIfInterrupted();
    if (!session.dataOpen)
        return FailWith(desktop, steps::OpenDataFailureText(opened, exporter.RequiredVer) + QStringLiteral("\r") + folder);

    steps::ApplySourceData(exporter, steps::SourceDataOf(dm));
    exporter.AcceptExportFile(outPath, platform::userDocumentsFolder());
    steps::TSummaryInput summary;
    summary.kind = exporter.KindCode;
    const QStringList lines = steps::BuildSummaryLines(exporter, summary);

    const steps::ExportOutcome outcome = steps::RunExport(ctx, exporter, exporter.KindCode);
    for (const QString &line : lines)
        desktop.printResult(line);
    const bool settingsSaved = settings.save();
    session.ReleaseData();
    if (sharedData.StoreSharedData(folder) != 1) {
        desktop.showMessage(platform::MessageKind::Error, QStringLiteral("共有データの保管に失敗しました。データはこのコンピュータに取得されたままです。\r") + folder);
        return 2;
    }
    sharedHeldHere = false;
    switch (outcome) {
    case steps::ExportOutcome::Created:
        desktop.printResult(QStringLiteral("中間ファイルが作成されました。"));
        desktop.printResult(exporter.ExportPath);
        // What the file on the disk holds, for the accountant's reconciliation.
        try {
            for (const QString &line : TotalsLines(ReadControlTotals(exporter.ExportPath)))
                desktop.printResult(line);
        } catch (const EControlTotals &e) {
            return FailWith(desktop, QStringLiteral("書き出した中間ファイルを集計できません。\r") + e.text());
        }
        return settingsSaved ? 0 : 2;
    case steps::ExportOutcome::Stopped:
        return 1;
    case steps::ExportOutcome::Failed:
        break;
    }
    return 2;
}

} // namespace

int RunExport(const QStringList &arguments)
{
    const auto options = parse(arguments);
    if (!options)
        return 2;
    platform::ConsoleDesktop desktop;
    desktop.setVerbosity(options->verbosity);
    return RunHeadless(desktop, HeadlessConnection::ByOperatorLogon, [&](AppContext &ctx, THojinZeiGenkaDataExport &exporter) {
        bool sharedHeldHere = false;
        try {
            // The session inside has rolled back, released the data set and logged off by
            // the time an interrupt arrives here.
            return runExport(*options, desktop, ctx, exporter, sharedHeldHere);
        } catch (const platform::EInterrupted &) {
            if (sharedHeldHere)
                desktop.showMessage(platform::MessageKind::Information,
                                    QStringLiteral("共有データはこのコンピュータに取得されたままです。次の実行で共有フォルダへ保管されます。\r")
                                        + options->data);
            return stopped(desktop);
        }
    });
}

} // namespace cli
