#include "OperatorSession.h"

#include "platform/DesktopServices.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataModule.h"
#include "datastore/LogonProcedure.h"

#include "platform/Interrupt.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

// Gives the terminal its settings back however the prompt ends.
class TerminalSettings {
public:
    explicit TerminalSettings(int fd)
        : m_fd(fd)
        , m_saved(::tcgetattr(fd, &m_old) == 0)
    {
    }
    ~TerminalSettings()
    {
        if (m_saved)
            ::tcsetattr(m_fd, TCSANOW, &m_old);
    }
    void hideInput()
    {
        if (!m_saved)
            return;
        termios silent = m_old;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(m_fd, TCSANOW, &silent);
    }

private:
    int m_fd;
    // Must stay declared before m_saved: members are initialised in declaration order, and
    // tcgetattr fills this one while m_saved is being initialised.
    termios m_old{};
    bool m_saved;
};

} // namespace

// The password from the environment, or typed at the terminal without echo; Ctrl-C at
// the prompt ends the wait (the terminal gets its echo back).
PasswordAnswer ReadPassword(QString &password)
{
    // A variable that is set but empty still counts as given, so no prompt appears.
    if (qEnvironmentVariableIsSet("RDRENDO_PASSWORD")) {
        password = qEnvironmentVariable("RDRENDO_PASSWORD");
        return PasswordAnswer::Given;
    }
    if (!isatty(STDIN_FILENO))
        return PasswordAnswer::Missing;
    // Echo goes off before the prompt shows: nothing typed after it is ever echoed.
    TerminalSettings terminal(STDIN_FILENO);
    terminal.hideInput();
    std::fputs("パスワード: ", stderr);
    std::fflush(stderr);
    std::string line;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {platform::interruptFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Checked before the typed input, so an interrupt wins when both are ready.
        if (fds[1].revents & POLLIN) {
            std::fputs("\n", stderr);
            return PasswordAnswer::Interrupted;
        }
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // End of input or a read error ends the line just as Enter does, and what was typed so far
        // is returned as given.
        if (n <= 0 || c == '\n' || c == '\r')
            break;
        line += c;
    }
    std::fputs("\n", stderr);
    // Decoded only once complete, because a multi-byte character arrives over several one-byte
    // reads.
    password = QString::fromLocal8Bit(line);
    return PasswordAnswer::Given;
}

namespace {

void sayPasswordMissing(platform::DesktopServices &desktop)
{
    desktop.showMessage(platform::MessageKind::Error,
                        QStringLiteral("パスワードがありません。環境変数 RDRENDO_PASSWORD に設定するか、端末から入力してください。"));
}

} // namespace

PasswordAnswer ReadPasswordOrSay(platform::DesktopServices &desktop, QString &password)
{
    const PasswordAnswer answer = ReadPassword(password);
    if (answer == PasswordAnswer::Missing)
        sayPasswordMissing(desktop);
    return answer;
}

bool OperatorSession::LogOn(const QString &operatorCode, const QString &password)
{
    TSystemDef &def = m_ctx.settings();
    TDM &dm = m_ctx.dm();
    // The connection the logon box would open with, as if OK were pressed at once.
    const bool clientServer = ClientServerChosenAtStart(def);
    ApplyConnectionChoice(def, clientServer);
    LogonAttempt attempt;
    attempt.connectKind = LogonConnectKind(def, clientServer);
    attempt.codeText = operatorCode;
    attempt.password = password;
    if (RunLogonAttempt(dm, attempt) != LogonOutcome::LoggedOn)
        return false;
    loggedOn = true;
    if (!dm.errors().attempt([&] { dm.Def.fnGetSysDef(); }))
        return false;
    dm.Def.LoadGengoTable();
    return true;
}

bool OperatorSession::LogOnAskingPassword(const QString &operatorCode)
{
    QString password;
    switch (ReadPasswordOrSay(m_ctx.desktop(), password)) {
    case PasswordAnswer::Given:
        return LogOn(operatorCode, password);
    case PasswordAnswer::Missing:
        return false;
    case PasswordAnswer::Interrupted:
        // Said as a missing password, as the prompt gave none.
        sayPasswordMissing(m_ctx.desktop());
        return false;
    }
    return false;
}

OperatorSession::~OperatorSession()
{
    if (!m_ctx.hasDataModule())
        return;
    TDM &dm = m_ctx.dm();
    const TSystemDef &def = m_ctx.settings();
    ReleaseData();
    RunQuietly("オペレータのログオフに失敗しました", [&] {
        if (loggedOn) {
            dm.errors().attempt([&] {
                dm.Def.fnAccDefConnected(def.ServerHost);
                dm.Def.DeleteLogonInfo();
            });
        }
    });
    RunQuietly("システムデータベースの切断に失敗しました", [&] { dm.Def.IBDatabaseDEF.detach(); });
}

void OperatorSession::ReleaseData() noexcept
{
    if (openData.isEmpty())
        return;
    const QString folder = std::exchange(openData, QString());
    RunQuietly("データの解放に失敗しました", [&] { m_ctx.dm().AccDatRelease(folder, true, false); });
}

} // namespace cli
