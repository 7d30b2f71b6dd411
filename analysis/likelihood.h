#pragma once
// The likelihood of registered counts given the model's expected counts: the
// calibration's objective as a log-likelihood, for the posterior.
#include <span>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/posterior.h"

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

private:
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
// The same for several points at once, their hindcasts run in lockstep.
TLogLikelihoodBatchFn HindcastLogLikelihoodBatch(const THindcast& hindcast, const TScenarioParams& base,
                                                 std::vector<double TScenarioParams::*> members, TCountLikelihood kind,
                                                 double dispersion);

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
// its mixture there; both series of the hindcast count together. Throws as
// SamplePosterior does, and std::invalid_argument for a hindcast that does not
// fit the workspace's history.
TPosteriorResult SampleCalibrationPosterior(const TModelWorkspace& workspace, const TScenarioParams& base,
                                            const TCalibrationSettings& calibration, const TCalibrationResult& fit,
                                            const TCalibrationPosterior& posterior, std::uint64_t seed,
                                            const TParallelControl& parallel);
