#include "datastore/DataInfomation.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/CompanyDatabase.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/DbFailure.h"
#include "datastore/ServerFiles.h"
#include "datastore/SitenList.h"
#include "datastore/SystemDatabase.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/MachineRegistry.h"
#include "platform/MessageBox.h"
#include "platform/DriveMap.h"
#include "platform/ProfileFile.h"
#include "platform/TextWidth.h"
#include "platform/ProcessMark.h"

#include <QFileInfo>
#include <QScopeGuard>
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

const QString kBasicInfoMessage = QStringLiteral("基本情報の取得に失敗しました。\r(iniファイル)");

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
// Data information

TDataInfomation::TDataInfomation(TDataInfoServices &dm)
    : m_dm(dm)
    , m_connectionMode(dm.settings().ConnectionMode)
    , m_versions(TSeihinVersionList::SourceOf(dm.settings()))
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

int TDataInfomation::GetDataInfoRec(TDataInfomationRec &rec, const QString &folder)
{
    ClearInfoRec(rec);
    bool connectedHere = false;
    const QString &message = kBasicInfoMessage;
    try {
        if (!m_dm.companyDatabase().IBDatabaseDAT.isConnected()) {
            if (folder.isEmpty() || !m_dm.fnAccDatConnected({}, folder, false))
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

void TDataInfomation::writeStatusEntries(const QString &folder, const QString &statusKey, const QString &codeKey,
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
        file.writeInteger(kDataSts, codeKey, m_dm.settings().OperatorCode);
        file.writeString(kDataSts, nameKey, m_dm.settings().OperatorName);
    }
    flushOrThrow(file);
}

void TDataInfomation::SetStatus(const QString &folder, int status)
{
    if (!writesInfoFile())
        return;
    platform::ProfileFile file = openForWriting(InfoFilePath(folder));
    file.writeInteger(kDataSts, u"STATUS", status);
    if (status == DataStatusFree) {
        file.deleteKey(kDataSts, u"OPCODE");
        file.deleteKey(kDataSts, u"OPERATOR");
    } else {
        file.writeInteger(kDataSts, u"OPCODE", m_dm.settings().OperatorCode);
        file.writeString(kDataSts, u"OPERATOR", m_dm.settings().OperatorName);
    }
    TDataInfomationRec holder;
    holder.Status = status;
    if (status == DataStatusInUse)
        MarkHeldByThisProcess(holder);
    writeHolder(file, holder);
    flushOrThrow(file);
}

void TDataInfomation::MarkHeldByThisProcess(TDataInfomationRec &rec) const
{
    const platform::ProcessMark self = platform::currentProcessMark();
    rec.StatusPcName = m_dm.settings().ComputerName;
    rec.StatusPid = self.pid;
    rec.StatusPidStart = self.start;
}

bool TDataInfomation::IsStaleInUseMark(const TDataInfomationRec &rec) const
{
    if (rec.Status != DataStatusInUse || rec.StatusPid <= 0 || rec.StatusPidStart.isEmpty())
        return false;
    const QString here = m_dm.settings().ComputerName;
    if (here.isEmpty() || rec.StatusPcName != here)
        return false;
    return !platform::processRuns(platform::ProcessMark{rec.StatusPid, rec.StatusPidStart});
}

bool TDataInfomation::IsHeldByThisProcess(const TDataInfomationRec &rec) const
{
    if (rec.Status != DataStatusInUse || rec.StatusPid <= 0 || rec.StatusPidStart.isEmpty())
        return false;
    const platform::ProcessMark self = platform::currentProcessMark();
    return rec.StatusPcName == m_dm.settings().ComputerName && rec.StatusPid == self.pid
           && rec.StatusPidStart == self.start;
}

bool TDataInfomation::IsInUseByAnother(const QString &folder, TDataInfomationRec *out)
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
void TDataInfomation::releaseStaleMark(const QString &folder, TDataInfomationRec &rec)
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

void TDataInfomation::KeepSharedState(const QString &folder, TDataInfomationRec &rec) const
{
    const platform::ProfileFile file(InfoFilePath(folder));
    if (file.state() == platform::ProfileFile::State::Unreadable || !QFileInfo::exists(InfoFilePath(folder)))
        return;
    rec.ShareStatus = file.readInteger(kDataSts, u"SHARE_STATUS", ShareStatusShared);
    rec.ShareOpCode = file.readInteger(kDataSts, u"SHARE_OPCODE", 0);
    rec.ShareOpName = file.readString(kDataSts, u"SHARE_OPERATOR");
}

void TDataInfomation::SetShareStatus(const QString &folder, int shareStatus)
{
    writeStatusEntries(folder, QStringLiteral("SHARE_STATUS"), QStringLiteral("SHARE_OPCODE"),
                       QStringLiteral("SHARE_OPERATOR"), shareStatus, ShareStatusShared);
}

bool TDataInfomation::SetShareStatusIfChanged(const QString &folder, int shareStatus)
{
    ReadDataInfo(folder, m_rec);
    if (m_rec.ShareStatus == shareStatus)
        return false;
    SetShareStatus(folder, shareStatus);
    return true;
}

void TDataInfomation::WriteIniValue(const QString &folder, const QString &section, const QString &key,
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

// ---------------------------------------------------------------------------------
// Reading the description of a data folder

int TDataInfomation::ReadDataInfo(const QString &folder, TDataInfomationRec &rec)
{
    return ReadIniFile(m_dm.settings().ServerHost, folder, rec);
}

int TDataInfomation::ReadIniFile(const QString &host, const QString &folder, TDataInfomationRec &rec)
{
    ClearInfoRec(rec);
    if (folder.trimmed().isEmpty())
        return 1;
    if (m_connectionMode == LOCAL) {
        const QString database = platform::joinPath(folder, datastore::DataFileName(m_dm.settings()));
        const bool hasDatabase = QFileInfo(database).isFile();
        const bool hasInfoFile = QFileInfo::exists(InfoFilePath(folder));
        if (!hasDatabase && !hasInfoFile)
            return 0;
        // The first read of a data set writes its information file: opening it with the
        // usage mark describes it, releasing it marks it free again. A folder on a
        // network drive is left to the computer that holds it.
        if (hasDatabase && !hasInfoFile && !platform::isOnNetworkDrive(platform::currentMountTable(), folder)) {
            if (!m_dm.fnAccDatConnected(host, folder, true)) {
                m_dm.AccDatRelease(folder, false, false);
                rec.Status = DataStatusUnknown;
                return 1;
            }
            m_dm.AccDatRelease(folder, true, false);
        }
        readInfoFile(folder, rec);
        releaseStaleMark(folder, rec);
    } else if (m_connectionMode == SERVER || m_connectionMode == SBC) {
        readServerDescription(host, folder, rec);
    }
    if (rec.DataListName.isEmpty())
        rec.DataListName = rec.Shougou;
    return 1;
}

void TDataInfomation::readInfoFile(const QString &folder, TDataInfomationRec &rec)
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

void TDataInfomation::readServerDescription(const QString &host, const QString &folder, TDataInfomationRec &rec)
{
    if (readLock(host, folder, rec))
        return;
    if (!m_dm.fnAccDatConnected(host, folder, false)) {
        m_dm.AccDatRelease(folder, false, false);
        ClearInfoRec(rec);
        rec.Status = DataStatusUnknown;
        return;
    }
    readDescription(rec, QStringLiteral("TDataInfomation.ReadIniFile"));
    m_dm.AccDatRelease(folder, false, false);
    // Released first: the attachment list then names only other users.
    rec.Status = m_dm.AccDatInConnection(TDataInfoServices::RoleDat, host, folder, false) ? DataStatusInUse
                                                                                          : DataStatusFree;
}

bool TDataInfomation::IsLockedInCatalogue(const QString &folder, TDataInfomationRec *rec)
{
    if (m_connectionMode != SERVER && m_connectionMode != SBC)
        return false;
    TDataInfomationRec read;
    ClearInfoRec(read);
    const bool locked = readLock(m_dm.settings().ServerHost, folder, read);
    if (rec)
        *rec = read;
    return locked;
}

bool TDataInfomation::readLock(const QString &host, const QString &folder, TDataInfomationRec &rec)
{
    TSystemDatabase &def = m_dm.systemDatabase();
    const bool wasConnected = def.IBDatabaseDEF.isConnected();
    // Data sets of the standard place live below a DATA folder; the others belong to the
    // data places of DATALIST_EX.
    const QString table = folder.toUpper().contains(QStringLiteral("/DATA/")) ? QStringLiteral("DATALIST")
                                                                              : QStringLiteral("DATALIST_EX");
    const QString sql = QStringLiteral("SELECT D.DATALOCK,O.OPCODE,O.OPNAME,"
                                       "D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,"
                                       "D.TANTOU,D.UPDATE_LOCK,D.VER_TEXT FROM ")
        + table
        + QStringLiteral(" D LEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND D.DATALOCK=O.OPCODE) "
                         "WHERE (D.DATALOCK<>0)AND(UPPER(D.PASNAME)=:PASNAME)AND(D.GROUPID=:GROUPID)");
    const QString message = QStringLiteral("ロック情報の取得に失敗しました。");
    const int groupId = m_dm.settings().GroupId;
    bool locked = false;
    const auto readRows = [&] {
        if (!wasConnected)
            def.fnAccDefConnected(host);
        TransactionScope scope(def.IBTransactionDEF);
        Statement st(def.IBTransactionDEF, sql);
        st.set(QStringLiteral("PASNAME"), folder.toUpper()).set(QStringLiteral("GROUPID"), groupId);
        rdr::fb::ResultSet rs = st.open();
        while (rs.next()) {
            const rdr::fb::Row &r = rs.row();
            // Without an operator row the lock still names the login number.
            const rdr::fb::Field opCode = r[u"OPCODE"];
            const int loginNumber = opCode.isNull() ? r[u"DATALOCK"].toInt() : opCode.toInt();
            locked = true;
            rec.Status = DataStatusLocked;
            rec.StatusOpCode = loginNumber + groupId * 10000;
            rec.StatusOpName = r[u"OPNAME"].toString();
            rec.DataListName = r[u"ENTTEXT"].toString();
            rec.DataCode = r[u"DATACODE"].toString();
            rec.DataType = r[u"DATATYPE"].toInt();
            rec.CodeType = r[u"CODETYPE"].toInt();
            rec.Shougou = r[u"SHOUGOU"].toString();
            rec.Nendo = r[u"NENDO"].toInt();
            rec.Kishu = dateText(r[u"KISHU"]);
            rec.Kimatu = dateText(r[u"KIMATU"]);
            rec.Tanto = r[u"TANTOU"].toInt();
            rec.UpdateLock = r[u"UPDATE_LOCK"].toInt();
            rec.VerText = r[u"VER_TEXT"].toString();
        }
        rs.close();
        scope.commit();
    };
    // A lock that cannot be read counts as none: the description is read on without it,
    // so its failure is told here and ends nothing.
    const bool read = m_dm.errors().attempt(
        [&] { datastore::failAs(QStringLiteral("TDataInfomation.ReadIniFile"), message, readRows); });
    if (!wasConnected) {
        try {
            def.IBDatabaseDEF.detach();
        } catch (const std::exception &) {
        }
    }
    if (!read) {
        ClearInfoRec(rec);
        return false;
    }
    return locked;
}

int TDataInfomation::readDescription(TDataInfomationRec &rec, const QString &context)
{
    // A description that cannot be read is told here and leaves rec clear: every caller
    // goes on without it (the folder is listed as it is, the kept file is not rewritten).
    int described = 0;
    const auto read = [&] { described = GetDataInfoRec(rec); };
    if (!m_dm.errors().attempt([&] { datastore::failAs(context, kBasicInfoMessage, read); }))
        ClearInfoRec(rec);
    return described;
}

bool TDataInfomation::dataFileExists(const QString &folder)
{
    const QString database = platform::joinPath(folder, datastore::DataFileName(m_dm.settings()));
    if (m_connectionMode == LOCAL)
        return QFileInfo(database).isFile();
    return m_dm.serverFiles().ServerFileOperation(QStringLiteral("FExist"), database);
}

int TDataInfomation::GetDataInfoFromDb(const QString &folder, TDataInfomationRec &rec)
{
    ClearInfoRec(rec);
    if (folder.trimmed().isEmpty() || !dataFileExists(folder))
        return 0;
    int result = 0;
    if (m_dm.fnAccDatConnected({}, folder, false))
        result = readDescription(rec, QStringLiteral("TDataInfomation.GetDataInfoFromDb"));
    m_dm.AccDatRelease(folder, false, false);
    return result;
}

void TDataInfomation::RefreshIniFile(const QString &folder, const QString &section)
{
    if (!writesInfoFile())
        return;
    if (section.isEmpty()) {
        if (platform::isOnNetworkDrive(platform::currentMountTable(), folder))
            return;
        // Opening with the usage mark and releasing rewrite the whole file.
        if (m_dm.fnAccDatConnected({}, folder, true))
            m_dm.AccDatRelease(folder, true, false);
        else
            m_dm.AccDatRelease(folder, false, false);
        return;
    }
    ClearInfoRec(m_rec);
    TDataInfomationRec rec = m_rec;
    if (section.compare(kDataInfo, Qt::CaseInsensitive) == 0) {
        const bool opened = m_dm.fnAccDatConnected({}, folder, false);
        const bool described = opened && readDescription(rec, QStringLiteral("TDataInfomation.RefreshIniFile")) == 1;
        m_dm.AccDatRelease(folder, false, false);
        // A description that cannot be read is not written over the one kept.
        if (!described)
            return;
    }
    WriteIniFile(folder, section, rec);
}

// ---------------------------------------------------------------------------------
// Writing the description into the database

QString TDataInfomation::CutListName(const QString &listName, int maxBytes)
{
    const std::optional<QByteArray> bytes = cp932::encodeStrict(listName);
    if (!bytes) {
        throw std::runtime_error(QStringLiteral("データ一覧の名前に Shift-JIS (CP932) で表せない文字 %1 があります。")
                                     .arg(cp932::firstUnencodable(listName))
                                     .toStdString());
    }
    return platform::stripBlanks(cp932::decode(cp932::leftBytes(*bytes, maxBytes)));
}

bool TDataInfomation::UpdateDataInfomation(const QString &host, const QString &folder, const TDataInfomationRec &rec)
{
    const auto release = qScopeGuard([&] { m_dm.AccDatRelease(folder, false, false); });
    if (!m_dm.fnAccDatConnected(host, folder, false))
        return false;
    rdr::fb::Transaction &tr = m_dm.companyDatabase().IBTransactionDAT;
    datastore::failAs(QStringLiteral("TDM.UpdateDataInfomation"), QStringLiteral("データ情報の更新に失敗しました。"), [&] {
        TransactionScope scope(tr);
        QString listName = rec.DataListName;
        if (platform::stripBlanks(listName).isEmpty()) {
            Statement st(tr, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"));
            if (const std::optional<rdr::fb::Row> row = st.first())
                listName = (*row)[u"ENTTEXT"].toString();
        }
        Statement update(tr, QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK WHERE REC=1"));
        update.set(QStringLiteral("ENTTEXT"), CutListName(listName))
            .set(QStringLiteral("DATALOCK"), rec.UpdateLock)
            .execute();
        scope.commit();
    });
    return true;
}

// ---------------------------------------------------------------------------------
// Rights

bool TDataInfomation::IsUseData(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    if (!dataFileExists(folder) || m_dm.systemDatabase().IsAllDataOperator())
        return true;
    if (!m_dm.fnAccDatConnected({}, folder, false)) {
        m_dm.AccDatRelease(folder, false, false);
        return false;
    }
    const auto release = qScopeGuard([&] { m_dm.AccDatRelease(folder, false, false); });
    TCompanyDatabase &dat = m_dm.companyDatabase();
    TransactionScope scope(dat.IBTransactionDAT);
    // The right and the basic information fail under their own names.
    const bool permitted = dat.IsDataPermitted();
    if (permitted)
        dat.fnGetAccInfo(); // it says whether the data set uses branches
    const bool allowed = datastore::failAs(QStringLiteral("TDataInfomation.IsUseData"),
                                           QStringLiteral("データ使用権限の問い合わせに失敗しました。"), [&] {
        bool everyBranch = false;
        if (permitted) {
            const bool branchesUsed = dat.AccInfo.Siten != 0;
            TSitenList all;
            all.Load(dat.IBTransactionDAT, branchesUsed);
            TSitenList own;
            own.Load(dat.IBTransactionDAT, branchesUsed, m_dm.settings().OperatorCode);
            everyBranch = own.count() == all.count();
        }
        scope.commit();
        return everyBranch;
    });
    if (!allowed) {
        m_dm.errors().desktop().showMessage(
            platform::MessageKind::Warning,
            QStringLiteral("このデータを扱う権限がありません。\r\r"
                           "権限を付与するには、管理者でログインし「オペレータ登録」より"
                           "[選択中のデータを処理します]にチェックを入れて下さい。"));
    }
    return allowed;
}

int TDataInfomation::VerifyData(const QString &host, const QString &folder, bool quiet)
{
    m_dm.settings().DataDamagedFlag = 0;
    const QString database = platform::joinPath(folder, datastore::DataFileName(m_dm.settings()));
    const bool tcp = !host.isEmpty() && host != QStringLiteral("127.0.0.1");
    const int protocol = tcp ? TDataInfoServices::ProtocolTcp : TDataInfoServices::ProtocolLocal;
    if (m_dm.ValidateAccDat(protocol, tcp ? host : QString(), database))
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
        m_dm.GetDataListRecNo(folder, rec, rowNo);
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
        info.SetStatus(folder, DataStatusBroken);
    } catch (const std::exception &) {
    }
    return 0;
}

QString TDataInfomation::VersionLabel(int major, int minor) const
{
    return m_versions.Label(major, minor);
}
