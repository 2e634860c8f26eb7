#pragma once
// Internal to rdr_firebird: the Firebird OO API, status wrappers and the shared state
// behind the public handle classes. Nothing outside this folder includes it.

#include "firebird/Connection.h"
#include "firebird/FbError.h"
#include "firebird/FbRef.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>
#include <vector>

namespace rdr::fb::detail {

Firebird::IMaster *master();
Firebird::IUtil *util();
/// The dispatcher (the provider that routes a database name to the embedded engine or
/// to a server).
FbRef<Firebird::IProvider> dispatcher();

/// A ThrowStatusWrapper that disposes of its status.
class ThrowStatus : public Firebird::ThrowStatusWrapper
{
public:
    ThrowStatus();
    ~ThrowStatus();
    ThrowStatus(const ThrowStatus &) = delete;
    ThrowStatus &operator=(const ThrowStatus &) = delete;
};

/// A CheckStatusWrapper for cleanup paths, which must never throw.
class CheckStatus : public Firebird::CheckStatusWrapper
{
public:
    CheckStatus();
    ~CheckStatus();
    CheckStatus(const CheckStatus &) = delete;
    CheckStatus &operator=(const CheckStatus &) = delete;
    bool failed() const;
};

/// FbError from a Firebird status vector.
FbError errorFromStatus(const Firebird::IStatus *status);

/// Runs f; a Firebird exception becomes an FbError.
template <class F>
auto guarded(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        throw errorFromStatus(e.getStatus());
    }
}

/// Firebird character set ids used by the layer.
enum CharsetId : unsigned { CsNone = 0, CsOctets = 1, CsAscii = 2, CsUnicodeFss = 3, CsUtf8 = 4, CsSjis0208 = 5 };

unsigned charsetIdOf(const QString &name);
/// Bytes of text in a character set; text the set cannot hold raises an FbError
/// (isc_transliteration_failed). OCTETS, NONE and the Japanese sets use CP932.
QByteArray encodeText(QStringView text, unsigned charsetId, const QString &what);
QString decodeText(QByteArrayView bytes, unsigned charsetId);

struct TransactionState;

struct AttachmentState
{
    FbRef<Firebird::IAttachment> attachment;
    QString database;
    QString charset;
    unsigned charsetId = CsNone;
    int dialect = 3;
    unsigned generation = 0; ///< bumped on every attach; prepared statements check it
    std::vector<TransactionState *> transactions;

    ~AttachmentState();
    void detachQuietly() noexcept;
    Firebird::IAttachment *require() const;
};

struct TransactionState
{
    std::shared_ptr<AttachmentState> attachment;
    FbRef<Firebird::ITransaction> transaction;
    TransactionParams params;

    ~TransactionState();
    void rollbackQuietly() noexcept;
    Firebird::ITransaction *require() const;
};

/// Builds a parameter block with IUtil::getXpbBuilder.
class Xpb
{
public:
    Xpb(unsigned kind);
    Xpb(const Xpb &) = delete;
    Xpb &operator=(const Xpb &) = delete;
    Xpb &tag(unsigned char t);
    Xpb &integer(unsigned char t, int value);
    Xpb &byte(unsigned char t, unsigned char value);
    Xpb &string(unsigned char t, const QByteArray &value);
    const unsigned char *buffer();
    unsigned length();

private:
    ThrowStatus m_status;
    FbRef<Firebird::IXpbBuilder> m_builder;
};

} // namespace rdr::fb::detail
