// The epidemic and health half of a run: from the registered history and one
// parameter set, month by month, the new infections, the four population
// groups (shares of the base population), progression to the fatal stage,
// deaths and the productivity-weighted labour force.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/modelrun.h"
#include "model/monthvalues.h"
#include "model/rateformulas.h"
#include "model/runchecks.h"
#include "model/runparts.h"
#include "model/stepconstants.h"
#include "model/workspace.h"

using runchecks::Divide;
using runchecks::Finite;

namespace engine {

template <std::size_t Count>
constexpr bool AllTermsInside(const TProgressionTerm (&terms)[Count], int t)
{
    for (const TProgressionTerm& term : terms)
        if (t + term.Offset <= 0)
            return false;
    return true;
}
static_assert(AllTermsInside(IduTerms, AllTermsFrom) && AllTermsInside(NonIduTerms, AllTermsFrom) &&
              !AllTermsInside(NonIduTerms, AllTermsFrom - 1));

// The terms that look back further than the history start with element 1:
// element 0, the oldest history month, counts only in month 0's progression.
// From AllTermsFrom on no term is left out, and the sum is taken without the
// test (the same additions in the same order).
template <std::size_t Count>
double ProgressionSum(const TProgressionTerm (&terms)[Count], const double* newInfections, int t)
{
    double sum = 0.0;
    if (t >= AllTermsFrom) {
        for (const TProgressionTerm& term : terms)
            sum += term.Weight * newInfections[t + term.Offset];
        return sum;
    }
    for (const TProgressionTerm& term : terms) {
        const int index = t + term.Offset;
        if (index > 0)
            sum += term.Weight * newInfections[index];
    }
    return sum;
}

// value(member) is the month's value of a parameter.
template <typename Value>
[[gnu::always_inline]] inline TEpidemicRates MakeEpidemicRates(Value value)
{
    return RatesOf<TEpidemicRates>([](auto field) { EpidemicRateFormulas(field); }, value);
}

// One monthly step of the epidemic, for t >= 1: reads the previous month's
// groups and the new infections of earlier months, writes month t of every
// series and returns month t's groups. Writing month t is all it does, so a
// month can be computed again with a stricter check. rates[t] are month t's
// rates.
template <typename Rates>
class TEpidemicStep {
public:
    TEpidemicStep(const TModelWorkspace& workspace, const Rates& rates, TRunResults& results)
        : rates_(rates),
          healthyWeight_(workspace.Constants.HealthyProductivity),
          infectedWeight_(workspace.Constants.InfectedProductivity),
          iduWeight_(workspace.Constants.IduProductivity),
          ni_(results.NewInfectionsIdu.Data()),
          nn_(results.NewInfectionsNonIdu.Data()),
          id_(results.InfectedIdu.Data()),
          in_(results.InfectedNonIdu.Data()),
          ud_(results.UninfectedIdu.Data()),
          un_(results.UninfectedNonIdu.Data()),
          pi_(results.ProgressionIdu.Data()),
          pn_(results.ProgressionNonIdu.Data()),
          hi_(results.HivInfected.Data()),
          el_(results.EffectiveLabour.Data())
    { }

    // Back to the 0.0 of the resize, before a month is computed again.
    void Clear(int t)
    {
        const int now = static_cast<int>(HistoryMonths) + t;
        ni_[now] = nn_[now] = 0.0;
        id_[t] = ud_[t] = in_[t] = un_[t] = pi_[t] = pn_[t] = hi_[t] = el_[t] = 0.0;
    }

