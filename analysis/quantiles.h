#pragma once
// The summary of many runs' values of one quantity: five quantiles and the mean.
#include <array>
#include <span>

// Quantiles in percent, in the order TQuantiles holds them.
inline constexpr std::array<int, 5> QuantilePercents = {5, 25, 50, 75, 95};

struct TQuantiles {
    double P5 = 0;
    double P25 = 0;
    double P50 = 0; // the median
    double P75 = 0;
    double P95 = 0;
    double Mean = 0;

    friend bool operator==(const TQuantiles&, const TQuantiles&) = default;
};

// The names of the six numbers, as in the column suffixes: "p5" .. "p95", "mean".
inline constexpr std::array<const char*, 6> SummaryNames = {"p5", "p25", "p50", "p75", "p95", "mean"};
// The six numbers in that order.
std::array<double, 6> SummaryValues(const TQuantiles& q);

// The percent % quantile of sorted (ascending, not empty) values by linear
// interpolation between order statistics (the "type 7" definition): with
// h = (n - 1) * percent / 100, x[floor h] + (h - floor h) * (x[floor h + 1] - x[floor h]).
// h is computed in integers, so whole positions are met exactly.
double SortedQuantile(std::span<const double> sorted, int percent);

// The mean of values (not empty), as values[0] plus the mean of the
// differences from it, so that equal values give exactly their value. The
// differences are summed in a fixed pattern over the positions, so the result
// depends on the values and their order only.
double OrderedMean(std::span<const double> values);

// The five quantiles of sorted and the given mean.
TQuantiles SummarizeSorted(std::span<const double> sorted, double mean);
// The quantiles and the mean of values (not empty), in any order; values is sorted in place,
// the mean taken in the given order first.
TQuantiles Summarize(std::span<double> values);
