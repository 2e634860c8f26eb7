#pragma once
// The logon records this computer's runs left in the system database, each with the
// process that made it. A run that dies keeps its record in LOGONUSERLIST, and the
// operator cannot log on at another computer while it is there; the logon procedure
// replaces such a record only for the same computer. So each run notes its record in a
// file of this computer's own ("LogonMarks.ini" in the ini folder), and the next logon
// attempt on this computer takes back the records of runs that no longer run.
//
// Only records this computer noted are ever touched, and only while they still carry
// the logon time that was noted (a later logon of the operator is left alone).

#include <QString>

struct TInstallationDef;
struct TSystemDef;
namespace rdr::fb {
class Transaction;
}

namespace logonmarks {

/// The file of this computer's notes.
QString MarksFile(const TInstallationDef &def);
/// Notes the logon record of def.OperatorCode from this computer as this process's.
void NoteLogon(const TSystemDef &def, rdr::fb::Transaction &tr);
/// Forgets the note of operatorCode's logon (its record was deleted at log-off).
void ForgetLogon(const TSystemDef &def, int operatorCode);
/// Deletes the logon records whose noting process no longer runs on this computer, and
/// their notes. Returns how many records were deleted.
int TakeBackDeadLogons(const TSystemDef &def, rdr::fb::Transaction &tr);

} // namespace logonmarks
