#include "datastore/FolderFiles.h"

#include "platform/DesktopServices.h"
#include "platform/FolderCopy.h"

#include <QFileInfo>

using platform::MessageKind;

bool CopyFolderFiles(platform::DesktopServices &desktop, const QString &sourcePattern, const QString &destFolder,
                     int mode, QString *failure, bool createDest)
{
    const platform::FolderOpResult r =
        platform::copyFolderFiles(sourcePattern, destFolder, mode == FolderFileMove, createDest);
    if (r.refused) {
        QString text = QStringLiteral("指定ディレクトリ[%1->%2]の複写・移動はできません。 ")
                           .arg(QFileInfo(sourcePattern.trimmed()).path(), destFolder.trimmed());
        text.replace(u',', u'\r');
        desktop.showMessage(MessageKind::Error, text);
        if (failure)
            *failure = text;
        return false;
    }
    if (!r.ok && failure)
        *failure = r.reason;
    else if (!r.ok)
        desktop.showMessage(MessageKind::Error, r.reason);
    return r.ok;
}

bool DeleteFolderTree(platform::DesktopServices &desktop, const QString &folder, int mode, bool allowUndo,
                      bool showErrors)
{
    if (mode != FolderFileDelete)
        return false;
    const platform::FolderOpResult r = platform::deleteFolderTree(folder, allowUndo);
    if (r.refused) {
        desktop.showMessage(MessageKind::Error, QStringLiteral("ルート・システムディレクトリは、削除できません。<%1> ").arg(folder));
        return false;
    }
    if (!r.ok && showErrors)
        desktop.showMessage(MessageKind::Error, r.reason);
    return r.ok;
}
