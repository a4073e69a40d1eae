#pragma once

// Unsigned integers of a fixed number of 64-bit limbs, least significant
// first, for counting dice outcomes exactly: a count of ordered outcomes can
// run to thousands of bits, and the odds divide it only at the very end so
// that no far tail loses its digits. The operations work in place on limb
// arrays, so that tables of counts can hold their limbs in one block.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace WideCount {

using TLimb = std::uint64_t;
// The compiler's own 128-bit integer; __extension__ keeps -Wpedantic quiet,
// and it takes no alias declaration.
__extension__ typedef unsigned __int128 TUint128; // NOLINT(modernize-use-using)

// target += value.
inline void AddTo(TLimb *target, const TLimb *value, std::size_t width)
{
    TLimb carry = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const TUint128 sum = TUint128(target[i]) + value[i] + carry;
        target[i] = TLimb(sum);
        carry = TLimb(sum >> 64);
    }
}

// target -= value; the counts never go below zero.
inline void SubtractFrom(TLimb *target, const TLimb *value, std::size_t width)
{
    TLimb borrow = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const TLimb difference = target[i] - value[i];
        const TLimb borrowOut = target[i] < value[i] ? 1 : 0;
        target[i] = difference - borrow;
        borrow = borrowOut | (difference < borrow ? 1 : 0);
    }
}

// target *= factor.
inline void MultiplyBy(TLimb *target, TLimb factor, std::size_t width)
{
    TLimb carry = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const TUint128 product = TUint128(target[i]) * factor + carry;
        target[i] = TLimb(product);
        carry = TLimb(product >> 64);
    }
}

// target /= divisor, where the division is known to leave nothing over.
inline void DivideBy(TLimb *target, TLimb divisor, std::size_t width)
{
    TLimb remainder = 0;
    for (std::size_t i = width; i-- > 0;) {
        const TUint128 part = (TUint128(remainder) << 64) | target[i];
        target[i] = TLimb(part / divisor);
        remainder = TLimb(part % divisor);
    }
}

// The limbs up to the highest that is not zero.
inline std::size_t Used(const TLimb *value, std::size_t width)
{
    while (width > 0 && value[width - 1] == 0)
        --width;
    return width;
}

inline bool IsZero(const TLimb *value, std::size_t width)
{
    return Used(value, width) == 0;
}

// target += a * b, cut at width limbs: the callers size width so that every
// product fits.
inline void AddProduct(TLimb *target, const TLimb *a, const TLimb *b, std::size_t width)
{
    const std::size_t usedA = Used(a, width);
    const std::size_t usedB = Used(b, width);
    for (std::size_t i = 0; i < usedA; ++i) {
        if (a[i] == 0)
            continue;
        TLimb carry = 0;
        std::size_t j = 0;
        for (; j < usedB && i + j < width; ++j) {
            const TUint128 product = TUint128(a[i]) * b[j] + target[i + j] + carry;
            target[i + j] = TLimb(product);
            carry = TLimb(product >> 64);
        }
        for (std::size_t k = i + j; carry && k < width; ++k) {
            const TUint128 sum = TUint128(target[k]) + carry;
            target[k] = TLimb(sum);
            carry = TLimb(sum >> 64);
        }
    }
}

// A count as Mantissa * 2^(64 Exponent), Mantissa below 2^64, from its three
// highest limbs: far more digits than a long double holds, and no overflow
// however wide the count is.
struct TScaled
{
    long double Mantissa = 0;
    std::int64_t Exponent = 0;
};

inline TScaled Scale(const TLimb *value, std::size_t width)
{
    const std::size_t used = Used(value, width);
    if (used == 0)
        return {};
    TScaled scaled;
    scaled.Exponent = std::int64_t(used) - 1;
    for (std::size_t i = used, taken = 0; i-- > 0 && taken < 3; ++taken)
        scaled.Mantissa += std::ldexp((long double)value[i], -64 * int(taken));
    return scaled;
}

// part / whole as a long double, also where either is beyond its range.
inline long double Ratio(const TScaled &part, const TScaled &whole)
{
    if (part.Mantissa == 0)
        return 0;
    return std::ldexp(part.Mantissa / whole.Mantissa, int(64 * (part.Exponent - whole.Exponent)));
}

} // namespace WideCount
