/*
 * Builds the layer's error values, either from the parts of a Firebird status or from a code
 * chosen by the layer itself, and searches their code lists.
 */
#include "FbError.h"

namespace rdr::fb {

// The base class copies the text first, as UTF-8 for what(), and only then is message moved into
// m_message.
FbError::FbError(std::intptr_t iscCode, int sqlCode, QString sqlState, QString message)
    : std::runtime_error(message.toStdString())
    , m_iscCode(iscCode)
    , m_sqlCode(sqlCode)
    , m_sqlState(std::move(sqlState))
    , m_message(std::move(message))
{
    if (iscCode != 0)
        m_codes.push_back(iscCode);
}

bool FbError::mentions(ISC_STATUS code) const noexcept
{
    for (std::intptr_t c : m_codes) {
        if (c == code)
            return true;
    }
    return false;
}

FbError FbError::client(std::intptr_t iscCode, const QString &message)
{
    // The SQLCODE and SQLSTATE Firebird itself gives these codes.
    int sqlCode = -901;
    QString state = QStringLiteral("HY000");
    if (iscCode == isc_transliteration_failed) {
        sqlCode = -104;
        state = QStringLiteral("22018");
    } else if (iscCode == isc_dsql_error) {
        sqlCode = -104;
        state = QStringLiteral("42000");
    } else if (iscCode == isc_arith_except) {
        sqlCode = -802;
        state = QStringLiteral("22000");
    }
    return FbError(iscCode, sqlCode, state, message);
}

} // namespace rdr::fb
