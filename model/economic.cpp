// The economic half of a run: treatment cost, GDP from a two-factor
// production function, private and public investment, fixed capital, the
// government budget and GDP growth, computed in index units (GDP and capital
// 1.0 in month 0) and converted to display units at the end.
#include <algorithm>
#include <cmath>

#include "model/modelrun.h"
#include "model/monthvalues.h"
#include "model/productivity.h"
#include "model/runchecks.h"
#include "model/runparts.h"
#include "model/stepconstants.h"
#include "model/workspace.h"

using runchecks::Divide;
using runchecks::Finite;
using runchecks::Power;
using runchecks::UpdateMonths;

namespace engine {

// One monthly step of the economy, for t >= 1, in index units: reads the
// previous month and month t of the epidemic, writes month t of every
// economic series and returns month t. Writing month t is all it does, so a
// month can be computed again with a stricter check. Month 0 of capital and
// of effective labour must be in place when the step is made. rates[t] are
// month t's rates.
template <typename Rates>
class TEconomicStep {
public:
    TEconomicStep(const TModelWorkspace& workspace, const Rates& rates, TRunResults& results)
        : rates_(rates),
          capitalElasticity_(workspace.Constants.CapitalElasticity),
          labourElasticity_(workspace.Constants.LabourElasticity),
          population_(workspace.Constants.Population),
          capitalAtStart_(results.FixedCapital[0]),
          unitCapitalAtStart_(capitalAtStart_ == 1.0),
          labourAtStart_(results.EffectiveLabour[0]),
          id_(results.InfectedIdu.Data()),
          in_(results.InfectedNonIdu.Data()),
          un_(results.UninfectedNonIdu.Data()),
          hd_(results.HivDeaths.Data()),
          l_(results.EffectiveLabour.Data()),
          s_(results.SavingsRate.Data()),
          ip_(results.PrivateInvestment.Data()),
          ig_(results.PublicInvestment.Data()),
          inv_(results.Investment.Data()),
          y_(results.GdpLevel.Data()),
          q_(results.GdpGrowth.Data()),
          k_(results.FixedCapital.Data()),
          b_(results.BudgetBalance.Data()),
          tc_(results.HivTreatmentCost.Data())
    { }

    // Back to the 0.0 of the resize, before a month is computed again.
    void Clear(int t) { k_[t] = y_[t] = s_[t] = ip_[t] = tc_[t] = ig_[t] = inv_[t] = b_[t] = q_[t] = 0.0; }

