// The one table of outcomes: names, captions, and each outcome computed from a
// small hand-made run.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/outcomes.h"

namespace {

// Builds a series of exactly the list's length and fills it in list order.
TSeries Series(std::initializer_list<double> values)
{
    TSeries series(static_cast<std::uint32_t>(values.size()));
    std::uint32_t i = 0;
    for (const double v : values)
        series[i++] = v;
    return series;
}

// The table's order must match the enum: row i is outcome i, and OutcomeInfo and FindOutcome
// return that very row, compared by address. Names and both captions must be unique.
TEST(Outcomes, NamesAndCaptionsAreEachWrittenOnce)
{
    std::set<std::string> names, captions, english;
    for (std::size_t i = 0; i < Outcomes.size(); ++i) {
        const TOutcomeInfo& info = Outcomes[i];
        EXPECT_EQ(static_cast<std::size_t>(info.Outcome), i);
        EXPECT_EQ(&OutcomeInfo(info.Outcome), &info);
        EXPECT_EQ(FindOutcome(info.Name), &info);
        EXPECT_TRUE(names.insert(info.Name).second) << info.Name;
        EXPECT_TRUE(captions.insert(info.Caption).second) << info.Name;
        EXPECT_TRUE(english.insert(info.EnglishCaption).second) << info.Name;
        // A caption that has a unit shows it.
        if (*info.Unit != 0)
            EXPECT_NE(std::string(info.Caption).find(info.Unit), std::string::npos) << info.Name;
    }
    // Lookup is by the whole name, so a prefix of GdpLossToHiv finds nothing.
    EXPECT_EQ(FindOutcome("GdpLoss"), nullptr);
    EXPECT_EQ(OutcomeNameList(), "GdpPresentValue, GdpLossToHiv, HivInfectedLast, HivDeathsTotal, "
                                 "HivTreatmentCostTotal, BudgetBalanceLast, GdpLevelLast");
}

// The healthy run supplies only a present value, which GdpLossToHiv subtracts from: 53.5 − 50 =
// 3.5. Every other outcome reads the run alone: its last element, the sum of its months, or yearly
// cost rates divided by 12 and summed.
TEST(Outcomes, EachIsComputedFromTheRunByHand)
{
    TRunResults run;
    run.GdpPresentValue = 50;
    run.HivInfected = Series({0.5, 0.75, 1.25});
    run.HivDeaths = Series({0.01, 0.02, 0.04});
    run.HivTreatmentCost = Series({1.2, 2.4, 3.6}); // trillion roubles per year
    run.BudgetBalance = Series({-1, -2, -3.5});
    run.GdpLevel = Series({9, 9.5, 10.25});
    TRunResults healthy;
    healthy.GdpPresentValue = 53.5;

    struct TCase {
        TOutcome Outcome;
        double Expected;
    };
    const TCase cases[] = {
        {TOutcome::GdpPresentValue, 50},
        {TOutcome::GdpLossToHiv, 3.5},
        {TOutcome::HivInfectedLast, 1.25},
        {TOutcome::HivDeathsTotal, 0.01 + 0.02 + 0.04},
        // Three months at 1.2, 2.4 and 3.6 a year cost 0.1 + 0.2 + 0.3.
        {TOutcome::HivTreatmentCostTotal, 0.6},
        {TOutcome::BudgetBalanceLast, -3.5},
        {TOutcome::GdpLevelLast, 10.25},
    };
    for (const TCase& c : cases) {
        const char* name = OutcomeInfo(c.Outcome).Name;
        EXPECT_DOUBLE_EQ(OutcomeValue(c.Outcome, run, &healthy), c.Expected) << name;
        // Only GdpLossToHiv is marked as measured against the no-epidemic run.
        EXPECT_EQ(OutcomeInfo(c.Outcome).AgainstNoEpidemic, c.Outcome == TOutcome::GdpLossToHiv) << name;
    }
    // The two-number form takes the run's value and the no-epidemic value; for HivInfectedLast the
    // second one, 99 here, has no effect.
    EXPECT_EQ(OutcomeValue(TOutcome::GdpLossToHiv, 50, 53.5), 3.5);
    EXPECT_EQ(OutcomeValue(TOutcome::HivInfectedLast, 1.25, 99), 1.25);
}

} // namespace
