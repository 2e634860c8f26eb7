/*
 * Answers where the program, its data and its temporary files live and who is running it, from
 * /proc, environment variables and system calls. Folder lookups fall back to another folder when
 * the preferred one is not set, while the computer and user names come back empty on failure.
 */
#include "Environment.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString programFilePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString programFolder()
{
    return QFileInfo(programFilePath()).absolutePath();
}

QString commonAppDataFolder()
{
    QString dir = qEnvironmentVariable("TORMEA_COMMON_APPDATA");
    if (dir.isEmpty())
        dir = QStringLiteral("/var/lib");
    // Trailing slashes go, but a lone "/" stays.
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

QString userDocumentsFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return dir.isEmpty() ? programFolder() : dir;
}

QString tempFolder()
{
    QString dir = qEnvironmentVariable("TMPDIR");
    if (!dir.isEmpty() && QFileInfo(dir).isDir()) {
        while (dir.size() > 1 && dir.endsWith(u'/'))
            dir.chop(1);
        return dir;
    }
    return QStringLiteral("/tmp");
}

QString systemFolder()
{
    return QStringLiteral("/usr");
}

QString computerName()
{
    // The zeroed buffer and the length of one less keep a terminator even if the name is cut.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(buf);
}

QString userName()
{
    // Uses the effective user id. The record belongs to the C library, so the name is copied out
    // at once.
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

int windowsMajorVersion()
{
    return 6;
}

QString joinPath(const QString &a, const QString &b)
{
    // An empty first part must not turn a relative b into "/b".
    if (a.isEmpty())
        return b;
    return a.endsWith(u'/') ? a + b : a + u'/' + b;
}

bool forceDirectories(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

} // namespace platform
