/*
 * Exports the data sets of one data place in a single logon and writes a table of what became of
 * each. The arguments and the output folder are settled before the headless start; exportAll then
 * logs on, copies the wanted catalogue rows and hands them one by one to Batch::run. Each run
 * yields an Outcome, and report turns these into the table and the exit status. The parts share
 * one BatchDesktop, whose remembered messages become the reason of the current data set, so they
 * are cleared at the start of every run.
 */
#include "ExportAllCommand.h"

#include "CommandOptions.h"
#include "HeadlessStart.h"
#include "OperatorSession.h"
#include "TotalsTable.h"
#include "TsvRow.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "export/ControlTotals.h"
#include "export/HojinZeiGenka19DataMake.h"
#include "export/MojiBunkatu.h"
#include "platform/AtomicFile.h"
#include "platform/Cp932.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/Interrupt.h"
#include "steps/DataSetExport.h"
#include "steps/RegisterCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <unistd.h>

namespace cli {
namespace {

// The checked arguments of one call; Batch keeps a reference to them, so they must outlive it.
struct Options {
    QString operatorCode, outDir;
    int place = 0;
    // Empty means no limit on the slots. parse leaves it empty only when --only was not given.
    QSet<int> only;
    platform::ConsoleVerbosity verbosity = platform::ConsoleVerbosity::Normal;
};

constexpr char kUsage[] =
    "usage: rdrendo-cli export-all --operator CODE --out-dir DIR [--place N] [--only SLOT,...] [--verbose | --quiet]\n";

/// The options, or nothing when the arguments are wrong (said on stderr with the usage).
std::optional<Options> parse(const QStringList &arguments)
{
    const QString command = QStringLiteral("export-all");
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("operator"), QString(), QStringLiteral("CODE")));
    parser.addOption(QCommandLineOption(QStringLiteral("out-dir"), QString(), QStringLiteral("DIR")));
    parser.addOption(QCommandLineOption(QStringLiteral("place"), QString(), QStringLiteral("N")));
    parser.addOption(QCommandLineOption(QStringLiteral("only"), QString(), QStringLiteral("SLOTS")));
    AddVerbosityOptions(parser);
    if (!ParseCommandOptions(parser, command, arguments, kUsage))
        return std::nullopt;
    Options o;
    o.operatorCode = parser.value(QStringLiteral("operator"));
    // Stays empty without the option, so that the check at the end of parse can still notice that
    // it is missing.
    if (parser.isSet(QStringLiteral("out-dir")))
        o.outDir = QDir::cleanPath(QFileInfo(parser.value(QStringLiteral("out-dir"))).absoluteFilePath());
    o.verbosity = VerbosityOf(parser);
    // Remains true when --place is absent. The flag is needed besides the range test because toInt
    // gives 0, a valid place, for text such as "abc".
    bool ok = true;
    if (parser.isSet(QStringLiteral("place")))
        o.place = parser.value(QStringLiteral("place")).toInt(&ok);
    if (!ok || o.place < 0 || o.place > 99) {
        PrintUsageError(command, QStringLiteral("--place の値「%1」はデータ場所の番号（0〜99）ではありません。").arg(parser.value(QStringLiteral("place"))),
                        kUsage);
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("only"))) {
        // An empty list names no data set: it never means "every data set".
        const QString value = parser.value(QStringLiteral("only"));
        // Empty parts are dropped and blanks trimmed, so "1,, 4," names slots 1 and 4. A slot
        // given twice counts once, as the numbers go into a set.
        const QStringList numbers = value.split(u',', Qt::SkipEmptyParts);
        for (const QString &slot : numbers) {
            const int n = slot.trimmed().toInt(&ok);
            if (!ok || n <= 0)
                break;
            o.only.insert(n);
        }
        if (!ok || o.only.isEmpty()) {
            PrintUsageError(command,
                            QStringLiteral("--only の値「%1」にスロット番号がありません。"
                                           "書き出すデータのスロット番号をカンマ区切りで指定してください（例: --only 1,4,15）。")
                                .arg(value),
                            kUsage);
            return std::nullopt;
        }
    }
    if (o.operatorCode.isEmpty() || o.outDir.isEmpty()) {
        PrintUsageError(command, QStringLiteral("--operator と --out-dir を指定してください。"), kUsage);
        return std::nullopt;
    }
    return o;
}

