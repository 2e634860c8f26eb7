/*
 * Brings the system or a company database up to the newest version by running one SQL script per
 * version step through isql as a child process. PrepareUpdate() has to come first: it sets the
 * kind, finds the current version and fixes the range of pending steps that Run() works through.
 * Run() checks that nobody else uses the database, takes one backup if a pending step calls for
 * it, and hands each step to RunStep(), which writes the text from BuildScript() to a file for
 * RunScript(). The first failed step ends the run; the backup is then restored or, without one,
 * the version record is set back.
 */
#include "datastore/DbUpdate.h"

#include "config/SystemDef.h"
#include "datastore/AccInfo.h"
#include "datastore/BackupRestoreThread.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "firebird/Statement.h"
#include "platform/AtomicFile.h"
#include "platform/Cp932.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <span>

using platform::MessageKind;

namespace {

QString versionText(const TDbVersion &v)
{
    return QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Revision);
}

// An entry is matched to the steps of DbVersionSteps() by its version alone, so the order of the
// tables has no effect, and an entry whose version is not among those steps is ignored.
struct StepText {
    TDbVersion version;
    const char16_t *title;
    std::initializer_list<const char *> files;
};

// Titles of the steps, and the external files of the steps whose statements this
// program carries (the rest write their version record only).
const StepText kSystemTexts[] = {
    {{0, 3, 1}, u"共有サーバー対応", {}},
    {{0, 3, 2}, u"システムユーザーの追加", {}},
    {{0, 3, 3}, u"分析オペレータの追加", {}},
    {{1, 0, 1}, u"データフォルダ名の大文字化", {}},
    {{3, 0, 0}, u"古いデータの更新禁止", {}},
    {{3, 0, 5}, u"合算・分散データ", {}},
    {{3, 0, 7}, u"処理制御ページの番号変更", {}},
    {{4, 0, 0}, u"データコード・元号・コード体系", {}},
    {{4, 0, 2}, u"データ破損チェック", {}},
    {{5, 0, 0}, u"データの場所", {}},
    {{7, 0, 0}, u"新しいデータ形式への変換", {}},
    {{7, 0, 4}, u"消費税：特定課税仕入", {}},
    {{8, 0, 0}, u"マイナンバー制度", {}},
    {{8, 0, 2}, u"メニュー起動制御の変更", {}},
    {{9, 0, 4}, u"仕訳・元帳の入力方式設定の変更", {}},
};

const StepText kCompanyTexts[] = {
    {{0, 1, 1}, u"減価償却テーブル・三期比較", {}},
    {{0, 1, 3}, u"監査テーブル", {}},
    {{0, 1, 4}, u"キャッシュフロー計算書テーブル", {}},
    {{1, 0, 0}, u"初回リリース", {}},
    {{2, 0, 0}, u"次世代データ形式への変換", {}},
    {{3, 0, 0}, u"次世代データ形式への変換", {}},
    {{4, 0, 0}, u"次世代データ形式への変換", {}},
    {{4, 0, 2}, u"消費税の仕入税額控除要件・減価償却（平成23年12月改正）", {}},
    {{5, 0, 0}, u"次世代データ形式への変換", {}},
    {{6, 0, 0}, u"次世代データ形式への変換", {}},
    {{6, 1, 0}, u"消費税改正（平成26年4月）", {}},
    {{7, 0, 0}, u"次世代データ形式への変換（個人・農業）", {}},
    {{8, 0, 0}, u"次世代データ形式への変換（マイナンバー）", {}},
    {{9, 0, 0}, u"次世代データ形式への変換", {}},
    {{10, 0, 0}, u"固定資産台帳の定率法・取得価額調整", {"tmzup01.sql"}},
};

// DbVersionSteps() decides which steps exist and in what order; the text tables only add titles
// and files. A step without an entry keeps the general title and has no files, so its script
// carries little more than the version record.
std::vector<TDbUpdateListRec> buildList(TDbKind kind)
{
    std::vector<TDbUpdateListRec> list;
    for (const TDbVersionStep &s : DbVersionSteps(kind)) {
        TDbUpdateListRec rec;
        rec.Version = s.Version;
        // PrepareUpdate() adds these weights up; one pending step with weight 1 is enough for a
        // backup before the run.
        rec.BackupWeight = s.Backup ? 1 : 0;
        rec.Title = QStringLiteral("データベースの更新");
        const std::span<const StepText> texts = kind == DbKindSystem ? std::span<const StepText>(kSystemTexts)
                                                                     : std::span<const StepText>(kCompanyTexts);
        for (const StepText &t : texts) {
            if (t.version == s.Version) {
                rec.Title = QString::fromUtf16(t.title);
                for (const char *f : t.files)
                    rec.Files << QString::fromLatin1(f);
            }
        }
        rec.Description = QStringLiteral("Ver.%1：%2").arg(versionText(rec.Version), rec.Title);
        list.push_back(rec);
    }
    return list;
}

