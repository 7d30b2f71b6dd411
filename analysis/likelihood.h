#pragma once
// The likelihood of registered counts given the model's expected counts: the
// calibration's objective as a log-likelihood, for the posterior.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/posterior.h"
#include "model/observations.h"

enum class TCountLikelihood {
    Poisson,          // each count Poisson about the model's value
    NegativeBinomial, // counts that vary more than Poisson: variance mu + mu^2 / k
};
// "poisson", "negbin".
const char* CountLikelihoodName(TCountLikelihood kind);

// The log-likelihood of observed counts about the model's fitted values (same
// lengths). A month whose fitted value is not above 0 counts 0 when nothing
// was observed and makes the whole -infinity otherwise. dispersion is the
// negative binomial's k (> 0); the Poisson ignores it.
double CountLogLikelihood(TCountLikelihood kind, double dispersion, std::span<const double> observed,
                          std::span<const double> fitted);

// The same for one observed series evaluated many times: the terms that
// depend on the observations alone are summed once.
class TCountLikelihoodTerms {
public:
    TCountLikelihoodTerms(TCountLikelihood kind, double dispersion, std::span<const double> observed);
    double operator()(std::span<const double> fitted) const;

    // Whether fitted takes the quick way: a Poisson likelihood, every value a
    // normal number above 0. Its value is then QuickSum(fitted, logs), logs
    // being LnNormals of fitted.
    bool Quick(std::span<const double> fitted) const;
    double QuickSum(std::span<const double> fitted, std::span<const double> logs) const;
    // QuickSum of two terms of the same length at once.
    static std::pair<double, double> QuickSums(const TCountLikelihoodTerms& a, std::span<const double> fa,
                                               std::span<const double> la, const TCountLikelihoodTerms& b,
                                               std::span<const double> fb, std::span<const double> lb);

private:
    // The value of fitted that does not take the quick way.
    double Slow(std::span<const double> fitted) const;

    TCountLikelihood kind_;
    double k_;
    std::vector<double> observed_;
    double constant_ = 0;
};

// The negative binomial's k that makes observed most likely about fitted,
// searched between 0.01 and 1e6 on a log scale (1e6 where the counts vary no
// more than Poisson).
double FitDispersion(std::span<const double> observed, std::span<const double> fitted);

// The log-likelihood of the fitted parameters (members, in the order of the
// posterior's parameters, every other field at base's value) over both
// series of the hindcast; -infinity where the hindcast fails.
TLogLikelihoodFn HindcastLogLikelihood(const THindcast& hindcast, const TScenarioParams& base,
                                       std::vector<double TScenarioParams::*> members, TCountLikelihood kind,
                                       double dispersion);

// The log-likelihood of one imported observation about the model's value mu
// of its period, the calibration's ObservationDeviance as a likelihood: a
// figure with a range by its normal error, sd = (high - low) / 3.92; an upper
// bound 0 while mu stays below it and -deviance / 2 from the bound above it;
// any other figure as a count (Poisson, or the negative binomial of size
// dispersion) about mu, a mu at or below 0 counting as a thousandth; a
// missing figure 0.
double ObservationLogLikelihood(TCountLikelihood kind, double dispersion, const TObservation& observation, double mu);

// The same for one observation evaluated many times: what depends on the
// observation alone (its spread, the logarithms of factorials and gamma
// functions of its count) worked out once.
class TObservationTerms {
public:
    TObservationTerms(TCountLikelihood kind, double dispersion, const TObservation& observation);
    double operator()(double mu) const;

private:
    enum class TWay { Missing, Normal, UpperBound, Count };
    const TObservation* observation_;
    TWay way_ = TWay::Missing;
    double sd_ = 0, logSd_ = 0;
    std::optional<TCountLikelihoodTerms> count_;
};

// The runs a posterior makes for the data it is fitted to: the registered
// history's hindcast (both series, months in order, drug users first), or the
// compared observations of a fit of imported ones (TObservationTarget). Every
// model run of a posterior, its sampling and its band, goes through Run.
class TPosteriorModel {
public:
    // Over calibration.Observations when there are any, else the hindcast of
    // calibration.HindcastMonths months; throws std::invalid_argument as
    // THindcast and TObservationTarget do. members: the fitted fields, in
    // the order of the parameter vectors given to Run.
    TPosteriorModel(const TModelWorkspace& workspace, const TScenarioParams& base,
                    const TCalibrationSettings& calibration, std::vector<double TScenarioParams::*> members);
    // Over a hindcast made already.
    TPosteriorModel(const THindcast& hindcast, const TScenarioParams& base,
                    std::vector<double TScenarioParams::*> members);

