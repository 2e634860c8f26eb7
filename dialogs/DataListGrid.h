#pragma once
// What the two data lists draw alike: the local data selection (TDataSentakuBox) and the
// shared data selection (TServerSentakuBox) both show a catalogue row in the columns
// No, コード, データ名, 会計年度, 会計期間, データフォルダ and バージョン (columns 0 to 6 of
// either grid), colour rows the same way and sort by the same header columns. Each
// dialog adds its own icon and hidden columns after them.

#include <QString>

class QKeyEvent;
class QPixmap;
class QTableWidget;
class QWidget;
struct TDataListRec;

namespace datalistgrid {

/// The columns 0 to 6 both grids share.
enum SharedColumn : int { ColNo = 0, ColCode, ColName, ColTerm, ColPeriod, ColFolder, ColVersion, SharedColumnCount };

/// Pictures of the icon columns: 0 blank, 1 lock, 2 shared.
enum Picture : int { PictureBlank = 0, PictureLock = 1, PictureShared = 2 };
QPixmap picture(int index);

/// The base colour of the rows and the colours of a broken row and of a grey text
/// (0x00BBGGRR).
constexpr int kBaseColour = 0xFFFFFF;
constexpr int kBrokenColour = 0x0000FF;
constexpr int kGreyText = 0x808080;

/// True for a row without data: no list name, or the name of an empty slot.
bool isEmptySlot(const TDataListRec &rec);

/// Writes the columns 0 to 6 of gridRow: the slot number (blank for a child row), the
/// code, the display name, "%d 期" (blank for an empty slot), the period ("～" for an
/// empty slot), the folder with dataRoot (ignoring case) shown as "~", the version text.
void drawSharedCells(QTableWidget &grid, int gridRow, const TDataListRec &rec, bool childRow, const QString &dataRoot);

/// Colours every cell of gridRow: alternate rows in alternateColour, the others in the
/// base colour, a broken row red; grey text when asked, else the grid's text colour.
void paintRow(QTableWidget &grid, int gridRow, int alternateColour, bool broken, bool greyText);

/// The stored sort column (TDataListSortColumn) of a header column 0 to 6, and back
/// (an unknown sort column gives the column No).
int sortColOfColumn(int column);
int columnOfSortCol(int sortCol);

/// The grid's look in its window, once the window is built: the window opens at the
/// size that shows the grid's columns at their widths, the data name column takes what
/// the window gives beyond them (the grids stretch with the window), and the grid may
/// be smaller than its columns (a scroll bar then), so that the window fits the screen.
void stretchWithWindow(QTableWidget &grid, QWidget &window);

/// Home, End, PageUp and PageDown move the cursor row (to the first, to the last, a
/// page up or down) and keep it in column; true when key was one of them.
bool moveCursorByKey(QTableWidget &grid, const QKeyEvent &key, int column);

} // namespace datalistgrid
