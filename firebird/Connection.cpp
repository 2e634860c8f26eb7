/*
 * Opens, creates, drops and closes Firebird databases and runs transactions on them through the OO
 * API. The public handles keep their data in shared heap states: a transaction state holds its
 * attachment state alive, and the attachment state lists its transactions by raw pointer so that
 * it can roll them back before it detaches. Throwing calls run inside guarded(), which turns a
 * Firebird exception into an FbError, while cleanup paths use a CheckStatus and swallow the
 * failure. An attachment must be connected before a transaction starts, and a transaction must be
 * active before it commits or executes SQL.
 */
#include "firebird/Connection.h"
#include "firebird/FbApi.h"

#include "platform/Cp932.h"

#include <QStringDecoder>
#include <algorithm>

using namespace Firebird;

namespace rdr::fb {
namespace detail {

IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

IUtil *util()
{
    static IUtil *u = master()->getUtilInterface();
    return u;
}

// Each call asks for a provider of its own, and the FbRef releases it when the holder goes.
FbRef<IProvider> dispatcher()
{
    return fbRef(master()->getDispatcher());
}

ThrowStatus::ThrowStatus()
    : ThrowStatusWrapper(master()->getStatus())
{
}

ThrowStatus::~ThrowStatus()
{
    // The base wrapper does not free the status it was given, so each wrapper must hand its own
    // back here.
    dispose();
}

CheckStatus::CheckStatus()
    : CheckStatusWrapper(master()->getStatus())
{
}

CheckStatus::~CheckStatus()
{
    dispose();
}

bool CheckStatus::failed() const
{
    return (getState() & IStatus::STATE_ERRORS) != 0;
}

namespace {

QString decodeMessage(const char *text)
{
    // Messages mix Firebird's own (ASCII) text with values in the connection or
    // file-system character set: take UTF-8 when it is valid, else CP932.
    QByteArrayView bytes(text);
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. The decoding happens on conversion to QString, so hasError() means something only
    // after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (!utf8.hasError())
        return s;
    return cp932::decode(bytes);
}

} // namespace

// Reads the raw vector for the codes and lets Firebird format the text. The status stays owned by
// the caller.
FbError errorFromStatus(const IStatus *status)
{
    const intptr_t *vector = status->getErrors();
    // A vector that does not begin with a GDS entry gives code 0, which the FbError constructor
    // leaves out of its list.
    intptr_t code = (vector[0] == isc_arg_gds) ? vector[1] : 0;
    int sqlCode = isc_sqlcode(reinterpret_cast<const ISC_STATUS *>(vector));
    char state[FB_SQLSTATE_SIZE] = {};
    fb_sqlstate(state, reinterpret_cast<const ISC_STATUS *>(vector));
    char buffer[4096] = {};
    // One byte less than the buffer, so the zero fill always leaves a terminator for
    // decodeMessage().
    util()->formatStatus(buffer, sizeof buffer - 1, const_cast<IStatus *>(status));
    FbError error(code, sqlCode, QString::fromLatin1(state), decodeMessage(buffer).trimmed());
    // The vector is a list of (kind, value) pairs; a counted string takes two values.
    std::vector<std::intptr_t> codes;
    // For the vector gds A, string p, gds B, end, the walk takes three steps of two and collects A
    // and B. A wrong step would read a value as a kind and lose the end mark.
    for (const intptr_t *v = vector; *v != isc_arg_end;) {
        if (*v == isc_arg_gds)
            codes.push_back(v[1]);
        v += *v == isc_arg_cstring ? 3 : 2;
    }
    // Replaces the single code that the constructor stored with the full list, which mentions()
    // searches.
    error.setCodes(std::move(codes));
    return error;
}

// Case and outer blanks do not matter: " utf8 " gives CsUtf8 (4). A name not listed gives CsNone,
// so its text goes through CP932 without the SJIS_0208 check.
unsigned charsetIdOf(const QString &name)
{
    const QString n = name.trimmed().toUpper();
    if (n == u"OCTETS" || n == u"BINARY")
        return CsOctets;
    if (n == u"ASCII")
        return CsAscii;
    if (n == u"UNICODE_FSS")
        return CsUnicodeFss;
    if (n == u"UTF8")
        return CsUtf8;
    if (n == u"SJIS_0208")
        return CsSjis0208;
    return CsNone;
}

QByteArray encodeText(QStringView text, unsigned charsetId, const QString &what)
{
    if (charsetId == CsUtf8 || charsetId == CsUnicodeFss)
        return text.toUtf8();
    std::optional<QByteArray> bytes = cp932::encodeStrict(text);
    if (!bytes)
        throw FbError::client(isc_transliteration_failed,
                              QStringLiteral("%1: the text holds a character that Shift-JIS (CP932) cannot represent")
                                  .arg(what));
    if (charsetId == CsSjis0208) {
        // CP932 beyond JIS X 0208 that Firebird's SJIS_0208 does not hold reliably (it
        // stores some of it unchecked and fails on it in keys): the IBM extensions
        // (lead bytes 0xED-0xEE, 0xFA-0xFC) and the user-defined area (0xF0-0xF9).
        // NEC row 13 (①, ㈱, ...) is held.
        const QByteArray &b = *bytes;
        for (qsizetype i = 0; i < b.size(); ++i) {
            const auto c = static_cast<unsigned char>(b[i]);
            if (!cp932::isLeadByte(c))
                continue;
            // At or above 0xF0 covers both the user-defined area and the upper IBM block.
            if (c == 0xED || c == 0xEE || c >= 0xF0)
                throw FbError::client(isc_transliteration_failed,
                                      QStringLiteral("%1: the text holds a character outside SJIS_0208 (IBM extension "
                                                     "or user-defined): %2")
                                          .arg(what, cp932::decode(b.mid(i, 2))));
            // Steps over the trail byte, which may have the value of a refused lead byte: in 0x88
            // 0xED the 0xED belongs to the character begun by 0x88.
            ++i;
        }
    }
    return *bytes;
}

QString decodeText(QByteArrayView bytes, unsigned charsetId)
{
    if (charsetId == CsUtf8 || charsetId == CsUnicodeFss)
        return QString::fromUtf8(bytes);
    return cp932::decode(bytes);
}

AttachmentState::~AttachmentState()
{
    detachQuietly();
}

// Transactions go first because Firebird refuses to detach while one is open. rollbackQuietly()
// leaves the list itself unchanged, so the loop can walk it directly.
void AttachmentState::detachQuietly() noexcept
{
    for (TransactionState *t : transactions)
        t->rollbackQuietly();
    if (!attachment)
        return;
    CheckStatus status;
    // After this the holder is empty whether or not the detach worked, so a second call does
    // nothing.
    attachment.endQuietly(status, [&](IAttachment *a) { a->detach(&status); });
}

// The pointer is borrowed: the state keeps ownership, and a detach ends its validity.
IAttachment *AttachmentState::require() const
{
    if (!attachment)
        throw FbError::client(isc_bad_db_handle, QStringLiteral("The database is not connected"));
    return attachment.get();
}

TransactionState::~TransactionState()
{
    rollbackQuietly();
    // The attachment state knows this object only by raw pointer, so it must leave the list before
    // its memory goes. The shared pointer to the attachment is still held here, as members are
    // destroyed after this body.
    if (attachment) {
        auto &list = attachment->transactions;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// Only the Firebird transaction ends. The state keeps its parameters and its attachment, so
// start() can be called again.
void TransactionState::rollbackQuietly() noexcept
{
    if (!transaction)
        return;
    CheckStatus status;
    transaction.endQuietly(status, [&](ITransaction *t) { t->rollback(&status); });
}

ITransaction *TransactionState::require() const
{
    if (!transaction)
        throw FbError::client(isc_bad_trans_handle, QStringLiteral("The transaction is not active"));
    return transaction.get();
}

// m_status is declared before m_builder and is thus ready when this initializer passes it on. It
// also outlives the builder.
Xpb::Xpb(unsigned kind)
    : m_builder(guarded([&] { return util()->getXpbBuilder(&m_status, kind, nullptr, 0); }))
{
}

Xpb &Xpb::tag(unsigned char t)
{
    guarded([&] { m_builder->insertTag(&m_status, t); });
    return *this;
}

Xpb &Xpb::integer(unsigned char t, int value)
{
    guarded([&] { m_builder->insertInt(&m_status, t, value); });
    return *this;
}

Xpb &Xpb::byte(unsigned char t, unsigned char value)
{
    guarded([&] { m_builder->insertBytes(&m_status, t, &value, 1); });
    return *this;
}

// The length is passed explicitly and no terminator is counted.
Xpb &Xpb::string(unsigned char t, const QByteArray &value)
{
    guarded([&] { m_builder->insertBytes(&m_status, t, value.constData(), unsigned(value.size())); });
    return *this;
}

// The bytes belong to the builder, so they must be used while this Xpb lives and before another
// insert.
const unsigned char *Xpb::buffer()
{
    return guarded([&] { return m_builder->getBuffer(&m_status); });
}

unsigned Xpb::length()
{
    return guarded([&] { return m_builder->getBufferLength(&m_status); });
}

} // namespace detail

using namespace detail;

namespace {

// All strings of the DPB are UTF-8 (isc_dpb_utf8_filename): Linux paths are UTF-8.
void fillDpb(Xpb &dpb, const ConnectParams &params, const QString &charset)
{
    dpb.tag(isc_dpb_utf8_filename);
    // Empty user, password and role are left out of the block rather than sent as empty values.
    if (!params.user.isEmpty())
        dpb.string(isc_dpb_user_name, params.user.toUtf8());
    if (!params.password.isEmpty())
        dpb.string(isc_dpb_password, params.password.toUtf8());
    if (!params.role.isEmpty())
        dpb.string(isc_dpb_sql_role_name, params.role.toUtf8());
    dpb.string(isc_dpb_lc_ctype, charset.toUtf8());
    dpb.integer(isc_dpb_sql_dialect, params.dialect);
    // Left unset, the option is not sent and the database keeps its present setting.
    if (params.forcedWrites)
        dpb.integer(isc_dpb_force_write, *params.forcedWrites ? 1 : 0);
}

} // namespace

Attachment::Attachment()
    : m_state(std::make_shared<AttachmentState>())
{
}

// Detaches explicitly because a Transaction may still share the state, which would otherwise keep
// the database connected. Such a transaction is rolled back and finds no connection from then on.
Attachment::~Attachment()
{
    if (m_state)
        m_state->detachQuietly();
}

Attachment::Attachment(Attachment &&other) noexcept
    : m_state(std::move(other.m_state))
{
    // The moved-from object gets a fresh, disconnected state, since the methods use m_state
    // without testing it.
    other.m_state = std::make_shared<AttachmentState>();
}

Attachment &Attachment::operator=(Attachment &&other) noexcept
{
    if (this != &other) {
        // Transactions bound to the old state do not follow to the new one; they stay with the
        // state detached here.
        m_state->detachQuietly();
        m_state = std::move(other.m_state);
        other.m_state = std::make_shared<AttachmentState>();
    }
    return *this;
}

// Reuses the same state object, so existing transactions can start again on the new connection. An
// FbError thrown by the Xpb calls passes through the outer guarded() unchanged, as that catches
// only Firebird exceptions.
void Attachment::attach(const QString &database, const ConnectParams &params)
{
    detach();
    guarded([&] {
        ThrowStatus status;
        Xpb dpb(IXpbBuilder::DPB);
        fillDpb(dpb, params, params.charset);
        const QByteArray name = database.toUtf8();
        // The temporary provider lives until the end of this statement and so spans the call.
        m_state->attachment.reset(dispatcher()->attachDatabase(&status, name.constData(), dpb.length(), dpb.buffer()));
    });
    // Recorded only after the attach succeeded. detach() does not clear these, so database() still
    // names the last database attached.
    m_state->database = database;
    m_state->charset = params.charset.toUpper();
    m_state->charsetId = charsetIdOf(params.charset);
    m_state->dialect = params.dialect;
    ++m_state->generation;
}

// Works in two connections: the first creates the file, the second is the ordinary attach() with
// the caller's character set.
void Attachment::create(const QString &database, const ConnectParams &params, const CreateParams &createParams)
{
    detach();
    guarded([&] {
        ThrowStatus status;
        Xpb dpb(IXpbBuilder::DPB);
        fillDpb(dpb, params, QStringLiteral("NONE"));
        dpb.string(isc_dpb_set_db_charset, createParams.defaultCharset.toUtf8());
        dpb.integer(isc_dpb_page_size, createParams.pageSize);
        dpb.integer(isc_dpb_force_write, createParams.forcedWrites ? 1 : 0);
        const QByteArray name = database.toUtf8();
        m_state->attachment.reset(dispatcher()->createDatabase(&status, name.constData(), dpb.length(), dpb.buffer()));
    });
    ++m_state->generation;
    detach();
    ConnectParams p = params;
    // Without this reset, the second attach would apply params.forcedWrites over the value
    // createParams has just set.
    p.forcedWrites.reset();
    attach(database, p);
}

// Does nothing when not connected. If Firebird refuses the detach, end() keeps the interface, so
// the error reaches the caller and isConnected() stays true.
void Attachment::detach()
{
    if (!m_state->attachment)
        return;
    for (TransactionState *t : m_state->transactions)
        t->rollbackQuietly();
    guarded([&] {
        ThrowStatus status;
        m_state->attachment.end([&](IAttachment *a) { a->detach(&status); });
    });
}

void Attachment::dropDatabase()
{
    for (TransactionState *t : m_state->transactions)
        t->rollbackQuietly();
    // Throws isc_bad_db_handle when nothing is attached; end() alone would silently do nothing.
    m_state->require();
    guarded([&] {
        ThrowStatus status;
        m_state->attachment.end([&](IAttachment *a) { a->dropDatabase(&status); });
    });
}

bool Attachment::isConnected() const
{
    return bool(m_state->attachment);
}

QString Attachment::database() const
{
    return m_state->database;
}

QString Attachment::charset() const
{
    return m_state->charset;
}

Attachment Attachment::open(const QString &database, const ConnectParams &params)
{
    Attachment a;
    a.attach(database, params);
    return a;
}

TransactionParams TransactionParams::readCommitted()
{
    return {};
}

TransactionParams TransactionParams::concurrency()
{
    TransactionParams p;
    p.isolation = Isolation::Concurrency;
    return p;
}

// With lockTimeout left at 0, the wait for conflicting locks has no limit.
TransactionParams TransactionParams::consistency()
{
    TransactionParams p;
    p.isolation = Isolation::Consistency;
    p.wait = true;
    return p;
}

// Changes a copy and keeps the rest: concurrency().asReadOnly() is still a snapshot with nowait.
TransactionParams TransactionParams::asReadOnly() const
{
    TransactionParams p = *this;
    p.readOnly = true;
    return p;
}

// Only binds to the attachment's state, which need not be connected until start().
Transaction::Transaction(Attachment &attachment, TransactionParams params)
    : m_state(std::make_shared<TransactionState>())
{
    m_state->attachment = attachment.m_state;
    m_state->params = params;
    // The address stays valid when the Transaction is moved, because the state itself remains on
    // the heap.
    attachment.m_state->transactions.push_back(m_state.get());
}

Transaction::~Transaction() = default; // the state rolls back when its last holder goes

Transaction::Transaction(Transaction &&other) noexcept = default;

Transaction &Transaction::operator=(Transaction &&other) noexcept = default;

// Builds the parameter block anew from params on each start. For consistency() with protected
// table T, the tags are consistency, write, wait, lock_read T, protected.
void Transaction::start()
{
    // Starting over a live transaction would make reset() release it without a commit or rollback
    // by the caller.
    if (m_state->transaction)
        throw FbError::client(isc_bad_trans_handle, QStringLiteral("The transaction is already active"));
    IAttachment *att = m_state->attachment->require();
    guarded([&] {
        ThrowStatus status;
        Xpb tpb(IXpbBuilder::TPB);
        const TransactionParams &p = m_state->params;
        switch (p.isolation) {
        case TransactionParams::Isolation::ReadCommitted:
            tpb.tag(isc_tpb_read_committed);
            tpb.tag(p.recordVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version);
            break;
        case TransactionParams::Isolation::Concurrency:
            tpb.tag(isc_tpb_concurrency);
            break;
        case TransactionParams::Isolation::Consistency:
            tpb.tag(isc_tpb_consistency);
            break;
        }
        tpb.tag(p.readOnly ? isc_tpb_read : isc_tpb_write);
        tpb.tag(p.wait ? isc_tpb_wait : isc_tpb_nowait);
        // A timeout has meaning only for a waiting transaction, so with nowait the value is
        // ignored.
        if (p.wait && p.lockTimeout > 0)
            tpb.integer(isc_tpb_lock_timeout, p.lockTimeout);
        for (const QString &table : p.protectedReads) {
            tpb.string(isc_tpb_lock_read, table.toLatin1());
            // Qualifies the lock_read entry just before it, so the two must stay together for each
            // table.
            tpb.tag(isc_tpb_protected);
        }
        m_state->transaction.reset(att->startTransaction(&status, tpb.length(), tpb.buffer()));
    });
}

// After a failed commit the holder still owns the transaction, so it stays active and the caller
// can roll it back.
void Transaction::commit()
{
    m_state->require();
    guarded([&] {
        ThrowStatus status;
        m_state->transaction.end([&](ITransaction *t) { t->commit(&status); });
    });
}

void Transaction::commitRetaining()
{
    ITransaction *tra = m_state->require();
    guarded([&] {
        ThrowStatus status;
        // Does not go through end(): this call keeps the transaction and its interface alive, and
        // clearing the pointer would lose them.
        tra->commitRetaining(&status);
    });
}

void Transaction::rollback()
{
    m_state->require();
    guarded([&] {
        ThrowStatus status;
        m_state->transaction.end([&](ITransaction *t) { t->rollback(&status); });
    });
}

bool Transaction::isActive() const
{
    // A moved-from Transaction has no state, and this test reports it as inactive.
    return m_state && m_state->transaction;
}

const TransactionParams &Transaction::params() const
{
    return m_state->params;
}

void Transaction::executeImmediate(const QString &sql)
{
    IAttachment *att = m_state->attachment->require();
    ITransaction *tra = m_state->require();
    // Encoded before Firebird is called, so text the connection character set cannot hold raises
    // an FbError and nothing is executed.
    QByteArray text = encodeText(sql, m_state->attachment->charsetId, QStringLiteral("SQL text"));
    guarded([&] {
        ThrowStatus status;
        att->execute(&status, tra, unsigned(text.size()), text.constData(), unsigned(m_state->attachment->dialect),
                     nullptr, nullptr, nullptr, nullptr);
    });
}

// Keeps a reference, so the Transaction must outlive the scope. In nested scopes only the one that
// found it inactive sets m_started.
TransactionScope::TransactionScope(Transaction &transaction)
    : m_transaction(transaction)
{
    if (!m_transaction.isActive()) {
        m_transaction.start();
        m_started = true;
    }
}

TransactionScope::~TransactionScope()
{
    // After a successful commit() the transaction is inactive and nothing happens here. After a
    // commit that threw, it is still active and is rolled back.
    if (m_started && m_transaction.isActive()) {
        try {
            m_transaction.rollback();
        } catch (...) {
        }
    }
}

// Does nothing in a scope that joined a running transaction; the work then waits for whoever
// started it.
void TransactionScope::commit()
{
    if (m_started && m_transaction.isActive())
        m_transaction.commit();
}

} // namespace rdr::fb
