/*
 * Builds one SELECT over SISETUMST from the two switches passed in and replaces the entry list
 * with its rows, adding the OPLICENSE join for a single operator.
 */
#include "datastore/SitenList.h"

#include "firebird/Statement.h"

#include <QStringList>

using rdr::fb::Statement;
using rdr::fb::TransactionScope;

void TSitenList::Load(rdr::fb::Transaction &tr, bool branchesUsed, int operatorCode)
{
    // Emptied before the query runs, so a database error cannot leave the previous branches in the
    // list.
    m_entries.clear();
    const bool operatorOnly = operatorCode != AllOperators;
    QString sql = QStringLiteral("SELECT S.SCODE,S.SNAME FROM SISETUMST S");
    QStringList conditions;
    if (operatorOnly) {
        sql += QStringLiteral(" INNER JOIN OPLICENSE L ON (L.SCODE=S.SCODE)");
        conditions << QStringLiteral("(L.OPCODE=:OPCODE)") << QStringLiteral("(L.LICENSE<>0)");
    }
    // The head office's blank code equals '': trailing blanks do not count in Firebird.
    if (!branchesUsed)
        conditions << QStringLiteral("(S.SCODE='')");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY S.SCODE");

    TransactionScope scope(tr);
    Statement st(tr, sql);
    // The SQL names :OPCODE only when the join was added, so it is bound under the same condition.
    if (operatorOnly)
        st.set(QStringLiteral("OPCODE"), operatorCode);
    rdr::fb::ResultSet rs = st.open();
    while (rs.next())
        m_entries.push_back({rs.row()[u"SCODE"].toString(), rs.row()[u"SNAME"].toString()});
    rs.close();
    scope.commit();
}
