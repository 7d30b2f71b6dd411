// One-way sensitivity: rows checked against runs made here one by one with
// the parameter set by hand, ranks with ties, the loss to HIV with no
// epidemic, failed rows, the same rows for any thread count, and each
// distinct parameter set run once.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/sensitivity.h"
#include "model/errors.h"
#include "model/lockstep.h"
#include "model/model_fixtures.h"

namespace {

// A workspace of the given length, 60 months by default, whose two input series rise linearly with
// the index i: 20 + i and 100 + 3i, so index 10 gives 30 and 130.
TModelWorkspace Workspace(std::int32_t months = 60)
{
    return MakeWorkspace(
        months, [](std::uint32_t i) { return 20.0 + i; }, [](std::uint32_t i) { return 100.0 + 3.0 * i; });
}

// Every test starts from the pessimistic preset, and the hand runs must use this same set for
// their outcomes to match the library's.
const TScenarioParams& Base() { return PresetParams(TPreset::Pessimistic); }

// Turns a parameter name into its index in the parameter table; the name must exist, because the
// lookup's result is dereferenced without a check.
std::size_t Field(const char* name) { return ParameterIndex(*FindParameter(name)); }

// The outcome of one run worked out from its series here, not through the
// analysis library's outcome code.
double OutcomeByHand(TOutcome outcome, const TModelWorkspace& workspace, const TScenarioParams& params)
{
    // One full run with params; its monthly series are then summed or read at the last month, with
    // no help from the library's outcome code.
    const TRunResults run = RunOnce(workspace, params);
    // The last month is MonthCount - 1, which is 59 for the default 60 months, so the workspace
    // needs at least one month.
    const std::uint32_t last = static_cast<std::uint32_t>(workspace.MonthCount) - 1;
    double deaths = 0;
    double cost = 0;
    for (std::uint32_t m = 0; m <= last; ++m) {
        deaths += run.HivDeaths[m];
        cost += run.HivTreatmentCost[m];
    }
    switch (outcome) {
    case TOutcome::GdpPresentValue:
        return run.GdpPresentValue;
    case TOutcome::GdpLossToHiv: {
        // The loss is the present value with the epidemic switched off (multiplier 0) minus the
        // present value with it, so a set whose multiplier is already 0 loses exactly nothing.
        TScenarioParams healthy = params;
        healthy.Multiplier = 0;
        return RunOnce(workspace, healthy).GdpPresentValue - run.GdpPresentValue;
    }
    case TOutcome::HivInfectedLast:
        return run.HivInfected[last];
    case TOutcome::HivDeathsTotal:
        return deaths;
    case TOutcome::HivTreatmentCostTotal:
        return cost / 12; // a yearly rate: each month costs a twelfth of it
    case TOutcome::BudgetBalanceLast:
        return run.BudgetBalance[last];
    case TOutcome::GdpLevelLast:
        return run.GdpLevel[last];
    }
    // Reached only for a value outside the listed outcomes; NaN then fails any ExpectNear it
    // meets.
    return NAN;
}

// Ranges given by hand: a transmission rate, the multiplier, the tax rate and
// the ARV coverage, which is 0 in the preset.
std::vector<TParamRange> HandRanges()
{
    // The rows come back in this order, and ends in the first test must follow it; ARV coverage's
    // low end of 0 equals the base set.
    return {
        UniformRange(Field("TransmissionIdu"), 3, 5),
        UniformRange(Field("Multiplier"), 4, 8),
        UniformRange(Field("TaxRate"), 40, 55),
        UniformRange(Field("ArvCoverage"), 0, 30),
    };
}

// Only the outcome, the ranges and the thread count are set; tests that need a counting or failing
// model assign settings.Model afterwards.
TSensitivitySettings Settings(TOutcome outcome, std::vector<TParamRange> ranges, unsigned threads = 2)
{
    TSensitivitySettings settings;
    settings.Outcome = outcome;
    settings.Ranges = std::move(ranges);
    settings.Parallel.Threads = threads;
    return settings;
}

void ExpectNear(double actual, double expected, const std::string& where)
{
    // The tolerance is relative above magnitude 1 and absolute below it: for an expected 5e6 the
    // allowed gap is 5e-6, and for 0.3 it is 1e-12.
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::abs(expected))) << where;
}

