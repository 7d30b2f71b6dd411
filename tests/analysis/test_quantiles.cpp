// Quantiles and means of small arrays whose answers are worked out by hand,
// and the month-to-month tracker against a sort of every month.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/quantiles.h"

namespace {

TEST(Quantiles, LinearInterpolationBetweenOrderStatistics)
{
    struct TCase {
        std::vector<double> Sorted;
        int Percent;
        double Expected;
    };
    // h = (n - 1) p; the answer is x[floor h] + frac(h) (x[floor h + 1] - x[floor h]).
    const TCase cases[] = {
        {{7}, 5, 7},
        {{7}, 95, 7},
        {{10, 20}, 5, 10.5},
        {{10, 20}, 50, 15},
        {{10, 20}, 95, 19.5},
        {{1, 2, 3, 4, 5}, 5, 1.2},
        {{1, 2, 3, 4, 5}, 25, 2},
        {{1, 2, 3, 4, 5}, 50, 3},
        {{1, 2, 3, 4, 5}, 75, 4},
        {{1, 2, 3, 4, 5}, 95, 4.8},
        {{0, 0, 0, 100}, 75, 25},
        {{-4, -2, 0, 2}, 50, -1},
        // 21 values: h = 1 and 19 exactly, met without rounding.
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 5, 1},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 95, 19},
    };
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(SortedQuantile(c.Sorted, c.Percent), c.Expected) << c.Sorted.size() << " " << c.Percent;
}

TEST(Quantiles, SummarizeSortsAndTakesTheMeanInOrder)
{
    std::vector<double> values = {5, 1, 4, 2, 3};
    const TQuantiles q = Summarize(values);
    EXPECT_EQ(q, (TQuantiles{1.2, 2, 3, 4, 4.8, 3}));
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(SummaryValues(q), (std::array<double, 6>{1.2, 2, 3, 4, 4.8, 3}));
}

TEST(Quantiles, MeanOfEqualValuesIsThatValueExactly)
{
    // 0.1 summed ten times is not 1.0 in binary; the mean must still be 0.1.
    const std::vector<double> tenths(10, 0.1);
    EXPECT_EQ(OrderedMean(tenths), 0.1);
    const std::vector<double> thirds(999, 1.0 / 3);
    EXPECT_EQ(OrderedMean(thirds), 1.0 / 3);
    EXPECT_EQ(OrderedMean(std::vector<double>{1, 2, 3, 4}), 2.5);
    EXPECT_EQ(OrderedMean(std::vector<double>{-1e300, 1e300}), 0.0);
}

// The mean's fixed pattern: difference i from the first value into sum i mod
// 4, the sums added pairwise. Bit for bit, for every length and remainder.
TEST(Quantiles, MeanSumsInAFixedPattern)
{
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    for (const std::size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 999u, 1000u, 1001u, 1002u}) {
        std::vector<double> values(n);
        for (double& v : values)
            v = value(generator);
        double sums[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < n; ++i)
            sums[i % 4] += values[i] - values[0];
        const double expected = values[0] + ((sums[0] + sums[1]) + (sums[2] + sums[3])) / static_cast<double>(n);
        EXPECT_EQ(OrderedMean(values), expected) << n;
    }
}

// The months' statistics as a full sort of every month gives them.
TQuantiles SortedMonth(std::vector<double> values)
{
    const double mean = OrderedMean(values);
    std::sort(values.begin(), values.end(), RanksBefore);
    return SummarizeSorted(values, mean);
}

TEST(Quantiles, RanksBeforeOrdersZerosAndNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(RanksBefore(1, 2));
    EXPECT_FALSE(RanksBefore(2, 1));
    EXPECT_FALSE(RanksBefore(1, 1));
    EXPECT_TRUE(RanksBefore(-0.0, 0.0));
    EXPECT_FALSE(RanksBefore(0.0, -0.0));
    EXPECT_TRUE(RanksBefore(1e300, nan));
    EXPECT_FALSE(RanksBefore(nan, -1e300));
    EXPECT_FALSE(RanksBefore(nan, nan));
}

// value(run, month) for runs x months.
struct TMonthsCase {
    const char* Name;
    std::size_t Runs;
    std::size_t Months;
    std::function<double(std::size_t run, std::size_t month)> Value;
    bool Followed; // the months after the first need no full sort
};

void PrintTo(const TMonthsCase& c, std::ostream* os) { *os << c.Name; }

std::uint64_t Mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

class TrackedMonths : public ::testing::TestWithParam<TMonthsCase> { };

