// The system database: its connection, the operator's settings (the SYSDEF row, the
// SYSTEMINI records, the operator's registry values), the typed registry SYSREG, the
// logon records and the era table.

#include "datastore/SystemDatabase.h"

#include "datastore/LogonMarks.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/DbFailure.h"
#include "depreciation/WarekiLib.h"
#include "firebird/RowWrite.h"

#include <QRegularExpression>

using datastore::failAs;
using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

// Text columns of SYSDEF and the record fields they fill.
struct TextColumn {
    const char *name;
    // A pointer to member lets one table drive both directions: fnGetSysDef writes through it into
    // a fresh record, and fnPutSysDef reads through it from SysDef.
    QString TSysDefRec::*field;
};
// Each name serves as the column name and, after a colon, as the parameter name. A row added here
// is loaded and saved without further code, but the column must exist in SYSDEF or the UPDATE
// fails.
const TextColumn kTextColumns[] = {
    {"DataDir", &TSysDefRec::DataDir},
    {"PrinterName", &TSysDefRec::PrinterName},
    {"FontName", &TSysDefRec::FontName},
    {"ZenkaiDrive", &TSysDefRec::ZenkaiDrive},
    {"SSTR", &TSysDefRec::SSTR},
};

// Colours of a new settings row (0x00BBGGRR); the accounting product's screens use them.
struct NewRowColour {
    const char *name;
    int value;
};
// Read the values as blue, green, red: 0x00E8D8C8 is blue E8, green D8, red C8. The decimal
// 14155735 is 0x00D7FFD7, and 0x7900 has a green part only. They are written only when fnGetSysDef
// has to create the operator's row; existing rows keep their colours.
const NewRowColour kNewRowColours[] = {
    {"ColHeaderColor", 0x00E8D8C8},  {"ColHeaderGradColor1", 0x00FFF8F0}, {"ColHeaderGradColor2", 0x00E8D8C8},
    {"ClientColor", 0x00FFFFFF},     {"ClientColor1", 0x00F0FFFF},        {"ClientColor2", 0x00FFF8F0},
    {"TotalColor", 0x00CCFFFF},      {"ActiveColor", 0x00FFE0C0},         {"NetColor1", 14155735},
    {"NetColor2", 14155735},         {"PLineColor1", 0x7900},             {"PLineColor2", 0x7900},
};

// Per-operator preference keys of the accounting product that the settings load
// creates and write back. editionOnly: written back only in editions 1 and 2.
struct PreferenceKey {
    const char16_t *key;
    // Bound as a reference, so building the table copies no string and does not depend on the type
    // words having been constructed before it.
    const QString &type;
    const char16_t *defaultText;
    bool editionOnly;
};
// The key text is the SCODE under which SYSREG stores the value, so changing a spelling here makes
// the load create a new row with the default and leaves the old value behind. The default text
// must be readable as the type beside it, because it goes through the same conversion as stored
// text.
const PreferenceKey kPreferenceKeys[] = {
    {u"摘要項目の編集モード", regtype::Integer, u"0", false},
    {u"消費税コード印刷区分", regtype::Integer, u"0", false},
    {u"試算表タイトル", regtype::Text, u"試　算　表", false},
    {u"２期試算表タイトル", regtype::Text, u"２期比較試算表", false},
    {u"次項目移動区分", regtype::Integer, u"0", true},
    {u"科目コード桁数", regtype::Integer, u"0", true},
    {u"補助コード桁数", regtype::Integer, u"0", true},
    {u"部門コード桁数", regtype::Integer, u"0", true},
    {u"仕訳日付フォーカス", regtype::Integer, u"0", true},
    {u"元帳１行出力区分", regtype::Integer, u"0", true},
    {u"元帳付箋マーク出力区", regtype::Integer, u"0", true},
    {u"連想辞書抽出条件区分", regtype::Integer, u"0", true},
};

