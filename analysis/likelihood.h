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