/// Makes the output folder with its parents; false with the cause in Japanese.
bool makeOutputFolder(const QString &folder, QString *reason)
{
    // The form with an error code does not throw for a file system error. A folder that exists
    // already is no error, so a second run into the same folder goes on.
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), ec);
    if (!ec && QFileInfo(folder).isDir())
        return true;
    // When no error was reported but the path is still no folder, EEXIST stands in, so that the
    // user gets the text about a file of the same name.
    const int error = ec ? ec.value() : EEXIST;
    *reason = error == EEXIST || error == ENOTDIR ? QStringLiteral("同じ名前のファイルがあるか、パスの途中にフォルダではないものがあります。")
                                                  : platform::systemErrorText(error);
    return false;
}

// A console that remembers the boxes of each data set as its reason; the rights check's
// refusal is the summary's answer, not a box on the terminal.
class BatchDesktop : public platform::ConsoleDesktop {
public:
    // Each box is noted first and shown afterwards, so a quiet one is remembered as well. In quiet
    // mode the caller gets the default button, as if the user had accepted it.
    platform::MessageResult show(const platform::Message &m) override
    {
        QString text = m.lines.isEmpty() ? m.text : m.lines.join(u' ');
        if (const QString main = platform::mainTextOf(m); !main.isEmpty())
            text = main + u' ' + text;
        // The text ends up in one cell of a tab-separated line, so line breaks, tabs and runs of
        // blanks all become single blanks.
        text = text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ').simplified();
        // The same message shown twice for one data set appears once in its reason.
        if (!text.isEmpty() && !said.contains(text))
            said << text;
        if (quiet)
            return m.defaultButton;
        return ConsoleDesktop::show(m);
    }
    /// What was said since the last clear, in order.
    QString reason() const { return said.join(QStringLiteral(" / ")); }
    QStringList said;
    // Switched on just around the rights check in Batch::refusal.
    bool quiet = false;
};

// One row of the summary. exportAll fills the row of an interrupted data set by position, so a
// change in the order of the fields must be made there too.
struct Outcome {
    int slot = 0;
    QString name;
    QString outcome; ///< exported, skipped, notice, failed
    QString reason;
    // Made by rowsPerSchedule; empty unless the written file could be read back.
    QString rows;
    QString file;
    double seconds = 0;
    std::optional<TControlTotals> totals; ///< of the file written
};

// The list name as a file name on any file system: no separators or characters that
// some file systems refuse, cut to 40 bytes of CP932 without splitting a character.
QString safeFileName(int slot, const QString &listName)
{
    // The name is cut first and cleaned afterwards. Each replacement puts one character for one,
    // so cleaning does not lengthen the name.
    QString name;
    try {
        name = TDataInfomation::CutListName(listName, 40);
    } catch (const std::exception &) {
        // Keeps to the same limit: 20 characters of at most two bytes each in CP932 are 40 bytes.
        name = listName.left(20);
    }
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    name = name.trimmed();
    // Without this a list name ending in a full stop would give "name..xml".
    while (name.endsWith(u'.'))
        name.chop(1);
    // The slot in front keeps data sets with equal list names apart. Slot 7 with the name "A/B."
    // gives 0007-A_B.xml, and a name of which nothing is left gives 0007.xml.
    const QString number = QStringLiteral("%1").arg(slot, 4, 10, QChar(u'0'));
    return name.isEmpty() ? number + QStringLiteral(".xml") : number + u'-' + name + QStringLiteral(".xml");
}

// Rows of each schedule, in DATA order ("12/0/3/0/1/0").
QString rowsPerSchedule(const TControlTotals &totals)
{
    QStringList parts;
    for (const TScheduleTotals &t : totals)
        parts << QString::number(t.rows);
    return parts.join(u'/');
}

// Takes one data set at a time from refusal check to outcome. It owns nothing: what it refers to
// must live as long as the batch does.
class Batch {
public:
    Batch(const Options &options, BatchDesktop &desktop, AppContext &ctx, THojinZeiGenkaDataExport &exporter,
          platform::ProgressReport &batchProgress)
        : m_options(options), m_desktop(desktop), m_ctx(ctx), m_exporter(exporter)
        , m_batchProgress(batchProgress)
    {
    }

