#include "dialogs/DataListGrid.h"

#include "components/Colors.h"
#include "datastore/DataListRec.h"
#include "datastore/DataListSearch.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>

namespace datalistgrid {

namespace {

// The entries of this table and the next follow the order of SharedColumn; a new column needs an
// entry at the same position in both.
const Qt::Alignment kAlignments[SharedColumnCount] = {Qt::AlignRight,  Qt::AlignLeft,   Qt::AlignLeft, Qt::AlignCenter,
                                                       Qt::AlignCenter, Qt::AlignLeft,   Qt::AlignCenter};

const int kSortColOfColumn[SharedColumnCount] = {SortColNo,     SortColCode,   SortColName,   SortColTerm,
                                                 SortColPeriod, SortColFolder, SortColVersion};

} // namespace

QPixmap picture(int index)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    if (index == PictureBlank)
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == PictureLock) {
        p.setPen(QPen(QColor(0x80, 0x60, 0x00), 2));
        // Qt counts angles in sixteenths of a degree, so 180 * 16 draws the upper half circle of
        // the lock.
        p.drawArc(4, 1, 8, 9, 0, 180 * 16);
        p.fillRect(3, 7, 10, 8, QColor(0xD0, 0xA0, 0x20));
    } else {
        p.setPen(QPen(QColor(0x20, 0x40, 0xA0), 1));
        p.setBrush(QColor(0x80, 0xB0, 0xF0));
        p.drawRect(2, 3, 12, 8);
        p.drawLine(8, 11, 8, 14);
        p.drawLine(4, 14, 12, 14);
    }
    return pm;
}

bool isEmptySlot(const TDataListRec &rec)
{
    // The test looks at EntText alone; a display name does not make a slot count as filled.
    return rec.EntText.isEmpty() || rec.EntText == kEmptySlotName || rec.EntText == kNewSlotName;
}

void drawSharedCells(QTableWidget &grid, int gridRow, const TDataListRec &rec, bool childRow, const QString &dataRoot)
{
    auto set = [&](int column, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(kAlignments[column] | Qt::AlignVCenter);
        grid.setItem(gridRow, column, item);
    };
    const bool empty = isEmptySlot(rec);
    set(ColNo, childRow ? QString() : QString::number(rec.Rec));
    set(ColCode, rec.DataCode);
    set(ColName, rec.DispName.isEmpty() ? rec.EntText : rec.DispName);
    set(ColTerm, empty ? QString() : QStringLiteral("%1 期").arg(rec.Nendo));
    set(ColPeriod, empty ? QStringLiteral("～") : rec.KikanText);
    QString folder = rec.PasName;
    // The guard is needed because replacing an empty string would insert "~" around each
    // character. With the root "/data", the folder "/Data/0001" is shown as "~/0001".
    if (!dataRoot.isEmpty())
        folder.replace(dataRoot, QStringLiteral("~"), Qt::CaseInsensitive);
    set(ColFolder, folder);
    set(ColVersion, rec.VerText);
}

void paintRow(QTableWidget &grid, int gridRow, int alternateColour, bool broken, bool greyText)
{
    // Row 0 takes the base colour and row 1 the alternate one; a broken row then overrides either.
    QColor background = colorFromBgr(gridRow % 2 == 1 ? alternateColour : kBaseColour);
    if (broken)
        background = colorFromBgr(kBrokenColour);
    const QColor text = greyText ? colorFromBgr(kGreyText) : grid.palette().color(QPalette::Text);
    for (int c = 0; c < grid.columnCount(); ++c) {
        if (QTableWidgetItem *item = grid.item(gridRow, c)) {
            item->setBackground(background);
            item->setForeground(text);
        }
    }
}

int sortColOfColumn(int column)
{
    // The range check protects the table access: columns a dialog adds after the shared ones, and
    // negative numbers, sort by No.
    return column >= 0 && column < SharedColumnCount ? kSortColOfColumn[column] : SortColNo;
}

int columnOfSortCol(int sortCol)
{
    for (int c = 0; c < SharedColumnCount; ++c) {
        if (kSortColOfColumn[c] == sortCol)
            return c;
    }
    return ColNo;
}

void stretchWithWindow(QTableWidget &grid, QWidget &window)
{
    grid.horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    grid.horizontalHeader()->setMinimumSectionSize(24);
    grid.setMinimumSize(960, 360);
    const QSize design = window.sizeHint();
    grid.setMinimumSize(320, 120);
    window.resize(design);
}

bool moveCursorByKey(QTableWidget &grid, const QKeyEvent &key, int column)
{
    const int rows = grid.rowCount();
    if (rows == 0 || (key.modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier)) != Qt::NoModifier)
        return false;
    const int rowHeight = std::max(1, grid.verticalHeader()->defaultSectionSize());
    const int page = std::max(1, grid.viewport()->height() / rowHeight - 1);
    const int current = std::max(0, grid.currentRow());
    int target = current;
    switch (key.key()) {
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = rows - 1; break;
    case Qt::Key_PageUp: target = std::max(0, current - page); break;
    case Qt::Key_PageDown: target = std::min(rows - 1, current + page); break;
    default: return false;
    }
    // Hidden rows are passed over, in the direction of the move.
    const int step = target >= current ? 1 : -1;
    while (target >= 0 && target < rows && grid.isRowHidden(target))
        target += step;
    if (target < 0 || target >= rows)
        return true;
    grid.setCurrentCell(target, column);
    grid.scrollToItem(grid.item(target, column));
    return true;
}

} // namespace datalistgrid
