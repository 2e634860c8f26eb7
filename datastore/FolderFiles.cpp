/*
 * Turns the platform layer's copy, move and delete outcomes into one result, keeping a refusal,
 * which gets its own message, apart from a failure, which passes on the reason.
 */
#include "datastore/FolderFiles.h"

#include "platform/FolderCopy.h"

#include <QFileInfo>

FolderFilesResult CopyFolderFiles(const QString &sourcePattern, const QString &destFolder, int mode, bool createDest)
{
    // Any mode other than FolderFileMove copies.
    const platform::FolderOpResult r =
        platform::copyFolderFiles(sourcePattern, destFolder, mode == FolderFileMove, createDest);
    if (r.refused) {
        QString text = QStringLiteral("指定ディレクトリ[%1->%2]の複写・移動はできません。 ")
                           .arg(QFileInfo(sourcePattern.trimmed()).path(), destFolder.trimmed());
        text.replace(u',', u'\r');
        return {false, true, text};
    }
    return {r.ok, false, r.ok ? QString() : r.reason};
}

FolderFilesResult DeleteFolderTree(const QString &folder, int mode, bool allowUndo)
{
    // Any other mode returns before the disk is touched.
    if (mode != FolderFileDelete)
        return {};
    const platform::FolderOpResult r = platform::deleteFolderTree(folder, allowUndo);
    if (r.refused)
        return {false, true, QStringLiteral("ルート・システムディレクトリは、削除できません。<%1> ").arg(folder)};
    return {r.ok, false, r.ok ? QString() : r.reason};
}
