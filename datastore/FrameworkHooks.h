#pragma once
// The three process-wide hooks through which framework code reaches the host program:
// starting a processing module, asking the host menu, and verifying a data set. They
// are empty until the application context installs them with its data module and
// emptied again when it goes; a caller that finds a hook empty skips the call.

#include <QString>
#include <functional>

using LaunchModuleProc = std::function<int(const QString &name, int mode, const QString &parameters)>;
using HostMenuQueryProc = std::function<int(int kind, const QString &argument)>;
using VerifyDataProc = std::function<void(const QString &host, const QString &folder, bool quiet, int &result)>;

/// The hooks; each is empty when not installed.
LaunchModuleProc &LaunchModuleHook();
HostMenuQueryProc &HostMenuQueryHook();
VerifyDataProc &VerifyDataHook();

/// Empties the three hooks (context/HostHooks.h installs this program's procedures).
void RemoveHostHooks();
