#pragma once
// Writing an ensemble's results: the statistics as CSV and JSON (the batch
// runner's --csv and --json, and the program's export of an analysis) and the
// per-run rows. Numbers in their shortest round-trip form, '.' as separator.
#include <ostream>
#include <span>
#include <string>

#include "analysis/ensemble.h"
#include "model/resultsio.h"

// The column of summary s of chart quantity c, e.g. "GdpLevel.p5", "GdpLevel.mean".
std::string QuantileColumn(const char* quantity, std::size_t s);

// CSV, "\n" line ends: the header "Month" and for each of the ten charted
// series NAME.p5, NAME.p25, NAME.p50, NAME.p75, NAME.p95, NAME.mean; then one
// row per forecast month ("YYYY-MM").
void WriteEnsembleCsv(std::ostream& out, const TResultsPeriod& period, const TEnsembleStatistics& statistics);

// What the JSON says of the ensemble besides its statistics.
struct TEnsembleFacts {
    std::uint64_t RunCount = 0; // the runs sampled
    std::uint64_t Seed = 0;
    TSamplingMethod Method = TSamplingMethod::LatinHypercube;
    std::uint64_t Completed = 0;
    std::uint64_t Failed = 0;
};

// "lhs" or "random", as the batch runner's --sampling takes them.
const char* SamplingKey(TSamplingMethod method);

// A JSON object: the facts, the period, "outcomes" (each outcome's six
// numbers by name) and "series" (each NAME.p5 .. NAME.mean column as an array
// over the months).
void WriteEnsembleJson(std::ostream& out, const TResultsPeriod& period, const TEnsembleFacts& facts,
                       const TEnsembleStatistics& statistics);

// The per-run rows: "Run", each varied parameter's name, "Completed", then
// the outcomes (GdpPresentValue first); a line end after each line.
std::string RunRowsHeader(std::span<const TParamRange> ranges);
// One row: the run number, the sampled values, 1 or 0, and the outcomes
// (empty cells for a run that failed). Appended to line.
void AppendRunRow(std::string& line, const TRunRow& row);
