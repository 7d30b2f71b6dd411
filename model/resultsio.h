#pragma once
// Writing run results as CSV and JSON, for the batch runner and the program's
// export alike, so both produce the same columns for a run. Numbers are written
// in their shortest round-trip form with '.' as the decimal separator.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/numtext.h"
#include "model/workspace.h"

// The forecast period the rows belong to: month 0 is (StartMonth, StartYear).
struct TResultsPeriod {
    std::int32_t StartMonth = 1; // 1..12
    std::int32_t StartYear = 0;
    std::int32_t MonthCount = 0; // rows written
};

// One run's columns: every monthly series of TRunResults, named Prefix + field
// name ("" gives the bare names, "Preset." and "User." name the two runs of an export).
struct TResultsColumns {
    std::string Prefix;
    const TRunResults* Results = nullptr;
};

// A CSV field: quoted, with its quotes doubled, when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);

// "YYYY-MM" of forecast month t of the period.
std::string PeriodMonthLabel(const TResultsPeriod& period, std::int32_t t);

// CSV, "\n" line ends. With presentValueBlock, first one line
// "<Prefix>GdpPresentValue,<value>" per run and an empty line. Then the header
// "Month" and each run's columns in record order, and one row per forecast month
// t ("YYYY-MM"); the two new-infection columns take element 144 + t. A series too
// short for a row leaves its cell empty. Throws nothing of its own.
void WriteResultsCsv(std::ostream& out, const TResultsPeriod& period, const std::vector<TResultsColumns>& runs,
                     bool presentValueBlock = false);

// JSON object {"GdpPresentValue", "StartMonth", "StartYear", "MonthCount", "series"}
// with every series whole, the new-infection series with their history in front.
// Non-finite values are written as null.
void WriteResultsJson(std::ostream& out, const TResultsPeriod& period, const TRunResults& results);
