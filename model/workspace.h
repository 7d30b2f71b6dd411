#pragma once
// The one model workspace and the records it is made of: the forecast period,
// the two parameter sets, the fixed constants, the registered HIV history and
// the results of the preset run and of the user-defined run.
#include <array>
#include <cstdint>

#include "model/parampath.h"
#include "model/series.h"

// Months of registered history in front of the forecast in the new-infection series.
inline constexpr std::uint32_t HistoryMonths = 144;
// Bounds of a validated forecast period, in months.
inline constexpr std::int32_t MinMonthCount = 2;
inline constexpr std::int32_t MaxMonthCount = 600;
// The years a forecast period may start and end in, at every entry point:
// four digits, as the period is written ("YYYY-MM").
inline constexpr std::int32_t MinPeriodYear = 1;
inline constexpr std::int32_t MaxPeriodYear = 9999;

// The seventeen scenario parameters, each in the unit the user types it in.
struct TScenarioParams {
    double PreventionBudget = 0;        // billion roubles
    double ArvCoverage = 0;             // % of the infected receiving antiretrovirals
    double CareCoverage = 0;            // % of the infected covered by free care
    double ArvMonthlyCost = 0;          // thousand roubles per person and month
    double CareMonthlyCost = 0;         // thousand roubles per person and month
    double MinPublicSpending = 0;       // % of GDP
    double TaxRate = 0;                 // %
    double PublicInvestmentShare = 0;   // % of government revenue
    double PrivateSavingsShare = 0;     // % of net income
    double LabourForceShare = 0;        // % of population
    double Multiplier = 0;              // real cases per registered case
    double PopulationGrowth = 0;        // % per year
    double InterestRate = 0;            // % per year, on the accumulated deficit
    double TransmissionIdu = 0;         // per year
    double TransmissionNonIdu = 0;      // per year
    double TransmissionIduToNonIdu = 0; // per year
    double IduGrowth = 0;               // % per year
    // Parameters that follow a path over the forecast instead of their
    // constant above (which stays as the value to go back to).
    TParamPaths Paths;

    friend bool operator==(const TScenarioParams&, const TScenarioParams&) = default;
};

// The ten fixed model constants (0 until the first preset is applied).
struct TModelConstants {
    double LabourElasticity = 0;
    double CapitalElasticity = 0;
    double DiscountRate = 0; // per year
    double InfectedSavingsFactor = 0;
    double IduProductivity = 0;
    double InfectedProductivity = 0;
    double HealthyProductivity = 0;
    double IduShare = 0;       // share of the population at month 0
    double InitialCapital = 0; // capital index at month 0
    double Population = 0;     // people at the forecast start

    friend bool operator==(const TModelConstants&, const TModelConstants&) = default;
};

// Results of one run. Population quantities are shares of Population unless the
// economic model has converted them to display units (see the comments).
struct TRunResults {
    double GdpPresentValue = 0;   // sum of discounted monthly GDP index values
    TSeries NewInfectionsNonIdu;  // MonthCount + 144, share per month
    TSeries NewInfectionsIdu;     // MonthCount + 144, share per month
    TSeries HivInfected;          // millions of people
    TSeries EffectiveLabour;      // index, month 0 = 1
    TSeries HivDeaths;            // hundreds of thousands of people per month
    TSeries ProgressionIdu;       // share per month
    TSeries ProgressionNonIdu;    // share per month
    TSeries InfectedIdu;          // share
    TSeries InfectedNonIdu;       // share
    TSeries UninfectedIdu;        // share
    TSeries UninfectedNonIdu;     // share
    TSeries BudgetBalance;        // % of GDP
    TSeries GdpGrowth;            // % per year
    TSeries GdpLevel;             // trillion roubles
    TSeries FixedCapital;         // trillion roubles
    TSeries Investment;           // trillion roubles
    TSeries PrivateInvestment;    // GDP-index units
    TSeries PublicInvestment;     // GDP-index units
    TSeries SavingsRate;          // fraction
    TSeries PublicInvestmentRate; // fraction
    TSeries HivTreatmentCost;     // trillion roubles per year
    TSeries Consumption;          // trillion roubles

    // Set by RunModel once both models have finished; false from the start of a
    // run, after a run that stopped on an arithmetic failure, and before any run.
    bool Completed = false;
};

struct TModelWorkspace {
    std::int32_t StartMonth = 0; // 1..12
    std::int32_t StartYear = 0;
    std::int32_t EndMonth = 0; // 1..12
    std::int32_t EndYear = 0;
    std::int32_t MonthCount = 0;  // 2..600 once validated
    std::uint8_t CompareMode = 0; // 1: charts draw the preset and the user-defined run
    TScenarioParams ScenarioParams;
    TScenarioParams UserParams;
    TModelConstants Constants;
    TSeries DrugUsersData;
    TSeries NonDrugUsersData;
    TRunResults ScenarioRun;
    TRunResults UserRun;

    // Input series with room for 200 values, every result series 600 values of
    // 1.0, everything else 0. The data files are loaded by the owner afterwards.
    TModelWorkspace();
};

// The result series by name, in record order, for the CSV and JSON writers
// (the parameters' table is ScenarioParameters, model/parameters.h).
struct TSeriesField {
    const char* Name;
    TSeries TRunResults::*Member;
    bool WithHistory; // the two new-infection series carry 144 history months in front
    const char* Unit; // after a completed run, in English; a share is a fraction of Population
};
extern const std::array<TSeriesField, 22> RunSeriesFields;
