#pragma once
// Calibration: the transmission parameters that make the model reproduce the
// registered history, found by a hindcast.
//
// The hindcast of K months treats the first H - K months of the registered
// history (H = 144 normally) as the history of an earlier forecast start,
// with zero months in front to fill the model's 144, runs the epidemic K
// months from there and turns its new infections back into registered cases
// (new infections x Population / Multiplier). Those are compared with the
// last K months of the real history. The fit minimises the difference with a
// bounded derivative-free local optimiser (NLopt's BOBYQA) started from
// several Latin hypercube points over the bounds; the starts are optimised
// independently on worker threads and the best is chosen by its objective,
// then by its start number, so the result depends on the seed alone and not
// on the thread count.
//
// Like RunEnsemble, Calibrate blocks its caller, reports progress on that
// thread and stops early when TParallelControl::Progress returns false or
// TParallelControl::Cancel becomes true.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/ensemble.h"
#include "analysis/parallel.h"
#include "analysis/runbatch.h"
#include "model/ranges.h"
#include "analysis/sampling.h"
#include "model/observationmodel.h"
#include "model/observations.h"
#include "model/workspace.h"

// Hindcast lengths in months.
inline constexpr int MinHindcastMonths = 12;
inline constexpr int MaxHindcastMonths = 120;
inline constexpr int DefaultHindcastMonths = 36;
// Months of history a hindcast needs in front of the months it is compared with.
inline constexpr int MinEarlierHistoryMonths = 12;

// The parameters a calibration may fit, as indices in ScenarioParameters, in
// the order the dialog and the batch runner list them.
inline constexpr std::size_t CalibratedParamCount = 6;
extern const std::array<std::size_t, CalibratedParamCount> CalibratedParamFields;
// Whether field (an index in ScenarioParameters) is one a calibration may fit.
bool IsCalibratedParam(std::size_t field);
// The bounds used unless others are given: uniform ranges wide enough for the
// four presets and for the fast rise of the registered history.
TParamRange DefaultCalibrationBounds(std::size_t field);

enum class TCalibrationObjective {
    // Poisson deviance of the monthly registered counts:
    // 2 x sum(y ln(y / mu) - (y - mu)), a month with y = 0 counting 2 mu.
    PoissonDeviance,
    // Sum of squared differences of ln(1 + yearly sum), the years being
    // consecutive blocks of 12 hindcast months (a last shorter block counts as a year).
    LogYearlySquares,
};
// "poisson", "logyear".
const char* CalibrationObjectiveName(TCalibrationObjective objective);

struct TCalibrationSettings {
    int HindcastMonths = DefaultHindcastMonths;
    // The fitted parameters with their bounds (Low, High; Kind and Mode unused).
    std::vector<TParamRange> Params;
    // false: every parameter is fitted to both series at once. true: drug
    // users and non-users are each fitted to their own series, in two stages:
    // first the parameters that drive the drug users' epidemic
    // (TransmissionIdu, IduGrowth, Multiplier, PopulationGrowth) to the
    // drug users' series, then, with those fixed, TransmissionNonIdu and
    // TransmissionIduToNonIdu to the non-users' series.
    bool SeparateSeries = false;
    TCalibrationObjective Objective = TCalibrationObjective::PoissonDeviance;
    unsigned Starts = 8; // Latin hypercube starts of each stage, at least 1
    std::uint64_t Seed = DefaultSeed;
    int MaxEvaluationsPerStart = 600;
    TParallelControl Parallel; // its progress counts the starts of all stages
    // The hindcast's model: it fills at least the two new-infection series as
    // RunModel does. Empty: RunHindcastEpidemic.
    TModelRunFn Model;
    // Imported observations: when there are any they are fitted instead of the
    // registered history. Those inside the forecast (ForecastStart, a calendar
    // month, and the workspace's MonthCount months) are compared with the
    // forecast months; those before it with a hindcast of HindcastMonths
    // months, run only when some observation needs it. Counts by the Poisson
    // deviance, figures with a range by their normal error (ObservationDeviance);
    // Objective and SeparateSeries as above, the drug users' stage fitting the
    // drug users' observations, the other stage the rest.
    std::vector<TObservation> Observations;
    int ForecastStart = 0;
};

