/*
 * Handles two diagnostic runs that share one headless start. The arguments are judged first, so a
 * wrong combination ends with the usage before anything is started. The callback given to
 * RunHeadless then either prints the settings found at start-up, or logs on, opens one data set
 * and prints the problems of its register.
 */
#include "CheckCommand.h"

#include "CommandOptions.h"
#include "HeadlessStart.h"
#include "OperatorSession.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataModule.h"
#include "platform/DesktopServices.h"
#include "steps/RegisterCheck.h"
#include "steps/SourceDataStep.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {
namespace {

// The label is padded to 22 columns, so with the space after it a value starts in column 24; a
// longer label is not cut.
void line(const char *label, const QString &value)
{
    std::printf("%-22s %s\n", label, value.toUtf8().constData());
}

// Tests nothing itself: being called by RunHeadless is what the closing line reports, so 0 is the
// one result.
int checkStartup(AppContext &ctx, const THojinZeiGenkaDataExport &exporter)
{
    const TSystemDef &def = ctx.settings();
    line("caption", exporter.CaptionText);
    line("source product", exporter.ProgramName + u' ' + exporter.ProgramVer);
    line("program folder", def.ProgramFolder);
    line("data root", def.DataRootFolder);
    line("local settings", def.LocalSettingsPath);
    line("system data folder", def.SystemDataFolder);
    line("target settings", exporter.TargetSettingsPath());
    line("intermediate file", exporter.ExportFile.isEmpty() ? QStringLiteral("(not chosen yet)") : exporter.ExportFile);
    std::puts("start-up checks passed");
    return 0;
}

// The register of one data set, read as the schedules read it.
int checkRegister(AppContext &ctx, platform::DesktopServices &desktop, const THojinZeiGenkaDataExport &exporter,
                  const QString &folder, const QString &operatorCode)
{
    OperatorSession session(ctx);
    if (!session.LogOnAskingPassword(operatorCode))
        return 2;
    TDM &dm = ctx.dm();
    const steps::OpenDataResult opened = steps::OpenSourceData(dm, folder, exporter.RequiredVer);
    if (opened != steps::OpenDataResult::Opened) {
        desktop.showMessage(platform::MessageKind::Error,
                            steps::OpenDataFailureText(opened, exporter.RequiredVer) + QStringLiteral("\r") + folder);
        return 2;
    }
    // Set after the open succeeded, so a refused data set leaves the session without a folder.
    session.openData = folder;
    const std::vector<steps::TRegisterProblem> problems = steps::CheckRegister(dm.Dat.IBTransactionDAT);
    for (const steps::TRegisterProblem &p : problems)
        std::printf("%s\t%s\t%d\t%s\t%s\n", p.Code.toUtf8().constData(), p.Name.toUtf8().constData(), p.Method,
                    p.Stops ? "stops" : "left out", p.Reason.toUtf8().constData());
    // With five problems of which two stop, the line shows 2 and 3 and the status is 1. Three that
    // are merely left out show 0 and 3 and give status 0.
    const int stopping = steps::StoppingProblems(problems);
    std::printf("連動を止める資産が %d 件、ほかに対象外または不完全な資産が %d 件あります。\n", stopping,
                int(problems.size()) - stopping);
    return stopping > 0 ? 1 : 0;
}

} // namespace

int RunCheck(const QStringList &arguments)
{
    const char *usage = "usage: rdrendo-cli check | check --register --data FOLDER --operator CODE\n";
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("register")));
    parser.addOption(QCommandLineOption(QStringLiteral("data"), QString(), QStringLiteral("FOLDER")));
    parser.addOption(QCommandLineOption(QStringLiteral("operator"), QString(), QStringLiteral("CODE")));
    if (!ParseCommandOptions(parser, QStringLiteral("check"), arguments, usage))
        return 2;
    const bool registerCheck = parser.isSet(QStringLiteral("register"));
    const QString data = parser.value(QStringLiteral("data"));
    const QString operatorCode = parser.value(QStringLiteral("operator"));
    if (registerCheck && (data.isEmpty() || operatorCode.isEmpty())) {
        PrintUsageError(QStringLiteral("check"), QStringLiteral("--register には --data と --operator を指定してください。"), usage);
        return 2;
    }
    // Asks isSet and not for an empty value, so that even an empty --data without --register is
    // refused instead of being ignored.
    if (!registerCheck && (parser.isSet(QStringLiteral("data")) || parser.isSet(QStringLiteral("operator")))) {
        PrintUsageError(QStringLiteral("check"), QStringLiteral("--data と --operator は --register と一緒に指定してください。"), usage);
        return 2;
    }
    platform::ConsoleDesktop desktop;
    return RunHeadless(desktop, HeadlessConnection::ByOperatorLogon, [&](AppContext &ctx, THojinZeiGenkaDataExport &exporter) {
        if (!registerCheck)
            return checkStartup(ctx, exporter);
        // A relative folder is taken from the current directory: ../data/x/ given in /srv/a
        // becomes /srv/data/x.
        return checkRegister(ctx, desktop, exporter, QDir::cleanPath(QFileInfo(data).absoluteFilePath()), operatorCode);
    });
}

} // namespace cli
