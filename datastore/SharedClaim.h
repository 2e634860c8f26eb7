#pragma once
// Who holds a shared data set: a claim file in the shared folder, beside the data set
// and outside its transfer unit (".<database name>-holder", hidden, so "tmacc.*" never
// takes it along). Exactly one computer holds a shared data set at a time: the claim is
// created atomically (a synced file of its own linked to the claim's name; of two
// computers that try at once, one gets the name and the other finds it taken), it stays
// while the data set is fetched, and it goes only when the data set is back on the
// shared side. The information files only show the state; the claim decides it.
//
// The claim names the computer, the process (platform/ProcessMark.h) and the local
// working folder that hold it, the operator, the phase (fetching, held, storing) and the
// time. Its holder rewrites it in one step (write beside, sync, rename). A claim whose
// holder died is taken back only by the same computer and working folder (its next run
// resumes the transfer) or by an operator's explicit release.

#include <QString>

namespace datastore {

enum class ClaimPhase { Fetching, Held, Storing };

struct SharedHolder {
    QString computer;
    qint64 pid = 0;
    QString start;
    QString localFolder; ///< the working folder that holds the data set
    int operatorCode = 0;
    QString operatorName;
    ClaimPhase phase = ClaimPhase::Fetching;
    QString time;  ///< when the phase began, "yyyy/MM/dd HH:mm:ss"
    QString token; ///< random, made when the claim is taken: tells a claim from a newer one
};

class SharedClaim {
public:
    /// The claim of the data set in sharedFolder whose database is named dataFile.
    SharedClaim(const QString &sharedFolder, const QString &dataFile);

    const QString &path() const { return m_path; }

    enum class State { None, Held, Unreadable };
    /// Reads the claim. Unreadable: it exists but cannot be read or understood (reason
    /// says why); it still counts as held by somebody.
    State read(SharedHolder &holder, QString *reason = nullptr) const;

    enum class Take { Taken, HeldAlready, Failed };
    /// Creates the claim for holder (a fresh token is set) unless one exists.
    Take take(SharedHolder &holder, QString &reason) const;
    /// Replaces the claim with holder's (its holder's own rewrite: phase, process). False,
    /// with the claim left as it is, when the claim is gone or is no longer holder's (its
    /// token differs: released and taken by another since).
    bool rewrite(const SharedHolder &holder, QString &reason) const;
    /// Removes the claim and syncs the folder; a claim already gone counts as removed.
    bool remove(QString &reason) const;

    /// A holder record for this process on computer, for localFolder and the operator.
    static SharedHolder thisProcess(const QString &computer, const QString &localFolder, int operatorCode,
                                    const QString &operatorName, ClaimPhase phase);
    static QString phaseName(ClaimPhase phase);

private:
    QString m_path;
};

/// True when holder is this computer and this working folder.
bool isOwnClaim(const SharedHolder &holder, const QString &computer, const QString &localFolder);
/// True when the holder's process runs now (on this computer; another computer's
/// process is taken as running, since it cannot be asked).
bool holderRuns(const SharedHolder &holder, const QString &computer);
/// True when holder is this very process.
bool isThisProcess(const SharedHolder &holder, const QString &computer);

} // namespace datastore
