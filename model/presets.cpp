/*
 * Keeps the four preset rows, each a parameter column with its description, key, Russian caption
 * and English title, in an array indexed by the enumerator's value, plus one constants record
 * built at compile time. Every accessor goes through Entry, so the rows must stay in the order of
 * TPreset. PresetFromKey finds a preset by walking PresetList and comparing keys. ApplyPreset
 * writes the constants and then one row into the workspace.
 */
#include "model/presets.h"

namespace {

// The columns differ only in the spread of HIV (TransmissionIdu to
// PopulationGrowth); the economic rows are the same in all four.
constexpr TScenarioParams MakeParams(double transmissionIdu, double transmissionNonIdu, double transmissionIduToNonIdu,
                                     double iduGrowth, double multiplier, double populationGrowth)
{
    // Any field of TScenarioParams not assigned below keeps the default its type gives it.
    TScenarioParams p;
    p.PreventionBudget = 0;
    p.ArvCoverage = 0;
    p.CareCoverage = 100;
    p.ArvMonthlyCost = 9;
    p.CareMonthlyCost = 7.5;
    p.MinPublicSpending = 10;
    p.TaxRate = 47.2;
    p.PublicInvestmentShare = 8.1;
    p.PrivateSavingsShare = 32.3;
    p.LabourForceShare = 49.6;
    p.Multiplier = multiplier;
    p.PopulationGrowth = populationGrowth;
    p.InterestRate = 1.12;
    p.TransmissionIdu = transmissionIdu;
    p.TransmissionNonIdu = transmissionNonIdu;
    p.TransmissionIduToNonIdu = transmissionIduToNonIdu;
    p.IduGrowth = iduGrowth;
    return p;
}

struct TPresetEntry {
    TScenarioParams Params;
    const char* Description;
    const char* Key;
    const char* Caption;
    const char* Title;
};

const TPresetEntry Presets[] = {
    {MakeParams(0, 0, 0, 5, 0, -0.2), "This 'baseline' scenario corresponds to no furhter diffusion  of HIV",
     "baseline", "Базисный", "Baseline"},
    {MakeParams(2, 0.3, 0.3, 5, 4, -0.2),
     "This 'optimistic' scenario corresponds to the low/moderate estimates of HIV diffusion rates "
     "along with intermediate value of 'multiplier' that is set equal to 4",
     "optimistic", "Оптимистический", "Optimistic"},
    {MakeParams(4, 0.4, 0.4, 7, 6, -0.7),
     "This 'pessimistic' scenario corresponds to the high estimates of HIV diffusion rates "
     "along with large multiplier that is set equal to 6",
     "pessimistic", "Пессимистический", "Pessimistic"},
    // Pessimistic transmission among drug users and population decline, the
    // other spread rates and the multiplier of the optimistic set.
    {MakeParams(4, 0.3, 0.3, 5, 4, -0.7), "In this scenario parameters can be changed by user ", "user",
     "Определяемый пользователем", "User-defined"},
};

// The enumerator's value is the row: Baseline 0, Optimistic 1, Pessimistic 2, UserDefined 3,
// matching the order of Presets; preset must be one of these four.
const TPresetEntry& Entry(TPreset preset) { return Presets[static_cast<int>(preset)]; }

// The lambda is invoked at once in a constant expression, so Constants is fixed before any call of
// ModelConstants; the two elasticities add up to 1.0.
constexpr TModelConstants Constants = [] {
    TModelConstants c;
    c.LabourElasticity = 0.6;
    c.CapitalElasticity = 0.4;
    c.DiscountRate = 0.03;
    c.InfectedSavingsFactor = 0.5;
    c.IduProductivity = 0.5;
    c.InfectedProductivity = 0.9;
    c.HealthyProductivity = 1.0;
    c.IduShare = 0.02;
    c.InitialCapital = 1.0;
    c.Population = 144000000;
    return c;
}();

} // namespace

const TScenarioParams& PresetParams(TPreset preset) { return Entry(preset).Params; }

const TModelConstants& ModelConstants() { return Constants; }

const char* PresetDescription(TPreset preset) { return Entry(preset).Description; }

const char* PresetKey(TPreset preset) { return Entry(preset).Key; }

std::optional<TPreset> PresetFromKey(std::string_view key)
{
    // The comparison is exact and case-sensitive, on the text's contents: "user" gives
    // UserDefined, while "User" or "user-defined" gives nothing.
    for (const TPreset preset : PresetList)
        if (key == PresetKey(preset))
            return preset;
    return std::nullopt;
}

const char* PresetCaption(TPreset preset) { return Entry(preset).Caption; }

const char* PresetTitle(TPreset preset) { return Entry(preset).Title; }

void ApplyPreset(TModelWorkspace& workspace, TPreset preset)
{
    // The constants are written whichever preset is chosen, and before the parameter column.
    workspace.Constants = ModelConstants();
    TScenarioParams& target = preset == TPreset::UserDefined ? workspace.UserParams : workspace.ScenarioParams;
    target = PresetParams(preset);
}
