#pragma once
// A calendar month as one number, year × 12 + month - 1 (month 1 ... 12), so
// that months subtract: observations, paths and periods all count months so.
#include <cstdint>

constexpr std::int32_t CalendarMonth(std::int32_t year, std::int32_t month) { return year * 12 + month - 1; }
constexpr std::int32_t CalendarYearOf(std::int32_t calendarMonth)
{
    return calendarMonth >= 0 ? calendarMonth / 12 : (calendarMonth - 11) / 12;
}
constexpr std::int32_t CalendarMonthOf(std::int32_t calendarMonth)
{
    return calendarMonth - CalendarYearOf(calendarMonth) * 12 + 1;
}
