#pragma once
// One model run: the epidemic model, then the economic model, for one parameter set.
#include <cstdint>

#include "model/workspace.h"

// (EndYear - StartYear) * 12 + EndMonth - StartMonth + 1; both ends count.
std::int32_t ComputeMonthCount(const TModelWorkspace& workspace);

// Resizes every series of results to MonthCount (+144 for the new infections),
// zero-filled, then runs both models; a parameter with a path reads its
// month's value in every month. Throws TArithmeticError on a failure, and
// std::invalid_argument, before anything is touched, on a path that is not
// sound or belongs to a parameter that takes none (ParamPathsFault).
void RunModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results);

// What RunModel does to results before the epidemic half: the two
// new-infection series to monthCount + 144 elements and the other nine
// epidemic series to monthCount, every element 0.0.
void ResizeEpidemicSeries(TRunResults& results, std::uint32_t monthCount);

// The eleven epidemic series of from, into to (the economy's are left alone).
void CopyEpidemicSeries(const TRunResults& from, TRunResults& to);

// What RunModel does to results before it runs anything: no present value,
// not completed, every series resized and zero-filled.
void PrepareRunResults(TRunResults& results, std::uint32_t monthCount);

// The two halves, each on results resized as RunModel resizes them; RunModel
// runs the first, then the second.
void RunEpidemicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results);
void RunEconomicModel(const TModelWorkspace& workspace, const TScenarioParams& params, TRunResults& results,
                      double& gdpPresentValue);

// Whether the epidemic half reads a and b alike: every parameter it reads has
// the same constant in both and the same path or none. Two such sets give the
// same epidemic half bit for bit, whatever the parameters only the economy
// reads.
bool SameEpidemic(const TScenarioParams& a, const TScenarioParams& b);
