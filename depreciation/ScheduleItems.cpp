/*
 * Rounds, multiplies and prints amounts held as 64-bit integers in 1/10000 yen, and fits names to
 * a fixed CP932 width. Amount texts pass from nearestYen to IntText and through textOf into the
 * buffer inside TNumText. The products differ in method: CheckedMulCurrency works in exact 128-bit
 * integers, while MulRate and ThirdOf use long double.
 */
#include "ScheduleItems.h"

#include "platform/Cp932.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

// A 64-bit mantissa holds an int64 amount exactly; with a 53-bit double, amounts above 2^53 could
// lose low digits before the multiplication.
static_assert(LDBL_MANT_DIG == 64, "the lump-sum third needs the 64-bit-mantissa extended type");

namespace {

constexpr std::int64_t Yen = 10000;

// A 64-bit integer text has at most 20 characters, so it fits the 40 of Buf. No terminator is
// stored; Len alone marks the end.
TNumText textOf(const char *ascii, int len)
{
    TNumText t;
    for (int i = 0; i < len && i < int(sizeof t.Buf / sizeof t.Buf[0]); ++i)
        t.Buf[i] = char16_t(ascii[i]);
    t.Len = len;
    return t;
}

// Whole yen, half away from zero.
std::int64_t nearestYen(std::int64_t tt)
{
    // Quotient and remainder both carry the sign of tt: -15000 gives -1 and -5000, hence -2.
    // Adding half a yen first could overflow.
    const std::int64_t q = tt / Yen;
    const std::int64_t r = tt % Yen;
    if (r >= Yen / 2)
        return q + 1;
    if (r <= -Yen / 2)
        return q - 1;
    return q;
}

} // namespace

QString FitName16(QStringView text)
{
    constexpr int Width = 16;
    QByteArray bytes = cp932::encode(text);
    if (bytes.size() > Width)
        bytes.truncate(Width);
    else if (bytes.size() < Width)
        bytes.append(Width - bytes.size(), ' ');
    auto *b = reinterpret_cast<unsigned char *>(bytes.data());
    // Scans from the start because a trail byte can have the value of a lead byte; only its
    // position tells them apart.
    for (int i = 0; i < Width;) {
        if (!cp932::isLeadByte(b[i])) {
            ++i;
            continue;
        }
        // Fifteen ASCII letters and a kanji encode to 17 bytes; the cut leaves the lead byte at
        // index 15.
        if (i == Width - 1) {
            b[i] = ' ';
            break;
        }
        if (!cp932::isTrailByte(b[i + 1]))
            b[i] = b[i + 1] = ' ';
        i += 2;
    }
    return cp932::decode(bytes);
}

std::int64_t RoundCurrency(int mode, std::int64_t tt)
{
    const std::int64_t q = tt / Yen; // toward zero
    const std::int64_t r = tt % Yen;
    switch (mode) {
    case 0:
        return q;
    case 2:
        return r > 0 ? q + 1 : r < 0 ? q - 1 : q;
    default:
        return nearestYen(tt);
    }
}

std::int64_t MulRate(std::int64_t tt, double rate)
{
    // The rate enters with its double value, so 0.1 is the nearest double, not exactly a tenth.
    // nearbyintl follows the current rounding mode, by default to nearest with ties to even.
    return std::int64_t(std::nearbyintl(static_cast<long double>(tt) * static_cast<long double>(rate)));
}

std::optional<std::int64_t> CheckedMulCurrency(std::int64_t a, std::int64_t b)
{
    const __int128 p = static_cast<__int128>(a) * b;
    // The raw product is in units of 1/10000 squared, so one division restores the scale. Ties:
    // 5000 × 1 leaves q = 0, which is even and stays; 15000 × 1 leaves q = 1, which becomes 2.
    __int128 q = p / Yen;
    const __int128 r = p % Yen;
    const __int128 twice = 2 * (r < 0 ? -r : r);
    // To nearest, ties to even, as the floating-point unit stores a product.
    if (twice > Yen || (twice == Yen && (q % 2) != 0))
        q += p < 0 ? -1 : 1;
    // Tested after rounding, which can itself push q past the limit.
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return std::int64_t(q);
}

std::int64_t MulCurrency(std::int64_t a, std::int64_t b)
{
    const std::optional<std::int64_t> product = CheckedMulCurrency(a, b);
    if (!product)
        throw std::overflow_error("MulCurrency: the product does not fit in 64 bits");
    return *product;
}

std::int64_t ThirdOf(std::int64_t tt)
{
    static const long double third = 1.0L / 3.0L; // nearest extended value, a hair above 1/3
    return std::int64_t(std::nearbyintl(static_cast<long double>(tt) * third));
}

TNumText YenHash(std::int64_t yen)
{
    if (yen == 0)
        return {};
    return IntText(yen);
}

TNumText AmountHash(std::int64_t tt)
{
    // Rounding comes before the zero test: 4999 gives the empty text, -5000 gives "-1".
    return YenHash(nearestYen(tt));
}

TNumText AmountZero(std::int64_t tt)
{
    return IntText(nearestYen(tt));
}

TNumText IntText(std::int64_t value)
{
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    return textOf(buf, n);
}

TNumText Rate3(std::int64_t tt)
{
    // 1/10000 to 1/1000, half away from zero, on the exact value.
    std::int64_t m = tt / 10;
    const std::int64_t r = tt % 10;
    if (r >= 5)
        ++m;
    else if (r <= -5)
        --m;
    // The sign is printed apart because the whole part may be 0: -5000 becomes "-0.500".
    const bool negative = m < 0;
    const std::uint64_t mag = negative ? std::uint64_t(0) - std::uint64_t(m) : std::uint64_t(m);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%s%llu.%03llu", negative ? "-" : "",
                                static_cast<unsigned long long>(mag / 1000), static_cast<unsigned long long>(mag % 1000));
    return textOf(buf, n);
}

TNumText Rate5(double rate)
{
    // Written by hand rather than with printf, whose decimal point follows the locale.
    const long double scaled = std::nearbyintl(static_cast<long double>(rate) * 100000.0L);
    const bool negative = scaled < 0;
    const auto mag = static_cast<unsigned long long>(negative ? -scaled : scaled);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%s%llu.%05llu", negative ? "-" : "", mag / 100000, mag % 100000);
    return textOf(buf, n);
}
