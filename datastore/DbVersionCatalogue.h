#pragma once
// The version steps of the accounting product's databases, oldest first: the system
// database's 15 steps and the company database's 50. A database whose version is
// older than the newest step of its kind needs updating.

#include <QString>

#include <vector>

struct TDbVersion {
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
    friend auto operator<=>(const TDbVersion &, const TDbVersion &) = default;
};

struct TDbVersionStep {
    TDbVersion Version;
    bool Backup = true; ///< the step changes data enough to require a backup first
};

enum TDbKind : int { DbKindSystem = 0, DbKindCompany = 1 };

/// The steps of a kind in ascending version order.
const std::vector<TDbVersionStep> &DbVersionSteps(TDbKind kind);

/// "major.minor1.minor2": exactly three parts, each an integer (0 when not numeric);
/// any other number of parts gives 0.0.0.
TDbVersion ParseDbVersion(const QString &text);

/// True when a step of the kind is newer than the version text.
bool DbUpdateNeeded(TDbKind kind, const QString &versionText);
