/*
 * Sorts databases into kinds by the user tables they hold, recognises a Firebird file by its first
 * 20 bytes without the engine, and vets the path of a file about to be written. The kind needs an
 * open attachment, while the header test and the path check work on this computer's file system
 * alone. The path check resolves links first, then goes from file type through folder to contents,
 * and the first rule broken decides the refusal.
 */
#include "datastore/DatabaseFiles.h"

#include "firebird/Statement.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace datastore {
namespace {

// Compared with names put in upper case, so entries here must be upper case too.
const QStringList kCompanyTables = {QStringLiteral("ACCDEF1"), QStringLiteral("ACCVERSION"), QStringLiteral("KAMOKUMST"),
                                    QStringLiteral("OPINF")};
const QStringList kSystemTables = {QStringLiteral("DATALIST"), QStringLiteral("OPERATOR"), QStringLiteral("SYSDEF"),
                                   QStringLiteral("VERSION")};

bool hasAll(const QSet<QString> &tables, const QStringList &wanted)
{
    for (const QString &t : wanted) {
        if (!tables.contains(t))
            return false;
    }
    return true;
}

bool hasAny(const QSet<QString> &tables, const QStringList &wanted)
{
    for (const QString &t : wanted) {
        if (tables.contains(t))
            return true;
    }
    return false;
}

// The canonical form of a folder, or its clean absolute form when it does not exist.
QString folderKey(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isInside(const QString &path, const QString &folder)
{
    // The added slash keeps "/data2" from counting as inside "/data". A folder already ending in a
    // slash, such as the root, gets no second one, since no clean path starts with "//".
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

DatabaseKind DatabaseKindOf(rdr::fb::Attachment &db)
{
    rdr::fb::Transaction t(db);
    rdr::fb::TransactionScope scope(t);
    // System table names are blank-padded, hence TRIM; a NULL system flag counts as a user table.
    rdr::fb::Statement st(t, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    QSet<QString> tables;
    rdr::fb::ResultSet rs = st.open();
    while (rs.next())
        tables.insert(rs.row().at(0).toString().toUpper());
    rs.close();
    scope.commit();
    // One missing table, or a single table of the other kind, is enough to end up as Other.
    if (hasAll(tables, kCompanyTables) && !hasAny(tables, kSystemTables))
        return DatabaseKind::Company;
    if (hasAll(tables, kSystemTables) && !hasAny(tables, kCompanyTables))
        return DatabaseKind::System;
    return DatabaseKind::Other;
}

QString DatabaseKindText(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::System: return QStringLiteral("システムデータベース");
    case DatabaseKind::Company: return QStringLiteral("会計データ");
    case DatabaseKind::Other: break;
    }
    return QStringLiteral("トルメア財務用ではないデータベース");
}

bool IsFirebirdDatabaseFile(const QString &path)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat can
    // reject it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char head[20] = {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t got = regular ? ::read(fd, head, sizeof head) : 0;
    ::close(fd);
    if (got != ssize_t(sizeof head) || head[0] != 1)
        return false;
    // Little-endian: bytes 0x0D 0x80 give 0x800D, whose top bit is set and whose low 15 bits are
    // 13, so it passes; 0x000D fails for lack of the top bit.
    const unsigned ods = unsigned(head[18]) | (unsigned(head[19]) << 8);
    return (ods & 0x8000u) != 0 && (ods & 0x7FFFu) >= 8 && (ods & 0x7FFFu) <= 13;
}

OutputTargetCheck CheckOutputTarget(const QStringList &dataFolders, const QString &path)
{
    const QFileInfo info(path);
    const QString resolved = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(resolved).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return {OutputRefusal::NotAFile, {}};
    const QByteArray folderName = QFile::encodeName(QFileInfo(resolved).absolutePath());
    struct stat folderSt {};
    if (::stat(folderName.constData(), &folderSt) != 0 || !S_ISDIR(folderSt.st_mode))
        return {OutputRefusal::NoFolder, {}};
    // Creating an entry in a folder takes both write and search permission.
    if (::access(folderName.constData(), W_OK | X_OK) != 0)
        return {OutputRefusal::FolderNotWritable, platform::systemErrorText(errno)};
    // Both sides go through folderKey, so a data folder reached by a link still matches.
    const QString folder = folderKey(QFileInfo(resolved).absolutePath());
    for (const QString &dataFolder : dataFolders) {
        if (!dataFolder.isEmpty() && isInside(folder, folderKey(dataFolder)))
            return {OutputRefusal::AmongData, {}};
    }
    if (exists && IsFirebirdDatabaseFile(resolved))
        return {OutputRefusal::Database, {}};
    return {};
}

} // namespace datastore