    // index counts from 1, as it is shown to the user in "[index/total]".
    Outcome run(const TDataListRec &row, int index, int total);

private:
    // The reason why a data set is skipped, or an empty string when it may be exported.
    QString refusal(const TDataListRec &row, const QString &folder);

    const Options &m_options;
    BatchDesktop &m_desktop;
    AppContext &m_ctx;
    THojinZeiGenkaDataExport &m_exporter;
    platform::ProgressReport &m_batchProgress; ///< the data set the batch is at
};

// Goes from the cheap tests to the dear ones: first what the catalogue row already tells, then the
// data set's own information file, last the operator's rights. The first test that fails gives the
// reason.
QString Batch::refusal(const TDataListRec &row, const QString &folder)
{
    TDM &dm = m_ctx.dm();
    const TSystemDef &def = m_ctx.settings();
    if (row.DataType != 1 && row.DataType != 3)
        return QStringLiteral("データ区分が連動の対象外です。");
    const QString version = QStringLiteral("%1.%2.%3").arg(row.VerMajor).arg(row.VerMinor1).arg(row.VerMinor2);
    if (!IsVersionSupported(version, m_exporter.RequiredVer))
        return QStringLiteral("データバージョン%1は連動できません。%2以降に更新して下さい（rdrendo-cli update）。")
            .arg(version, m_exporter.RequiredVer);
    if (row.DataStatus == 1)
        return QStringLiteral("データが破損しています。");
    TDataInfomation info(dm);
    TDataInfomationRec rec;
    // The file is read afresh because its state can differ from the catalogue row. With any result
    // but 1 its status is not looked at, and the rights check decides.
    if (info.ReadIniFile(def.ServerHost, folder, rec) == 1) {
        if (rec.Status == DataStatusBroken)
            return QStringLiteral("データが破損しています。");
        if (rec.Status == DataStatusInUse || rec.Status == DataStatusLocked)
            return QStringLiteral("他のオペレータが使用中です（%1）。").arg(rec.StatusOpName);
    }
    m_desktop.quiet = true;
    // Starts as false, so a check that ends before it has an answer counts as a refusal.
    bool usable = false;
    dm.errors().attempt([&] { usable = info.IsUseData(folder); });
    m_desktop.quiet = false;
    if (!usable)
        return QStringLiteral("このデータを扱う権限がありません。");
    return {};
}

