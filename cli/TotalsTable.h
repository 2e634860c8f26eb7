#pragma once
// The control totals of an intermediate file as the commands print them: a table for
// people (export, show) and tab-separated fields (summary.tsv of export-all, show
// --format tsv). Amounts are whole yen.

#include "export/ControlTotals.h"

#include <QStringList>

namespace cli {

/// The table for people: a heading, then one line per schedule with the rows and the
/// three sums ("-" where the schedule carries no book value).
QStringList TotalsLines(const TControlTotals &totals);

/// The columns summary.tsv adds for the totals: for each schedule (teigaku, teiritu,
/// lease, kintou, shougaku, ikkatu) _rows, _cost, _depreciation and _book_value.
QStringList TotalsColumns();
/// The fields of those columns; all empty when there are no totals (no file).
QStringList TotalsFields(const TControlTotals *totals);

/// The table of show --format tsv: a heading line, then one line per schedule.
QStringList TotalsTsv(const TControlTotals &totals);

} // namespace cli
