/*
 * Fits chosen scenario parameters to registered case history or to imported observations by
 * running the epidemic model many times. THindcast re-aligns the registered history so the model
 * starts some months early and compares its registered cases with the months it skipped.
 * TObservationTarget instead compares model figures with listed observations over a timeline cut
 * to the last compared one. Calibrate splits the parameters into stages and runs several BOBYQA
 * starts per stage in parallel on a unit cube. It keeps the best start, estimates intervals from
 * finite-difference curvature, and feeds each stage's values into the next.
 */
#include "analysis/calibration.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <nlopt.hpp>
#include <stdexcept>

#include "model/errors.h"
#include "model/lockstep.h"
#include "model/modelrun.h"
#include "model/numtext.h"
#include "model/parameters.h"

namespace {

// Looks the parameter up by name and returns its position in the scenario parameter list; the
// result is used as a field index everywhere below.
std::size_t Field(const char* name) { return ParameterIndex(*FindParameter(name)); }

// Consecutive blocks of 12 values; a last shorter block is a block too.
template <typename Fn>
void ForEachYear(std::span<const double> values, Fn&& fn)
{
    // Sums consecutive blocks of 12 values. For example, 30 values give three sums, over indices
    // 0–11, 12–23 and 24–29, so an empty span gives no call at all.
    for (std::size_t first = 0; first < values.size(); first += 12) {
        double sum = 0;
        for (std::size_t i = first; i < std::min(values.size(), first + 12); ++i)
            sum += values[i];
        // first / 12 is the block's number: 0, 1, 2 and so on.
        fn(first / 12, sum);
    }
}

double HistoryValue(const TSeries& series, int i)
{
    // An index at or past the series length reads as 0, so a series shorter than the other behaves
    // as if padded with zeros.
    return i < static_cast<int>(series.Length()) ? series[static_cast<std::uint32_t>(i)] : 0.0;
}

std::vector<double> YearlySums(std::span<const double> values)
{
    std::vector<double> sums;
    // The year index is not needed; the sums come out in block order.
    ForEachYear(values, [&](std::size_t, double sum) { sums.push_back(sum); });
    return sums;
}

} // namespace

