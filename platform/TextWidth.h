#pragma once
// Width folding of Japanese text: half-width katakana and ASCII written full width, as
// the data list's name search compares names; and the blanks of both widths that names
// and paths are trimmed of.

#include <QString>

namespace platform {

/// text with every half-width character (katakana, letters, digits, signs, the blank)
/// in its full-width form; voiced marks join the kana before them ("ｶﾞ" becomes "ガ").
QString toFullWidth(const QString &text);

/// text without its leading and trailing half-width and full-width (U+3000) blanks; other
/// white space stays.
QString stripBlanks(const QString &text);

} // namespace platform
