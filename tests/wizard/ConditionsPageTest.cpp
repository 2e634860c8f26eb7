// The calculation-conditions page of the export kinds that keep it, driven inside the
// wizard window: the period chosen on the selector with the mouse and the keyboard, the
// rules each kind applies to it, the layouts of the income-tax kind, and what the page
// hands to the summary.

#include "WizardTestSupport.h"
#include "RecordingDesktop.h"
#include "components/xKikanPanel16.h"
#include "components/xWizard.h"
#include "config/AppInfo.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "depreciation/WarekiLib.h"
#include "dialogs/DialogControls.h"
#include "platform/Cp932.h"
#include "wizard/ConditionsPage.h"
#include "wizard/Form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Range = std::pair<int, int>;

// A calendar year whose bookkeeping starts in the first month.
TSourceData calendarYear()
{
    TSourceData d;
    d.SHOUGOU = QStringLiteral("株式会社カレンダー");
    d.NENDO = 3;
    d.KISHU = d.KAISI = QDate(2024, 1, 1);
    d.KIMATU = QDate(2024, 12, 31);
    d.SIME = 99;
    d.KAISINO = 1;
    d.FiscalStartCell = 0;
    d.FiscalEndCell = 15;
    d.DATATYPE = 1;
    return d;
}

// An April year whose bookkeeping starts in the fourth month (July).
TSourceData fromTheFourthMonth()
{
    TSourceData d = calendarYear();
    d.KISHU = QDate(2024, 4, 1);
    d.KIMATU = QDate(2025, 3, 31);
    d.KAISI = QDate(2024, 7, 1);
    d.KAISINO = 4;
    d.FiscalStartCell = 4;
    return d;
}

class ConditionsPageTest : public InstalledProductTest {
protected:
    void SetUp() override
    {
        InstalledProductTest::SetUp();
        SetWarekiDisplay(false);
    }

    // The window of a kind, started by a caller (page 3's Next builds the summary), with
    // the data chosen and page 2 passed: page 3 is shown.
    void openPageThree(const QString &kind, const TSourceData &data)
    {
        form = std::make_unique<TForm1>(ctx);
        const QString callerFile = dir.filePath(QStringLiteral("caller.xml"));
        form->setCaller(TCallerArgs{1234, 0, 3, callerFile});
        form->setExporter(std::make_unique<THojinZeiGenkaDataExport>(ctx.appInfo(), QString(), callerFile, 3));
        form->exporter()->AcceptExportFile(callerFile, dir.path());
        form->ApplyExportKind(kind);
        form->show();
        QApplication::setActiveWindow(form.get());
        ctx.settings().DataPath = QStringLiteral("/data/01");
        form->showSourceData({QStringLiteral("会社名=")}, data);
        form->nextButton()->click();
        form->nextButton()->click();
        ASSERT_EQ(form->wizard()->activePage(), QStringLiteral("page3")) << messages.texts().join(u'|').toStdString();
        page = form->conditionsPage();
        panel = ui<TxKikanPanel16>(*page, "xKikanPanel3a");
        page->layout()->activate();
    }

    int cellCaptioned(const QString &caption) const
    {
        for (int i = 0; i < 16; ++i) {
            if (panel->cellCaption(i) == caption)
                return i;
        }
        ADD_FAILURE() << "no cell " << caption.toStdString();
        return 0;
    }
    void click(int cell) { QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, panel->cellRect(cell).center()); }
    void drag(int from, int to)
    {
        QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, panel->cellRect(from).center());
        QTest::mouseMove(panel, panel->cellRect(to).center());
        QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, panel->cellRect(to).center());
    }
    void key(Qt::Key code)
    {
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(panel, &down);
    }
    Range range() const { return {panel->Stno(), panel->Edno()}; }
    // The groups the page shows, from top to bottom.
    QStringList groupsShown() const
    {
        QList<QGroupBox *> groups;
        for (const char *name : {"GroupBox3a", "GroupBox3b", "GroupBox3c", "GroupSyotokuRendo"})
            if (QGroupBox *g = ui<QGroupBox>(*page, name); !g->isHidden())
                groups << g;
        std::sort(groups.begin(), groups.end(), [](QGroupBox *a, QGroupBox *b) { return a->y() < b->y(); });
        QStringList names;
        for (QGroupBox *g : groups)
            names << g->objectName();
        return names;
    }
    QStringList summary() const { return form->summaryMemo()->toPlainText().split(u'\n'); }

    std::unique_ptr<TForm1> form;
    TConditionsPage *page = nullptr;
    TxKikanPanel16 *panel = nullptr;
};

} // namespace

