#include "LogonProcedure.h"

#include "LogonMarks.h"

#include "platform/DesktopServices.h"

#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "datastore/DataModule.h"
#include "datastore/DbErrorText.h"
#include "firebird/Statement.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

using platform::MessageKind;
using rdr::fb::FbError;

namespace {

const QString kWrongCode = QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");

void errorBox(platform::DesktopServices &desktop, const QString &text)
{
    desktop.showMessage(MessageKind::Error, text);
}

QString solutionName(int kind)
{
    static const char *const names[] = {"", "GO-Global", "RDS", "XenDesktop"};
    // Kind 0 and values outside the table give empty text, so the cause line then names no
    // product.
    return kind >= 0 && kind <= 3 ? QString::fromLatin1(names[kind]) : QString();
}

// Why the system database could not be reached, by connection mode.
QStringList causeList(const TSystemDef &def, int mode)
{
    const QString head = QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。");
    const QString service = QStringLiteral("サーバー上でFireBirdサービスが起動しているか確認して下さい。");
    const QString settings = QStringLiteral("ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。");
    const QString firewall = QStringLiteral("Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                            "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
    if (mode == SERVER)
        return {head, QStringLiteral("１）") + service, QStringLiteral("２）") + settings, QStringLiteral("３）") + firewall};
    if (mode == SBC)
        return {head,
                QStringLiteral("１）%1ソリューションが正常に動作しているか確認して下さい。").arg(solutionName(def.SolutionKind)),
                QStringLiteral("２）") + service, QStringLiteral("３）") + settings, QStringLiteral("４）") + firewall};
    // Remaining modes open the database as a file, so the causes are about the file and not about
    // a server.
    return {head, QStringLiteral("１）データファイルが見つからない。"), QStringLiteral("２）別のプロセスがデータファイルを使用中。")};
}

// Where the settings of the connection are put right, by connection mode.
QString settingsPlace(int mode)
{
    return mode == SBC ? QStringLiteral("[データサーバーの設定]を起動し、") : QStringLiteral("ログイン画面の[サーバー設定]ボタンを押して、");
}

// The box of a system database that could not be reached or refused the connection:
// the cause list where the Part gives one, else the error in Japanese and what to check.
QStringList connectionFailureLines(const TSystemDef &def, const FbError &e)
{
    if (e.is(isc_io_error) || e.isLostConnection())
        return causeList(def, def.ConnectionMode);
    const QString head = QStringLiteral("財務システムデータベースの接続処理に失敗しました。");
    const QString details = QStringLiteral("[例外内容]");
    if (e.is(isc_login)) {
        return QStringList{head, details} + DbErrorUserText(e).split(u'\r')
            << settingsPlace(def.ConnectionMode) + QStringLiteral("データベースのユーザーとパスワードが正しく設定されているか確認して下さい。");
    }
    if (e.is(isc_conf_access_denied)) {
        // The server's configuration keeps its databases to its data root.
        return {head, details,
                QStringLiteral("%1 （データサーバーの設定により、%2 のデータベースは利用できません）").arg(qint64(e.iscCode())).arg(def.SystemDataFolder),
                settingsPlace(def.ConnectionMode) + QStringLiteral("データの場所がデータサーバーのデータフォルダになっているか確認して下さい。")};
    }
    return QStringList{head, details} + DbErrorUserText(e).split(u'\r');
}

// Connects the system database; shows what went wrong in one box and returns false on
// failure. Nothing is written on the way: the box is the whole outcome.
bool connectSystemDatabase(TDM &dm)
{
    const TSystemDef &def = dm.settings();
    platform::DesktopServices &desktop = dm.errors().desktop();
    dm.Def.IBDatabaseDEF.detach();
    try {
        return dm.Def.fnAccDefConnected(def.ServerHost);
    } catch (const DbFailure &failure) {
        if (const FbError *e = failure.databaseError())
            desktop.showLines(MessageKind::Information, connectionFailureLines(def, *e));
        else
            desktop.showLines(MessageKind::Information, {QStringLiteral("財務システムデータベースの接続処理に失敗しました。"),
                                                           QStringLiteral("[例外内容]"), failure.detail()});
    }
    return false;
}

// The operator's name and flags; a failed read leaves them empty and the logon stands.
void readOperator(const TSystemDef &def, rdr::fb::Transaction &tr, int loginCode, QString &name, int &jimusho,
                  bool &myNumberAdmin)
{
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
        // The second query can fail after the first has filled name and jimusho, so all three are
        // reset and the caller never sees a half-read operator.
        name.clear();
        jimusho = 0;
        myNumberAdmin = false;
    }
}

} // namespace

bool ConnectionChoiceOffered(const TSystemDef &def)
{
    // With SBC the mode is fixed, and edition 2 offers no choice either.
    return def.ConnectionMode != SBC && def.EditionFlag != 2;
}

bool ClientServerChosenAtStart(const TSystemDef &def)
{
    // The stored kind counts only where the choice is offered; any value but 0 then means
    // client/server.
    return ConnectionChoiceOffered(def) && ReadConnectKind(def) != 0;
}

void ApplyConnectionChoice(TSystemDef &def, bool clientServerChosen)
{
    // SBC is kept whatever was chosen; other modes are overwritten with SERVER or LOCAL.
    if (def.ConnectionMode == SBC)
        return;
    def.ConnectionMode = clientServerChosen ? SERVER : LOCAL;
}

