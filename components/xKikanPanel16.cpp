/*
 * Draws sixteen cells for a fiscal period in one widget and lets the user select a range of them.
 * SetPeriod turns dates into cell numbers, captions and limits; mouse and keyboard handlers then
 * move m_anchorCell and m_movingCell within those limits. The stored range is m_stno to m_edno: a
 * drag writes it on release, an arrow key at once. showRange turns a range into cell colours,
 * which paintEvent only reads, so a changed colour property shows after RepaintCells. fireMouseUp
 * reports a finished selection once the range is stored.
 */
#include "xKikanPanel16.h"

#include "components/Colors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace {

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kGray(0x80, 0x80, 0x80);

bool isClosingDay(int closingDay)
{
    return (closingDay >= 1 && closingDay <= 28) || closingDay == 99;
}

// The accounting month that holds a date, counted as year * 12 + month - 1: under a
// closing day from 1 to 28 a date after that day belongs to the next month's closing.
// Any other closing day takes the date's own month.
int accountingMonth(int closingDay, QDate date)
{
    // One running number makes year ends plain arithmetic. With closing day 20, 25 December 2024
    // gives 2024 * 12 + 11 = 24299, and the day past closing makes it 24300, which is January
    // 2025.
    int month = date.year() * 12 + date.month() - 1;
    if (closingDay >= 1 && closingDay <= 28 && date.day() > closingDay)
        ++month;
    return month;
}

// Whole months after the period's first month -> cell: a settlement cell after every
// three months. Anything outside the first fifteen months lands on the last cell.
int cellOfMonths(int k)
{
    // k / 3 counts the settlement cells already passed: months 0 to 2 take cells 0 to 2, month 3
    // skips cell 3 and takes 4, month 11 takes 14.
    if (k >= 0 && k <= 14)
        return k + k / 3;
    return 15;
}

bool isCell(int cell)
{
    return cell >= 0 && cell < TxKikanPanel16::CellCount;
}

} // namespace

TxKikanPanel16::TxKikanPanel16(QWidget *parent)
    : QWidget(parent)
    , BackColor(kNavy)
    , FontColor(Qt::white)
    , DisabelColor(colorFromBgr(0xC0C0C0))
    , KakuteiBackColor(colorFromBgr(0x4080FF))
    , KakuteiFontColor(Qt::white)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("計算対象期間"));
    const int year = QDate::currentDate().year();
    // A virtual call in a constructor reaches this class's SetPeriod, not an override in a derived
    // class.
    SetPeriod(99, QDate(year, 1, 1), QDate(year, 12, 31), QDate(year, 1, 1));
}

QSize TxKikanPanel16::sizeHint() const
{
    return {16 * 28 + 8, 30};
}

void TxKikanPanel16::SetPeriod(int closingDay, QDate dataStart, QDate periodEnd, QDate periodStart)
{
    // A closing day that is not accepted only beeps; the layout goes on with each date's own
    // month.
    if (!isClosingDay(closingDay))
        QApplication::beep();
    const int first = accountingMonth(closingDay, periodStart);
    auto cellOf = [&](QDate date) { return cellOfMonths(accountingMonth(closingDay, date) - first); };

    const int endCell = cellOf(periodEnd);
    // m_lastCell is the last cell that can be chosen, m_lastNo the settlement cell after the last
    // month. A period from January to December has endCell 14 and m_lastNo 15; m_lastCell is 15
    // with KESSAN and 14 without. KESSAN is read here, so it has to be set before SetPeriod.
    m_lastCell = KESSAN ? endCell + 1 : endCell;
    m_lastNo = endCell + 1;
    m_firstCell = cellOf(dataStart);
    // The limits above come first because setEdno caps its value at m_lastNo.
    setStno(m_firstCell);
    setEdno(m_kikanMove ? m_lastCell : m_firstCell);

    const QColor face = palette().color(QPalette::Button);
    const QColor text = palette().color(QPalette::WindowText);
    // Starts from clean cells, since an earlier period may have left captions and disabled cells
    // behind.
    for (Cell &c : m_cells) {
        c.enabled = true;
        c.caption.clear();
        c.back = BackColor;
        c.font = FontColor;
        c.monthIndex = -1;
    }
    // Cells before the data's start can't be picked, but the next loop still gives them their
    // captions.
    for (int j = 0; j < std::min(m_firstCell, int(CellCount)); ++j) {
        m_cells[j].enabled = false;
        m_cells[j].back = face;
        m_cells[j].font = text;
    }
    // For a period from April 2024, first is 24291. Cell 4 has one settlement cell before it, so
    // (24291 + 4 - 1) % 12 + 1 gives 7, July.
    for (int j = 0; j <= std::min(m_lastNo, CellCount - 1); ++j) {
        Cell &c = m_cells[j];
        // Tested before the every-fourth-cell rule, because a short period ends early: six months
        // end on cell 6, and cell 7 must be the closing cell with index 15, not an ordinary
        // settlement cell.
        if (j == m_lastNo) {
            c.caption = QStringLiteral("決");
            c.monthIndex = 15;
        } else if (j % 4 == 3) {
            c.caption = j == 15 ? QStringLiteral("決") : QStringLiteral("・");
            c.monthIndex = j;
        } else {
            // j - j / 4: the months before it, the settlement cells left out.
            c.caption = QString::number((first + j - j / 4) % 12 + 1);
            c.monthIndex = j;
        }
    }
    // Without KESSAN the loop starts at m_lastNo itself, so the closing cell is blanked and
    // disabled too.
    for (int j = std::max(KESSAN ? m_lastNo + 1 : m_lastNo, 0); j < CellCount; ++j) {
        m_cells[j].enabled = false;
        m_cells[j].caption.clear();
        m_cells[j].back = face;
    }

    m_anchorCell = m_stno;
    m_movingCell = m_edno;
    layoutCells();
    // The cells show the stored range at once, whether or not a setter above repainted.
    RepaintCells();
}

