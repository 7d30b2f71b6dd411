/*
 * Scores model runs against observed data as log-likelihoods, and uses those scores to fit a
 * dispersion, sample a posterior and draw fit bands. TCountLikelihoodTerms holds a Poisson or
 * negative binomial sum over a series, with its parameter-free part precomputed; TObservationTerms
 * scores one observation by a normal, upper-bound or count rule. TPosteriorModel maps a parameter
 * vector onto a copy of the base scenario and runs either a calibration target or a hindcast,
 * laying each run's compared values end to end. ValuesLogLikelihood turns those values into scores
 * for the single and batch likelihood functions fed to SamplePosterior, and PosteriorFitBands
 * reruns the draws for 2.5%, 50% and 97.5% bands.
 */
#include "analysis/likelihood.h"
#include "analysis/lnnormal.h"
#include "analysis/posteriorloops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <limits>
#include <stdexcept>

#include "model/lockstep.h"

namespace {

constexpr double Pi = std::numbers::pi;

} // namespace

const char* CountLikelihoodName(TCountLikelihood kind)
{
    return kind == TCountLikelihood::Poisson ? "poisson" : "negbin";
}

// Copies the observed counts and adds into constant_ the terms that do not depend on the fitted
// means: -ln y! for every month, plus ln G(y + k) - ln G(k) for the negative binomial. Because of
// the copy, the caller's span need not outlive the object.
TCountLikelihoodTerms::TCountLikelihoodTerms(TCountLikelihood kind, double dispersion, std::span<const double> observed)
    : kind_(kind), k_(dispersion), observed_(observed.begin(), observed.end())
{
    // Poisson: y ln mu - mu - ln y!; negative binomial of size k:
    // ln G(y + k) - ln G(k) - ln y! + y ln(mu / (k + mu)) - k ln(1 + mu / k).
    for (double y : observed_) {
        // LogGamma(y + 1) is ln y!, e.g. y = 3 gives ln 6.
        constant_ -= LogGamma(y + 1);
        if (kind_ == TCountLikelihood::NegativeBinomial)
            constant_ += LogGamma(y + k_) - LogGamma(k_);
    }
}

// Only Poisson takes the quick way, and only when every fitted month is a normal positive finite
// double: min() is the smallest normal positive value, so zero, subnormals, negatives, infinities
// and NaN (which fails both comparisons) all make it false. fitted must hold at least as many
// values as observed_.
bool TCountLikelihoodTerms::Quick(std::span<const double> fitted) const
{
    if (kind_ != TCountLikelihood::Poisson)
        return false;
    bool normal = true;
    for (std::size_t i = 0; i < observed_.size(); ++i)
        normal &= fitted[i] >= std::numeric_limits<double>::min() && fitted[i] <= std::numeric_limits<double>::max();
    return normal;
}

// logs[i] must already hold ln fitted[i]; e.g. y = 2 and mu = e add 2 - e to the constant.
double TCountLikelihoodTerms::QuickSum(std::span<const double> fitted, std::span<const double> logs) const
{
    double sum = constant_;
    for (std::size_t i = 0; i < observed_.size(); ++i)
        sum += observed_[i] * logs[i] - fitted[i];
    return sum;
}

std::pair<double, double> TCountLikelihoodTerms::QuickSums(const TCountLikelihoodTerms& a, std::span<const double> fa,
                                                           std::span<const double> la, const TCountLikelihoodTerms& b,
                                                           std::span<const double> fb, std::span<const double> lb)
{
    // QuickSum of each, the two sums taken together month by month.
    double sa = a.constant_, sb = b.constant_;
    // Both series are walked with a's length, so b must have at least as many months as a.
    for (std::size_t i = 0; i < a.observed_.size(); ++i) {
        sa += a.observed_[i] * la[i] - fa[i];
        sb += b.observed_[i] * lb[i] - fb[i];
    }
    return {sa, sb};
}

