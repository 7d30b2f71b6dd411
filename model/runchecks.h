#pragma once
// Arithmetic guards of a model run. Each guard either returns the value it
// was given or throws TArithmeticError before the value is stored anywhere,
// so a failed run keeps exactly what was computed before the failure. The
// checks are a compare and a branch each; the message is built only on failure.
#include <cmath>
#include <cstdint>
#include <limits>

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

// series[j] = value(j) for j = 0 .. n - 1, where value(j) reads month j of
// the series (and of others) only, and checked(j) is the same computation
// with its checks, throwing TArithmeticError where it fails; every failure
// of checked(j) must give a non-finite value(j). The result is that of the
// checked loop over the months: the months before a failure stored, none
// after it. The months go in blocks computed without checks, tested for a
// non-finite value and stored when there is none; the block with a failure
// and the short last block go through checked(j) one by one. Without a
// branch per month a block can use the vector unit.
template <typename Value, typename Checked>
void UpdateMonths(double* series, int n, Value value, Checked checked)
{
    constexpr int Block = 16;
    int j = 0;
    for (; j + Block <= n; j += Block) {
        double block[Block];
        for (int i = 0; i < Block; ++i)
            block[i] = value(j + i);
        int nonFinite = 0;
        for (int i = 0; i < Block; ++i)
            nonFinite += !(std::fabs(block[i]) <= std::numeric_limits<double>::max());
        if (nonFinite != 0) [[unlikely]]
            break;
        for (int i = 0; i < Block; ++i)
            series[j + i] = block[i];
    }
    for (; j < n; ++j)
        series[j] = checked(j);
}

// The same where the only check is that the value is finite.
template <typename Value>
void UpdateMonths(double* series, int n, Value value, const char* quantity)
{
    UpdateMonths(series, n, value, [&value, quantity](int j) { return Finite(value(j), quantity, j); });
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

// One month of a model: step(previous, t, inputs..., check) computes month t
// from the month before. The month runs with TSumCheck; on an alarm it is
// cleared (step.Clear(t)) and computed again with TStrictCheck, which throws
// on a real failure and returns the same values after a false alarm. The
// strict run is kept out of line, so that the fast one inlines into the loop
// over the months.
template <typename Step, typename State, typename... Inputs>
[[gnu::noinline, gnu::cold]] State StrictMonth(Step& step, const State& previous, int t, Inputs... inputs)
{
    step.Clear(t);
    TStrictCheck strict;
    return step(previous, t, inputs..., strict);
}

template <typename Step, typename State, typename... Inputs>
[[gnu::always_inline]] inline State CheckedMonth(Step& step, const State& previous, int t, Inputs... inputs)
{
    TSumCheck fast;
    const State next = step(previous, t, inputs..., fast);
    if (fast.Failed()) [[unlikely]]
        return StrictMonth(step, previous, t, inputs...);
    return next;
}

} // namespace runchecks