TEST(Sensitivity, RowsAreThoseOfRunsMadeByHandForEveryOutcome)
{
    const TModelWorkspace workspace = Workspace();
    // The ends of each hand range, put into the base set by hand.
    struct TEnds {
        const char* Name;
        void (*SetLow)(TScenarioParams&);
        void (*SetHigh)(TScenarioParams&);
    };
    // These values must match HandRanges entry by entry, or the rows would be checked against the
    // wrong sets.
    const TEnds ends[] = {
        {"TransmissionIdu", [](TScenarioParams& p) { p.TransmissionIdu = 3; },
         [](TScenarioParams& p) { p.TransmissionIdu = 5; }},
        {"Multiplier", [](TScenarioParams& p) { p.Multiplier = 4; }, [](TScenarioParams& p) { p.Multiplier = 8; }},
        {"TaxRate", [](TScenarioParams& p) { p.TaxRate = 40; }, [](TScenarioParams& p) { p.TaxRate = 55; }},
        {"ArvCoverage", [](TScenarioParams& p) { p.ArvCoverage = 0; }, [](TScenarioParams& p) { p.ArvCoverage = 30; }},
    };
    for (const TOutcomeInfo& info : Outcomes) {
        const TOutcome outcome = info.Outcome;
        const std::string name = info.Name;
        // A fresh analysis for each outcome, so each outcome is checked against its own base and
        // rows.
        const TSensitivityResult result = RunSensitivity(workspace, Base(), Settings(outcome, HandRanges()));
        ASSERT_FALSE(result.Cancelled) << name;
        ASSERT_TRUE(result.Base.Completed) << name;
        ExpectNear(result.Base.Outcome, OutcomeByHand(outcome, workspace, Base()), name + " base");
        ASSERT_EQ(result.Rows.size(), std::size(ends)) << name;
        for (std::size_t i = 0; i < std::size(ends); ++i) {
            const TSensitivityRow& row = result.Rows[i];
            const std::string where = name + " " + ends[i].Name;
            // The row's field must be the parameter of the i-th range, which shows rows keep the
            // order of the ranges given.
            EXPECT_EQ(ScenarioParameters[row.Field].Name, std::string(ends[i].Name)) << where;
            TScenarioParams low = Base();
            ends[i].SetLow(low);
            TScenarioParams high = Base();
            ends[i].SetHigh(high);
            // The row's ends must be the base with only this one field moved; any other field
            // changed by the library would break the equality.
            EXPECT_EQ(row.Low.Params, low) << where;
            EXPECT_EQ(row.High.Params, high) << where;
            ASSERT_FALSE(row.Failed) << where << ": " << row.Message;
            const double outcomeLow = OutcomeByHand(outcome, workspace, low);
            const double outcomeHigh = OutcomeByHand(outcome, workspace, high);
            ExpectNear(row.Low.Outcome, outcomeLow, where + " low");
            ExpectNear(row.High.Outcome, outcomeHigh, where + " high");
            // The swing is signed, high minus low: an outcome of 3 at the low end and 1 at the
            // high end gives -2.
            ExpectNear(row.Swing, outcomeHigh - outcomeLow, where + " swing");
        }
    }
}

