#include "datastore/DataModule.h"
#include "datastore/DbErrorText.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"

#include <QDateTime>
#include <QFileInfo>

using rdr::fb::FbError;
using rdr::fb::Statement;
using rdr::fb::TransactionScope;
using datastore::AdministrationParams;
using datastore::ConnectionParams;
using datastore::ConnectionString;
using datastore::DataDefFileName;
using datastore::DataFileName;
using datastore::kLocalHost;

namespace {

QString exceptionText(const std::exception &e)
{
    return DbErrorUserText(e);
}

void detachQuietly(rdr::fb::Attachment &db) noexcept
{
    try {
        db.detach();
    } catch (...) {
    }
}

} // namespace

TDM::TDM(TSystemDef &settings, DbErrorReporter &errors)
    : m_settings(settings)
    , m_errors(errors)
    , Def(settings, m_errors)
    , Dat(settings, m_errors, Def)
    , Files(settings, m_errors, Def)
{
}

TDM::~TDM() = default;

// ---------------------------------------------------------------------------------
// Connections

bool TDM::fnAccDatConnected(const QString &hostArg, const QString &folder, bool markInUse)
{
    const QString host = hostArg.isEmpty() ? m_settings.ServerHost : hostArg;
    const QString message = QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r"
                                           "DBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。");
    try {
        Dat.IBDatabaseDAT.detach();
        m_errors.setDatabaseName(ConnectionString(m_settings, host, folder, DataFileName(m_settings)));
        Dat.IBDatabaseDAT.attach(ConnectionString(m_settings, host, folder, DataFileName(m_settings)), ConnectionParams(m_settings));
        if (markInUse) {
            TDataInfomation info(*this);
            TDataInfomationRec rec;
            TDataInfomation::ClearInfoRec(rec);
            const bool described = info.GetDataInfoRec(rec) == 1;
            rec.Status = DataStatusInUse;
            rec.StatusOpCode = m_settings.OperatorCode;
            rec.StatusOpName = m_settings.OperatorName;
            info.MarkHeldByThisProcess(rec);
            // In the server modes the server's attachment list tells who uses a database.
            // A description that could not be read is not written over the kept one.
            if (m_settings.ConnectionMode == LOCAL) {
                if (described) {
                    info.KeepSharedState(folder, rec);
                    info.WriteIniFile(folder, {}, rec);
                }
                else
                    info.SetStatus(folder, DataStatusInUse);
            }
        }
        return Dat.IBDatabaseDAT.isConnected();
    } catch (const FbError &e) {
        m_errors.report(e, QStringLiteral("TDM.fnAccDatConnected"), message);
        // A file that cannot be reached (missing, locked) is not checked for damage.
        if (!e.is(isc_io_error))
            CheckDataBroken(host, folder, true, false);
    } catch (const std::exception &e) {
        // The mark could not be written (the information file refused it): the data set
        // is not held open without it.
        detachQuietly(Dat.IBDatabaseDAT);
        m_errors.showDetail(message, exceptionText(e));
    }
    return false;
}

bool TDM::AccDatRelease(const QString &folder, bool markFree, bool updateCatalogue)
{
    const bool catalogue = updateCatalogue && m_settings.RunMode != 1;
    if (markFree || catalogue) {
        TDataInfomation info(*this);
        TDataInfomationRec rec;
        TDataInfomation::ClearInfoRec(rec);
        bool described = false;
        try {
            described = info.GetDataInfoRec(rec, folder) == 1;
        } catch (const FbError &e) {
            m_errors.report(e, QStringLiteral("TDM.AccDatRelease"), QString());
        }
        rec.Status = DataStatusFree;
        try {
            // Only a mark of ours is taken back: another program's in-use mark stays as
            // it is (the description may still be refreshed).
            if (markFree && m_settings.ConnectionMode == LOCAL && info.IsInUseByAnother(folder)) {
                if (described)
                    info.WriteIniFile(folder, QStringLiteral("DATAINFO"), rec);
            } else if (markFree && m_settings.ConnectionMode == LOCAL) {
                // Without a fresh description only the state changes: a failed read
                // never blanks the description or the shared state kept in the file,
                // and the data set is still marked free.
                if (described) {
                    info.KeepSharedState(folder, rec);
                    info.WriteIniFile(folder, {}, rec);
                } else {
                    info.SetStatus(folder, DataStatusFree);
                }
            }
        } catch (const std::exception &e) {
            m_errors.showDetail(exceptionText(e), QString());
        }
        if (catalogue && described)
            updateCatalogueRow(folder, rec);
    }
    detachQuietly(Dat.IBDatabaseDAT);
    return true;
}

