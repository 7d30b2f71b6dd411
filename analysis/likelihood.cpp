#include "analysis/likelihood.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "model/lockstep.h"

const char* CountLikelihoodName(TCountLikelihood kind)
{
    return kind == TCountLikelihood::Poisson ? "poisson" : "negbin";
}

TCountLikelihoodTerms::TCountLikelihoodTerms(TCountLikelihood kind, double dispersion, std::span<const double> observed)
    : kind_(kind), k_(dispersion), observed_(observed.begin(), observed.end())
{
    // Poisson: y ln mu - mu - ln y!; negative binomial of size k:
    // ln G(y + k) - ln G(k) - ln y! + y ln(mu / (k + mu)) - k ln(1 + mu / k).
    for (double y : observed_) {
        constant_ -= LogGamma(y + 1);
        if (kind_ == TCountLikelihood::NegativeBinomial)
            constant_ += LogGamma(y + k_) - LogGamma(k_);
    }
}

double TCountLikelihoodTerms::operator()(std::span<const double> fitted) const
{
    double sum = constant_;
    for (std::size_t i = 0; i < observed_.size(); ++i) {
        const double y = observed_[i], mu = fitted[i];
        if (!(mu > 0)) {
            if (y > 0 || !(mu == 0))
                return -std::numeric_limits<double>::infinity();
            continue;
        }
        if (kind_ == TCountLikelihood::Poisson)
            sum += y * std::log(mu) - mu;
        else
            sum += y * std::log(mu / (k_ + mu)) - k_ * std::log1p(mu / k_);
    }
    return sum;
}

double CountLogLikelihood(TCountLikelihood kind, double dispersion, std::span<const double> observed,
                          std::span<const double> fitted)
{
    return TCountLikelihoodTerms(kind, dispersion, observed)(fitted);
}

double FitDispersion(std::span<const double> observed, std::span<const double> fitted)
{
    // Golden-section search of the log-likelihood over ln k.
    const auto at = [&](double lnK) {
        return CountLogLikelihood(TCountLikelihood::NegativeBinomial, std::exp(lnK), observed, fitted);
    };
    double a = std::log(0.01), b = std::log(1e6);
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = at(c), fd = at(d);
    for (int i = 0; i < 80; ++i) {
        if (fc > fd) {
            b = d, d = c, fd = fc;
            c = b - ratio * (b - a);
            fc = at(c);
        } else {
            a = c, c = d, fc = fd;
            d = a + ratio * (b - a);
            fd = at(d);
        }
    }
    return std::exp((a + b) / 2);
}

TLogLikelihoodFn HindcastLogLikelihood(const THindcast& hindcast, const TScenarioParams& base,
                                       std::vector<double TScenarioParams::*> members, TCountLikelihood kind,
                                       double dispersion)
{
    const TCountLikelihoodTerms idu(kind, dispersion, hindcast.ObservedIdu());
    const TCountLikelihoodTerms nonIdu(kind, dispersion, hindcast.ObservedNonIdu());
    return
        [&hindcast, base, members = std::move(members), idu, nonIdu](std::span<const double> x, TRunResults& scratch) {
            TScenarioParams params = base;
            for (std::size_t k = 0; k < members.size(); ++k)
                params.*members[k] = x[k];
            thread_local std::vector<double> fittedIdu, fittedNonIdu;
            const std::size_t months = static_cast<std::size_t>(hindcast.Months());
            fittedIdu.resize(months);
            fittedNonIdu.resize(months);
            if (!hindcast.Run(params, scratch, fittedIdu, fittedNonIdu))
                return -std::numeric_limits<double>::infinity();
            return idu(fittedIdu) + nonIdu(fittedNonIdu);
        };
}

