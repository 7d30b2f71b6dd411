#pragma once
// Arithmetic guards of a model run. Each guard either returns the value it
// was given or throws TArithmeticError before the value is stored anywhere,
// so a failed run keeps exactly what was computed before the failure. The
// checks are a compare and a branch each; the message is built only on failure.
#include <cmath>
#include <cstdint>

#include "model/errors.h"

namespace runchecks {

// quantity names what was being computed, e.g. "new infections among drug users".
[[noreturn]] void FailNonFinite(double value, const char* quantity, std::int32_t month);
[[noreturn]] void FailDivision(double numerator, const char* quantity, const char* divisor, std::int32_t month);
[[noreturn]] void FailNegativePower(double base, double exponent, const char* quantity, const char* baseName,
                                    std::int32_t month);

inline double Finite(double value, const char* quantity, std::int32_t month)
{
    if (!std::isfinite(value)) [[unlikely]]
        FailNonFinite(value, quantity, month);
    return value;
}

// numerator / denominator; divisor names the denominator for the message.
inline double Divide(double numerator, double denominator, const char* quantity, const char* divisor,
                     std::int32_t month)
{
    if (denominator == 0.0) [[unlikely]]
        FailDivision(numerator, quantity, divisor, month);
    return Finite(numerator / denominator, quantity, month);
}

// base ^ exponent, refusing a negative base with a non-integer exponent.
inline double Power(double base, double exponent, const char* quantity, const char* baseName, std::int32_t month)
{
    if (base < 0.0 && std::trunc(exponent) != exponent) [[unlikely]]
        FailNegativePower(base, exponent, quantity, baseName, month);
    return Finite(std::pow(base, exponent), quantity, month);
}

} // namespace runchecks
