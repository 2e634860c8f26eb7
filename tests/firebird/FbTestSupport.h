#pragma once
// Shared by the Firebird and UDR tests: temporary database folders, connection
// parameters for the embedded engine and for the loopback server that
// scripts/firebird-server starts.

#include "firebird/Connection.h"
#include "firebird/Schema.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rdr::fbtest {

/// The embedded engine trusts the user name; the creating user owns the database.
inline fb::ConnectParams embeddedParams()
{
    fb::ConnectParams p;
    p.user = QStringLiteral("TORMEA");
    return p;
}

/// For a helper process that a test kills with SIGKILL: the engine's shared lock and
/// trace memory go to a folder of its own below parent. A process killed while it holds
/// the mutex of that memory leaves it locked for good, and every other process that
/// shares the folder would wait on it (at the latest when its engine shuts down). The
/// database file itself stays protected: the engine holds it exclusively while open.
inline void ownEngineLocks(QProcessEnvironment &env, const QString &parent)
{
    static int next = 0;
    const QString dir = parent + QStringLiteral("/engine-locks-%1").arg(++next);
    QDir().mkpath(dir);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), dir);
}

/// The loopback server started by the ctest fixture: its folder comes from
/// RDR_FB_SERVER_DIR, its port and credentials from files the script writes there.
struct LoopbackServer
{
    QString folder;
    QString port;
    fb::ConnectParams params;

    static LoopbackServer fromEnvironment() { return fromFolder(qEnvironmentVariable("RDR_FB_SERVER_DIR")); }
    /// The server that scripts/firebird-server started in folder.
    static LoopbackServer fromFolder(const QString &folder)
    {
        LoopbackServer s;
        s.folder = folder;
        QFile portFile(s.folder + QStringLiteral("/port"));
        if (s.folder.isEmpty() || !portFile.open(QIODevice::ReadOnly))
            return s;
        s.port = QString::fromLatin1(portFile.readAll()).trimmed();
        QFile cred(s.folder + QStringLiteral("/credentials"));
        if (cred.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : cred.readAll().split('\n')) {
                if (line.startsWith("ISC_USER="))
                    s.params.user = QString::fromUtf8(line.mid(9)).trimmed();
                else if (line.startsWith("ISC_PASSWORD="))
                    s.params.password = QString::fromUtf8(line.mid(13)).trimmed();
            }
        }
        return s;
    }

    bool isRunning() const { return !port.isEmpty(); }
    /// Folder below the server's data root, where the server may act on files.
    QString dataRoot() const { return folder + QStringLiteral("/roots"); }
    QString hostPort() const { return QStringLiteral("127.0.0.1/") + port; }
    QString remote(const QString &path) const { return hostPort() + u':' + path; }
};

/// A temporary folder with helpers to create databases in it; removed at the end.
class TempFolder
{
public:
    TempFolder() { EXPECT_TRUE(m_dir.isValid()); }
    /// A folder below parent, open to the loopback server's user: started by root, the
    /// server runs as an unprivileged user that the data root's ACL names, and a
    /// folder's ACL mask follows its group permissions.
    explicit TempFolder(const QString &parent)
        : m_dir(parent + QStringLiteral("/rdrtest-XXXXXX"))
    {
        EXPECT_TRUE(m_dir.isValid());
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::WriteGroup | QFile::ExeGroup);
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

/// A database of a kind, built once per test program from the DDL and copied for each
/// test (copying a detached database file is much faster than building it).
inline QString databaseCopy(fb::DatabaseKind kind, const QString &destination, const QStringList &skipScripts = {})
{
    static QTemporaryDir cache;
    const QString key = fb::schemaFolderName(kind) + skipScripts.join(u'-');
    const QString master = cache.filePath(key + QStringLiteral(".fdb"));
    if (!QFile::exists(master)) {
        fb::SchemaOptions options;
        options.skipScripts = skipScripts;
        fb::createDatabase(master, kind, embeddedParams(), options);
    }
    QFile::remove(destination);
    if (!QFile::copy(master, destination))
        throw std::runtime_error("cannot copy the template database");
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return destination;
}

} // namespace rdr::fbtest
