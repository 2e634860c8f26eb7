#pragma once
// Width folding of Japanese text: half-width katakana and ASCII written full width, as
// the data list's name search compares names.

#include <QString>

namespace platform {

/// text with every half-width character (katakana, letters, digits, signs, the blank)
/// in its full-width form; voiced marks join the kana before them ("ｶﾞ" becomes "ガ").
QString toFullWidth(const QString &text);

} // namespace platform