// The version record of a step comes before the external files' statements from these
// versions on, after the statements before them.
bool recordFirst(TDbKind kind, const TDbVersion &v)
{
    // Company step 5.0.0 thus writes its record after its statements, and 6.0.0 before them.
    // BuildScript() commits right after the record, so with the record first a failing statement
    // leaves the new version stored, which rewindVersion() or the restore has to undo.
    return kind == DbKindSystem ? v >= TDbVersion{7, 0, 0} : v >= TDbVersion{5, 0, 5};
}

// A missing external file ends the step in these; before them it is skipped.
bool filesRequired(TDbKind kind, const TDbVersion &v)
{
    // The system database is compared for equality: 9.0.4 skips a missing file just as 7.0.4 does.
    // For a company database every version from 7.0.3 on needs its files.
    if (kind == DbKindSystem)
        return v == TDbVersion{8, 0, 0} || v == TDbVersion{8, 0, 2};
    return v >= TDbVersion{7, 0, 3};
}

// All names are tried beside the program before PATH is searched, so the last name found in the
// program folder wins over the first name found on PATH. An empty result means that no tool was
// found.
QString findTool(const QString &programFolder, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QString beside = platform::joinPath(programFolder, QString::fromLatin1(name));
        if (!programFolder.isEmpty() && QFileInfo(beside).isExecutable())
            return beside;
    }
    for (const char *name : names) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// An empty file readable by its owner only, so that what the tool writes into it stays so.
