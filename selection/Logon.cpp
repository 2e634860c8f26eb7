/*
 * Shows the logon dialog, connects to the system database and records the operator who logged on
 * in the shared SystemDef(). The radio buttons write the connection mode there at once, and
 * OKBtnClick reads it back to load the matching settings, check them, connect and run the logon
 * procedure. A refused logon leaves the dialog open for another try, while an exception in the
 * logon step closes it as rejected. The operator's fields in SystemDef() are filled before
 * accept(), so the caller can use them as soon as the dialog returns accepted.
 */
#include "Logon.h"

#include "app/AppIniCreateBox.h"
#include "app/FolderLayout.h"
#include "app/SystemDef.h"
#include "datastore/DataModule.h"
#include "firebird/Statement.h"
#include "platform/DriveMap.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using platform::MessageKind;
using rdr::fb::FbError;

namespace {

const QString kWrongCode = QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");

void errorBox(const QString &text)
{
    platform::showMessage(MessageKind::Error, text);
}

// Kinds 1 to 3 index the table; 0 and anything outside it give an empty name. The upper bound must
// move with the table when a name is added.
QString solutionName(int kind)
{
    static const char *const names[] = {"", "GO-Global", "RDS", "XenDesktop"};
    return kind >= 0 && kind <= 3 ? QString::fromLatin1(names[kind]) : QString();
}

// Why the system database could not be reached, by connection mode.
QStringList causeList(int mode)
{
    const QString head = QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。");
    const QString service = QStringLiteral("サーバー上でFireBirdサービスが起動しているか確認して下さい。");
    const QString settings = QStringLiteral("ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。");
    const QString firewall = QStringLiteral("Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                            "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
    // The causes are numbered by hand in each list, so adding one means renumbering those after
    // it. The SBC list puts the remote desktop solution first, which shifts the service, settings
    // and firewall hints down by one.
    if (mode == SERVER)
        return {head, QStringLiteral("１）") + service, QStringLiteral("２）") + settings, QStringLiteral("３）") + firewall};
    if (mode == SBC)
        return {head,
                QStringLiteral("１）%1ソリューションが正常に動作しているか確認して下さい。").arg(solutionName(SystemDef().SolutionKind)),
                QStringLiteral("２）") + service, QStringLiteral("３）") + settings, QStringLiteral("４）") + firewall};
    return {head, QStringLiteral("１）データファイルが見つからない。"), QStringLiteral("２）別のプロセスがデータファイルを使用中。")};
}

} // namespace

// Builds the widgets first, then applies the mode found in SystemDef(). Restoring the last
// connection changes that mode even if the user cancels, because the radio handler writes it
// straight away.
TLogonBox::TLogonBox(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    TSystemDef &def = SystemDef();
    setWindowTitle(QStringLiteral("ログイン"));
    auto *top = new QVBoxLayout(this);

    Label1 = new QLabel(QStringLiteral("%1 を利用するには、").arg(def.AppDisplayName));
    Label2 = new QLabel;
    Label3 = new QLabel;
    top->addWidget(Label1);
    top->addWidget(Label2);
    top->addWidget(Label3);

    auto *form = new QFormLayout;
    const auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    lblGroupID = new QLabel(QStringLiteral("グループ:"));
    txtGroupID = new QLineEdit;
    txtGroupID->setMaxLength(16);
    txtGroupID->setEchoMode(QLineEdit::Password);
    txtGroupID->setValidator(digits);
    txtOpCode = new QLineEdit;
    txtOpCode->setObjectName(QStringLiteral("txtOpCode"));
    // Nine digits at most keep toInt() in OKBtnClick from overflowing: 999999999 is below the int
    // limit of 2147483647.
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
    auto *connection = new QHBoxLayout(grpConnection);
    btnSA = new QRadioButton(QStringLiteral("スタンドアロン"));
    btnSA->setToolTip(QStringLiteral("このコンピュータで管理しているデータを処理します。"));
    btnCS = new QRadioButton(QStringLiteral("クライアント(C/S)"));
    btnCS->setToolTip(QStringLiteral("ネットワークに接続して、サーバーで管理しているデータを処理します。"));
    btnServerSettei = new QPushButton(QStringLiteral("サーバー設定"));
    btnServerSettei->setToolTip(QStringLiteral("データサーバーの情報を設定します。"));
    connection->addWidget(btnSA);
    connection->addWidget(btnCS);
    connection->addWidget(btnServerSettei);
    top->addWidget(grpConnection);

    auto *buttons = new QHBoxLayout;
    btnUpPassword = new QPushButton(QStringLiteral("パスワードを変更 "));
    btnUpPassword->setToolTip(QStringLiteral("パスワードを変更します。"));
    btnUpPassword->setVisible(def.RunMode != 0);
    buttons->addWidget(btnUpPassword);
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);

