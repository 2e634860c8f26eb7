#pragma once
// "データサーバーの設定": the settings a computer needs to use a data server.

#include <QDialog>

class QComboBox;
class QLineEdit;
struct TSystemDef;
namespace platform {
class DesktopServices;
}

class TAppIniCreateBox : public QDialog {
    Q_OBJECT
public:
    /// The dialog edits the connection settings of def (and the local settings file);
    /// its boxes and the host list go through desktop.
    TAppIniCreateBox(TSystemDef &def, platform::DesktopServices &desktop, QWidget *parent = nullptr);

    /// Set when construction finished; callers test it before use.
    bool ready() const { return m_ready; }

    QLineEdit *txtHostName = nullptr;
    QComboBox *cmbDrive = nullptr;
    QLineEdit *txtDataPath = nullptr;
    QLineEdit *txtUser = nullptr;
    QLineEdit *txtPassword = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void btnBrowseClick();
    void btnOkClick();

private:
    void errorBox(const QString &text, bool yesButton = false);

    TSystemDef &m_def;
    platform::DesktopServices &m_desktop;
    bool m_ready = false;
    int m_sectionKind = 1;
};
