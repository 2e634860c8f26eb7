#pragma once
// Raising an accounting database to the newest version of its kind: the steps still
// pending after the database's own version, each written as an SQL script that
// Firebird's isql runs as a child process, with a backup taken first (when a pending
// step asks for one) and restored when a step fails.
//
// The scripts connect without a password: isql gets the database user and password in
// its environment (ISC_USER, ISC_PASSWORD), and the script and output files are readable
// by their owner only. The steps' statements are this program's schema history: a step
// whose content the accounting product keeps to itself writes its version record only.

#include "datastore/DbVersionCatalogue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TDM;
namespace rdr::fb {
class Transaction;
}

namespace platform {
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
    enum RunResult : int { RunOk = 1, RunCancelled = 2, RunRetry = 4 };
    /// Results of a step.
    enum StepResult : int { StepDone = 1, StepToolError = 16, StepToolNotStarted = 17, StepFileMissing = 18 };

    explicit TDbUpdater(TDM &dm);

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
    /// The status of each pending step after a run: "", "完了", "失敗" or "ﾌｧｲﾙ不足".
    QStringList StepStatus;

    /// The pending steps.
    std::vector<const TDbUpdateListRec *> Pending() const;

    /// What the run reports as it goes (the window's list and its progress).
    std::function<void(int pendingIndex, const QString &status)> onStepFinished;
    platform::ProgressReport *Progress = nullptr; ///< the backup's and restore's lines (not owned)

    /// Runs the pending steps: exclusive use, backup, steps, restore after a failure,
    /// and the database connected again. RunOk when every step succeeded, RunRetry when
    /// the run was refused or failed (after its message).
    int Run();

    /// One step's script and its run; a StepResult.
    int RunStep(const TDbUpdateListRec &step);
    /// The script of a step (the lines joined with CR LF), or nothing with the missing
    /// file when a required external file is missing.
    QString BuildScript(const TDbUpdateListRec &step, QString *missingFile);
    /// Runs the script file with isql; a StepResult.
    int RunScript(const QString &versionText);
    /// Whether isql's output tells of a failure: more than two lines, one of them with
    /// "failed" or "Error".
    static bool OutputTellsFailure(const QString &output);

    QString ScriptPath() const;
    QString OutputPath() const;
    QString BackupPath() const;
    QString DatabasePath() const;
    /// isql: in the program folder when there, else found on PATH; empty when neither.
    QString ToolPath() const;

private:
    bool exclusiveUse();
    bool backUp();
    void restore();
    void rewindVersion(const TDbVersion &lastDone, const TDbVersion &failedStep);
    void reconnect();
    TDbVersion readVersion();
    /// The transaction of the kind's database, connected here when needed (openedHere:
    /// the company database was opened for this and is released by the caller).
    rdr::fb::Transaction *versionTransaction(bool &openedHere);

    TDM &m_dm;
    bool m_dataWasOpen = false;
    std::vector<TDbUpdateListRec> m_steps;
};
