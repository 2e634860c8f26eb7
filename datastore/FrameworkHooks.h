#pragma once
// The three process-wide hooks through which framework code reaches the host program:
// starting a processing module, asking the host menu, and verifying a data set. They
// are empty until the main window installs them and emptied again when it goes; a
// caller that finds a hook empty skips the call.

#include <QString>
#include <functional>

class TDM;

using LaunchModuleProc = std::function<int(const QString &name, int mode, const QString &parameters)>;
using HostMenuQueryProc = std::function<int(int kind, const QString &argument)>;
using VerifyDataProc = std::function<void(const QString &host, const QString &folder, bool quiet, int &result)>;

/// The hooks; each is empty when not installed.
LaunchModuleProc &LaunchModuleHook();
HostMenuQueryProc &HostMenuQueryHook();
VerifyDataProc &VerifyDataHook();

/// Installs this program's three procedures: LaunchModule of the module registry, a
/// host-menu answer of 0 to every query (there is no host menu window), and the data
/// verification of TDataInfomation on dm.
void InstallHostHooks(TDM &dm);
/// Empties the three hooks.
void RemoveHostHooks();
