#include "DesktopServices.h"

#include "TextWidth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include <sys/ioctl.h>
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
    // The same lines are also passed as one text joined by carriage returns, which is the form
    // ConsoleDesktop::show reads.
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
    // The earlier state was read in the initialiser list, before this call. With nested guards the
    // inner one therefore restores true and only the outermost clears the cursor.
    m_desktop.setBusy(true);
}

BusyCursorGuard::~BusyCursorGuard()
{
    m_desktop.setBusy(m_wasBusy);
}

// ---------------------------------------------------------------------------------
// The terminal

namespace {

// Whole numbers with a comma every three digits ("12,345").
QString grouped(qint64 n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return n < 0 ? u'-' + digits : digits;
}

QString elapsedText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

int terminalWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

// The one progress line of a terminal: what each running piece of work does, outermost
// first (a batch and the data set it is at), the count of the innermost that counts,
// and the time since the outermost began. Written to stderr with a carriage return and
// "erase to the end of the line", at most ten times a second; taken off the terminal
// when the last piece of work ends. Work may report from another thread.
class TerminalProgressLine {
public:
    struct Segment {
        QString text;
        qint64 done = 0, total = 0;
    };

    void push(Segment *segment)
    {
        const std::lock_guard lock(m_mutex);
        if (m_segments.empty())
            m_clock.start();
        m_segments.push_back(segment);
        drawLocked(true);
    }
    void pop(Segment *segment)
    {
        const std::lock_guard lock(m_mutex);
        std::erase(m_segments, segment);
        if (m_segments.empty())
            eraseLocked();
        else
            drawLocked(true);
    }
    /// Changes a segment under the line's lock and draws the line again (at most ten
    /// times a second).
    template <class F>
    void change(F &&mutate)
    {
        const std::lock_guard lock(m_mutex);
        mutate();
        drawLocked(false);
    }
    /// Runs write with the line off the terminal and puts it back afterwards.
    template <class F>
    void around(F &&write)
    {
        const std::lock_guard lock(m_mutex);
        eraseLocked();
        write();
        if (!m_segments.empty())
            drawLocked(true);
    }

private:
    void eraseLocked()
    {
        if (!m_shown)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }
    void drawLocked(bool force)
    {
        if (m_segments.empty() || (!force && m_lastDraw.isValid() && m_lastDraw.elapsed() < 100))
            return;
        m_lastDraw.start();
        QStringList parts;
        const Segment *counting = nullptr;
        for (const Segment *s : m_segments) {
            if (!s->text.isEmpty())
                parts << s->text;
            if (s->done > 0 || s->total > 0)
                counting = s;
        }
        QString line = parts.join(QStringLiteral(" › "));
        if (counting)
            line += counting->total > 0 ? QStringLiteral(" %1/%2").arg(grouped(counting->done), grouped(counting->total))
                                        : QStringLiteral(" %1 件").arg(grouped(counting->done));
        const QString time = u' ' + elapsedText(m_clock.elapsed());
        // The time stays in view: the text gives way when the terminal is narrow.
        const int room = std::max(10, terminalWidth() - 1 - terminalColumns(time));
        if (terminalColumns(line) > room)
            line = leftColumns(line, room - 1) + u'…';
        std::fprintf(stderr, "\r%s%s\033[K", line.toUtf8().constData(), time.toUtf8().constData());
        std::fflush(stderr);
        m_shown = true;
    }

    std::mutex m_mutex;
    std::vector<Segment *> m_segments;
    QElapsedTimer m_clock, m_lastDraw;
    bool m_shown = false;
};

namespace {

// The progress of one piece of work on the terminal desktop: a segment of the progress
// line on a terminal, every line of the work when verbose, nothing otherwise.
class ConsoleProgress : public ProgressReport {
public:
    ConsoleProgress(std::shared_ptr<TerminalProgressLine> line, ConsoleVerbosity verbosity, const QString &text)
        : m_line(std::move(line))
        , m_verbose(verbosity == ConsoleVerbosity::Verbose)
    {
        m_segment.text = text;
        if (m_verbose)
            writeLine(text);
        else if (m_line)
            m_line->push(&m_segment);
    }
    ~ConsoleProgress() override
    {
        if (m_line && !m_verbose)
            m_line->pop(&m_segment);
    }
    void setText(const QString &text) override
    {
        if (m_verbose) {
            writeLine(text);
            return;
        }
        if (!m_line)
            return;
        m_line->change([&] { m_segment.text = text; });
    }
    void advance(qint64 done, qint64 total) override
    {
        if (m_verbose) {
            // The log says the count now and then, not at every row.
            if (done >= m_nextLogged) {
                m_nextLogged = done + kLogStep;
                writeLine(QStringLiteral("%1 %2 件").arg(m_segment.text).arg(done));
            }
            return;
        }
        if (!m_line)
            return;
        m_line->change([&] {
            m_segment.done = done;
            m_segment.total = total;
        });
    }

private:
    static void writeLine(const QString &text)
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }

    static constexpr qint64 kLogStep = 10000;
    std::shared_ptr<TerminalProgressLine> m_line; ///< null: nothing is drawn
    bool m_verbose;
    TerminalProgressLine::Segment m_segment;
    qint64 m_nextLogged = kLogStep;
};

} // namespace

ConsoleDesktop::ConsoleDesktop()
    : m_line(std::make_shared<TerminalProgressLine>())
{
}

ConsoleDesktop::~ConsoleDesktop() = default;

MessageResult ConsoleDesktop::show(const Message &message)
{
    if (m_verbosity == ConsoleVerbosity::Quiet && message.kind != MessageKind::Error && message.kind != MessageKind::Warning)
        return message.defaultButton;
    m_line->around([&] {
        const QString word = message.titleWord.isEmpty() ? titleWordOf(message.kind) : message.titleWord;
        std::fprintf(stderr, "%s: %s\n", word.toUtf8().constData(), displayText(message.text).toUtf8().constData());
        // A box's list of lines beside its text (the state box: whose data set, held by whom).
        if (!mainTextOf(message).isEmpty())
            for (const QString &line : message.lines)
                if (!line.trimmed().isEmpty())
                    std::fprintf(stderr, "  %s\n", line.trimmed().toUtf8().constData());
        std::fflush(stderr);
    });
    return message.defaultButton;
}

void ConsoleDesktop::printResult(const QString &line)
{
    if (m_verbosity == ConsoleVerbosity::Quiet)
        return;
    m_line->around([&] {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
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
    const bool drawn = m_verbosity == ConsoleVerbosity::Normal && isatty(STDERR_FILENO) != 0;
    return std::make_unique<ConsoleProgress>(drawn ? m_line : nullptr, m_verbosity, text);
}

void ConsoleDesktop::exitApplication()
{
    // Queued, so quit runs from the event loop after the current handler has returned. Without an
    // application object nothing happens.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

int ConsoleDesktop::runDialog(QObject &)
{
    return 0; // nobody could answer a dialog: it counts as cancelled
}

} // namespace platform
