#pragma once

#include <QStringList>

namespace cli {

/// rdrendo-cli export --data FOLDER --operator CODE --out FILE: the wizard's road for one
/// data set without a window. The password comes from RDRENDO_PASSWORD or a prompt on
/// the terminal. Exit status: 0 created, 1 stopped with a notice (no assets), 2 failed.
/// Ctrl-C or SIGTERM (also at the password prompt, which gives the terminal its echo
/// back) stops the run at its next row: the company data is rolled back, the data set
/// released, the operator logged off, the old output file kept, and the status is 2.
int RunExport(const QStringList &arguments);

} // namespace cli
