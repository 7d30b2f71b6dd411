/*
 * Runs a list of scenario rows through the model, derives each row's summary figures and its
 * differences from a reference row, and formats the results as CSV, optionally with
 * cost-effectiveness columns. RunComparison runs all rows in one batch. It then makes a second
 * batch with Multiplier set to 0 for each successful row whose Multiplier is not 0, and passes the
 * no-epidemic GDP present value to SummariseRun. SummaryValue serves one column, calling
 * CompareWithReference only for reference columns. SummaryCsvOf writes the summary columns, then
 * the CEA columns, the source facts and the error, in that order.
 */
#include "model/comparison.h"

#include <optional>
#include <sstream>

#include "model/errors.h"
#include "model/lockstep.h"
#include "model/modelrun.h"
#include "model/outcomes.h"
#include "model/resultsio.h"

namespace {

// HivDeaths is in hundreds of thousands of people per month.
constexpr double PeoplePerDeathUnit = 1e5;
// Trillion roubles per death to million roubles per death.
constexpr double MillionPerTrillion = 1e6;

// Sums count values starting at index first; the series must hold at least first + count values.
double ForecastSum(const TSeries& series, std::uint32_t first, std::uint32_t count)
{
    double sum = 0;
    for (std::uint32_t t = 0; t < count; ++t)
        sum += series[first + t];
    return sum;
}

} // namespace

TScenarioSummary SummariseRun(const TModelWorkspace& workspace, const TRunResults& run, double noEpidemicPresentValue)
{
    // last indexes the final month, so MonthCount must be at least 1.
    const auto n = static_cast<std::uint32_t>(workspace.MonthCount);
    const std::uint32_t last = n - 1;
    TScenarioSummary summary;
    summary.GdpPresentValue = run.GdpPresentValue;
    // For a row whose Multiplier is already 0, RunComparison passes the row's own present value,
    // so the loss is 0.
    summary.GdpPresentValueLost = noEpidemicPresentValue - run.GdpPresentValue;
    // The new-infection series are shares of the population per month, after
    // the 144 months of history.
    summary.NewInfections =
        (ForecastSum(run.NewInfectionsIdu, HistoryMonths, n) + ForecastSum(run.NewInfectionsNonIdu, HistoryMonths, n)) *
        workspace.Constants.Population;
    // Twelve months at 0.02 each sum to 0.24 units, and 0.24 × 1e5 gives 24000 people.
    summary.HivDeaths = ForecastSum(run.HivDeaths, 0, n) * PeoplePerDeathUnit;
    summary.HivInfectedLast = run.HivInfected[last];
    summary.TreatmentCost = OutcomeValue(TOutcome::HivTreatmentCostTotal, run);
    summary.GdpLast = run.GdpLevel[last];
    summary.BudgetBalanceLast = run.BudgetBalance[last];
    return summary;
}

TAvertedColumns CompareWithReference(const TScenarioSummary& row, const TScenarioSummary& reference)
{
    TAvertedColumns columns;
    // Positive values mean fewer infections and deaths than the reference. A positive extra cost
    // means this row spends more on treatment.
    columns.InfectionsAverted = reference.NewInfections - row.NewInfections;
    columns.DeathsAverted = reference.HivDeaths - row.HivDeaths;
    columns.ExtraTreatmentCost = row.TreatmentCost - reference.TreatmentCost;
    // When no deaths are averted (zero or fewer), the ratio is left at its default, which avoids
    // dividing by zero or reporting a negative cost per death. An extra cost of 0.003 trillion
    // over 150 deaths averted gives 0.003 × 1e6 / 150 = 20 million roubles per death.
    if (columns.DeathsAverted > 0)
        columns.CostPerDeathAverted = columns.ExtraTreatmentCost * MillionPerTrillion / columns.DeathsAverted;
    return columns;
}

