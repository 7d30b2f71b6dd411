#pragma once
// Registered histories the model itself made with known parameters, for the
// tests of what is fitted to them (the calibration, the posterior).
#include <cstdint>
#include <vector>

#include "model/model_fixtures.h"

// The parameters the synthetic histories are made with.
inline TScenarioParams Truth()
{
    TScenarioParams p = PresetParams(TPreset::Optimistic);
    p.TransmissionIdu = 60;
    p.TransmissionNonIdu = 0.8;
    p.TransmissionIduToNonIdu = 1.5;
    p.IduGrowth = 5;
    p.Multiplier = 6;
    p.PopulationGrowth = -0.2;
    return p;
}

// The model's registered cases of forecast months 0 .. months-1 for a
// workspace whose 144 history months are `history` (both groups).
inline void RegisteredCases(const TModelWorkspace& workspace, const TScenarioParams& params, std::vector<double>& idu,
                            std::vector<double>& nonIdu)
{
    const TRunResults results = RunOnce(workspace, params);
    const double scale = workspace.Constants.Population / params.Multiplier;
    for (std::int32_t t = 0; t < workspace.MonthCount; ++t) {
        idu.push_back(results.NewInfectionsIdu[HistoryMonths + static_cast<std::uint32_t>(t)] * scale);
        nonIdu.push_back(results.NewInfectionsNonIdu[HistoryMonths + static_cast<std::uint32_t>(t)] * scale);
    }
}

// A 144-month history whose last `months` months the model itself made with
// `truth`: 144 - months rising months of registered cases, placed right
// before the start of a run of `months` months (zeros in front), and that
// run's registered cases after them.
inline TModelWorkspace SyntheticHistory(const TScenarioParams& truth, int months = 36, bool drugUsers = true)
{
    const int earlier = static_cast<int>(HistoryMonths) - months;
    const auto seedIdu = [&](std::uint32_t i) { return drugUsers ? 2.0 + 0.5 * i : 0.0; };
    const auto seedNonIdu = [](std::uint32_t i) { return 10.0 + 0.25 * i; };
    TModelWorkspace earlierStart = MakeWorkspace(
        months, [&](std::uint32_t i) { return i < static_cast<std::uint32_t>(months) ? 0.0 : seedIdu(i - months); },
        [&](std::uint32_t i) { return i < static_cast<std::uint32_t>(months) ? 0.0 : seedNonIdu(i - months); });
    std::vector<double> idu, nonIdu;
    RegisteredCases(earlierStart, truth, idu, nonIdu);

    TModelWorkspace workspace = MakeWorkspace(
        60,
        [&](std::uint32_t i) {
            return i < static_cast<std::uint32_t>(earlier) ? seedIdu(i) : idu[i - static_cast<std::uint32_t>(earlier)];
        },
        [&](std::uint32_t i) {
            return i < static_cast<std::uint32_t>(earlier) ? seedNonIdu(i)
                                                           : nonIdu[i - static_cast<std::uint32_t>(earlier)];
        });
    return workspace;
}
