#pragma once
// rdrendo-cli export-all --operator CODE --out-dir DIR [--place N] [--only SLOT,...]
//
// The year-end batch of an accounting office: one logon, then for every named data set
// of the data place (the standard place when --place is not given; --only limits the
// slots) the road of rdrendo-cli export into DIR/<slot>-<list name>.xml. A data set the
// wizard would not take (another data kind, an older data version, broken, in use
// elsewhere, or not open to the operator) is skipped with its reason; one that fails
// does not stop the others. Every data set is released whatever happens.
//
// Prints a summary table (slot, list name, outcome, reason, rows per schedule, file,
// seconds) and writes the same as DIR/summary.tsv. Exit status: 0 every chosen data set
// was exported, 1 some were skipped or ended with a notice (none failed), 2 any failed
// (or the run itself could not start; Ctrl-C stops it in order with 2).

#include <QStringList>

namespace cli {

int RunExportAll(const QStringList &arguments);

} // namespace cli
