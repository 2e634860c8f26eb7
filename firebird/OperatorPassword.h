#pragma once
// Operator passwords are stored as libsodium password hashes (OPERATOR.PASWORD); the
// server's logon procedure verifies them. The hash is taken over the UTF-8 form.

#include <QString>

namespace rdr::fb {

/// A crypto_pwhash_str hash of the password (ASCII, at most 127 characters).
QString hashOperatorPassword(const QString &password);

/// True when the password matches a hash made by hashOperatorPassword.
bool verifyOperatorPassword(const QString &hash, const QString &password);

/// The longest password the logon procedure takes: its PASWORD parameter holds 128
/// bytes of SJIS_0208 text.
constexpr int MaxOperatorPasswordBytes = 128;

/// Why the logon could never accept password, or an empty text when it can: a
/// character that CP932 or SJIS_0208 cannot hold, or more than MaxOperatorPasswordBytes
/// bytes. The text never quotes the password.
QString operatorPasswordProblem(const QString &password);

} // namespace rdr::fb
