#pragma once
// The wizard's start-up without a window, shared by the commands that run it: the entry
// guard, AppInfo.ini, the export object with the version guard, the folder layout and
// the local settings.

#include "export/HojinZeiGenkaDataExport.h"

#include <memory>

class AppContext;
namespace platform {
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

} // namespace cli
