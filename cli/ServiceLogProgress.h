#pragma once
// The progress of a backup or restore on the terminal desktop: the progress line shows
// what the work says in Japanese (which table is saved or restored, its records so far)
// instead of gbak's own lines ("gbak:writing data for table KS_SISAN"). When the console
// is verbose, gbak's lines go through as gbak wrote them: that is the tools' log.
//
// The desktop's progress begins with the first line and ends with gbak's last one, so
// that work reported after the backup (the update's steps) has the line to itself.

#include "platform/DesktopServices.h"

#include <QString>

#include <memory>

namespace cli {

class ServiceLogProgress : public platform::ProgressReport {
public:
    /// Shows on desktop (not owned) a progress with caption whose text begins with base.
    ServiceLogProgress(platform::ConsoleDesktop &desktop, const QString &caption, const QString &base);
    void setText(const QString &text) override;
    void logLine(const QString &line) override;
    void advance(qint64, qint64) override {}
    void stopAnimation() override;

private:
    platform::ConsoleDesktop &m_desktop;
    const QString m_caption, m_base;
    std::unique_ptr<platform::ProgressReport> m_shown;
    bool m_finished = false;
};

} // namespace cli
