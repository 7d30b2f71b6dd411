#pragma once
// The comparison of many scenarios over one period: each scenario's run, the
// run of the same parameters without the epidemic (Multiplier 0) for the GDP
// lost to HIV, the summary columns of the table, and the columns against a
// reference row. Pure functions of plain records; the windows, the batch runner
// and the workbook only show what they give.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/healtheconomics.h"
#include "model/workspace.h"

// One row's summary, each value in the unit of its column (SummaryColumns).
struct TScenarioSummary {
    double GdpPresentValue = 0;     // sum of discounted monthly GDP index values
    double GdpPresentValueLost = 0; // the same with Multiplier 0, minus GdpPresentValue
    double NewInfections = 0;       // people, summed over the period
    double HivDeaths = 0;           // people, summed over the period
    double HivInfectedLast = 0;     // million people, last month
    double TreatmentCost = 0;       // trillion roubles, summed over the period
    double GdpLast = 0;             // trillion roubles, last month
    double BudgetBalanceLast = 0;   // % of GDP, last month

    friend bool operator==(const TScenarioSummary&, const TScenarioSummary&) = default;
};

// A row against the reference row.
struct TAvertedColumns {
    double InfectionsAverted = 0;  // people: the reference's new infections minus the row's
    double DeathsAverted = 0;      // people: the reference's HIV deaths minus the row's
    double ExtraTreatmentCost = 0; // trillion roubles: the row's treatment cost minus the reference's
    // Million roubles per death averted; empty where no death is averted.
    std::optional<double> CostPerDeathAverted;
};

// The summary of a completed run over workspace's period. noEpidemicPresentValue
// is GdpPresentValue of the same parameters with Multiplier 0.
TScenarioSummary SummariseRun(const TModelWorkspace& workspace, const TRunResults& run, double noEpidemicPresentValue);

TAvertedColumns CompareWithReference(const TScenarioSummary& row, const TScenarioSummary& reference);

// The parameters of the no-epidemic run of a scenario.
TScenarioParams WithoutEpidemic(const TScenarioParams& params);

// One scenario of a comparison and what its runs gave.
struct TComparisonRow {
    std::string Name; // UTF-8
    TScenarioParams Params;
    TRunResults Results;
    TScenarioSummary Summary;
    std::string Error; // the arithmetic failure that stopped a run; empty when both runs completed
    bool Ok() const { return Error.empty(); }
};

// Runs every row's parameters (and the no-epidemic run where Multiplier is not
// already 0) over workspace's period and fills Results, Summary and Error. A
// failed row keeps its message; the others stand. Throws std::invalid_argument
// for a period RunModel refuses.
void RunComparison(const TModelWorkspace& workspace, std::vector<TComparisonRow>& rows);

// The columns of the table, in order: the eight summary columns, then the four
// reference columns.
enum class TSummaryColumn {
    GdpPresentValue,
    GdpPresentValueLost,
    NewInfections,
    HivDeaths,
    HivInfectedLast,
    TreatmentCost,
    GdpLast,
    BudgetBalanceLast,
    InfectionsAverted,
    DeathsAverted,
    ExtraTreatmentCost,
    CostPerDeathAverted,
};
inline constexpr std::size_t SummaryColumnCount = 8;
inline constexpr std::size_t ReferenceColumnCount = 4;

struct TSummaryColumnInfo {
    TSummaryColumn Column;
    const char* Title;   // English, for CSV and the workbook
    const char* Caption; // Russian (UTF-8), for the window
    const char* Unit;    // English
    const char* UnitRu;  // Russian (UTF-8)
};
extern const std::array<TSummaryColumnInfo, SummaryColumnCount + ReferenceColumnCount> SummaryColumns;

// The value of a column for a row; empty for the reference columns without a
// reference, and for the cost per death where no death is averted.
std::optional<double> SummaryValue(TSummaryColumn column, const TScenarioSummary& row,
                                   const TScenarioSummary* reference);

// What a comparison's export was made against, recorded beside its figures.
struct TComparisonSource {
    std::string Period;                                         // "2002-10 to 2007-12"
    std::vector<std::pair<std::string, std::string>> DataFiles; // the history files: name, SHA-256 in hex
    std::string Version;                                        // of the program that made it
};

// The facts of source and the reference row's name ("none" without one),
// each as a title and its text, in the order the exports give them.
std::vector<std::pair<std::string, std::string>> ComparisonSourceFacts(const std::vector<TComparisonRow>& rows,
                                                                       std::optional<std::size_t> reference,
                                                                       const TComparisonSource& source);

// The table as CSV ("\n" line ends, '.' decimals, shortest round-trip numbers):
// a header "Scenario" and each column's "Title (Unit)", then one line per row;
// the reference columns only when reference is a row index. A failed row has
// empty cells and its message in a last column "Error". With a source, the
// columns of its facts (the same on every row) come before "Error".
std::string SummaryCsv(const std::vector<TComparisonRow>& rows, std::optional<std::size_t> reference,
                       const TComparisonSource* source = nullptr);

// The cost-effectiveness table of the rows over months months: every row's
// health outcomes (a failed row's are zero and stay off the frontier), and with
// a reference that completed, the columns against it at settings' WTP.
TCeaTable ComparisonCea(const std::vector<TComparisonRow>& rows, std::optional<std::size_t> reference,
                        std::int32_t months, const THealthEconomicsSettings& settings);

// The summary CSV with the cost-effectiveness columns after the summary's
// (the columns against the reference only with one), before "Error"; the
// status and the standing against the reference in words, every ICER as its
// number (a negative one too).
std::string SummaryCsv(const std::vector<TComparisonRow>& rows, std::optional<std::size_t> reference,
                       const TCeaTable& cea, const TComparisonSource* source = nullptr);

// The number of CeaColumns a table shows: the own columns, and all of them
// with a reference.
std::size_t CeaColumnsShown(const TCeaTable& table);