bool createPrivateFile(const QString &path)
{
    // NewOnly refuses a file that exists, so the output of an earlier run has to be removed first.
    // The permissions are set while the file is still empty, before isql is started.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// A file that cannot be opened gives the same result as an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Both lists are built at the first call, whichever kind is asked for, and live until the program
// ends. References to them, and the pointers Pending() takes into them, therefore stay valid.
const std::vector<TDbUpdateListRec> &DbUpdateList(TDbKind kind)
{
    static const std::vector<TDbUpdateListRec> system = buildList(DbKindSystem);
    static const std::vector<TDbUpdateListRec> company = buildList(DbKindCompany);
    return kind == DbKindSystem ? system : company;
}

TDbUpdater::TDbUpdater(TDM &dm)
    : m_dm(dm)
{
}

QString TDbUpdater::ScriptPath() const
{
    return platform::joinPath(m_dm.settings().WorkFolder, QStringLiteral("tmzdataup.sql"));
}

QString TDbUpdater::OutputPath() const
{
    return platform::joinPath(m_dm.settings().WorkFolder, QStringLiteral("tmzdataup.log"));
}

QString TDbUpdater::BackupPath() const
{
    return platform::joinPath(m_dm.settings().TempFolder, QStringLiteral("dataup.fbk"));
}

// The path carries no host name. BuildScript() forms the same path for its CONNECT line and puts
// the server in front there.
QString TDbUpdater::DatabasePath() const
{
    const TSystemDef &sd = m_dm.settings();
    return Kind == DbKindSystem ? platform::joinPath(sd.SystemDataFolder, datastore::DataDefFileName(sd))
                                : platform::joinPath(sd.DataPath, datastore::DataFileName(sd));
}

QString TDbUpdater::ToolPath() const
{
    // Debian-based systems install Firebird's tool as isql-fb, and plain isql can be the unixODBC
    // program there, so the order of the names matters.
    return findTool(m_dm.settings().ProgramFolder, {"isql-fb", "isql"});
}

// Steps held in m_steps take the place of the built-in list. Pending() points into whichever list
// is returned, so m_steps must not change while a run is going on.
const std::vector<TDbUpdateListRec> &TDbUpdater::Steps() const
{
    return m_steps.empty() ? DbUpdateList(TDbKind(Kind)) : m_steps;
}

// Position i in the result belongs to entry i of StepStatus and to the index passed to
// onStepFinished, not to the position in the full list. FirstPending is -1 when there is nothing
// to do, and the result is then empty.
std::vector<const TDbUpdateListRec *> TDbUpdater::Pending() const
{
    std::vector<const TDbUpdateListRec *> out;
    if (FirstPending < 0)
        return out;
    const std::vector<TDbUpdateListRec> &list = Steps();
    for (int i = FirstPending; i <= LastPending; ++i)
        out.push_back(&list[size_t(i)]);
    return out;
}

// Connects if necessary and gives the transaction to work in, or nullptr when the connection
// fails. openedHere becomes true just for a company database connected by this call, which the
// caller then releases; a system database connected here stays connected.
rdr::fb::Transaction *TDbUpdater::versionTransaction(bool &openedHere)
{
    openedHere = false;
    if (Kind == DbKindSystem) {
        if (!m_dm.Def.IBDatabaseDEF.isConnected() && !m_dm.Def.fnAccDefConnected())
            return nullptr;
        return &m_dm.Def.IBTransactionDEF;
    }
    if (!m_dm.Dat.IBDatabaseDAT.isConnected()) {
        if (!m_dm.fnAccDatConnected({}, m_dm.settings().DataPath, false))
            return nullptr;
        openedHere = true;
    }
    return &m_dm.Dat.IBTransactionDAT;
}

// A system database holds one row for each step done, so the descending order picks the highest:
// of 7.0.4 and 8.0.0 it returns 8.0.0. When the connection fails, the query fails or the table has
// no row, the result is a default TDbVersion.
TDbVersion TDbUpdater::readVersion()
{
    TDbVersion v;
    const QString table = Kind == DbKindSystem ? QStringLiteral("VERSION") : QStringLiteral("ACCVERSION");
    m_dm.errors().run(QStringLiteral("TDbUpdateBox.SetDbVersion"), QStringLiteral("データベースバージョンの取得に失敗しました。"), [&] {
        bool opened = false;
        rdr::fb::Transaction *t = versionTransaction(opened);
        if (!t)
            return;
        {
            // The inner block ends the transaction scope before AccDatRelease() gives up the
            // connection it runs on.
            rdr::fb::TransactionScope scope(*t);
            rdr::fb::Statement st(*t, QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM ") + table
                                          + QStringLiteral(" ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
            if (const auto row = st.first())
                v = {(*row)[u"MAJOR"].toInt(), (*row)[u"MINOR"].toInt(), (*row)[u"REV"].toInt()};
            scope.commit();
        }
        if (opened)
            m_dm.AccDatRelease(m_dm.settings().DataPath, false, false);
    });
    return v;
}

// Any kind other than DbKindSystem is taken as a company database. Kind has to be set before
// Steps() and readVersion() are called, as both depend on it. A version passed in spares reading
// it from the database. The list must hold at least one step and run in ascending order, because
// its last entry is taken as the newest.
void TDbUpdater::PrepareUpdate(int kind, const QString &versionTextGiven)
{
    Kind = kind == DbKindSystem ? DbKindSystem : DbKindCompany;
    UpdateNeeded = false;
    FirstPending = LastPending = -1;
    BackupWeightSum = 0;
    Succeeded = false;
    StepStatus.clear();
    const std::vector<TDbUpdateListRec> &list = Steps();
    Newest = list.back().Version;
    Current = versionTextGiven.isEmpty() ? readVersion() : ParseDbVersion(versionTextGiven);
    // The first step above Current starts the range and the end of the list closes it. With steps
    // 8.0.0, 9.0.0 and 10.0.0 and Current at 8.0.0, FirstPending is 1 and LastPending is 2.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].Version > Current) {
            FirstPending = int(i);
            LastPending = int(list.size()) - 1;
            UpdateNeeded = true;
            break;
        }
    }
    // Each pending step gets an empty status here, because Run() assigns the entries by index.
    for (const TDbUpdateListRec *step : Pending()) {
        BackupWeightSum += step->BackupWeight;
        StepStatus << QString();
    }
}

// ---------------------------------------------------------------------------------
// One step

QString TDbUpdater::BuildScript(const TDbUpdateListRec &step, QString *missingFile)
{
    // Puts the script together: a comment line, CONNECT, the step's statements and its version
    // record in the order recordFirst() gives, and EXIT. An empty result means that a required
    // file could not be opened, whose path is then in missingFile; a finished script is never
    // empty.
    const TSystemDef &sd = m_dm.settings();
    const TDbKind kind = TDbKind(Kind);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    QStringList lines;
    lines << QStringLiteral("/* %1,%2,%3 */").arg(now, sd.ComputerName).arg(sd.OperatorCode) << QString();
    // The user and password come from isql's environment, never from the script.
    const QString folder = kind == DbKindSystem ? sd.SystemDataFolder : sd.DataPath;
    const QString file = kind == DbKindSystem ? datastore::DataDefFileName(sd) : datastore::DataFileName(sd);
    const QString database = platform::joinPath(folder, file);
    if (!sd.ServerHost.isEmpty())
        lines << QStringLiteral("CONNECT '%1:%2';").arg(sd.ServerHost, database);
    else
        lines << QStringLiteral("CONNECT '%1';").arg(database);
    const bool external = !step.Files.isEmpty();
    if (external)
        lines << QStringLiteral("SET NAMES SJIS_0208;");

    // The step's own statements come before the lines of its files, and the files follow in the
    // order they are listed.
    QStringList body = step.Statements;
    for (const QString &name : step.Files) {
        // The file is left out before it is looked for, so for such data its absence does not end
        // the step.
        if (kind == DbKindCompany && name == QStringLiteral("tmzup04.sql") && m_dm.Dat.AccInfo.DataType == 3
            && m_dm.Dat.AccInfo.CodeType == 1)
            continue;
        // The folder name is the three version numbers without dots: the file of company step
        // 10.0.0 is looked for as "1000/tmzup01.sql" below SqlFolder.
        const QString path = platform::joinPath(
            platform::joinPath(sd.SqlFolder, QStringLiteral("%1%2%3").arg(step.Version.Major).arg(step.Version.Minor).arg(step.Version.Revision)),
            name);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            if (filesRequired(kind, step.Version)) {
                if (missingFile)
                    *missingFile = path;
                return {};
            }
            continue;
        }
        // The files are read as UTF-8, while RunStep() encodes the whole script in CP932. Line
        // ends are taken off because the lines are joined with "\r\n" at the end; blank lines are
        // dropped.
        for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n')) {
            QString l = line;
            if (l.endsWith(u'\r'))
                l.chop(1);
            if (!l.trimmed().isEmpty())
                body << l;
        }
    }
    QStringList record;
    const QString memo = now;
    // The system database gains a row with each step, while a company database has its single
    // record REC=1 overwritten. rewindVersion() follows the same difference: it deletes the row in
    // one case and writes the old numbers back in the other.
    if (kind == DbKindSystem)
        record << QStringLiteral("INSERT INTO VERSION(MAJOR,MINOR1,MINOR2,MEMO) VALUES(%1,%2,%3,'%4');")
                      .arg(step.Version.Major).arg(step.Version.Minor).arg(step.Version.Revision).arg(memo);
    else
        record << QStringLiteral("UPDATE ACCVERSION SET MAJOR=%1,MINOR1=%2,MINOR2=%3,MEMO='%4'")
                      .arg(step.Version.Major).arg(step.Version.Minor).arg(step.Version.Revision).arg(memo)
               << QStringLiteral("WHERE REC=1;");
    // With the record last, this also commits the data changes of the statements before it. With
    // the record first, it commits the version before those statements have run.
    record << QStringLiteral("COMMIT;");
    if (recordFirst(kind, step.Version))
        lines << record << body;
    else
        lines << body << record;
    // EXIT makes isql commit what is still open, where QUIT would roll it back; statements that
    // come after the record's COMMIT rely on this.
    lines << QStringLiteral("EXIT;");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

