#pragma once
// TxKikanPanel16: the maker's period selector. Sixteen cells stand for a fiscal period:
// three month cells and one settlement cell ("・") per quarter, the cell after the last
// month labelled "決". The user picks a range of cells with the mouse (pressing, dragging,
// releasing) or the keyboard (Left and Right, with Shift to extend); OnMouseUp tells the
// owner that a selection is finished, and Stno..Edno hold it. Owner-drawn: one widget,
// the cells are rectangles of it.

#include <QColor>
#include <QDate>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>

class TxKikanPanel16 : public QWidget {
    Q_OBJECT
public:
    static constexpr int CellCount = 16;

    explicit TxKikanPanel16(QWidget *parent = nullptr);

    /// Lays the cells out for a fiscal period: closing day (1 to 28, 99 month end), the
    /// data's start date, the period end and the period start.
    virtual void SetPeriod(int closingDay, QDate dataStart, QDate periodEnd, QDate periodStart);
    /// Colours of the cells from Stno..Edno (or the selection being dragged).
    virtual void RepaintCells();

    int Stno() const { return m_stno; }
    void setStno(int value);
    int Edno() const { return m_edno; }
    /// Never above LastNo.
    void setEdno(int value);
    /// The cell labelled "決", one past the last month cell of the period.
    int LastNo() const { return m_lastNo; }
    int StMonthNo() const { return monthNoOf(m_stno); }
    int EdMonthNo() const { return monthNoOf(m_edno); }
    /// true: a range can be dragged or extended with Shift; false: one cell per click.
    bool KikanMove() const { return m_kikanMove; }
    void setKikanMove(bool on);
    /// A year-end settlement cell follows the last month cell and can be chosen.
    bool KESSAN = true;
    QColor BackColor;
    QColor FontColor;
    /// Kept for the maker's property set; the drawing uses fixed colours.
    QColor DisabelColor;
    bool KBDMOUSE = false;
    /// With KakuteiMode, unselected cells below KakuteiMNo show the confirmed-month colours.
    bool KakuteiMode = false;
    int KakuteiMNo = 0;
    QColor KakuteiBackColor;
    QColor KakuteiFontColor;
    /// Outer bevel drawn lowered (else raised).
    bool BevelLowered = false;

    /// (button, modifiers, position): a selection is finished, by the mouse or the
    /// keyboard (then the button is Qt::NoButton).
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;

    // What a cell shows; the cells are numbered 0 to 15.
    QString cellCaption(int cell) const { return m_cells[cell].caption; }
    bool cellEnabled(int cell) const { return m_cells[cell].enabled; }
    QColor cellBackColor(int cell) const { return m_cells[cell].back; }
    QColor cellFontColor(int cell) const { return m_cells[cell].font; }
    /// -1 for an unused cell, the cell number for a used one, 15 for the "決" cell.
    int cellMonthIndex(int cell) const { return m_cells[cell].monthIndex; }
    QRect cellRect(int cell) const;
    /// The cell under a point of the panel, or -1.
    int cellAt(QPoint pos) const;
    int FirstCell() const { return m_firstCell; }
    int LastCell() const { return m_lastCell; }
    /// The panel's own colour: grey while it has the focus, else button face.
    QColor panelColor() const;

    QSize sizeHint() const override;

protected:
    // The cell operations of the maker's class.
    virtual void CellDblClick(int cell);
    virtual void CellMouseDown(int cell, Qt::MouseButton button);
    virtual void CellMouseMove(int cell);
    virtual void CellMouseUp(int cell, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Cell {
        bool enabled = true;
        QString caption;
        QColor back;
        QColor font;
        int monthIndex = -1;
    };

    int monthNoOf(int cell) const;
    /// Forces the panel's width to 16 cells and the border.
    void layoutCells();
    int cellWidth() const;
    void showRange(int from, int to);
    void fireMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    QColor unselectedBack(int cell) const;
    QColor unselectedFont(int cell) const;

    std::array<Cell, CellCount> m_cells;
    int m_stno = 1;
    int m_edno = 16;
    int m_lastNo = 16;
    bool m_kikanMove = true;
    int m_firstCell = 0;
    int m_lastCell = 15;
    int m_anchorCell = 0;
    int m_movingCell = 0;
    bool m_dragging = false;
    bool m_keyboardSelecting = false;
};
