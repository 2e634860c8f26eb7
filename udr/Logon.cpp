// The logon check of the system database.

#include "Udr.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <sodium.h>

using namespace rdr::udr;
using ::Firebird::IAttachment;
using ::Firebird::IResultSet;
using ::Firebird::ITransaction;
using ::Firebird::ThrowStatusWrapper;

namespace {

enum LogonResult { LoggedOn = 0, LoggedOnReplacingOwnRecord = 1, WrongCodeOrPassword = -1, LoggedOnElsewhere = -3 };

/// A hash of a password nobody knows, made with the cost of the stored hashes: verified
/// whenever there is no real hash to verify, so that an unknown operator code, an
/// operator without a password and a wrong password all take the time of one hash.
const std::string &dummyHash()
{
    static std::once_flag once;
    static std::string hash;
    std::call_once(once, [] {
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        char text[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(text, reinterpret_cast<const char *>(secret), sizeof secret,
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            throw std::runtime_error("out of memory while preparing the logon check");
        hash = text;
    });
    return hash;
}

/// The password as typed (CP932 bytes) against the operator's stored libsodium hash
/// (nothing: no such operator). An operator without a stored password logs on with an
/// empty password only; anything stored that is not a libsodium hash never matches.
/// Every answer costs one hash verification.
bool passwordMatches(std::optional<std::string_view> storedHash, std::string_view typedCp932)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    const bool realHash = storedHash && !storedHash->empty()
        && storedHash->substr(0, 8) == "$argon2i"; // argon2i and argon2id hashes
    const std::string hash = realHash ? std::string(*storedHash) : dummyHash();
    const std::string password = cp932ToUtf8(typedCp932);
    const bool verified = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    if (realHash)
        return verified;
    return storedHash && storedHash->empty() && typedCp932.empty();
}

/// Failed logons of one operator code in a row, within this engine process: from the
/// fourth on, each answer is held back (1 s, doubling up to 8 s), so that guessing one
/// operator's password gets slow. A success, or a quarter of an hour without failure,
/// forgets the code.
class FailedLogons {
public:
    static FailedLogons &instance()
    {
        static FailedLogons failures;
        return failures;
    }

    std::chrono::milliseconds delayFor(std::int64_t code)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_failures.find(code);
        if (it == m_failures.end() || Clock::now() - it->second.last > Forget)
            return std::chrono::milliseconds(0);
        const int beyond = it->second.count - FreeFailures;
        if (beyond < 0)
            return std::chrono::milliseconds(0);
        return std::min(MaxDelay, FirstDelay * (1 << std::min(beyond, 4)));
    }

    void failed(std::int64_t code)
    {
        std::lock_guard lock(m_mutex);
        if (m_failures.size() >= MaxCodes)
            forgetOld();
        Entry &e = m_failures[code];
        if (Clock::now() - e.last > Forget)
            e.count = 0;
        ++e.count;
        e.last = Clock::now();
    }

    void succeeded(std::int64_t code)
    {
        std::lock_guard lock(m_mutex);
        m_failures.erase(code);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        int count = 0;
        Clock::time_point last{};
    };
    static constexpr int FreeFailures = 3;
    static constexpr std::chrono::milliseconds FirstDelay{1000};
    static constexpr std::chrono::milliseconds MaxDelay{8000};
    static constexpr std::chrono::minutes Forget{15};
    static constexpr std::size_t MaxCodes = 10000;

    void forgetOld()
    {
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = Clock::now() - it->second.last > Forget ? m_failures.erase(it) : std::next(it);
        if (m_failures.size() >= MaxCodes)
            m_failures.clear();
    }

    std::mutex m_mutex;
    std::map<std::int64_t, Entry> m_failures;
};

} // namespace

