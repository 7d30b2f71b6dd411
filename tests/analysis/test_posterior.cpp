// The posterior: priors against their closed forms, the quick (Laplace) and
// the full (IMIS) posterior of a conjugate Poisson-gamma model whose answer
// is known, a correlated target, determinism over thread counts, Cancel
// keeping the last complete step and a resumed fit giving the same draws.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>

#include "analysis/calibration_fixture.h"
#include "analysis/ensemble.h"
#include "analysis/likelihood.h"
#include "analysis/posterior.h"
#include "support/tempdir.h"

namespace {

// Counts y_i ~ Poisson(rate) with a gamma(shape 2, rate 0.5) prior on the
// rate, the gamma factor carried by the likelihood so that the posterior over
// a wide uniform prior is the conjugate gamma(2 + sum y, 0.5 + n) =
// gamma(22, 5.5): mean 4, variance 22 / 5.5^2; its mode 21 / 5.5 and the
// curvature of its log there (21 / mode^2) give the Laplace normal.
constexpr double Counts[] = {3, 5, 4, 6, 2};
constexpr double PriorShape = 2, PriorRate = 0.5;
constexpr double PosteriorShape = PriorShape + 20, PosteriorRate = PriorRate + 5;

double LogFactorial(double y) { return std::lgamma(y + 1); }

// The terms without the rate, summed once: std::lgamma may set the global
// signgam, so it stays off the worker threads.
double PoissonGammaConstant()
{
    static const double constant = [] {
        double sum = PriorShape * std::log(PriorRate) - std::lgamma(PriorShape);
        for (double y : Counts)
            sum -= LogFactorial(y);
        return sum;
    }();
    return constant;
}

double PoissonGammaLogLikelihood(std::span<const double> x, TRunResults&)
{
    const double rate = x[0];
    double value = (PriorShape - 1) * std::log(rate) - PriorRate * rate + PoissonGammaConstant();
    for (double y : Counts)
        value += y * std::log(rate) - rate;
    return value;
}

TPosteriorSettings PoissonGammaSettings(TPosteriorMethod method)
{
    PoissonGammaConstant();
    TPosteriorSettings s;
    s.Method = method;
    s.Params = {{"Rate", 0.01, 40.0, {}}};
    s.Imis = {2000, 200, 50, 2000};
    s.LaplaceDraws = 4000;
    s.Optimum = {(PosteriorShape - 1) / PosteriorRate};
    s.Seed = 7;
    return s;
}

double Mean(const TPosteriorResult& r, std::size_t k)
{
    double sum = 0;
    for (const auto& d : r.Draws)
        sum += d[k];
    return sum / static_cast<double>(r.Draws.size());
}

double Variance(const TPosteriorResult& r, std::size_t k)
{
    const double m = Mean(r, k);
    double sum = 0;
    for (const auto& d : r.Draws)
        sum += (d[k] - m) * (d[k] - m);
    return sum / static_cast<double>(r.Draws.size() - 1);
}

TEST(PosteriorConjugate, ImisGivesTheGammaPosterior)
{
    const TPosteriorResult r = SamplePosterior(PoissonGammaLogLikelihood, PoissonGammaSettings(TPosteriorMethod::Imis));
    const double mean = PosteriorShape / PosteriorRate, variance = PosteriorShape / (PosteriorRate * PosteriorRate);
    // 2000 resampled draws: the mean's standard error is about 0.02.
    EXPECT_NEAR(Mean(r, 0), mean, 0.08);
    EXPECT_NEAR(Variance(r, 0) / variance, 1.0, 0.12);
    // The evidence: the uniform prior's 1 / (40 - 0.01) times the gamma-Poisson
    // marginal b^a / G(a) G(a + sum y) / (b + n)^(a + sum y) / prod y!.
    double evidence = -std::log(40 - 0.01) + PriorShape * std::log(PriorRate) - std::lgamma(PriorShape) +
                      std::lgamma(PosteriorShape) - PosteriorShape * std::log(PosteriorRate);
    for (double y : Counts)
        evidence -= LogFactorial(y);
    EXPECT_NEAR(r.LogMarginalLikelihood, evidence, 0.05);
    EXPECT_GT(r.EffectiveSampleSize, 200);
    EXPECT_TRUE(PosteriorWarning(r).empty()) << PosteriorWarning(r);
    EXPECT_EQ(r.ModelRuns, 2000 + 200 * static_cast<std::uint64_t>(r.Steps));
    EXPECT_EQ(r.Draws.size(), 2000u);
    EXPECT_LT(r.Marginals[0].Low, r.Marginals[0].Median);
    EXPECT_LT(r.Marginals[0].Median, r.Marginals[0].High);
}

TEST(PosteriorConjugate, LaplaceGivesTheNormalAtTheMode)
{
    const TPosteriorResult r =
        SamplePosterior(PoissonGammaLogLikelihood, PoissonGammaSettings(TPosteriorMethod::Laplace));
    const double mode = (PosteriorShape - 1) / PosteriorRate;
    const double variance = mode * mode / (PosteriorShape - 1);
    EXPECT_NEAR(Mean(r, 0), mode, 0.05);
    EXPECT_NEAR(Variance(r, 0) / variance, 1.0, 0.08);
    EXPECT_EQ(r.Draws.size(), 4000u);
    EXPECT_DOUBLE_EQ(r.MaxWeight, 1.0 / 4000);
}

// A narrow correlated normal target in two parameters over [0, 10]^2:
// centre (3, 6), standard deviations 0.1 and 0.2, correlation 0.9 — the
// prior alone leaves almost no weight there, so IMIS needs steps.
double CorrelatedLogLikelihood(std::span<const double> x, TRunResults&)
{
    const double a = (x[0] - 3) / 0.1, b = (x[1] - 6) / 0.2, rho = 0.9;
    return -0.5 * (a * a - 2 * rho * a * b + b * b) / (1 - rho * rho);
}

TPosteriorSettings CorrelatedSettings()
{
    TPosteriorSettings s;
    s.Method = TPosteriorMethod::Imis;
    s.Params = {{"A", 0, 10, {}}, {"B", 0, 10, {}}};
    s.Imis = {1000, 100, 60, 500};
    s.Seed = 11;
    return s;
}

TEST(PosteriorImis, FindsANarrowCorrelatedTarget)
{
    const TPosteriorResult r = SamplePosterior(CorrelatedLogLikelihood, CorrelatedSettings());
    EXPECT_GT(r.Steps, 2u);
    EXPECT_NEAR(r.Marginals[0].Median, 3, 0.03);
    EXPECT_NEAR(r.Marginals[1].Median, 6, 0.06);
    EXPECT_NEAR(r.Correlation[1], 0.9, 0.07);
    EXPECT_DOUBLE_EQ(r.Correlation[1], r.Correlation[2]);
    // Type-7 2.5 % .. 97.5 % of a normal with sd 0.1: about +-0.196.
    EXPECT_NEAR(r.Marginals[0].High - r.Marginals[0].Low, 2 * 1.96 * 0.1, 0.06);
}

TEST(PosteriorImis, SameDrawsOnAnyNumberOfThreads)
{
    TPosteriorSettings s = CorrelatedSettings();
    s.Parallel.Threads = 1;
    const TPosteriorResult one = SamplePosterior(CorrelatedLogLikelihood, s);
    for (unsigned threads : {2u, 7u}) {
        s.Parallel.Threads = threads;
        const TPosteriorResult many = SamplePosterior(CorrelatedLogLikelihood, s);
        EXPECT_EQ(many.Draws, one.Draws) << threads << " threads";
        EXPECT_EQ(many.DrawWeights, one.DrawWeights);
        EXPECT_EQ(many.LogMarginalLikelihood, one.LogMarginalLikelihood);
        EXPECT_EQ(many.Steps, one.Steps);
    }
}

TEST(PosteriorImis, CancelKeepsTheLastCompleteStepAndAResumeEndsAsAnUninterruptedFit)
{
    TTempDir dir;
    TPosteriorSettings s = CorrelatedSettings();
    s.Parallel.Threads = 2;
    s.CheckpointFile = (dir.Path() / "whole.chk").string();
    const TPosteriorResult whole = SamplePosterior(CorrelatedLogLikelihood, s);
    ASSERT_GT(whole.Steps, 3u);
    EXPECT_FALSE(whole.ResumedFromCheckpoint);

    // Cancelled when step 3 is about to be reported: steps 1 and 2 are complete.
    s.CheckpointFile = (dir.Path() / "cut.chk").string();
    std::atomic<bool> cancel{false};
    s.Parallel.Cancel = &cancel;
    s.Parallel.Progress = [&](std::uint64_t done, std::uint64_t) {
        if (done >= 3)
            cancel = true;
        return !cancel.load();
    };
    const TPosteriorResult cut = SamplePosterior(CorrelatedLogLikelihood, s);
    EXPECT_TRUE(cut.Cancelled);
    EXPECT_EQ(cut.Steps, 2u);
    EXPECT_EQ(cut.ModelRuns, 1000u + 2 * 100);
    EXPECT_EQ(cut.Draws.size(), 500u);

    // A write cut short after the last complete step is ignored on resume.
    {
        std::ofstream(s.CheckpointFile, std::ios::app) << "step\npoint 1 2";
    }
    cancel = false;
    s.Parallel.Progress = {};
    const TPosteriorResult resumed = SamplePosterior(CorrelatedLogLikelihood, s);
    EXPECT_TRUE(resumed.ResumedFromCheckpoint);
    EXPECT_FALSE(resumed.Cancelled);
    EXPECT_EQ(resumed.Steps, whole.Steps);
    EXPECT_EQ(resumed.Draws, whole.Draws);
    EXPECT_EQ(resumed.LogMarginalLikelihood, whole.LogMarginalLikelihood);

    // A checkpoint of other settings is refused, naming the file.
    s.Seed = 12;
    try {
        SamplePosterior(CorrelatedLogLikelihood, s);
        FAIL() << "a checkpoint of another fit was used";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("cut.chk"), std::string::npos) << e.what();
    }
}

