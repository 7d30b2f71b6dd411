// Ranges on the knots of a path: a knot's value and a knot's month put into a
// parameter set (a month never onto or past its neighbours'), the samples of
// an ensemble that keep the knots in order, a zero-width knot range that gives
// the single run, the sensitivity's one row per ranged knot with its name, and
// the refusals of ranges that do not fit the parameter set.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "analysis/ensemble.h"
#include "analysis/sampling.h"
#include "analysis/sensitivity.h"
#include "model/model_fixtures.h"

namespace {

// Months are whole numbers, so Start + 2 is 2026-03 and Start + 12 is 2027-01, as the tests'
// comments read them.
constexpr std::int32_t Start = CalendarMonth(2026, 1);

TModelWorkspace Workspace(std::int32_t months = 60)
{
    TModelWorkspace workspace = MakeWorkspace(
        months, [](std::uint32_t i) { return 20.0 + i; }, [](std::uint32_t i) { return 100.0 + 3.0 * i; });
    // The workspace starts at Start, the month the knots and labels below are counted from.
    workspace.StartYear = 2026;
    workspace.StartMonth = 1;
    return workspace;
}

// FindParameter's result is dereferenced without a check, so only names of existing parameters may
// be passed.
std::size_t Field(const char* name) { return ParameterIndex(*FindParameter(std::string(name))); }

// ArvCoverage 10 % in 2026-03, 40 % in 2027-01, 50 % in 2030-12; the rest pessimistic.
TScenarioParams OnPath()
{
    TScenarioParams params = PresetParams(TPreset::Pessimistic);
    // The knots are 10 months apart (2026-03 to 2027-01) and then 47 months apart (to 2030-12);
    // these gaps bound how far a middle knot's month can move.
    params.Paths.Set(&TScenarioParams::ArvCoverage, {{{Start + 2, 10, TPathShape::Linear},
                                                      {Start + 12, 40, TPathShape::SCurve},
                                                      {CalendarMonth(2030, 12), 50, TPathShape::Linear}}});
    return params;
}

// Dereferences the path without a check, so it is only for parameter sets whose ArvCoverage
// follows a path, as OnPath's does.
const TParamPath& Arv(const TScenarioParams& params) { return *params.Paths.Find(&TScenarioParams::ArvCoverage); }

} // namespace

TEST(KnotRanges, AMonthMovesByWholeMonthsAndStopsShortOfItsNeighbours)
{
    // Knot 1 sits at Start + 12, between Start + 2 and 2030-12. Moved back 30 it would reach Start
    // - 18 but stops at Start + 3, one month after knot 0; moved on 1000 it stops at 2030-11. Knot
    // 0 moved on 40 would reach Start + 42 and stops at Start + 11.
    const struct {
        std::uint32_t Knot;
        double Months;
        std::int32_t Expected;
    } cases[] = {
        {1, 3, Start + 15},
        {1, -4, Start + 8},
        {1, 2.6, Start + 15}, // rounded to whole months
        {1, -30, Start + 3},
        {1, 1000, CalendarMonth(2030, 11)}, // the months beside it stop it
        {0, -5, Start - 3},
        {0, 40, Start + 11}, // the first moves back freely
        {2, 120, CalendarMonth(2040, 12)},
        {0, -1e9, MinPathMonth}, // the last forward; the years' ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "knot " << c.Knot + 1 << " by " << c.Months);
        TScenarioParams params = OnPath();
        // A range of -1e9 to 1e9 takes every move in the table, so only the rounding, the
        // neighbours and MinPathMonth limit where the knot ends up.
        const TParamRange range = KnotMonthRange(Field("ArvCoverage"), params, c.Knot, -1e9, 1e9);
        PutRangeValue(params, range, c.Months);
        EXPECT_EQ(Arv(params).Knots[c.Knot].Month, c.Expected);
        EXPECT_EQ(PathFault(Arv(params)), "");
        // Nothing else of the path moves.
        for (std::uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(Arv(params).Knots[k].Value, Arv(OnPath()).Knots[k].Value);
            if (k != c.Knot)
                EXPECT_EQ(Arv(params).Knots[k].Month, Arv(OnPath()).Knots[k].Month);
        }
    }
}