TEST(Sensitivity, TheLossToHivIsZeroWithoutTheEpidemic)
{
    const TModelWorkspace workspace = Workspace();
    TScenarioParams healthy = Base();
    // With multiplier 0 the base has no epidemic, so every run below is compared with exactly
    // zero, not a near match.
    healthy.Multiplier = 0;
    const TSensitivityResult result =
        RunSensitivity(workspace, healthy,
                       Settings(TOutcome::GdpLossToHiv, {UniformRange(Field("TaxRate"), 40, 55),
                                                         UniformRange(Field("TransmissionIdu"), 1, 9)}));
    EXPECT_EQ(result.Base.Outcome, 0.0);
    for (const TSensitivityRow& row : result.Rows) {
        EXPECT_EQ(row.Low.Outcome, 0.0) << row.Field;
        EXPECT_EQ(row.High.Outcome, 0.0) << row.Field;
        EXPECT_EQ(row.Swing, 0.0) << row.Field;
    }

    // From an epidemic base, the low end of a multiplier range starting at 0 loses nothing.
    const TSensitivityResult multiplier =
        RunSensitivity(workspace, Base(), Settings(TOutcome::GdpLossToHiv, {UniformRange(Field("Multiplier"), 0, 6)}));
    EXPECT_EQ(multiplier.Rows[0].Low.Outcome, 0.0);
    // The high end must reproduce the base's loss exactly, and that loss must not be zero, so the
    // zero at the low end comes from the multiplier alone.
    EXPECT_EQ(multiplier.Rows[0].High.Outcome, multiplier.Base.Outcome);
    EXPECT_NE(multiplier.Base.Outcome, 0.0);
}

// A row holding only what ranking reads: field, swing and the failed flag; its ends and message
// keep their defaults.
TSensitivityRow Row(std::size_t field, double swing, bool failed = false)
{
    TSensitivityRow row;
    row.Field = field;
    row.Swing = swing;
    row.Failed = failed;
    return row;
}

TEST(Sensitivity, RanksGoByAbsoluteSwingWithTiesToTheEarlierParameter)
{
    struct TCase {
        const char* Name;
        std::vector<TSensitivityRow> Rows;
        std::vector<std::size_t> Ranks;
        std::vector<std::size_t> Order;
    };
    // In the first case the absolute swings 1, 5 and 3 give ranks 3, 1, 2, and the order lists row
    // indices by rank: 1, 2, 0. In the failed case the rows with swings 4 and 2 rank 1 and 2, then
    // the failed rows 0 and 2 follow.
    const TCase cases[] = {
        {"distinct swings, signs ignored", {Row(0, 1), Row(1, -5), Row(2, 3)}, {3, 1, 2}, {1, 2, 0}},
        {"a tie of +3 and -3 goes to the lower field though it comes later",
         {Row(9, 3), Row(2, -3), Row(5, 7)},
         {3, 2, 1},
         {2, 1, 0}},
        {"all swings zero keep the table's order", {Row(4, 0), Row(1, 0), Row(3, 0)}, {3, 1, 2}, {1, 2, 0}},
        {"failed rows get rank 0 and go last in their own order",
         {Row(6, 0, true), Row(1, 2), Row(0, 0, true), Row(3, 4)},
         {0, 2, 0, 1},
         {3, 1, 0, 2}},
        {"no rows", {}, {}, {}},
    };
    for (const TCase& c : cases) {
        std::vector<TSensitivityRow> rows = c.Rows;
        // Ranking sets Rank in place and leaves the rows where they are; SensitivityOrder returns
        // their indices in rank order instead.
        RankSensitivityRows(rows);
        std::vector<std::size_t> ranks;
        for (const TSensitivityRow& row : rows)
            ranks.push_back(row.Rank);
        EXPECT_EQ(ranks, c.Ranks) << c.Name;
        EXPECT_EQ(SensitivityOrder(rows), c.Order) << c.Name;
    }
}

// RunModel, failing for a tax rate above 50 %, or for no epidemic when failWithoutEpidemic.
void FailingModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results,
                  bool failWithoutEpidemic)
{
    // The model runs in full before the check, so a failure comes after complete results and only
    // the throw marks the run failed.
    RunModel(workspace, params, results);
    // 50 lies inside the tax range of 40 to 55: the low end passes and the high end throws, so
    // only the TaxRate row fails.
    if (params.TaxRate > 50)
        throw TArithmeticError("a test failure above 50 % tax", 7);
    // With the flag set, every run with multiplier 0 throws, which includes the no-epidemic runs
    // that the loss outcome needs.
    if (failWithoutEpidemic && params.Multiplier == 0)
        throw TArithmeticError("a test failure without the epidemic", 3);
}