void TDM::updateCatalogueRow(const QString &folder, const TDataInfomationRec &rec)
{
    const bool place = m_settings.ConnectionMode != LOCAL && Def.ServerDataPlace > 0;
    const QString table = place ? QStringLiteral("DATALIST_EX") : QStringLiteral("DATALIST");
    QString sql = QStringLiteral("UPDATE ") + table
        + QStringLiteral(" SET DATACODE=:DATACODE,SHOUGOU=:SHOUGOU,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,"
                         "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,TANTOU=:TANTOU,VER_MAJOR=:VER_MAJOR,"
                         "VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,GASSAN=:GASSAN"
                         " WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
    if (place)
        sql += QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)");
    // The catalogue keeps the zero date 1899/12/30 for an unknown period.
    auto catalogueDate = [](const QString &text) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
        return d.isValid() ? d : QDate(1899, 12, 30);
    };
    if (!m_errors.attempt([&] { Def.fnAccDefConnected(); }))
        return;
    try {
        TransactionScope scope(Def.IBTransactionDEF);
        Statement st(Def.IBTransactionDEF, sql);
        st.set(QStringLiteral("DATACODE"), rec.DataCode.left(10))
            .set(QStringLiteral("SHOUGOU"), rec.Shougou.left(20))
            .set(QStringLiteral("NENDO"), rec.Nendo)
            .set(QStringLiteral("KISHU"), QDateTime(catalogueDate(rec.Kishu), QTime(0, 0)))
            .set(QStringLiteral("KIMATU"), QDateTime(catalogueDate(rec.Kimatu), QTime(0, 0)))
            .set(QStringLiteral("DATATYPE"), rec.DataType)
            .set(QStringLiteral("CODETYPE"), rec.CodeType)
            .set(QStringLiteral("TANTOU"), rec.Tanto)
            .set(QStringLiteral("VER_MAJOR"), rec.VerMajor)
            .set(QStringLiteral("VER_MINOR1"), rec.VerMinor1)
            .set(QStringLiteral("VER_MINOR2"), rec.VerMinor2)
            .set(QStringLiteral("VER_TEXT"), rec.VerText.left(20))
            .set(QStringLiteral("GASSAN"), rec.Gassan)
            .set(QStringLiteral("GROUPID"), m_settings.GroupId)
            .set(QStringLiteral("PASNAME"), folder.toUpper());
        if (place)
            st.set(QStringLiteral("DATAPLACEREC"), Def.ServerDataPlace);
        st.execute();
        scope.commit();
    } catch (const FbError &e) {
        m_errors.report(e, QStringLiteral("TDM.AccDatRelease"), QStringLiteral("データリストの更新に失敗しました。"));
    } catch (const std::exception &e) {
        m_errors.showDetail(QStringLiteral("データリストの更新に失敗しました。"), exceptionText(e));
    }
}

bool TDM::AccDatInConnection(int role, const QString &hostArg, const QString &folder, bool keepOwnConnection)
{
    const QString host = hostArg.isEmpty() ? m_settings.ServerHost : hostArg;
    if (folder.trimmed().isEmpty())
        return false;
    const bool local = m_settings.ConnectionMode == LOCAL;
    // Linux paths are case-sensitive: a path is made canonical first and lower-cased
    // only for the comparison.
    auto normalised = [&](const QString &path) {
        QString shortName;
        if (local) {
            shortName = QFileInfo(path).canonicalFilePath();
        } else {
            Files.ServerLongToShortFileName(path, shortName);
        }
        return (shortName.isEmpty() ? path : shortName).toLower();
    };
    const QString file = role == RoleDef ? DataDefFileName(m_settings) : DataFileName(m_settings);
    const QString target = normalised(platform::joinPath(folder, file));

    rdr::fb::Attachment &own = role == RoleDef ? Def.IBDatabaseDEF : Dat.IBDatabaseDAT;
    const bool reconnect = !keepOwnConnection && own.isConnected();
    const QString ownName = own.database();
    const QString message = QStringLiteral("データベースの使用情報の取得に失敗しました。");
    QStringList attached;
    bool queried = false;
    m_errors.run(QStringLiteral("TDM.AccDatInConnection"), message, [&] {
        if (reconnect)
            own.detach();
        const bool tcp = !local && host != kLocalHost;
        const QString serviceHost = tcp ? host : QString();
        rdr::fb::ServiceManager service;
        service.attach(serviceHost, AdministrationParams(m_settings, serviceHost));
        attached = service.attachedDatabases();
        service.detach();
        queried = true;
    });
    if (reconnect) {
        m_errors.run(QStringLiteral("TDM.AccDatInConnection"), message, [&] {
            own.attach(ownName, ConnectionParams(m_settings));
        });
    }
    if (!queried)
        return false;
    for (const QString &name : std::as_const(attached)) {
        if (normalised(name) == target)
            return true;
    }
    return false;
}

