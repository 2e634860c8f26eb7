#pragma once
// Records the data module fills from the system and company databases: the operator's
// settings row (SYSDEF), the office record of the system settings, the basic
// information of the open data set, the typed registry values and the list of
// logged-on operators.

#include "firebird/Statement.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

/// A typed registry value. The type word decides the alternative:
/// "文字" text, "論理" bool, "日付" date, "整数" int, "金額" amount, "実数" double;
/// an unknown type word gives the text "Data Type Error".
using TRegValue = std::variant<QString, bool, QDate, int, rdr::fb::Currency, double>;

namespace regtype {
inline const QString Text = QStringLiteral("文字");
inline const QString Logical = QStringLiteral("論理");
inline const QString Date = QStringLiteral("日付");
inline const QString Integer = QStringLiteral("整数");
inline const QString Amount = QStringLiteral("金額");
inline const QString Real = QStringLiteral("実数");
} // namespace regtype

/// The value of a stored registry text read as typeWord. An empty text counts as one
/// blank; "実数" is accepted only when allowReal is set (the company registry).
TRegValue RegValueFromText(const QString &typeWord, const QString &storedText, bool allowReal);
/// The stored text form of a value: "TRUE"/"FALSE", "yyyy/mm/dd" (empty for a null
/// date), decimal integers, amounts with at most four decimals.
QString RegTextOfValue(const TRegValue &value);
/// An amount in its text form ("1234.5", "-0.25", "0").
QString CurrencyText(rdr::fb::Currency amount);

/// The operator's settings row of SYSDEF.
struct TSysDefRec {
    QString DataDir;
    QString PrinterName;
    QString FontName;
    QString ZenkaiDrive;
    QString SSTR;
    /// The integer columns by upper-case column name (MFLEFT, FONTSIZE, RESERVE4, ...).
    QMap<QString, int> Values;

    int value(const QString &column) const { return Values.value(column, 0); }
    void setValue(const QString &column, int v) { Values[column] = v; }
    int Reserve(int i) const { return value(QStringLiteral("RESERVE%1").arg(i)); }
};

/// The integer columns of SYSDEF in the order the settings are written back.
const QStringList &SysDefIntegerColumns();

/// One record of SYSTEMINI.
struct TSysIniRec {
    int REC = 0;
    int Reserve1 = 0, Reserve2 = 0, Reserve3 = 0, Reserve4 = 0, Reserve5 = 0;
    QString SSTR;
};

/// The office of the installation (SYSTEMINI record 10).
struct TOfficeInfo {
    QString Name, Jyusho, Tel;
    int Reserve1 = 0, Reserve2 = 0, Reserve3 = 0;
};

/// An account found by its system name: account code and user code.
struct TSystemAccount {
    QString KCode;
    QString UserCode;
};

/// One communication account of the data set.
struct TTusinAccount {
    QString Holder;
    QString Password;
};

/// The basic information of the open data set (ACCDEF1 and what follows from it).
struct TAccInfo {
    // ACCDEF1, in the order of the row.
    int GroupId = 0;
    QString EntText, Serial;
    int Tantou = 0;
    QString Gyoushu;
    int DataType = 0, CodeType = 0;
    QString SCode1, SCode2, SKana, Shougou, Post, Add1, Add2, Tel;
    QString AoAdd1, AoAdd2, AoKana, AoSimei, AoGyoushu, AoYago, AoKanyu, AoTel, AoShokugyo1, AoShokugyo2;
    QString Mail;
    QDate zzKishu, zKishu;
    int Nendo = 0;
    QDate Kishu, Kimatu, Kaisi;
    int Sime = 0, KaisiNo = 0;
    int GengouFlg = 0, GengouHosei = 0;
    QString GengouName;
    QString Yakumei[3];
    qint64 OldTaxRate[5] = {}, NewTaxRate[5] = {}; ///< rounded to whole numbers
    QDate ChgDays[5];
    QDate KansaFixDate, KansaDate;
    int Calcu = 0, TaxuHasuu = 0, TaxhHasuu = 0, TaxDefuh = 0, TaxKanni = 0, TaxJigyou = 0;
    int GenkaPrint = 0, KansaLock = 0, TegataDicSw = 0;
    int KessanKikan = 0, CashflowKikan1 = 0, CashflowKikan2 = 0, CashflowSw = 0;
    int SdaiHasuu1 = 0, SdaiHasuu2 = 0, SdaiHasuu3 = 0;
    int Convert = 0, Shouhyou = 0, Siten = 0, Bumon = 0, DataLock = 0;
    QString FumeiKCode;
    int GenkaUse = 0;
    QString GenkaHWord[6];
    QString Pasword, WebHolder;
    int Kurikosi1 = 0, Kurikosi2 = 0;