// Every month's statistics bit for bit as a full sort gives them, whether the
// bands hold or fail.
TEST_P(TrackedMonths, EqualAFullSortOfEveryMonth)
{
    const TMonthsCase& c = GetParam();
    TQuantileTracker tracker(c.Runs);
    std::vector<double> month(c.Runs);
    for (std::size_t m = 0; m < c.Months; ++m) {
        for (std::size_t r = 0; r < c.Runs; ++r)
            month[r] = c.Value(r, m);
        const TQuantiles expected = SortedMonth(month);
        const auto actual = SummaryValues(tracker.Next(month));
        const auto wanted = SummaryValues(expected);
        for (std::size_t i = 0; i < actual.size(); ++i) {
            // Compared bit for bit, so that -0 is told from +0 and NaN matches NaN.
            EXPECT_EQ(std::signbit(actual[i]), std::signbit(wanted[i])) << "month " << m << " " << SummaryNames[i];
            if (std::isnan(wanted[i])) {
                EXPECT_TRUE(std::isnan(actual[i])) << "month " << m << " " << SummaryNames[i];
            } else {
                EXPECT_EQ(actual[i], wanted[i]) << "month " << m << " " << SummaryNames[i];
            }
        }
    }
    if (c.Followed) {
        EXPECT_EQ(tracker.FullSorts(), 1u);
    }
}

const TMonthsCase MonthsCases[] = {
    // Lines that cross slowly: the bands follow them without a full sort.
    {"CrossingLines", 1000, 120,
     [](std::size_t r, std::size_t m) {
         return static_cast<double>(r % 97) + 0.01 * static_cast<double>(m) * static_cast<double>(r % 13);
     },
     true},
    // The order turned round every month: every band fails.
    {"OrderReversedEveryMonth", 500, 20,
     [](std::size_t r, std::size_t m) { return (m % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(r); }, false},
    // A fresh random order every month.
    {"RandomEveryMonth", 400, 20,
     [](std::size_t r, std::size_t m) { return static_cast<double>(Mix(r * 1000 + m) % 1000); }, false},
    // Smooth lines, but each month one run leaps from far below every band
    // to far above it and back, passing every order statistic.
    {"OneRunLeapsAcrossAll", 800, 60,
     [](std::size_t r, std::size_t m) {
         if (r == 5)
             return m % 2 == 0 ? -1e6 : 1e6;
         return static_cast<double>(r) + 0.001 * static_cast<double>(m);
     },
     false},
    // Runs from outside the bands come into a band's range without a band
    // failing: every month a different run sits exactly on an order
    // statistic's value.
    {"RunsLandOnTheOrderStatistics", 1000, 40,
     [](std::size_t r, std::size_t m) {
         const std::size_t visitor = 900 - m; // well above the 25 % band, below the 95 % one
         if (r == visitor)
             return 249.0;
         return static_cast<double>(r);
     },
     false},
    // Ties: blocks of runs with equal values, and every run equal.
    {"BlocksOfEqualValues", 600, 30, [](std::size_t r, std::size_t m) { return static_cast<double>((r + m) / 50); },
     false},
    {"EveryRunEqual", 300, 10, [](std::size_t, std::size_t) { return 0.1; }, false},
    // -0 and +0 side by side at the order statistics.
    {"SignedZeros", 200, 10, [](std::size_t r, std::size_t m) { return (r + m) % 2 == 0 ? -0.0 : 0.0; }, false},
    // A model's failure that slipped through as NaN ranks after every number.
    {"SomeNaN", 300, 20,
     [](std::size_t r, std::size_t m) {
         return (r + m) % 7 == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(r) + 0.1 * m;
     },
     false},
    {"EveryValueNaN", 50, 3, [](std::size_t, std::size_t) { return std::numeric_limits<double>::quiet_NaN(); }, false},
    // Few runs: the bands take in every run.
    {"OneRun", 1, 5, [](std::size_t, std::size_t m) { return static_cast<double>(m); }, true},
    {"TwoRuns", 2, 5, [](std::size_t r, std::size_t m) { return static_cast<double>(r * m); }, false},
    {"TwentyThreeRuns", 23, 30,
     [](std::size_t r, std::size_t m) { return std::sin(static_cast<double>(r) + 0.1 * static_cast<double>(m)); },
     false},
};

INSTANTIATE_TEST_SUITE_P(Months, TrackedMonths, ::testing::ValuesIn(MonthsCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The case of runs moving into a band's range from outside is met, and met
// without a full sort, so that the second pass is what keeps it exact.
TEST(Quantiles, RunsComingIntoABandAreLookedUp)
{
    TQuantileTracker tracker(1000);
    std::vector<double> month(1000);
    for (std::size_t m = 0; m < 40; ++m) {
        for (std::size_t r = 0; r < month.size(); ++r)
            month[r] = r == 900 - m ? 249.0 : static_cast<double>(r);
        tracker.Next(month);
    }
    EXPECT_EQ(tracker.FullSorts(), 1u);
    EXPECT_GE(tracker.Lookups(), 39u);
}

} // namespace
