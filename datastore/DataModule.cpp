#include "datastore/DataModule.h"

#include "config/SystemDef.h"
#include "datastore/DataInfomation.h"
#include "datastore/DbErrorText.h"
#include "datastore/DesktopServices.h"
#include "datastore/FrameworkHooks.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>

using rdr::fb::FbError;
using rdr::fb::Statement;
using rdr::fb::Transaction;
using rdr::fb::TransactionParams;
using rdr::fb::TransactionScope;
namespace gds = rdr::fb::gds;

namespace {

const QString kLocalHost = QStringLiteral("127.0.0.1");

QString exceptionText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

void detachQuietly(rdr::fb::Attachment &db) noexcept
{
    try {
        db.detach();
    } catch (...) {
    }
}

// A log line keeps to one line whatever the message holds.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

const QString kFatalTail = QStringLiteral(
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
    "アプリケーションが終了しましたら再起動して下さい。\r");

} // namespace

TDM::TDM()
    : IBTransactionDEF(IBDatabaseDEF, TransactionParams::readCommitted())
    , IBTransactionDAT(IBDatabaseDAT, TransactionParams::readCommitted())
    , IBTransactionDATSS(IBDatabaseDAT, TransactionParams::concurrency())
    , IBTransactionDATStable(IBDatabaseDAT, TransactionParams::consistency())
    , IBTransactionDAT_Thread(IBDatabaseDAT, TransactionParams::readCommitted())
    , IBTransactionZEN(IBDatabaseZEN, TransactionParams::readCommitted())
    , IBTransactionZENStable(IBDatabaseZEN, TransactionParams::consistency())
    , IBTransFileMan(IBFileMan, TransactionParams::readCommitted())
{
    TimerFormClose.setInterval(100);
    TimerSyoriKidou.setInterval(100);
    QObject::connect(&TimerFormClose, &QTimer::timeout, [this] { TimerFormCloseTimer(); });
    QObject::connect(&TimerSyoriKidou, &QTimer::timeout, [this] { TimerSyoriKidouTimer(); });
}

TDM::~TDM() = default;

QString TDM::DataDefFileName()
{
    const QString &name = SystemDef().DataDefFile;
    return name.isEmpty() ? QStringLiteral("tmaccdef.fdb") : name;
}

QString TDM::DataFileName()
{
    const QString &name = SystemDef().DataFile;
    return name.isEmpty() ? QStringLiteral("tmacc.fdb") : name;
}

QString TDM::ConnectionString(const QString &host, const QString &folder, const QString &file)
{
    const QString path = platform::joinPath(folder, file);
    if (SystemDef().ConnectionMode != LOCAL && host != kLocalHost)
        return host + u':' + path;
    return path;
}

rdr::fb::ConnectParams TDM::ConnectionParams()
{
    rdr::fb::ConnectParams params;
    params.user = SystemDef().DbUser;
    params.password = SystemDef().DbPassword;
    params.charset = QStringLiteral("SJIS_0208");
    params.dialect = 3;
    return params;
}

bool TDM::connectDatabase(rdr::fb::Attachment &db, const QString &host, const QString &folder, const QString &file)
{
    db.attach(ConnectionString(host, folder, file), ConnectionParams());
    return db.isConnected();
}

// ---------------------------------------------------------------------------------
// Connections

bool TDM::fnAccDefConnected(const QString &hostArg, bool showErrors)
{
    const QString host = hostArg.isEmpty() ? SystemDef().ServerHost : hostArg;
    if (IBDatabaseDEF.isConnected())
        return true;
    const QString message = QStringLiteral("システムデータベースの接続処理に失敗しました。");
    try {
        return connectDatabase(IBDatabaseDEF, host, SystemDef().SystemDataFolder, DataDefFileName());
    } catch (const FbError &e) {
        if (!showErrors)
            throw;
        ReportDbError(e, QStringLiteral("TDM.fnAccDefConnected"), message);
    } catch (const std::exception &e) {
        if (!showErrors)
            throw;
        ShowErrorDetail(message, exceptionText(e));
    }
    return false;
}

bool TDM::fnFileManConnected(const QString &hostArg)
{
    const QString host = hostArg.isEmpty() ? SystemDef().ServerHost : hostArg;
    if (IBFileMan.isConnected())
        return true;
    const QString path = platform::joinPath(SystemDef().SystemDataFolder, FileManFileName());
    const bool exists = SystemDef().ConnectionMode == LOCAL ? QFileInfo(path).isFile()
                                                            : ServerFileOperation(QStringLiteral("FExist"), path);
    if (!exists)
        return false;
    try {
        return connectDatabase(IBFileMan, host, SystemDef().SystemDataFolder, FileManFileName());
    } catch (const std::exception &) {
        return false;
    }
}

