/*
 * Runs one export from the checks on its target to the last message box. RunExport refuses a bad
 * target or an unset fiscal period first, then lends the exporter a data source that reports
 * progress, lets CreateExportFile build and save the document, and writes the settings memo back.
 * Failures inside that stretch are kept in local variables and shown or rethrown once the progress
 * window and busy cursor are gone. Export errors are the exception: CreateExportFile shows those
 * at once.
 */
#include "steps/ExportRun.h"
#include "datastore/DbErrorText.h"

#include "context/AppContext.h"
#include "datastore/DataModule.h"
#include "datastore/DatabaseFiles.h"
#include "export/HojinZeiGenkaDataExport.h"
#include "export/XmlSaveDoc.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopServices.h"
#include "platform/Interrupt.h"
#include "steps/SettingsMemo.h"
#include "steps/SourceDataStep.h"
#include "config/SystemDef.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steps {
namespace {

// The company data of the data module, reporting to the progress window how far the
// run is: the register's rows read so far, then the schedule being written, on the
// window's information line (a few times a second, and whenever a schedule begins).
class ProgressSource : public TDataModuleGenkaSource {
public:
    ProgressSource(TDM &dm, platform::ProgressReport &progress)
        : TDataModuleGenkaSource(dm)
        , m_progress(progress)
    {
    }
    void RowRead() override
    {
        ++m_rows;
        // The timer is invalid until the first text, so row 1 shows at once; later rows change the
        // text only after 250 ms, while the progress itself advances on each row.
        if (!m_sinceText.isValid() || m_sinceText.elapsed() >= kTextInterval)
            showText();
        m_progress.advance(m_rows);
    }
    void ScheduleStarted(int n) override
    {
        // Stored before showText, which picks its wording by this number.
        m_schedule = n;
        showText();
    }

private:
    static constexpr qint64 kTextInterval = 250; // milliseconds
    void showText()
    {
        static const char16_t *const names[] = {u"定額法", u"定率法", u"リース", u"均等償却", u"少額資産", u"一括償却"};
        const QString rows = QLocale(QLocale::Japanese).toString(m_rows);
        // The register is read in one pass before any schedule is written.
        if (m_schedule < 1 || m_schedule > 6)
            m_progress.setText(QStringLiteral("固定資産台帳を読み込み中…（%1件）").arg(rows));
        else
            m_progress.setText(QStringLiteral("%1の明細を作成中…（%2件）").arg(QString::fromUtf16(names[m_schedule - 1]), rows));
        // Restarted here for both callers, so the text of a new schedule also stands for 250 ms
        // before a row replaces it.
        m_sinceText.start();
    }

    platform::ProgressReport &m_progress;
    qint64 m_rows = 0;
    int m_schedule = 0;
    QElapsedTimer m_sinceText;
};

// Hands the data source to the exporter for the life of the run.
class SourceLease {
public:
    // The cast gives null for an exporter of another type, and the lease then does nothing at
    // either end.
    SourceLease(TComDataExport &exporter, TGenkaDataSource *source)
        : m_exporter(dynamic_cast<THojinZeiGenkaDataExport *>(&exporter))
    {
        if (m_exporter)
            m_exporter->SetDataSource(source);
    }
    // Takes the pointer back on every way out of the scope, exceptions included, so the exporter
    // does not keep the address of a source that is gone.
    ~SourceLease()
    {
        if (m_exporter)
            m_exporter->SetDataSource(nullptr);
    }

private:
    THojinZeiGenkaDataExport *m_exporter;
};

} // namespace

QString ExportTargetRefusal(const TConnectionDef &def, const QString &dataFolder, const QString &path)
{
    using datastore::OutputRefusal;
    const datastore::OutputTargetCheck check = datastore::CheckOutputTarget({def.SystemDataFolder, dataFolder}, path);
    // Each refusal returns its own text; None leaves the switch and reaches the empty string,
    // which RunExport reads as permission to go on.
    switch (check.refusal) {
    case OutputRefusal::None:
        break;
    case OutputRefusal::NotAFile:
        return QStringLiteral("指定された中間ファイルは通常のファイルではありません。\r%1\r"
                              "デバイス、FIFO、フォルダなどには保存できません。別のファイルを指定してください。\r")
            .arg(path);
    case OutputRefusal::NoFolder:
        return QStringLiteral("中間ファイルの保存先フォルダがありません。\r%1\r"
                              "フォルダを作成するか、別のフォルダを指定してください。\r")
            .arg(path);
    case OutputRefusal::FolderNotWritable:
        return QStringLiteral("中間ファイルの保存先フォルダに書き込めません。\r%1\r%2\r別のフォルダを指定してください。\r")
            .arg(path, check.systemError);
    case OutputRefusal::AmongData:
        return QStringLiteral("会計データのフォルダには中間ファイルを作成できません。\r%1\r"
                              "別のフォルダを指定してください。\r")
            .arg(path);
    case OutputRefusal::Database:
        return QStringLiteral("指定された中間ファイルはデータベースです。\r%1\r別のファイルを指定してください。\r").arg(path);
    }
    return QString();
}

