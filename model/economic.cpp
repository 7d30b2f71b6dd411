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

// The rates of one run, derived once from its parameters.
struct TRates {
    double Tax;             // fraction of GDP collected
    double MinSpending;     // fraction of GDP the government must spend
    double Savings;         // savings rate of an uninfected non-user
    double InfectedSavings; // savings rate of an infected non-user
    double Arv;             // roubles per infected person and month
    double Care;            // roubles per dying person and month
};

// What one month hands on to the next.
struct TEconomy {
    double Capital;
    double Investment;
    double Balance;
    double Gdp;
};

// One monthly step of the economy, for t >= 1, in index units: reads the
// previous month and month t of the epidemic, writes month t of every
// economic series and returns month t. Writing month t is all it does, so a
// month can be computed again with a stricter check.
class TEconomicStep {
public:
    TEconomicStep(const TModelWorkspace& workspace, const TScenarioParams& params, const TRates& rates,
                  TRunResults& results)
        : rates_(rates), capitalElasticity_(workspace.Constants.CapitalElasticity),
          labourElasticity_(workspace.Constants.LabourElasticity), population_(workspace.Constants.Population),
          investmentRate_(params.PublicInvestmentShare / 100), interest_(1 + params.InterestRate / 1200),
          capitalAtStart_(results.FixedCapital[0]), unitCapitalAtStart_(capitalAtStart_ == 1.0), labourAtStart_(results.EffectiveLabour[0]),
          id_(results.InfectedIdu.Data()), in_(results.InfectedNonIdu.Data()), un_(results.UninfectedNonIdu.Data()),
          hd_(results.HivDeaths.Data()), l_(results.EffectiveLabour.Data()), s_(results.SavingsRate.Data()),
          ip_(results.PrivateInvestment.Data()), ig_(results.PublicInvestment.Data()),
          inv_(results.Investment.Data()), y_(results.GdpLevel.Data()), q_(results.GdpGrowth.Data()),
          k_(results.FixedCapital.Data()), b_(results.BudgetBalance.Data()), tc_(results.HivTreatmentCost.Data())
    {
    }

    // Back to the 0.0 of the resize, before a month is computed again.
    void Clear(int t) { k_[t] = y_[t] = s_[t] = ip_[t] = tc_[t] = ig_[t] = inv_[t] = b_[t] = q_[t] = 0.0; }

    // capitalProductivity and labourProductivity are month t's factors.
    template <typename Check>
    TEconomy operator()(const TEconomy& previous, int t, double capitalProductivity, double labourProductivity,
                        Check& check)
    {
        const double tax = rates_.Tax;
        const double gmin = rates_.MinSpending;
        const double capital = k_[t] =
            check(previous.Capital + previous.Investment / InvestmentToCapital, "fixed capital", t);
        // Dividing by a month-0 capital of exactly 1 changes nothing; skipping
        // the division shortens the month-to-month chain.
        const double scaledCapital = capital * capitalProductivity;
        const double capitalIndex =
            check(unitCapitalAtStart_ ? scaledCapital : scaledCapital / capitalAtStart_, "production", t);
        const double labourIndex = check(l_[t] * labourProductivity / labourAtStart_, "production", t);
        const double capitalTerm = check.Power(capitalIndex, capitalElasticity_, "production", "fixed capital index", t);
        const double labourTerm = check.Power(labourIndex, labourElasticity_, "production", "effective labour index", t);
        const double gdp = y_[t] = check(capitalTerm * labourTerm, "production", t);
        const double savings = s_[t] =
            check.Divide(in_[t] * rates_.InfectedSavings + un_[t] * rates_.Savings, in_[t] + un_[t],
                         "the savings rate", "the non-user share", t);
        const double privateInvestment = ip_[t] = check(gdp * (savings * (1 - tax)), "private investment", t);
        // At an annual rate.
        const double cost = tc_[t] =
            check((hd_[t] * rates_.Care + (id_[t] + in_[t]) * rates_.Arv) * 12 * population_,
                  "the HIV treatment cost", t);
        // A deficit is carried with a month's interest; a surplus is not carried.
        const double deficit = check(std::min(previous.Balance, 0.0) * interest_, "the carried deficit", t);
        const double available =
            check(deficit + gdp * (tax - gmin) - cost * Trillion / 12, "the budget left for investment", t);
        const double publicInvestment = ig_[t] =
            check(investmentRate_ * std::max(0.0, available), "public investment", t);
        const double investment = inv_[t] = check(publicInvestment + privateInvestment, "investment", t);
        const double balance = b_[t] =
            check((deficit + (gdp * (tax - gmin) - publicInvestment)) - cost * Trillion / 12, "the budget balance", t);
        q_[t] = check.Divide((gdp - previous.Gdp) * 12, previous.Gdp, "GDP growth", "GDP of the month before", t);
        return {capital, investment, balance, gdp};
    }

private:
    TRates rates_;
    double capitalElasticity_, labourElasticity_, population_, investmentRate_, interest_;
    double capitalAtStart_;
    bool unitCapitalAtStart_;
    double labourAtStart_;
    const double *id_, *in_, *un_, *hd_, *l_;
    double *s_, *ip_, *ig_, *inv_, *y_, *q_, *k_, *b_, *tc_;
};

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

    TRates rates;
    rates.Tax = params.TaxRate / 100;
    rates.MinSpending = params.MinPublicSpending / 100;
    rates.Savings = params.PrivateSavingsShare / 100;
    rates.InfectedSavings = rates.Savings * c.InfectedSavingsFactor; // half the rate of the uninfected
    rates.Arv = Finite(params.ArvCoverage / 100 * params.ArvMonthlyCost * 1000, "the antiretroviral cost", 0);
    rates.Care = Finite(params.CareCoverage / 100 * params.CareMonthlyCost * 1000, "the care cost", 0);
    const double tax = rates.Tax;
    const double gmin = rates.MinSpending;

    // Month 0. Drug users are left out of the savings average.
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

    TEconomicStep step(workspace, params, rates, results);
    TEconomy economy{k[0], inv[0], b[0], y[0]};
    double capitalProductivity = 1.0;
    double labourProductivity = 1.0;
    for (int t = 1; t < n; ++t) {
        capitalProductivity *= CapitalProductivityFactor(t);
        labourProductivity *= LabourProductivityFactor(t);
        runchecks::TSumCheck fast;
        const TEconomy next = step(economy, t, capitalProductivity, labourProductivity, fast);
        if (fast.Failed()) [[unlikely]] {
            step.Clear(t);
            runchecks::TStrictCheck strict;
            // Throws, unless only the sum itself overflowed.
            economy = step(economy, t, capitalProductivity, labourProductivity, strict);
        } else {
            economy = next;
        }
    }

    for (int j = 0; j < n; ++j)
        x[j] = Finite(y[j] - inv[j], "consumption", j);

    // Month j is discounted j months; month 0 not at all. The factor
    // (1 + DiscountRate / 12)^j is built up month by month in extended
    // precision, which rounds to the same double as a power function for
    // these exponents at a fraction of its cost.
    const double monthlyDiscount = 1 + c.DiscountRate / 12;
    long double discount = 1.0L;
    double presentValue = 0.0;
    for (int j = 0; j < n; ++j) {
        const double factor = Finite(static_cast<double>(discount), "the GDP present value", j);
        presentValue = Finite(presentValue + Divide(y[j], factor, "the GDP present value", "the discount factor", j),
                              "the GDP present value", j);
        discount *= monthlyDiscount;
    }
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
