// The data catalogue: listing, reading and writing the catalogue rows of the
// system database, the shared-folder mirror, and the path conventions between a shared
// data set's folder and its local working folder.

#include "datastore/DataSentakuListCtl.h"
#include "datastore/DbFailure.h"

#include "config/SystemDef.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/Connections.h"
#include "datastore/SharedClaim.h"
#include "platform/Environment.h"
#include "depreciation/WarekiLib.h"
#include "firebird/Statement.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>

using rdr::fb::FbError;
using rdr::fb::ParamValue;
using rdr::fb::ResultSet;
using rdr::fb::Row;
using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

// Prefix of the context given with a failure: a method adds its own name, so a failed listing is
// reported as "TDataSentakuListCtl.Execute".
const QString kContext = QStringLiteral("TDataSentakuListCtl.");

// Messages of the Part.
const QString kMsgRead = QStringLiteral("データリストの取得に失敗しました。");
// The texts with (子) belong to the child tables and those with 共有 to the mirror tables. They reach
// the user through the message argument of guarded().
const QString kMsgChildRead = QStringLiteral("(子)データリストの取得に失敗しました。");
const QString kMsgInsert = QStringLiteral("データリストの追加に失敗しました。");
const QString kMsgUpdate = QStringLiteral("データリストの更新に失敗しました。");
const QString kMsgChildUpdate = QStringLiteral("(子)データリストの更新に失敗しました。");
const QString kMsgDelete = QStringLiteral("データリストの削除に失敗しました。");
const QString kMsgChildDelete = QStringLiteral("(子)データリストの削除に失敗しました。");
const QString kMsgMaxRec = QStringLiteral("最大のレコー番号の取得に失敗しました。");
const QString kMsgToroku = QStringLiteral("データリストの登録チェックに失敗しました。");
const QString kMsgSharedRead = QStringLiteral("共有データリストの取得に失敗しました。");
const QString kMsgSharedUpdate = QStringLiteral("共有データリストの更新に失敗しました。");
const QString kMsgSharedChildUpdate = QStringLiteral("共有(子)データリストの更新に失敗しました。");
const QString kMsgSharedChildDelete = QStringLiteral("共有(子)データリストの削除に失敗しました。");

// The only table names joined into SQL text.
const QString kDataList = QStringLiteral("DATALIST");
// The table of the data places. tableName() picks it as soon as dataPlace() is above 0, and every
// statement on it adds a DATAPLACEREC condition or column.
const QString kDataListEx = QStringLiteral("DATALIST_EX");

// The columns that readRow() expects, without the row's own numbers. A column added here has to be
// added to readRow() too, and to recordValue() and the SET lists if it is to be written back.
const QString kRowColumns = QStringLiteral(
    "ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3");
// These lists are built from kRowColumns when the program starts. Constants of one source file are
// initialized from top to bottom, so the part has to stay above the lists that use it.
const QString kListColumns = QStringLiteral("REC,") + kRowColumns;
const QString kChildColumns = QStringLiteral("REC,ROWNO,") + kRowColumns;
// The mirror tables have neither NETDRIVE nor KYOYULOCK. That is why readRow() fetches these two
// as optional columns, and why the readers of the mirror set NetDrive to 1 themselves.
const QString kServerColumns = QStringLiteral(
    "REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3");
// mid(4) drops the leading "REC," (four characters) so that ROWNO can stand directly after REC.
// The list above therefore has to keep starting with exactly "REC,".
const QString kServerChildColumns = QStringLiteral("REC,ROWNO,") + kServerColumns.mid(4);

// The SET list of UpdateDataListRecord and UpdateDataListChildRecord.
const QString kSetColumns = QStringLiteral(
    "SET PASNAME=:PASNAME,ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU,NETDRIVE=:NETDRIVE,"
    "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,"
    "DATALOCK=:DATALOCK,KYOYULOCK=:KYOYULOCK,TANTOU=:TANTOU,"
    "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,"
    "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3 ");
// The SET list of the mirror tables (names follow when they are written).
const QString kServerSetColumns = QStringLiteral(
    "SET PASNAME=:PASNAME,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,"
    "NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,DATALOCK=:DATALOCK,TANTOU=:TANTOU,"
    "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,"
    "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3");

// The stored form of "no date". catalogueTimestamp() writes it for an invalid date and
// dateOfField() turns it back into an invalid one, so code that works on records needs to test
// isValid() alone.
const QDate kZeroDate(1899, 12, 30);