// Unlike the two keys below, this one is read under a code for the whole group and not under the
// operator's own code; fnPutSysDef does not write it back.
const QString kDataBrokenCheckKey = QStringLiteral("データ破損チェック区");
const QString kDataPlaceKey = QStringLiteral("サーバのデータの場所");
// The shared data selection's "データリストを自動更新する": a registry key of its own, so
// that no bit of a settings column the accounting product also writes is taken.
const QString kSharedListAutoUpdateKey = QStringLiteral("共有データリスト自動更新");

const QString kSysInfoReadMessage = QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。");
const QString kSysInfoWriteMessage = QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。");

// Decides two things that have to agree on the edition: the dictionary defaults of a new SYSDEF
// row, and whether fnPutSysDef writes back the editionOnly preferences.
bool editionWithDictionary(const TSystemDef &settings)
{
    return settings.EditionFlag == 1 || settings.EditionFlag == 2;
}

// Builds one UPDATE from the two column lists, so that loading and saving cover the same columns.
// The text runs "UPDATE SYSDEF SET
// DataDir=:DataDir,...,MFTOP=:MFTOP,...,RESERVE5=:RESERVE5,SSTR=:SSTR WHERE OPCODE=:OPCODE".
QString updateSysDefSql()
{
    QString sql = QStringLiteral("UPDATE SYSDEF SET ");
    for (const TextColumn &c : kTextColumns) {
        // SSTR is held back for the end: every other column is added with a trailing comma, and
        // the last assignment must have none.
        if (QLatin1String(c.name) != QLatin1String("SSTR"))
            sql += QStringLiteral("%1=:%1,").arg(QLatin1String(c.name));
    }
    for (const QString &column : SysDefIntegerColumns())
        sql += QStringLiteral("%1=:%1,").arg(column);
    sql += QStringLiteral("SSTR=:SSTR WHERE OPCODE=:OPCODE");
    return sql;
}

} // namespace

// The transaction is built from IBDatabaseDEF, so that member has to be initialised first. Read
// committed matters to the code below: after losing an insert to another computer, a repeated
// SELECT in the same transaction can see the row that computer committed. The settings and the
// error reporter are held by reference and must outlive this object; later changes to the settings
// are seen by each call.
TSystemDatabase::TSystemDatabase(TSystemDef &settings, DbErrorReporter &errors)
    : IBTransactionDEF(IBDatabaseDEF, rdr::fb::TransactionParams::readCommitted())
    , m_settings(settings)
    , m_errors(errors)
{
}

