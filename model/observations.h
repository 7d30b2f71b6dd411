#pragma once
// Observed data that planners bring (registered cases, deaths, people living
// with HIV, people on therapy, by period and group) as imported from their
// files, and the calendar months they cover.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/calendarmonth.h"

enum class TObservedGroup { Idu, NonIdu, Total };
enum class TObservedIndicator {
    Registered, // newly registered cases in the period: a count
    Deaths,     // HIV deaths in the period: a count
    Plhiv,      // people living with HIV at the end of the period: a stock
    OnArt,      // people on antiretroviral therapy at the end of the period: a stock
};
inline constexpr TObservedGroup ObservedGroups[] = {TObservedGroup::Idu, TObservedGroup::NonIdu, TObservedGroup::Total};
inline constexpr TObservedIndicator ObservedIndicators[] = {TObservedIndicator::Registered, TObservedIndicator::Deaths,
                                                            TObservedIndicator::Plhiv, TObservedIndicator::OnArt};

// The names files use: "idu", "non-idu", "total"; "registered", "deaths", "plhiv", "on_art".
const char* ObservedGroupName(TObservedGroup group);
const char* ObservedIndicatorName(TObservedIndicator indicator);
// Stocks are compared with a month's value, counts with the sum of their months.
inline bool IsStock(TObservedIndicator indicator)
{
    return indicator == TObservedIndicator::Plhiv || indicator == TObservedIndicator::OnArt;
}

// The months an observation covers, both ends included.
struct TObservedPeriod {
    int First = 0; // calendar month
    int Last = 0;

    friend bool operator==(const TObservedPeriod&, const TObservedPeriod&) = default;
};
// "2019" for a calendar year, "2019-Q3" for a quarter, "2019-07" for a month,
// "2019-07..2020-06" for any other span.
std::string ObservedPeriodLabel(const TObservedPeriod& period);
// "YYYY-MM" of a calendar month.
std::string CalendarMonthLabel(int calendarMonth);

enum class TObservedKind {
    Number,     // Value is the observation
    UpperBound, // "<100": only known to be below Value
    Missing,    // "н/д": the file says there is no figure
};

struct TObservation {
    TObservedPeriod Period;
    TObservedGroup Group = TObservedGroup::Total;
    TObservedIndicator Indicator = TObservedIndicator::Registered;
    TObservedKind Kind = TObservedKind::Number;
    double Value = 0; // people; the bound for UpperBound, 0 when Missing
    // A plausible range around Value (both or neither), as national estimates give it.
    std::optional<double> Low, High;
    std::string Source; // UTF-8, free text
    // Where it was read: the file's name, the sheet (empty for a CSV file) and the row, from 1.
    std::string File;
    std::string Sheet;
    int Row = 0;

    friend bool operator==(const TObservation&, const TObservation&) = default;
    // The same observation, wherever it was read.
    bool SameAs(const TObservation& other) const
    {
        return Period == other.Period && Group == other.Group && Indicator == other.Indicator && Kind == other.Kind &&
               Value == other.Value && Low == other.Low && High == other.High && Source == other.Source;
    }
};

// The observations of one imported file.
struct TObservationSet {
    std::string FileName; // the source file's name, without its folder
    std::string Sha256;   // of the source file's bytes, lower-case hex
    std::string Path;     // where it was read, absolute, UTF-8; may be empty
    std::vector<TObservation> Observations;

    friend bool operator==(const TObservationSet&, const TObservationSet&) = default;
};