    bool Observed() const { return target_.has_value(); }
    // The values one run gives: 2 x the hindcast's months, or one per compared observation.
    std::size_t Width() const { return width_; }
    // What the values are compared with: the registered months, or the compared observations.
    std::span<const double> ObservedValues() const { return observed_; }
    // The compared observations (empty for the hindcast).
    const std::vector<const TObservation*>& Observations() const { return observations_; }
    // The fitted values x (in the order of members) over base.
    TScenarioParams Params(std::span<const double> x) const;
    // Runs the model for x: values gets Width() values; false when the run
    // fails on an arithmetic error or a value is not finite. scratch holds
    // the run after it (over Timeline()'s months for observations).
    bool Run(std::span<const double> x, TRunResults& scratch, std::span<double> values) const;
    // The same for ok.size() points at once (at most the batch's capacity),
    // laid one after the other in points, their runs in lockstep: point i's
    // values at values[i * Width()], ok[i] what Run returns for it.
    void Run(std::span<const double> points, TRunBatch& batch, std::span<double> values, std::span<bool> ok) const;
    // The months of a run of observations (the hindcast's own otherwise).
    TRunTimeline Timeline() const;
    double Population() const;

private:
    TScenarioParams base_;
    std::vector<double TScenarioParams::*> members_;
    std::optional<THindcast> hindcast_;
    std::optional<TObservationTarget> target_;
    std::vector<const TObservation*> observations_;
    std::vector<double> observed_;
    std::size_t width_ = 0;
};

// The log-likelihood of a posterior model's data over its runs.
TLogLikelihoodFn PosteriorLogLikelihood(std::shared_ptr<const TPosteriorModel> model, TCountLikelihood kind,
                                        double dispersion);
// The same for several points at once, their runs in lockstep.
TLogLikelihoodBatchFn PosteriorLogLikelihoodBatch(std::shared_ptr<const TPosteriorModel> model, TCountLikelihood kind,
                                                  double dispersion);

// The negative binomial's k fitted at the values of one run of the model
// (the counts without a range, for observations); 1e6 when there are none.
double FitModelDispersion(const TPosteriorModel& model, std::span<const double> values);

// The posterior predictive band of a fit: for each series the fit charts
// draw, the 2.5 %, 50 % and 97.5 % quantiles per month of the model's value
// over the posterior's draws. The series are the hindcast's registered cases
// of drug users and of the others (its months), or, for observations, one
// per entry of the fit's FittedMonths (same indicator, group and months).
struct TPosteriorBand {
    std::vector<double> Low, Median, High;
};
struct TPosteriorBands {
    std::vector<TPosteriorBand> Series;
    std::uint64_t Runs = 0;   // draws run
    std::uint64_t Failed = 0; // of them, runs that failed (left out)
};

// The posterior of a calibration's parameters over its hindcast: how it is
// sampled and with which likelihood.
struct TCalibrationPosterior {
    TPosteriorMethod Method = TPosteriorMethod::Imis;
    // One per fitted parameter, in the calibration's order; missing ones uniform.
    std::vector<TPrior> Priors;
    TImisSizes Imis;
    std::uint64_t LaplaceDraws = 1000;
    TCountLikelihood Likelihood = TCountLikelihood::Poisson;
    double Dispersion = 0; // the negative binomial's k; 0: fitted at the best fit
    std::string CheckpointFile;
};

// Samples the posterior of fit's parameters within their bounds, every other
// field at base's value, the quick one around fit's values and IMIS starting
// its mixture there; the data are calibration's imported observations when it
// has any, else both series of the hindcast together. Throws as
// SamplePosterior does, and std::invalid_argument for a hindcast that does not
// fit the workspace's history or observations that cannot be compared.
TPosteriorResult SampleCalibrationPosterior(const TModelWorkspace& workspace, const TScenarioParams& base,
                                            const TCalibrationSettings& calibration, const TCalibrationResult& fit,
                                            const TCalibrationPosterior& posterior, std::uint64_t seed,
                                            const TParallelControl& parallel);

// The band of the fit charts over posterior's draws (every other field at
// base's value), run through the parallel runner: the same for any thread
// count. Throws as TPosteriorModel does; Cancel gives no series.
TPosteriorBands PosteriorFitBands(const TModelWorkspace& workspace, const TScenarioParams& base,
                                  const TCalibrationSettings& calibration, const TCalibrationResult& fit,
                                  const TPosteriorResult& posterior, const TParallelControl& parallel);