    // The month's values are kept in locals and stored as they are produced;
    // nothing is read back from the series, so the chain from month to month
    // stays in registers.
    template <typename Check>
    TGroups operator()(const TGroups& previous, int t, Check& check)
    {
        const TEpidemicRates& rates = rates_[t];
        const double idP = previous.InfectedIdu;
        const double udP = previous.UninfectedIdu;
        const double inP = previous.InfectedNonIdu;
        const double unP = previous.UninfectedNonIdu;
        const double total = check(idP + udP + inP + unP, "the population share", t);
        // Room left before the infected make up half of the population, and
        // before drug users make up 15 % of it.
        const double g50 = check(0.5 * total - inP - idP, "the room for infection", t);
        const double g15 = check(0.15 * total - udP - idP, "the room for drug use", t);

        double un = un_[t] = check(unP + total * rates.PopulationGrowth / 1200, "population growth", t);

        const int now = static_cast<int>(HistoryMonths) + t;
        const double newIdu = ni_[now] =
            check(g50 * udP * idP * rates.TransmissionIdu / 12, "new infections among drug users", t);
        const double newNonIdu = nn_[now] =
            check(g50 * unP * (idP * rates.TransmissionIduToNonIdu / 12 + inP * rates.TransmissionNonIdu / 12),
                  "new infections among non-users", t);

        double id = id_[t] = check(idP + newIdu, "infected drug users", t);
        double ud = ud_[t] = std::max(0.0, check(udP - newIdu, "uninfected drug users", t));
        double in = in_[t] = check(inP + newNonIdu, "infected non-users", t);
        un = un_[t] = std::max(0.0, check(un - newNonIdu, "uninfected non-users", t));

        // Non-users taking up drugs, infected and uninfected alike; when drug
        // users exceed 15 % the flows turn negative and only the drug-user
        // groups shrink.
        const double fromInfected = check(g15 * inP * rates.IduGrowth / 1200, "growth of drug use", t);
        id = id_[t] = check(id + fromInfected, "infected drug users", t);
        in = in_[t] = std::max(0.0, check(in - std::max(0.0, fromInfected), "infected non-users", t));
        const double fromUninfected = check(g15 * unP * rates.IduGrowth / 1200, "growth of drug use", t);
        ud = ud_[t] = check(ud + fromUninfected, "uninfected drug users", t);
        un = un_[t] = std::max(0.0, check(un - std::max(0.0, fromUninfected), "uninfected non-users", t));

        const double progressionIdu = pi_[t] =
            check(rates.Unprotected * ProgressionSum(IduTerms, ni_, t), "progression of drug users", t);
        const double progressionNonIdu = pn_[t] =
            check(rates.Unprotected * ProgressionSum(NonIduTerms, nn_, t), "progression of non-users", t);

        // Half of those progressing die in the month.
        id = id_[t] = std::max(0.0, check(id - 0.5 * progressionIdu, "deaths of infected drug users", t));
        in = in_[t] = std::max(0.0, check(in - 0.5 * progressionNonIdu, "deaths of infected non-users", t));

        hi_[t] = check(in + id, "HIV-infected people", t);
        el_[t] =
            check((un * healthyWeight_ + in * infectedWeight_ + (ud + id) * iduWeight_) * rates.LabourForceShare / 100,
                  "effective labour", t);
        return {id, ud, in, un};
    }

private:
    Rates rates_;
    double healthyWeight_, infectedWeight_, iduWeight_;
    double *ni_, *nn_, *id_, *in_, *ud_, *un_, *pi_, *pn_, *hi_, *el_;
};

// The epidemic of one run. Construction computes the history and month 0;
// Step must then be called for t = 1 .. MonthCount - 1 in increasing order,
// and EpidemicDeaths comes last. Every failure throws TArithmeticError before
// the failing value is stored. rates[t] are month t's rates; params supply the multiplier.
template <typename Rates>
class TEpidemicModel {
public:
    TEpidemicModel(const TModelWorkspace& workspace, const TScenarioParams& params, const Rates& rates,
                   TRunResults& results);

