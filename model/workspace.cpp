/*
 * Sets up the workspace's starting state and defines the table of result series, with their names,
 * history flags and units. The constructor sizes the two input series and then fills every result
 * series of both runs with 600 ones by walking that table. A series added to TRunResults is
 * therefore sized here, and written by the CSV and JSON writers, only if it also has an entry in
 * RunSeriesFields.
 */
#include "model/workspace.h"

// Room for the registered history before the files are loaded.
static constexpr std::uint32_t InitialDataLength = 200;
// Every result series starts as this many ones, the longest period.
static constexpr std::uint32_t InitialResultLength = 600;

// TSeries(n) gives both input series 200 elements of 0.0.
TModelWorkspace::TModelWorkspace() : DrugUsersData(InitialDataLength), NonDrugUsersData(InitialDataLength)
{
    // Reaches each of the table's 22 members of both runs through its member pointer.
    for (TRunResults* run : {&ScenarioRun, &UserRun})
        for (const TSeriesField& field : RunSeriesFields)
            (run->*field.Member).Resize(InitialResultLength, 1.0);
}

// Stringizing the member name keeps each written name identical to its member.
#define VELMORA_SERIES(name, history, unit)                                                                            \
    TSeriesField { #name, &TRunResults::name, history, unit }

// clang-format off
const std::array<TSeriesField, 22> RunSeriesFields = {{
    VELMORA_SERIES(NewInfectionsNonIdu, true, "share per month"),
    VELMORA_SERIES(NewInfectionsIdu, true, "share per month"),
    VELMORA_SERIES(HivInfected, false, "million people"),
    VELMORA_SERIES(EffectiveLabour, false, "index, month 0 = 1"),
    VELMORA_SERIES(HivDeaths, false, "hundred thousand people per month"),
    VELMORA_SERIES(ProgressionIdu, false, "share per month"),
    VELMORA_SERIES(ProgressionNonIdu, false, "share per month"),
    VELMORA_SERIES(InfectedIdu, false, "share"),
    VELMORA_SERIES(InfectedNonIdu, false, "share"),
    VELMORA_SERIES(UninfectedIdu, false, "share"),
    VELMORA_SERIES(UninfectedNonIdu, false, "share"),
    VELMORA_SERIES(BudgetBalance, false, "% of GDP"),
    VELMORA_SERIES(GdpGrowth, false, "% per year"),
    VELMORA_SERIES(GdpLevel, false, "trillion roubles"),
    VELMORA_SERIES(FixedCapital, false, "trillion roubles"),
    VELMORA_SERIES(Investment, false, "trillion roubles"),
    VELMORA_SERIES(PrivateInvestment, false, "GDP index units"),
    VELMORA_SERIES(PublicInvestment, false, "GDP index units"),
    VELMORA_SERIES(SavingsRate, false, "fraction"),
    VELMORA_SERIES(PublicInvestmentRate, false, "fraction"),
    VELMORA_SERIES(HivTreatmentCost, false, "trillion roubles per year"),
    VELMORA_SERIES(Consumption, false, "trillion roubles"),
}};
// clang-format on

#undef VELMORA_SERIES
