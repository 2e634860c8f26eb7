/*
 * Hashes and verifies operator passwords with libsodium, working on their UTF-8 bytes, and
 * separately checks whether a password fits the logon's character set and its limit in CP932
 * bytes.
 */
#include "firebird/OperatorPassword.h"

#include "firebird/FbApi.h"
#include "firebird/FbError.h"
#include "platform/Cp932.h"

#include <sodium.h>

#include <stdexcept>

namespace rdr::fb {

namespace {

void initSodium()
{
    // Runs once per process. sodium_init() returns 1 when the library is already initialised, so
    // only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

QString hashOperatorPassword(const QString &password)
{
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // The result is a zero-terminated string holding its own salt and limits, so verification
    // needs nothing but that string.
    if (crypto_pwhash_str(hash, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(hash);
}

bool verifyOperatorPassword(const QString &hash, const QString &password)
{
    initSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

QString operatorPasswordProblem(const QString &password)
{
    const std::optional<QByteArray> cp932 = cp932::encodeStrict(password);
    if (!cp932)
        return QStringLiteral("the password holds a character that Shift-JIS (CP932) cannot hold");
    try {
        // Called only for its exception; the encoded bytes are dropped.
        detail::encodeText(password, detail::CsSjis0208, QStringLiteral("the password"));
    } catch (const FbError &) {
        return QStringLiteral("the password holds a character outside the logon's character set SJIS_0208 "
                              "(an IBM extension or a user-defined character)");
    }
    // Counts bytes, not characters: 64 double-byte characters make 128 and pass, 65 make 130 and
    // fail.
    if (cp932->size() > MaxOperatorPasswordBytes)
        return QStringLiteral("the password is %1 bytes long in Shift-JIS; the logon takes at most %2")
            .arg(cp932->size())
            .arg(MaxOperatorPasswordBytes);
    return QString();
}

} // namespace rdr::fb
