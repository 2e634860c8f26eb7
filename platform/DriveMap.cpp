#include "DriveMap.h"

#include "ProfileFile.h"

namespace platform {

QString driveDirectory(const QString &settingsPath, const QString &drive)
{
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
        const bool inside = path == dir || path.startsWith(dir == QStringLiteral("/") ? dir : dir + u'/');
        if (!dir.isEmpty() && inside && dir.size() > bestLength) {
            best = letter.left(1).toUpper() + u':';
            bestLength = dir.size();
        }
    }
    return best;
}

} // namespace platform
