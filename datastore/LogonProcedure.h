#pragma once
// One logon attempt of an operator on the system database, as the logon dialog and the
// command line make it: the connection settings of the chosen kind, the code and server
// checks, the connection, the system database's logon procedure and the operator fields
// of the shared settings. Every refusal is shown through the data module's desktop.

#include <QString>

class TDM;
struct TSystemDef;

enum class LogonOutcome {
    LoggedOn, ///< the operator is logged on; the operator fields are filled
    Refused,  ///< refused with a message; the operator may try again
    Failed,   ///< a database error ended the attempt; the logon is given up
};

struct LogonAttempt {
    int connectKind = 0;   ///< 0 LOCAL, 1 SERVER, 2 SBC: the settings section to use
    QString codeText;      ///< the operator code as typed
    QString password;      ///< the password exactly as typed
    bool focusCode = false; ///< out: the code field should take the focus
};

/// The connection kind of the settings for the current connection mode and choice.
int LogonConnectKind(const TSystemDef &def, bool clientServerChosen);

LogonOutcome RunLogonAttempt(TDM &dm, LogonAttempt &attempt);