// The hindcast's own model: the epidemic half of RunModel on results resized
// here as RunModel resizes them (a hindcast needs nothing of the economy).
void RunHindcastEpidemic(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results);

// The objective given to a hindcast that fails on an arithmetic error: worse
// than any fit that runs.
inline constexpr double FailedHindcastObjective = 1e300;

struct TFittedParam {
    std::size_t Field = 0; // index in ScenarioParameters
    double Value = 0;
    double Low = 0; // approximate 95 % interval, within the bounds
    double High = 0;
    double BoundLow = 0;
    double BoundHigh = 0;
    bool AtBound = false;      // the value ends on (or within a millionth of the width of) a bound
    bool Unidentified = false; // the objective is too flat to place it within its bounds

    const char* Name() const { return ScenarioParameters[Field].Name; }
    double TScenarioParams::*Member() const { return ScenarioParameters[Field].Member; }
};

struct TCalibrationResult {
    bool Cancelled = false;           // nothing below is set then
    bool AllRunsFailed = false;       // every hindcast of the best start failed; Fitted is base then
    std::vector<TFittedParam> Params; // in the order of TCalibrationSettings::Params
    TScenarioParams Fitted;           // base with the fitted values
    double Objective = 0;             // the sum over the stages
    // Registered cases per hindcast month, K values each.
    std::vector<double> ObservedIdu, ObservedNonIdu, FittedIdu, FittedNonIdu;
    // Mean absolute percentage error of the yearly sums (blocks as above) of
    // both series, over the years whose observed sum is above 0.
    double YearlyMape = 0;
    std::uint64_t Evaluations = 0; // hindcast runs, the intervals' included
    // When AllRunsFailed: why the hindcast of Fitted (the scenario's own
    // values then) fails, for the message; empty otherwise.
    std::string Failure;

    // A fit of observations: one entry per observation of the settings.
    struct TObservationFit {
        TPeriodPlace Place = TPeriodPlace::Forecast;
        bool Compared = false;       // inside the months run and not missing
        std::optional<double> Model; // the fitted model's value of its period, when inside the months run
        double Deviance = 0;         // its share of the objective (0 when not compared)
    };
    std::vector<TObservationFit> ObservationFits;
    TRunTimeline FitTimeline; // the months the fitted model ran (hindcast first)
    // The fitted model's monthly values of every indicator and group the
    // observations name, over FitTimeline.
    struct TFittedMonths {
        TObservedIndicator Indicator;
        TObservedGroup Group;
        std::vector<double> Values;
    };
    std::vector<TFittedMonths> FittedMonths;
};

// The workspace of a hindcast of months months: the first H - months months
// of its registered history (H = its history, at most 144) as the history of
// an earlier forecast start, with zero months in front to fill the model's
// 144, and MonthCount = months. Throws std::invalid_argument as THindcast does.
TModelWorkspace HindcastWorkspace(const TModelWorkspace& workspace, int months);

// The runs a fit of observations makes: the forecast, or a hindcast of
// settings.HindcastMonths months with the forecast after it when some
// observation lies before the forecast start, cut after the last month an
// observation needs.
class TObservationTarget {
public:
    // Throws std::invalid_argument with a sentence for the user when no
    // observation can be compared, or as HindcastWorkspace does.
    TObservationTarget(const TModelWorkspace& workspace, const TCalibrationSettings& settings);

    const std::vector<TObservation>& Observations() const { return observations_; }
    const std::vector<TPeriodPlace>& Places() const { return places_; }
    // Indices of the observations compared, in order.
    const std::vector<std::size_t>& Compared() const { return compared_; }
    const TRunTimeline& Timeline() const { return timeline_; }
    const TModelWorkspace& Workspace() const { return workspace_; }