void TxKikanPanel16::setStno(int value)
{
    if (value == m_stno)
        return;
    m_stno = value;
    RepaintCells();
}

void TxKikanPanel16::setEdno(int value)
{
    if (value == m_edno)
        return;
    m_edno = std::min(value, m_lastNo);
    RepaintCells();
}

void TxKikanPanel16::setKikanMove(bool on)
{
    if (on == m_kikanMove)
        return;
    m_kikanMove = on;
    // Single-cell mode can't hold a range, so the stored one shrinks to its start.
    if (!on)
        setEdno(m_stno);
    RepaintCells();
}

int TxKikanPanel16::monthNoOf(int cell) const
{
    // A number outside the sixteen cells, such as the initial 16 of m_edno, is returned unchanged.
    return isCell(cell) ? m_cells[cell].monthIndex : cell;
}

int TxKikanPanel16::cellAt(QPoint pos) const
{
    for (int i = 0; i < CellCount; ++i) {
        if (cellRect(i).contains(pos))
            return i;
    }
    return -1;
}

QColor TxKikanPanel16::panelColor() const
{
    return hasFocus() ? kGray : palette().color(QPalette::Button);
}

QColor TxKikanPanel16::unselectedBack(int cell) const
{
    // KakuteiMNo is an exclusive limit on cell numbers, settlement cells included: 5 colours cells
    // 0 to 4.
    return KakuteiMode && cell < KakuteiMNo ? KakuteiBackColor : palette().color(QPalette::Button);
}

QColor TxKikanPanel16::unselectedFont(int cell) const
{
    return KakuteiMode && cell < KakuteiMNo ? KakuteiFontColor : palette().color(QPalette::WindowText);
}

void TxKikanPanel16::RepaintCells()
{
    showRange(m_stno, m_edno);
}

// Takes the ends in either order, as a drag or Shift selection can run to the left. Both colours
// of every cell are written, replacing those from SetPeriod, so a lasting colour rule belongs
// here. The stored range is not touched, which lets a drag show a range before it is accepted.
void TxKikanPanel16::showRange(int from, int to)
{
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    for (int i = 0; i < CellCount; ++i) {
        Cell &c = m_cells[i];
        const bool inside = i >= lo && i <= hi;
        if (!isEnabled()) {
            c.back = inside ? kSilver : palette().color(QPalette::Button);
            c.font = kGray;
        } else if (inside) {
            c.back = BackColor;
            c.font = FontColor;
        } else {
            c.back = unselectedBack(i);
            c.font = unselectedFont(i);
        }
    }
    update();
}

void TxKikanPanel16::layoutCells()
{
    const int w = cellWidth();
    // A width of 460 gives cells of 28 and shrinks the panel to 456. resize leads back here
    // through resizeEvent, but 456 fits exactly, so the second pass stops.
    if (w > 0 && width() != 16 * w + 8)
        resize(16 * w + 8, height());
    update();
}

int TxKikanPanel16::cellWidth() const
{
    return std::max(0, qRound((width() - 8) / 16.0));
}

QRect TxKikanPanel16::cellRect(int cell) const
{
    // A width the owner does not let us take: the spare pixels widen the first cells.
    const int w = cellWidth();
    // If a layout holds the width at 460, 4 pixels are spare: cells 0 to 3 become 29 wide, and
    // each later cell starts 4 pixels further right.
    const int spare = std::max(0, width() - 8 - 16 * w);
    const int left = 4 + cell * w + std::min(cell, spare);
    return QRect(left, 3, w + (cell < spare ? 1 : 0), std::max(0, height() - 6));
}

void TxKikanPanel16::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCells();
}

void TxKikanPanel16::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), panelColor());
    qDrawShadePanel(&p, rect(), palette(), BevelLowered, 1);
    const QColor disabledText = palette().color(QPalette::Disabled, QPalette::WindowText);
    for (int i = 0; i < CellCount; ++i) {
        const Cell &c = m_cells[i];
        const QRect r = cellRect(i);
        if (r.isEmpty())
            continue;
        p.fillRect(r, c.back);
        qDrawShadePanel(&p, r, palette(), false, 1);
        if (c.caption.isEmpty())
            continue;
        // A disabled cell, or any cell of a disabled panel, takes the palette's disabled text
        // colour whatever its stored font colour is.
        p.setPen(c.enabled && isEnabled() ? c.font : disabledText);
        p.drawText(r, Qt::AlignCenter, c.caption);
    }
}