// The upper-case names are also the keys of TSysDefRec::Values, so code that sets a value by name,
// such as RESERVE4 in fnPutSysDef, must use this spelling. The order has no effect on the data,
// since values are bound by name.
const QStringList &SysDefIntegerColumns()
{
    static const QStringList columns = {
        QStringLiteral("MFTOP"),           QStringLiteral("MFLEFT"),         QStringLiteral("MFWIDTH"),
        QStringLiteral("MFHEIGHT"),        QStringLiteral("LASTMENU"),       QStringLiteral("FONTSIZE"),
        QStringLiteral("FONTSTYLE"),       QStringLiteral("FONTCHARSET"),    QStringLiteral("FONTHEIGHT"),
        QStringLiteral("GRIDRESIZE"),      QStringLiteral("SHOWHINT"),       QStringLiteral("GRIDMAXROW"),
        QStringLiteral("GRIDRSIZ"),        QStringLiteral("CLIENTCOLOR"),    QStringLiteral("CLIENTCOLOR1"),
        QStringLiteral("CLIENTCOLOR2"),    QStringLiteral("CLIENTCOLOR3"),   QStringLiteral("FORECOLOR"),
        QStringLiteral("BORDERCOLOR"),     QStringLiteral("ACTIVECOLOR"),    QStringLiteral("THRUBORDERCOLOR"),
        QStringLiteral("COLHEADERCOLOR"),  QStringLiteral("FIXEDTOPCOLOR"),  QStringLiteral("ROWHEADERCOLOR"),
        QStringLiteral("FIXEDLEFTCOLOR"),  QStringLiteral("TOTALCOLOR"),     QStringLiteral("NETCOLOR1"),
        QStringLiteral("NETCOLOR2"),       QStringLiteral("PLINECOLOR1"),    QStringLiteral("PLINECOLOR2"),
        QStringLiteral("PREVIEWZOOM"),     QStringLiteral("PANELCOLOR"),     QStringLiteral("PANELBACKCOLOR"),
        QStringLiteral("MENUPRINTSW"),     QStringLiteral("SHOUHYOU"),       QStringLiteral("HOJWAIT"),
        QStringLiteral("DICSWITCH"),       QStringLiteral("DICTEKAUTO"),     QStringLiteral("DICTORAUTO"),
        QStringLiteral("DICUSEDNT"),       QStringLiteral("DICTYPE"),        QStringLiteral("DICNUM1"),
        QStringLiteral("DICNUM2"),         QStringLiteral("DICSORTTYPE"),    QStringLiteral("COLHEADERGRADCOLOR1"),
        QStringLiteral("COLHEADERGRADCOLOR2"), QStringLiteral("SHOWDATASENTAKU"), QStringLiteral("USERPRINT"),
        QStringLiteral("SWKTOTAL"),        QStringLiteral("SWKLINE"),        QStringLiteral("KINGAKUPLUS"),
        QStringLiteral("ZEROPRINT"),       QStringLiteral("SANKAKUPLUS"),    QStringLiteral("TEK_AUTOUP"),
        QStringLiteral("TOR_AUTOUP"),      QStringLiteral("RESERVE1"),       QStringLiteral("RESERVE2"),
        QStringLiteral("RESERVE3"),        QStringLiteral("RESERVE4"),       QStringLiteral("RESERVE5"),
    };
    return columns;
}

// ---------------------------------------------------------------------------------
// SYSDEF

