#pragma once
// The Firebird services manager: validation, backup, restore and the list of attached
// databases. "service_mgr" on this computer (embedded engine) or "host:service_mgr".

#include "firebird/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace rdr::fb {

/// Receives each output line of a running service as it comes.
using ServiceLineSink = std::function<void(const QString &line)>;

struct BackupOptions
{
    bool verbose = false;
    bool ignoreChecksums = false;
    bool ignoreLimbo = false;       ///< skip transactions in limbo
    bool noGarbageCollect = false;  ///< no garbage collection while reading
    bool nonTransportable = false;  ///< the server's own format (faster, same platform only)
    ServiceLineSink onLine;         ///< the lines as they come (they are returned too)
};

struct RestoreOptions
{
    bool replace = true;            ///< replace an existing database (else create only)
    bool deactivateIndexes = false; ///< restore without activating indexes
    int pageBuffers = 0;            ///< 0: the database default
    int pageSize = 0;               ///< 0: the backup's
    bool verbose = false;
    ServiceLineSink onLine;         ///< the lines as they come (they are returned too)
};

class ServiceManager
{
public:
    ServiceManager();
    ~ServiceManager();
    ServiceManager(ServiceManager &&) noexcept;
    ServiceManager &operator=(ServiceManager &&) noexcept;
    ServiceManager(const ServiceManager &) = delete;
    ServiceManager &operator=(const ServiceManager &) = delete;

    /// Attaches to the services manager of host ("" = this computer through the
    /// embedded engine; "host" or "host/port" = a server over TCP).
    void attach(const QString &host, const ConnectParams &params);
    void detach();
    bool isAttached() const;

    /// Full read-only validation that ignores checksum errors: nothing is mended or
    /// swept. Returns the service's output lines; a database passes when all are blank.
    QStringList validate(const QString &database);
    /// Backs the database up into backupFile (a path on the server). Returns the output.
    QStringList backup(const QString &database, const QString &backupFile, const BackupOptions &options = {});
    /// Restores backupFile into database. Returns the output.
    QStringList restore(const QString &backupFile, const QString &database, const RestoreOptions &options = {});
    /// File names of the databases the server (or this process's embedded engine) has attached.
    QStringList attachedDatabases();

    /// Takes database to the full shutdown state, in which nobody can attach. The engine
    /// refuses at once, changing nothing, while anybody is attached (an FbError).
    void shutDown(const QString &database);
    /// Brings a shut-down database back to normal operation.
    void bringOnline(const QString &database);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace rdr::fb
