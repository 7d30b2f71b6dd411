// The epidemic and health half of a run: from the registered history and one
// parameter set, month by month, the new infections, the four population
// groups (shares of the base population), progression to the fatal stage,
// deaths and the productivity-weighted labour force.
#include "model/epidemicmodel.h"
#include "model/modelrun.h"

using runchecks::Divide;
using runchecks::Finite;

namespace engine {

TEpidemicModel::TEpidemicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
    : pi_(results.ProgressionIdu.Data()),
      pn_(results.ProgressionNonIdu.Data()),
      hd_(results.HivDeaths.Data()),
      groups_{},
      step_(workspace, params, results)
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
    const double unprotected = 1 - params.ArvCoverage / 100; // share not on antiretrovirals
    pi[0] = Finite(ni[0] * unprotected, "progression of drug users", 0);
    pn[0] = Finite(nn[0] * unprotected, "progression of non-users", 0);
    el[0] =
        Finite((un[0] * c.HealthyProductivity + in[0] * c.InfectedProductivity + (ud[0] + id[0]) * c.IduProductivity) *
                   params.LabourForceShare / 100,
               "effective labour", 0);

    groups_ = {id[0], ud[0], in[0], un[0]};
}

} // namespace engine

void RunEpidemicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results)
{
    const int n = workspace.MonthCount;
    engine::TEpidemicModel epidemic(workspace, params, results);
    for (int t = 1; t < n; ++t)
        epidemic.Step(t);
    for (int j = 0; j < n; ++j)
        epidemic.Deaths(j);
}