// Gives the kind without changing the settings, unlike ApplyConnectionChoice. Modes above SBC
// ignore the choice and count as LOCAL.
int LogonConnectKind(const TSystemDef &def, bool clientServerChosen)
{
    const int mode = def.ConnectionMode;
    if (mode == SBC)
        return SBC;
    if (mode > SBC)
        return LOCAL;
    return clientServerChosen ? SERVER : LOCAL;
}

LogonOutcome RunLogonAttempt(TDM &dm, LogonAttempt &attempt)
{
    TSystemDef &def = dm.settings();
    platform::DesktopServices &desktop = dm.errors().desktop();
    attempt.focusCode = false;
    if (LoadConnectionSection(def, attempt.connectKind) != 1) {
        errorBox(desktop, QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。"));
        return LogonOutcome::Refused;
    }

    // Codes below 10 never reach the database.
    const int opCode = attempt.codeText.toInt();
    if (opCode < 10) {
        errorBox(desktop, kWrongCode);
        attempt.focusCode = true;
        return LogonOutcome::Refused;
    }

    // A data server needs its name and data folder.
    if (def.ConnectionMode == SERVER || def.ConnectionMode == SBC) {
        const QString advice = def.ConnectionMode == SERVER
                                   ? QStringLiteral("[サーバー設定]ボタンを押して正しい情報を入力して下さい。")
                                   : QStringLiteral("[データサーバーの設定]を起動し正しい情報を入力して下さい。");
        if (def.ServerHost.isEmpty()) {
            errorBox(desktop, QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r") + advice);
            return LogonOutcome::Refused;
        }
        if (def.SystemDataFolder.isEmpty()) {
            errorBox(desktop, QStringLiteral("データサーバー上のデータパスが設定されていません。\r") + advice);
            return LogonOutcome::Refused;
        }
    }

    if (!connectSystemDatabase(dm))
        return LogonOutcome::Refused;

    rdr::fb::Transaction &tr = dm.Def.IBTransactionDEF;
    // Records left by runs of this computer that died no longer hold their operators.
    try {
        logonmarks::TakeBackDeadLogons(def, tr);
    } catch (const FbError &e) {
        dm.errors().report(e, QStringLiteral("TLogonBox.TakeBackDeadLogons"), QString());
    }
    try {
        rdr::fb::TransactionScope scope(tr);
        def.OperatorCode = 0;
        const QString procedure = def.ConnectionMode == SBC ? QStringLiteral("TE_LOGONUSERTEST") : QStringLiteral("LOGONUSERTEST");
        rdr::fb::Statement logon(tr, QStringLiteral("SELECT NUM,LOGINCODE,JOBLEVEL FROM %1(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)")
                                         .arg(procedure));
        logon.set(QStringLiteral("PCNAME"), def.ComputerName)
            .set(QStringLiteral("GROUPID"), def.GroupId)
            .set(QStringLiteral("OPCODE"), opCode)
            .set(QStringLiteral("APPVERSION"), 2)
            .set(QStringLiteral("PASWORD"), attempt.password);
        const auto answer = logon.first();
        const int num = answer ? (*answer)[u"NUM"].toInt() : -1;
        const int loginCode = answer ? (*answer)[u"LOGINCODE"].toInt() : 0;
        const int jobLevel = answer ? (*answer)[u"JOBLEVEL"].toInt() : 0;
        scope.commit();

        if (num == -1) {
            errorBox(desktop, kWrongCode);
            attempt.focusCode = true;
            return LogonOutcome::Refused;
        }
        if (num == -3) {
            errorBox(desktop, QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"));
            return LogonOutcome::Refused;
        }
        if (num != 0 && num != 1)
            return LogonOutcome::Refused;

        def.OperatorCode = def.GroupId * 10000 + loginCode;
        QString name;
        int jimusho = 0;
        bool myNumberAdmin = false;
        readOperator(def, tr, loginCode, name, jimusho, myNumberAdmin);
        def.OperatorName = name;
        def.JobLevel = jobLevel;
        def.OfficeOperator = jimusho == 1;
        def.LoginCode = loginCode;
        def.MyNumberAdmin = myNumberAdmin;
        def.ServerTempFolder.clear();
        // The server's temporary folder lies inside its data place: the server works on
        // files only below its data roots, and a drive of this computer names nothing there.
        if (def.ConnectionMode == SERVER || def.ConnectionMode == SBC)
            def.ServerTempFolder = platform::joinPath(def.SystemDataFolder, def.ServerTempDir);
        if (def.EditionFlag == 2)
            def.JobLevel = 0;
        WriteConnectKind(def, attempt.connectKind);
        // The note only helps a later run take the record back: the logon stands without it.
        try {
            logonmarks::NoteLogon(def, tr);
        } catch (const std::exception &e) {
            qWarning("The logon record was not noted: %s", e.what());
        }
        return LogonOutcome::LoggedOn;
    } catch (const FbError &e) {
        // The transaction scope has rolled back what the attempt started.
        dm.errors().report(e, QStringLiteral("TLogonBox.OKBtnClick"), QString());
        errorBox(desktop, QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(def.AppDisplayName));
    } catch (const std::exception &e) {
        errorBox(desktop, QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(def.AppDisplayName) + u'\r' +
                 QString::fromUtf8(e.what()));
    }
    return LogonOutcome::Failed;
}