TEST(Sensitivity, AFailedRunMarksItsRowAndTheOthersStand)
{
    const TModelWorkspace workspace = Workspace();
    TSensitivitySettings settings = Settings(TOutcome::HivDeathsTotal, HandRanges());
    // A reference analysis with the library's own model, whose swings and ranks the failing
    // analysis is compared against.
    const TSensitivityResult plain = RunSensitivity(workspace, Base(), settings);
    settings.Model = [](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        FailingModel(w, p, r, false);
    };
    const TSensitivityResult result = RunSensitivity(workspace, Base(), settings);
    ASSERT_EQ(result.Rows.size(), 4u);
    // Index 2 is TaxRate, the third of HandRanges.
    const TSensitivityRow& tax = result.Rows[2];
    EXPECT_TRUE(tax.Failed);
    EXPECT_EQ(tax.Rank, 0u);
    EXPECT_TRUE(tax.Low.Completed);
    EXPECT_FALSE(tax.High.Completed);
    // The message names the parameter and the end that failed and carries the exception's own
    // text.
    EXPECT_NE(tax.Message.find("TaxRate at the high end"), std::string::npos) << tax.Message;
    EXPECT_NE(tax.Message.find("a test failure above 50 % tax"), std::string::npos) << tax.Message;
    // The other rows are those of the run without failures, ranked among themselves.
    std::vector<std::size_t> expectedRanks;
    for (const std::size_t i : {0u, 1u, 3u}) {
        EXPECT_FALSE(result.Rows[i].Failed) << i;
        EXPECT_EQ(result.Rows[i].Swing, plain.Rows[i].Swing) << i;
        // Ranks close up around the failed row: a row ranked below it moves up one, so plain ranks
        // 1, 3, 4 with tax at 2 become 1, 2, 3.
        expectedRanks.push_back(plain.Rows[i].Rank - (plain.Rows[i].Rank > plain.Rows[2].Rank ? 1 : 0));
        EXPECT_EQ(result.Rows[i].Rank, expectedRanks.back()) << i;
    }
}

TEST(Sensitivity, AFailedRunWithoutTheEpidemicFailsTheLossRows)
{
    const TModelWorkspace workspace = Workspace();
    TSensitivitySettings settings = Settings(TOutcome::GdpLossToHiv, {UniformRange(Field("TransmissionIdu"), 3, 5)});
    settings.Model = [](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        FailingModel(w, p, r, true);
    };
    const TSensitivityResult result = RunSensitivity(workspace, Base(), settings);
    // The base's loss needs its no-epidemic run, which this model always throws for, so the base
    // does not complete.
    EXPECT_FALSE(result.Base.Completed);
    EXPECT_NE(result.Base.Message.find("without the epidemic"), std::string::npos) << result.Base.Message;
    ASSERT_EQ(result.Rows.size(), 1u);
    // The single row fails too, since its ends also need no-epidemic runs, and its message keeps
    // the exception text.
    EXPECT_TRUE(result.Rows[0].Failed);
    EXPECT_NE(result.Rows[0].Message.find("a test failure without the epidemic"), std::string::npos);

    // The same runs with another outcome need no run without the epidemic.
    settings.Outcome = TOutcome::GdpPresentValue;
    const TSensitivityResult other = RunSensitivity(workspace, Base(), settings);
    EXPECT_TRUE(other.Base.Completed);
    EXPECT_FALSE(other.Rows[0].Failed);
}

TEST(Sensitivity, ThreadCountsOneTwoAndSevenGiveTheSameRows)
{
    const TModelWorkspace workspace = Workspace();
    const auto rows = [&](unsigned threads) {
        const TSensitivityResult result =
            RunSensitivity(workspace, Base(),
                           Settings(TOutcome::GdpLossToHiv, RangesAroundParams(Base(), 20), threads));
        std::vector<double> values;
        for (const TSensitivityRow& row : result.Rows)
            values.insert(values.end(), {row.Low.Outcome, row.High.Outcome, row.Swing, double(row.Rank)});
        return values;
    };
    const std::vector<double> one = rows(1);
    EXPECT_EQ(rows(2), one);
    EXPECT_EQ(rows(7), one);
}

