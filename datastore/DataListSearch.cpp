#include "datastore/DataListSearch.h"

#include "datastore/DbFailure.h"
#include "datastore/SystemDatabase.h"
#include "firebird/Statement.h"
#include "platform/TextWidth.h"

#include <optional>

using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

// The value of the first line named key (any letter case); nothing when none is.
std::optional<QString> valueOf(const QStringList &lines, QStringView key)
{
    // A line without "=" counts as a key with an empty value, so a bare "JyokenSet" is still
    // found. Only the first "=" splits: "DataVer=a=b" gives "a=b". Nothing is trimmed, so
    // "DataType =1" does not match the key "DataType".
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        const QStringView name = eq < 0 ? QStringView(line) : QStringView(line).left(eq);
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return std::nullopt;
}

int integerOr(const std::optional<QString> &text, int fallback)
{
    // The fallback serves both a missing key and a text that is no number: "SyoriType=" gives -1
    // in parse, just as no such line does.
    if (!text)
        return fallback;
    bool ok = false;
    const int v = text->trimmed().toInt(&ok);
    return ok ? v : fallback;
}

QString foldedName(const QString &text)
{
    return platform::toFullWidth(text).toUpper();
}

} // namespace

void TDataKensakuRec::clearFilter()
{
    // JyokenUse and VerCompare keep their values too; with DataVer empty, PassesFilter does not
    // look at the compare mode.
    DataType = 0;
    CodeType = 0;
    DataCode.clear();
    DataName.clear();
    Tanto = 0;
    DataVer.clear();
    SeihinName.clear();
}

int SortKindOfColumn(int sortCol)
{
    // The kind is the stored column code plus one, as SortColFolder 4 gives 5. A stored code
    // outside the enum falls back to kind 1, the order by number.
    switch (sortCol) {
    case SortColCode: return 7;
    case SortColName: return 2;
    case SortColTerm: return 3;
    case SortColPeriod: return 4;
    case SortColFolder: return 5;
    case SortColVersion: return 6;
    default: return 1;
    }
}

bool PassesFilter(const TDataListFilterRow &row, const TDataKensakuRec &c)
{
    // 1: data kind (and code kind with it); -13 stands for both corporations.
    if (c.DataType > 0) {
        // CodeType counts only below a positive DataType. With DataType 0 or -13 a CodeType in the
        // conditions is ignored, and negative kinds other than -13 filter nothing.
        if (row.DataType != c.DataType)
            return false;
        if (c.CodeType != 0 && row.CodeType != c.CodeType)
            return false;
    } else if (c.DataType == -13 && row.DataType != 1 && row.DataType != 3) {
        return false;
    }
    // 2: list name, both sides widened and upper-cased.
    if (!c.DataName.isEmpty() && !foldedName(row.EntText).contains(foldedName(c.DataName)))
        return false;
    // 3: person in charge.
    if (c.Tanto != 0 && row.Tantou != c.Tanto)
        return false;
    // 4: version, compared as text.
    if (!c.DataVer.isEmpty()) {
        // Major 5 and minor 3 give "5.3", without padding. VER_MINOR2 takes no part in the
        // comparison.
        const QString majorMinor = QStringLiteral("%1.%2").arg(row.VerMajor).arg(row.VerMinor1);
        switch (c.VerCompare) {
        case VersionMajorEqual:
            // The condition "5" keeps a row of version 5.3 as well as one of 5.0, since the minor
            // number is left out.
            if (c.DataVer != QString::number(row.VerMajor))
                return false;
            break;
        case VersionAtLeast:
            if (QString::compare(majorMinor, c.DataVer, Qt::CaseSensitive) < 0)
                return false;
            break;
        default:
            if (c.DataVer != majorMinor)
                return false;
            break;
        }
    }
    // 5: code prefix.
    const QString code = c.DataCode.trimmed();
    // The condition "ab1" keeps the row code "AB123". A row code shorter than the condition comes
    // back whole from left() and so cannot be equal. A condition of blanks only is no condition.
    if (!code.isEmpty() && code.toUpper() != row.DataCode.left(code.size()).toUpper())
        return false;
    return true;
}

