#pragma once
// Which process left a mark in a shared file or table. A process id alone is reused by
// the system, so a process is known by its id and its start: the boot it started in
// and its start time in clock ticks after that boot (/proc/<pid>/stat, field 22).
// Only this computer's processes can be asked about.

#include <QString>

#include <optional>

namespace platform {

struct ProcessMark {
    qint64 pid = 0;
    QString start; ///< "<boot id>/<start ticks>"
};

/// This process's mark.
ProcessMark currentProcessMark();
/// The start text of pid on this computer; nullopt when no such process runs.
std::optional<QString> processStart(qint64 pid);
/// True when the process of mark still runs on this computer: a process of that id runs
/// and it started when the mark says. A mark without id or start is taken as running.
bool processRuns(const ProcessMark &mark);

} // namespace platform
