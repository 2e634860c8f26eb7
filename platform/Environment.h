#pragma once
// The places and names a Windows program takes from its system, as they are found
// on Linux. Environment variables let tests and installations move them.

#include <QString>

namespace platform {

/// Folder of the running program file (directory of /proc/self/exe).
QString programFolder();
/// Full path of the running program file.
QString programFilePath();
/// All-users application data: $TORMEA_COMMON_APPDATA, else /var/lib.
QString commonAppDataFolder();
/// The user's documents folder (XDG), else the program folder.
QString userDocumentsFolder();
/// $TMPDIR when that folder exists, else /tmp.
QString tempFolder();
/// The folder that stands for the Windows system folder.
QString systemFolder();
/// This computer's name; empty when the system cannot report it.
QString computerName();
/// Login name of the process owner; empty when the system cannot report it.
QString userName();
/// The Windows major version the program behaves as (always 6 or later).
int windowsMajorVersion();

/// "%s\%s": joins two path parts with the native separator.
QString joinPath(const QString &a, const QString &b);
/// Creates the folder with all missing parents; true when it exists afterwards.
bool forceDirectories(const QString &path);

} // namespace platform
