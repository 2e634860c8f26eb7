// Typed registries of the system database (SYSREG) and the company database (ACCREG),
// the existence tests of the company database's tables and columns, and the journal
// counts.

#include "config/SystemDef.h"
#include "datastore/DataModule.h"

#include <QRegularExpression>

using rdr::fb::Currency;
using rdr::fb::FbError;
using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

const QString kDataTypeError = QStringLiteral("Data Type Error");

// Takes a four-digit year and a month and day of one or two digits: "2024/3/5" and "2024-03-05"
// give the same day. Text of another shape gives a null date, and an impossible day such as
// 2024/02/30 an invalid one.
QDate parseDate(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{4})[/\-.](\d{1,2})[/\-.](\d{1,2})\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// Works in ten-thousandths without floating point: "-12.5" has the fraction "5", padded to "5000",
// so 12 * 10000 + 5000 = 125000, which is then negated. More than four decimals, group separators
// or a missing whole part do not match and give a default Currency.
Currency parseCurrency(const QString &text)
{
    // At most fourteen whole digits keep the scaled amount below 10^18, within qint64.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([+-]?)(\d{1,14})(?:\.(\d{0,4}))?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    QString fraction = m.captured(3);
    fraction = fraction.leftJustified(4, u'0');
    const qint64 magnitude = m.captured(2).toLongLong() * 10000 + fraction.toLongLong();
    return Currency{m.captured(1) == u'-' ? -magnitude : magnitude};
}

} // namespace

// Writes the shortest decimal form: for -12500 the whole part is 1, the remainder 2500 is cut to
// "25", and the result is "-1.25". A remainder of 50 is padded to "0050" first, giving "0.005".
QString CurrencyText(Currency amount)
{
    const qint64 v = amount.tenThousandths;
    // Negating the smallest qint64 would overflow, so one is added before the negation and again
    // after it, in unsigned arithmetic.
    const quint64 magnitude = v < 0 ? quint64(-(v + 1)) + 1 : quint64(v);
    QString text = QString::number(magnitude / 10000);
    if (const quint64 fraction = magnitude % 10000) {
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return v < 0 ? u'-' + text : text;
}

// The caller's type word alone picks the conversion. Unreadable integers and reals become 0, and
// Logical is true only for the exact text TRUE. Real is known only with allowReal, which the
// ACCREG read sets and the SYSREG read does not; an unknown word yields the error text as the
// value, not an exception.
TRegValue RegValueFromText(const QString &typeWord, const QString &storedText, bool allowReal)
{
    // An empty text is read as one blank, so a Text value comes back as " ", a Logical as false
    // and a number as 0.
    const QString text = storedText.isEmpty() ? QStringLiteral(" ") : storedText;
    if (typeWord == regtype::Text)
        return text;
    if (typeWord == regtype::Logical)
        return text == QStringLiteral("TRUE");
    if (typeWord == regtype::Date)
        return parseDate(text);
    if (typeWord == regtype::Integer) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok ? v : 0;
    }
    if (typeWord == regtype::Amount)
        return parseCurrency(text);
    if (allowReal && typeWord == regtype::Real) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    }
    return kDataTypeError;
}

