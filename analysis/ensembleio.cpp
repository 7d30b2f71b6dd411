/*
 * Turns ensemble statistics and per-run results into text: a CSV table with one row per forecast
 * month, a JSON object of facts, outcomes and series, and the header and rows of the per-run
 * table. Both statistics writers name columns through QuantileColumn, chart quantity first and
 * summary second. Both walk statistics.Charts in the order of ChartQuantities, so the two lists
 * must stay aligned. Every number goes through FormatRoundTrip.
 */
#include "analysis/ensembleio.h"

std::string QuantileColumn(const char* quantity, std::size_t s)
{
    return std::string(quantity) + '.' + SummaryNames[s];
}

void WriteEnsembleCsv(std::ostream& out, const TResultsPeriod& period, const TEnsembleStatistics& statistics)
{
    out << "Month";
    for (const TChartQuantity& quantity : ChartQuantities)
        for (std::size_t s = 0; s < SummaryNames.size(); ++s)
            out << ',' << QuantileColumn(quantity.Name, s);
    out << '\n';
    std::string row;
    // Month t indexes entry t of every chart, so each chart must hold at least period.MonthCount
    // entries; the row is built in one reused string and written once per month.
    for (std::int32_t t = 0; t < period.MonthCount; ++t) {
        row = PeriodMonthLabel(period, t);
        for (const std::vector<TQuantiles>& chart : statistics.Charts)
            for (const double value : SummaryValues(chart[static_cast<std::size_t>(t)])) {
                row += ',';
                row += FormatRoundTrip(value);
            }
        row += '\n';
        out << row;
    }
}

const char* SamplingKey(TSamplingMethod method) { return method == TSamplingMethod::LatinHypercube ? "lhs" : "random"; }

void WriteEnsembleJson(std::ostream& out, const TResultsPeriod& period, const TEnsembleFacts& facts,
                       const TEnsembleStatistics& statistics)
{
    out << "{\"Runs\": " << facts.RunCount << ", \"Seed\": " << facts.Seed << ", \"Sampling\": \""
        << SamplingKey(facts.Method) << "\", \"Completed\": " << facts.Completed << ", \"Failed\": " << facts.Failed
        << ", \"StartMonth\": " << period.StartMonth << ", \"StartYear\": " << period.StartYear
        << ", \"MonthCount\": " << period.MonthCount << ",\n \"outcomes\": {";
    for (std::size_t o = 0; o < EnsembleOutcomeCount; ++o) {
        // The separator is picked by index so no trailing comma appears; statistics.Outcomes[o]
        // pairs with EnsembleOutcomes[o].
        out << (o == 0 ? "\n  \"" : ",\n  \"") << OutcomeInfo(EnsembleOutcomes[o]).Name << "\": {";
        const auto values = SummaryValues(statistics.Outcomes[o]);
        for (std::size_t s = 0; s < values.size(); ++s)
            out << (s == 0 ? "\"" : ", \"") << SummaryNames[s] << "\": " << FormatRoundTrip(values[s]);
        out << '}';
    }
    out << "},\n \"series\": {";
    std::string line;
    bool first = true;
    for (std::size_t c = 0; c < ChartQuantities.size(); ++c)
        for (std::size_t s = 0; s < SummaryNames.size(); ++s) {
            // first spans both loops, so only the very first series entry lacks a leading comma.
            line = first ? "\n  \"" : ",\n  \"";
            first = false;
            line += QuantileColumn(ChartQuantities[c].Name, s) + "\": [";
            const std::vector<TQuantiles>& chart = statistics.Charts[c];
            for (std::size_t t = 0; t < chart.size(); ++t) {
                if (t > 0)
                    line += ", ";
                // SummaryValues is recomputed for every month of every summary and only entry s is
                // kept; each array runs over chart.size() months, not period.MonthCount.
                line += FormatRoundTrip(SummaryValues(chart[t])[s]);
            }
            line += ']';
            out << line;
        }
    out << "\n}}\n";
}

std::string RunRowsHeader(std::span<const TParamRange> ranges)
{
    std::string header = "Run";
    for (const TParamRange& range : ranges)
        header += "," + RangeName(range);
    header += ",Completed";
    for (const TOutcome outcome : EnsembleOutcomes)
        header += std::string(",") + OutcomeInfo(outcome).Name;
    header += '\n';
    return header;
}

void AppendRunRow(std::string& line, const TRunRow& row)
{
    line += std::to_string(row.Run);
    for (const double value : row.Values) {
        line += ',';
        line += FormatRoundTrip(value);
    }
    // A failed run still gets one empty cell per entry of row.Outcomes, so the row keeps the same
    // number of commas as a completed one.
    line += row.Completed ? ",1" : ",0";
    for (const double value : row.Outcomes) {
        line += ',';
        if (row.Completed)
            line += FormatRoundTrip(value);
    }
    line += '\n';
}