bool TDM::fnAccDatConnected(const QString &hostArg, const QString &folderArg, bool markInUse)
{
    const QString host = hostArg.isEmpty() ? SystemDef().ServerHost : hostArg;
    const QString folder = folderArg.isEmpty() ? SystemDef().DataPath : folderArg;
    const QString message = QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r"
                                           "DBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。");
    try {
        IBDatabaseDAT.detach();
        m_datName = ConnectionString(host, folder, DataFileName());
        connectDatabase(IBDatabaseDAT, host, folder, DataFileName());
        if (markInUse) {
            TDataInfomation info(*this);
            info.setConnectionMode(SystemDef().ConnectionMode);
            TDataInfomationRec rec;
            TDataInfomation::ClearInfoRec(rec);
            const bool described = info.GetDataInfoRec(rec) == 1;
            rec.Status = DataStatusInUse;
            rec.StatusOpCode = SystemDef().OperatorCode;
            rec.StatusOpName = SystemDef().OperatorName;
            // In the server modes the server's attachment list tells who uses a database.
            // A description that could not be read is not written over the kept one.
            if (SystemDef().ConnectionMode == LOCAL) {
                if (described)
                    info.WriteIniFile(folder, {}, rec);
                else
                    info.SetStatus(folder, DataStatusInUse);
            }
        }
        return IBDatabaseDAT.isConnected();
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.fnAccDatConnected"), message);
        // A file that cannot be reached (missing, locked) is not checked for damage.
        if (e.iscCode() != gds::io_error)
            CheckDataBroken(host, folder, true, false);
    } catch (const std::exception &e) {
        ShowErrorDetail(message, exceptionText(e));
    }
    return false;
}

bool TDM::AccDatRelease(const QString &folderArg, bool markFree, bool updateCatalogue)
{
    const QString folder = folderArg.isEmpty() ? SystemDef().DataPath : folderArg;
    const bool catalogue = updateCatalogue && SystemDef().RunMode != 1;
    if (markFree || catalogue) {
        TDataInfomation info(*this);
        info.setConnectionMode(SystemDef().ConnectionMode);
        TDataInfomationRec rec;
        TDataInfomation::ClearInfoRec(rec);
        bool described = false;
        try {
            described = info.GetDataInfoRec(rec) == 1;
        } catch (const FbError &e) {
            ReportDbError(e, QStringLiteral("TDM.AccDatRelease"), QString());
        }
        rec.Status = DataStatusFree;
        try {
            if (markFree && SystemDef().ConnectionMode == LOCAL) {
                // Without a fresh description only the state changes: a failed read
                // never blanks the description or the shared state kept in the file,
                // and the data set is still marked free.
                if (described)
                    info.WriteIniFile(folder, {}, rec);
                else
                    info.SetStatus(folder, DataStatusFree);
            }
        } catch (const std::exception &e) {
            ShowErrorDetail(exceptionText(e), QString());
        }
        if (catalogue && described)
            updateCatalogueRow(folder, rec);
    }
    detachQuietly(IBDatabaseDAT);
    return true;
}

void TDM::updateCatalogueRow(const QString &folder, const TDataInfomationRec &rec)
{
    const bool place = SystemDef().ConnectionMode != LOCAL && ServerDataPlace > 0;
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
    try {
        if (!fnAccDefConnected())
            return;
        TransactionScope scope(IBTransactionDEF);
        Statement st(IBTransactionDEF, sql);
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
            .set(QStringLiteral("GROUPID"), SystemDef().GroupId)
            .set(QStringLiteral("PASNAME"), folder.toUpper());
        if (place)
            st.set(QStringLiteral("DATAPLACEREC"), ServerDataPlace);
        st.execute();
        scope.commit();
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.AccDatRelease"), QStringLiteral("データリストの更新に失敗しました。"));
    } catch (const std::exception &e) {
        ShowErrorDetail(QStringLiteral("データリストの更新に失敗しました。"), exceptionText(e));
    }
}

