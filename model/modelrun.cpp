#include "model/modelrun.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "model/economicmodel.h"
#include "model/epidemicmodel.h"
#include "model/errors.h"

std::int32_t ComputeMonthCount(const TModelWorkspace& workspace)
{
    const std::int64_t months = (static_cast<std::int64_t>(workspace.EndYear) - workspace.StartYear) * 12 +
                                workspace.EndMonth - workspace.StartMonth + 1;
    return static_cast<std::int32_t>(months);
}

namespace {

// Every series n elements of 0.0. One that already has n elements is cleared
// in place, which the compiler turns into a block clear of memory.
void ResizeAll(TRunResults& results, std::initializer_list<TSeries TRunResults::*> members, std::uint32_t n)
{
    for (TSeries TRunResults::*member : members) {
        TSeries& series = results.*member;
        if (series.Length() == n)
            std::fill_n(series.Data(), n, 0.0);
        else
            series.Resize(n, 0.0);
    }
}

void ResizeEconomicSeries(TRunResults& results, std::uint32_t n)
{
    ResizeAll(results,
              {&TRunResults::BudgetBalance, &TRunResults::GdpLevel, &TRunResults::GdpGrowth, &TRunResults::FixedCapital,
               &TRunResults::PrivateInvestment, &TRunResults::Investment, &TRunResults::PublicInvestment,
               &TRunResults::SavingsRate, &TRunResults::PublicInvestmentRate, &TRunResults::Consumption,
               &TRunResults::HivTreatmentCost},
              n);
}

// Both models of a run, month by month side by side.
//
// Each model is a long chain of dependent arithmetic from one month to the
// next, and economic month t needs nothing of the epidemic but its months up
// to t. Run one after the other (RunEpidemicModel, then RunEconomicModel), the
// latencies of the two chains add up; interleaved, the processor works on both
// chains at once (a run of 600 months takes about a fifth less time). The
// economy runs EconomicLag months behind the epidemic, so that the epidemic
// month it reads is complete when it starts; a longer lag measured no faster.
// The step objects are the ones the two separate functions use, so every value
// is computed by the same operations in the same order as there.
//
// Failures are reported as the sequential order reports them. There the whole
// epidemic, its deaths included, comes before the economy, so:
// - an epidemic failure in any month wins over an economic one and leaves the
//   economic series zero-filled; a failed epidemic step also leaves the deaths
//   untouched (zero), as they come after the last epidemic step;
// - once the economy has failed, the epidemic and its deaths still run to the
//   end, and the economic failure is raised only if they complete.
// Deaths that fail in a month are not stored; the economy stops there, the
// epidemic goes on, and the deaths of that month fail again after its last step.
constexpr int EconomicLag = 1;

void RunBothModels(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
{
    const int n = workspace.MonthCount;
    const auto clearEconomy = [&results, n] { ResizeEconomicSeries(results, static_cast<std::uint32_t>(n)); };

    // Nothing of the economy exists before this succeeds.
    engine::TEpidemicModel epidemic(workspace, params, results);
    std::optional<engine::TEconomicModel> economy;
    std::exception_ptr economicFailure;
    int deathsDone = 0;      // months whose deaths are stored
    bool economyGoes = true; // until the deaths or the economy of a month fail

    // The deaths and the economy of month t; catches their failures.
    const auto economicMonth = [&](int t) {
        if (!economyGoes)
            return;
        try {
            epidemic.Deaths(t);
            deathsDone = t + 1;
            if (t == 0)
                economy.emplace(workspace, params, results);
            else
                economy->Step(t);
        } catch (const TArithmeticError&) {
            if (deathsDone == t + 1)
                economicFailure = std::current_exception();
            economyGoes = false;
        }
    };

    static_assert(EconomicLag >= 1);
    try {
        for (int t = 1; t < n + EconomicLag; ++t) {
            if (t < n)
                epidemic.Step(t);
            if (t >= EconomicLag)
                economicMonth(t - EconomicLag);
        }
    } catch (const TArithmeticError&) {
        results.HivDeaths.Fill(0.0);
        clearEconomy();
        throw;
    }
    try {
        // The remaining deaths; a failing month throws here again.
        for (int j = deathsDone; j < n; ++j)
            epidemic.Deaths(j);
    } catch (const TArithmeticError&) {
        clearEconomy();
        throw;
    }
    if (economicFailure)
        std::rethrow_exception(economicFailure);
    economy->Finish(results.GdpPresentValue);
}

} // namespace

void ResizeEpidemicSeries(TRunResults& results, std::uint32_t monthCount)
{
    ResizeAll(results, {&TRunResults::NewInfectionsIdu, &TRunResults::NewInfectionsNonIdu}, monthCount + HistoryMonths);
    ResizeAll(results,
              {&TRunResults::HivInfected, &TRunResults::HivDeaths, &TRunResults::ProgressionIdu,
               &TRunResults::ProgressionNonIdu, &TRunResults::EffectiveLabour, &TRunResults::InfectedIdu,
               &TRunResults::InfectedNonIdu, &TRunResults::UninfectedIdu, &TRunResults::UninfectedNonIdu},
              monthCount);
}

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
    ResizeEpidemicSeries(results, n);
    ResizeEconomicSeries(results, n);
    RunBothModels(workspace, params, results);
    results.Completed = true;
}
