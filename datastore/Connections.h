#pragma once
// Names and parameters of the accounting databases, from the shared settings: the file
// names of the system and company databases, the database name of a file in a folder on
// a host, and the one source of the database user's credentials: the parameters of every
// attachment and service, and the environment of every tool (gbak, gfix, isql).

#include "firebird/Connection.h"

#include <QProcessEnvironment>
#include <QString>

struct TInstallationDef;
struct TConnectionDef;

namespace datastore {

/// The host that stands for this computer in the server modes' settings.
inline const QString kLocalHost = QStringLiteral("127.0.0.1");

/// The configured system database file name ("tmaccdef.fdb" when not set).
QString DataDefFileName(const TInstallationDef &settings);
/// The configured company database file name ("tmacc.fdb" when not set).
QString DataFileName(const TInstallationDef &settings);
/// The file-management database's file name.
inline QString FileManFileName() { return QStringLiteral("tmfileman.fdb"); }
/// The database name of file in folder on host: "host:folder/file" in the server
/// modes unless the host is "127.0.0.1", else "folder/file".
QString ConnectionString(const TConnectionDef &settings, const QString &host, const QString &folder, const QString &file);
/// User, password and "SJIS_0208" of the connection settings, dialect 3: the parameters
/// of every attachment and service.
rdr::fb::ConnectParams ConnectionParams(const TConnectionDef &settings);
/// ConnectionParams for an engine that must show every attachment: on a data server
/// (host not empty) the settings' user; the embedded engine (host empty) shows them to its
/// administrator only, and takes the name without a password.
rdr::fb::ConnectParams AdministrationParams(const TConnectionDef &settings, const QString &host);
/// This process's environment with the settings' database user (ISC_USER, ISC_PASSWORD),
/// for the engine's tools run as child processes.
QProcessEnvironment ToolEnvironment(const TConnectionDef &settings);
/// True in the server modes (SERVER, SBC).
bool ServerModes(const TConnectionDef &settings);

} // namespace datastore
