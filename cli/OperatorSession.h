#pragma once
// The operator's side of a headless command: the password (from RDRENDO_PASSWORD or
// typed at the terminal without echo), the logon through the system database's logon
// procedure with the connection kind of the last logon, the operator's settings and
// the era table; and, however the command ends, the data set let go and the log-off.

#include <QString>

#include <cstdio>
#include <exception>

class AppContext;
namespace platform {
class DesktopServices;
}

namespace cli {

enum class PasswordAnswer { Given, Missing, Interrupted };

/// The operator's password: RDRENDO_PASSWORD, else typed at a terminal without echo;
/// Ctrl-C at the prompt ends the wait (the terminal gets its echo back).
PasswordAnswer ReadPassword(QString &password);

/// ReadPassword; a missing password is said on desktop as an error.
PasswordAnswer ReadPasswordOrSay(platform::DesktopServices &desktop, QString &password);

/// Runs step; what it throws is printed after what and not passed on (for cleanup that
/// must go on, step by step). False when the step failed.
template <class F>
bool RunQuietly(const char *what, F &&step) noexcept
{
    try {
        step();
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s\n", what);
    }
    return false;
}

class OperatorSession {
public:
    explicit OperatorSession(AppContext &ctx) : m_ctx(ctx) {}
    /// Releases the open data set (ReleaseData) and logs off (when logged on). Never
    /// throws: every step is tried, and a failure is printed and the next step taken.
    ~OperatorSession();
    OperatorSession(const OperatorSession &) = delete;
    OperatorSession &operator=(const OperatorSession &) = delete;

    /// Logs operatorCode on with password and loads the operator's settings and the era
    /// table. Refusals are shown on the context's desktop.
    bool LogOn(const QString &operatorCode, const QString &password);

    /// LogOn with the password of ReadPassword; a missing one is said on the context's
    /// desktop. False when there is no password or the logon was refused.
    bool LogOnAskingPassword(const QString &operatorCode);
    /// Releases the data set in openData now (when there is one), marking it free.
    void ReleaseData() noexcept;

    bool loggedOn = false;
    QString openData; ///< the folder of the data set the command opened, empty while none is open

private:
    AppContext &m_ctx;
};

} // namespace cli
