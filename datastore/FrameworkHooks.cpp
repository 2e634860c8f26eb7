#include "datastore/FrameworkHooks.h"

#include "config/SystemDef.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/ModuleRegistry.h"

LaunchModuleProc &LaunchModuleHook()
{
    static LaunchModuleProc hook;
    return hook;
}

HostMenuQueryProc &HostMenuQueryHook()
{
    static HostMenuQueryProc hook;
    return hook;
}

VerifyDataProc &VerifyDataHook()
{
    static VerifyDataProc hook;
    return hook;
}

void InstallHostHooks(TDM &dm)
{
    LaunchModuleHook() = [&dm](const QString &name, int mode, const QString &parameters) {
        return LaunchModule(dm, name, mode, parameters);
    };
    HostMenuQueryHook() = [](int, const QString &) { return 0; };
    VerifyDataHook() = [&dm](const QString &host, const QString &folder, bool quiet, int &result) {
        TDataInfomation info(dm);
        info.setConnectionMode(dm.settings().ConnectionMode);
        result = info.VerifyData(host, folder, quiet);
    };
}

void RemoveHostHooks()
{
    LaunchModuleHook() = nullptr;
    HostMenuQueryHook() = nullptr;
    VerifyDataHook() = nullptr;
}