Outcome Batch::run(const TDataListRec &row, int index, int total)
{
    TDM &dm = m_ctx.dm();
    QElapsedTimer clock;
    // Started before the refusal check, so skipped data sets show the time spent on them too.
    clock.start();
    Outcome o;
    o.slot = row.Rec;
    o.name = row.EntText;
    const QString folder = row.NetDrive == 1 ? row.LocalPath : row.PasName;
    m_batchProgress.setText(QStringLiteral("[%1/%2] %3 %4").arg(index).arg(total).arg(row.Rec, 4, 10, QChar(u'0')).arg(row.EntText));
    // Must come before the first step that can show a box, or the messages of the data set before
    // would be given as this one's reason.
    m_desktop.said.clear();
    o.reason = refusal(row, folder);
    if (!o.reason.isEmpty()) {
        o.outcome = QStringLiteral("skipped");
        o.seconds = clock.elapsed() / 1000.0;
        return o;
    }
    const QString file = QDir(m_options.outDir).filePath(safeFileName(row.Rec, row.EntText));
    // An interrupt leaves through the data set's release, without storing it back.
    steps::TDataSetExport dataSet(m_ctx, m_exporter);
    // Stands when the fetch or the open fails, so that both end in the Failed case below with the
    // messages collected so far.
    steps::ExportOutcome result = steps::ExportOutcome::Failed;
    if (dataSet.Fetch(folder)) {
        const steps::OpenDataResult opened = dataSet.Open();
        if (opened == steps::OpenDataResult::Opened) {
            // The target file has to be set before Run; the path reported afterwards is read from
            // the exporter's ExportPath.
            m_exporter.AcceptExportFile(file, platform::userDocumentsFolder());
            result = dataSet.Run(m_exporter.KindCode);
            // The run's box names no asset: the register check names every one that
            // stops it, so that the office mends them all at once.
            if (result == steps::ExportOutcome::Failed) {
                QStringList names;
                try {
                    for (const steps::TRegisterProblem &p : steps::CheckRegister(dm.Dat.IBTransactionDAT))
                        if (p.Stops)
                            names << QStringLiteral("%1 %2").arg(p.Code, p.Name).trimmed();
                } catch (const std::exception &) {
                    // The run's own reason stands.
                }
                if (!names.isEmpty())
                    m_desktop.said << QStringLiteral("資産名:") + names.join(QStringLiteral("、"));
            }
        } else if (m_desktop.said.isEmpty()) {
            m_desktop.said << steps::OpenDataFailureText(opened, m_exporter.RequiredVer).replace(u'\r', u' ').simplified();
        }
        // Done after a failed open or run as well as after a good one, and in this order: the data
        // set is let go before it is stored back.
        dataSet.Release();
        dataSet.Store();
    }
    switch (result) {
    case steps::ExportOutcome::Created:
        o.outcome = QStringLiteral("exported");
        o.file = m_exporter.ExportPath;
        try {
            // The totals come from the file on the disk, not from the run's memory, so the summary
            // tells what was really written.
            o.totals = ReadControlTotals(o.file);
            o.rows = rowsPerSchedule(*o.totals);
        } catch (const EControlTotals &e) {
            // A file that cannot be read back is no file the office can use.
            o.outcome = QStringLiteral("failed");
            o.reason = QStringLiteral("書き出した中間ファイルを集計できません。") + QString(e.text()).replace(u'\r', u' ');
        }
        break;
    case steps::ExportOutcome::Stopped:
        // A run that stopped with a message is no failure: it raises the exit status to 1, not 2.
        o.outcome = QStringLiteral("notice");
        o.reason = m_desktop.reason();
        break;
    case steps::ExportOutcome::Failed:
        o.outcome = QStringLiteral("failed");
        o.reason = m_desktop.reason();
        break;
    }
    o.seconds = clock.elapsed() / 1000.0;
    return o;
}

// The worst row decides the status: exported and skipped give 1, one failed among them gives 2,
// and no rows at all give 0 with a table of headings. An interrupt gives 2 whatever the rows say.
int report(const Options &options, platform::ConsoleDesktop &desktop, const std::vector<Outcome> &outcomes, bool interrupted)
{
    const QStringList columns = QStringList{QStringLiteral("slot"), QStringLiteral("name"), QStringLiteral("outcome"),
                                            QStringLiteral("reason"), QStringLiteral("rows"), QStringLiteral("file"),
                                            QStringLiteral("seconds")}
                              + TotalsColumns();
    // The whole table is built before a line is printed, so a value that TsvRow refuses leaves
    // neither half a table on the console nor a new file.
    QStringList lines{columns.join(u'\t')};
    bool failed = interrupted, partial = false;
    try {
        for (const Outcome &o : outcomes) {
            // TotalsFields is called for rows without totals too, with a null pointer, so that
            // they go through the same columns as the others.
            lines << TsvRow(columns, QStringList{QStringLiteral("%1").arg(o.slot, 4, 10, QChar(u'0')), o.name, o.outcome, o.reason,
                                                 o.rows, o.file, QString::number(o.seconds, 'f', 2)}
                                         + TotalsFields(o.totals ? &*o.totals : nullptr));
            failed = failed || o.outcome == QStringLiteral("failed");
            partial = partial || o.outcome == QStringLiteral("skipped") || o.outcome == QStringLiteral("notice");
        }
    } catch (const ETsvValue &e) {
        // No table at all rather than one with a row nobody wrote: summary.tsv stays as it was.
        std::fprintf(stderr, "rdrendo-cli export-all: summary.tsv を書き込めません。%s\n", e.text().toUtf8().constData());
        return 2;
    }
    for (const QString &line : lines)
        desktop.printResult(line);
    QString reason;
    if (!platform::AtomicFile::replace(QDir(options.outDir).filePath(QStringLiteral("summary.tsv")),
                                       (lines.join(u'\n') + u'\n').toUtf8(), &reason)) {
        std::fprintf(stderr, "rdrendo-cli export-all: summary.tsv を書き込めません。%s\n", reason.toUtf8().constData());
        // The exports themselves may be good, but a run without its summary file still ends with
        // 2.
        failed = true;
    }
    return failed ? 2 : partial ? 1 : 0;
}

