#pragma once
// The parts every dialog of the framework's dialog base has: the hint memo HintArea
// under the controls, which shows the long hint of the focused control (the part after
// "|" of its "hint" property), and the function-key buttons, which act on a click and
// never take the focus.

#include <QString>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace framework {

/// The long part of a hint "short|long", with its CR LF line breaks as line feeds.
QString longHint(const QString &hint);

/// The read-only hint memo "HintArea" of dialog, 64 pixels high.
QPlainTextEdit *makeHintArea(QWidget *dialog);

/// Shows focused's long hint in area when focused belongs to dialog's window.
void showHint(QPlainTextEdit *area, const QWidget *dialog, const QWidget *focused);

/// A function-key button "btn<name>" of dialog with the caption text, never focused.
QPushButton *makeKeyButton(QWidget *dialog, const char *name, const QString &text = {});

/// The "ESC:ｷｬﾝｾﾙ" button "btnEsc" of dialog, never focused.
QPushButton *makeEscButton(QWidget *dialog);

} // namespace framework
