#include "datastore/DataInfoFile.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/CompanyDatabase.h"
#include "datastore/DbFailure.h"
#include "datastore/SystemDatabase.h"
#include "firebird/Statement.h"
#include "platform/Environment.h"
#include "platform/MachineRegistry.h"
#include "platform/ProfileFile.h"
#include "platform/ProcessMark.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <stdexcept>

using rdr::fb::FbError;
using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

const QString kDataSts = QStringLiteral("DATASTS");
const QString kDataInfo = QStringLiteral("DATAINFO");
// The holder of an in-use mark. The accounting product neither writes nor reads these
// keys; its own writes of the section drop them.
const QString kHolderPc = QStringLiteral("PCNAME");
const QString kHolderPid = QStringLiteral("PROCESSID");
const QString kHolderStart = QStringLiteral("PROCESSSTART");

void writeHolder(platform::ProfileFile &file, const TDataInfomationRec &rec)
{
    if (rec.Status == DataStatusInUse && rec.StatusPid > 0 && !rec.StatusPidStart.isEmpty()) {
        file.writeString(kDataSts, kHolderPc, rec.StatusPcName);
        file.writeString(kDataSts, kHolderPid, QString::number(rec.StatusPid));
        file.writeString(kDataSts, kHolderStart, rec.StatusPidStart);
    } else {
        file.deleteKey(kDataSts, kHolderPc);
        file.deleteKey(kDataSts, kHolderPid);
        file.deleteKey(kDataSts, kHolderStart);
    }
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

void flushOrThrow(platform::ProfileFile &file)
{
    if (!file.flush())
        throw std::runtime_error(file.errorText().toStdString());
}

// The information file to change; one that exists but cannot be read is never
// overwritten.
platform::ProfileFile openForWriting(const QString &path)
{
    platform::ProfileFile file(path);
    if (file.state() == platform::ProfileFile::State::Unreadable)
        throw std::runtime_error(file.errorText().toStdString());
    return file;
}

} // namespace

// ---------------------------------------------------------------------------------
// Product version list

TSeihinVersionList::TSeihinVersionList(const Source &source)
{
    if (source.editionFlag == 0) {
        add(1, 0, QStringLiteral("09版"));
        add(2, 0, QStringLiteral("10版"));
        add(3, 0, QStringLiteral("11版"));
    }
    for (int n = 4; n <= source.applicationVersion; ++n)
        add(n, 0, QStringLiteral("%1版").arg(n + 8));

    if (source.productKey.trimmed().isEmpty())
        return;
    const platform::MachineRegistry registry(source.registryPath);
    const QString productName = source.productName.toUpper();
    for (const QString &subKey : registry.subKeyNames(source.productKey)) {
        if (!productName.contains(subKey.toUpper()))
            continue;
        const QString key = source.productKey + u'\\' + subKey;
        const QString version = registry.readValue(key, QStringLiteral("Version")).trimmed();
        const QString label = registry.readValue(key, QStringLiteral("Type"));
        if (version.isEmpty() || label.isEmpty())
            continue;
        const QStringList parts = version.split(u'.');
        const int major = parts.value(0).trimmed().toInt();
        const int minor = parts.value(1).trimmed().toInt();
        const bool known = std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const TSeihinVersion &e) {
            return e.Major == major && e.Minor == minor;
        });
        if (!known)
            add(major, minor, label);
    }
}

TSeihinVersionList::Source TSeihinVersionList::SourceOf(const TInstallationDef &settings)
{
    Source source;
    source.editionFlag = settings.EditionFlag;
    source.applicationVersion = settings.AppVersionNumber;
    source.registryPath = platform::MachineRegistry::defaultPath();
    source.productKey = settings.RegKey;
    source.productName = settings.AppName;
    return source;
}

void TSeihinVersionList::add(int major, int minor, const QString &label)
{
    m_entries.push_back(TSeihinVersion{major, minor, 0, label});
}

