#pragma once
// How observations meet a model run: the model's value of an observation's
// period, where a period lies against the run, the checks of groups against
// totals, and each observation's share of a fit's objective.
//
// The model's values come from the shares a run keeps (they are the same
// after the epidemic half alone and after a whole run), in people:
// - registered cases: new infections × Population / Multiplier, as the
//   registered history is turned into infections the other way round;
// - deaths: half of the progressing infected of the month × Population
//   (HivDeaths in people; by group, each group's half);
// - people living with HIV: the infected × Population (HivInfected in people);
// - people on therapy: the infected × ArvCoverage / 100.
// A count (registered, deaths) is compared with the sum of the model's months
// inside its period, a stock with the value of the period's last month.
#include <optional>
#include <string>
#include <vector>

#include "model/observations.h"
#include "model/workspace.h"

// The calendar months of a run: model month t is calendar month FirstMonth + t.
struct TRunTimeline {
    int FirstMonth = 0;
    int Months = 0;
    int LastMonth() const { return FirstMonth + Months - 1; }
};

// The model's value of indicator for group in run month t (0 <= t < the
// run's month count), in people.
double ModelMonthValue(const TRunResults& results, double population, const TScenarioParams& params,
                       TObservedIndicator indicator, TObservedGroup group, int t);

// The model's value of observation's period, or nothing when the period is
// not wholly inside the timeline.
std::optional<double> ModelPeriodValue(const TObservation& observation, const TRunResults& results, double population,
                                       const TScenarioParams& params, const TRunTimeline& timeline);

// Where a period lies against a forecast and, before it, the hindcast that
// may cover its months.
enum class TPeriodPlace {
    Forecast,       // wholly inside the forecast months
    Hindcast,       // before the forecast start, inside the hindcast months
    BeforeStart,    // before the forecast start, with no hindcast
    BeforeHindcast, // before the start of the hindcast there is
    Straddles,      // partly before the forecast start and partly in it
    AfterEnd,       // (partly) after the forecast's last month
};
// hindcastMonths: 0 when there is none.
TPeriodPlace PlaceOfPeriod(const TObservedPeriod& period, const TRunTimeline& forecast, int hindcastMonths);
// A flag for the preview: empty for Forecast.
std::string PeriodPlaceFlag(TPeriodPlace place);

// Observations that do not agree with each other: a total below the sum of
// its two groups for the same period and indicator. One line per fault,
// naming the rows.
struct TObservationFlag {
    std::size_t Index = 0; // the observation flagged (the total)
    std::string Text;
};
std::vector<TObservationFlag> CheckGroupsAgainstTotals(const std::vector<TObservation>& observations);

// The observation's share of a fit's objective for model value mu: nothing
// for a missing figure; (y - mu)^2 / sd^2 with sd = (high - low) / 3.92 for a
// figure with a range; otherwise the Poisson deviance 2 (y ln(y / mu) - (y -
// mu)), 2 mu when y = 0; an upper bound counts only when mu is above it, as
// the deviance from the bound. mu at or below 0 counts as a thousandth.
double ObservationDeviance(const TObservation& observation, double mu);
// The normal error's standard deviation of a figure with a range, (high -
// low) / 3.92 (its range as a 95 % interval); 0 for any other.
double ObservationSpread(const TObservation& observation);
// Whether an observation takes part in a fit (a missing figure does not).
inline bool IsFitted(const TObservation& observation) { return observation.Kind != TObservedKind::Missing; }
