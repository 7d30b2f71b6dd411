// The economic half of a run: production, productivity, investment, the
// budget and the present value, on fixtures whose answers follow by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "model/productivity.h"
#include "model_fixtures.h"

namespace {

constexpr double GdpAtStart = 9.049;

TEST(Economic, MonthZeroStartsFromTheBaseValues)
{
    const TRunResults r = RunOnce(MakeWorkspace(121, 500, 60), PresetParams(TPreset::Pessimistic));
    EXPECT_EQ(r.GdpLevel[0], 9.049);
    EXPECT_EQ(r.FixedCapital[0], 16.021);
    EXPECT_EQ(r.EffectiveLabour[0], 1.0);
    for (double rate : r.PublicInvestmentRate.Values())
        EXPECT_EQ(rate, 8.1 / 100);
}

struct TFactorCase {
    int Month;
    double Capital;
    double Labour;
};

class ProductivityFactors : public ::testing::TestWithParam<TFactorCase> { };

TEST_P(ProductivityFactors, FollowTheirSchedule)
{
    EXPECT_NEAR(CapitalProductivityFactor(GetParam().Month), GetParam().Capital, 1e-15);
    EXPECT_NEAR(LabourProductivityFactor(GetParam().Month), GetParam().Labour, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProductivityFactors,
    ::testing::Values(TFactorCase{1, 1.00171875, 1.001684375}, TFactorCase{24, 1.0033, 1.001650 + 0.00165 / 2},
                      TFactorCase{25, 1.0033, 1.00165 + 25 * 0.00165 / 48}, TFactorCase{48, 1.0033, 1.0033},
                      TFactorCase{49, 1.0033, 1.0033}, TFactorCase{72, 1.0033, 1.0033}, TFactorCase{73, 1.0033, 1.0033},
                      TFactorCase{84, 1.0033, 1.0033 - 11 * 0.00165 / 143},
                      TFactorCase{85, 1.0033, 1.0033 - 12 * 0.00165 / 143},
                      TFactorCase{347, 1.0, 1.0033 - 274 * 0.00165 / 143},
                      TFactorCase{348, 1.0 - 0.00165 / 131, 1.0033 - 275 * 0.00165 / 143},
                      TFactorCase{359, 1.0 - 12 * 0.00165 / 131, 1.0},
                      TFactorCase{599, 1.0033 - 514 * 0.00165 / 131, 1.0033 - 526 * 0.00165 / 143}));

TEST(Economic, StillEconomyGrowsWithProductivityAlone)
{
    // Capital stays 1 and labour stays at its month-0 value, so GDP is
    // KF^0.4 * LF^0.6, the two products of the monthly factors.
    const TRunResults r = RunOnce(MakeWorkspace(400, 500, 60), StillEconomy());
    struct {
        int Month;
        double Gdp;
    } const expected[] = {{1, 1.0016981248584442},
                          {24, 1.0554579407241889},
                          {85, 1.2823954498288446},
                          {347, 1.9719090062664142}};
    for (const auto& e : expected)
        EXPECT_NEAR(r.GdpLevel[e.Month] / GdpAtStart, e.Gdp, 1e-13) << e.Month;
    for (int t = 0; t < 400; ++t) {
        ASSERT_EQ(r.FixedCapital[t], 16.021) << t;
        ASSERT_EQ(r.Investment[t], 0.0) << t;
        ASSERT_EQ(r.PublicInvestment[t], 0.0) << t;
        ASSERT_EQ(r.HivTreatmentCost[t], 0.0) << t;
        ASSERT_NEAR(r.EffectiveLabour[t], 1.0, 1e-15) << t;
        if (t > 0) {
            ASSERT_EQ(r.Consumption[t], r.GdpLevel[t]) << t;
        }
    }
    EXPECT_EQ(r.Consumption[0], r.Consumption[1]);
    // Growth is the annualised change of the month, in percent.
    EXPECT_NEAR(r.GdpGrowth[1], (1.0016981248584442 - 1) * 12 * 100, 1e-10);
    EXPECT_EQ(r.GdpGrowth[0], r.GdpGrowth[1]);
}

TEST(Economic, DeficitIsCarriedWithInterestAndSurplusIsNot)
{
    const TModelWorkspace ws = MakeWorkspace(24, 500, 60);
    TScenarioParams params = StillEconomy();
    params.TaxRate = 0;       // spending 10 % of GDP with no revenue
    params.InterestRate = 12; // 1 % a month
    const TRunResults deficit = RunOnce(ws, params);
    EXPECT_NEAR(deficit.BudgetBalance[0], -10.0, 1e-13);
    // (-0.1 * 1.01 - 0.1 * Y1) / Y1 * 100 with Y1 = 1.0016981248584442
    EXPECT_NEAR(deficit.BudgetBalance[1], -20.082878014199427, 1e-12);

    params.TaxRate = 20; // a surplus of 10 % of GDP every month, never carried
    const TRunResults surplus = RunOnce(ws, params);
    for (int t = 0; t < 24; ++t)
        EXPECT_NEAR(surplus.BudgetBalance[t], 10.0, 1e-12) << t;
}

TEST(Economic, PreventionBudgetIsChargedInMonthZeroOnly)
{
    const TModelWorkspace ws = MakeWorkspace(24, 500, 60);
    TScenarioParams params = StillEconomy();
    params.TaxRate = 20;
    const TRunResults without = RunOnce(ws, params);
    params.PreventionBudget = 5; // 0.005 trillion against a GDP index of 1
    const TRunResults with = RunOnce(ws, params);
    EXPECT_NEAR(with.BudgetBalance[0], 9.5, 1e-12);
    for (int t = 1; t < 24; ++t)
        EXPECT_EQ(with.BudgetBalance[t], without.BudgetBalance[t]) << t;

    // A budget large enough for a month-0 deficit reaches month 1 through it.
    params.PreventionBudget = 200;
    const TRunResults large = RunOnce(ws, params);
    EXPECT_NEAR(large.BudgetBalance[0], -10.0, 1e-12);
    // (-0.1 * (1 + 1.12 / 1200) + 0.1 * Y1) / Y1 * 100
    EXPECT_NEAR(large.BudgetBalance[1], 0.0076349501524636447, 1e-12);
    EXPECT_EQ(large.BudgetBalance[2], without.BudgetBalance[2]);
}

TEST(Economic, NoPublicInvestmentWhenTaxOnlyCoversMinimumSpending)
{
    TScenarioParams params = PresetParams(TPreset::Baseline); // no HIV, so no treatment cost
    params.TaxRate = params.MinPublicSpending;
    const TRunResults r = RunOnce(MakeWorkspace(121, 500, 60), params);
    for (int t = 0; t < 121; ++t)
        ASSERT_EQ(r.PublicInvestment[t], 0.0) << t;
}

// A budget with the given tax, minimum spending and public investment share
// (percent) and nothing else: no savings, no interest, no prevention budget.
TScenarioParams PlainBudget(TScenarioParams p, double tax, double minSpending, double investmentShare)
{
    p.TaxRate = tax;
    p.MinPublicSpending = minSpending;
    p.PublicInvestmentShare = investmentShare;
    p.PrivateSavingsShare = 0;
    p.InterestRate = 0;
    p.PreventionBudget = 0;
    return p;
}

TEST(Economic, PublicInvestmentIsNeverNegativeAfterMonthZero)
{
    // Tax 10 % against a minimum spending of 30 %: 20 % of GDP short every
    // month, and a tenth of what is left invested.
    const TScenarioParams params = PlainBudget(StillEconomy(), 10, 30, 10);
    const TRunResults r = RunOnce(MakeWorkspace(24, 500, 60), params);
    // Month 0 is not clamped: IG = (1 * (0.1 - 0.3)) * 0.1 = -0.02, and the
    // balance is -0.2 - (-0.02) = -0.18 of GDP.
    EXPECT_NEAR(r.PublicInvestment[0], -0.02, 1e-16);
    EXPECT_NEAR(r.BudgetBalance[0], -18.0, 1e-13);
    // From month 1 the room for investment, the carried deficit plus
    // -0.2 * Y, is negative: max(0, room) invests nothing, and the deficit
    // grows by 0.2 * Y a month, B1 = -0.18 - 0.2 * Y1.
    for (int t = 1; t < 24; ++t)
        ASSERT_EQ(r.PublicInvestment[t], 0.0) << t;
    const double y1 = r.GdpLevel[1] / GdpAtStart;
    EXPECT_NEAR(r.BudgetBalance[1], (-0.18 - 0.2 * y1) / y1 * 100, 1e-12);
}

// 1 % of the population infected drug users and 2 % infected non-users,
// unchanged over 24 months (nothing spreads, and antiretrovirals at 50 % meet
// no progression after month 0); half of them treated at 10 thousand roubles a
// month, no care; the budget as PlainBudget.
TRunResults HalfTreated(double tax, double minSpending, double investmentShare)
{
    TScenarioParams params = PlainBudget(StillEpidemic(), tax, minSpending, investmentShare);
    params.ArvCoverage = 50;
    params.ArvMonthlyCost = 10;
    params.CareCoverage = 0;
    return RunOnce(GroupsAtStart(24, 0.01, 0.02, 0.02), params);
}

TEST(Economic, AntiretroviralsAreCostedForEveryInfectedPerson)
{
    const TRunResults r = HalfTreated(10, 10, 0);
    // 0.03 * 144 million people * 0.5 * 10000 roubles = 2.16e10 roubles a
    // month, 2.592e11 a year: 0.2592 trillion roubles a year in every month.
    for (int t = 0; t < 24; ++t)
        EXPECT_NEAR(r.HivTreatmentCost[t], 0.2592, 1e-15) << t;
    // Tax meets the minimum spending exactly, so the balance is the cost
    // alone: 0.0216 trillion (of a GDP index of 1) a month, carried without
    // interest, B_t = -0.0216 * (t + 1).
    EXPECT_NEAR(r.BudgetBalance[0], -2.16, 1e-13);
    for (int t : {1, 12, 23}) {
        const double y = r.GdpLevel[t] / GdpAtStart;
        EXPECT_NEAR(r.BudgetBalance[t], -0.0216 * (t + 1) / y * 100, 1e-12) << t;
    }
}

TEST(Economic, PublicInvestmentIsWhatTheBudgetLeavesAfterAMonthOfTreatment)
{
    // Tax 20 % against a minimum spending of 10 %, and half of what the budget
    // leaves invested. The treatment cost is 0.2592 trillion roubles a year,
    // 0.0216 a month: from month 1 (no deficit is carried, month 0 ends in
    // surplus) IG_t = 0.5 * (0.1 * Y_t - 0.0216).
    const TRunResults r = HalfTreated(20, 10, 50);
    for (int t : {1, 2, 12, 23}) {
        const double y = r.GdpLevel[t] / GdpAtStart;
        EXPECT_NEAR(r.PublicInvestment[t], 0.5 * (0.1 * y - 0.0216), 1e-15) << t;
        // What is not invested stays in the budget: B_t = IG_t, as a share of GDP.
        EXPECT_NEAR(r.BudgetBalance[t], 0.5 * (0.1 * y - 0.0216) / y * 100, 1e-12) << t;
    }
}

TEST(Economic, PresentValueOfTwoMonths)
{
    const TRunResults r = RunOnce(MakeWorkspace(2, 500, 60), PresetParams(TPreset::Pessimistic));
    const double y0 = r.GdpLevel[0] / GdpAtStart;
    const double y1 = r.GdpLevel[1] / GdpAtStart;
    EXPECT_NEAR(r.GdpPresentValue, y0 + y1 / 1.0025, 1e-15);
}

TEST(Economic, TwoMonthsShowMonthOneInMonthZero)
{
    const TRunResults r = RunOnce(MakeWorkspace(2, 500, 60), PresetParams(TPreset::Pessimistic));
    EXPECT_EQ(r.GdpGrowth[0], r.GdpGrowth[1]);
    EXPECT_EQ(r.Investment[0], r.Investment[1]);
    EXPECT_EQ(r.Consumption[0], r.Consumption[1]);
    EXPECT_EQ(r.HivTreatmentCost[0], r.HivTreatmentCost[1]);
    EXPECT_NE(r.GdpGrowth[1], 0.0);
}

} // namespace
