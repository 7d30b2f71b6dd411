// The economic half of a run: treatment cost, GDP from a two-factor
// production function, private and public investment, fixed capital, the
// government budget and GDP growth, computed in index units (GDP and capital
// 1.0 in month 0) and converted to display units at the end.
#include <cmath>

#include "model/economicmodel.h"
#include "model/modelrun.h"

using runchecks::Divide;
using runchecks::Finite;
using runchecks::Power;
using runchecks::UpdateMonths;

namespace engine {

namespace {

// GDP and fixed capital at the forecast start, trillion roubles.
constexpr double GdpAtStart = 9.049;
constexpr double CapitalAtStart = 16.021;

// series[j] = series[j] * factor over the first n elements, stopping at the
// first element that would overflow.
void ScaleInPlace(double* series, int n, double factor, const char* quantity)
{
    UpdateMonths(
        series, n, [series, factor](int j) { return series[j] * factor; }, quantity);
}

TRates MakeRates(const TModelConstants& c, const TScenarioParams& params)
{
    TRates rates;
    rates.Tax = params.TaxRate / 100;
    rates.MinSpending = params.MinPublicSpending / 100;
    rates.Savings = params.PrivateSavingsShare / 100;
    rates.InfectedSavings = rates.Savings * c.InfectedSavingsFactor; // half the rate of the uninfected
    rates.Arv = Finite(params.ArvCoverage / 100 * params.ArvMonthlyCost * 1000, "the antiretroviral cost", 0);
    rates.Care = Finite(params.CareCoverage / 100 * params.CareMonthlyCost * 1000, "the care cost", 0);
    return rates;
}

// Month 0, and the public investment rate of every month.
TEconomy StartEconomy(const TModelWorkspace& workspace, const TScenarioParams& params, const TRates& rates,
                      TRunResults& results)
{
    const TModelConstants& c = workspace.Constants;
    const int n = workspace.MonthCount;
    const double population = c.Population;
    const double tax = rates.Tax;
    const double gmin = rates.MinSpending;

    const double* id = results.InfectedIdu.Data();
    const double* in = results.InfectedNonIdu.Data();
    const double* un = results.UninfectedNonIdu.Data();
    const double* hd = results.HivDeaths.Data();
    const double* l = results.EffectiveLabour.Data();
    double* s = results.SavingsRate.Data();
    double* r = results.PublicInvestmentRate.Data();
    double* ip = results.PrivateInvestment.Data();
    double* ig = results.PublicInvestment.Data();
    double* inv = results.Investment.Data();
    double* y = results.GdpLevel.Data();
    double* k = results.FixedCapital.Data();
    double* b = results.BudgetBalance.Data();
    double* tc = results.HivTreatmentCost.Data();

    // Drug users are left out of the savings average.
    s[0] = Divide(in[0] * rates.InfectedSavings + un[0] * rates.Savings, in[0] + un[0], "the savings rate",
                  "the non-user share", 0);
    for (int j = 0; j < n; ++j)
        r[j] = params.PublicInvestmentShare / 100;
    k[0] = c.InitialCapital;
    const double capitalRatio = Divide(k[0], k[0], "production", "fixed capital in month 0", 0);
    const double labourRatio = Divide(l[0], l[0], "production", "effective labour in month 0", 0);
    const double capitalTerm = Power(capitalRatio, c.CapitalElasticity, "production", "fixed capital index", 0);
    const double labourTerm = Power(labourRatio, c.LabourElasticity, "production", "effective labour index", 0);
    y[0] = Finite(capitalTerm * labourTerm, "production", 0);
    tc[0] = Finite((hd[0] * rates.Care + (id[0] + in[0]) * rates.Arv) * population, "the HIV treatment cost", 0);
    ig[0] = Finite((y[0] * (tax - gmin) - tc[0] * Trillion) * r[0], "public investment", 0);
    ip[0] = Finite(y[0] * (s[0] * (1 - tax)), "private investment", 0);
    inv[0] = Finite(ip[0] + ig[0], "investment", 0);
    // The prevention budget (billion roubles) is spent in month 0 only.
    b[0] = Finite(((y[0] * (tax - gmin) - ig[0]) - params.PreventionBudget * 0.001) - tc[0] * Trillion,
                  "the budget balance", 0);
    return {k[0], inv[0], b[0], y[0]};
}

} // namespace

double PresentValue(const double* gdp, int n, double monthlyDiscount)
{
    long double discount = 1.0L;
    double presentValue = 0.0;
    double factors = 0.0;
    for (int j = 0; j < n; ++j) {
        const double factor = static_cast<double>(discount);
        factors += factor;
        presentValue += gdp[j] / factor;
        discount *= monthlyDiscount;
    }
    if (std::isfinite(presentValue) && std::isfinite(factors)) [[likely]]
        return presentValue;

    discount = 1.0L;
    presentValue = 0.0;
    for (int j = 0; j < n; ++j) {
        const double factor = Finite(static_cast<double>(discount), "the GDP present value", j);
        presentValue = Finite(presentValue + Divide(gdp[j], factor, "the GDP present value", "the discount factor", j),
                              "the GDP present value", j);
        discount *= monthlyDiscount;
    }
    return presentValue;
}

TEconomicModel::TEconomicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
    : workspace_(workspace),
      results_(results),
      rates_(MakeRates(workspace.Constants, params)),
      economy_(StartEconomy(workspace, params, rates_, results)),
      step_(workspace, params, rates_, results)
{ }

void TEconomicModel::Finish(double& gdpPresentValue)
{
    const TModelConstants& c = workspace_.Constants;
    const int n = workspace_.MonthCount;
    const double population = c.Population;
    TRunResults& results = results_;

    double* hi = results.HivInfected.Data();
    double* hd = results.HivDeaths.Data();
    double* l = results.EffectiveLabour.Data();
    double* inv = results.Investment.Data();
    double* y = results.GdpLevel.Data();
    double* q = results.GdpGrowth.Data();
    double* k = results.FixedCapital.Data();
    double* b = results.BudgetBalance.Data();
    double* tc = results.HivTreatmentCost.Data();
    double* x = results.Consumption.Data();

    UpdateMonths(
        x, n, [y, inv](int j) { return y[j] - inv[j]; }, "consumption");

    gdpPresentValue = PresentValue(y, n, 1 + c.DiscountRate / 12);

    // Effective labour as an index of month 0, keeping month 0's value until
    // every month has been divided by it.
    const double labourAtStart = l[0];
    UpdateMonths(
        l, n, [l, labourAtStart](int j) { return l[j] / labourAtStart; },
        [l, labourAtStart](int j) {
            return Divide(l[j], labourAtStart, "the effective labour index", "effective labour in month 0", j);
        });
    UpdateMonths(
        b, n, [b, y](int j) { return b[j] / y[j] * 100; },
        [b, y](int j) {
            return Finite(Divide(b[j], y[j], "the budget balance", "GDP", j) * 100, "the budget balance", j);
        });
    ScaleInPlace(y, n, GdpAtStart, "GDP");
    // Month 0 has no growth of its own; these four show month 1's value.
    q[0] = q[1];
    inv[0] = inv[1];
    x[0] = x[1];
    tc[0] = tc[1];
    ScaleInPlace(q, n, 100, "GDP growth");
    ScaleInPlace(x, n, GdpAtStart, "consumption");
    ScaleInPlace(inv, n, GdpAtStart, "investment");
    ScaleInPlace(k, n, CapitalAtStart, "fixed capital");
    UpdateMonths(
        hi, n, [hi, population](int j) { return hi[j] * population / 1000000; }, "HIV-infected people");
    UpdateMonths(
        hd, n, [hd, population](int j) { return hd[j] * population / 100000; }, "HIV deaths");
    UpdateMonths(
        tc, n, [tc](int j) { return tc[j] / 1e12; }, "the HIV treatment cost");
}

} // namespace engine

void RunEconomicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results,
                      double& gdpPresentValue)
{
    const int n = workspace.MonthCount;
    engine::TEconomicModel economy(workspace, params, results);
    for (int t = 1; t < n; ++t)
        economy.Step(t);
    economy.Finish(gdpPresentValue);
}
