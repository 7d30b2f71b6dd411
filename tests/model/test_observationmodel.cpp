// Observations against a run: a count is the sum of its months, a stock its
// last month, in people; periods are placed against the forecast; totals are
// checked against their groups; each observation's share of the objective.
#include <gtest/gtest.h>

#include <cmath>

#include "model/observationmodel.h"

namespace {

constexpr double Population = 1000;

// A run of 24 months from January 2002 whose month t holds easy shares:
// new infections of drug users (t + 1) / 1000, of the others (t + 1) / 2000,
// progression 0.002 and 0.004, the infected 0.01 t and 0.02 t.
TRunResults HandRun()
{
    TRunResults r;
    constexpr std::uint32_t months = 24;
    r.NewInfectionsIdu.Resize(HistoryMonths + months, 0.0);
    r.NewInfectionsNonIdu.Resize(HistoryMonths + months, 0.0);
    for (TSeries* s : {&r.ProgressionIdu, &r.ProgressionNonIdu, &r.InfectedIdu, &r.InfectedNonIdu})
        s->Resize(months, 0.0);
    for (std::uint32_t t = 0; t < months; ++t) {
        r.NewInfectionsIdu[HistoryMonths + t] = (t + 1) / 1000.0;
        r.NewInfectionsNonIdu[HistoryMonths + t] = (t + 1) / 2000.0;
        r.ProgressionIdu[t] = 0.002;
        r.ProgressionNonIdu[t] = 0.004;
        r.InfectedIdu[t] = 0.01 * t;
        r.InfectedNonIdu[t] = 0.02 * t;
    }
    return r;
}

TObservation Obs(TObservedPeriod period, TObservedGroup group, TObservedIndicator indicator, double value = 0)
{
    TObservation o;
    o.Period = period;
    o.Group = group;
    o.Indicator = indicator;
    o.Value = value;
    return o;
}

const TRunTimeline Run2002{CalendarMonth(2002, 1), 24};
const TObservedPeriod Year2003{CalendarMonth(2003, 1), CalendarMonth(2003, 12)};

TEST(ObservationModel, AYearsCountIsTheSumOfItsMonthsAndAStockItsLastMonth)
{
    const TRunResults run = HandRun();
    TScenarioParams params;
    params.Multiplier = 4;
    params.ArvCoverage = 25;
    const auto value = [&](TObservedGroup group, TObservedIndicator indicator, TObservedPeriod period = Year2003) {
        return ModelPeriodValue(Obs(period, group, indicator), run, Population, params, Run2002);
    };
    // 2003 is months 12..23: new infections (13 + ... + 24) / 1000 = 0.222 of
    // 1000 people, 222 infections, 55.5 registered with a multiplier of 4.
    EXPECT_DOUBLE_EQ(*value(TObservedGroup::Idu, TObservedIndicator::Registered), 55.5);
    EXPECT_DOUBLE_EQ(*value(TObservedGroup::NonIdu, TObservedIndicator::Registered), 27.75);
    EXPECT_DOUBLE_EQ(*value(TObservedGroup::Total, TObservedIndicator::Registered), 83.25);
    // Deaths: half the progressing, 12 months × 0.5 × 0.002 × 1000 = 12 (and 24).
    EXPECT_DOUBLE_EQ(*value(TObservedGroup::Idu, TObservedIndicator::Deaths), 12);
    EXPECT_DOUBLE_EQ(*value(TObservedGroup::Total, TObservedIndicator::Deaths), 36);
    // Stocks: month 23, 0.23 and 0.46 of 1000; a quarter of them on therapy.
    EXPECT_DOUBLE_EQ(*value(TObservedGroup::Idu, TObservedIndicator::Plhiv), 230);
    EXPECT_DOUBLE_EQ(*value(TObservedGroup::Total, TObservedIndicator::Plhiv), 690);
    EXPECT_DOUBLE_EQ(*value(TObservedGroup::Total, TObservedIndicator::OnArt), 172.5);
    // A stock of the third quarter of 2002 is month 8's value.
    EXPECT_DOUBLE_EQ(*value(TObservedGroup::NonIdu, TObservedIndicator::Plhiv,
                            {CalendarMonth(2002, 7), CalendarMonth(2002, 9)}),
                     160);
    // A period not wholly inside the run has no model value.
    EXPECT_FALSE(
        value(TObservedGroup::Idu, TObservedIndicator::Deaths, {CalendarMonth(2001, 12), CalendarMonth(2002, 1)}));
    EXPECT_FALSE(
        value(TObservedGroup::Idu, TObservedIndicator::Deaths, {CalendarMonth(2003, 12), CalendarMonth(2004, 1)}));
    // Without a multiplier there is nothing registered.
    params.Multiplier = 0;
    EXPECT_EQ(*value(TObservedGroup::Idu, TObservedIndicator::Registered), 0);
}

TEST(ObservationModel, PeriodsArePlacedAgainstTheForecastAndItsHindcast)
{
    const TRunTimeline forecast{CalendarMonth(2002, 1), 120};
    const auto year = [](int y) { return TObservedPeriod{CalendarMonth(y, 1), CalendarMonth(y, 12)}; };
    EXPECT_EQ(PlaceOfPeriod(year(2002), forecast, 0), TPeriodPlace::Forecast);
    EXPECT_EQ(PlaceOfPeriod(year(2011), forecast, 0), TPeriodPlace::Forecast);
    EXPECT_EQ(PlaceOfPeriod(year(2012), forecast, 0), TPeriodPlace::AfterEnd);
    EXPECT_EQ(PlaceOfPeriod(year(2001), forecast, 0), TPeriodPlace::BeforeStart);
    EXPECT_EQ(PlaceOfPeriod(year(1999), forecast, 36), TPeriodPlace::Hindcast);
    EXPECT_EQ(PlaceOfPeriod(year(1998), forecast, 36), TPeriodPlace::BeforeHindcast);
    EXPECT_EQ(PlaceOfPeriod({CalendarMonth(2001, 7), CalendarMonth(2002, 6)}, forecast, 36), TPeriodPlace::Straddles);
    EXPECT_EQ(PeriodPlaceFlag(TPeriodPlace::BeforeStart), "before the forecast start: used only by a hindcast");
    EXPECT_EQ(PeriodPlaceFlag(TPeriodPlace::Forecast), "");
}

TEST(ObservationModel, ATotalBelowTheSumOfItsGroupsIsFlagged)
{
    std::vector<TObservation> obs = {
        Obs(Year2003, TObservedGroup::Idu, TObservedIndicator::Registered, 60),
        Obs(Year2003, TObservedGroup::NonIdu, TObservedIndicator::Registered, 40),
        Obs(Year2003, TObservedGroup::Total, TObservedIndicator::Registered, 90),
        Obs(Year2003, TObservedGroup::Idu, TObservedIndicator::Deaths, 5),
        Obs(Year2003, TObservedGroup::NonIdu, TObservedIndicator::Deaths, 5),
        Obs(Year2003, TObservedGroup::Total, TObservedIndicator::Deaths, 12), // above: registered elsewhere too
    };
    for (std::size_t i = 0; i < obs.size(); ++i)
        obs[i].Row = static_cast<int>(i) + 2;
    const std::vector<TObservationFlag> flags = CheckGroupsAgainstTotals(obs);
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].Index, 2u);
    EXPECT_NE(flags[0].Text.find("the total 90 (row 4) is below the sum of the groups 100 (row 2, row 3)"),
              std::string::npos)
        << flags[0].Text;
    obs[2].Value = 100;
    EXPECT_TRUE(CheckGroupsAgainstTotals(obs).empty());
}

