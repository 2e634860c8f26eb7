#include "CheckCommand.h"

#include "HeadlessStart.h"
#include "OperatorSession.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataModule.h"
#include "platform/DesktopServices.h"
#include "platform/NamedMutex.h"
#include "steps/RegisterCheck.h"
#include "steps/SourceDataStep.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {
namespace {

void line(const char *label, const QString &value)
{
    std::printf("%-22s %s\n", label, value.toUtf8().constData());
}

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
    session.dataOpen = opened == steps::OpenDataResult::Opened;
    if (!session.dataOpen) {
        desktop.showMessage(platform::MessageKind::Error,
                            steps::OpenDataFailureText(opened, exporter.RequiredVer) + QStringLiteral("\r") + folder);
        return 2;
    }
    const std::vector<steps::TRegisterProblem> problems = steps::CheckRegister(dm.Dat.IBTransactionDAT);
    for (const steps::TRegisterProblem &p : problems)
        std::printf("%s\t%s\t%d\t%s\t%s\n", p.Code.toUtf8().constData(), p.Name.toUtf8().constData(), p.Method,
                    p.Stops ? "stops" : "left out", p.Reason.toUtf8().constData());
    const int stopping = steps::StoppingProblems(problems);
    std::printf("連動を止める資産が %d 件、ほかに対象外または不完全な資産が %d 件あります。\n", stopping,
                int(problems.size()) - stopping);
    return stopping > 0 ? 1 : 0;
}

} // namespace

int RunCheck(const QStringList &arguments)
{
    QString data, operatorCode;
    bool registerCheck = false;
    bool valid = true;
    for (qsizetype i = 0; i < arguments.size() && valid; ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QStringLiteral("--data") && hasValue)
            data = QDir::cleanPath(QFileInfo(arguments[++i]).absoluteFilePath());
        else if (a == QStringLiteral("--operator") && hasValue)
            operatorCode = arguments[++i];
        else if (a == QStringLiteral("--register"))
            registerCheck = true;
        else
            valid = false;
    }
    if (!valid || registerCheck != (!data.isEmpty() && !operatorCode.isEmpty())
        || (!registerCheck && !(data.isEmpty() && operatorCode.isEmpty()))) {
        std::fputs("usage: rdrendo-cli check | check --register --data FOLDER --operator CODE\n", stderr);
        return 2;
    }
    platform::ConsoleDesktop desktop;
    AppContext ctx(desktop);
    platform::NamedMutex ownMutex;
    const auto exporter = StartHeadless(ctx, ownMutex);
    if (!exporter)
        return 2;
    if (!registerCheck)
        return checkStartup(ctx, *exporter);
    try {
        return checkRegister(ctx, desktop, *exporter, data, operatorCode);
    } catch (const std::exception &e) {
        desktop.showMessage(platform::MessageKind::Error, QString::fromUtf8(e.what()));
        return 2;
    }
}

} // namespace cli
