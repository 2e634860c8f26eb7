#pragma once
// Colours written as the accounting product writes them: 0x00BBGGRR (blue in the high
// byte, red in the low byte).

#include <QColor>

inline QColor colorFromBgr(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}
