// RunModel against the two halves it is made of. Whatever the
// order inside, a run must leave exactly what the plain order leaves: the
// whole epidemic first (RunEpidemicModel), then the whole economy
// (RunEconomicModel), on series zero-filled beforehand. That holds bit for bit
// for complete runs and for runs that stop on an arithmetic failure, where the
// failure reported, the month and every series must be those of the plain order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "model/errors.h"
#include "model/runchecks.h"
#include "model_fixtures.h"

namespace {

constexpr double GdpAtStart = 9.049;

struct TOutcome {
    TRunResults Results;
    std::optional<TArithmeticError> Failure;
};

void ZeroFill(TRunResults& r, std::initializer_list<TSeries TRunResults::*> members, std::uint32_t n)
{
    for (TSeries TRunResults::*member : members)
        (r.*member).Resize(n, 0.0);
}

// The plain order, built from the two halves.
void RunOneAfterTheOther(const TModelWorkspace& ws, const TScenarioParams& params, TRunResults& r)
{
    const auto n = static_cast<std::uint32_t>(ws.MonthCount);
    r.GdpPresentValue = 0.0;
    r.Completed = false;
    ZeroFill(r, {&TRunResults::NewInfectionsIdu, &TRunResults::NewInfectionsNonIdu}, n + HistoryMonths);
    ZeroFill(r,
             {&TRunResults::HivInfected, &TRunResults::HivDeaths, &TRunResults::ProgressionIdu,
              &TRunResults::ProgressionNonIdu, &TRunResults::EffectiveLabour, &TRunResults::InfectedIdu,
              &TRunResults::InfectedNonIdu, &TRunResults::UninfectedIdu, &TRunResults::UninfectedNonIdu},
             n);
    const auto zeroEconomy = [&r, n] {
        ZeroFill(r,
                 {&TRunResults::BudgetBalance, &TRunResults::GdpLevel, &TRunResults::GdpGrowth,
                  &TRunResults::FixedCapital, &TRunResults::PrivateInvestment, &TRunResults::Investment,
                  &TRunResults::PublicInvestment, &TRunResults::SavingsRate, &TRunResults::PublicInvestmentRate,
                  &TRunResults::Consumption, &TRunResults::HivTreatmentCost},
                 n);
    };
    try {
        RunEpidemicModel(ws, params, r);
    } catch (const TArithmeticError&) {
        zeroEconomy();
        throw;
    }
    zeroEconomy();
    RunEconomicModel(ws, params, r, r.GdpPresentValue);
    r.Completed = true;
}

// Each run starts from results full of an earlier run's values.
TOutcome Outcome(const std::function<void(TRunResults&)>& run)
{
    TOutcome outcome;
    TModelWorkspace earlier = MakeWorkspace(600, 300, 40);
    RunModel(earlier, PresetParams(TPreset::Optimistic), outcome.Results);
    try {
        run(outcome.Results);
    } catch (const TArithmeticError& error) {
        outcome.Failure = error;
    }
    return outcome;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameOutcome(const TOutcome& expected, const TOutcome& actual)
{
    ASSERT_EQ(expected.Failure.has_value(), actual.Failure.has_value())
        << (expected.Failure ? expected.Failure->what() : actual.Failure->what());
    if (expected.Failure) {
        EXPECT_EQ(actual.Failure->Month(), expected.Failure->Month());
        EXPECT_STREQ(actual.Failure->what(), expected.Failure->what());
    }
    EXPECT_EQ(actual.Results.Completed, expected.Results.Completed);
    EXPECT_TRUE(SameBits(actual.Results.GdpPresentValue, expected.Results.GdpPresentValue));
    for (const TSeriesField& field : RunSeriesFields) {
        const TSeries& e = expected.Results.*field.Member;
        const TSeries& a = actual.Results.*field.Member;
        ASSERT_EQ(a.Length(), e.Length()) << field.Name;
        for (std::uint32_t i = 0; i < e.Length(); ++i)
            ASSERT_TRUE(SameBits(a[i], e[i])) << field.Name << "[" << i << "]: " << a[i] << " instead of " << e[i];
    }
}

struct TRunCase {
    const char* Name;
    std::function<TModelWorkspace()> Workspace;
    std::function<TScenarioParams()> Params;
    // Expected failure: month and a fragment of the message; none when Fragment is null.
    std::int32_t Month;
    const char* Fragment;
};

void PrintTo(const TRunCase& c, std::ostream* os) { *os << c.Name; }

class RunOrder : public ::testing::TestWithParam<TRunCase> { };

TEST_P(RunOrder, LeavesWhatTheEpidemicThenTheEconomyLeave)
{
    const TRunCase& c = GetParam();
    const TModelWorkspace ws = c.Workspace();
    const TScenarioParams params = c.Params();
    const TOutcome plain = Outcome([&](TRunResults& r) { RunOneAfterTheOther(ws, params, r); });
    const TOutcome run = Outcome([&](TRunResults& r) { RunModel(ws, params, r); });
    if (c.Fragment) {
        // The fixture fails as it claims to.
        ASSERT_TRUE(plain.Failure.has_value());
        EXPECT_EQ(plain.Failure->Month(), c.Month);
        EXPECT_NE(plain.Failure->WhatFailed().find(c.Fragment), std::string::npos) << plain.Failure->what();
    } else {
        ASSERT_FALSE(plain.Failure.has_value()) << plain.Failure->what();
    }
    ExpectSameOutcome(plain, run);
}

TModelWorkspace Rising(std::int32_t months)
{
    return MakeWorkspace(
        months, [](std::uint32_t i) { return 100.0 + 5 * i; }, [](std::uint32_t i) { return 20.0 + i; });
}

TScenarioParams Preset(TPreset preset) { return PresetParams(preset); }

// Pessimistic with a change.
std::function<TScenarioParams()> Pessimistic(const std::function<void(TScenarioParams&)>& change)
{
    return [change] {
        TScenarioParams p = PresetParams(TPreset::Pessimistic);
        change(p);
        return p;
    };
}

// The whole history in its oldest month: with a negative ARV coverage the
// month-0 progression of both groups is close to the largest double, and so
// their sum, the deaths of month 0, overflows.
TModelWorkspace OldestMonthOnly(std::int32_t months)
{
    const auto oldest = [](std::uint32_t i) { return i == 0 ? 1.44e10 : 0.0; };
    return MakeWorkspace(months, oldest, oldest);
}

// Fifty times the transmission rates and a population growing tenfold a
// year: new infections overflow in month 13, while the economy of the months
// before is sound.
void FastEpidemic(TScenarioParams& p)
{
    p.TransmissionIdu *= 50;
    p.TransmissionNonIdu *= 50;
    p.TransmissionIduToNonIdu *= 50;
    p.PopulationGrowth = 1000;
}

void DeathsOverflow(TScenarioParams& p, double transmission)
{
    p.Multiplier = 1;
    p.ArvCoverage = -1e308;
    p.TransmissionIdu = p.TransmissionNonIdu = p.TransmissionIduToNonIdu = transmission;
}

std::string CaseName(const ::testing::TestParamInfo<TRunCase>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(
    Complete, RunOrder,
    ::testing::Values(
        TRunCase{"Baseline121", [] { return Rising(121); }, [] { return Preset(TPreset::Baseline); }, 0, nullptr},
        TRunCase{"Optimistic600", [] { return Rising(600); }, [] { return Preset(TPreset::Optimistic); }, 0, nullptr},
        TRunCase{"Pessimistic2", [] { return Rising(2); }, [] { return Preset(TPreset::Pessimistic); }, 0, nullptr},
        TRunCase{"Pessimistic3", [] { return Rising(3); }, [] { return Preset(TPreset::Pessimistic); }, 0, nullptr},
        TRunCase{"Pessimistic600", [] { return Rising(600); }, [] { return Preset(TPreset::Pessimistic); }, 0, nullptr},
        TRunCase{"UserDefined240", [] { return MakeWorkspace(240, 500, 60); },
                 [] { return Preset(TPreset::UserDefined); }, 0, nullptr},
        // Past the longest period the productivity levels are carried on month by month.
        TRunCase{"Pessimistic700", [] { return Rising(700); }, [] { return Preset(TPreset::Pessimistic); }, 0,
                 nullptr}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Failing, RunOrder,
    ::testing::Values(
        // The epidemic fails before anything else is computed.
        TRunCase{"HistoryWithoutPopulation",
                 [] {
                     TModelWorkspace ws = Rising(121);
                     ws.Constants = {};
                     return ws;
                 },
                 [] { return Preset(TPreset::Pessimistic); }, 0, "registered history"},
        TRunCase{"EpidemicInMonthOne", [] { return Rising(121); },
                 Pessimistic([](TScenarioParams& p) { p.Multiplier = 1e300; }), 1, "new infections"},
        // The economy has run for twelve months when the epidemic fails: its
        // months must not survive.
        TRunCase{"EpidemicWhileTheEconomyRuns", [] { return MakeWorkspace(600, 500, 60); }, Pessimistic(FastEpidemic),
                 13, "new infections among drug users"},
        // The economy fails in month 13 or in month 1, the epidemic in month 19:
        // the epidemic's failure is the one reported.
        TRunCase{"EconomyFirstThenEpidemic", [] { return MakeWorkspace(600, 500, 60); },
                 Pessimistic([](TScenarioParams& p) { p.PopulationGrowth = 1000; }), 19, "new infections"},
        TRunCase{"EconomyInMonthOneThenEpidemic", [] { return MakeWorkspace(600, 500, 60); },
                 Pessimistic([](TScenarioParams& p) {
                     p.PopulationGrowth = 1000;
                     p.TaxRate = 100000;
                     p.PublicInvestmentShare = 0;
                 }),
                 19, "new infections"},
        // The economy fails; the epidemic is complete all the same.
        TRunCase{"EconomyInMonthZero", [] { return Rising(600); },
                 Pessimistic([](TScenarioParams& p) { p.LabourForceShare = 0; }), 0, "0/0 in production"},
        TRunCase{"EconomyInMonthOne", [] { return Rising(600); }, Pessimistic([](TScenarioParams& p) {
                     p.TaxRate = 100000;
                     p.PublicInvestmentShare = 0;
                 }),
                 1, "power of a negative base"},
        TRunCase{"EconomyLate", [] { return MakeWorkspace(600, 500, 60); },
                 Pessimistic([](TScenarioParams& p) { p.IduGrowth = 10000; }), 18, "the savings rate"},
        // The months complete and the present value fails after consumption:
        // a discount factor of 0 from month 1 on, or one that overflows.
        TRunCase{"PresentValueDividesByZero",
                 [] {
                     TModelWorkspace ws = Rising(121);
                     ws.Constants.DiscountRate = -12;
                     return ws;
                 },
                 [] { return Preset(TPreset::Pessimistic); }, 1, "division by zero in the GDP present value"},
        TRunCase{"PresentValueFactorOverflows",
                 [] {
                     TModelWorkspace ws = Rising(121);
                     ws.Constants.DiscountRate = 1e200;
                     return ws;
                 },
                 [] { return Preset(TPreset::Pessimistic); }, 2, "overflow in the GDP present value"},
        // The deaths fail in month 0 and every epidemic month is stepped.
        TRunCase{"DeathsInMonthZero", [] { return OldestMonthOnly(121); },
                 Pessimistic([](TScenarioParams& p) { DeathsOverflow(p, 0); }), 0, "HIV deaths"},
        // The deaths fail in month 0, an epidemic step in month 69: the step comes first.
        TRunCase{"DeathsThenEpidemicStep", [] { return OldestMonthOnly(121); },
                 Pessimistic([](TScenarioParams& p) { DeathsOverflow(p, 0.5); }), 69, "progression"}),
    CaseName);

// The economy had computed the months before the epidemic failed; they are
// gone, and so are the deaths, which come after the last epidemic step.
TEST(SideBySideRun, EpidemicFailureLeavesNoEconomyAndNoDeaths)
{
    const TModelWorkspace ws = MakeWorkspace(600, 500, 60);
    TScenarioParams params = PresetParams(TPreset::Pessimistic);
    FastEpidemic(params);
    // The twelve months before the failure on their own complete, economy included.
    TModelWorkspace shorter = ws;
    shorter.MonthCount = 13;
    ASSERT_TRUE(RunOnce(shorter, params).Completed);

    TRunResults r;
    EXPECT_THROW(RunModel(ws, params, r), TArithmeticError);
    for (TSeries TRunResults::*member :
         {&TRunResults::HivDeaths, &TRunResults::BudgetBalance, &TRunResults::GdpLevel, &TRunResults::GdpGrowth,
          &TRunResults::FixedCapital, &TRunResults::PrivateInvestment, &TRunResults::Investment,
          &TRunResults::PublicInvestment, &TRunResults::SavingsRate, &TRunResults::PublicInvestmentRate,
          &TRunResults::Consumption, &TRunResults::HivTreatmentCost}) {
        ASSERT_EQ((r.*member).Length(), 600u);
        for (double v : (r.*member).Values())
            ASSERT_EQ(v, 0.0);
    }
    EXPECT_GT(r.InfectedIdu[12], 0.0);
    EXPECT_FALSE(r.Completed);
}

// An economic failure is raised only after the epidemic has run to its end.
TEST(SideBySideRun, EconomicFailureComesAfterTheWholeEpidemic)
{
    const TModelWorkspace ws = MakeWorkspace(600, 500, 60);
    TScenarioParams params = PresetParams(TPreset::Pessimistic);
    params.TaxRate = 100000;
    params.PublicInvestmentShare = 0;
    TRunResults r;
    try {
        RunModel(ws, params, r);
        FAIL() << "the run did not fail";
    } catch (const TArithmeticError& error) {
        EXPECT_EQ(error.Month(), 1);
    }
    for (std::uint32_t t = 0; t < 600; ++t) {
        ASSERT_GT(r.InfectedIdu[t], 0.0) << t;
        ASSERT_EQ(r.HivDeaths[t], 0.5 * (r.ProgressionIdu[t] + r.ProgressionNonIdu[t])) << t;
    }
    EXPECT_EQ(r.GdpLevel[1], 0.0);
    EXPECT_EQ(r.GdpLevel[0], 1.0);
}

// Past month 599 the productivity levels go on falling with the same factors.
TEST(SideBySideRun, ProductivityBeyondTheLongestPeriod)
{
    // Products of the monthly factors worked out separately, KF^0.4 * LF^0.6.
    const TRunResults r = RunOnce(MakeWorkspace(700, 500, 60), StillEconomy());
    const struct {
        int Month;
        double Gdp;
    } expected[] = {{599, 1.3747624101223195},
                    {600, 1.3707162948324378},
                    {650, 1.1649297022661125},
                    {699, 0.964761892525311}};
    for (const auto& e : expected)
        EXPECT_NEAR(r.GdpLevel[e.Month] / GdpAtStart, e.Gdp, 1e-13) << e.Month;
}

// Block-wise updates keep every month before a failure and none after it,
// wherever in a block the failure falls.
TEST(SideBySideRun, BlockwiseUpdateStopsAtTheFailingMonth)
{
    for (int failing : {0, 5, 15, 16, 21, 47, 50, 52}) {
        constexpr int N = 53;
        double series[N];
        for (int j = 0; j < N; ++j)
            series[j] = j + 1.0;
        series[failing] = 1e308;
        try {
            runchecks::UpdateMonths(
                series, N, [&series](int j) { return series[j] * 10; }, "the test quantity");
            FAIL() << "no failure at " << failing;
        } catch (const TArithmeticError& error) {
            EXPECT_EQ(error.Month(), failing);
            EXPECT_NE(error.WhatFailed().find("overflow in the test quantity"), std::string::npos);
        }
        for (int j = 0; j < N; ++j) {
            const double expected = j < failing ? (j + 1.0) * 10 : j == failing ? 1e308 : j + 1.0;
            ASSERT_EQ(series[j], expected) << "month " << j << ", failing " << failing;
        }
    }
}

} // namespace