TEST(Sensitivity, EachDistinctParameterSetRunsOnce)
{
    const TModelWorkspace workspace = Workspace(24);
    // Atomic because the model is called from two threads.
    std::atomic<int> calls{0};
    TSensitivitySettings settings = Settings(TOutcome::GdpLossToHiv, RangesAroundParams(Base(), 10), 2);
    settings.Model = [&calls](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        ++calls;
        RunModel(w, p, r);
    };
    const TSensitivityResult result = RunSensitivity(workspace, Base(), settings);
    // The preset's prevention budget and ARV coverage are 0, so their ends are
    // the base set: the base and 2 x 15 ends, then without the epidemic the base
    // and 2 x 14 ends (the multiplier's ends are the base without the epidemic).
    EXPECT_EQ(calls.load(), 31 + 29);
    // RunsMade must agree with the calls counted, 60.
    EXPECT_EQ(result.RunsMade, 60u);
    // One row per parameter, 17, including the two whose ends equal the base set.
    EXPECT_EQ(result.Rows.size(), 17u);
}

TEST(Sensitivity, BadRangesAndPeriodsAreRefusedBeforeAnyRun)
{
    std::atomic<int> calls{0};
    // A range whose low of 50 is above its high of 40.
    TSensitivitySettings settings = Settings(TOutcome::GdpPresentValue, {UniformRange(Field("TaxRate"), 50, 40)});
    settings.Model = [&calls](const TModelWorkspace&, const TScenarioParams&, TRunResults&) { ++calls; };
    EXPECT_THROW(RunSensitivity(Workspace(), Base(), settings), std::invalid_argument);
    // The same parameter given twice must be refused even though each range alone is valid.
    settings.Ranges = {UniformRange(Field("TaxRate"), 40, 50), UniformRange(Field("TaxRate"), 30, 50)};
    EXPECT_THROW(RunSensitivity(Workspace(), Base(), settings), std::invalid_argument);
    settings.Ranges = HandRanges();
    // A one-month workspace is refused with otherwise valid ranges.
    EXPECT_THROW(RunSensitivity(Workspace(1), Base(), settings), std::invalid_argument);
    // The counting model saw no call, so each refusal came before any run.
    EXPECT_EQ(calls.load(), 0);
}