double TCountLikelihoodTerms::operator()(std::span<const double> fitted) const
{
    // Every month's value a normal number above 0 (as a run that fits gives
    // them): the logarithms of all months first, then the sum in month order.
    if (Quick(fitted)) {
        // Per-thread buffer, so concurrent scorers never share it; it is resized to the month
        // count on each call.
        thread_local std::vector<double> logs;
        logs.resize(observed_.size());
        // Only the first observed_.size() fitted values are read, so a longer span is accepted.
        LnNormals(fitted.first(observed_.size()), logs);
        return QuickSum(fitted, logs);
    }
    return Slow(fitted);
}

double TCountLikelihoodTerms::Slow(std::span<const double> fitted) const
{
    // A month that makes the whole -infinity does so whatever the others
    // give: looked for before any logarithm is taken.
    for (std::size_t i = 0; i < observed_.size(); ++i) {
        const double y = observed_[i], mu = fitted[i];
        // A non-positive or NaN mean gives -infinity unless the count is 0 and the mean exactly 0:
        // y = 0, mu = 0 passes, while y = 0, mu = -1 and y = 1, mu = 0 do not.
        if (!(mu > 0) && (y > 0 || !(mu == 0)))
            return -std::numeric_limits<double>::infinity();
    }
    double sum = constant_;
    for (std::size_t i = 0; i < observed_.size(); ++i) {
        const double y = observed_[i], mu = fitted[i];
        // Only y = 0, mu = 0 months get here with mu not above 0; both formulas tend to 0 there,
        // so skipping them avoids the NaN that 0 times ln 0 would give.
        if (!(mu > 0))
            continue;
        if (kind_ == TCountLikelihood::Poisson)
            sum += y * std::log(mu) - mu;
        else
            sum += y * std::log(mu / (k_ + mu)) - k_ * std::log1p(mu / k_);
    }
    return sum;
}

// Builds the terms afresh, so repeated calls with the same observed data redo the log-gamma sums
// each time.
double CountLogLikelihood(TCountLikelihood kind, double dispersion, std::span<const double> observed,
                          std::span<const double> fitted)
{
    return TCountLikelihoodTerms(kind, dispersion, observed)(fitted);
}