TEST(ObservationModel, EachObservationsShareOfTheObjective)
{
    TObservation count = Obs(Year2003, TObservedGroup::Idu, TObservedIndicator::Registered, 100);
    EXPECT_DOUBLE_EQ(ObservationDeviance(count, 100), 0);
    EXPECT_DOUBLE_EQ(ObservationDeviance(count, 50), 2 * (100 * std::log(2.0) - 50));
    count.Value = 0;
    EXPECT_DOUBLE_EQ(ObservationDeviance(count, 7), 14);
    // A range of 900 000 to 1 100 000 is a standard deviation of 200 000 / 3.92.
    TObservation ranged = Obs(Year2003, TObservedGroup::Total, TObservedIndicator::Plhiv, 1e6);
    ranged.Low = 9e5;
    ranged.High = 1.1e6;
    EXPECT_NEAR(ObservationDeviance(ranged, 1e6 + 2e5 / 3.92), 1.0, 1e-12);
    TObservation bound = Obs(Year2003, TObservedGroup::Idu, TObservedIndicator::Deaths, 100);
    bound.Kind = TObservedKind::UpperBound;
    EXPECT_EQ(ObservationDeviance(bound, 80), 0);
    EXPECT_DOUBLE_EQ(ObservationDeviance(bound, 200), 2 * (100 * std::log(0.5) + 100));
    TObservation missing = bound;
    missing.Kind = TObservedKind::Missing;
    EXPECT_EQ(ObservationDeviance(missing, 1e9), 0);
}

} // namespace
