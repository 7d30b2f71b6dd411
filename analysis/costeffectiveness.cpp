/*
 * Runs a paired probabilistic sensitivity analysis and turns its draws into decision measures.
 * RunPairedEnsemble samples the ranges that act alike in every scenario once per draw and runs
 * each scenario on that draw, in lockstep batches on worker threads. CompletedDraws keeps the
 * draws whose every scenario ran, and DecisionSample flattens them into cost and DALY arrays
 * indexed draw * Scenarios + scenario. From that sample AnalyseDecision builds each scenario's
 * cost-effectiveness plane and 95 % ellipse against a reference, the acceptability curves, the
 * frontier, EVPI over a willingness-to-pay grid and one EVPPI per parameter. DecisionCsv writes
 * all of these as rows of one CSV table.
 */
#include "analysis/costeffectiveness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include "analysis/runbatch.h"
#include "model/errors.h"
#include "model/lockstep.h"
#include "model/modelrun.h"
#include "model/resultsio.h"

// Keeps a range only where one drawn value changes every scenario in the same way. A range aimed
// at a constant is dropped when the first scenario has a path for that member, since the constant
// is not read then. Any range is dropped when the scenarios differ in that constant or in its
// path: with TransmissionIdu 0.1 in one scenario and 0.2 in another, that range goes. scenarios
// must not be empty, because front() is read.
std::vector<TParamRange> SharedRanges(std::span<const TScenarioParams> scenarios, std::span<const TParamRange> ranges)
{
    std::vector<TParamRange> shared;
    for (const TParamRange& range : ranges) {
        const auto member = range.Member();
        // The same constant and the same path (or none) in every scenario.
        const auto path = [member](const TScenarioParams& p) {
            const TParamPath* found = p.Paths.Find(member);
            return found ? std::optional<TParamPath>(*found) : std::nullopt;
        };
        // A constant's range does nothing where the parameter follows a path.
        const bool moves = range.Target != TRangeTarget::Constant || !path(scenarios.front());
        // The && skips the comparison over all scenarios once moves is false.
        const bool same = moves && std::all_of(scenarios.begin(), scenarios.end(), [&](const TScenarioParams& p) {
                              return p.*member == scenarios.front().*member && path(p) == path(scenarios.front());
                          });
        if (same)
            shared.push_back(range);
    }
    return shared;
}

namespace {

// Per-thread state: the batch is reused for every block of draws the thread takes, and
// FirstFailure holds the failure with the lowest draw number that thread met.
struct TPairedWorker {
    TRunBatch Batch;
    std::uint64_t Failed = 0;
    std::optional<TRunFailure> FirstFailure;
};

} // namespace