// The tornado as the program makes it, sharing epidemic halves among its
// runs, against the same tornado made of plain RunModel runs (a model of the
// caller's own runs every set whole), on every lockstep kernel and thread
// count: every parameter and every knot of three paths (one only the
// economy reads, one only the epidemic, one both), runs that fail in the
// epidemic or in the economy, and a base whose epidemic fails, which every
// bar that shares it must fail with.
TEST(Sensitivity, SharedEpidemicsGiveWhatPlainRunsGive)
{
    TModelWorkspace workspace = Workspace(120);
    workspace.StartYear = 2026;
    workspace.StartMonth = 1;
    // Knot months are counted from this calendar month, the workspace's first.
    const std::int32_t start = CalendarMonth(2026, 1);
    TScenarioParams onPaths = Base();
    onPaths.PreventionBudget = 1e3; // a month-0 deficit, carried at the interest rate
    onPaths.ArvCoverage = 20;
    onPaths.Paths.Set(&TScenarioParams::TaxRate,
                      {{{start + 3, 45, TPathShape::Linear}, {start + 40, 50, TPathShape::Step}}});
    onPaths.Paths.Set(&TScenarioParams::TransmissionIdu,
                      {{{start, 4, TPathShape::SCurve}, {start + 60, 3, TPathShape::Linear}}});
    onPaths.Paths.Set(&TScenarioParams::ArvCoverage,
                      {{{start + 2, 10, TPathShape::Linear}, {start + 30, 40, TPathShape::Linear}}});
    // Ranges of 20 around every value, then two rows whose moved quantity is a knot month on the
    // tax and transmission paths, over -12 to 12 and -6 to 6.
    std::vector<TParamRange> ranges = FillAroundParams(onPaths, 20).Ranges;
    ranges.push_back(KnotMonthRange(Field("TaxRate"), onPaths, 1, -12, 12));
    ranges.push_back(KnotMonthRange(Field("TransmissionIdu"), onPaths, 1, -6, 6));
    // These three overrides make exactly three rows fail, the count the reference run is checked
    // for below.
    for (TParamRange& range : ranges) {
        const std::string name = range.Name();
        if (name == "LabourForceShare")
            range.Low = 0; // fails in month 0 of the economy
        if (name == "PopulationGrowth")
            range.High = 5e3; // fails in the course of the epidemic
        if (name == "InterestRate")
            range.High = 2e6; // the deficit overflows late in the economy
    }
    TScenarioParams failing = Base(); // the epidemic overflows in its first month
    failing.Multiplier = 1e300;
    struct TCase {
        const char* Name;
        TScenarioParams Base;
        std::vector<TParamRange> Ranges;
    };
    const TCase cases[] = {
        {"on paths", onPaths, ranges},
        {"failing epidemic", failing, RangesAroundParams(failing, 10)},
    };
    const auto plainRuns = [](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        RunModel(w, p, r);
    };
    // Doubles are compared by their bits, so a NaN from a failed run matches an identical NaN and
    // 0.0 differs from -0.0, which == would not do.
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    const auto expectSameEnd = [&](const TSensitivityEnd& a, const TSensitivityEnd& e, const std::string& where) {
        EXPECT_EQ(bits(a.Value), bits(e.Value)) << where;
        EXPECT_TRUE(a.Params == e.Params) << where;
        EXPECT_EQ(a.Completed, e.Completed) << where;
        EXPECT_EQ(bits(a.Outcome), bits(e.Outcome)) << where;
        // Walks the actual end's outcomes; the expected end must hold at least as many.
        for (std::size_t o = 0; o < a.Outcomes.size(); ++o)
            EXPECT_EQ(bits(a.Outcomes[o]), bits(e.Outcomes[o])) << where << " outcome " << o;
        EXPECT_EQ(bits(a.NoEpidemicPresentValue), bits(e.NoEpidemicPresentValue)) << where;
        EXPECT_EQ(a.Message, e.Message) << where;
    };
    // The kernel in use is saved and put back after each outcome's kernels, so later tests run on
    // the kernel they started with.
    const TLockstepKernel saved = CurrentLockstepKernel().Kernel;
    for (const TCase& c : cases)
        for (const TOutcome outcome : {TOutcome::GdpLossToHiv, TOutcome::HivDeathsTotal}) {
            // The reference runs on one thread with a caller's model, which runs every set whole.
            TSensitivitySettings plain = Settings(outcome, c.Ranges, 1);
            plain.Model = plainRuns;
            const TSensitivityResult expected = RunSensitivity(workspace, c.Base, plain);
            std::size_t failed = 0;
            for (const TSensitivityRow& row : expected.Rows)
                failed += row.Failed ? 1 : 0;
            // On paths exactly the three rows forced above fail; with the failing base every row
            // fails, for both outcomes.
            EXPECT_EQ(failed, c.Base == onPaths ? 3u : expected.Rows.size()) << c.Name;
            for (const TLockstepKernelInfo& kernel : AvailableLockstepKernels()) {
                UseLockstepKernel(kernel.Kernel);
                for (const unsigned threads : {1u, 3u}) {
                    const std::string where = std::string(c.Name) + ", " + OutcomeInfo(outcome).Name + ", " +
                                              kernel.Name + ", " + std::to_string(threads) + " threads";
                    const TSensitivityResult actual =
                        RunSensitivity(workspace, c.Base, Settings(outcome, c.Ranges, threads));
                    ASSERT_EQ(actual.Rows.size(), expected.Rows.size()) << where;
                    // Sharing must not change the reported number of runs made.
                    EXPECT_EQ(actual.RunsMade, expected.RunsMade) << where;
                    expectSameEnd(actual.Base, expected.Base, where + ", base");
                    for (std::size_t i = 0; i < actual.Rows.size(); ++i) {
                        const TSensitivityRow& a = actual.Rows[i];
                        const TSensitivityRow& e = expected.Rows[i];
                        // Failing rows are labelled by what they moved, taken from the reference
                        // row.
                        const std::string row = where + ", " + RangeLabel(e.Moved());
                        expectSameEnd(a.Low, e.Low, row + " low");
                        expectSameEnd(a.High, e.High, row + " high");
                        EXPECT_EQ(bits(a.Swing), bits(e.Swing)) << row;
                        EXPECT_EQ(a.Rank, e.Rank) << row;
                        EXPECT_EQ(a.Failed, e.Failed) << row;
                        EXPECT_EQ(a.Message, e.Message) << row;
                    }
                }
            }
            UseLockstepKernel(saved);
        }
}

