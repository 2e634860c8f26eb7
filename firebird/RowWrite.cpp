/*
 * Writes a row found by its key columns, with SQL assembled from lists of columns. Names go into
 * the text as they stand, while values travel as parameters named after their columns, so a column
 * belongs in one list only.
 */
#include "firebird/RowWrite.h"

namespace rdr::fb {

namespace {

// Keys A and B give "A=:A AND B=:B". A NULL key equals nothing in SQL, so it never matches an
// existing row.
QString keyCondition(const std::vector<ColumnValue> &keys)
{
    QStringList terms;
    for (const ColumnValue &k : keys)
        terms << QStringLiteral("%1=:%1").arg(k.name);
    return terms.join(QStringLiteral(" AND "));
}

void bind(Statement &st, const std::vector<ColumnValue> &columns)
{
    for (const ColumnValue &c : columns)
        st.set(c.name, c.value);
}

} // namespace

void UpdateOrInsertRow(Transaction &transaction, const QString &table, const std::vector<ColumnValue> &keys,
                       const std::vector<ColumnValue> &changed, const std::vector<ColumnValue> &addedOnly)
{
    // One statement decides, not a count read before the write: between the two another
    // computer may add the row.
    QStringList names;
    for (const auto *columns : {&keys, &changed, &addedOnly})
        for (const ColumnValue &c : *columns)
            names << c.name;
    // RDB$DATABASE holds exactly one row, so the MERGE inserts one row at most.
    QString sql = QStringLiteral("MERGE INTO %1 USING RDB$DATABASE ON (%2)").arg(table, keyCondition(keys));
    // An UPDATE SET needs at least one assignment; without this branch an existing row stays as it
    // is.
    if (!changed.empty()) {
        QStringList assignments;
        for (const ColumnValue &c : changed)
            assignments << QStringLiteral("%1=:%1").arg(c.name);
        sql += QStringLiteral(" WHEN MATCHED THEN UPDATE SET ") + assignments.join(u',');
    }
    sql += QStringLiteral(" WHEN NOT MATCHED THEN INSERT (%1) VALUES (:%2)").arg(names.join(u','), names.join(QStringLiteral(",:")));

    TransactionScope scope(transaction);
    Statement merge(transaction, sql);
    bind(merge, keys);
    bind(merge, changed);
    bind(merge, addedOnly);
    merge.execute();
    scope.commit();
}

bool InsertIfStillAbsent(Statement &insert)
{
    try {
        insert.execute();
        return true;
    } catch (const FbError &e) {
        if (!e.isDuplicateKey())
            throw;
        return false;
    }
}

} // namespace rdr::fb
