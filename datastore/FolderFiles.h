#pragma once
// The framework's file operations on data folders, with their error boxes: the shared
// transfer copies a data set's files with CopyFolderFiles and removes stale child
// folders with DeleteFolderTree. The file work itself is platform/FolderCopy.h.

#include <QString>

namespace platform {
class DesktopServices;
}

/// Modes of the framework's file operation.
enum FolderFileMode : int { FolderFileMove = 1, FolderFileCopy = 2, FolderFileDelete = 3 };

/// Copies (mode 2) or moves (mode 1) the files of sourcePattern into destFolder. A drive
/// root or the system folder on either side is refused with the box
/// "指定ディレクトリ[%s->%s]の複写・移動はできません。 "; any other failure is shown as an
/// error box with its reason, or, when failure is given, handed back there (in
/// Japanese, with the path) for the caller to say in its own words. createDest false:
/// a destination folder that does not exist fails the copy. True on success.
bool CopyFolderFiles(platform::DesktopServices &desktop, const QString &sourcePattern, const QString &destFolder,
                     int mode, QString *failure = nullptr, bool createDest = true);

/// Deletes folder (mode 3) with everything below it; allowUndo moves it to the trash.
/// A drive root or the system folder is refused ("ルート・システムディレクトリは、削除
/// できません。<%s> "); failures are shown only with showErrors. True on success.
bool DeleteFolderTree(platform::DesktopServices &desktop, const QString &folder, int mode, bool allowUndo,
                      bool showErrors);