// Searches ln k over [ln 0.01, ln 1e6], k from 0.01 to a million, for the largest negative
// binomial log-likelihood, assuming a single peak there. The bracket starts about 18.4 wide and
// shrinks by 0.618 per step; after 80 steps it is below what a double resolves at these
// magnitudes, and its midpoint is returned as k.
double FitDispersion(std::span<const double> observed, std::span<const double> fitted)
{
    // Golden-section search of the log-likelihood over ln k.
    const auto at = [&](double lnK) {
        return CountLogLikelihood(TCountLikelihood::NegativeBinomial, std::exp(lnK), observed, fitted);
    };
    double a = std::log(0.01), b = std::log(1e6);
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    // c and d sit at 0.382 and 0.618 of the bracket, so after each cut one of them is reused and
    // each step costs only one new likelihood evaluation.
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = at(c), fd = at(d);
    for (int i = 0; i < 80; ++i) {
        // A larger value at c puts the peak in [a, d]: d becomes the upper end, the old c becomes
        // d, and a new c is placed.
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
    // When the likelihood keeps rising with k, the bracket ends at the top of the range and the
    // result is near 1e6.
    return std::exp((a + b) / 2);
}

// Chooses once how the observation is scored: missing gives 0, a positive spread a normal density,
// an upper bound without spread its deviance, and anything else a one-month count likelihood. Only
// a pointer to observation is kept, so it must outlive these terms.
TObservationTerms::TObservationTerms(TCountLikelihood kind, double dispersion, const TObservation& observation)
    : observation_(&observation), sd_(ObservationSpread(observation))
{
    if (observation.Kind == TObservedKind::Missing)
        way_ = TWay::Missing;
    else if (sd_ > 0)
        way_ = TWay::Normal, logSd_ = std::log(sd_);
    else if (observation.Kind == TObservedKind::UpperBound)
        way_ = TWay::UpperBound;
    else {
        way_ = TWay::Count;
        // The count terms copy this one-element array, so it may go out of scope after emplace.
        const double counted[] = {observation.Value};
        count_.emplace(kind, dispersion, counted);
    }
}

double TObservationTerms::operator()(double mu) const
{
    switch (way_) {
    case TWay::Missing:
        return 0;
    case TWay::Normal: {
        const double z = (observation_->Value - mu) / sd_;
        // E.g. value 10, mu 8 and sd 2 give z = 1 and -0.5 - ln 2 - 0.919, about -2.11.
        return -0.5 * z * z - logSd_ - 0.5 * std::log(2 * Pi);
    }
    case TWay::UpperBound:
        // Scaled by -0.5, the usual conversion of a deviance to a log-likelihood.
        return -0.5 * ObservationDeviance(*observation_, mu);
    case TWay::Count:
        break;
    }
    // The mean is floored at 1e-3, so a fitted 0 against an observed 5 scores as mean 0.001 rather
    // than the -infinity Slow would give.
    mu = std::max(mu, 1e-3);
    const double expected[] = {mu};
    return (*count_)(expected);
}

double ObservationLogLikelihood(TCountLikelihood kind, double dispersion, const TObservation& observation, double mu)
{
    return TObservationTerms(kind, dispersion, observation)(mu);
}

// With observations in the settings, the model compares the target's chosen observations and keeps
// their values in observed_. Otherwise it runs a hindcast and compares the observed IDU series
// followed by the non-IDU series, width_ being the total of the two.
TPosteriorModel::TPosteriorModel(const TModelWorkspace& workspace, const TScenarioParams& base,
                                 const TCalibrationSettings& calibration,
                                 std::vector<double TScenarioParams::*> members)
    : base_(base), members_(std::move(members))
{
    if (calibration.Observations.empty()) {
        hindcast_.emplace(workspace, calibration.HindcastMonths, calibration.Model);
    } else {
        target_.emplace(workspace, calibration);
        // observations_ points into target_'s own list, so it depends on target_ living as long as
        // this model.
        for (const std::size_t i : target_->Compared()) {
            observations_.push_back(&target_->Observations()[i]);
            observed_.push_back(target_->Observations()[i].Value);
        }
        width_ = observations_.size();
        // Returning here keeps the hindcast setup below to the case without observations.
        return;
    }
    const std::span<const double> idu = hindcast_->ObservedIdu(), nonIdu = hindcast_->ObservedNonIdu();
    observed_.assign(idu.begin(), idu.end());
    observed_.insert(observed_.end(), nonIdu.begin(), nonIdu.end());
    width_ = observed_.size();
}

// Hindcast-only model, with the same IDU-then-non-IDU layout as the hindcast branch of the first
// constructor and no target.
TPosteriorModel::TPosteriorModel(const THindcast& hindcast, const TScenarioParams& base,
                                 std::vector<double TScenarioParams::*> members)
    : base_(base), members_(std::move(members)), hindcast_(hindcast)
{
    const std::span<const double> idu = hindcast_->ObservedIdu(), nonIdu = hindcast_->ObservedNonIdu();
    observed_.assign(idu.begin(), idu.end());
    observed_.insert(observed_.end(), nonIdu.begin(), nonIdu.end());
    width_ = observed_.size();
}

// Each listed member of a copy of base_ gets the coordinate at the same position; x must hold at
// least members_.size() values, and unlisted members keep base_'s values.
TScenarioParams TPosteriorModel::Params(std::span<const double> x) const
{
    TScenarioParams params = base_;
    for (std::size_t k = 0; k < members_.size(); ++k)
        params.*members_[k] = x[k];
    return params;
}

// A target fills all width_ values itself; a hindcast writes IDU into the first Months() values
// and non-IDU into the next Months(). The returned flag says whether the run succeeded.
bool TPosteriorModel::Run(std::span<const double> x, TRunResults& scratch, std::span<double> values) const
{
    const TScenarioParams params = Params(x);
    if (target_)
        return target_->Run(params, scratch, values);
    const std::size_t months = static_cast<std::size_t>(hindcast_->Months());
    return hindcast_->Run(params, scratch, values.first(months), values.subspan(months, months));
}

// points holds ok.size() parameter vectors end to end, each members_.size() long, and values
// receives width_ values per run; ok.size() may not exceed MaxLockstepWidth, the size of the local
// arrays.
void TPosteriorModel::Run(std::span<const double> points, TRunBatch& batch, std::span<double> values,
                          std::span<bool> ok) const
{
    const std::size_t count = ok.size();
    std::array<TScenarioParams, MaxLockstepWidth> params;
    std::array<const TScenarioParams*, MaxLockstepWidth> sets{};
    for (std::size_t i = 0; i < count; ++i) {
        params[i] = Params(points.subspan(i * members_.size(), members_.size()));
        sets[i] = &params[i];
    }
    // Targets are run one at a time on the batch's per-run results; only the hindcast takes all
    // parameter sets in one lockstep call.
    if (target_) {
        for (std::size_t i = 0; i < count; ++i)
            ok[i] = target_->Run(params[i], batch.Results(i), values.subspan(i * width_, width_));
        return;
    }
    const auto months = static_cast<std::size_t>(hindcast_->Months());
    // The hindcast writes all runs' IDU months, then all non-IDU months, into these per-thread
    // buffers; the loop below interleaves them into the single-run layout. E.g. with 12 months and
    // width_ 24, run 1's IDU goes to values[24..35] and its non-IDU to values[36..47].
    thread_local std::vector<double> idu, nonIdu;
    idu.resize(count * months);
    nonIdu.resize(count * months);
    hindcast_->Run(std::span(sets.data(), count), batch, idu, nonIdu, ok);
    for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(idu.begin() + static_cast<std::ptrdiff_t>(i * months), months,
                    values.begin() + static_cast<std::ptrdiff_t>(i * width_));
        std::copy_n(nonIdu.begin() + static_cast<std::ptrdiff_t>(i * months), months,
                    values.begin() + static_cast<std::ptrdiff_t>(i * width_ + months));
    }
}