bool TDM::AccDatDropDatabase(const QString &hostArg, const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    const QString host = hostArg.isEmpty() ? m_settings.ServerHost : hostArg;
    const QString path = platform::joinPath(folder, DataFileName(m_settings));
    // Dropping always goes through the server outside LOCAL mode, also for 127.0.0.1.
    const QString name = m_settings.ConnectionMode != LOCAL ? host + u':' + path : path;
    const QString message = QStringLiteral("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。");
    try {
        rdr::fb::Attachment db;
        db.attach(name, ConnectionParams(m_settings));
        db.dropDatabase();
        return true;
    } catch (const FbError &e) {
        m_errors.report(e, QStringLiteral("TDM.AccDatDropDatabase"), message);
    } catch (const std::exception &e) {
        m_errors.showDetail(message, exceptionText(e));
    }
    return false;
}

bool TDM::ValidateAccDat(int protocol, const QString &host, const QString &databasePath)
{
    const bool reconnect = Dat.IBDatabaseDAT.isConnected();
    const QString datName = Dat.IBDatabaseDAT.database();
    bool passed = false;
    try {
        if (reconnect)
            Dat.IBDatabaseDAT.detach();
        rdr::fb::ServiceManager service;
        service.attach(protocol == ProtocolLocal ? QString() : host, ConnectionParams(m_settings));
        const QStringList output = service.validate(databasePath);
        passed = std::all_of(output.cbegin(), output.cend(),
                             [](const QString &line) { return line.trimmed().isEmpty(); });
        service.detach();
    } catch (const FbError &e) {
        // A file the service cannot reach is not taken for a damaged one.
        passed = e.is(isc_bad_dpb_content) || e.is(isc_io_error);
    } catch (const std::exception &) {
        passed = false;
    }
    if (reconnect) {
        try {
            Dat.IBDatabaseDAT.attach(datName, ConnectionParams(m_settings));
        } catch (const std::exception &) {
        }
    }
    return passed;
}

int TDM::CheckDataBroken(const QString &host, const QString &folder, bool quiet, bool force)
{
    if (!force && Def.DataBrokenCheck != 1)
        return 1;
    TDataInfomation info(*this);
    info.setConnectionMode(m_settings.ConnectionMode);
    return info.VerifyData(host, folder, quiet);
}

void TDM::SplitLocalDataPath(const QString &folder, QString &rec, QString &rowNo)
{
    rec.clear();
    rowNo.clear();
    QString path = folder;
    while (path.endsWith(u'/'))
        path.chop(1);
    const QStringList parts = path.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].compare(QStringLiteral("DATA"), Qt::CaseInsensitive) == 0
            || parts[i].compare(QStringLiteral("CB_DATA"), Qt::CaseInsensitive) == 0) {
            if (i + 1 < parts.size())
                rec = parts[i + 1];
            if (i + 2 < parts.size())
                rowNo = parts[i + 2];
            return;
        }
    }
}

void TDM::GetDataListRecNo(const QString &folder, int &rec, int &rowNo)
{
    rec = 0;
    rowNo = 0;
    if (folder.trimmed().isEmpty())
        return;
    if (m_settings.ConnectionMode == LOCAL) {
        QString recText, rowText;
        SplitLocalDataPath(folder, recText, rowText);
        rec = recText.toInt(); // non-numbers give 0
        rowNo = rowText.toInt();
        return;
    }
    try {
        TransactionScope scope(Def.IBTransactionDEF);
        Statement st(Def.IBTransactionDEF, QStringLiteral("SELECT REC FROM DATALIST "
                                                      "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        st.set(QStringLiteral("GROUPID"), m_settings.GroupId).set(QStringLiteral("PASNAME"), folder.toUpper());
        rdr::fb::ResultSet rs = st.open();
        while (rs.next())
            rec = rs.row()[QStringLiteral("REC")].toInt();
        rs.close();
        scope.commit();
    } catch (const std::exception &) {
    }
}
