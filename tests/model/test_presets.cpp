// The four parameter sets, the constants and the tab descriptions.
#include <gtest/gtest.h>

#include <string>

#include "model/presets.h"

namespace {

// The order here matches the rows of the spread table below, so index i picks both the preset and
// its expected row.
constexpr TPreset AllPresets[] = {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic, TPreset::UserDefined};

// EXPECT_EQ compares doubles exactly, so each shipped value must be written as the same literal as
// here. Eleven fields are equal across all four presets, and only the six listed below differ.
TEST(Presets, ColumnsHoldTheShippedValues)
{
    // The rows that differ: TransmissionIdu, TransmissionNonIdu,
    // TransmissionIduToNonIdu, IduGrowth, Multiplier, PopulationGrowth.
    const double spread[4][6] = {{0, 0, 0, 5, 0, -0.2},
                                 {2, 0.3, 0.3, 5, 4, -0.2},
                                 {4, 0.4, 0.4, 7, 6, -0.7},
                                 {4, 0.3, 0.3, 5, 4, -0.7}};
    for (int i = 0; i < 4; ++i) {
        const TScenarioParams& p = PresetParams(AllPresets[i]);
        EXPECT_EQ(p.PreventionBudget, 0);
        EXPECT_EQ(p.ArvCoverage, 0);
        EXPECT_EQ(p.ArvMonthlyCost, 9);
        EXPECT_EQ(p.CareCoverage, 100);
        EXPECT_EQ(p.CareMonthlyCost, 7.5);
        EXPECT_EQ(p.MinPublicSpending, 10);
        EXPECT_EQ(p.TaxRate, 47.2);
        EXPECT_EQ(p.PublicInvestmentShare, 8.1);
        EXPECT_EQ(p.PrivateSavingsShare, 32.3);
        EXPECT_EQ(p.LabourForceShare, 49.6);
        EXPECT_EQ(p.InterestRate, 1.12);
        // Streaming i tags each failure with its preset: 0 is Baseline and 3 is UserDefined.
        EXPECT_EQ(p.TransmissionIdu, spread[i][0]) << i;
        EXPECT_EQ(p.TransmissionNonIdu, spread[i][1]) << i;
        EXPECT_EQ(p.TransmissionIduToNonIdu, spread[i][2]) << i;
        EXPECT_EQ(p.IduGrowth, spread[i][3]) << i;
        EXPECT_EQ(p.Multiplier, spread[i][4]) << i;
        EXPECT_EQ(p.PopulationGrowth, spread[i][5]) << i;
    }
}

// The constants form a single set that ModelConstants returns, with no preset argument, unlike the
// scenario parameters.
TEST(Presets, Constants)
{
    const TModelConstants& c = ModelConstants();
    EXPECT_EQ(c.LabourElasticity, 0.6);
    EXPECT_EQ(c.CapitalElasticity, 0.4);
    EXPECT_EQ(c.DiscountRate, 0.03);
    EXPECT_EQ(c.InfectedSavingsFactor, 0.5);
    EXPECT_EQ(c.IduProductivity, 0.5);
    EXPECT_EQ(c.InfectedProductivity, 0.9);
    EXPECT_EQ(c.HealthyProductivity, 1.0);
    EXPECT_EQ(c.IduShare, 0.02);
    EXPECT_EQ(c.InitialCapital, 1.0);
    EXPECT_EQ(c.Population, 144000000.0);
}

// EXPECT_STREQ compares whole C strings, so these texts must match the table character for
// character, spaces included.
TEST(Presets, DescriptionsAndKeys)
{
    EXPECT_STREQ(PresetDescription(TPreset::Baseline),
                 "This 'baseline' scenario corresponds to no furhter diffusion  of HIV");
    EXPECT_STREQ(PresetDescription(TPreset::Optimistic),
                 "This 'optimistic' scenario corresponds to the low/moderate estimates of HIV diffusion rates along "
                 "with intermediate value of 'multiplier' that is set equal to 4");
    EXPECT_STREQ(PresetDescription(TPreset::Pessimistic),
                 "This 'pessimistic' scenario corresponds to the high estimates of HIV diffusion rates along with "
                 "large multiplier that is set equal to 6");
    EXPECT_STREQ(PresetDescription(TPreset::UserDefined), "In this scenario parameters can be changed by user ");
    EXPECT_STREQ(PresetKey(TPreset::Baseline), "baseline");
    EXPECT_STREQ(PresetKey(TPreset::Optimistic), "optimistic");
    EXPECT_STREQ(PresetKey(TPreset::Pessimistic), "pessimistic");
    // The key for UserDefined is the short word "user", not a form of the enum name.
    EXPECT_STREQ(PresetKey(TPreset::UserDefined), "user");
}

// Applying a fixed preset writes Constants and ScenarioParams and leaves UserParams alone.
// Applying UserDefined resets UserParams and leaves ScenarioParams as the last fixed preset.
TEST(Presets, ApplyWritesConstantsAndOneParameterSet)
{
    TModelWorkspace ws;
    // Starting from the user-defined defaults with only TaxRate changed means any write to
    // UserParams would show in the comparison at the EXPECT_EQ below.
    TScenarioParams edited = PresetParams(TPreset::UserDefined);
    edited.TaxRate = 12.5;
    ws.UserParams = edited;
    ApplyPreset(ws, TPreset::Optimistic);
    EXPECT_EQ(ws.Constants, ModelConstants());
    EXPECT_EQ(ws.ScenarioParams, PresetParams(TPreset::Optimistic));
    EXPECT_EQ(ws.UserParams, edited);

    // Pessimistic and then Baseline: the last preset applied replaces the whole set, with nothing
    // left over from the one before.
    ApplyPreset(ws, TPreset::Pessimistic);
    ApplyPreset(ws, TPreset::Baseline);
    EXPECT_EQ(ws.ScenarioParams, PresetParams(TPreset::Baseline));

    // The edited TaxRate of 12.5 is lost here, while ScenarioParams stays at Baseline.
    ApplyPreset(ws, TPreset::UserDefined);
    EXPECT_EQ(ws.UserParams, PresetParams(TPreset::UserDefined));
    EXPECT_EQ(ws.ScenarioParams, PresetParams(TPreset::Baseline));
    EXPECT_EQ(ws.Constants, ModelConstants());
}

} // namespace

