#pragma once
// TDataRebuild: rebuilds a data set's company database by backing it up and restoring
// the backup over it (TBackupRestoreThread, kind KindRebuild). The restore writes the
// database's pages and indexes afresh, which mends a database whose pages went wrong.
//
// A rebuild never leaves the database worse than before. The database file is only
// ever replaced by one rename of a complete file that is on the disk: the restore
// writes its new database beside the target and renames it over the target after
// success, and every copy here goes through platform::AtomicFile (written beside its
// target, synced, renamed, folder synced). Before the job a synced safety copy
// "<database>.fd_" is taken; a job that fails puts it back the same way, so a failed
// rebuild leaves the database file byte for byte as the safety copy found it (the
// backup's own attachment touches the database's header and transaction pages),
// unless somebody opened the database meanwhile: the copy goes back only under the hold of datastore/DatabaseUse.h, never
// over a database somebody works in. On this computer that hold is taken before the
// safety copy and kept until the database is replaced (datastore/DatabaseUse.h), so
// that no other process commits work meanwhile that the replacement would take away;
// a database somebody has open then is not rebuilt ("in use"). A run killed at any moment leaves
// the database either as it was or rebuilt; what it leaves beside it (the safety copy,
// the backup "tmacc.fb_", temporary files of the copies) goes at the next rebuild.
//
// In the server modes every file of the rebuild is on the data server's disk: the
// copies are the server's file routines, the backup and the restore run in the server
// through its services over TCP, the backup "tmacc.fb_" lies in the data folder, and the
// clean-up removes these files there.
//
// A data set of the shared folder (source 1) is rebuilt in a working copy in TempFolder
// that replaces the database on the shared side only after success.
//
// The rebuild shows nothing itself: what it has to tell (a lock mark or a hold that
// could not be taken, a failed copy, the backup's and restore's failures and codes, a
// failure after the job) is kept in notices(), in order, for the dialog or command that
// started it to show.

#include "datastore/DataListRec.h"
#include "datastore/JobNotices.h"

#include <QString>

class TDM;

namespace datastore {
class TReplaceHold;
}

namespace platform {
class ProgressReport;
}

class TDataRebuild {
public:
    /// Where the data set was chosen: the data selection (its own folder) or the shared
    /// data selection (a folder of the shared side, rebuilt through a working copy).
    enum Source : int { SourceDataList = 0, SourceShared = 1 };

    TDataRebuild(TDM &dm, int source, const QString &folder);

    /// The data set's catalogue row and data place: in the server modes the row is
    /// locked for the operator while the rebuild runs (unless it is locked already).
    void setCatalogueRow(const TDataListRec &row, int dataPlace);

    /// "<folder>/<DataFile>".
    QString DatabaseFile() const;
    /// Source 0: the database file with the extension ".fd_"; source 1:
    /// "<TempFolder>/<DataFile>".
    QString WorkingCopy() const;
    /// "tmacc.fb_" in TempFolder (in the server modes: in the data folder).
    QString BackupFile() const;

    /// True when the database is attached, by another user or by this program itself
    /// (whose connection the restore's rename would leave on the old file).
    bool Attached();

    /// Runs the rebuild: the lock mark, the leftovers of an earlier run, the copy, the
    /// backup-and-restore job, the data set's status back to 1 after success, and the
    /// cleanup in every case. True when the database was rebuilt; what the user is to be
    /// told is in notices() then.
    bool Run(platform::ProgressReport *progress = nullptr);
    /// What the last Run has to tell the user, in order (empty after a clean rebuild).
    const TJobNotices &notices() const { return m_notices; }

    /// Removes what an earlier run left: in TempFolder the files "tmacc.fbk",
    /// "tmacc.fb_", DataFile and DataIniFile; beside the database the safety copy and
    /// the backup's temporary file; and the temporary files of copies whose writer no
    /// longer runs. Returns how many files went.
    int RemoveLeftovers();

private:
    bool serverModes() const;
    bool copyFile(const QString &source, const QString &target);
    bool fileExists(const QString &path);
    bool removeFile(const QString &path);
    bool runJob(platform::ProgressReport *progress, datastore::TReplaceHold *held);
    /// The safety copy back over the database after a failed job, unless somebody has
    /// the database open (then it stays as they use it); under held when the run keeps
    /// one, else under a hold of its own. False when it could not go back.
    bool putBack(const QString &working, const QString &database, datastore::TReplaceHold *held);
    void setLock(bool on);
    void informationMessage(const QString &text);

    TDM &m_dm;
    int m_source;
    QString m_folder;
    TDataListRec m_row;
    int m_dataPlace = 0;
    bool m_hasRow = false;
    bool m_lockedHere = false;
    TJobNotices m_notices;
};
