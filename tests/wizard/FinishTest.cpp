// Finish on the last page with a real data set opened through the embedded engine and
// the real progress window: the file and its box, the run that finds no assets, and a
// window that stays alive while a large register is read.

#include "cli/SampleRegister.h"
#include "IntermediateFileSchema.h"
#include "components/QtDesktop.h"
#include "components/xAnimeProgressDialog.h"
#include "components/xWizard.h"
#include "context/AppContext.h"
#include "datastore/DatastoreTestSupport.h"
#include "depreciation/WarekiLib.h"
#include "steps/SourceDataStep.h"
#include "wizard/Form1.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QRegularExpression>
#include <QWindow>
#include <QKeyEvent>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace dstest;

// The real Qt desktop (progress window, cursor) whose boxes are recorded and answered
// with their default button, as a person pressing Enter would.
class BoxRecordingQtDesktop : public QtDesktop {
public:
    platform::MessageResult show(const platform::Message &message) override
    {
        shown.push_back(message);
        return message.defaultButton;
    }
    void setBusy(bool busy) override
    {
        if (busy && !isBusy() && whenBusy)
            whenBusy();
        QtDesktop::setBusy(busy);
    }
    std::vector<platform::Message> shown;
    std::function<void()> whenBusy; ///< runs as the hourglass comes on
};

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && counting)
            ++paints;
        return false;
    }
    bool counting = false;
    int paints = 0;
};

class FinishTest : public LocalInstallation {
protected:
    void SetUp() override
    {
        LocalInstallation::SetUp();
        qputenv("TORMEA_COMMON_APPDATA", tmp.filePath(QStringLiteral("appdata")).toLocal8Bit());
        InitDefaultEras();
        SetWarekiDisplay(true);
        const TSystemDef fixture = ctx.settings();
        windowCtx = std::make_unique<AppContext>(desktop);
        windowCtx->settings() = fixture;
        windowCtx->settings().JobLevel = 9; // an administrator may open every data set
        windowCtx->createDataModule();
        ASSERT_TRUE(windowCtx->dm().Def.fnAccDefConnected());
        QDir().mkpath(tmp.filePath(QStringLiteral("docs")));
    }
    void TearDown() override
    {
        form.reset();
        if (windowCtx && windowCtx->hasDataModule()) {
            windowCtx->dm().AccDatRelease(windowCtx->settings().DataPath, true, false);
            windowCtx->dm().Def.IBDatabaseDEF.detach();
        }
        windowCtx.reset();
        qunsetenv("TORMEA_COMMON_APPDATA");
        LocalInstallation::TearDown();
    }

    // A data set of the sample corporation with a generated register of n assets (none: 0).
    QString dataSetWithAssets(const QString &slot, qint64 n)
    {
        const QString folder = makeDataSet(slot);
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        execSql(db, QStringLiteral("UPDATE ACCVERSION SET MAJOR=10, MINOR1=2, MINOR2=0 WHERE REC=1"));
        sample::WriteAssetAccounts(db);
        if (n > 0)
            sample::WriteGeneratedRegister(db, sample::FiscalYear{QDate(2024, 4, 1), QDate(2025, 3, 31)}, n);
        db.detach();
        return folder;
    }

    // The window on its last page with folder opened as the source data, ready for Finish
    // (on the path page when toPage5 is false).
    void openWizardOn(const QString &folder, bool toPage5 = true)
    {
        form = std::make_unique<TForm1>(*windowCtx);
        form->setExporter(std::make_unique<THojinZeiGenkaDataExport>(windowCtx->appInfo(), QString(), QString(), 0));
        form->setFolders(QStringLiteral("/"), tmp.filePath(QStringLiteral("docs")));
        form->ApplyExportKind(QStringLiteral("RC_G"));
        // Shown before it has a data module, the window skips its logon (the operator of
        // the fixture is logged on already).
        form->show();
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
        ASSERT_EQ(steps::OpenSourceData(windowCtx->dm(), folder, form->exporter()->RequiredVer), steps::OpenDataResult::Opened);
        windowCtx->settings().DataPath = folder; // the choice, as the data selection records it
        form->adoptOpenData(windowCtx->dm(), folder);
        form->fileEdit()->setText(target());
        for (int i = 0; i < (toPage5 ? 3 : 2); ++i)
            form->nextButton()->click();
        ASSERT_EQ(form->wizard()->activePage(), toPage5 ? QStringLiteral("page5") : QStringLiteral("page4"))
            << texts().join(u'|').toStdString();
        desktop.shown.clear();
    }

    QString target() const { return tmp.filePath(QStringLiteral("docs/RC_G.xml")); }
    QStringList texts() const
    {
        QStringList list;
        for (const platform::Message &m : desktop.shown)
            list << m.text;
        return list;
    }

