#include "model/modelrun.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "model/errors.h"
#include "model/monthvalues.h"

std::int32_t ComputeMonthCount(const TModelWorkspace& workspace)
{
    const std::int64_t months = (static_cast<std::int64_t>(workspace.EndYear) - workspace.StartYear) * 12 +
                                workspace.EndMonth - workspace.StartMonth + 1;
    return static_cast<std::int32_t>(months);
}

namespace {

// Every series n elements of 0.0. One that already has n elements is cleared
// in place, which the compiler turns into a block clear of memory.
void ResizeAll(TRunResults& results, std::span<TSeries TRunResults::*const> members, std::uint32_t n)
{
    for (TSeries TRunResults::*member : members) {
        TSeries& series = results.*member;
        if (series.Length() == n)
            std::fill_n(series.Data(), n, 0.0);
        else
            series.Resize(n, 0.0);
    }
}

// The epidemic's series: the new infections, with their history months in
// front, then those of the forecast months alone.
constexpr TSeries TRunResults::*EpidemicWithHistory[] = {&TRunResults::NewInfectionsIdu,
                                                         &TRunResults::NewInfectionsNonIdu};
constexpr TSeries TRunResults::*EpidemicMonthly[] = {&TRunResults::HivInfected,     &TRunResults::HivDeaths,
                                                     &TRunResults::ProgressionIdu,  &TRunResults::ProgressionNonIdu,
                                                     &TRunResults::EffectiveLabour, &TRunResults::InfectedIdu,
                                                     &TRunResults::InfectedNonIdu,  &TRunResults::UninfectedIdu,
                                                     &TRunResults::UninfectedNonIdu};

constexpr TSeries TRunResults::*EconomicSeries[] =
    {&TRunResults::BudgetBalance,    &TRunResults::GdpLevel,          &TRunResults::GdpGrowth,
     &TRunResults::FixedCapital,     &TRunResults::PrivateInvestment, &TRunResults::Investment,
     &TRunResults::PublicInvestment, &TRunResults::SavingsRate,       &TRunResults::PublicInvestmentRate,
     &TRunResults::Consumption,      &TRunResults::HivTreatmentCost};

void ResizeEconomicSeries(TRunResults& results, std::uint32_t n) { ResizeAll(results, EconomicSeries, n); }

} // namespace

void ResizeEpidemicSeries(TRunResults& results, std::uint32_t monthCount)
{
    ResizeAll(results, EpidemicWithHistory, monthCount + HistoryMonths);
    ResizeAll(results, EpidemicMonthly, monthCount);
}

void CopyEpidemicSeries(const TRunResults& from, TRunResults& to)
{
    for (const auto& members : {std::span<TSeries TRunResults::*const>(EpidemicWithHistory),
                                std::span<TSeries TRunResults::*const>(EpidemicMonthly)})
        for (TSeries TRunResults::*member : members)
            to.*member = from.*member;
}

void PrepareRunResults(TRunResults& results, std::uint32_t monthCount)
{
    results.GdpPresentValue = 0.0;
    results.Completed = false;
    ResizeEpidemicSeries(results, monthCount);
    ResizeEconomicSeries(results, monthCount);
}

void RunModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
{
    // The month-0 copies of the economic model read month 1: a run needs two months.
    if (workspace.MonthCount < MinMonthCount)
        throw std::invalid_argument("A model run needs a forecast period of at least 2 months, not " +
                                    std::to_string(workspace.MonthCount));
    const auto n = static_cast<std::uint32_t>(workspace.MonthCount);
    if (const std::string fault = ParamPathsFault(params); !fault.empty())
        throw std::invalid_argument(fault);

    // Nothing of an earlier run survives, not even when this one fails.
    PrepareRunResults(results, n);
    // The whole epidemic, its deaths last, then the whole economy, which reads
    // the epidemic's months. A failure throws before its value is stored, so
    // everything the run had not reached keeps the 0.0 of the resize.
    // Paths are expanded into their monthly values once, for both halves.
    const engine::TMonthlyParams monthly(workspace, params);
    RunEpidemicModel(workspace, monthly, results);
    RunEconomicModel(workspace, monthly, results, results.GdpPresentValue);
    results.Completed = true;
}
