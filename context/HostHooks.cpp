/*
 * Points the framework's three hooks at this program's functions. Two lambdas hold dm by
 * reference, so dm must outlive their last call; installing again, as after replacing the module,
 * overwrites them.
 */
#include "context/HostHooks.h"

#include "config/SystemDef.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/FrameworkHooks.h"
#include "datastore/ModuleRegistry.h"

void InstallHostHooks(TDM &dm)
{
    LaunchModuleHook() = [&dm](const QString &name, int mode, const QString &parameters) {
        return LaunchModule(dm, name, mode, parameters);
    };
    HostMenuQueryHook() = [](int, const QString &) { return 0; };
    VerifyDataHook() = [&dm](const QString &host, const QString &folder, bool quiet, int &result) {
        TDataInfomation info(dm);
        result = info.VerifyData(host, folder, quiet);
    };
}
