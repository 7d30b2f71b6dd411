// The ensemble run: the same statistics for any thread count, a zero-width
// range that reproduces the single run, failed runs counted and left out,
// cancellation, shards that make up the whole, and statistics checked against
// a plain reference computed here run by run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/ensemble.h"
#include "model/comparison.h"
#include "model/errors.h"
#include "model/model_fixtures.h"

namespace {

// The two series rise by a fixed step per index (20, 21, 22, … and 100, 103, 106, …), so no two
// months carry the same inputs; 60 months unless a test asks for fewer.
TModelWorkspace Workspace(std::int32_t months = 60)
{
    return MakeWorkspace(
        months, [](std::uint32_t i) { return 20.0 + i; }, [](std::uint32_t i) { return 100.0 + 3.0 * i; });
}

// The pessimistic preset is both the centre the ranges are built around and the parameter set
// every reference run in this file starts from, so Settings and the reference helpers must keep
// using the same Base.
const TScenarioParams& Base() { return PresetParams(TPreset::Pessimistic); }

// Only runs, threads, percent and method vary. The ranges are percent around Base and the plan's
// third field is fixed at 99, so two calls that differ only in threads describe the same sampling
// plan, which the thread-count tests depend on.
TEnsembleSettings Settings(std::uint64_t runs, unsigned threads, double percent = 20,
                           TSamplingMethod method = TSamplingMethod::LatinHypercube)
{
    TEnsembleSettings settings;
    settings.Sampling = TSamplingPlan{RangesAroundParams(Base(), percent), runs, 99, method};
    settings.Parallel.Threads = threads;
    return settings;
}

// An owning copy of one row with a defaulted ==, so that row lists from different ensembles can be
// compared whole, with the values and outcomes of every run included.
struct TRowCopy {
    std::uint64_t Run;
    bool Completed;
    std::vector<double> Values;
    TOutcomes Outcomes;
    friend bool operator==(const TRowCopy&, const TRowCopy&) = default;
};

// The settings with their rows collected into rows.
TEnsembleSettings Collecting(TEnsembleSettings settings, std::vector<TRowCopy>& rows)
{
    // The lambda holds rows by reference, so the vector must outlive the RunEnsemble call these
    // settings go to; Values is copied element by element because the row gives it only as a
    // begin/end range.
    settings.Rows = [&rows](const TRunRow& row) {
        rows.push_back({row.Run, row.Completed, {row.Values.begin(), row.Values.end()}, row.Outcomes});
    };
    return settings;
}

// The reference: type-7 quantiles by the textbook formula in doubles and the
// plain mean, of values in any order.
TQuantiles Reference(std::vector<double> values)
{
    // Type 7 sits at h = (n - 1) p in the sorted values: for 23 values and p = 0.05, h = 1.1, so
    // the result is values[1] + 0.1 (values[2] - values[1]).
    std::sort(values.begin(), values.end());
    const auto at = [&](double p) {
        const double h = (static_cast<double>(values.size()) - 1) * p;
        const auto lo = static_cast<std::size_t>(std::floor(h));
        // Clamping hi to the last index keeps a single value (h = 0, lo = hi = 0) from reading
        // past the end; that one value is then every quantile.
        const std::size_t hi = std::min(lo + 1, values.size() - 1);
        return values[lo] + (h - std::floor(h)) * (values[hi] - values[lo]);
    };
    double sum = 0;
    for (const double x : values)
        sum += x;
    // The braces follow TQuantiles' member order: the five quantiles from 5 % to 95 %, then the
    // mean.
    return {at(0.05), at(0.25), at(0.5), at(0.75), at(0.95), sum / static_cast<double>(values.size())};
}

void ExpectClose(const TQuantiles& actual, const TQuantiles& expected, const std::string& where)
{
    const auto a = SummaryValues(actual);
    const auto e = SummaryValues(expected);
    // The tolerance is relative above magnitude 1 and absolute below it. An expected 250 allows
    // 2.5e-10 and an expected 0.01 allows 1e-12, which leaves room for a different order of
    // additions than the plain sum here.
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], e[i], 1e-12 * std::max(1.0, std::abs(e[i]))) << where << " " << SummaryNames[i];
}

