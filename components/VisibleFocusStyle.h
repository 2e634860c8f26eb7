#pragma once
// The application's style with the keyboard focus always drawn: Qt's Fusion style shows
// a button's focus frame only after Tab was pressed in its window, so the button that
// Enter would press was not to be seen after a click or a page change.

#include <QProxyStyle>

class VisibleFocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};
