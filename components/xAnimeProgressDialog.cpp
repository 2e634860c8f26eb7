/*
 * Shows a small progress window while long work runs, in one of two ways. With OnShow set, Show
 * runs that work inside the window's modal loop and returns when it is done. Without it, Show
 * disables the owner and returns with the window up, and the caller works on until it calls Close.
 * The cancel flag lives in the form, which Close deletes, so cancelPressed must be read before
 * that.
 */
#include "xAnimeProgressDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <exception>

TxProgressForm::TxProgressForm(QWidget *owner)
    // Parentless: the owner is disabled while the window shows, and a child window would be too.
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_owner(owner ? owner->window() : nullptr)
{
    setObjectName(QStringLiteral("TxProgressForm"));
    setFixedSize(380, 100);
    // Set before the Info label is placed, whose height comes from this font's metrics.
    if (owner)
        setFont(owner->font());
    Animation = new QLabel(this);
    Animation->setGeometry(20, 16, 32, 32);
    Info = new QLabel(this);
    Info->setGeometry(60, 24, 300, fontMetrics().height());
}

void TxProgressForm::reject()
{
    // QDialog::reject is not called, so the window stays; the running work has to look at
    // CancelPressed and end itself.
    if (CancelButton)
        CancelPressed = true;
}

void TxProgressForm::closeEvent(QCloseEvent *event)
{
    reject();
    event->ignore();
}

TxAnimeProgressDialog::TxAnimeProgressDialog(QObject *parent)
    : QObject(parent)
{
}

TxAnimeProgressDialog::~TxAnimeProgressDialog()
{
    Close();
}

void TxAnimeProgressDialog::setInfoLabel(const QString &text)
{
    // Kept even without a window, for the next build. The repaint below is immediate because the
    // work may not return to the event loop soon.
    m_info = text;
    if (m_form) {
        m_form->Info->setText(text);
        m_form->Info->repaint();
    }
}

bool TxAnimeProgressDialog::animeActive() const
{
    return m_form && m_form->Movie && m_form->Movie->state() == QMovie::Running;
}

void TxAnimeProgressDialog::setAnimeActive(bool active)
{
    if (!m_form || !m_form->Movie)
        return;
    if (active)
        m_form->Movie->start();
    else
        m_form->Movie->stop();
    m_form->repaint();
}

void TxAnimeProgressDialog::build(QWidget *owner)
{
    // Ends a window still shown, running its OnClose. It must come before m_owner is set, because
    // Close clears m_owner.
    Close();
    m_owner = owner;
    m_form = new TxProgressForm(owner);
    TxProgressForm *f = m_form;
    f->setWindowTitle(Caption);
    f->Info->setText(m_info);
    if (LabelPosition == xlpBottom)
        f->Info->move(20, 52);
    // The animation plays when Qt can read the file; a missing or unreadable one is dropped.
    if (!AviFile.isEmpty() && QFileInfo::exists(AviFile)) {
        auto *movie = new QMovie(AviFile, QByteArray(), f);
        if (movie->isValid()) {
            f->Movie = movie;
            f->Animation->setMovie(movie);
        } else {
            delete movie;
        }
    }
    if (CancelBtnShow) {
        f->CancelButton = new QPushButton(QStringLiteral("キャンセル"), f);
        f->CancelButton->setGeometry(152, 67, 76, 23);
        connect(f->CancelButton, &QPushButton::clicked, f, [f] { f->CancelPressed = true; });
    } else {
        // Without a button the parts move towards the middle of the 100 pixel height, to y 42 and
        // 30; x stays.
        f->Info->move(f->Info->x(), 100 / 2 - 8);
        f->Animation->move(f->Animation->x(), 100 / 2 - 20);
    }
    if (f->Movie)
        f->Movie->start();

    QRect area = owner ? owner->frameGeometry() : QRect();
    if (area.isEmpty()) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        f->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    f->move(area.center() - QPoint(f->width() / 2, f->height() / 2));
    // The window system keeps the progress above its owner: a click on the disabled
    // owner (its close box, say) must not bring it over the progress.
    if (QWidget *o = f->transientOwner()) {
        // winId creates the native windows; until then windowHandle can be null.
        f->winId();
        o->winId();
        if (f->windowHandle() && o->windowHandle())
            f->windowHandle()->setTransientParent(o->windowHandle());
    }
}

void TxAnimeProgressDialog::Show(QWidget *owner)
{
    build(owner);
    if (OnShow) {
        std::exception_ptr failure;
        // Queued, so OnShow starts only once exec runs its loop. An exception must not pass
        // through Qt's event loop, so it is kept and thrown again after Close.
        QTimer::singleShot(0, m_form, [this, &failure] {
            try {
                OnShow();
            } catch (...) {
                failure = std::current_exception();
            }
            if (m_form)
                m_form->accept();
        });
        m_form->exec();
        Close();
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    if (m_owner)
        m_owner->setEnabled(false);
    m_form->show();
    // Lets the window paint before the caller's work begins.
    QApplication::processEvents();
    QThread::msleep(50);
}

void TxAnimeProgressDialog::Close()
{
    if (m_owner)
        m_owner->setEnabled(true);
    if (m_form) {
        // Deleting clears the QPointer, so a second Close finds no form and does not run OnClose
        // again.
        delete m_form;
        if (OnClose)
            OnClose();
    }
    m_owner = nullptr;
}
