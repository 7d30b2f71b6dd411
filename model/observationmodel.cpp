/*
 * Turns one run's monthly results into figures that can be set against observed data, and scores
 * the gap. ModelMonthValue scales one month's population shares into counts for an indicator and
 * group. ModelPeriodValue reads one month for stock indicators and sums a period's months
 * otherwise. PlaceOfPeriod and PeriodPlaceFlag place an observation's period against the forecast
 * and hindcast. CheckGroupsAgainstTotals finds totals below the sum of their groups, and
 * ObservationSpread and ObservationDeviance give each observation's term of the fit.
 */
#include "model/observationmodel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <map>
#include <tuple>

namespace {

// A month past a series' end reads as 0 instead of going out of bounds, so a short or empty series
// adds nothing.
double At(const TSeries& series, std::uint32_t i) { return i < series.Length() ? series[i] : 0.0; }

} // namespace

double ModelMonthValue(const TRunResults& results, double population, const TScenarioParams& params,
                       TObservedIndicator indicator, TObservedGroup group, int t)
{
    const auto month = static_cast<std::uint32_t>(t);
    // Total reads both groups; Idu and NonIdu read one each.
    const bool idu = group != TObservedGroup::NonIdu, nonIdu = group != TObservedGroup::Idu;
    double share = 0;
    switch (indicator) {
    case TObservedIndicator::Registered:
        // The comparison is negated so that a NaN multiplier, like zero or a negative one, returns
        // 0 instead of being divided by.
        if (!(params.Multiplier > 0))
            return 0;
        // The new-infection series carry their history months in front, so forecast month t sits
        // at HistoryMonths + t.
        share = (idu ? At(results.NewInfectionsIdu, HistoryMonths + month) : 0.0) +
                (nonIdu ? At(results.NewInfectionsNonIdu, HistoryMonths + month) : 0.0);
        return share * population / params.Multiplier;
    case TObservedIndicator::Deaths:
        // Deaths take half the sum of the two progression series.
        share = 0.5 * ((idu ? At(results.ProgressionIdu, month) : 0.0) +
                       (nonIdu ? At(results.ProgressionNonIdu, month) : 0.0));
        return share * population;
    case TObservedIndicator::Plhiv:
    case TObservedIndicator::OnArt:
        share = (idu ? At(results.InfectedIdu, month) : 0.0) + (nonIdu ? At(results.InfectedNonIdu, month) : 0.0);
        // ArvCoverage is a percentage: 40 scales the infected count by 0.4.
        return share * population * (indicator == TObservedIndicator::OnArt ? params.ArvCoverage / 100 : 1.0);
    }
    return 0;
}

std::optional<double> ModelPeriodValue(const TObservation& observation, const TRunResults& results, double population,
                                       const TScenarioParams& params, const TRunTimeline& timeline)
{
    const TObservedPeriod& p = observation.Period;
    // A period that reaches outside the run's months has no model value.
    if (p.First < timeline.FirstMonth || p.Last > timeline.LastMonth())
        return std::nullopt;
    const int last = p.Last - timeline.FirstMonth;
    // A stock is read at the period's last month alone. Other indicators add up every month of the
    // period: months 13 to 15 in a run starting at 12 sum t = 1, 2, 3.
    if (IsStock(observation.Indicator))
        return ModelMonthValue(results, population, params, observation.Indicator, observation.Group, last);
    double sum = 0;
    for (int t = p.First - timeline.FirstMonth; t <= last; ++t)
        sum += ModelMonthValue(results, population, params, observation.Indicator, observation.Group, t);
    return sum;
}

TPeriodPlace PlaceOfPeriod(const TObservedPeriod& period, const TRunTimeline& forecast, int hindcastMonths)
{
    // The checks run in this order. So a period that starts before the forecast and ends after it
    // counts as AfterEnd, and one that ends inside it counts as Straddles.
    if (period.Last > forecast.LastMonth())
        return TPeriodPlace::AfterEnd;
    if (period.First >= forecast.FirstMonth)
        return TPeriodPlace::Forecast;
    if (period.Last >= forecast.FirstMonth)
        return TPeriodPlace::Straddles;
    // With no hindcast there is no window to test, so every earlier period is BeforeStart.
    if (hindcastMonths <= 0)
        return TPeriodPlace::BeforeStart;
    return period.First >= forecast.FirstMonth - hindcastMonths ? TPeriodPlace::Hindcast : TPeriodPlace::BeforeHindcast;
}

