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

/// Takes the connection the last logon chose into the context's settings: a
/// client/server installation reaches its databases only through the data server,
/// never by opening the server's files itself. Shows what is missing (on the context's
/// desktop) and returns false when the connection settings cannot be read or name no
/// data server.
bool UseLastConnection(AppContext &ctx);

} // namespace cli