TRunTimeline TPosteriorModel::Timeline() const
{
    // Without a target the timeline is built from 0 and the hindcast's month count.
    return target_ ? target_->Timeline() : TRunTimeline{0, hindcast_->Months()};
}

// A hindcast-only model reports a population of 0.
double TPosteriorModel::Population() const { return target_ ? target_->Workspace().Constants.Population : 0.0; }

namespace {

// The log-likelihoods of the values of runs of model laid one after the
// other (values holds out.size() runs of model->Width() values); a run whose
// ok is false gets -infinity.
using TValuesScoreFn =
    std::function<void(std::span<const double> values, std::span<const bool> ok, std::span<double> out)>;

// The terms are built once, outside the returned function, so their constants are paid when the
// scorer is made, not per run. With observations, a run scores the sum over its width values of
// each observation's term. Otherwise the values split into IDU and non-IDU halves, each with its
// own count likelihood.
TValuesScoreFn ValuesLogLikelihood(const std::shared_ptr<const TPosteriorModel>& model, TCountLikelihood kind,
                                   double dispersion)
{
    constexpr double Impossible = -std::numeric_limits<double>::infinity();
    const std::size_t width = model->Width();
    if (model->Observed()) {
        std::vector<TObservationTerms> terms;
        for (const TObservation* o : model->Observations())
            terms.emplace_back(kind, dispersion, *o);
        return [terms = std::move(terms), width](std::span<const double> values, std::span<const bool> ok,
                                                 std::span<double> out) {
            for (std::size_t r = 0; r < out.size(); ++r) {
                // The ok[r] condition in the inner loop skips scoring a failed run, leaving it at
                // -infinity.
                double sum = ok[r] ? 0 : Impossible;
                for (std::size_t k = 0; k < width && ok[r]; ++k)
                    sum += terms[k](values[r * width + k]);
                out[r] = sum;
            }
        };
    }
    // The hindcast layout puts IDU months then non-IDU months, each half width / 2 long.
    const std::size_t months = width / 2;
    const std::span<const double> observed = model->ObservedValues();
    // The terms copy their observed months and are captured by value, so the scorer does not read
    // the model's observed span later.
    const TCountLikelihoodTerms idu(kind, dispersion, observed.first(months));
    const TCountLikelihoodTerms nonIdu(kind, dispersion, observed.subspan(months, months));
    return
        [idu, nonIdu, months, width](std::span<const double> values, std::span<const bool> ok, std::span<double> out) {
            // Each run's logarithms of the months at once, for the series
            // that take the quick way (a run that went wrong takes the other).
            thread_local std::vector<double> logs;
            logs.resize(width);
            const std::span<const double> la = std::span<const double>(logs).first(months),
                                          lb = std::span<const double>(logs).subspan(months, months);
            for (std::size_t r = 0; r < out.size(); ++r) {
                if (!ok[r]) {
                    out[r] = Impossible;
                    continue;
                }
                const std::span<const double> run = values.subspan(r * width, width);
                const std::span<const double> a = run.first(months), b = run.subspan(months, months);
                const bool quickA = idu.Quick(a), quickB = nonIdu.Quick(b);
                // When both halves go the quick way, one LnNormals call covers the whole run and
                // QuickSums adds both halves in one loop.
                if (quickA && quickB) {
                    LnNormals(run, logs);
                    const auto [sa, sb] = TCountLikelihoodTerms::QuickSums(idu, a, la, nonIdu, b, lb);
                    out[r] = sa + sb;
                    continue;
                }
                // Otherwise only a quick half gets its logarithms; the other goes through
                // operator(), which falls back to Slow because Quick is false again.
                if (quickA)
                    LnNormals(a, std::span(logs).first(months));
                if (quickB)
                    LnNormals(b, std::span(logs).subspan(months, months));
                out[r] = (quickA ? idu.QuickSum(a, la) : idu(a)) + (quickB ? nonIdu.QuickSum(b, lb) : nonIdu(b));
            }
        };
}

} // namespace

