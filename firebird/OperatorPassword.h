#pragma once
// Operator passwords are stored as libsodium password hashes (OPERATOR.PASWORD); the
// server's logon procedure verifies them. The hash is taken over the UTF-8 form.

#include <QString>

namespace rdr::fb {

/// A crypto_pwhash_str hash of the password (ASCII, at most 127 characters).
QString hashOperatorPassword(const QString &password);

/// True when the password matches a hash made by hashOperatorPassword.
bool verifyOperatorPassword(const QString &hash, const QString &password);

} // namespace rdr::fb