    void Step(int t) { groups_ = runchecks::CheckedMonth(step_, groups_, t); }

private:
    TGroups groups_; // the last month stepped
    TEpidemicStep<Rates> step_;
};

namespace {

// The history, then the first month of every series; month 0's groups.
TGroups StartMonths(const TModelWorkspace& workspace, const TScenarioParams& params, const TEpidemicRates& month0,
                    TRunResults& results)
{
    const TModelConstants& c = workspace.Constants;
    const double population = c.Population;

    double* ni = results.NewInfectionsIdu.Data();
    double* nn = results.NewInfectionsNonIdu.Data();
    double* id = results.InfectedIdu.Data();
    double* in = results.InfectedNonIdu.Data();
    double* ud = results.UninfectedIdu.Data();
    double* un = results.UninfectedNonIdu.Data();
    double* pi = results.ProgressionIdu.Data();
    double* pn = results.ProgressionNonIdu.Data();
    double* hi = results.HivInfected.Data();
    double* el = results.EffectiveLabour.Data();

    // History: registered cases times the multiplier, as shares of the
    // population. The drug-users history sets the length; a shorter non-users
    // history counts its missing months as 0, and nothing beyond the
    // new-infection series is ever written.
    const TSeries& drugUsers = workspace.DrugUsersData;
    const TSeries& nonDrugUsers = workspace.NonDrugUsersData;
    const std::uint32_t history = std::min(drugUsers.Length(), results.NewInfectionsIdu.Length());
    for (std::uint32_t i = 0; i < history; ++i) {
        ni[i] = Divide(drugUsers[i] * params.Multiplier, population, "the registered history of drug users",
                       "Population", 0);
        const double nonUsers = i < nonDrugUsers.Length() ? nonDrugUsers[i] : 0.0;
        nn[i] =
            Divide(nonUsers * params.Multiplier, population, "the registered history of non-users", "Population", 0);
    }

    // Month 0.
    ni[HistoryMonths] = Finite(2 * ni[HistoryMonths - 1], "new infections among drug users", 0);
    nn[HistoryMonths] = Finite(2 * nn[HistoryMonths - 1], "new infections among non-users", 0);
    for (std::uint32_t i = 0; i < history; ++i) {
        id[0] = Finite(id[0] + ni[i], "infected drug users", 0);
        in[0] = Finite(in[0] + nn[i], "infected non-users", 0);
    }
    ud[0] = Finite(c.IduShare - id[0], "uninfected drug users", 0);
    un[0] = Finite(((1 - in[0]) - ud[0]) - id[0], "uninfected non-users", 0);
    hi[0] = Finite(in[0] + id[0], "HIV-infected people", 0);
    const double unprotected = month0.Unprotected; // share not on antiretrovirals
    pi[0] = Finite(ni[0] * unprotected, "progression of drug users", 0);
    pn[0] = Finite(nn[0] * unprotected, "progression of non-users", 0);
    el[0] =
        Finite((un[0] * c.HealthyProductivity + in[0] * c.InfectedProductivity + (ud[0] + id[0]) * c.IduProductivity) *
                   month0.LabourForceShare / 100,
               "effective labour", 0);

    return {id[0], ud[0], in[0], un[0]};
}

} // namespace

template <typename Rates>
TEpidemicModel<Rates>::TEpidemicModel(const TModelWorkspace& workspace, const TScenarioParams& params,
                                      const Rates& rates, TRunResults& results)
    : groups_(StartMonths(workspace, params, rates[0], results)), step_(workspace, rates, results)
{ }

TEpidemicRates EpidemicRatesAt(const TMonthlyParams& monthly, std::int32_t t)
{
    return MakeEpidemicRates([&monthly, t](double TScenarioParams::*m) { return monthly(m, t); });
}

TGroups StartEpidemic(const TModelWorkspace& workspace, const TMonthlyParams& monthly, TRunResults& results)
{
    return StartMonths(workspace, monthly.Params(), EpidemicRatesAt(monthly, 0), results);
}

TGroups StrictEpidemicMonth(const TModelWorkspace& workspace, const TMonthlyParams& monthly, TRunResults& results,
                            const TGroups& previous, std::int32_t t)
{
    TGroups groups{};
    WithMonthlyRates(
        monthly, [](auto value) { return MakeEpidemicRates(value); },
        [&](const auto& rates) {
            TEpidemicStep step(workspace, rates, results);
            groups = runchecks::StrictMonth(step, previous, t);
        });
    return groups;
}

void EpidemicDeaths(TRunResults& results, std::int32_t months)
{
    const double* pi = results.ProgressionIdu.Data();
    const double* pn = results.ProgressionNonIdu.Data();
    double* hd = results.HivDeaths.Data();
    for (std::int32_t j = 0; j < months; ++j)
        hd[j] = Finite(0.5 * (pi[j] + pn[j]), "HIV deaths", j);
}

} // namespace engine

