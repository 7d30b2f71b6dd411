#pragma once
// The benchmarks' parameter set on paths: five parameters (two of the
// epidemic, three of the economy) with every shape, a knot before the
// forecast and one after 600 months, from first, the forecast's first month.
#include "model/workspace.h"

inline TScenarioParams WithFivePaths(TScenarioParams params, std::int32_t first)
{
    const auto knot = [first](std::int32_t t, double value, TPathShape shape) {
        return TPathKnot{first + t, value, shape};
    };
    params.Paths.Set(&TScenarioParams::ArvCoverage,
                     {{knot(0, 0, TPathShape::Linear), knot(49, 50, TPathShape::Linear)}});
    params.Paths.Set(&TScenarioParams::TransmissionIdu,
                     {{knot(0, 4, TPathShape::SCurve), knot(60, 2, TPathShape::Linear)}});
    params.Paths.Set(&TScenarioParams::TaxRate, {{knot(0, 47.2, TPathShape::Step), knot(24, 40, TPathShape::Linear)}});
    params.Paths.Set(&TScenarioParams::InterestRate,
                     {{knot(-12, 1, TPathShape::Linear), knot(120, 3, TPathShape::SCurve),
                       knot(400, 1, TPathShape::Linear)}});
    params.Paths.Set(&TScenarioParams::PublicInvestmentShare,
                     {{knot(0, 8.1, TPathShape::Linear), knot(700, 12, TPathShape::Linear)}});
    return params;
}