TPairedDraws RunPairedEnsemble(const TModelWorkspace& workspace, std::span<const TScenarioParams> scenarios,
                               const TPairedSettings& settings)
{
    if (scenarios.empty())
        throw std::invalid_argument("A paired analysis needs at least one scenario.");
    CheckAnalysisPeriod(workspace);
    if (const std::string problem = CheckHealthEconomicsSettings(settings.Economics); !problem.empty())
        throw std::invalid_argument(problem);
    TSamplingPlan plan = settings.Sampling;
    // The ranges are narrowed before the check and before the sampler is built, so the sampler
    // draws only the shared ranges and draws.Ranges names the same columns as Values.
    plan.Ranges = SharedRanges(scenarios, plan.Ranges);
    if (const std::string message = CheckRangesFitParams(plan.Ranges, scenarios.front()); !message.empty())
        throw std::invalid_argument(message);
    const TSampler sampler(plan);

    TPairedDraws draws;
    draws.Scenarios = scenarios.size();
    draws.Ranges = plan.Ranges;
    const std::size_t rangeCount = plan.Ranges.size();
    const std::uint64_t runs = plan.RunCount;
    // Values holds runs x rangeCount numbers and Outcomes holds runs x scenarios records, each
    // draw owning one row of both.
    draws.Values.assign(runs * rangeCount, 0.0);
    draws.Outcomes.assign(runs * scenarios.size(), THealthOutcomes{});
    draws.Completed.assign(runs, 0);
    const auto months = static_cast<std::size_t>(workspace.MonthCount);

    std::vector<TPairedWorker> workers(ParallelThreadCount(settings.Parallel, runs));
    // Each draw writes only its own slots; the draws, not the threads, fix every value.
    std::vector<std::uint8_t> made(runs, 0);
    // A batch of draws at once, scenario by scenario: the draws of the batch
    // whose runs have all completed so far run the next scenario together.
    const auto work = [&](unsigned thread, std::uint64_t first, std::uint64_t last) {
        TPairedWorker& worker = workers[thread];
        const auto count = static_cast<std::size_t>(last - first);
        // completed[i] stays true while every scenario so far has run for draw first + i; the
        // arrays have MaxLockstepWidth lanes, so a block must not be longer than that.
        std::array<bool, MaxLockstepWidth> completed{};
        completed.fill(true);
        for (std::size_t s = 0; s < scenarios.size(); ++s) {
            std::array<TScenarioParams, MaxLockstepWidth> params;
            std::array<const TScenarioParams*, MaxLockstepWidth> sets{};
            std::array<std::uint64_t, MaxLockstepWidth> lanes{}; // the draw of each set
            std::size_t n = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (!completed[i])
                    continue;
                const std::uint64_t draw = first + i;
                const std::span<double> values(draws.Values.data() + draw * rangeCount, rangeCount);
                // The sample depends on the draw number, not the thread, and each scenario
                // rewrites the draw's row of Values.
                params[n] = sampler.SampleParams(scenarios[s], draw, values);
                sets[n] = &params[n];
                // lanes maps batch slot n back to the draw's offset in the block, since skipped
                // draws leave gaps.
                lanes[n++] = i;
            }
            worker.Batch.Run(workspace, std::span(sets.data(), n), settings.Model);
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint64_t draw = first + lanes[k];
                // A failed draw is left out of every later scenario. Keeping the lowest failing
                // draw makes the reported failure independent of how draws were spread over
                // threads.
                if (const std::optional<TArithmeticError>& failure = worker.Batch.Failure(k)) {
                    completed[lanes[k]] = false;
                    ++worker.Failed;
                    if (!worker.FirstFailure || draw < worker.FirstFailure->Run)
                        worker.FirstFailure = TRunFailure{draw, failure->what(), params[k]};
                    continue;
                }
                draws.Outcomes[draw * scenarios.size() + s] =
                    HealthOutcomes(worker.Batch.Results(k), params[k], months, settings.Economics);
            }
        }
        // Written only after every scenario, so a draw counts as completed only when all its runs
        // succeeded.
        for (std::size_t i = 0; i < count; ++i) {
            draws.Completed[first + i] = completed[i] ? 1 : 0;
            made[first + i] = 1;
        }
    };
    TParallelControl control = settings.Parallel;
    control.Threads = static_cast<unsigned>(workers.size());
    // Blocks are as long as one batch's capacity; RunParallelBatches returns false when the run
    // was stopped.
    draws.Cancelled = !RunParallelBatches(0, runs, workers.front().Batch.Capacity(), control, work);
    for (TPairedWorker& worker : workers) {
        draws.Failed += worker.Failed;
        // Merges the workers' failures, again keeping the one with the lowest draw number.
        if (worker.FirstFailure && (!draws.FirstFailure || worker.FirstFailure->Run < draws.FirstFailure->Run))
            draws.FirstFailure = std::move(worker.FirstFailure);
    }
    draws.Draws = static_cast<std::uint64_t>(std::count(made.begin(), made.end(), std::uint8_t{1}));
    return draws;
}

// Only cost and DALYs are filled in, so NetBenefit sees those two fields and defaults for the
// rest.
double TDecisionSample::Benefit(std::size_t draw, std::size_t s, double wtp) const
{
    THealthOutcomes o;
    o.ProgrammeCost = Cost[draw * Scenarios + s];
    o.Dalys = Dalys[draw * Scenarios + s];
    return NetBenefit(o, wtp);
}

// Skips every draw that failed in any scenario or was never made. psa.Draws keeps the draws'
// original numbers, with their Values and Outcomes rows packed in the same order.
TPsaDraws CompletedDraws(const TPairedDraws& draws)
{
    TPsaDraws psa;
    psa.Scenarios = draws.Scenarios;
    for (const TParamRange& range : draws.Ranges)
        psa.Parameters.emplace_back(RangeLabel(range));
    const std::size_t rangeCount = draws.Ranges.size();
    for (std::uint64_t d = 0; d < draws.Completed.size(); ++d) {
        if (draws.Completed[d] == 0)
            continue;
        psa.Draws.push_back(d);
        psa.Values.insert(psa.Values.end(), draws.Values.begin() + static_cast<std::ptrdiff_t>(d * rangeCount),
                          draws.Values.begin() + static_cast<std::ptrdiff_t>((d + 1) * rangeCount));
        for (std::size_t s = 0; s < draws.Scenarios; ++s)
            psa.Outcomes.push_back(draws.At(d, s));
    }
    return psa;
}

