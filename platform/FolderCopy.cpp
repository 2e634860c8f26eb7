/*
 * Copies and deletes files, handing back each outcome as a FolderOpResult. A folder copy works in
 * phases over one list of sources: check the folders, write all the temporary files through
 * writeCopy(), commit them, and for a move delete the sources last. That order must stay, since a
 * source may go only once its copy has its final name. The single-file copy shares writeCopy(),
 * and deletion shares the folder checks.
 */
#include "platform/FolderCopy.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Files are read in steps of 1 << 20 = 1048576 bytes, so memory use does not grow with the file
// size.
constexpr qint64 kChunk = 1 << 20;
// Accounting data: owner and group, never everybody.
constexpr mode_t kDataFileMode = 0660;

// " /usr/ " becomes "/usr" and "/usr/.." becomes "/". Empty input stays empty, which the callers
// test for; the loop stops at one character so that the root does not turn into an empty name.
QString cleaned(const QString &folder)
{
    QString f = QDir::cleanPath(folder.trimmed());
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
}

FolderOpResult failure(const QString &reason)
{
    return FolderOpResult{false, false, reason};
}

// Copies one file's bytes into the temporary file of target; false with the reason.
bool writeCopy(const QString &source, AtomicFile &target, QString &reason)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("%1: %2").arg(source, in.errorString());
        return false;
    }
    if (!target.open()) {
        reason = target.errorText();
        return false;
    }
    QByteArray buffer;
    for (;;) {
        buffer = in.read(kChunk);
        // An empty read means either the end of the file or an error, and only error() tells them
        // apart. Without that test a failed read would pass for a complete, shorter file.
        if (buffer.isEmpty()) {
            if (in.error() != QFileDevice::NoError) {
                reason = QStringLiteral("%1: %2").arg(source, in.errorString());
                return false;
            }
            break;
        }
        if (!target.write(buffer)) {
            reason = target.errorText();
            return false;
        }
    }
    if (!target.sync()) {
        reason = target.errorText();
        return false;
    }
    return true;
}

} // namespace

bool isProtectedFolder(const QString &folder)
{
    const QString f = cleaned(folder);
    return f == QStringLiteral("/") || f == QStringLiteral("/usr");
}

QStringList filesMatching(const QString &sourcePattern)
{
    const QFileInfo pattern(sourcePattern.trimmed());
    QDir dir(pattern.path());
    const QStringList names = dir.entryList({pattern.fileName()}, QDir::Files | QDir::Hidden, QDir::Name);
    QStringList files;
    // A temporary name may belong to a copy still being written, so it must not be taken for data.
    for (const QString &name : names)
        if (!AtomicFile::isTemporaryName(name))
            files << dir.filePath(name);
    return files;
}

FolderOpResult copyFolderFiles(const QString &sourcePattern, const QString &destFolder, bool move, bool createDest)
{
    const QString sourceFolder = QFileInfo(sourcePattern.trimmed()).path();
    const QString dest = cleaned(destFolder);
    // A refusal carries no reason text, so callers have to look at refused before they show
    // reason.
    if (isProtectedFolder(sourceFolder) || isProtectedFolder(dest))
        return FolderOpResult{false, true, {}};
    if (dest.isEmpty() || sourcePattern.trimmed().isEmpty())
        return failure(QStringLiteral("フォルダが指定されていません。"));
    if (!QFileInfo(sourceFolder).isDir())
        return failure(QStringLiteral("%1: %2").arg(sourceFolder, systemErrorText(ENOENT)));
    // The list is taken once: a file that appears in the source folder during a move is neither
    // copied nor deleted.
    const QStringList sources = filesMatching(sourcePattern);
    // This has to come before mkpath(), which would create the missing folder.
    if (!createDest && !QFileInfo(dest).isDir())
        return failure(QStringLiteral("%1: %2").arg(dest, systemErrorText(ENOENT)));
    if (!QDir().mkpath(dest))
        return failure(QStringLiteral("%1: フォルダを作成できません。").arg(dest));

    // Every file is written and synced under its temporary name first; nothing is
    // replaced until all of them are on the disk.
    std::vector<std::unique_ptr<AtomicFile>> targets;
    QString reason;
    for (const QString &source : sources) {
        targets.push_back(std::make_unique<AtomicFile>(QDir(dest).filePath(QFileInfo(source).fileName()), kDataFileMode));
        targets.back()->limitMode(kDataFileMode);
        if (!writeCopy(source, *targets.back(), reason))
            return failure(reason); // the temporary files go with their AtomicFile
    }
    // A failure here stops the loop: if the third commit fails, the first two targets are already
    // new and the others still old. No source has been deleted yet.
    for (const auto &target : targets)
        if (!target->commit())
            return failure(target->errorText());
    // If a removal fails, the destination is already complete, but the sources before the failing
    // one are gone.
    if (move) {
        for (const QString &source : sources) {
            QFile file(source);
            if (!file.remove())
                return failure(QStringLiteral("%1: %2").arg(source, file.errorString()));
        }
    }
    return FolderOpResult{true, false, {}};
}

FolderOpResult copyFile(const QString &source, const QString &target)
{
    AtomicFile file(target, kDataFileMode);
    file.limitMode(kDataFileMode);
    QString reason;
    if (!writeCopy(source, file, reason))
        return failure(reason);
    if (!file.commit())
        return failure(file.errorText());
    return FolderOpResult{true, false, {}};
}

FolderOpResult deleteFolderTree(const QString &folder, bool toTrash)
{
    const QString f = cleaned(folder);
    if (isProtectedFolder(f))
        return FolderOpResult{false, true, {}};
    if (f.isEmpty())
        return failure(QStringLiteral("フォルダが指定されていません。"));
    const QFileInfo info(f);
    // exists() follows links, so a link whose target is missing needs the second test to be
    // deleted rather than reported as already gone.
    if (!info.exists() && !info.isSymLink())
        return FolderOpResult{true, false, {}};
    if (toTrash) {
        QFile file(f);
        if (!file.moveToTrash())
            return failure(QStringLiteral("%1: %2").arg(f, file.errorString()));
        return FolderOpResult{true, false, {}};
    }
    // isDir() is also true for a link to a folder. Testing for the link first removes just the
    // link and keeps the contents of the folder it points to.
    if (info.isSymLink() || !info.isDir()) {
        QFile file(f);
        if (!file.remove())
            return failure(QStringLiteral("%1: %2").arg(f, file.errorString()));
        return FolderOpResult{true, false, {}};
    }
    // removeRecursively() carries on past entries it cannot delete, so after a failure the tree
    // may be partly emptied.
    if (!QDir(f).removeRecursively())
        return failure(QStringLiteral("%1: フォルダを削除できません。").arg(f));
    return FolderOpResult{true, false, {}};
}

} // namespace platform