int TDbUpdater::RunStep(const TDbUpdateListRec &step)
{
    QString missing;
    const QString script = BuildScript(step, &missing);
    // A script that was built holds at least its CONNECT and EXIT lines, so empty can only mean
    // the missing file.
    if (script.isEmpty()) {
        m_dm.errors().desktop().showMessage(MessageKind::Warning,
                                            QStringLiteral("更新ファイル(%1)が見つかりません。\r処理を中止します。").arg(missing));
        return StepFileMissing;
    }
    QString reason;
    // A script that cannot be written also gives StepFileMissing, after a message with the reason.
    // Mode 0600 keeps it readable by its owner alone.
    if (!platform::AtomicFile::replace(ScriptPath(), cp932::encode(script), &reason, 0600)) {
        m_dm.ShowErrorDetail(QStringLiteral("Ver %1のデータベース更新に失敗しました。").arg(versionText(step.Version)), reason);
        return StepFileMissing;
    }
    return RunScript(versionText(step.Version));
}

// Runs whatever script lies at ScriptPath(); version serves the failure message only. The step
// counts as failed according to the text isql wrote, not its exit code.
int TDbUpdater::RunScript(const QString &version)
{
    const TSystemDef &sd = m_dm.settings();
    platform::DesktopServices &desktop = m_dm.errors().desktop();
    const QString script = ScriptPath();
    const QString output = OutputPath();
    if (!QFileInfo::exists(script)) {
        desktop.showMessage(MessageKind::Warning, QStringLiteral("更新ファイル(%1)が見つかりません。\r処理を中止します。").arg(script));
        return StepFileMissing;
    }
    const QString tool = ToolPath();
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), sd.DbUser);
    env.insert(QStringLiteral("ISC_PASSWORD"), sd.DbPassword);
    isql.setProcessEnvironment(env);
    // With the null device as its input, isql meets the end of input instead of waiting for
    // someone to type.
    isql.setStandardInputFile(QProcess::nullDevice());
    isql.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!tool.isEmpty() && createPrivateFile(output)) {
        // -e echoes the statements into the output and -m sends the error messages there too;
        // without -m, OutputTellsFailure() would not find them in the file.
        isql.start(tool, {QStringLiteral("-i"), script, QStringLiteral("-e"), QStringLiteral("-m"), QStringLiteral("-o"), output});
    }
    // If the output file could not be created, isql was not started; waitForStarted() then returns
    // false, and that case ends here as well.
    if (tool.isEmpty() || !isql.waitForStarted()) {
        desktop.showMessage(MessageKind::Warning, QStringLiteral("ISQL.EXEが起動できません。\r処理を中止します。"));
        return StepToolNotStarted;
    }
    while (!isql.waitForFinished(300)) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    int result = StepDone;
    if (OutputTellsFailure(cp932::decode(fileBytes(output)))) {
        desktop.showMessage(MessageKind::Error, QStringLiteral("Ver %1のデータベース更新に失敗しました。").arg(version));
        QDir().mkpath(sd.LogFolder);
        // ErrDataup.txt holds the output of the latest failure alone, while ErrDataup.log collects
        // the outputs of all of them.
        platform::AtomicFile::replace(platform::joinPath(sd.LogFolder, QStringLiteral("ErrDataup.txt")), fileBytes(output),
                                      nullptr, 0600);
        QFile log(platform::joinPath(sd.LogFolder, QStringLiteral("ErrDataup.log")));
        if (log.open(QIODevice::Append)) {
            log.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            log.write(fileBytes(output));
        }
        result = StepToolError;
    }
    // The script goes after a failed run as well, so each call of RunScript() needs a newly
    // written one.
    QFile::remove(script);
    return result;
}