// Every completed run made alone with its sampled parameters, summarised here.
void ExpectStatisticsOfSeparateRuns(const TModelWorkspace& workspace, const TEnsembleSettings& settings,
                                    const TEnsembleResult& result, const TModelRunFn& model)
{
    // The same plan gives the same sampled parameters for each run index, so the reference can
    // redo every run alone and in order, without the ensemble's threads.
    const TSampler sampler(settings.Sampling);
    std::vector<TRunResults> runs;
    for (std::uint64_t run = 0; run < settings.Sampling.RunCount; ++run) {
        TRunResults results;
        // A TArithmeticError drops the run from the reference; any other exception propagates out
        // of this helper and fails the test.
        try {
            model(workspace, sampler.SampleParams(Base(), run), results);
            runs.push_back(results);
        } catch (const TArithmeticError&) { }
    }
    ASSERT_TRUE(result.Statistics);
    const TEnsembleStatistics& statistics = *result.Statistics;
    // Runs in the statistics must be the number of completed runs, not the number asked for.
    ASSERT_EQ(statistics.Runs, runs.size());
    for (std::size_t c = 0; c < ChartCount; ++c) {
        ASSERT_EQ(statistics.Charts[c].size(), static_cast<std::size_t>(workspace.MonthCount));
        for (std::int32_t m = 0; m < workspace.MonthCount; ++m) {
            std::vector<double> values;
            for (const TRunResults& r : runs)
                values.push_back((r.*ChartQuantities[c].Member)[static_cast<std::uint32_t>(m)]);
            ExpectClose(statistics.Charts[c][static_cast<std::size_t>(m)], Reference(values),
                        std::string(ChartQuantities[c].Name) + " month " + std::to_string(m));
        }
    }
    // The outcomes are summarised over the same completed runs as the charts.
    for (std::size_t o = 0; o < EnsembleOutcomeCount; ++o) {
        std::vector<double> values;
        for (const TRunResults& r : runs)
            values.push_back(RunOutcomes(r)[o]);
        ExpectClose(statistics.Outcomes[o], Reference(values), OutcomeInfo(EnsembleOutcomes[o]).Name);
    }
}

// RunModel wrapped as a TModelRunFn, so the plain model can go into the same settings and lists as
// the test models below.
const TModelRunFn PlainModel = [](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
    RunModel(w, p, r);
};

TEST(Ensemble, StatisticsAreThoseOfTheSeparateRuns)
{
    const TModelWorkspace workspace = Workspace();
    for (const TSamplingMethod method : {TSamplingMethod::LatinHypercube, TSamplingMethod::Random}) {
        // 23 runs on 2 threads for each sampling method. Nothing fails here, so all 23 must be
        // counted as completed.
        const TEnsembleSettings settings = Settings(23, 2, 20, method);
        const TEnsembleResult result = RunEnsemble(workspace, Base(), settings);
        EXPECT_FALSE(result.Cancelled);
        EXPECT_EQ(result.Runs, 23u);
        EXPECT_EQ(result.Completed, 23u);
        EXPECT_EQ(result.Failed, 0u);
        ExpectStatisticsOfSeparateRuns(workspace, settings, result, PlainModel);
    }
}

// A model whose ten charted series jump about from month to month, so that
// the order of the runs changes completely between months.
void ShuffledModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
{
    RunModel(workspace, params, results);
    // The seed depends on the parameters alone, taken from the tax rate in millionths and
    // truncated. A run's series are therefore the same whichever thread makes it, and the
    // reference can reproduce them.
    const auto seed = static_cast<std::uint64_t>(params.TaxRate * 1e6);
    for (const TChartQuantity& q : ChartQuantities)
        for (std::uint32_t m = 0; m < (results.*q.Member).Length(); ++m) {
            // One generator per quantity number and month makes each value independent of the
            // others, so the ranking of the runs is reshuffled from one month to the next.
            std::mt19937_64 generator = SeededGenerator(seed, q.Number, m);
            (results.*q.Member)[m] = UnitInterval(generator()) - 0.5;
        }
}

