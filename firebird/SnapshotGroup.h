#pragma once
// Several read-only snapshot transactions, each on an attachment of its own, that all
// see one committed state of the tables they read: for reading one database with
// cursors in parallel (one thread per attachment).
//
// Firebird 3 cannot start a snapshot "as of" another one. The transactions are
// therefore started while a further transaction holds the tables reserved for
// protected reading: a writer of a reserved table needs a shared-write lock on it,
// which the reservation refuses, and the reservation itself is granted only when no
// active transaction has written those tables. No commit can change them between the
// first and the last start, so every snapshot sees the same rows.

#include "firebird/Connection.h"

#include <QStringList>
#include <vector>

namespace rdr::fb {

class SnapshotGroup
{
public:
    /// Opens count attachments to database and starts their read-only snapshot
    /// transactions under a reservation of tables. Throws FbError when an attachment
    /// fails or a writer keeps a table longer than lockTimeout seconds.
    SnapshotGroup(const QString &database, const ConnectParams &params, int count, const QStringList &tables,
                  int lockTimeout);
    SnapshotGroup(const SnapshotGroup &) = delete;
    SnapshotGroup &operator=(const SnapshotGroup &) = delete;

    int size() const { return int(m_transactions.size()); }
    /// Transaction i, for use by one thread at a time.
    Transaction &transaction(int i) { return m_transactions[size_t(i)]; }

private:
    std::vector<Attachment> m_attachments;
    std::vector<Transaction> m_transactions;
};

} // namespace rdr::fb
