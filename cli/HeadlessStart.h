#pragma once
// The wizard's start-up without a window, shared by the commands that run it: the entry
// guard, AppInfo.ini, the export object with the version guard, the folder layout and
// the local settings.

#include "export/HojinZeiGenkaDataExport.h"

#include <memory>

namespace platform {
class NamedMutex;
}

namespace cli {

/// Runs the start-up, holding the program's mutex in ownMutex. Shows what stopped it
/// (through the message-box service) and returns nothing when it failed.
std::unique_ptr<THojinZeiGenkaDataExport> StartHeadless(platform::NamedMutex &ownMutex);

} // namespace cli
