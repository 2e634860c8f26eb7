#include "VisibleFocusStyle.h"

#include <QStyleOption>

namespace {

// Draws with the option marked as focused by keyboard while the control has the focus.
// The option is the caller's own (of whatever subclass), so only its state is changed,
// and only for the drawing.
template <class Draw>
void drawWithFocusShown(const QStyleOption *option, Draw draw)
{
    if (!option || !(option->state & QStyle::State_HasFocus)) {
        draw(option);
        return;
    }
    auto *marked = const_cast<QStyleOption *>(option);
    const QStyle::State before = marked->state;
    marked->state |= QStyle::State_KeyboardFocusChange;
    draw(marked);
    marked->state = before;
}

} // namespace

void VisibleFocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    drawWithFocusShown(option, [&](const QStyleOption *o) { QProxyStyle::drawPrimitive(element, o, painter, widget); });
}

void VisibleFocusStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    drawWithFocusShown(option, [&](const QStyleOption *o) { QProxyStyle::drawControl(element, o, painter, widget); });
}

void VisibleFocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                           QPainter *painter, const QWidget *widget) const
{
    drawWithFocusShown(option, [&](const QStyleOption *o) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex *>(o), painter, widget);
    });
}
