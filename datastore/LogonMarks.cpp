#include "LogonMarks.h"

#include "config/SystemDef.h"
#include "firebird/Statement.h"
#include "platform/Environment.h"
#include "platform/ProcessMark.h"
#include "platform/ProfileFile.h"

namespace logonmarks {
namespace {

using rdr::fb::Statement;
using rdr::fb::Transaction;
using rdr::fb::TransactionScope;

// One section per noted record: the system database it is in, the process, and the
// logon time as the database shows it (compared as text, so that no precision is lost).
QString sectionOf(int operatorCode)
{
    // Operator code 20015 gives "LOGON20015"; TakeBackDeadLogons cuts the code out again after the
    // five letters.
    return QStringLiteral("LOGON%1").arg(operatorCode);
}

QString databaseOf(const TSystemDef &def)
{
    return def.ServerHost + u'|' + def.SystemDataFolder;
}

const QString kLogonTimeSql = QStringLiteral("CAST(LOGONTIME AS VARCHAR(32))");

} // namespace

QString MarksFile(const TInstallationDef &def)
{
    return platform::joinPath(def.IniFolder, QStringLiteral("LogonMarks.ini"));
}

void NoteLogon(const TSystemDef &def, Transaction &tr)
{
    if (def.IniFolder.isEmpty())
        return;
    TransactionScope scope(tr);
    Statement st(tr, QStringLiteral("SELECT %1 AS T FROM LOGONUSERLIST WHERE OPCODE=:OPCODE AND PCNAME=:PCNAME")
                         .arg(kLogonTimeSql));
    st.set(QStringLiteral("OPCODE"), def.OperatorCode).set(QStringLiteral("PCNAME"), def.ComputerName);
    const auto row = st.first();
    scope.commit();
    // With no record under this operator and computer there is nothing to note, and an older note
    // stays as it is.
    if (!row)
        return;
    const platform::ProcessMark self = platform::currentProcessMark();
    platform::ProfileFile file(MarksFile(def));
    file.setPrivate(true);
    const QString section = sectionOf(def.OperatorCode);
    // Clears the operator's previous note first, so one section never mixes keys of two logons.
    file.eraseSection(section);
    file.writeString(section, u"DATABASE", databaseOf(def));
    file.writeString(section, u"PCNAME", def.ComputerName);
    file.writeString(section, u"PROCESSID", QString::number(self.pid));
    file.writeString(section, u"PROCESSSTART", self.start);
    file.writeString(section, u"LOGONTIME", (*row)[u"T"].toString());
    file.flush();
}

void ForgetLogon(const TSystemDef &def, int operatorCode)
{
    if (def.IniFolder.isEmpty())
        return;
    platform::ProfileFile file(MarksFile(def));
    const QString section = sectionOf(operatorCode);
    // The same operator code can exist in another system database, so a note made for that one is
    // kept.
    if (!file.hasSection(section) || file.readString(section, u"DATABASE") != databaseOf(def))
        return;
    file.eraseSection(section);
    file.flush();
}

int TakeBackDeadLogons(const TSystemDef &def, Transaction &tr)
{
    if (def.IniFolder.isEmpty())
        return 0;
    platform::ProfileFile file(MarksFile(def));
    if (!file.exists())
        return 0;
    int deleted = 0;
    bool changed = false;
    for (const QString &section : file.sectionNames()) {
        if (!section.startsWith(QStringLiteral("LOGON")) || file.readString(section, u"DATABASE") != databaseOf(def)
            || file.readString(section, u"PCNAME") != def.ComputerName)
            continue;
        platform::ProcessMark mark;
        mark.pid = file.readString(section, u"PROCESSID").toLongLong();
        mark.start = file.readString(section, u"PROCESSSTART");
        // An incomplete mark cannot show that its process has ended, so its record is left alone
        // like that of a running process.
        if (mark.pid <= 0 || mark.start.isEmpty() || platform::processRuns(mark))
            continue;
        TransactionScope scope(tr);
        // OPCODE is the key: at most one record, so the delete can say whether it found it.
        Statement st(tr, QStringLiteral("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE AND PCNAME=:PCNAME AND %1=:T "
                                        "RETURNING OPCODE")
                             .arg(kLogonTimeSql));
        st.set(QStringLiteral("OPCODE"), section.mid(5).toLongLong())
            .set(QStringLiteral("PCNAME"), def.ComputerName)
            .set(QStringLiteral("T"), file.readString(section, u"LOGONTIME"));
        // A delete that found nothing returns its row empty.
        if (const auto row = st.execute(); row && !(*row)[u"OPCODE"].isNull())
            ++deleted;
        scope.commit();
        // The note goes even when no record matched, since it no longer describes one. It goes
        // only after the commit: a delete that throws leaves this function with the note still in
        // place.
        file.eraseSection(section);
        changed = true;
    }
    if (changed)
        file.flush();
    return deleted;
}

} // namespace logonmarks
