#pragma once
// Width folding of Japanese text: half-width katakana and ASCII written full width, as
// the data list's name search compares names; the blanks of both widths that names and
// paths are trimmed of; and the width of text on a terminal.

#include <QString>

namespace platform {

/// text with every half-width character (katakana, letters, digits, signs, the blank)
/// in its full-width form; voiced marks join the kana before them ("ｶﾞ" becomes "ガ").
QString toFullWidth(const QString &text);

/// The columns text takes on a terminal: wide and full-width characters (kanji, kana,
/// full-width signs) two, combining marks none, everything else one.
int terminalColumns(QStringView text);

/// The longest start of text that fits into columns terminal columns.
QString leftColumns(const QString &text, int columns);

/// text without its leading and trailing half-width and full-width (U+3000) blanks; other
/// white space stays.
QString stripBlanks(const QString &text);

} // namespace platform
