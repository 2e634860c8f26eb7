#pragma once
// The control totals of an intermediate file, read back from the file as it lies on the
// disk: for each of the six schedules the number of rows and the sums an accountant
// reconciles with the books (acquisition cost, the period's depreciation, the book
// value at the end of the period), in whole yen, taken from the items the rows carry.
//
// The items summed, per schedule (an empty item counts 0):
//   straight-line   TEIGAKU_MEISAI_19_0700, _1400, _1000
//   declining       TEIRITU_MEISAI_19_0700, _1400, _1000
//   lease           LEASE_MEISAI_1700, LEASE_MEISAI_2600, no book value item
//   equal-amount    KINTOUSHOUKYAKU_MEISAI_0300, _0600, no book value item
//   small-amount    SHOUGAKU_MEISAI_0500, _0700, no book value item
//   lump-sum        IKKATU_MEISAI_0200, _0400, no book value item
// The file is CP932 (converted by platform/Cp932.h) and is read in pieces, so that a
// file of a very large register does not have to fit in memory.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

struct TScheduleTotals {
    QString block; ///< the block element ("HJK160119")
    QString title; ///< the schedule's name for people ("定額法")
    std::int64_t rows = 0;
    std::int64_t cost = 0;         ///< 取得価額
    std::int64_t depreciation = 0; ///< 当期償却額
    /// 期末帳簿価額; nothing for the schedules whose rows carry no such item.
    std::optional<std::int64_t> bookValue;
};

/// The six schedules in the order of the DATA block; a schedule the file does not hold
/// has no rows and sums of 0.
using TControlTotals = std::array<TScheduleTotals, 6>;

/// Why a file has no control totals: it cannot be read, is not well-formed XML, or an
/// amount item is not a whole number of yen. The text names the cause (and the line).
class EControlTotals : public std::runtime_error {
public:
    explicit EControlTotals(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

/// The control totals of the intermediate file at path; throws EControlTotals.
TControlTotals ReadControlTotals(const QString &path);
