#include "CheckCommand.h"

#include "app/AppInfo.h"
#include "app/ExporterStart.h"
#include "app/Startup.h"
#include "app/SystemDef.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"

#include <cstdio>

namespace cli {
namespace {

void line(const char *label, const QString &value)
{
    std::printf("%-22s %s\n", label, value.toUtf8().constData());
}

} // namespace

int RunCheck(const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        std::fputs("rdrendo-cli check: takes no arguments\n", stderr);
        return 2;
    }
    platform::NamedMutex ownMutex;
    if (!startup::EnterSingleInstance(ownMutex))
        return 2;
    if (!startup::LoadApplicationInfo(platform::programFilePath()))
        return 2;
    auto exporter = startup::CreateExporter(TCallerArgs{});
    if (!exporter || !startup::CheckSourceVersion(*exporter))
        return 2;
    QString errorText;
    if (!startup::PrepareApplication(errorText)) {
        platform::showMessage(platform::MessageKind::Error, errorText);
        return 2;
    }

    const TSystemDef &def = SystemDef();
    line("caption", exporter->CaptionText);
    line("source product", exporter->ProgramName + u' ' + exporter->ProgramVer);
    line("program folder", def.ProgramFolder);
    line("data root", def.DataRootFolder);
    line("local settings", def.LocalSettingsPath);
    line("system data folder", def.SystemDataFolder);
    line("target settings", exporter->TargetSettingsPath());
    line("intermediate file", exporter->ExportFile.isEmpty() ? QStringLiteral("(not chosen yet)") : exporter->ExportFile);
    std::puts("start-up checks passed");
    return 0;
}

} // namespace cli
