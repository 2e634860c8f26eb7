#include "datastore/DataInfomation.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/CompanyDatabase.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/SystemDatabase.h"
#include "platform/DesktopServices.h"
#include "firebird/Statement.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"

#include <QFileInfo>
#include <stdexcept>

using rdr::fb::FbError;
using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

const QString kDataSts = QStringLiteral("DATASTS");
const QString kDataInfo = QStringLiteral("DATAINFO");

// The product major version whose data versions get generated labels (n.0 -> n+8).
constexpr int kApplicationVersionNumber = 10;

QString dateText(const rdr::fb::Field &field)
{
    const QDate d = field.toDate();
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

// An integer value of the company registry; missing or unparsable gives the default.
int readAccRegInteger(rdr::fb::Transaction &tr, const QString &group, const QString &key, int defaultValue)
{
    Statement st(tr, QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    st.set(QStringLiteral("AGROUP"), group).set(QStringLiteral("ACODE"), key);
    const std::optional<rdr::fb::Row> row = st.first();
    if (!row)
        return defaultValue;
    bool ok = false;
    const int value = (*row)[QStringLiteral("ATEXT")].toString().trimmed().toInt(&ok);
    return ok ? value : 0;
}

int scalar(rdr::fb::Transaction &tr, const QString &sql)
{
    Statement st(tr, sql);
    const std::optional<rdr::fb::Row> row = st.first();
    return row ? row->at(0).toInt() : 0;
}

// Removes keys from a section; the other entries keep their order.
void removeKeys(platform::ProfileFile &file, const QString &section, const QStringList &keys)
{
    bool present = false;
    for (const QString &key : keys)
        present = present || file.hasKey(section, key);
    if (!present)
        return;
    const QStringList lines = file.readSectionValues(section);
    file.eraseSection(section);
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq < 0 ? line : line.left(eq);
        if (keys.contains(key, Qt::CaseInsensitive))
            continue;
        file.writeString(section, key, eq < 0 ? QString() : line.mid(eq + 1));
    }
}

void flushOrThrow(platform::ProfileFile &file)
{
    if (!file.flush())
        throw std::runtime_error(file.errorText().toStdString());
}

} // namespace

TDataInfomation::TDataInfomation(TDataInfoServices &dm)
    : m_dm(dm)
{
    ClearInfoRec(m_rec);
}

QString TDataInfomation::InfoFilePath(const QString &folder) const
{
    const QString database = platform::joinPath(folder, datastore::DataFileName(m_dm.settings()));
    const QFileInfo info(database);
    return platform::joinPath(info.path(), info.completeBaseName() + QStringLiteral(".ini"));
}

void TDataInfomation::ClearInfoRec(TDataInfomationRec &rec)
{
    rec = TDataInfomationRec{};
}

bool TDataInfomation::writesInfoFile() const
{
    // The file exists only in stand-alone use (and in the modes above the server ones).
    return m_connectionMode != SERVER && m_connectionMode != SBC;
}