TScenarioParams WithoutEpidemic(const TScenarioParams& params)
{
    TScenarioParams without = params;
    without.Multiplier = 0;
    return without;
}

void RunComparison(const TModelWorkspace& workspace, std::vector<TComparisonRow>& rows)
{
    // Every row's run at once, then the runs without the epidemic that the
    // completed rows need.
    std::vector<const TScenarioParams*> params;
    std::vector<TRunResults*> results;
    for (TComparisonRow& row : rows) {
        // Earlier results are cleared first, so a row that fails now keeps no stale summary or
        // error.
        row.Error.clear();
        row.Summary = {};
        params.push_back(&row.Params);
        results.push_back(&row.Results);
    }
    std::vector<std::optional<TArithmeticError>> failures(rows.size());
    // RunModels matches params, results and failures by index.
    RunModels(workspace, params, results, failures);

    std::vector<std::size_t> withEpidemic; // rows whose loss to HIV needs a run without it
    std::vector<TScenarioParams> without;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!failures[i] && rows[i].Params.Multiplier != 0) {
            withEpidemic.push_back(i);
            without.push_back(WithoutEpidemic(rows[i].Params));
        }
    // Both vectors are complete before any pointer into them is taken, and they do not grow
    // afterwards, so the pointers stay valid through RunModels.
    std::vector<TRunResults> scratch(without.size());
    std::vector<const TScenarioParams*> withoutParams;
    std::vector<TRunResults*> withoutResults;
    for (std::size_t k = 0; k < without.size(); ++k) {
        withoutParams.push_back(&without[k]);
        withoutResults.push_back(&scratch[k]);
    }
    std::vector<std::optional<TArithmeticError>> withoutFailures(without.size());
    RunModels(workspace, withoutParams, withoutResults, withoutFailures);

    // withEpidemic is ascending, so k advances in step with i and meets each of its rows exactly
    // once.
    std::size_t k = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TComparisonRow& row = rows[i];
        if (failures[i]) {
            row.Error = failures[i]->what();
            continue;
        }
        // The default is the row's own present value, so rows without a second run show 0 GDP
        // lost.
        double noEpidemic = row.Results.GdpPresentValue;
        if (k < withEpidemic.size() && withEpidemic[k] == i) {
            // k is advanced here, so scratch[k - 1] below is the result that belongs to this row.
            if (const std::optional<TArithmeticError>& failure = withoutFailures[k++]) {
                row.Error = std::string("the run without the epidemic failed: ") + failure->what();
                continue;
            }
            noEpidemic = scratch[k - 1].GdpPresentValue;
        }
        row.Summary = SummariseRun(workspace, row.Results, noEpidemic);
    }
}

// Rows follow TSummaryColumn: the first SummaryColumnCount are the row's own figures, and the rest
// need a reference. With no reference, SummaryCsvOf prints only the first group. Each row holds an
// English title, a Russian title and units in both languages.
const std::array<TSummaryColumnInfo, SummaryColumnCount + ReferenceColumnCount> SummaryColumns = {{
    {TSummaryColumn::GdpPresentValue, "GDP present value", "Приведенное значение ВВП", "GDP index months",
     "индекс ВВП × мес."},
    {TSummaryColumn::GdpPresentValueLost, "GDP present value lost to HIV", "Потери ВВП от ВИЧ", "GDP index months",
     "индекс ВВП × мес."},
    {TSummaryColumn::NewInfections, "New infections", "Новые заражения", "people", "чел."},
    {TSummaryColumn::HivDeaths, "HIV deaths", "Смерти от ВИЧ", "people", "чел."},
    {TSummaryColumn::HivInfectedLast, "HIV-infected in the last month", "ВИЧ-инфицированные в конце", "million people",
     "млн. чел."},
    {TSummaryColumn::TreatmentCost, "Treatment cost", "Затраты на лечение", "trillion roubles", "трлн. руб."},
    {TSummaryColumn::GdpLast, "GDP in the last month", "ВВП в конце", "trillion roubles", "трлн. руб."},
    {TSummaryColumn::BudgetBalanceLast, "Budget balance in the last month", "Баланс бюджета в конце", "% of GDP",
     "% ВВП"},
    {TSummaryColumn::InfectionsAverted, "Infections averted", "Предотвращено заражений", "people", "чел."},
    {TSummaryColumn::DeathsAverted, "Deaths averted", "Предотвращено смертей", "people", "чел."},
    {TSummaryColumn::ExtraTreatmentCost, "Extra treatment cost", "Доп. затраты на лечение", "trillion roubles",
     "трлн. руб."},
    {TSummaryColumn::CostPerDeathAverted, "Change in treatment cost per death averted",
     "Изменение затрат на лечение на предотвращённую смерть", "million roubles per death", "млн. руб. на смерть"},
}};

