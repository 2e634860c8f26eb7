#pragma once

#include <QStringList>

namespace cli {

/// The wizard's start-up without a window: guards, AppInfo.ini, export object, version
/// guard, folder layout and local settings. Prints what it found; 0 when all passed.
int RunCheck(const QStringList &arguments);

} // namespace cli