// CREATE PROCEDURE LOGONUSERTEST (PCNAME VARCHAR(64), GROUPID INTEGER, OPCODE INTEGER,
//   APPVERSION INTEGER, PASWORD VARCHAR(64))
// RETURNS (NUM INTEGER, LOGINCODE INTEGER, JOBLEVEL INTEGER)
// EXTERNAL NAME 'rdrendo_udr!logonUserTest' ENGINE UDR;
// (TE_LOGONUSERTEST is declared with the same routine.)
//
// Runs in the caller's transaction: the logon record is kept only when the caller commits.
FB_UDR_BEGIN_PROCEDURE(logonUserTest)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(128, CsSjis0208), pcName)
        (FB_INTEGER, groupId)
        (FB_INTEGER, opCode)
        (FB_INTEGER, appVersion)
        (FB_INTL_VARCHAR(128, CsSjis0208), password)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, num)
        (FB_INTEGER, loginCode)
        (FB_INTEGER, jobLevel)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        guardRoutine(status, "LOGONUSERTEST", [&] {
            out->numNull = out->loginCodeNull = out->jobLevelNull = FB_FALSE;
            out->num = WrongCodeOrPassword;
            out->loginCode = 0;
            out->jobLevel = 0;
            if (in->groupIdNull || in->opCodeNull)
                return;

            ::Firebird::IMaster *master = context->getMaster();
            FbRef<IAttachment> att(context->getAttachment(status));
            FbRef<ITransaction> tra(context->getTransaction(status));

            // The operator's stored hash and level.
            FB_MESSAGE(KeyMsg, ThrowStatusWrapper, (FB_INTEGER, groupId)(FB_INTEGER, opCode)) key(status, master);
            key.clear();
            key->groupId = in->groupId;
            key->opCode = in->opCode;
            FB_MESSAGE(OperatorMsg, ThrowStatusWrapper,
                       (FB_INTL_VARCHAR(128, CsAscii), password)(FB_INTEGER, jobLevel)) op(status, master);
            op.clear();
            bool found = false;
            {
                FbRef<IResultSet> rs(att->openCursor(status, tra.get(), 0,
                    "SELECT PASWORD, JOBLEVEL FROM OPERATOR WHERE GROUPID = ? AND OPCODE = ?", 3,
                    key.getMetadata(), key.getData(), op.getMetadata(), nullptr, 0));
                found = rs->fetchNext(status, op.getData()) == ::Firebird::IStatus::RESULT_OK;
                rs.end([&](IResultSet *r) { r->close(status); });
            }
            const std::string_view typed = in->passwordNull ? std::string_view() : view(in->password);
            std::optional<std::string_view> stored;
            if (found)
                stored = op->passwordNull ? std::string_view() : view(op->password);
            const std::int64_t failureKey = std::int64_t(in->groupId) * 10000 + in->opCode;
            FailedLogons &failures = FailedLogons::instance();
            std::this_thread::sleep_for(failures.delayFor(failureKey));
            if (!passwordMatches(stored, typed)) {
                failures.failed(failureKey);
                return;
            }
            failures.succeeded(failureKey);

            // An existing logon record of this operator.
            const ISC_LONG fullCode = in->groupId * 10000 + in->opCode;
            FB_MESSAGE(CodeMsg, ThrowStatusWrapper, (FB_INTEGER, code)) code(status, master);
            code.clear();
            code->code = fullCode;
            FB_MESSAGE(PcMsg, ThrowStatusWrapper, (FB_INTL_VARCHAR(128, CsSjis0208), pcName)) pc(status, master);
            pc.clear();
            bool loggedOn = false;
            {
                FbRef<IResultSet> rs(att->openCursor(status, tra.get(), 0,
                    "SELECT PCNAME FROM LOGONUSERLIST WHERE OPCODE = ?", 3,
                    code.getMetadata(), code.getData(), pc.getMetadata(), nullptr, 0));
                loggedOn = rs->fetchNext(status, pc.getData()) == ::Firebird::IStatus::RESULT_OK;
                rs.end([&](IResultSet *r) { r->close(status); });
            }
            const std::string_view here = in->pcNameNull ? std::string_view() : view(in->pcName);
            if (loggedOn && (pc->pcNameNull || view(pc->pcName) != here)) {
                out->num = LoggedOnElsewhere;
                out->loginCode = in->opCode;
                out->jobLevel = op->jobLevelNull ? 0 : op->jobLevel;
                return;
            }

            // Record the logon; a record left by this computer (a crashed run) is replaced.
            FB_MESSAGE(LogonMsg, ThrowStatusWrapper,
                       (FB_INTEGER, code)(FB_INTEGER, groupId)(FB_INTEGER, opCode)
                       (FB_INTL_VARCHAR(128, CsSjis0208), pcName)(FB_INTEGER, appVersion)) rec(status, master);
            rec.clear();
            rec->code = fullCode;
            rec->groupId = in->groupId;
            rec->opCode = in->opCode;
            assign(rec->pcName, here);
            rec->appVersion = in->appVersionNull ? 0 : in->appVersion;
            rec->appVersionNull = in->appVersionNull;
            att->execute(status, tra.get(), 0,
                "UPDATE OR INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME, APPVERSION, LOGONTIME) "
                "VALUES (?, ?, ?, ?, ?, CURRENT_TIMESTAMP) MATCHING (OPCODE)", 3,
                rec.getMetadata(), rec.getData(), nullptr, nullptr);

            out->num = loggedOn ? LoggedOnReplacingOwnRecord : LoggedOn;
            out->loginCode = in->opCode;
            out->jobLevel = op->jobLevelNull ? 0 : op->jobLevel;
        });
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return std::exchange(pending, false);
    }

    bool pending = true;
FB_UDR_END_PROCEDURE
