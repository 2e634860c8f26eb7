// The basic information of the open data set, its data version, the operator's right
// to it, and the names of data types and kinds.

#include "datastore/CompanyDatabase.h"

#include "config/SystemDef.h"
#include "datastore/DbFailure.h"
#include "datastore/SystemDatabase.h"
#include "datastore/Connections.h"
#include "datastore/DataPasswordCipher.h"
#include "depreciation/MonthArithmetic.h"
#include "firebird/RowWrite.h"
#include "firebird/Services.h"

#include <algorithm>
#include <stdexcept>

using datastore::failAs;
using rdr::fb::FbError;
using rdr::fb::Row;
using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

// The AGROUP under which readAccInfo and PutDataPassword find their ACCREG rows. Together with
// ACODE it forms the row's key, so another text here would miss the rows that data sets already
// hold.
const QString kBasicSection = QStringLiteral("基本設定");
const QString kPasswordKey = QStringLiteral("データパスワード");
// Used both as the ACODE of the row and as the label handed to SealDataPassword and
// OpenDataPassword. The two uses must stay the same text, because readAccInfo passes the ACODE it
// found as the label when it opens the password.
const QString kPasswordKeyV2 = QStringLiteral("データパスワードV2");
// The KGROUP values whose names readAccInfo loads into TotalNames. A number added here gets an
// entry there even if ACCTOTALNAME has no row for it.
const int kTotalGroups[] = {5880, 5580, 5680, 5780, 5688, 5790};

// Being noreturn, this lets the switches below end a branch with raise() and no return after it.
// The failAs wrapper around readAccInfo receives the exception.
[[noreturn]] void raise(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

qint64 roundedAmount(const rdr::fb::Field &field)
{
    return field.toInt64();
}

} // namespace

// Maps a start month number to its cell in a row where three month cells are followed by one more
// cell, so a quarter takes four. Number 1 gives cell 0, number 5 gives 4 / 3 * 4 + 4 % 3 = 5, and
// number 12 gives 14. A number outside 1 to 12 also gives 0, so the caller cannot tell it from the
// first month.
int FiscalStartCellOf(int kaisiNo)
{
    if (kaisiNo < 1 || kaisiNo > 12)
        return 0;
    return (kaisiNo - 1) / 3 * 4 + (kaisiNo - 1) % 3;
}

// Returns the cell just past the period's last month, in the same layout of four cells to a
// quarter as FiscalStartCellOf. An invalid date or a period outside twelve months gives -1, which
// is no cell and must be tested for before it is used as an index.
int FiscalEndCellOf(int sime, QDate periodStart, QDate periodEnd)
{
    if (!periodStart.isValid() || !periodEnd.isValid())
        return -1;
    // Both dates are moved to their closing dates first, so that the offset counts closing months
    // and not calendar days.
    const int g = MonthOffset(sime, ClosingDate(0, sime, periodEnd), ClosingDate(0, sime, periodStart));
    if (g < 0 || g > 11)
        return -1;
    // The month at offset g lies in cell g + g / 3, and the 1 steps past it. Offset 2 gives 3,
    // offset 3 gives 5 because the extra cell of the first quarter is skipped, and offset 11 gives
    // 15.
    return g + 1 + g / 3;
}

// Four transactions share the one connection. The methods in this file work in IBTransactionDAT,
// which is read committed and so sees what others commit while it runs; GetAccReg relies on that.
// In Firebird's terms the concurrency one keeps a snapshot and the consistency one reserves whole
// tables, so they are not interchangeable with it.
TCompanyDatabase::TCompanyDatabase(TSystemDef &settings, DbErrorReporter &errors, const TSystemDatabase &system)
    : IBTransactionDAT(IBDatabaseDAT, rdr::fb::TransactionParams::readCommitted())
    , IBTransactionDATSS(IBDatabaseDAT, rdr::fb::TransactionParams::concurrency())
    , IBTransactionDATStable(IBDatabaseDAT, rdr::fb::TransactionParams::consistency())
    , IBTransactionDAT_Thread(IBDatabaseDAT, rdr::fb::TransactionParams::readCommitted())
    , m_settings(settings)
    , m_errors(errors)
    , m_system(system)
{
}

