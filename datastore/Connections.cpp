#include "datastore/Connections.h"

#include "config/SystemDef.h"
#include "platform/Environment.h"

namespace datastore {

QString DataDefFileName(const TInstallationDef &settings)
{
    return settings.DataDefFile.isEmpty() ? QStringLiteral("tmaccdef.fdb") : settings.DataDefFile;
}

QString DataFileName(const TInstallationDef &settings)
{
    return settings.DataFile.isEmpty() ? QStringLiteral("tmacc.fdb") : settings.DataFile;
}

QString ConnectionString(const TConnectionDef &settings, const QString &host, const QString &folder, const QString &file)
{
    const QString path = platform::joinPath(folder, file);
    if (settings.ConnectionMode != LOCAL && host != kLocalHost)
        return host + u':' + path;
    return path;
}

rdr::fb::ConnectParams ConnectionParams(const TConnectionDef &settings)
{
    rdr::fb::ConnectParams params;
    params.user = settings.DbUser;
    params.password = settings.DbPassword;
    params.charset = QStringLiteral("SJIS_0208");
    params.dialect = 3;
    return params;
}

rdr::fb::ConnectParams AdministrationParams(const TConnectionDef &settings, const QString &host)
{
    rdr::fb::ConnectParams params = ConnectionParams(settings);
    if (host.isEmpty()) {
        params.user = QStringLiteral("SYSDBA");
        params.password.clear();
    }
    return params;
}

QProcessEnvironment ToolEnvironment(const TConnectionDef &settings)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), settings.DbUser);
    env.insert(QStringLiteral("ISC_PASSWORD"), settings.DbPassword);
    return env;
}

bool ServerModes(const TConnectionDef &settings)
{
    return settings.ConnectionMode == SERVER || settings.ConnectionMode == SBC;
}

} // namespace datastore