    // 1: the group entry only for server-based computing with groups.
    const bool groupShown = def.ConnectionMode == SBC && def.GroupMode;
    lblGroupID->setVisible(groupShown);
    txtGroupID->setVisible(groupShown);
    Label2->setText(groupShown ? QStringLiteral("グループ、オペレータコードとパスワードを入力して下さい。")
                               : QStringLiteral("オペレータコードとパスワードを入力して下さい。"));

    // 2: the connection chosen last time (the radio handler runs, as a click would).
    connect(btnSA, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    // Both buttons share one handler, which looks only at btnCS, so it gives the same result
    // whichever of the two reports the change. The connections must stand before setChecked below,
    // or the restored choice would not reach SystemDef().
    connect(btnCS, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    m_settings = std::make_unique<TAppIniCreateBox>(this);
    if (ReadConnectKind() != 0)
        btnCS->setChecked(true);
    else
        btnSA->setChecked(true);

    // 3: no choice of connection for server-based computing or the reseller edition.
    if (def.ConnectionMode == SBC || def.EditionFlag == 2) {
        // For the reseller edition, checking btnSA makes the mode LOCAL even when the last choice
        // was the server. Under SBC the handler returns early, so the mode stays SBC although
        // btnSA is checked.
        grpConnection->hide();
        btnSA->setChecked(true);
    }

    connect(OKBtn, &QPushButton::clicked, this, &TLogonBox::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnServerSettei, &QPushButton::clicked, this, [this] { btnServerSetteiClick(); });
    connect(txtPassword, &QLineEdit::returnPressed, OKBtn, qOverload<>(&QWidget::setFocus));
    m_ready = true;
}

TLogonBox::~TLogonBox() = default;

// The focus is chosen here and not in the constructor because isVisible() is false for a child
// until its dialog is shown. The button state is set again too, since btnSAClick leaves it alone
// under SBC.
void TLogonBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    btnServerSettei->setEnabled(btnCS->isChecked());
    if (txtGroupID->isVisible())
        txtGroupID->setFocus();
    else
        txtOpCode->setFocus();
}

// Handles a change of either radio button. SBC is not a choice made in this dialog, so it must not
// be overwritten; any other mode becomes SERVER or LOCAL.
void TLogonBox::btnSAClick()
{
    TSystemDef &def = SystemDef();
    if (def.ConnectionMode == SBC)
        return;
    def.ConnectionMode = btnCS->isChecked() ? SERVER : LOCAL;
    btnServerSettei->setEnabled(btnCS->isChecked());
}

void TLogonBox::btnServerSetteiClick()
{
    if (m_settings && m_settings->ready())
        m_settings->exec();
}

// Each check that fails shows its message and returns with the dialog still open, so the user can
// correct the entry and press OK again. The cheap checks come first, and the database is contacted
// only when all of them have passed.
void TLogonBox::OKBtnClick()
{
    TSystemDef &def = SystemDef();
    // 1-2: the connection settings of the chosen kind.
    int kind = LOCAL;
    if (def.ConnectionMode == SBC)
        kind = SBC;
    else if (def.ConnectionMode > SBC)
        kind = LOCAL;
    else
        kind = btnCS->isChecked() ? SERVER : LOCAL;
    // Only a result of 1 counts as loaded. This runs on each press of OK, so settings edited
    // through btnServerSettei since the last attempt are read again.
    if (LoadConnectionSection(kind) != 1) {
        errorBox(QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。"));
        return;
    }

    // 3: codes below 10 never reach the database.
    const int opCode = txtOpCode->text().toInt();
    // An empty field converts to 0 and is refused here as well; "9" is refused and "10" goes on.
    // The message is the one for a wrong password, so it does not tell which of the two was at
    // fault.
    if (opCode < 10) {
        errorBox(kWrongCode);
        txtOpCode->setFocus();
        return;
    }

    // 4: a data server needs its name and data folder.
    if (def.ConnectionMode == SERVER || def.ConnectionMode == SBC) {
        const QString advice = def.ConnectionMode == SERVER
                                   ? QStringLiteral("[サーバー設定]ボタンを押して正しい情報を入力して下さい。")
                                   : QStringLiteral("[データサーバーの設定]を起動し正しい情報を入力して下さい。");
        // LOCAL skips these checks, as it needs no host name.
        if (def.ServerHost.isEmpty()) {
            errorBox(QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r") + advice);
            return;
        }
        if (def.SystemDataFolder.isEmpty()) {
            errorBox(QStringLiteral("データサーバー上のデータパスが設定されていません。\r") + advice);
            return;
        }
    }

    if (!connectSystemDatabase())
        return;
    // On false there is nothing left to do: either the dialog stays open for another try, or
    // runLogonProcedure has already called reject().
    if (runLogonProcedure(opCode, kind))
        accept();
}

// Turns exceptions from the connection attempt into a message and false, so that OKBtnClick only
// has to test the result.
bool TLogonBox::connectSystemDatabase()
{
    const TSystemDef &def = SystemDef();
    // An earlier press of OK may have left a connection to another server open; it is dropped so
    // that the attempt uses the settings just loaded.
    m_dm.IBDatabaseDEF.detach();
    try {
        return m_dm.fnAccDefConnected(def.ServerHost, false);
    } catch (const FbError &e) {
        QStringList lines;
        // These two codes mean that the file or server could not be reached, so the user gets a
        // list of likely causes for the mode. Other errors show the code and the database's own
        // text.
        if (e.iscCode() == rdr::fb::gds::io_error || e.iscCode() == rdr::fb::gds::network_error) {
            lines = causeList(def.ConnectionMode);
        } else {
            lines = {QStringLiteral("財務システムデータベースの接続処理に失敗しました。"), QStringLiteral("[例外内容]"),
                     QStringLiteral("%1 %2").arg(qint64(e.iscCode())).arg(e.message())};
        }
        platform::showLines(MessageKind::Information, lines);
    } catch (const std::exception &e) {
        platform::showLines(MessageKind::Information, {QStringLiteral("財務システムデータベースの接続処理に失敗しました。"),
                                                       QStringLiteral("[例外内容]"), QString::fromUtf8(e.what())});
    }
    return false;
}

// Asks the database's logon procedure about the operator and, when it agrees, fills SystemDef().
// Two transactions run one after the other on the same object: the first for the procedure, the
// second for the operator's details, which the logon can do without.
bool TLogonBox::runLogonProcedure(int opCode, int connectKind)
{
    TSystemDef &def = SystemDef();
    rdr::fb::Transaction &tr = m_dm.IBTransactionDEF;
    try {
        rdr::fb::TransactionScope scope(tr);
        // Cleared before the query, so that a refused logon does not leave the code of an earlier
        // operator in place.
        def.OperatorCode = 0;
        const QString procedure = def.ConnectionMode == SBC ? QStringLiteral("TE_LOGONUSERTEST") : QStringLiteral("LOGONUSERTEST");
        rdr::fb::Statement logon(tr, QStringLiteral("SELECT NUM,LOGINCODE,JOBLEVEL FROM %1(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)")
                                         .arg(procedure));
        logon.set(QStringLiteral("PCNAME"), def.ComputerName)
            .set(QStringLiteral("GROUPID"), def.GroupId)
            .set(QStringLiteral("OPCODE"), opCode)
            .set(QStringLiteral("APPVERSION"), 2)
            .set(QStringLiteral("PASWORD"), txtPassword->text());
        const auto answer = logon.first();
        // No row at all is treated like -1, a wrong code or password.
        const int num = answer ? (*answer)[u"NUM"].toInt() : -1;
        const int loginCode = answer ? (*answer)[u"LOGINCODE"].toInt() : 0;
        const int jobLevel = answer ? (*answer)[u"JOBLEVEL"].toInt() : 0;
        // Commits for refused logons too, and before any message box, so no transaction stays open
        // while the user reads. It must also come before the second scope below, which uses the
        // same transaction.
        scope.commit();

        if (num == -1) {
            errorBox(kWrongCode);
            txtOpCode->setFocus();
            return false;
        }
        if (num == -3) {
            errorBox(QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"));
            return false;
        }
        if (num != 0 && num != 1)
            return false;

        // Group and login code are packed into one number: group 3 with login code 25 gives 30025.
        // The login code is the one the procedure returned, not the one typed.
        def.OperatorCode = def.GroupId * 10000 + loginCode;
        QString name;
        int jimusho = 0;
        bool myNumberAdmin = false;
        // A database error in here is caught below, and the locals keep what was read so far. If
        // the first query fails they hold their defaults; if only the second fails, name and
        // jimusho are kept and myNumberAdmin stays false.
        try {
            rdr::fb::TransactionScope read(tr);
            rdr::fb::Statement op(tr, QStringLiteral("SELECT OPNAME,JIMUSHO,OKINIIRI FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
            op.set(QStringLiteral("GROUPID"), def.GroupId).set(QStringLiteral("OPCODE"), loginCode);
            rdr::fb::ResultSet rows = op.open();
            while (rows.next()) { // the last row wins
                name = rows.row()[u"OPNAME"].toString();
                jimusho = rows.row()[u"JIMUSHO"].toInt();
            }
            rows.close();
            rdr::fb::Statement adm(tr, QStringLiteral("SELECT MYNUMBER_ADM FROM OPERATOR WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"));
            adm.set(QStringLiteral("GROUPID"), def.GroupId).set(QStringLiteral("OPCODE"), loginCode);
            rdr::fb::ResultSet admRows = adm.open();
            while (admRows.next())
                myNumberAdmin = admRows.row()[u"MYNUMBER_ADM"].toInt() == 1;
            admRows.close();
            read.commit();
        } catch (const FbError &) {
            // The operator's name and flags stay empty; the logon itself stands.
        }
        def.OperatorName = name;
        def.JobLevel = jobLevel;
        def.OfficeOperator = jimusho == 1;
        def.LoginCode = loginCode;
        def.MyNumberAdmin = myNumberAdmin;
        // Cleared first, so a LOCAL logon ends with no server folder instead of one from an
        // earlier logon.
        def.ServerTempFolder.clear();
        if (def.ConnectionMode == SERVER || def.ConnectionMode == SBC) {
            // ServerTempDir is placed under the local directory that belongs to the drive of the
            // data folder, so the temporary folder follows the data when that drive changes.
            const QString drive = platform::driveOfPath(def.LocalSettingsPath, def.SystemDataFolder);
            def.ServerTempFolder = platform::joinPath(platform::driveDirectory(def.LocalSettingsPath, drive), def.ServerTempDir);
        }
        // Must follow the assignment of JobLevel above, because it overrides the level the
        // procedure returned.
        if (def.EditionFlag == 2)
            def.JobLevel = 0;
        // Stored only after a successful logon, so a failed attempt does not change the connection
        // offered next time.
        WriteConnectKind(connectKind);
        return true;
    } catch (const FbError &e) {
        // The exception may arrive after a commit, when there is no transaction left to roll back.
        if (tr.isActive())
            tr.rollback();
        m_dm.ReportDbError(e, QStringLiteral("TLogonBox.OKBtnClick"), QString());
        errorBox(QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(def.AppDisplayName));
    } catch (const std::exception &e) {
        if (tr.isActive())
            tr.rollback();
        errorBox(QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(def.AppDisplayName) + u'\r' +
                 QString::fromUtf8(e.what()));
    }
    // Reached only after an exception. Unlike a wrong password this ends the dialog, in line with
    // the message that the program will close.
    reject();
    return false;
}
