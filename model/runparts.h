#pragma once
// The pieces of a model run that the lockstep runs (model/lockstep.h) take
// from RunModel itself, so that every value they produce comes from the same
// code: the month-0 starts of both halves, one month of either half computed
// with every check in place, each month's rates and the economy's final
// conversion to display units. results must be resized as RunModel resizes
// them; a failure throws TArithmeticError as RunModel does.
#include <cstdint>

#include "model/monthvalues.h"
#include "model/rateformulas.h"
#include "model/workspace.h"

namespace engine {

// The four population groups of one month, shares of the base population.
struct TGroups {
    double InfectedIdu;
    double UninfectedIdu;
    double InfectedNonIdu;
    double UninfectedNonIdu;
};

// What one month of the economy hands on to the next, in index units.
struct TEconomy {
    double Capital;
    double Investment;
    double Balance;
    double Gdp;
};

// Month t's rates.
TEpidemicRates EpidemicRatesAt(const TMonthlyParams& monthly, std::int32_t t);

// The registered history and month 0 of every epidemic series; month 0's groups.
TGroups StartEpidemic(const TModelWorkspace& workspace, const TMonthlyParams& monthly, TRunResults& results);
// Month t >= 1 of the epidemic from the groups of month t - 1, every value
// checked where it is produced: what RunModel does to a month whose quick
// check raised an alarm. Months before t must be in place.
TGroups StrictEpidemicMonth(const TModelWorkspace& workspace, const TMonthlyParams& monthly, TRunResults& results,
                            const TGroups& previous, std::int32_t t);
// The last step of the epidemic, once every month is in place: HIV deaths of
// every month, half of those progressing to the fatal stage.
void EpidemicDeaths(TRunResults& results, std::int32_t months);

// Month 0 of every economic series and the public investment rate of every
// month, once the whole epidemic (deaths included) is in place.
TEconomy StartEconomy(const TModelWorkspace& workspace, const TMonthlyParams& monthly, TRunResults& results);
// Month t >= 1 of the economy, checked as StrictEpidemicMonth is, with month
// t's productivity levels (ProductivityLevels).
TEconomy StrictEconomicMonth(const TModelWorkspace& workspace, const TMonthlyParams& monthly, TRunResults& results,
                             const TEconomy& previous, std::int32_t t, double capitalProductivity,
                             double labourProductivity);
// Month t's levels of capital and labour productivity for t = 0 .. months - 1,
// as a run of that length reads them.
void ProductivityLevels(std::int32_t months, double* capital, double* labour);
// Once every month of the economy is computed: consumption, the present value
// and the conversion of the series to display units.
void FinishEconomy(const TModelWorkspace& workspace, TRunResults& results, double& gdpPresentValue);

} // namespace engine