QString TCompanyDatabase::DataTypeName(int dataType)
{
    switch (dataType) {
    case 1:
        return QStringLiteral("法人");
    case 2:
        return QStringLiteral("個人");
    case 3:
        return QStringLiteral("医療法人");
    default:
        raise(QStringLiteral("このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=%1)").arg(dataType));
    }
}

// Gives the second half of the data type's display name. Types 1 and 3 accept just code 1 and have
// no kind, which the empty text says; readAccInfo then leaves out the separator. Any other pair
// raises, so this also checks the two numbers against each other.
QString TCompanyDatabase::DataKindName(int dataType, int codeType)
{
    switch (dataType) {
    case 1:
        if (codeType != 1)
            raise(QStringLiteral("このプログラムでは、該当のデータタイプを処理することが出来ません。(CodeType=%1)").arg(codeType));
        return {};
    case 2:
        switch (codeType) {
        case 1:
            return QStringLiteral("一般");
        case 2:
            return QStringLiteral("不動産");
        case 3:
            return QStringLiteral("クリニック");
        case 4:
            return QStringLiteral("農業");
        // Leaves the inner switch and reaches the raise below it, so an unknown code of type 2
        // never runs on into case 3.
        default:
            break;
        }
        raise(QStringLiteral("このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=%1)").arg(codeType));
    case 3:
        if (codeType != 1)
            raise(QStringLiteral("このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=%1)").arg(codeType));
        return {};
    default:
        DataTypeName(dataType); // raises
        return {};
    }
}

// Whether the operator may open this data set. An operator with the right to all data passes
// without a query, so the tables are not needed for that case. For others one joined row is
// enough: the operator must appear in both OPDEFSISETU and OPLICENSE, whichever SCODE the row
// carries.
bool TCompanyDatabase::IsDataPermitted()
{
    if (m_system.IsAllDataOperator())
        return true;
    // A failure is only logged (no message): the caller shows its own refusal.
    return failAs(QStringLiteral("TDM.IsDataPermitted"), QString(), [&] {
        TransactionScope scope(IBTransactionDAT);
        Statement st(IBTransactionDAT, QStringLiteral("SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD "
                                                      "INNER JOIN OPLICENSE OL ON (OD.OPCODE=OL.OPCODE) "
                                                      "WHERE OD.OPCODE=:OPCODE"));
        st.set(QStringLiteral("OPCODE"), m_settings.OperatorCode);
        // Taken while the transaction is still open; the commit below ends the read.
        const bool permitted = st.first().has_value();
        scope.commit();
        return permitted;
    });
}