    // The model's value of each compared observation for params. False when
    // the run fails on an arithmetic error or a value is not finite.
    bool Run(const TScenarioParams& params, TRunResults& scratch, std::span<double> values) const;

private:
    TModelWorkspace workspace_;
    std::vector<TObservation> observations_;
    std::vector<TPeriodPlace> places_;
    std::vector<std::size_t> compared_;
    TRunTimeline timeline_;
    TModelRunFn model_;
};

// The hindcast of a workspace: what every evaluation of a calibration shares.
class THindcast {
public:
    // Throws std::invalid_argument with a sentence for the user when months is
    // outside MinHindcastMonths..MaxHindcastMonths, the history is shorter
    // than months + MinEarlierHistoryMonths or Population is not above 0.
    THindcast(const TModelWorkspace& workspace, int months, TModelRunFn model = {});

    int Months() const { return months_; }
    std::span<const double> ObservedIdu() const { return observedIdu_; }
    std::span<const double> ObservedNonIdu() const { return observedNonIdu_; }

    // The registered cases the model gives for params, Months() values each.
    // False, with idu and nonIdu left unspecified, when the run fails on an
    // arithmetic error or its registered cases are not finite; scratch is
    // any results record the caller keeps for the calls of one thread.
    bool Run(const TScenarioParams& params, TRunResults& scratch, std::span<double> idu,
             std::span<double> nonIdu) const;
    // Run for several parameter sets at once (at most the batch's
    // capacity), in lockstep unless a model of the caller's own was given:
    // set i's cases at idu[i * Months()] and nonIdu[i * Months()], ok[i] what
    // Run returns for it.
    void Run(std::span<const TScenarioParams* const> sets, TRunBatch& batch, std::span<double> idu,
             std::span<double> nonIdu, std::span<bool> ok) const;
    // Why the hindcast of params fails (the arithmetic failure's message, or
    // that its registered cases are not finite); empty when it runs.
    std::string Failure(const TScenarioParams& params, TRunResults& scratch) const;

private:
    // The registered cases of a run made into scratch, as Run gives them.
    bool Registered(const TScenarioParams& params, const TRunResults& scratch, std::span<double> idu,
                    std::span<double> nonIdu) const;

    TModelWorkspace workspace_; // the earlier start: period of Months(), shifted history
    int months_;
    std::vector<double> observedIdu_, observedNonIdu_;
    TModelRunFn given_; // the caller's model; empty: the hindcast's own
    TModelRunFn model_;
};

// The objective of fitted against observed registered cases (same lengths).
double CalibrationObjective(TCalibrationObjective objective, std::span<const double> observed,
                            std::span<const double> fitted);
// The mean absolute percentage error of the yearly sums over both series.
double YearlySumsMape(std::span<const double> observedIdu, std::span<const double> observedNonIdu,
                      std::span<const double> fittedIdu, std::span<const double> fittedNonIdu);

// Empty when the settings are usable, otherwise a sentence naming the field:
// no parameter, a parameter that is not one of CalibratedParamFields or is
// given twice, bounds that are not finite, not increasing or (Multiplier) not
// above 0, a hindcast length outside 12..120, no starts.
std::string CheckCalibrationSettings(const TCalibrationSettings& settings);
// Empty when none of the fitted parameters follows a path in base (the fit
// finds constants; a parameter on a path does not read its constant),
// otherwise a sentence naming the first that does.
std::string CheckCalibratedWithoutPaths(const TCalibrationSettings& settings, const TScenarioParams& base);

// Fits settings.Params, every other field keeping its value in base. Throws
// std::invalid_argument before any run when the settings, the history or
// base (a Multiplier not above 0 when it is not fitted) are not usable; an
// exception other than TArithmeticError from the model comes out here.
TCalibrationResult Calibrate(const TModelWorkspace& workspace, const TScenarioParams& base,
                             const TCalibrationSettings& settings);

// The calendar month (1..12) and year of hindcast month 0 for a forecast that
// starts in (startMonth, startYear): `months` months earlier.
std::pair<int, int> HindcastStartMonth(int startMonth, int startYear, int months);

// The intervals as the ranges of an uncertainty analysis: triangular over
// each fitted parameter's interval, most likely at its fitted value.
std::vector<TParamRange> CalibrationRanges(const TCalibrationResult& result);
