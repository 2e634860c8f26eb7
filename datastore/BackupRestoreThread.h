#pragma once
// One whole backup or restore job: the file-kind check, the attachment check before a
// restore, the transfer of the backup between the data server and this computer
// through the file-management database (server variant), and the information trailer
// of a company backup, which later tells what a backup file holds.
//
// Run() does the job on the calling thread; the service work inside runs on a thread of
// its own while the caller's events are processed (TDatabaseBackup), so the window stays
// responsive and the data module's connections stay on the thread that made them.
// A restore never leaves the target worse than before: it restores into a new file
// beside the target and replaces the target only after success, in one rename.

#include "datastore/JobNotices.h"

#include <QString>

class TDataInfoServices;

namespace datastore {
class TReplaceHold;
}

namespace platform {
class ProgressReport;
}

/// The information trailer of a company backup.
struct TBackupInfo {
    QString Shougou;
    QString Kishu;
    QString Kimatu;
    int Siwake = 0;
    int TotalSiwake = 0;
    QString DataVersion;
    int Gassan = 0;
    int UseMyNumber = 0;
};

class TBackupRestoreThread {
public:
    /// Jobs: back up; restore; back up, then restore into SecondDatabaseFile; back up,
    /// then restore over the same database file. The last two run both steps in the
    /// engine that has the database (the data server's services over TCP, or the local
    /// engine), with the backup file on that engine's disk; a restore refused because
    /// somebody had the target open ends with code "202".
    enum Kind : int { KindBackup = 0, KindRestore = 1, KindBackupRestore = 2, KindRebuild = 3 };

    explicit TBackupRestoreThread(TDataInfoServices &dm);

    // What the creator sets before Run().
    int Kind = KindBackup;
    bool ServerVariant = false; ///< the SERVER and SBC connection modes
    QString Host;               ///< empty or "127.0.0.1": this computer
    QString DatabaseFile;       ///< to back up, or the restore target of kind 1
    QString SecondDatabaseFile; ///< restore target of kind 2
    QString BackupFile;         ///< on this computer (kinds 2 and 3: where the database is)
    bool KeepIndexes = false;
    bool MyNumberSteps = true;
    bool AskMyNumber = false;
    bool WriteTrailer = false;
    TBackupInfo Info;           ///< written after a backup; read from the trailer before a restore
    platform::ProgressReport *Progress = nullptr; ///< verbose lines of the services (not owned)
    /// Kinds 2 and 3: the hold the creator keeps on the database for the whole job
    /// (datastore/DatabaseUse.h; not owned), under which the restore replaces it.
    datastore::TReplaceHold *Hold = nullptr;

    // Results.
    bool Success = false;
    bool Failed = true;
    QString Operation; ///< "BackupDatabase" or "RestoreDatabase"
    QString Code;      ///< "100", "101", "200", "201", "202", or empty
    QString Message1;
    QString Message2;
    /// What the job has to tell besides its code: the failures of its steps, in order.
    /// The job shows nothing; its creator shows these, then Message1 and Message2.
    TJobNotices Notices;

    /// Sets kind, database and backup file for the data module's connection: the server
    /// variant and the server's host in the server modes, this computer otherwise;
    /// indexes kept active.
    void Prepare(int kind, const QString &databaseFile, const QString &backupFile);

    /// Runs the job once; the results tell how it ended (an error that escapes its
    /// steps ends it without a code, as a notice). An interrupt
    /// (platform/Interrupt.h) that stopped it before anything was replaced is raised
    /// (platform::EInterrupted) after the results say failed.
    void Run();

    /// Appends the trailer to backupFile when Info names a company.
    void WriteBackupInfo(const QString &backupFile);
    /// The trailer WriteBackupInfo appends; empty when there is none to write.
    QByteArray TrailerBytes() const;
    /// Reads the trailer of backupFile into Info: true when it names a company. With cut
    /// the file loses its trailer and holds exactly the bytes before it.
    bool ReadBackupInfo(const QString &backupFile, bool cut);

private:
    void runSteps();
    void backupJob();
    void restoreJob();
    void failInUse();
    void fail(const QString &operation, const QString &code, const QString &line1, const QString &line2);

    TDataInfoServices &m_dm;
};
