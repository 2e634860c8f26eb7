#pragma once
// Drive letters on Linux: a per-computer map letter -> mount directory, kept in the
// section DRIVES of the local settings file ("C=/" style lines). A letter that is not
// mapped stands for the root directory.
//
// Network drives: a folder is on a network drive when the mount that holds it (from
// the mount table, /proc/self/mountinfo) has a network file system type; its universal
// name is the mount source followed by the path below the mount point.

#include <QList>
#include <QString>

namespace platform {

/// The directory of a drive letter ("C", "C:" or "c:").
QString driveDirectory(const QString &settingsPath, const QString &drive);
/// "X:" of the letter whose directory is the longest prefix of path; empty when none.
QString driveOfPath(const QString &settingsPath, const QString &path);

/// One mount of the mount table.
struct MountEntry {
    QString mountPoint; ///< absolute directory
    QString fsType;     ///< file system type ("ext4", "nfs4", "cifs", "fuse.sshfs", ...)
    QString source;     ///< mount source ("//server/share", "host:/export", "/dev/sda1")
};
using MountTable = QList<MountEntry>;

/// Parses text in the format of /proc/<pid>/mountinfo (octal escapes such as "\040"
/// decoded); lines that do not fit the format are skipped.
MountTable parseMountInfo(const QByteArray &text);
/// The mount table of this process (empty when it cannot be read).
MountTable currentMountTable();
/// True for the network file system types (nfs, nfs4, cifs, smb3, smbfs, fuse.sshfs,
/// 9p, ceph, glusterfs, ...).
bool isNetworkFileSystem(const QString &fsType);
/// The mount of mounts whose mount point is the longest prefix of the absolute, cleaned
/// path (symbolic links resolved when the path exists); nullptr when none.
const MountEntry *mountOfPath(const MountTable &mounts, const QString &path);
/// True when path lies on a mount with a network file system type.
bool isOnNetworkDrive(const MountTable &mounts, const QString &path);
/// The universal name of a path on a network drive (mount source + the path below the
/// mount point); any other path is returned unchanged.
QString universalName(const MountTable &mounts, const QString &path);

} // namespace platform
