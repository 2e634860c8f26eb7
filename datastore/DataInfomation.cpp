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
#include "platform/MessageBox.h"
#include "platform/DriveMap.h"
#include "platform/TextWidth.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <stdexcept>

using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

const QString kDataInfo = QStringLiteral("DATAINFO");

} // namespace

// ---------------------------------------------------------------------------------
// Data information

TDataInfomation::TDataInfomation(TDataInfoServices &dm)
    : TDataInfoFile(dm.settings(), dm.systemDatabase(), dm.companyDatabase())
    , m_dm(dm)
{
}

int TDataInfomation::GetDataInfoRec(TDataInfomationRec &rec, const QString &folder)
{
    ClearInfoRec(rec);
    TCompanyDatabase &dat = m_dm.companyDatabase();
    if (dat.IBDatabaseDAT.isConnected()) {
        ReadOpenDataInfo(rec);
        return 1;
    }
    if (folder.isEmpty())
        return 0;
    m_dm.fnAccDatConnected({}, folder, false);
    // Opened here for the read: a read that fails closes it again.
    auto close = qScopeGuard([&] { m_dm.AccDatRelease(folder, false, false); });
    ReadOpenDataInfo(rec);
    close.dismiss();
    return 1;
}

// Reads the folder afresh into m_rec, replacing what was there, and compares before writing. When
// the value is already set, the file and the operator stored with it stay unchanged and the result
// is false.
bool TDataInfomation::SetShareStatusIfChanged(const QString &folder, int shareStatus)
{
    ReadDataInfo(folder, m_rec);
    if (m_rec.ShareStatus == shareStatus)
        return false;
    SetShareStatus(folder, shareStatus);
    return true;
}

// ---------------------------------------------------------------------------------
// Reading the description of a data folder

int TDataInfomation::ReadDataInfo(const QString &folder, TDataInfomationRec &rec)
{
    // The host comes from the settings; ReadIniFile uses it when it has to open the data set or
    // look for a lock.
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
            // A data set that cannot be opened is listed with status 0; its failure is
            // told here, once, and the listing goes on.
            if (!m_dm.errors().attempt([&] { m_dm.fnAccDatConnected(host, folder, true); })) {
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


void TDataInfomation::readServerDescription(const QString &host, const QString &folder, TDataInfomationRec &rec)
{
    if (readLock(host, folder, rec))
        return;
    // A data set that cannot be opened is listed with status 0; its failure is told here.
    if (!m_dm.errors().attempt([&] { m_dm.fnAccDatConnected(host, folder, false); })) {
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
            rec.Kishu = DateText(r[u"KISHU"]);
            rec.Kimatu = DateText(r[u"KIMATU"]);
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
    if (!m_dm.errors().attempt([&] { datastore::failAs(context, BasicInfoMessage(), read); }))
        ClearInfoRec(rec);
    return described;
}

// In LOCAL mode the path is tested directly. In the other modes it names a file on the server, so
// the question goes through the server file service.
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
    // A database that cannot be opened gives 0, as one that cannot be read; told here.
    int result = 0;
    if (m_dm.errors().attempt([&] { m_dm.fnAccDatConnected({}, folder, false); }))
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
        // Opening with the usage mark and releasing rewrite the whole file. A data set
        // that cannot be opened keeps its file as it is; its failure is told here.
        if (m_dm.errors().attempt([&] { m_dm.fnAccDatConnected({}, folder, true); }))
            m_dm.AccDatRelease(folder, true, false);
        return;
    }
    ClearInfoRec(m_rec);
    TDataInfomationRec rec = m_rec;
    if (section.compare(kDataInfo, Qt::CaseInsensitive) == 0) {
        const bool opened = m_dm.errors().attempt([&] { m_dm.fnAccDatConnected({}, folder, false); });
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
    // The limit counts bytes in CP932, where a kanji takes two and an ASCII letter one: "日本語"
    // needs 6 bytes. A character outside the code page raises an error that names it, so it is not
    // silently replaced by another.
    const std::optional<QByteArray> bytes = cp932::encodeStrict(listName);
    if (!bytes) {
        throw std::runtime_error(QStringLiteral("データ一覧の名前に Shift-JIS (CP932) で表せない文字 %1 があります。")
                                     .arg(cp932::firstUnencodable(listName))
                                     .toStdString());
    }
    // Blanks are stripped after the cut, since cutting can leave a blank at the end that was
    // inside the name before.
    return platform::stripBlanks(cp932::decode(cp932::leftBytes(*bytes, maxBytes)));
}

void TDataInfomation::UpdateDataInfomation(const QString &host, const QString &folder, const TDataInfomationRec &rec)
{
    const auto release = qScopeGuard([&] { m_dm.AccDatRelease(folder, false, false); });
    m_dm.fnAccDatConnected(host, folder, false);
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
}

// ---------------------------------------------------------------------------------
// Rights

bool TDataInfomation::IsUseData(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    if (!dataFileExists(folder) || m_dm.systemDatabase().IsAllDataOperator())
        return true;
    m_dm.fnAccDatConnected({}, folder, false);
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