TEST(PosteriorImis, EveryRunFailingIsAnError)
{
    const TLogLikelihoodFn failing = [](std::span<const double>, TRunResults&) {
        return -std::numeric_limits<double>::infinity();
    };
    EXPECT_THROW(SamplePosterior(failing, CorrelatedSettings()), std::runtime_error);
}

// Each prior: its truncated density integrates to 1 over the bounds, and its
// quantile function inverts the integral of the density.
struct TPriorCase {
    TPosteriorParam Param;
    double U;
    double Quantile; // worked out by hand
};

class PriorCases : public ::testing::TestWithParam<TPriorCase> { };

TEST_P(PriorCases, DensityAndQuantileAgree)
{
    const TPriorCase& c = GetParam();
    ASSERT_TRUE(CheckPosteriorParam(c.Param).empty()) << CheckPosteriorParam(c.Param);
    const int steps = 200000;
    const double h = (c.Param.High - c.Param.Low) / steps;
    double integral = 0, below = 0;
    for (int i = 0; i < steps; ++i) {
        const double x = c.Param.Low + (i + 0.5) * h;
        const double mass = std::exp(PriorLogDensity(c.Param, x)) * h;
        integral += mass;
        if (x < c.Quantile)
            below += mass;
    }
    EXPECT_NEAR(integral, 1.0, 1e-6);
    EXPECT_NEAR(PriorQuantile(c.Param, c.U), c.Quantile, 1e-6);
    EXPECT_NEAR(below, c.U, 1e-4);
    EXPECT_EQ(PriorLogDensity(c.Param, c.Param.High + 1), -std::numeric_limits<double>::infinity());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PriorCases,
    ::testing::Values(
        // Uniform over 2 .. 6: a quarter of the way is 3.
        TPriorCase{{"U", 2, 6, {TPriorKind::Uniform}}, 0.25, 3},
        // Normal(5, 1) cut symmetrically at 3 and 7: the median is the mean.
        TPriorCase{{"N", 3, 7, {TPriorKind::Normal, 5, 1}}, 0.5, 5},
        // Normal(0, 1) over 0 .. 10 (a half-normal): u = 0.5 at Phi^-1(0.75) = 0.6744897501960817.
        TPriorCase{{"H", 0, 10, {TPriorKind::Normal, 0, 1}}, 0.5, 0.6744897501960817},
        // Lognormal(ln 2, 0.5) over 0.01 .. 50 (beyond 6 standard deviations of ln x): the median is 2.
        TPriorCase{{"L", 0.01, 50, {TPriorKind::LogNormal, std::log(2.0), 0.5}}, 0.5, 2},
        // Beta(2, 1) over 0 .. 4: F(y) = y^2, so u = 0.25 at y = 0.5, x = 2.
        TPriorCase{{"B", 0, 4, {TPriorKind::Beta, 2, 1}}, 0.25, 2},
        // Beta(2, 2) over 1 .. 3: F(y) = 3y^2 - 2y^3 = 0.15625 at y = 0.25, x = 1.5.
        TPriorCase{{"C", 1, 3, {TPriorKind::Beta, 2, 2}}, 0.15625, 1.5}));

