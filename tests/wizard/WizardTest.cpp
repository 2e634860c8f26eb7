// The wizard window driven through its buttons, offscreen, with boxes answered by a
// recording message service.

#include "WizardTestSupport.h"
#include "RecordingDesktop.h"
#include "config/AppInfo.h"
#include "config/SystemDef.h"
#include "components/xKikanPanel16.h"
#include "components/xWizard.h"
#include "depreciation/WarekiLib.h"
#include "dialogs/DialogControls.h"
#include "platform/Cp932.h"
#include "context/AppContext.h"
#include "wizard/ConditionsPage.h"
#include "wizard/Form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives the wizard window by button clicks and key events, then compares the active page,
// captions, summary text, result code and recorded messages. makeForm builds a window for an
// export kind, with or without a caller, and chooseData hands it a company record in place of a
// real selection. The record's settings are copied to the exporter on the step from page1 to
// page2, so a test that alters exporter fields has to do so after that step. Windows made within
// one test share the context and the message recorder, so earlier messages remain until they are
// cleared.
class WizardTest : public InstalledProductTest {
protected:
    void SetUp() override
    {
        InstalledProductTest::SetUp();
        // The documents folder has to exist, because page 4 refuses a path whose folder is
        // missing.
        QDir().mkpath(dir.filePath(QStringLiteral("docs")));
        // The summaries are expected with Japanese era dates: 2013 reads 平成 25年, since 平成 1 is
        // 1989. The base SetUp has reset the era table before this.
        SetWarekiDisplay(true);
    }

    // A window as window creation leaves it, for a kind and with or without a caller.
    std::unique_ptr<TForm1> makeForm(const QString &kind, bool caller)
    {
        auto form = std::make_unique<TForm1>(ctx);
        TCallerArgs args;
        if (caller)
            args = TCallerArgs{1234, 0, 3, dir.filePath(QStringLiteral("caller.xml"))};
        form->setCaller(args);
        form->setExporter(std::make_unique<THojinZeiGenkaDataExport>(ctx.appInfo(), QString(), args.CallerFilePath, args.CallerNumber));
        // The first argument is the system drive, whose root page 4 refuses as a target; the
        // second is the folder that receives file names typed without a path.
        form->setFolders(QStringLiteral("/"), dir.filePath(QStringLiteral("docs")));
        if (caller)
            form->exporter()->AcceptExportFile(args.CallerFilePath, form->documentsFolder());
        // Comes after the caller is set, because the page list depends on both: the same kind has
        // page4 without a caller and lacks it with one.
        form->ApplyExportKind(kind);
        return form;
    }

    // What the source-data step leaves when a data set was chosen and opened.
    void chooseData(TForm1 &form, int dataType = 1)
    {
        ctx.settings().DataPath = QStringLiteral("/data/01");
        TSourceData d;
        d.SHOUGOU = QStringLiteral("株式会社サンプル＆カンパニー");
        d.NENDO = 12;
        d.KISHU = QDate(2013, 4, 1);
        d.KIMATU = QDate(2014, 3, 31);
        d.KAISI = QDate(2013, 7, 1);
        d.SIME = 99;
        // Cells are not plain month numbers. In the period tests cells 0 to 2 read April to June
        // and cell 4 reads July, so 4 fits the July date in KAISI.
        d.FiscalStartCell = 4;
        d.FiscalEndCell = 15;
        // 1 is a corporation and 2 an individual; the income-tax kinds let only the latter past
        // page 2.
        d.DATATYPE = dataType;
        form.showSourceData({QStringLiteral("会社名=") + d.SHOUGOU}, d);
    }

    // The click is handled before it returns, so a test can read the new page or the warning on
    // the next line.
    static void next(TForm1 &form) { form.nextButton()->click(); }
};