// Runs the model once into a per-thread buffer and scores it with the same scorer as the batch
// version, the run's success flag serving as ok.
TLogLikelihoodFn PosteriorLogLikelihood(std::shared_ptr<const TPosteriorModel> model, TCountLikelihood kind,
                                        double dispersion)
{
    return
        [model, score = ValuesLogLikelihood(model, kind, dispersion)](std::span<const double> x, TRunResults& scratch) {
            thread_local std::vector<double> values;
            values.resize(model->Width());
            const bool ok[] = {model->Run(x, scratch, values)};
            double likelihood = 0;
            score(values, ok, std::span(&likelihood, 1));
            return likelihood;
        };
}

// likelihoods.size() is the number of points, held end to end in points; it may not exceed
// MaxLockstepWidth, the size of the ok array.
TLogLikelihoodBatchFn PosteriorLogLikelihoodBatch(std::shared_ptr<const TPosteriorModel> model, TCountLikelihood kind,
                                                  double dispersion)
{
    return
        [model, score = ValuesLogLikelihood(model, kind, dispersion)](std::span<const double> points,
                                                                      std::span<double> likelihoods, TRunBatch& batch) {
            const std::size_t width = model->Width();
            thread_local std::vector<double> values;
            values.resize(likelihoods.size() * width);
            std::array<bool, MaxLockstepWidth> ok{};
            model->Run(points, batch, values, std::span(ok.data(), likelihoods.size()));
            score(values, std::span(ok.data(), likelihoods.size()), likelihoods);
        };
}

TLogLikelihoodFn HindcastLogLikelihood(const THindcast& hindcast, const TScenarioParams& base,
                                       std::vector<double TScenarioParams::*> members, TCountLikelihood kind,
                                       double dispersion)
{
    // The returned function holds the shared pointer, which keeps the model alive as long as the
    // function.
    return PosteriorLogLikelihood(std::make_shared<const TPosteriorModel>(hindcast, base, std::move(members)), kind,
                                  dispersion);
}