TEST(KnotRanges, AValueRangeSetsTheKnotsValueOnly)
{
    TScenarioParams params = OnPath();
    // 55.5 lies inside the range of 30 to 60 and becomes knot 1's value; the expected path differs
    // from the base only there.
    PutRangeValue(params, KnotValueRange(Field("ArvCoverage"), params, 1, 30, 60), 55.5);
    TParamPath expected = Arv(OnPath());
    expected.Knots[1].Value = 55.5;
    EXPECT_EQ(Arv(params), expected);
    // The parameter's constant is left as it was; only the path changes.
    EXPECT_EQ(params.ArvCoverage, OnPath().ArvCoverage);
}

TEST(KnotRanges, SampledKnotsStayInOrderInWholeMonths)
{
    const TScenarioParams base = OnPath();
    const std::size_t arv = Field("ArvCoverage");
    for (const TSamplingMethod method : {TSamplingMethod::LatinHypercube, TSamplingMethod::Random}) {
        // Every knot may move further than the gaps between them.
        TSamplingPlan plan{{KnotMonthRange(arv, base, 0, -24, 24), KnotMonthRange(arv, base, 1, -24, 24),
                            KnotMonthRange(arv, base, 2, -60, 60), KnotValueRange(arv, base, 1, 20, 60)},
                           500,
                           7,
                           method};
        const TSampler sampler(plan);
        // values receives one sampled value per range in the plan's order; the first three are
        // month moves.
        std::vector<double> values(plan.Ranges.size());
        bool reachedTheNeighbour = false;
        for (std::uint64_t run = 0; run < plan.RunCount; ++run) {
            const TScenarioParams params = sampler.SampleParams(base, run, values);
            const TParamPath& path = Arv(params);
            ASSERT_EQ(path.Knots.size(), 3u);
            ASSERT_EQ(PathFault(path), "") << "run " << run;
            for (std::size_t i = 0; i < 3; ++i)
                ASSERT_EQ(values[i], std::floor(values[i])) << "run " << run << ": whole months";
            // Knot 2's reported move stays within its own range of -60 to 60.
            ASSERT_GE(values[2], -60);
            ASSERT_LE(values[2], 60);
            // One month after knot 0 is as close as knot 1 may come.
            reachedTheNeighbour = reachedTheNeighbour || path.Knots[1].Month == path.Knots[0].Month + 1;
        }
        EXPECT_TRUE(reachedTheNeighbour) << "the ranges are wide enough to push a knot onto its neighbour";
    }
}

TEST(KnotRanges, TheRowsGiveTheMonthsAKnotActuallyMoved)
{
    const TModelWorkspace workspace = Workspace();
    const TScenarioParams base = OnPath();
    const std::size_t arv = Field("ArvCoverage");
    // The first knot (2026-03) asked to move 30 to 40 months on stops at
    // 2026-12, the month before its neighbour's 2027-01: 9 months on. The last
    // (2030-12) asked back 900 to 1000 months stops at 2027-02: 46 months back.
    TParamPath used = Arv(base);
    // Knot 1's month is not ranged here, so whatever is drawn, knot 0 always stops at 2026-12 and
    // knot 2 at 2027-02.
    used.Knots[0].Month = CalendarMonth(2026, 12);
    used.Knots[2].Month = CalendarMonth(2027, 2);
    TEnsembleSettings settings;
    settings.Sampling = {{KnotMonthRange(arv, base, 0, 30, 40), KnotValueRange(arv, base, 1, 20, 60),
                          KnotMonthRange(arv, base, 2, -1000, -900)},
                         8,
                         3,
                         TSamplingMethod::Random};
    settings.Parallel.Threads = 2;
    std::atomic<int> otherPaths{0};
    // Knot 1's value is copied from used so that only the months are compared; the counter is
    // atomic because the model runs on two threads.
    settings.Model = [&](const TModelWorkspace& w, const TScenarioParams& params, TRunResults& results) {
        TParamPath path = Arv(params);
        path.Knots[1].Value = used.Knots[1].Value;
        if (!(path == used))
            ++otherPaths;
        RunModel(w, params, results);
    };
    std::vector<std::vector<double>> rows;
    settings.Rows = [&](const TRunRow& row) { rows.emplace_back(row.Values.begin(), row.Values.end()); };
    RunEnsemble(workspace, base, settings);
    EXPECT_EQ(otherPaths, 0);
    ASSERT_EQ(rows.size(), 8u);
    for (const std::vector<double>& values : rows) {
        ASSERT_EQ(values.size(), 3u);
        // The rows give the moves actually made, 9 and -46, not the drawn 30 to 40 and -1000 to
        // -900.
        EXPECT_EQ(values[0], 9);
        EXPECT_EQ(values[2], -46);
        EXPECT_GE(values[1], 20);
        EXPECT_LE(values[1], 60);
    }
}

