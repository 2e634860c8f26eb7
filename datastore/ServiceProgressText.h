#pragma once
// The progress line of a backup or a restore as the user reads it. The engine's
// services (and gbak) report in English, one verbose line per step ("gbak:restoring
// domain RDB$118", "gbak:    12000 records written"); the user is told in Japanese what
// is being done and how many records are done so far.

#include <QString>

class TServiceProgressText {
public:
    enum Kind { Backup, Restore };
    explicit TServiceProgressText(Kind kind) : m_kind(kind) {}

    /// Takes one verbose line; the progress line to show afterwards.
    QString take(const QString &line);
    /// The progress line for what was taken so far.
    QString text() const;
    qint64 records() const { return m_records; }

private:
    enum Phase { Definitions, Data, Indexes, Finishing };
    Kind m_kind;
    Phase m_phase = Definitions;
    QString m_table;
    qint64 m_records = 0;
};