TEST(Sensitivity, CancellationLeavesNoRows)
{
    std::atomic<bool> cancel{false};
    TSensitivitySettings settings = Settings(TOutcome::GdpPresentValue, RangesAroundParams(Base(), 10), 1);
    settings.Parallel.Cancel = &cancel;
    settings.Model = [&cancel](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        RunModel(w, p, r);
        // The first model call raises the flag, so with one thread the analysis meets cancellation
        // after one run and must return no partial rows.
        cancel = true;
    };
    const TSensitivityResult result = RunSensitivity(Workspace(), Base(), settings);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_TRUE(result.Rows.empty());
}

TEST(Sensitivity, OutcomeNamesAreFoundAndListed)
{
    for (std::size_t o = 0; o < OutcomeCount; ++o) {
        ASSERT_NE(FindOutcome(Outcomes[o].Name), nullptr);
        // Each name maps back to the enumerator of its own index, so the table is in enumeration
        // order.
        EXPECT_EQ(FindOutcome(Outcomes[o].Name)->Outcome, static_cast<TOutcome>(o));
    }
    // A name that is only the start of one in the table finds nothing.
    EXPECT_EQ(FindOutcome("GdpLoss"), nullptr);
    // The list joins the names with ", " in table order.
    EXPECT_EQ(OutcomeNameList(), "GdpPresentValue, GdpLossToHiv, HivInfectedLast, HivDeathsTotal, "
                                 "HivTreatmentCostTotal, BudgetBalanceLast, GdpLevelLast");
}

TEST(Sensitivity, TheCsvHasOneLinePerRowInRankOrder)
{
    TSensitivityResult result;
    result.Rows = {Row(Field("TaxRate"), 0.5), Row(Field("Multiplier"), -2), Row(Field("IduGrowth"), 0, true)};
    // TaxRate's low end: value 40, completed, outcome 1.25.
    result.Rows[0].Low = {40, {}, true, 1.25};
    result.Rows[0].High = {55, {}, true, 1.75};
    result.Rows[1].Low = {4, {}, true, 3};
    result.Rows[1].High = {8, {}, true, 1};
    result.Rows[2].Low.Value = 6.3;
    result.Rows[2].High.Value = 7.7;
    result.Rows[2].Message = "The run with IduGrowth at the high end failed: 0/0 in \"x\", month 3";
    // By absolute swing Multiplier (2) ranks 1 and TaxRate (0.5) ranks 2; the failed IduGrowth row
    // gets rank 0, and the file lists rows in that order.
    RankSensitivityRows(result.Rows);
    std::ostringstream text;
    WriteSensitivityCsv(text, result);
    // The failed row leaves outcomes, swing and rank empty, and its status is quoted with each
    // inner quote doubled; numbers are written in their shortest form, such as 1.25 and -2.
    EXPECT_EQ(text.str(), "Parameter,Low,High,OutcomeLow,OutcomeHigh,Swing,Rank,Status\n"
                          "Multiplier,4,8,3,1,-2,1,ok\n"
                          "TaxRate,40,55,1.25,1.75,0.5,2,ok\n"
                          "IduGrowth,6.3,7.7,,,,,\"failed: The run with IduGrowth at the high end failed: "
                          "0/0 in \"\"x\"\", month 3\"\n");
}

} // namespace