// Logs on and exports every data set of the place; the summary of what became of each.
int exportAll(const Options &options, BatchDesktop &desktop, AppContext &ctx, THojinZeiGenkaDataExport &exporter)
{
    std::vector<Outcome> outcomes;
    bool interrupted = false;
    {
        // The inner block ends the session before report runs, so the data set and the logon are
        // not held while the table is written.
        OperatorSession session(ctx);
        try {
            QString password;
            // Without a password or a logon the function leaves here and skips report, so an
            // earlier summary.tsv is not replaced by an empty one.
            if (ReadPasswordOrSay(desktop, password) != PasswordAnswer::Given)
                return 2;
            if (!session.LogOn(options.operatorCode, password))
                return 2;
            TSystemDef &def = ctx.settings();
            TDataSentakuListCtl catalogue(ctx.dm());
            // In a local installation --place has no effect: place 0 is used.
            catalogue.SetDataPlace(def.ConnectionMode == LOCAL ? 0 : options.place);
            catalogue.setListFilter(TDataSentakuListCtl::ListNamedRows);
            ctx.dm().errors().attempt([&] { catalogue.Execute(false, 1, false); });
            // Copies of the wanted rows are gathered first, because the total is needed for the
            // progress text of the first one.
            std::vector<TDataListRec> rows;
            for (const TDataSentakuRec &r : catalogue.rows()) {
                // Slots without a real name hold nothing to export and get no row in the summary.
                if (r.Data.EntText.trimmed().isEmpty() || r.Data.EntText == kEmptySlotName || r.Data.EntText == kNewSlotName)
                    continue;
                if (!options.only.isEmpty() && !options.only.contains(r.Data.Rec))
                    continue;
                rows.push_back(r.Data);
            }
            const auto progress = desktop.beginProgress(QStringLiteral("一括連動"), QString());
            Batch batch(options, desktop, ctx, exporter, *progress);
            for (size_t i = 0; i < rows.size(); ++i) {
                try {
                    // Catches an interrupt that came between two data sets, before the next one is
                    // touched.
                    platform::throwIfInterrupted();
                    outcomes.push_back(batch.run(rows[i], int(i) + 1, int(rows.size())));
                } catch (const platform::EInterrupted &) {
                    // The data set at hand gets a failed row, then the throw ends the loop; those
                    // after it have no row in the table.
                    outcomes.push_back({rows[i].Rec, rows[i].EntText, QStringLiteral("failed"), QStringLiteral("中断しました。"), {}, {}, 0, std::nullopt});
                    throw;
                }
            }
        } catch (const platform::EInterrupted &) {
            // The interrupt stops here, so that the rows finished before it are still reported.
            interrupted = true;
            std::fputs("rdrendo-cli export-all: 中断しました（Ctrl-C または終了の要求）。処理中のデータは解放しました。\n", stderr);
        }
    } // released and logged off here, whatever happened
    return report(options, desktop, outcomes, interrupted);
}

} // namespace

int RunExportAll(const QStringList &arguments)
{
    const auto options = parse(arguments);
    if (!options)
        return 2;
    // Done before the start-up, so that a wrong folder is told before the user is asked for a
    // password.
    if (QString reason; !makeOutputFolder(options->outDir, &reason)) {
        std::fprintf(stderr, "rdrendo-cli export-all: 出力フォルダ %s を作成できません。%s\n", options->outDir.toUtf8().constData(),
                     reason.toUtf8().constData());
        return 2;
    }
    BatchDesktop desktop;
    desktop.setVerbosity(options->verbosity);
    return RunHeadless(desktop, HeadlessConnection::ByOperatorLogon, [&](AppContext &ctx, THojinZeiGenkaDataExport &exporter) {
        return exportAll(*options, desktop, ctx, exporter);
    });
}

} // namespace cli
