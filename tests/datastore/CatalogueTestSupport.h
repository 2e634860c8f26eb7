#pragma once
// Shared by the catalogue tests (embedded and loopback server): seeding and reading the
// catalogue tables of a system database through an attachment of the test's own.

#include "DatastoreTestSupport.h"
#include "datastore/DataSentakuListCtl.h"

#include <QStringList>
#include <vector>

namespace cattest {

using namespace rdr;
using Params = std::vector<std::pair<QString, fb::ParamValue>>;

/// A test's path: "@" stands for the test's own folder root.
inline QString at(const QString &root, const char *path)
{
    return QString::fromUtf8(path).replace(u'@', root);
}

/// Empty slots 1..max of a place (0: DATALIST) with folders "<root>/%.4d", made by the
/// system database's own procedure.
inline void makeSlots(fb::Attachment &db, int place, const QString &root, int max)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Statement st(tr, QStringLiteral("SELECT REC FROM SP_DATALIST_INSERT(:PLACE, :PATHTEXT, :MAXCNT)"));
    st.set(QStringLiteral("PLACE"), place).set(QStringLiteral("PATHTEXT"), root).set(QStringLiteral("MAXCNT"), max);
    fb::ResultSet rs = st.open();
    while (rs.next()) {
    }
    rs.close();
    tr.commit();
}

/// Sets columns of one row of table (a test's own constant column names).
inline void setColumns(fb::Attachment &db, const QString &table, const QString &where, const Params &whereParams,
                       const Params &columns)
{
    QStringList sets;
    for (const auto &[name, value] : columns)
        sets << name + QStringLiteral("=:") + name;
    Params all = columns;
    all.insert(all.end(), whereParams.begin(), whereParams.end());
    dstest::execSql(db, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(u',') + QStringLiteral(" WHERE ")
                        + where,
                    all);
}

inline void setSlot(fb::Attachment &db, int rec, const Params &columns)
{
    setColumns(db, QStringLiteral("DATALIST"), QStringLiteral("REC=:WREC"), {{QStringLiteral("WREC"), qint64(rec)}}, columns);
}

/// A child row of slot rec.
inline void addChild(fb::Attachment &db, int rec, int rowNo, const QString &folder, const Params &columns = {})
{
    QString names = QStringLiteral("REC,ROWNO,GROUPID,PASNAME,GASSAN");
    QString values = QStringLiteral(":REC,:ROWNO,:GROUPID,:PASNAME,10");
    Params all = {{QStringLiteral("REC"), qint64(rec)},
                  {QStringLiteral("ROWNO"), qint64(rowNo)},
                  {QStringLiteral("GROUPID"), qint64(10000)},
                  {QStringLiteral("PASNAME"), folder}};
    for (const auto &[name, value] : columns) {
        names += u',' + name;
        values += QStringLiteral(",:") + name;
        all.emplace_back(name, value);
    }
    dstest::execSql(db, QStringLiteral("INSERT INTO CHILD_DATALIST (") + names + QStringLiteral(") VALUES (") + values + u')', all);
}

/// The integers of the first column of every result row.
inline QList<int> ints(fb::Attachment &db, const QString &sql, const Params &params = {})
{
    fb::Transaction tr(db);
    tr.start();
    fb::Statement st(tr, sql);
    for (const auto &[name, value] : params)
        st.set(name, value);
    QList<int> out;
    fb::ResultSet rs = st.open();
    while (rs.next())
        out << rs.row().at(0).toInt();
    rs.close();
    tr.commit();
    return out;
}

inline int scalar(fb::Attachment &db, const QString &sql, const Params &params = {})
{
    const QList<int> values = ints(db, sql, params);
    return values.isEmpty() ? -1 : values.first();
}

inline QString text(fb::Attachment &db, const QString &sql, const Params &params = {})
{
    const auto row = dstest::queryRow(db, sql, params);
    return row ? row->at(0).toString() : QStringLiteral("<no row>");
}

/// Slot numbers of loaded rows, in list order.
inline QList<int> slotsOf(const TDataSentakuRecArray &rows)
{
    QList<int> out;
    for (const TDataSentakuRec &r : rows)
        out << r.Data.Rec;
    return out;
}

} // namespace cattest
