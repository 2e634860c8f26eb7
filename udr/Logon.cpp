// The logon check of the system database.

#include "Udr.h"

#include <utility>

#include <sodium.h>

using namespace rdr::udr;
using ::Firebird::IAttachment;
using ::Firebird::IResultSet;
using ::Firebird::ITransaction;
using ::Firebird::ThrowStatusWrapper;

namespace {

enum LogonResult { LoggedOn = 0, LoggedOnReplacingOwnRecord = 1, WrongCodeOrPassword = -1, LoggedOnElsewhere = -3 };

/// The password as typed (CP932 bytes) against the stored libsodium hash. An operator
/// without a stored password logs on with an empty password only; anything stored that
/// is not a libsodium hash never matches.
bool passwordMatches(std::string_view storedHash, std::string_view typedCp932)
{
    if (storedHash.empty())
        return typedCp932.empty();
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    const std::string hash(storedHash);
    const std::string password = cp932ToUtf8(typedCp932);
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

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
            const std::string_view stored = op->passwordNull ? std::string_view() : view(op->password);
            if (!found || !passwordMatches(stored, typed))
                return;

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