    // capitalProductivity and labourProductivity are month t's factors.
    template <typename Check>
    TEconomy operator()(const TEconomy& previous, int t, double capitalProductivity, double labourProductivity,
                        Check& check)
    {
        const TRates& rates = rates_[t];
        const double tax = rates.Tax;
        const double gmin = rates.MinSpending;
        // The labour term needs nothing of this month's capital. Worked out
        // first, it leaves the capital term, the end of the month-to-month
        // chain, to go straight on into production; the checks below keep
        // their order.
        const double capital = k_[t] =
            check(previous.Capital + previous.Investment / InvestmentToCapital, "fixed capital", t);
        // Dividing by a month-0 capital of exactly 1 changes nothing; skipping
        // the division shortens the month-to-month chain.
        const double scaledCapital = capital * capitalProductivity;
        const double capitalIndex =
            check(unitCapitalAtStart_ ? scaledCapital : scaledCapital / capitalAtStart_, "production", t);
        const double labourIndex = check(l_[t] * labourProductivity / labourAtStart_, "production", t);
        const double capitalTerm =
            check.Power(capitalIndex, capitalElasticity_, "production", "fixed capital index", t);
        const double labourTerm =
            check.Power(labourIndex, labourElasticity_, "production", "effective labour index", t);
        const double gdp = y_[t] = check(capitalTerm * labourTerm, "production", t);
        const double savings = s_[t] = check.Divide(in_[t] * rates.InfectedSavings + un_[t] * rates.Savings,
                                                    in_[t] + un_[t], "the savings rate", "the non-user share", t);
        const double privateInvestment = ip_[t] = check(gdp * (savings * (1 - tax)), "private investment", t);
        // At an annual rate.
        const double cost = tc_[t] = check((hd_[t] * rates.Care + (id_[t] + in_[t]) * rates.Arv) * 12 * population_,
                                           "the HIV treatment cost", t);
        // A deficit is carried with a month's interest; a surplus is not carried.
        const double deficit = check(std::min(previous.Balance, 0.0) * rates.Interest, "the carried deficit", t);
        const double available =
            check(deficit + gdp * (tax - gmin) - cost * Trillion / 12, "the budget left for investment", t);
        const double publicInvestment = ig_[t] =
            check(rates.InvestmentRate * std::max(0.0, available), "public investment", t);
        const double investment = inv_[t] = check(publicInvestment + privateInvestment, "investment", t);
        const double balance = b_[t] =
            check((deficit + (gdp * (tax - gmin) - publicInvestment)) - cost * Trillion / 12, "the budget balance", t);
        q_[t] = check.Divide((gdp - previous.Gdp) * 12, previous.Gdp, "GDP growth", "GDP of the month before", t);
        return {capital, investment, balance, gdp};
    }

private:
    Rates rates_;
    double capitalElasticity_, labourElasticity_, population_;
    double capitalAtStart_;
    bool unitCapitalAtStart_;
    double labourAtStart_;
    const double *id_, *in_, *un_, *hd_, *l_;
    double *s_, *ip_, *ig_, *inv_, *y_, *q_, *k_, *b_, *tc_;
};

// The present value of GDP in index units: the sum over the months j, in
// order, of Y[j] / (1 + DiscountRate / 12)^j, month 0 not discounted. The
// factor is built up month by month in extended precision at a fraction of a
// power function's cost; at the preset discount rate it rounds to the same double
// as the power in all but a few months, where it may differ in the last bit. The sum is first taken without checks: any failure (a factor that is
// not finite or is 0, a quotient or a sum that is not finite) leaves the sum
// or the total of the factors non-finite, and only then is the checked sum
// worked out, which throws where the failure is.
double PresentValue(const double* gdp, int n, double monthlyDiscount);

// The economy of one run. Construction computes month 0, from month 0 of the
// epidemic (deaths included); Step(t) then needs months up to t of the
// epidemic and must be called for t = 1 .. MonthCount - 1 in increasing
// order; Finish derives the present value and converts the series to display
// units once every month is computed. Every failure throws TArithmeticError
// before the failing value is stored. rates[t] are month t's rates; params
// supply the prevention budget.
template <typename Rates>
class TEconomicModel {
public:
    TEconomicModel(const TModelWorkspace& workspace, const TScenarioParams& params, const Rates& rates,
                   TRunResults& results);

    void Step(int t)
    {
        // Past the longest validated period the levels are carried on here.
        if (t < MaxMonthCount) [[likely]] {
            capitalProductivity_ = productivity_.Capital(t);
            labourProductivity_ = productivity_.Labour(t);
        } else {
            capitalProductivity_ *= CapitalProductivityFactor(t);
            labourProductivity_ *= LabourProductivityFactor(t);
        }
        economy_ = runchecks::CheckedMonth(step_, economy_, t, capitalProductivity_, labourProductivity_);
    }

    void Finish(double& gdpPresentValue);

private:
    const TModelWorkspace& workspace_;
    TRunResults& results_;
    TEconomy economy_; // the last month computed
    TEconomicStep<Rates> step_;
    // Month t's levels, 1.0 in month 0.
    const TProductivityPath& productivity_ = TProductivityPath::Get();
    double capitalProductivity_ = 1.0;
    double labourProductivity_ = 1.0;
};

// ---- The rates of a run and month 0 ----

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

} // namespace