// Brings a folder to the spelling in which folders are compared and used as keys: "/srv/a//"
// becomes "/srv/a".
QString withoutTrailingSlash(QString path)
{
    // The size test keeps the root folder: "/" stays "/" instead of becoming an empty path, which
    // the callers would take for no folder at all.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Gives "0003" for "/srv/data/0003/". Without the trim the part after the last "/" would be empty.
// A name with no "/" comes back whole, because lastIndexOf() then gives -1 and mid() starts at 0.
QString lastComponent(const QString &folder)
{
    const QString path = withoutTrailingSlash(folder);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Blank after removing blanks, full-width blanks included.
bool isBlank(const QString &text)
{
    // An empty text passes the loop without a step and counts as blank. The methods below use this
    // to refuse a record without a folder before any SQL runs.
    for (const QChar c : text) {
        if (!c.isSpace() && c != QChar(0x3000))
            return false;
    }
    return true;
}

// A slot without a data set can carry no name or one of two placeholder names. The comparison is
// exact, so a placeholder with an added blank would count as a real name.
bool isEmptySlotName(const QString &name)
{
    return name.isEmpty() || name == kEmptySlotName || name == kNewSlotName;
}

// Both an invalid field and the stored zero date come back as QDate(), so a period that was never
// set looks the same whichever way the row holds it.
QDate dateOfField(const rdr::fb::Field &field)
{
    const QDate d = field.toDate();
    return d.isValid() && d != kZeroDate ? d : QDate();
}

// The time part is fixed at midnight, so a date that is read and written again gives the same
// stored value.
QDateTime catalogueTimestamp(QDate d)
{
    return QDateTime(d.isValid() ? d : kZeroDate, QTime(0, 0));
}

// The value of a record column for a parameter of that name.
std::optional<ParamValue> recordValue(const QString &name, const TDataListRec &r)
{
    using Getter = std::function<ParamValue(const TDataListRec &)>;
    // Stores a pointer to the member, not a value. The table below can therefore be built once and
    // still read whichever record is passed to each call.
    auto integer = [](int TDataListRec::*field) {
        return Getter([field](const TDataListRec &rec) { return ParamValue(qint64(rec.*field)); });
    };
    // Names are cut to their columns (characters; the columns are 20 characters wide).
    auto text = [](QString TDataListRec::*field, int width) {
        return Getter([field, width](const TDataListRec &rec) { return ParamValue((rec.*field).left(width)); });
    };
    // Built at the first call and kept for the life of the program. The getters must not capture
    // r, since it would refer to the record of that first call; they take the record as an
    // argument instead.
    static const QHash<QString, Getter> getters = {
        {QStringLiteral("REC"), integer(&TDataListRec::Rec)},
        {QStringLiteral("ROWNO"), integer(&TDataListRec::RowNo)},
        {QStringLiteral("ENTTEXT"), text(&TDataListRec::EntText, 20)},
        {QStringLiteral("SHOUGOU"), text(&TDataListRec::Shougou, 20)},
        // A folder is never cut: a longer one is refused by the database.
        {QStringLiteral("PASNAME"), Getter([](const TDataListRec &rec) { return ParamValue(rec.PasName); })},
        {QStringLiteral("NETDRIVE"), integer(&TDataListRec::NetDrive)},
        {QStringLiteral("DATATYPE"), integer(&TDataListRec::DataType)},
        {QStringLiteral("CODETYPE"), integer(&TDataListRec::CodeType)},
        {QStringLiteral("NENDO"), integer(&TDataListRec::Nendo)},
        {QStringLiteral("KISHU"), Getter([](const TDataListRec &rec) { return ParamValue(catalogueTimestamp(rec.Kishu)); })},
        {QStringLiteral("KIMATU"), Getter([](const TDataListRec &rec) { return ParamValue(catalogueTimestamp(rec.Kimatu)); })},
        {QStringLiteral("DATALOCK"), integer(&TDataListRec::DataLock)},
        {QStringLiteral("KYOYULOCK"), integer(&TDataListRec::KyoyuLock)},
        {QStringLiteral("TANTOU"), integer(&TDataListRec::Tantou)},
        {QStringLiteral("VER_MAJOR"), integer(&TDataListRec::VerMajor)},
        {QStringLiteral("VER_MINOR1"), integer(&TDataListRec::VerMinor1)},
        {QStringLiteral("VER_MINOR2"), integer(&TDataListRec::VerMinor2)},
        {QStringLiteral("VER_TEXT"), text(&TDataListRec::VerText, 20)},
        {QStringLiteral("UPDATE_LOCK"), integer(&TDataListRec::UpdateLock)},
        {QStringLiteral("GASSAN"), integer(&TDataListRec::Gassan)},
        {QStringLiteral("DATACODE"), text(&TDataListRec::DataCode, 10)},
        {QStringLiteral("DATA_STATUS"), integer(&TDataListRec::DataStatus)},
        {QStringLiteral("YOBI1"), text(&TDataListRec::Yobi1, 10)},
        {QStringLiteral("YOBI2"), text(&TDataListRec::Yobi2, 10)},
        {QStringLiteral("YOBI3"), text(&TDataListRec::Yobi3, 10)},
    };
    // A name that is no record column gives nullopt and not an error. bindRecord() relies on this
    // to go on to GROUPID and DATAPLACEREC.
    const auto it = getters.constFind(name);
    if (it == getters.constEnd())
        return std::nullopt;
    return (*it)(r);
}

// Binds every parameter of st that is a record column, the group or the data place.
void bindRecord(Statement &st, const TDataListRec &r, int groupId, int place)
{
    // The statement's own parameter names drive the binding, so one function serves SELECT,
    // UPDATE, INSERT and DELETE alike. A name known to none of the three branches, such as
    // DRIVELETTER, stays unbound here and must be set by the caller. A caller may also set a name
    // again afterwards to replace the record's value.
    for (const QString &name : st.parameterNames()) {
        if (std::optional<ParamValue> value = recordValue(name, r))
            st.set(name, std::move(*value));
        else if (name == QLatin1String("GROUPID"))
            st.set(name, groupId);
        else if (name == QLatin1String("DATAPLACEREC"))
            st.set(name, place);
    }
}

// Binds a mirror-table statement: the record's columns, then the drive letter, the
// folder without trailing "/" and the mirror's own slot and child numbers.
void bindMirror(Statement &st, const TDataListRec &r, int groupId, const QString &letter, const QString &folder,
                int mirrorRec, int mirrorRow)
{
    // This has to come first: it binds REC, ROWNO and PASNAME from the record, and the lines below
    // replace them with the mirror's values. In the opposite order the catalogue's slot number
    // would end up in the mirror, which numbers its rows on its own.
    bindRecord(st, r, groupId, 0);
    const QStringList names = st.parameterNames();
    if (names.contains(QLatin1String("DRIVELETTER")))
        st.set(QStringLiteral("DRIVELETTER"), letter);
    // The trimmed folder is the key by which mirror rows are found again with PASNAME=:PASNAME.
    // With a trailing "/" the row would be stored but not matched at the next update.
    if (names.contains(QLatin1String("PASNAME")))
        st.set(QStringLiteral("PASNAME"), folder);
    if (names.contains(QLatin1String("REC")))
        st.set(QStringLiteral("REC"), mirrorRec);
    if (names.contains(QLatin1String("ROWNO")))
        st.set(QStringLiteral("ROWNO"), mirrorRow);
}

// The caller's own ORDER BY of sort kind 0: catalogue columns only, each optionally in
// UPPER() and with a direction.
bool isCatalogueOrderBy(const QString &text)
{
    // An ORDER BY clause cannot be passed as a parameter, so it is joined into the statement as
    // text and has to be checked as a whole first. The pattern is compiled once, at the first
    // call.
    static const QRegularExpression pattern = [] {
        const QString column = QStringLiteral(
            "(?:REC|GROUPID|ENTTEXT|SHOUGOU|PASNAME|NETDRIVE|DATATYPE|CODETYPE|NENDO|KISHU|KIMATU|DATALOCK|"
            "KYOYULOCK|TANTOU|VER_MAJOR|VER_MINOR1|VER_MINOR2|VER_TEXT|UPDATE_LOCK|GASSAN|DATACODE|DATA_STATUS|"
            "YOBI1|YOBI2|YOBI3)");
        // One sort key. "UPPER(PASNAME) DESC" and "rec" match; ROWNO does not, as it is not in the
        // column list.
        const QString item = QStringLiteral("(?:UPPER\\s*\\(\\s*%1\\s*\\)|%1)(?:\\s+(?:ASC|DESC))?").arg(column);
        // The anchors at both ends make the pattern cover the entire text: "ORDER BY NENDO DESC,
        // REC" passes, while the same text followed by one more word is refused. arg() fills both
        // places of %1, the first key and the repeated ones.
        return QRegularExpression(QStringLiteral("^\\s*ORDER\\s+BY\\s+%1(?:\\s*,\\s*%1)*\\s*$").arg(item),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    return pattern.match(text).hasMatch();
}

// Orders of Execute's named rows by sort kind 1 to 7: ascending, descending.
const QString kNamedOrders[8][2] = {
    {{}, {}},
    {QStringLiteral("ORDER BY REC"), QStringLiteral("ORDER BY REC DESC")},
    {QStringLiteral("ORDER BY ENTTEXT,NENDO DESC,REC"), QStringLiteral("ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC")},
    {QStringLiteral("ORDER BY NENDO,REC"), QStringLiteral("ORDER BY NENDO DESC,REC DESC")},
    {QStringLiteral("ORDER BY KISHU,REC"), QStringLiteral("ORDER BY KISHU DESC,REC DESC")},
    {QStringLiteral("ORDER BY UPPER(PASNAME),REC"), QStringLiteral("ORDER BY UPPER(PASNAME) DESC,REC DESC")},
    {QStringLiteral("ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC"),
     QStringLiteral("ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC")},
    {QStringLiteral("ORDER BY DATACODE,NENDO DESC,REC"), QStringLiteral("ORDER BY DATACODE DESC,NENDO DESC,REC DESC")},
};

// Orders of ServerExecute's named rows by sort kind (2, 3, 4, 6, 7 only).
QString sharedNamedOrder(int sortKind, bool descending)
{
    QStringList keys;
    // The last key makes the order definite when the first ones are equal: PASNAME for kinds 2 to
    // 4, REC for 6 and 7. Any other kind gets the ascending folder order, whatever the direction.
    switch (sortKind) {
    case 2: keys = {QStringLiteral("ENTTEXT"), QStringLiteral("PASNAME")}; break;
    case 3: keys = {QStringLiteral("NENDO"), QStringLiteral("PASNAME")}; break;
    case 4: keys = {QStringLiteral("KISHU"), QStringLiteral("PASNAME")}; break;
    case 6: keys = {QStringLiteral("VER_MAJOR"), QStringLiteral("VER_MINOR1"), QStringLiteral("VER_MINOR2"), QStringLiteral("REC")}; break;
    case 7: keys = {QStringLiteral("DATACODE"), QStringLiteral("REC")}; break;
    default: return QStringLiteral("ORDER BY PASNAME");
    }
    // SQL applies DESC to one key at a time, so it is added to each. Kind 7 descending becomes
    // "ORDER BY DATACODE DESC,REC DESC".
    if (descending) {
        for (QString &k : keys)
            k += QStringLiteral(" DESC");
    }
    return QStringLiteral("ORDER BY ") + keys.join(u',');
}

// For kinds 2 to 7 Execute() reads named rows and empty slots with two statements, so that the
// empty slots come after the named rows in either direction. With a single statement their empty
// names would sort to the top of an ascending list.
bool splitsNamedAndEmpty(int sortKind)
{
    return sortKind >= 2 && sortKind <= 7;
}

} // namespace

// The connection mode is copied from the settings here, and the methods below test this copy. It
// decides which tables are used and which operations do anything.
TDataSentakuListCtl::TDataSentakuListCtl(TDM &dm)
    : m_dm(dm)
    , m_connectionMode(dm.settings().ConnectionMode)
{
}

// ---------------------------------------------------------------------------------
// State and plumbing

int TDataSentakuListCtl::dataPlace() const
{
    // In LOCAL mode the answer is 0 even if a place was set before. All statements ask this method
    // rather than m_dataPlace, so the table name and the DATAPLACEREC condition agree with each
    // other.
    return m_connectionMode != LOCAL && m_dataPlace > 0 ? m_dataPlace : 0;
}

QString TDataSentakuListCtl::tableName() const
{
    return dataPlace() > 0 ? kDataListEx : kDataList;
}

void TDataSentakuListCtl::SetDataPlace(int place)
{
    // A negative place is stored as 0, which stands for the plain DATALIST table.
    m_dataPlace = place > 0 ? place : 0;
}

void TDataSentakuListCtl::connectDef()
{
    // Throws instead of returning a flag, so that guarded() can report a missing connection in the
    // same way as a failed statement.
    if (!m_dm.Def.fnAccDefConnected())
        throw std::runtime_error("The system database is not connected.");
}

platform::MountTable TDataSentakuListCtl::mounts() const
{
    // A mount table that was set takes precedence; otherwise the current one of the computer is
    // read at each call, so a drive mounted meanwhile is noticed.
    return m_mounts ? *m_mounts : platform::currentMountTable();
}

// The common frame of the database operations: it checks the connection, opens a transaction, runs
// the body and commits. Failures go through failAs() with the caller's context and message.
// Results should be collected in locals and handed over after this call, because a body that
// throws never reaches the commit.
template <class Body>
void TDataSentakuListCtl::guarded(const QString &context, const QString &message, Body &&body)
{
    // Not reaching the system database is a failure of this operation.
    datastore::failAs(context, message, [&] { connectDef(); });
    datastore::failAs(
        context, message,
        [&] {
            // A "return" inside a body leaves the lambda alone, so the commit below still runs.
            // The bodies use this to stop early when there is nothing to write.
            TransactionScope scope(m_dm.Def.IBTransactionDEF);
            body();
            scope.commit();
        },
        datastore::InnerFailure::DatabaseKeepsName);
}

// ---------------------------------------------------------------------------------
// Path conventions and records

QString TDataSentakuListCtl::NativeFolder(const QString &stored)
{
    // Stored folders may be written with "\" and the rest of the class splits and compares at "/".
    // A trailing separator is kept here, so callers that compare add withoutTrailingSlash().
    QString folder = stored;
    folder.replace(u'\\', u'/');
    return folder;
}

// Derives the folder in which this computer works on the data set. PasName, NetDrive, Rec and the
// row number must be filled in before, which is why the callers run it last.
void TDataSentakuListCtl::ComputeLocalPath(TDataListRec &rec) const
{
    const QString folder = withoutTrailingSlash(rec.PasName);
    QString local;
    if (rec.NetDrive == 1 && !folder.isEmpty()) {
        const QString root = withoutTrailingSlash(m_dm.settings().SystemDataFolder);
        // The slot number is padded to four digits: with the root "/var/data", slot 7 works in
        // "/var/data/0007". A child adds the last part of its shared folder, as in
        // "/var/data/0007/a". A number above 9999 is written in full, not cut.
        local = root + u'/' + QStringLiteral("%1").arg(rec.Rec, 4, 10, QChar(u'0'));
        if (rec.isChild())
            local += u'/' + lastComponent(folder);
    } else {
        local = folder;
    }
    rec.LocalPath = local;
    // A data set whose working folder is its own folder is used in place, so it no longer counts
    // as shared. This can change a NetDrive of 1 to 0; code that needs the original value has to
    // read it before this method runs.
    if (local == folder)
        rec.NetDrive = 0;
}

// The key of the mirror tables together with the group. An empty result means that the folder lies
// on no assigned drive, and the callers then leave the mirror alone or refuse the listing.
QString TDataSentakuListCtl::DriveLetterOf(const QString &folder) const
{
    if (folder.trimmed().isEmpty())
        return {};
    return platform::driveOfPath(m_dm.settings().LocalSettingsPath, withoutTrailingSlash(folder)).left(1);
}

QString TDataSentakuListCtl::PeriodText(QDate start, QDate end)
{
    auto one = [](QDate d) -> QString {
        // A missing date gives no text, so a period open at one end shows the separator with just
        // the other date.
        if (!d.isValid() || d == kZeroDate)
            return {};
        if (!WarekiDisplay())
            return d.toString(QStringLiteral("yyyy/MM/dd"));
        const TWarekiRec w = DateToWareki(d);
        return QStringLiteral("%1 %2/%3/%4")
            .arg(w.GName)
            .arg(w.Year, 2, 10, QChar(u'0'))
            .arg(w.Month, 2, 10, QChar(u'0'))
            .arg(w.Day, 2, 10, QChar(u'0'));
    };
    // trimmed() takes off the blank that is left over at a missing side: a start of 2024/04/01
    // without an end gives "2024/04/01 ～", and no dates at all give "～".
    return (one(start) + QStringLiteral(" ～ ") + one(end)).trimmed();
}

// Turns a DATA_STATUS value into display text. The values 0 and 1 both show a dash, as no work is
// under way in either. A value without a case of its own shows the text for an unknown state, so a
// new status needs a line here.
QString TDataSentakuListCtl::StatusName(int status)
{
    switch (status) {
    case 0:
    case 1: return QStringLiteral("－");
    case 2: return QStringLiteral("使用中");
    case 3: return QStringLiteral("データロック中");
    case 4: return QStringLiteral("保存中");
    case 5: return QStringLiteral("復元中");
    case 6: return QStringLiteral("コピー中");
    case 7: return QStringLiteral("貼り付け中");
    case 8: return QStringLiteral("削除中");
    case 9: return QStringLiteral("新規作成中");
    case 10: return QStringLiteral("破損");
    default: return QStringLiteral("状態不明");
    }
}

void TDataSentakuListCtl::ClearRecord(TDataListRec &rec, const QString &folder) const
{
    // The record is emptied before folder is read. Since folder is a reference, it must not be the
    // record's own PasName, or the folder would be lost with the rest.
    rec = TDataListRec{};
    rec.GroupId = m_dm.settings().GroupId;
    rec.Nendo = 1;
    rec.KikanText = PeriodText({}, {});
    rec.PasName = folder;
    ComputeLocalPath(rec);
}

namespace {

// Copies a fetched catalogue row into rec; columns the result lacks keep their
// defaults (ROWNO 0, NETDRIVE and KYOYULOCK 0 on the mirror tables).
void readRow(const Row &row, TDataListRec &r, int groupId)
{
    // Does not fill LocalPath, so each caller runs ComputeLocalPath() afterwards. On the mirror
    // tables NetDrive has to be set to 1 between the two steps, because the path depends on it.
    r.Rec = row[u"REC"].toInt();
    r.RowNo = row.optional(u"ROWNO").toInt();
    r.GroupId = groupId;
    r.DataCode = row[u"DATACODE"].toString();
    r.EntText = row[u"ENTTEXT"].toString();
    r.Shougou = row[u"SHOUGOU"].toString();
    r.Nendo = row[u"NENDO"].toInt();
    r.Kishu = dateOfField(row[u"KISHU"]);
    r.Kimatu = dateOfField(row[u"KIMATU"]);
    // Derived from the two dates read above, so it has to stay below them. The text itself is not
    // a catalogue column.
    r.KikanText = TDataSentakuListCtl::PeriodText(r.Kishu, r.Kimatu);
    r.NetDrive = row.optional(u"NETDRIVE").toInt();
    r.PasName = TDataSentakuListCtl::NativeFolder(row[u"PASNAME"].toString());
    r.DataType = row[u"DATATYPE"].toInt();
    r.CodeType = row[u"CODETYPE"].toInt();
    r.DataLock = row[u"DATALOCK"].toInt();
    r.KyoyuLock = row.optional(u"KYOYULOCK").toInt();
    r.Tantou = row[u"TANTOU"].toInt();
    r.VerMajor = row[u"VER_MAJOR"].toInt();
    r.VerMinor1 = row[u"VER_MINOR1"].toInt();
    r.VerMinor2 = row[u"VER_MINOR2"].toInt();
    r.VerText = row[u"VER_TEXT"].toString();
    r.UpdateLock = row[u"UPDATE_LOCK"].toInt();
    r.Gassan = row[u"GASSAN"].toInt();
    r.DispName = r.EntText;
    r.DataStatus = row[u"DATA_STATUS"].toInt();
    r.Yobi1 = row[u"YOBI1"].toString();
    r.Yobi2 = row[u"YOBI2"].toString();
    r.Yobi3 = row[u"YOBI3"].toString();
    r.WorkValue = 0;
    r.WorkText.clear();
}

// "01 " … before the list name of the n-th child (1-based).
QString childDisplayName(int position, const QString &name)
{
    // Position 3 and the name "A" give "03 A". The number is the place in the sorted list of
    // children, not the stored ROWNO.
    return QStringLiteral("%1 ").arg(position, 2, 10, QChar(u'0')) + name;
}

} // namespace

// A shared data set marked fetched by this operator's code is fetched here only when
// its claim is this computer's (and, for a parent row, this working folder's): the same
// operator may be working on it at another computer of the office.
bool TDataSentakuListCtl::heldByThisComputer(const TDataListRec &rec) const
{
    // A data set that is not shared has no claim to compare, so nothing speaks against it being
    // held here.
    if (rec.NetDrive != 1 || rec.PasName.trimmed().isEmpty())
        return true;
    // The claim lies in the folder of the parent data set. For a child "/mnt/s/sv0002/01" it is
    // therefore looked up in "/mnt/s/sv0002".
    const QString sharedFolder = rec.RowNo > 0 ? QFileInfo(rec.PasName).path() : rec.PasName;
    datastore::SharedHolder holder;
    // A claim that is in any state other than Held, whatever the reason, counts as not ours. The
    // caller then leaves KyoyuLock as it is.
    if (datastore::SharedClaim(sharedFolder, datastore::DataFileName(m_dm.settings())).read(holder)
        != datastore::SharedClaim::State::Held)
        return false;
    if (holder.computer != platform::computerName())
        return false;
    // For a child row the computer alone decides. The claim names the parent's working folder,
    // which the child's own folder would not equal.
    if (rec.RowNo > 0)
        return true;
    // Works on a copy, because ComputeLocalPath() writes LocalPath and may reset NetDrive, and rec
    // is const here.
    TDataListRec local = rec;
    ComputeLocalPath(local);
    return holder.localFolder == local.LocalPath;
}

// Carries the details a data set holds about itself over into its catalogue record. Rec, RowNo,
// NetDrive and PasName are not touched before the end and must be valid on entry, since the child
// mark, the claim check and the working folder are worked out from them.
void TDataSentakuListCtl::InfoToRecord(const TDataInfomationRec &info, TDataListRec &rec) const
{
    const TSystemDef &sd = m_dm.settings();
    // Text that is not in the form yyyy/MM/dd gives no date rather than an error, and the zero
    // date is treated the same way.
    auto parse = [](const QString &text) {
        const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy/MM/dd"));
        return d.isValid() && d != kZeroDate ? d : QDate();
    };
    rec.DataCode = info.DataCode;
    rec.EntText = info.DataListName;
    rec.Shougou = info.Shougou;
    rec.Nendo = info.Nendo;
    rec.Kishu = parse(info.Kishu);
    rec.Kimatu = parse(info.Kimatu);
    rec.KikanText = PeriodText(rec.Kishu, rec.Kimatu);
    rec.DataType = info.DataType;
    rec.CodeType = info.CodeType;
    rec.Tantou = info.Tanto;
    rec.DataLock = 0;
    rec.VerMajor = info.VerMajor;
    rec.VerMinor1 = info.VerMinor1;
    rec.VerMinor2 = info.VerMinor2;
    rec.VerText = info.VerText;
    rec.UpdateLock = info.UpdateLock;
    if (rec.RowNo > 0)
        rec.Gassan = GassanChild;
    // Operator codes carry the group in front of the last four digits. For group 3 the base is
    // 30000, and the code 30012 gives operator 12. The product is formed in 64 bits so that a
    // large group number cannot overflow. In group 0 there is no base to divide by, and the code
    // is taken whole.
    const qint64 groupBase = qint64(sd.GroupId) * 10000;
    if (info.Status == DataStatusLocked && info.StatusOpCode != 0)
        rec.DataLock = groupBase > 0 ? int(info.StatusOpCode % groupBase) : info.StatusOpCode;
    // The cheap comparisons come first, since heldByThisComputer() has to read the claim in the
    // shared folder. KyoyuLock is only raised here and not cleared, so an earlier value in the
    // record survives when the test fails.
    if (info.ShareStatus == 2 && info.ShareOpCode != 0 && info.ShareOpCode == sd.OperatorCode && heldByThisComputer(rec))
        rec.KyoyuLock = 1;
    // A shared row can still carry a placeholder name from the time its slot was empty; that
    // counts as no name, and the Shougou text takes its place.
    if (rec.EntText.isEmpty() || (rec.NetDrive == 1 && isEmptySlotName(rec.EntText)))
        rec.EntText = rec.Shougou;
    rec.DispName = rec.EntText;
    // Last, because it may set NetDrive to 0, while the claim check and the name rule above need
    // the value as it came in.
    ComputeLocalPath(rec);
}

// ---------------------------------------------------------------------------------
// Listing

void TDataSentakuListCtl::attachChildren()
{
    // Numbers the children separately for each slot: children with Rec 4, 4 and 9 get the
    // positions 1, 2 and 1. This follows the order of m_childRows, which both readers sort by REC
    // and PASNAME. A missing key of the hash starts at 0.
    QHash<int, int> positions;
    for (TDataListRec &child : m_childRows) {
        const int position = ++positions[child.Rec];
        // The name is set on the entry in m_childRows before the copy below is made, so both lists
        // show the same text.
        child.DispName = childDisplayName(position, child.EntText);
        for (TDataSentakuRec &row : m_rows) {
            // A child whose parent was filtered out of m_rows finds no match here and stays in
            // m_childRows alone.
            if (row.Data.Rec == child.Rec) {
                row.Children.append(child);
                break;
            }
        }
    }
}

void TDataSentakuListCtl::Execute(bool excludeFetched, int sortKind, bool descending, const QString &ownOrderBy)
{
    // Cleared before the mode is tested, so in shared list mode the result is an empty list and
    // not the rows of an earlier call. ServerExecute() fills the same two lists in that mode.
    m_rows.clear();
    m_childRows.clear();
    if (m_sharedListMode)
        return;
    // KYOYULOCK marks a shared data set that was fetched to a local folder. Outside LOCAL mode the
    // rows are listed whatever this mark says.
    if (m_connectionMode != LOCAL)
        excludeFetched = false;
    const TSystemDef &sd = m_dm.settings();
    const int place = dataPlace();

    // The same text is added to the query of named rows and to that of empty slots. Each condition
    // added here needs its partner in bindConditions(), under the same test, or a statement would
    // run with an unbound or unknown parameter.
    QString conditions;
    if (excludeFetched)
        conditions += QStringLiteral(" AND (KYOYULOCK<>1)");
    if (m_nendoFilter != 0)
        conditions += QStringLiteral(" AND (NENDO=:NENDO)");
    if (!m_shougouFilter.isEmpty())
        conditions += QStringLiteral(" AND (SHOUGOU=:SHOUGOU)");
    if (place > 0)
        conditions += QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)");
    auto bindConditions = [&](Statement &st) {
        st.set(QStringLiteral("GROUPID"), sd.GroupId);
        if (m_nendoFilter != 0)
            st.set(QStringLiteral("NENDO"), m_nendoFilter);
        if (!m_shougouFilter.isEmpty())
            st.set(QStringLiteral("SHOUGOU"), m_shougouFilter);
        if (place > 0)
            st.set(QStringLiteral("DATAPLACEREC"), place);
    };
    // Appends to m_rows, so the order of the calls is the order of the list. It has to run inside
    // guarded(), because it uses the transaction opened there.
    auto load = [&](const QString &sql) {
        Statement st(m_dm.Def.IBTransactionDEF, sql);
        bindConditions(st);
        ResultSet rs = st.open();
        while (rs.next()) {
            TDataSentakuRec row;
            readRow(rs.row(), row.Data, sd.GroupId);
            ComputeLocalPath(row.Data);
            m_rows.append(row);
        }
    };

    const bool split = splitsNamedAndEmpty(sortKind);
    guarded(kContext + QStringLiteral("Execute"), kMsgRead, [&] {
        QString order;
        if (sortKind == 0) {
            // An empty text is allowed and leaves the order to the database. The check sits inside
            // guarded() so that a refused order is reported like any other failure to read the
            // list.
            if (!ownOrderBy.trimmed().isEmpty() && !isCatalogueOrderBy(ownOrderBy))
                throw std::invalid_argument("The order of the list names something other than catalogue columns.");
            order = ownOrderBy.trimmed();
        } else if (sortKind >= 1 && sortKind <= 7) {
            order = kNamedOrders[sortKind][descending ? 1 : 0];
        } else {
            // A sort kind outside 0 to 7 falls back to the order by slot number, still in the
            // wanted direction.
            order = kNamedOrders[1][descending ? 1 : 0];
        }
        if (m_listFilter == ListAllRows || m_listFilter == ListNamedRows) {
            QString sql = QStringLiteral("SELECT ") + kListColumns + QStringLiteral(" FROM ") + tableName()
                + QStringLiteral(" WHERE (GROUPID=:GROUPID)");
            // When the empty slots are read separately below, they have to be left out here, or
            // they would be listed twice. Without the split, and with all rows wanted, this one
            // statement returns both.
            if (m_listFilter == ListNamedRows || split)
                sql += QStringLiteral(" AND (ENTTEXT<>'')");
            load(sql + conditions + u' ' + order);
        }
        if ((m_listFilter == ListAllRows || m_listFilter == ListEmptyRows) && split) {
            // Empty slots have no name, year or period to sort by, so they follow the slot number.
            // Kind 5 sorts by folder and keeps to it here as well.
            const QString emptyOrder = sortKind == 5
                ? (descending ? QStringLiteral("ORDER BY PASNAME DESC,REC DESC") : QStringLiteral("ORDER BY PASNAME,REC"))
                : (descending ? QStringLiteral("ORDER BY REC DESC") : QStringLiteral("ORDER BY REC"));
            load(QStringLiteral("SELECT ") + kListColumns + QStringLiteral(" FROM ") + tableName()
                 + QStringLiteral(" WHERE (GROUPID=:GROUPID) AND (ENTTEXT='')") + conditions + u' ' + emptyOrder);
        }
        // The children of the whole group are read in one go, without the year, name and place
        // conditions of the parents. attachChildren() then picks out those whose parent is in the
        // list.
        Statement children(m_dm.Def.IBTransactionDEF,
                           QStringLiteral("SELECT ") + kChildColumns
                               + QStringLiteral(" FROM CHILD_DATALIST WHERE (GROUPID=:GROUPID) ORDER BY REC,PASNAME"));
        children.set(QStringLiteral("GROUPID"), sd.GroupId);
        ResultSet rs = children.open();
        while (rs.next()) {
            TDataListRec child;
            readRow(rs.row(), child, sd.GroupId);
            ComputeLocalPath(child);
            m_childRows.append(child);
        }
    });
    // Outside the transaction, because it works on the two lists in memory and needs nothing more
    // from the database.
    attachChildren();
}

// Lists the stored mirror of one drive. ServerExecute() calls it inside its guarded(), which
// supplies the transaction.
void TDataSentakuListCtl::readSharedRows(const QString &letter, int sortKind, bool descending)
{
    const TSystemDef &sd = m_dm.settings();
    auto load = [&](const QString &sql, bool withEmptyNames) {
        Statement st(m_dm.Def.IBTransactionDEF, sql);
        st.set(QStringLiteral("DRIVELETTER"), letter).set(QStringLiteral("GROUPID"), sd.GroupId);
        // The placeholder names are parameters of the statements that separate named from empty
        // rows. The statements of the other sort kinds do not contain them, hence the flag.
        if (withEmptyNames)
            st.set(QStringLiteral("EMPTYNAME"), kEmptySlotName).set(QStringLiteral("NEWNAME"), kNewSlotName);
        ResultSet rs = st.open();
        while (rs.next()) {
            TDataSentakuRec row;
            readRow(rs.row(), row.Data, sd.GroupId);
            row.Data.NetDrive = 1; // a mirror row is a shared folder by definition
            ComputeLocalPath(row.Data);
            m_rows.append(row);
        }
    };
    const QString select = QStringLiteral("SELECT ") + kServerColumns
        + QStringLiteral(" FROM SERVERDATALIST WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)");
    // These kinds read the named rows in the wanted order and then the empty slots by folder. Kind
    // 5 sorts all rows together by folder, in either direction, and every other kind gives the
    // ascending folder order.
    if (sortKind == 2 || sortKind == 3 || sortKind == 4 || sortKind == 6 || sortKind == 7) {
        load(select + QStringLiteral(" AND (ENTTEXT<>'' AND ENTTEXT<>:EMPTYNAME AND ENTTEXT<>:NEWNAME) ")
                 + sharedNamedOrder(sortKind, descending),
             true);
        load(select + QStringLiteral(" AND (ENTTEXT='' OR ENTTEXT=:EMPTYNAME OR ENTTEXT=:NEWNAME) ORDER BY PASNAME"), true);
    } else if (sortKind == 5) {
        load(select + (descending ? QStringLiteral(" ORDER BY PASNAME DESC") : QStringLiteral(" ORDER BY PASNAME")), false);
    } else {
        load(select + QStringLiteral(" ORDER BY PASNAME"), false);
    }
    Statement children(m_dm.Def.IBTransactionDEF,
                       QStringLiteral("SELECT ") + kServerChildColumns
                           + QStringLiteral(" FROM CHILD_SERVERDATALIST WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)"
                                            " ORDER BY REC,PASNAME"));
    children.set(QStringLiteral("DRIVELETTER"), letter).set(QStringLiteral("GROUPID"), sd.GroupId);
    ResultSet rs = children.open();
    while (rs.next()) {
        TDataListRec child;
        readRow(rs.row(), child, sd.GroupId);
        // The mirror has no NETDRIVE column, so readRow() left 0 here. Without this line
        // ComputeLocalPath() would take the shared folder itself as the working folder.
        child.NetDrive = 1;
        ComputeLocalPath(child);
        m_childRows.append(child);
    }
}

// Empties the mirror of this group and drive and lists the folders found on the disk as empty
// slots. The new rows exist in m_rows and m_childRows only; nothing is inserted into the mirror
// tables here. UpdateServerDataListRecord() is what adds a row there.
void TDataSentakuListCtl::rebuildSharedRows(const QString &letter, const QString &root)
{
    const TSystemDef &sd = m_dm.settings();
    // The children's table is emptied first, so that no child row is left pointing at a slot that
    // is already gone.
    for (const char *table : {"CHILD_SERVERDATALIST", "SERVERDATALIST"}) {
        Statement del(m_dm.Def.IBTransactionDEF, QStringLiteral("DELETE FROM %1 WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)")
                                                      .arg(QLatin1String(table)));
        del.set(QStringLiteral("GROUPID"), sd.GroupId).set(QStringLiteral("DRIVELETTER"), letter);
        del.execute();
    }
    auto emptyRow = [&](const QString &folder, int rec, int rowNo) {
        TDataListRec r;
        r.Rec = rec;
        r.RowNo = rowNo;
        r.GroupId = sd.GroupId;
        // Every folder starts under the placeholder name and without dates, since nothing has been
        // read from the data set in it yet.
        r.EntText = kEmptySlotName;
        r.DispName = rowNo > 0 ? childDisplayName(rowNo, r.EntText) : r.EntText;
        r.Nendo = 0;
        r.KikanText = PeriodText({}, {});
        r.NetDrive = 1;
        r.PasName = folder;
        r.Gassan = rowNo > 0 ? GassanChild : GassanNormal;
        ComputeLocalPath(r);
        return r;
    };
    const QString base = withoutTrailingSlash(root);
    const QDir::Filters dirs = QDir::Dirs | QDir::NoDotAndDotDot;
    int rec = 0;
    // Folders are numbered from 1 in the order of their names. With "sv0001" and "sv0002", the
    // second gets Rec 2, and its subfolders "a" and "b" become children of Rec 2 with the row
    // numbers 1 and 2.
    for (const QString &name : QDir(base).entryList(dirs, QDir::Name)) {
        TDataSentakuRec row;
        const QString folder = base + u'/' + name;
        row.Data = emptyRow(folder, ++rec, 0);
        int rowNo = 0;
        for (const QString &childName : QDir(folder).entryList(dirs, QDir::Name)) {
            const TDataListRec child = emptyRow(folder + u'/' + childName, rec, ++rowNo);
            row.Children.append(child);
            // Added to both lists right away, with its display name already complete. This is why
            // ServerExecute() must not run attachChildren() after a rebuild.
            m_childRows.append(child);
        }
        m_rows.append(row);
    }
}

void TDataSentakuListCtl::ServerExecute(int rebuild, const QString &sharedRoot, int sortKind, bool descending)
{
    m_rows.clear();
    m_childRows.clear();
    // The counterpart of the test in Execute(): outside shared list mode this leaves the list
    // empty.
    if (!m_sharedListMode)
        return;
    const QString letter = DriveLetterOf(sharedRoot);
    guarded(kContext + QStringLiteral("ServerExecute"), kMsgSharedRead, [&] {
        // Thrown inside guarded(), so that a folder on no assigned drive is reported with the same
        // context and message as a failed read.
        if (letter.isEmpty())
            throw std::invalid_argument("共有フォルダが、ドライブの割り当て（DRIVES）のどのドライブにもありません。");
        if (rebuild == 1) {
            rebuildSharedRows(letter, sharedRoot);
        } else {
            readSharedRows(letter, sortKind, descending);
        }
    });
    // After a rebuild the children already hang on their rows; attaching them again would list
    // each one twice.
    if (rebuild != 1)
        attachChildren();
}

// ---------------------------------------------------------------------------------
// Paths to rows

bool TDataSentakuListCtl::ConvLocalPathToSharePath(const QString &localFolder, QString &sharedFolder, int &netDrive,
                                                   int &kyoyuLock)
{
    // The results are set at once to "used in place, not shared". They stay that way on each early
    // return and also when the database work below throws.
    sharedFolder = localFolder;
    netDrive = 0;
    kyoyuLock = 0;
    if (isBlank(localFolder))
        return false;
    // In the server modes and in shared list mode the folder is already the one the catalogue
    // holds, so nothing has to be translated.
    if (m_connectionMode != LOCAL || m_sharedListMode)
        return true;
    const TSystemDef &sd = m_dm.settings();
    const QString folder = withoutTrailingSlash(localFolder);
    // The name of the folder independent of where it is mounted here. If it differs from the given
    // path, the folder lies on the network and cannot be a working folder of this computer.
    const QString network = platform::universalName(mounts(), folder);
    QString shared = localFolder;
    int net = 0;
    int fetched = 0;
    guarded(kContext + QStringLiteral("ConvLocalPathToSharePath"), {}, [&] {
        Statement count(m_dm.Def.IBTransactionDEF,
                        QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST "
                                       "WHERE (GROUPID=:GROUPID1) AND (UPPER(PASNAME)=:PASNAME1) "
                                       "UNION ALL "
                                       "SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST "
                                       "WHERE (GROUPID=:GROUPID2) AND (UPPER(PASNAME)=:PASNAME2)"));
        count.set(QStringLiteral("GROUPID1"), sd.GroupId)
            .set(QStringLiteral("PASNAME1"), network.toUpper())
            .set(QStringLiteral("GROUPID2"), sd.GroupId)
            .set(QStringLiteral("PASNAME2"), network.toUpper());
        // The statement returns two rows, one count for parents and one for children. A folder
        // registered in either table is a data set in its own right.
        qint64 sum = 0;
        ResultSet rs = count.open();
        while (rs.next())
            sum += rs.row()[u"RECCNT"].toInt64();
        if (sum != 0 || network != folder)
            return; // used in place
        QString recText, childText;
        // What is left may be a working folder named after its slot. For "/var/data/0007/a" the
        // slot text becomes 7 and the child text "a". A text that is no number gives 0, and the
        // path is kept as it is.
        TSystemDatabase::SplitLocalDataPath(folder, recText, childText);
        const int rec = recText.toInt();
        if (rec <= 0)
            return;
        Statement select(m_dm.Def.IBTransactionDEF,
                         QStringLiteral("SELECT REC,PASNAME,NETDRIVE,KYOYULOCK FROM DATALIST WHERE REC=:REC"));
        select.set(QStringLiteral("REC"), rec);
        if (const std::optional<Row> row = select.first()) {
            // The catalogue holds the shared folder of the parent slot. A child's folder is formed
            // by adding its name: "/mnt/s/sv0002" and "a" give "/mnt/s/sv0002/a".
            shared = withoutTrailingSlash(NativeFolder((*row)[u"PASNAME"].toString()));
            if (!childText.isEmpty())
                shared += u'/' + childText;
            net = (*row)[u"NETDRIVE"].toInt();
            fetched = (*row)[u"KYOYULOCK"].toInt();
        }
    });
    // Handed over after the transaction has ended, so that a failure cannot leave the caller with
    // a mixture of old and new values.
    sharedFolder = shared;
    netDrive = net;
    kyoyuLock = fetched;
    return true;
}

// Puts into rec the folder under which the catalogue knows the data set, even when a working
// folder is given. The record must already say whether it is a child, because that selects the
// table and the way the path is read.
bool TDataSentakuListCtl::GetLocalPathToData(const QString &folder, TDataListRec &rec)
{
    rec.PasName = folder;
    if (isBlank(folder))
        return false;
    if (m_connectionMode != LOCAL || m_sharedListMode)
        return true;
    const TSystemDef &sd = m_dm.settings();
    const QString path = withoutTrailingSlash(folder);
    const bool onNetwork = platform::isOnNetworkDrive(mounts(), path);
    QString found;
    guarded(kContext + QStringLiteral("GetLocalPathToData"), {}, [&] {
        const bool child = rec.isChild();
        Statement count(m_dm.Def.IBTransactionDEF,
                        QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM %1 WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)")
                            .arg(child ? QStringLiteral("CHILD_DATALIST") : kDataList));
        count.set(QStringLiteral("GROUPID"), sd.GroupId).set(QStringLiteral("PASNAME"), path.toUpper());
        const std::optional<Row> counted = count.first();
        // A folder that is registered itself, or that lies on a network drive, is the catalogue's
        // own folder and needs no translation.
        if ((counted && (*counted)[u"RECCNT"].toInt64() != 0) || onNetwork)
            return;
        const QStringList parts = path.split(u'/');
        if (!child) {
            Statement select(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT PASNAME FROM DATALIST WHERE (REC=:REC)"));
            // The last part of a working folder is the slot number: "/var/data/0007" looks up slot
            // 7. A part that is no number gives 0.
            select.set(QStringLiteral("REC"), parts.last().toInt());
            if (const std::optional<Row> row = select.first())
                found = NativeFolder((*row)[u"PASNAME"].toString());
        } else if (parts.size() >= 2) {
            Statement select(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE (REC=:REC)"));
            // For a child the slot number is the part before the last. The row numbers of the
            // children do not appear in the path, so the child is recognised by the last part of
            // its stored folder.
            select.set(QStringLiteral("REC"), parts[parts.size() - 2].toInt());
            ResultSet rs = select.open();
            while (rs.next()) {
                const QString candidate = NativeFolder(rs.row()[u"PASNAME"].toString());
                if (lastComponent(candidate) == parts.last()) {
                    found = candidate;
                    break;
                }
            }
        }
    });
    // The folder argument may be the record's own PasName, as in GetDataListRecord(). The record
    // is therefore changed here, after the last use of the argument.
    if (!found.isEmpty())
        rec.PasName = found;
    ComputeLocalPath(rec);
    return true;
}

int TDataSentakuListCtl::GetRecNoByPath(const QString &folder)
{
    if (m_sharedListMode || isBlank(folder))
        return 0;
    const int place = dataPlace();
    int rec = 0;
    // Does not use guarded(), because a lookup that fails is meant to look like one that finds
    // nothing. The connection check is inside the try block for the same reason.
    try {
        connectDef();
        TransactionScope scope(m_dm.Def.IBTransactionDEF);
        QString sql = QStringLiteral("SELECT REC FROM ") + tableName() + QStringLiteral(" WHERE (PASNAME=:PASNAME)");
        if (place > 0)
            sql += QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)");
        // If several slots hold the folder, the lowest slot number is the answer.
        Statement st(m_dm.Def.IBTransactionDEF, sql + QStringLiteral(" ORDER BY REC"));
        st.set(QStringLiteral("PASNAME"), folder);
        if (place > 0)
            st.set(QStringLiteral("DATAPLACEREC"), place);
        if (const std::optional<Row> row = st.first())
            rec = (*row)[u"REC"].toInt();
        scope.commit();
    } catch (const std::exception &) {
        rec = 0; // errors give 0
    }
    return rec;
}

int TDataSentakuListCtl::GetSentakuRecByPath(const QString &localFolder, TDataSentakuRec &rec)
{
    // The record is reset first, so that nothing from an earlier lookup remains. The working
    // folder is then kept for the case that the search succeeds.
    rec.Children.clear();
    ClearRecord(rec.Data, {});
    rec.Data.LocalPath = localFolder;
    if (m_sharedListMode)
        return 0;
    ConvLocalPathToSharePath(localFolder, rec.Data.PasName, rec.Data.NetDrive, rec.Data.KyoyuLock);
    int slot = 0;
    // In LOCAL mode the path itself can name the slot, as in "/var/data/0007". Otherwise the
    // catalogue has to be asked by folder.
    if (m_connectionMode == LOCAL) {
        QString recText, childText;
        TSystemDatabase::SplitLocalDataPath(withoutTrailingSlash(localFolder), recText, childText);
        slot = recText.toInt();
    } else {
        slot = GetRecNoByPath(rec.Data.PasName);
    }
    // The path named no slot, which is the case for a data set used in place in a folder of any
    // name. It is then looked up by its stored folder.
    if (slot == 0)
        slot = GetRecNoByPath(rec.Data.PasName);
    if (slot <= 0) {
        // Reset once more, since the folder and the share marks were already filled in. The caller
        // gets a cleared record with the result 0 instead of half a data set.
        ClearRecord(rec.Data, {});
        return 0;
    }
    rec.Data.Rec = slot;
    if (!GetDataListRecord(LookupBySlot, rec.Data)) {
        ClearRecord(rec.Data, {});
        return 0;
    }
    // Reads children for a combined parent in LOCAL mode. For all other rows it returns without
    // touching the list, which was emptied at the start.
    GetDataListChildRecord(rec);
    return 1;
}

bool TDataSentakuListCtl::GetDataListRecord(int kind, TDataListRec &rec)
{
    if (m_sharedListMode)
        return false;
    const TSystemDef &sd = m_dm.settings();
    // Saved before GetLocalPathToData() replaces PasName, because the loop below compares it with
    // the working folder of each row.
    const QString given = withoutTrailingSlash(rec.PasName);
    if (kind == LookupByFolder && !GetLocalPathToData(rec.PasName, rec))
        return false;
    const int place = dataPlace();
    // Remembered here because readRow() overwrites the row number that this answer may depend on.
    const bool child = rec.isChild();
    bool found = false;
    guarded(kContext + QStringLiteral("GetDataListRecord"), kMsgRead, [&] {
        QString sql;
        if (!child) {
            // A parent row has no ROWNO column. The constant 0 sets the record's row number to 0,
            // so ComputeLocalPath() does not add a child folder.
            sql = QStringLiteral("SELECT REC,0 AS ROWNO,") + kRowColumns + QStringLiteral(" FROM ") + tableName()
                + (kind == LookupBySlot ? QStringLiteral(" WHERE (REC=:REC) AND (GROUPID=:GROUPID)")
                                        : QStringLiteral(" WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
            if (place > 0)
                sql += QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)");
        } else {
            sql = QStringLiteral("SELECT ") + kChildColumns + QStringLiteral(" FROM CHILD_DATALIST")
                + (kind == LookupBySlot ? QStringLiteral(" WHERE (REC=:REC) AND (ROWNO=:ROWNO) AND (GROUPID=:GROUPID)")
                                        : QStringLiteral(" WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        }
        Statement st(m_dm.Def.IBTransactionDEF, sql);
        st.set(QStringLiteral("GROUPID"), sd.GroupId);
        if (kind == LookupBySlot) {
            st.set(QStringLiteral("REC"), rec.Rec);
            if (child)
                st.set(QStringLiteral("ROWNO"), rec.RowNo);
        } else {
            // Both sides are in capitals, so the folder is found whatever the case in which it was
            // typed or stored.
            st.set(QStringLiteral("PASNAME"), withoutTrailingSlash(rec.PasName).toUpper());
        }
        if (!child && place > 0)
            st.set(QStringLiteral("DATAPLACEREC"), place);
        ResultSet rs = st.open();
        // Several slots can hold the same folder. In a search by folder the reading stops at the
        // row whose working folder is the one asked for; if none matches, the row read last stays
        // in the record.
        while (rs.next()) {
            readRow(rs.row(), rec, sd.GroupId);
            ComputeLocalPath(rec);
            found = true;
            if (kind == LookupByFolder && rec.LocalPath == given)
                break;
        }
    });
    return found;
}

void TDataSentakuListCtl::GetDataListChildRecord(TDataSentakuRec &rec)
{
    // The early return leaves rec.Children as it was, so a caller that reuses a record has to
    // clear the list first, as GetSentakuRecByPath() does.
    if (m_sharedListMode || m_connectionMode != LOCAL || !rec.Data.isCombinedParent())
        return;
    const TSystemDef &sd = m_dm.settings();
    TDataListArray children;
    guarded(kContext + QStringLiteral("GetDataListChildRecord"), kMsgChildRead, [&] {
        Statement st(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT ") + kChildColumns
                                                     + QStringLiteral(" FROM CHILD_DATALIST WHERE (REC=:REC) AND (GROUPID=:GROUPID)"
                                                                      " ORDER BY PASNAME"));
        st.set(QStringLiteral("REC"), rec.Data.Rec).set(QStringLiteral("GROUPID"), sd.GroupId);
        ResultSet rs = st.open();
        while (rs.next()) {
            TDataListRec child;
            readRow(rs.row(), child, sd.GroupId);
            // The list still lacks this child, so its size plus one is its position, counted from
            // 1. The order by PASNAME gives the same numbers as attachChildren().
            child.DispName = childDisplayName(int(children.size()) + 1, child.EntText);
            ComputeLocalPath(child);
            children.append(child);
        }
    });
    // Replaced in one step after the read has succeeded; a failure leaves the former children in
    // place.
    rec.Children = children;
}

// ---------------------------------------------------------------------------------
// Writing rows

int TDataSentakuListCtl::maxRec()
{
    const int place = dataPlace();
    QString sql = QStringLiteral("SELECT MAX(REC) AS RECMAX FROM ") + tableName() + QStringLiteral(" WHERE (GROUPID=:GROUPID)");
    if (place > 0)
        sql += QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)");
    Statement st(m_dm.Def.IBTransactionDEF, sql);
    st.set(QStringLiteral("GROUPID"), m_dm.settings().GroupId);
    if (place > 0)
        st.set(QStringLiteral("DATAPLACEREC"), place);
    const std::optional<Row> row = st.first();
    return row ? (*row)[u"RECMAX"].toInt() : 0;
}

int TDataSentakuListCtl::GetDataFolderName(int increment)
{
    if (m_sharedListMode)
        return 0;
    int result = 0;
    // With a highest slot of 12 and an increment of 1 this gives 13. The number is only read, not
    // reserved; InsertDataListRecord() works out its own when it writes the row.
    guarded(kContext + QStringLiteral("GetDataFolderName"), kMsgMaxRec, [&] { result = maxRec() + increment; });
    return result;
}

bool TDataSentakuListCtl::IsDataPathToroku(const QString &folder)
{
    // In shared list mode the catalogue is not consulted and the folder counts as registered.
    if (m_sharedListMode)
        return true;
    const int place = dataPlace();
    qint64 count = 0;
    guarded(kContext + QStringLiteral("IsDataPathToroku"), kMsgToroku, [&] {
        QString sql = QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + tableName()
            + QStringLiteral(" WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
        if (place > 0)
            sql += QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)");
        Statement st(m_dm.Def.IBTransactionDEF, sql);
        // Letter case does not matter here, but a trailing "/" is not removed, so the folder has
        // to be given in the form in which it is stored.
        st.set(QStringLiteral("GROUPID"), m_dm.settings().GroupId).set(QStringLiteral("PASNAME"), folder.toUpper());
        if (place > 0)
            st.set(QStringLiteral("DATAPLACEREC"), place);
        if (const std::optional<Row> row = st.first())
            count = (*row)[u"RECCNT"].toInt64();
    });
    return count != 0;
}

bool TDataSentakuListCtl::InsertDataListRecord(TDataListRec &rec)
{
    if (m_sharedListMode)
        return true;
    // New slots are added in the server modes only.
    if (m_connectionMode == LOCAL || isBlank(rec.PasName))
        return false;
    const int place = dataPlace();
    int newRec = 0;
    guarded(kContext + QStringLiteral("InsertDataListRecord"), kMsgInsert, [&] {
        // The number is taken in the same transaction as the INSERT below. The inner failAs()
        // gives a failure of this step its own context and message, apart from those of the
        // insertion.
        datastore::failAs(kContext + QStringLiteral("GetDataFolderName"), kMsgMaxRec, [&] { newRec = maxRec() + 1; });
        const QString columns = QStringLiteral(
            "REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
            "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3");
        // Makes the parameter list out of the column list: "REC,GROUPID" becomes ":REC,:GROUPID".
        // The two can therefore not differ in order or number, and recordValue() has to know the
        // names.
        QString values = u':' + columns;
        values.replace(u',', QStringLiteral(",:"));
        const QString sql = place > 0
            ? QStringLiteral("INSERT INTO ") + tableName() + QStringLiteral("(DATAPLACEREC,") + columns
                + QStringLiteral(") VALUES(:DATAPLACEREC,") + values + u')'
            : QStringLiteral("INSERT INTO DATALIST(") + columns + QStringLiteral(") VALUES(") + values + u')';
        // The new number goes into a copy. The caller's record receives it after the transaction
        // has succeeded, so a failed insertion leaves the record unchanged.
        TDataListRec row = rec;
        row.Rec = newRec;
        Statement st(m_dm.Def.IBTransactionDEF, sql);
        bindRecord(st, row, m_dm.settings().GroupId, place);
        st.execute();
    });
    rec.Rec = newRec;
    return true;
}

bool TDataSentakuListCtl::UpdateDataListRecord(const TDataListRec &rec, bool writeNames)
{
    if (m_sharedListMode)
        return true;
    if (rec.Rec == 0 || isBlank(rec.PasName))
        return false;
    // A child lives in CHILD_DATALIST under its slot and row number. Continuing here would
    // overwrite the parent's row, because the statement below selects by REC alone.
    if (rec.Gassan == GassanChild)
        return UpdateDataListChildRecord(rec, writeNames);
    const TSystemDef &sd = m_dm.settings();
    const int place = dataPlace();
    const QString placeCondition = place > 0 ? QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)") : QString();
    guarded(kContext + QStringLiteral("UpdateDataListRecord"), kMsgUpdate, [&] {
        if (m_connectionMode != LOCAL) {
            // Another computer may have given the slot to another data set meanwhile.
            Statement select(m_dm.Def.IBTransactionDEF,
                             QStringLiteral("SELECT PASNAME FROM ") + tableName() + QStringLiteral(" WHERE (REC=:REC)") + placeCondition);
            bindRecord(select, rec, sd.GroupId, place);
            const std::optional<Row> row = select.first();
            // A slot that no longer exists gives an empty folder, which cannot equal the record's
            // folder, since blank ones were refused above. It is treated like a slot that now
            // belongs to another data set: nothing is written.
            const QString stored = row ? withoutTrailingSlash(NativeFolder((*row)[u"PASNAME"].toString())) : QString();
            if (stored.compare(withoutTrailingSlash(rec.PasName), Qt::CaseInsensitive) != 0)
                return;
        }
        Statement update(m_dm.Def.IBTransactionDEF, QStringLiteral("UPDATE ") + tableName() + u' ' + kSetColumns
                                                        + QStringLiteral("WHERE (REC=:REC)") + placeCondition);
        bindRecord(update, rec, sd.GroupId, place);
        update.execute();
        // Children belong to DATALIST rows only (CHILD_DATALIST references DATALIST).
        if (rec.Shougou.isEmpty() && !rec.Kishu.isValid() && !rec.Kimatu.isValid() && place == 0) {
            // Without a Shougou text and without either date the slot has become empty, so its
            // children go with it, in the same transaction as the update.
            Statement del(m_dm.Def.IBTransactionDEF, QStringLiteral("DELETE FROM CHILD_DATALIST WHERE REC=:REC AND GROUPID=:GROUPID"));
            bindRecord(del, rec, sd.GroupId, place);
            del.execute();
        }
        // The mirror is brought up to date inside this transaction scope. Its method opens a
        // guarded() of its own on the same transaction object.
        if (rec.NetDrive == 1)
            UpdateServerDataListRecord(rec, writeNames);
    });
    return true;
}

// Changes the lock from expected to lock and returns the value the row holds afterwards, so the
// caller compares the result with what it asked for. Going from 0 to 12 returns 12; if another
// operator's 7 is already there, the row is left alone and 7 comes back. The result -1 means that
// there is no such row or that locks are not kept in this mode.
int TDataSentakuListCtl::SetDataLock(const TDataListRec &rec, int expected, int lock)
{
    if (m_sharedListMode || m_connectionMode == LOCAL || rec.Rec == 0 || isBlank(rec.PasName))
        return -1;
    const TSystemDef &sd = m_dm.settings();
    const int place = dataPlace();
    const QString slot = QStringLiteral(" WHERE (REC=:REC) AND (GROUPID=:GROUPID)")
        + (place > 0 ? QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)") : QString());
    // The three statements share the slot condition and therefore these parameters. The values of
    // the lock itself are set separately, as the UPDATE alone has them.
    auto bind = [&](Statement &st) {
        st.set(QStringLiteral("REC"), rec.Rec).set(QStringLiteral("GROUPID"), sd.GroupId);
        if (place > 0)
            st.set(QStringLiteral("DATAPLACEREC"), place);
    };
    int held = -1;
    guarded(kContext + QStringLiteral("SetDataLock"), kMsgUpdate, [&] {
        // Another computer may have given the slot to another data set meanwhile.
        Statement folder(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT PASNAME FROM ") + tableName() + slot);
        bind(folder);
        const std::optional<Row> stored = folder.first();
        // Without a matching folder nothing is locked, and held keeps its -1. Letter case and a
        // trailing "/" are ignored in the comparison.
        if (!stored || withoutTrailingSlash(NativeFolder((*stored)[u"PASNAME"].toString()))
                               .compare(withoutTrailingSlash(rec.PasName), Qt::CaseInsensitive) != 0)
            return;
        // The condition on the lock makes the change one step on the server: a row that
        // another computer locked (or unlocked) meanwhile is left as it is.
        Statement update(m_dm.Def.IBTransactionDEF, QStringLiteral("UPDATE ") + tableName() + QStringLiteral(" SET DATALOCK=:DATALOCK")
                                                        + slot + QStringLiteral(" AND (COALESCE(DATALOCK,0)=:EXPECTED)"));
        bind(update);
        update.set(QStringLiteral("DATALOCK"), lock).set(QStringLiteral("EXPECTED"), expected);
        update.execute();
        // Read back in the same transaction, whether or not the UPDATE matched. This is how a
        // refused change is told apart from a successful one. An empty DATALOCK counts as 0, as it
        // does in the condition above.
        Statement select(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT COALESCE(DATALOCK,0) FROM ") + tableName() + slot);
        bind(select);
        const std::optional<Row> row = select.first();
        held = row ? row->at(0).toInt() : -1;
    });
    return held;
}

bool TDataSentakuListCtl::UpdateDataListChildRecord(const TDataListRec &rec, bool writeNames)
{
    if (m_sharedListMode || m_connectionMode != LOCAL)
        return true;
    if (isBlank(rec.PasName))
        return false;
    const TSystemDef &sd = m_dm.settings();
    guarded(kContext + QStringLiteral("UpdateDataListChildRecord"), kMsgChildUpdate, [&] {
        // Updates the row with this slot, row number and group, or inserts it if there is none, so
        // callers need not know whether the child is already listed. The MATCHING columns are the
        // key; the folder may change under the same key.
        Statement st(m_dm.Def.IBTransactionDEF,
                     QStringLiteral("UPDATE OR INSERT INTO CHILD_DATALIST(REC,ROWNO,GROUPID,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,"
                                    "DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,"
                                    "VER_TEXT,KYOYULOCK,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3) "
                                    "VALUES(:REC,:ROWNO,:GROUPID,:ENTTEXT,:SHOUGOU,:PASNAME,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,"
                                    ":KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:KYOYULOCK,"
                                    ":UPDATE_LOCK,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3) "
                                    "MATCHING (REC,ROWNO,GROUPID)"));
        bindRecord(st, rec, sd.GroupId, 0);
        st.execute();
        if (rec.NetDrive == 1)
            UpdateServerDataListChildRecord(rec, writeNames);
    });
    return true;
}

// Removes one child or, for a parent, all children of the slot, together with their mirror rows.
// It opens no transaction itself and has to be called inside guarded().
void TDataSentakuListCtl::deleteChildRows(const TDataListRec &rec)
{
    const TSystemDef &sd = m_dm.settings();
    const bool child = rec.Gassan == GassanChild;
    Statement del(m_dm.Def.IBTransactionDEF,
                  child ? QStringLiteral("DELETE FROM CHILD_DATALIST WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID")
                        : QStringLiteral("DELETE FROM CHILD_DATALIST WHERE REC=:REC AND GROUPID=:GROUPID"));
    bindRecord(del, rec, sd.GroupId, 0);
    del.execute();
    if (rec.NetDrive != 1)
        return;
    const QString letter = DriveLetterOf(rec.PasName);
    if (letter.isEmpty())
        return;
    // The mirror numbers its rows independently of the catalogue, so they are found by folder and
    // not by REC and ROWNO.
    const QString folder = withoutTrailingSlash(rec.PasName);
    Statement mirror(m_dm.Def.IBTransactionDEF,
                     child ? QStringLiteral("DELETE FROM CHILD_SERVERDATALIST WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER "
                                            "AND PASNAME=:PASNAME")
                           : QStringLiteral("DELETE FROM CHILD_SERVERDATALIST WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER "
                                            "AND PASNAME STARTING WITH :PREFIX"));
    // The "/" at the end of the prefix keeps the match inside the folder: "/s/sv0001/" covers
    // "/s/sv0001/a" but not the children of "/s/sv00012".
    mirror.set(QStringLiteral("GROUPID"), sd.GroupId).set(QStringLiteral("DRIVELETTER"), letter);
    if (child)
        mirror.set(QStringLiteral("PASNAME"), folder);
    else
        mirror.set(QStringLiteral("PREFIX"), folder + u'/');
    mirror.execute();
}

bool TDataSentakuListCtl::DeleteDataListChildRecord(const TDataListRec &rec)
{
    if (m_sharedListMode || m_connectionMode != LOCAL)
        return true;
    if (isBlank(rec.PasName))
        return false;
    guarded(kContext + QStringLiteral("DeleteDataListChildRecord"), kMsgChildDelete, [&] { deleteChildRows(rec); });
    return true;
}

bool TDataSentakuListCtl::DeleteDataListRecord(const TDataListRec &rec)
{
    if (m_sharedListMode)
        return true;
    if (isBlank(rec.PasName))
        return false;
    const TSystemDef &sd = m_dm.settings();
    const int place = dataPlace();
    const QString context = kContext + QStringLiteral("DeleteDataListRecord");
    guarded(context, kMsgDelete, [&] {
        // In LOCAL mode a child has no row of its own in the parents' table, so this step is left
        // out for it.
        if (m_connectionMode != LOCAL || rec.Gassan != GassanChild) {
            // Only extra extraSlots above the permanent ones disappear.
            QString sql = QStringLiteral("DELETE FROM ") + tableName()
                + QStringLiteral(" WHERE (PASNAME=:PASNAME) AND (REC>:REC) AND (GROUPID=:GROUPID)");
            if (place > 0)
                sql += QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)");
            Statement del(m_dm.Def.IBTransactionDEF, sql);
            bindRecord(del, rec, sd.GroupId, place);
            // Has to follow bindRecord(), which put the record's own slot number into REC. With
            // 100 permanent slots the condition becomes REC>100: a data set in slot 101 loses its
            // row, while slot 40 stays in the list.
            del.set(QStringLiteral("REC"), sd.DataListCnt);
            del.execute();
        }
        // Children belong to DATALIST rows only.
        if (place == 0)
            datastore::failAs(context, kMsgChildDelete, [&] { deleteChildRows(rec); });
    });
    return true;
}

// Closes the gaps among the extra slots, so that they follow the permanent ones without a break.
// It uses no guarded(), so an exception reaches the caller as it was thrown.
void TDataSentakuListCtl::RenumberSlots()
{
    if (m_sharedListMode || m_connectionMode == LOCAL)
        return;
    const TSystemDef &sd = m_dm.settings();
    const int place = dataPlace();
    const QString placeCondition = place > 0 ? QStringLiteral(" AND (DATAPLACEREC=:DATAPLACEREC)") : QString();
    connectDef();
    TransactionScope scope(m_dm.Def.IBTransactionDEF);
    // The numbers are read into a list first, and the block ends the query before the first
    // update. Otherwise rows would be renumbered while the same rows are still being read.
    QList<int> extraSlots;
    {
        Statement select(m_dm.Def.IBTransactionDEF,
                         QStringLiteral("SELECT REC FROM ") + tableName() + QStringLiteral(" WHERE (REC>:REC)") + placeCondition
                             + QStringLiteral(" ORDER BY REC"));
        select.set(QStringLiteral("REC"), sd.DataListCnt);
        if (place > 0)
            select.set(QStringLiteral("DATAPLACEREC"), place);
        ResultSet rs = select.open();
        while (rs.next())
            extraSlots.append(rs.row()[u"REC"].toInt());
    }
    // The place condition keeps the renumbering inside this place's extraSlots.
    Statement update(m_dm.Def.IBTransactionDEF,
                     QStringLiteral("UPDATE ") + tableName() + QStringLiteral(" SET REC=:NEWREC WHERE (REC=:OLDREC)") + placeCondition);
    // With 100 permanent slots, the extra slots 102, 105 and 106 become 101, 102 and 103. In
    // ascending order each row moves down to a number that is already free; from the other end,
    // 106 could not become 103 safely before the lower ones had moved.
    int next = sd.DataListCnt;
    for (const int old : std::as_const(extraSlots)) {
        ++next;
        if (old == next)
            continue;
        update.set(QStringLiteral("NEWREC"), next).set(QStringLiteral("OLDREC"), old);
        if (place > 0)
            update.set(QStringLiteral("DATAPLACEREC"), place);
        update.execute();
    }
    // One commit for all rows, so the numbering is changed as a whole or, if a step throws, not
    // committed at all.
    scope.commit();
}

// ---------------------------------------------------------------------------------
// The shared-folder mirror

bool TDataSentakuListCtl::UpdateServerDataListRecord(const TDataListRec &rec, bool writeNames)
{
    if (rec.Gassan == GassanChild)
        return UpdateServerDataListChildRecord(rec, writeNames);
    if (rec.NetDrive != 1)
        return true;
    const QString letter = DriveLetterOf(rec.PasName);
    if (letter.isEmpty())
        return true; // a folder on no mapped drive has no mirror
    const TSystemDef &sd = m_dm.settings();
    const QString folder = withoutTrailingSlash(rec.PasName);
    const QString where = QStringLiteral(" WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME=:PASNAME)");
    // Callers pass 0 as the mirror number for statements that select by folder, since these have
    // no REC parameter.
    auto bind = [&](Statement &st, int mirrorRec) { bindMirror(st, rec, sd.GroupId, letter, folder, mirrorRec, 0); };
    guarded(kContext + QStringLiteral("UpdateServerDataListRecord"), kMsgSharedUpdate, [&] {
        int mirror = 0;
        Statement count(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SERVERDATALIST") + where);
        bind(count, 0);
        const std::optional<Row> counted = count.first();
        const qint64 found = counted ? (*counted)[u"RECCNT"].toInt64() : 0;
        if (found == 1) {
            Statement select(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT REC FROM SERVERDATALIST") + where);
            bind(select, 0);
            if (const std::optional<Row> row = select.first())
                mirror = (*row)[u"REC"].toInt();
        } else if (found > 1) {
            Statement del(m_dm.Def.IBTransactionDEF, QStringLiteral("DELETE FROM SERVERDATALIST") + where);
            bind(del, 0);
            del.execute();
        }
        // A mirror row is written only while the folder can be reached. If it cannot, an existing
        // single row is left as it is.
        if (QFileInfo(folder).isDir()) {
            if (mirror != 0) {
                Statement update(m_dm.Def.IBTransactionDEF,
                                 QStringLiteral("UPDATE SERVERDATALIST ") + kServerSetColumns
                                     + (writeNames ? QStringLiteral(",ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU") : QString())
                                     + QStringLiteral(" WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
                bind(update, mirror);
                update.execute();
            } else {
                Statement max(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT MAX(REC) AS RECMAX FROM SERVERDATALIST "
                                                                        "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"));
                bind(max, 0);
                const std::optional<Row> row = max.first();
                // The next free number within this group and drive: after a highest REC of 8 the
                // new row gets 9, whatever slot the data set has in the catalogue.
                mirror = (row ? (*row)[u"RECMAX"].toInt() : 0) + 1;
                Statement insert(m_dm.Def.IBTransactionDEF,
                                 QStringLiteral("INSERT INTO SERVERDATALIST(GROUPID,DRIVELETTER,") + kServerColumns
                                     + QStringLiteral(") VALUES(:GROUPID,:DRIVELETTER,:")
                                     + QString(kServerColumns).replace(u',', QStringLiteral(",:")) + u')');
                bind(insert, mirror);
                insert.execute();
            }
        }
        // A row with a real list name but neither date does not stay in the mirror, even if it was
        // written just above. Rows under a placeholder name are kept, since they stand for empty
        // folders.
        if (mirror != 0 && !isEmptySlotName(rec.EntText) && !rec.Kishu.isValid() && !rec.Kimatu.isValid()) {
            Statement del(m_dm.Def.IBTransactionDEF, QStringLiteral("DELETE FROM SERVERDATALIST WHERE REC=:REC AND GROUPID=:GROUPID "
                                                                    "AND DRIVELETTER=:DRIVELETTER"));
            bind(del, mirror);
            del.execute();
        }
        // Carries the lock over to the catalogue rows that hold this folder. It selects by folder
        // and not by slot, and runs even when the folder cannot be reached.
        Statement lock(m_dm.Def.IBTransactionDEF, QStringLiteral("UPDATE DATALIST SET DATALOCK=:DATALOCK WHERE PASNAME=:PASNAME"));
        bind(lock, 0);
        lock.execute();
    });
    return true;
}

bool TDataSentakuListCtl::UpdateServerDataListChildRecord(const TDataListRec &rec, bool writeNames)
{
    if (rec.NetDrive != 1)
        return true;
    const QString letter = DriveLetterOf(rec.PasName);
    if (letter.isEmpty())
        return true;
    const TSystemDef &sd = m_dm.settings();
    const QString folder = withoutTrailingSlash(rec.PasName);
    // The folder has no trailing "/", so cutting at the last one gives the parent:
    // "/mnt/s/sv0002/01" becomes "/mnt/s/sv0002".
    const QString parentFolder = folder.left(folder.lastIndexOf(u'/'));
    const QString where = QStringLiteral(" WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME=:PASNAME)");
    auto bind = [&](Statement &st, int mirrorRec, int mirrorRow) {
        bindMirror(st, rec, sd.GroupId, letter, folder, mirrorRec, mirrorRow);
    };
    guarded(kContext + QStringLiteral("UpdateServerDataListChildRecord"), kMsgSharedChildUpdate, [&] {
        // Both numbers are those of the mirror. A mirrorRec of 0 means that no single row was
        // found and that a new one has to be numbered.
        int mirrorRec = 0;
        int mirrorRow = 0;
        Statement count(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_SERVERDATALIST") + where);
        bind(count, 0, 0);
        const std::optional<Row> counted = count.first();
        const qint64 found = counted ? (*counted)[u"RECCNT"].toInt64() : 0;
        if (found == 1) {
            Statement select(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT REC,ROWNO FROM CHILD_SERVERDATALIST") + where);
            bind(select, 0, 0);
            if (const std::optional<Row> row = select.first()) {
                mirrorRec = (*row)[u"REC"].toInt();
                mirrorRow = (*row)[u"ROWNO"].toInt();
            }
        } else if (found > 1) {
            Statement del(m_dm.Def.IBTransactionDEF, QStringLiteral("DELETE FROM CHILD_SERVERDATALIST") + where);
            bind(del, 0, 0);
            del.execute();
        }
        if (QFileInfo(folder).isDir()) {
            if (mirrorRec != 0) {
                Statement update(m_dm.Def.IBTransactionDEF,
                                 QStringLiteral("UPDATE CHILD_SERVERDATALIST ") + kServerSetColumns
                                     + (writeNames ? QStringLiteral(",ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU") : QString())
                                     + QStringLiteral(" WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC) "
                                                      "AND (ROWNO=:ROWNO)"));
                bind(update, mirrorRec, mirrorRow);
                update.execute();
            } else {
                // A new child mirror row joins the mirror row of its parent folder.
                Statement parent(m_dm.Def.IBTransactionDEF, QStringLiteral("SELECT REC FROM SERVERDATALIST") + where);
                bind(parent, 0, 0);
                // bind() has just put the child's folder into PASNAME, so this must come after it.
                // The condition text is the same as for the child tables, and only the folder
                // differs.
                parent.set(QStringLiteral("PASNAME"), parentFolder);
                if (const std::optional<Row> row = parent.first())
                    mirrorRec = (*row)[u"REC"].toInt();
                // Without a mirror row of the parent there is no slot to join, and the child is
                // left out of the mirror. The parent therefore has to be mirrored before its
                // children.
                if (mirrorRec != 0) {
                    Statement max(m_dm.Def.IBTransactionDEF,
                                  QStringLiteral("SELECT MAX(ROWNO) AS ROWMAX FROM CHILD_SERVERDATALIST "
                                                 "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
                    bind(max, mirrorRec, 0);
                    const std::optional<Row> maxRow = max.first();
                    // Row numbers continue within the parent's slot: after a highest ROWNO of 3
                    // the new child gets 4, and the first child gets 1.
                    mirrorRow = (maxRow ? (*maxRow)[u"ROWMAX"].toInt() : 0) + 1;
                    Statement insert(m_dm.Def.IBTransactionDEF,
                                     QStringLiteral("INSERT INTO CHILD_SERVERDATALIST(GROUPID,DRIVELETTER,") + kServerChildColumns
                                         + QStringLiteral(") VALUES(:GROUPID,:DRIVELETTER,:")
                                         + QString(kServerChildColumns).replace(u',', QStringLiteral(",:")) + u')');
                    bind(insert, mirrorRec, mirrorRow);
                    insert.execute();
                }
            }
        }
        if (mirrorRec != 0 && !isEmptySlotName(rec.EntText) && !rec.Kishu.isValid() && !rec.Kimatu.isValid()) {
            Statement del(m_dm.Def.IBTransactionDEF, QStringLiteral("DELETE FROM CHILD_SERVERDATALIST WHERE REC=:REC AND ROWNO=:ROWNO "
                                                                    "AND GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER"));
            bind(del, mirrorRec, mirrorRow);
            del.execute();
        }
        // The child's counterpart of the lock update in UpdateServerDataListRecord(): it reaches
        // the rows of CHILD_DATALIST that hold this folder.
        Statement lock(m_dm.Def.IBTransactionDEF, QStringLiteral("UPDATE CHILD_DATALIST SET DATALOCK=:DATALOCK WHERE PASNAME=:PASNAME"));
        bind(lock, 0, 0);
        lock.execute();
    });
    return true;
}

// Selects by the record's own slot and row number and not by folder. The record therefore has to
// come from the mirror, as listed by ServerExecute(), because the numbers of a catalogue row
// belong to a different count.
bool TDataSentakuListCtl::DeleteServerDataListChildRecord(const TDataListRec &rec)
{
    const QString letter = DriveLetterOf(rec.PasName);
    if (letter.isEmpty())
        return true;
    const TSystemDef &sd = m_dm.settings();
    guarded(kContext + QStringLiteral("DeleteServerDataListChildRecord"), kMsgSharedChildDelete, [&] {
        QString sql = QStringLiteral("DELETE FROM CHILD_SERVERDATALIST WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC");
        // A row number limits the deletion to one child; with 0 all children of the slot are
        // removed.
        if (rec.RowNo > 0)
            sql += QStringLiteral(" AND ROWNO=:ROWNO");
        Statement del(m_dm.Def.IBTransactionDEF, sql);
        bindRecord(del, rec, sd.GroupId, 0);
        // DRIVELETTER is no record column, so bindRecord() leaves it unbound.
        del.set(QStringLiteral("DRIVELETTER"), letter);
        del.execute();
    });
    return true;
}

// Proposes a name for a new shared folder from the highest "sv" name in the mirror. With
// "/mnt/s/sv0007" as the highest and an increment of 1 the result is "sv0008". It asks the mirror
// and not the disk, and it creates nothing. Without a drive letter, or when the database fails,
// the answer is the fallback name.
QString TDataSentakuListCtl::NextServerFolderName(const QString &sharedRoot, int increment)
{
    const QString fallback = QStringLiteral("sv0001");
    const QString letter = DriveLetterOf(sharedRoot);
    if (letter.isEmpty())
        return fallback;
    int number = 0;
    try {
        connectDef();
        TransactionScope scope(m_dm.Def.IBTransactionDEF);
        // STARTING WITH: a "_" or "%" in the folder is not a wildcard.
        Statement st(m_dm.Def.IBTransactionDEF,
                     QStringLiteral("SELECT MAX(PASNAME) AS MAXPATH FROM SERVERDATALIST "
                                    "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME STARTING WITH :PREFIX)"));
        st.set(QStringLiteral("GROUPID"), m_dm.settings().GroupId)
            .set(QStringLiteral("DRIVELETTER"), letter)
            .set(QStringLiteral("PREFIX"), withoutTrailingSlash(sharedRoot) + QStringLiteral("/sv"));
        QString maxPath;
        if (const std::optional<Row> row = st.first())
            maxPath = (*row)[u"MAXPATH"].toString();
        scope.commit();
        bool ok = false;
        // The names are padded with zeros to four digits, so the greatest text is also the
        // greatest number, and its last four characters are that number. If the mirror has no such
        // folder, the text is empty, the conversion fails and counting starts from 0.
        number = maxPath.right(4).toInt(&ok);
        if (!ok)
            number = 0;
    } catch (const std::exception &) {
        return fallback;
    }
    return QStringLiteral("sv%1").arg(number + increment, 4, 10, QChar(u'0'));
}