// A tornado's end is the month the knot moved, as its run used it: the
// 2027-01 knot asked to move from 20 months back to 60 on stops at 2026-04
// (9 back, after its neighbour's 2026-03) and at 2030-11 (46 on, before 2030-12).
TEST(KnotRanges, TheTornadosEndsGiveTheMonthsTheKnotActuallyMoved)
{
    const TModelWorkspace workspace = Workspace();
    const TScenarioParams base = OnPath();
    TSensitivitySettings settings;
    settings.Outcome = TOutcome::HivTreatmentCostTotal;
    // Only knot 1's month is ranged, from 20 months back to 60 months on.
    settings.Ranges = {KnotMonthRange(Field("ArvCoverage"), base, 1, -20, 60)};
    settings.Parallel.Threads = 1;
    const TSensitivityResult result = RunSensitivity(workspace, base, settings);
    ASSERT_EQ(result.Rows.size(), 1u);
    // The tornado's ends report the moves as made, -9 and 46, and the parameter sets that were
    // actually run.
    EXPECT_EQ(result.Rows[0].Low.Value, -9);
    EXPECT_EQ(result.Rows[0].High.Value, 46);
    EXPECT_EQ(Arv(result.Rows[0].Low.Params).Knots[1].Month, CalendarMonth(2026, 4));
    EXPECT_EQ(Arv(result.Rows[0].High.Params).Knots[1].Month, CalendarMonth(2030, 11));
}

TEST(KnotRanges, ZeroWidthKnotRangesReproduceTheSingleRun)
{
    const TModelWorkspace workspace = Workspace();
    const TScenarioParams base = OnPath();
    const TRunResults single = RunOnce(workspace, base);
    const std::size_t arv = Field("ArvCoverage");
    TEnsembleSettings settings;
    // Each range has zero width at the base's own value: knot values 10 and 50, and a month move
    // of 0 for knot 1.
    settings.Sampling = {{KnotValueRange(arv, base, 0, 10, 10), KnotMonthRange(arv, base, 1, 0, 0),
                          KnotValueRange(arv, base, 2, 50, 50)},
                         23,
                         5,
                         TSamplingMethod::LatinHypercube};
    settings.Parallel.Threads = 2;
    const TEnsembleResult result = RunEnsemble(workspace, base, settings);
    ASSERT_TRUE(result.Statistics);
    for (std::size_t c = 0; c < ChartCount; ++c)
        for (std::uint32_t m = 0; m < 60; ++m)
            for (const double q : SummaryValues(result.Statistics->Charts[c][m]))
                ASSERT_EQ(q, (single.*ChartQuantities[c].Member)[m]) << ChartQuantities[c].Name << " month " << m;
}