// Output of up to two lines passes whatever it says. A final line break does not start a new line:
// "a\r\nb\r\n" counts as two lines and gives false, while three lines with "Statement failed"
// among them give true. The search is case-sensitive.
bool TDbUpdater::OutputTellsFailure(const QString &output)
{
    QString text = output;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    const qsizetype lines = text.isEmpty() ? 0 : text.count(u'\n') + 1;
    return lines > 2 && (text.contains(QStringLiteral("failed")) || text.contains(QStringLiteral("Error")));
}

// ---------------------------------------------------------------------------------
// The run

bool TDbUpdater::exclusiveUse()
{
    // Tells whether the update may go ahead, showing the reason when others are at work. The
    // system database is judged by its list of logged-in users, a company database by its
    // information record and its connections.
    TSystemDef &sd = m_dm.settings();
    platform::DesktopServices &desktop = m_dm.errors().desktop();
    if (Kind == DbKindSystem) {
        TLoginUserListOnDef users(m_dm.Def);
        try {
            if (!m_dm.Def.IBDatabaseDEF.isConnected())
                m_dm.Def.fnAccDefConnected();
            users.Execute(sd.GroupId, sd.OperatorCode, false);
        } catch (const std::exception &) {
            // Without a readable list it is unknown whether others are at work, so the update does
            // not go on.
            return false;
        }
        // This program's own connection is given up before isql opens the database; the entries in
        // users are still needed below.
        m_dm.Def.IBDatabaseDEF.detach();
        if (users.Count() > 0) {
            platform::Message m;
            m.kind = MessageKind::Information;
            m.caption = m.titleWord = QStringLiteral("情報");
            m.lines << QStringLiteral("現在、他のオペレータがシステムを利用中です。") << QStringLiteral("データベースの更新を行うには、システムを終了するようにご連絡して下さい。")
                    << QStringLiteral("利用中のオペレータ (異常終了時のオペレータ含む)") << QString();
            // Operator codes are padded to four digits, so 7 is shown as "[ 0007 ]".
            for (int i = 0; i < users.Count(); ++i)
                m.lines << QStringLiteral("[ %1 ]:  %2").arg(users.OperatorCode(i), 4, 10, QChar(u'0')).arg(users.OperatorName(i));
            desktop.show(m);
            return false;
        }
        return true;
    }
    // Noted before the release, because reconnect() reopens the company database only if it was
    // open here. The program's own connection is let go before the check for others.
    m_dataWasOpen = m_dm.Dat.IBDatabaseDAT.isConnected();
    if (m_dataWasOpen)
        m_dm.AccDatRelease(sd.DataPath, true, false);
    TDataInfomation info(m_dm);
    info.setConnectionMode(sd.ConnectionMode);
    TDataInfomationRec rec;
    // The information record counts in LOCAL mode only, and rec.Status is looked at only after
    // ReadDataInfo() has returned 1.
    const bool markedInUse = sd.ConnectionMode == LOCAL && info.ReadDataInfo(sd.DataPath, rec) == 1 && rec.Status == DataStatusInUse;
    if (markedInUse || m_dm.AccDatInConnection(TDM::RoleDat, sd.ServerHost, sd.DataPath, false)) {
        desktop.showMessage(MessageKind::Information, QStringLiteral("現在、他のオペレータが会計データを利用中です。\r"
                                                                     "データベースの更新を行うには、会計データの利用を停止するようにご連絡して下さい。"));
        return false;
    }
    return true;
}