TEST(Ensemble, StatisticsHoldWhenTheOrderOfRunsChangesEveryMonth)
{
    const TModelWorkspace workspace = Workspace(30);
    // 301 runs over 30 months give each month its own permutation of many values, so the check
    // covers months whose order shares nothing with the month before.
    TEnsembleSettings settings = Settings(301, 2);
    settings.Model = ShuffledModel;
    // The model goes both into the settings and into the reference, since the reference makes
    // every run itself.
    ExpectStatisticsOfSeparateRuns(workspace, settings, RunEnsemble(workspace, Base(), settings), ShuffledModel);
}

TEST(Ensemble, ThreadCountsOneTwoAndSevenGiveIdenticalResults)
{
    const TModelWorkspace workspace = Workspace();
    for (const TSamplingMethod method : {TSamplingMethod::LatinHypercube, TSamplingMethod::Random}) {
        std::vector<TRowCopy> rows1, rows2, rows7;
        // The same plan on 1, 2 and 7 threads; 101 runs do not divide evenly by 2 or 7.
        const TEnsembleResult one = RunEnsemble(workspace, Base(), Collecting(Settings(101, 1, 20, method), rows1));
        const TEnsembleResult two = RunEnsemble(workspace, Base(), Collecting(Settings(101, 2, 20, method), rows2));
        const TEnsembleResult seven = RunEnsemble(workspace, Base(), Collecting(Settings(101, 7, 20, method), rows7));
        ASSERT_TRUE(one.Statistics && two.Statistics && seven.Statistics);
        // Compared with ==: every double bit for bit (no NaN can arise).
        EXPECT_TRUE(*one.Statistics == *two.Statistics);
        EXPECT_TRUE(*one.Statistics == *seven.Statistics);
        ASSERT_EQ(rows1.size(), 101u);
        EXPECT_TRUE(rows1 == rows2);
        EXPECT_TRUE(rows1 == rows7);
        // rows1 is in run order, so the equal lists show that 2 and 7 threads also deliver every
        // row in run order.
        for (std::size_t i = 0; i < rows1.size(); ++i)
            EXPECT_EQ(rows1[i].Run, i);
    }
}

// Every month's statistics bit for bit as a sort of that month's values gives
// them: the mean of the values in run order, the quantiles of the sorted ones.
void ExpectSortedMonthsBitForBit(const TModelWorkspace& workspace, const TEnsembleSettings& settings,
                                 const TEnsembleStatistics& statistics)
{
    const TSampler sampler(settings.Sampling);
    // No failure is caught here, so this helper suits only models that never throw, and
    // settings.Model must be set.
    std::vector<TRunResults> runs(settings.Sampling.RunCount);
    for (std::uint64_t run = 0; run < runs.size(); ++run)
        settings.Model(workspace, sampler.SampleParams(Base(), run), runs[run]);
    for (std::size_t c = 0; c < ChartCount; ++c)
        for (std::int32_t m = 0; m < workspace.MonthCount; ++m) {
            std::vector<double> values;
            for (const TRunResults& r : runs)
                values.push_back((r.*ChartQuantities[c].Member)[static_cast<std::uint32_t>(m)]);
            // The mean is taken before sorting because it sums in run order. After the sort the
            // additions would come in another order and could differ in the last bits, which
            // EXPECT_EQ would catch.
            const double mean = OrderedMean(values);
            std::sort(values.begin(), values.end());
            EXPECT_EQ(statistics.Charts[c][static_cast<std::size_t>(m)], SummarizeSorted(values, mean))
                << ChartQuantities[c].Name << " month " << m;
        }
}

