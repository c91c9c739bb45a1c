#pragma once

#include <cstdint>
#include <cstring>

namespace sibrel
{

constexpr double pi = 3.14159265358979323846;

/** Infinity or NaN, tested on the bits (all exponent bits set), so that no compiler flag
    that assumes finite maths can fold the test away. */
inline bool isNonFinite (float v) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u;
}

/** The smallest power of two not below `atLeast` (1 for anything up to 1). */
constexpr int64_t nextPowerOfTwo (int64_t atLeast) noexcept
{
    int64_t p = 1;
    while (p < atLeast)
        p <<= 1;
    return p;
}

} // namespace sibrel
