#pragma once
// TConsentBox: the framework's message box that asks for consent before something that
// cannot be undone (a copy over another data set, a deletion): a main text in red, the
// lines that explain it, a check box that states the consent, and OK / Cancel. OK is
// enabled only while the check box is ticked.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class DesktopServices;
}

class TConsentBox : public QDialog {
    Q_OBJECT
public:
    TConsentBox(const QString &caption, const QString &text, const QStringList &lines, const QString &consent,
                QWidget *parent = nullptr);

    /// Runs a box through the desktop; true only when it was closed with OK.
    static bool Ask(platform::DesktopServices &desktop, const QString &caption, const QString &text,
                    const QStringList &lines, const QString &consent);

    const QString &text() const { return m_text; }
    const QStringList &lines() const { return m_lines; }

private:
    QCheckBox *cboxConsent = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    QString m_text;
    QStringList m_lines;
};
