#pragma once
// Inside a run: the parameters month by month. A run without paths works its
// rates out once and reads them in every month, as constants the compiler
// keeps in registers. A run with paths expands the paths into their monthly
// values once, before the monthly loop; each month's step then works that
// month's rates out of them, by the same expressions, off the month-to-month
// chain of the step. So a path that holds the constant gives the constant's
// results bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "model/parameters.h"
#include "model/workspace.h"

namespace engine {

// The values of every parameter in each month of the forecast: a parameter
// on a path reads its expansion, the others their constant.
class TMonthlyParams {
public:
    TMonthlyParams(const TModelWorkspace& workspace, const TScenarioParams& params) : params_(params)
    {
        const std::int32_t n = workspace.MonthCount;
        const std::int32_t first = CalendarMonth(workspace.StartYear, workspace.StartMonth);
        for (std::size_t i = 0; i < ScenarioParameters.size(); ++i) {
            values_[i] = &(params.*ScenarioParameters[i].Member);
            masks_[i] = 0;
        }
        const std::vector<TParamPathEntry>& entries = params.Paths.Entries();
        if (!entries.empty())
            expanded_ = std::make_unique_for_overwrite<double[]>(entries.size() * static_cast<std::size_t>(n));
        for (std::size_t e = 0; e < entries.size(); ++e) {
            double* months = expanded_.get() + e * static_cast<std::size_t>(n);
            ExpandPath(entries[e].Path, first, n, months);
            const std::size_t slot = Slot(entries[e].Member);
            values_[slot] = months;
            masks_[slot] = ~0u;
        }
    }

    bool Constant() const { return !expanded_; }

    // Where the parameter at place slot (see Slot) is month by month: month
    // t at Values(slot)[t & Mask(slot)].
    const double* Values(std::size_t slot) const { return values_[slot]; }
    std::uint32_t Mask(std::size_t slot) const { return masks_[slot]; }
    const TScenarioParams& Params() const { return params_; }

    // Month t's value of the parameter: a constant's index is masked to 0.
    [[gnu::always_inline]] double operator()(double TScenarioParams::*member, std::int32_t t) const
    {
        const std::size_t slot = Slot(member);
        return values_[slot][static_cast<std::uint32_t>(t) & masks_[slot]];
    }

private:
    // The parameter's place among the seventeen doubles at the front of the
    // record; for a member known where the call is inlined, a constant.
    std::size_t Slot(double TScenarioParams::*member) const
    {
        const char* base = reinterpret_cast<const char*>(&params_.PreventionBudget);
        return static_cast<std::size_t>(reinterpret_cast<const char*>(&(params_.*member)) - base) / sizeof(double);
    }

    const TScenarioParams& params_;
    std::array<const double*, 17> values_;
    std::array<std::uint32_t, 17> masks_;
    std::unique_ptr<double[]> expanded_; // each path's months, one path after the other
};

// The same rates in every month.
template <typename Rates>
struct TConstantRates {
    static constexpr bool PerMonth = false;
    Rates Value;
    const Rates& operator[](std::int32_t) const { return Value; }
};

// Month t's rates, worked out when month t asks for them.
template <typename Make>
struct TRatesByMonth {
    static constexpr bool PerMonth = true;
    const TMonthlyParams* Monthly;
    Make MakeRates;
    [[gnu::always_inline]] auto operator[](std::int32_t t) const
    {
        const TMonthlyParams& monthly = *Monthly;
        return MakeRates([&monthly, t](double TScenarioParams::*m) { return monthly(m, t); });
    }
};

// make(value) works out one month's rates, where value(member) is that
// month's value of a parameter; run(rates) then runs the model, rates[t]
// being month t's rates.
template <typename Make, typename Run>
void WithMonthlyRates(const TMonthlyParams& monthly, Make make, Run run)
{
    if (monthly.Constant()) {
        const TScenarioParams& params = monthly.Params();
        const auto rates = make([&params](double TScenarioParams::*m) { return params.*m; });
        run(TConstantRates<std::remove_const_t<decltype(rates)>>{rates});
        return;
    }
    run(TRatesByMonth<Make>{&monthly, make});
}

} // namespace engine

// The two halves of a run on parameters already expanded month by month.
void RunEpidemicModel(const TModelWorkspace& workspace, const engine::TMonthlyParams& monthly, TRunResults& results);
void RunEconomicModel(const TModelWorkspace& workspace, const engine::TMonthlyParams& monthly, TRunResults& results,
                      double& gdpPresentValue);
