/*
 * A single event filter on the application sees widget events before the widgets do. It turns
 * Enter on a focused push button into a click and passes each window being shown, popups and
 * tooltips excepted, to FitToAvailableScreen. That function keeps no state, so it can also be
 * called directly.
 */
#include "components/WindowRules.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace {

class WindowRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            auto *button = qobject_cast<QPushButton *>(watched);
            // The keypad's Enter carries KeypadModifier, so that flag is masked out; with Shift,
            // Ctrl or Alt the key keeps its normal handling.
            if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && button->hasFocus()
                && button->isEnabled() && button->isVisible()) {
                button->click();
                // Consumed, so that a dialog does not press its default button as well.
                return true;
            }
        } else if (event->type() == QEvent::Show) {
            if (auto *w = qobject_cast<QWidget *>(watched); w && w->isWindow() && !(w->windowType() == Qt::Popup)
                && !(w->windowType() == Qt::ToolTip))
                FitToAvailableScreen(*w);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void InstallWindowRules(QApplication &app)
{
    app.installEventFilter(new WindowRules(&app));
}

void FitToAvailableScreen(QWidget &window)
{
    QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame the window system draws around the window counts too, once known.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    const QSize room = area.size() - frame.expandedTo(QSize(0, 0));
    QSize size = window.size();
    if (size.width() > room.width() || size.height() > room.height()) {
        size = size.boundedTo(room);
        // resize never goes below the minimum size, so the minimum is lowered first: with room for
        // 700 and a minimum of 900, the height would stay 900.
        window.setMinimumSize(window.minimumSize().boundedTo(room));
        window.setMaximumSize(window.maximumSize().boundedTo(room));
        window.resize(size);
    }
    window.setMaximumSize(window.maximumSize().boundedTo(room));
    QRect placed(window.frameGeometry().topLeft(), size + frame);
    if (!area.contains(placed)) {
        // In an area from 0 to 1919, a window 400 wide gets a left edge of at most 1520. std::max
        // keeps the upper bound from falling below the lower one, as std::clamp requires.
        placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - placed.height() + 1)));
        window.move(placed.topLeft());
    }
}