// The statistics are split over blocks of months by the thread count; each
// block starts afresh, and every value must still be the same.
TEST(Ensemble, StatisticsAreTheSameForEveryBlockOfMonths)
{
    // 45 months do not split evenly over 2, or 8 threads, so the blocks are not all the same
    // length.
    const TModelWorkspace workspace = Workspace(45);
    for (const TModelRunFn& model : {PlainModel, TModelRunFn(ShuffledModel)}) {
        TEnsembleSettings settings = Settings(400, 1);
        settings.Model = model;
        const TEnsembleResult one = RunEnsemble(workspace, Base(), settings);
        ASSERT_TRUE(one.Statistics);
        // The one-thread result is checked against the sort-based reference first; every other
        // thread count must then match it bit for bit.
        ExpectSortedMonthsBitForBit(workspace, settings, *one.Statistics);
        for (const unsigned threads : {2u, 3u, 8u}) {
            settings.Parallel.Threads = threads;
            const TEnsembleResult many = RunEnsemble(workspace, Base(), settings);
            ASSERT_TRUE(many.Statistics);
            EXPECT_TRUE(*one.Statistics == *many.Statistics) << threads << " threads";
        }
    }
}

TEST(Ensemble, ZeroWidthRangesReproduceTheSingleRunExactly)
{
    const TModelWorkspace workspace = Workspace();
    const TRunResults single = RunOnce(workspace, Base());
    for (const TSamplingMethod method : {TSamplingMethod::LatinHypercube, TSamplingMethod::Random}) {
        // Percent 0 gives ranges of zero width, so all 37 runs share Base's parameters and every
        // quantile and the mean must equal the single run's value exactly.
        const TEnsembleResult result = RunEnsemble(workspace, Base(), Settings(37, 2, 0, method));
        ASSERT_TRUE(result.Statistics);
        for (std::size_t c = 0; c < ChartCount; ++c)
            for (std::uint32_t m = 0; m < 60; ++m) {
                const double value = (single.*ChartQuantities[c].Member)[m];
                for (const double q : SummaryValues(result.Statistics->Charts[c][m]))
                    ASSERT_EQ(q, value) << ChartQuantities[c].Name << " month " << m;
            }
        const TOutcomes outcomes = RunOutcomes(single);
        for (std::size_t o = 0; o < EnsembleOutcomeCount; ++o)
            for (const double q : SummaryValues(result.Statistics->Outcomes[o]))
                EXPECT_EQ(q, outcomes[o]) << OutcomeInfo(EnsembleOutcomes[o]).Name;
        // The median of the present-value outcome is tied to the run's own GdpPresentValue field,
        // so the outcome index cannot point to a different outcome.
        EXPECT_EQ(result.Statistics->Outcomes[*EnsembleIndex(TOutcome::GdpPresentValue)].P50, single.GdpPresentValue);
    }
}

// HivTreatmentCost is a cost per year: the outcome is the period's cost, the
// same number the comparison's summary gives for the same run.
TEST(Ensemble, TreatmentCostIsThePeriodsCostAsInTheComparison)
{
    const TModelWorkspace workspace = Workspace();
    const TRunResults single = RunOnce(workspace, Base());
    double yearlyRates = 0;
    // The series holds yearly rates month by month, so the period's cost is their sum over 12: a
    // steady 120 a year for 60 months sums to 7200 and gives 600, which is five years of 120.
    for (std::uint32_t m = 0; m < 60; ++m)
        yearlyRates += single.HivTreatmentCost[m];
    // With zero-width ranges the median is the single run's cost.
    const TEnsembleResult result = RunEnsemble(workspace, Base(), Settings(5, 1, 0));
    ASSERT_TRUE(result.Statistics);
    const double median = result.Statistics->Outcomes[*EnsembleIndex(TOutcome::HivTreatmentCostTotal)].P50;
    // Checked exactly against the comparison's summary, which must use the same formula, but only
    // approximately against the sum here, which may add in another order.
    EXPECT_EQ(median, SummariseRun(workspace, single, single.GdpPresentValue).TreatmentCost);
    EXPECT_DOUBLE_EQ(median, yearlyRates / 12);
    EXPECT_EQ(RunOutcomes(single)[*EnsembleIndex(TOutcome::HivTreatmentCostTotal)], median);
}