int TDataInfomation::GetDataInfoRec(TDataInfomationRec &rec)
{
    ClearInfoRec(rec);
    bool connectedHere = false;
    const QString message = QStringLiteral("基本情報の取得に失敗しました。\r(iniファイル)");
    try {
        if (!m_dm.companyDatabase().IBDatabaseDAT.isConnected()) {
            if (!m_dm.connectCompanyDatabase())
                return 0;
            connectedHere = true;
        }
        rdr::fb::Transaction &tr = m_dm.companyDatabase().IBTransactionDAT;
        TransactionScope scope(tr);
        {
            Statement st(tr, QStringLiteral("SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,"
                                            "KIMATU,SITEN,BUMON,DATALOCK FROM ACCDEF1 WHERE REC=1"));
            if (const std::optional<rdr::fb::Row> row = st.first()) {
                const rdr::fb::Row &r = *row;
                rec.DataListName = r[QStringLiteral("ENTTEXT")].toString();
                rec.DataType = r[QStringLiteral("DATATYPE")].toInt();
                rec.CodeType = r[QStringLiteral("CODETYPE")].toInt();
                rec.DataCode = r[QStringLiteral("SCODE1")].toString();
                rec.Kana = r[QStringLiteral("SKANA")].toString();
                rec.Shougou = r[QStringLiteral("SHOUGOU")].toString();
                rec.Tanto = r[QStringLiteral("TANTOU")].toInt();
                rec.Nendo = r[QStringLiteral("NENDO")].toInt();
                rec.Kishu = dateText(r[QStringLiteral("KISHU")]);
                rec.Kimatu = dateText(r[QStringLiteral("KIMATU")]);
                rec.Siten = r[QStringLiteral("SITEN")].toInt();
                rec.Bumon = r[QStringLiteral("BUMON")].toInt();
                rec.UpdateLock = r[QStringLiteral("DATALOCK")].toInt();
            }
        }
        {
            Statement st(tr, QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1 "
                                            "ORDER BY MAJOR,MINOR1,MINOR2"));
            if (const std::optional<rdr::fb::Row> row = st.first()) {
                rec.VerMajor = (*row)[QStringLiteral("MAJOR")].toInt();
                rec.VerMinor1 = (*row)[QStringLiteral("MINOR1")].toInt();
                rec.VerMinor2 = (*row)[QStringLiteral("MINOR2")].toInt();
                rec.VerText = VersionLabel(rec.VerMajor, rec.VerMinor1);
            }
        }
        if (rec.Siten != 0)
            rec.SitenCnt = scalar(tr, QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST WHERE SCODE <> ''"));
        if (rec.Bumon != 0)
            rec.BumonCnt = scalar(tr, QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST WHERE BCODE <> ''"));
        const int valid = scalar(tr, QStringLiteral("SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST"));
        const int changed = scalar(tr, QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE "
                                                      "WHERE (DELFLG IN (1,2) AND TAISHAKU=1)"));
        rec.Siwake = valid;
        rec.TotalSiwake = valid + changed;
        try {
            rec.Gassan = readAccRegInteger(tr, QStringLiteral("基本設定"), QStringLiteral("合算データ区分"), 0);
        } catch (const FbError &) {
            rec.Gassan = 0;
        }
        rec.UseMyNumber = readAccRegInteger(tr, QStringLiteral("基本設定"), QStringLiteral("＃USE"), 0);
        scope.commit();
        return 1;
    } catch (const FbError &e) {
        if (e.is(isc_dsql_error)) {
            if (connectedHere)
                m_dm.companyDatabase().IBDatabaseDAT.detach();
            throw;
        }
        m_dm.errors().report(e, QStringLiteral("TDataInfomation.GetDataInfoRec"), message);
    } catch (const std::exception &) {
        m_dm.errors().showDetail(message, QString());
    }
    if (connectedHere) {
        try {
            m_dm.companyDatabase().IBDatabaseDAT.detach();
        } catch (const std::exception &) {
        }
    }
    return 0;
}

void TDataInfomation::WriteIniFile(const QString &folder, const QString &section, const TDataInfomationRec &rec)
{
    if (!writesInfoFile())
        return;
    m_rec = rec;
    platform::ProfileFile file(InfoFilePath(folder));
    if (file.state() == platform::ProfileFile::State::Unreadable)
        throw std::runtime_error(file.errorText().toStdString());
    if (section.isEmpty() || section.compare(kDataSts, Qt::CaseInsensitive) == 0) {
        file.eraseSection(kDataSts);
        file.writeInteger(kDataSts, u"STATUS", rec.Status);
        if (rec.StatusOpCode != 0) {
            file.writeInteger(kDataSts, u"OPCODE", rec.StatusOpCode);
            file.writeString(kDataSts, u"OPERATOR", rec.StatusOpName);
        }
        file.writeInteger(kDataSts, u"SHARE_STATUS", rec.ShareStatus);
        if (rec.ShareOpCode != 0) {
            file.writeInteger(kDataSts, u"SHARE_OPCODE", rec.ShareOpCode);
            file.writeString(kDataSts, u"SHARE_OPERATOR", rec.ShareOpName);
        }
        file.writeInteger(kDataSts, u"UPDATE_LOCK", rec.UpdateLock);
    }
    if (section.isEmpty() || section.compare(kDataInfo, Qt::CaseInsensitive) == 0) {
        file.eraseSection(kDataInfo);
        file.writeString(kDataInfo, u"DATALISTNAME", rec.DataListName);
        file.writeString(kDataInfo, u"CODE", rec.DataCode);
        file.writeInteger(kDataInfo, u"DATAKBN", rec.DataType);
        file.writeInteger(kDataInfo, u"CODEKBN", rec.CodeType);
        file.writeString(kDataInfo, u"SHOUGOU", rec.Shougou);
        file.writeString(kDataInfo, u"KANA", rec.Kana);
        file.writeInteger(kDataInfo, u"NENDO", rec.Nendo);
        file.writeString(kDataInfo, u"KISHU", rec.Kishu);
        file.writeString(kDataInfo, u"KIMATU", rec.Kimatu);
        file.writeInteger(kDataInfo, u"TANTO", rec.Tanto);
        file.writeInteger(kDataInfo, u"SITEN", rec.Siten);
        file.writeInteger(kDataInfo, u"SITENCNT", rec.SitenCnt);
        file.writeInteger(kDataInfo, u"BUMON", rec.Bumon);
        file.writeInteger(kDataInfo, u"BUMONCNT", rec.BumonCnt);
        file.writeInteger(kDataInfo, u"SIWAKE", rec.Siwake);
        file.writeInteger(kDataInfo, u"TOTALSIWAKE", rec.TotalSiwake);
        file.writeString(kDataInfo, u"VERSION1",
                         QStringLiteral("%1.%2.%3").arg(rec.VerMajor).arg(rec.VerMinor1).arg(rec.VerMinor2));
        file.writeString(kDataInfo, u"VERSION2", rec.VerText);
        file.writeInteger(kDataInfo, u"GASSANKBN", rec.Gassan);
        file.writeInteger(kDataInfo, u"USEMYNUMBER", rec.UseMyNumber);
    }
    flushOrThrow(file);
}