// Transposes the parameter values into one vector per parameter, indexed by position among the
// kept draws.
TDecisionSample DecisionSample(const TPsaDraws& draws)
{
    TDecisionSample sample;
    sample.Scenarios = draws.Scenarios;
    for (const THealthOutcomes& o : draws.Outcomes) {
        sample.Cost.push_back(o.ProgrammeCost);
        sample.Dalys.push_back(o.Dalys);
    }
    const std::size_t rangeCount = draws.Parameters.size();
    sample.Parameters.assign(rangeCount, std::vector<double>(draws.Draws.size()));
    for (std::size_t k = 0; k < draws.Draws.size(); ++k)
        for (std::size_t r = 0; r < rangeCount; ++r)
            sample.Parameters[r][k] = draws.Values[k * rangeCount + r];
    return sample;
}

// Signs are set so that averting DALYs and spending more are both positive: with the reference at
// 100 DALYs and the scenario at 90, DalysAverted is 10.
std::vector<TPlanePoint> PlanePoints(const TDecisionSample& sample, std::size_t scenario, std::size_t reference)
{
    std::vector<TPlanePoint> points(sample.Draws());
    const std::size_t n = sample.Scenarios;
    for (std::size_t d = 0; d < points.size(); ++d) {
        points[d].DalysAverted = sample.Dalys[d * n + reference] - sample.Dalys[d * n + scenario];
        points[d].IncrementalCost = sample.Cost[d * n + scenario] - sample.Cost[d * n + reference];
    }
    return points;
}

// Means come first, then the sample covariance with divisor n - 1. No points give all zeros; one
// point gives its position with zero spreads.
TPlaneEllipse FitEllipse(std::span<const TPlanePoint> points)
{
    TPlaneEllipse e;
    const auto n = static_cast<double>(points.size());
    if (points.empty())
        return e;
    for (const TPlanePoint& p : points) {
        e.MeanX += p.DalysAverted;
        e.MeanY += p.IncrementalCost;
    }
    e.MeanX /= n;
    e.MeanY /= n;
    if (points.size() < 2)
        return e;
    for (const TPlanePoint& p : points) {
        const double dx = p.DalysAverted - e.MeanX;
        const double dy = p.IncrementalCost - e.MeanY;
        e.Sxx += dx * dx;
        e.Sxy += dx * dy;
        e.Syy += dy * dy;
    }
    e.Sxx /= n - 1;
    e.Sxy /= n - 1;
    e.Syy /= n - 1;
    return e;
}

// Maps a circle of radius sqrt(-2 ln 0.05), about 2.45, through the Cholesky factor onto the
// covariance ellipse around the means. With count 5 the angles are 0, pi/2, pi, 3pi/2 and 0 again.
std::vector<TPlanePoint> EllipseOutline(const TPlaneEllipse& e, std::size_t count)
{
    // The 95 % quantile of the chi-squared distribution with two degrees of
    // freedom: -2 ln 0.05.
    const double scale = std::sqrt(-2 * std::log(0.05));
    // The Cholesky factor of the covariance.
    const double l11 = std::sqrt(std::max(0.0, e.Sxx));
    const double l21 = l11 > 0 ? e.Sxy / l11 : 0.0;
    // The max with 0 keeps rounding from taking the root of a slightly negative number when the
    // two coordinates are almost fully correlated.
    const double l22 = std::sqrt(std::max(0.0, e.Syy - l21 * l21));
    std::vector<TPlanePoint> outline(std::max<std::size_t>(count, 2));
    for (std::size_t i = 0; i < outline.size(); ++i) {
        // The last point reuses angle 0 so the outline closes exactly on its first point.
        const double angle =
            i + 1 == outline.size() ? 0.0 : 2 * std::numbers::pi * static_cast<double>(i) / (outline.size() - 1);
        const double u = scale * std::cos(angle);
        const double v = scale * std::sin(angle);
        outline[i] = {e.MeanX + l11 * u, e.MeanY + l21 * u + l22 * v};
    }
    return outline;
}

