#include "platform/ProcessMark.h"

#include <QFile>

#include <unistd.h>

namespace platform {

namespace {

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString bootId()
{
    static const QString id = QString::fromLatin1(readProcFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
    return id;
}

// Field 22 of a stat line. The command name (field 2) is in parentheses and may hold
// blanks and parentheses itself, so the fields are counted from its last ')'.
std::optional<QByteArray> startTicks(const QByteArray &stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    constexpr int kStartTime = 22 - 3; // fields after ')' begin with field 3
    if (fields.size() <= kStartTime || fields[kStartTime].isEmpty())
        return std::nullopt;
    // A process that ended but is not yet reaped by its parent runs no more.
    if (fields[0] == "Z" || fields[0] == "X")
        return std::nullopt;
    return fields[kStartTime];
}

} // namespace

std::optional<QString> processStart(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const std::optional<QByteArray> ticks = startTicks(stat);
    if (!ticks)
        return std::nullopt;
    return bootId() + u'/' + QString::fromLatin1(*ticks);
}

ProcessMark currentProcessMark()
{
    const qint64 pid = ::getpid();
    return ProcessMark{pid, processStart(pid).value_or(QString())};
}

bool processRuns(const ProcessMark &mark)
{
    if (mark.pid <= 0 || mark.start.isEmpty())
        return true;
    const std::optional<QString> start = processStart(mark.pid);
    return start && *start == mark.start;
}

} // namespace platform