void RunEpidemicModel(const TModelWorkspace& workspace, const engine::TMonthlyParams& monthly, TRunResults& results)
{
    const int n = workspace.MonthCount;
    engine::WithMonthlyRates(
        monthly, [](auto value) { return engine::MakeEpidemicRates(value); },
        [&](const auto& rates) {
            engine::TEpidemicModel epidemic(workspace, monthly.Params(), rates, results);
            for (int t = 1; t < n; ++t)
                epidemic.Step(t);
        });
    engine::EpidemicDeaths(results, n);
}

void RunEpidemicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
{
    RunEpidemicModel(workspace, engine::TMonthlyParams(workspace, params), results);
}

namespace {

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool SamePath(const TParamPath& a, const TParamPath& b)
{
    return std::equal(a.Knots.begin(), a.Knots.end(), b.Knots.begin(), b.Knots.end(),
                      [](const TPathKnot& x, const TPathKnot& y) {
                          return x.Month == y.Month && x.Shape == y.Shape && SameBits(x.Value, y.Value);
                      });
}

// Without the epidemic (a multiplier of exactly +0) nobody is ever infected:
// every infected group stays +0, so the transmission rates and the share on
// antiretrovirals only ever multiply zeros. A finite rate that is not
// negative, on no path, leaves each of those zeros as it is, and so does an
// unprotected share (1 - coverage / 100) that is not either.
bool MultipliesOnlyZeros(const TScenarioParams& params, double TScenarioParams::*member)
{
    if (params.Paths.Find(member) != nullptr)
        return false;
    const double value = member == &TScenarioParams::ArvCoverage ? 1 - params.ArvCoverage / 100 : params.*member;
    return std::isfinite(value) && !std::signbit(value);
}

} // namespace

bool SameEpidemic(const TScenarioParams& a, const TScenarioParams& b)
{
    const bool noEpidemic = SameBits(a.Multiplier, 0.0) && SameBits(b.Multiplier, 0.0);
    // What the epidemic's rate formulas read, and the multiplier of the history.
    static const std::vector<double TScenarioParams::*> Read = [] {
        std::vector<double TScenarioParams::*> read{&TScenarioParams::Multiplier};
        engine::EpidemicRateFormulas([&read](auto, auto formula) {
            formula([&read](double TScenarioParams::*member) {
                if (std::find(read.begin(), read.end(), member) == read.end())
                    read.push_back(member);
                return 0.0;
            });
        });
        return read;
    }();
    for (double TScenarioParams::*member : Read) {
        const bool onInfectedOnly =
            member == &TScenarioParams::TransmissionIdu || member == &TScenarioParams::TransmissionNonIdu ||
            member == &TScenarioParams::TransmissionIduToNonIdu || member == &TScenarioParams::ArvCoverage;
        if (noEpidemic && onInfectedOnly && MultipliesOnlyZeros(a, member) && MultipliesOnlyZeros(b, member))
            continue;
        // Bit for bit: 0.0 and -0.0 may part ways further on.
        if (!SameBits(a.*member, b.*member))
            return false;
        const TParamPath* pathA = a.Paths.Find(member);
        const TParamPath* pathB = b.Paths.Find(member);
        if ((pathA == nullptr) != (pathB == nullptr) || (pathA != nullptr && !SamePath(*pathA, *pathB)))
            return false;
    }
    return true;
}
