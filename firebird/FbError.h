#pragma once
// The one error type of the Firebird access layer.
//
// Codes are Firebird's own named status codes from <ibase.h> (isc_io_error,
// isc_network_error, ...); callers test an error with FbError::is(code) or with one of
// the named tests below.

#include <ibase.h>

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace rdr::fb {

/// A failure reported by Firebird, or by this layer before Firebird was asked.
/// Carries the ISC status code (the GDS code of the first error), the SQLCODE,
/// the SQLSTATE and the formatted message of the whole status vector.
class FbError : public std::runtime_error
{
public:
    FbError(std::intptr_t iscCode, int sqlCode, QString sqlState, QString message);

    /// An error raised by this layer itself (bad parameter name, text the connection
    /// character set cannot hold, ...). The code is a Firebird code that fits the case.
    static FbError client(std::intptr_t iscCode, const QString &message);

    std::intptr_t iscCode() const noexcept { return m_iscCode; }
    int sqlCode() const noexcept { return m_sqlCode; }
    const QString &sqlState() const noexcept { return m_sqlState; }
    const QString &message() const noexcept { return m_message; }

    /// Whether the error's ISC status code is code (for example is(isc_io_error)).
    bool is(ISC_STATUS code) const noexcept { return m_iscCode == code; }
    /// Whether code is the first error or one of the errors that follow it in the
    /// status vector (an I/O error names its cause in a later entry).
    bool mentions(ISC_STATUS code) const noexcept;
    /// Every ISC status code of the status vector, the first one first.
    const std::vector<std::intptr_t> &codes() const noexcept { return m_codes; }
    void setCodes(std::vector<std::intptr_t> codes) { m_codes = std::move(codes); }

    /// Another process on this computer holds the database file open with an engine
    /// of its own (a SuperServer or an embedded engine keeps its files to itself):
    /// Firebird then refuses the file with isc_already_opened.
    bool isHeldByAnotherEngine() const noexcept { return mentions(isc_already_opened); }

    /// The network connection to the server is lost or cannot be made
    /// (isc_network_error): nothing more can be done on the connection.
    bool isLostConnection() const noexcept { return is(isc_network_error); }
    /// The server stopped on an internal consistency check (isc_bug_check).
    bool isServerConsistencyError() const noexcept { return is(isc_bug_check); }
    /// The row broke a primary or unique key (isc_unique_key_violation, isc_no_dup):
    /// another transaction, perhaps of another computer, added it first.
    bool isDuplicateKey() const noexcept { return mentions(isc_unique_key_violation) || mentions(isc_no_dup); }
    /// One of the two errors after which the program cannot go on with its data.
    bool isFatal() const noexcept { return isLostConnection() || isServerConsistencyError(); }

private:
    std::intptr_t m_iscCode;
    int m_sqlCode;
    QString m_sqlState;
    QString m_message;
    std::vector<std::intptr_t> m_codes;
};

} // namespace rdr::fb