bool PassesFilter(const TDataListRec &rec, const TDataKensakuRec &conditions)
{
    TDataListFilterRow row;
    row.DataType = rec.DataType;
    row.CodeType = rec.CodeType;
    row.EntText = rec.EntText;
    row.Tantou = rec.Tantou;
    row.VerMajor = rec.VerMajor;
    row.VerMinor1 = rec.VerMinor1;
    row.DataCode = rec.DataCode;
    return PassesFilter(row, conditions);
}

TDataSentakuParams TDataSentakuParams::parse(const QStringList &lines, int opCode)
{
    TDataSentakuParams p;
    p.Lines = lines;
    p.SyoriType = integerOr(valueOf(lines, u"SyoriType"), -1);
    // Only the upper bound is checked, so the -1 of an absent type gets through. The check comes
    // before the other keys are read, and the caller gets no half-filled result.
    if (p.SyoriType > 5)
        throw EDataSentakuParams();
    p.FormStyle = integerOr(valueOf(lines, u"FormStyle"), 0);
    p.Conditions.OpCode = opCode;
    p.Conditions.ListType = 0;
    // The presence of the key decides, not its value. Without it the condition keys and ManualFree
    // are not read and keep their defaults.
    p.JyokenSet = valueOf(lines, u"JyokenSet").has_value();
    if (p.JyokenSet) {
        p.Conditions.DataType = integerOr(valueOf(lines, u"DataType"), 0);
        p.Conditions.CodeType = integerOr(valueOf(lines, u"CodeType"), 0);
        // The last of the three version keys present wins.
        const struct {
            const char16_t *key;
            TVersionCompare mode;
        } versionKeys[] = {{u"DataVer", VersionEqual}, {u"DataVerMajor", VersionMajorEqual}, {u"DataVerMore", VersionAtLeast}};
        // The order of this table decides, not the order of the lines: "DataVerMore=5.2" beats
        // "DataVer=6.0" wherever it stands. Text and mode are set together, so they always belong
        // to the same key.
        for (const auto &k : versionKeys) {
            if (const auto v = valueOf(lines, k.key)) {
                p.Conditions.DataVer = *v;
                p.Conditions.VerCompare = k.mode;
            }
        }
        p.ManualFree = valueOf(lines, u"ManualFree").value_or(QString()) == QStringLiteral("1");
    }
    if (p.SyoriType == 5) {
        // An absent key means bringing back, because the empty text differs from "Restore". The
        // value is compared with its letter case.
        p.BringBack = valueOf(lines, u"OnlySA_Syori").value_or(QString()) != QStringLiteral("Restore");
        p.BackupPath = valueOf(lines, u"OnlySA_BackupPath").value_or(QString());
    }
    return p;
}

// ---------------------------------------------------------------------------------
// KENSAKUJYOKEN

