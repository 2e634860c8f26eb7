#pragma once
// The framework's file operations on data folders: the shared transfer copies a data
// set's files with CopyFolderFiles and removes stale child folders with
// DeleteFolderTree. The file work itself is platform/FolderCopy.h. They show nothing:
// the caller tells a failure its own way (an error box with text, as the framework did).

#include <QString>

/// Modes of the framework's file operation.
enum FolderFileMode : int { FolderFileMove = 1, FolderFileCopy = 2, FolderFileDelete = 3 };

/// How a file operation ended.
struct FolderFilesResult {
    bool ok = false;
    bool refused = false; ///< a drive root or the system folder: nothing was touched
    QString text;         ///< why not, in Japanese: the refusal's box text, or the failure's reason
};

/// Copies (mode 2) or moves (mode 1) the files of sourcePattern into destFolder. A drive
/// root or the system folder on either side is refused with the text
/// "指定ディレクトリ[%s->%s]の複写・移動はできません。 "; any other failure gives its
/// reason (with the path). createDest false: a destination folder that does not exist
/// fails the copy.
FolderFilesResult CopyFolderFiles(const QString &sourcePattern, const QString &destFolder, int mode,
                                  bool createDest = true);

/// Deletes folder (mode 3) with everything below it; allowUndo moves it to the trash.
/// A drive root or the system folder is refused ("ルート・システムディレクトリは、削除
/// できません。<%s> "); any other failure gives its reason. Another mode does nothing
/// and fails without a text.
FolderFilesResult DeleteFolderTree(const QString &folder, int mode, bool allowUndo);
