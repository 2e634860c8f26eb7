#include "firebird/RowWrite.h"

namespace rdr::fb {

namespace {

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
    TransactionScope scope(transaction);
    const QString where = keyCondition(keys);
    Statement count(transaction, QStringLiteral("SELECT COUNT(*) AS RECCNT FROM %1 WHERE %2").arg(table, where));
    bind(count, keys);
    const std::optional<Row> counted = count.first();
    if (counted && (*counted)[u"RECCNT"].toInt64() > 0) {
        QStringList assignments;
        for (const ColumnValue &c : changed)
            assignments << QStringLiteral("%1=:%1").arg(c.name);
        Statement update(transaction, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, assignments.join(u','), where));
        bind(update, keys);
        bind(update, changed);
        update.execute();
    } else {
        QStringList names;
        for (const auto *columns : {&keys, &changed, &addedOnly})
            for (const ColumnValue &c : *columns)
                names << c.name;
        Statement insert(transaction, QStringLiteral("INSERT INTO %1(%2) VALUES(:%3)")
                                          .arg(table, names.join(u','), names.join(QStringLiteral(",:"))));
        bind(insert, keys);
        bind(insert, changed);
        bind(insert, addedOnly);
        insert.execute();
    }
    scope.commit();
}

} // namespace rdr::fb