// One expected walk through the wizard; pages holds the page names in the order Next must visit
// them.
struct SequenceCase {
    const char *kind;
    bool caller;
    QStringList pages;
    // GoogleTest finds this function by the argument's type and uses it to print the parameter
    // when a case fails.
    friend void PrintTo(const SequenceCase &c, std::ostream *os) { *os << c.kind << (c.caller ? " with caller" : ""); }
};

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test
// through its base.
class PageSequenceTest : public WizardTest, public ::testing::WithParamInterface<SequenceCase> {};

} // namespace

TEST_P(PageSequenceTest, KindAndCallerDecideThePagesAndNextWalksThem)
{
    const SequenceCase &c = GetParam();
    auto form = makeForm(QString::fromLatin1(c.kind), c.caller);
    // The page list is complete before any data is chosen, so data cannot influence it.
    EXPECT_EQ(form->wizard()->pageNames(), c.pages);
    chooseData(*form, QByteArray(c.kind).startsWith("ST") ? 2 : 1); // income tax needs an individual
    // Where the field exists it needs a usable path, because an empty one would hold the walk on
    // page 4.
    if (form->fileEdit())
        form->fileEdit()->setText(dir.filePath(QStringLiteral("docs/out.xml")));
    else
        EXPECT_TRUE(c.caller); // the caller fixed the path: page 4 and its box are gone

    QStringList walked{form->wizard()->activePage()};
    // The window is not shown in this test, so isVisible() would be false for every button.
    // isVisibleTo() asks whether the button would appear if the window did.
    EXPECT_FALSE(form->backButton()->isVisibleTo(form.get()));
    while (form->wizard()->activePage() != QStringLiteral("page5")) {
        EXPECT_EQ(form->nextButton()->text(), QStringLiteral("次へ(&N) >")) << walked.join(u',').toStdString();
        next(*form);
        // A page that refuses Next would keep this loop running forever; the assertion ends the
        // test and prints the warnings that explain the refusal.
        ASSERT_NE(form->wizard()->activePage(), walked.back()) << messages.texts().join(u'|').toStdString();
        walked << form->wizard()->activePage();
        EXPECT_TRUE(form->backButton()->isVisibleTo(form.get()));
    }
    // The whole list is compared, so a skipped, repeated or misplaced page fails as well.
    EXPECT_EQ(walked, c.pages);
    EXPECT_EQ(form->nextButton()->text(), QStringLiteral("完了(&F)"));
    // The summary was built on the way.
    EXPECT_TRUE(form->summaryMemo()->toPlainText().startsWith(QStringLiteral("【連動元情報】")));

    // Back returns to the previous page and restores the Next caption; on page 1 Back hides.
    form->backButton()->click();
    // The last but one entry is the page before page5: for RC_G with a caller, index 3 - 2 = 1
    // gives page2, and without a caller 4 - 2 = 2 gives page4.
    EXPECT_EQ(form->wizard()->activePage(), c.pages[c.pages.size() - 2]);
    EXPECT_EQ(form->nextButton()->text(), QStringLiteral("次へ(&N) >"));
    while (form->wizard()->activePage() != QStringLiteral("page1"))
        form->backButton()->click();
    EXPECT_FALSE(form->backButton()->isVisibleTo(form.get()));
}

// A caller removes page4 and leaves the rest of a kind's walk alone, as the RC_G and UG_G pairs
// show. The lambda at the end builds test names such as RC_G_alone and RC_G_caller. These must be
// unique, so a pair of kind and caller can stand in the table only once.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PageSequenceTest,
    ::testing::Values(SequenceCase{"RC_G", false, {"page1", "page2", "page4", "page5"}},
                      SequenceCase{"RC_G", true, {"page1", "page2", "page5"}},
                      SequenceCase{"HJ_G", false, {"page1", "page2", "page4", "page5"}},
                      SequenceCase{"HJ", false, {"page1", "page2", "page3", "page9", "page4", "page5"}},
                      SequenceCase{"RC", true, {"page1", "page2", "page3", "page9", "page5"}},
                      SequenceCase{"UG_G", false, {"page1", "page2", "page3", "page10", "page4", "page5"}},
                      SequenceCase{"UG_G", true, {"page1", "page2", "page3", "page10", "page5"}},
                      SequenceCase{"SY", false, {"page1", "page2", "page3", "page4", "page5"}},
                      SequenceCase{"ST", true, {"page1", "page2", "page3", "page5"}}),
    [](const auto &info) { return std::string(info.param.kind) + (info.param.caller ? "_caller" : "_alone"); });

