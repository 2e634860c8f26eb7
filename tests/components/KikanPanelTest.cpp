// The period selector: how a fiscal period lays out its 16 cells, and how the mouse
// and the keyboard choose a range of them.

#include "components/xKikanPanel16.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Readable failures for rectangles.
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace {

// The background of a selected cell while the panel is enabled.
const QColor kNavy(0x00, 0x00, 0x80);

// --- SetPeriod ---------------------------------------------------------------------

struct PeriodCase {
    const char *name;
    int closingDay;
    // In the order SetPeriod takes them: the first day with data, the last day of the period and
    // its first day. The data may start later than the period, which disables the cells before it.
    QDate dataStart, periodEnd, periodStart;
    bool kikanMove;
    // Whether the settlement cell "決" can be used. Without it the last usable cell is the one
    // before.
    bool kessan;
    // lastCell is the last cell that can be chosen, while lastNo is the place of the settlement
    // cell even when that is switched off. Six months without it give lastCell 6 and lastNo 7.
    int firstCell, lastCell, lastNo, stno, edno;
    const char *captions; // the 16 captions, blank-separated, "-" for none
    const char *enabled;  // one digit per cell
    // Lets GoogleTest print the name of a case instead of its raw bytes.
    friend void PrintTo(const PeriodCase &c, std::ostream *os) { *os << c.name; }
};

// Twelve months, a separator in cells 3, 7 and 11, and the settlement cell in 15. July is three
// months after April but sits in cell 4, because the separator takes cell 3.
const char *const kAprilYear = "4 5 6 ・ 7 8 9 ・ 10 11 12 ・ 1 2 3 決";

class SetPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(SetPeriodTest, LaysOutCellsCaptionsAndTheStartingRange)
{
    const PeriodCase &c = GetParam();
    TxKikanPanel16 panel;
    // Both switches are set before SetPeriod, which uses them for the starting range: for data
    // from July, 4 to 15 with moving and 4 to 4 without.
    panel.KESSAN = c.kessan;
    panel.setKikanMove(c.kikanMove);
    panel.SetPeriod(c.closingDay, c.dataStart, c.periodEnd, c.periodStart);

    EXPECT_EQ(panel.FirstCell(), c.firstCell);
    EXPECT_EQ(panel.LastCell(), c.lastCell);
    EXPECT_EQ(panel.LastNo(), c.lastNo);
    EXPECT_EQ(panel.Stno(), c.stno);
    EXPECT_EQ(panel.Edno(), c.edno);
    QStringList captions, enabled;
    for (int i = 0; i < 16; ++i) {
        // An empty caption becomes "-", so that the joined text still shows which cell it belongs
        // to.
        captions << (panel.cellCaption(i).isEmpty() ? QStringLiteral("-") : panel.cellCaption(i));
        enabled << (panel.cellEnabled(i) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    EXPECT_EQ(captions.join(u' '), QString::fromUtf8(c.captions));
    EXPECT_EQ(enabled.join(QString()), QString::fromLatin1(c.enabled));

    const QColor face = panel.palette().color(QPalette::Button);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const bool selected = i >= c.stno && i <= c.edno;
        EXPECT_EQ(panel.cellBackColor(i), selected ? kNavy : face);
        // The month index is the cell number up to the settlement cell, which counts as 15
        // wherever it stands, and -1 behind it. In a half year cell 6 gives 6, cell 7 gives 15 and
        // cell 8 gives -1.
        const int month = i > c.lastNo ? -1 : i == c.lastNo ? 15 : i;
        EXPECT_EQ(panel.cellMonthIndex(i), month);
    }
}

// The cases vary one thing at a time: where the data starts, moving, the length of the period, the
// settlement cell and the closing day. In a half year the settlement cell stands in cell 7, where
// a full year has its second separator.
INSTANTIATE_TEST_SUITE_P(
    Periods, SetPeriodTest,
    ::testing::Values(
        PeriodCase{"TwelveMonthsFromTheFirstMonth", 99, QDate(2024, 4, 1), QDate(2025, 3, 31), QDate(2024, 4, 1), true, true,
                   0, 15, 15, 0, 15, kAprilYear, "1111111111111111"},
        PeriodCase{"TwelveMonthsFromTheFourthMonth", 99, QDate(2024, 7, 1), QDate(2025, 3, 31), QDate(2024, 4, 1), true, true,
                   4, 15, 15, 4, 15, kAprilYear, "0000111111111111"},
        PeriodCase{"OneCellOnlyWithoutMoving", 99, QDate(2024, 7, 1), QDate(2025, 3, 31), QDate(2024, 4, 1), false, true,
                   4, 15, 15, 4, 4, kAprilYear, "0000111111111111"},
        PeriodCase{"SixMonthsEndInTheDecisionCellSeven", 99, QDate(2024, 4, 1), QDate(2024, 9, 30), QDate(2024, 4, 1), true,
                   true, 0, 7, 7, 0, 7, "4 5 6 ・ 7 8 9 決 - - - - - - - -", "1111111100000000"},
        PeriodCase{"SixMonthsWithoutSettlementCellStopAtTheLastMonth", 99, QDate(2024, 4, 1), QDate(2024, 9, 30),
                   QDate(2024, 4, 1), true, false, 0, 6, 7, 0, 6, "4 5 6 ・ 7 8 9 - - - - - - - - -", "1111111000000000"},
        // Day 21 of March and day 25 of April lie after the closing day 20: they
        // belong to April and May.
        PeriodCase{"ClosingDayTwentyMovesLateDaysToTheNextMonth", 20, QDate(2024, 4, 25), QDate(2025, 3, 20),
                   QDate(2024, 3, 21), true, true, 1, 15, 15, 1, 15, kAprilYear, "0111111111111111"},
        PeriodCase{"ClosingDayNinetyNineIsTheMonthEnd", 99, QDate(2024, 2, 29), QDate(2024, 12, 31), QDate(2024, 1, 1), true,
                   true, 1, 15, 15, 1, 15, "1 2 3 ・ 4 5 6 ・ 7 8 9 ・ 10 11 12 決", "0111111111111111"},
        // Under closing day 20 these dates would start in May and end in April.
        PeriodCase{"InvalidClosingDayTakesTheDatesAsTheyAre", 30, QDate(2024, 4, 25), QDate(2025, 3, 25), QDate(2024, 4, 10),
                   true, true, 0, 15, 15, 0, 15, kAprilYear, "1111111111111111"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- mouse, keyboard and colours ---------------------------------------------------

// A panel between two other controls of an active window, its year April to March with
// the data starting in the fourth month (cells 0 to 3 disabled).
class KikanPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout makes the three controls children of the window, which deletes them with
        // itself, so the raw pointers need no cleanup. The order of adding puts the panel between
        // the edits, which the tests of Up and Return rely on.
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit;
        panel = new TxKikanPanel16;
        after = new QLineEdit;
        layout->addWidget(before);
        layout->addWidget(panel);
        layout->addWidget(after);
        // Four pixels at each side and 20 for each cell, so no spare pixels shift the points that
        // at() returns.
        panel->setFixedSize(16 * 20 + 8, 30);
        panel->SetPeriod(99, QDate(2024, 7, 1), QDate(2025, 3, 31), QDate(2024, 4, 1));
        // Records each finished selection, so the tests can tell a finished choice from one that
        // merely changed the range.
        panel->OnMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) { finished.push_back(button); };
        window.show();
        // A widget gets the keyboard focus only in an active window. Without this the hasFocus
        // checks would fail.
        QApplication::setActiveWindow(&window);
    }

    QPoint at(int cell) const { return panel->cellRect(cell).center(); }
    void press(int cell) { QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, at(cell)); }
    void move(int cell) { QTest::mouseMove(panel, at(cell)); }
    void release(int cell) { QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, at(cell)); }
    // A key pressed while Shift is held down, Shift itself not released (QTest's clicks
    // would press and release Shift around every key).
    void key(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent straight to the panel, so the release arrives there even when the press has moved
        // the focus away, as Return does.
        QKeyEvent down(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(panel, &down);
        QKeyEvent up(QEvent::KeyRelease, code, modifiers);
        QApplication::sendEvent(panel, &up);
    }
    void releaseShift()
    {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(panel, &up);
    }
    std::pair<int, int> range() const { return {panel->Stno(), panel->Edno()}; }
    // Reads the selection from the painted colours, one character per cell, with "#" where the
    // cell has the panel's BackColor. During a drag this differs from range(), which gives the
    // stored values.
    QString shownSelected() const
    {
        QString s;
        for (int i = 0; i < 16; ++i)
            s += panel->cellBackColor(i) == panel->BackColor ? u'#' : u'.';
        return s;
    }

    QWidget window;
    QLineEdit *before = nullptr;
    TxKikanPanel16 *panel = nullptr;
    QLineEdit *after = nullptr;
    // The button of each finished selection in order. The keyboard finishes with NoButton.
    std::vector<Qt::MouseButton> finished;
};

TEST_F(KikanPanelTest, DragShowsTheRangeAndReleaseStoresItInOrder)
{
    // Dragged from right to left, so the stored range has to be put in order: pressed at 9 and
    // last over 6 gives 6 to 9.
    press(9);
    EXPECT_TRUE(panel->hasFocus());
    move(6);
    // While dragging only the picture changes.
    EXPECT_EQ(range(), std::make_pair(4, 15));
    EXPECT_EQ(shownSelected(), QStringLiteral("......####......"));
    EXPECT_TRUE(finished.empty());
    move(2); // a disabled cell: the drag keeps its last cell
    // Releasing over a disabled cell still ends the drag and stores the last usable range.
    release(2);
    EXPECT_EQ(range(), std::make_pair(6, 9));
    EXPECT_EQ(shownSelected(), QStringLiteral("......####......"));
    EXPECT_EQ(finished, std::vector<Qt::MouseButton>{Qt::LeftButton});

    // A disabled cell takes no click at all.
    press(1);
    release(1);
    EXPECT_EQ(range(), std::make_pair(6, 9));
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(KikanPanelTest, WithoutMovingTheCellPressedIsTheWholeSelection)
{
    panel->setKikanMove(false);
    EXPECT_EQ(range(), std::make_pair(4, 4)); // switching off collapses the range
    press(5);
    // With moving off the drag has no effect: neither the move nor the release elsewhere changes
    // the cell chosen by the press.
    move(10);
    release(10);
    EXPECT_EQ(range(), std::make_pair(5, 5));
    EXPECT_EQ(shownSelected(), QStringLiteral(".....#.........."));
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(KikanPanelTest, ArrowKeysMoveAndShiftExtendsOnlyWhileMoving)
{
    struct Step {
        Qt::Key key;
        bool shift;
        // With moving on, Shift keeps Stno as the anchor and moves Edno alone, so going left past
        // the anchor gives 5, 4 in reverse order. Releasing Shift sorts that to 4, 5. With moving
        // off, Shift makes no difference and both ends go together.
        std::pair<int, int> on, off; // Stno, Edno with KikanMove on and off
    };
    // Key_Shift stands for releasing Shift.
    const std::vector<Step> steps = {
        {Qt::Key_Right, false, {5, 5}, {5, 5}},
        {Qt::Key_Right, true, {5, 6}, {6, 6}},
        {Qt::Key_Right, true, {5, 7}, {7, 7}},
        {Qt::Key_Left, true, {5, 6}, {6, 6}},
        {Qt::Key_Left, true, {5, 5}, {5, 5}},
        {Qt::Key_Left, true, {5, 4}, {4, 4}},
        {Qt::Key_Left, true, {5, 4}, {4, 4}}, // the first usable cell bounds it
        {Qt::Key_Shift, false, {4, 5}, {4, 4}},
        {Qt::Key_Left, false, {4, 4}, {4, 4}},
    };
    for (bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "KikanMove on" : "KikanMove off");
        panel->setKikanMove(moving);
        // Starts each round afresh, after the switch is set. The range is then 4 to 15 or 4 to 4,
        // and the first Right leads to 5, 5 from either.
        panel->SetPeriod(99, QDate(2024, 7, 1), QDate(2025, 3, 31), QDate(2024, 4, 1));
        // Needed again in the second round, since Return has left the focus in the next control.
        panel->setFocus();
        ASSERT_TRUE(panel->hasFocus());
        // Each step starts from the range the one before it left, so their order matters.
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step &s = steps[i];
            if (s.key == Qt::Key_Shift)
                releaseShift();
            else
                key(s.key, s.shift ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_EQ(range(), moving ? s.on : s.off);
        }
        // The last usable cell bounds Right; the keys finish nothing by themselves.
        for (int i = 0; i < 15; ++i)
            key(Qt::Key_Right);
        // Eleven presses lead from cell 4 to cell 15, and the other four must change nothing.
        EXPECT_EQ(range(), std::make_pair(15, 15));
        EXPECT_TRUE(finished.empty());
        key(Qt::Key_Return);
        // Exactly one entry: Return finishes the selection and then moves on, and losing the focus
        // must not finish it a second time.
        EXPECT_EQ(finished, std::vector<Qt::MouseButton>{Qt::NoButton});
        EXPECT_TRUE(after->hasFocus());
        finished.clear();
    }
}

TEST_F(KikanPanelTest, LeavingAfterArrowKeysFinishesTheSelectionAndUpGoesBack)
{
    panel->setFocus();
    key(Qt::Key_Up); // no arrow key before: nothing finished
    EXPECT_TRUE(before->hasFocus());
    EXPECT_TRUE(finished.empty());

    panel->setFocus();
    // After an arrow key a choice is pending, so leaving the panel with Up has to finish it.
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(finished.size(), 1u);

    // Once finished, leaving again tells nothing more.
    panel->setFocus();
    // No arrow key was pressed since the panel got the focus back, so there is nothing left to
    // finish.
    after->setFocus();
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(KikanPanelTest, ColoursOfFocusConfirmedMonthsAndTheDisabledPanel)
{
    const QColor face = panel->palette().color(QPalette::Button);
    const QColor text = panel->palette().color(QPalette::WindowText);
    EXPECT_EQ(panel->panelColor(), face);
    panel->setFocus();
    EXPECT_EQ(panel->panelColor(), QColor(0x80, 0x80, 0x80));

    panel->KakuteiMode = true;
    // Cells below this number are shown as confirmed, here 0 to 5. That includes 0 to 3, although
    // the data starts in cell 4.
    panel->KakuteiMNo = 6;
    panel->setStno(8);
    panel->setEdno(10);
    const QColor confirmed(0xFF, 0x80, 0x40); // 0x4080FF written blue-green-red
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        if (i >= 8 && i <= 10) {
            EXPECT_EQ(panel->cellBackColor(i), kNavy);
            EXPECT_EQ(panel->cellFontColor(i), QColor(Qt::white));
        } else if (i < 6) {
            EXPECT_EQ(panel->cellBackColor(i), confirmed);
            EXPECT_EQ(panel->cellFontColor(i), QColor(Qt::white));
        } else {
            EXPECT_EQ(panel->cellBackColor(i), face);
            EXPECT_EQ(panel->cellFontColor(i), text);
        }
    }

    // Disabling keeps the selection visible in light grey, but the confirmed colour gives way to
    // the plain face and all texts turn grey.
    panel->setEnabled(false);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel->cellBackColor(i), i >= 8 && i <= 10 ? QColor(0xC0, 0xC0, 0xC0) : face);
        EXPECT_EQ(panel->cellFontColor(i), QColor(0x80, 0x80, 0x80));
    }
}

