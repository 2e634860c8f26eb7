#pragma once
// Attachments and transactions of the Firebird access layer.
//
// Move-only RAII wrappers over the Firebird 3 OO API. An Attachment and a Transaction
// behave like the database and transaction components of a data module: they can be
// connected/started and disconnected/ended many times during their life; statements
// bound to them follow. Destructors never throw: a live transaction rolls back, a
// connected attachment detaches, and errors there are swallowed.

#include "firebird/FbError.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace rdr::fb {

namespace detail {
struct AttachmentState;
struct TransactionState;
} // namespace detail

/// Connection parameters of an attachment (the DPB): user, password, connection
/// character set (lc_ctype), SQL role and dialect.
struct ConnectParams
{
    QString user;
    QString password;
    QString charset = QStringLiteral("SJIS_0208");
    QString role;
    int dialect = 3;
    /// When set, the attachment switches the database's forced writes on or off.
    std::optional<bool> forcedWrites;
};

/// Settings of a database that is being created.
struct CreateParams
{
    QString defaultCharset = QStringLiteral("SJIS_0208");
    int pageSize = 8192;
    bool forcedWrites = true;
};

/// One attachment to a database: a local path (embedded engine) or "host:/path",
/// "host/port:/path" (server).
class Attachment
{
public:
    Attachment();
    ~Attachment();
    Attachment(Attachment &&) noexcept;
    Attachment &operator=(Attachment &&) noexcept;
    Attachment(const Attachment &) = delete;
    Attachment &operator=(const Attachment &) = delete;

    /// Attaches (detaching first when connected).
    void attach(const QString &database, const ConnectParams &params);
    /// Creates the database and leaves this object attached to it with params.charset.
    /// The database is created on a NONE attachment with the default character set of
    /// createParams: creating on an SJIS_0208 attachment fails in Firebird 3.
    void create(const QString &database, const ConnectParams &params, const CreateParams &createParams = {});
    /// Detaches; active transactions of this attachment are rolled back first.
    void detach();
    /// Drops the attached database (the attachment ends).
    void dropDatabase();

    bool isConnected() const;
    QString database() const;
    /// Name of the connection character set (upper case).
    QString charset() const;

    /// Static convenience: attach and return.
    static Attachment open(const QString &database, const ConnectParams &params);

private:
    friend class Transaction;
    friend class ServiceManager;
    std::shared_ptr<detail::AttachmentState> m_state;
};

/// Transaction parameter set (the TPB).
struct TransactionParams
{
    enum class Isolation { ReadCommitted, Concurrency, Consistency };
    Isolation isolation = Isolation::ReadCommitted;
    bool recordVersion = true; ///< read_committed only: rec_version (else no_rec_version)
    bool wait = false;         ///< wait for conflicting updates (else nowait)
    bool readOnly = false;
    /// Tables reserved at the start for protected reading ("lock_read", "protected"):
    /// no other transaction writes them while this one lives. Writers that are active
    /// keep the start waiting (with wait) or make it fail.
    QStringList protectedReads;
    /// With wait: seconds to wait for a conflicting lock before failing (0: no limit).
    int lockTimeout = 0;

    /// "read_committed", "rec_version", "nowait" (the default transaction of each database).
    static TransactionParams readCommitted();
    /// "concurrency", "nowait" (snapshot).
    static TransactionParams concurrency();
    /// "write", "consistency" (table-stable snapshot, waits).
    static TransactionParams consistency();
    TransactionParams asReadOnly() const;
};

/// A transaction on one Attachment. Not active when constructed.
class Transaction
{
public:
    explicit Transaction(Attachment &attachment, TransactionParams params = TransactionParams::readCommitted());
    ~Transaction();
    Transaction(Transaction &&) noexcept;
    Transaction &operator=(Transaction &&) noexcept;
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void start();
    void commit();
    void commitRetaining();
    void rollback();
    bool isActive() const;
    const TransactionParams &params() const;

    /// Runs one statement without parameters and without a result (DDL, scripts).
    /// The text is sent as written: no ":NAME" rewriting, so PSQL bodies stay intact.
    void executeImmediate(const QString &sql);

private:
    friend class Statement;
    std::shared_ptr<detail::TransactionState> m_state;
};

/// Starts the transaction when it is not active and ends only what it started:
/// commit() commits (when started here), the destructor rolls back a transaction
/// started here and not committed. Callers can thus group operations by starting
/// the transaction first.
class TransactionScope
{
public:
    explicit TransactionScope(Transaction &transaction);
    ~TransactionScope();
    TransactionScope(const TransactionScope &) = delete;
    TransactionScope &operator=(const TransactionScope &) = delete;

    void commit();
    bool startedHere() const { return m_started; }

private:
    Transaction &m_transaction;
    bool m_started = false;
};

} // namespace rdr::fb
