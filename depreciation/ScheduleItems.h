#pragma once
// The item rules the depreciation schedules share: names fitted to 16 bytes of CP932,
// whole-yen amount texts, rate texts, currency rounding and the products of amounts and
// rates. Amounts are exact currency values in 1/10000 yen (NUMERIC(18,4) as read from
// the register); nothing here allocates except FitName16.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

/// A short number text held in place (no allocation); view() is valid while it lives.
struct TNumText {
    char16_t Buf[40];
    int Len = 0;
    QStringView view() const { return QStringView(Buf, Len); }
};

/// The name fitted to exactly 16 bytes of CP932: blanks added or bytes cut; a lead byte
/// left last is made a blank, and a lead byte followed by a byte that cannot trail it
/// is made two blanks together with that byte.
QString FitName16(QStringView text);

/// Currency to whole yen: mode 0 truncates toward zero, 2 takes any fraction away from
/// zero, any other mode rounds half away from zero.
std::int64_t RoundCurrency(int mode, std::int64_t tenThousandths);

/// amount × rate, with the rate as a double, to the nearest 1/10000 yen. The product is
/// formed in extended precision (long double).
std::int64_t MulRate(std::int64_t tenThousandths, double rate);

/// Product of two currency values (both in 1/10000), to the nearest 1/10000 (exact).
/// The product must fit in 64 bits (see CheckedMulCurrency).
std::int64_t MulCurrency(std::int64_t a, std::int64_t b);
/// MulCurrency, or nothing when the product does not fit in 64 bits.
std::optional<std::int64_t> CheckedMulCurrency(std::int64_t a, std::int64_t b);

/// One third of an amount: the amount times the nearest 64-bit-mantissa extended value
/// of 1/3, to the nearest 1/10000 yen.
std::int64_t ThirdOf(std::int64_t tenThousandths);

/// An amount in whole yen (rounded half away from zero), "-" when negative: the "#"
/// format gives the empty text for 0, the "0" format gives "0".
TNumText AmountHash(std::int64_t tenThousandths);
TNumText AmountZero(std::int64_t tenThousandths);
/// Whole yen, already rounded.
TNumText YenHash(std::int64_t yen);

/// A decimal integer.
TNumText IntText(std::int64_t value);

/// A currency value (1/10000) as a rate with three decimals, rounded half away from zero
/// on its exact decimal value ("0.100").
TNumText Rate3(std::int64_t tenThousandths);
/// A table rate with five decimals ("0.04448").
TNumText Rate5(double rate);
