#pragma once
// Writing one row that its key columns name: changed where it is there, added where not.

#include "firebird/Statement.h"

#include <vector>

namespace rdr::fb {

/// A column and the value written to it.
struct ColumnValue
{
    QString name;
    ParamValue value;
};

/// Writes the row of table whose key columns hold keys: when such a row exists its
/// columns of changed are updated; else one row of keys, changed and addedOnly is
/// inserted (addedOnly: columns that a new row gets and an existing one keeps). One MERGE
/// statement, in transaction, started here only when it is not active (TransactionScope).
void UpdateOrInsertRow(Transaction &transaction, const QString &table, const std::vector<ColumnValue> &keys,
                       const std::vector<ColumnValue> &changed, const std::vector<ColumnValue> &addedOnly = {});

/// Runs insert, the first write of a row that was found missing. False when another
/// transaction, perhaps another computer's, added the row in between (a duplicate key):
/// the caller reads that row instead of its own.
bool InsertIfStillAbsent(Statement &insert);

} // namespace rdr::fb
