/*
 * Translates a path into its network name by matching its resolved form against the lines of a
 * mount table. The matching works on text passed in; universalName feeds it this process's table,
 * and isOnNetworkDrive only checks whether the result differs from its argument. A blank path, or
 * one whose best mount is local, comes back exactly as given, not in its resolved form.
 */
#include "NetworkDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace platform {
namespace {

// mountinfo writes a blank, tab, line feed and backslash of a field as \ooo octal.
QString unescapeField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // "\040" is read as octal 40, which is 32, and becomes a blank. A backslash without three
        // characters after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// The canonical form of path; for a path that does not exist (yet), its clean absolute form.
QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isBelow(const QString &path, const QString &mountPoint)
{
    // The root needs its own case, because appending "/" to it would ask for paths that begin with
    // "//".
    if (mountPoint == u'/')
        return path.startsWith(u'/');
    // The added slash keeps "/mnt/share2" from counting as below "/mnt/share".
    return path == mountPoint || path.startsWith(mountPoint + u'/');
}

} // namespace

bool isNetworkFileSystem(QStringView type)
{
    static const char *const types[] = {"nfs",   "nfs4",       "cifs",      "smb3",     "smbfs",  "fuse.sshfs",
                                        "sshfs", "9p",         "ceph",      "glusterfs", "fuse.glusterfs",
                                        "afs",   "ncpfs",      "lustre",    "fuse.cephfs"};
    for (const char *t : types) {
        if (type.compare(QLatin1StringView(t), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString universalNameIn(const QString &path, const QByteArray &mountInfo)
{
    if (path.trimmed().isEmpty())
        return path;
    const QString resolved = resolvedPath(path);
    QString bestPoint;
    QString bestSource;
    bool bestNetwork = false;
    bool found = false;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The number of optional fields varies, so the type and source are found from the "-"
        // separator, which has at least six fields before it.
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size())
            continue;
        const QString mountPoint = unescapeField(fields[4]);
        if (!isBelow(resolved, mountPoint))
            continue;
        // Both mount points are prefixes of the same path, so their lengths alone tell which is
        // nearer; at equal length the later line replaces the earlier.
        if (found && mountPoint.size() < bestPoint.size())
            continue;
        // Local mounts are recorded too: one mounted inside a network share is the longer match
        // and makes the path local.
        found = true;
        bestPoint = mountPoint;
        bestNetwork = isNetworkFileSystem(QString::fromUtf8(fields[dash + 1]));
        bestSource = unescapeField(fields[dash + 2]);
    }
    if (!found || !bestNetwork)
        return path;
    // The remainder keeps its leading slash, so "/mnt/share/DATA" on "/mnt/share" leaves "/DATA".
    // A source that ends in "/" gives that slash up below to avoid doubling it, unless nothing
    // follows.
    QString below = bestPoint == u'/' ? resolved : resolved.mid(bestPoint.size());
    QString source = bestSource;
    while (source.endsWith(u'/') && !below.isEmpty())
        source.chop(1);
    return source + below;
}

QString universalName(const QString &path)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return path;
    // The file reports a size of 0: it is read to its end.
    return universalNameIn(path, file.readAll());
}

bool isOnNetworkDrive(const QString &path)
{
    return universalName(path) != path;
}

} // namespace platform
