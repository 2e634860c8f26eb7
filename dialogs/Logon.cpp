/*
 * Builds the login window and turns the typed operator code and password into a logon attempt. The
 * constructor fits the window to the shared settings, which decide whether the group entry and the
 * connection choice appear. Switching a radio button writes the choice to those settings through
 * btnSAClick straight away, before OK is pressed. OKBtnClick collects the input, lets
 * RunLogonAttempt decide, and then accepts, stays open or rejects.
 */
#include "Logon.h"

#include "components/DigitsValidator.h"
#include "context/AppContext.h"
#include "datastore/DataModule.h"
#include "platform/DesktopServices.h"

#include "datastore/LogonProcedure.h"
#include "dialogs/AppIniCreateBox.h"
#include "config/SystemDef.h"
#include "platform/MessageBox.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>



TLogonBox::TLogonBox(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_dm(ctx.dm())
{
    TSystemDef &def = m_dm.settings();
    setObjectName(QStringLiteral("LogonBox"));
    setWindowTitle(QStringLiteral("ログイン"));
    auto *top = new QVBoxLayout(this);

    Label1 = new QLabel(QStringLiteral("%1 を利用するには、").arg(def.AppDisplayName));
    Label2 = new QLabel;
    Label3 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    top->addWidget(Label1);
    top->addWidget(Label2);
    top->addWidget(Label3);

    auto *form = new QFormLayout;
    // One validator serves both the group and the code field; the dialog owns it.
    const auto digits = new DigitsValidator(this);
    lblGroupID = new QLabel(QStringLiteral("グループ:"));
    lblGroupID->setObjectName(QStringLiteral("lblGroupID"));
    txtGroupID = new QLineEdit;
    txtGroupID->setObjectName(QStringLiteral("txtGroupID"));
    txtGroupID->setMaxLength(16);
    txtGroupID->setEchoMode(QLineEdit::Password);
    txtGroupID->setValidator(digits);
    txtOpCode = new QLineEdit;
    txtOpCode->setObjectName(QStringLiteral("txtOpCode"));
    txtOpCode->setMaxLength(9);
    txtOpCode->setValidator(digits);
    txtOpCode->setToolTip(QStringLiteral("オペレータコードを入力します。"));
    txtPassword = new QLineEdit;
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setMaxLength(16);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setToolTip(QStringLiteral("パスワードを入力します。"));
    form->addRow(lblGroupID, txtGroupID);
    form->addRow(QStringLiteral("コード:"), txtOpCode);
    form->addRow(QStringLiteral("パスワード:"), txtPassword);
    top->addLayout(form);

    grpConnection = new QGroupBox;
    grpConnection->setObjectName(QStringLiteral("grpConnection"));
    auto *connection = new QHBoxLayout(grpConnection);
    btnSA = new QRadioButton(QStringLiteral("スタンドアロン"));
    btnSA->setObjectName(QStringLiteral("btnSA"));
    btnSA->setToolTip(QStringLiteral("このコンピュータで管理しているデータを処理します。"));
    btnCS = new QRadioButton(QStringLiteral("クライアント(C/S)"));
    btnCS->setObjectName(QStringLiteral("btnCS"));
    btnCS->setToolTip(QStringLiteral("ネットワークに接続して、サーバーで管理しているデータを処理します。"));
    btnServerSettei = new QPushButton(QStringLiteral("サーバー設定"));
    btnServerSettei->setObjectName(QStringLiteral("btnServerSettei"));
    btnServerSettei->setToolTip(QStringLiteral("データサーバーの情報を設定します。"));
    connection->addWidget(btnSA);
    connection->addWidget(btnCS);
    connection->addWidget(btnServerSettei);
    top->addWidget(grpConnection);

    auto *buttons = new QHBoxLayout;
    btnUpPassword = new QPushButton(QStringLiteral("パスワードを変更 "));
    btnUpPassword->setObjectName(QStringLiteral("btnUpPassword"));
    btnUpPassword->setToolTip(QStringLiteral("パスワードを変更します。"));
    btnUpPassword->setVisible(def.RunMode != 0);
    buttons->addWidget(btnUpPassword);
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);

    // 1: the group entry only for server-based computing with groups.
    const bool groupShown = def.ConnectionMode == SBC && def.GroupMode;
    lblGroupID->setVisible(groupShown);
    txtGroupID->setVisible(groupShown);
    Label2->setText(groupShown ? QStringLiteral("グループ、オペレータコードとパスワードを入力して下さい。")
                               : QStringLiteral("オペレータコードとパスワードを入力して下さい。"));

    // 2-3: the connection chosen last time (the radio handler runs, as a click would);
    // no choice of connection for server-based computing or edition 2.
    connect(btnSA, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    // Switching from one button to the other toggles both, so the handler runs twice. It reads
    // btnCS instead of the signal's argument, so both runs see the same choice.
    connect(btnCS, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    // The box has two owners, this pointer and the Qt parent. The pointer is destroyed first, and
    // the box then leaves the parent's list of children, so it is deleted once.
    m_serverSettings = std::make_unique<TAppIniCreateBox>(def, m_ctx.desktop(), this);
    if (ClientServerChosenAtStart(def))
        btnCS->setChecked(true);
    else
        btnSA->setChecked(true);
    // Hiding the group comes after the preset above, so a button is checked even when the operator
    // has no choice. OKBtnClick still reads that state.
    if (!ConnectionChoiceOffered(def))
        grpConnection->hide();

    connect(OKBtn, &QPushButton::clicked, this, &TLogonBox::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnServerSettei, &QPushButton::clicked, this, [this] { btnServerSetteiClick(); });
    connect(txtPassword, &QLineEdit::returnPressed, OKBtn, qOverload<>(&QWidget::setFocus));
    // Set last, so ready() reports true only when every widget and connection above is in place.
    m_ready = true;
}

// Defined here because the unique_ptr member can only delete TAppIniCreateBox where that type is
// complete; the header merely declares it.
TLogonBox::~TLogonBox() = default;

void TLogonBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set again on each showing because btnSAClick returns early in SBC mode and would leave the
    // button's state untouched.
    btnServerSettei->setEnabled(btnCS->isChecked());
    // isVisible is only meaningful once the dialog itself is being shown, so the first field is
    // chosen here and not in the constructor.
    if (txtGroupID->isVisible())
        txtGroupID->setFocus();
    else
        txtOpCode->setFocus();
}

void TLogonBox::btnSAClick()
{
    TSystemDef &def = m_dm.settings();
    // In SBC mode the radio buttons have no effect on the settings.
    if (def.ConnectionMode == SBC)
        return;
    ApplyConnectionChoice(def, btnCS->isChecked());
    // Server settings matter only to a client connection, so the button follows btnCS.
    btnServerSettei->setEnabled(btnCS->isChecked());
}

void TLogonBox::btnServerSetteiClick()
{
    // A settings box that did not finish its construction is not opened; the click then does
    // nothing.
    if (m_serverSettings && m_serverSettings->ready())
        m_ctx.desktop().runDialog(*m_serverSettings);
}

void TLogonBox::OKBtnClick()
{
    LogonAttempt attempt;
    // The connection kind comes from the settings together with the radio state at this moment, so
    // a change made since the last attempt counts.
    attempt.connectKind = LogonConnectKind(m_dm.settings(), btnCS->isChecked());
    attempt.codeText = txtOpCode->text();
    attempt.password = txtPassword->text();
    switch (RunLogonAttempt(m_dm, attempt)) {
    case LogonOutcome::LoggedOn:
        accept();
        break;
    // A refusal keeps the dialog open for another try with the typed text still in the fields. The
    // cursor moves to the code field only when the attempt asks for it.
    case LogonOutcome::Refused:
        if (attempt.focusCode)
            txtOpCode->setFocus();
        break;
    // Unlike a refusal, a failure ends the dialog, and the caller sees the same result as after
    // Cancel.
    case LogonOutcome::Failed:
        reject();
        break;
    }
}
