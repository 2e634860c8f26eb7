#pragma once
// The 16 period cells of a fiscal year: three month cells and one settlement cell per
// quarter. Cells 3, 7, 11 are the quarterly settlements, 15 the year-end settlement.

inline constexpr int kFiscalMonthOfCell[16] = {1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12};
inline constexpr bool kSettlementCell[16] = {false, false, false, true, false, false, false, true,
                                             false, false, false, true, false, false, false, true};

/// Fiscal month (1 to 12) of a cell; the number itself outside 0 to 15.
inline int FiscalMonthOfCell(int cell)
{
    return cell >= 0 && cell < 16 ? kFiscalMonthOfCell[cell] : cell;
}

/// True for the quarterly settlement cells 3, 7, 11 and the year-end cell 15.
inline bool IsSettlementCell(int cell)
{
    return cell >= 0 && cell < 16 && kSettlementCell[cell];
}
