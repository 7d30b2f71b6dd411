#include "model/workspace.h"

// Room for the registered history before the files are loaded.
static constexpr std::uint32_t InitialDataLength = 200;
// Every result series starts as this many ones, the longest period.
static constexpr std::uint32_t InitialResultLength = 600;

TModelWorkspace::TModelWorkspace() : DrugUsersData(InitialDataLength), NonDrugUsersData(InitialDataLength)
{
    for (TRunResults* run : {&ScenarioRun, &UserRun})
        for (const TSeriesField& field : RunSeriesFields)
            (run->*field.Member).Resize(InitialResultLength, 1.0);
}

#define VELMORA_SERIES(name, history)                                                                                  \
    TSeriesField { #name, &TRunResults::name, history }

const std::array<TSeriesField, 22> RunSeriesFields = {{
    VELMORA_SERIES(NewInfectionsNonIdu, true), VELMORA_SERIES(NewInfectionsIdu, true),
    VELMORA_SERIES(HivInfected, false),        VELMORA_SERIES(EffectiveLabour, false),
    VELMORA_SERIES(HivDeaths, false),          VELMORA_SERIES(ProgressionIdu, false),
    VELMORA_SERIES(ProgressionNonIdu, false),  VELMORA_SERIES(InfectedIdu, false),
    VELMORA_SERIES(InfectedNonIdu, false),     VELMORA_SERIES(UninfectedIdu, false),
    VELMORA_SERIES(UninfectedNonIdu, false),   VELMORA_SERIES(BudgetBalance, false),
    VELMORA_SERIES(GdpGrowth, false),          VELMORA_SERIES(GdpLevel, false),
    VELMORA_SERIES(FixedCapital, false),       VELMORA_SERIES(Investment, false),
    VELMORA_SERIES(PrivateInvestment, false),  VELMORA_SERIES(PublicInvestment, false),
    VELMORA_SERIES(SavingsRate, false),        VELMORA_SERIES(PublicInvestmentRate, false),
    VELMORA_SERIES(HivTreatmentCost, false),   VELMORA_SERIES(Consumption, false),
}};

#undef VELMORA_SERIES
