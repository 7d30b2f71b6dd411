/*
 * Turns the observation enums and calendar months into the text that files and labels use. Each
 * function reads only its argument, and the period label builds on the month label.
 */
#include "model/observations.h"

#include <cstdio>

const char* ObservedGroupName(TObservedGroup group)
{
    // Total, and any value outside the enum, leaves the switch and falls to "total"; the same
    // pattern gives "on_art" in ObservedIndicatorName.
    switch (group) {
    case TObservedGroup::Idu:
        return "idu";
    case TObservedGroup::NonIdu:
        return "non-idu";
    case TObservedGroup::Total:
        break;
    }
    return "total";
}

const char* ObservedIndicatorName(TObservedIndicator indicator)
{
    switch (indicator) {
    case TObservedIndicator::Registered:
        return "registered";
    case TObservedIndicator::Deaths:
        return "deaths";
    case TObservedIndicator::Plhiv:
        return "plhiv";
    case TObservedIndicator::OnArt:
        break;
    }
    return "on_art";
}

std::string CalendarMonthLabel(int calendarMonth)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d", CalendarYearOf(calendarMonth), CalendarMonthOf(calendarMonth));
    return text;
}

std::string ObservedPeriodLabel(const TObservedPeriod& period)
{
    const int year = CalendarYearOf(period.First);
    const int month = CalendarMonthOf(period.First);
    // Both ends are counted, so First == Last gives 1. Twelve months from January become the year.
    // Three months starting in month 1, 4, 7 or 10 become a quarter: month 7 gives (7 - 1) / 3 + 1
    // = Q3.
    const int length = period.Last - period.First + 1;
    if (length == 12 && month == 1)
        return std::to_string(year);
    if (length == 3 && (month - 1) % 3 == 0)
        return std::to_string(year) + "-Q" + std::to_string((month - 1) / 3 + 1);
    if (length == 1)
        return CalendarMonthLabel(period.First);
    return CalendarMonthLabel(period.First) + ".." + CalendarMonthLabel(period.Last);
}
