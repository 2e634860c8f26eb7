#pragma once
// Backing up and restoring the accounting databases: through the Firebird services
// ("service_mgr" of the embedded engine, or "host:service_mgr" over TCP), or through the
// command-line tool gbak started as a child process.
//
// The service work runs on a thread of its own with its own service attachment, while
// the calling thread keeps processing its events and shows the service's verbose lines
// on the progress report: the window stays responsive, and every connection of the data
// module stays on the thread that made it. gbak gets the database user and password in
// its environment (ISC_USER, ISC_PASSWORD), never on its command line, where every
// local user could read them.
//
// A failed backup or restore throws a DbFailure named "TDM.BackupFDB" or
// "TDM.RestoreFDB" (datastore/DbFailure.h) for the caller's edge to report; BackupViaTool
// lets its errors reach the caller as they are.

#include <QString>

class TDataInfoServices;

namespace datastore {
class TReplaceHold;
}

namespace platform {
class ProgressReport;
}

class TDatabaseBackup {
public:
    /// Protocols: TCP to a named server, or the local (embedded) attachment.
    enum Protocol : int { ProtocolTcp = 0, ProtocolLocal = 3 };

    explicit TDatabaseBackup(TDataInfoServices &dm);

    /// Where the service's verbose lines are shown (not owned; nullptr: nowhere).
    void setProgress(platform::ProgressReport *progress) { m_progress = progress; }
    /// Bytes that end the backup (its trailer). Where the backup is made beside its
    /// file on this computer they are appended before it replaces the older backup, and
    /// TrailerWritten() says so; elsewhere the caller appends them.
    void setTrailer(const QByteArray &trailer) { m_trailer = trailer; }
    bool TrailerWritten() const { return m_trailerWritten; }
    /// The hold the caller keeps on a database for its whole job (datastore/DatabaseUse.h;
    /// not owned): a restore over that database replaces it under this hold.
    void setHold(datastore::TReplaceHold *hold) { m_hold = hold; }

    /// Backs database up into backupFile, directly or (directTarget false) through the
    /// temporary backup "<database folder>/tmacc.fb_" (on this computer in LOCAL mode a
    /// file of this run alone under that name's hidden temporary form, 0600, synced),
    /// which then replaces backupFile. True; a failure throws (DbFailure).
    bool BackupFDB(int protocol, const QString &host, const QString &database, const QString &backupFile,
                   bool directTarget);
    /// Restores backupFile over database (page size 16384, 4096 page buffers); indexes
    /// stay active with keepIndexes. The restore goes into a new file beside database,
    /// which replaces database only when the service reported no error, the file is a
    /// database of the target's kind and passes a full validation, and nobody has the
    /// target open; a company database's list of working operators (OPINF) is emptied
    /// first. Otherwise database stays byte for byte as it was. An interrupt
    /// (platform/Interrupt.h) before the replacement stops it and is raised. False when
    /// somebody had the target open (TargetInUse); a failure throws (DbFailure).
    bool RestoreFDB(int protocol, const QString &host, const QString &database, const QString &backupFile,
                    bool keepIndexes);
    /// gbak -b; host "127.0.0.1" runs BackupFDB locally instead. Throws
    /// std::runtime_error with the Part's texts when gbak cannot start or reports ERROR.
    bool BackupViaTool(int protocol, const QString &host, const QString &database, const QString &backupFile,
                       bool directTarget);
    /// gbak -r; host "127.0.0.1" runs RestoreFDB locally instead. A missing backupFile
    /// gives false without a message, as does a target in use; a failure throws
    /// (DbFailure).
    bool RestoreViaTool(int protocol, const QString &host, const QString &database, const QString &backupFile,
                        bool keepIndexes);

    /// The temporary backup of database: "<its folder>/tmacc.fb_".
    static QString TemporaryBackupPath(const QString &database);
    /// gbak: in the program folder when there, else found on PATH; empty when neither.
    QString ToolPath() const;

    /// After a restore that gave false: whether it was refused because somebody had the
    /// target open when it was to be replaced (nothing was changed then).
    bool TargetInUse() const { return m_targetInUse; }

private:
    /// Checks the restored work file (its kind by its tables, then a full validation),
    /// clears its list of working operators and replaces database by it while nobody
    /// can attach. False when somebody had the target open; throws on other failures.
    bool finishRestore(const QString &host, const QString &work, const QString &database);
    void checkRestored(const QString &host, const QString &work, const QString &database);
    /// The restored work file replaces database in one step (synced first); throws.
    void replaceWithRestored(const QString &work, const QString &database);
    /// Removes the restore's work file.
    void dropRestoreWork(const QString &work);

    TDataInfoServices &m_dm;
    bool m_targetInUse = false;
    QByteArray m_trailer;
    bool m_trailerWritten = false;
    platform::ProgressReport *m_progress = nullptr;
    datastore::TReplaceHold *m_hold = nullptr;
};