namespace {

// The scenario with the highest of values (of equal ones, the first).
std::size_t BestOf(std::span<const double> values)
{
    return static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

// The expected net benefit of each scenario over draws [first, last) of order
// (the draws in the order given; all of them when order is empty).
std::vector<double> MeanBenefits(const TDecisionSample& sample, std::span<const std::size_t> order, std::size_t first,
                                 std::size_t last, double wtp)
{
    std::vector<double> means(sample.Scenarios, 0.0);
    for (std::size_t k = first; k < last; ++k) {
        const std::size_t d = order.empty() ? k : order[k];
        for (std::size_t s = 0; s < sample.Scenarios; ++s)
            means[s] += sample.Benefit(d, s, wtp);
    }
    for (double& m : means)
        m /= static_cast<double>(last - first);
    return means;
}

} // namespace

// The expected maximum less the maximum expectation; a difference within the
// rounding of sums of the net benefits is no value at all.
double ValueOfInformation(double expectedMax, double maxExpected)
{
    // With expectedMax 1e9 and maxExpected 1e9 - 1e-4 the threshold is 1e-3, so the result is 0
    // and not a rounding residue.
    const double value = expectedMax - maxExpected;
    return value > 1e-12 * std::max(std::abs(expectedMax), std::abs(maxExpected)) ? value : 0.0;
}

// Mean over draws of the best scenario's benefit, less the best mean benefit. With two draws where
// A gives 10 and 0 and B gives 0 and 10, this is 10 - 5 = 5.
double Evpi(const TDecisionSample& sample, double wtp)
{
    const std::size_t draws = sample.Draws();
    if (draws == 0)
        return 0;
    std::vector<double> benefits(sample.Scenarios);
    double expectedMax = 0;
    for (std::size_t d = 0; d < draws; ++d) {
        for (std::size_t s = 0; s < sample.Scenarios; ++s)
            benefits[s] = sample.Benefit(d, s, wtp);
        expectedMax += benefits[BestOf(benefits)];
    }
    expectedMax /= static_cast<double>(draws);
    const std::vector<double> means = MeanBenefits(sample, {}, 0, draws, wtp);
    return ValueOfInformation(expectedMax, means[BestOf(means)]);
}

// For each willingness to pay, a scenario's acceptability is the share of draws in which it has
// the highest net benefit, ties going to the lower index. The frontier is the scenario with the
// highest mean. With no draws, acceptability stays 0 and the frontier is scenario 0.
TDecisionCurves DecisionCurves(const TDecisionSample& sample, std::span<const double> wtp)
{
    TDecisionCurves curves;
    curves.Wtp.assign(wtp.begin(), wtp.end());
    curves.Acceptability.assign(sample.Scenarios, std::vector<double>(wtp.size(), 0.0));
    const std::size_t draws = sample.Draws();
    std::vector<double> benefits(sample.Scenarios);
    for (std::size_t w = 0; w < wtp.size(); ++w) {
        std::vector<std::uint64_t> wins(sample.Scenarios, 0);
        for (std::size_t d = 0; d < draws; ++d) {
            for (std::size_t s = 0; s < sample.Scenarios; ++s)
                benefits[s] = sample.Benefit(d, s, wtp[w]);
            ++wins[BestOf(benefits)];
        }
        for (std::size_t s = 0; s < sample.Scenarios && draws != 0; ++s)
            curves.Acceptability[s][w] = static_cast<double>(wins[s]) / static_cast<double>(draws);
        const std::vector<double> means =
            draws != 0 ? MeanBenefits(sample, {}, 0, draws, wtp[w]) : std::vector<double>(sample.Scenarios, 0.0);
        curves.Frontier.push_back(BestOf(means));
        curves.Evpi.push_back(Evpi(sample, wtp[w]));
    }
    return curves;
}

// Sorts the draws by the parameter, cuts them into about blocks groups and adds up each group's
// best mean benefit weighted by the group's size. With 100 draws and blocks 0 there are 10 groups
// of 10. A parameter of the wrong length gives 0.
double Evppi(const TDecisionSample& sample, std::span<const double> parameter, double wtp, std::size_t blocks)
{
    const std::size_t draws = sample.Draws();
    if (draws == 0 || parameter.size() != draws)
        return 0;
    if (blocks == 0)
        blocks = static_cast<std::size_t>(std::lround(std::sqrt(static_cast<double>(draws))));
    // blocks can be no more than draws, so every group holds at least one draw.
    blocks = std::clamp<std::size_t>(blocks, 1, draws);
    std::vector<std::size_t> order(draws);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return parameter[a] < parameter[b]; });
    // Equal values stay in one block: a parameter that does not vary tells
    // nothing, and draws in the order they were made must not pose as a signal.
    double expectedMax = 0;
    for (std::size_t b = 0, first = 0; b < blocks && first < draws; ++b) {
        // The end is at least first + 1 and moves past runs of equal values. Ties can use up the
        // draws before every block is made, so there may be fewer groups than blocks.
        std::size_t last = std::max(first + 1, (b + 1) * draws / blocks);
        while (last < draws && parameter[order[last]] == parameter[order[last - 1]])
            ++last;
        const std::vector<double> means = MeanBenefits(sample, order, first, last, wtp);
        expectedMax += means[BestOf(means)] * static_cast<double>(last - first);
        first = last;
    }
    expectedMax /= static_cast<double>(draws);
    const std::vector<double> means = MeanBenefits(sample, {}, 0, draws, wtp);
    return ValueOfInformation(expectedMax, means[BestOf(means)]);
}

