#pragma once
// The posterior of a calibration: what the data say about the fitted
// parameters jointly, as draws that an uncertainty analysis can project.
//
// Two methods over one log-likelihood:
// - Laplace: the optimum and the curvature of the log posterior there as a
//   multivariate normal (the full matrix, so the correlations stay),
//   truncated to the bounds;
// - IMIS, incremental mixture importance sampling (Raftery and Bao,
//   Biometrics 66, 2010): B0 draws from the prior, then B draws a step from a
//   multivariate normal centred on the point of the highest weight so far,
//   until the expected number of distinct points among R resampled ones
//   exceeds (1 - 1/e) R, or J steps.
//
// Every random number comes from (seed, step, index) alone, and each point's
// likelihood and mixture density are summed in one fixed order, so a result
// is the same on any number of threads. The state after every complete step
// can be kept in a checkpoint file, from which an interrupted fit resumes to
// exactly the draws of an uninterrupted one.
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "analysis/parallel.h"
#include "analysis/runbatch.h"
#include "analysis/sampling.h"
#include "model/workspace.h"

enum class TPriorKind {
    Uniform,   // flat over the bounds
    Normal,    // A = mean, B = standard deviation
    LogNormal, // A, B = mean and standard deviation of the logarithm
    Beta,      // A, B = the two shapes, over the bounds scaled to 0 .. 1
};

struct TPrior {
    TPriorKind Kind = TPriorKind::Uniform;
    double A = 0;
    double B = 0;
};

// One fitted parameter: its name (for messages and files), its bounds and
// its prior, which is truncated to the bounds.
struct TPosteriorParam {
    std::string Name;
    double Low = 0;
    double High = 1;
    TPrior Prior;
};

// "uniform", "normal:M:S", "lognormal:M:S", "beta:A:B" (the batch runner's
// and the scenario file's spelling).
std::string PriorText(const TPrior& prior);
// The prior of a text in that spelling; throws std::invalid_argument naming
// the text when it is not one.
TPrior ParsePrior(const std::string& text);

// Empty when the parameter is usable, otherwise a sentence naming it: bounds
// not finite or not increasing, a normal or lognormal spread not above 0, a
// lognormal over bounds that reach 0 or below, beta shapes not above 0.
std::string CheckPosteriorParam(const TPosteriorParam& param);

// The log density of the prior truncated to [Low, High] (normalised over the
// bounds); -infinity outside them.
double PriorLogDensity(const TPosteriorParam& param, double x);
// The value whose truncated prior probability below it is u, 0 <= u < 1.
double PriorQuantile(const TPosteriorParam& param, double u);

// The standard normal quantile (Wichura's AS 241, relative error about 1e-16).
double NormalQuantile(double p);
// ln |Gamma(x)| without the global sign that std::lgamma may set, so that
// threads may call it at once.
double LogGamma(double x);

// The standard normal distribution function.
double NormalCdf(double x);

// The log-likelihood of one parameter vector (in the order of the params);
// scratch is a results record the calling thread keeps for its calls.
// -infinity for a parameter set whose run fails.
using TLogLikelihoodFn = std::function<double(std::span<const double> x, TRunResults& scratch)>;
// The log-likelihoods of several points at once, each what TLogLikelihoodFn
// gives for it: points holds values.size() points one after the other (at
// most batch.Capacity()), batch is a batch of runs the calling thread keeps.
using TLogLikelihoodBatchFn =
    std::function<void(std::span<const double> points, std::span<double> values, TRunBatch& batch)>;

enum class TPosteriorMethod { Laplace, Imis };
// "laplace", "imis".
const char* PosteriorMethodName(TPosteriorMethod method);

struct TImisSizes {
    std::uint64_t InitialDraws = 10000; // B0, from the prior
    std::uint64_t StepDraws = 1000;     // B, per step
    unsigned MaxSteps = 100;            // J
    std::uint64_t Resampled = 1000;     // R
};

