#include "ServiceLogProgress.h"

#include <QRegularExpression>

namespace cli {

ServiceLogProgress::ServiceLogProgress(platform::ConsoleDesktop &desktop, const QString &caption, const QString &base)
    : m_desktop(desktop)
    , m_caption(caption)
    , m_base(base)
{
}

void ServiceLogProgress::stopAnimation()
{
    if (m_shown)
        m_shown->stopAnimation();
}

void ServiceLogProgress::setText(const QString &line)
{
    if (m_finished)
        return;
    if (!m_shown)
        m_shown = m_desktop.beginProgress(m_caption, m_base);
    // The last lines of a whole backup, of a whole restore (the flags come last there).
    const bool last = line.contains(QStringLiteral("closing file, committing, and finishing"))
                   || line.contains(QStringLiteral("finishing, closing, and going home"))
                   || line.contains(QStringLiteral("adjusting the ONLINE and FORCED WRITES flags"));
    if (m_desktop.verbosity() == platform::ConsoleVerbosity::Verbose) {
        m_shown->setText(line); // the log goes on to its end: nothing is taken off
        return;
    }
    {
        static const QRegularExpression table(QStringLiteral("(?:writing|restoring) data for table (\\S+)"));
        static const QRegularExpression records(QStringLiteral("(\\d+) records (?:written|restored)"));
        static const QRegularExpression index(QStringLiteral("(?:restoring index|activating and creating deferred index) (\\S+)"));
        if (const QRegularExpressionMatch m = table.match(line); m.hasMatch()) {
            m_table = m.captured(1);
            m_shown->setText(QStringLiteral("%1 表 %2").arg(m_base, m_table));
            m_shown->advance(0);
        } else if (const QRegularExpressionMatch m = records.match(line); m.hasMatch() && !m_table.isEmpty()) {
            m_shown->advance(m.captured(1).toLongLong());
        } else if (const QRegularExpressionMatch m = index.match(line); m.hasMatch()) {
            m_table.clear();
            m_shown->setText(QStringLiteral("%1 索引 %2").arg(m_base, m.captured(1)));
            m_shown->advance(0);
        }
    }
    if (last) {
        m_finished = true;
        m_shown.reset();
    }
}

} // namespace cli
