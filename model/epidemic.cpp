// The epidemic and health half of a run: from the registered history and one
// parameter set, month by month, the new infections, the four population
// groups (shares of the base population), progression to the fatal stage,
// deaths and the productivity-weighted labour force.
#include <algorithm>

#include "model/modelrun.h"
#include "model/runchecks.h"

using runchecks::Divide;
using runchecks::Finite;

namespace {

// Weighted new infections of earlier months that reach the fatal stage in
// month t. Offsets are relative to element t of the new-infection series,
// whose element 144 + t is forecast month t; so offset 0 is the infections of
// 144 months earlier, offset -28 those of 172 months earlier.
struct TProgressionTerm {
    double Weight;
    int Offset;
};

// Drug users progress faster than non-users; the sums are taken in this order.
constexpr TProgressionTerm IduTerms[] = {
    {0.5, 0}, {0.34, 20}, {0.2, 47}, {0.1, 76}, {0.34, -28}, {0.2, -49}, {0.1, -68}, {0.05, -93},
};
constexpr TProgressionTerm NonIduTerms[] = {
    {0.5, 0}, {0.34, 30}, {0.2, 41}, {0.1, 67}, {0.34, -18}, {0.2, -55}, {0.1, -77}, {0.05, -100},
};

// The terms that look back further than the history start with element 1:
// element 0, the oldest history month, counts only in month 0's progression.
template <std::size_t Count>
double ProgressionSum(const TProgressionTerm (&terms)[Count], const double* newInfections, int t)
{
    double sum = 0.0;
    for (const TProgressionTerm& term : terms) {
        const int index = t + term.Offset;
        if (index > 0)
            sum += term.Weight * newInfections[index];
    }
    return sum;
}

} // namespace

void RunEpidemicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
{
    const TModelConstants& c = workspace.Constants;
    const int n = workspace.MonthCount;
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
    double* hd = results.HivDeaths.Data();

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
        nn[i] = Divide(nonUsers * params.Multiplier, population, "the registered history of non-users",
                       "Population", 0);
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
    const double unprotected = 1 - params.ArvCoverage / 100; // share not on antiretrovirals
    pi[0] = Finite(ni[0] * unprotected, "progression of drug users", 0);
    pn[0] = Finite(nn[0] * unprotected, "progression of non-users", 0);
    el[0] = Finite((un[0] * c.HealthyProductivity + in[0] * c.InfectedProductivity +
                    (ud[0] + id[0]) * c.IduProductivity) *
                       params.LabourForceShare / 100,
                   "effective labour", 0);

    for (int t = 1; t < n; ++t) {
        const int p = t - 1;
        const double total = Finite(id[p] + ud[p] + in[p] + un[p], "the population share", t);
        // Room left before the infected make up half of the population, and
        // before drug users make up 15 % of it.
        const double g50 = Finite(0.5 * total - in[p] - id[p], "the room for infection", t);
        const double g15 = Finite(0.15 * total - ud[p] - id[p], "the room for drug use", t);

        un[t] = Finite(un[p] + total * params.PopulationGrowth / 1200, "population growth", t);

        const int now = static_cast<int>(HistoryMonths) + t;
        ni[now] = Finite(g50 * ud[p] * id[p] * params.TransmissionIdu / 12, "new infections among drug users", t);
        nn[now] = Finite(g50 * un[p] *
                             (id[p] * params.TransmissionIduToNonIdu / 12 + in[p] * params.TransmissionNonIdu / 12),
                         "new infections among non-users", t);

        id[t] = Finite(id[p] + ni[now], "infected drug users", t);
        ud[t] = std::max(0.0, Finite(ud[p] - ni[now], "uninfected drug users", t));
        in[t] = Finite(in[p] + nn[now], "infected non-users", t);
        un[t] = std::max(0.0, Finite(un[t] - nn[now], "uninfected non-users", t));

        // Non-users taking up drugs, infected and uninfected alike; when drug
        // users exceed 15 % the flows turn negative and only the drug-user
        // groups shrink.
        const double fromInfected = Finite(g15 * in[p] * params.IduGrowth / 1200, "growth of drug use", t);
        id[t] = Finite(id[t] + fromInfected, "infected drug users", t);
        in[t] = std::max(0.0, Finite(in[t] - std::max(0.0, fromInfected), "infected non-users", t));
        const double fromUninfected = Finite(g15 * un[p] * params.IduGrowth / 1200, "growth of drug use", t);
        ud[t] = Finite(ud[t] + fromUninfected, "uninfected drug users", t);
        un[t] = std::max(0.0, Finite(un[t] - std::max(0.0, fromUninfected), "uninfected non-users", t));

        pi[t] = Finite(unprotected * ProgressionSum(IduTerms, ni, t), "progression of drug users", t);
        pn[t] = Finite(unprotected * ProgressionSum(NonIduTerms, nn, t), "progression of non-users", t);

        // Half of those progressing die in the month.
        id[t] = std::max(0.0, Finite(id[t] - 0.5 * pi[t], "deaths of infected drug users", t));
        in[t] = std::max(0.0, Finite(in[t] - 0.5 * pn[t], "deaths of infected non-users", t));

        hi[t] = Finite(in[t] + id[t], "HIV-infected people", t);
        el[t] = Finite((un[t] * c.HealthyProductivity + in[t] * c.InfectedProductivity +
                        (ud[t] + id[t]) * c.IduProductivity) *
                           params.LabourForceShare / 100,
                       "effective labour", t);
    }

    for (int j = 0; j < n; ++j)
        hd[j] = Finite(0.5 * (pi[j] + pn[j]), "HIV deaths", j);
}