    // Names of the data type and kind.
    QString DataTypeName, DataKindName;
    /// The type name, followed by "／" and the kind name when there is one.
    QString DataTypeKindName;

    /// Total names of ACCTOTALNAME for the groups 5880, 5580, 5680, 5780, 5688, 5790.
    QMap<int, QString> TotalNames;

    /// Data type 3 with code type 1.
    bool MedicalCorporation = false;
    /// The previous and the one-before-previous fiscal periods.
    QDate PrevStart, PrevEnd, PrevPrevStart, PrevPrevEnd;

    /// System accounts, by the name looked up ("現金", "仮払消費税", ...). The carried
    /// forward profit is kept under "繰越利益剰余金" also for a medical corporation,
    /// which looks it up as "前期繰越利益".
    QMap<QString, TSystemAccount> SystemAccounts;
    QString FumeiUserCode;
    TTusinAccount Tusin[2];

    // Company registry, section "基本設定" and others.
    int KakoMeisai = 0, GassanKubun = 0, GassanCount = 0, IkkatsuZeinuki = 0;
    int KamokuKeta = 0, HojoKeta = 0, BumonKeta = 0;
    int PrintKikanKubun = 0;
    QDate PrintKikanFrom, PrintKikanTo;
    int KobetsuGenkaKubun = 0;
    QString KobetsuGenkaName;
    int KobetsuGenkaKeta = 0;
    QString UseText, KeyText, ValueText;
    int CloudKubun = 0;

    /// The deciphered data password; empty when the data set has none.
    QString DataPassword;
    /// A stored data password that could not be deciphered (another installation's
    /// key, or a damaged text): the data set is then treated as locked.
    bool DataPasswordUnreadable = false;

    int BumonCount = 0;
    int VerMajor = 0, VerMinor1 = 0, VerMinor2 = 0;

    /// Period cells of the fiscal year (see FiscalStartCellOf / FiscalEndCellOf).
    int FiscalStartCell = 0;
    int FiscalEndCell = -1;
};

/// The period cell of the fiscal month in which bookkeeping starts: months 1–3 give
/// cells 0–2, 4–6 give 4–6, 7–9 give 8–10, 10–12 give 12–14, anything else 0.
int FiscalStartCellOf(int kaisiNo);
/// The last month cell of a period of g + 1 accounting months (g whole months from the
/// closing date of the start's month to that of the end's month): g 0–2 gives g + 1,
/// 3–5 g + 2, 6–8 g + 3, 9–11 g + 4, anything else −1.
int FiscalEndCellOf(int sime, QDate periodStart, QDate periodEnd);

/// One logged-on operator.
struct TLoginUserListRec {
    int OperatorCode = 0;
    QString OperatorName;
    QString ComputerName;
};

/// A list of logged-on operators.
class TLoginUserList {
public:
    virtual ~TLoginUserList() = default;
    int Count() const { return int(m_entries.size()); }
    int OperatorCode(int i) const { return m_entries.at(size_t(i)).OperatorCode; }
    QString OperatorName(int i) const { return m_entries.at(size_t(i)).OperatorName; }
    const TLoginUserListRec &Entry(int i) const { return m_entries.at(size_t(i)); }
    /// "%d:%s" lines of operator code and name.
    const QStringList &Lines() const { return m_lines; }

protected:
    void clear();
    void add(const TLoginUserListRec &rec);

    std::vector<TLoginUserListRec> m_entries;
    QStringList m_lines;
    int m_groupId = 0;
    int m_operatorCode = 0;
    bool m_includeSelf = false;
};

class TSystemDatabase;

/// The operators logged on to the system, read from the system database.
class TLoginUserListOnDef : public TLoginUserList {
public:
    explicit TLoginUserListOnDef(TSystemDatabase &def) : m_def(def) {}
    /// Fills the list with the group's logged-on operators, leaving out the logon
    /// record operatorCode unless includeSelf.
    void Execute(int groupId, int operatorCode, bool includeSelf);

private:
    TSystemDatabase &m_def;
};
