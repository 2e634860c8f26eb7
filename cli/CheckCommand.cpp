#include "CheckCommand.h"

#include "HeadlessStart.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "platform/DesktopServices.h"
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
    platform::ConsoleDesktop desktop;
    AppContext ctx(desktop);
    platform::NamedMutex ownMutex;
    const auto exporter = StartHeadless(ctx, ownMutex);
    if (!exporter)
        return 2;

    const TSystemDef &def = ctx.settings();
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