TEST(KnotRanges, TheTornadoHasOneRowPerRangedKnotNamedByItsMonth)
{
    const TModelWorkspace workspace = Workspace();
    const TScenarioParams base = OnPath();
    const std::size_t arv = Field("ArvCoverage");
    TSensitivitySettings settings;
    settings.Outcome = TOutcome::HivTreatmentCostTotal;
    settings.Ranges = {KnotValueRange(arv, base, 1, 20, 60), KnotMonthRange(arv, base, 1, -6, 6),
                       UniformRange(Field("TaxRate"), 30, 40)};
    settings.Parallel.Threads = 1;
    const TSensitivityResult result = RunSensitivity(workspace, base, settings);
    ASSERT_EQ(result.Rows.size(), 3u);
    // A knot's value range is named by the knot's base month, a knot's month range as the month of
    // that knot, and a plain parameter by its name alone.
    EXPECT_EQ(RangeLabel(result.Rows[0].Moved()), "ArvCoverage at 2027-01");
    EXPECT_EQ(RangeLabel(result.Rows[1].Moved()), "ArvCoverage: month of the 2027-01 knot");
    EXPECT_EQ(RangeLabel(result.Rows[2].Moved()), "TaxRate");
    // Each end is the base with that knot changed, run as any parameter set.
    TScenarioParams low = base, high = base;
    TParamPath lowPath = Arv(base), highPath = Arv(base);
    // Six months either way from 2027-01 reach 2026-07 and 2027-07, short of both neighbours, so
    // the ends are the plainly shifted paths with nothing stopped.
    lowPath.Knots[1].Month -= 6;
    highPath.Knots[1].Month += 6;
    low.Paths.Set(&TScenarioParams::ArvCoverage, lowPath);
    high.Paths.Set(&TScenarioParams::ArvCoverage, highPath);
    EXPECT_EQ(result.Rows[1].Low.Params, low);
    EXPECT_EQ(result.Rows[1].High.Params, high);
    // The expected outcome comes from a single run of the end's parameter set and is compared
    // exactly.
    const auto cost = [&](const TScenarioParams& params) {
        return OutcomeInfo(TOutcome::HivTreatmentCostTotal).FromRun(RunOnce(workspace, params));
    };
    EXPECT_EQ(result.Rows[1].Low.Outcome, cost(low));
    EXPECT_EQ(result.Rows[1].High.Outcome, cost(high));
    // Both the knot's value and its month change the treatment cost.
    EXPECT_NE(result.Rows[0].Swing, 0.0);
    EXPECT_NE(result.Rows[1].Swing, 0.0);
}

