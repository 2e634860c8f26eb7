#include "ServiceLogProgress.h"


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

void ServiceLogProgress::setText(const QString &text)
{
    if (m_finished || m_desktop.verbosity() == platform::ConsoleVerbosity::Verbose)
        return;
    if (!m_shown)
        m_shown = m_desktop.beginProgress(m_caption, m_base);
    m_shown->setText(text);
}

void ServiceLogProgress::logLine(const QString &line)
{
    if (m_finished)
        return;
    if (!m_shown)
        m_shown = m_desktop.beginProgress(m_caption, m_base);
    if (m_desktop.verbosity() == platform::ConsoleVerbosity::Verbose) {
        m_shown->setText(line); // the log goes on to its end: nothing is taken off
        return;
    }
    // The last lines of a whole backup, of a whole restore (the flags come last there):
    // the line goes, so that work reported afterwards has the terminal to itself.
    if (line.contains(QStringLiteral("closing file, committing, and finishing"))
        || line.contains(QStringLiteral("finishing, closing, and going home"))
        || line.contains(QStringLiteral("adjusting the ONLINE and FORCED WRITES flags"))) {
        m_finished = true;
        m_shown.reset();
    }
}

} // namespace cli