void TSystemDatabase::fnGetSysDef()
{
    // Loads everything that belongs to the current operator: the SYSDEF row, SYSTEMINI records 10
    // and 20 and the registry values. It is not a pure read, because a missing SYSDEF row or
    // registry value is created with its defaults. OperatorCode, GroupId, EditionFlag and
    // ConnectionMode must be set in the settings beforehand.
    TSystemDef &sd = m_settings;
    const int opCode = sd.OperatorCode;
    failAs(QStringLiteral("TDM.fnGetSysDef"), kSysInfoReadMessage, [&] {
        // GetSysIni and funcGetSysReg, called further down, open scopes of their own on this same
        // transaction object while this one is still open.
        TransactionScope scope(IBTransactionDEF);
        Statement select(IBTransactionDEF, QStringLiteral("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE"));
        select.set(QStringLiteral("OPCODE"), opCode);
        std::optional<rdr::fb::Row> row = select.first();
        if (!row) {
            // Only columns whose starting value matters are named; the others get whatever default
            // the table gives them. The colour columns are appended to both lists in the same
            // loop, which keeps names and parameters in step.
            QString columns = QStringLiteral("OPCODE,SankakuPlus,DICSWITCH,DicTekAuto,DicTorAuto");
            QString values = QStringLiteral(":OPCODE,1,:DICSWITCH,:DicTekAuto,:DicTorAuto");
            for (const NewRowColour &c : kNewRowColours) {
                columns += u',' + QLatin1String(c.name);
                values += QStringLiteral(",:") + QLatin1String(c.name);
            }
            Statement insert(IBTransactionDEF, QStringLiteral("INSERT INTO SYSDEF(%1) VALUES(%2)").arg(columns, values));
            insert.set(QStringLiteral("OPCODE"), opCode);
            const bool dictionary = editionWithDictionary(m_settings);
            // With the dictionary (editions 1 and 2) the three columns start as 2, 2, 0; in other
            // editions they start as 0, 1, 1.
            insert.set(QStringLiteral("DICSWITCH"), dictionary ? 2 : 0)
                .set(QStringLiteral("DicTekAuto"), dictionary ? 2 : 1)
                .set(QStringLiteral("DicTorAuto"), dictionary ? 0 : 1);
            for (const NewRowColour &c : kNewRowColours)
                insert.set(QLatin1String(c.name), c.value);
            // The operator may log on at another computer at the same moment: the row
            // that computer wrote first is read below.
            rdr::fb::InsertIfStillAbsent(insert);
            // The read is repeated whether or not the insert took effect, so the record also holds
            // the columns the table filled in by default.
            row = select.first();
            if (!row)
                throw std::runtime_error("SYSDEF row missing after insert");
        }
        // Results are gathered in locals from here to the commit and copied to the members only
        // afterwards.
        TSysDefRec rec;
        for (const TextColumn &c : kTextColumns)
            rec.*c.field = row->optional(c.name).toString();
        for (const QString &column : SysDefIntegerColumns())
            rec.Values.insert(column, row->optional(column).toInt());

        TSysIniRec office;
        office.REC = 10;
        GetSysIni(office);
        TOfficeInfo info;
        // The text holds one NAME=value pair per line, with any of the three line endings. Lines
        // without an equals sign, blank ones included, are skipped, and if a name occurs twice the
        // last one counts.
        const QStringList lines = office.SSTR.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        for (const QString &line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString name = line.left(eq).trimmed().toUpper();
            // Only the first equals sign separates, so "NAME=A=B" gives the value "A=B". The name
            // is trimmed and compared in upper case, but the value keeps its spaces.
            const QString value = line.mid(eq + 1);
            if (name == QLatin1String("NAME"))
                info.Name = value;
            else if (name == QLatin1String("JYUSHO"))
                info.Jyusho = value;
            else if (name == QLatin1String("TEL"))
                info.Tel = value;
        }
        info.Reserve1 = office.Reserve1;
        info.Reserve2 = office.Reserve2;
        info.Reserve3 = office.Reserve3;
        TSysIniRec allData;
        allData.REC = 20;
        GetSysIni(allData);

        TRegValue value;
        // The code GroupId * 10000 + 9999 makes one value shared by the group: group 3 reads it
        // under 39999.
        funcGetSysReg(kDataBrokenCheckKey, regtype::Integer, QStringLiteral("1"), sd.GroupId * 10000 + 9999, value);
        // std::get throws if the variant does not hold an int, which ends the load before any
        // member has changed.
        const int brokenCheck = std::get<int>(value);
        funcGetSysReg(kDataPlaceKey, regtype::Integer, QStringLiteral("0"), opCode, value);
        const int dataPlace = std::get<int>(value);
        funcGetSysReg(kSharedListAutoUpdateKey, regtype::Logical, QStringLiteral("FALSE"), opCode, value);
        // A value that did not convert to a bool counts as off here and does not end the load.
        const bool sharedListAutoUpdate = std::holds_alternative<bool>(value) && std::get<bool>(value);
        QMap<QString, QString> preferences;
        for (const PreferenceKey &p : kPreferenceKeys) {
            const QString key = QString::fromUtf16(p.key);
            funcGetSysReg(key, p.type, QString::fromUtf16(p.defaultText), opCode, value);
            // Preferences are kept as text whatever their type, which lets one map hold them all
            // until fnPutSysDef writes them.
            preferences.insert(key, RegTextOfValue(value));
        }
        scope.commit();

        // Nothing from here on is reached when a read above throws, so a failed load leaves the
        // previous settings whole instead of mixing two operators' values.
        SysDef = rec;
        OfficeInfo = info;
        AllDataOpenFlag = allData.Reserve1;
        DataBrokenCheck = brokenCheck;
        ServerDataPlace = dataPlace;
        OperatorPreferences = preferences;
        sd.DataPath = rec.DataDir;
        // Local mode forces the current place to 0, while ServerDataPlace above keeps the stored
        // value.
        sd.CurrentDataPlace = sd.ConnectionMode == LOCAL ? 0 : dataPlace;
        // RESERVE4 is shared: bit 0 is the automatic store switch, and the era display setting is
        // derived from the same column below. A value of 5 therefore turns the switch on.
        sd.SharedAutoStore = (rec.Reserve(4) & 1) != 0;
        sd.SharedListAutoUpdate = sharedListAutoUpdate;
        SetWarekiDisplay(WarekiDisplayOfReserve4(rec.Reserve(4)));
    });
}

