#pragma once
// The failure of a datastore operation, as it travels to the edge that reports it.
//
// An operation of datastore/ either succeeds or throws. What it throws leaves it as a
// DbFailure that names the operation (its context name, "TDM.fnGetAccInfo", as the error
// log shows it), what the user is told, and the cause: the database error, or the text of
// any other error. The dialog, step or command that the user started catches it and hands
// it to DbErrorReporter::report once.

#include "firebird/FbError.h"
#include "platform/Interrupt.h"

#include <QString>
#include <optional>
#include <stdexcept>

class DbFailure : public std::runtime_error {
public:
    /// The failure of operation context, told to the user as message, caused by error.
    DbFailure(QString context, QString message, const rdr::fb::FbError &error);
    /// The same for a cause that is not a database error: its text is the detail.
    DbFailure(QString context, QString message, const std::exception &cause);
    /// The same cause under the name and message of the operation that ran it.
    DbFailure(QString context, QString message, const DbFailure &inner);

    const QString &context() const noexcept { return m_context; }
    /// What the user is told; empty: the failure is only logged.
    const QString &message() const noexcept { return m_message; }
    /// The database error behind the failure; null for any other cause.
    const rdr::fb::FbError *databaseError() const noexcept { return m_database ? &*m_database : nullptr; }
    /// The text of a cause that is not a database error.
    const QString &detail() const noexcept { return m_detail; }

private:
    QString m_context;
    QString m_message;
    std::optional<rdr::fb::FbError> m_database;
    QString m_detail;
};

namespace datastore {

/// How a failure of an inner operation that body ran leaves.
enum class InnerFailure {
    Renamed,          ///< under this operation's name
    DatabaseKeepsName ///< a database failure under the inner operation's own name
};

/// Runs body, the work of one operation. Whatever it throws leaves as a DbFailure of this
/// operation: the operation that the caller asked for names the failure, also when an
/// operation it ran failed first. With InnerFailure::DatabaseKeepsName a database failure
/// of such an inner operation (a named step) keeps that step's name, so that the report
/// of an operation made of named steps says which step failed. A stop on request
/// (platform::EInterrupted) is no failure and passes unchanged.
template <class Body>
decltype(auto) failAs(const QString &context, const QString &message, Body &&body,
                      InnerFailure inner = InnerFailure::Renamed)
{
    try {
        return body();
    } catch (const platform::EInterrupted &) {
        throw;
    } catch (const DbFailure &failure) {
        if (inner == InnerFailure::DatabaseKeepsName && failure.databaseError())
            throw;
        throw DbFailure(context, message, failure);
    } catch (const rdr::fb::FbError &e) {
        throw DbFailure(context, message, e);
    } catch (const std::exception &e) {
        throw DbFailure(context, message, e);
    }
}

} // namespace datastore
