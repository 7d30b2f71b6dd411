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

namespace runchecks {

// The two ways a month of a run is checked. Every value a month produces
// passes through the check object before it is used or stored.
//
// TSumCheck is the fast path: it only adds the values up. A NaN or an
// infinity anywhere makes the sum non-finite (so can an overflow of the sum
// itself, a false alarm). The month is then computed again with TStrictCheck,
// which checks each value where it is produced and throws with the exact
// operation and month; after a false alarm it simply succeeds. Both compute
// exactly the same values in the same order.
struct TSumCheck {
    double Sum = 0.0;

    double operator()(double value, const char*, std::int32_t)
    {
        Sum += value;
        return value;
    }
    double Divide(double numerator, double denominator, const char* quantity, const char*, std::int32_t month)
    {
        return (*this)(numerator / denominator, quantity, month);
    }
    double Power(double base, double exponent, const char* quantity, const char*, std::int32_t month)
    {
        return (*this)(std::pow(base, exponent), quantity, month);
    }
    bool Failed() const { return !std::isfinite(Sum); }
};

struct TStrictCheck {
    double operator()(double value, const char* quantity, std::int32_t month) const
    {
        return Finite(value, quantity, month);
    }
    double Divide(double numerator, double denominator, const char* quantity, const char* divisor,
                  std::int32_t month) const
    {
        return runchecks::Divide(numerator, denominator, quantity, divisor, month);
    }
    double Power(double base, double exponent, const char* quantity, const char* baseName, std::int32_t month) const
    {
        return runchecks::Power(base, exponent, quantity, baseName, month);
    }
};

} // namespace runchecks
