#pragma once
// Commands on an intermediate file that is already written; they need no installation,
// no logon and no database.
//
//   rdrendo-cli show FILE [--format text|tsv]
//       prints the control totals of FILE (read as CP932): for each of the six
//       schedules the rows and the sums of acquisition cost, the period's depreciation
//       and the book value at the end of the period, in whole yen (export/ControlTotals.h).
//   rdrendo-cli validate FILE [--schema XSD]
//       checks FILE against the schema of the intermediate file (the installed one, or
//       XSD) and prints what is wrong.
//
// Exit status: 0 done (validate: the file is valid), 1 (validate) the file is not valid,
// 2 the file could not be read or checked.

#include <QStringList>

namespace cli {

int RunShow(const QStringList &arguments);
int RunValidate(const QStringList &arguments);

} // namespace cli
