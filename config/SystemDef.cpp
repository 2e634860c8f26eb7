/*
 * Gives messages a program name, with a fixed text as fallback.
 */
#include "SystemDef.h"

QString ProgramDisplayName()
{
    return QStringLiteral("ラドミス連動コンポーネント");
}

QString DisplayNameOf(const TInstallationDef &def)
{
    return def.AppDisplayName.isEmpty() ? ProgramDisplayName() : def.AppDisplayName;
}