TEST(TxKikanPanel16, EdnoStopsAtTheDecisionCellAndMonthNumbersFollowTheCells)
{
    TxKikanPanel16 panel;
    panel.SetPeriod(99, QDate(2024, 4, 1), QDate(2024, 9, 30), QDate(2024, 4, 1));
    panel.setEdno(12);
    // The half year ends in cell 7, so 12 is cut back to it.
    EXPECT_EQ(panel.Edno(), 7);
    EXPECT_EQ(panel.EdMonthNo(), 15); // the "決" cell
    panel.setStno(5);
    EXPECT_EQ(panel.StMonthNo(), 5);
    // Unlike setEdno above, this value is not cut back to the last cell.
    panel.setStno(20);
    EXPECT_EQ(panel.StMonthNo(), 20); // outside the cells: the number itself
}

TEST(TxKikanPanel16, CellsShareTheWidthAndSparePixelsWidenTheFirstCells)
{
    TxKikanPanel16 panel;
    // Shown first, because Qt holds back the resize event of a hidden widget until it is shown,
    // and the checks need the new width at once.
    panel.show();
    panel.resize(210, 30); // (210 - 8) / 16 rounds to 13: the panel becomes 216 wide
    EXPECT_EQ(panel.width(), 216);
    // Four pixels from the left and three from the top. The height is 30 less three pixels above
    // and below.
    EXPECT_EQ(panel.cellRect(0), QRect(4, 3, 13, 24));
    EXPECT_EQ(panel.cellRect(15), QRect(4 + 15 * 13, 3, 13, 24));

    // Held at 204 by its owner: 12 per cell and four spare pixels.
    TxKikanPanel16 fixed;
    fixed.show();
    fixed.setFixedSize(204, 30);
    EXPECT_EQ(fixed.width(), 204);
    EXPECT_EQ(fixed.cellRect(0), QRect(4, 3, 13, 24));
    // Cells 0 to 3 each take one spare pixel: cell 3 starts at 4 + 3 * 13 = 43 and cell 4 at 56,
    // from where the cells are 12 wide.
    EXPECT_EQ(fixed.cellRect(3), QRect(43, 3, 13, 24));
    EXPECT_EQ(fixed.cellRect(4), QRect(56, 3, 12, 24));
    // Cell 15 starts at 56 + 11 * 12 = 188. QRect::right is the last pixel inside, so 188 + 12 - 1
    // = 199, which leaves four pixels at the right edge.
    EXPECT_EQ(fixed.cellRect(15).right(), 199);
}

} // namespace
