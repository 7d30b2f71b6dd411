// The economic half of a run: treatment cost, GDP from a two-factor
// production function, private and public investment, fixed capital, the
// government budget and GDP growth, computed in index units (GDP and capital
// 1.0 in month 0) and converted to display units at the end.
#include <algorithm>

#include "model/modelrun.h"
#include "model/productivity.h"
#include "model/runchecks.h"

using runchecks::Divide;
using runchecks::Finite;
using runchecks::Power;

namespace {

// GDP and fixed capital at the forecast start, trillion roubles.
constexpr double GdpAtStart = 9.049;
constexpr double CapitalAtStart = 16.021;
// Roubles to trillion roubles.
constexpr double Trillion = 1e-12;
// Capital grows by a sixtieth of last month's investment (no depreciation).
constexpr double InvestmentToCapital = 60;

// series[j] = series[j] * factor over the first n elements, stopping at the
// first element that would overflow.
void ScaleInPlace(double* series, int n, double factor, const char* quantity)
{
    for (int j = 0; j < n; ++j)
        series[j] = Finite(series[j] * factor, quantity, j);
}

} // namespace

void RunEconomicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results,
                      double& gdpPresentValue)
{
    const TModelConstants& c = workspace.Constants;
    const int n = workspace.MonthCount;
    const double population = c.Population;

    const double* id = results.InfectedIdu.Data();
    const double* in = results.InfectedNonIdu.Data();
    const double* un = results.UninfectedNonIdu.Data();
    double* hi = results.HivInfected.Data();
    double* hd = results.HivDeaths.Data();
    double* l = results.EffectiveLabour.Data();

    double* s = results.SavingsRate.Data();
    double* r = results.PublicInvestmentRate.Data();
    double* ip = results.PrivateInvestment.Data();
    double* ig = results.PublicInvestment.Data();
    double* inv = results.Investment.Data();
    double* y = results.GdpLevel.Data();
    double* q = results.GdpGrowth.Data();
    double* k = results.FixedCapital.Data();
    double* b = results.BudgetBalance.Data();
    double* tc = results.HivTreatmentCost.Data();
    double* x = results.Consumption.Data();

    const double tax = params.TaxRate / 100;
    const double gmin = params.MinPublicSpending / 100;
    const double savings = params.PrivateSavingsShare / 100;
    // Roubles per infected person and month, and per dying person and month.
    const double arv = Finite(params.ArvCoverage / 100 * params.ArvMonthlyCost * 1000, "the antiretroviral cost", 0);
    const double care = Finite(params.CareCoverage / 100 * params.CareMonthlyCost * 1000, "the care cost", 0);
    const double infectedSavings = savings * c.InfectedSavingsFactor;

    // Month 0. Drug users are left out of the savings average.
    s[0] = Divide(in[0] * infectedSavings + un[0] * savings, in[0] + un[0], "the savings rate", "the non-user share",
                  0);
    for (int j = 0; j < n; ++j)
        r[j] = params.PublicInvestmentShare / 100;
    k[0] = c.InitialCapital;
    y[0] = Power(Divide(k[0], k[0], "production", "fixed capital in month 0", 0), c.CapitalElasticity,
                 "production", "fixed capital index", 0) *
           Power(Divide(l[0], l[0], "production", "effective labour in month 0", 0), c.LabourElasticity,
                 "production", "effective labour index", 0);
    tc[0] = Finite((hd[0] * care + (id[0] + in[0]) * arv) * population, "the HIV treatment cost", 0);
    ig[0] = Finite((y[0] * (tax - gmin) - tc[0] * Trillion) * r[0], "public investment", 0);
    ip[0] = Finite(y[0] * (s[0] * (1 - tax)), "private investment", 0);
    inv[0] = Finite(ip[0] + ig[0], "investment", 0);
    // The prevention budget (billion roubles) is spent in month 0 only.
    b[0] = Finite(((y[0] * (tax - gmin) - ig[0]) - params.PreventionBudget * 0.001) - tc[0] * Trillion,
                  "the budget balance", 0);

    double capitalProductivity = 1.0;
    double labourProductivity = 1.0;
    for (int t = 1; t < n; ++t) {
        const int p = t - 1;
        capitalProductivity *= CapitalProductivityFactor(t);
        labourProductivity *= LabourProductivityFactor(t);
        k[t] = Finite(k[p] + inv[p] / InvestmentToCapital, "fixed capital", t);
        const double capitalIndex = Finite(k[t] * capitalProductivity / k[0], "production", t);
        const double labourIndex = Finite(l[t] * labourProductivity / l[0], "production", t);
        y[t] = Finite(Power(capitalIndex, c.CapitalElasticity, "production", "fixed capital index", t) *
                          Power(labourIndex, c.LabourElasticity, "production", "effective labour index", t),
                      "production", t);
        s[t] = Divide(in[t] * infectedSavings + un[t] * savings, in[t] + un[t], "the savings rate",
                      "the non-user share", t);
        ip[t] = Finite(y[t] * (s[t] * (1 - tax)), "private investment", t);
        // At an annual rate.
        tc[t] = Finite((hd[t] * care + (id[t] + in[t]) * arv) * 12 * population, "the HIV treatment cost", t);
        // A deficit is carried with a month's interest; a surplus is not carried.
        const double deficit = Finite(std::min(b[p], 0.0) * (1 + params.InterestRate / 1200), "the carried deficit", t);
        const double available =
            Finite(deficit + y[t] * (tax - gmin) - tc[t] * Trillion / 12, "the budget left for investment", t);
        ig[t] = Finite(r[t] * std::max(0.0, available), "public investment", t);
        inv[t] = Finite(ig[t] + ip[t], "investment", t);
        b[t] = Finite((deficit + (y[t] * (tax - gmin) - ig[t])) - tc[t] * Trillion / 12, "the budget balance", t);
        q[t] = Divide((y[t] - y[p]) * 12, y[p], "GDP growth", "GDP of the month before", t);
    }

    for (int j = 0; j < n; ++j)
        x[j] = Finite(y[j] - inv[j], "consumption", j);

    // Month j is discounted j months; month 0 not at all.
    const double monthlyDiscount = 1 + c.DiscountRate / 12;
    double presentValue = 0.0;
    for (int j = 0; j < n; ++j)
        presentValue = Finite(presentValue + Divide(y[j], Power(monthlyDiscount, j, "the GDP present value",
                                                                "discount factor", j),
                                                    "the GDP present value", "the discount factor", j),
                              "the GDP present value", j);
    gdpPresentValue = presentValue;

    // Effective labour as an index of month 0, keeping month 0's value until
    // every month has been divided by it.
    const double labourAtStart = l[0];
    for (int j = 0; j < n; ++j)
        l[j] = Divide(l[j], labourAtStart, "the effective labour index", "effective labour in month 0", j);
    for (int j = 0; j < n; ++j)
        b[j] = Finite(Divide(b[j], y[j], "the budget balance", "GDP", j) * 100, "the budget balance", j);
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
    for (int j = 0; j < n; ++j)
        hi[j] = Finite(hi[j] * population / 1000000, "HIV-infected people", j);
    for (int j = 0; j < n; ++j)
        hd[j] = Finite(hd[j] * population / 100000, "HIV deaths", j);
    for (int j = 0; j < n; ++j)
        tc[j] = Finite(tc[j] / 1e12, "the HIV treatment cost", j);
}
