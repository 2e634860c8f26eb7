#include "DesktopServices.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <unistd.h>

namespace platform {

MessageResult DesktopServices::showMessage(MessageKind kind, const QString &text, MessageButtons buttons,
                                           MessageResult defaultButton)
{
    Message m;
    m.kind = kind;
    m.text = text;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return show(m);
}

MessageResult DesktopServices::showLines(MessageKind kind, const QStringList &lines, MessageButtons buttons,
                                         MessageResult defaultButton)
{
    Message m;
    m.kind = kind;
    m.lines = lines;
    m.text = lines.join(u'\r');
    m.titleWord = titleWordOf(kind);
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return show(m);
}

BusyCursorGuard::BusyCursorGuard(DesktopServices &desktop)
    : m_desktop(desktop)
    , m_wasBusy(desktop.isBusy())
{
    m_desktop.setBusy(true);
}

BusyCursorGuard::~BusyCursorGuard()
{
    m_desktop.setBusy(m_wasBusy);
}

// ---------------------------------------------------------------------------------
// The terminal

namespace {

// A running count on a terminal; nothing when stderr is a file or a pipe.
class ConsoleProgress : public ProgressReport {
public:
    explicit ConsoleProgress(const QString &text)
    {
        setText(text);
    }
    ~ConsoleProgress() override
    {
        if (m_countShown)
            std::fputs("\n", stderr);
    }
    void setText(const QString &text) override
    {
        m_text = text;
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
    void advance(qint64 done, qint64) override
    {
        if (!m_terminal || done < m_next)
            return;
        m_next = done + kStep;
        m_countShown = true;
        std::fprintf(stderr, "\r%s %lld 件", m_text.toUtf8().constData(), static_cast<long long>(done));
        std::fflush(stderr);
    }

private:
    static constexpr qint64 kStep = 10000;
    QString m_text;
    qint64 m_next = kStep;
    bool m_countShown = false;
    bool m_terminal = isatty(STDERR_FILENO) != 0;
};

} // namespace

MessageResult ConsoleDesktop::show(const Message &message)
{
    const QString word = message.titleWord.isEmpty() ? titleWordOf(message.kind) : message.titleWord;
    std::fprintf(stderr, "%s: %s\n", word.toUtf8().constData(), displayText(message.text).toUtf8().constData());
    // A box's list of lines beside its text (the state box: whose data set, held by whom).
    if (!mainTextOf(message).isEmpty())
        for (const QString &line : message.lines)
            if (!line.trimmed().isEmpty())
                std::fprintf(stderr, "  %s\n", line.trimmed().toUtf8().constData());
    std::fflush(stderr);
    return message.defaultButton;
}

std::optional<QString> ConsoleDesktop::chooseSaveFile(const FileChoice &)
{
    return std::nullopt;
}

std::optional<int> ConsoleDesktop::chooseItem(const ItemChoice &)
{
    return std::nullopt;
}

std::unique_ptr<ProgressReport> ConsoleDesktop::beginProgress(const QString &, const QString &text, bool)
{
    return std::make_unique<ConsoleProgress>(text);
}

void ConsoleDesktop::exitApplication()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

int ConsoleDesktop::runDialog(QObject &)
{
    return 0; // nobody could answer a dialog: it counts as cancelled
}

// ---------------------------------------------------------------------------------
// The installed desktop

namespace {
DesktopServices *g_desktop = nullptr;
}

DesktopServices &desktop()
{
    static ConsoleDesktop console;
    return g_desktop ? *g_desktop : console;
}

DesktopServices *setDesktop(DesktopServices *desktop)
{
    DesktopServices *previous = g_desktop;
    g_desktop = desktop;
    return previous;
}

} // namespace platform