TEST(KnotRanges, RangesThatDoNotFitTheParameterSetAreRefusedByName)
{
    const TScenarioParams base = OnPath();
    const std::size_t arv = Field("ArvCoverage"), tax = Field("TaxRate");
    // Knot index 3 would be a fourth knot on a three-knot path, and TaxRate has no path at all.
    TParamRange fourth = KnotValueRange(arv, base, 3, 0, 1);
    TParamRange taxKnot = KnotValueRange(tax, base, 0, 0, 1);
    const struct {
        TParamRange Range;
        const char* Says;
    } cases[] = {
        {UniformRange(arv, 0, 100), "ArvCoverage follows a path over the forecast, so a range on its constant"},
        {fourth, "The path of ArvCoverage has 3 knots, so it has no knot 4."},
        {taxKnot, "TaxRate has no path, so it has no knot 1 to vary."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        const std::vector<TParamRange> ranges{c.Range};
        // The message is matched as a substring and printed in full when it does not match.
        EXPECT_NE(CheckRangesFitParams(ranges, base).find(c.Says), std::string::npos)
            << CheckRangesFitParams(ranges, base);
        // The same ranges make both the ensemble and the sensitivity throw invalid_argument.
        TEnsembleSettings ensemble;
        ensemble.Sampling.Ranges = ranges;
        ensemble.Sampling.RunCount = 3;
        EXPECT_THROW(RunEnsemble(Workspace(), base, ensemble), std::invalid_argument);
        TSensitivitySettings sensitivity;
        sensitivity.Ranges = ranges;
        EXPECT_THROW(RunSensitivity(Workspace(), base, sensitivity), std::invalid_argument);
    }
    // A month's range in whole months only, and one knot's range once.
    EXPECT_EQ(CheckParamRange(KnotMonthRange(arv, base, 0, -1.5, 2)),
              "The range of ArvCoverage: month of the 2026-03 knot must be given in whole months, not -1.5 to 2.");
    const std::vector<TParamRange> twice{KnotValueRange(arv, base, 1, 0, 1), KnotValueRange(arv, base, 1, 2, 3)};
    EXPECT_EQ(CheckParamRanges(twice), "The range of ArvCoverage at 2027-01 is given twice.");
    const std::vector<TParamRange> valueAndMonth{KnotValueRange(arv, base, 1, 0, 1),
                                                 KnotMonthRange(arv, base, 1, -1, 1)};
    // A value range and a month range on the same knot are two different ranges and are accepted
    // together.
    EXPECT_EQ(CheckParamRanges(valueAndMonth), "");
}

TEST(KnotRanges, ThePercentFillerRangesEachKnotsValueOfAPath)
{
    const TScenarioParams base = OnPath();
    const TPercentFill fill = FillAroundParams(base, 10);
    const std::vector<TParamRange>& ranges = fill.Ranges;
    // Every parameter gets one range, except that ArvCoverage's constant gives way to one range
    // per knot, which is three here.
    ASSERT_EQ(ranges.size(), ScenarioParameters.size() - 1 + 3);
    std::vector<TParamRange> knots;
    for (const TParamRange& range : ranges)
        if (range.Field == Field("ArvCoverage"))
            knots.push_back(range);
    ASSERT_EQ(knots.size(), 3u);
    const double values[] = {10, 40, 50};
    for (std::uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(knots[k].Target, TRangeTarget::KnotValue);
        EXPECT_EQ(knots[k].Knot, k);
        // Each knot's value is ranged 10 % either way: knot 1's value of 40 gives 36 to 44.
        EXPECT_DOUBLE_EQ(knots[k].Low, values[k] * 0.9);
        EXPECT_DOUBLE_EQ(knots[k].High, values[k] * 1.1);
    }
    EXPECT_EQ(CheckRangesFitParams(ranges, base), "");
    // The pessimistic constant 0 is one a percentage cannot move; the path's knots are not.
    const auto unmoved = [](const TPercentFill& f) {
        return std::find(f.Unmoved.begin(), f.Unmoved.end(), Field("ArvCoverage")) != f.Unmoved.end();
    };
    EXPECT_FALSE(unmoved(fill));
    EXPECT_TRUE(unmoved(FillAroundParams(PresetParams(TPreset::Pessimistic), 10)));
    // A knot's range is clipped to the parameter's domain, and named so.
    TScenarioParams full = base;
    // A single knot at 95: 10 % up would reach 104.5, above the top of the domain, so High is
    // clipped to 100 while Low stays at 85.5.
    full.Paths.Set(&TScenarioParams::ArvCoverage, {{{Start, 95}}});
    const TPercentFill clipped = FillAroundParams(full, 10);
    const auto knot = std::find_if(clipped.Clipped.begin(), clipped.Clipped.end(),
                                   [](const TParamRange& range) { return range.Field == Field("ArvCoverage"); });
    ASSERT_NE(knot, clipped.Clipped.end());
    EXPECT_EQ(knot->Target, TRangeTarget::KnotValue);
    EXPECT_EQ(knot->High, 100);
    // The clipped knot appears in the fill's message under its month, with the range it was given.
    EXPECT_NE(PercentFillMessage(clipped).find("ArvCoverage at 2026-01 85.5 … 100"), std::string::npos)
        << PercentFillMessage(clipped);
    // A range typed in place of a knot's filled one takes the parameter out of the fill's message.
    std::vector<TParamRange> typed = clipped.Ranges;
    // Setting the low end to 90 makes the range differ from the filled one, so StillFilled no
    // longer lists ArvCoverage as clipped.
    for (TParamRange& range : typed)
        if (range.Field == Field("ArvCoverage"))
            range.Low = 90;
    const std::vector<TParamRange> still = StillFilled(clipped, typed).Clipped;
    EXPECT_TRUE(std::none_of(still.begin(), still.end(),
                             [](const TParamRange& range) { return range.Field == Field("ArvCoverage"); }));
}
