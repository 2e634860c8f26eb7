/*
 * Binds four dialog classes to their module names. The names are the keys of the registry, so
 * renaming one here breaks requests for the old name.
 */
#include "dialogs/ProgramModules.h"

#include "datastore/ModuleRegistry.h"
#include "dialogs/AbsentFunctionBox.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DbUpdateBox.h"

void RegisterProgramModules()
{
    RegisterModule(moduleClassOf<TDataSentakuBox>(), QStringLiteral("QmDataSenkaku"));
    RegisterModule(moduleClassOf<TDbUpdateBox>(), QStringLiteral("QmDbUpdate"));
    RegisterModule(moduleClassOf<TfmDataTusin>(), QStringLiteral("QmDataTusin"));
    RegisterModule(moduleClassOf<TfmWebMenuL>(), QStringLiteral("WebMenuL"));
}
