/*
 * Writes run results as CSV or JSON, walking the series listed in RunSeriesFields through their
 * member pointers so both formats follow the record's order. The CSV writer builds each row in one
 * reused string, from the month label and every run's cells, and writes it whole. The JSON writer
 * writes one line per series, with non-finite values as null. PeriodMonthLabel turns a forecast
 * month into "YYYY-MM", and ForecastIndex skips the history months in front of the new-infection
 * series.
 */
#include "model/resultsio.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

std::string CsvField(const std::string& text)
{
    // Text without a comma, quote, CR or LF is returned unchanged; otherwise a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

std::string PeriodMonthLabel(const TResultsPeriod& period, std::int32_t t)
{
    // Counts months from year 0 so that one division yields both year and month; e.g. StartYear
    // 2020, StartMonth 11, t 3 gives index 24253, year 2021 and month 2, so "2021-02".
    const std::int64_t index = std::int64_t(period.StartYear) * 12 + (period.StartMonth - 1) + t;
    // Floors for negative indexes, where C++ division truncates toward zero; e.g. index -1 gives
    // year -1 and month 12.
    const std::int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
    const std::int64_t month = index - year * 12 + 1;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld", static_cast<long long>(year), static_cast<long long>(month));
    return buffer;
}

namespace {

// Element of a series that belongs to forecast month t.
std::uint32_t ForecastIndex(const TSeriesField& field, std::int32_t t)
{
    return static_cast<std::uint32_t>(t) + (field.WithHistory ? HistoryMonths : 0);
}

} // namespace

void WriteResultsCsv(std::ostream& out, const TResultsPeriod& period, const std::vector<TResultsColumns>& runs,
                     bool presentValueBlock)
{
    if (presentValueBlock) {
        for (const TResultsColumns& run : runs)
            out << run.Prefix << "GdpPresentValue," << FormatRoundTrip(run.Results->GdpPresentValue) << '\n';
        out << '\n';
    }

    out << "Month";
    for (const TResultsColumns& run : runs)
        for (const TSeriesField& field : RunSeriesFields)
            out << ',' << run.Prefix << field.Name;
    out << '\n';

    std::string row;
    for (std::int32_t t = 0; t < period.MonthCount; ++t) {
        row = PeriodMonthLabel(period, t);
        for (const TResultsColumns& run : runs) {
            for (const TSeriesField& field : RunSeriesFields) {
                row += ',';
                const TSeries& series = run.Results->*field.Member;
                const std::uint32_t i = ForecastIndex(field, t);
                // A series shorter than the period leaves an empty cell, but the comma is still
                // written, so the later columns stay aligned.
                if (i < series.Length())
                    row += FormatRoundTrip(series[i]);
            }
        }
        row += '\n';
        out << row;
    }
}

namespace {

// JSON has no literal for NaN or infinity, so those values become null.
std::string JsonNumber(double value) { return std::isfinite(value) ? FormatRoundTrip(value) : std::string("null"); }

} // namespace

void WriteResultsJson(std::ostream& out, const TResultsPeriod& period, const TRunResults& results)
{
    // The "series" object opened here is closed by the "}}" written after the loop.
    out << "{\"GdpPresentValue\": " << JsonNumber(results.GdpPresentValue) << ", \"StartMonth\": " << period.StartMonth
        << ", \"StartYear\": " << period.StartYear << ", \"MonthCount\": " << period.MonthCount << ", \"series\": {";
    bool firstSeries = true;
    std::string line;
    for (const TSeriesField& field : RunSeriesFields) {
        const TSeries& series = results.*field.Member;
        // The comma goes in front of every series except the first.
        line = firstSeries ? "\n  \"" : ",\n  \"";
        firstSeries = false;
        line += field.Name;
        line += "\": [";
        // Every element is written, history included, whatever period.MonthCount says.
        for (std::uint32_t i = 0; i < series.Length(); ++i) {
            if (i > 0)
                line += ", ";
            line += JsonNumber(series[i]);
        }
        line += ']';
        out << line;
    }
    out << "\n}}\n";
}
