#pragma once
// rdrendo-cli list: the catalogue of the standard data place as the data selection
// dialog lists it for an operator, one line per row, for finding the folder of each
// client before a batch run.
//
//   RDRENDO_PASSWORD=... rdrendo-cli list --operator CODE [--format text|tsv|json]
//
// Each row: slot, code, list name, term, period, folder, version, status name, lock,
// and whether the operator may use the data set. Exit status 0 listed, 2 failed.

#include <QStringList>

namespace cli {

int RunList(const QStringList &arguments);

} // namespace cli
