/*
 * Turns a failure into two log files and at most one message box. A DbFailure with a database
 * error goes to the overload that takes an FbError, which logs before it shows; any other cause is
 * shown without a log entry. A lost connection or a server consistency error sets m_fatal, and the
 * logging overload tests that flag first, so database errors that follow while the program closes
 * leave neither an entry nor a message.
 */
#include "datastore/DbErrorReporter.h"

#include "config/SystemDef.h"
#include "datastore/DbErrorText.h"
#include "platform/Cp932.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>


namespace {

// A log line keeps to one line whatever the message holds.
QString oneLine(QString text)
{
    // The pair has to go first: replaced singly, "\r\n" would become two blanks instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// A log that cannot be opened is passed over without an error, so the message to the user still
// follows.
void appendLog(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

// QSaveFile writes to a temporary file and renames it on commit, so a reader finds the former
// report or the new one, not half of one.
void replaceLog(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

const QString kFatalTail = QStringLiteral(
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
    "アプリケーションが終了しましたら再起動して下さい。\r");

} // namespace

DbErrorReporter::DbErrorReporter(const TSystemDef &settings, platform::DesktopServices &desktop)
    : m_settings(settings)
    , m_desktop(desktop)
{
}

void DbErrorReporter::showDetail(const QString &message, const QString &detail, platform::MessageKind kind)
{
    // report() may hand over a failure with neither text; no empty box opens then.
    if (message.isEmpty() && detail.isEmpty())
        return;
    QString text = message;
    if (!detail.isEmpty())
        text += QStringLiteral("\r\r[詳細情報]\r") + detail;
    m_desktop.showMessage(kind, text, platform::MessageButtons::Ok);
}

void DbErrorReporter::report(const DbFailure &failure)
{
    if (const rdr::fb::FbError *error = failure.databaseError())
        report(*error, failure.context(), failure.message());
    else
        showDetail(failure.message(), failure.detail());
}

void DbErrorReporter::report(const rdr::fb::FbError &error, const QString &context, const QString &message)
{
    if (m_fatal)
        return;
    const TSystemDef &sd = m_settings;
    const QString explanation = DbErrorText(error.iscCode(), error.sqlCode());

    const QString line1 = QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")),
                                   sd.ComputerName, QString::number(sd.OperatorCode), QStringLiteral("Serial="),
                                   QStringLiteral("AppVer=") + QCoreApplication::applicationVersion(),
                                   QStringLiteral("DBName=") + sd.ServerHost + u':' + m_databaseName,
                                   QStringLiteral("DataVer=") + sd.DataVersion);
    const QString line2 = QStringLiteral("Error=%1 [%2] (%3) %4,%5")
                              .arg(context, QString::number(qint64(error.iscCode())), QString::number(error.sqlCode()),
                                   explanation, oneLine(error.message()));
    if (!sd.LogFolder.isEmpty()) {
        platform::forceDirectories(sd.LogFolder);
        // A log line is for people: a character CP932 cannot hold may show as "?".
        const QByteArray bytes = cp932::encode(line1 + QStringLiteral("\r\n") + line2 + QStringLiteral("\r\n"));
        appendLog(platform::joinPath(sd.LogFolder, QStringLiteral("ErrFbAccess.log")), bytes);
        replaceLog(platform::joinPath(sd.LogFolder, QStringLiteral("ErrFbAccess.txt")), bytes);
    }

    QString text = message;
    // A fatal error puts its own text in place of message, so it is shown even when the caller
    // passed an empty one to have the failure logged only.
    if (error.isLostConnection()) {
        m_fatal = true;
        text = QStringLiteral("何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。")
            + kFatalTail;
    } else if (error.isServerConsistencyError()) {
        m_fatal = true;
        text = explanation + kFatalTail;
    }
    if (!text.isEmpty()) {
        if (m_fatal) {
            if (sd.ConnectionMode == LOCAL)
                text += QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");
            m_desktop.showMessage(platform::MessageKind::Error, text, platform::MessageButtons::Ok);
        } else {
            // The engine's English text is in the log; the user reads the explanation.
            showDetail(text, DbErrorUserText(error));
        }
    }
    // The exit is asked for after the message box, so the user has answered it before the
    // application starts to close.
    if (m_fatal)
        m_desktop.exitApplication();
}
