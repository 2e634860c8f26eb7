#pragma once
// What only a desktop can do, asked for by core code: message boxes, choosing a file or
// an item from a list, the progress of long work, the busy (hourglass) cursor, ending the
// application and running one of our modal dialogs.
//
// The GUI implements it on Qt Widgets (components/QtDesktop.h), the command line on the
// terminal (ConsoleDesktop below), and tests with a recording desktop that answers from
// queues (tests/RecordingDesktop.h), so that no test waits on a timer for a window.
//
// Each program's main owns one desktop and hands it to the application context; code
// that receives the context asks it, never the process-wide shim at the end of this file.

#include "platform/MessageBox.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QObject;

namespace platform {

/// A file to be chosen for saving.
struct FileChoice {
    QString caption;
    QString folder;           ///< where the dialog starts
    QString selectedFile;     ///< a file to preselect (empty: none)
    QStringList nameFilters;  ///< "caption (*.xml *.XML)"
    QString defaultSuffix;    ///< appended to a name typed without one
};

/// One item to be chosen from a list.
struct ItemChoice {
    QString caption;
    QString label;
    QStringList items;
    int current = 0;
};

/// The progress of one long piece of work, shown from creation until destruction.
class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    /// Changes the information line.
    virtual void setText(const QString &text) = 0;
    /// Called by the work as it goes (rows read so far; total 0 when unknown). Cheap:
    /// an implementation decides itself how often it shows anything.
    virtual void advance(qint64 done, qint64 total = 0) = 0;
    /// Stops the animation (the work failed and a box is about to be shown).
    virtual void stopAnimation() {}
    /// True once the user pressed the progress window's Cancel (cancellable work only).
    virtual bool cancelled() const { return false; }
    /// One line of a tool's own log (the engine's backup and restore report in English,
    /// one verbose line per step), beside the information line that says the same to
    /// the user; only a desktop that shows the whole log takes it.
    virtual void logLine(const QString &) {}
};

class DesktopServices : public MessageService {
public:
    // MessageResult show(const Message &) comes from MessageService.

    /// The file the user chose for saving; nothing when the dialog was cancelled.
    virtual std::optional<QString> chooseSaveFile(const FileChoice &choice) = 0;
    /// The index of the item the user chose; nothing when cancelled.
    virtual std::optional<int> chooseItem(const ItemChoice &choice) = 0;
    /// Shows progress of work until the returned report is destroyed; cancellable work
    /// gets a Cancel button that the work asks through cancelled().
    virtual std::unique_ptr<ProgressReport> beginProgress(const QString &caption, const QString &text,
                                                          bool cancellable = false) = 0;
    /// True while the hourglass is shown.
    virtual bool isBusy() const = 0;
    /// Shows the hourglass (true) or the default cursor (false).
    virtual void setBusy(bool busy) = 0;
    /// Ends the application in an orderly way (the message loop finishes, shutdown runs).
    virtual void exitApplication() = 0;
    /// Runs one of our modal dialogs (a QDialog in the GUI) and returns its result code
    /// (QDialog::Accepted 1, Rejected 0).
    virtual int runDialog(QObject &dialog) = 0;
    /// The application's title: the title of boxes shown without a caption of their own.
    virtual void setApplicationTitle(const QString &title) { m_applicationTitle = title; }
    const QString &applicationTitle() const { return m_applicationTitle; }

    // Shorthands for the message boxes.
    MessageResult showMessage(MessageKind kind, const QString &text, MessageButtons buttons = MessageButtons::Ok,
                              MessageResult defaultButton = MessageResult::Ok);
    MessageResult showLines(MessageKind kind, const QStringList &lines, MessageButtons buttons = MessageButtons::Ok,
                            MessageResult defaultButton = MessageResult::Ok);

private:
    QString m_applicationTitle;
};

/// Shows the hourglass for the life of the object and the previous cursor afterwards.
class BusyCursorGuard {
public:
    explicit BusyCursorGuard(DesktopServices &desktop);
    ~BusyCursorGuard();
    BusyCursorGuard(const BusyCursorGuard &) = delete;
    BusyCursorGuard &operator=(const BusyCursorGuard &) = delete;

private:
    DesktopServices &m_desktop;
    bool m_wasBusy;
};

/// How much the terminal desktop says: Quiet only warnings and errors, Normal the boxes
/// and, on a terminal, one progress line kept in place, Verbose every line the work
/// reports (the tools' whole log) instead of the progress line.
enum class ConsoleVerbosity { Quiet, Normal, Verbose };

class TerminalProgressLine;

/// The desktop of a terminal: boxes are written to stderr and answered with their
/// default button, nothing can be chosen, progress is one line on stderr rewritten in
/// place while stderr is a terminal (what is done, the count so far, the time since the
/// work began; nothing at all otherwise), and ending the application asks
/// QCoreApplication to quit.
class ConsoleDesktop : public DesktopServices {
public:
    ConsoleDesktop();
    ~ConsoleDesktop() override;
    MessageResult show(const Message &message) override;
    std::optional<QString> chooseSaveFile(const FileChoice &choice) override;
    std::optional<int> chooseItem(const ItemChoice &choice) override;
    std::unique_ptr<ProgressReport> beginProgress(const QString &caption, const QString &text,
                                                  bool cancellable = false) override;
    bool isBusy() const override { return m_busy; }
    void setBusy(bool busy) override { m_busy = busy; }
    void exitApplication() override;
    int runDialog(QObject &dialog) override;

    void setVerbosity(ConsoleVerbosity verbosity) { m_verbosity = verbosity; }
    ConsoleVerbosity verbosity() const { return m_verbosity; }
    /// Writes one result line of the command to stdout (nothing when quiet), with the
    /// progress line taken off the terminal while it is written.
    void printResult(const QString &line);

private:
    bool m_busy = false;
    ConsoleVerbosity m_verbosity = ConsoleVerbosity::Normal;
    std::shared_ptr<TerminalProgressLine> m_line;
};

} // namespace platform