// RunModel, failing for a tax rate above 70 %.
void FailsAboveSeventy(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
{
    // The model runs fully before it throws, so a failed run has already filled its results and
    // the ensemble must still leave them out.
    RunModel(workspace, params, results);
    if (params.TaxRate > 70)
        throw TArithmeticError("a test failure above 70 % tax", 5);
}

TEST(Ensemble, FailedRunsAreCountedAndLeftOut)
{
    const TModelWorkspace workspace = Workspace();
    TEnsembleSettings settings = Settings(100, 2);
    const std::size_t tax = ParameterIndex(*FindParameter("TaxRate"));
    // Tax rates span 0 to 100, so some sampled runs land above 70 and fail.
    settings.Sampling.Ranges[tax] = UniformRange(tax, 0, 100);
    settings.Model = FailsAboveSeventy;
    std::vector<TRowCopy> rows;
    const TEnsembleResult result = RunEnsemble(workspace, Base(), Collecting(settings, rows));
    // A Latin hypercube of 100 runs puts exactly the strata 70 .. 99 above 70.
    EXPECT_EQ(result.Runs, 100u);
    EXPECT_EQ(result.Failed, 30u);
    EXPECT_EQ(result.Completed, 70u);
    const TSampler sampler(settings.Sampling);
    // 100 means that no failing run has been found yet, since the run indices are 0 to 99.
    std::uint64_t firstFailing = 100;
    for (std::uint64_t run = 0; run < 100; ++run) {
        const bool fails = sampler.SampleParams(Base(), run).TaxRate > 70;
        if (fails && firstFailing == 100)
            firstFailing = run;
        // Rows are indexed by run, with one row per run, failed ones included.
        EXPECT_EQ(rows[run].Completed, !fails);
        if (fails) {
            // A failed run's row carries value-initialised outcomes.
            EXPECT_EQ(rows[run].Outcomes, TOutcomes{});
        }
    }
    ASSERT_TRUE(result.FirstFailure);
    // The first failure is the lowest failing run index, whichever thread meets a failure first.
    EXPECT_EQ(result.FirstFailure->Run, firstFailing);
    EXPECT_EQ(result.FirstFailure->Params, sampler.SampleParams(Base(), firstFailing));
    EXPECT_NE(result.FirstFailure->Message.find("a test failure above 70 % tax"), std::string::npos);
    // The reference uses the same failing model, so it drops the same 30 runs.
    ExpectStatisticsOfSeparateRuns(workspace, settings, result, FailsAboveSeventy);
}

TEST(Ensemble, NoStatisticsWhenEveryRunFails)
{
    TEnsembleSettings settings = Settings(10, 2);
    // Every call throws, so no run completes.
    settings.Model = [](const TModelWorkspace&, const TScenarioParams&, TRunResults&) {
        throw TArithmeticError("always", 0);
    };
    const TEnsembleResult result = RunEnsemble(Workspace(), Base(), settings);
    EXPECT_EQ(result.Failed, 10u);
    EXPECT_EQ(result.Completed, 0u);
    // With no completed run there are no statistics at all, rather than statistics of nothing.
    EXPECT_FALSE(result.Statistics);
}

TEST(Ensemble, CancellationLeavesNoStatisticsAndStopsTheRows)
{
    const TModelWorkspace workspace = Workspace();
    std::atomic<bool> cancel{false};
    TEnsembleSettings settings = Settings(5000, 2);
    settings.Parallel.Cancel = &cancel;
    // The first run to finish sets the flag the ensemble watches, so of the 5000 runs at least one
    // is made and far from all.
    settings.Model = [&cancel](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        RunModel(w, p, r);
        cancel = true;
    };
    std::vector<TRowCopy> rows;
    const TEnsembleResult result = RunEnsemble(workspace, Base(), Collecting(settings, rows));
    EXPECT_TRUE(result.Cancelled);
    EXPECT_FALSE(result.Statistics);
    EXPECT_GE(result.Runs, 1u);
    EXPECT_LT(result.Runs, 5000u);
    EXPECT_LT(rows.size(), 5000u);
    // The rows that did arrive have no gaps: run 0, 1, 2 and so on in order, up to where the
    // ensemble stopped.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].Run, i);
}

TEST(Ensemble, ShardsConcatenateToTheWhole)
{
    const TModelWorkspace workspace = Workspace(24);
    for (const TSamplingMethod method : {TSamplingMethod::LatinHypercube, TSamplingMethod::Random}) {
        std::vector<TRowCopy> whole;
        RunEnsemble(workspace, Base(), Collecting(Settings(47, 2, 20, method), whole));
        std::vector<TRowCopy> joined;
        for (std::uint64_t k = 1; k <= 5; ++k) {
            std::vector<TRowCopy> part;
            // Each shard has the same plan as the whole and differs only in its slice of runs; it
            // keeps no statistics, so its result carries none.
            TEnsembleSettings settings = Collecting(Settings(47, 2, 20, method), part);
            settings.KeepStatistics = false;
            // ShardRuns gives the k-th of 5 slices, with k counted from 1, as a first run and an
            // end run, the end excluded.
            std::tie(settings.FirstRun, settings.EndRun) = ShardRuns(47, k, 5);
            const TEnsembleResult result = RunEnsemble(workspace, Base(), settings);
            EXPECT_FALSE(result.Statistics);
            EXPECT_EQ(result.Runs, part.size());
            joined.insert(joined.end(), part.begin(), part.end());
        }
        // The rows of the five shards, joined in order, must equal the rows of the whole run, so a
        // run's sample depends on its index and not on the slice it runs in.
        EXPECT_TRUE(joined == whole);
    }
}

TEST(Ensemble, ShardSlicesAreEqualAndAdjacent)
{
    using TSlice = std::pair<std::uint64_t, std::uint64_t>;
    // 10 runs in 3 shards give slices of 4, 3 and 3 runs, each starting where the one before
    // ended.
    EXPECT_EQ(ShardRuns(10, 1, 3), TSlice(0, 4));
    EXPECT_EQ(ShardRuns(10, 2, 3), TSlice(4, 7));
    EXPECT_EQ(ShardRuns(10, 3, 3), TSlice(7, 10));
    // With fewer runs than shards, a shard can be empty: with 2 runs in 3 shards, the third is 2
    // to 2.
    EXPECT_EQ(ShardRuns(2, 3, 3), TSlice(2, 2));
    // The last shard ends exactly at the run count, here ten million runs in 4 shards.
    EXPECT_EQ(ShardRuns(10000000, 4, 4), TSlice(7500000, 10000000));
    EXPECT_EQ(ShardRuns(5, 1, 1), TSlice(0, 5));
}

TEST(Ensemble, ProgressCountsEveryRun)
{
    TEnsembleSettings settings = Settings(50, 2);
    std::uint64_t last = 0;
    // Every call must report the total of 50 and a done count no smaller than the one before.
    settings.Parallel.Progress = [&last](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, 50u);
        EXPECT_GE(done, last);
        last = done;
        return true;
    };
    RunEnsemble(Workspace(), Base(), settings);
    // The last report must count all 50 runs.
    EXPECT_EQ(last, 50u);
}

TEST(Ensemble, UnusableInputIsRefusedBeforeAnyRun)
{
    TEnsembleSettings settings = Settings(10, 1);
    // A range whose low end is above its high end.
    settings.Sampling.Ranges[0].Low = settings.Sampling.Ranges[0].High + 1;
    EXPECT_THROW(RunEnsemble(Workspace(), Base(), settings), std::invalid_argument);
    // A workspace of a single month, with otherwise valid settings.
    EXPECT_THROW(RunEnsemble(Workspace(1), Base(), Settings(10, 1)), std::invalid_argument);
}

} // namespace
