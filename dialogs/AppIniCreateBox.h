#pragma once
// "データサーバーの設定": the settings a computer needs to use a data server: its name,
// the data place (the folder on the server that holds the system database) and the
// database user and password of the installation, stored in the connection section of
// the local settings file (a file only its owner reads). The password is typed into a
// masked box and never shown.
//
// On Linux the data place is a folder of the server, entered as a path or chosen from the
// list: the folder the section names, then the design's places "<drive>:<ServerDir>"
// with each drive letter mapped to its directory by the DRIVES map of the local
// settings (an unmapped letter stands for "/").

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

    /// The data place: an editable list of folders on the server.

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void btnBrowseClick();
    void btnOkClick();

private:
    QLineEdit *txtHostName = nullptr;
    QComboBox *cmbDrive = nullptr;
    QLineEdit *txtUser = nullptr;
    QLineEdit *txtPassword = nullptr;

    void errorBox(const QString &text, bool yesButton = false);
    void fillDataPlaces();

    TSystemDef &m_def;
    platform::DesktopServices &m_desktop;
    bool m_ready = false;
    int m_sectionKind = 1;
};