QString TSeihinVersionList::Label(int major, int minor) const
{
    for (const TSeihinVersion &e : m_entries) {
        if (e.Major == major && e.Minor == minor)
            return e.Label;
    }
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

// ---------------------------------------------------------------------------------
// Data information file

TDataInfoFile::TDataInfoFile(TSystemDef &settings, TSystemDatabase &system, TCompanyDatabase &company)
    : m_settings(settings)
    , m_system(system)
    , m_company(company)
    , m_connectionMode(settings.ConnectionMode)
    , m_versions(TSeihinVersionList::SourceOf(settings))
{
    ClearInfoRec(m_rec);
}

QString TDataInfoFile::BasicInfoMessage()
{
    return QStringLiteral("基本情報の取得に失敗しました。\r(iniファイル)");
}

QString TDataInfoFile::DateText(const rdr::fb::Field &field)
{
    const QDate d = field.toDate();
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QString TDataInfoFile::InfoFilePath(const QString &folder) const
{
    const QString database = platform::joinPath(folder, datastore::DataFileName(m_settings));
    const QFileInfo info(database);
    return platform::joinPath(info.path(), info.completeBaseName() + QStringLiteral(".ini"));
}

void TDataInfoFile::ClearInfoRec(TDataInfomationRec &rec)
{
    rec = TDataInfomationRec{};
}

bool TDataInfoFile::writesInfoFile() const
{
    // The file exists only in stand-alone use (and in the modes above the server ones).
    return m_connectionMode != SERVER && m_connectionMode != SBC;
}

void TDataInfoFile::ReadOpenDataInfo(TDataInfomationRec &rec)
{
    ClearInfoRec(rec);
    datastore::failAs(QStringLiteral("TDataInfomation.GetDataInfoRec"), BasicInfoMessage(),
                      [&] { readDescriptionRows(rec); });
}

void TDataInfoFile::readDescriptionRows(TDataInfomationRec &rec)
{
    rdr::fb::Transaction &tr = m_company.IBTransactionDAT;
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
            rec.Kishu = DateText(r[QStringLiteral("KISHU")]);
            rec.Kimatu = DateText(r[QStringLiteral("KIMATU")]);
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
    // A 合算 value that cannot be read counts as not consolidated.
    try {
        rec.Gassan = readAccRegInteger(tr, QStringLiteral("基本設定"), QStringLiteral("合算データ区分"), 0);
    } catch (const FbError &) {
        rec.Gassan = 0;
    }
    rec.UseMyNumber = readAccRegInteger(tr, QStringLiteral("基本設定"), QStringLiteral("＃USE"), 0);
    scope.commit();
}

void TDataInfoFile::WriteIniFile(const QString &folder, const QString &section, const TDataInfomationRec &rec)
{
    if (!writesInfoFile())
        return;
    m_rec = rec;
    platform::ProfileFile file = openForWriting(InfoFilePath(folder));
    if (section.isEmpty() || section.compare(kDataSts, Qt::CaseInsensitive) == 0) {
        file.eraseSection(kDataSts);
        file.writeInteger(kDataSts, u"STATUS", rec.Status);
        if (rec.StatusOpCode != 0) {
            file.writeInteger(kDataSts, u"OPCODE", rec.StatusOpCode);
            file.writeString(kDataSts, u"OPERATOR", rec.StatusOpName);
        }
        writeHolder(file, rec);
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

void TDataInfoFile::writeStatusEntries(const QString &folder, const QString &statusKey, const QString &codeKey,
                                         const QString &nameKey, int status, int freeStatus)
{
    if (!writesInfoFile())
        return;
    platform::ProfileFile file = openForWriting(InfoFilePath(folder));
    file.writeInteger(kDataSts, statusKey, status);
    if (status == freeStatus) {
        file.deleteKey(kDataSts, codeKey);
        file.deleteKey(kDataSts, nameKey);
    } else {
        file.writeInteger(kDataSts, codeKey, m_settings.OperatorCode);
        file.writeString(kDataSts, nameKey, m_settings.OperatorName);
    }
    flushOrThrow(file);
}

void TDataInfoFile::SetStatus(const QString &folder, int status)
{
    if (!writesInfoFile())
        return;
    platform::ProfileFile file = openForWriting(InfoFilePath(folder));
    file.writeInteger(kDataSts, u"STATUS", status);
    if (status == DataStatusFree) {
        file.deleteKey(kDataSts, u"OPCODE");
        file.deleteKey(kDataSts, u"OPERATOR");
    } else {
        file.writeInteger(kDataSts, u"OPCODE", m_settings.OperatorCode);
        file.writeString(kDataSts, u"OPERATOR", m_settings.OperatorName);
    }
    TDataInfomationRec holder;
    holder.Status = status;
    if (status == DataStatusInUse)
        MarkHeldByThisProcess(holder);
    writeHolder(file, holder);
    flushOrThrow(file);
}

void TDataInfoFile::MarkHeldByThisProcess(TDataInfomationRec &rec) const
{
    const platform::ProcessMark self = platform::currentProcessMark();
    rec.StatusPcName = m_settings.ComputerName;
    rec.StatusPid = self.pid;
    rec.StatusPidStart = self.start;
}

bool TDataInfoFile::IsStaleInUseMark(const TDataInfomationRec &rec) const
{
    if (rec.Status != DataStatusInUse || rec.StatusPid <= 0 || rec.StatusPidStart.isEmpty())
        return false;
    const QString here = m_settings.ComputerName;
    if (here.isEmpty() || rec.StatusPcName != here)
        return false;
    return !platform::processRuns(platform::ProcessMark{rec.StatusPid, rec.StatusPidStart});
}

bool TDataInfoFile::IsHeldByThisProcess(const TDataInfomationRec &rec) const
{
    if (rec.Status != DataStatusInUse || rec.StatusPid <= 0 || rec.StatusPidStart.isEmpty())
        return false;
    const platform::ProcessMark self = platform::currentProcessMark();
    return rec.StatusPcName == m_settings.ComputerName && rec.StatusPid == self.pid
           && rec.StatusPidStart == self.start;
}

bool TDataInfoFile::IsInUseByAnother(const QString &folder, TDataInfomationRec *out)
{
    if (!writesInfoFile() || folder.trimmed().isEmpty() || !QFileInfo::exists(InfoFilePath(folder)))
        return false;
    TDataInfomationRec rec;
    readInfoFile(folder, rec);
    releaseStaleMark(folder, rec);
    if (out)
        *out = rec;
    return rec.Status == DataStatusInUse && !IsHeldByThisProcess(rec);
}

// A crashed run of this program on this computer left the data set marked in use: the
// mark is taken back, so that the data set is free for everybody again.
void TDataInfoFile::releaseStaleMark(const QString &folder, TDataInfomationRec &rec)
{
    if (!writesInfoFile() || !IsStaleInUseMark(rec))
        return;
    try {
        platform::ProfileFile file = openForWriting(InfoFilePath(folder));
        // Only the mark read is taken back: a file changed since then is left alone.
        const TDataInfomationRec read = rec;
        if (file.readInteger(kDataSts, u"STATUS", DataStatusFree) != DataStatusInUse
            || file.readString(kDataSts, kHolderPid) != QString::number(read.StatusPid)
            || file.readString(kDataSts, kHolderStart) != read.StatusPidStart)
            return;
        file.writeInteger(kDataSts, u"STATUS", DataStatusFree);
        file.deleteKey(kDataSts, u"OPCODE");
        file.deleteKey(kDataSts, u"OPERATOR");
        TDataInfomationRec free;
        writeHolder(file, free);
        flushOrThrow(file);
    } catch (const std::exception &) {
        return; // the mark stays as it is; the next read tries again
    }
    rec.Status = DataStatusFree;
    rec.StatusOpCode = 0;
    rec.StatusOpName.clear();
    rec.StatusPcName.clear();
    rec.StatusPid = 0;
    rec.StatusPidStart.clear();
}

void TDataInfoFile::KeepSharedState(const QString &folder, TDataInfomationRec &rec) const
{
    const platform::ProfileFile file(InfoFilePath(folder));
    if (file.state() == platform::ProfileFile::State::Unreadable || !QFileInfo::exists(InfoFilePath(folder)))
        return;
    rec.ShareStatus = file.readInteger(kDataSts, u"SHARE_STATUS", ShareStatusShared);
    rec.ShareOpCode = file.readInteger(kDataSts, u"SHARE_OPCODE", 0);
    rec.ShareOpName = file.readString(kDataSts, u"SHARE_OPERATOR");
}

void TDataInfoFile::SetShareStatus(const QString &folder, int shareStatus)
{
    writeStatusEntries(folder, QStringLiteral("SHARE_STATUS"), QStringLiteral("SHARE_OPCODE"),
                       QStringLiteral("SHARE_OPERATOR"), shareStatus, ShareStatusShared);
}

void TDataInfoFile::WriteIniValue(const QString &folder, const QString &section, const QString &key,
                                    const QString &value, bool deleteKey)
{
    if (!writesInfoFile())
        return;
    platform::ProfileFile file = openForWriting(InfoFilePath(folder));
    if (deleteKey)
        file.deleteKey(section, key);
    else
        file.writeString(section, key, value);
    flushOrThrow(file);
    // Other computers may read and write the same file on a network drive: a short
    // pause lets their single writes take turns.
    QThread::msleep(10);
}

void TDataInfoFile::readInfoFile(const QString &folder, TDataInfomationRec &rec)
{
    const platform::ProfileFile file(InfoFilePath(folder));
    if (file.state() == platform::ProfileFile::State::Unreadable) {
        rec.Status = DataStatusUnknown;
        return;
    }
    auto integer = [&](const QString &section, const char16_t *key, int defaultValue = 0) {
        return file.readInteger(section, key, defaultValue);
    };
    auto text = [&](const QString &section, const char16_t *key) { return file.readString(section, key); };

    rec.Status = integer(kDataSts, u"STATUS", DataStatusFree);
    rec.StatusOpCode = integer(kDataSts, u"OPCODE");
    rec.StatusOpName = text(kDataSts, u"OPERATOR");
    rec.StatusPcName = file.readString(kDataSts, kHolderPc);
    rec.StatusPid = file.readString(kDataSts, kHolderPid).trimmed().toLongLong();
    rec.StatusPidStart = file.readString(kDataSts, kHolderStart);
    rec.ShareStatus = integer(kDataSts, u"SHARE_STATUS", ShareStatusShared);
    rec.ShareOpCode = integer(kDataSts, u"SHARE_OPCODE");
    rec.ShareOpName = text(kDataSts, u"SHARE_OPERATOR");
    rec.UpdateLock = integer(kDataSts, u"UPDATE_LOCK");

    rec.DataListName = text(kDataInfo, u"DATALISTNAME");
    rec.DataCode = text(kDataInfo, u"CODE");
    rec.DataType = integer(kDataInfo, u"DATAKBN");
    rec.CodeType = integer(kDataInfo, u"CODEKBN");
    rec.Shougou = text(kDataInfo, u"SHOUGOU");
    rec.Kana = text(kDataInfo, u"KANA");
    rec.Nendo = integer(kDataInfo, u"NENDO");
    rec.Kishu = text(kDataInfo, u"KISHU");
    rec.Kimatu = text(kDataInfo, u"KIMATU");
    rec.Tanto = integer(kDataInfo, u"TANTO");
    rec.Siten = integer(kDataInfo, u"SITEN");
    rec.SitenCnt = integer(kDataInfo, u"SITENCNT");
    rec.Bumon = integer(kDataInfo, u"BUMON");
    rec.BumonCnt = integer(kDataInfo, u"BUMONCNT");
    rec.Siwake = integer(kDataInfo, u"SIWAKE");
    rec.TotalSiwake = integer(kDataInfo, u"TOTALSIWAKE");
    // Up to three parts; a missing or unreadable part is 0 ("3.2" is 3.2.0).
    const QStringList parts = text(kDataInfo, u"VERSION1").split(u'.');
    rec.VerMajor = parts.value(0).trimmed().toInt();
    rec.VerMinor1 = parts.value(1).trimmed().toInt();
    rec.VerMinor2 = parts.value(2).trimmed().toInt();
    rec.VerText = text(kDataInfo, u"VERSION2");
    rec.Gassan = integer(kDataInfo, u"GASSANKBN");
    rec.UseMyNumber = integer(kDataInfo, u"USEMYNUMBER");
}

int TDataInfoFile::VerifyData(const QString &host, const QString &folder)
{
    m_settings.DataDamagedFlag = 0;
    const QString database = platform::joinPath(folder, datastore::DataFileName(m_settings));
    const bool tcp = !host.isEmpty() && host != QStringLiteral("127.0.0.1");
    const int protocol = tcp ? TCompanyDatabase::ProtocolTcp : TCompanyDatabase::ProtocolLocal;
    if (m_company.ValidateAccDat(protocol, tcp ? host : QString(), database))
        return 1;

    m_settings.DataDamagedFlag = 1;
    // Marking is best effort: the damage is reported even when the catalogue or the
    // information file cannot be updated, and one failing does not stop the other.
    try {
        rdr::fb::Transaction &tr = m_system.IBTransactionDEF;
        TransactionScope scope(tr);
        int rec = 0;
        int rowNo = 0;
        m_system.GetDataListRecNo(folder, rec, rowNo);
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
        SetStatus(folder, DataStatusBroken);
    } catch (const std::exception &) {
    }
    return 0;
}

QString TDataInfoFile::DataDamagedMessage()
{
    return QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。\r"
                          "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                          "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");
}

QString TDataInfoFile::VersionLabel(int major, int minor) const
{
    return m_versions.Label(major, minor);
}