void TSystemDatabase::fnPutSysDef()
{
    // Saves what fnGetSysDef loaded, after copying the changed settings into SysDef. That load
    // must have run first: it fills the columns this method writes back unchanged, and it makes
    // sure the row exists, since an UPDATE that matches no row changes nothing and raises no
    // error.
    TSystemDef &sd = m_settings;
    SysDef.DataDir = sd.DataPath;
    SysDef.ZenkaiDrive = sd.SharedDrive.left(1);
    // Replaces bit 0 only, so the rest of the column survives: 5 becomes 4 with the switch off,
    // and 4 becomes 5 with it on.
    SysDef.setValue(QStringLiteral("RESERVE4"), (SysDef.Reserve(4) & ~1) | (sd.SharedAutoStore ? 1 : 0));
    failAs(QStringLiteral("TDM.fnPutSysDef"), kSysInfoWriteMessage, [&] {
        TransactionScope scope(IBTransactionDEF);
        // Built once and kept, which works because both column lists are fixed for the life of the
        // program.
        static const QString sql = updateSysDefSql();
        Statement update(IBTransactionDEF, sql);
        for (const TextColumn &c : kTextColumns)
            update.set(QLatin1String(c.name), SysDef.*c.field);
        for (const QString &column : SysDefIntegerColumns())
            update.set(column, SysDef.value(column));
        update.set(QStringLiteral("OPCODE"), sd.OperatorCode);
        update.execute();
        scope.commit();
    });

    // The registry values are written outside the SYSDEF scope, one call each, so an error in one
    // of them does not take back the row already saved.
    ServerDataPlace = sd.ConnectionMode == LOCAL ? 0 : sd.CurrentDataPlace;
    PutOperatorSysReg(kDataPlaceKey, regtype::Integer, ServerDataPlace);
    PutOperatorSysReg(kSharedListAutoUpdateKey, regtype::Logical, sd.SharedListAutoUpdate);
    const bool dictionary = editionWithDictionary(m_settings);
    for (const PreferenceKey &p : kPreferenceKeys) {
        if (p.editionOnly && !dictionary)
            continue;
        const QString key = QString::fromUtf16(p.key);
        // A key missing from the map means it was never loaded; skipping it keeps the stored value
        // from being overwritten with an empty text.
        if (OperatorPreferences.contains(key))
            PutOperatorSysReg(key, p.type, OperatorPreferences.value(key));
    }
}

// ---------------------------------------------------------------------------------
// Logon records

void TSystemDatabase::DeleteLogonInfo()
{
    // Removes the logon row of this session. Run modes 1 to 3 do not use the operator's code but
    // one made from the group: for group 3, modes 1 and 2 give 30001 and mode 3 gives 30002.
    const TSystemDef &sd = m_settings;
    int opCode = sd.OperatorCode;
    if (sd.RunMode == 1 || sd.RunMode == 2)
        opCode = sd.GroupId * 10000 + 1;
    else if (sd.RunMode == 3)
        opCode = sd.GroupId * 10000 + 2;
    failAs(QStringLiteral("TDM.DeleteLogonInfo"), QStringLiteral("ログイン情報の削除に失敗しました。"), [&] {
        TransactionScope scope(IBTransactionDEF);
        Statement st(IBTransactionDEF, QStringLiteral("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE"));
        st.set(QStringLiteral("OPCODE"), opCode);
        st.execute();
        scope.commit();
        // Comes after the commit, so the logon's mark is kept if the delete fails.
        logonmarks::ForgetLogon(sd, opCode);
    });
}

void TLoginUserList::clear()
{
    m_entries.clear();
    m_lines.clear();
}

