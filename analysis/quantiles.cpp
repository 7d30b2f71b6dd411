#include "analysis/quantiles.h"

#include <algorithm>
#include <cstdint>

std::array<double, 6> SummaryValues(const TQuantiles& q) { return {q.P5, q.P25, q.P50, q.P75, q.P95, q.Mean}; }

double SortedQuantile(std::span<const double> sorted, int percent)
{
    const std::uint64_t scaled = static_cast<std::uint64_t>(sorted.size() - 1) * static_cast<std::uint64_t>(percent);
    const std::uint64_t below = scaled / 100;
    const std::uint64_t remainder = scaled % 100;
    const double low = sorted[below];
    if (remainder == 0)
        return low;
    const double fraction = static_cast<double>(remainder) / 100;
    return low + fraction * (sorted[below + 1] - low);
}

double OrderedMean(std::span<const double> values)
{
    // Four sums side by side (value i into sum i mod 4), so that the additions
    // need not wait for each other.
    const double first = values[0];
    double sums[4] = {0, 0, 0, 0};
    const std::size_t n = values.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            sums[k] += values[i + k] - first;
    for (; i < n; ++i)
        sums[i % 4] += values[i] - first;
    return first + ((sums[0] + sums[1]) + (sums[2] + sums[3])) / static_cast<double>(n);
}

TQuantiles SummarizeSorted(std::span<const double> sorted, double mean)
{
    return {SortedQuantile(sorted, 5),  SortedQuantile(sorted, 25), SortedQuantile(sorted, 50),
            SortedQuantile(sorted, 75), SortedQuantile(sorted, 95), mean};
}

TQuantiles Summarize(std::span<double> values)
{
    const double mean = OrderedMean(values);
    std::sort(values.begin(), values.end());
    return SummarizeSorted(values, mean);
}