TEST_F(ConditionsPageTest, CorporateKindsChooseTheFirstHalfOrTheWholeYearFromTheFiscalStart)
{
    TSourceData data = calendarYear();
    data.TAXDEFUH = 1;
    openPageThree(QStringLiteral("HJ"), data);
    EXPECT_EQ(form->focusWidget(), panel); // the arrow keys work on the period at once
    EXPECT_FALSE(ui<QLabel>(*page, "lblKikanComment")->isHidden());
    EXPECT_FALSE(panel->KikanMove());
    EXPECT_TRUE(ui<QRadioButton>(*page, "RadioButton3b")->isChecked()); // the data's own treatment: tax excluded
    EXPECT_EQ(range(), Range(0, 15));

    const struct {
        const char *month;
        Range range;
    } clicks[] = {{"5", {0, 7}}, {"9", {0, 15}}, {"1", {0, 7}}, {"6", {0, 7}}, {"7", {0, 15}}, {"12", {0, 15}}};
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.month);
        click(cellCaptioned(QString::fromLatin1(c.month)));
        EXPECT_EQ(range(), c.range);
    }
    click(7); // the settlement cell of the first half
    EXPECT_EQ(range(), Range(0, 7));
    EXPECT_TRUE(messages.shown.empty());

    // Passing page 2 again sets the data's whole period anew.
    form->backButton()->click();
    form->nextButton()->click();
    EXPECT_EQ(range(), Range(0, 15));
    click(cellCaptioned(QStringLiteral("4")));

    ui<QRadioButton>(*page, "RadioButton3a")->click();
    form->nextButton()->click(); // page 3 -> page 9, the summary built for the caller
    ASSERT_EQ(form->wizard()->activePage(), QStringLiteral("page9"));
    EXPECT_EQ(form->exporter()->StartNo, 0);
    EXPECT_EQ(form->exporter()->EndNo, 7);
    EXPECT_EQ(form->exporter()->LastNo, 15);
    EXPECT_EQ(form->exporter()->TaxExcluded, 0);
    EXPECT_EQ(summary().mid(4, 4), (QStringList{QString(), QStringLiteral("【計算条件】"),
                                                QStringLiteral(" 計算対象期間  : 2024年 1月 ～ 24年 6月"),
                                                QStringLiteral(" 消費税計算区分: 税込み")}));
}

TEST_F(ConditionsPageTest, BookkeepingFromTheFourthMonthForcesTheWholeYearAndSaysSoOnlyWhenTheRangeChanged)
{
    openPageThree(QStringLiteral("RC"), fromTheFourthMonth());
    EXPECT_EQ(range(), Range(4, 15));
    click(5);
    EXPECT_EQ(range(), Range(4, 15));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("期中開始のため、計算対象期間は「通期」を設定します。\r")});
    EXPECT_EQ(messages.shown.back().kind, platform::MessageKind::Information);

    // Nothing changed since: Next says nothing more.
    form->nextButton()->click();
    EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page9"));
    EXPECT_EQ(messages.shown.size(), 1u);

    // An arrow key changes the range without finishing the selection; Next sets it back.
    form->backButton()->click();
    panel->setFocus();
    key(Qt::Key_Right);
    EXPECT_EQ(range(), Range(6, 6));
    form->nextButton()->click();
    EXPECT_EQ(form->wizard()->activePage(), QStringLiteral("page9"));
    EXPECT_EQ(range(), Range(4, 15));
    EXPECT_EQ(messages.texts().mid(1), QStringList{QStringLiteral("期中開始のため、計算対象期間は通期に設定します。\r")});
}