bool TDbUpdater::backUp()
{
    // The job is run by a direct call, so its Success can be read as soon as Run() returns.
    const TSystemDef &sd = m_dm.settings();
    QDir().mkpath(sd.TempFolder);
    TBackupRestoreThread job(m_dm);
    job.Prepare(TBackupRestoreThread::KindBackup, DatabasePath(), BackupPath());
    job.MyNumberSteps = false;
    job.Progress = Progress;
    // A progress window is opened only if the caller supplied none. The local object has to live
    // until job.Run() is over, since the job holds a bare pointer to it.
    const auto progress = Progress ? nullptr
                                   : m_dm.errors().desktop().beginProgress(QStringLiteral("データ更新の準備中"),
                                                                           QStringLiteral("準備中、しばらくお待ちください…"));
    if (progress)
        job.Progress = progress.get();
    job.Run();
    // No connection to the system database may be left from the backup when isql starts on the
    // steps.
    if (Kind == DbKindSystem)
        m_dm.Def.IBDatabaseDEF.detach();
    QDir(platform::joinPath(platform::userDocumentsFolder(), QStringLiteral("更新前データ"))).removeRecursively();
    return job.Success;
}

void TDbUpdater::restore()
{
    // Copies the backup back over the database, which also returns the version record to its state
    // before the first step. It needs the file at BackupPath(), so Run() removes that file only
    // afterwards.
    const auto progress = m_dm.errors().desktop().beginProgress(QStringLiteral("更新前データの復元中"),
                                                                QStringLiteral("復元中、しばらくお待ちください…"));
    TBackupRestoreThread job(m_dm);
    job.Prepare(TBackupRestoreThread::KindRestore, DatabasePath(), BackupPath());
    job.MyNumberSteps = false;
    job.Progress = progress.get();
    job.Run();
}