// The reference's own entries in Plane and Ellipses stay empty. Evppi is computed at settings.Wtp,
// one value per parameter in the order of Parameters.
TDecisionAnalysis AnalyseDecision(const TPsaDraws& draws, std::size_t reference,
                                  const THealthEconomicsSettings& settings)
{
    const TDecisionSample sample = DecisionSample(draws);
    TDecisionAnalysis analysis;
    analysis.Reference = reference;
    analysis.Draws = sample.Draws();
    analysis.Plane.resize(sample.Scenarios);
    analysis.Ellipses.resize(sample.Scenarios);
    for (std::size_t s = 0; s < sample.Scenarios; ++s) {
        if (s == reference)
            continue;
        analysis.Plane[s] = PlanePoints(sample, s, reference);
        analysis.Ellipses[s] = FitEllipse(analysis.Plane[s]);
    }
    const std::vector<double> grid = WtpGrid(settings);
    analysis.Curves = DecisionCurves(sample, grid);
    analysis.Wtp = settings.Wtp;
    analysis.EvpiAtWtp = Evpi(sample, settings.Wtp);
    analysis.Parameters = draws.Parameters;
    for (const std::vector<double>& values : sample.Parameters)
        analysis.Evppi.push_back(Evppi(sample, values, settings.Wtp));
    return analysis;
}

// Each row has a Kind and leaves the columns it does not use empty. A scenario without a name is
// written as its 1-based number.
std::string DecisionCsv(const TDecisionAnalysis& analysis, const std::vector<std::string>& names)
{
    std::string out = "Kind,Scenario,Draw,WTP (roubles per DALY),Parameter,X,Y\n";
    const auto name = [&](std::size_t s) { return CsvField(s < names.size() ? names[s] : std::to_string(s + 1)); };
    const auto number = [](double v) { return FormatRoundTrip(v); };
    for (std::size_t s = 0; s < analysis.Plane.size(); ++s) {
        for (std::size_t d = 0; d < analysis.Plane[s].size(); ++d)
            out += "plane," + name(s) + ',' + std::to_string(d) + ",,," + number(analysis.Plane[s][d].DalysAverted) +
                   ',' + number(analysis.Plane[s][d].IncrementalCost) + '\n';
        // No ellipse is written below two points, where the covariance is all zero; this also
        // skips the reference's empty plane.
        if (analysis.Plane[s].size() < 2)
            continue;
        const std::vector<TPlanePoint> outline = EllipseOutline(analysis.Ellipses[s]);
        for (std::size_t k = 0; k < outline.size(); ++k)
            out += "ellipse," + name(s) + ',' + std::to_string(k) + ",,," + number(outline[k].DalysAverted) + ',' +
                   number(outline[k].IncrementalCost) + '\n';
    }
    const TDecisionCurves& curves = analysis.Curves;
    for (std::size_t w = 0; w < curves.Wtp.size(); ++w) {
        for (std::size_t s = 0; s < curves.Acceptability.size(); ++s)
            out += "acceptability," + name(s) + ",," + number(curves.Wtp[w]) + ",," +
                   number(curves.Acceptability[s][w]) + ",\n";
        out += "frontier," + name(curves.Frontier[w]) + ",," + number(curves.Wtp[w]) + ",,,\n";
        out += "evpi,,," + number(curves.Wtp[w]) + ",," + number(curves.Evpi[w]) + ",\n";
    }
    for (std::size_t r = 0; r < analysis.Evppi.size(); ++r)
        out += "evppi,,," + number(analysis.Wtp) + ',' + CsvField(analysis.Parameters[r]) + ',' +
               number(analysis.Evppi[r]) + ",\n";
    return out;
}