TEST_F(ConditionsPageTest, ConsumptionTaxRangesNeverStartOnASettlementCell)
{
    openPageThree(QStringLiteral("SY"), calendarYear());
    EXPECT_TRUE(ui<QGroupBox>(*page, "GroupBox3b")->isHidden());
    EXPECT_TRUE(panel->KikanMove());
    drag(7, 10);
    EXPECT_EQ(range(), Range(6, 10));
    drag(9, 11); // an end on a settlement cell stands
    EXPECT_EQ(range(), Range(9, 11));

    // Set without a finished selection, the start is moved off on Next.
    panel->setStno(3);
    form->nextButton()->click();
    EXPECT_EQ(form->exporter()->StartNo, 2);
    EXPECT_EQ(form->exporter()->EndNo, 11);
    EXPECT_TRUE(summary().contains(QStringLiteral(" 計算対象期間  : 2024年 3月 ～ 24年 9月")));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConditionsPageTest, OverviewStatementEndsTakeTheFollowingSettlementCell)
{
    openPageThree(QStringLiteral("UG_G"), calendarYear());
    const struct {
        int cell;
        Range range;
    } clicks[] = {{2, {0, 3}}, {5, {0, 5}}, {10, {0, 11}}, {14, {0, 15}}, {3, {0, 3}}};
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.cell);
        click(c.cell);
        EXPECT_EQ(range(), c.range);
    }

    // Six months: the last month cell takes the "決" cell, which is the period's end.
    TSourceData half = calendarYear();
    half.KIMATU = QDate(2024, 6, 30);
    half.FiscalEndCell = 7;
    openPageThree(QStringLiteral("UG_G"), half);
    click(6);
    EXPECT_EQ(range(), Range(0, 7));
}

TEST_F(ConditionsPageTest, IncomeTaxKindLinksInformationInsteadOfAPeriod)
{
    const QString kyuryo = QStringLiteral("「給料賃金の内訳」を始めとした情報を含める");
    const struct {
        int codeType;
        int incomeKind;
        QStringList groups;
        QString utiwake;
    } cases[] = {
        {1, 1, {QStringLiteral("GroupBox3c"), QStringLiteral("GroupBox3b"), QStringLiteral("GroupSyotokuRendo")}, kyuryo},
        {2, 3, {QStringLiteral("GroupBox3b"), QStringLiteral("GroupSyotokuRendo")}, kyuryo},
        {4, 4, {QStringLiteral("GroupBox3b"), QStringLiteral("GroupSyotokuRendo")},
         QStringLiteral("「収入金額の内訳」を始めとした情報を含める")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codeType);
        TSourceData data = calendarYear();
        data.DATATYPE = 2;
        data.CODETYPE = c.codeType;
        openPageThree(QStringLiteral("ST"), data);
        EXPECT_EQ(form->exporter()->DataSelectStyle, 2); // the selection offers individuals
        EXPECT_EQ(ui<QLabel>(*page, "Label3a")->text(), QStringLiteral("連動情報を指定してください。"));
        EXPECT_EQ(ui<QLabel>(*page, "Label3b")->text(), QStringLiteral("正しく指定されているか確認し、[次へ]をｸﾘｯｸしてください。"));
        EXPECT_EQ(groupsShown(), c.groups);
        EXPECT_FALSE(ui<QGroupBox>(*page, "GroupBox3b")->isEnabled());
        EXPECT_FALSE(ui<QRadioButton>(*page, "RadioButton3a")->isEnabled());
        EXPECT_EQ(ui<QCheckBox>(*page, "checkSinkokuUtiwake")->text(), c.utiwake);
        EXPECT_FALSE(ui<QCheckBox>(*page, "checkSinkokuUtiwake")->isChecked());

        if (c.incomeKind == 1)
            ui<QRadioButton>(*page, "RadioButton3d")->click(); // the other income
        ui<QCheckBox>(*page, "checkSinkokuUtiwake")->click();
        form->nextButton()->click(); // page 3 -> page 5, the summary built for the caller
        EXPECT_EQ(form->exporter()->SyotokuSyurui, c.incomeKind == 1 ? 2 : c.incomeKind);
        EXPECT_TRUE(form->exporter()->IncludeUtiwake);
        const char16_t *const names[] = {u"", u"営業所得用", u"その他所得用", u"不動産所得用", u"農業所得用"};
        EXPECT_TRUE(summary().contains(QStringLiteral(" 所得種類      : ") +
                                       QString::fromUtf16(names[form->exporter()->SyotokuSyurui])))
            << summary().join(u'|').toStdString();
    }
}

TEST_F(ConditionsPageTest, OtherKindsShowThePeriodAndTheTaxChoice)
{
    openPageThree(QStringLiteral("HJ"), calendarYear());
    EXPECT_EQ(groupsShown(), (QStringList{QStringLiteral("GroupBox3a"), QStringLiteral("GroupBox3b")}));
    EXPECT_EQ(ui<QLabel>(*page, "Label3a")->text(), QStringLiteral("計算条件を指定してください。"));
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_TRUE(panel->focusPolicy() & Qt::TabFocus);
}
