/*
 * Brings the system or a company database up to the newest version by running one isql script per
 * version step. PrepareUpdate reads the present version and marks the steps above it, and must
 * come before Run, which works through that range. Run opens a private work folder, makes sure
 * nobody else is attached, takes a backup when a pending step asks for one, runs the steps in
 * order and restores the backup after a failure. Each script commits its statements together with
 * the version record, so the version read back from the database decides whether a step took
 * place.
 */
#include "datastore/DbUpdate.h"

#include "config/SystemDef.h"
#include "datastore/AccInfo.h"
#include "datastore/BackupRestoreThread.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DbFailure.h"
#include "firebird/Statement.h"
#include "platform/AtomicFile.h"
#include "platform/Cp932.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/Interrupt.h"
#include "platform/PrivateWorkFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <span>
#include <stdexcept>

#include <csignal>
#include <sys/types.h>

using platform::MessageKind;

namespace {

QString versionText(const TDbVersion &v)
{
    return QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Revision);
}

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

// Only 10.0.0 names an external file here; BuildScript looks for it in the folder "1000" below
// SqlFolder.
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

// Joins the steps of DbVersionSteps with the titles and files above by exact version. A step
// without an entry there keeps the general title and has no files, so its script writes the
// version record only.
std::vector<TDbUpdateListRec> buildList(TDbKind kind)
{
    std::vector<TDbUpdateListRec> list;
    for (const TDbVersionStep &s : DbVersionSteps(kind)) {
        TDbUpdateListRec rec;
        rec.Version = s.Version;
        // One or zero, so that the sum over the pending steps is above zero as soon as one of them
        // wants a backup.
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

// A missing external file ends the step in these; before them it is skipped.
bool filesRequired(TDbKind kind, const TDbVersion &v)
{
    // The system database names two single versions, the company database everything from 7.0.3
    // on: its 10.0.0 cannot run without its file.
    if (kind == DbKindSystem)
        return v == TDbVersion{8, 0, 0} || v == TDbVersion{8, 0, 2};
    return v >= TDbVersion{7, 0, 3};
}

// Tries all names beside the program before it turns to PATH, so an "isql" in the program folder
// wins over an "isql-fb" in PATH. Empty when neither place has one.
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

// A file that cannot be read counts as empty; RunScript then judges isql by its exit code and its
// direct output.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Both lists are built at the first call and stay for the life of the program, so references and
// pointers into them remain valid.
const std::vector<TDbUpdateListRec> &DbUpdateList(TDbKind kind)
{
    static const std::vector<TDbUpdateListRec> system = buildList(DbKindSystem);
    static const std::vector<TDbUpdateListRec> company = buildList(DbKindCompany);
    return kind == DbKindSystem ? system : company;
}

TDbUpdater::TDbUpdater(TDM &dm)
    : DataFolder(dm.settings().DataPath)
    , m_dm(dm)
{
}

// PrivateWorkFolder is a complete type here, which deleting m_work needs.
TDbUpdater::~TDbUpdater() = default;

QString TDbUpdater::WorkPath() const
{
    return m_work ? m_work->path() : QString();
}

QString TDbUpdater::DatabasePath() const
{
    const TSystemDef &sd = m_dm.settings();
    return Kind == DbKindSystem ? platform::joinPath(sd.SystemDataFolder, datastore::DataDefFileName(sd))
                                : platform::joinPath(DataFolder, datastore::DataFileName(sd));
}

// The connection string, for isql and for attachments; DatabasePath gives the plain path that the
// backup and restore jobs take.
QString TDbUpdater::DatabaseName() const
{
    const TSystemDef &sd = m_dm.settings();
    return Kind == DbKindSystem ? datastore::ConnectionString(sd, sd.ServerHost, sd.SystemDataFolder, datastore::DataDefFileName(sd))
                                : datastore::ConnectionString(sd, sd.ServerHost, DataFolder, datastore::DataFileName(sd));
}

QString TDbUpdater::ToolPath() const
{
    return findTool(m_dm.settings().ProgramFolder, {"isql-fb", "isql"});
}

// A list in m_steps takes the place of the built-in one. FirstPending and LastPending are
// positions in whichever list this returns, so it must not change between PrepareUpdate and Run.
const std::vector<TDbUpdateListRec> &TDbUpdater::Steps() const
{
    return m_steps.empty() ? DbUpdateList(TDbKind(Kind)) : m_steps;
}

std::vector<const TDbUpdateListRec *> TDbUpdater::Pending() const
{
    std::vector<const TDbUpdateListRec *> out;
    if (FirstPending < 0)
        return out;
    const std::vector<TDbUpdateListRec> &list = Steps();
    // Both ends belong to the range: 3 to 4 gives two steps.
    for (int i = FirstPending; i <= LastPending; ++i)
        out.push_back(&list[size_t(i)]);
    return out;
}

// Gives the transaction in which the version is read, connecting first where needed; null when the
// system database cannot be connected. openedHere becomes true only for company data that this
// call opened, so that readVersion does not release a connection somebody else is using.
rdr::fb::Transaction *TDbUpdater::versionTransaction(bool &openedHere)
{
    openedHere = false;
    if (Kind == DbKindSystem) {
        if (!m_dm.Def.IBDatabaseDEF.isConnected() && !m_dm.Def.fnAccDefConnected())
            return nullptr;
        return &m_dm.Def.IBTransactionDEF;
    }
    if (!m_dm.Dat.IBDatabaseDAT.isConnected()) {
        m_dm.fnAccDatConnected({}, DataFolder, false);
        openedHere = true;
    }
    return &m_dm.Dat.IBTransactionDAT;
}

// The out parameter read tells a version that was really read from the initial value returned
// after a failure. Callers that act on the version must look at it.
TDbVersion TDbUpdater::readVersion(bool *read)
{
    TDbVersion v;
    if (read)
        *read = false;
    const QString table = Kind == DbKindSystem ? QStringLiteral("VERSION") : QStringLiteral("ACCVERSION");
    // A version that cannot be read counts as unknown; the failure is noted.
    Notices.ran([&] {
        bool opened = false;
        rdr::fb::Transaction *t = versionTransaction(opened);
        if (!t)
            return;
        datastore::failAs(QStringLiteral("TDbUpdateBox.SetDbVersion"), QStringLiteral("データベースバージョンの取得に失敗しました。"), [&] {
            rdr::fb::TransactionScope scope(*t);
            // The system table gains a row with each step, so the highest version must come first:
            // of 8.0.2 and 9.0.4, the row taken is 9.0.4. An empty table still counts as read,
            // with v left at its initial value.
            rdr::fb::Statement st(*t, QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM ") + table
                                          + QStringLiteral(" ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
            if (const auto row = st.first())
                v = {(*row)[u"MAJOR"].toInt(), (*row)[u"MINOR"].toInt(), (*row)[u"REV"].toInt()};
            scope.commit();
            // Set after the commit, so that a failure anywhere in the reading leaves it false.
            if (read)
                *read = true;
        });
        if (opened)
            m_dm.AccDatRelease(DataFolder, false, false);
    });
    // During a run isql must find the file free: an embedded engine keeps its files to
    // itself.
    if (Kind == DbKindSystem && m_running)
        m_dm.Def.IBDatabaseDEF.detach();
    return v;
}

// Resets the results of an earlier run and works out the pending steps. A version text from the
// caller is used instead of asking the database and counts as read. Any kind other than the
// system's is taken as company data.
void TDbUpdater::PrepareUpdate(int kind, const QString &versionTextGiven)
{
    Kind = kind == DbKindSystem ? DbKindSystem : DbKindCompany;
    UpdateNeeded = false;
    FirstPending = LastPending = -1;
    BackupWeightSum = 0;
    Succeeded = false;
    StepStatus.clear();
    const std::vector<TDbUpdateListRec> &list = Steps();
    // The last entry is taken as the newest version, so the list must hold at least one step and
    // be in ascending order.
    Newest = list.back().Version;
    VersionRead = true;
    Current = versionTextGiven.isEmpty() ? readVersion(&VersionRead) : ParseDbVersion(versionTextGiven);
    OnDisk = Current;
    for (size_t i = 0; i < list.size(); ++i) {
        // The first step above the current version starts the range, and everything after it
        // belongs to it. With five steps and a current version equal to the third, FirstPending is
        // 3 and LastPending is 4.
        if (list[i].Version > Current) {
            FirstPending = int(i);
            LastPending = int(list.size()) - 1;
            UpdateNeeded = true;
            break;
        }
    }
    for (const TDbUpdateListRec *step : Pending()) {
        BackupWeightSum += step->BackupWeight;
        // One empty entry for each pending step: Run sets them by position.
        StepStatus << QString();
    }
}

// ---------------------------------------------------------------------------------
// One step

namespace {

// The statements that would end the step's one transaction, leave its database or end
// isql before the version record: a step that needs them is two steps.
QString transactionControl(const QString &line)
{
    // The word must begin the line, after blanks at most, and end at a word boundary: "commit;"
    // matches, "COMMITTED" does not.
    static const QRegularExpression control(
        QStringLiteral("^\\s*(COMMIT|ROLLBACK|SET\\s+AUTODDL|SET\\s+TRANSACTION|CONNECT|CREATE\\s+DATABASE|DROP\\s+DATABASE|"
                       "EXIT|QUIT|INPUT|SET\\s+BAIL)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = control.match(line);
    // Blanks are collapsed and letters raised for the message: "set   autoddl on;" is reported as
    // "SET AUTODDL". Empty means that the line may stay.
    return m.hasMatch() ? m.captured(1).simplified().toUpper() : QString();
}

// Text that goes into the script's comment line: it may not end the comment.
QString commentText(QString text)
{
    text.replace(QStringLiteral("*/"), QStringLiteral("* /"));
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

// The lines of isql's output that name the error (from "Statement failed" on), at most a
// few, for the message.
QString errorLines(const QString &output)
{
    // isql echoes the script, so the lines before the first error are left out. From there up to
    // six lines that are not blank are kept, joined by the line break that the messages use.
    QStringList out;
    bool inError = false;
    for (QString line : output.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(QStringLiteral("Statement failed")) || line.contains(QStringLiteral("Error")))
            inError = true;
        if (inError && !line.trimmed().isEmpty())
            out << line.trimmed();
        if (out.size() >= 6)
            break;
    }
    return out.join(u'\r');
}

} // namespace

// Builds the whole script of one step in memory, before anything is written or run. An empty
// result means that the step cannot run: either missingFile or refusal then holds the reason. A
// usable script is not empty, since it has its header and version record even for a step without
// statements.
QString TDbUpdater::BuildScript(const TDbUpdateListRec &step, QString *missingFile, QString *refusal)
{
    const TSystemDef &sd = m_dm.settings();
    const TDbKind kind = TDbKind(Kind);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    QStringList lines;
    lines << QStringLiteral("/* %1,%2,%3 */").arg(now, commentText(sd.ComputerName)).arg(sd.OperatorCode) << QString();
    // isql is given the database and the character set as arguments, the user and the
    // password in its environment: nothing from outside is written into the script.
    // The whole step is one transaction, committed once after its version record.
    lines << QStringLiteral("SET AUTODDL OFF;");

    QStringList body;
    // Adds a line to the body, or notes where a forbidden statement stands and gives false, which
    // ends the building. One COMMIT in the middle would keep part of a step without its version
    // record.
    auto take = [&](const QString &line, const QString &source, int number) {
        const QString control = transactionControl(line);
        if (control.isEmpty()) {
            body << line;
            return true;
        }
        if (refusal)
            *refusal = QStringLiteral("更新ファイル(%1)の%2行目に %3 があります。\r"
                                      "１つの更新はひとまとまりで確定するため、処理を中止します。")
                           .arg(source)
                           .arg(number)
                           .arg(control);
        return false;
    };
    for (int i = 0; i < step.Statements.size(); ++i) {
        if (!take(step.Statements[i], QStringLiteral("Ver %1").arg(versionText(step.Version)), i + 1))
            return {};
    }
    for (const QString &name : step.Files) {
        // Tested before the file is opened, so for such data it does not matter whether the file
        // is there.
        if (kind == DbKindCompany && name == QStringLiteral("tmzup04.sql") && m_dm.Dat.AccInfo.DataType == 3
            && m_dm.Dat.AccInfo.CodeType == 1)
            continue;
        // The folder name is the three numbers written together: 7.0.4 gives "704", 10.0.0 gives
        // "1000".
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
            // The step goes on without this file and still writes its version record.
            continue;
        }
        int number = 0;
        for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n')) {
            // Counted before blank lines are dropped, so the number in a refusal is the line of
            // the file itself.
            ++number;
            QString l = line;
            // Splitting at "\n" leaves the "\r" of a Windows line end; it goes, because the script
            // is joined with "\r\n" again below.
            if (l.endsWith(u'\r'))
                l.chop(1);
            if (l.trimmed().isEmpty())
                continue;
            if (!take(l, path, number))
                return {};
        }
    }
    lines << body;
    const QString memo = now;
    // The system database gets a new row for each step; company data has one record, which is
    // overwritten. Either way this is the last change before the commit, and -b ends isql at the
    // first error, so the version cannot move when a statement before it failed.
    if (kind == DbKindSystem)
        lines << QStringLiteral("INSERT INTO VERSION(MAJOR,MINOR1,MINOR2,MEMO) VALUES(%1,%2,%3,'%4');")
                     .arg(step.Version.Major).arg(step.Version.Minor).arg(step.Version.Revision).arg(memo);
    else
        lines << QStringLiteral("UPDATE ACCVERSION SET MAJOR=%1,MINOR1=%2,MINOR2=%3,MEMO='%4'")
                     .arg(step.Version.Major).arg(step.Version.Minor).arg(step.Version.Revision).arg(memo)
              << QStringLiteral("WHERE REC=1;");
    lines << QStringLiteral("COMMIT;") << QStringLiteral("EXIT;");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Runs one step from script to verified version and returns how it ended. RunScript's result is
// provisional: the version read afterwards can turn it either way. A missing or refused text ends
// the step before isql starts, with the database untouched.
int TDbUpdater::RunStep(const TDbUpdateListRec &step)
{
    FailureCause.clear();
    const QString version = versionText(step.Version);
    QString missing, refusal;
    const QString script = BuildScript(step, &missing, &refusal);
    if (script.isEmpty() && !missing.isEmpty()) {
        FailureCause = QStringLiteral("更新ファイル(%1)が見つかりません。").arg(missing);
        Notices.say(MessageKind::Warning, QStringLiteral("更新ファイル(%1)が見つかりません。\r処理を中止します。").arg(missing));
        return StepFileMissing;
    }
    if (script.isEmpty()) {
        FailureCause = refusal;
        Notices.say(MessageKind::Error, QStringLiteral("Ver %1のデータベース更新に失敗しました。\r").arg(version) + refusal);
        return StepTextRefused;
    }
    // Within Run the folder is open already and must outlive the step, because the backup lies in
    // it. A step called alone opens a folder and closes it again.
    const bool ownFolder = !m_work;
    if (ownFolder && !openWorkFolder())
        return StepFileMissing;
    QString reason;
    int result = StepDone;
    // The script is written as CP932 to agree with the character set SJIS_0208 given to isql,
    // though the update files are read as UTF-8. Only the owner may read it.
    if (!platform::AtomicFile::replace(m_scriptPath, cp932::encode(script), &reason, 0600)) {
        FailureCause = reason;
        Notices.fail(DbFailure(QStringLiteral("TDbUpdater.RunStep"), QStringLiteral("Ver %1のデータベース更新に失敗しました。").arg(version),
                               std::runtime_error(reason.toStdString())));
        result = StepFileMissing;
    } else {
        result = RunScript(version);
        // The version on the disk decides: it moves only together with the step's
        // statements, in one commit.
        bool read = false;
        const TDbVersion now = readVersion(&read);
        if (read)
            OnDisk = now;
        // For step 10.0.0, an error from isql still counts as done when 10.0.0 is read back, since
        // the commit took place. A clean exit with 9.0.0 read back, or with no version at all,
        // becomes StepToolError. An error result with the old version stays as it is.
        if (read && now == step.Version) {
            result = StepDone;
        } else if (result == StepDone) {
            result = StepToolError;
            FailureCause = read ? QStringLiteral("isql は正常に終了しましたが、データベースのバージョンは %1 のままです。").arg(versionText(now))
                                : QStringLiteral("更新後のデータベースのバージョンを読み取れませんでした。");
            Notices.say(MessageKind::Error, QStringLiteral("Ver %1のデータベース更新に失敗しました。\r").arg(version) + FailureCause);
        }
    }
    if (ownFolder)
        closeWorkFolder();
    return result;
}

// Starts isql on the script, waits for it while answering stop requests, and judges its exit code
// and its text. Needs the paths that openWorkFolder sets; after closeWorkFolder they are empty and
// it ends with StepFileMissing.
int TDbUpdater::RunScript(const QString &version)
{
    const TSystemDef &sd = m_dm.settings();
    const QString script = m_scriptPath;
    const QString output = m_outputPath;
    if (script.isEmpty() || !QFileInfo::exists(script)) {
        Notices.say(MessageKind::Warning, QStringLiteral("更新ファイル(%1)が見つかりません。\r処理を中止します。").arg(script));
        return StepFileMissing;
    }
    const QString tool = ToolPath();
    QProcess isql;
    isql.setProcessEnvironment(datastore::ToolEnvironment(sd));
    // With nothing to read on its standard input, isql cannot stand waiting at a prompt.
    isql.setStandardInputFile(QProcess::nullDevice());
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // The command line's signal watch blocks Ctrl-C and SIGTERM in this process, and a
    // child inherits the mask: isql gets them back, so that Ctrl-C of the process group
    // cancels its statement.
    isql.setChildProcessModifier([] {
        // This runs in the child between fork and exec, where only async-signal-safe calls are
        // allowed: no allocation, no locks, no Qt.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    });
    // -b: stop at the first error, without committing.
    const QStringList arguments{QStringLiteral("-b"), QStringLiteral("-e"), QStringLiteral("-m"), QStringLiteral("-ch"),
                                QStringLiteral("SJIS_0208"), QStringLiteral("-i"), script, QStringLiteral("-o"), output,
                                DatabaseName()};
    if (!tool.isEmpty())
        isql.start(tool, arguments);
    // Without a tool nothing was started, so the process is not asked whether it started.
    if (tool.isEmpty() || !isql.waitForStarted()) {
        FailureCause = tool.isEmpty() ? QStringLiteral("isql がプログラムフォルダにも PATH にもありません。")
                                      : QStringLiteral("isql (%1) を起動できません: %2").arg(tool, isql.errorString());
        Notices.say(MessageKind::Warning, QStringLiteral("ISQL.EXEが起動できません。\r処理を中止します。\r") + FailureCause);
        return StepToolNotStarted;
    }
    bool cancelled = false;
    QDeadlineTimer cancelDeadline;
    // Waits in slices of 300 ms, so that the windows stay alive and a stop request is noticed
    // while a long statement runs.
    while (!isql.waitForFinished(300)) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        if (platform::interruptRequested() && !cancelled) {
            // isql answers SIGINT by cancelling its statement; -b then ends it without
            // a commit. SIGTERM it would not answer.
            ::kill(pid_t(isql.processId()), SIGINT);
            // Sends the signal once only; later rounds wait for the deadline of ten seconds, after
            // which isql is killed. Its transaction is then not committed either.
            cancelled = true;
            cancelDeadline = QDeadlineTimer(10000);
        } else if (cancelled && cancelDeadline.hasExpired()) {
            isql.kill();
        }
    }
    const bool exitedNormally = isql.exitStatus() == QProcess::NormalExit;
    const int exitCode = isql.exitCode();
    // Standard output and error come merged here. The script's own output is in the file given
    // with -o, so both are put together before they are judged.
    const QByteArray said = isql.readAll();
    const QString text = cp932::decode(fileBytes(output) + said);
    // All three must hold: an exit code of 0 with an error in the text is still a failure. The
    // test comes before the one for a stop, so a step that finished in spite of the request counts
    // as done.
    if (exitedNormally && exitCode == 0 && !OutputTellsFailure(text))
        return StepDone;
    // A cancelled statement leaves error text too. Taken as a failure, it would be reported as one
    // and make Run treat the step as failed instead of stopped.
    if (cancelled || platform::interruptRequested()) {
        FailureCause = QStringLiteral("中止の指示により isql を止めました。");
        return StepInterrupted;
    }
    // The cause is the most telling one at hand: an abnormal end, then isql's own error lines,
    // then the bare exit code.
    const QString errors = errorLines(text);
    FailureCause = !exitedNormally ? QStringLiteral("isql が異常終了しました。")
                 : !errors.isEmpty() ? errors
                                     : QStringLiteral("isql が終了コード %1 で終了しました。").arg(exitCode);
    Notices.say(MessageKind::Error, QStringLiteral("Ver %1のデータベース更新に失敗しました。\r").arg(version) + FailureCause);
    // "ErrDataup.txt" is replaced and holds the latest failure only; "ErrDataup.log" is appended
    // to and keeps the earlier ones.
    QDir().mkpath(sd.LogFolder);
    platform::AtomicFile::replace(platform::joinPath(sd.LogFolder, QStringLiteral("ErrDataup.txt")), cp932::encode(text), nullptr, 0600);
    QFile log(platform::joinPath(sd.LogFolder, QStringLiteral("ErrDataup.log")));
    if (log.open(QIODevice::Append)) {
        log.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        log.write(cp932::encode(text));
    }
    return StepToolError;
}

// The words count only in a text of more than two lines. The final line end is taken off first:
// "a\r\nError\r\n" is two lines and no failure, while a third line would make it one.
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

namespace {

// Shared by the creation of the folder and the sweep; with different prefixes the sweep would not
// find what a killed run left behind.
const QString kWorkPrefix = QStringLiteral("rdrendo-dataup");

QString workBase(const TSystemDef &sd)
{
    return sd.WorkFolder.isEmpty() ? platform::tempFolder() : sd.WorkFolder;
}

} // namespace

void TDbUpdater::SweepStaleWork() const
{
    platform::PrivateWorkFolder::sweepStale(workBase(m_dm.settings()), kWorkPrefix);
}

// Creates the folder and the empty script and output files in it; the backup file is only named
// here. When any part fails, what was set so far is undone and the cause is reported.
bool TDbUpdater::openWorkFolder()
{
    try {
        SweepStaleWork();
        m_work = std::make_unique<platform::PrivateWorkFolder>(workBase(m_dm.settings()), kWorkPrefix);
        m_scriptPath = m_work->createFile(QStringLiteral("tmzdataup"), QStringLiteral(".sql"));
        m_outputPath = m_work->createFile(QStringLiteral("tmzdataup"), QStringLiteral(".log"));
        m_backupPath = platform::joinPath(m_work->path(), QStringLiteral("dataup.fbk"));
    } catch (const std::exception &e) {
        closeWorkFolder();
        FailureCause = QString::fromStdString(e.what());
        Notices.say(MessageKind::Error, FailureCause);
        return false;
    }
    return true;
}

// May be called twice: Run calls it at its end, and the guard in Run calls it again on leaving.
void TDbUpdater::closeWorkFolder()
{
    m_work.reset();
    m_scriptPath.clear();
    m_outputPath.clear();
    m_backupPath.clear();
}

// True only when the database could be opened and no other attachment shows. This program's own
// connections to it must be closed before, as they would be counted like anybody else's. The
// attachment made here ends with the try block, which leaves the file free for isql.
bool TDbUpdater::noOtherAttachment()
{
    const TSystemDef &sd = m_dm.settings();
    const bool server = datastore::ServerModes(sd);
    const rdr::fb::ConnectParams params = datastore::AdministrationParams(sd, server ? sd.ServerHost : QString());
    QStringList who;
    QString cause;
    try {
        rdr::fb::Attachment db = rdr::fb::Attachment::open(DatabaseName(), params);
        rdr::fb::Transaction t(db);
        rdr::fb::TransactionScope scope(t);
        // Leaves out this very attachment and the engine's internal ones, which would otherwise
        // make every database look used.
        rdr::fb::Statement st(t, QStringLiteral("SELECT MON$USER AS U,MON$REMOTE_PROCESS AS P,MON$REMOTE_PID AS ID,"
                                                "MON$REMOTE_ADDRESS AS A FROM MON$ATTACHMENTS "
                                                "WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION AND MON$SYSTEM_FLAG=0"));
        rdr::fb::ResultSet rows = st.open();
        while (rows.next()) {
            const auto &row = rows.row();
            QString process = row[u"P"].toString().trimmed();
            if (process.isEmpty())
                process = QStringLiteral("(不明なプログラム)");
            const QString address = row[u"A"].toString().trimmed();
            who << QStringLiteral("%1 %2 (プロセス %3%4)")
                       .arg(row[u"U"].toString().trimmed(), process, row[u"ID"].toString(),
                            address.isEmpty() ? QString() : QStringLiteral(", ") + address);
        }
        rows.close();
        scope.commit();
    } catch (const rdr::fb::FbError &e) {
        // Being refused because another engine holds the file is an answer, not an error. Any
        // other failure leaves the use unknown, and then the update does not start.
        if (!e.isHeldByAnotherEngine()) {
            Notices.fail(DbFailure(QStringLiteral("TDbUpdateBox.ExclusiveUse"), QStringLiteral("データベースの使用情報の取得に失敗しました。"), e));
            return false;
        }
        // An embedded engine of another program (or a data server) on this computer has
        // the file open: Firebird refuses it to every other engine.
        cause = QStringLiteral("このコンピュータの別のプログラムがデータベースファイルを開いています。");
    }
    if (!who.isEmpty())
        cause = QStringLiteral("データベースに接続中:\r") + who.join(u'\r');
    if (cause.isEmpty())
        return true;
    const QString text = Kind == DbKindSystem
                             ? QStringLiteral("現在、他のオペレータがシステムを利用中です。\rデータベースの更新を行うには、システムを終了するようにご連絡して下さい。")
                             : QStringLiteral("現在、他のオペレータが会計データを利用中です。\r"
                                              "データベースの更新を行うには、会計データの利用を停止するようにご連絡して下さい。");
    Notices.say(MessageKind::Information, text + u'\r' + cause);
    return false;
}

// Closes this program's own connection, then looks for others: first by the program's own records,
// the login list or the mark in the data information file, then by the engine's view. False when
// somebody was found or the question could not be answered; the user has been told then.
bool TDbUpdater::exclusiveUse()
{
    TSystemDef &sd = m_dm.settings();
    if (Kind == DbKindSystem) {
        TLoginUserListOnDef users(m_dm.Def);
        if (!Notices.ran([&] {
                m_dm.Def.fnAccDefConnected();
                users.Execute(sd.GroupId, sd.OperatorCode, false);
            }))
            return false;
        // The login list is read through this connection, so it can go only now, and it must go
        // before the attachments are counted.
        m_dm.Def.IBDatabaseDEF.detach();
        if (users.Count() > 0) {
            platform::Message m;
            m.kind = MessageKind::Information;
            m.caption = m.titleWord = QStringLiteral("情報");
            m.lines << QStringLiteral("現在、他のオペレータがシステムを利用中です。") << QStringLiteral("データベースの更新を行うには、システムを終了するようにご連絡して下さい。")
                    << QStringLiteral("利用中のオペレータ (異常終了時のオペレータ含む)") << QString();
            // Codes are filled with zeros to four digits: 7 shows as "[ 0007 ]".
            for (int i = 0; i < users.Count(); ++i)
                m.lines << QStringLiteral("[ %1 ]:  %2").arg(users.OperatorCode(i), 4, 10, QChar(u'0')).arg(users.OperatorName(i));
            Notices.say(m);
            return false;
        }
        return noOtherAttachment();
    }
    // Kept for reconnect, which opens the company data again only if it was open here.
    m_dataWasOpen = m_dm.Dat.IBDatabaseDAT.isConnected();
    if (m_dataWasOpen)
        m_dm.AccDatRelease(DataFolder, true, false);
    TDataInfomation info(m_dm);
    TDataInfomationRec rec;
    // The mark is looked at in LOCAL mode only, and counts only when ReadDataInfo returned 1.
    const bool markedInUse = sd.ConnectionMode == LOCAL && info.ReadDataInfo(DataFolder, rec) == 1 && rec.Status == DataStatusInUse;
    if (markedInUse) {
        QString holder = rec.StatusOpName;
        if (!rec.StatusPcName.isEmpty())
            holder += QStringLiteral(" (%1)").arg(rec.StatusPcName);
        Notices.say(MessageKind::Information, QStringLiteral("現在、他のオペレータが会計データを利用中です。\r"
                                                             "データベースの更新を行うには、会計データの利用を停止するようにご連絡して下さい。\r"
                                                             "データ情報ファイルの使用中の印: ")
                                                  + holder.trimmed());
        return false;
    }
    return noOtherAttachment();
}

// Copies the database into the work folder before the first step. False stands for a failed backup
// as well as for a stop; only the failure leaves a message, and Run tells the two apart by asking
// for the interrupt again.
bool TDbUpdater::backUp()
{
    const TSystemDef &sd = m_dm.settings();
    QDir().mkpath(sd.TempFolder);
    TBackupRestoreThread job(m_dm);
    // The backup file has a place only while the work folder is open.
    job.Prepare(TBackupRestoreThread::KindBackup, DatabasePath(), BackupPath());
    job.MyNumberSteps = false;
    job.Progress = Progress;
    const auto progress = Progress ? nullptr
                                   : m_dm.errors().desktop().beginProgress(QStringLiteral("データ更新の準備中"),
                                                                           QStringLiteral("準備中、しばらくお待ちください…"));
    if (progress)
        job.Progress = progress.get();
    try {
        job.Run();
    } catch (const platform::EInterrupted &) {
        // Stopped before anything was changed; the caller reports the stop.
        if (Kind == DbKindSystem)
            m_dm.Def.IBDatabaseDEF.detach();
        return false;
    }
    // The system connection is closed after the job, as isql must find the file free.
    if (Kind == DbKindSystem)
        m_dm.Def.IBDatabaseDEF.detach();
    QDir(platform::joinPath(platform::userDocumentsFolder(), QStringLiteral("更新前データ"))).removeRecursively();
    // The job's notices go in first, so that the reader sees them before the summary below.
    Notices.append(job.Notices);
    if (!job.Success) {
        QString text = job.Message1.isEmpty() ? QStringLiteral("データベースのバックアップに失敗しました。") : job.Message1;
        if (!job.Message2.isEmpty())
            text += u'\r' + job.Message2;
        FailureCause = text;
        Notices.say(MessageKind::Error, QStringLiteral("更新前のバックアップを取得できませんでした。データベースは変更していません。\r") + text);
    }
    return job.Success;
}

// Puts the backup of backUp in place of the database, with the same two paths. It must run before
// closeWorkFolder, which clears the backup path. A failure is reported, not returned; Run learns
// the outcome by reading the version afterwards.
void TDbUpdater::restore()
{
    const auto progress = m_dm.errors().desktop().beginProgress(QStringLiteral("更新前データの復元中"),
                                                                QStringLiteral("復元中、しばらくお待ちください…"));
    TBackupRestoreThread job(m_dm);
    job.Prepare(TBackupRestoreThread::KindRestore, DatabasePath(), BackupPath());
    job.MyNumberSteps = false;
    job.Progress = progress.get();
    try {
        job.Run();
    } catch (const platform::EInterrupted &) {
        // A restore stopped before its one rename leaves the database as the failed
        // step did (each step is one transaction): the version on the disk is reported.
        return;
    }
    Notices.append(job.Notices);
    if (!job.Success) {
        QString text = job.Message1;
        if (!job.Message2.isEmpty())
            text += u'\r' + job.Message2;
        Notices.say(MessageKind::Error, QStringLiteral("更新前データの復元に失敗しました。\r") + text);
    }
}

// Company data only: renews its information file, then opens the data and releases it at once.
// When opening fails, the failure is reported and there is nothing to release.
void TDbUpdater::RefreshDescription()
{
    if (Kind != DbKindCompany)
        return;
    TDataInfomation info(m_dm);
    info.RefreshIniFile(DataFolder, QStringLiteral("DATAINFO"));
    if (m_dm.errors().attempt([&] { m_dm.fnAccDatConnected({}, DataFolder, false); }))
        m_dm.AccDatRelease(DataFolder, false, true);
}

// Undoes the disconnection made by exclusiveUse. Company data that was closed before stays closed,
// and its account information is read again only after the connection succeeded.
void TDbUpdater::reconnect()
{
    if (Kind == DbKindSystem) {
        Notices.ran([&] { m_dm.Def.fnAccDefConnected(); });
    } else if (m_dataWasOpen && Notices.ran([&] { m_dm.fnAccDatConnected({}, DataFolder, true); })) {
        Notices.ran([&] { m_dm.Dat.fnGetAccInfo(); });
    }
}

// Carries out what PrepareUpdate found. RunOk means that all steps are done or none was needed,
// RunAborted that the user stopped it, RunRetry that it could not start or a step failed.
int TDbUpdater::Run()
{
    Succeeded = false;
    FailureCause.clear();
    if (!UpdateNeeded)
        return RunOk;
    // Its destructor runs on every way out, exceptions included. While m_running is set,
    // readVersion closes the system connection after each reading, so that the next isql can open
    // the file.
    struct Running {
        TDbUpdater &u;
        explicit Running(TDbUpdater &updater) : u(updater) { u.m_running = true; }
        ~Running()
        {
            u.m_running = false;
            u.closeWorkFolder();
        }
    } running(*this);
    if (!openWorkFolder())
        return RunRetry;
    if (!exclusiveUse())
        return RunRetry;
    const std::vector<const TDbUpdateListRec *> steps = Pending();
    // For stops before the first step only: its text says that the database was not changed.
    const auto stopped = [&] {
        FailureCause = QStringLiteral("中止の指示により、データベースを変更する前に止めました。");
        reconnect();
        return RunAborted;
    };
    if (platform::interruptRequested())
        return stopped();
    const bool backupTaken = BackupWeightSum > 0;
    if (backupTaken && !backUp()) {
        // backUp gives false for both cases; a stop must end as RunAborted, a failed backup as
        // RunRetry.
        if (platform::interruptRequested())
            return stopped();
        reconnect();
        return RunRetry;
    }
    if (platform::interruptRequested())
        return stopped();
    bool failed = false;
    bool aborted = false;
    {
        const auto progress = m_dm.errors().desktop().beginProgress(QStringLiteral("データの更新中"), QStringLiteral("データの更新中です…"));
        for (size_t i = 0; i < steps.size(); ++i) {
            // A request that arrives between two steps keeps the next one from starting. With
            // three steps and a stop after the first, the first stays "完了", the second becomes
            // "中止" and the third keeps its empty status.
            const int result = platform::interruptRequested() ? int(StepInterrupted) : RunStep(*steps[i]);
            const QString status = result == StepDone          ? QStringLiteral("完了")
                                 : result == StepFileMissing   ? QStringLiteral("ﾌｧｲﾙ不足")
                                 : result == StepInterrupted   ? QStringLiteral("中止")
                                                               : QStringLiteral("失敗");
            StepStatus[int(i)] = status;
            if (onStepFinished)
                onStepFinished(int(i), status);
            progress->advance(qint64(i) + 1, qint64(steps.size()));
            if (result == StepInterrupted) {
                aborted = true;
                break;
            }
            if (result != StepDone) {
                failed = true;
                break;
            }
        }
        QThread::msleep(300);
    }
    // A stopped run keeps its completed steps: each is whole, and the next run offers
    // exactly the rest. A failed one goes back to the state before its first step.
    if (failed && backupTaken && !platform::interruptRequested())
        restore();
    bool read = false;
    // Read after the restore, so that OnDisk shows what the database holds now, whether steps were
    // kept or taken back.
    const TDbVersion now = readVersion(&read);
    VersionRead = read;
    if (read)
        OnDisk = now;
    if (!failed && !aborted) {
        // Current moves only after a complete run; otherwise it keeps the version that
        // PrepareUpdate started from, while OnDisk tells the real one.
        Current = Newest;
        Succeeded = true;
    }
    RefreshDescription();
    // Not before this point: the restore above still needed the backup in this folder.
    closeWorkFolder();
    if (failed)
        Notices.say(MessageKind::Error, Kind == DbKindSystem ? QStringLiteral("システムデータの更新に失敗しました。")
                                                             : QStringLiteral("会計データの更新に失敗しました。"));
    reconnect();
    // The loop ends at the first stop or failure, so at most one of the two flags is set.
    return aborted ? RunAborted : failed ? RunRetry : RunOk;
}
