#include "dialogs/ProgramModules.h"

#include "datastore/ModuleRegistry.h"
#include "dialogs/AbsentFunctionBox.h"
#include "dialogs/DataSentakuBox.h"

void RegisterProgramModules()
{
    RegisterModule(moduleClassOf<TDataSentakuBox>(), QStringLiteral("QmDataSenkaku"));
    RegisterModule(moduleClassOf<TfmDataTusin>(), QStringLiteral("QmDataTusin"));
    RegisterModule(moduleClassOf<TfmWebMenuL>(), QStringLiteral("WebMenuL"));
}
