/*
 * Keeps each hook in a function-local static, built on first use, so other static initialisers can
 * already install one.
 */
#include "datastore/FrameworkHooks.h"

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

void RemoveHostHooks()
{
    LaunchModuleHook() = nullptr;
    HostMenuQueryHook() = nullptr;
    VerifyDataHook() = nullptr;
}