bool TDM::AccDatInConnection(int role, const QString &hostArg, const QString &folder, bool keepOwnConnection)
{
    const QString host = hostArg.isEmpty() ? SystemDef().ServerHost : hostArg;
    if (folder.trimmed().isEmpty())
        return false;
    const bool local = SystemDef().ConnectionMode == LOCAL;
    // Linux paths are case-sensitive: a path is made canonical first and lower-cased
    // only for the comparison.
    auto normalised = [&](const QString &path) {
        QString shortName;
        if (local) {
            shortName = QFileInfo(path).canonicalFilePath();
        } else {
            ServerLongToShortFileName(path, shortName);
        }
        return (shortName.isEmpty() ? path : shortName).toLower();
    };
    const QString file = role == RoleDef ? DataDefFileName() : DataFileName();
    const QString target = normalised(platform::joinPath(folder, file));

    rdr::fb::Attachment &own = role == RoleDef ? IBDatabaseDEF : IBDatabaseDAT;
    const bool reconnect = !keepOwnConnection && own.isConnected();
    const QString ownName = own.database();
    const QString message = QStringLiteral("データベースの使用情報の取得に失敗しました。");
    QStringList attached;
    bool queried = false;
    try {
        if (reconnect)
            own.detach();
        const bool tcp = !local && host != kLocalHost;
        rdr::fb::ConnectParams params;
        params.user = SystemDef().DbUser;
        params.password = SystemDef().DbPassword;
        rdr::fb::ServiceManager service;
        service.attach(tcp ? host : QString(), params);
        attached = service.attachedDatabases();
        service.detach();
        queried = true;
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.AccDatInConnection"), message);
    } catch (const std::exception &e) {
        ShowErrorDetail(message, exceptionText(e));
    }
    if (reconnect) {
        try {
            own.attach(ownName, ConnectionParams());
        } catch (const FbError &e) {
            ReportDbError(e, QStringLiteral("TDM.AccDatInConnection"), message);
        } catch (const std::exception &e) {
            ShowErrorDetail(message, exceptionText(e));
        }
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
    const QString host = hostArg.isEmpty() ? SystemDef().ServerHost : hostArg;
    const QString path = platform::joinPath(folder, DataFileName());
    // Dropping always goes through the server outside LOCAL mode, also for 127.0.0.1.
    const QString name = SystemDef().ConnectionMode != LOCAL ? host + u':' + path : path;
    const QString message = QStringLiteral("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。");
    try {
        rdr::fb::Attachment db;
        db.attach(name, ConnectionParams());
        db.dropDatabase();
        return true;
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.AccDatDropDatabase"), message);
    } catch (const std::exception &e) {
        ShowErrorDetail(message, exceptionText(e));
    }
    return false;
}

bool TDM::ValidateAccDat(int protocol, const QString &host, const QString &databasePath)
{
    const bool reconnect = IBDatabaseDAT.isConnected();
    const QString datName = IBDatabaseDAT.database();
    bool passed = false;
    try {
        if (reconnect)
            IBDatabaseDAT.detach();
        rdr::fb::ConnectParams params;
        params.user = SystemDef().DbUser;
        params.password = SystemDef().DbPassword;
        rdr::fb::ServiceManager service;
        service.attach(protocol == ProtocolLocal ? QString() : host, params);
        const QStringList output = service.validate(databasePath);
        passed = std::all_of(output.cbegin(), output.cend(),
                             [](const QString &line) { return line.trimmed().isEmpty(); });
        service.detach();
    } catch (const FbError &e) {
        // A file the service cannot reach is not taken for a damaged one.
        passed = e.iscCode() == gds::bad_dpb_content || e.iscCode() == gds::io_error;
    } catch (const std::exception &) {
        passed = false;
    }
    if (reconnect) {
        try {
            IBDatabaseDAT.attach(datName, ConnectionParams());
        } catch (const std::exception &) {
        }
    }
    return passed;
}

int TDM::CheckDataBroken(const QString &host, const QString &folder, bool quiet, bool force)
{
    if (!force && DataBrokenCheck != 1)
        return 1;
    if (const VerifyDataProc &hook = VerifyDataHook()) {
        int result = 1;
        hook(host, folder, quiet, result);
        return result;
    }
    return 1;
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
    if (SystemDef().ConnectionMode == LOCAL) {
        QString recText, rowText;
        SplitLocalDataPath(folder, recText, rowText);
        rec = recText.toInt(); // non-numbers give 0
        rowNo = rowText.toInt();
        return;
    }
    try {
        TransactionScope scope(IBTransactionDEF);
        Statement st(IBTransactionDEF, QStringLiteral("SELECT REC FROM DATALIST "
                                                      "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        st.set(QStringLiteral("GROUPID"), SystemDef().GroupId).set(QStringLiteral("PASNAME"), folder.toUpper());
        rdr::fb::ResultSet rs = st.open();
        while (rs.next())
            rec = rs.row()[QStringLiteral("REC")].toInt();
        rs.close();
        scope.commit();
    } catch (const std::exception &) {
    }
}

// ---------------------------------------------------------------------------------
// Files on the server

bool TDM::ServerFileOperation(const QString &mode, const QString &path1, const QString &path2)
{
    const QString word = mode.toUpper();
    static const QStringList directoryModes{QStringLiteral("DEXIST"), QStringLiteral("MKDIR"), QStringLiteral("RMDIR")};
    static const QStringList fileModes{QStringLiteral("FEXIST"), QStringLiteral("FCOPY"), QStringLiteral("FDEL")};
    const bool directory = directoryModes.contains(word);
    if (!directory && !fileModes.contains(word))
        return false;
    if (path1.trimmed().isEmpty())
        return false;
    if (word == QStringLiteral("FCOPY") && path2.trimmed().isEmpty())
        return false;

    const bool wasConnected = IBDatabaseDEF.isConnected();
    const QString message = QStringLiteral("サーバーへのファイル操作(%1)に失敗しました。").arg(word);
    bool result = false;
    try {
        if (wasConnected || fnAccDefConnected({}, false)) {
            TransactionScope scope(IBTransactionDEF);
            Statement st(IBTransactionDEF, directory
                                               ? QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)")
                                               : QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)"));
            st.set(QStringLiteral("MODE"), word).set(QStringLiteral("FILEPATH1"), path1);
            if (!directory)
                st.set(QStringLiteral("FILEPATH2"), path2);
            if (const std::optional<rdr::fb::Row> row = st.first())
                result = (*row)[QStringLiteral("WBOOL")].toInt() == 1;
            scope.commit();
        }
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.ServerFileOperation"), message);
    } catch (const std::exception &e) {
        ShowErrorDetail(message, exceptionText(e));
    }
    if (!wasConnected)
        detachQuietly(IBDatabaseDEF);
    return result;
}

void TDM::ServerLongToShortFileName(const QString &longName, QString &shortName)
{
    shortName.clear();
    const bool wasConnected = IBDatabaseDEF.isConnected();
    const QString message = QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。");
    try {
        if (wasConnected || fnAccDefConnected({}, false)) {
            TransactionScope scope(IBTransactionDEF);
            Statement st(IBTransactionDEF, QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)"));
            st.set(QStringLiteral("LONGNAME"), longName);
            if (const std::optional<rdr::fb::Row> row = st.first())
                shortName = (*row)[QStringLiteral("SHORTNAME")].toString();
            scope.commit();
        }
    } catch (const FbError &e) {
        ReportDbError(e, QStringLiteral("TDM.ServerLongToShortFileName"), message);
    } catch (const std::exception &e) {
        ShowErrorDetail(message, exceptionText(e));
    }
    if (!wasConnected)
        detachQuietly(IBDatabaseDEF);
}

namespace {
bool serverModes()
{
    const int mode = SystemDef().ConnectionMode;
    return mode == SERVER || mode == SBC;
}
} // namespace

bool TDM::ModeFileExists(const QString &path)
{
    if (SystemDef().ConnectionMode == LOCAL)
        return QFileInfo(path).isFile();
    return serverModes() && ServerFileOperation(QStringLiteral("FExist"), path);
}

bool TDM::ModeDirectoryExists(const QString &path)
{
    if (SystemDef().ConnectionMode == LOCAL)
        return QFileInfo(path).isDir();
    return serverModes() && ServerFileOperation(QStringLiteral("DExist"), path);
}

bool TDM::ModeCreateDir(const QString &path)
{
    if (SystemDef().ConnectionMode == LOCAL)
        return QDir().mkdir(path);
    return serverModes() && ServerFileOperation(QStringLiteral("MkDir"), path);
}

bool TDM::ModeRemoveDir(const QString &path)
{
    if (SystemDef().ConnectionMode == LOCAL)
        return QDir().rmdir(path);
    return serverModes() && ServerFileOperation(QStringLiteral("RmDir"), path);
}

bool TDM::ModeDeleteFile(const QString &path)
{
    if (SystemDef().ConnectionMode == LOCAL)
        return QFile::remove(path);
    return serverModes() && ServerFileOperation(QStringLiteral("FDel"), path);
}

bool TDM::ModeCopyFile(const QString &source, const QString &destination)
{
    if (SystemDef().ConnectionMode == LOCAL) {
        // A copy replaces the destination, as the server's copy does.
        if (!QFileInfo(source).isFile())
            return false;
        if (QFileInfo::exists(destination) && !QFile::remove(destination))
            return false;
        return QFile::copy(source, destination);
    }
    return serverModes() && ServerFileOperation(QStringLiteral("FCopy"), source, destination);
}

bool TDM::ModeMoveFile(const QString &source, const QString &destination)
{
    if (SystemDef().ConnectionMode == LOCAL)
        return QFile::rename(source, destination);
    return serverModes() && ServerFileOperation(QStringLiteral("FCopy"), source, destination)
        && ServerFileOperation(QStringLiteral("FDel"), source);
}

// ---------------------------------------------------------------------------------
// Timers

void TDM::TimerFormCloseTimer()
{
    TimerFormClose.stop();
    if (QObject *window = FormCloseTarget.data()) {
        FormCloseTarget = nullptr;
        QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
    }
}

void TDM::TimerSyoriKidouTimer()
{
    TimerSyoriKidou.stop();
    // The fields are cleared before the start, so that the module may ask for the
    // next deferred start itself.
    const QString name = std::exchange(SyoriKidouName, QString());
    const int mode = std::exchange(SyoriKidouMode, 0);
    const QString params = std::exchange(SyoriKidouParams, QString());
    if (const LaunchModuleProc &launch = LaunchModuleHook())
        launch(name, mode, params);
}

// ---------------------------------------------------------------------------------
// Errors

void TDM::ShowErrorDetail(const QString &message, const QString &detail, platform::MessageKind kind)
{
    if (message.isEmpty() && detail.isEmpty())
        return;
    QString text = message;
    if (!detail.isEmpty())
        text += QStringLiteral("\r\r[詳細情報]\r") + detail;
    platform::showMessage(kind, text, platform::MessageButtons::Ok);
}

namespace {

void appendLog(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

void replaceLog(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

} // namespace

void TDM::ReportDbError(const FbError &error, const QString &context, const QString &message)
{
    if (m_fatal)
        return;
    const TSystemDef &sd = SystemDef();
    const QString explanation = DbErrorText(error.iscCode(), error.sqlCode());

    const QString line1 = QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")),
                                   sd.ComputerName, QString::number(sd.OperatorCode), QStringLiteral("Serial="),
                                   QStringLiteral("AppVer=") + QCoreApplication::applicationVersion(),
                                   QStringLiteral("DBName=") + sd.ServerHost + u':' + m_datName,
                                   QStringLiteral("DataVer=") + sd.DataVersion);
    const QString line2 = QStringLiteral("Error=%1 [%2] (%3) %4,%5")
                              .arg(context, QString::number(qint64(error.iscCode())), QString::number(error.sqlCode()),
                                   explanation, oneLine(error.message()));
    if (!sd.LogFolder.isEmpty()) {
        platform::forceDirectories(sd.LogFolder);
        const QByteArray bytes = cp932::encode(line1 + QStringLiteral("\r\n") + line2 + QStringLiteral("\r\n"));
        appendLog(platform::joinPath(sd.LogFolder, QStringLiteral("ErrFbAccess.log")), bytes);
        replaceLog(platform::joinPath(sd.LogFolder, QStringLiteral("ErrFbAccess.txt")), bytes);
    }

    QString text = message;
    if (error.iscCode() == gds::network_error) {
        m_fatal = true;
        text = QStringLiteral("何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。")
            + kFatalTail;
    } else if (error.iscCode() == gds::bug_check) {
        m_fatal = true;
        text = explanation + kFatalTail;
    }
    if (!text.isEmpty()) {
        if (m_fatal) {
            if (sd.ConnectionMode == LOCAL)
                text += QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");
            platform::showMessage(platform::MessageKind::Error, text, platform::MessageButtons::Ok);
        } else {
            const QString detail = QStringLiteral("IBXエラーコード:%1").arg(qint64(error.iscCode())) + u'\r'
                + error.message() + u'\r' + explanation;
            ShowErrorDetail(text, detail);
        }
    }
    if (m_fatal)
        datastore::requestApplicationExit();
}
