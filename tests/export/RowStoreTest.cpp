// The row store: rows come back by their place, whether they stayed in memory or went
// through the temporary file, read in the order written (through the window), in
// reverse and at random, including rows that straddle a window's edge.

#include "export/RowStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::string rowNumber(size_t i)
{
    std::string row = "<R" + std::to_string(i) + ">";
    row.append(i % 13 == 0 ? 70000 : 10 + i % 300, char('a' + i % 26)); // some longer than a buffer
    return row;
}

TEST(RowStore, RowsComeBackByTheirPlaceInAnyOrder)
{
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    for (const size_t count : {size_t(20), size_t(6000)}) { // a few rows stay in memory; many go through the file
        SCOPED_TRACE(count);
        TRowStore store;
        std::vector<std::pair<std::uint64_t, std::string>> rows;
        for (size_t i = 0; i < count; ++i) {
            std::string row = rowNumber(i);
            rows.emplace_back(store.append(row), std::move(row));
        }
        store.finish();
        std::vector<size_t> order(count);
        for (size_t i = 0; i < count; ++i)
            order[i] = i;
        std::vector<size_t> reversed(order.rbegin(), order.rend());
        std::vector<size_t> shuffled = order;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        for (const auto *sequence : {&order, &reversed, &shuffled, &order}) {
            for (const size_t i : *sequence) {
                const auto &[place, row] = rows[i];
                ASSERT_EQ(store.read(place, std::uint32_t(row.size())), row) << "row " << i;
            }
        }
    }
}

} // namespace