TLogLikelihoodBatchFn HindcastLogLikelihoodBatch(const THindcast& hindcast, const TScenarioParams& base,
                                                 std::vector<double TScenarioParams::*> members, TCountLikelihood kind,
                                                 double dispersion)
{
    const TCountLikelihoodTerms idu(kind, dispersion, hindcast.ObservedIdu());
    const TCountLikelihoodTerms nonIdu(kind, dispersion, hindcast.ObservedNonIdu());
    return [&hindcast, base, members = std::move(members), idu, nonIdu](std::span<const double> points,
                                                                        std::span<double> values, TRunBatch& batch) {
        const std::size_t n = members.size();
        std::array<TScenarioParams, MaxLockstepWidth> params;
        std::array<const TScenarioParams*, MaxLockstepWidth> sets{};
        std::array<bool, MaxLockstepWidth> ok{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            params[i] = base;
            for (std::size_t k = 0; k < n; ++k)
                params[i].*members[k] = points[i * n + k];
            sets[i] = &params[i];
        }
        thread_local std::vector<double> fittedIdu, fittedNonIdu;
        const auto months = static_cast<std::size_t>(hindcast.Months());
        fittedIdu.resize(values.size() * months);
        fittedNonIdu.resize(values.size() * months);
        hindcast.Run(std::span(sets.data(), values.size()), batch, fittedIdu, fittedNonIdu,
                     std::span(ok.data(), values.size()));
        const std::span<const double> fi(fittedIdu), fn(fittedNonIdu);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = ok[i] ? idu(fi.subspan(i * months, months)) + nonIdu(fn.subspan(i * months, months))
                              : -std::numeric_limits<double>::infinity();
    };
}

TPosteriorResult SampleCalibrationPosterior(const TModelWorkspace& workspace, const TScenarioParams& base,
                                            const TCalibrationSettings& calibration, const TCalibrationResult& fit,
                                            const TCalibrationPosterior& posterior, std::uint64_t seed,
                                            const TParallelControl& parallel)
{
    const THindcast hindcast(workspace, calibration.HindcastMonths, calibration.Model);
    TPosteriorSettings settings;
    settings.Method = posterior.Method;
    settings.Imis = posterior.Imis;
    settings.LaplaceDraws = posterior.LaplaceDraws;
    settings.Seed = seed;
    settings.Parallel = parallel;
    settings.CheckpointFile = posterior.CheckpointFile;
    std::vector<double TScenarioParams::*> members;
    TScenarioParams best = base;
    for (std::size_t k = 0; k < fit.Params.size(); ++k) {
        const TFittedParam& p = fit.Params[k];
        const TPrior prior = k < posterior.Priors.size() ? posterior.Priors[k] : TPrior{};
        settings.Params.push_back({p.Name(), p.BoundLow, p.BoundHigh, prior});
        settings.Optimum.push_back(p.Value);
        members.push_back(p.Member());
        best.*p.Member() = p.Value;
    }
    double dispersion = posterior.Dispersion;
    if (posterior.Likelihood == TCountLikelihood::NegativeBinomial && !(dispersion > 0)) {
        TRunResults scratch;
        const std::size_t months = static_cast<std::size_t>(hindcast.Months());
        std::vector<double> idu(months), nonIdu(months);
        if (!hindcast.Run(best, scratch, idu, nonIdu))
            throw std::invalid_argument("the hindcast of the best fit fails: the dispersion cannot be fitted");
        std::vector<double> observed(hindcast.ObservedIdu().begin(), hindcast.ObservedIdu().end());
        observed.insert(observed.end(), hindcast.ObservedNonIdu().begin(), hindcast.ObservedNonIdu().end());
        idu.insert(idu.end(), nonIdu.begin(), nonIdu.end());
        dispersion = FitDispersion(observed, idu);
    }
    TPosteriorResult result =
        SamplePosterior(HindcastLogLikelihood(hindcast, base, members, posterior.Likelihood, dispersion),
                        HindcastLogLikelihoodBatch(hindcast, base, members, posterior.Likelihood, dispersion),
                        settings);
    if (posterior.Likelihood == TCountLikelihood::NegativeBinomial)
        result.Dispersion = dispersion;
    return result;
}
