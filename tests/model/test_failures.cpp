// Arithmetic failures stop a run where they happen, say what failed and in
// which month, and leave what was computed before them in place.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "model/errors.h"
#include "model/runchecks.h"
#include "model_fixtures.h"

namespace {

struct TFailureCase {
    const char* Name;
    std::function<void(TModelWorkspace&, TScenarioParams&)> Change;
    std::int32_t Month;
    std::vector<std::string> Fragments; // expected in the message
    // What the run had computed before it stopped.
    std::function<void(const TRunResults&)> CheckKept;
};

void PrintTo(const TFailureCase& c, std::ostream* os) { *os << c.Name; }

class ArithmeticFailures : public ::testing::TestWithParam<TFailureCase> { };

TEST_P(ArithmeticFailures, StopTheRunAndSayWhereAndWhat)
{
    const TFailureCase& c = GetParam();
    TModelWorkspace ws = MakeWorkspace(121, 500, 60);
    TScenarioParams params = PresetParams(TPreset::Pessimistic);
    TRunResults results;
    RunModel(ws, params, results); // an earlier run that completed
    ASSERT_TRUE(results.Completed);
    c.Change(ws, params);
    results.GdpPresentValue = 123.0;
    try {
        RunModel(ws, params, results);
        FAIL() << "the run did not fail";
    } catch (const TArithmeticError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.Month(), c.Month);
        EXPECT_NE(message.find("Arithmetic failure in month " + std::to_string(c.Month) + " of the run: "),
                  std::string::npos)
            << message;
        for (const std::string& fragment : c.Fragments)
            EXPECT_NE(error.WhatFailed().find(fragment), std::string::npos) << message;
    }
    // Every series was resized before the failure; nothing non-finite was stored.
    for (const TSeriesField& field : RunSeriesFields) {
        for (double v : (results.*field.Member).Values())
            ASSERT_TRUE(std::isfinite(v)) << field.Name;
    }
    EXPECT_EQ(results.GdpPresentValue, 0.0);
    EXPECT_FALSE(results.Completed) << "a stopped run must not pass for a complete one";
    c.CheckKept(results);
}

INSTANTIATE_TEST_SUITE_P(Table, ArithmeticFailures,
                         ::testing::Values(
                             // Effective labour is 0 in every month: production divides 0 by 0.
                             TFailureCase{"LabourForceShareZero",
                                          [](TModelWorkspace&, TScenarioParams& p) { p.LabourForceShare = 0; },
                                          0,
                                          {"0/0", "production", "effective labour"},
                                          [](const TRunResults& r) {
                                              EXPECT_GT(r.InfectedIdu[120], 0.0); // the epidemic half ran to the end
                                              EXPECT_EQ(r.EffectiveLabour[120], 0.0);
                                              EXPECT_EQ(r.GdpLevel[0], 0.0);
                                              EXPECT_EQ(r.SavingsRate.Length(), 121u);
                                              EXPECT_GT(r.SavingsRate[0], 0.0); // step 1 came before production
                                          }},
                             // Private investment of about -320 GDP units takes capital below 0.
                             TFailureCase{"CapitalTurnsNegative",
                                          [](TModelWorkspace&, TScenarioParams& p) {
                                              p.TaxRate = 100000;
                                              p.PublicInvestmentShare = 0;
                                          },
                                          1,
                                          {"power of a negative base", "fixed capital index -", "to the power 0.4",
                                           "production"},
                                          [](const TRunResults& r) {
                                              EXPECT_EQ(r.GdpLevel[0], 1.0); // month 0 in index units, never scaled
                                              EXPECT_LT(r.Investment[0], -300.0);
                                              EXPECT_NEAR(r.FixedCapital[1], 1.0 + r.Investment[0] / 60, 1e-12);
                                              EXPECT_EQ(r.GdpLevel[1], 0.0);
                                          }},
                             // Shares of order 1e297 multiply into infinity in month 1.
                             TFailureCase{"InfectionsOverflow",
                                          [](TModelWorkspace&, TScenarioParams& p) { p.Multiplier = 1e300; },
                                          1,
                                          {"overflow", "new infections among drug users"},
                                          [](const TRunResults& r) {
                                              EXPECT_GT(r.InfectedIdu[0], 1e296);
                                              EXPECT_EQ(r.InfectedIdu[1], 0.0);
                                              EXPECT_EQ(r.GdpLevel[0], 0.0);
                                          }},
                             // A month-0 deficit carried at an absurd interest rate.
                             TFailureCase{"DeficitOverflow",
                                          [](TModelWorkspace&, TScenarioParams& p) {
                                              p.PreventionBudget = 1e8;
                                              p.InterestRate = 1e308;
                                          },
                                          1,
                                          {"overflow", "carried deficit"},
                                          [](const TRunResults& r) {
                                              EXPECT_LT(r.BudgetBalance[0], -99999.0); // index units, never converted
                                              EXPECT_GT(r.GdpLevel[1], 1.0); // production of month 1 came first
                                              EXPECT_EQ(r.BudgetBalance[1], 0.0);
                                          }},
                             // Before any preset the constants are 0, so the population is 0.
                             TFailureCase{"ConstantsNotSet",
                                          [](TModelWorkspace& ws, TScenarioParams&) { ws.Constants = {}; },
                                          0,
                                          {"division by zero", "registered history", "Population is 0"},
                                          [](const TRunResults& r) { EXPECT_EQ(r.NewInfectionsIdu[0], 0.0); }}));

TEST(ArithmeticFailures, ShortPeriodIsRefusedBeforeAnythingIsComputed)
{
    TModelWorkspace ws = MakeWorkspace(1, 500, 60);
    TRunResults results;
    EXPECT_THROW(RunModel(ws, PresetParams(TPreset::Baseline), results), std::invalid_argument);
}

} // namespace

namespace {

// The fast check only adds values up, so a sum that overflows flags a month
// whose values are all finite; the strict check then lets the month pass.
TEST(ArithmeticChecks, OverflowingSumIsOnlyAFalseAlarm)
{
    runchecks::TSumCheck fast;
    fast(1.5e308, "a", 3);
    fast(1.5e308, "b", 3);
    EXPECT_TRUE(fast.Failed());
    const runchecks::TStrictCheck strict;
    EXPECT_EQ(strict(1.5e308, "a", 3), 1.5e308);

    runchecks::TSumCheck clean;
    clean(-1.0, "a", 0);
    clean(1e300, "b", 0);
    EXPECT_FALSE(clean.Failed());
    clean.Power(-2.0, 0.4, "c", "base", 0);
    EXPECT_TRUE(clean.Failed());
    EXPECT_THROW(strict.Power(-2.0, 0.4, "c", "base", 0), TArithmeticError);
    EXPECT_EQ(strict.Power(-2.0, 2.0, "c", "base", 0), 4.0);
}

} // namespace
