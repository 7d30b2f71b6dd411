// The decision under uncertainty: paired runs (identical scenarios differ in no
// draw, the shared values are those of a single sampled run, any thread count
// gives the same draws, a failed run leaves its draw out), and the plane, the
// acceptability curves, EVPI and EVPPI on draws made up here with answers
// worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/costeffectiveness.h"
#include "model/errors.h"
#include "model/modelrun.h"
#include "model/model_fixtures.h"

namespace {

TModelWorkspace Workspace()
{
    return MakeWorkspace(
        48, [](std::uint32_t i) { return 20.0 + i; }, [](std::uint32_t i) { return 100.0 + 3.0 * i; });
}

TPairedSettings Settings(const TScenarioParams& base, std::uint64_t runs, unsigned threads)
{
    TPairedSettings settings;
    settings.Sampling = TSamplingPlan{RangesAroundParams(base, 20), runs, 7, TSamplingMethod::LatinHypercube};
    settings.Parallel.Threads = threads;
    return settings;
}

TEST(SharedRanges, DropsWhatTheScenariosSetThemselves)
{
    TScenarioParams a = PresetParams(TPreset::Pessimistic);
    TScenarioParams b = a;
    b.ArvCoverage = a.ArvCoverage + 30;
    const std::vector<TScenarioParams> scenarios = {a, b};
    const std::vector<TParamRange> all = RangesAroundParams(a, 10);
    const std::vector<TParamRange> shared = SharedRanges(scenarios, all);
    EXPECT_EQ(shared.size(), all.size() - 1);
    for (const TParamRange& range : shared)
        EXPECT_NE(std::string(range.Name()), "ArvCoverage");
}

TEST(PairedEnsemble, IdenticalScenariosDifferInNoDraw)
{
    const TModelWorkspace workspace = Workspace();
    const TScenarioParams base = PresetParams(TPreset::Pessimistic);
    const std::vector<TScenarioParams> scenarios = {base, base};
    const TPairedDraws draws = RunPairedEnsemble(workspace, scenarios, Settings(base, 24, 3));
    ASSERT_EQ(draws.Draws, 24u);
    EXPECT_EQ(draws.Failed, 0u);
    const TDecisionSample sample = DecisionSample(CompletedDraws(draws));
    ASSERT_EQ(sample.Draws(), 24u);
    for (const TPlanePoint& p : PlanePoints(sample, 1, 0)) {
        EXPECT_EQ(p.DalysAverted, 0);
        EXPECT_EQ(p.IncrementalCost, 0);
    }
    // The draws do vary.
    EXPECT_NE(draws.At(0, 0).Dalys, draws.At(1, 0).Dalys);
}

// Draw i of each scenario is that scenario's run of the sampled values of draw
// i, its own ArvCoverage kept; the draws do not depend on the thread count.
TEST(PairedEnsemble, SharedValuesAndThreads)
{
    const TModelWorkspace workspace = Workspace();
    TScenarioParams a = PresetParams(TPreset::Pessimistic);
    TScenarioParams b = a;
    b.ArvCoverage = a.ArvCoverage + 30;
    const std::vector<TScenarioParams> scenarios = {a, b};
    const TPairedSettings settings = Settings(a, 16, 1);
    const TPairedDraws one = RunPairedEnsemble(workspace, scenarios, settings);

    TSamplingPlan plan = settings.Sampling;
    plan.Ranges = SharedRanges(scenarios, plan.Ranges);
    const TSampler sampler(plan);
    for (std::uint64_t d : {0u, 5u, 15u}) {
        for (std::size_t s = 0; s < 2; ++s) {
            const TScenarioParams params = sampler.SampleParams(scenarios[s], d);
            EXPECT_EQ(params.ArvCoverage, scenarios[s].ArvCoverage);
            const THealthOutcomes expected = HealthOutcomes(RunOnce(workspace, params), params, 48, settings.Economics);
            EXPECT_EQ(one.At(d, s), expected) << "draw " << d << " scenario " << s;
        }
    }
    for (unsigned threads : {2u, 4u}) {
        TPairedSettings more = settings;
        more.Parallel.Threads = threads;
        const TPairedDraws many = RunPairedEnsemble(workspace, scenarios, more);
        EXPECT_EQ(many.Outcomes, one.Outcomes) << threads << " threads";
        EXPECT_EQ(many.Values, one.Values) << threads << " threads";
    }
}

TEST(PairedEnsemble, FailedDrawIsLeftOut)
{
    const TModelWorkspace workspace = Workspace();
    const TScenarioParams base = PresetParams(TPreset::Pessimistic);
    TScenarioParams other = base;
    other.ArvCoverage = 60;
    const std::vector<TScenarioParams> scenarios = {base, other};
    TPairedSettings settings = Settings(base, 10, 2);
    // The second scenario fails where its sampled tax rate is the highest.
    TSamplingPlan plan = settings.Sampling;
    plan.Ranges = SharedRanges(scenarios, plan.Ranges);
    const TSampler sampler(plan);
    double highest = -1;
    std::uint64_t failing = 0;
    for (std::uint64_t d = 0; d < 10; ++d)
        if (sampler.SampleParams(base, d).TaxRate > highest)
            highest = sampler.SampleParams(base, d).TaxRate, failing = d;
    settings.Model = [highest](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        if (p.ArvCoverage == 60 && p.TaxRate == highest)
            throw TArithmeticError("made to fail", 3);
        RunModel(w, p, r);
    };
    const TPairedDraws draws = RunPairedEnsemble(workspace, scenarios, settings);
    EXPECT_EQ(draws.Failed, 1u);
    ASSERT_TRUE(draws.FirstFailure);
    EXPECT_EQ(draws.FirstFailure->Run, failing);
    EXPECT_EQ(draws.Completed[failing], 0);
    const TPsaDraws psa = CompletedDraws(draws);
    ASSERT_EQ(psa.Draws.size(), 9u);
    EXPECT_EQ(std::count(psa.Draws.begin(), psa.Draws.end(), failing), 0);
    EXPECT_EQ(psa.Parameters.size(), draws.Ranges.size());
    EXPECT_EQ(psa.Values.size(), 9 * draws.Ranges.size());
    const std::size_t k = failing == 0 ? 0 : failing - 1; // a draw before the failing one keeps its place
    EXPECT_EQ(psa.Outcomes[k * 2 + 1], draws.At(psa.Draws[k], 1));
    const TDecisionSample sample = DecisionSample(psa);
    EXPECT_EQ(sample.Draws(), 9u);
    EXPECT_EQ(sample.Parameters[0][k], draws.Values[psa.Draws[k] * draws.Ranges.size()]);
    EXPECT_THROW(RunPairedEnsemble(workspace, {}, settings), std::invalid_argument);
}

// Two scenarios over four draws (cost in billion roubles, DALYs): A costs 0 and
// has 10 DALYs in every draw; B costs 1 and has 7, 9.5, 8, 10.5 DALYs. At a WTP
// of 1 billion roubles a DALY the net benefits are A -10 and B -8, -10.5, -9,
// -11.5: B is best in draws 0 and 2, A in 1 and 3; the means are A -10, B -9.75;
// the expected maximum is -9.25, so EVPI = 0.5. At a WTP of 0 A is best always.
TDecisionSample FourDraws()
{
    TDecisionSample sample;
    sample.Scenarios = 2;
    sample.Cost = {0, 1, 0, 1, 0, 1, 0, 1};
    sample.Dalys = {10, 7, 10, 9.5, 10, 8, 10, 10.5};
    sample.Parameters = {
        {1, 3, 2, 4},     // decides alone: its blocks {0, 2} and {1, 3} each have one best scenario
        {1, 2, 2.5, 1.5}, // tells nothing: in its blocks {0, 3} and {1, 2} B is best on average
        {5, 5, 5, 5},     // does not vary
    };
    return sample;
}

TEST(DecisionCurves, FourDrawsByHand)
{
    const TDecisionSample sample = FourDraws();
    const std::vector<double> wtp = {0, 1e9};
    const TDecisionCurves curves = DecisionCurves(sample, wtp);
    ASSERT_EQ(curves.Acceptability.size(), 2u);
    EXPECT_EQ(curves.Acceptability[0], (std::vector<double>{1, 0.5}));
    EXPECT_EQ(curves.Acceptability[1], (std::vector<double>{0, 0.5}));
    EXPECT_EQ(curves.Frontier, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(curves.Evpi[0], 0);
    EXPECT_DOUBLE_EQ(curves.Evpi[1], 0.5);
    EXPECT_DOUBLE_EQ(Evpi(sample, 1e9), 0.5);
}

TEST(Evppi, DecidingIrrelevantAndConstantParameters)
{
    const TDecisionSample sample = FourDraws();
    EXPECT_DOUBLE_EQ(Evppi(sample, sample.Parameters[0], 1e9), Evpi(sample, 1e9));
    EXPECT_EQ(Evppi(sample, sample.Parameters[1], 1e9), 0);
    EXPECT_EQ(Evppi(sample, sample.Parameters[2], 1e9), 0);
    // One block per draw is perfect information about every draw.
    EXPECT_DOUBLE_EQ(Evppi(sample, sample.Parameters[1], 1e9, 4), 0.5);
    EXPECT_EQ(Evppi(sample, sample.Parameters[0], 0), 0);
}

// The same four draws as a paired analysis gives them, and its CSV.
TEST(DecisionAnalysis, FourDrawsAsCsv)
{
    const TDecisionSample sample = FourDraws();
    TPsaDraws psa;
    psa.Scenarios = 2;
    psa.Parameters = {"TransmissionIdu"};
    psa.Draws = {0, 1, 2, 3};
    psa.Values = sample.Parameters[0];
    for (std::size_t k = 0; k < sample.Cost.size(); ++k) {
        THealthOutcomes o;
        o.ProgrammeCost = sample.Cost[k];
        o.Dalys = sample.Dalys[k];
        psa.Outcomes.push_back(o);
    }
    THealthEconomicsSettings settings;
    settings.Wtp = 1e9;
    settings.WtpFrom = 0;
    settings.WtpTo = 1e9;
    settings.WtpSteps = 2;
    const TDecisionAnalysis analysis = AnalyseDecision(psa, 0, settings);
    EXPECT_EQ(analysis.Draws, 4u);
    EXPECT_TRUE(analysis.Plane[0].empty());
    ASSERT_EQ(analysis.Plane[1].size(), 4u);
    EXPECT_EQ(analysis.Plane[1][1].DalysAverted, 0.5);
    EXPECT_EQ(analysis.Plane[1][1].IncrementalCost, 1);
    EXPECT_DOUBLE_EQ(analysis.EvpiAtWtp, 0.5);
    ASSERT_EQ(analysis.Evppi.size(), 1u);
    EXPECT_DOUBLE_EQ(analysis.Evppi[0], 0.5);

    const std::string csv = DecisionCsv(analysis, {"A, the reference", "B"});
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "Kind,Scenario,Draw,WTP (roubles per DALY),Parameter,X,Y");
    for (const char* line : {"\nplane,B,1,,,0.5,1\n", "\nellipse,B,0,", "\nacceptability,\"A, the reference\",,0,,1,\n",
                             "\nacceptability,B,,1e+09,,0.5,\n", "\nfrontier,B,,1e+09,,,\n", "\nevpi,,,1e+09,,0.5,\n",
                             "\nevppi,,,1e+09,TransmissionIdu,0.5,\n"})
        EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;
    EXPECT_EQ(csv.find("plane,\"A"), std::string::npos);
}

// Four corners of a square of side 2: mean (1, 1), variances 4/3, no
// covariance; the outline lies where the squared Mahalanobis distance is the
// chi-squared 95 % quantile with two degrees of freedom, 5.991.
TEST(CostEffectivenessPlane, EllipseOfFourCorners)
{
    const std::vector<TPlanePoint> points = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    const TPlaneEllipse e = FitEllipse(points);
    EXPECT_DOUBLE_EQ(e.MeanX, 1);
    EXPECT_DOUBLE_EQ(e.MeanY, 1);
    EXPECT_DOUBLE_EQ(e.Sxx, 4.0 / 3);
    EXPECT_DOUBLE_EQ(e.Syy, 4.0 / 3);
    EXPECT_DOUBLE_EQ(e.Sxy, 0);
    const std::vector<TPlanePoint> outline = EllipseOutline(e, 9);
    ASSERT_EQ(outline.size(), 9u);
    EXPECT_EQ(outline.front().DalysAverted, outline.back().DalysAverted);
    for (const TPlanePoint& p : outline) {
        const double dx = p.DalysAverted - 1, dy = p.IncrementalCost - 1;
        EXPECT_NEAR((dx * dx + dy * dy) / (4.0 / 3), 5.991464547107979, 1e-12);
    }
    // A tilted cloud: the outline follows the covariance.
    const std::vector<TPlanePoint> tilted = {{0, 0}, {1, 2}, {2, 3}, {3, 7}};
    const TPlaneEllipse t = FitEllipse(tilted);
    const double det = t.Sxx * t.Syy - t.Sxy * t.Sxy;
    for (const TPlanePoint& p : EllipseOutline(t)) {
        const double dx = p.DalysAverted - t.MeanX, dy = p.IncrementalCost - t.MeanY;
        EXPECT_NEAR((t.Syy * dx * dx - 2 * t.Sxy * dx * dy + t.Sxx * dy * dy) / det, 5.991464547107979, 1e-9);
    }
}

} // namespace