TEST(PriorText, ReadsBackAndRefusesWhatIsNotAPrior)
{
    for (const char* text : {"uniform", "normal:5:1", "lognormal:-0.5:0.25", "beta:2:3"})
        EXPECT_EQ(PriorText(ParsePrior(text)), text);
    for (const char* text : {"", "gamma:1:2", "normal:5", "normal:5:x", "beta:1:2:3", "normal:inf:1", "uniform:1:2"})
        EXPECT_THROW(ParsePrior(text), std::invalid_argument) << text;
    EXPECT_FALSE(CheckPosteriorParam({"X", 0, 1, {TPriorKind::Normal, 0, 0}}).empty());
    EXPECT_FALSE(CheckPosteriorParam({"X", 0, 1, {TPriorKind::LogNormal, 0, 1}}).empty());
    EXPECT_FALSE(CheckPosteriorParam({"X", 1, 1, {}}).empty());
    EXPECT_FALSE(CheckPosteriorParam({"X", 0, 1, {TPriorKind::Normal, 100, 1}}).empty());
}

TEST(NormalQuantile, InvertsTheDistributionFunction)
{
    for (double p : {1e-300, 1e-10, 0.001, 0.025, 0.3, 0.5, 0.8, 0.975, 1 - 1e-12})
        EXPECT_NEAR(NormalCdf(NormalQuantile(p)) / p, 1.0, 1e-12) << p;
    EXPECT_NEAR(NormalQuantile(0.975), 1.959963984540054, 1e-14);
}

