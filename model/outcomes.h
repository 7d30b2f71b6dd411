#pragma once
// The single numbers a run is summed up by, for the analyses of many runs, their
// files, charts and reports: the name files and the batch runner use, the
// caption the user reads (Russian and English), the unit and how the number is
// made from a run. Everything that names or computes an outcome reads this table.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "model/workspace.h"

enum class TOutcome : int {
    GdpPresentValue,       // sum of discounted monthly GDP index values
    GdpLossToHiv,          // the same with Multiplier 0, minus the run's
    HivInfectedLast,       // millions of people, last month
    HivDeathsTotal,        // hundreds of thousands of people, summed over the period
    HivTreatmentCostTotal, // trillion roubles, the cost of the whole period
    BudgetBalanceLast,     // % of GDP, last month
    GdpLevelLast           // trillion roubles, last month
};
inline constexpr std::size_t OutcomeCount = 7;

struct TOutcomeInfo {
    TOutcome Outcome;
    const char* Name;           // e.g. "HivInfectedLast"
    const char* Caption;        // Russian (UTF-8), with the unit
    const char* EnglishCaption; // with the unit
    const char* Unit;           // Russian (UTF-8); empty for an index
    // The number of a completed run, its months summed in order.
    double (*FromRun)(const TRunResults& run);
    // The outcome is FromRun of the same parameters with Multiplier 0 (no
    // epidemic) minus FromRun of the run itself.
    bool AgainstNoEpidemic;
};

// In TOutcome order.
extern const std::array<TOutcomeInfo, OutcomeCount> Outcomes;

const TOutcomeInfo& OutcomeInfo(TOutcome outcome);
// The row called name; nullptr when there is none.
const TOutcomeInfo* FindOutcome(std::string_view name);
// The names, separated by ", ", for messages that list the valid ones.
std::string OutcomeNameList();

// The outcome of a completed run. noEpidemicRun is the run of the same
// parameters with Multiplier 0, read only by an outcome AgainstNoEpidemic.
double OutcomeValue(TOutcome outcome, const TRunResults& run, const TRunResults* noEpidemicRun = nullptr);
// The same from the FromRun values of the two runs.
double OutcomeValue(TOutcome outcome, double fromRun, double fromNoEpidemicRun);