std::string PeriodPlaceFlag(TPeriodPlace place)
{
    switch (place) {
    case TPeriodPlace::Forecast:
        return {};
    case TPeriodPlace::Hindcast:
    case TPeriodPlace::BeforeStart:
        return "before the forecast start: used only by a hindcast";
    case TPeriodPlace::BeforeHindcast:
        return "before the hindcast start: not compared";
    case TPeriodPlace::Straddles:
        return "partly before the forecast start: not compared";
    case TPeriodPlace::AfterEnd:
        break;
    }
    // AfterEnd, and any value outside the listed ones, reaches this message.
    return "after the forecast end: not compared";
}

std::vector<TObservationFlag> CheckGroupsAgainstTotals(const std::vector<TObservation>& observations)
{
    using TKey = std::tuple<int, int, TObservedIndicator>;
    std::map<TKey, std::array<const TObservation*, 3>> byKey; // idu, non-idu, total
    std::map<TKey, std::size_t> totalIndex;
    for (std::size_t i = 0; i < observations.size(); ++i) {
        const TObservation& o = observations[i];
        if (o.Kind != TObservedKind::Number)
            continue;
        const TKey key{o.Period.First, o.Period.Last, o.Indicator};
        // Only Number observations take part. Each key gathers one observation per group, in the
        // slot of its group's enum value. A second one of the same group and key replaces the
        // first, and totalIndex keeps the place of the last total.
        auto& slots = byKey.try_emplace(key, std::array<const TObservation*, 3>{}).first->second;
        slots[static_cast<std::size_t>(o.Group)] = &o;
        if (o.Group == TObservedGroup::Total)
            totalIndex[key] = i;
    }
    std::vector<TObservationFlag> flags;
    for (const auto& [key, slots] : byKey) {
        const TObservation *idu = slots[0], *nonIdu = slots[1], *total = slots[2];
        if (idu == nullptr || nonIdu == nullptr || total == nullptr)
            continue;
        const double sum = idu->Value + nonIdu->Value;
        // Half a person of slack for groups rounded on their own.
        if (total->Value < sum - 0.5) {
            const auto row = [](const TObservation& o) {
                return (o.Sheet.empty() ? std::string() : "sheet \"" + o.Sheet + "\" ") + "row " +
                       std::to_string(o.Row);
            };
            char text[160];
            std::snprintf(text, sizeof text, "%.15g", total->Value);
            std::string message = std::string(ObservedIndicatorName(total->Indicator)) + " " +
                                  ObservedPeriodLabel(total->Period) + ": the total " + text + " (" + row(*total) +
                                  ") is below the sum of the groups ";
            std::snprintf(text, sizeof text, "%.15g", sum);
            message += std::string(text) + " (" + row(*idu) + ", " + row(*nonIdu) + ")";
            // The flag points at the total's index in observations.
            flags.push_back({totalIndex.at(key), message});
        }
    }
    // The map runs in key order, so sorting by index puts the flags in the order of the
    // observations.
    std::sort(flags.begin(), flags.end(),
              [](const TObservationFlag& a, const TObservationFlag& b) { return a.Index < b.Index; });
    return flags;
}

double ObservationSpread(const TObservation& observation)
{
    // Only a number with both bounds has a spread: bounds 10 and 49.2 give 39.2 / 3.92 = 10.
    if (observation.Kind == TObservedKind::Number && observation.Low && observation.High)
        return (*observation.High - *observation.Low) / 3.92;
    return 0;
}

double ObservationDeviance(const TObservation& observation, double mu)
{
    if (observation.Kind == TObservedKind::Missing)
        return 0;
    const double y = observation.Value;
    // With a spread, the deviance is the squared standard score. An upper bound never gets here,
    // since only numbers have a spread.
    if (const double sd = ObservationSpread(observation); sd > 0) {
        const double z = (y - mu) / sd;
        return z * z;
    }
    // An upper bound costs nothing while the model stays at or below it; above it, it is scored
    // like a number without a spread.
    if (observation.Kind == TObservedKind::UpperBound && mu <= y)
        return 0;
    constexpr double floor = 1e-3;
    // Otherwise the Poisson deviance is used, with mu raised to at least 0.001 so the logarithm
    // stays finite. y = 10 and mu = 10 give 0, y = 0 gives 2 mu, and y = 0 with mu = 0 gives
    // 0.002.
    mu = std::max(mu, floor);
    return y > 0 ? 2 * (y * std::log(y / mu) - (y - mu)) : 2 * mu;
}
