#pragma once
// "データサーバーの設定": the settings a computer needs to use a data server.

#include <QDialog>

class QComboBox;
class QLineEdit;

class TAppIniCreateBox : public QDialog {
    Q_OBJECT
public:
    explicit TAppIniCreateBox(QWidget *parent = nullptr);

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
    bool m_ready = false;
    int m_sectionKind = 1;
};
