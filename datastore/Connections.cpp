/*
 * Derives file names, database names and attachment parameters from the shared settings. The
 * functions keep no state and open no connection, so a changed setting takes effect at the next
 * call.
 */
#include "datastore/Connections.h"

#include "config/SystemDef.h"
#include "platform/Environment.h"

namespace datastore {

QString DataDefFileName(const TSystemDef &settings)
{
    return settings.DataDefFile.isEmpty() ? QStringLiteral("tmaccdef.fdb") : settings.DataDefFile;
}

QString DataFileName(const TSystemDef &settings)
{
    return settings.DataFile.isEmpty() ? QStringLiteral("tmacc.fdb") : settings.DataFile;
}

QString ConnectionString(const TSystemDef &settings, const QString &host, const QString &folder, const QString &file)
{
    const QString path = platform::joinPath(folder, file);
    // Tests for LOCAL and not through ServerModes, so a mode outside SERVER and SBC also gets the
    // host prefix.
    if (settings.ConnectionMode != LOCAL && host != kLocalHost)
        return host + u':' + path;
    return path;
}

rdr::fb::ConnectParams ConnectionParams(const TSystemDef &settings)
{
    rdr::fb::ConnectParams params;
    params.user = settings.DbUser;
    params.password = settings.DbPassword;
    params.charset = QStringLiteral("SJIS_0208");
    params.dialect = 3;
    return params;
}

bool ServerModes(const TSystemDef &settings)
{
    return settings.ConnectionMode == SERVER || settings.ConnectionMode == SBC;
}

} // namespace datastore
