#pragma once
// The wizard's start-up without a window, shared by the commands that run it: the entry
// guard, AppInfo.ini, the export object with the version guard, the folder layout and
// the local settings.

#include "export/HojinZeiGenkaDataExport.h"

#include <QStringList>

#include <functional>
#include <memory>

class AppContext;
namespace platform {
class ConsoleDesktop;
class NamedMutex;
}

namespace cli {

/// Runs the start-up on the command's context, holding the program's mutex in
/// ownMutex; the context's data module exists afterwards. Shows what stopped it (on
/// the context's desktop) and returns nothing when it failed.
std::unique_ptr<THojinZeiGenkaDataExport> StartHeadless(AppContext &ctx, platform::NamedMutex &ownMutex);

/// For the commands that need no operator logon: the connection the last logon chose,
/// with its database user and, in client/server use, the data server, so that every
/// database operation goes through the server. Shows what is missing and returns false.
bool ConnectAsLastLogon(AppContext &ctx);

/// What a command that works on one data set for an operator does once it has started:
/// the data set's folder (absolute) and the operator's code; its exit status.
using DataSetWork = std::function<int(AppContext &ctx, platform::ConsoleDesktop &desktop, const QString &data,
                                      const QString &operatorCode)>;

/// Runs "rdrendo-cli command --data FOLDER --operator CODE": reads the arguments
/// (QCommandLineParser; a wrong one is said with usage, exit 2), starts headless and
/// hands over to work. What work throws is shown as an error (exit 2).
int RunOnDataSet(const QString &command, const QStringList &arguments, const char *usage, const DataSetWork &work);

} // namespace cli
