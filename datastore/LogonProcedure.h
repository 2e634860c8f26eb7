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

/// Whether the operator chooses between stand-alone and client/server: not in SBC mode
/// and not in edition 2, which always run stand-alone.
bool ConnectionChoiceOffered(const TSystemDef &def);
/// The choice a logon starts from: client/server when the last logon chose a data server
/// (CONNECT of the local settings not 0) and there is a choice, else stand-alone.
bool ClientServerChosenAtStart(const TSystemDef &def);
/// Makes the choice the connection mode: SERVER for client/server, else LOCAL. SBC mode
/// stays, it has no choice.
void ApplyConnectionChoice(TSystemDef &def, bool clientServerChosen);
/// The connection kind of the settings for the current connection mode and choice.
int LogonConnectKind(const TSystemDef &def, bool clientServerChosen);

LogonOutcome RunLogonAttempt(TDM &dm, LogonAttempt &attempt);
