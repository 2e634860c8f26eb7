#pragma once
// Network drives on Linux. A folder is on a network drive when the mount that holds it
// (the mount point of /proc/self/mountinfo that is the longest prefix of its canonical
// path; of equal ones the later, which hides the earlier) has a network file system type:
// nfs, cifs, sshfs and the like. The universal name of such a folder is the mount
// source followed by the path below the mount point ("//server/share/DATA/0001" for
// /mnt/share/DATA/0001 on the cifs mount of //server/share); a folder elsewhere keeps
// its name, so "the universal name equals the folder" means "not on a network drive".

#include <QByteArray>
#include <QString>

namespace platform {

/// True for the file system types of network mounts (nfs, nfs4, cifs, smb3, smbfs,
/// fuse.sshfs, 9p, ceph, glusterfs, ...).
bool isNetworkFileSystem(QStringView type);
/// The universal name of path among the mounts that mountInfo (the text of a
/// mountinfo file) lists; path itself when it is not on a network mount.
QString universalNameIn(const QString &path, const QByteArray &mountInfo);
/// The universal name of path among this process's mounts.
QString universalName(const QString &path);
/// True when path lies on a network mount of this process.
bool isOnNetworkDrive(const QString &path);

} // namespace platform