std::optional<double> SummaryValue(TSummaryColumn column, const TScenarioSummary& row,
                                   const TScenarioSummary* reference)
{
    switch (column) {
    case TSummaryColumn::GdpPresentValue:
        return row.GdpPresentValue;
    case TSummaryColumn::GdpPresentValueLost:
        return row.GdpPresentValueLost;
    case TSummaryColumn::NewInfections:
        return row.NewInfections;
    case TSummaryColumn::HivDeaths:
        return row.HivDeaths;
    case TSummaryColumn::HivInfectedLast:
        return row.HivInfectedLast;
    case TSummaryColumn::TreatmentCost:
        return row.TreatmentCost;
    case TSummaryColumn::GdpLast:
        return row.GdpLast;
    case TSummaryColumn::BudgetBalanceLast:
        return row.BudgetBalanceLast;
    default:
        break;
    }
    // Reference columns without a reference give nullopt, which SummaryCsvOf writes as an empty
    // cell.
    if (!reference)
        return std::nullopt;
    const TAvertedColumns averted = CompareWithReference(row, *reference);
    switch (column) {
    case TSummaryColumn::InfectionsAverted:
        return averted.InfectionsAverted;
    case TSummaryColumn::DeathsAverted:
        return averted.DeathsAverted;
    case TSummaryColumn::ExtraTreatmentCost:
        return averted.ExtraTreatmentCost;
    // Every column not matched above is handled by this default, so CostPerDeathAverted is
    // returned here.
    default:
        return averted.CostPerDeathAverted;
    }
}

namespace {

std::string SummaryCsvOf(const std::vector<TComparisonRow>& rows, std::optional<std::size_t> reference,
                         const TCeaTable* cea, const TComparisonSource* source)
{
    // Facts are added only when a source is given; otherwise the header and rows have no fact
    // columns.
    const std::vector<std::pair<std::string, std::string>> facts =
        source ? ComparisonSourceFacts(rows, reference, *source) : std::vector<std::pair<std::string, std::string>>();
    // A reference that is out of range, or whose row failed, counts as no reference, and the
    // reference columns are then dropped for every row.
    const bool withReference = reference && *reference < rows.size() && rows[*reference].Ok();
    const std::size_t columns = SummaryColumnCount + (withReference ? ReferenceColumnCount : 0);
    const std::size_t ceaColumns = cea ? CeaColumnsShown(*cea) : 0;
    std::ostringstream out;
    out << "Scenario";
    for (std::size_t c = 0; c < columns; ++c)
        out << ',' << CsvField(std::string(SummaryColumns[c].Title) + " (" + SummaryColumns[c].Unit + ')');
    for (std::size_t c = 0; c < ceaColumns; ++c)
        out << ','
            << CsvField(CeaColumns[c].Unit[0] == 0
                            ? std::string(CeaColumns[c].Title)
                            : std::string(CeaColumns[c].Title) + " (" + CeaColumns[c].Unit + ')');
    for (const auto& fact : facts)
        out << ',' << CsvField(fact.first);
    out << ",Error\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TComparisonRow& row = rows[r];
        out << CsvField(row.Name);
        for (std::size_t c = 0; c < columns; ++c) {
            out << ',';
            // Failed rows still write every comma, so their Error value stays in the last column.
            if (!row.Ok())
                continue;
            const std::optional<double> value = SummaryValue(SummaryColumns[c].Column, row.Summary,
                                                             withReference ? &rows[*reference].Summary : nullptr);
            if (value)
                out << FormatRoundTrip(*value);
        }
        for (std::size_t c = 0; c < ceaColumns; ++c) {
            out << ',';
            if (!row.Ok())
                continue;
            // Text columns are quoted through CsvField, and numeric columns are written in
            // round-trip form or left empty when there is no value.
            if (CeaTextColumn(CeaColumns[c].Column))
                out << CsvField(CeaText(CeaColumns[c].Column, *cea, r, false));
            else if (const std::optional<double> value = CeaValue(CeaColumns[c].Column, *cea, r))
                out << FormatRoundTrip(*value);
        }
        // The facts are repeated on every row, so each row carries its own source.
        for (const auto& fact : facts)
            out << ',' << CsvField(fact.second);
        out << ',' << CsvField(row.Error) << '\n';
    }
    return out.str();
}

} // namespace

