#pragma once
// The parts every dialog of the framework's dialog base has: the framework's font, the
// hint memo HintArea under the controls, which shows the long hint of the focused
// control (the part after "|" of its "hint" property), and the function-key buttons,
// which act on a click and never take the focus.

#include <QDialog>
#include <QString>

#include <array>

class QBoxLayout;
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

/// The names of the full function-key row, F1 to F8 and F12.
inline constexpr std::array<const char *, 9> kKeyRow = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F12"};

} // namespace framework

/// The base of the framework's dialogs: the framework's font, the hint memo that follows
/// the focus, and the function-key row.
class TFrameworkDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFrameworkDialog(QWidget *parent = nullptr);
    ~TFrameworkDialog() override;

protected:
    /// The hint memo "HintArea"; null until addHintArea.
    QPlainTextEdit *hintArea() const { return m_hintArea; }
    /// Adds the hint memo to layout; from now on it shows the long hint of the focused
    /// control of this window.
    void addHintArea(QBoxLayout &layout);
    /// Adds the buttons "btn<name>" of names to row, into keys; their captions are the
    /// bare "<name>:" when bare is set, else empty until the dialog gives them theirs.
    template <size_t N>
    void addKeys(QBoxLayout &row, std::array<QPushButton *, N> &keys, const std::array<const char *, N> &names, bool bare)
    {
        for (size_t k = 0; k < N; ++k)
            keys[k] = addKey(row, names[k], bare);
    }
    /// From now on (the window built) the hint memo follows the focus, and focusMoved
    /// hears of every move.
    void followFocus();
    /// Shows widget's long hint in the hint memo.
    void showHintOf(QWidget *widget);
    /// The focus moved to now (after the hint memo followed it).
    virtual void focusMoved(QWidget *now);

private:
    QPushButton *addKey(QBoxLayout &row, const char *name, bool bare);

    QPlainTextEdit *m_hintArea = nullptr;
};
