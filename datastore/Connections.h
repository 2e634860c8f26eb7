#pragma once
// Names and parameters of the accounting databases, from the shared settings: the file
// names of the system and company databases, the database name of a file in a folder on
// a host, and the attachment parameters every connection of the data module uses.

#include "firebird/Connection.h"

#include <QString>

struct TSystemDef;

namespace datastore {

/// The host that stands for this computer in the server modes' settings.
inline const QString kLocalHost = QStringLiteral("127.0.0.1");

/// The configured system database file name ("tmaccdef.fdb" when not set).
QString DataDefFileName(const TSystemDef &settings);
/// The configured company database file name ("tmacc.fdb" when not set).
QString DataFileName(const TSystemDef &settings);
/// The file-management database's file name.
inline QString FileManFileName() { return QStringLiteral("tmfileman.fdb"); }
/// The database name of file in folder on host: "host:folder/file" in the server
/// modes unless the host is "127.0.0.1", else "folder/file".
QString ConnectionString(const TSystemDef &settings, const QString &host, const QString &folder, const QString &file);
/// User, password and "SJIS_0208" of the shared settings, dialect 3.
rdr::fb::ConnectParams ConnectionParams(const TSystemDef &settings);
/// True in the server modes (SERVER, SBC).
bool ServerModes(const TSystemDef &settings);

} // namespace datastore
