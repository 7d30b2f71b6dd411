#include "model/modelrun.h"

#include <stdexcept>
#include <string>

#include "model/errors.h"

std::int32_t ComputeMonthCount(const TModelWorkspace& workspace)
{
    const std::int64_t months = (static_cast<std::int64_t>(workspace.EndYear) - workspace.StartYear) * 12 +
                                workspace.EndMonth - workspace.StartMonth + 1;
    return static_cast<std::int32_t>(months);
}

namespace {

void ResizeAll(TRunResults& results, std::initializer_list<TSeries TRunResults::*> members, std::uint32_t n)
{
    for (TSeries TRunResults::*member : members)
        (results.*member).Resize(n, 0.0);
}

} // namespace

void RunModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
{
    // The month-0 copies of the economic model read month 1: a run needs two months.
    if (workspace.MonthCount < MinMonthCount)
        throw std::invalid_argument("A model run needs a forecast period of at least 2 months, not " +
                                    std::to_string(workspace.MonthCount));
    const auto n = static_cast<std::uint32_t>(workspace.MonthCount);

    // Nothing of an earlier run survives, not even when this one fails.
    results.GdpPresentValue = 0.0;
    results.Completed = false;
    ResizeAll(results, {&TRunResults::NewInfectionsIdu, &TRunResults::NewInfectionsNonIdu}, n + HistoryMonths);
    ResizeAll(results,
              {&TRunResults::HivInfected, &TRunResults::HivDeaths, &TRunResults::ProgressionIdu,
               &TRunResults::ProgressionNonIdu, &TRunResults::EffectiveLabour, &TRunResults::InfectedIdu,
               &TRunResults::InfectedNonIdu, &TRunResults::UninfectedIdu, &TRunResults::UninfectedNonIdu},
              n);
    const auto resizeEconomic = [&results, n] {
        ResizeAll(results,
                  {&TRunResults::BudgetBalance, &TRunResults::GdpLevel, &TRunResults::GdpGrowth,
                   &TRunResults::FixedCapital, &TRunResults::PrivateInvestment, &TRunResults::Investment,
                   &TRunResults::PublicInvestment, &TRunResults::SavingsRate, &TRunResults::PublicInvestmentRate,
                   &TRunResults::Consumption, &TRunResults::HivTreatmentCost},
                  n);
    };
    try {
        RunEpidemicModel(workspace, params, results);
    } catch (const TArithmeticError&) {
        // The economic series must not keep an earlier run's values beside
        // this run's partial epidemic.
        resizeEconomic();
        throw;
    }
    resizeEconomic();
    RunEconomicModel(workspace, params, results, results.GdpPresentValue);
    results.Completed = true;
}