void TDataListKensaku::SelectRecord(TDataKensakuRec &rec)
{
    const int opCode = rec.OpCode;
    const int listType = rec.ListType;
    rec = TDataKensakuRec{};
    rec.OpCode = opCode;
    rec.ListType = listType;
    TDataKensakuRec read = rec;
    datastore::failAs(
        QStringLiteral("TDataListKensakuBox.SelectRecord"), QStringLiteral("検索条件レコードの参照に失敗しました。"), [&] {
            TransactionScope scope(m_def.IBTransactionDEF);
            Statement select(m_def.IBTransactionDEF,
                             QStringLiteral("SELECT JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,"
                                            "SORTCOL,SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE=:OPCODE AND LISTTYPE=:LISTTYPE"));
            select.set(QStringLiteral("OPCODE"), opCode).set(QStringLiteral("LISTTYPE"), listType);
            if (const auto row = select.first()) {
                const rdr::fb::Row &r = *row;
                read.JyokenUse = r[u"JYOKENUSE"].toInt();
                read.DataType = r[u"DATATYPE"].toInt();
                read.CodeType = r[u"CODETYPE"].toInt();
                read.DataCode = r[u"DATACODE"].toString();
                read.DataName = r[u"DATANAME"].toString();
                read.Tanto = r[u"TANTO"].toInt();
                read.DataVer = r[u"DATAVER"].toString();
                read.SeihinName = r[u"SEIHINNAME"].toString();
                read.SortCol = r[u"SORTCOL"].toInt();
                read.SortType = r[u"SORTTYPE"].toInt();
            } else {
                Statement insert(m_def.IBTransactionDEF,
                                 QStringLiteral("INSERT INTO KENSAKUJYOKEN (OPCODE,LISTTYPE) VALUES (:OPCODE,:LISTTYPE)"));
                insert.set(QStringLiteral("OPCODE"), opCode).set(QStringLiteral("LISTTYPE"), listType).execute();
            }
            scope.commit();
        });
    rec = read;
    if (rec.JyokenUse == 0)
        rec.clearFilter();
}

void TDataListKensaku::UpdateRecord(const TDataKensakuRec &rec)
{
    datastore::failAs(
        QStringLiteral("TDataListKensakuBox.UpdateRecord"), QStringLiteral("検索条件レコードの更新に失敗しました。"), [&] {
            TransactionScope scope(m_def.IBTransactionDEF);
            Statement st(m_def.IBTransactionDEF,
                         QStringLiteral("UPDATE OR INSERT INTO KENSAKUJYOKEN (OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,"
                                        "DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE) VALUES (:OPCODE,"
                                        ":LISTTYPE,:JYOKENUSE,:DATATYPE,:CODETYPE,:DATACODE,:DATANAME,:TANTO,:DATAVER,"
                                        ":SEIHINNAME,:SORTCOL,:SORTTYPE) MATCHING (OPCODE,LISTTYPE)"));
            st.set(QStringLiteral("OPCODE"), rec.OpCode)
                .set(QStringLiteral("LISTTYPE"), rec.ListType)
                .set(QStringLiteral("JYOKENUSE"), rec.JyokenUse)
                .set(QStringLiteral("DATATYPE"), rec.DataType)
                .set(QStringLiteral("CODETYPE"), rec.CodeType)
                .set(QStringLiteral("DATACODE"), rec.DataCode)
                .set(QStringLiteral("DATANAME"), rec.DataName)
                .set(QStringLiteral("TANTO"), rec.Tanto)
                .set(QStringLiteral("DATAVER"), rec.DataVer)
                .set(QStringLiteral("SEIHINNAME"), rec.SeihinName)
                .set(QStringLiteral("SORTCOL"), rec.SortCol)
                .set(QStringLiteral("SORTTYPE"), rec.SortType)
                .execute();
            scope.commit();
        });
}

void TDataListKensaku::UpdateRecordSortField(const TDataKensakuRec &rec)
{
    datastore::failAs(QStringLiteral("TDataListKensakuBox.UpdateRecordSortField"),
                      QStringLiteral("検索条件レコードの更新に失敗しました。"), [&] {
                                  TransactionScope scope(m_def.IBTransactionDEF);
                                  Statement st(m_def.IBTransactionDEF,
                                               QStringLiteral("UPDATE OR INSERT INTO KENSAKUJYOKEN (OPCODE,LISTTYPE,SORTCOL,"
                                                              "SORTTYPE) VALUES (:OPCODE,:LISTTYPE,:SORTCOL,:SORTTYPE) "
                                                              "MATCHING (OPCODE,LISTTYPE)"));
                                  st.set(QStringLiteral("OPCODE"), rec.OpCode)
                                      .set(QStringLiteral("LISTTYPE"), rec.ListType)
                                      .set(QStringLiteral("SORTCOL"), rec.SortCol)
                                      .set(QStringLiteral("SORTTYPE"), rec.SortType)
                                      .execute();
                                  scope.commit();
                              });
}
