#pragma once
// Copying a folder's files into another folder so that the destination never holds a
// half-written file, and deleting a folder tree. These carry the shared data sets
// between the shared folder and a computer's working folder, where the copy on the
// other side may be the only one.
//
// A copy writes every file under a temporary name in the destination folder and syncs
// it; only when all of them are written are they renamed over their targets, one by
// one, and the folder is synced. Until then the destination keeps all its old files;
// a failure removes the temporary files and leaves the old ones. A process killed in
// the middle leaves each target either old or new, never partial, and its temporary
// files are removed by the next copy into that folder.

#include <QString>
#include <QStringList>

namespace platform {

struct FolderOpResult {
    bool ok = false;
    bool refused = false; ///< a drive root or the system folder: nothing was touched
    QString reason;       ///< why it failed, in Japanese, with the path
};

/// True for a folder the file operations never copy into, out of, or delete: the root
/// "/" and the system folder "/usr" (after trimming and without trailing "/").
bool isProtectedFolder(const QString &folder);

/// The files of sourcePattern ("<folder>/<name>.*" for every extension of a name, or
/// "<folder>/*" for every file; sub-folders are never included) copied into
/// destFolder, which is created with its parents when missing (unless createDest is
/// false: a destination that went away, a share that was unmounted, fails the copy
/// instead of being made anew on another disk). Existing files are replaced; other
/// files of destFolder stay. move removes the source files after the copy succeeded.
/// No source file at all counts as success with nothing copied. The files written are
/// readable and writable by owner and group at most (0660): they hold accounting data.
FolderOpResult copyFolderFiles(const QString &sourcePattern, const QString &destFolder, bool move = false,
                               bool createDest = true);

/// The folder and everything below it removed; toTrash moves it to the user's trash
/// instead. A folder that does not exist counts as removed.
FolderOpResult deleteFolderTree(const QString &folder, bool toTrash = false);

/// source copied over target in one step (written beside it, synced, renamed); 0660 at
/// most, as the folder copy.
FolderOpResult copyFile(const QString &source, const QString &target);

/// The names of the files sourcePattern matches, sorted.
QStringList filesMatching(const QString &sourcePattern);

} // namespace platform
