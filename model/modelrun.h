#pragma once
// One model run: the epidemic model, then the economic model, for one parameter set.
#include <cstdint>

#include "model/workspace.h"

// (EndYear - StartYear) * 12 + EndMonth - StartMonth + 1; both ends count.
std::int32_t ComputeMonthCount(const TModelWorkspace& workspace);

// Resizes every series of results to MonthCount (+144 for the new infections),
// zero-filled, then runs both models. Throws TArithmeticError on a failure.
void RunModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results);

// The two halves, each on results resized as RunModel resizes them; RunModel
// runs the first, then the second.
void RunEpidemicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results);
void RunEconomicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results,
                      double& gdpPresentValue);
