#pragma once
// The statutory depreciation rate tables, indexed by useful life in years (0 to 100).
// The values are compiled in from depreciation/data/depreciation_rates.csv (its
// SOURCES note names where each column comes from). Lives 0 and 1 are all zero; for a
// life of 2 years the statute prints no revised or guarantee rate, held here as 0.

#include <cstdint>

/// One row of a rate table.
struct TShoukyakuRitu {
    std::int32_t Years;
    double Teigaku;       ///< straight-line rate (acquired from 1 April 2007)
    double Teiritu;       ///< declining-balance rate of the table
    double Kaitei;        ///< revised rate of the table
    double Hosyou;        ///< guarantee rate of the table
    double KyuTeigaku;    ///< old straight-line rate (acquired before 1 April 2007)
    double KyuTeiritu;    ///< old declining-balance rate
};

inline constexpr int RateTableMaxLife = 100;

/// The 250% declining-balance table (acquired 1 April 2007 to 31 March 2012).
extern const TShoukyakuRitu RateTable250[RateTableMaxLife + 1];
/// The 200% declining-balance table (acquired from 1 April 2012).
extern const TShoukyakuRitu RateTable200[RateTableMaxLife + 1];

/// The row of a useful life; lives outside 0 to 100 read as the all-zero row 0.
const TShoukyakuRitu &RateRow(const TShoukyakuRitu (&table)[RateTableMaxLife + 1], int life);