// value(member) is the month's value of a parameter.
template <typename Value>
[[gnu::always_inline]] inline TRates MakeRates(const TModelConstants& c, Value value)
{
    return RatesOf<TRates>([&c](auto field) { EconomicRateFormulas(c.InfectedSavingsFactor, field); }, value);
}

namespace {

// Month 0, and the public investment rate of every month.
template <typename Rates>
TEconomy StartEconomy(const TModelWorkspace& workspace, const TScenarioParams& params, const Rates& monthRates,
                      TRunResults& results)
{
    const TModelConstants& c = workspace.Constants;
    const int n = workspace.MonthCount;
    const double population = c.Population;
    const TRates& rates = monthRates[0];
    Finite(rates.Arv, "the antiretroviral cost", 0);
    Finite(rates.Care, "the care cost", 0);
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
        r[j] = monthRates[j].InvestmentRate;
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

template <typename Rates>
TEconomicModel<Rates>::TEconomicModel(const TModelWorkspace& workspace, const TScenarioParams& params,
                                      const Rates& rates, TRunResults& results)
    : workspace_(workspace),
      results_(results),
      economy_(StartEconomy(workspace, params, rates, results)),
      step_(workspace, rates, results)
{ }

void FinishEconomy(const TModelWorkspace& workspace, TRunResults& results, double& gdpPresentValue)
{
    const TModelConstants& c = workspace.Constants;
    const int n = workspace.MonthCount;
    const double population = c.Population;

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

template <typename Rates>
void TEconomicModel<Rates>::Finish(double& gdpPresentValue)
{
    FinishEconomy(workspace_, results_, gdpPresentValue);
}

TEconomy StartEconomy(const TModelWorkspace& workspace, const TMonthlyParams& monthly, TRunResults& results)
{
    TEconomy economy{};
    const TModelConstants& c = workspace.Constants;
    WithMonthlyRates(
        monthly, [&c](auto value) { return MakeRates(c, value); },
        [&](const auto& rates) { economy = StartEconomy(workspace, monthly.Params(), rates, results); });
    return economy;
}

TEconomy StrictEconomicMonth(const TModelWorkspace& workspace, const TMonthlyParams& monthly, TRunResults& results,
                             const TEconomy& previous, std::int32_t t, double capitalProductivity,
                             double labourProductivity)
{
    TEconomy economy{};
    const TModelConstants& c = workspace.Constants;
    WithMonthlyRates(
        monthly, [&c](auto value) { return MakeRates(c, value); },
        [&](const auto& rates) {
            TEconomicStep step(workspace, rates, results);
            economy = runchecks::StrictMonth(step, previous, t, capitalProductivity, labourProductivity);
        });
    return economy;
}

void ProductivityLevels(std::int32_t months, double* capital, double* labour)
{
    const TProductivityPath& path = TProductivityPath::Get();
    for (std::int32_t t = 0; t < months; ++t) {
        // Past the longest validated period the levels are carried on as a run does.
        if (t < MaxMonthCount) {
            capital[t] = path.Capital(t);
            labour[t] = path.Labour(t);
        } else {
            capital[t] = capital[t - 1] * CapitalProductivityFactor(t);
            labour[t] = labour[t - 1] * LabourProductivityFactor(t);
        }
    }
}

} // namespace engine

void RunEconomicModel(const TModelWorkspace& workspace, const engine::TMonthlyParams& monthly, TRunResults& results,
                      double& gdpPresentValue)
{
    const int n = workspace.MonthCount;
    const TModelConstants& c = workspace.Constants;
    engine::WithMonthlyRates(
        monthly, [&c](auto value) { return engine::MakeRates(c, value); },
        [&](const auto& rates) {
            engine::TEconomicModel economy(workspace, monthly.Params(), rates, results);
            for (int t = 1; t < n; ++t)
                economy.Step(t);
            economy.Finish(gdpPresentValue);
        });
}

void RunEconomicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results,
                      double& gdpPresentValue)
{
    RunEconomicModel(workspace, engine::TMonthlyParams(workspace, params), results, gdpPresentValue);
}
