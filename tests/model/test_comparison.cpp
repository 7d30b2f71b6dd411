// The comparison table: the summary of a run against sums worked out by hand on
// a three-month fixture, the columns against a reference row, the loss to HIV
// against a separate no-epidemic run, and a failed row that leaves the others.
#include <gtest/gtest.h>

#include <string>

#include "model/comparison.h"
#include "model/modelrun.h"
#include "model_fixtures.h"

namespace {

// Three forecast months of made-up results; the history months hold values
// that must not count.
struct TThreeMonths {
    // Three forecast months and a population of 1000, so per-person fractions in the run become
    // people in the summary: 0.0075 infected per person is 7.5 people.
    TModelWorkspace Workspace;
    TRunResults Run;

    // The drug-user and non-user infection series span the history months plus three forecast
    // months, while deaths, cost, infected, GDP and balance are built as three-element series from
    // index 0.
    TThreeMonths(std::initializer_list<double> idu, std::initializer_list<double> deaths,
                 std::initializer_list<double> cost)
    {
        Workspace.MonthCount = 3;
        Workspace.Constants.Population = 1000;
        // Filling every history month with 99 means any summary that counted them would be off by
        // hundreds, not by a rounding error.
        Run.NewInfectionsIdu.Resize(HistoryMonths + 3, 99.0);
        Run.NewInfectionsNonIdu.Resize(HistoryMonths + 3, 99.0);
        // t indexes the forecast months; the non-user series gets 0.0005 only in as many months as
        // there are drug-user values, so all three callers get three.
        std::uint32_t t = 0;
        for (double v : idu) {
            Run.NewInfectionsIdu[HistoryMonths + t] = v;
            Run.NewInfectionsNonIdu[HistoryMonths + t] = 0.0005;
            ++t;
        }
        Run.HivDeaths = Series(deaths);
        Run.HivTreatmentCost = Series(cost);
        Run.HivInfected = Series({1, 2, 3.5});
        Run.GdpLevel = Series({8, 9, 9.5});
        Run.BudgetBalance = Series({0.5, 0, -1.25});
        // The summary's loss is the healthy present value passed to SummariseRun minus this 100,
        // e.g. 130 - 100 = 30 in the first test.
        Run.GdpPresentValue = 100;
        Run.Completed = true;
    }
    // Builds a series whose length is exactly the number of listed values, filled in order from
    // index 0.
    static TSeries Series(std::initializer_list<double> values)
    {
        TSeries series(static_cast<std::uint32_t>(values.size()));
        std::uint32_t i = 0;
        for (double v : values)
            series[i++] = v;
        return series;
    }
};

} // namespace

TEST(Comparison, SummaryOfThreeMonthsByHand)
{
    const TThreeMonths f({0.001, 0.002, 0.003}, {0.01, 0.02, 0.03}, {12, 24, 36});
    // 130 stands for the present value of the run without the epidemic, so the loss is 130 - 100 =
    // 30.
    const TScenarioSummary s = SummariseRun(f.Workspace, f.Run, 130);
    EXPECT_DOUBLE_EQ(s.GdpPresentValue, 100);
    EXPECT_DOUBLE_EQ(s.GdpPresentValueLost, 30);
    // (0.006 + 3 x 0.0005) x 1000 people.
    EXPECT_DOUBLE_EQ(s.NewInfections, 7.5);
    // 0.06 hundred thousand people.
    EXPECT_DOUBLE_EQ(s.HivDeaths, 6000);
    // 12 + 24 + 36 trillion roubles a year, one month each: 72 / 12.
    EXPECT_DOUBLE_EQ(s.TreatmentCost, 6);
    // The last-month columns copy element 2 of each series unchanged, so exact equality holds.
    EXPECT_EQ(s.HivInfectedLast, 3.5);
    EXPECT_EQ(s.GdpLast, 9.5);
    EXPECT_EQ(s.BudgetBalanceLast, -1.25);
}