void RunHindcastEpidemic(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
{
    // The result series are sized to the workspace's MonthCount before the run, which is what the
    // hindcast and observation runs set to the span they compare.
    ResizeEpidemicSeries(results, static_cast<std::uint32_t>(workspace.MonthCount));
    RunEpidemicModel(workspace, params, results);
}

// Field indices of the six parameters a calibration may fit. The order here is the order of the
// error message in CheckCalibrationSettings.
const std::array<std::size_t, CalibratedParamCount> CalibratedParamFields = {
    Field("TransmissionIdu"), Field("TransmissionNonIdu"), Field("TransmissionIduToNonIdu"),
    Field("IduGrowth"),       Field("Multiplier"),         Field("PopulationGrowth"),
};

bool IsCalibratedParam(std::size_t field)
{
    // A linear search over the six entries; any field not listed, including one beyond the
    // parameter list, gives false.
    return std::find(CalibratedParamFields.begin(), CalibratedParamFields.end(), field) != CalibratedParamFields.end();
}

TParamRange DefaultCalibrationBounds(std::size_t field)
{
    // at() throws std::out_of_range for a field past the parameter list, before any name is
    // compared.
    const std::string name = ScenarioParameters.at(field).Name;
    // Per year; the presets use 2 to 4 among drug users, 0.3 to 0.4 otherwise.
    if (name == "TransmissionIdu")
        return UniformRange(field, 0, 200);
    if (name == "TransmissionNonIdu" || name == "TransmissionIduToNonIdu")
        return UniformRange(field, 0, 20);
    if (name == "IduGrowth") // % per year
        return UniformRange(field, 0, 50);
    if (name == "Multiplier") // real cases per registered case
        return UniformRange(field, 1, 20);
    if (name == "PopulationGrowth") // % per year
        return UniformRange(field, -2, 2);
    // Reached for any valid field that is not one of the six calibrated parameters.
    throw std::invalid_argument(name + " is not a parameter a calibration fits.");
}

const char* CalibrationObjectiveName(TCalibrationObjective objective)
{
    // Every objective other than PoissonDeviance is named "logyear".
    return objective == TCalibrationObjective::PoissonDeviance ? "poisson" : "logyear";
}

// ---- The hindcast ----

TModelWorkspace HindcastWorkspace(const TModelWorkspace& workspace, int months)
{
    // The same bounds are checked in CheckCalibrationSettings; they are repeated here because this
    // function is also reached directly through THindcast.
    if (months < MinHindcastMonths || months > MaxHindcastMonths)
        throw std::invalid_argument("The hindcast must be " + std::to_string(MinHindcastMonths) + " to " +
                                    std::to_string(MaxHindcastMonths) + " months long, not " + std::to_string(months) +
                                    ".");
    // The model reads at most 144 history months; a short non-users history
    // counts its missing months as 0, as in a run.
    const auto history = static_cast<int>(std::min(workspace.DrugUsersData.Length(), HistoryMonths));
    // The drug users' series sets the history length. There must be at least
    // MinEarlierHistoryMonths before the hindcast window, or the model would start with too little
    // past to read.
    if (history < months + MinEarlierHistoryMonths)
        throw std::invalid_argument("The registered history holds " + std::to_string(history) +
                                    " months; a hindcast of " + std::to_string(months) + " months needs at least " +
                                    std::to_string(months + MinEarlierHistoryMonths) + ".");
    // The negated comparison also rejects a NaN population.
    if (!(workspace.Constants.Population > 0))
        throw std::invalid_argument("A calibration needs a Population above 0.");

    // The copy keeps every constant; only the two history series and MonthCount change below.
    TModelWorkspace shifted = workspace;
    // For example, with HistoryMonths 144, a history of 144 and a 24-month hindcast, earlier is
    // 120 and front is 24. Source months 0–119 land in slots 24–143, so the run's first month is
    // the 121st history month.
    const int earlier = history - months; // months of history of the earlier start
    const auto front = static_cast<int>(HistoryMonths) - earlier;
    // Both series are brought to the full history length before indexing, so front + i never
    // passes their end.
    shifted.DrugUsersData.Resize(HistoryMonths, 0.0);
    shifted.NonDrugUsersData.Resize(HistoryMonths, 0.0);
    // The earlier months are copied right-aligned, ending at the last history slot, which is where
    // the model reads the most recent month.
    for (int i = 0; i < earlier; ++i) {
        shifted.DrugUsersData[static_cast<std::uint32_t>(front + i)] = HistoryValue(workspace.DrugUsersData, i);
        shifted.NonDrugUsersData[static_cast<std::uint32_t>(front + i)] = HistoryValue(workspace.NonDrugUsersData, i);
    }
    // The run covers exactly the hindcast months that are compared with the observed series.
    shifted.MonthCount = months;
    return shifted;
}

// given_ keeps the caller's model, which may be empty, for batch runs; model_ falls back to
// RunHindcastEpidemic so single runs always have something to call.
THindcast::THindcast(const TModelWorkspace& workspace, int months, TModelRunFn model)
    : workspace_(HindcastWorkspace(workspace, months)),
      months_(months),
      given_(std::move(model)),
      model_(given_ ? given_ : TModelRunFn(RunHindcastEpidemic))
{
    // This repeats HindcastWorkspace's arithmetic on the original workspace, so that the observed
    // months are exactly the ones the shifted history left out.
    const auto history = static_cast<int>(std::min(workspace.DrugUsersData.Length(), HistoryMonths));
    const int earlier = history - months;
    // Observed month t is history month earlier + t. In the 144/24 example these are months
    // 120–143, the ones the model must reproduce from its earlier start.
    for (int t = 0; t < months; ++t) {
        observedIdu_.push_back(HistoryValue(workspace.DrugUsersData, earlier + t));
        observedNonIdu_.push_back(HistoryValue(workspace.NonDrugUsersData, earlier + t));
    }
}

// Returns an empty string when the run succeeds and gives finite cases. Otherwise it returns the
// model's arithmetic error or a fixed message. Only TArithmeticError is caught, so any other
// exception leaves the call.
std::string THindcast::Failure(const TScenarioParams& params, TRunResults& scratch) const
{
    try {
        model_(workspace_, params, scratch);
    } catch (const TArithmeticError& error) {
        return error.what();
    }
    std::vector<double> idu(static_cast<std::size_t>(months_)), nonIdu(idu.size());
    // The buffers are local, so scratch is the only caller state touched; Run runs the model once
    // more before converting.
    return Run(params, scratch, idu, nonIdu) ? std::string() : "the registered cases it gives are not finite numbers";
}

// Runs the model once into scratch and converts the forecast months to registered cases in idu and
// nonIdu. It returns false on an arithmetic error or on any non-finite month.
bool THindcast::Run(const TScenarioParams& params, TRunResults& scratch, std::span<double> idu,
                    std::span<double> nonIdu) const
{
    try {
        model_(workspace_, params, scratch);
    } catch (const TArithmeticError&) {
        return false;
    }
    return Registered(params, scratch, idu, nonIdu);
}

// Runs up to the batch's width of parameter sets in lockstep. The output spans hold one block of
// months per set, and set i's block starts at i * months.
void THindcast::Run(std::span<const TScenarioParams* const> sets, TRunBatch& batch, std::span<double> idu,
                    std::span<double> nonIdu, std::span<bool> ok) const
{
    // given_ is passed as it stands, possibly empty; the batch decides what an empty model means.
    batch.RunEpidemic(workspace_, sets, given_);
    const auto months = static_cast<std::size_t>(months_);
    for (std::size_t i = 0; i < sets.size(); ++i)
        ok[i] = !batch.Failure(i) && Registered(*sets[i], batch.Results(i), idu.subspan(i * months, months),
                                                nonIdu.subspan(i * months, months));
}

// Converts new infections to registered cases for each hindcast month. It stops and returns false
// at the first non-finite month, leaving earlier months written and later ones untouched.
bool THindcast::Registered(const TScenarioParams& params, const TRunResults& scratch, std::span<double> idu,
                           std::span<double> nonIdu) const
{
    // Scale turns infection shares into registered cases: the population divided by the real cases
    // per registered case. For example, a population of 1,000,000 and a Multiplier of 5 give
    // 200,000. A Multiplier of 0 gives an infinite scale, so every month comes out non-finite and
    // the run counts as failed.
    const double scale = workspace_.Constants.Population / params.Multiplier;
    for (int t = 0; t < months_; ++t) {
        // The model's series begin with the history months, so the first modelled month sits at
        // index HistoryMonths.
        const auto i = HistoryMonths + static_cast<std::uint32_t>(t);
        idu[static_cast<std::size_t>(t)] = scratch.NewInfectionsIdu[i] * scale;
        nonIdu[static_cast<std::size_t>(t)] = scratch.NewInfectionsNonIdu[i] * scale;
        if (!std::isfinite(idu[static_cast<std::size_t>(t)]) || !std::isfinite(nonIdu[static_cast<std::size_t>(t)]))
            return false;
    }
    return true;
}

// ---- Observations ----

TObservationTarget::TObservationTarget(const TModelWorkspace& workspace, const TCalibrationSettings& settings)
    : workspace_(workspace),
      observations_(settings.Observations),
      model_(settings.Model ? settings.Model : TModelRunFn(RunHindcastEpidemic))
{
    // The forecast timeline is the workspace's own run: ForecastStart for MonthCount months.
    const TRunTimeline forecast{settings.ForecastStart, workspace.MonthCount};
    bool needsHindcast = false;
    for (const TObservation& o : observations_) {
        // Every observation gets a place, compared or not, so places_ stays parallel to
        // observations_ and FinishObservationFit can report each one.
        places_.push_back(PlaceOfPeriod(o.Period, forecast, settings.HindcastMonths));
        // The hindcast is needed only when at least one fitted observation falls inside it;
        // otherwise the run starts at the forecast start.
        needsHindcast = needsHindcast || (IsFitted(o) && places_.back() == TPeriodPlace::Hindcast);
    }
    // Months to start early; 0 leaves the forecast start as the first month.
    const int hindcast = needsHindcast ? settings.HindcastMonths : 0;
    int last = std::numeric_limits<int>::min();
    // Compared observations are fitted ones in the forecast or the hindcast. Those in any other
    // place are kept but never compared.
    for (std::size_t i = 0; i < observations_.size(); ++i)
        if (IsFitted(observations_[i]) &&
            (places_[i] == TPeriodPlace::Forecast || (needsHindcast && places_[i] == TPeriodPlace::Hindcast))) {
            compared_.push_back(i);
            last = std::max(last, observations_[i].Period.Last);
        }
    // Thrown before the population check, so an observation problem is reported first.
    if (compared_.empty())
        throw std::invalid_argument(
            "None of the " + std::to_string(observations_.size()) +
            " observations can be compared with the model: the forecast runs from " +
            CalendarMonthLabel(forecast.FirstMonth) + " to " + CalendarMonthLabel(forecast.LastMonth()) +
            (settings.HindcastMonths > 0
                 ? " after a hindcast from " + CalendarMonthLabel(forecast.FirstMonth - settings.HindcastMonths)
                 : std::string()) +
            ", and a missing figure is never compared.");
    if (!(workspace.Constants.Population > 0))
        throw std::invalid_argument("A calibration needs a Population above 0.");
    // Re-aligns the history and may throw, for example when the registered history is too short
    // for HindcastMonths.
    if (needsHindcast)
        workspace_ = HindcastWorkspace(workspace, hindcast);
    // The timeline ends at the last compared observation, not at the end of the forecast. For
    // example, with a forecast from month 100, a 24-month hindcast and the last observation in
    // month 130, it runs from month 76 for 55 months. At least 2 months are always run.
    timeline_.FirstMonth = forecast.FirstMonth - hindcast;
    timeline_.Months = std::max(2, last - timeline_.FirstMonth + 1);
    // This overrides the MonthCount that HindcastWorkspace set, so the run stops at the timeline's
    // end.
    workspace_.MonthCount = timeline_.Months;
}

// Writes the model's value of each compared observation into values, in compared_ order. values
// must hold at least Compared().size() entries.
bool TObservationTarget::Run(const TScenarioParams& params, TRunResults& scratch, std::span<double> values) const
{
    try {
        model_(workspace_, params, scratch);
    } catch (const TArithmeticError&) {
        return false;
    }
    const double population = workspace_.Constants.Population;
    for (std::size_t k = 0; k < compared_.size(); ++k) {
        const std::optional<double> value =
            ModelPeriodValue(observations_[compared_[k]], scratch, population, params, timeline_);
        // A missing value is stored as 0 and the run still fails, so values never keeps stale data
        // at k.
        values[k] = value.value_or(0.0);
        // Returns at the first missing or non-finite value, so the entries after k keep whatever
        // they held.
        if (!value || !std::isfinite(*value))
            return false;
    }
    return true;
}

// ---- Objectives ----

double CalibrationObjective(TCalibrationObjective objective, std::span<const double> observed,
                            std::span<const double> fitted)
{
    double sum = 0;
    // Both objectives read fitted at every index of observed, so fitted must be at least as long.
    if (objective == TCalibrationObjective::PoissonDeviance) {
        // A fitted month at or below 0 counts as a thousandth of a case: the
        // deviance stays finite and keeps growing the further the fit is off.
        constexpr double floor = 1e-3;
        for (std::size_t t = 0; t < observed.size(); ++t) {
            const double mu = std::max(fitted[t], floor);
            const double y = observed[t];
            // A month with y > 0 adds the Poisson deviance. For example, y 10 and mu 5 give 2(10
            // ln 2 − 5) ≈ 3.86. A month with y ≤ 0 adds 2 mu, so fitting 3 cases where none were
            // registered costs 6.
            sum += y > 0 ? 2 * (y * std::log(y / mu) - (y - mu)) : 2 * mu;
        }
        return sum;
    }
    // The log-year objective compares 12-month sums, with the last short block counted as a year.
    const std::vector<double> observedYears = YearlySums(observed);
    const std::vector<double> fittedYears = YearlySums(fitted);
    for (std::size_t year = 0; year < observedYears.size(); ++year) {
        // A fitted year below 0 cases is as far off as 0 cases.
        const double d = std::log1p(std::max(fittedYears[year], 0.0)) - std::log1p(std::max(observedYears[year], 0.0));
        // For example, an observed year of 99 and a fitted one of 199 differ by ln 200 − ln 100 ≈
        // 0.693, adding about 0.48. Negative observed sums are also clamped to 0.
        sum += d * d;
    }
    return sum;
}

// The mean over both series of the absolute yearly error as a percentage of the observed year. For
// example, 110 fitted against 100 observed is 10 %.
double YearlySumsMape(std::span<const double> observedIdu, std::span<const double> observedNonIdu,
                      std::span<const double> fittedIdu, std::span<const double> fittedNonIdu)
{
    double sum = 0;
    int years = 0;
    for (const auto& [observed, fitted] :
         {std::pair{observedIdu, fittedIdu}, std::pair{observedNonIdu, fittedNonIdu}}) {
        const std::vector<double> o = YearlySums(observed);
        const std::vector<double> f = YearlySums(fitted);
        for (std::size_t year = 0; year < o.size(); ++year)
            if (o[year] > 0) {
                sum += std::abs(f[year] - o[year]) / o[year];
                ++years;
            }
    }
    // With no observed year above 0, the error is reported as 0.
    return years != 0 ? 100 * sum / years : 0.0;
}

// ---- Settings ----

std::string CheckCalibrationSettings(const TCalibrationSettings& settings)
{
    // Returns the first problem found as a message, or an empty string. Calibrate throws it as
    // std::invalid_argument.
    if (settings.Params.empty())
        return "Name at least one parameter to calibrate.";
    for (std::size_t i = 0; i < settings.Params.size(); ++i) {
        const TParamRange& bounds = settings.Params[i];
        // The range check comes first so that Name() and IsCalibratedParam never see a field past
        // the parameter list.
        if (bounds.Field >= ScenarioParameters.size() || !IsCalibratedParam(bounds.Field))
            return std::string(bounds.Field < ScenarioParameters.size() ? bounds.Name() : "This parameter") +
                   " cannot be calibrated; the parameters that can are TransmissionIdu, TransmissionNonIdu, "
                   "TransmissionIduToNonIdu, IduGrowth, Multiplier and PopulationGrowth.";
        const std::string name = bounds.Name();
        // Only earlier entries are scanned, so a duplicate is reported at its second occurrence.
        for (std::size_t j = 0; j < i; ++j)
            if (settings.Params[j].Field == bounds.Field)
                return name + " is named twice.";
        if (!std::isfinite(bounds.Low) || !std::isfinite(bounds.High))
            return "The bounds of " + name + " must be finite numbers.";
        // Written negated so that equal bounds are rejected; this keeps the unit-cube mapping from
        // dividing by High − Low = 0.
        if (!(bounds.Low < bounds.High))
            return "The lower bound " + FormatRoundTrip(bounds.Low) + " of " + name +
                   " must be below its upper bound " + FormatRoundTrip(bounds.High) + ".";
        // A Multiplier range reaching 0 would let the fit try an infinite registration scale.
        if (name == "Multiplier" && !(bounds.Low > 0))
            return "The lower bound of Multiplier must be above 0, not " + FormatRoundTrip(bounds.Low) + ".";
    }
    // Checked even when observations are given, because the observation target may still need a
    // hindcast of this length.
    if (settings.HindcastMonths < MinHindcastMonths || settings.HindcastMonths > MaxHindcastMonths)
        return "The hindcast must be " + std::to_string(MinHindcastMonths) + " to " +
               std::to_string(MaxHindcastMonths) + " months long, not " + std::to_string(settings.HindcastMonths) + ".";
    if (settings.Starts == 0)
        return "A calibration needs at least one start.";
    if (settings.MaxEvaluationsPerStart < 1)
        return "A calibration needs at least one model evaluation per start.";
    // An empty string means the settings passed every check.
    return {};
}

std::string CheckCalibratedWithoutPaths(const TCalibrationSettings& settings, const TScenarioParams& base)
{
    // A fitted parameter overwrites the constant in the scenario. A path in base for the same
    // member would then be ignored or conflict, so this is rejected before any run. Fields past
    // the list are left to CheckCalibrationSettings.
    for (const TParamRange& bounds : settings.Params)
        if (bounds.Field < ScenarioParameters.size() && base.Paths.Find(bounds.Member()))
            return std::string(bounds.Name()) +
                   " follows a path over the forecast; the calibration fits constants only, so remove its path "
                   "or leave it out of the fit.";
    return {};
}

// ---- The fit ----

namespace {

// The parameters fitted to one objective: every one at once, or the drug
// users' or the non-users' stage of a separate fit.
struct TStage {
    // Positions into settings.Params, so the bounds and the result entry of each stage parameter
    // are found through them.
    std::vector<std::size_t> Params; // indices in settings.Params
    bool UsesIdu = true;
    bool UsesNonIdu = true;
};

// Without SeparateSeries there is one stage with every parameter fitted to both series. With it,
// the two transmissions into non-users form the non-users' stage, and every other parameter goes
// to the drug users' stage, which runs first.
std::vector<TStage> Stages(const TCalibrationSettings& settings)
{
    if (!settings.SeparateSeries) {
        TStage all;
        for (std::size_t i = 0; i < settings.Params.size(); ++i)
            all.Params.push_back(i);
        return {all};
    }
    // The drug users' stage compares only the drug users' series, and the non-users' stage only
    // the non-users' series.
    TStage users{{}, true, false}, nonUsers{{}, false, true};
    for (std::size_t i = 0; i < settings.Params.size(); ++i) {
        const std::string name = settings.Params[i].Name();
        (name == "TransmissionNonIdu" || name == "TransmissionIduToNonIdu" ? nonUsers : users).Params.push_back(i);
    }
    std::vector<TStage> stages;
    // Stages with no parameter are dropped, so fitting only TransmissionNonIdu separately gives a
    // single non-users' stage.
    for (const TStage& stage : {users, nonUsers})
        if (!stage.Params.empty())
            stages.push_back(stage);
    return stages;
}

struct TThreadScratch {
    // Per-thread model output, reused by every evaluation on that thread.
    TRunResults Results;
    // Registered cases for the hindcast, or the compared observations' values for a target.
    // Calibrate sizes both to the number of months or compared observations.
    std::vector<double> Idu, NonIdu;
};

// What a thread keeps for objectives worked out many points at once.
struct TBatchScratch {
    // Used when the objective is an observation target, which is evaluated point by point rather
    // than in batches.
    TThreadScratch One;
    TRunBatch Batch;
    // Sized in Values to the batch width times the hindcast months.
    std::vector<double> Idu, NonIdu; // the batch's registered cases, set after set
};

// One stage's objective as a function of the unit cube: coordinate k is the
// stage's parameter k, 0 at its lower bound and 1 at its upper.
class TStageObjective {
public:
    // Exactly one of hindcast and target is given: the registered history's
    // hindcast or the imported observations.
    TStageObjective(const THindcast* hindcast, const TObservationTarget* target, const TCalibrationSettings& settings,
                    const TStage& stage, const TScenarioParams& base)
        : hindcast_(hindcast), target_(target), settings_(settings), stage_(stage), base_(base)
    {
        // Only a target needs used_. An observation counts for the drug users' stage when its
        // group is Idu, and for the non-users' stage when it is any other group.
        if (target_ != nullptr)
            for (std::size_t k = 0; k < target_->Compared().size(); ++k) {
                const TObservedGroup group = target_->Observations()[target_->Compared()[k]].Group;
                if (group == TObservedGroup::Idu ? stage_.UsesIdu : stage_.UsesNonIdu)
                    used_.push_back(k);
            }
    }

    std::size_t Dimension() const { return stage_.Params.size(); }
    const TParamRange& Bounds(std::size_t k) const { return settings_.Params[stage_.Params[k]]; }

    // Maps unit coordinate u to the parameter's range; the clamp keeps rounding or a u outside [0,
    // 1] inside the bounds. For example, bounds 0 to 200 and u 0.25 give 50.
    double Value(std::size_t k, double u) const
    {
        const TParamRange& b = Bounds(k);
        return std::clamp(b.Low + u * (b.High - b.Low), b.Low, b.High);
    }

    TScenarioParams Params(std::span<const double> u) const
    {
        // Parameters outside the stage keep base_'s values; for a later stage these are the ones
        // fitted earlier.
        TScenarioParams params = base_;
        for (std::size_t k = 0; k < Dimension(); ++k)
            params.*Bounds(k).Member() = Value(k, u[k]);
        return params;
    }

    // One hindcast; scratch, idu and nonIdu belong to the calling thread.
    double operator()(std::span<const double> u, TRunResults& scratch, std::vector<double>& idu,
                      std::vector<double>& nonIdu) const
    {
        // Relaxed ordering is enough because the counter is only a total, read after all threads
        // finish.
        evaluations_.fetch_add(1, std::memory_order_relaxed);
        return Evaluate(u, scratch, idu, nonIdu);
    }

    // The objective at each of points, what operator() gives for it, the
    // hindcasts made in lockstep batches; counted as evaluations only when
    // the caller says so (Count).
    void Values(std::span<const std::vector<double>> points, std::span<double> values, TBatchScratch& scratch) const
    {
        // Observation targets have no batch path, so their points are evaluated one at a time with
        // the single-run scratch.
        if (target_ != nullptr) {
            for (std::size_t k = 0; k < points.size(); ++k)
                values[k] = Evaluate(points[k], scratch.One.Results, scratch.One.Idu, scratch.One.NonIdu);
            return;
        }
        // Points are taken in chunks of the batch's capacity; the last chunk may be shorter.
        const std::size_t width = scratch.Batch.Capacity();
        const auto months = static_cast<std::size_t>(hindcast_->Months());
        scratch.Idu.resize(width * months);
        scratch.NonIdu.resize(width * months);
        for (std::size_t first = 0; first < points.size(); first += width) {
            const std::size_t count = std::min(width, points.size() - first);
            // The parameter copies live in this array for the whole chunk, so the pointers in sets
            // stay valid while the batch runs.
            std::array<TScenarioParams, MaxLockstepWidth> params;
            std::array<const TScenarioParams*, MaxLockstepWidth> sets{};
            std::array<bool, MaxLockstepWidth> ok{};
            for (std::size_t i = 0; i < count; ++i) {
                params[i] = Params(points[first + i]);
                sets[i] = &params[i];
            }
            // Only the first count slots of sets and ok are passed, so the unused default entries
            // are never run.
            hindcast_->Run(std::span(sets.data(), count), scratch.Batch, scratch.Idu, scratch.NonIdu,
                           std::span(ok.data(), count));
            const std::span<const double> idu(scratch.Idu), nonIdu(scratch.NonIdu);
            // Each set's objective is formed from its own block of months; a failed set gets the
            // failure value without being converted.
            for (std::size_t i = 0; i < count; ++i)
                values[first + i] =
                    ok[i] ? HindcastObjective(idu.subspan(i * months, months), nonIdu.subspan(i * months, months))
                          : FailedHindcastObjective;
        }
    }

    // Lets a caller of Values count only the evaluations whose results it used.
    void Count(std::uint64_t evaluations) const { evaluations_.fetch_add(evaluations, std::memory_order_relaxed); }

    // Observations the objective is made of: months, or years.
    std::size_t Observations() const
    {
        // For a target, each observation this stage uses is one observation.
        if (target_ != nullptr)
            return used_.size();
        const auto months = static_cast<std::size_t>(hindcast_->Months());
        // Months for the Poisson objective, and years rounded up for the log-year one. For
        // example, 30 months give 3 years. The count is doubled when the stage uses both series.
        const std::size_t perSeries =
            settings_.Objective == TCalibrationObjective::PoissonDeviance ? months : (months + 11) / 12;
        return perSeries * ((stage_.UsesIdu ? 1 : 0) + (stage_.UsesNonIdu ? 1 : 0));
    }

    std::uint64_t Evaluations() const { return evaluations_.load(); }

private:
    // Computes the objective without counting it. Failures and non-finite results give
    // FailedHindcastObjective, and every finite result is capped there, so the sentinel is never
    // beaten by a failed run.
    double Evaluate(std::span<const double> u, TRunResults& scratch, std::vector<double>& idu,
                    std::vector<double>& nonIdu) const
    {
        double f = 0;
        if (target_ != nullptr) {
            // idu holds the model's value of each compared observation.
            const TScenarioParams params = Params(u);
            // For a target, idu receives the compared observations' values and nonIdu is not used.
            if (!target_->Run(params, scratch, idu))
                return FailedHindcastObjective;
            for (const std::size_t k : used_)
                f += ObservationDeviance(target_->Observations()[target_->Compared()[k]], idu[k]);
        } else {
            if (!hindcast_->Run(Params(u), scratch, idu, nonIdu))
                return FailedHindcastObjective;
            return HindcastObjective(idu, nonIdu);
        }
        // Also caps a finite sum above the sentinel, so comparing with FailedHindcastObjective
        // detects failure.
        return std::isfinite(f) ? std::min(f, FailedHindcastObjective) : FailedHindcastObjective;
    }

    // The objective of a hindcast's registered cases.
    double HindcastObjective(std::span<const double> idu, std::span<const double> nonIdu) const
    {
        // Each series the stage uses adds its own objective against the observed months, so a
        // joint stage fits the sum of both.
        double f = 0;
        if (stage_.UsesIdu)
            f += CalibrationObjective(settings_.Objective, hindcast_->ObservedIdu(), idu);
        if (stage_.UsesNonIdu)
            f += CalibrationObjective(settings_.Objective, hindcast_->ObservedNonIdu(), nonIdu);
        return std::isfinite(f) ? std::min(f, FailedHindcastObjective) : FailedHindcastObjective;
    }

    const THindcast* hindcast_;
    const TObservationTarget* target_;
    std::vector<std::size_t> used_; // indices in target_->Compared() this stage fits
    // These are references: the settings, the stage and the base must outlive the objective, which
    // Calibrate ensures by keeping all three alive through each stage.
    const TCalibrationSettings& settings_;
    const TStage& stage_;
    const TScenarioParams& base_;
    // Mutable so that const evaluations from several threads can count into it.
    mutable std::atomic<std::uint64_t> evaluations_{0};
};

struct TStartResult {
    std::vector<double> U; // the best point met, unit coordinates
    // Infinity until an evaluation is recorded, so any finite or sentinel result replaces it.
    double Objective = std::numeric_limits<double>::infinity();
};

// Set when a calibration is to stop: the caller's flag, or progress that returned false.
struct TStopFlags {
    const std::atomic<bool>* Cancel = nullptr;
    std::atomic<bool> ProgressRefused{false};

    bool Stopped() const
    {
        // Either flag stops the fit; the caller's Cancel pointer may be null.
        return ProgressRefused.load(std::memory_order_relaxed) ||
               (Cancel != nullptr && Cancel->load(std::memory_order_relaxed));
    }
};

// A local fit from start point u0 by BOBYQA; the best point evaluated is the
// result whatever way the optimiser ends. Stopping takes effect at the next
// evaluation. An exception from the model comes out here (NLopt itself
// would turn it into a failure of its own).
TStartResult FitFromStart(const TStageObjective& objective, std::vector<double> u0, int maxEvaluations,
                          TThreadScratch& scratch, const TStopFlags& stop)
{
    const auto n = static_cast<unsigned>(objective.Dimension());
    // BOBYQA is derivative-free and bounded, so the objective lambda below ignores its gradient
    // argument.
    nlopt::opt opt(nlopt::LN_BOBYQA, n);
    opt.set_lower_bounds(std::vector<double>(n, 0.0));
    opt.set_upper_bounds(std::vector<double>(n, 1.0));
    // The x tolerance is in unit coordinates. On a range of 0 to 200 it is 2e-5 in parameter
    // units.
    opt.set_xtol_abs(1e-7);
    opt.set_ftol_rel(1e-12);
    opt.set_maxeval(maxEvaluations);
    // The first steps move 0.1 of the unit range, that is a tenth of each parameter's bounds.
    opt.set_initial_step(std::vector<double>(n, 0.1));

    // Passed to NLopt's C-style callback through the void pointer. Best starts at u0 with an
    // infinite objective, so a fit stopped before its first evaluation returns u0 unscored.
    struct TContext {
        const TStageObjective* Objective;
        TThreadScratch* Scratch;
        const TStopFlags* Stop;
        nlopt::opt* Opt;
        TStartResult Best;
        std::exception_ptr Failure;
    } context{&objective, &scratch, &stop, &opt, {u0, std::numeric_limits<double>::infinity()}, nullptr};

    opt.set_min_objective(
        [](unsigned count, const double* x, double*, void* data) -> double {
            auto& c = *static_cast<TContext*>(data);
            // Once stopped or after a failure, no further model run is made: the optimiser is told
            // to stop and gets the sentinel.
            if (c.Stop->Stopped() || c.Failure) {
                c.Opt->force_stop();
                return FailedHindcastObjective;
            }
            const std::span<const double> u(x, count);
            double f = FailedHindcastObjective;
            // The exception is kept and rethrown after optimize returns, so it leaves this
            // function as the model threw it.
            try {
                f = (*c.Objective)(u, c.Scratch->Results, c.Scratch->Idu, c.Scratch->NonIdu);
            } catch (...) {
                c.Failure = std::current_exception();
                c.Opt->force_stop();
                return FailedHindcastObjective;
            }
            // Strict less keeps the earliest of equal values.
            if (f < c.Best.Objective) {
                c.Best.Objective = f;
                c.Best.U.assign(u.begin(), u.end());
            }
            return f;
        },
        &context);

    double value = 0;
    try {
        // A forced stop or a round-off limit ends the fit normally, with the best point recorded.
        // Any other NLopt exception propagates.
        opt.optimize(u0, value);
    } catch (const nlopt::forced_stop&) {
    } catch (const nlopt::roundoff_limited&) {
        // The best point so far stands.
    }
    // Rethrown only after the optimiser has unwound.
    if (context.Failure)
        std::rethrow_exception(context.Failure);
    return context.Best;
}

// The symmetric matrix's inverse by Gauss-Jordan elimination with partial
// pivoting; false when a pivot is not clearly above zero (singular or nearly so).
bool Invert(std::vector<std::vector<double>> a, std::vector<std::vector<double>>& inverse)
{
    // a is taken by value and reduced in place, while inverse starts as the identity and receives
    // the same row operations.
    const std::size_t n = a.size();
    inverse.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        inverse[i][i] = 1;
    double scale = 0;
    for (const auto& row : a)
        for (const double x : row)
            scale = std::max(scale, std::abs(x));
    // An all-zero matrix, one holding NaN, or an empty one (n = 0) is reported as not invertible.
    if (!(scale > 0))
        return false;
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        // The pivot must exceed 1e-12 of the largest entry, a threshold relative to the matrix's
        // own scale.
        if (!(std::abs(a[pivot][col]) > 1e-12 * scale))
            return false;
        // Rows of both matrices are swapped together so the row operations stay matched.
        std::swap(a[col], a[pivot]);
        std::swap(inverse[col], inverse[pivot]);
        const double p = a[col][col];
        // Normalises the pivot row to a leading 1. For example, [[2, 0], [0, 4]] ends with the
        // inverse [[0.5, 0], [0, 0.25]].
        for (std::size_t c = 0; c < n; ++c) {
            a[col][c] /= p;
            inverse[col][c] /= p;
        }
        // Clears the pivot column from every other row, above and below, which is what makes this
        // Gauss-Jordan rather than plain elimination.
        for (std::size_t r = 0; r < n; ++r)
            if (r != col && a[r][col] != 0) {
                const double factor = a[r][col];
                for (std::size_t c = 0; c < n; ++c) {
                    a[r][c] -= factor * a[col][c];
                    inverse[r][c] -= factor * inverse[col][c];
                }
            }
    }
    return true;
}

// Approximate 95 % intervals from the curvature at the optimum u of one
// stage. The objective is taken as a deviance scaled by a dispersion phi
// (estimated as objective / (observations - parameters), never below the
// noise the data carry at the least: Poisson counts, or yearly sums known to
// 1 %), so the covariance is 2 phi H^-1 with H the Hessian; the half-width of
// parameter k is 1.96 sqrt of its variance. A parameter whose interval spans
// its whole bounds, alone or with the others free, or whose curvature is not
// positive, is unidentified.
void CurvatureIntervals(const TStageObjective& objective, const TCalibrationSettings& settings,
                        std::span<const double> u, double best, TBatchScratch& scratch,
                        std::vector<TFittedParam>& fitted)
{
    const std::size_t n = objective.Dimension();
    // A step of 1e-3 in unit coordinates, that is a thousandth of each parameter's range.
    constexpr double h = 1e-3; // in unit coordinates
    std::vector<double> centre(u.begin(), u.end());
    // Moves the centre at least h inside the cube, so that every step below stays within [0, 1].
    for (double& c : centre)
        c = std::clamp(c, h, 1 - h);
    // Every point the differences need, worked out at once: the centre, then
    // for each i its two steps and the four corners with each j < i.
    std::vector<std::vector<double>> points{centre};
    // Adds the centre moved by di along i and dj along j. With i equal to j and dj 0 it gives a
    // single-axis step.
    const auto add = [&](std::size_t i, double di, std::size_t j, double dj) {
        std::vector<double> x = centre;
        x[i] += di;
        x[j] += dj;
        points.push_back(std::move(x));
    };
    // This gives 1 + 2n + 4·n(n−1)/2 = 2n² + 1 points; for example, 19 points for 3 parameters.
    for (std::size_t i = 0; i < n; ++i) {
        add(i, h, i, 0);
        add(i, -h, i, 0);
        for (std::size_t j = 0; j < i; ++j) {
            add(i, h, j, h);
            add(i, h, j, -h);
            add(i, -h, j, h);
            add(i, -h, j, -h);
        }
    }
    std::vector<double> values(points.size());
    // All points go through Values at once, so hindcasts use the lockstep batches.
    objective.Values(points, values, scratch);
    // Read in the same order; the evaluations counted are those up to the
    // first failure, after which the curvature is not formed.
    std::size_t used = 0;
    // values is read strictly in the order the points were added, so used also counts the
    // evaluations consumed.
    const auto next = [&] { return values[used++]; };
    const double f0 = next();
    std::vector<std::vector<double>> hessian(n, std::vector<double>(n, 0.0));
    // After a failure, the loops below stop reading and every parameter is flagged, whatever
    // partial Hessian was formed.
    bool failed = f0 >= FailedHindcastObjective;
    for (std::size_t i = 0; i < n && !failed; ++i) {
        const double plus = next(), minus = next();
        failed = plus >= FailedHindcastObjective || minus >= FailedHindcastObjective;
        // A central second difference: (f(+h) − 2f0 + f(−h)) / h².
        hessian[i][i] = (plus - 2 * f0 + minus) / (h * h);
        for (std::size_t j = 0; j < i && !failed; ++j) {
            const double pp = next(), pm = next(), mp = next(), mm = next();
            failed = std::max({pp, pm, mp, mm}) >= FailedHindcastObjective;
            // The mixed difference over the four corners, divided by 4h²; the matrix is filled
            // symmetrically.
            hessian[i][j] = hessian[j][i] = (pp - pm - mp + mm) / (4 * h * h);
        }
    }
    // Only the values actually read count as evaluations, even though Values computed them all.
    objective.Count(used);

    // Observation targets get the Poisson floor whatever the objective setting says.
    const bool poisson = settings.Objective == TCalibrationObjective::PoissonDeviance || !settings.Observations.empty();
    // The floor is 1 for Poisson counts. For yearly log sums it is 1e-4, the square of a 1 % error
    // in log terms.
    const double floor = poisson ? 1.0 : 1e-4;
    const std::size_t observations = objective.Observations();
    // With no more observations than parameters, the freedom is 1, so phi is best itself or the
    // floor.
    const double freedom = observations > n ? static_cast<double>(observations - n) : 1.0;
    // For example, an objective of 40 over 48 observations with 3 parameters gives 40 / 45 ≈ 0.89,
    // raised to phi = 1 by the Poisson floor.
    const double phi = std::max(floor, best / freedom);

    // Half-widths in unit coordinates; half a unit or more spans the bounds.
    constexpr double z = 1.96;
    const auto flag = [&](std::size_t k) {
        TFittedParam& p = fitted[k];
        p.Unidentified = true;
        p.Low = p.BoundLow;
        p.High = p.BoundHigh;
    };
    // First the parameters that are flat on their own (with the others held
    // at the optimum), then the marginal intervals of the rest.
    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k < n; ++k) {
        // The single-parameter test: a curvature that is not positive, or a half-width of half the
        // range or more, flags the parameter. For example, H 8000 with phi 1 gives 1.96·√(2/8000)
        // ≈ 0.031, which passes.
        if (failed || !(hessian[k][k] > 0) || !(z * std::sqrt(2 * phi / hessian[k][k]) < 0.5))
            flag(k);
        else
            kept.push_back(k);
    }
    // Only the parameters that passed are inverted together, so a flat one cannot make the whole
    // matrix singular.
    std::vector<std::vector<double>> sub(kept.size(), std::vector<double>(kept.size()));
    for (std::size_t a = 0; a < kept.size(); ++a)
        for (std::size_t b = 0; b < kept.size(); ++b)
            sub[a][b] = hessian[kept[a]][kept[b]];
    std::vector<std::vector<double>> inverse;
    // When kept is empty, Invert returns false, but then the loop below has nothing to do.
    const bool invertible = Invert(sub, inverse);
    for (std::size_t a = 0; a < kept.size(); ++a) {
        const std::size_t k = kept[a];
        // A singular submatrix makes every kept parameter unidentified through a half-width of 1.
        const double variance = invertible ? 2 * phi * inverse[a][a] : -1;
        const double half = variance > 0 ? z * std::sqrt(variance) : 1.0;
        if (!(half < 0.5)) {
            flag(k);
            continue;
        }
        TFittedParam& p = fitted[k];
        const double width = p.BoundHigh - p.BoundLow;
        p.Unidentified = false;
        // The unit half-width is scaled by the range and the interval is clipped to the bounds.
        // For example, 0.031 on bounds 0 to 200 is ±6.2 around the value.
        p.Low = std::max(p.BoundLow, p.Value - half * width);
        p.High = std::min(p.BoundHigh, p.Value + half * width);
    }
}

} // namespace

