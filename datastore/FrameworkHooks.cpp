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
    LaunchModuleHook() = LaunchModule;
    HostMenuQueryHook() = [](int, const QString &) { return 0; };
    VerifyDataHook() = [&dm](const QString &host, const QString &folder, bool quiet, int &result) {
        TDataInfomation info(dm);
        info.setConnectionMode(SystemDef().ConnectionMode);
        result = info.VerifyData(host, folder, quiet);
    };
}

void RemoveHostHooks()
{
    LaunchModuleHook() = nullptr;
    HostMenuQueryHook() = nullptr;
    VerifyDataHook() = nullptr;
}