// Recovery: a registered history the model made with known parameters, the
// posterior of the drug users' transmission rate and the multiplier over
// their default bounds. The truth lies inside both 95 % intervals, and the
// correlation has the sign of the likelihood's ridge, found apart from the
// sampler: the best rate on a fine grid with the multiplier a fifth lower
// and a quarter higher than the truth. (A higher multiplier means more
// people infected and fewer left to infect, so a higher rate makes up for it.)
TEST(PosteriorRecovery, TheTruthLiesInsideTheIntervalsOfAHindcast)
{
    const TModelWorkspace workspace = SyntheticHistory(Truth());
    const THindcast hindcast(workspace, 36);
    const TScenarioParams truth = Truth();
    TPosteriorSettings s;
    for (const char* name : {"TransmissionIdu", "Multiplier"}) {
        const TParamRange bounds = DefaultCalibrationBounds(ParameterIndex(*FindParameter(name)));
        s.Params.push_back({name, bounds.Low, bounds.High, {}});
    }
    s.Imis = {3000, 300, 60, 1000};
    s.Parallel.Threads = 2;
    const TPosteriorResult r =
        SamplePosterior(HindcastLogLikelihood(hindcast, truth,
                                              {&TScenarioParams::TransmissionIdu, &TScenarioParams::Multiplier},
                                              TCountLikelihood::Poisson, 0),
                        s);
    ASSERT_EQ(r.Names, (std::vector<std::string>{"TransmissionIdu", "Multiplier"}));
    const double values[] = {truth.TransmissionIdu, truth.Multiplier};
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_LE(r.Marginals[k].Low, values[k]) << r.Names[k];
        EXPECT_GE(r.Marginals[k].High, values[k]) << r.Names[k];
    }
    const TLogLikelihoodFn atMultiplier =
        HindcastLogLikelihood(hindcast, truth, {&TScenarioParams::TransmissionIdu, &TScenarioParams::Multiplier},
                              TCountLikelihood::Poisson, 0);
    TRunResults scratch;
    const auto bestRate = [&](double multiplier) {
        double best = 0, bestValue = -std::numeric_limits<double>::infinity();
        for (double rate = 30; rate <= 90; rate += 0.01) {
            const double x[] = {rate, multiplier};
            if (const double v = atMultiplier(x, scratch); v > bestValue)
                best = rate, bestValue = v;
        }
        return best;
    };
    const double ridge = bestRate(truth.Multiplier * 1.25) - bestRate(truth.Multiplier * 0.8);
    ASSERT_NE(ridge, 0);
    EXPECT_GT(r.Correlation[1] * ridge, 0) << "correlation " << r.Correlation[1] << ", ridge " << ridge;
    EXPECT_EQ(PosteriorDrawParams(r, truth, 0).TransmissionIdu, r.Draws[0][0]);
    EXPECT_EQ(PosteriorDrawParams(r, truth, 0).Multiplier, r.Draws[0][1]);
}

