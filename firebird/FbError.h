#pragma once
// The one error type of the Firebird access layer.

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace rdr::fb {

/// Firebird status codes (GDS codes) that callers test by name.
namespace gds {
inline constexpr std::intptr_t arith_except = 335544321;
inline constexpr std::intptr_t bad_dpb_content = 335544325;
inline constexpr std::intptr_t bug_check = 335544333;
inline constexpr std::intptr_t io_error = 335544344;
inline constexpr std::intptr_t transliteration_failed = 335544565;
inline constexpr std::intptr_t dsql_error = 335544569;
inline constexpr std::intptr_t network_error = 335544721;
inline constexpr std::intptr_t random = 335544382;
} // namespace gds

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

private:
    std::intptr_t m_iscCode;
    int m_sqlCode;
    QString m_sqlState;
    QString m_message;
};

} // namespace rdr::fb
