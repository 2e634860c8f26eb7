#pragma once
// AtomicFile: replaces a file in one step, and says so only when the new content is on
// the disk.
//
// The new content goes to a temporary file beside the target, which commit() syncs,
// renames over the target and follows with a sync of the folder; every flush, sync and
// close is checked, because network file systems (NFS, CIFS) report write-back errors
// only there. Until commit() succeeds the target keeps its old content (a failed sync
// of the folder is the one failure that comes after the rename: the new content is in
// place, but not known to be durable, and the write still counts as failed).
//
// The temporary file is hidden and named after the target, this program and its writer:
// ".<name>~rdrendo.<pid>@<computer>.XXXXXX". A writer that is killed before it renames
// leaves that file behind; the next write into the same folder removes the ones whose
// process no longer runs on this computer. A file of another computer (a shared folder)
// is left alone, since whether its writer still runs cannot be known here.
//
// The target is followed through symbolic links. An existing target that is not a
// regular file (a device, a FIFO, a folder) is never replaced. A new file gets the
// permissions given to the constructor (less the umask); a replaced file keeps its own,
// unless limitMode() caps both (files of accounting data are never readable by others).
//
// commitNew() creates the target only when no file has its name yet: the synced
// temporary file is linked to the name (atomic, also on NFS) instead of renamed over
// it, so that of several writers exactly one gets the name.

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

namespace platform {

class AtomicFile {
public:
    explicit AtomicFile(const QString &path, mode_t newFileMode = 0666);
    /// Removes the temporary file of a write that was not committed. Never throws.
    ~AtomicFile();

    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    const QString &path() const { return m_path; }
    /// Why the last step failed: the file's path and the reason.
    const QString &errorText() const { return m_error; }

    /// Removes stale temporary files of this program beside the target and creates the
    /// temporary file. False with errorText() when the target may not or cannot be
    /// written.
    bool open();
    /// Appends bytes to the temporary file; false with errorText() on failure.
    bool write(QByteArrayView bytes);
    /// Syncs and closes the temporary file without renaming it yet, so that several files
    /// can be made durable before any of them replaces its target. False with
    /// errorText() on failure.
    bool sync();
    /// Syncs the temporary file (unless sync() did), renames it over the target and syncs the folder. False
    /// with errorText() when any step fails; the temporary file is gone either way.
    bool commit();
    /// Like commit(), but only when the target does not exist: the temporary file is
    /// linked to the target's name, never renamed over it. False with errorText() on
    /// failure; targetExisted() then tells that another file had the name (nothing
    /// was changed). The temporary file is gone either way.
    bool commitNew();
    /// Whether the last commitNew() found the name taken.
    bool targetExisted() const { return m_targetExisted; }
    /// Caps the permissions of the file written (new or replaced) to mask, for example
    /// 0660. Call before open().
    void limitMode(mode_t mask) { m_modeMask = mask; }

    /// Drops the temporary file; the target stays as it was.
    void discard() noexcept;

    /// Writes bytes as the file's whole new content in one step (open, write, commit).
    static bool replace(const QString &path, QByteArrayView bytes, QString *errorText = nullptr,
                        mode_t newFileMode = 0666);

    /// Whether fileName (no folder) is the name of a temporary file of this program.
    static bool isTemporaryName(const QString &fileName);
    /// Whether fileName (no folder) is such a name whose writer no longer runs on this
    /// computer.
    static bool isStaleTemporaryName(const QString &fileName);
    /// A fresh name of the temporary form beside target, for a file that another writer
    /// (the database engine) creates: swept by removeStaleTemporaries once its process
    /// is gone. Nothing is created.
    static QString temporaryPathFor(const QString &target);
    /// The name part that marks this process's temporary names: "~rdrendo.<pid>@<computer>.".
    static QString processMark();
    /// Removes the temporary files of this program in folder whose writer no longer runs
    /// on this computer; returns how many were removed.
    static int removeStaleTemporaries(const QString &folder);

private:
    bool failWith(const QString &reason);
    bool failWithErrno(int error);

    QString m_path;
    QByteArray m_target;    // the resolved target, encoded
    QByteArray m_temporary; // the temporary file while it exists
    mode_t m_newFileMode;
    mode_t m_modeMask = 07777;
    bool m_targetExisted = false;
    int m_fd = -1;
    QString m_error;
};

/// The text for a system error number, in Japanese for the common causes (a missing
/// folder, no permission, a full disk, a read-only file system, …); a rare one keeps
/// its number and the system's own text.
QString systemErrorText(int error);

} // namespace platform