TEST(Comparison, AvertedColumnsAndTheEmptyCostPerDeath)
{
    const TThreeMonths reference({0.001, 0.002, 0.003}, {0.01, 0.02, 0.03}, {12, 24, 36});
    // Better: infections (0.003 + 3 x 0.0005) x 1000 = 4.5, deaths 0.04 hundred thousand = 4000,
    // cost (24 + 36 + 36) / 12 = 8.
    const TThreeMonths better({0.001, 0.001, 0.001}, {0.01, 0.01, 0.02}, {24, 36, 36});
    // Worse: deaths 0.07 hundred thousand = 7000, 1000 more than the reference, and cost 36 / 12 =
    // 3.
    const TThreeMonths worse({0.003, 0.003, 0.003}, {0.02, 0.02, 0.03}, {12, 12, 12});
    const TScenarioSummary ref = SummariseRun(reference.Workspace, reference.Run, 100);

    const TAvertedColumns a = CompareWithReference(SummariseRun(better.Workspace, better.Run, 100), ref);
    EXPECT_DOUBLE_EQ(a.InfectionsAverted, 3);  // 7.5 - 4.5 people
    EXPECT_NEAR(a.DeathsAverted, 2000, 1e-9);  // 6000 - 4000 people
    EXPECT_DOUBLE_EQ(a.ExtraTreatmentCost, 2); // 96 / 12 - 6 trillion roubles
    // A cost per death exists only when deaths were averted; 2 trillion extra roubles over 2000
    // deaths is 1e9 roubles, 1000 million each.
    ASSERT_TRUE(a.CostPerDeathAverted.has_value());
    EXPECT_DOUBLE_EQ(*a.CostPerDeathAverted, 1000); // 2e12 roubles / 2000 deaths, in millions

    const TAvertedColumns b = CompareWithReference(SummariseRun(worse.Workspace, worse.Run, 100), ref);
    EXPECT_NEAR(b.DeathsAverted, -1000, 1e-9);
    // Negative deaths averted give no cost per death, and so does a row compared with itself,
    // which averts exactly zero.
    EXPECT_FALSE(b.CostPerDeathAverted.has_value());
    EXPECT_FALSE(CompareWithReference(ref, ref).CostPerDeathAverted.has_value()); // none averted

    // A reference column has no value without a reference; a row against itself gives 0.
    EXPECT_FALSE(SummaryValue(TSummaryColumn::DeathsAverted, ref, nullptr).has_value());
    EXPECT_EQ(SummaryValue(TSummaryColumn::DeathsAverted, ref, &ref), 0.0);
}

TEST(Comparison, RunsEveryRowAndTheLossAgainstANoEpidemicRun)
{
    const TModelWorkspace ws = MakeWorkspace(121, 500, 60);
    std::vector<TComparisonRow> rows(3);
    rows[0].Name = "Baseline";
    rows[0].Params = PresetParams(TPreset::Baseline); // Multiplier 0: nothing lost
    rows[1].Name = "Pessimistic";
    rows[1].Params = PresetParams(TPreset::Pessimistic);
    rows[2].Name = "No labour";
    rows[2].Params = PresetParams(TPreset::Optimistic);
    // A zero labour share makes production 0/0, so this row must fail with that text in its error.
    rows[2].Params.LabourForceShare = 0; // production divides 0 by 0
    // Each row gets its Summary or Error filled in place; the failing third row must not stop the
    // first two.
    RunComparison(ws, rows);

    ASSERT_TRUE(rows[0].Ok()) << rows[0].Error;
    EXPECT_EQ(rows[0].Summary.GdpPresentValueLost, 0.0);

    ASSERT_TRUE(rows[1].Ok()) << rows[1].Error;
    // The loss is checked independently: the same scenario with Multiplier 0 is run by hand and
    // the two present values subtracted.
    TScenarioParams healthy = PresetParams(TPreset::Pessimistic);
    healthy.Multiplier = 0;
    TRunResults healthyRun, run;
    RunModel(ws, healthy, healthyRun);
    RunModel(ws, PresetParams(TPreset::Pessimistic), run);
    EXPECT_EQ(rows[1].Summary.GdpPresentValue, run.GdpPresentValue);
    EXPECT_EQ(rows[1].Summary.GdpPresentValueLost, healthyRun.GdpPresentValue - run.GdpPresentValue);
    EXPECT_GT(rows[1].Summary.GdpPresentValueLost, 0.0);
    // HivDeaths holds hundred thousands of people, so each month is scaled by 100000 before
    // summing; the tolerance is relative to the total.
    double deaths = 0;
    for (double d : run.HivDeaths.Values())
        deaths += d * 100000;
    EXPECT_NEAR(rows[1].Summary.HivDeaths, deaths, 1e-9 * deaths);
    // Element 120 is the last of the 121 months in this workspace.
    EXPECT_EQ(rows[1].Summary.HivInfectedLast, run.HivInfected[120]);

    EXPECT_FALSE(rows[2].Ok());
    EXPECT_NE(rows[2].Error.find("0/0"), std::string::npos) << rows[2].Error;
    // The failed row's summary is left as a default-constructed one.
    EXPECT_EQ(rows[2].Summary, TScenarioSummary{});
}