void TCompanyDatabase::fnGetDataBaseVer(QString &version)
{
    // Set before the query, so the caller has a well-formed version when there is no row with
    // REC=1 and also when the query throws. A row with 4, 1 and 12 gives "4.1.12".
    version = QStringLiteral("0.0.0");
    failAs(QStringLiteral("TDM.fnGetDataBaseVer"), QStringLiteral("データベースのバージョンの取得に失敗しました。"), [&] {
        TransactionScope scope(IBTransactionDAT);
        Statement st(IBTransactionDAT, QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1"));
        if (const auto row = st.first())
            version = QStringLiteral("%1.%2.%3")
                          .arg((*row)[u"MAJOR"].toInt())
                          .arg((*row)[u"MINOR1"].toInt())
                          .arg((*row)[u"MINOR2"].toInt());
        scope.commit();
    });
}

// Finds the account that ACCDEF2 assigns to a system name, with the code the user sees for it. It
// has no error wrapper of its own, so a failure passes to the caller's.
void TCompanyDatabase::SetSystemCode(const QString &name, QString &accountCode, QString &userCode)
{
    // Cleared first because an unknown name is not an error here: the loop then runs zero times
    // and both codes stay empty.
    accountCode.clear();
    userCode.clear();
    TransactionScope scope(IBTransactionDAT);
    Statement st(IBTransactionDAT, QStringLiteral("SELECT A.KCODE,K.USERCODE FROM ACCDEF2 A "
                                                  "INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE) "
                                                  "WHERE A.KNAME=:NAME"));
    st.set(QStringLiteral("NAME"), name);
    rdr::fb::ResultSet rs = st.open();
    // If a name has several rows, the last one read wins; the query sets no order among them.
    while (rs.next()) {
        accountCode = rs.row()[u"KCODE"].toString();
        userCode = rs.row()[u"USERCODE"].toString();
    }
    scope.commit();
}

// Stores the password sealed under the newer key. A row under the older key is left as it is,
// which does no harm to reading because readAccInfo asks for the newer key first.
void TCompanyDatabase::PutDataPassword(const QString &password)
{
    // The sealing key comes first: if it cannot be had, the exception leaves both ACCREG and
    // AccInfo untouched. The memory copy is likewise changed after the write, so it does not run
    // ahead of the database.
    const QByteArray key = datastore::LoadOrCreateDataPasswordKey(datastore::DataPasswordKeyFile(m_settings));
    PutAccReg(kBasicSection, kPasswordKeyV2, regtype::Text, datastore::SealDataPassword(password, key, kPasswordKeyV2));
    AccInfo.DataPassword = password;
    AccInfo.DataPasswordUnreadable = false;
}

// ---------------------------------------------------------------------------------
// fnGetAccInfo

void TCompanyDatabase::readAccInfo()
{
    // Everything is gathered in a local record and handed to AccInfo in the last statement. A
    // failure halfway therefore leaves the earlier AccInfo whole instead of a mix of two data
    // sets.
    TAccInfo a;
    Statement def1(IBTransactionDAT, QStringLiteral("SELECT * FROM ACCDEF1"));
    const std::optional<Row> found = def1.first();
    if (!found)
        raise(QStringLiteral("基本設定(ACCDEF1)のレコードが見つかりませんでした。"));
    // A reference into found, which the three lambdas below capture in turn, so found must live as
    // long as they are used.
    const Row &r = *found;
    // Columns added by later versions of the data set may be missing: optional() gives
    // 0 or empty text for them.
    auto text = [&r](const char *c) { return r.optional(c).toString(); };
    auto integer = [&r](const char *c) { return r.optional(c).toInt(); };
    auto date = [&r](const char *c) { return r.optional(c).toDate(); };

    a.GroupId = integer("GROUPID");
    a.EntText = text("ENTTEXT");
    a.Serial = text("SERIAL");
    a.Tantou = integer("TANTOU");
    a.Gyoushu = text("GYOUSHU");
    a.DataType = integer("DATATYPE");
    a.CodeType = integer("CODETYPE");
    a.SCode1 = text("SCODE1");
    a.SCode2 = text("SCODE2");
    a.SKana = text("SKANA");
    a.Shougou = text("SHOUGOU");
    a.Post = text("POST");
    a.Add1 = text("ADD1");
    a.Add2 = text("ADD2");
    a.Tel = text("TEL");
    a.AoAdd1 = text("AO_ADD1");
    a.AoAdd2 = text("AO_ADD2");
    a.AoKana = text("AO_KANA");
    a.AoSimei = text("AO_SIMEI");
    a.AoGyoushu = text("AO_GYOUSHU");
    a.AoYago = text("AO_YAGO");
    a.AoKanyu = text("AO_KANYU");
    a.AoTel = text("AO_TEL");
    a.AoShokugyo1 = text("AO_SHOKUGYO1");
    a.AoShokugyo2 = text("AO_SHOKUGYO2");
    a.Mail = text("MAIL");
    a.zzKishu = date("ZZKISHU");
    a.zKishu = date("ZKISHU");
    a.Nendo = integer("NENDO");
    a.Kishu = date("KISHU");
    a.Kimatu = date("KIMATU");
    a.Kaisi = date("KAISI");
    a.Sime = integer("SIME");
    a.KaisiNo = integer("KAISINO");
    a.GengouFlg = integer("GENGOU_FLG");
    a.GengouHosei = integer("GENGOU_HOSEI");
    a.GengouName = text("GENGOU_NAME");
    // Column names count from 1 and the arrays from 0: YAKUMEI1 fills Yakumei[0]. The tax rate,
    // change date and GENKA_HWORD columns below follow the same pattern.
    for (int i = 0; i < 3; ++i)
        a.Yakumei[i] = r.optional(QStringLiteral("YAKUMEI%1").arg(i + 1)).toString();
    for (int i = 0; i < 5; ++i) {
        a.OldTaxRate[i] = roundedAmount(r.optional(QStringLiteral("OLD_TAX_RATE%1").arg(i + 1)));
        a.NewTaxRate[i] = roundedAmount(r.optional(QStringLiteral("NEW_TAX_RATE%1").arg(i + 1)));
        a.ChgDays[i] = r.optional(QStringLiteral("CHG_DAYS%1").arg(i + 1)).toDate();
    }
    a.KansaFixDate = date("KANSA_FIXDATE");
    a.KansaDate = date("KANSA_DATE");
    a.Calcu = integer("CALCU");
    a.TaxuHasuu = integer("TAXU_HASUU");
    a.TaxhHasuu = integer("TAXH_HASUU");
    a.TaxDefuh = integer("TAXDEFUH");
    a.TaxKanni = integer("TAXKANNI");
    a.TaxJigyou = integer("TAXJIGYOU");
    a.GenkaPrint = integer("GENKAPRINT");
    a.KansaLock = integer("KANSA_LOCK");
    a.TegataDicSw = integer("TEGATADICSW");
    a.KessanKikan = integer("KESSAN_KIKAN");
    a.CashflowKikan1 = integer("CASHFLOW_KIKAN1");
    a.CashflowKikan2 = integer("CASHFLOW_KIKAN2");
    a.CashflowSw = integer("CASHFLOWSW");
    a.SdaiHasuu1 = integer("SDAI_HASUU1");
    a.SdaiHasuu2 = integer("SDAI_HASUU2");
    a.SdaiHasuu3 = integer("SDAI_HASUU3");
    a.Convert = integer("CONVERT");
    a.Shouhyou = integer("SHOUHYOU");
    a.Siten = integer("SITEN");
    a.Bumon = integer("BUMON");
    a.DataLock = integer("DATALOCK");
    a.FumeiKCode = text("FUMEI_KCODE");
    a.GenkaUse = integer("GENKA_USE");
    for (int i = 0; i < 6; ++i)
        a.GenkaHWord[i] = r.optional(QStringLiteral("GENKA_HWORD%1").arg(i + 1)).toString();
    a.Pasword = text("PASWORD");
    a.WebHolder = text("WEB_HOLDER");
    a.Kurikosi1 = integer("KURIKOSI1");
    a.Kurikosi2 = integer("KURIKOSI2");

    // Also the check of DATATYPE and CODETYPE: an unsupported pair raises here, before the account
    // lookups and before GetAccReg can add rows to ACCREG.
    a.DataTypeName = DataTypeName(a.DataType);
    a.DataKindName = DataKindName(a.DataType, a.CodeType);
    // Type 2 with code 3 reads 個人／クリニック, while type 1 with code 1 has no kind and reads 法人 alone.
    a.DataTypeKindName = a.DataKindName.isEmpty() ? a.DataTypeName : a.DataTypeName + u'／' + a.DataKindName;

    for (const int group : kTotalGroups) {
        QString name;
        Statement st(IBTransactionDAT, QStringLiteral("SELECT PLUSNAME FROM ACCTOTALNAME WHERE KGROUP=:KGROUP"));
        st.set(QStringLiteral("KGROUP"), group);
        rdr::fb::ResultSet rs = st.open();
        while (rs.next())
            name = rs.row().at(0).toString();
        // Inserted even when no row was found, so a group without a name has an empty entry and
        // not a missing one.
        a.TotalNames.insert(group, name);
    }

    a.MedicalCorporation = a.DataType == 3 && a.CodeType == 1;
    // Without a stored start of the earlier periods, each is taken as twelve months
    // before the start of the following one.
    a.PrevStart = a.zKishu.isValid() ? a.zKishu : (a.Kishu.isValid() ? a.Kishu.addMonths(-12) : QDate());
    // An end is derived from the start of the following period, so the periods join without a gap
    // or overlap. For a start on 1 April with no stored earlier starts, the previous period runs
    // from 1 April a year before to 31 March, and the one before that again a year earlier. A
    // missing start leaves the dates that depend on it invalid.
    a.PrevEnd = a.Kishu.isValid() ? a.Kishu.addDays(-1) : QDate();
    a.PrevPrevStart = a.zzKishu.isValid() ? a.zzKishu : (a.PrevStart.isValid() ? a.PrevStart.addMonths(-12) : QDate());
    a.PrevPrevEnd = a.PrevStart.isValid() ? a.PrevStart.addDays(-1) : QDate();

    // Looks an account up under one name and keeps it under another, which may be the same. A name
    // that ACCDEF2 lacks still gets an entry, with empty codes, so readers must test the code and
    // not the presence of the key.
    auto lookUp = [this, &a](const QString &name, const QString &keptAs) {
        TSystemAccount account;
        SetSystemCode(name, account.KCode, account.UserCode);
        a.SystemAccounts.insert(keptAs, account);
    };
    const QString retained = QStringLiteral("繰越利益剰余金");
    for (const char16_t *name : {u"現金", u"仮払消費税", u"仮受消費税", u"諸口"})
        lookUp(QString::fromUtf16(name), QString::fromUtf16(name));
    // Medical corporations carry this account under another name, but it is stored under the
    // common one so that readers need a single key for every data type.
    lookUp(a.MedicalCorporation ? QStringLiteral("前期繰越利益") : retained, retained);
    if (a.DataType == 1) {
        for (const char16_t *name : {u"受取手形", u"割引手形", u"裏書手形"})
            lookUp(QString::fromUtf16(name), QString::fromUtf16(name));
    }
    if (a.DataType == 2) {
        for (const char16_t *name : {u"事業主貸", u"事業主借", u"元入金"})
            lookUp(QString::fromUtf16(name), QString::fromUtf16(name));
    }
    if (a.MedicalCorporation) {
        for (const char16_t *name : {u"給料", u"賞与", u"賞与引当金繰入額", u"退職給付費用"})
            lookUp(QString::fromUtf16(name), QString::fromUtf16(name));
    }

    {
        // FUMEI_KCODE is an internal code; the user's code for it comes from KAMOKUMST and stays
        // empty when no account matches.
        Statement st(IBTransactionDAT, QStringLiteral("SELECT USERCODE FROM KAMOKUMST WHERE KCODE=:KCODE"));
        st.set(QStringLiteral("KCODE"), a.FumeiKCode);
        rdr::fb::ResultSet rs = st.open();
        while (rs.next())
            a.FumeiUserCode = rs.row().at(0).toString();
    }
    a.Tusin[0] = {a.WebHolder, a.Pasword};
    // A statement that names a table the database lacks fails when it is prepared, so the
    // catalogue is asked first. Without the table the second entry keeps its initial value.
    if (fnExistence_Table(QStringLiteral("TUSIN_ID"))) {
        Statement st(IBTransactionDAT, QStringLiteral("SELECT REC,HOLDER,PASWORD FROM TUSIN_ID WHERE REC=:REC"));
        st.set(QStringLiteral("REC"), 1);
        if (const auto row = st.first())
            a.Tusin[1] = {(*row)[u"HOLDER"].toString(), (*row)[u"PASWORD"].toString()};
    }

    // One value shared by the three lambdas and overwritten by each call, which is why they return
    // a copy. The type word given to GetAccReg must match the type std::get asks for; a mismatch
    // throws std::bad_variant_access.
    TRegValue v;
    auto accInt = [this, &v](const QString &section, const char16_t *key, const char16_t *defaultText = u"0") {
        // GetAccReg adds a missing key with its default, so loading the basic information can
        // write to ACCREG. The default is given as text, in the form in which ATEXT holds it.
        GetAccReg(section, QString::fromUtf16(key), regtype::Integer, QString::fromUtf16(defaultText), v);
        return std::get<int>(v);
    };
    auto accText = [this, &v](const QString &section, const char16_t *key, const char16_t *defaultText) {
        GetAccReg(section, QString::fromUtf16(key), regtype::Text, QString::fromUtf16(defaultText), v);
        return std::get<QString>(v);
    };
    auto accDate = [this, &v](const QString &section, const char16_t *key) {
        GetAccReg(section, QString::fromUtf16(key), regtype::Date, QString(), v);
        return std::get<QDate>(v);
    };
    a.KakoMeisai = accInt(kBasicSection, u"過去明細取り込み");
    // Just the database error is absorbed; another kind of exception from this key still ends the
    // whole read.
    try {
        a.GassanKubun = accInt(kBasicSection, u"合算データ区分");
    } catch (const FbError &) {
        // A registry that refuses the combined-data key is read as a data set of its own.
        a.GassanKubun = 0;
    }
    a.GassanCount = accInt(kBasicSection, u"合算データ数");
    a.IkkatsuZeinuki = accInt(kBasicSection, u"一括税抜処理");
    a.KamokuKeta = accInt(kBasicSection, u"科目コード桁数");
    a.HojoKeta = accInt(kBasicSection, u"補助コード桁数");
    a.BumonKeta = accInt(kBasicSection, u"部門コード桁数");
    a.PrintKikanKubun = accInt(kBasicSection, u"印刷用期間使用区分");
    a.PrintKikanFrom = accDate(kBasicSection, u"印刷用期間（期首）");
    a.PrintKikanTo = accDate(kBasicSection, u"印刷用期間（期末）");
    a.KobetsuGenkaKubun = accInt(kBasicSection, u"個別原価使用区分");
    a.KobetsuGenkaName = accText(kBasicSection, u"個別原価別名", u"個別原価");
    a.KobetsuGenkaKeta = accInt(kBasicSection, u"個別原価コード桁数");
    a.UseText = accText(kBasicSection, u"＃USE", u"");
    a.KeyText = accText(kBasicSection, u"＃KEY", u"");
    a.ValueText = accText(kBasicSection, u"＃VALUE", u"");
    const QString depreciation = QStringLiteral("減価償却設定");
    // The results of these two calls are dropped. What remains is GetAccReg's side effect:
    // afterwards both keys exist in ACCREG, with "0" if they were missing.
    accInt(depreciation, u"250%定率法で償却する経過措置");
    accInt(depreciation, u"200%定率法で償却する経過措置");
    a.CloudKubun = accInt(QStringLiteral("通信設定"), u"クラウド区分");

    // The data password: the newer key when it holds one. Reading does not create the
    // keys; a data set without a password has neither.
    {
        QString stored, label;
        // Queried directly because GetAccReg would insert what it does not find. Blank text counts
        // as no password, so a blank newer row falls through to the older key. The test trims, but
        // the text is kept untrimmed for opening.
        for (const QString &key : {kPasswordKeyV2, kPasswordKey}) {
            Statement st(IBTransactionDAT,
                         QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
            st.set(QStringLiteral("AGROUP"), kBasicSection).set(QStringLiteral("ACODE"), key);
            if (const auto row = st.first(); row && !row->at(0).toString().trimmed().isEmpty()) {
                stored = row->at(0).toString();
                label = key;
                break;
            }
        }
        if (!stored.isEmpty()) {
            // Failing to open the password does not stop the data set from loading. Both an empty
            // result and a runtime_error end as an empty DataPassword with DataPasswordUnreadable
            // set, which lets callers tell a password that cannot be read from none at all.
            std::optional<QString> password;
            try {
                password = datastore::OpenDataPassword(
                    stored, datastore::LoadOrCreateDataPasswordKey(datastore::DataPasswordKeyFile(m_settings)), label);
            } catch (const std::runtime_error &) {
                password.reset();
            }
            a.DataPassword = password.value_or(QString());
            a.DataPasswordUnreadable = !password.has_value();
        }
    }

    // A data set with BUMON at 0 skips the query, and BumonCount keeps its initial value.
    if (a.Bumon != 0) {
        Statement st(IBTransactionDAT, QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST WHERE BCODE<>''"));
        if (const auto row = st.first())
            a.BumonCount = row->at(0).toInt();
    }
    {
        // Takes the highest version among the rows, compared by major number, then the two minor
        // ones: of 3.1.4 and 3.2.0 it picks 3.2.0. fnGetDataBaseVer differs in reading the row
        // with REC=1.
        Statement st(IBTransactionDAT, QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION "
                                                      "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        if (const auto row = st.first()) {
            a.VerMajor = (*row)[u"MAJOR"].toInt();
            a.VerMinor1 = (*row)[u"MINOR1"].toInt();
            a.VerMinor2 = (*row)[u"MINOR2"].toInt();
        }
    }

    // Start and end cells come from different sources, KAISINO for the start and the period's
    // dates for the end. Their out-of-range results differ too: 0 for the start, -1 for the end.
    a.FiscalStartCell = FiscalStartCellOf(a.KaisiNo);
    a.FiscalEndCell = FiscalEndCellOf(a.Sime, a.Kishu, a.Kimatu);
    AccInfo = a;
}

void TCompanyDatabase::fnGetAccInfo()
{
    failAs(QStringLiteral("TDM.fnGetAccInfo"), QStringLiteral("基本情報の取得に失敗しました。\r"), [&] {
        // The methods called by readAccInfo open scopes of their own on this same transaction, so
        // TransactionScope has to work nested. The outer commit is reached only if the whole read
        // succeeded.
        TransactionScope scope(IBTransactionDAT);
        readAccInfo();
        scope.commit();
    });
}

// Reads one setting and creates it with the default when it is absent, so a later read finds a
// row. The result takes its type from typeWord, not from the stored ATYPE; callers must ask for a
// key with the same type each time.
void TCompanyDatabase::GetAccReg(const QString &section, const QString &key, const QString &typeWord, const QString &defaultText,
                    TRegValue &value)
{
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
        // Another connection may have added the key since the select. False means this insert did
        // not take place, so the other's text is read in place of the default. The second select
        // can see that row because the transaction is read committed; under a snapshot it would
        // stay hidden.
        if (!rdr::fb::InsertIfStillAbsent(insert)) {
            if (const auto added = select.first())
                text = (*added)[u"ATEXT"].toString();
        }
    }
    scope.commit();
    // Converted after the commit, so text that cannot be converted does not take back a row just
    // added.
    value = RegValueFromText(typeWord, text, true);
}

// Counterpart of GetAccReg, addressing the row by the same AGROUP and ACODE pair. The value is
// turned into text because ATEXT holds every type of setting as text.
void TCompanyDatabase::PutAccReg(const QString &section, const QString &key, const QString &typeWord, const TRegValue &value)
{
    rdr::fb::UpdateOrInsertRow(IBTransactionDAT, QStringLiteral("ACCREG"),
                               {{QStringLiteral("AGROUP"), section}, {QStringLiteral("ACODE"), key}},
                               {{QStringLiteral("ATEXT"), RegTextOfValue(value)}}, {{QStringLiteral("ATYPE"), typeWord}});
}

// Looks for the table's columns in Firebird's catalogue: a table has at least one, so a count
// above 0 means it exists. Views are listed there too. Names are compared as stored, and Firebird
// stores unquoted names in capitals, so pass them in capitals.
bool TCompanyDatabase::fnExistence_Table(const QString &table)
{
    return failAs(QStringLiteral("TDM.fnExistence_Table"), QStringLiteral("テーブルの存在情報の取得に失敗しました。"), [&] {
        TransactionScope scope(IBTransactionDAT);
        Statement st(IBTransactionDAT,
                     QStringLiteral("SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:Table_NAME"));
        st.set(QStringLiteral("Table_NAME"), table);
        // The row is used after the commit, so it has to hold its values itself and not lean on
        // the open cursor.
        const auto row = st.first();
        scope.commit();
        return row && row->at(0).toInt() > 0;
    });
}

// As fnExistence_Table, but for one column, with both names in capitals. A missing table and a
// missing column give the same false.
bool TCompanyDatabase::fnExistence_Field(const QString &table, const QString &field)
{
    return failAs(QStringLiteral("TDM.fnExistence_Field"), QStringLiteral("テーブル項目の存在情報の取得に失敗しました。"), [&] {
        TransactionScope scope(IBTransactionDAT);
        Statement st(IBTransactionDAT, QStringLiteral("SELECT count(*) FROM RDB$RELATION_FIELDS "
                                                      "WHERE (RDB$RELATION_NAME=:TABLE_NAME) AND (RDB$FIELD_NAME=:FIELD_NAME )"));
        st.set(QStringLiteral("TABLE_NAME"), table).set(QStringLiteral("FIELD_NAME"), field);
        const auto row = st.first();
        scope.commit();
        return row && row->at(0).toInt() > 0;
    });
}

// Reads the counter kept in SISETUMST and does not count entries in SIWAKE, so it is as current as
// that counter. An empty branch means the sum over all branches; a branch without a row gives 0.
qint64 TCompanyDatabase::GetYukouSiwakeCount(const QString &branch)
{
    return failAs(QStringLiteral("TDM.GetYukouSiwakeCount"), QString(), [&] {
        TransactionScope scope(IBTransactionDAT);
        const bool one = !branch.isEmpty();
        Statement st(IBTransactionDAT, one ? QStringLiteral("SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST WHERE (SCODE=:SCODE)")
                                           : QStringLiteral("SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST"));
        if (one)
            st.set(QStringLiteral("SCODE"), branch);
        const auto row = st.first();
        scope.commit();
        return row ? row->at(0).toInt64() : qint64(0);
    });
}

// Unlike GetYukouSiwakeCount this counts rows of SIWAKE itself, those with DELFLG 1 or 2 and
// TAISHAKU 1. No index or counter is assumed, so its cost can grow with the table.
qint64 TCompanyDatabase::GetUpDelSiwakeCount(const QString &branch)
{
    return failAs(QStringLiteral("TDM.GetUpDelSiwakeCount"), QString(), [&] {
        TransactionScope scope(IBTransactionDAT);
        const bool one = !branch.isEmpty();
        QString sql = QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE WHERE (DELFLG IN (1,2) AND TAISHAKU=1)");
        if (one)
            sql += QStringLiteral(" AND (SCODE=:SCODE)");
        Statement st(IBTransactionDAT, sql);
        // The parameter is bound under the same condition that put it into the text above; the two
        // tests must stay in step.
        if (one)
            st.set(QStringLiteral("SCODE"), branch);
        const auto row = st.first();
        scope.commit();
        return row ? row->at(0).toInt64() : qint64(0);
    });
}

// Adds the kept counter and the counted rows: 120 and 5 give 125. Each half reads in its own
// scope, so a change committed by another connection in between may show in just one of them.
qint64 TCompanyDatabase::GetSiwakeCount(const QString &branch)
{
    return failAs(QStringLiteral("TDM.GetSiwakeCount"), QString(),
                  [&] { return GetYukouSiwakeCount(branch) + GetUpDelSiwakeCount(branch); });
}

// Checks a database file through the Firebird service and reports by the result alone, without
// throwing. The data set's own connection is closed for the check and opened again afterwards, so
// do not call it with work pending in one of the transactions on that connection.
bool TCompanyDatabase::ValidateAccDat(int protocol, const QString &host, const QString &databasePath)
{
    // State and file name are noted before the detach, since both are needed to restore the
    // connection at the end.
    const bool reconnect = IBDatabaseDAT.isConnected();
    const QString datName = IBDatabaseDAT.database();
    bool passed = false;
    // The check answers yes or no: a service that fails is a database that did not pass,
    // one that cannot reach the file is not taken for a damaged one.
    try {
        if (reconnect)
            IBDatabaseDAT.detach();
        rdr::fb::ServiceManager service;
        service.attach(protocol == ProtocolLocal ? QString() : host, datastore::ConnectionParams(m_settings));
        const QStringList output = service.validate(databasePath);
        // Silence is success: the service writes a line for what it finds, so no output, or blank
        // lines alone, passes. std::all_of gives true for an empty list.
        passed = std::all_of(output.cbegin(), output.cend(),
                             [](const QString &line) { return line.trimmed().isEmpty(); });
        service.detach();
    } catch (const FbError &e) {
        // These two codes count as passed: they say the file could not be opened or reached, which
        // proves nothing about its contents. Any other Firebird error is a failed check.
        passed = e.is(isc_bad_dpb_content) || e.is(isc_io_error);
    } catch (const std::exception &) {
        passed = false;
    }
    // Runs after success and failure alike, because the handlers above absorb the exceptions. A
    // connection that was closed at the start stays closed.
    if (reconnect) {
        // The answer stands also when the data set cannot be opened again: its next use
        // reports that.
        try {
            IBDatabaseDAT.attach(datName, datastore::ConnectionParams(m_settings));
        } catch (const std::exception &) {
        }
    }
    return passed;
}