namespace {

// Caption and Title are two separate texts for each preset. PresetFromKey must undo PresetKey for
// every preset.
TEST(Presets, KeysCaptionsAndTitlesComeFromTheTable)
{
    struct TCase {
        TPreset Preset;
        const char* Key;
        const char* Caption;
        const char* Title;
    };
    const TCase cases[] = {
        {TPreset::Baseline, "baseline", "Базисный", "Baseline"},
        {TPreset::Optimistic, "optimistic", "Оптимистический", "Optimistic"},
        {TPreset::Pessimistic, "pessimistic", "Пессимистический", "Pessimistic"},
        {TPreset::UserDefined, "user", "Определяемый пользователем", "User-defined"},
    };
    for (const TCase& c : cases) {
        EXPECT_STREQ(PresetKey(c.Preset), c.Key);
        EXPECT_STREQ(PresetCaption(c.Preset), c.Caption);
        EXPECT_STREQ(PresetTitle(c.Preset), c.Title);
        EXPECT_EQ(PresetFromKey(c.Key), c.Preset);
    }
    // Lookup is by exact key: the title "Pessimistic" differs from the key "pessimistic" only in
    // case and is not accepted.
    EXPECT_EQ(PresetFromKey("Pessimistic"), std::nullopt);
    EXPECT_EQ(PresetFromKey(""), std::nullopt);
}

} // namespace
