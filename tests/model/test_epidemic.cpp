// The epidemic half of a run, checked against values worked out by hand from
// the model's steps on small histories.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "model/parameters.h"
#include "model_fixtures.h"

namespace {

constexpr double P = 144000000.0;

double Relative(double expected) { return std::abs(expected) * 1e-13; }

TEST(Epidemic, MultiplierZeroMeansNoHivAtAll)
{
    const TModelWorkspace ws = MakeWorkspace(600, 500, 60);
    const TScenarioParams params = PresetParams(TPreset::Baseline); // Multiplier 0
    const TRunResults r = RunOnce(ws, params);

    for (TSeries TRunResults::*member :
         {&TRunResults::NewInfectionsIdu, &TRunResults::NewInfectionsNonIdu, &TRunResults::InfectedIdu,
          &TRunResults::InfectedNonIdu, &TRunResults::ProgressionIdu, &TRunResults::ProgressionNonIdu,
          &TRunResults::HivDeaths, &TRunResults::HivInfected})
        for (double v : (r.*member).Values())
            ASSERT_EQ(v, 0.0);

    EXPECT_DOUBLE_EQ(r.UninfectedIdu[0], 0.02);
    EXPECT_DOUBLE_EQ(r.UninfectedNonIdu[0], 0.98);
    // Month 1: population growth -0.2 %/yr to the non-users, then drug use
    // grows by 5 %/yr of the room left below 15 %: 0.13 * 0.98 * 5 / 1200.
    EXPECT_DOUBLE_EQ(r.UninfectedIdu[1], 0.020530833333333335);
    EXPECT_DOUBLE_EQ(r.UninfectedNonIdu[1], 0.9793025);

    // Only population growth changes the total; labour follows the groups.
    const double labourAtStart = 0.98 + 0.5 * 0.02;
    for (int t = 0; t < 600; ++t) {
        const double total = std::pow(1 - 0.2 / 1200, t);
        EXPECT_NEAR(r.UninfectedIdu[t] + r.UninfectedNonIdu[t], total, 1e-12) << t;
        EXPECT_NEAR(r.EffectiveLabour[t], (r.UninfectedNonIdu[t] + 0.5 * r.UninfectedIdu[t]) / labourAtStart, 1e-13)
            << t;
    }
}

TEST(Epidemic, FullArvCoverageMeansNobodyDies)
{
    // 20 years: drug users stay below 15 % of the population, so moving to
    // drug use only relabels the infected.
    constexpr int N = 240;
    const TModelWorkspace ws = MakeWorkspace(N, 500, 60);
    TScenarioParams params = PresetParams(TPreset::Pessimistic);
    params.ArvCoverage = 100;
    const TRunResults r = RunOnce(ws, params);
    for (int t = 0; t < N; ++t) {
        ASSERT_EQ(r.ProgressionIdu[t], 0.0) << t;
        ASSERT_EQ(r.ProgressionNonIdu[t], 0.0) << t;
        ASSERT_EQ(r.HivDeaths[t], 0.0) << t;
    }
    // The infected accumulate: each month adds exactly its new infections.
    for (int t = 1; t < N; ++t) {
        const double added = (r.NewInfectionsIdu[144 + t] + r.NewInfectionsNonIdu[144 + t]) * P / 1e6;
        ASSERT_GE(r.HivInfected[t], r.HivInfected[t - 1]) << t;
        EXPECT_NEAR(r.HivInfected[t] - r.HivInfected[t - 1], added, 1e-9 * r.HivInfected[t]) << t;
    }
}

TEST(Epidemic, EqualHistoryGivesTheStartingInfected)
{
    const TModelWorkspace ws = MakeWorkspace(121, 500, 60);
    const TScenarioParams params = PresetParams(TPreset::Optimistic); // Multiplier 4, no antiretrovirals
    const TRunResults r = RunOnce(ws, params);
    const double idu = 500 * 4 / P;
    const double nonIdu = 60 * 4 / P;
    EXPECT_NEAR(r.InfectedIdu[0], 144 * idu, Relative(144 * idu));
    EXPECT_NEAR(r.InfectedNonIdu[0], 144 * nonIdu, Relative(144 * nonIdu));
    EXPECT_EQ(r.NewInfectionsIdu[143], idu);
    EXPECT_EQ(r.NewInfectionsIdu[144], 2 * idu);
    EXPECT_EQ(r.NewInfectionsNonIdu[144], 2 * nonIdu);
    EXPECT_NEAR(r.UninfectedIdu[0], 0.02 - 144 * idu, 1e-15);
    EXPECT_NEAR(r.UninfectedNonIdu[0], 1 - 0.02 - 144 * nonIdu, 1e-15);
    // Millions of people, and hundreds of thousands of deaths: month 0 takes
    // the oldest month alone, half of which dies.
    EXPECT_NEAR(r.HivInfected[0], 144 * 560 * 4 / 1e6, 1e-13);
    EXPECT_NEAR(r.HivDeaths[0], 0.5 * (2000 + 240) / 1e5, 1e-15);
    EXPECT_EQ(r.ProgressionIdu[0], idu);
}

// One registered month of cases and no spread at all: progression picks the
// month up again with each weight of its table, reduced by the antiretroviral
// coverage, and at no other time.
struct TImpulseCase {
    const char* Name;
    bool DrugUsers;
    std::uint32_t Month;                 // history element holding the cases
    std::map<int, double> WeightByMonth; // forecast month -> weight
};

void PrintTo(const TImpulseCase& c, std::ostream* os) { *os << c.Name; }

class ProgressionTable : public ::testing::TestWithParam<TImpulseCase> { };

TEST_P(ProgressionTable, PicksUpEachEarlierMonthWithItsWeight)
{
    const TImpulseCase& c = GetParam();
    const auto impulse = [&c](bool drugUsers) {
        return [&c, drugUsers](std::uint32_t i) { return c.DrugUsers == drugUsers && i == c.Month ? 1000.0 : 0.0; };
    };
    const TModelWorkspace ws = MakeWorkspace(240, impulse(true), impulse(false));
    TScenarioParams params = PresetParams(TPreset::Pessimistic);
    params.Multiplier = 1;
    params.TransmissionIdu = params.TransmissionNonIdu = params.TransmissionIduToNonIdu = 0;
    params.IduGrowth = 0;
    params.ArvCoverage = 75;
    const TRunResults r = RunOnce(ws, params);
    const TSeries& progression = c.DrugUsers ? r.ProgressionIdu : r.ProgressionNonIdu;
    const TSeries& other = c.DrugUsers ? r.ProgressionNonIdu : r.ProgressionIdu;
    EXPECT_EQ(progression[0], c.Month == 0 ? 0.25 * 1000 / P : 0.0);
    for (int t = 1; t < 240; ++t) {
        const auto found = c.WeightByMonth.find(t);
        const double expected = found == c.WeightByMonth.end() ? 0.0 : 0.25 * found->second * 1000 / P;
        EXPECT_NEAR(progression[t], expected, 1e-20) << "month " << t;
        EXPECT_EQ(other[t], 0.0) << "month " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressionTable,
    ::testing::Values(
        TImpulseCase{"DrugUsers",
                     true,
                     100,
                     {{100, 0.5}, {80, 0.34}, {53, 0.2}, {24, 0.1}, {128, 0.34}, {149, 0.2}, {168, 0.1}, {193, 0.05}}},
        TImpulseCase{"NonUsers",
                     false,
                     90,
                     {{90, 0.5}, {60, 0.34}, {49, 0.2}, {23, 0.1}, {108, 0.34}, {145, 0.2}, {167, 0.1}, {190, 0.05}}},
        // The oldest month counts in month 0 only; the look-back terms start
        // with the second oldest (t = 29 for drug users, t = 19 for non-users),
        // which month 1 also takes with weight 0.5.
        TImpulseCase{"DrugUsersOldest", true, 0, {}},
        TImpulseCase{"DrugUsersSecondOldest", true, 1, {{1, 0.5}, {29, 0.34}, {50, 0.2}, {69, 0.1}, {94, 0.05}}},
        TImpulseCase{"NonUsersOldest", false, 0, {}},
        TImpulseCase{"NonUsersSecondOldest", false, 1, {{1, 0.5}, {19, 0.34}, {56, 0.2}, {78, 0.1}, {101, 0.05}}}));

// Month 1 from chosen month-0 groups, where the clamps and the negative flows
// of the step come into play. Rates are annual: a transmission of 12 is 1 a
// month, a growth of 12 (drug use, population) is 0.01 a month. Month 0 gives T = 1, so
// G50 = 0.5 - In - Id and G15 = 0.15 - Ud - Id.
struct TStepCase {
    const char* Name;
    double Id0, In0, DrugUsers; // Ud0 = DrugUsers - Id0, Un0 = 1 - In0 - DrugUsers
    double TransmissionIdu, TransmissionNonIdu, IduGrowth, PopulationGrowth;
    double NewIdu, NewNonIdu;  // elements 145
    double Id1, Ud1, In1, Un1; // month 1
};

void PrintTo(const TStepCase& c, std::ostream* os) { *os << c.Name; }

class StepFromChosenGroups : public ::testing::TestWithParam<TStepCase> { };

TEST_P(StepFromChosenGroups, GivesTheHandValues)
{
    const TStepCase& c = GetParam();
    TScenarioParams params = StillEpidemic();
    params.TransmissionIdu = c.TransmissionIdu;
    params.TransmissionNonIdu = c.TransmissionNonIdu;
    params.IduGrowth = c.IduGrowth;
    params.PopulationGrowth = c.PopulationGrowth;
    const TRunResults r = RunOnce(GroupsAtStart(2, c.Id0, c.In0, c.DrugUsers), params);
    const auto near = [](double got, double expected) {
        return std::abs(got - expected) <= 1e-15 + Relative(expected);
    };
    EXPECT_PRED2(near, r.NewInfectionsIdu[145], c.NewIdu);
    EXPECT_PRED2(near, r.NewInfectionsNonIdu[145], c.NewNonIdu);
    EXPECT_PRED2(near, r.InfectedIdu[1], c.Id1);
    EXPECT_PRED2(near, r.UninfectedIdu[1], c.Ud1);
    EXPECT_PRED2(near, r.InfectedNonIdu[1], c.In1);
    EXPECT_PRED2(near, r.UninfectedNonIdu[1], c.Un1);
    // Millions of people: the infected shares times 144 million.
    EXPECT_PRED2(near, r.HivInfected[1], (c.In1 + c.Id1) * 144);
    for (double group : {r.InfectedIdu[1], r.UninfectedIdu[1], r.InfectedNonIdu[1], r.UninfectedNonIdu[1]})
        EXPECT_GE(group, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Table, StepFromChosenGroups,
                         ::testing::Values(
                             // Infected 61 %: G50 = 0.5 - 0.6 - 0.01 = -0.11. Ud0 = 0.01, Un0 = 0.38.
                             // NI = -0.11 * 0.01 * 0.01 * 1 = -1.1e-5; NN = -0.11 * 0.38 * (0.6 * 1) = -0.02508.
                             // The infected shrink by them and the uninfected grow: Id 0.01 - 1.1e-5,
                             // Ud 0.01 + 1.1e-5, In 0.6 - 0.02508, Un 0.38 + 0.02508.
                             TStepCase{"InfectedAboveHalfGiveNegativeNewInfections", 0.01, 0.6, 0.02, 12, 12, 0, 0,
                                       -1.1e-5, -0.02508, 0.009989, 0.010011, 0.57492, 0.40508},
                             // G50 = 0.5 - 0.01 - 0.01 = 0.48; Ud0 = 0.01, Un0 = 0.97; 1000 a month.
                             // NI = 0.48 * 0.01 * 0.01 * 1000 = 0.048 > Ud0: Ud = max(0, 0.01 - 0.048) = 0.
                             // NN = 0.48 * 0.97 * (0.01 * 1000) = 4.656 > Un0: Un = max(0, 0.97 - 4.656) = 0.
                             // Id = 0.01 + 0.048, In = 0.01 + 4.656.
                             TStepCase{"NewInfectionsBeyondTheUninfectedLeaveThemAtZero", 0.01, 0.01, 0.02, 12000,
                                       12000, 0, 0, 0.048, 4.656, 0.058, 0.0, 4.666, 0.0},
                             // Drug users 25 %: G15 = 0.15 - 0.2 - 0.05 = -0.1; Ud0 = 0.2, Un0 = 0.65.
                             // FI = -0.1 * 0.1 * 0.01 = -1e-4: Id = 0.05 - 1e-4, In stays (max(0, FI) = 0).
                             // FU = -0.1 * 0.65 * 0.01 = -6.5e-4: Ud = 0.2 - 6.5e-4, Un stays.
                             TStepCase{"DrugUsersAbove15PercentOnlyShrink", 0.05, 0.1, 0.25, 0, 0, 12, 0, 0, 0, 0.0499,
                                       0.19935, 0.1, 0.65},
                             // No drug users: G15 = 0.15; In0 = 0.1, Un0 = 0.9; growth 10 a month.
                             // FI = 0.15 * 0.1 * 10 = 0.15 > In0: Id = 0.15, In = max(0, 0.1 - 0.15) = 0.
                             // A population growth of 50 % a month (T * 600 / 1200) first takes Un to
                             // 1.4; FU = 0.15 * 0.9 * 10 = 1.35: Ud = 1.35, Un = 1.4 - 1.35 = 0.05
                             // (at 0 both non-user groups would leave the savings rate 0 / 0).
                             TStepCase{"DrugUseGrowthBeyondTheInfectedNonUsersLeavesThemAtZero", 0.0, 0.1, 0.0, 0, 0,
                                       12000, 600, 0, 0, 0.15, 1.35, 0.0, 0.05}));

TEST(Epidemic, ShortHistoryCountsTheMissingRecentMonthsAsZero)
{
    const TModelWorkspace ws = MakeWorkspace(
        24, [](std::uint32_t) { return 300.0; }, [](std::uint32_t) { return 40.0; }, 100);
    const TRunResults r = RunOnce(ws, PresetParams(TPreset::Pessimistic));
    EXPECT_EQ(r.NewInfectionsIdu[143], 0.0);
    EXPECT_EQ(r.NewInfectionsIdu[144], 0.0);
    EXPECT_EQ(r.NewInfectionsNonIdu[144], 0.0);
    EXPECT_NEAR(r.InfectedIdu[0], 100 * 300 * 6 / P, 1e-16);
    EXPECT_NEAR(r.InfectedNonIdu[0], 100 * 40 * 6 / P, 1e-16);
}

TEST(Epidemic, ShorterNonUsersHistoryIsNeverReadPastItsEnd)
{
    TModelWorkspace ws = MakeWorkspace(24, 300, 40);
    ws.NonDrugUsersData.Resize(50, 40.0);
    const TRunResults r = RunOnce(ws, PresetParams(TPreset::Pessimistic));
    for (std::uint32_t i = 50; i < 144; ++i)
        EXPECT_EQ(r.NewInfectionsNonIdu[i], 0.0) << i;
    EXPECT_NEAR(r.InfectedNonIdu[0], 50 * 40 * 6 / P, 1e-16);
    EXPECT_NEAR(r.InfectedIdu[0], 144 * 300 * 6 / P, 1e-15);
}

TEST(Epidemic, HistoryLongerThanTheSeriesIsCutAtTheirEnd)
{
    // The workspace as created holds 200 history values, more than the 146
    // elements of a two-month run.
    TModelWorkspace ws;
    ws.Constants = ModelConstants();
    ws.MonthCount = 2;
    ws.DrugUsersData.Fill(10.0);
    ws.NonDrugUsersData.Fill(1.0);
    const TRunResults r = RunOnce(ws, PresetParams(TPreset::Pessimistic));
    EXPECT_EQ(r.NewInfectionsIdu.Length(), 146u);
    EXPECT_TRUE(std::isfinite(r.GdpPresentValue));
}

TEST(Epidemic, TwoMonthsStepOnlyMonthOne)
{
    const TModelWorkspace ws = MakeWorkspace(2, 500, 60);
    const TScenarioParams params = PresetParams(TPreset::Pessimistic);
    const TRunResults r = RunOnce(ws, params);
    ASSERT_EQ(r.NewInfectionsIdu.Length(), 146u);
    const double id = r.InfectedIdu[0];
    const double ud = r.UninfectedIdu[0];
    const double in = r.InfectedNonIdu[0];
    const double un = r.UninfectedNonIdu[0];
    const double room = 0.5 * (id + ud + in + un) - in - id;
    EXPECT_NEAR(r.NewInfectionsIdu[145], room * ud * id * 4 / 12, 1e-20);
    EXPECT_NEAR(r.NewInfectionsNonIdu[145], room * un * (id * 0.4 / 12 + in * 0.4 / 12), 1e-20);
}

TEST(Epidemic, NegativeLabourForceShareGivesTheSameRun)
{
    const TModelWorkspace ws = MakeWorkspace(121, 500, 60);
    TScenarioParams params = PresetParams(TPreset::Pessimistic);
    const TRunResults positive = RunOnce(ws, params);
    params.LabourForceShare = -params.LabourForceShare;
    const TRunResults negative = RunOnce(ws, params);
    EXPECT_EQ(negative.GdpPresentValue, positive.GdpPresentValue);
    for (const TSeriesField& field : RunSeriesFields)
        EXPECT_EQ(negative.*field.Member, positive.*field.Member) << field.Name;
}

// SameEpidemic against the runs themselves: for every parameter, a set that
// differs from the base in its constant, or in a path on it, has the base's
// epidemic half bit for bit exactly when SameEpidemic says so.
TEST(Epidemic, SameEpidemicHoldsExactlyForWhatTheEpidemicReads)
{
    TModelWorkspace ws = MakeWorkspace(120, 500, 60);
    ws.StartYear = 2005;
    ws.StartMonth = 1;
    const auto epidemicBits = [&ws](const TScenarioParams& params) {
        TRunResults r;
        ResizeEpidemicSeries(r, 120);
        RunEpidemicModel(ws, params, r);
        std::vector<std::uint64_t> bits;
        for (std::size_t f = 0; f < 11; ++f) // the epidemic's series, at the front of the record
            for (double v : (r.*RunSeriesFields[f].Member).Values())
                bits.push_back(std::bit_cast<std::uint64_t>(v));
        return bits;
    };
    TScenarioParams base = PresetParams(TPreset::Pessimistic);
    base.ArvCoverage = 20;
    base.PreventionBudget = 1;
    const std::vector<std::uint64_t> baseBits = epidemicBits(base);
    int read = 0;
    for (const TParameterInfo& parameter : ScenarioParameters) {
        TScenarioParams other = base;
        other.*parameter.Member = other.*parameter.Member * 1.25 + 0.5;
        std::vector<TScenarioParams> variants = {other};
        if (parameter.TakesPath) {
            TScenarioParams onPath = base;
            onPath.Paths.Set(parameter.Member, TParamPath{{{CalendarMonth(2006, 6), base.*parameter.Member * 0.8},
                                                           {CalendarMonth(2009, 1), base.*parameter.Member * 1.2}}});
            variants.push_back(onPath);
        }
        for (const TScenarioParams& variant : variants) {
            const bool same = epidemicBits(variant) == baseBits;
            EXPECT_EQ(SameEpidemic(base, variant), same) << parameter.Name;
            EXPECT_EQ(SameEpidemic(variant, base), same) << parameter.Name;
            EXPECT_TRUE(SameEpidemic(variant, variant)) << parameter.Name;
            read += same ? 0 : 1;
        }
    }
    // Eight parameters, seven of them also on paths.
    EXPECT_EQ(read, 15);
    // The same path on both sides, and its last knot's value to a sign of zero.
    TScenarioParams withPath = base;
    withPath.Paths.Set(&TScenarioParams::IduGrowth,
                       TParamPath{{{CalendarMonth(2006, 6), 3.0}, {CalendarMonth(2009, 1), 0.0}}});
    TScenarioParams alsoTax = withPath;
    alsoTax.TaxRate += 5;
    EXPECT_TRUE(SameEpidemic(withPath, alsoTax));
    TScenarioParams negativeZero = withPath;
    negativeZero.Paths.Set(&TScenarioParams::IduGrowth,
                           TParamPath{{{CalendarMonth(2006, 6), 3.0}, {CalendarMonth(2009, 1), -0.0}}});
    EXPECT_FALSE(SameEpidemic(withPath, negativeZero));

    // Without the epidemic the transmission rates and the ARV coverage
    // multiply only zeros: any finite rate that is not negative, and any
    // coverage up to 100 %, gives the same epidemic half.
    TScenarioParams healthy = base;
    healthy.Multiplier = 0;
    const std::vector<std::uint64_t> healthyBits = epidemicBits(healthy);
    struct TZeroCase {
        double TScenarioParams::*Member;
        double Value;
        bool Same; // what SameEpidemic says
    };
    for (const TZeroCase& c :
         {TZeroCase{&TScenarioParams::TransmissionIdu, 0.0, true},
          TZeroCase{&TScenarioParams::TransmissionIdu, 40.0, true},
          TZeroCase{&TScenarioParams::TransmissionNonIdu, 1e300, true},
          TZeroCase{&TScenarioParams::TransmissionIduToNonIdu, 0.25, true},
          TZeroCase{&TScenarioParams::ArvCoverage, 100.0, true}, TZeroCase{&TScenarioParams::ArvCoverage, 0.0, true},
          // A sign on a zero, or a value that is no number.
          TZeroCase{&TScenarioParams::TransmissionIdu, -0.0, false},
          TZeroCase{&TScenarioParams::ArvCoverage, 150.0, false},
          TZeroCase{&TScenarioParams::TransmissionNonIdu, INFINITY, false},
          // What the healthy read as well.
          TZeroCase{&TScenarioParams::IduGrowth, 12.5, false}, TZeroCase{&TScenarioParams::Multiplier, -0.0, false}}) {
        TScenarioParams other = healthy;
        other.*c.Member = c.Value;
        EXPECT_EQ(SameEpidemic(healthy, other), c.Same) << c.Value;
        if (c.Same)
            EXPECT_EQ(epidemicBits(other), healthyBits) << c.Value;
        else if (std::isfinite(c.Value))
            EXPECT_NE(epidemicBits(other), healthyBits) << c.Value; // a zero turned -0
    }
    // Not on a path: a path's months are not looked at.
    TScenarioParams onPath = healthy;
    onPath.Paths.Set(&TScenarioParams::TransmissionIdu, TParamPath{{{CalendarMonth(2006, 6), 3.0}}});
    EXPECT_FALSE(SameEpidemic(healthy, onPath));
}

} // namespace
