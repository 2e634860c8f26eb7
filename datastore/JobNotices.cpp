#include "datastore/JobNotices.h"

#include "datastore/DbErrorReporter.h"
#include "platform/DesktopServices.h"

void TJobNotices::fail(const DbFailure &failure)
{
    m_notices.push_back({failure, {}});
}

void TJobNotices::say(platform::MessageKind kind, const QString &text)
{
    platform::Message m;
    m.kind = kind;
    m.text = text;
    say(m);
}

void TJobNotices::sayLines(platform::MessageKind kind, const QStringList &lines)
{
    platform::Message m;
    m.kind = kind;
    m.lines = lines;
    m.text = lines.join(u'\r');
    m.titleWord = platform::titleWordOf(kind);
    say(m);
}

void TJobNotices::say(const platform::Message &message)
{
    m_notices.push_back({std::nullopt, message});
}

void TJobNotices::append(const TJobNotices &other)
{
    m_notices.insert(m_notices.end(), other.m_notices.begin(), other.m_notices.end());
}

void TJobNotices::Show(DbErrorReporter &errors, platform::DesktopServices &desktop) const
{
    for (const TJobNotice &n : m_notices) {
        if (n.failure)
            errors.report(*n.failure);
        else
            desktop.show(n.message);
    }
}
