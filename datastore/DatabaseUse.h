#pragma once
// Whether anybody else has a database open, by the engine's own view, and the hold that
// keeps everybody out while the database file is replaced. Restore, rebuild and update
// ask here before they replace or change a database.
//
// How another program's attachment shows depends on where the database is opened:
// - Through the data server: the server's monitoring tables (MON$ATTACHMENTS) list
//   every attachment of every computer to that database.
// - With the embedded engine on this computer: the engine runs in its default
//   "Super" mode and holds an open database file exclusively, so the attachment of
//   another process (isql-fb, the accounting product, another rdrendo) makes our
//   attach fail with a lock error ("Database already opened with engine instance,
//   incompatible with current"); an engine configured to share files shows the other
//   processes in MON$ATTACHMENTS instead. Both count as "in use".
//
// Between the check and the replacement another program could still attach. The hold
// closes that window with the engine's own means:
// - On this computer it is an attachment of our own, kept until the rename is done:
//   the engine's exclusive hold of the file keeps every other process out, and the OS
//   lets go of it with our process, however it ends; nothing is written into the
//   database for it. Inside that attachment the monitoring tables are asked once more
//   (an engine configured to share files shows other processes there).
// - Through the data server, whose attachments of other computers no attachment of
//   ours can keep out, the database goes to the full shutdown state, which the engine
//   refuses at once (changing nothing) while anybody is attached and which lets nobody
//   attach afterwards; the replacement is then the server's copy and rename, after
//   which the new file (never shut down) is what everybody opens. When the replacement
//   does not take place, the hold brings the database back online. This state is kept
//   in the database file itself: a client killed while it holds it leaves the old
//   database shut down (intact; the next restore replaces it, "gfix -online" opens it).
//
// A job that reads the database before it replaces it (the local rebuild: safety copy,
// backup, restore, rename or put-back) takes the hold on this computer before its
// first read and keeps it to the end, so that nobody commits work in between that the
// replacement would take away. Its own backup and restore still run: the embedded
// engine's services work inside our process, which holds the file. The steps that
// replace the file then use that hold (heldBy) instead of taking one of their own,
// which our own attachment would keep from being taken.

#include "firebird/Connection.h"

#include <QString>

struct TConnectionDef;

namespace datastore {

enum class DatabaseUse {
    Free,     ///< nobody else is attached
    InUse,    ///< another attachment, process or computer has it open
    ShutDown, ///< the database is shut down: nobody can be attached
};

/// The use of database (a path on this computer, or on the data server when host is
/// not empty) by others than the caller's own attachments, which must be detached
/// first. A file that is no database, or none at all, is Free. Database errors other
/// than these (a lost server, a refused login) are raised.
DatabaseUse CheckDatabaseUse(const TConnectionDef &settings, const QString &host, const QString &database);

/// The parameters of an attachment or a service on host for the checks here: the
/// settings' user on a server; the engine's administrator for the embedded engine,
/// which takes the name without a password and lets only its administrator see every
/// attachment.
rdr::fb::ConnectParams UseCheckParams(const TConnectionDef &settings, const QString &host);

/// Keeps everybody out of a database while its file is replaced (see above).
class TReplaceHold {
public:
    TReplaceHold(const TConnectionDef &settings, const QString &host, const QString &database);
    /// Brings the database back online unless it was replaced. Never throws.
    ~TReplaceHold();
    TReplaceHold(const TReplaceHold &) = delete;
    TReplaceHold &operator=(const TReplaceHold &) = delete;

    /// Takes the hold. False, with nothing changed, while anybody else is attached; true
    /// also when the database is shut down already. Other database errors are raised.
    bool take();
    /// The file was replaced: the hold on the old file is let go (nothing goes back
    /// online), before anybody opens the new one.
    void replaced();

    /// Whether this is the hold of database on host.
    bool covers(const QString &host, const QString &database) const { return host == m_host && database == m_database; }
    /// Whether the hold, taken on this computer, still keeps everybody else out: no other
    /// attachment shows in its own (an engine configured to share files would show other
    /// processes there).
    bool keepsOut();

private:
    const TConnectionDef &m_settings;
    QString m_host;
    QString m_database;
    rdr::fb::Attachment m_own; ///< this computer: the attachment that keeps others out
    bool m_shutDown = false;   ///< the data server: the database was shut down here
    bool m_taken = false;      ///< take() gave true and the file was not replaced since
};

} // namespace datastore