// The draws as the parameter sets of an ensemble: run r takes draw r's
// values for the fitted fields and keeps its sampled value for the others.
TEST(PosteriorProjection, EachRunOfAnEnsembleTakesItsDraw)
{
    TPosteriorResult posterior;
    posterior.Names = {"TransmissionIdu", "Multiplier"};
    posterior.Draws = {{10, 2}, {20, 3}, {30, 4}};
    const TModelWorkspace workspace = MakeWorkspace(24, 10, 10);
    TEnsembleSettings settings;
    settings.Sampling.Ranges = {UniformRange(ParameterIndex(*FindParameter("TaxRate")), 30, 40)};
    settings.Sampling.RunCount = 3;
    settings.KeepStatistics = false;
    settings.Parallel.Threads = 2;
    settings.SetDrawn = [&](std::uint64_t r, TScenarioParams& p) { p = PosteriorDrawParams(posterior, p, r); };
    std::mutex mutex;
    std::vector<TScenarioParams> seen(3);
    settings.Model = [&](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& results) {
        RunModel(w, p, results);
        const std::lock_guard lock(mutex);
        for (std::size_t r = 0; r < 3; ++r)
            if (p.TransmissionIdu == posterior.Draws[r][0])
                seen[r] = p;
    };
    const TEnsembleResult result = RunEnsemble(workspace, Truth(), settings);
    EXPECT_EQ(result.Completed, 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(seen[r].Multiplier, posterior.Draws[r][1]) << r;
        EXPECT_GE(seen[r].TaxRate, 30);
        EXPECT_LE(seen[r].TaxRate, 40);
        EXPECT_EQ(seen[r].InterestRate, Truth().InterestRate);
    }
}

// The counts' log-likelihoods by hand: Poisson y ln mu - mu - ln y!, and the
// negative binomial of size k, which tends to the Poisson as k grows.
TEST(CountLikelihood, MatchesTheFormulas)
{
    const std::vector<double> y = {0, 2, 5}, mu = {0.5, 2, 4};
    const double poisson = (-0.5) + (2 * std::log(2.0) - 2 - std::log(2.0)) + (5 * std::log(4.0) - 4 - std::log(120.0));
    EXPECT_NEAR(CountLogLikelihood(TCountLikelihood::Poisson, 0, y, mu), poisson, 1e-12);
    // k = 1, y = 2, mu = 2: G(3)/(G(1) 2!) (1/3)^1 (2/3)^2 = 4/27.
    EXPECT_NEAR(CountLogLikelihood(TCountLikelihood::NegativeBinomial, 1, std::vector<double>{2},
                                   std::vector<double>{2}),
                std::log(4.0 / 27), 1e-12);
    EXPECT_NEAR(CountLogLikelihood(TCountLikelihood::NegativeBinomial, 1e9, y, mu), poisson, 1e-5);
    EXPECT_EQ(CountLogLikelihood(TCountLikelihood::Poisson, 0, std::vector<double>{1}, std::vector<double>{0}),
              -std::numeric_limits<double>::infinity());
    // A month at 0 with nothing observed counts 0; a month below 0 makes the
    // whole -infinity even with nothing observed and whatever the months before it give.
    EXPECT_NEAR(CountLogLikelihood(TCountLikelihood::Poisson, 0, std::vector<double>{0, 2}, std::vector<double>{0, 3}),
                2 * std::log(3.0) - 3 - std::log(2.0), 1e-12);
    for (const TCountLikelihood kind : {TCountLikelihood::Poisson, TCountLikelihood::NegativeBinomial})
        EXPECT_EQ(CountLogLikelihood(kind, 1, std::vector<double>{4, 0, 0},
                                     std::vector<double>{std::numeric_limits<double>::infinity(), 2, -1e-9}),
                  -std::numeric_limits<double>::infinity());
    // Counts spread far more than Poisson give a small k; Poisson-like ones the largest.
    const std::vector<double> spread = {1, 30, 2, 45, 0, 25}, flat(6, 17.1667);
    EXPECT_LT(FitDispersion(spread, flat), 5);
    EXPECT_GT(FitDispersion(std::vector<double>{10, 10, 10}, std::vector<double>{10, 10, 10}), 1e5);
}

