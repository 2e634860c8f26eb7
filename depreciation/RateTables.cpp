/*
 * Checks the life before indexing, so RateRow returns an existing row.
 */
#include "RateTables.h"

const TShoukyakuRitu &RateRow(const TShoukyakuRitu (&table)[RateTableMaxLife + 1], int life)
{
    if (life < 0 || life > RateTableMaxLife)
        return table[0];
    return table[life];
}
