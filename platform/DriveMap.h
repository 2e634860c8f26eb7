#pragma once
// Drive letters on Linux: a per-computer map letter -> mount directory, kept in the
// section DRIVES of the local settings file ("C=/" style lines). A letter that is not
// mapped stands for the root directory.

#include <QString>

namespace platform {

/// The directory of a drive letter ("C", "C:" or "c:").
QString driveDirectory(const QString &settingsPath, const QString &drive);
/// "X:" of the letter whose directory is the longest prefix of path; empty when none.
QString driveOfPath(const QString &settingsPath, const QString &path);

} // namespace platform
