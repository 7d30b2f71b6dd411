#pragma once
// A logarithm for the posterior's inner loops.
#include <cstdint>

// ln x for a normal, finite x > 0, within a few units in the last place of
// std::log: x = z 2^k with z in [sqrt(1/2), sqrt(2)), and ln z = 2 atanh(s),
// s = (z - 1) / (z + 1), |s| < 0.172, summed to s^21 (the next term is below
// 1e-18 of the sum). Without branches, so that a loop over the months runs it
// on several of them at once: the likelihood takes a logarithm of every month
// of every run, the importance weights one of every point at every step.
// In an unnamed namespace: the files built for wider units include it too,
// and no copy of theirs may stand in for the baseline one (the bit casts are
// the compiler's own for the same reason).
namespace {

inline double LnNormal(double x)
{
    constexpr std::uint64_t Sqrt05 = 0x3fe6a09e667f3bcdULL; // the bits of sqrt(1/2)
    const std::uint64_t bits = __builtin_bit_cast(std::uint64_t, x);
    const std::uint64_t shifted = bits - Sqrt05;
    // k, the exponent field of x / sqrt(1/2) sign-extended from its 12 bits,
    // made a double by adding it to the bits of 1.5 x 2^52: integer steps
    // that vector registers have.
    const std::uint64_t field = (shifted >> 52) & 0xfff;
    constexpr std::uint64_t Magic = 0x4338000000000000ULL; // 1.5 x 2^52
    const double k = __builtin_bit_cast(double, ((field ^ 0x800) + Magic) - 0x800) - 6755399441055744.0;
    const double z = __builtin_bit_cast(double, bits - (shifted & (0xfffULL << 52)));
    const double s = (z - 1) / (z + 1), s2 = s * s;
    double p = 1.0 / 21;
    for (int n = 19; n >= 1; n -= 2)
        p = p * s2 + 1.0 / n;
    // ln 2 in two parts, so that k ln 2 is exact to the last place.
    constexpr double Ln2Hi = 6.93147180369123816490e-01, Ln2Lo = 1.90821492927058770002e-10;
    return k * Ln2Hi + (k * Ln2Lo + 2 * s * p);
}

} // namespace
