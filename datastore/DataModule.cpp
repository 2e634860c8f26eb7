#include "datastore/DataModule.h"
#include "datastore/DbErrorText.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/DbFailure.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"
#include "platform/Environment.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>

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
    // An exception leaving a noexcept function would end the program, so all are swallowed;
    // AccDatRelease can then finish whatever state the connection is in.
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

void TDM::fnAccDatConnected(const QString &hostArg, const QString &folder, bool markInUse)
{
    const QString host = hostArg.isEmpty() ? m_settings.ServerHost : hostArg;
    const QString message = QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r"
                                           "DBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。");
    datastore::failAs(QStringLiteral("TDM.fnAccDatConnected"), message, [&] {
        try {
            Dat.IBDatabaseDAT.detach();
            m_errors.setDatabaseName(ConnectionString(m_settings, host, folder, DataFileName(m_settings)));
            Dat.IBDatabaseDAT.attach(ConnectionString(m_settings, host, folder, DataFileName(m_settings)), ConnectionParams(m_settings));
        } catch (const FbError &e) {
            // A file that cannot be reached (missing, locked) is not checked for damage.
            if (!e.is(isc_io_error))
                CheckDataBroken(host, folder, false);
            throw;
        }
        if (markInUse) {
            // The mark could not be written (the information file refused it): the data
            // set is not held open without it.
            auto close = qScopeGuard([&] { detachQuietly(Dat.IBDatabaseDAT); });
            writeInUseMark(folder);
            close.dismiss();
        }
    });
}

void TDM::writeInUseMark(const QString &folder)
{
    TDataInfoFile info = infoFile();
    TDataInfomationRec rec;
    // A description that cannot be read does not stop the opening: it is told here and
    // the kept one is not written over.
    const bool described = m_errors.attempt([&] { info.ReadOpenDataInfo(rec); });
    rec.Status = DataStatusInUse;
    rec.StatusOpCode = m_settings.OperatorCode;
    rec.StatusOpName = m_settings.OperatorName;
    info.MarkHeldByThisProcess(rec);
    // In the server modes the server's attachment list tells who uses a database.
    if (m_settings.ConnectionMode == LOCAL) {
        if (described) {
            info.KeepSharedState(folder, rec);
            info.WriteIniFile(folder, {}, rec);
        }
        else
            info.SetStatus(folder, DataStatusInUse);
    }
}

bool TDM::AccDatRelease(const QString &folder, bool markFree, bool updateCatalogue)
{
    const bool catalogue = updateCatalogue && m_settings.RunMode != 1;
    if (markFree || catalogue) {
        TDataInfoFile info = infoFile();
        TDataInfomationRec rec;
        const bool described = describeForRelease(info, folder, rec);
        rec.Status = DataStatusFree;
        // A release always completes (it runs on every way out): a mark that cannot be
        // written is told here and the database is closed all the same.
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

bool TDM::describeForRelease(TDataInfoFile &info, const QString &folder, TDataInfomationRec &rec)
{
    TDataInfoFile::ClearInfoRec(rec);
    // A data set that is not open is opened for the read; one that cannot be opened is
    // told and released without a description.
    if (!Dat.IBDatabaseDAT.isConnected()
        && (folder.isEmpty() || !m_errors.attempt([&] { fnAccDatConnected({}, folder, false); })))
        return false;
    // A description that cannot be read is only logged (the user did not ask for it): the
    // kept one stays and the data set is still released.
    return m_errors.attempt([&] {
        datastore::failAs(QStringLiteral("TDM.AccDatRelease"), QString(), [&] { info.ReadOpenDataInfo(rec); });
    });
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
    const auto write = [&] {
        Def.fnAccDefConnected();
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
    };
    // A catalogue row that cannot be updated is told here; the release goes on. The
    // system database that cannot be opened is told as its own failure.
    m_errors.attempt([&] {
        datastore::failAs(QStringLiteral("TDM.AccDatRelease"), QStringLiteral("データリストの更新に失敗しました。"),
                          write, datastore::InnerFailure::DatabaseKeepsName);
    });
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
            // A name the server cannot convert is told and compared as it is.
            m_errors.attempt([&] { Files.ServerLongToShortFileName(path, shortName); });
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
    // An attachment list that cannot be read counts as none attached: every caller goes
    // on (a restore and a rebuild ask the engine again before they replace a file), so
    // the failure is told here; so is a connection of ours that cannot be put back.
    const auto told = [&](const auto &step) {
        return m_errors.attempt([&] { datastore::failAs(QStringLiteral("TDM.AccDatInConnection"), message, step); });
    };
    const bool queried = told([&] {
        if (reconnect)
            own.detach();
        const bool tcp = !local && host != kLocalHost;
        const QString serviceHost = tcp ? host : QString();
        rdr::fb::ServiceManager service;
        service.attach(serviceHost, AdministrationParams(m_settings, serviceHost));
        attached = service.attachedDatabases();
        service.detach();
    });
    if (reconnect)
        told([&] { own.attach(ownName, ConnectionParams(m_settings)); });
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
    datastore::failAs(QStringLiteral("TDM.AccDatDropDatabase"), message, [&] {
        rdr::fb::Attachment db;
        db.attach(name, ConnectionParams(m_settings));
        db.dropDatabase();
    });
    return true;
}

int TDM::CheckDataBroken(const QString &host, const QString &folder, bool force)
{
    if (!force && Def.DataBrokenCheck != 1)
        return 1;
    return infoFile().VerifyData(host, folder);
}