    BoxRecordingQtDesktop desktop;
    std::unique_ptr<AppContext> windowCtx; ///< the window's context, on the Qt desktop
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(FinishTest, ACreatedFileIsReportedAndTheWindowClosesWithResultZero)
{
    openWizardOn(dataSetWithAssets(QStringLiteral("0001"), 60));
    form->nextButton()->click(); // Finish
    EXPECT_EQ(texts(), QStringList{QStringLiteral("中間ファイルが作成されました。\r")});
    EXPECT_EQ(desktop.shown.front().kind, platform::MessageKind::Information);
    EXPECT_EQ(form->resultCode(), 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(IsValidIntermediateFile(target()));
}

TEST_F(FinishTest, ARegisterWithoutAssetsKeepsTheLastPageWithResultOne)
{
    openWizardOn(dataSetWithAssets(QStringLiteral("0001"), 0));
    form->nextButton()->click(); // Finish
    ASSERT_EQ(desktop.shown.size(), 1u) << texts().join(u'|').toStdString();
    EXPECT_EQ(desktop.shown.front().kind, platform::MessageKind::Information);
    // The export's own text and place, each ending its line.
    EXPECT_EQ(desktop.shown.front().text.count(u'\r'), 2) << texts().front().toStdString();
    EXPECT_EQ(form->resultCode(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page5"));
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(FinishTest, TheSummaryWarnsOfAssetsThatWouldStopTheRunBeforeFinish)
{
    const QString folder = dataSetWithAssets(QStringLiteral("0001"), 60);
    {
        fb::Attachment db = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        execSql(db, QStringLiteral("UPDATE KS_SISAN SET SYUTODATE=NULL WHERE REC IN "
                                   "(SELECT FIRST 2 REC FROM KS_SISAN WHERE GSHOUHOU=1 ORDER BY REC)"));
    }
    openWizardOn(folder);
    const QString summary = form->summaryMemo()->toPlainText();
    EXPECT_TRUE(summary.contains(QStringLiteral("【注意】\n 取得年月のない資産など、連動を止める資産が2件あります。")))
        << summary.toStdString();

    openWizardOn(dataSetWithAssets(QStringLiteral("0002"), 60));
    EXPECT_FALSE(form->summaryMemo()->toPlainText().contains(QStringLiteral("【注意】")));
}

TEST_F(FinishTest, TheWindowStaysAliveWhileALargeRegisterIsRead)
{
    openWizardOn(dataSetWithAssets(QStringLiteral("0001"), 20000));

    // A timer of the event loop looks at the progress window whenever the loop runs.
    int ticksWhileShown = 0;
    QStringList infoLines;
    bool transient = false;
    bool ownerDisabled = true;
    bool closeRefused = true;
    QString info;
    PaintCounter infoPaints;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        TxProgressForm *progress = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TxProgressForm *>(w); p && p->isVisible())
                progress = p;
        if (!progress)
            return;
        if (ticksWhileShown++ == 0) {
            // The window's showing runs the loop once; what counts is the loop between rows.
            info = progress->Info->text();
            progress->Info->installEventFilter(&infoPaints);
        } else {
            infoPaints.counting = true;
        }
        progress->Info->update();
        if (!infoLines.contains(progress->Info->text()))
            infoLines << progress->Info->text();
        transient = progress->windowHandle() && progress->windowHandle()->transientParent() == form->windowHandle();
        ownerDisabled = ownerDisabled && !form->isEnabled();
        // A close request during the run waits: the run owns the data set.
        closeRefused = closeRefused && !form->close();
    });
    probe.start();
    form->nextButton()->click(); // Finish
    probe.stop();

    EXPECT_GE(ticksWhileShown, 2);
    EXPECT_GE(infoPaints.paints, 1);
    EXPECT_EQ(info, QStringLiteral("連動データの作成中です…"));
    // The information line says how far the run is: the register's rows read so far, then
    // the schedule being written.
    const QRegularExpression howFar(
        QStringLiteral("^(固定資産台帳を読み込み中…|(定額法|定率法|リース|均等償却|少額資産|一括償却)の明細を作成中…)（[0-9,]+件）$"));
    EXPECT_GE(infoLines.filter(howFar).size(), 2) << infoLines.join(u'|').toStdString();
    // The progress stays over the disabled main window for the window system too.
    EXPECT_TRUE(transient);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("中間ファイルが作成されました。\r")});
    EXPECT_EQ(form->resultCode(), 0);
    EXPECT_TRUE(IsValidIntermediateFile(target()));
}

// Next on the path page reads the register for the summary: the hourglass shows
// meanwhile, and keys typed meanwhile (Enter on what will be Finish) are not run on the
// summary page afterwards.
TEST_F(FinishTest, TheSummaryIsMadeUnderTheHourglassAndKeysTypedMeanwhileAreDropped)
{
    openWizardOn(dataSetWithAssets(QStringLiteral("0001"), 60), false);
    bool hourglass = false;
    desktop.whenBusy = [&] {
        hourglass = true;
        // The user presses Enter twice while the window is busy.
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::postEvent(form->nextButton(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            QCoreApplication::postEvent(form->nextButton(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
        }
    };
    form->nextButton()->click(); // Next
    desktop.whenBusy = nullptr;
    QCoreApplication::processEvents();
    EXPECT_TRUE(hourglass);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page5"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(desktop.shown.empty()) << texts().join(u'|').toStdString();
    EXPECT_FALSE(QFile::exists(target()));
}