namespace {

// The fitted model's run over the observations: each one's value and share
// of the objective, the monthly values of what they name, and the mean
// absolute percentage error over the compared figures above 0.
void FinishObservationFit(const TObservationTarget& target, TRunResults& scratch, TCalibrationResult& result)
{
    // Runs the fitted parameters once more. Every observation gets its place and model value, the
    // compared ones also get a deviance, and each distinct indicator and group gets a monthly
    // series.
    const std::vector<TObservation>& observations = target.Observations();
    result.FitTimeline = target.Timeline();
    // Every observation gets an entry, compared or not, in the same order as the observations.
    result.ObservationFits.assign(observations.size(), {});
    std::vector<double> values(target.Compared().size(), 0.0);
    // Counted before the run, so a failed final run is still counted as an evaluation.
    ++result.Evaluations;
    // On failure only the places are filled; the model values, deviances and monthly series stay
    // empty.
    if (!target.Run(result.Fitted, scratch, values)) {
        result.AllRunsFailed = true;
        for (std::size_t i = 0; i < observations.size(); ++i)
            result.ObservationFits[i].Place = target.Places()[i];
        return;
    }
    const double population = target.Workspace().Constants.Population;
    for (std::size_t i = 0; i < observations.size(); ++i) {
        TCalibrationResult::TObservationFit& fit = result.ObservationFits[i];
        fit.Place = target.Places()[i];
        // Filled for uncompared observations too, so a report can show the model beside figures
        // that were not fitted.
        fit.Model = ModelPeriodValue(observations[i], scratch, population, result.Fitted, result.FitTimeline);
    }
    double errors = 0;
    int counted = 0;
    // Compared observations passed the finite check in Run, so their Model is present here.
    for (const std::size_t i : target.Compared()) {
        TCalibrationResult::TObservationFit& fit = result.ObservationFits[i];
        fit.Compared = true;
        fit.Deviance = ObservationDeviance(observations[i], *fit.Model);
        // Only plain numbers above 0 enter the percentage error. For example, a model value of 90
        // against 100 adds 10 %.
        if (observations[i].Kind == TObservedKind::Number && observations[i].Value > 0) {
            errors += std::abs(*fit.Model - observations[i].Value) / observations[i].Value;
            ++counted;
        }
    }
    result.YearlyMape = counted != 0 ? 100 * errors / counted : 0.0;
    // One monthly series per distinct pair of indicator and group; a later observation naming a
    // pair already present adds nothing.
    for (const TObservation& o : observations) {
        const bool known = std::any_of(result.FittedMonths.begin(), result.FittedMonths.end(),
                                       [&](const auto& m) { return m.Indicator == o.Indicator && m.Group == o.Group; });
        if (known)
            continue;
        TCalibrationResult::TFittedMonths months{o.Indicator, o.Group, {}};
        for (int t = 0; t < result.FitTimeline.Months; ++t)
            months.Values.push_back(ModelMonthValue(scratch, population, result.Fitted, o.Indicator, o.Group, t));
        result.FittedMonths.push_back(std::move(months));
    }
}

} // namespace

