// A whole run: the period length, the shape of the results, and a full run
// against the independent reference in reference_run.py.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model_fixtures.h"

namespace {

// One row of the month table: the period's first and last month as month and year, and the count
// ComputeMonthCount must give. Both ends count, so a period of a single month gives 1.
struct TPeriodCase {
    std::int32_t StartMonth, StartYear, EndMonth, EndYear, Expected;
};

class MonthCount : public ::testing::TestWithParam<TPeriodCase> { };

// The workspace is default-built and only its four period fields are set, so the count must come
// from those fields alone.
TEST_P(MonthCount, CountsBothEnds)
{
    TModelWorkspace ws;
    ws.StartMonth = GetParam().StartMonth;
    ws.StartYear = GetParam().StartYear;
    ws.EndMonth = GetParam().EndMonth;
    ws.EndYear = GetParam().EndYear;
    EXPECT_EQ(ComputeMonthCount(ws), GetParam().Expected);
}

// Worked rows: April 2002 to December 2012 is 10 × 12 + (12 − 4) + 1 = 129 months, and December
// 2001 to January 2002 crosses the year for 2. A reversed period is not clamped: May to April 2002
// gives 0, and January 2030 to December 2020 gives −120 + 11 + 1 = −108.
INSTANTIATE_TEST_SUITE_P(Table, MonthCount,
                         ::testing::Values(TPeriodCase{4, 2002, 4, 2002, 1}, TPeriodCase{4, 2002, 5, 2002, 2},
                                           TPeriodCase{4, 2002, 12, 2012, 129}, TPeriodCase{4, 2002, 3, 2052, 600},
                                           TPeriodCase{12, 2001, 1, 2002, 2}, TPeriodCase{5, 2002, 4, 2002, 0},
                                           TPeriodCase{1, 2030, 12, 2020, -108}));

// One results object is reused for runs of 600, then 2, then 121 months. Each run must therefore
// resize every series to its own period, shrinking it and then growing it again. Series flagged
// WithHistory carry 144 further months ahead of the forecast.
TEST(ModelRun, SeriesLengthsFollowThePeriod)
{
    TModelWorkspace ws = MakeWorkspace(600, 500, 60);
    TRunResults results; // starts empty; the workspace's own start with 600 ones
    for (std::int32_t months : {600, 2, 121}) {
        ws.MonthCount = months;
        RunModel(ws, PresetParams(TPreset::Pessimistic), results);
        for (const TSeriesField& field : RunSeriesFields)
            EXPECT_EQ((results.*field.Member).Length(), months + (field.WithHistory ? 144u : 0u))
                << field.Name << " for " << months << " months";
    }
}

// Two runs on one workspace write into separate results members. The scenario run must leave the
// user run's series and present value exactly as the first run wrote them.
TEST(ModelRun, RunWritesOnlyItsOwnResults)
{
    TModelWorkspace ws = MakeWorkspace(121, 500, 60);
    ApplyPreset(ws, TPreset::Pessimistic);
    ApplyPreset(ws, TPreset::UserDefined);
    RunModel(ws, ws.UserParams, ws.UserRun);
    // A copy taken before the second run, so any write into ws.UserRun shows up as a difference.
    const TRunResults user = ws.UserRun;
    RunModel(ws, ws.ScenarioParams, ws.ScenarioRun);
    for (const TSeriesField& field : RunSeriesFields)
        EXPECT_EQ(ws.UserRun.*field.Member, user.*field.Member) << field.Name;
    EXPECT_EQ(ws.UserRun.GdpPresentValue, user.GdpPresentValue);
    // The two present values differ, so the equalities above cannot come from the two runs simply
    // agreeing.
    EXPECT_NE(ws.ScenarioRun.GdpPresentValue, user.GdpPresentValue);

    // Running again on the same inputs gives exactly the same results.
    const TRunResults again = RunOnce(ws, ws.ScenarioParams);
    for (const TSeriesField& field : RunSeriesFields)
        EXPECT_EQ(again.*field.Member, ws.ScenarioRun.*field.Member) << field.Name;
}

// Values printed by tests/model/reference_run.py for its fixture: the
// pessimistic set, 240 months, a history rising linearly in both groups.

TEST(ModelRun, MatchesTheIndependentReference)
{
    // 240 forecast months, with history lambdas mapping month index i to 100 + 5i in one group and
    // 20 + i in the other.
    const TModelWorkspace ws = MakeWorkspace(
        240, [](std::uint32_t i) { return 100.0 + 5 * i; }, [](std::uint32_t i) { return 20.0 + i; });
    const TRunResults r = RunOnce(ws, PresetParams(TPreset::Pessimistic));
    // An absolute tolerance of 1e-10 on a value near 274 asks for agreement to about twelve
    // significant digits.
    EXPECT_NEAR(r.GdpPresentValue, 273.77791311752759, 1e-10);

    // Each entry names a series, an index into it and the reference value. The new-infection
    // indices run past 239 because those series lead with the 144 history months: 145 is forecast
    // month 1, and 383 = 144 + 239 is the last month.
    ExpectReferenceValues(r, {
                                 VELMORA_REF(HivInfected, 1, 0.48229418639679777),
                                 VELMORA_REF(HivInfected, 30, 0.78062746036331665),
                                 VELMORA_REF(HivInfected, 120, 2.9290390173591696),
                                 VELMORA_REF(HivInfected, 239, 9.6861378789900332),
                                 VELMORA_REF(EffectiveLabour, 30, 0.97203289677513849),
                                 VELMORA_REF(EffectiveLabour, 239, 0.80777556131490225),
                                 VELMORA_REF(HivDeaths, 1, 0.0086321999999999996),
                                 VELMORA_REF(HivDeaths, 120, 0.067360987689415272),
                                 VELMORA_REF(HivDeaths, 239, 0.31039330536290949),
                                 VELMORA_REF(BudgetBalance, 0, 34.186551869999995),
                                 VELMORA_REF(BudgetBalance, 120, 34.183845426798833),
                                 VELMORA_REF(BudgetBalance, 239, 34.177150830829902),
                                 VELMORA_REF(GdpGrowth, 0, 2.9407689920391888),
                                 VELMORA_REF(GdpGrowth, 30, 4.4467386959315185),
                                 VELMORA_REF(GdpGrowth, 239, 2.4708741005155557),
                                 VELMORA_REF(GdpLevel, 1, 9.0711758488408023),
                                 VELMORA_REF(GdpLevel, 120, 14.219720337136582),
                                 VELMORA_REF(GdpLevel, 239, 20.063180861119619),
                                 VELMORA_REF(FixedCapital, 1, 16.074571022891398),
                                 VELMORA_REF(FixedCapital, 239, 35.956261866614682),
                                 VELMORA_REF(Investment, 0, 1.8198875406094479),
                                 VELMORA_REF(Investment, 239, 3.9047668658077055),
                                 VELMORA_REF(HivTreatmentCost, 0, 7.7689799999999996e-05),
                                 VELMORA_REF(HivTreatmentCost, 30, 0.00014428260000000001),
                                 VELMORA_REF(HivTreatmentCost, 239, 0.0027935397482661858),
                                 VELMORA_REF(Consumption, 0, 7.251288308231354),
                                 VELMORA_REF(Consumption, 239, 16.158413995311914),
                                 VELMORA_REF(SavingsRate, 0, 0.32290952704081621),
                                 VELMORA_REF(SavingsRate, 239, 0.31155307560964435),
                                 VELMORA_REF(NewInfectionsIdu, 145, 7.8421557574500002e-06),
                                 VELMORA_REF(NewInfectionsNonIdu, 145, 5.3417610886978807e-05),
                                 VELMORA_REF(NewInfectionsIdu, 244, 4.1911380568378019e-05),
                                 VELMORA_REF(NewInfectionsNonIdu, 383, 0.00056474418894682861),
                             });
}

} // namespace