struct TPosteriorSettings {
    TPosteriorMethod Method = TPosteriorMethod::Imis;
    std::vector<TPosteriorParam> Params;
    TImisSizes Imis;
    std::uint64_t LaplaceDraws = 1000;
    // Where Laplace puts its normal, and where IMIS may start its mixture (as
    // its first centre, before the highest-weight points): one value per
    // parameter; empty for IMIS means start from the prior alone. Laplace
    // needs it.
    std::vector<double> Optimum;
    std::uint64_t Seed = DefaultSeed;
    // Progress counts steps: 1 + MaxSteps for IMIS, 1 for Laplace. Cancel
    // stops after the step under way; the result then holds the last complete step.
    TParallelControl Parallel;
    // IMIS: the state after every complete step is written here (atomically,
    // through a scratch file beside it), and a fit with the same settings
    // resumes from it when it exists. Empty: no checkpoint.
    std::string CheckpointFile;
};

// Empty when the settings are usable, otherwise a sentence naming the field.
std::string CheckPosteriorSettings(const TPosteriorSettings& settings);

struct TMarginal {
    double Median = 0;
    double Low = 0;  // 2.5 %
    double High = 0; // 97.5 %
};

struct TPosteriorResult {
    TPosteriorMethod Method = TPosteriorMethod::Imis;
    bool Cancelled = false; // stopped by Cancel: what follows is the last complete step (nothing before the first)
    bool Converged = false; // IMIS: the stopping rule held (rather than J steps); Laplace: true
    std::vector<std::string> Names;
    // The resampled draws, Draws[r][k] = parameter k of draw r, and for each
    // the normalised importance weight its point had before resampling.
    std::vector<std::vector<double>> Draws;
    std::vector<double> DrawWeights;
    std::vector<TMarginal> Marginals;
    std::vector<double> Correlation; // row-major, parameters x parameters, of the draws
    double EffectiveSampleSize = 0;  // 1 / sum of the squared normalised weights
    double MaxWeight = 0;            // the largest normalised weight
    double ExpectedUnique = 0;       // expected distinct points among R resampled
    double LogMarginalLikelihood = -std::numeric_limits<double>::infinity();
    std::uint64_t ModelRuns = 0; // likelihood evaluations, resumed ones included
    unsigned Steps = 0;          // IMIS steps after the prior draws
    bool ResumedFromCheckpoint = false;
    std::uint64_t Seed = 0; // the seed the draws were made with
    double Dispersion = 0;  // the negative binomial likelihood's k, given or fitted; 0 for another likelihood
};

// The diagnostics a user should be warned about: an effective sample size
// below 200, or one point carrying more than a tenth of the weight.
inline constexpr double MinTrustedSampleSize = 200;
inline constexpr double MaxTrustedWeight = 0.1;
// Empty when the diagnostics are sound, otherwise the warning in Russian.
std::string PosteriorWarning(const TPosteriorResult& result);

// Samples the posterior. Throws std::invalid_argument before any run when the
// settings are not usable, or when the checkpoint file exists but belongs to
// other settings or cannot be read (the message names the file);
// std::runtime_error when the checkpoint cannot be written, or when every
// likelihood of the prior draws is -infinity (no parameter set runs).
TPosteriorResult SamplePosterior(const TLogLikelihoodFn& logLikelihood, const TPosteriorSettings& settings);
// The same with the likelihoods of IMIS's draws worked out batch by batch
// (runs in lockstep), giving the same draws; batch may be empty.
TPosteriorResult SamplePosterior(const TLogLikelihoodFn& logLikelihood, const TLogLikelihoodBatchFn& batch,
                                 const TPosteriorSettings& settings);

// The quantile p (0 .. 1) of sorted values (ascending, not empty), linear
// between order statistics, as the marginals are taken.
double MarginalQuantile(std::span<const double> sorted, double p);

// The marginals and the correlations of result's draws, from the draws alone
// (for draws read back from a file).
void SummarisePosterior(TPosteriorResult& result);

// The fitted parameters' names, "TransmissionIdu, Multiplier".
std::string PosteriorParamList(const TPosteriorResult& result);

// base with each fitted parameter (by name in ScenarioParameters) set to
// draw r's value.
TScenarioParams PosteriorDrawParams(const TPosteriorResult& result, const TScenarioParams& base, std::size_t r);
