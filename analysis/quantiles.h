#pragma once
// The summary of many runs' values of one quantity: five quantiles and the mean.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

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

// The order in which the statistics rank values: ascending, -0 before +0 and
// every number before NaN. A strict weak order on all doubles, so that a
// month's ranks are well defined whatever its values.
bool RanksBefore(double x, double y);

// The statistics of one quantity over the same runs month after month, each
// month exact (the type-7 quantiles of every run's value and OrderedMean in
// run order), without sorting every month afresh. From month to month it
// follows a band of runs that stood near each order statistic the quantiles
// need; one pass over a month's values counts how many lie below and inside
// each band's value range, which gives the band's exact ranks whenever no run
// from outside the band has moved into the range (and those runs are looked up
// in a second pass when some have). Only when a band no longer holds its order
// statistics is the month sorted in full. The first month is sorted in full.
class TQuantileTracker {
public:
    // runs: the number of values every month has; at least 1.
    explicit TQuantileTracker(std::size_t runs);

    // The statistics of the next month: month holds every run's value, in run order.
    TQuantiles Next(std::span<const double> month);

    // Months sorted in full so far, the first among them.
    std::uint64_t FullSorts() const { return fullSorts_; }
    // Second passes over a month so far, for runs that moved into a band's range from outside.
    std::uint64_t Lookups() const { return lookups_; }

private:
    static constexpr std::size_t Count = QuantilePercents.size();
    // What one quantile needs of a month and what follows it: the runs of its
    // band, ascending by their values of the month before.
    struct TFollowed {
        std::uint64_t Low = 0;       // the rank of the lower order statistic
        std::uint32_t Remainder = 0; // of the interpolation, in hundredths; 0: Low alone
        std::vector<std::uint32_t> Band;
        std::int64_t BandStart = 0; // the rank Band[0] had, or is estimated to have had
    };

    void SortFully(std::span<const double> month);
    // With the month's mean (OrderedMean), which it always gives.
    bool Follow(std::span<const double> month, double& mean);
    // Band of quantile q from the runs of a month in rank order (runs[i]
    // estimated to stand at rank first + i), which may be the band itself.
    void SetBand(TFollowed& followed, std::span<const std::uint32_t> runs, std::int64_t first);

    std::size_t runs_;
    std::int64_t reach_; // the ranks a band reaches beyond its order statistics, on each side
    std::int64_t guard_; // of which the outer ones stand outside the counted value range
    std::array<TFollowed, Count> followed_;
    std::array<double, Count> lowOf_{}; // this month's order statistics
    std::array<double, Count> highOf_{};
    bool started_ = false;
    std::uint64_t fullSorts_ = 0;
    std::uint64_t lookups_ = 0;
    // Scratch.
    std::vector<std::uint32_t> order_;
    std::vector<double> bandValues_;
    std::vector<std::uint32_t> union_;
    std::vector<std::pair<double, std::uint32_t>> found_;  // the runs from outside a band in its range
    std::vector<std::pair<double, std::uint32_t>> merged_; // with the band's own, in rank order
    std::vector<std::uint8_t> member_;                     // 1 for the runs of the band looked up
};
