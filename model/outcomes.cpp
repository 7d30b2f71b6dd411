/*
 * Fills the outcome table with one extractor per row and looks rows up by enum position or by
 * name. OutcomeValue reads a run through the row's extractor. For a row marked AgainstNoEpidemic
 * it then hands both runs' numbers to the second overload, which subtracts the run's number from
 * the no-epidemic one.
 */
#include "model/outcomes.h"

namespace {

// HivTreatmentCost is a rate per year; one month costs a twelfth of it.
constexpr double MonthsPerYear = 12;

// An empty series gives 0, so a run with no months yields 0 for every last-month outcome.
double Last(const TSeries& series) { return series.Length() != 0 ? series[series.Length() - 1] : 0.0; }

double Sum(const TSeries& series)
{
    double sum = 0;
    for (const double x : series.Values())
        sum += x;
    return sum;
}

double PresentValue(const TRunResults& run) { return run.GdpPresentValue; }
double InfectedLast(const TRunResults& run) { return Last(run.HivInfected); }
double DeathsTotal(const TRunResults& run) { return Sum(run.HivDeaths); }
// Each month holds a yearly rate, so the sum is divided by 12 to get the period's cost: 24 months
// at 6 give 144 / 12 = 12.
double TreatmentCostTotal(const TRunResults& run) { return Sum(run.HivTreatmentCost) / MonthsPerYear; }
double BudgetBalanceLast(const TRunResults& run) { return Last(run.BudgetBalance); }
double GdpLast(const TRunResults& run) { return Last(run.GdpLevel); }

} // namespace

// The rows must stay in TOutcome order, because OutcomeInfo indexes this array by the enum's
// value.
const std::array<TOutcomeInfo, OutcomeCount> Outcomes = {{
    {TOutcome::GdpPresentValue, "GdpPresentValue", "Приведенная стоимость ВВП", "GDP present value", "", PresentValue,
     false},
    {TOutcome::GdpLossToHiv, "GdpLossToHiv", "Потери приведенной стоимости ВВП от ВИЧ", "GDP present value lost to HIV",
     "", PresentValue, true},
    {TOutcome::HivInfectedLast, "HivInfectedLast", "ВИЧ-инфицированные в последнем месяце (млн.)",
     "HIV-infected in the last month (million)", "млн.", InfectedLast, false},
    {TOutcome::HivDeathsTotal, "HivDeathsTotal", "Смертность от ВИЧ за период (сотни тыс.)",
     "HIV deaths over the period (hundred thousand)", "сотни тыс.", DeathsTotal, false},
    {TOutcome::HivTreatmentCostTotal, "HivTreatmentCostTotal", "Затраты на лечение ВИЧ за период (трлн. руб.)",
     "HIV treatment cost over the period (trillion roubles)", "трлн. руб.", TreatmentCostTotal, false},
    {TOutcome::BudgetBalanceLast, "BudgetBalanceLast", "Баланс бюджета в последнем месяце (% ВВП)",
     "Budget balance in the last month (% of GDP)", "% ВВП", BudgetBalanceLast, false},
    {TOutcome::GdpLevelLast, "GdpLevelLast", "Уровень ВВП в последнем месяце (трлн. руб.)",
     "GDP in the last month (trillion roubles)", "трлн. руб.", GdpLast, false},
}};

const TOutcomeInfo& OutcomeInfo(TOutcome outcome) { return Outcomes[static_cast<std::size_t>(outcome)]; }

const TOutcomeInfo* FindOutcome(std::string_view name)
{
    for (const TOutcomeInfo& info : Outcomes)
        if (name == info.Name)
            return &info;
    return nullptr;
}

std::string OutcomeNameList()
{
    std::string list;
    for (const TOutcomeInfo& info : Outcomes)
        list += (list.empty() ? "" : ", ") + std::string(info.Name);
    return list;
}

double OutcomeValue(TOutcome outcome, const TRunResults& run, const TRunResults* noEpidemicRun)
{
    const TOutcomeInfo& info = OutcomeInfo(outcome);
    const double value = info.FromRun(run);
    if (!info.AgainstNoEpidemic)
        return value;
    // Without a no-epidemic run, the run's own value is passed for both, so the outcome comes out
    // 0.
    return OutcomeValue(outcome, value, noEpidemicRun != nullptr ? info.FromRun(*noEpidemicRun) : value);
}

double OutcomeValue(TOutcome outcome, double fromRun, double fromNoEpidemicRun)
{
    // For example, GdpLossToHiv with a no-epidemic value of 105 and a run value of 100 gives 5.
    // Rows not marked AgainstNoEpidemic return fromRun unchanged.
    return OutcomeInfo(outcome).AgainstNoEpidemic ? fromNoEpidemicRun - fromRun : fromRun;
}