void TxKikanPanel16::fireMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (OnMouseUp)
        OnMouseUp(button, modifiers, pos);
}

// --- mouse ------------------------------------------------------------------------

void TxKikanPanel16::CellDblClick(int) {}

void TxKikanPanel16::CellMouseDown(int cell, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    if (cell > m_lastCell)
        return;
    // Only the shown range changes here; Stno and Edno keep their values until the button is
    // released.
    m_anchorCell = m_movingCell = cell;
    m_dragging = true;
    showRange(cell, cell);
}

void TxKikanPanel16::CellMouseMove(int cell)
{
    if (!m_dragging || !m_kikanMove)
        return;
    m_movingCell = cell;
    showRange(m_anchorCell, m_movingCell);
}

void TxKikanPanel16::CellMouseUp(int, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (button != Qt::LeftButton || !m_dragging)
        return;
    // The flag, not the pointer's position, decides whether a release counts, so letting go
    // outside the cells still finishes the drag. Pressing on cell 6 and dragging to 2 stores 2 to
    // 6.
    m_dragging = false;
    setStno(std::min(m_anchorCell, m_movingCell));
    setEdno(std::max(m_anchorCell, m_movingCell));
    RepaintCells();
    fireMouseUp(button, modifiers, pos);
}

void TxKikanPanel16::mousePressEvent(QMouseEvent *event)
{
    // A disabled cell takes no clicks, as a disabled control would not.
    const int cell = cellAt(event->position().toPoint());
    if (cell >= 0 && m_cells[cell].enabled)
        CellMouseDown(cell, event->button());
}

void TxKikanPanel16::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends this event in place of the second press, so it is passed on to let that click
    // select as well.
    mousePressEvent(event);
    const int cell = cellAt(event->position().toPoint());
    if (cell >= 0 && m_cells[cell].enabled)
        CellDblClick(cell);
}

void TxKikanPanel16::mouseMoveEvent(QMouseEvent *event)
{
    // The pointer may leave the cells while the button is held: the last cell stands.
    const int cell = cellAt(event->position().toPoint());
    if (cell >= 0 && m_cells[cell].enabled && cell <= m_lastCell)
        CellMouseMove(cell);
}

void TxKikanPanel16::mouseReleaseEvent(QMouseEvent *event)
{
    CellMouseUp(cellAt(event->position().toPoint()), event->button(), event->modifiers(), event->position().toPoint());
}

// --- keyboard ---------------------------------------------------------------------

void TxKikanPanel16::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        auto inside = [this](int cell) { return cell >= m_firstCell && cell <= m_lastCell; };
        // Shift moves only m_movingCell and leaves the anchor, so the range may run backwards:
        // from anchor 5, two steps left store Stno 5 and Edno 3. A plain arrow moves the anchor
        // and drops the range to that one cell.
        if (m_kikanMove && (event->modifiers() & Qt::ShiftModifier)) {
            if (inside(m_movingCell + step))
                m_movingCell += step;
        } else {
            if (inside(m_anchorCell + step))
                m_anchorCell += step;
            m_movingCell = m_anchorCell;
        }
        // Lets focusOutEvent report the selection if the user leaves without pressing Enter.
        m_keyboardSelecting = true;
        setStno(m_anchorCell);
        setEdno(m_movingCell);
        showRange(m_anchorCell, m_movingCell);
        return;
    }
    case Qt::Key_Up:
        // No report is needed here: losing the focus makes focusOutEvent send a pending one.
        focusNextPrevChild(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The selection is stored already; the owner learns it is finished.
        m_keyboardSelecting = false;
        // The flag is cleared before this, because the focus change below runs focusOutEvent,
        // which would otherwise report the same selection again.
        fireMouseUp(Qt::NoButton, event->modifiers(), QPoint());
        focusNextPrevChild(true);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TxKikanPanel16::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Shift || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // Letting go of Shift puts a backwards range in order: 5 and 3 become Stno 3 and Edno 5. The
    // anchor stays at 5, so a further Shift selection goes on from there.
    const int lo = std::min(m_stno, m_edno);
    const int hi = std::max(m_stno, m_edno);
    setStno(lo);
    setEdno(hi);
    RepaintCells();
}

void TxKikanPanel16::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // panelColor depends on the focus, so the panel has to be drawn again here and in
    // focusOutEvent.
    update();
}

void TxKikanPanel16::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
    // Leaving the panel for another control finishes a selection made with the arrow
    // keys; another window coming to the front (a message box among them) does not.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (m_keyboardSelecting) {
        // Cleared before the callback, so a focus change made by the owner's handler can't report
        // the selection twice.
        m_keyboardSelecting = false;
        fireMouseUp(Qt::NoButton, Qt::NoModifier, QPoint());
    }
}

void TxKikanPanel16::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The cells store colours chosen by the enabled state, so a plain update would draw the old
    // ones.
    if (event->type() == QEvent::EnabledChange)
        RepaintCells();
}