ExportOutcome CreateExportFile(platform::DesktopServices &desktop, TComDataExport &exporter,
                               const std::function<void()> &stopAnimation)
{
    const QString &path = exporter.ExportPath;
    try {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), path);
        exporter.SetSystemNode(doc);
        exporter.SetBasicNode(doc);
        exporter.MakeData(doc, desktop);
        // Saving comes last, so an error while the nodes are being built leaves before SaveToFile
        // is called.
        doc.SaveToFile(path);
        return ExportOutcome::Created;
    } catch (const EDataExportError &e) {
        // The default argument is an empty function, and calling that would throw, hence the test.
        if (stopAnimation)
            stopAnimation();
        const QString text = e.Message() + u'\r' + e.Place() + u'\r';
        if (IsNoticeCode(e.Code())) {
            desktop.showMessage(platform::MessageKind::Information, text);
            return ExportOutcome::Stopped;
        }
        desktop.showMessage(platform::MessageKind::Error, text);
        return ExportOutcome::Failed;
    }
}

ExportOutcome RunExport(AppContext &ctx, TComDataExport &exporter, const QString &dataFolder, const QString &kind)
{
    platform::DesktopServices &desktop = ctx.desktop();
    if (const QString refusal = ExportTargetRefusal(ctx.settings(), dataFolder, exporter.ExportPath); !refusal.isEmpty()) {
        desktop.showMessage(platform::MessageKind::Error, refusal);
        return ExportOutcome::Failed;
    }
    // Without its fiscal period a data set would give the file the zero date 1899/12/30.
    const auto unset = [](QDate d) { return !d.isValid() || d == QDate(1899, 12, 30); };
    // One unset date is enough to refuse the run.
    if (unset(exporter.PeriodFrom) || unset(exporter.PeriodTo)) {
        desktop.showMessage(platform::MessageKind::Error,
                            QStringLiteral("会計期間が設定されていません。\r"
                                           "会計データの期首日と期末日を設定してから、もう一度実行してください。\r"));
        return ExportOutcome::Failed;
    }
    // Starts as Failed because an exception leaves CreateExportFile without a value, and the
    // handlers below do not set one.
    ExportOutcome outcome = ExportOutcome::Failed;
    QString failure;
    QString memoFailure;
    std::exception_ptr interrupted;
    {
        const auto progress = desktop.beginProgress(QStringLiteral("連動データの作成中"),
                                                    QStringLiteral("連動データの作成中です…"));
        platform::BusyCursorGuard hourglass(desktop);
        std::optional<ProgressSource> source;
        if (ctx.hasDataModule())
            source.emplace(ctx.dm(), *progress);
        // Declared after source and so destroyed before it: the exporter is detached while the
        // source still exists. Without a data module the exporter is given a null source.
        SourceLease lease(exporter, source ? &*source : nullptr);
        try {
            outcome = CreateExportFile(desktop, exporter, [&progress] { progress->stopAnimation(); });
        } catch (const platform::EInterrupted &) {
            // Stopped on request: the memo still goes back, then the caller is told.
            interrupted = std::current_exception();
        } catch (const std::exception &e) {
            // Anything but an export error: the run failed, and the user is told why.
            failure = DbErrorUserText(e);
        }
        // The memo goes back also after a failed run; the file's outcome stands either way.
        try {
            if (ctx.hasDataModule() && memo::KindUsesSettingsMemo(kind))
                memo::RestoreSettingsMemo(kind, ctx.dm().Dat.IBTransactionDAT, ctx.settings().WorkFolder);
        } catch (const std::exception &e) {
            // Kept apart from failure, so a memo that cannot be written back gives a warning but
            // leaves a Created outcome as it is.
            memoFailure = DbErrorUserText(e);
        }
    }
    if (!memoFailure.isEmpty())
        desktop.showMessage(platform::MessageKind::Warning,
                            QStringLiteral("設定情報の書き戻しに失敗しました。\r") + memoFailure + u'\r');
    // Rethrown only after the memo warning, which the operator would otherwise miss on an
    // interrupted run.
    if (interrupted)
        std::rethrow_exception(interrupted);
    // An export error has already had its own box, so failure is empty and this second box carries
    // only the general sentence. Stopped adds no box here.
    if (outcome == ExportOutcome::Failed)
        desktop.showMessage(platform::MessageKind::Error, QStringLiteral("中間ファイルの作成に失敗しました。\r") +
                                                             (failure.isEmpty() ? QString() : failure + u'\r'));
    return outcome;
}

} // namespace steps