// Gathers the observed and fitted pairs fit for a count model and finds k for them. With
// observations, only Number kinds are used, skipping those with both Low and High set, and fitted
// values are floored at 1e-3 as TObservationTerms does; hindcast values are floored at 0. With no
// pairs the result is 1e6, the top of FitDispersion's range.
double FitModelDispersion(const TPosteriorModel& model, std::span<const double> values)
{
    std::vector<double> observed, fitted;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (model.Observed()) {
            const TObservation& o = *model.Observations()[k];
            if (o.Kind != TObservedKind::Number || (o.Low && o.High))
                continue;
        }
        observed.push_back(model.ObservedValues()[k]);
        fitted.push_back(std::max(values[k], model.Observed() ? 1e-3 : 0.0));
    }
    return observed.empty() ? 1e6 : FitDispersion(observed, fitted);
}

TPosteriorResult SampleCalibrationPosterior(const TModelWorkspace& workspace, const TScenarioParams& base,
                                            const TCalibrationSettings& calibration, const TCalibrationResult& fit,
                                            const TCalibrationPosterior& posterior, std::uint64_t seed,
                                            const TParallelControl& parallel)
{
    TPosteriorSettings settings;
    settings.Method = posterior.Method;
    settings.Imis = posterior.Imis;
    settings.LaplaceDraws = posterior.LaplaceDraws;
    settings.Seed = seed;
    settings.Parallel = parallel;
    settings.CheckpointFile = posterior.CheckpointFile;
    std::vector<double TScenarioParams::*> members;
    std::vector<double> best;
    for (std::size_t k = 0; k < fit.Params.size(); ++k) {
        const TFittedParam& p = fit.Params[k];
        // A parameter beyond the end of posterior.Priors gets a default-constructed TPrior.
        const TPrior prior = k < posterior.Priors.size() ? posterior.Priors[k] : TPrior{};
        settings.Params.push_back({p.Name(), p.BoundLow, p.BoundHigh, prior});
        settings.Optimum.push_back(p.Value);
        members.push_back(p.Member());
        best.push_back(p.Value);
    }
    const auto model = std::make_shared<const TPosteriorModel>(workspace, base, calibration, members);
    double dispersion = posterior.Dispersion;
    // !(dispersion > 0) catches NaN as well as zero and negatives; the best-fit run must succeed
    // for k to be fitted.
    if (posterior.Likelihood == TCountLikelihood::NegativeBinomial && !(dispersion > 0)) {
        TRunResults scratch;
        std::vector<double> values(model->Width());
        if (!model->Run(best, scratch, values))
            throw std::invalid_argument("the run of the best fit fails: the dispersion cannot be fitted");
        dispersion = FitModelDispersion(*model, values);
    }
    TPosteriorResult result =
        SamplePosterior(PosteriorLogLikelihood(model, posterior.Likelihood, dispersion),
                        PosteriorLogLikelihoodBatch(model, posterior.Likelihood, dispersion), settings);
    // Only the negative binomial reports its dispersion back in the result.
    if (posterior.Likelihood == TCountLikelihood::NegativeBinomial)
        result.Dispersion = dispersion;
    return result;
}

