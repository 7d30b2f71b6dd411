// TSeries operations, the workspace as created, and the field-name tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "model/series.h"
#include "model/workspace.h"

// A default TSeries has length zero and TSeries(n) has n elements. In the two-argument form the
// fill value comes first and the count second, so ones(1.5, 3) holds three copies of 1.5.
TEST(Series, ConstructsWithLengthAndFill)
{
    EXPECT_EQ(TSeries().Length(), 0u);
    EXPECT_EQ(TSeries(5).Length(), 5u);
    const TSeries ones(1.5, 3);
    EXPECT_EQ(ones.Values(), (std::vector<double>{1.5, 1.5, 1.5}));
}

// Resize(n, v) replaces the whole content with n copies of v, whether the series shrinks or grows.
// Element 7 is set to 3.0 before the resize to 300, yet afterwards every element is 2.5, so
// callers must not rely on Resize to keep any data.
TEST(Series, ResizeDiscardsEveryOldValue)
{
    TSeries series(1.0, 600);
    series.Resize(200, 0.0);
    EXPECT_EQ(series.Values(), std::vector<double>(200, 0.0));
    series[7] = 3.0;
    series.Resize(300, 2.5); // growing does not keep the old values either
    EXPECT_EQ(series.Values(), std::vector<double>(300, 2.5));
    // A length of zero is accepted and leaves an empty series.
    series.Resize(0, 1.0);
    EXPECT_EQ(series.Length(), 0u);
}

// Fill overwrites every element with one value and leaves the length at 4.
TEST(Series, FillKeepsTheLength)
{
    TSeries series(1.0, 4);
    series.Fill(-2.0);
    EXPECT_EQ(series.Values(), std::vector<double>(4, -2.0));
}

// Copy construction and assignment each give the target its own values. Writing b[0] leaves a[0]
// at 1.0, and after a = b the two compare equal with the full length 3.
TEST(Series, CopiesAreIndependent)
{
    TSeries a(1.0, 3);
    TSeries b = a;
    b[0] = 9.0;
    EXPECT_EQ(a[0], 1.0);
    a = b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Length(), 3u);
}

// Adding or subtracting two series gives a result as long as the shorter one. Here a has 3
// elements and b has 2, so a + b is {1+10, 2+20} = {11, 22} and b - a is {10-1, 20-2} = {9, 18}.
// The third element of a is dropped. Multiplying or dividing by a scalar keeps all 3 elements.
TEST(Series, ArithmeticTakesTheShorterLength)
{
    TSeries a(3);
    TSeries b(2);
    a[0] = 1;
    a[1] = 2;
    a[2] = 3;
    b[0] = 10;
    b[1] = 20;
    EXPECT_EQ((a + b).Values(), (std::vector<double>{11, 22}));
    EXPECT_EQ((b - a).Values(), (std::vector<double>{9, 18}));
    EXPECT_EQ((a * 2.0).Values(), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ((a / 4.0).Values(), (std::vector<double>{0.25, 0.5, 0.75}));
}

// A fresh workspace holds 200-element series for both groups, and every run series in both runs is
// 600 ones. All else is zero: GDP present value, start and end dates, month count and compare
// mode. The parameter and constant records equal their value-initialised forms.
TEST(Workspace, StartsWithOnesInEveryResultAndZeroElsewhere)
{
    const TModelWorkspace ws;
    EXPECT_EQ(ws.DrugUsersData.Length(), 200u);
    EXPECT_EQ(ws.NonDrugUsersData.Length(), 200u);
    for (const TRunResults* run : {&ws.ScenarioRun, &ws.UserRun}) {
        EXPECT_EQ(run->GdpPresentValue, 0.0);
        // The check walks RunSeriesFields through member pointers, so a series added to that table
        // is checked here with no change to the loop.
        for (const TSeriesField& field : RunSeriesFields)
            EXPECT_EQ((run->*field.Member).Values(), std::vector<double>(600, 1.0)) << field.Name;
    }
    EXPECT_EQ(ws.StartMonth, 0);
    EXPECT_EQ(ws.StartYear, 0);
    EXPECT_EQ(ws.EndMonth, 0);
    EXPECT_EQ(ws.EndYear, 0);
    EXPECT_EQ(ws.MonthCount, 0);
    EXPECT_EQ(ws.CompareMode, 0);
    EXPECT_EQ(ws.ScenarioParams, TScenarioParams{});
    EXPECT_EQ(ws.UserParams, TScenarioParams{});
    EXPECT_EQ(ws.Constants, TModelConstants{});
}

// ScenarioParameters pairs each of these 17 names with a pointer to a double member of
// TScenarioParams.
TEST(FieldTables, ParametersInRecordOrder)
{
    const std::vector<std::string> expected = {"PreventionBudget",
                                               "ArvCoverage",
                                               "CareCoverage",
                                               "ArvMonthlyCost",
                                               "CareMonthlyCost",
                                               "MinPublicSpending",
                                               "TaxRate",
                                               "PublicInvestmentShare",
                                               "PrivateSavingsShare",
                                               "LabourForceShare",
                                               "Multiplier",
                                               "PopulationGrowth",
                                               "InterestRate",
                                               "TransmissionIdu",
                                               "TransmissionNonIdu",
                                               "TransmissionIduToNonIdu",
                                               "IduGrowth"};
    TScenarioParams params;
    const double* previous = nullptr;
    // Members of one class with the same access are laid out in declaration order. So each member
    // address must exceed the one before it, which proves the table follows the record's
    // declaration order.
    for (std::size_t i = 0; i < ScenarioParameters.size(); ++i) {
        EXPECT_EQ(ScenarioParameters[i].Name, expected[i]);
        const double* address = &(params.*ScenarioParameters[i].Member);
        EXPECT_TRUE(previous == nullptr || previous < address) << "field " << i << " out of record order";
        previous = address;
    }
    // Entry 6 is TaxRate, the seventh name, so writing through its member pointer must change
    // params.TaxRate and no other field.
    params.*ScenarioParameters[6].Member = 47.2;
    EXPECT_EQ(params.TaxRate, 47.2);
}

// RunSeriesFields has 22 entries. Only the first two, the new-infection series, carry WithHistory,
// which the check i < 2 expresses.
TEST(FieldTables, SeriesInRecordOrderWithHistoryOnlyForNewInfections)
{
    const std::vector<std::string> expected =
        {"NewInfectionsNonIdu", "NewInfectionsIdu",  "HivInfected",      "EffectiveLabour", "HivDeaths",
         "ProgressionIdu",      "ProgressionNonIdu", "InfectedIdu",      "InfectedNonIdu",  "UninfectedIdu",
         "UninfectedNonIdu",    "BudgetBalance",     "GdpGrowth",        "GdpLevel",        "FixedCapital",
         "Investment",          "PrivateInvestment", "PublicInvestment", "SavingsRate",     "PublicInvestmentRate",
         "HivTreatmentCost",    "Consumption"};
    TRunResults results;
    const TSeries* previous = nullptr;
    for (std::size_t i = 0; i < RunSeriesFields.size(); ++i) {
        EXPECT_EQ(RunSeriesFields[i].Name, expected[i]);
        EXPECT_EQ(RunSeriesFields[i].WithHistory, i < 2) << expected[i];
        const TSeries* address = &(results.*RunSeriesFields[i].Member);
        EXPECT_TRUE(previous == nullptr || previous < address) << "field " << i << " out of record order";
        previous = address;
    }
    // Entry 13 must point at GdpLevel itself, not just at a member that lies in the right place.
    EXPECT_EQ(&(results.*RunSeriesFields[13].Member), &results.GdpLevel);
}
