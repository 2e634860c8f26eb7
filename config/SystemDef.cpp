#include "SystemDef.h"

QString ProgramDisplayName()
{
    return QStringLiteral("ラドミス連動コンポーネント");
}

QString DisplayNameOf(const TSystemDef &def)
{
    return def.AppDisplayName.isEmpty() ? ProgramDisplayName() : def.AppDisplayName;
}
