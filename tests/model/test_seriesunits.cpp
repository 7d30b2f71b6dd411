// The unit of every result series: each has one, and a charted series has the
// unit its chart states.
#include <gtest/gtest.h>

#include <string>

#include "model/chartquantities.h"
#include "model/workspace.h"

TEST(SeriesUnits, EverySeriesHasOneAndChartsAgree)
{
    for (const TSeriesField& field : RunSeriesFields) {
        ASSERT_NE(field.Unit, nullptr) << field.Name;
        EXPECT_FALSE(std::string(field.Unit).empty()) << field.Name;
    }
    int charted = 0;
    for (const TChartQuantity& chart : ChartQuantities)
        for (const TSeriesField& field : RunSeriesFields)
            if (field.Member == chart.Member) {
                EXPECT_EQ(std::string(field.Unit), chart.Unit) << field.Name;
                ++charted;
            }
    EXPECT_EQ(charted, ChartCount);
}