// Gives the form that is stored, chosen by the type the variant holds. An invalid date becomes an
// empty text, which RegValueFromText turns into an invalid date again; a double keeps 15
// significant digits.
QString RegTextOfValue(const TRegValue &value)
{
    struct Visitor {
        QString operator()(const QString &s) const { return s; }
        QString operator()(bool b) const { return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
        QString operator()(QDate d) const { return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString(); }
        QString operator()(int i) const { return QString::number(i); }
        QString operator()(Currency c) const { return CurrencyText(c); }
        QString operator()(double d) const { return QString::number(d, 'g', 15); }
    };
    return std::visit(Visitor{}, value);
}

// ---------------------------------------------------------------------------------
// SYSREG

bool TDM::readSysReg(const QString &key, const QString &typeWord, const QString &defaultText, int operatorCode,
                     TRegValue &value, bool raise)
{
    // The default is in place before the database is touched, so value holds it whenever the call
    // fails.
    value = RegValueFromText(typeWord, defaultText, false);
    try {
        TransactionScope scope(IBTransactionDEF);
        Statement select(IBTransactionDEF, QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
        select.set(QStringLiteral("OPCODE"), operatorCode).set(QStringLiteral("SCODE"), key);
        QString text = defaultText;
        if (const auto row = select.first()) {
            text = row->at(0).toString();
        } else {
            // The first read of a key stores the default as a new row. A read can therefore write,
            // and later reads find that row even if the caller's default has changed.
            Statement insert(IBTransactionDEF,
                             QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
            insert.set(QStringLiteral("OPCODE"), operatorCode)
                .set(QStringLiteral("SCODE"), key)
                .set(QStringLiteral("STYPE"), typeWord)
                .set(QStringLiteral("STEXT"), defaultText);
            insert.execute();
        }
        scope.commit();
        // Reached only after the commit, so a failed insert or commit leaves the default in value.
        // The row's STYPE is not consulted.
        value = RegValueFromText(typeWord, text, false);
        return true;
    } catch (const FbError &e) {
        // With raise the exception goes to the caller unreported; otherwise it is reported here
        // and the call ends with false.
        if (raise)
            throw;
        ReportDbError(e, QStringLiteral("TDM.funcGetSysReg"), QStringLiteral("システム共通変数の取得に失敗しました。"));
    } catch (const std::exception &e) {
        if (raise)
            throw;
        ShowErrorDetail(QStringLiteral("システム共通変数の取得に失敗しました。"), QString::fromUtf8(e.what()));
    }
    return false;
}

bool TDM::funcGetSysReg(const QString &key, const QString &typeWord, const QString &defaultText, int operatorCode,
                        TRegValue &value)
{
    return readSysReg(key, typeWord, defaultText, operatorCode, value, false);
}

// The row is chosen by the operator code that the shared settings hold at the time of the call.
bool TDM::GetOperatorSysReg(const QString &key, const QString &typeWord, const QString &defaultText, TRegValue &value)
{
    return funcGetSysReg(key, typeWord, defaultText, SystemDef().OperatorCode, value);
}

bool TDM::PutOperatorSysReg(const QString &key, const QString &typeWord, const TRegValue &value)
{
    return funcPutSysReg(key, typeWord, value, SystemDef().OperatorCode);
}

// Counts the row first and then updates or inserts, all in one transaction. An update changes
// STEXT alone: the type word stored when the row was inserted stays.
bool TDM::funcPutSysReg(const QString &key, const QString &typeWord, const TRegValue &value, int operatorCode)
{
    const QString message = QStringLiteral("システム共通変数の保存に失敗しました。");
    try {
        TransactionScope scope(IBTransactionDEF);
        Statement count(IBTransactionDEF,
                        QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"));
        count.set(QStringLiteral("OPCODE"), operatorCode).set(QStringLiteral("SCODE"), key);
        const auto row = count.first();
        const bool exists = row && row->at(0).toInt() > 0;
        Statement write(IBTransactionDEF,
                        exists ? QStringLiteral("UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE ")
                               : QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
        write.set(QStringLiteral("OPCODE"), operatorCode)
            .set(QStringLiteral("SCODE"), key)
            .set(QStringLiteral("STEXT"), RegTextOfValue(value));
        // The UPDATE text has no :STYPE placeholder, so the type is bound for the insert only.
        if (!exists)
            write.set(QStringLiteral("STYPE"), typeWord);
        write.execute();
        scope.commit();
        return true;
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.funcPutSysReg"), message);
    } catch (const std::exception &e) {
        ShowErrorDetail(message, QString::fromUtf8(e.what()));
    }
    return false;
}

// ---------------------------------------------------------------------------------
// ACCREG

void TDM::GetAccReg(const QString &section, const QString &key, const QString &typeWord, const QString &defaultText,
                    TRegValue &value)
{
    // Unlike the SYSREG read, this one catches nothing: errors go to the caller, and value keeps
    // its old content because it is assigned last, after the commit.
    TransactionScope scope(IBTransactionDAT);
    Statement select(IBTransactionDAT,
                     QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE "));
    select.set(QStringLiteral("AGROUP"), section).set(QStringLiteral("ACODE"), key);
    QString text = defaultText;
    if (const auto row = select.first()) {
        text = (*row)[u"ATEXT"].toString();
    } else {
        Statement insert(IBTransactionDAT,
                         QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"));
        insert.set(QStringLiteral("AGROUP"), section)
            .set(QStringLiteral("ACODE"), key)
            .set(QStringLiteral("ATYPE"), typeWord)
            .set(QStringLiteral("ATEXT"), defaultText);
        insert.execute();
    }
    scope.commit();
    value = RegValueFromText(typeWord, text, true);
}

// Updates or inserts after a count, in one transaction, and lets errors pass to the caller. An
// existing row keeps its ATYPE whatever typeWord says.
void TDM::PutAccReg(const QString &section, const QString &key, const QString &typeWord, const TRegValue &value)
{
    TransactionScope scope(IBTransactionDAT);
    Statement count(IBTransactionDAT,
                    QStringLiteral("SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    count.set(QStringLiteral("AGROUP"), section).set(QStringLiteral("ACODE"), key);
    const auto row = count.first();
    const bool exists = row && row->at(0).toInt() > 0;
    Statement write(IBTransactionDAT,
                    exists ? QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT WHERE AGROUP=:AGROUP AND ACODE=:ACODE")
                           : QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"));
    write.set(QStringLiteral("AGROUP"), section)
        .set(QStringLiteral("ACODE"), key)
        .set(QStringLiteral("ATEXT"), RegTextOfValue(value));
    if (!exists)
        write.set(QStringLiteral("ATYPE"), typeWord);
    write.execute();
    scope.commit();
}

// ---------------------------------------------------------------------------------
// Tables and columns of the company database

bool TDM::fnExistence_Table(const QString &table)
{
    try {
        TransactionScope scope(IBTransactionDAT);
        // Counts the columns listed for the name in Firebird's system table, so a view is found as
        // well. Names created without quotes are stored in capitals, and a lower-case argument
        // does not find them.
        Statement st(IBTransactionDAT,
                     QStringLiteral("SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:Table_NAME"));
        st.set(QStringLiteral("Table_NAME"), table);
        const auto row = st.first();
        scope.commit();
        return row && row->at(0).toInt() > 0;
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.fnExistence_Table"), QStringLiteral("テーブルの存在情報の取得に失敗しました。"));
    }
    // Reached after a reported error, so false can also mean that the question could not be
    // answered.
    return false;
}

bool TDM::fnExistence_Field(const QString &table, const QString &field)
{
    try {
        TransactionScope scope(IBTransactionDAT);
        Statement st(IBTransactionDAT, QStringLiteral("SELECT count(*) FROM RDB$RELATION_FIELDS "
                                                      "WHERE (RDB$RELATION_NAME=:TABLE_NAME) AND (RDB$FIELD_NAME=:FIELD_NAME )"));
        st.set(QStringLiteral("TABLE_NAME"), table).set(QStringLiteral("FIELD_NAME"), field);
        const auto row = st.first();
        scope.commit();
        return row && row->at(0).toInt() > 0;
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.fnExistence_Field"),
                      QStringLiteral("テーブル項目の存在情報の取得に失敗しました。"));
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Journal counts

qint64 TDM::GetYukouSiwakeCount(const QString &branch)
{
    try {
        TransactionScope scope(IBTransactionDAT);
        // An empty branch asks for the total over all branches. The SUM query has no :SCODE, so
        // the parameter is bound for a single branch only. A branch without a row counts as 0.
        const bool one = !branch.isEmpty();
        Statement st(IBTransactionDAT, one ? QStringLiteral("SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST WHERE (SCODE=:SCODE)")
                                           : QStringLiteral("SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST"));
        if (one)
            st.set(QStringLiteral("SCODE"), branch);
        const auto row = st.first();
        scope.commit();
        return row ? row->at(0).toInt64() : 0;
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.GetYukouSiwakeCount"), QString());
        // Rethrown so that a failure cannot pass for a count of 0.
        throw;
    }
}

qint64 TDM::GetUpDelSiwakeCount(const QString &branch)
{
    try {
        TransactionScope scope(IBTransactionDAT);
        const bool one = !branch.isEmpty();
        // These rows are counted afresh on each call, not read from a stored counter. The fixed
        // conditions stand in parentheses, so the branch test can simply be appended.
        QString sql = QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE WHERE (DELFLG IN (1,2) AND TAISHAKU=1)");
        if (one)
            sql += QStringLiteral(" AND (SCODE=:SCODE)");
        Statement st(IBTransactionDAT, sql);
        if (one)
            st.set(QStringLiteral("SCODE"), branch);
        const auto row = st.first();
        scope.commit();
        return row ? row->at(0).toInt64() : 0;
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.GetUpDelSiwakeCount"), QString());
        throw;
    }
}

// Adds the stored counter and the freshly counted rows: 120 and 5 give 125. Each part has its own
// transaction scope and commit, so a change made between the two may show in one part only.
qint64 TDM::GetSiwakeCount(const QString &branch)
{
    try {
        return GetYukouSiwakeCount(branch) + GetUpDelSiwakeCount(branch);
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.GetSiwakeCount"), QString());
        throw;
    }
}
