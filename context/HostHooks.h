#pragma once
// This program's answers to the framework's hooks (datastore/FrameworkHooks.h).

class TDM;

/// Installs the three procedures on dm: LaunchModule of the module registry, a
/// host-menu answer of 0 to every query (there is no host menu window), and the data
/// verification of TDataInfomation.
void InstallHostHooks(TDM &dm);
