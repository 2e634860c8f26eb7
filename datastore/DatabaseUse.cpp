#include "datastore/DatabaseUse.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "firebird/Services.h"
#include "firebird/Statement.h"

#include <ibase.h>

namespace datastore {
namespace {

QString databaseName(const QString &host, const QString &database)
{
    return host.isEmpty() ? database : host + u':' + database;
}

// The embedded engine's answer when another process holds the file.
bool heldByAnotherProcess(const rdr::fb::FbError &e)
{
    return e.is(isc_io_error)
        && (e.message().contains(QStringLiteral("\"lock\"")) || e.message().contains(QStringLiteral("already opened")));
}

} // namespace

rdr::fb::ConnectParams UseCheckParams(const TConnectionDef &settings, const QString &host)
{
    rdr::fb::ConnectParams params = AdministrationParams(settings, host);
    params.charset = QStringLiteral("NONE"); // the checks read no text
    return params;
}

namespace {

// The attachments to the database of db other than db itself and the engine's helpers.
int otherAttachments(rdr::fb::Attachment &db)
{
    rdr::fb::Transaction t(db);
    rdr::fb::TransactionScope scope(t);
    // The engine's own helpers (garbage collector, cache writer) are no users.
    const auto row = rdr::fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                                          "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                                          "AND MON$SYSTEM_FLAG = 0"))
                         .first();
    const int others = row ? row->at(0).toInt() : 0;
    scope.commit();
    return others;
}

} // namespace

DatabaseUse CheckDatabaseUse(const TConnectionDef &settings, const QString &host, const QString &database)
{
    rdr::fb::Attachment db;
    try {
        db.attach(databaseName(host, database), UseCheckParams(settings, host));
    } catch (const rdr::fb::FbError &e) {
        if (heldByAnotherProcess(e))
            return DatabaseUse::InUse;
        if (e.is(isc_shutdown))
            return DatabaseUse::ShutDown;
        // Nobody can be attached to a file the engine cannot open as a database.
        if (e.is(isc_io_error) || e.is(isc_bad_db_format))
            return DatabaseUse::Free;
        throw;
    }
    const int others = otherAttachments(db);
    db.detach();
    return others > 0 ? DatabaseUse::InUse : DatabaseUse::Free;
}

TReplaceHold::TReplaceHold(const TConnectionDef &settings, const QString &host, const QString &database)
    : m_settings(settings)
    , m_host(host)
    , m_database(database)
{
}

TReplaceHold::~TReplaceHold()
{
    if (!m_shutDown)
        return;
    try {
        rdr::fb::ServiceManager service;
        service.attach(m_host, UseCheckParams(m_settings, m_host));
        service.bringOnline(m_database);
        service.detach();
    } catch (...) {
        // The database stays shut down; the next restore replaces it all the same.
    }
}

bool TReplaceHold::keepsOut()
{
    if (!m_taken || !m_host.isEmpty())
        return false;
    // A database that was shut down already lets nobody in.
    if (!m_own.isConnected())
        return true;
    return otherAttachments(m_own) == 0;
}

void TReplaceHold::replaced()
{
    m_taken = false;
    m_shutDown = false;
    try {
        if (m_own.isConnected())
            m_own.detach();
    } catch (...) {
        // The old file is no longer the database; whatever its detach says is moot.
    }
}

bool TReplaceHold::take()
{
    if (m_host.isEmpty()) {
        try {
            m_own.attach(m_database, UseCheckParams(m_settings, m_host));
        } catch (const rdr::fb::FbError &e) {
            if (heldByAnotherProcess(e))
                return false;
            if (e.is(isc_shutdown))
                return m_taken = true;
            throw;
        }
        if (otherAttachments(m_own) > 0) {
            m_own.detach();
            return false;
        }
        return m_taken = true;
    }
    rdr::fb::ServiceManager service;
    service.attach(m_host, UseCheckParams(m_settings, m_host));
    try {
        service.shutDown(m_database);
    } catch (const rdr::fb::FbError &e) {
        if (e.is(isc_shutdown))
            return m_taken = true; // nobody can attach already; nothing to bring back
        // The engine's refusal while attachments exist ("database shutdown unsuccessful").
        if (e.is(isc_shutfail))
            return false;
        throw;
    }
    service.detach();
    m_shutDown = true;
    return m_taken = true;
}

} // namespace datastore