TEST_F(WizardTest, PageTwoRefusesNextUntilDataIsChosen)
{
    auto form = makeForm(QStringLiteral("RC_G"), false);
    // The first Next leaves page1 freely; the second is the one page2 refuses.
    next(*form);
    next(*form);
    EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page2"));
    // Comparing the full list also proves that the warning came up exactly once.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。")});
    EXPECT_EQ(messages.shown.back().kind, platform::MessageKind::Warning);

    // An individual's data is refused by the income-tax kinds after its settings were copied.
    auto st = makeForm(QStringLiteral("ST_G"), false);
    chooseData(*st, 1);
    next(*st);
    next(*st);
    EXPECT_EQ(st->wizard()->activePage(), QStringLiteral("page2"));
    // The recorder still holds the first window's warning, so only the latest text is compared.
    EXPECT_EQ(messages.texts().back(), QStringLiteral("指定された会計データは個人データではありません。\rもう一度、選びなおしてください。\r"));
    EXPECT_EQ(st->exporter()->KomonsakiName, QStringLiteral("株式会社サンプル＆カンパニー"));
}

TEST_F(WizardTest, PageFourChecksTheIntermediateFilePath)
{
    struct PathCase {
        QString path;
        QString warning; // empty: Next passes
    };
    const QString notGiven = QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r");
    const QString rootRefused = QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r"
                                               "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r");
    // Refused before any export runs: a folder that is not there, one that cannot be
    // written, and the accounting data's own folder.
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/out.xml"));
    const QString unwritable = QStringLiteral("/proc/1/out.xml"); // not writable even for root
    // The folder is created so that this case is refused for being the data folder and not for
    // being absent.
    QDir().mkpath(dir.filePath(QStringLiteral("sys")));
    const QString dataFolder = dir.filePath(QStringLiteral("sys/out.xml"));
    // A path ending in a slash has a folder but no file name and counts as not given. A bare
    // out.xml passes because it is placed in the documents folder.
    const std::vector<PathCase> cases = {
        {QString(), notGiven},
        {dir.filePath(QStringLiteral("out/")), notGiven},
        {QStringLiteral("/out.xml"), rootRefused},
        {dir.filePath(QStringLiteral("out.xml")), QString()},
        {QStringLiteral("out.xml"), QString()},
        {missing, QStringLiteral("中間ファイルの保存先フォルダがありません。\r%1\r"
                                 "フォルダを作成するか、別のフォルダを指定してください。\r").arg(missing)},
        {unwritable, QStringLiteral("中間ファイルの保存先フォルダに書き込めません。\r%1\r"
                                    "アクセスが拒否されました。書き込みの権限がありません。\r別のフォルダを指定してください。\r")
                         .arg(unwritable)},
        {dataFolder, QStringLiteral("会計データのフォルダには中間ファイルを作成できません。\r%1\r別のフォルダを指定してください。\r")
                         .arg(dataFolder)},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Makes sys the accounting data's own folder, so that sys/out.xml lies directly inside it.
        ctx.settings().SystemDataFolder = dir.filePath(QStringLiteral("sys"));
        // Each case gets a fresh window, so a page or path left by the case before cannot affect
        // it.
        auto form = makeForm(QStringLiteral("RC_G"), false);
        chooseData(*form);
        next(*form);
        next(*form);
        ASSERT_EQ(form->wizard()->activePage(), QStringLiteral("page4"));
        // From here on the recorder holds only what page 4 reports.
        messages.shown.clear();
        form->fileEdit()->setText(c.path);
        next(*form);
        if (c.warning.isEmpty()) {
            EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page5"));
            EXPECT_TRUE(messages.shown.empty());
        } else {
            EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page4"));
            EXPECT_EQ(messages.texts(), QStringList{c.warning});
            // A refused step must leave the caption alone, not already turned to the Finish
            // caption of page 5.
            EXPECT_EQ(form->nextButton()->text(), QStringLiteral("次へ(&N) >"));
        }
    }
}

