#include "SystemDef.h"

namespace {
TSystemDef *g_installed = nullptr;
}

TSystemDef &SystemDef()
{
    static TSystemDef fallback;
    return g_installed ? *g_installed : fallback;
}

TSystemDef *InstallSystemDef(TSystemDef *record)
{
    TSystemDef *previous = g_installed;
    g_installed = record;
    return previous;
}

QString ProgramDisplayName()
{
    return QStringLiteral("ラドミス連動コンポーネント");
}

QString DisplayNameOf(const TInstallationDef &def)
{
    return def.AppDisplayName.isEmpty() ? ProgramDisplayName() : def.AppDisplayName;
}
