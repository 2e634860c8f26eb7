/*
 * Builds the register's SQL and drives fetched rows through the item rules. The table in
 * scheduleQueries ties each sheet to its SQL, its need of the date window and its RowMaker method;
 * read follows one such entry from binding to the finished row. onePassQuery selects the same rows
 * in one statement, which needs setWindow too. The lump-sum total is complete only after the last
 * ikkatuRow, so writeIkkatuTotals needs it from then.
 */
#include "ScheduleRows.h"

#include "platform/Interrupt.h"

#include <QDateTime>

namespace genka {

using rdr::fb::ResultSet;
using rdr::fb::Statement;

namespace {

// The inner join drops an asset whose KCODE has no row in KAMOKUMST.
const QString SelectHead = QStringLiteral("SELECT KS.*,K.KNAME FROM KS_SISAN KS\n"
                                          "INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)\n");
const QString OrderBy = QStringLiteral("\nORDER BY KS.KANRI,KS.REC");

QString methodQuery(int method)
{
    return SelectHead + QStringLiteral("WHERE KS.GSHOUHOU=%1").arg(method) + OrderBy;
}

// Both ends of the window count. A null SYUTODATE meets neither comparison, so that asset is left
// out, not reported.
const QString ShougakuQuery = SelectHead + QStringLiteral("WHERE (KS.GSHOUHOU=5)\n"
                                                          "AND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)") +
                              OrderBy;

} // namespace

const std::array<ScheduleQuery, SheetCount> &scheduleQueries()
{
    // The order here is the run order, not that of the method numbers: method 5 runs before method
    // 4.
    static const std::array<ScheduleQuery, SheetCount> queries = {{
        {Teigaku, methodQuery(1), false, &RowMaker::teigakuRow},
        {Teiritu, methodQuery(2), false, &RowMaker::teirituRow},
        {Kintou, methodQuery(3), false, &RowMaker::kintouRow},
        {Shougaku, ShougakuQuery, true, &RowMaker::shougakuRow},
        {Ikkatu, methodQuery(4), false, &RowMaker::ikkatuRow},
        {Lease, methodQuery(6), false, &RowMaker::leaseRow},
    }};
    return queries;
}

int runOrder(Sheet sheet)
{
    const auto &queries = scheduleQueries();
    for (int i = 0; i < SheetCount; ++i) {
        if (queries[size_t(i)].sheet == sheet)
            return i;
    }
    return SheetCount;
}

const ScheduleQuery &queryOf(Sheet sheet)
{
    return scheduleQueries()[size_t(runOrder(sheet))];
}

// Unordered, the register is read in its storage order (usually that of KANRI, so the
// rows need little sorting) and the accounts looked up in a hash table; the optimizer
// would otherwise walk the register account by account through its account index.
QString onePassQuery(bool ordered)
{
    // The window binds method 5 alone; assets of the other methods come whatever their date.
    return SelectHead +
           QStringLiteral("WHERE KS.GSHOUHOU IN (1,2,3,4,6)\n"
                          "OR ((KS.GSHOUHOU=5) AND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2))") +
           (ordered ? OrderBy : QStringLiteral("\nPLAN HASH (KS NATURAL, K NATURAL)"));
}

void writeLeaseExtra(TXmlSaveDoc &doc, const TXmlNode &block)
{
    const TXmlNode other = doc.AddNode(block, Sheets[Lease].Extra);
    doc.AddValue(other, u"LEASE_BIKOU_UP", {});
    doc.AddValue(other, u"LEASE_BIKOU_DW", {});
}

void writeIkkatuTotals(TXmlSaveDoc &doc, const TXmlNode &block, std::int64_t total, int sdaiHasuu1)
{
    const TXmlNode totals = doc.AddNode(block, Sheets[Ikkatu].Extra);
    // Rounded once, so the two items that show the third cannot differ.
    const TNumText third = YenHash(RoundCurrency(sdaiHasuu1, ThirdOf(total)));
    doc.AddValue(totals, IkkatuToukiNames[0], AmountHash(total).view());
    doc.AddValue(totals, IkkatuToukiNames[1], u"12");
    doc.AddValue(totals, IkkatuToukiNames[2], third.view());
    doc.AddValue(totals, IkkatuToukiNames[3], third.view());
    for (size_t i = 4; i < std::size(IkkatuToukiNames); ++i)
        doc.AddValue(totals, IkkatuToukiNames[i], {});
}

void RowMaker::read(Transaction &transaction, const ScheduleQuery &q, RowSink &sink, const std::function<void()> &rowDone)
{
    Statement st(transaction, q.sql);
    if (q.dated)
        setWindow(st);
    ResultSet rs = st.open();
    // Looked up before the first fetch, so a missing required column throws even when the query
    // has no rows.
    const Columns cols(rs.columnNames());
    while (rs.next()) {
        platform::throwIfInterrupted();
        const RowReader r{rs.row()};
        sink.beginRow();
        (this->*q.make)(r, cols, sink);
        sink.endRow();
        rowDone();
    }
    rs.close();
}

void RowMaker::setWindow(Statement &st) const
{
    // An unset date is bound as 30 December 1899, not as null; an unset Kimatu thus shuts out all
    // later acquisitions.
    st.set(QStringLiteral("KIKAN1"), QDateTime(dayOrZero(year.Kishu), QTime(0, 0)));
    st.set(QStringLiteral("KIKAN2"), QDateTime(dayOrZero(year.Kimatu), QTime(0, 0)));
}

} // namespace genka
