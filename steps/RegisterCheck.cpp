/*
 * Reads the fixed-asset register in one pass and turns each shortcoming of a row into an entry of
 * the result. A bad method or a missing account ends the tests for that row, while date and useful
 * life are tested independently, so one asset can give two entries. StoppingProblems therefore
 * counts entries, not assets.
 */
#include "steps/RegisterCheck.h"

#include "firebird/Statement.h"

#include <QDate>

#include <algorithm>

namespace steps {

namespace {

// An unset date can arrive as this valid QDate as well as an invalid one, so both are tested.
const QDate kZeroDate(1899, 12, 30);

// The methods whose schedule rows carry the acquisition date (straight-line,
// declining-balance, equal-amount, lease), and those that need a useful life for
// their rate.
bool needsDate(int method)
{
    return method == 1 || method == 2 || method == 3 || method == 6;
}

bool needsLife(int method)
{
    return method == 1 || method == 2;
}

} // namespace

std::vector<TRegisterProblem> CheckRegister(rdr::fb::Transaction &transaction)
{
    std::vector<TRegisterProblem> problems;
    rdr::fb::TransactionScope scope(transaction);
    // The schedules join the account master: an asset whose account is missing there is
    // not read at all.
    rdr::fb::Statement st(transaction,
                          QStringLiteral("SELECT KS.KANRI,KS.MEISYOU,KS.GSHOUHOU,KS.SYUTODATE,KS.TAIYOUYY,KS.KCODE,"
                                         "(SELECT COUNT(*) FROM KAMOKUMST K WHERE K.KCODE=KS.KCODE) AS ACCOUNTS "
                                         "FROM KS_SISAN KS ORDER BY KS.KANRI,KS.REC"));
    rdr::fb::ResultSet rs = st.open();
    while (rs.next()) {
        const rdr::fb::Row &row = rs.row();
        TRegisterProblem p;
        p.Code = row[u"KANRI"].toString().trimmed();
        p.Name = row[u"MEISYOU"].toString().trimmed();
        p.Method = row[u"GSHOUHOU"].toInt();
        const auto add = [&](const QString &reason, bool stops) {
            TRegisterProblem q = p;
            q.Reason = reason;
            q.Stops = stops;
            problems.push_back(q);
        };
        // Methods 0 and 7, for example, are reported here and go no further: the asset is left out
        // anyway, so a missing date cannot stop the export.
        if (p.Method < 1 || p.Method > 6) {
            add(QStringLiteral("償却方法(%1)が1～6のいずれでもないため、連動されません。").arg(p.Method), false);
            continue;
        }
        // The subquery counts accounts instead of joining them, so a row without its account still
        // arrives, with 0, and can be reported.
        if (row[u"ACCOUNTS"].toInt() == 0) {
            add(QStringLiteral("勘定科目(%1)が科目マスタにないため、連動されません。").arg(row[u"KCODE"].toString().trimmed()), false);
            continue;
        }
        const QDate acquired = row[u"SYUTODATE"].toDate();
        // Method 1 without date and with life 0 gives two entries, the first stopping; method 6
        // with life 0 but a valid date gives none.
        if (needsDate(p.Method) && (!acquired.isValid() || acquired == kZeroDate))
            add(QStringLiteral("取得年月が設定されていません。"), true);
        if (needsLife(p.Method) && row[u"TAIYOUYY"].toInt() <= 0)
            add(QStringLiteral("耐用年数が設定されていません。"), false);
    }
    rs.close();
    scope.commit();
    return problems;
}

int StoppingProblems(const std::vector<TRegisterProblem> &problems)
{
    return int(std::count_if(problems.begin(), problems.end(), [](const TRegisterProblem &p) { return p.Stops; }));
}

} // namespace steps
