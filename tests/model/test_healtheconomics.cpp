// Health economics: each definition against values worked out by hand on a
// two-month fixture with one death and one infected person, the dominance rules
// on the usual five-strategy example, and the columns against a reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/comparison.h"
#include "model/healtheconomics.h"
#include "model_fixtures.h"

namespace {

TSeries Values(std::initializer_list<double> values)
{
    TSeries series;
    series.Resize(static_cast<std::uint32_t>(values.size()), 0.0);
    std::uint32_t i = 0;
    for (double v : values)
        series[i++] = v;
    return series;
}

// Two months: one person infected throughout, one death in month 1 (three
// quarters of the progression among drug users), 0.1 billion roubles of
// treatment a month, 0.5 billion of prevention, a quarter on treatment.
struct TTwoMonths {
    TRunResults Run;
    TScenarioParams Params;
    THealthEconomicsSettings Settings;

    TTwoMonths()
    {
        Run.HivInfected = Values({1e-6, 1e-6}); // million people
        Run.HivDeaths = Values({0, 1e-5});      // hundred thousand people a month
        Run.ProgressionIdu = Values({0, 0.3});
        Run.ProgressionNonIdu = Values({0, 0.1});
        Run.HivTreatmentCost = Values({1.2e-3, 1.2e-3}); // trillion roubles a year
        Run.GdpLevel = Values({12, 12});                 // trillion roubles a year
        Run.BudgetBalance = Values({0.5, -1.5});
        Params.PreventionBudget = 0.5;
        Params.ArvCoverage = 25;
        Settings.CostDiscountRate = 0.12;   // 1 % a month
        Settings.HealthDiscountRate = 0.06; // 0.5 % a month
    }
};

TEST(HealthOutcomes, TwoMonthFixtureByHand)
{
    const TTwoMonths f;
    const THealthOutcomes o = HealthOutcomes(f.Run, f.Params, 2, f.Settings);
    // 0.5 + 0.1 + 0.1 / 1.01
    EXPECT_NEAR(o.ProgrammeCost, 0.699009900990099, 1e-14);
    // 1000 + 1000 / 1.01 billion roubles of GDP
    EXPECT_NEAR(o.GdpPresentValue, 1990.09900990099, 1e-10);
    EXPECT_DOUBLE_EQ(o.Deaths, 1);
    // (0.75 (1 - e^-1.8) / 0.06 + 0.25 (1 - e^-2.1) / 0.06) / 1.005
    EXPECT_NEAR(o.LifeYearsLost, 14.02009497131948, 1e-12);
    // weight 0.25 x 0.078 + 0.75 x 0.274 = 0.225 over one month each: 0.225 / 12 (1 + 1 / 1.005)
    EXPECT_NEAR(o.YearsDisabled, 0.03740671641791045, 1e-15);
    EXPECT_NEAR(o.Dalys, 14.05750168773739, 1e-12);
    EXPECT_DOUBLE_EQ(o.BudgetBalanceLast, -1.5);
}

TEST(HealthOutcomes, UndiscountedLivesAreTheirYears)
{
    TTwoMonths f;
    f.Settings.CostDiscountRate = 0;
    f.Settings.HealthDiscountRate = 0;
    const THealthOutcomes o = HealthOutcomes(f.Run, f.Params, 2, f.Settings);
    EXPECT_NEAR(o.ProgrammeCost, 0.7, 1e-15);
    EXPECT_NEAR(o.LifeYearsLost, 0.75 * 30 + 0.25 * 35, 1e-12);
    EXPECT_NEAR(o.YearsDisabled, 0.225 / 6, 1e-15);
    EXPECT_DOUBLE_EQ(DiscountedLifeYears(30, 0), 30);
    EXPECT_NEAR(DiscountedLifeYears(30, 0.03), (1 - std::exp(-0.9)) / 0.03, 1e-12);
}

// With every infected person on treatment the lighter weight applies; deaths
// without any progression to split count as non-users.
TEST(HealthOutcomes, FullTreatmentAndUnsplitDeaths)
{
    TTwoMonths f;
    f.Params.ArvCoverage = 100;
    f.Run.ProgressionIdu = Values({0, 0});
    f.Run.ProgressionNonIdu = Values({0, 0});
    f.Settings.HealthDiscountRate = 0;
    const THealthOutcomes o = HealthOutcomes(f.Run, f.Params, 2, f.Settings);
    EXPECT_NEAR(o.YearsDisabled, 0.078 / 6, 1e-15);
    EXPECT_NEAR(o.LifeYearsLost, 35, 1e-12);
}

// A real run: the deaths are the comparison table's, and without discounting
// the programme cost is its treatment cost plus the prevention budget.
TEST(HealthOutcomes, AgreesWithTheComparisonSummary)
{
    TModelWorkspace workspace = MakeWorkspace(60, 40.0, 60.0);
    TScenarioParams params = PresetParams(TPreset::Baseline);
    params.Multiplier = 3;
    params.ArvCoverage = 20;
    params.PreventionBudget = 7;
    const TRunResults run = RunOnce(workspace, params);
    const TScenarioSummary summary = SummariseRun(workspace, run, run.GdpPresentValue);
    THealthEconomicsSettings settings;
    settings.CostDiscountRate = 0;
    const THealthOutcomes o = HealthOutcomes(run, params, 60, settings);
    EXPECT_NEAR(o.Deaths, summary.HivDeaths, 1e-9 * summary.HivDeaths);
    EXPECT_NEAR(o.ProgrammeCost, summary.TreatmentCost * 1000 + 7, 1e-9 * o.ProgrammeCost);
    EXPECT_GT(o.Deaths, 0);
    settings.CostDiscountRate = 0.03;
    EXPECT_LT(HealthOutcomes(run, params, 60, settings).ProgrammeCost, o.ProgrammeCost);
}

THealthOutcomes Point(double cost, double dalys)
{
    THealthOutcomes o;
    o.ProgrammeCost = cost;
    o.Dalys = dalys;
    return o;
}

TEST(CompareOutcomes, AgainstTheReference)
{
    THealthOutcomes reference = Point(10, 1000);
    reference.Deaths = 50;
    reference.LifeYearsLost = 900;
    reference.GdpPresentValue = 5000;
    reference.BudgetBalanceLast = -1;
    THealthOutcomes row = Point(12, 990);
    row.Deaths = 46;
    row.LifeYearsLost = 892;
    row.GdpPresentValue = 5003;
    row.BudgetBalanceLast = -0.5;
    const TIncrementalOutcomes c = CompareOutcomes(row, reference, 300e6);
    EXPECT_DOUBLE_EQ(c.IncrementalCost, 2);
    EXPECT_DOUBLE_EQ(c.DeathsAverted, 4);
    EXPECT_DOUBLE_EQ(c.LifeYearsGained, 8);
    EXPECT_DOUBLE_EQ(c.DalysAverted, 10);
    ASSERT_TRUE(c.IcerPerDaly);
    EXPECT_DOUBLE_EQ(*c.IcerPerDaly, 2e8); // 2 billion over 10 DALYs
    ASSERT_TRUE(c.IcerPerDeath);
    EXPECT_DOUBLE_EQ(*c.IcerPerDeath, 500);    // 2000 million over 4 deaths
    EXPECT_DOUBLE_EQ(c.NetMonetaryBenefit, 1); // 0.3 billion x 10 - 2
    EXPECT_DOUBLE_EQ(c.GdpGained, 3);
    EXPECT_DOUBLE_EQ(c.BudgetBalanceGained, 0.5);
    ASSERT_TRUE(c.GdpPerRouble);
    EXPECT_DOUBLE_EQ(*c.GdpPerRouble, 1.5);

    // Against itself nothing is averted and no ratio is defined.
    const TIncrementalOutcomes self = CompareOutcomes(reference, reference, 300e6);
    EXPECT_FALSE(self.IcerPerDaly);
    EXPECT_FALSE(self.IcerPerDeath);
    EXPECT_FALSE(self.GdpPerRouble);
    EXPECT_EQ(self.NetMonetaryBenefit, 0);
}

// The usual five strategies (cost in billion roubles, DALYs): B dominates C
// (cheaper, fewer DALYs); D's ICER against B (200 / 3 billion a DALY) exceeds
// E's against D (200 / 6), so a mix of B and E beats D; the frontier A, B, E
// then has ICERs 100 / 5 and 400 / 9 billion a DALY.
TEST(EfficiencyFrontier, FiveStrategies)
{
    const std::vector<THealthOutcomes> strategies = {Point(0, 100), Point(100, 95), Point(200, 96), Point(300, 92),
                                                     Point(500, 86)};
    const std::vector<TFrontierStatus> expected = {TFrontierStatus::Frontier, TFrontierStatus::Frontier,
                                                   TFrontierStatus::Dominated, TFrontierStatus::ExtendedlyDominated,
                                                   TFrontierStatus::Frontier};
    // The same in any order of the rows.
    std::vector<std::size_t> order = {0, 1, 2, 3, 4};
    do {
        std::vector<THealthOutcomes> shuffled;
        for (std::size_t i : order)
            shuffled.push_back(strategies[i]);
        const std::vector<TFrontierEntry> entries = EfficiencyFrontier(shuffled);
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t i = order[k];
            EXPECT_EQ(entries[k].Status, expected[i]) << "strategy " << i;
            if (i == 1)
                EXPECT_DOUBLE_EQ(*entries[k].Icer, 100e9 / 5);
            else if (i == 4)
                EXPECT_DOUBLE_EQ(*entries[k].Icer, 400e9 / 9);
            else
                EXPECT_FALSE(entries[k].Icer) << "strategy " << i;
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

// With C of the five as the reference, B costs 100 billion roubles less and
// averts 1 DALY: it dominates C. Its ICER against C is the number -100e9 (kept
// so in the files), its words say it dominates; along the frontier every ICER
// stays positive whichever strategy is the reference: B's 100 / 5 and E's 400 / 9
// billion a DALY.
TEST(EfficiencyFrontier, AScenarioThatDominatesTheReference)
{
    const std::vector<THealthOutcomes> strategies = {Point(0, 100), Point(100, 95), Point(200, 96), Point(300, 92),
                                                     Point(500, 86)};
    const std::vector<bool> all(strategies.size(), true);
    for (std::size_t reference = 0; reference < strategies.size(); ++reference) {
        const TCeaTable table = MakeCeaTable(strategies, reference, all, 1e9);
        for (std::size_t i = 0; i < strategies.size(); ++i)
            if (const std::optional<double> icer = CeaValue(TCeaColumn::FrontierIcer, table, i))
                EXPECT_GT(*icer, 0) << "strategy " << i << " against " << reference;
        EXPECT_DOUBLE_EQ(*CeaValue(TCeaColumn::FrontierIcer, table, 1), 100e9 / 5);
        EXPECT_DOUBLE_EQ(*CeaValue(TCeaColumn::FrontierIcer, table, 4), 400e9 / 9);
    }
    const TCeaTable table = MakeCeaTable(strategies, 2, all, 1e9);
    EXPECT_DOUBLE_EQ(*CeaValue(TCeaColumn::IcerPerDaly, table, 1), -100e9);
    EXPECT_EQ(table.Incremental[1].DalyStanding, TReferenceStanding::Dominant);
    EXPECT_EQ(CeaStatusText(table, 1, false), "on the frontier");
    EXPECT_EQ(CeaText(TCeaColumn::Standing, table, 1, false), "dominant");
    EXPECT_EQ(CeaIcerWords(TCeaColumn::IcerPerDaly, table, 1, true), "доминирует: дешевле и эффективнее");
    EXPECT_EQ(CeaIcerWords(TCeaColumn::IcerPerDaly, table, 1, false), "dominant");
    // The reference itself is dominated on the frontier, and D and E simply cost more for more.
    EXPECT_EQ(CeaStatusText(table, 2, false), "dominated");
    EXPECT_EQ(CeaText(TCeaColumn::Standing, table, 2, false), "same as the reference");
    EXPECT_FALSE(CeaIcerWords(TCeaColumn::IcerPerDaly, table, 2, true));
    EXPECT_DOUBLE_EQ(*CeaValue(TCeaColumn::IcerPerDaly, table, 3), 100e9 / 4);
    EXPECT_FALSE(CeaIcerWords(TCeaColumn::IcerPerDaly, table, 3, true));
    EXPECT_EQ(CeaText(TCeaColumn::Standing, table, 3, true), "дороже и эффективнее");
    EXPECT_EQ(CeaText(TCeaColumn::Standing, table, 0, true), "дешевле и менее эффективен");
}

// The four quadrants of the plane and its axes, by the standard rules: a tie
// on one measure with a gain on the other still decides.
TEST(ReferenceStanding, QuadrantsAndTies)
{
    const struct {
        double Cost, Gained;
        TReferenceStanding Standing;
    } cases[] = {
        {0, 0, TReferenceStanding::Same},
        {-2, 10, TReferenceStanding::Dominant},
        {0, 10, TReferenceStanding::Dominant},
        {-2, 0, TReferenceStanding::Dominant},
        {2, -10, TReferenceStanding::Dominated},
        {0, -10, TReferenceStanding::Dominated},
        {2, 0, TReferenceStanding::Dominated},
        {2, 10, TReferenceStanding::CostsMoreGainsMore},
        {-2, -10, TReferenceStanding::CostsLessGainsLess},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReferenceStanding(c.Cost, c.Gained), c.Standing) << c.Cost << ", " << c.Gained;
}

// Against a reference of 10 billion roubles, 100 DALYs and 5 deaths: a row of
// 8 billion, 90 DALYs and 4 deaths saves 2 billion and averts 10 DALYs and one
// death, so its ICERs are -2e8 roubles a DALY and -2000 million roubles a death
// as numbers, and both cells say it dominates; a row of 12 billion, 105 DALYs
// and 6 deaths is dominated on both and has no ICER.
TEST(CeaTable, DominantAndDominatedRowsInWords)
{
    THealthOutcomes reference = Point(10, 100), cheaper = Point(8, 90), dearer = Point(12, 105);
    reference.Deaths = 5;
    cheaper.Deaths = 4;
    dearer.Deaths = 6;
    const TCeaTable table = MakeCeaTable({reference, cheaper, dearer}, 0, {true, true, true}, 1e9);
    EXPECT_DOUBLE_EQ(*CeaValue(TCeaColumn::IcerPerDaly, table, 1), -2e8);
    EXPECT_DOUBLE_EQ(*CeaValue(TCeaColumn::IcerPerDeath, table, 1), -2000);
    for (const TCeaColumn column : {TCeaColumn::IcerPerDaly, TCeaColumn::IcerPerDeath}) {
        EXPECT_EQ(CeaIcerWords(column, table, 1, true), "доминирует: дешевле и эффективнее");
        EXPECT_EQ(CeaIcerWords(column, table, 2, true), "доминируется: дороже и менее эффективен");
        EXPECT_EQ(CeaIcerWords(column, table, 2, false), "dominated");
        EXPECT_FALSE(CeaValue(column, table, 2));
        EXPECT_FALSE(CeaIcerWords(column, table, 0, true));
    }
    EXPECT_FALSE(CeaIcerWords(TCeaColumn::NetMonetaryBenefit, table, 1, true));
    EXPECT_TRUE(CeaTextColumn(TCeaColumn::Standing));
    EXPECT_FALSE(CeaValue(TCeaColumn::Standing, table, 1));
    EXPECT_EQ(CeaText(TCeaColumn::Standing, table, 2, true), "доминируется: дороже и менее эффективен");
    // Without a reference there are no words.
    const TCeaTable alone = MakeCeaTable({reference, cheaper}, std::nullopt, {true, true}, 1e9);
    EXPECT_FALSE(CeaIcerWords(TCeaColumn::IcerPerDaly, alone, 1, true));
    EXPECT_EQ(CeaText(TCeaColumn::Standing, alone, 1, true), "");
}

TEST(EfficiencyFrontier, TiesAndSmallSets)
{
    EXPECT_TRUE(EfficiencyFrontier({}).empty());
    const std::vector<THealthOutcomes> one = {Point(5, 5)};
    EXPECT_EQ(EfficiencyFrontier(one)[0].Status, TFrontierStatus::Frontier);
    // Two equal scenarios share their place; an equal cost with more DALYs is
    // dominated, as is a dearer one with as many DALYs.
    const std::vector<THealthOutcomes> ties = {Point(0, 10), Point(1, 8), Point(1, 8), Point(1, 9), Point(2, 8)};
    const std::vector<TFrontierEntry> e = EfficiencyFrontier(ties);
    EXPECT_EQ(e[0].Status, TFrontierStatus::Frontier);
    EXPECT_EQ(e[1].Status, TFrontierStatus::Frontier);
    EXPECT_EQ(e[2].Status, TFrontierStatus::Frontier);
    EXPECT_DOUBLE_EQ(*e[2].Icer, 0.5e9);
    EXPECT_EQ(e[3].Status, TFrontierStatus::Dominated);
    EXPECT_EQ(e[4].Status, TFrontierStatus::Dominated);
    // A cheaper scenario with fewer DALYs dominates all the others.
    const std::vector<THealthOutcomes> saving = {Point(3, 10), Point(1, 5), Point(2, 7)};
    const std::vector<TFrontierEntry> s = EfficiencyFrontier(saving);
    EXPECT_EQ(s[1].Status, TFrontierStatus::Frontier);
    EXPECT_EQ(s[0].Status, TFrontierStatus::Dominated);
    EXPECT_EQ(s[2].Status, TFrontierStatus::Dominated);
}

// A failed row stays out of the frontier; the others keep their columns.
TEST(CeaTable, ColumnsAndExcludedRows)
{
    const TCeaTable table = MakeCeaTable({Point(0, 100), Point(100, 95), Point(-50, 0)}, 0, {true, true, false}, 1e9);
    EXPECT_EQ(*CeaValue(TCeaColumn::DalysAverted, table, 1), 5);
    EXPECT_EQ(*CeaValue(TCeaColumn::IcerPerDaly, table, 1), 20e9);
    EXPECT_EQ(*CeaValue(TCeaColumn::NetMonetaryBenefit, table, 1), 5 - 100);
    EXPECT_EQ(CeaStatusText(table, 1, false), "on the frontier");
    EXPECT_EQ(CeaStatusText(table, 1, true), "на границе эффективности");
    EXPECT_FALSE(CeaValue(TCeaColumn::Status, table, 1));
    EXPECT_FALSE(CeaValue(TCeaColumn::FrontierIcer, table, 0));
    EXPECT_EQ(*CeaValue(TCeaColumn::FrontierIcer, table, 1), 20e9);

    const TCeaTable alone = MakeCeaTable({Point(0, 100), Point(100, 95)}, std::nullopt, {true, true}, 1e9);
    EXPECT_EQ(*CeaValue(TCeaColumn::Dalys, alone, 1), 95);
    EXPECT_FALSE(CeaValue(TCeaColumn::DalysAverted, alone, 1));
    EXPECT_EQ(CeaStatusText(alone, 1, true), "");
}

TEST(HealthEconomicsSettings, ChecksAndGrid)
{
    THealthEconomicsSettings settings;
    EXPECT_EQ(CheckHealthEconomicsSettings(settings), "");
    const std::vector<double> grid = WtpGrid(settings);
    ASSERT_EQ(grid.size(), 21u);
    EXPECT_EQ(grid.front(), 0);
    EXPECT_EQ(grid[1], 50000);
    EXPECT_EQ(grid.back(), 1000000);

    struct TCase {
        void (*Spoil)(THealthEconomicsSettings&);
        const char* Names;
    };
    const TCase cases[] = {
        {[](THealthEconomicsSettings& s) { s.CostDiscountRate = NAN; }, "discount rate of costs"},
        {[](THealthEconomicsSettings& s) { s.HealthDiscountRate = 3; }, "discount rate of health"},
        {[](THealthEconomicsSettings& s) { s.LifeExpectancyIdu = -1; }, "drug users"},
        {[](THealthEconomicsSettings& s) { s.LifeExpectancyOther = INFINITY; }, "others"},
        {[](THealthEconomicsSettings& s) { s.DisabilityUntreated = 1.5; }, "without treatment"},
        {[](THealthEconomicsSettings& s) { s.DisabilityTreated = -0.1; }, "on treatment"},
        {[](THealthEconomicsSettings& s) { s.Wtp = -1; }, "willingness to pay"},
        {[](THealthEconomicsSettings& s) { s.WtpFrom = 5, s.WtpTo = 4; }, "WTP grid"},
        {[](THealthEconomicsSettings& s) { s.WtpSteps = 1; }, "steps"},
        {[](THealthEconomicsSettings& s) { s.WtpSteps = 0; }, "steps"},
    };
    for (const TCase& c : cases) {
        THealthEconomicsSettings spoilt;
        c.Spoil(spoilt);
        EXPECT_NE(CheckHealthEconomicsSettings(spoilt).find(c.Names), std::string::npos) << c.Names;
    }
    settings.WtpFrom = settings.WtpTo = 7;
    settings.WtpSteps = 1;
    EXPECT_EQ(CheckHealthEconomicsSettings(settings), "");
    EXPECT_EQ(WtpGrid(settings), std::vector<double>{7});
}

} // namespace