void TDataInfomation::SetStatus(const QString &folder, int status)
{
    if (!writesInfoFile())
        return;
    platform::ProfileFile file(InfoFilePath(folder));
    if (file.state() == platform::ProfileFile::State::Unreadable)
        throw std::runtime_error(file.errorText().toStdString());
    file.writeInteger(kDataSts, u"STATUS", status);
    if (status == DataStatusFree) {
        removeKeys(file, kDataSts, {QStringLiteral("OPCODE"), QStringLiteral("OPERATOR")});
    } else {
        file.writeInteger(kDataSts, u"OPCODE", m_dm.settings().OperatorCode);
        file.writeString(kDataSts, u"OPERATOR", m_dm.settings().OperatorName);
    }
    flushOrThrow(file);
}

int TDataInfomation::VerifyData(const QString &host, const QString &folder, bool quiet)
{
    m_dm.settings().DataDamagedFlag = 0;
    const QString database = platform::joinPath(folder, datastore::DataFileName(m_dm.settings()));
    const bool tcp = !host.isEmpty() && host != QStringLiteral("127.0.0.1");
    if (m_dm.validateCompanyDatabase(tcp, tcp ? host : QString(), database))
        return 1;

    m_dm.settings().DataDamagedFlag = 1;
    if (!quiet) {
        m_dm.errors().desktop().showMessage(
            platform::MessageKind::Error,
            QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。\r"
                           "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                           "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"));
    }
    // Marking is best effort: the damage is reported even when the catalogue or the
    // information file cannot be updated, and one failing does not stop the other.
    try {
        rdr::fb::Transaction &tr = m_dm.systemDatabase().IBTransactionDEF;
        TransactionScope scope(tr);
        int rec = 0;
        int rowNo = 0;
        m_dm.catalogueRecNo(folder, rec, rowNo);
        if (rec > 0 && rowNo == 0) {
            Statement st(tr, QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=:REC"));
            st.set(QStringLiteral("REC"), rec).execute();
        } else if (rec > 0 && rowNo > 0) {
            Statement st(tr, QStringLiteral("UPDATE CHILD_DATALIST SET DATA_STATUS=1 WHERE REC=:REC AND ROWNO=:ROWNO"));
            st.set(QStringLiteral("REC"), rec).set(QStringLiteral("ROWNO"), rowNo).execute();
        }
        scope.commit();
    } catch (const std::exception &) {
    }
    try {
        TDataInfomation info(m_dm);
        info.setConnectionMode(m_dm.settings().ConnectionMode);
        info.SetStatus(folder, DataStatusBroken);
    } catch (const std::exception &) {
    }
    return 0;
}

QString TDataInfomation::VersionLabel(int major, int minor) const
{
    const QString key = QStringLiteral("%1.%2").arg(major).arg(minor);
    if (m_dm.settings().EditionFlag == 0) {
        static const char *const fixedLabels[] = {"09版", "10版", "11版"};
        for (int n = 1; n <= 3; ++n) {
            if (key == QStringLiteral("%1.0").arg(n))
                return QString::fromUtf8(fixedLabels[n - 1]);
        }
    }
    for (int n = 4; n <= kApplicationVersionNumber; ++n) {
        if (key == QStringLiteral("%1.0").arg(n))
            return QStringLiteral("%1版").arg(n + 8);
    }
    return key;
}
