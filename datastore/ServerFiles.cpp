#include "datastore/ServerFiles.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/DbFailure.h"
#include "datastore/SystemDatabase.h"
#include "firebird/Statement.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

// Closing is clean-up after the result is known, so a failure is swallowed here and cannot change
// that result.
void detachQuietly(rdr::fb::Attachment &db) noexcept
{
    try {
        db.detach();
    } catch (...) {
    }
}

} // namespace

// The transaction is built on IBFileMan, which the class declares first and so constructs first;
// keep that order.
TServerFiles::TServerFiles(TSystemDef &settings, DbErrorReporter &errors, TSystemDatabase &system)
    : IBTransFileMan(IBFileMan, rdr::fb::TransactionParams::readCommitted())
    , m_settings(settings)
    , m_errors(errors)
    , m_system(system)
{
}

bool TServerFiles::fnFileManConnected(const QString &hostArg)
{
    const QString host = hostArg.isEmpty() ? m_settings.ServerHost : hostArg;
    // An open connection is kept, whatever host was asked for.
    if (IBFileMan.isConnected())
        return true;
    const QString path = platform::joinPath(m_settings.SystemDataFolder, datastore::FileManFileName());
    // The host argument plays no part in this test: outside LOCAL mode it goes through the system
    // database's connection.
    const bool exists = m_settings.ConnectionMode == LOCAL ? QFileInfo(path).isFile()
                                                            : ServerFileOperation(QStringLiteral("FExist"), path);
    if (!exists)
        return false;
    try {
        IBFileMan.attach(datastore::ConnectionString(m_settings, host, m_settings.SystemDataFolder,
                                                     datastore::FileManFileName()),
                         datastore::ConnectionParams(m_settings));
        return IBFileMan.isConnected();
    } catch (const std::exception &) {
        // The file-management database is optional: one that cannot be attached is absent.
        return false;
    }
}

bool TServerFiles::ServerFileOperation(const QString &mode, const QString &path1, const QString &path2)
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

    const bool wasConnected = m_system.IBDatabaseDEF.isConnected();
    const QString message = QStringLiteral("サーバーへのファイル操作(%1)に失敗しました。").arg(word);
    bool result = false;
    const auto ask = [&] {
        if (wasConnected || m_system.fnAccDefConnected()) {
            TransactionScope scope(m_system.IBTransactionDEF);
            Statement st(m_system.IBTransactionDEF, directory
                                               ? QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)")
                                               : QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)"));
            st.set(QStringLiteral("MODE"), word).set(QStringLiteral("FILEPATH1"), path1);
            if (!directory)
                st.set(QStringLiteral("FILEPATH2"), path2);
            if (const std::optional<rdr::fb::Row> row = st.first())
                result = (*row)[QStringLiteral("WBOOL")].toInt() == 1;
            scope.commit();
        }
    };
    // Every caller takes the answer as it is: an operation the server cannot run is told
    // here, once, and answers false (not there, not done).
    m_errors.attempt([&] { datastore::failAs(QStringLiteral("TDM.ServerFileOperation"), message, ask); });
    if (!wasConnected)
        detachQuietly(m_system.IBDatabaseDEF);
    return result;
}

void TServerFiles::ServerLongToShortFileName(const QString &longName, QString &shortName)
{
    shortName.clear();
    const bool wasConnected = m_system.IBDatabaseDEF.isConnected();
    const QString message = QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。");
    const auto close = qScopeGuard([&] {
        if (!wasConnected)
            detachQuietly(m_system.IBDatabaseDEF);
    });
    datastore::failAs(QStringLiteral("TDM.ServerLongToShortFileName"), message, [&] {
        if (wasConnected || m_system.fnAccDefConnected()) {
            TransactionScope scope(m_system.IBTransactionDEF);
            Statement st(m_system.IBTransactionDEF, QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)"));
            st.set(QStringLiteral("LONGNAME"), longName);
            if (const std::optional<rdr::fb::Row> row = st.first())
                shortName = (*row)[QStringLiteral("SHORTNAME")].toString();
            scope.commit();
        }
    });
}

// A mode that is neither LOCAL nor a server mode gives false without a query; the other Mode
// functions do the same.
bool TServerFiles::ModeFileExists(const QString &path)
{
    if (m_settings.ConnectionMode == LOCAL)
        return QFileInfo(path).isFile();
    return datastore::ServerModes(m_settings) && ServerFileOperation(QStringLiteral("FExist"), path);
}

bool TServerFiles::ModeDirectoryExists(const QString &path)
{
    if (m_settings.ConnectionMode == LOCAL)
        return QFileInfo(path).isDir();
    return datastore::ServerModes(m_settings) && ServerFileOperation(QStringLiteral("DExist"), path);
}

bool TServerFiles::ModeCreateDir(const QString &path)
{
    // mkdir makes the last level only, so the parent directory must exist.
    if (m_settings.ConnectionMode == LOCAL)
        return QDir().mkdir(path);
    return datastore::ServerModes(m_settings) && ServerFileOperation(QStringLiteral("MkDir"), path);
}

bool TServerFiles::ModeRemoveDir(const QString &path)
{
    if (m_settings.ConnectionMode == LOCAL)
        return QDir().rmdir(path);
    return datastore::ServerModes(m_settings) && ServerFileOperation(QStringLiteral("RmDir"), path);
}

bool TServerFiles::ModeDeleteFile(const QString &path)
{
    if (m_settings.ConnectionMode == LOCAL)
        return QFile::remove(path);
    return datastore::ServerModes(m_settings) && ServerFileOperation(QStringLiteral("FDel"), path);
}

bool TServerFiles::ModeCopyFile(const QString &source, const QString &destination)
{
    if (m_settings.ConnectionMode == LOCAL) {
        // A copy replaces the destination, as the server's copy does.
        if (!QFileInfo(source).isFile())
            return false;
        // QFile::copy does not overwrite, so an existing destination is removed first. The source
        // is tested before that, so a missing source does not cost the destination file.
        if (QFileInfo::exists(destination) && !QFile::remove(destination))
            return false;
        return QFile::copy(source, destination);
    }
    return datastore::ServerModes(m_settings) && ServerFileOperation(QStringLiteral("FCopy"), source, destination);
}

// On the server a move is a copy followed by a delete, and the delete runs only after a successful
// copy. False can therefore also mean that both files are there. In LOCAL mode QFile::rename
// refuses an existing destination.
bool TServerFiles::ModeMoveFile(const QString &source, const QString &destination)
{
    if (m_settings.ConnectionMode == LOCAL)
        return QFile::rename(source, destination);
    return datastore::ServerModes(m_settings) && ServerFileOperation(QStringLiteral("FCopy"), source, destination)
        && ServerFileOperation(QStringLiteral("FDel"), source);
}