TEST(Comparison, CsvHasUnitsReferenceColumnsAndEmptyCells)
{
    std::vector<TComparisonRow> rows(3);
    // A name with a comma and quotes must come out quoted, with each inner quote doubled.
    rows[0].Name = "ref, \"quoted\"";
    rows[0].Summary.HivDeaths = 10;
    rows[0].Summary.TreatmentCost = 1;
    rows[1].Name = "more deaths";
    rows[1].Summary.HivDeaths = 12;
    rows[1].Summary.TreatmentCost = 0.5;
    rows[2].Name = "failed";
    // A row with an error and no summary is written as empty cells followed by its error text.
    rows[2].Error = "0/0 in month 3";

    // Without a reference the header has no averted columns and ends with Error.
    const std::string plain = SummaryCsv(rows, std::nullopt);
    EXPECT_EQ(plain.substr(0, plain.find('\n')),
              "Scenario,GDP present value (GDP index months),GDP present value lost to HIV (GDP index months),"
              "New infections (people),HIV deaths (people),HIV-infected in the last month (million people),"
              "Treatment cost (trillion roubles),GDP in the last month (trillion roubles),"
              "Budget balance in the last month (% of GDP),Error");

    // Row 0 as reference adds the averted columns; the split keeps only text ended by '\n', so
    // four lines means a header and three rows each ending in a line break.
    const std::string withReference = SummaryCsv(rows, 0);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = withReference.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(withReference.substr(start, end - start));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("Change in treatment cost per death averted (million roubles per death),Error"),
              std::string::npos);
    // The reference against itself gives zeros in the averted columns, an empty cost per death and
    // an empty error.
    EXPECT_EQ(lines[1], "\"ref, \"\"quoted\"\"\",0,0,0,10,0,1,0,0,0,0,0,,");
    // Two deaths more, half a trillion less: no death averted, so no cost per death.
    EXPECT_EQ(lines[2], "more deaths,0,0,0,12,0,0.5,0,0,0,-2,-0.5,,");
    // Thirteen empty cells, the nine own columns and four averted ones, then the error.
    EXPECT_EQ(lines[3], "failed,,,,,,,,,,,,,0/0 in month 3");
}

// The cost-effectiveness columns follow the summary's: the rows' own outcomes
// from their runs, the columns against the reference with its status in words,
// and empty cells for a failed row.
TEST(Comparison, CostEffectivenessColumns)
{
    TModelWorkspace ws = MakeWorkspace(60, 40.0, 60.0);
    std::vector<TComparisonRow> rows(3);
    rows[0].Name = "no ARV";
    rows[0].Params = PresetParams(TPreset::Pessimistic);
    // Rows 0 and 1 differ only in antiretroviral coverage, 0 against 60, so row 1 should avert
    // DALYs at a higher cost.
    rows[0].Params.ArvCoverage = 0;
    rows[1].Name = "ARV";
    rows[1].Params = rows[0].Params;
    rows[1].Params.ArvCoverage = 60;
    rows[2].Name = "failed";
    rows[2].Params = rows[0].Params;
    rows[2].Params.LabourForceShare = 0;
    RunComparison(ws, rows);
    THealthEconomicsSettings settings;
    // Row 0 ran, so the table has a reference.
    const TCeaTable cea = ComparisonCea(rows, 0, 60, settings);
    ASSERT_TRUE(cea.Reference);
    // The table's outcomes for a row match HealthOutcomes computed directly from that row's
    // results and parameters.
    EXPECT_EQ(cea.Outcomes[1], HealthOutcomes(rows[1].Results, rows[1].Params, 60, settings));
    EXPECT_GT(*CeaValue(TCeaColumn::DalysAverted, cea, 1), 0);
    EXPECT_GT(*CeaValue(TCeaColumn::IncrementalCost, cea, 1), 0);

    const std::string csv = SummaryCsv(rows, 0, cea);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(csv.substr(start, end - start));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("(million roubles per death),Programme cost (discounted billion roubles),Deaths"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(",Status,ICER along the frontier (roubles per DALY),"), std::string::npos);
    EXPECT_NE(lines[0].find("GDP gained per rouble (roubles per rouble),Error"), std::string::npos);
    EXPECT_NE(lines[1].find(",on the frontier,"), std::string::npos) << lines[1];
    // The failed row has empty cells for the thirteen summary columns and every CEA column, then
    // its error.
    EXPECT_EQ(lines[3], "failed" + std::string(13 + CeaColumnCount, ',') + rows[2].Error);

    // A failed reference gives only the own columns.
    EXPECT_FALSE(ComparisonCea(rows, 2, 60, settings).Reference);
    // With no reference neither the averted columns nor the reference-based CEA columns appear,
    // and the header ends with the own DALY column and Error.
    const std::string own = SummaryCsv(rows, std::nullopt, ComparisonCea(rows, std::nullopt, 60, settings));
    EXPECT_NE(own.find("DALYs (discounted years),Error"), std::string::npos);
}
