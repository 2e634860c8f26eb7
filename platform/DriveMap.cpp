/*
 * Maps drive letters to directories through the settings file, and finds the mount, and so the
 * network source, behind a path. Both lookups pick the longest matching directory and compare
 * whole path components. Mount questions go from a parsed MountTable through mountOfPath, on which
 * isOnNetworkDrive and universalName build. The table is passed in by the caller, so the answers
 * reflect the moment it was read.
 */
#include "DriveMap.h"

#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

QString driveDirectory(const QString &settingsPath, const QString &drive)
{
    // "c:" and "C" both look up the key "C".
    const QString letter = drive.left(1).toUpper();
    const QString dir = ProfileFile(settingsPath).readString(u"DRIVES", letter);
    return dir.isEmpty() ? QStringLiteral("/") : dir;
}

QString driveOfPath(const QString &settingsPath, const QString &path)
{
    const ProfileFile file(settingsPath);
    QString best;
    qsizetype bestLength = -1;
    for (const QString &letter : file.keyNames(u"DRIVES")) {
        QString dir = file.readString(u"DRIVES", letter);
        while (dir.size() > 1 && dir.endsWith(u'/'))
            dir.chop(1);
        // The added slash keeps "/data" from matching "/database"; the root already ends in one.
        const bool inside = path == dir || path.startsWith(dir == QStringLiteral("/") ? dir : dir + u'/');
        // The longest directory wins: with C=/ and D=/mnt/data, "/mnt/data/x" gives "D:" (length 9
        // against 1). Of equal directories the first listed stays, and an empty entry is ignored.
        if (!dir.isEmpty() && inside && dir.size() > bestLength) {
            best = letter.left(1).toUpper() + u':';
            bestLength = dir.size();
        }
    }
    return best;
}

namespace {

// mountinfo writes space, tab, newline and backslash in paths as "\ooo".
QString unescapeMountField(const QByteArray &field)
{
    // Escapes stand for bytes, not characters, so the bytes are collected first and decoded as
    // UTF-8 once.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            // "\040" is octal for 32, a space. Anything that is not an octal byte, such as "\777"
            // (511), is copied as it stands.
            if (ok && digits.size() == 3 && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString cleanAbsolute(const QString &path)
{
    const QFileInfo info(path);
    // Symbolic links can be resolved only for a path that exists; any other path is made absolute
    // and cleaned as text.
    const QString canonical = info.exists() ? info.canonicalFilePath() : QString();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isBelow(const QString &path, const QString &mountPoint)
{
    // Appending a slash to the root would give "//", which ordinary paths do not start with.
    if (mountPoint == QStringLiteral("/"))
        return path.startsWith(u'/');
    return path == mountPoint || path.startsWith(mountPoint + u'/');
}

} // namespace

MountTable parseMountInfo(const QByteArray &text)
{
    MountTable table;
    for (const QByteArray &line : text.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The number of optional fields varies, so type and source are located from the "-". In
        // "36 35 98:0 / /mnt/a rw shared:1 - ext4 /dev/sda1 rw" it is field 7, the type is field 8
        // and the source field 9.
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        if (fields.size() < 5 || separator < 5 || separator + 2 >= fields.size())
            continue;
        MountEntry entry;
        // Unescaping must follow the split, or a space inside a path would break it into two
        // fields.
        entry.mountPoint = withoutTrailingSlash(unescapeMountField(fields[4]));
        entry.fsType = unescapeMountField(fields[separator + 1]);
        entry.source = unescapeMountField(fields[separator + 2]);
        if (entry.mountPoint.startsWith(u'/'))
            table.append(entry);
    }
    return table;
}

MountTable currentMountTable()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseMountInfo(file.readAll());
}

bool isNetworkFileSystem(const QString &fsType)
{
    static const QStringList types = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),      QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),     QStringLiteral("ncpfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs"),     QStringLiteral("9p"),
        QStringLiteral("ceph"),       QStringLiteral("fuse.ceph"), QStringLiteral("glusterfs"),
        QStringLiteral("fuse.glusterfs"), QStringLiteral("lustre"), QStringLiteral("afs"),
        QStringLiteral("davfs"),      QStringLiteral("fuse.davfs2"), QStringLiteral("fuse.s3fs"),
    };
    // The whole type must match, apart from case, so variants such as "nfs4" and "fuse.sshfs" need
    // entries of their own.
    return types.contains(fsType.toLower());
}

const MountEntry *mountOfPath(const MountTable &mounts, const QString &path)
{
    if (path.trimmed().isEmpty())
        return nullptr;
    const QString target = cleanAbsolute(path);
    const MountEntry *best = nullptr;
    // The last of equal mount points is the one on top.
    qsizetype bestLength = -1;
    for (const MountEntry &m : mounts) {
        const QString point = withoutTrailingSlash(m.mountPoint);
        if (isBelow(target, point) && point.size() >= bestLength) {
            // The result points into mounts: it is valid only while the caller's table lives and
            // is not changed.
            best = &m;
            bestLength = point.size();
        }
    }
    return best;
}

bool isOnNetworkDrive(const MountTable &mounts, const QString &path)
{
    const MountEntry *m = mountOfPath(mounts, path);
    return m && isNetworkFileSystem(m->fsType);
}

QString universalName(const MountTable &mounts, const QString &path)
{
    const MountEntry *m = mountOfPath(mounts, path);
    if (!m || !isNetworkFileSystem(m->fsType))
        return path;
    const QString target = cleanAbsolute(path);
    const QString point = withoutTrailingSlash(m->mountPoint);
    // For a mount at "/mnt/s" from "//server/share", "/mnt/s/a.txt" leaves "/a.txt" and gives
    // "//server/share/a.txt". A root mount keeps the whole target, because cutting one character
    // would lose the separating slash.
    const QString below = point == QStringLiteral("/") ? target : target.mid(point.size());
    return withoutTrailingSlash(m->source) + below;
}

} // namespace platform