// Adds to both lists together, so an index into the display lines also finds the full record. The
// name is filled in last, so a percent sign in it is not taken for a placeholder.
void TLoginUserList::add(const TLoginUserListRec &rec)
{
    m_entries.push_back(rec);
    m_lines.append(QStringLiteral("%1:%2").arg(rec.OperatorCode).arg(rec.OperatorName));
}

// Replaces the list with the logons of one group. The old entries go before the query runs, so
// after an error they are not shown as current; the arguments are remembered either way.
void TLoginUserListOnDef::Execute(int groupId, int operatorCode, bool includeSelf)
{
    clear();
    m_groupId = groupId;
    m_operatorCode = operatorCode;
    m_includeSelf = includeSelf;
    const QString message = QStringLiteral("ログインユーザーリストの取得に失敗しました。");
    failAs(QStringLiteral("TLoginUserListOnDef.Execute"), message, [&] {
        TransactionScope scope(m_def.IBTransactionDEF);
        // The inner join drops logons whose operator has no row in OPERATOR for the same group.
        // Grouping merges repeated logons from one computer, while an operator logged on at two
        // computers appears twice.
        QString sql = QStringLiteral("SELECT L.OPERATORCODE,L.PCNAME,O.OPNAME FROM LOGONUSERLIST L "
                                     "INNER JOIN OPERATOR O ON(L.GROUPID=O.GROUPID AND L.OPERATORCODE=O.OPCODE) "
                                     "WHERE L.GROUPID=:GROUPID ");
        if (!includeSelf)
            sql += QStringLiteral("AND L.OPCODE<>:OPCODE ");
        sql += QStringLiteral("GROUP BY L.OPERATORCODE,L.PCNAME,O.OPNAME ORDER BY L.OPERATORCODE");
        Statement st(m_def.IBTransactionDEF, sql);
        st.set(QStringLiteral("GROUPID"), groupId);
        // Bound under the same condition that put the parameter into the SQL; the two tests must
        // change together.
        if (!includeSelf)
            st.set(QStringLiteral("OPCODE"), operatorCode);
        rdr::fb::ResultSet rs = st.open();
        while (rs.next()) {
            const rdr::fb::Row &row = rs.row();
            add({row[u"OPERATORCODE"].toInt(), row[u"OPNAME"].toString(), row[u"PCNAME"].toString()});
        }
        rs.close();
        scope.commit();
    });
}

// ---------------------------------------------------------------------------------
// SYSTEMINI

void TSystemDatabase::GetSysIni(TSysIniRec &rec)
{
    // The caller passes the record number in rec.REC and gets the rest filled in. Everything else
    // is reset first, so a missing record yields default values and no leftovers from an earlier
    // read.
    const int recNo = rec.REC;
    rec = TSysIniRec{};
    rec.REC = recNo;
    failAs(QStringLiteral("TDM.GetSysIni"), kSysInfoReadMessage, [&] {
        TransactionScope scope(IBTransactionDEF);
        Statement st(IBTransactionDEF, QStringLiteral("SELECT RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI "
                                                      "WHERE REC=:REC"));
        st.set(QStringLiteral("REC"), recNo);
        rdr::fb::ResultSet rs = st.open();
        std::vector<rdr::fb::Row> rows;
        while (rs.next())
            rows.push_back(rs.row());
        // Exactly one row is required; with none or several the record stays at its defaults, and
        // no error is raised.
        if (rows.size() == 1) {
            const rdr::fb::Row &row = rows.front();
            rec.Reserve1 = row[u"RESERVE1"].toInt();
            rec.Reserve2 = row[u"RESERVE2"].toInt();
            rec.Reserve3 = row[u"RESERVE3"].toInt();
            rec.Reserve4 = row[u"RESERVE4"].toInt();
            rec.Reserve5 = row[u"RESERVE5"].toInt();
            rec.SSTR = row[u"SSTR"].toString();
        }
        scope.commit();
    });
}

