#pragma once
// Raising an accounting database to the newest version of its kind: the steps still
// pending after the database's own version, each written as an SQL script that
// Firebird's isql runs as a child process, with a backup taken first (when a pending
// step asks for one) and restored when a step fails.
//
// A step is one transaction: its script turns isql's automatic commit of DDL off, runs
// the step's statements, writes the version record and commits once at the end, and isql
// stops at the first error (-b) without committing. A step killed or cancelled at any
// moment therefore leaves the database at the previous version without any of its
// changes, and the version on the disk tells exactly which steps are done: a step counts
// as done only when, after isql ended, the database carries its version. (Firebird
// applies DDL at the commit, so a step cannot use a column it adds itself; such a change
// is two steps.) A step's own text may not commit, roll back or connect.
//
// isql gets the database name and the connection character set as arguments and the
// user and password in its environment (ISC_USER, ISC_PASSWORD): no outside text (a
// folder name, the host) is ever part of the script. The script, isql's output and the
// backup live in a private folder of the run (platform/PrivateWorkFolder.h), removed on
// every way out; folders of runs that died are swept at the next run.
//
// Ctrl-C and SIGTERM (platform/Interrupt.h) stop the run between steps, and cancel a
// running isql (SIGINT, which makes isql cancel its statement): the database keeps the
// steps that were completed, and the run reports RunAborted with the version on the disk.
//
// The updater shows no message itself: its refusals and failures are kept in Notices, in
// order, for the update window or the update command to show; only the progress and
// each step's outcome (onStepFinished) are told while it runs.
//
// The steps' statements are this program's schema history: a step whose content the
// accounting product keeps to itself writes its version record only.

#include "datastore/DbVersionCatalogue.h"
#include "datastore/JobNotices.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDM;
namespace rdr::fb {
class Transaction;
}

namespace platform {
class PrivateWorkFolder;
class ProgressReport;
}

/// One update step: the version it produces and what it runs.
struct TDbUpdateListRec {
    TDbVersion Version;
    int BackupWeight = 1;    ///< 1: the step changes data enough to want a backup first
    QString Title;
    QString Description;
    QStringList Statements;  ///< written into the script as they stand
    QStringList Files;       ///< external SQL files under SqlFolder/"%d%d%d"
};

/// The update steps of a kind in ascending version order (15 system, 50 company).
const std::vector<TDbUpdateListRec> &DbUpdateList(TDbKind kind);

class TDbUpdater {
public:
    /// Results of a run.
    enum RunResult : int { RunOk = 1, RunCancelled = 2, RunAborted = 3, RunRetry = 4 };
    /// Results of a step. StepInterrupted: stopped by Ctrl-C or SIGTERM, the step's
    /// version not on the disk; StepTextRefused: the step's text would end or leave its
    /// transaction.
    enum StepResult : int {
        StepDone = 1,
        StepInterrupted = 3,
        StepToolError = 16,
        StepToolNotStarted = 17,
        StepFileMissing = 18,
        StepTextRefused = 19,
    };

    /// Works on dm's databases; the company data set is the chosen one until
    /// DataFolder is set.
    explicit TDbUpdater(TDM &dm);
    ~TDbUpdater();

    /// The folder of the company data set (Kind DbKindCompany).
    QString DataFolder;

    /// Runs these steps instead of the kind's own list (a list of the same shape).
    void setSteps(std::vector<TDbUpdateListRec> steps) { m_steps = std::move(steps); }
    /// The steps in use: the kind's own list unless others were set.
    const std::vector<TDbUpdateListRec> &Steps() const;

    /// Computes the pending steps of kind against versionText ("major.minor1.minor2";
    /// empty: the version read from the database of that kind).
    void PrepareUpdate(int kind, const QString &versionText);

    int Kind = DbKindCompany;
    TDbVersion Current;
    TDbVersion Newest;
    bool UpdateNeeded = false;
    int FirstPending = -1; ///< index into DbUpdateList(Kind); -1 when none
    int LastPending = -1;
    int BackupWeightSum = 0;
    bool Succeeded = false;
    /// False when the database's version could not be read (Current is then 0.0.0).
    bool VersionRead = true;
    /// The database's version on the disk after a run (read again at its end, after a
    /// restore too); VersionRead tells whether it could be read.
    TDbVersion OnDisk;
    /// The status of each pending step after a run: "", "完了", "失敗", "ﾌｧｲﾙ不足" or
    /// "中止".
    QStringList StepStatus;