// Reruns every posterior draw in lockstep batches over threads, keeps the runs whose series are
// all finite, and takes per month the 2.5%, 50% and 97.5% quantiles across them. Parameters are
// looked up by name from posterior.Names, so FindParameter must know each one.
TPosteriorBands PosteriorFitBands(const TModelWorkspace& workspace, const TScenarioParams& base,
                                  const TCalibrationSettings& calibration, const TCalibrationResult& fit,
                                  const TPosteriorResult& posterior, const TParallelControl& parallel)
{
    std::vector<double TScenarioParams::*> members;
    for (const std::string& name : posterior.Names)
        members.push_back(FindParameter(name)->Member);
    const TPosteriorModel model(workspace, base, calibration, members);
    const TRunTimeline timeline = model.Timeline();
    const std::size_t months = static_cast<std::size_t>(timeline.Months);
    // The series of one run, months in order, series after series.
    const std::size_t seriesCount = model.Observed() ? fit.FittedMonths.size() : 2;
    // With observations, the series are the fit's indicator and group pairs, each months long and
    // read back from the run results; for a hindcast they are the two compared halves.
    const std::size_t seriesMonths = model.Observed() ? months : model.Width() / 2;
    const std::size_t draws = posterior.Draws.size();
    std::vector<double> values(draws * seriesCount * seriesMonths, 0.0);
    // char rather than bool: std::vector<bool> packs bits, so writes from different threads to
    // neighbouring draws would race.
    std::vector<char> ran(draws, 0);
    const unsigned threads = ParallelThreadCount(parallel, draws);
    std::vector<TRunBatch> batches(threads);
    // A batch holds at most the batch capacity of draws, and each thread's compared buffer holds
    // that many runs of model.Width() values.
    const std::size_t width = batches.front().Capacity();
    std::vector<std::vector<double>> compared(threads, std::vector<double>(width * model.Width()));
    std::vector<std::vector<double>> points(threads);
    const auto work = [&](unsigned thread, std::uint64_t first, std::uint64_t last) {
        const auto count = static_cast<std::size_t>(last - first);
        points[thread].clear();
        for (std::uint64_t r = first; r < last; ++r)
            points[thread].insert(points[thread].end(), posterior.Draws[r].begin(), posterior.Draws[r].end());
        std::array<bool, MaxLockstepWidth> ok{};
        model.Run(points[thread], batches[thread], compared[thread], std::span(ok.data(), count));
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t r = first + i;
            if (!ok[i])
                continue;
            // values is indexed by draw, so each thread writes only its own draws' slots; a failed
            // draw keeps zeros and a ran of 0.
            double* out = values.data() + r * seriesCount * seriesMonths;
            if (!model.Observed()) {
                const auto from = compared[thread].begin() + static_cast<std::ptrdiff_t>(i * model.Width());
                std::copy(from, from + static_cast<std::ptrdiff_t>(model.Width()), out);
            } else {
                const TScenarioParams params = model.Params(posterior.Draws[r]);
                for (std::size_t s = 0; s < seriesCount; ++s)
                    for (std::size_t t = 0; t < months; ++t)
                        out[s * months + t] = ModelMonthValue(batches[thread].Results(i), model.Population(), params,
                                                              fit.FittedMonths[s].Indicator, fit.FittedMonths[s].Group,
                                                              static_cast<int>(t));
            }
            bool finite = true;
            for (std::size_t k = 0; k < seriesCount * seriesMonths; ++k)
                finite = finite && std::isfinite(out[k]);
            ran[r] = finite ? 1 : 0;
        }
    };
    // If RunParallelBatches reports it did not complete, the bands are returned untouched.
    const bool complete = RunParallelBatches(0, draws, width, parallel, work);
    TPosteriorBands bands;
    if (!complete)
        return bands;
    bands.Runs = draws;
    std::vector<std::size_t> kept;
    for (std::size_t r = 0; r < draws; ++r)
        if (ran[r])
            kept.push_back(r);
    // Draws that failed or gave any non-finite value count as Failed; with none kept, only Runs
    // and Failed are set.
    bands.Failed = draws - kept.size();
    if (kept.empty())
        return bands;
    std::vector<double> column(kept.size());
    for (std::size_t s = 0; s < seriesCount; ++s) {
        TPosteriorBand band;
        for (std::size_t t = 0; t < seriesMonths; ++t) {
            for (std::size_t j = 0; j < kept.size(); ++j)
                column[j] = values[kept[j] * seriesCount * seriesMonths + s * seriesMonths + t];
            // MarginalQuantile is handed the sorted column; e.g. with 200 kept draws each month's
            // band takes the 0.025, 0.5 and 0.975 quantiles of those 200 values.
            std::sort(column.begin(), column.end());
            band.Low.push_back(MarginalQuantile(column, 0.025));
            band.Median.push_back(MarginalQuantile(column, 0.5));
            band.High.push_back(MarginalQuantile(column, 0.975));
        }
        bands.Series.push_back(std::move(band));
    }
    return bands;
}
