#pragma once
// The one start-up of the commands that work on an installation: the wizard's start-up
// without a window (the entry guard, AppInfo.ini, the export object with the version
// guard, the folder layout and the local settings), for some commands the connection of
// the last logon, then the command's own work, with what that throws shown as an error.

#include "export/HojinZeiGenkaDataExport.h"

#include <QStringList>

#include <functional>

class AppContext;
namespace platform {
class ConsoleDesktop;
class DesktopServices;
}

namespace cli {

/// How a started command reaches the databases.
enum class HeadlessConnection {
    /// The command logs an operator on itself (OperatorSession), which chooses the connection.
    ByOperatorLogon,
    /// No logon: the connection the last logon chose, with its database user and, in
    /// client/server use, the data server, so that every database operation goes through it.
    AsLastLogon,
};

/// What a command does once it has started: its exit status.
using HeadlessWork = std::function<int(AppContext &ctx, THojinZeiGenkaDataExport &exporter)>;

/// Starts the command on a context over desktop, holding the program's mutex until work
/// returns, and runs work. What stops the start-up is shown on desktop (exit 2); what
/// work throws is shown as an error (exit 2).
int RunHeadless(platform::ConsoleDesktop &desktop, HeadlessConnection connection, const HeadlessWork &work);

/// Shows text as an error; 2, the exit status of a failed command.
int FailWith(platform::DesktopServices &desktop, const QString &text);

/// What a command that works on one data set for an operator does once it has started
/// and the operator is logged on: the data set's folder (absolute); its exit status.
using DataSetWork = std::function<int(AppContext &ctx, platform::ConsoleDesktop &desktop, const QString &data)>;

/// Runs "rdrendo-cli command --data FOLDER --operator CODE": reads the arguments
/// (CommandOptions; a wrong one is said with usage, exit 2), starts (RunHeadless), logs
/// the operator on with the password of RDRENDO_PASSWORD or the terminal (exit 2 when
/// refused) and runs work, logged off afterwards.
int RunOnDataSet(const QString &command, const QStringList &arguments, const char *usage, const DataSetWork &work);

} // namespace cli
