#pragma once

#include <QStringList>

namespace cli {

/// rdrendo-cli export --data FOLDER --operator CODE --out FILE: the wizard's road for one
/// data set without a window. The password comes from RDRENDO_PASSWORD or a prompt on
/// the terminal. Exit status: 0 created, 1 stopped with a notice (no assets), 2 failed.
int RunExport(const QStringList &arguments);

} // namespace cli