// Used when a step failed and no backup was taken. If company data at 9.0.0 fails in step 10.0.0,
// the record is set to 9.0.0 again; for the system database the failed step's row is deleted, and
// if it had not been written yet, the DELETE matches nothing. Only the record goes back: changes
// the script has already committed stay.
void TDbUpdater::rewindVersion(const TDbVersion &lastDone, const TDbVersion &failedStep)
{
    // A step writes its version record before its statements from some versions on; a
    // failed one must not stay recorded as done, or no later run would try it again.
    const TSystemDef &sd = m_dm.settings();
    m_dm.errors().run(QStringLiteral("TDbUpdateBox.RewindVersion"), QStringLiteral("データベースバージョンの更新に失敗しました。"), [&] {
        bool opened = false;
        rdr::fb::Transaction *t = versionTransaction(opened);
        if (!t)
            return;
        {
            rdr::fb::TransactionScope scope(*t);
            if (Kind == DbKindSystem) {
                rdr::fb::Statement(*t, QStringLiteral("DELETE FROM VERSION WHERE MAJOR=:A AND MINOR1=:B AND MINOR2=:C"))
                    .set(QStringLiteral("A"), failedStep.Major)
                    .set(QStringLiteral("B"), failedStep.Minor)
                    .set(QStringLiteral("C"), failedStep.Revision)
                    .execute();
            } else {
                rdr::fb::Statement(*t, QStringLiteral("UPDATE ACCVERSION SET MAJOR=:A,MINOR1=:B,MINOR2=:C WHERE REC=1"))
                    .set(QStringLiteral("A"), lastDone.Major)
                    .set(QStringLiteral("B"), lastDone.Minor)
                    .set(QStringLiteral("C"), lastDone.Revision)
                    .execute();
            }
            scope.commit();
        }
        if (opened)
            m_dm.AccDatRelease(sd.DataPath, false, false);
    });
}

void TDbUpdater::reconnect()
{
    // The system database is connected again in any case, company data only if exclusiveUse()
    // found it open. Its AccInfo is then read anew, as the steps may have changed what it is read
    // from.
    const TSystemDef &sd = m_dm.settings();
    if (Kind == DbKindSystem) {
        m_dm.Def.fnAccDefConnected();
    } else if (m_dataWasOpen && m_dm.fnAccDatConnected({}, sd.DataPath, true)) {
        m_dm.Dat.fnGetAccInfo();
    }
}

// Returns RunOk also when nothing is pending, but Succeeded is then false; a caller who must know
// whether steps were carried out has to look at both. Every failure gives RunRetry.
int TDbUpdater::Run()
{
    Succeeded = false;
    if (!UpdateNeeded)
        return RunOk;
    if (!exclusiveUse())
        return RunRetry;
    // One backup before the first step covers them all: with three pending steps of weights 0, 1
    // and 0 the sum is 1 and a single backup is taken.
    const bool backupTaken = BackupWeightSum > 0;
    if (backupTaken && !backUp()) {
        reconnect();
        return RunRetry;
    }
    const std::vector<const TDbUpdateListRec *> steps = Pending();
    bool failed = false;
    // Starting from Current lets a failure in the very first step rewind to the version found
    // before the run.
    TDbVersion lastDone = Current;
    TDbVersion failedStep;
    {
        // The block closes this progress window before restore() opens its own and before the
        // final message.
        const auto progress = m_dm.errors().desktop().beginProgress(QStringLiteral("データの更新中"), QStringLiteral("データの更新中です…"));
        for (size_t i = 0; i < steps.size(); ++i) {
            const int result = RunStep(*steps[i]);
            const QString status = result == StepDone ? QStringLiteral("完了")
                                 : result == StepFileMissing ? QStringLiteral("ﾌｧｲﾙ不足")
                                                              : QStringLiteral("失敗");
            StepStatus[int(i)] = status;
            if (onStepFinished)
                onStepFinished(int(i), status);
            progress->advance(qint64(i) + 1, qint64(steps.size()));
            // Later steps build on earlier ones, so the first failure ends the loop; the steps not
            // reached keep their empty status.
            if (result != StepDone) {
                failed = true;
                failedStep = steps[i]->Version;
                break;
            }
            lastDone = steps[i]->Version;
        }
        QThread::msleep(300);
    }
    // A restore also takes back the steps that had succeeded in this run, their version records
    // included, so no rewind is needed after it.
    if (failed && backupTaken)
        restore();
    else if (failed)
        rewindVersion(lastDone, failedStep);
    // Current moves only when all steps are done; after a failure it still holds the version from
    // before the run.
    if (!failed) {
        Current = Newest;
        Succeeded = true;
    }
    QFile::remove(BackupPath());
    if (failed)
        m_dm.errors().desktop().showMessage(MessageKind::Error, Kind == DbKindSystem ? QStringLiteral("システムデータの更新に失敗しました。")
                                                                                     : QStringLiteral("会計データの更新に失敗しました。"));
    reconnect();
    return failed ? RunRetry : RunOk;
}
