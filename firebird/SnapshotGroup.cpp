/*
 * Opens all attachments, lets a guard transaction on the first one reserve the tables, starts one
 * snapshot per attachment while the guard is held, and commits the guard last.
 */
#include "firebird/SnapshotGroup.h"

namespace rdr::fb {

SnapshotGroup::SnapshotGroup(const QString &database, const ConnectParams &params, int count,
                             const QStringList &tables, int lockTimeout)
{
    // Full capacity up front means no element is moved while the vectors fill.
    m_attachments.reserve(size_t(count));
    m_transactions.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m_attachments.push_back(Attachment::open(database, params));

    TransactionParams reservation = TransactionParams::concurrency().asReadOnly();
    reservation.wait = true;
    reservation.lockTimeout = lockTimeout;
    reservation.protectedReads = tables;
    Transaction guard(m_attachments.front(), reservation);
    guard.start();
    for (Attachment &attachment : m_attachments) {
        m_transactions.emplace_back(attachment, TransactionParams::concurrency().asReadOnly());
        m_transactions.back().start();
    }
    guard.commit();
}

} // namespace rdr::fb
