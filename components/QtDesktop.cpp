#include "QtDesktop.h"

#include "MessageBox2.h"
#include "xAnimeProgressDialog.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

namespace {

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons buttonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return QMessageBox::Ok;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::Yes: return QMessageBox::Yes;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton buttonOf(MessageResult result)
{
    switch (result) {
    case MessageResult::Ok: return QMessageBox::Ok;
    case MessageResult::Cancel: return QMessageBox::Cancel;
    case MessageResult::Yes: return QMessageBox::Yes;
    case MessageResult::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// Anything but Cancel, Yes and No counts as Ok, so closing without a button has to be sorted out
// before this call.
MessageResult resultOf(int button)
{
    switch (button) {
    case QMessageBox::Cancel: return MessageResult::Cancel;
    case QMessageBox::Yes: return MessageResult::Yes;
    case QMessageBox::No: return MessageResult::No;
    default: return MessageResult::Ok;
    }
}

} // namespace


// The progress window over the window that is being worked for, with the animation
// when there is one. The desktop knows it while it is shown.
class DesktopProgress : public platform::ProgressReport {
public:
    DesktopProgress(QtDesktop &desktop, const QString &caption, const QString &text, bool cancellable)
        : m_desktop(desktop)
    {
        m_dialog.Caption = caption;
        m_dialog.AviFile = desktop.m_animation;
        m_dialog.CancelBtnShow = cancellable;
        m_dialog.setInfoLabel(text);
        m_dialog.Show(desktop.ownerWindow());
        desktop.m_progress.push_back(&m_dialog);
    }
    ~DesktopProgress() override
    {
        std::erase(m_desktop.m_progress, &m_dialog);
        m_dialog.Close();
    }
    void setText(const QString &text) override { m_dialog.setInfoLabel(text); }
    void advance(qint64 done, qint64) override
    {
        // Long work runs on the GUI thread: let the window system in now and then, so
        // the progress window paints and the windows repaint. The owner window is
        // disabled meanwhile, so no input reaches the work.
        if (m_sinceEvents.isValid() && ((done & 0xFF) != 0 || m_sinceEvents.elapsed() < kEventInterval))
            return;
        QCoreApplication::processEvents();
        m_sinceEvents.start();
    }
    void stopAnimation() override { m_dialog.setAnimeActive(false); }
    bool cancelled() const override
    {
        // The Cancel button is pressed between two pieces of work.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QCoreApplication::processEvents();
        return m_dialog.cancelPressed();
    }

private:
    static constexpr qint64 kEventInterval = 40; // milliseconds
    QtDesktop &m_desktop;
    TxAnimeProgressDialog m_dialog;
    QElapsedTimer m_sinceEvents;
};

// While the user is asked something, the progress windows step aside: a box or dialog
// under a progress window would leave the program looking frozen. Their owners take
// input again for the question (a window of a disabled owner would be disabled too);
// afterwards everything is as before.
class ProgressAside {
public:
    explicit ProgressAside(QtDesktop &desktop)
    {
        for (TxAnimeProgressDialog *p : desktop.m_progress) {
            TxProgressForm *form = p->form();
            if (!form || !form->isVisible())
                continue;
            m_forms.emplace_back(form);
            form->hide();
            if (QWidget *owner = form->transientOwner(); owner && !owner->isEnabled()) {
                m_owners.emplace_back(owner);
                owner->setEnabled(true);
            }
        }
    }
    ~ProgressAside()
    {
        for (const QPointer<QWidget> &owner : m_owners)
            if (owner)
                owner->setEnabled(false);
        for (const QPointer<TxProgressForm> &form : m_forms)
            if (form)
                form->show();
    }
    ProgressAside(const ProgressAside &) = delete;
    ProgressAside &operator=(const ProgressAside &) = delete;

private:
    std::vector<QPointer<TxProgressForm>> m_forms;
    std::vector<QPointer<QWidget>> m_owners;
};

QWidget *QtDesktop::ownerWindow() const
{
    QWidget *active = QApplication::activeWindow();
    if (active && !qobject_cast<TxProgressForm *>(active))
        return active;
    for (auto it = m_progress.rbegin(); it != m_progress.rend(); ++it)
        if ((*it)->form() && (*it)->form()->transientOwner())
            return (*it)->form()->transientOwner();
    if (active)
        return active;
    // Nothing is active (a dialog has just closed): the visible main window of the
    // program, so that the new window belongs to it rather than floating free.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !qobject_cast<TxProgressForm *>(w) && !w->parentWidget()
            && !(w->windowFlags() & Qt::Popup) && !qobject_cast<QDialog *>(w))
            return w;
    return nullptr;
}

MessageResult QtDesktop::show(const platform::Message &message)
{
    if (m_boxesToConsole)
        return platform::ConsoleDesktop().show(message);
    const ProgressAside aside(*this);
    if (!message.lines.isEmpty()) {
        TMessageBox2 box(message, ownerWindow());
        box.exec();
        return box.result();
    }
    QMessageBox box(iconOf(message.kind),
                    message.caption.isEmpty() ? boxTitle() : message.caption,
                    platform::displayText(message.text), buttonsOf(message.buttons), ownerWindow());
    box.setDefaultButton(buttonOf(message.defaultButton));
    const int answer = box.exec();
    // Closing the box without a button counts as its cancel or default answer.
    if (answer == QMessageBox::NoButton || answer == QMessageBox::Escape)
        return message.defaultButton;
    return resultOf(answer);
}

QString QtDesktop::boxTitle() const
{
    // Qt's display name would be appended to every window's title; the application's
    // title names the boxes only.
    return applicationTitle().isEmpty() ? QCoreApplication::applicationName() : applicationTitle();
}

std::optional<QString> QtDesktop::chooseSaveFile(const platform::FileChoice &choice)
{
    const ProgressAside aside(*this);
    // Qt's own dialog everywhere: a desktop's native one may drop the default suffix.
    QFileDialog dialog(ownerWindow(), choice.caption, choice.folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(choice.nameFilters);
    dialog.setDefaultSuffix(choice.defaultSuffix);
    // Asking before an existing file is replaced is the caller's matter.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!choice.selectedFile.isEmpty()) {
        const QFileInfo given(choice.selectedFile);
        dialog.setDirectory(given.absolutePath());
        dialog.selectFile(given.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString chosen = dialog.selectedFiles().front();
    // The name field is what the user answered: the folder list, read on a thread of
    // its own, may still select the given file after a new name was typed.
    if (const auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        QString typed = name->text().trimmed();
        if (!typed.isEmpty() && typed != QFileInfo(chosen).fileName()) {
            if (QFileInfo(typed).suffix().isEmpty() && !choice.defaultSuffix.isEmpty())
                typed += u'.' + choice.defaultSuffix;
            chosen = QFileInfo(typed).isAbsolute() ? typed : dialog.directory().absoluteFilePath(typed);
        }
    }
    return chosen;
}

std::optional<int> QtDesktop::chooseItem(const platform::ItemChoice &choice)
{
    const ProgressAside aside(*this);
    bool ok = false;
    const QString item = QInputDialog::getItem(ownerWindow(), choice.caption, choice.label, choice.items,
                                               choice.current, false, &ok);
    if (!ok)
        return std::nullopt;
    const qsizetype index = choice.items.indexOf(item);
    return index >= 0 ? std::optional<int>(int(index)) : std::nullopt;
}

std::unique_ptr<platform::ProgressReport> QtDesktop::beginProgress(const QString &caption, const QString &text,
                                                                   bool cancellable)
{
    return std::make_unique<DesktopProgress>(*this, caption, text, cancellable);
}

namespace {

// Swallows the user's input while installed.
class InputDrop : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void QtDesktop::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    // What the user typed or clicked while the window was busy waits in the queue; it
    // was meant for the window as it was, so it is dropped rather than run on what the
    // window shows now (a queued Alt+F would start the export).
    if (QCoreApplication *app = QCoreApplication::instance()) {
        InputDrop drop;
        app->installEventFilter(&drop);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        app->removeEventFilter(&drop);
    }
    QApplication::restoreOverrideCursor();
}

void QtDesktop::exitApplication()
{
    // Queued, so quit runs from the event loop and not inside this call; without an application
    // object nothing happens.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

int QtDesktop::runDialog(QObject &dialog)
{
    auto *box = qobject_cast<QDialog *>(&dialog);
    if (!box)
        return QDialog::Rejected;
    const ProgressAside aside(*this);
    return box->exec();
}