// Checks the settings, builds a hindcast or an observation target, and fits each stage from Starts
// sampled points in parallel. It returns the fitted parameters with their intervals and fit
// statistics. A cancel or a refused progress report returns a result with only Cancelled set.
TCalibrationResult Calibrate(const TModelWorkspace& workspace, const TScenarioParams& base,
                             const TCalibrationSettings& settings)
{
    if (std::string message = CheckCalibrationSettings(settings); !message.empty())
        throw std::invalid_argument(message);
    if (std::string message = CheckCalibratedWithoutPaths(settings, base); !message.empty())
        throw std::invalid_argument(message);
    // Tests by name whether Multiplier is among the fitted parameters.
    bool fitsMultiplier = false;
    for (const TParamRange& bounds : settings.Params)
        fitsMultiplier = fitsMultiplier || std::string(bounds.Name()) == "Multiplier";
    // An unfitted Multiplier must already give a finite registration scale; a fitted one is
    // covered by its lower bound check.
    if (!fitsMultiplier && !(base.Multiplier > 0))
        throw std::invalid_argument("A calibration needs a Multiplier above 0 to turn infections into registered "
                                    "cases, not " +
                                    FormatRoundTrip(base.Multiplier) + ".");
    // Exactly one of hindcast and target is built: observations take precedence over the
    // registered history.
    const bool observed = !settings.Observations.empty();
    std::optional<THindcast> hindcast;
    std::optional<TObservationTarget> target;
    if (observed)
        target.emplace(workspace, settings);
    else
        hindcast.emplace(workspace, settings.HindcastMonths, settings.Model);
    const std::vector<TStage> stages = Stages(settings);

    TCalibrationResult result;
    result.Fitted = base;
    result.Params.resize(settings.Params.size());
    for (std::size_t i = 0; i < settings.Params.size(); ++i) {
        TFittedParam& p = result.Params[i];
        p.Field = settings.Params[i].Field;
        p.BoundLow = settings.Params[i].Low;
        p.BoundHigh = settings.Params[i].High;
    }

    // The buffer length per series: the compared observations for a target, or the hindcast months
    // otherwise.
    const auto months = observed ? target->Compared().size() : static_cast<std::size_t>(hindcast->Months());
    // One scratch set per worker thread, indexed by the thread number that RunParallel passes in.
    const unsigned threads = ParallelThreadCount(settings.Parallel, settings.Starts);
    std::vector<TThreadScratch> scratch(threads);
    for (TThreadScratch& s : scratch) {
        s.Idu.resize(months);
        s.NonIdu.resize(months);
    }

    // Used only by CurvatureIntervals, which runs on this thread after each stage's parallel
    // starts.
    TBatchScratch curvature;
    curvature.One.Idu.resize(months);
    curvature.One.NonIdu.resize(months);

    // Progress is reported over every start of every stage, so it rises from 0 to totalStarts only
    // once.
    const std::uint64_t totalStarts = std::uint64_t{settings.Starts} * stages.size();
    TStopFlags stop;
    stop.Cancel = settings.Parallel.Cancel;
    for (std::size_t s = 0; s < stages.size(); ++s) {
        const TStage& stage = stages[s];
        // A later stage starts from the values the earlier ones fitted.
        const TScenarioParams stageBase = result.Fitted;
        // stageBase is a local copy, so the objective's reference stays valid for the stage even
        // as result.Fitted changes afterwards.
        const TStageObjective objective(hindcast ? &*hindcast : nullptr, target ? &*target : nullptr, settings, stage,
                                        stageBase);

        TSamplingPlan plan;
        for (const std::size_t i : stage.Params)
            plan.Ranges.push_back(settings.Params[i]);
        plan.RunCount = settings.Starts;
        plan.Seed = settings.Seed + s; // the stages' starts are drawn independently
        const TSampler sampler(plan);

        // Each start writes its own slot, so the result does not depend on which thread ran it.
        std::vector<TStartResult> starts(settings.Starts);
        TParallelControl control = settings.Parallel;
        const std::uint64_t before = std::uint64_t{settings.Starts} * s;
        // Adds the starts of the earlier stages to the count. A false answer also sets
        // ProgressRefused, so running fits stop at their next evaluation.
        if (settings.Parallel.Progress)
            control.Progress = [&](std::uint64_t done, std::uint64_t) {
                const bool goOn = settings.Parallel.Progress(before + done, totalStarts);
                if (!goOn)
                    stop.ProgressRefused = true;
                return goOn;
            };
        const bool complete = RunParallel(0, settings.Starts, control, [&](unsigned thread, std::uint64_t start) {
            std::vector<double> values(stage.Params.size());
            sampler.SampleValues(start, values);
            std::vector<double> u0(values.size());
            // The sampled values are in parameter units and are mapped onto the unit cube; High >
            // Low was checked, so the division is defined.
            for (std::size_t k = 0; k < values.size(); ++k) {
                const TParamRange& b = objective.Bounds(k);
                u0[k] = (values[k] - b.Low) / (b.High - b.Low);
            }
            starts[start] =
                FitFromStart(objective, std::move(u0), settings.MaxEvaluationsPerStart, scratch[thread], stop);
        });
        // Any stop discards the earlier stages' work as well and returns a bare cancelled result.
        if (!complete || stop.Stopped()) {
            TCalibrationResult cancelled;
            cancelled.Cancelled = true;
            return cancelled;
        }

        // The lowest objective; on a tie the lower start number.
        std::size_t best = 0;
        // Strict less keeps the lower start number on a tie, so the choice does not depend on
        // thread timing.
        for (std::size_t i = 1; i < starts.size(); ++i)
            if (starts[i].Objective < starts[best].Objective)
                best = i;
        const TStartResult& winner = starts[best];
        // One stage ending at the sentinel marks the whole calibration as failed.
        result.AllRunsFailed = result.AllRunsFailed || winner.Objective >= FailedHindcastObjective;
        // The reported objective is the sum of the stages' best objectives.
        result.Objective += winner.Objective;

        std::vector<TFittedParam> fitted;
        for (std::size_t k = 0; k < stage.Params.size(); ++k) {
            TFittedParam p = result.Params[stage.Params[k]];
            p.Value = objective.Value(k, winner.U[k]);
            const double width = p.BoundHigh - p.BoundLow;
            // A value within a millionth of the range of either bound is marked at its bound; on
            // bounds 0 to 20 that is within 2e-5.
            p.AtBound = p.Value - p.BoundLow <= 1e-6 * width || p.BoundHigh - p.Value <= 1e-6 * width;
            fitted.push_back(p);
        }
        // Called with the winner's own unit point and objective; it sets each stage parameter's
        // interval and identification.
        CurvatureIntervals(objective, settings, winner.U, winner.Objective, curvature, fitted);
        for (std::size_t k = 0; k < stage.Params.size(); ++k) {
            result.Params[stage.Params[k]] = fitted[k];
            // Written into result.Fitted so that the next stage's base carries this stage's
            // values.
            result.Fitted.*fitted[k].Member() = fitted[k].Value;
        }
        // Adds the optimisation evaluations and the curvature evaluations this stage's objective
        // counted.
        result.Evaluations += objective.Evaluations();
    }

    // A failed fit reports the base parameters rather than a point that never gave a finite
    // objective.
    if (result.AllRunsFailed)
        result.Fitted = base;
    if (observed) {
        // Uses the first thread's scratch, which is free now that the parallel runs are over.
        FinishObservationFit(*target, scratch[0].Results, result);
        return result;
    }
    result.ObservedIdu.assign(hindcast->ObservedIdu().begin(), hindcast->ObservedIdu().end());
    result.ObservedNonIdu.assign(hindcast->ObservedNonIdu().begin(), hindcast->ObservedNonIdu().end());
    result.FittedIdu.assign(months, 0.0);
    result.FittedNonIdu.assign(months, 0.0);
    // A failed final run may leave some months written, so both series are zeroed after the
    // failure message is taken.
    if (!hindcast->Run(result.Fitted, scratch[0].Results, result.FittedIdu, result.FittedNonIdu)) {
        result.AllRunsFailed = true;
        result.Failure = hindcast->Failure(result.Fitted, scratch[0].Results);
        std::fill(result.FittedIdu.begin(), result.FittedIdu.end(), 0.0);
        std::fill(result.FittedNonIdu.begin(), result.FittedNonIdu.end(), 0.0);
    }
    // Counts the final run; the runs inside Failure are not counted.
    ++result.Evaluations;
    result.YearlyMape =
        YearlySumsMape(result.ObservedIdu, result.ObservedNonIdu, result.FittedIdu, result.FittedNonIdu);
    return result;
}

std::vector<TParamRange> CalibrationRanges(const TCalibrationResult& result)
{
    std::vector<TParamRange> ranges;
    for (const TFittedParam& p : result.Params)
        ranges.push_back(TriangularRange(p.Field, p.Low, std::clamp(p.Value, p.Low, p.High), p.High));
    return ranges;
}

std::pair<int, int> HindcastStartMonth(int startMonth, int startYear, int months)
{
    // Works on a month index counted from year 0, so subtracting months can cross any number of
    // years.
    const long long index = static_cast<long long>(startYear) * 12 + (startMonth - 1) - months;
    // Rounds down for negative indices. For example, January of year 0 minus 1 month gives index
    // −1, year −1 and month 12. March of year 10 minus 24 months gives index 98, which is March of
    // year 8.
    const long long year = index >= 0 ? index / 12 : (index - 11) / 12;
    return {static_cast<int>(index - year * 12) + 1, static_cast<int>(year)};
}
