#include "OperatorSession.h"

#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataModule.h"
#include "datastore/LogonProcedure.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace cli {

std::optional<QString> ReadPassword()
{
    if (qEnvironmentVariableIsSet("RDRENDO_PASSWORD"))
        return qEnvironmentVariable("RDRENDO_PASSWORD");
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    std::fputs("パスワード: ", stderr);
    std::fflush(stderr);
    termios old {};
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    std::string line;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fputs("\n", stderr);
    return QString::fromLocal8Bit(line);
}

bool OperatorSession::LogOn(const QString &operatorCode, const QString &password)
{
    TSystemDef &def = m_ctx.settings();
    TDM &dm = m_ctx.dm();
    LogonAttempt attempt;
    attempt.connectKind = LogonConnectKind(def, ReadConnectKind(def) == SERVER);
    attempt.codeText = operatorCode;
    attempt.password = password;
    if (RunLogonAttempt(dm, attempt) != LogonOutcome::LoggedOn)
        return false;
    loggedOn = true;
    if (!dm.Def.fnGetSysDef())
        return false;
    dm.Def.LoadGengoTable();
    return true;
}

OperatorSession::~OperatorSession()
{
    if (!m_ctx.hasDataModule())
        return;
    TDM &dm = m_ctx.dm();
    const TSystemDef &def = m_ctx.settings();
    try {
        if (dataOpen)
            dm.AccDatRelease(def.DataPath, true, false);
        if (loggedOn) {
            if (!dm.Def.IBDatabaseDEF.isConnected())
                dm.Def.fnAccDefConnected(def.ServerHost, true);
            dm.Def.DeleteLogonInfo();
        }
        dm.Def.IBDatabaseDEF.detach();
    } catch (const std::exception &e) {
        // A destructor never throws; what failed is said.
        std::fprintf(stderr, "%s\n", e.what());
    }
}

} // namespace cli