std::vector<std::pair<std::string, std::string>> ComparisonSourceFacts(const std::vector<TComparisonRow>& rows,
                                                                       std::optional<std::size_t> reference,
                                                                       const TComparisonSource& source)
{
    std::vector<std::pair<std::string, std::string>> facts;
    // The facts are written in a fixed order: Period, Reference, one SHA-256 per data file, then
    // Program version.
    facts.emplace_back("Period", source.Period);
    const bool withReference = reference && *reference < rows.size() && rows[*reference].Ok();
    // The reference is named only when it is usable, with the same test SummaryCsvOf applies.
    facts.emplace_back("Reference", withReference ? rows[*reference].Name : "none");
    for (const auto& [name, sha] : source.DataFiles)
        facts.emplace_back(name + " SHA-256", sha);
    facts.emplace_back("Program version", source.Version);
    return facts;
}

std::string SummaryCsv(const std::vector<TComparisonRow>& rows, std::optional<std::size_t> reference,
                       const TComparisonSource* source)
{
    // This overload differs from the next only in passing no CEA table, so no CEA columns are
    // written.
    return SummaryCsvOf(rows, reference, nullptr, source);
}

std::string SummaryCsv(const std::vector<TComparisonRow>& rows, std::optional<std::size_t> reference,
                       const TCeaTable& cea, const TComparisonSource* source)
{
    return SummaryCsvOf(rows, reference, &cea, source);
}

TCeaTable ComparisonCea(const std::vector<TComparisonRow>& rows, std::optional<std::size_t> reference,
                        std::int32_t months, const THealthEconomicsSettings& settings)
{
    std::vector<THealthOutcomes> outcomes;
    std::vector<bool> included;
    for (const TComparisonRow& row : rows) {
        // Failed rows get empty outcomes and are marked as not included, which keeps every row's
        // index aligned with rows.
        outcomes.push_back(row.Ok()
                               ? HealthOutcomes(row.Results, row.Params, static_cast<std::size_t>(months), settings)
                               : THealthOutcomes{});
        included.push_back(row.Ok());
    }
    // An unusable reference is dropped before MakeCeaTable, which matches how the summary columns
    // treat it.
    if (reference && (*reference >= rows.size() || !rows[*reference].Ok()))
        reference.reset();
    return MakeCeaTable(std::move(outcomes), reference, included, settings.Wtp);
}

// The reference-dependent CEA columns are shown only when the table has a reference.
std::size_t CeaColumnsShown(const TCeaTable& table) { return table.Reference ? CeaColumnCount : CeaOwnColumnCount; }