    /// The pending steps.
    std::vector<const TDbUpdateListRec *> Pending() const;

    /// What the updater has to tell the user (refusals, failures, the failed run), in
    /// order, since the caller last showed them; the caller shows them and clears them.
    TJobNotices Notices;
    /// Notices, handed over and cleared.
    TJobNotices TakeNotices() { return std::exchange(Notices, {}); }

    /// What the run reports as it goes (the window's list and its progress).
    std::function<void(int pendingIndex, const QString &status)> onStepFinished;
    platform::ProgressReport *Progress = nullptr; ///< the backup's and restore's lines (not owned)

    /// Runs the pending steps: exclusive use, backup, steps, restore after a failure,
    /// the data set's description (its information file and catalogue row) brought to
    /// the version on the disk, and the database connected again. RunOk when every step
    /// succeeded, RunAborted when Ctrl-C or SIGTERM stopped it (the completed steps
    /// stay), RunRetry when the run was refused or failed (its messages in Notices).
    int Run();

    /// One step's script, its run and the check of the version on the disk; a
    /// StepResult.
    int RunStep(const TDbUpdateListRec &step);
    /// The script of a step (the lines joined with CR LF). Empty when it cannot be
    /// made: with the missing file when a required external file is missing, else
    /// with the refusal's text in *refusal.
    QString BuildScript(const TDbUpdateListRec &step, QString *missingFile, QString *refusal = nullptr);
    /// Runs the script file with isql; StepDone when isql ended with status 0 and its
    /// output tells no failure, StepInterrupted when it was cancelled, else another
    /// StepResult (its message in Notices). FailureCause tells why.
    int RunScript(const QString &versionText);
    /// Why the last step failed, in Japanese (isql's error lines, its exit status, or
    /// the version left on the disk).
    QString FailureCause;

    /// Writes the version of the company database on the disk into the data set's
    /// information file (LOCAL mode) and its catalogue row; nothing for the system
    /// database. Run does it at its end; a run that finds nothing pending needs it too
    /// (a run killed between its last step and this leaves them behind).
    void RefreshDescription();
    /// Whether isql's output tells of a failure: more than two lines, one of them with
    /// "failed" or "Error".
    static bool OutputTellsFailure(const QString &output);

    /// The files of the current run (empty outside a run): in the run's private folder.
    QString ScriptPath() const { return m_scriptPath; }
    QString OutputPath() const { return m_outputPath; }
    QString BackupPath() const { return m_backupPath; }
    /// The folder of the current run's files (empty outside a run).
    QString WorkPath() const;
    QString DatabasePath() const;
    /// The database name isql and the attachment check use: "host:path" in the server
    /// modes, the path otherwise.
    QString DatabaseName() const;
    /// isql: in the program folder when there, else found on PATH; empty when neither.
    QString ToolPath() const;

    /// Exclusive use of the database of Kind, as a run checks it first (the open data
    /// set is released): refused (its message in Notices, naming the cause) while the data
    /// set is marked in use, anything is attached to the database or another program's
    /// engine holds its file; for the system database also while operators are logged
    /// on.
    bool ExclusiveUse() { return exclusiveUse(); }
    /// Removes the private folders of update runs of this user that died.
    void SweepStaleWork() const;

private:
    bool exclusiveUse();
    /// Refuses (its message in Notices) while anything is attached to the database.
    bool noOtherAttachment();
    bool backUp();
    void restore();
    void reconnect();
    TDbVersion readVersion(bool *read = nullptr);
    bool openWorkFolder();
    void closeWorkFolder();
    /// The transaction of the kind's database, connected here when needed (openedHere:
    /// the company database was opened for this and is released by the caller).
    rdr::fb::Transaction *versionTransaction(bool &openedHere);

    TDM &m_dm;
    bool m_dataWasOpen = false;
    bool m_running = false;
    std::vector<TDbUpdateListRec> m_steps;
    std::unique_ptr<platform::PrivateWorkFolder> m_work;
    QString m_scriptPath, m_outputPath, m_backupPath;
};