void TSystemDatabase::SetSysIni(const TSysIniRec &rec)
{
    // Writes all six value columns, so a caller that wants to change one field should fill the
    // record with GetSysIni first, or the others are overwritten.
    failAs(QStringLiteral("TDM.SetSysIni"), kSysInfoWriteMessage, [&] {
        rdr::fb::UpdateOrInsertRow(IBTransactionDEF, QStringLiteral("SYSTEMINI"), {{QStringLiteral("REC"), qint64(rec.REC)}},
                                   {{QStringLiteral("RESERVE1"), qint64(rec.Reserve1)},
                                    {QStringLiteral("RESERVE2"), qint64(rec.Reserve2)},
                                    {QStringLiteral("RESERVE3"), qint64(rec.Reserve3)},
                                    {QStringLiteral("RESERVE4"), qint64(rec.Reserve4)},
                                    {QStringLiteral("RESERVE5"), qint64(rec.Reserve5)},
                                    {QStringLiteral("SSTR"), rec.SSTR}});
    });
}

// ---------------------------------------------------------------------------------
// Era table

void TSystemDatabase::LoadGengoTable()
{
    TGengoArray rows;
    // Caught here and not passed to failAs, because a failure has a usable outcome and need not
    // reach the caller.
    try {
        TransactionScope scope(IBTransactionDEF);
        Statement st(IBTransactionDEF,
                     QStringLiteral("SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO ORDER BY YEAROFFSET DESC"));
        rdr::fb::ResultSet rs = st.open();
        while (rs.next()) {
            const rdr::fb::Row &row = rs.row();
            rows.append({row[u"GNAME"].toString(), row[u"GSIGN"].toString(), row[u"STARTDATE"].toDate(),
                         row[u"YEAROFFSET"].toInt()});
        }
        scope.commit();
    } catch (const std::exception &) {
        // A system database without a usable era table falls back to the built-in eras.
        rows.clear();
    }
    // Runs after success and failure alike. Rows read before an error have been cleared, so a
    // half-read table is never handed over.
    SetGengoRows(rows);
}

// Connects on first use; an empty host means the server host from the settings. An open connection
// is kept and gives true even if another host is asked for, so changing hosts needs a disconnect
// first.
bool TSystemDatabase::fnAccDefConnected(const QString &hostArg)
{
    const QString host = hostArg.isEmpty() ? m_settings.ServerHost : hostArg;
    if (IBDatabaseDEF.isConnected())
        return true;
    return failAs(QStringLiteral("TDM.fnAccDefConnected"), QStringLiteral("システムデータベースの接続処理に失敗しました。"), [&] {
        IBDatabaseDEF.attach(datastore::ConnectionString(m_settings, host, m_settings.SystemDataFolder,
                                                         datastore::DataDefFileName(m_settings)),
                             datastore::ConnectionParams(m_settings));
        return IBDatabaseDEF.isConnected();
    });
}

// Any one of the three grounds is enough. AllDataOpenFlag comes from SYSTEMINI record 20, so the
// answer is complete only after fnGetSysDef has run.
bool TSystemDatabase::IsAllDataOperator() const
{
    return AllDataOpenFlag == 1 || OperatorUnrestricted || m_settings.JobLevel == 9;
}

