/*
 * TSeries wraps a std::vector<double>. The arithmetic operators build a new series element by
 * element through two helpers and leave their operands unchanged.
 */
#include "model/series.h"

#include <algorithm>

TSeries::TSeries(std::uint32_t n) : values_(n, 0.0) { }

TSeries::TSeries(double value, std::uint32_t n) : values_(n, value) { }

// assign replaces every element, so no old value survives, unlike std::vector::resize.
void TSeries::Resize(std::uint32_t n, double value) { values_.assign(n, value); }

void TSeries::Fill(double value) { std::fill(values_.begin(), values_.end(), value); }

namespace {

template <typename Op>
TSeries Elementwise(const TSeries& a, const TSeries& b, Op op)
{
    // Uses the shorter length; e.g. operands of 600 and 744 elements give 600.
    const std::uint32_t n = std::min(a.Length(), b.Length());
    TSeries result(n);
    for (std::uint32_t i = 0; i < n; ++i)
        result[i] = op(a[i], b[i]);
    return result;
}

template <typename Op>
TSeries WithConstant(const TSeries& a, double c, Op op)
{
    // Same length as a; dividing by 0 gives infinities or NaN by IEEE arithmetic.
    TSeries result(a.Length());
    for (std::uint32_t i = 0; i < a.Length(); ++i)
        result[i] = op(a[i], c);
    return result;
}

} // namespace

TSeries operator+(const TSeries& a, const TSeries& b)
{
    return Elementwise(a, b, [](double x, double y) { return x + y; });
}

TSeries operator-(const TSeries& a, const TSeries& b)
{
    return Elementwise(a, b, [](double x, double y) { return x - y; });
}

TSeries operator*(const TSeries& a, double c)
{
    return WithConstant(a, c, [](double x, double y) { return x * y; });
}

TSeries operator/(const TSeries& a, double c)
{
    return WithConstant(a, c, [](double x, double y) { return x / y; });
}