TEST_F(WizardTest, CancelAsksAndNoKeepsEverything)
{
    auto form = makeForm(QStringLiteral("RC_G"), false);
    // The window is really shown here because the test checks isVisible() after each answer.
    form->show();
    chooseData(*form);
    next(*form);
    next(*form);
    // This folder need not exist: the path is checked when Next leaves page 4, and Next is not
    // pressed again.
    form->fileEdit()->setText(QStringLiteral("/work/typed.xml"));
    messages.answers = {platform::MessageResult::No};
    form->cancelButton()->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r"));
    EXPECT_EQ(messages.shown[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page4"));
    EXPECT_EQ(form->fileEdit()->text(), QStringLiteral("/work/typed.xml"));
    // The result stays 2 while the wizard goes on and becomes 1 only when the question is answered
    // with Yes.
    EXPECT_EQ(form->resultCode(), 2);

    messages.answers = {platform::MessageResult::Yes};
    form->cancelButton()->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->resultCode(), 1);
}

TEST_F(WizardTest, SummaryOfTheDepreciationEdition)
{
    auto form = makeForm(QStringLiteral("RC_G"), false);
    chooseData(*form);
    // The field can be filled before page 4 is reached; the path is resolved when Next leaves that
    // page.
    form->fileEdit()->setText(QStringLiteral("out.xml"));
    next(*form);
    next(*form);
    next(*form);
    ASSERT_EQ(form->wizard()->activePage(), QStringLiteral("page5"));
    // The period runs from KISHU to KIMATU, not from KAISI. Single-digit months and days are
    // padded with a space, so April 1 reads " 4月 1日" while March 31 reads " 3月31日".
    const QStringList expected = {
        QStringLiteral("【連動元情報】"),
        QStringLiteral(" 会社名        : 株式会社サンプル＆カンパニー"),
        QStringLiteral(" 会計年度      : 12 期"),
        QStringLiteral(" 会計期間      : 平成 25年 4月 1日 ～ 平成 26年 3月31日"),
        QString(),
        QStringLiteral("【中間ﾌｧｲﾙ】"),
        u' ' + dir.filePath(QStringLiteral("docs/out.xml")),
    };
    EXPECT_EQ(form->summaryMemo()->toPlainText().split(u'\n'), expected);
    // Start and end come from the record's FiscalStartCell 4 and FiscalEndCell 15.
    EXPECT_EQ(form->exporter()->StartNo, 4);
    EXPECT_EQ(form->exporter()->EndNo, 15);
    EXPECT_EQ(form->exporter()->LastNo, 15);
}

TEST_F(WizardTest, SummaryOfTheConsumptionTaxAndCorporateTaxKinds)
{
    auto sy = makeForm(QStringLiteral("SY"), true);
    chooseData(*sy);
    sy->exporter()->FiscalTerm = 0;
    next(*sy); // page1 -> page2 (copies the data's settings)
    next(*sy); // page2 -> page3
    // Set again because the step from page1 copied the data's settings over it. A term of 0 is
    // printed as "-" instead of a number.
    sy->exporter()->FiscalTerm = 0;
    // 1 selects the simplified method, printed as 簡易; the 1 in TsumiageMode below is printed as
    // 積上方式.
    sy->exporter()->KaniKazei = 1;
    sy->exporter()->TsumiageMode = 1;
    // Cells 0 to 2 are April to June, the range expected under 計算条件. They are set on page3, just
    // before the step that builds the summary.
    ui<TxKikanPanel16>(*sy->conditionsPage(), "xKikanPanel3a")->setStno(0);
    ui<TxKikanPanel16>(*sy->conditionsPage(), "xKikanPanel3a")->setEdno(2);
    sy->exporter()->FormatCode = QStringLiteral("SY13");
    next(*sy); // page3 -> page5, summary built (caller)
    EXPECT_EQ(sy->summaryMemo()->toPlainText().split(u'\n'),
              (QStringList{QStringLiteral("【連動元情報】"), QStringLiteral(" 会社名        : 株式会社サンプル＆カンパニー"),
                           QStringLiteral(" 会計年度      : - 期"),
                           QStringLiteral(" 会計期間      : 平成 25年 4月 1日 ～ 平成 26年 3月31日"), QString(),
                           QStringLiteral("【ﾃﾞｰﾀ区分】"), QStringLiteral(" 法人個人区分  : 法人"),
                           QStringLiteral(" 課税区分      : 簡易"), QStringLiteral(" 売上税額計算  : 積上方式"), QString(),
                           QStringLiteral("【計算条件】"), QStringLiteral(" 計算対象期間  : 平成 25年 4月 ～ 平成 25年 6月"), QString(),
                           QStringLiteral("【制限事項】"),
                           QStringLiteral(" １）「課税標準額に対する消費税額の計算の特例の適用」には対応しておりません。")}));

    auto hj = makeForm(QStringLiteral("HJ"), true);
    chooseData(*hj);
    next(*hj);
    next(*hj);
    // Only the end is moved. It then falls in the same month as the start, and the summary prints
    // July alone instead of a range.
    ui<TxKikanPanel16>(*hj->conditionsPage(), "xKikanPanel3a")->setEdno(4);
    ui<QRadioButton>(*hj->conditionsPage(), "RadioButton3b")->setChecked(true);
    next(*hj); // page3 -> page9, summary built (caller)
    // mid(4) skips the heading and the company, year and period lines at indexes 0 to 3, and
    // starts at the blank line before the conditions.
    EXPECT_EQ(hj->summaryMemo()->toPlainText().split(u'\n').mid(4),
              (QStringList{QString(), QStringLiteral("【計算条件】"), QStringLiteral(" 計算対象期間  : 平成 25年 7月"),
                           QStringLiteral(" 消費税計算区分: 税抜き"), QString(), QStringLiteral("【制限事項】"),
                           QStringLiteral(" １）法人決算書＞個別注記表タブ＞テンプレートで「ラドミス連動」選択時に限り、"),
                           QStringLiteral(" 　　個別注記表の連動をおこないます。")}));
}

TEST_F(WizardTest, FinishReportsAFailedExportHonestlyAndWritesNoFile)
{
    auto form = makeForm(QStringLiteral("RC_G"), false);
    form->show();
    chooseData(*form);
    const QString target = dir.filePath(QStringLiteral("out.xml"));
    form->fileEdit()->setText(target);
    next(*form);
    next(*form);
    next(*form);
    ASSERT_EQ(form->wizard()->activePage(), QStringLiteral("page5"));
    next(*form); // Finish
    // The failure box is the last of at least two, so the test looks at the end of the list and
    // leaves the earlier texts open.
    ASSERT_GE(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown.back().text, QStringLiteral("中間ファイルの作成に失敗しました。\r"));
    EXPECT_EQ(messages.shown.back().kind, platform::MessageKind::Error);
    // A failed run still closes the window, so the caller can tell the failure only by the result
    // 2.
    EXPECT_EQ(form->resultCode(), 2);
    EXPECT_FALSE(form->isVisible());
    // Not even a partly written file may remain at the target.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(form->isEnabled()); // the progress window gave the window back
}

TEST_F(WizardTest, TheChosenFileFillsPageFourAndNextResolvesItOnceForTheSummaryAndTheRun)
{
    auto form = makeForm(QStringLiteral("RC_G"), false);
    chooseData(*form);
    next(*form);
    next(*form);
    ASSERT_EQ(form->wizard()->activePage(), QStringLiteral("page4"));

    // "参照": a cancelled dialog keeps the text, a chosen file replaces it.
    form->fileEdit()->setText(QStringLiteral("typed.xml"));
    // No file name has been queued in the recorder yet, so this dialog ends as cancelled.
    form->browseButton()->click();
    EXPECT_EQ(form->fileEdit()->text(), QStringLiteral("typed.xml"));
    messages.setNextFileName(QStringLiteral("chosen.xml"));
    form->browseButton()->click();
    // The cancelled dialog was recorded too, so the one that returned a file is at index 1.
    ASSERT_EQ(messages.fileChoices.size(), 2u);
    EXPECT_EQ(messages.fileChoices[1].folder, form->documentsFolder());
    EXPECT_EQ(messages.fileChoices[1].defaultSuffix, QStringLiteral("xml"));
    EXPECT_EQ(form->fileEdit()->text(), QStringLiteral("chosen.xml"));

    // A name without a folder goes to the documents folder; what the summary shows is
    // what the run writes, and the settings keep the name as typed.
    next(*form);
    ASSERT_EQ(form->wizard()->activePage(), QStringLiteral("page5"));
    const QString resolved = form->documentsFolder() + QStringLiteral("/chosen.xml");
    // ExportPath carries the full path, here the documents folder plus /chosen.xml, while
    // ExportFile keeps the bare chosen.xml.
    EXPECT_EQ(form->exporter()->ExportPath, resolved);
    EXPECT_EQ(form->exporter()->ExportFile, QStringLiteral("chosen.xml"));
    EXPECT_TRUE(form->summaryMemo()->toPlainText().contains(u' ' + resolved)) << form->summaryMemo()->toPlainText().toStdString();
}

TEST_F(WizardTest, TheKeyboardDrivesTheWizard)
{
    auto form = makeForm(QStringLiteral("RC_G"), false);
    form->show();
    // Keyboard focus belongs to the active window, so the window is activated before focus is
    // moved and keys are sent.
    QApplication::setActiveWindow(form.get());
    chooseData(*form);
    // The target is looked up anew for each stroke, since a key may move the focus, and is the
    // window itself when no child has it. sendEvent delivers at once, so the effect can be checked
    // after the call.
    const auto press = [&form](Qt::Key key) {
        QWidget *target = form->focusWidget() ? form->focusWidget() : form.get();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    };

    // Enter presses the focused button: Next, twice, reaches page 4.
    form->nextButton()->setFocus();
    press(Qt::Key_Return);
    // Return and the keypad's Enter are different Qt keys, and both have to press the button.
    // Focus must stay on Next after the first step for this one to work.
    press(Qt::Key_Enter);
    ASSERT_EQ(form->wizard()->activePage(), QStringLiteral("page4"));

    // Tab from the file field reaches "参照", then Back, Next and Cancel, and comes round.
    form->fileEdit()->setFocus();
    QStringList order;
    // Four buttons and the return to the field make five steps.
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Tab);
        order << form->focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("BitBtn4a"), QStringLiteral("Button1"), QStringLiteral("Button2"),
                                  QStringLiteral("btnCancel"), QStringLiteral("Edit4a")}));

    // Enter on the focused Back goes back; Enter in the text field presses Next, the
    // default, and the path is taken.
    form->backButton()->setFocus();
    press(Qt::Key_Return);
    // RC_G has no page3, so the page before page4 is page2.
    EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page2"));
    form->nextButton()->click();
    form->fileEdit()->setText(dir.filePath(QStringLiteral("docs/out.xml")));
    // The focus is in the text field and not on a button, so Return can reach Next only through
    // its role as the default button.
    form->fileEdit()->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page5")) << messages.texts().join(u'|').toStdString();

    // Escape is Cancel with its question: No keeps the wizard, Yes ends it with result 1.
    messages.shown.clear();
    // The clear and this single queued answer let the next check prove that Escape asked exactly
    // one question.
    messages.answers = {platform::MessageResult::No};
    press(Qt::Key_Escape);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_TRUE(form->isVisible());
    messages.answers = {platform::MessageResult::Yes};
    press(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    // The same result as a confirmed click on the Cancel button.
    EXPECT_EQ(form->resultCode(), 1);
}
