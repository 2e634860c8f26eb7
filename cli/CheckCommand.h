#pragma once

#include <QStringList>

namespace cli {

/// rdrendo-cli check: the wizard's start-up without a window (guards, AppInfo.ini,
/// export object, version guard, folder layout and local settings); prints what it
/// found, 0 when all passed.
/// rdrendo-cli check --register --data FOLDER --operator CODE: logs on, opens the data
/// set as the export does and lists every asset of its register that would stop the
/// export or that the export leaves out, with the reason (tab-separated: code, name,
/// method, "stops" or "left out", reason); 1 when any would stop the export, 0 when
/// none, 2 when the check itself failed.
int RunCheck(const QStringList &arguments);

} // namespace cli
