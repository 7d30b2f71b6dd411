#pragma once
// Small workspaces for the engine tests: the model constants set, a chosen
// period and a registered history given as a rule for month i (0-based).
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include <gtest/gtest.h>

#include "model/modelrun.h"
#include "model/presets.h"

// A workspace with the constants applied, the given period and a history of
// `historyMonths` months for both groups.
inline TModelWorkspace MakeWorkspace(std::int32_t months, const std::function<double(std::uint32_t)>& drugUsers,
                                     const std::function<double(std::uint32_t)>& nonUsers,
                                     std::uint32_t historyMonths = HistoryMonths)
{
    TModelWorkspace workspace;
    workspace.Constants = ModelConstants();
    workspace.MonthCount = months;
    workspace.DrugUsersData.Resize(historyMonths, 0.0);
    workspace.NonDrugUsersData.Resize(historyMonths, 0.0);
    for (std::uint32_t i = 0; i < historyMonths; ++i) {
        workspace.DrugUsersData[i] = drugUsers(i);
        workspace.NonDrugUsersData[i] = nonUsers(i);
    }
    return workspace;
}

// The same with 144 equal months.
inline TModelWorkspace MakeWorkspace(std::int32_t months, double drugUsers, double nonUsers)
{
    return MakeWorkspace(
        months, [drugUsers](std::uint32_t) { return drugUsers; }, [nonUsers](std::uint32_t) { return nonUsers; });
}

inline TRunResults RunOnce(const TModelWorkspace& workspace, const TScenarioParams& params)
{
    TRunResults results;
    RunModel(workspace, params, results);
    return results;
}

// A still economy: no HIV, no population change, no savings and a government
// that spends exactly what it collects, so that GDP moves only with the two
// productivity factors and capital stays at 1.
inline TScenarioParams StillEconomy()
{
    TScenarioParams p = PresetParams(TPreset::Baseline);
    p.Multiplier = 0;
    p.PopulationGrowth = 0;
    p.IduGrowth = 0;
    p.PrivateSavingsShare = 0;
    p.PublicInvestmentShare = 0;
    p.TaxRate = 10;
    p.MinPublicSpending = 10;
    return p;
}

// A workspace whose month-0 groups are chosen shares of the population: the
// history holds cases in its oldest month only (no later month's progression
// reads it), infectedIdu and infectedNonIdu of the population at Multiplier 1,
// and drug users make up drugUsers of the population.
inline TModelWorkspace GroupsAtStart(std::int32_t months, double infectedIdu, double infectedNonIdu, double drugUsers)
{
    const double population = ModelConstants().Population;
    TModelWorkspace workspace = MakeWorkspace(
        months, [=](std::uint32_t i) { return i == 0 ? infectedIdu * population : 0.0; },
        [=](std::uint32_t i) { return i == 0 ? infectedNonIdu * population : 0.0; });
    workspace.Constants.IduShare = drugUsers;
    return workspace;
}

// An epidemic where nothing moves unless a test sets it: the history's cases
// as registered, no transmission, no growth of drug use or of the population,
// and full antiretroviral coverage (nobody progresses, nobody dies).
inline TScenarioParams StillEpidemic()
{
    TScenarioParams p = PresetParams(TPreset::Pessimistic);
    p.Multiplier = 1;
    p.TransmissionIdu = p.TransmissionNonIdu = p.TransmissionIduToNonIdu = 0;
    p.IduGrowth = 0;
    p.PopulationGrowth = 0;
    p.ArvCoverage = 100;
    return p;
}

// A value of a run worked out by the Python reference (reference_run.py).
struct TReferenceValue {
    TSeries TRunResults::*Member;
    const char* Name;
    std::uint32_t Index;
    double Value;
};
#define VELMORA_REF(name, index, value)                                                                                \
    TReferenceValue { &TRunResults::name, #name, index, value }

// Each value within a relative 1e-12 of the reference's.
inline void ExpectReferenceValues(const TRunResults& r, std::initializer_list<TReferenceValue> expected)
{
    for (const TReferenceValue& e : expected)
        EXPECT_NEAR((r.*e.Member)[e.Index], e.Value, std::abs(e.Value) * 1e-12) << e.Name << "[" << e.Index << "]";
}