// An imported figure's log-likelihood by hand: a count as a Poisson (or
// negative binomial) count, a figure with a range by its normal density, an
// upper bound free below its bound and -deviance / 2 above it.
TEST(ObservationLikelihood, MatchesTheFormulas)
{
    TObservation count;
    count.Value = 3;
    EXPECT_NEAR(ObservationLogLikelihood(TCountLikelihood::Poisson, 0, count, 2), 3 * std::log(2.0) - 2 - std::log(6.0),
                1e-12);
    // k = 1, y = 2, mu = 2: 4 / 27, as for the registered counts.
    count.Value = 2;
    EXPECT_NEAR(ObservationLogLikelihood(TCountLikelihood::NegativeBinomial, 1, count, 2), std::log(4.0 / 27), 1e-12);
    TObservation ranged;
    ranged.Value = 100;
    ranged.Low = 80.4;
    ranged.High = 119.6; // sd 10
    EXPECT_NEAR(ObservationLogLikelihood(TCountLikelihood::Poisson, 0, ranged, 90),
                -0.5 - std::log(10.0) - 0.5 * std::log(2 * 3.14159265358979323846), 1e-12);
    TObservation bound;
    bound.Kind = TObservedKind::UpperBound;
    bound.Value = 100;
    EXPECT_EQ(ObservationLogLikelihood(TCountLikelihood::Poisson, 0, bound, 50), 0);
    EXPECT_NEAR(ObservationLogLikelihood(TCountLikelihood::Poisson, 0, bound, 150), -(100 * std::log(100.0 / 150) + 50),
                1e-9);
    TObservation missing;
    missing.Kind = TObservedKind::Missing;
    EXPECT_EQ(ObservationLogLikelihood(TCountLikelihood::Poisson, 0, missing, 150), 0);
}

// The band of the fit charts over a hindcast's draws: two series of the
// hindcast's months; draws all at one point give a band of no width at that
// point's run, and the band is the same for any thread count.
TEST(PosteriorBand, OverAHindcastsDrawsIsTheQuantileOfTheirRuns)
{
    const TModelWorkspace workspace = SyntheticHistory(Truth());
    const TScenarioParams truth = Truth();
    TCalibrationSettings calibration;
    calibration.HindcastMonths = 36;
    calibration.Params = {DefaultCalibrationBounds(ParameterIndex(*FindParameter("TransmissionIdu")))};
    TCalibrationResult fit;
    TPosteriorResult posterior;
    posterior.Names = {"TransmissionIdu"};
    posterior.Draws.assign(5, {truth.TransmissionIdu});
    TParallelControl parallel;
    parallel.Threads = 2;
    const TPosteriorBands point = PosteriorFitBands(workspace, truth, calibration, fit, posterior, parallel);
    ASSERT_EQ(point.Series.size(), 2u);
    const THindcast hindcast(workspace, 36);
    TRunResults scratch;
    std::vector<double> idu(36), nonIdu(36);
    ASSERT_TRUE(hindcast.Run(truth, scratch, idu, nonIdu));
    for (std::size_t t = 0; t < 36; ++t) {
        EXPECT_EQ(point.Series[0].Low[t], idu[t]);
        EXPECT_EQ(point.Series[0].High[t], idu[t]);
        EXPECT_EQ(point.Series[1].Median[t], nonIdu[t]);
    }
    // Draws spread over rates: a higher rate, more cases, so the band's ends
    // are the runs of the highest and lowest rates' neighbours.
    posterior.Draws.clear();
    for (int r = 0; r <= 40; ++r)
        posterior.Draws.push_back({truth.TransmissionIdu * (0.9 + 0.005 * r)});
    const TPosteriorBands spread = PosteriorFitBands(workspace, truth, calibration, fit, posterior, parallel);
    parallel.Threads = 7;
    const TPosteriorBands seven = PosteriorFitBands(workspace, truth, calibration, fit, posterior, parallel);
    EXPECT_EQ(spread.Series[0].Low, seven.Series[0].Low);
    EXPECT_EQ(spread.Series[1].High, seven.Series[1].High);
    EXPECT_LT(spread.Series[0].Low.back(), idu.back());
    EXPECT_GT(spread.Series[0].High.back(), idu.back());
    EXPECT_EQ(spread.Series[0].Median.back(), idu.back()); // the middle draw is the truth
}

} // namespace
