#pragma once
// TLogonBox ("ログイン"): the operator logs on to the system database before anything
// else can be done. The logon itself is decided by the system database's logon
// procedure; on success the operator fields of the shared settings are filled.

#include <QDialog>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class AppContext;
class TAppIniCreateBox;
class TDM;

class TLogonBox : public QDialog {
    Q_OBJECT
public:
    /// The logon goes through the context's data module; the boxes through its desktop.
    explicit TLogonBox(AppContext &ctx, QWidget *parent = nullptr);
    ~TLogonBox() override;

    /// Set when construction finished; the caller treats a dialog that is not ready as
    /// a failed logon.
    bool ready() const { return m_ready; }

public slots:
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *lblGroupID = nullptr;
    QLineEdit *txtGroupID = nullptr;
    QLineEdit *txtOpCode = nullptr;
    QLineEdit *txtPassword = nullptr;
    QGroupBox *grpConnection = nullptr;
    QRadioButton *btnSA = nullptr;
    QRadioButton *btnCS = nullptr;
    QPushButton *btnServerSettei = nullptr;
    QPushButton *btnUpPassword = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    void btnSAClick();
    void btnServerSetteiClick();

    AppContext &m_ctx;
    TDM &m_dm;
    std::unique_ptr<TAppIniCreateBox> m_serverSettings;
    bool m_ready = false;
};