void TSystemDatabase::funcGetSysReg(const QString &key, const QString &typeWord, const QString &defaultText, int operatorCode,
                                   TRegValue &value)
{
    // Set before the database is touched, so the caller holds the default if the read fails.
    value = RegValueFromText(typeWord, defaultText, false);
    failAs(QStringLiteral("TDM.funcGetSysReg"), QStringLiteral("システム共通変数の取得に失敗しました。"), [&] {
        TransactionScope scope(IBTransactionDEF);
        Statement select(IBTransactionDEF, QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
        select.set(QStringLiteral("OPCODE"), operatorCode).set(QStringLiteral("SCODE"), key);
        QString text = defaultText;
        if (const auto row = select.first()) {
            // The stored type is not read: the caller's typeWord decides how the text is
            // converted, so every user of a key has to pass the same type.
            text = row->at(0).toString();
        } else {
            Statement insert(IBTransactionDEF,
                             QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
            insert.set(QStringLiteral("OPCODE"), operatorCode)
                .set(QStringLiteral("SCODE"), key)
                .set(QStringLiteral("STYPE"), typeWord)
                .set(QStringLiteral("STEXT"), defaultText);
            // False means another connection added the row after the first SELECT. Its text is
            // then read and wins over the default, so both computers end up with the same value.
            if (!rdr::fb::InsertIfStillAbsent(insert)) {
                if (const auto added = select.first())
                    text = added->at(0).toString();
            }
        }
        scope.commit();
        value = RegValueFromText(typeWord, text, false);
    });
}

void TSystemDatabase::GetOperatorSysReg(const QString &key, const QString &typeWord, const QString &defaultText, TRegValue &value)
{
    funcGetSysReg(key, typeWord, defaultText, m_settings.OperatorCode, value);
}

void TSystemDatabase::PutOperatorSysReg(const QString &key, const QString &typeWord, const TRegValue &value)
{
    funcPutSysReg(key, typeWord, value, m_settings.OperatorCode);
}

void TSystemDatabase::funcPutSysReg(const QString &key, const QString &typeWord, const TRegValue &value, int operatorCode)
{
    // The row is found by operator code and key together, so the same key can hold a different
    // value for each operator.
    failAs(QStringLiteral("TDM.funcPutSysReg"), QStringLiteral("システム共通変数の保存に失敗しました。"), [&] {
        rdr::fb::UpdateOrInsertRow(IBTransactionDEF, QStringLiteral("SYSREG"),
                                   {{QStringLiteral("OPCODE"), qint64(operatorCode)}, {QStringLiteral("SCODE"), key}},
                                   {{QStringLiteral("STEXT"), RegTextOfValue(value)}}, {{QStringLiteral("STYPE"), typeWord}});
    });
}

// Takes the two path parts that follow a DATA or CB_DATA folder, in any letter case:
// "/x/DATA/12/3" gives "12" and "3", and "/x/cb_data/7" gives "7" and an empty rowNo. Without such
// a folder both stay empty. The outputs are cleared before the path is copied, so folder must not
// be the same string as either of them.
void TSystemDatabase::SplitLocalDataPath(const QString &folder, QString &rec, QString &rowNo)
{
    rec.clear();
    rowNo.clear();
    QString path = folder;
    while (path.endsWith(u'/'))
        path.chop(1);
    const QStringList parts = path.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].compare(QStringLiteral("DATA"), Qt::CaseInsensitive) == 0
            || parts[i].compare(QStringLiteral("CB_DATA"), Qt::CaseInsensitive) == 0) {
            if (i + 1 < parts.size())
                rec = parts[i + 1];
            if (i + 2 < parts.size())
                rowNo = parts[i + 2];
            // The first match from the left decides; later folders of the same name are not looked
            // at.
            return;
        }
    }
}

void TSystemDatabase::GetDataListRecNo(const QString &folder, int &rec, int &rowNo)
{
    // Zero in both outputs stands for "not found" and is also the result for a blank folder.
    rec = 0;
    rowNo = 0;
    if (folder.trimmed().isEmpty())
        return;
    // Local data is identified by its path alone, without a query. In the other modes the folder
    // is looked up in DATALIST within the current group, ignoring case, and rowNo stays 0.
    if (m_settings.ConnectionMode == LOCAL) {
        QString recText, rowText;
        SplitLocalDataPath(folder, recText, rowText);
        rec = recText.toInt(); // non-numbers give 0
        rowNo = rowText.toInt();
        return;
    }
    failAs(QStringLiteral("TDM.GetDataListRecNo"), QString(), [&] {
        TransactionScope scope(IBTransactionDEF);
        Statement st(IBTransactionDEF, QStringLiteral("SELECT REC FROM DATALIST "
                                                      "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        st.set(QStringLiteral("GROUPID"), m_settings.GroupId).set(QStringLiteral("PASNAME"), folder.toUpper());
        rdr::fb::ResultSet rs = st.open();
        while (rs.next())
            rec = rs.row()[QStringLiteral("REC")].toInt();
        rs.close();
        scope.commit();
    });
}
