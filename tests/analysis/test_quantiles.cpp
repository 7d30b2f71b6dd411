// Quantiles and means of small arrays whose answers are worked out by hand.
#include <gtest/gtest.h>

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

} // namespace
