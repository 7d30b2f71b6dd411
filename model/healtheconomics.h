#pragma once
// Health economics of a scenario: what its programme costs, the deaths, life
// years and disability-adjusted life years (DALYs) of its epidemic, and, against
// a reference scenario, what is gained for what is spent (incremental cost,
// DALYs averted, ICERs, the efficiency frontier, net monetary benefit) together
// with the economy's side (GDP and budget balance gained). Pure functions of
// plain records: the comparison window, the batch runner, the workbook and the
// report only show what they give.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/workspace.h"

// The definitions a cost-effectiveness analysis is made under.
struct THealthEconomicsSettings {
    // Per year, compounded monthly from month 0 of the forecast: month t
    // counts 1 / (1 + rate / 12)^t. The WHO guide to cost-effectiveness
    // analysis recommends 3 % for costs and health alike.
    double CostDiscountRate = 0.03;
    double HealthDiscountRate = 0.03;
    // Years a person dying of HIV would otherwise still have lived.
    double LifeExpectancyIdu = 30;
    double LifeExpectancyOther = 35;
    // Disability weights of the Global Burden of Disease 2013 study (Salomon
    // et al., Lancet Global Health 2015; 3: e712-23): "HIV: symptomatic,
    // pre-AIDS" 0.274, "HIV/AIDS: receiving antiretroviral treatment" 0.078.
    double DisabilityUntreated = 0.274;
    double DisabilityTreated = 0.078;
    // Willingness to pay, roubles per DALY averted: about three times GDP per
    // person at the forecast start (9.049 trillion roubles over 144 million
    // people), the upper of the WHO-CHOICE thresholds.
    double Wtp = 200000;
    // The grid of the acceptability and value-of-information curves: Steps
    // values from WtpFrom to WtpTo, both ends included.
    double WtpFrom = 0;
    double WtpTo = 1000000;
    int WtpSteps = 21;

    friend bool operator==(const THealthEconomicsSettings&, const THealthEconomicsSettings&) = default;
};

// Empty when the settings are usable, otherwise a sentence naming the value:
// rates in (-1, 1], life expectancies in [0, 150], weights in [0, 1], WTP
// values finite and >= 0, WtpFrom <= WtpTo, 2 <= WtpSteps <= 1000 (or 1 with
// WtpFrom = WtpTo).
std::string CheckHealthEconomicsSettings(const THealthEconomicsSettings& settings);

// The WTP values of the grid, ascending.
std::vector<double> WtpGrid(const THealthEconomicsSettings& settings);

// One scenario's health-economic outcomes over the period.
struct THealthOutcomes {
    double ProgrammeCost = 0;     // billion roubles, discounted: treatment and care plus prevention
    double Deaths = 0;            // people, undiscounted
    double LifeYearsLost = 0;     // years, discounted
    double YearsDisabled = 0;     // years lived with disability, discounted
    double Dalys = 0;             // LifeYearsLost + YearsDisabled
    double GdpPresentValue = 0;   // billion roubles, GDP discounted at the cost rate
    double BudgetBalanceLast = 0; // % of GDP, last month

    friend bool operator==(const THealthOutcomes&, const THealthOutcomes&) = default;
};

// The present value, discounted at rate per year and booked at the moment of
// death, of a remaining life of years years: (1 - e^(-rate * years)) / rate,
// and years itself at rate 0.
double DiscountedLifeYears(double years, double rate);
// 1 / (1 + rate / 12)^month.
double MonthlyDiscount(double rate, std::size_t month);

// The outcomes of a completed run of params over months months. Each month's
// treatment cost is a twelfth of the yearly HivTreatmentCost; the prevention
// budget is spent in month 0. Deaths split between drug users and others in
// proportion to the two groups' progression to the fatal stage; each death
// loses the discounted remaining life of its group. The infected live the month
// with the weight of treatment in the share ArvCoverage and untreated in the
// rest.
THealthOutcomes HealthOutcomes(const TRunResults& run, const TScenarioParams& params, std::size_t months,
                               const THealthEconomicsSettings& settings);

// Net benefit of a scenario at wtp roubles per DALY, billion roubles: minus the
// value of its DALYs minus its programme cost. Only differences mean anything;
// the scenario with the highest net benefit is the best buy at that WTP.
double NetBenefit(const THealthOutcomes& outcomes, double wtp);

// Where a scenario stands against the reference by its cost and one measure of
// health gained (DALYs or deaths averted), by the standard rules: a scenario
// that costs no more and gains more (or costs less and gains as much) dominates
// the reference, and its ICER, a negative number, means nothing to a funder;
// one that costs no less and gains less (or costs more and gains as much) is
// dominated by it and has no ICER.
enum class TReferenceStanding {
    Same,               // neither cost nor health differs (the reference itself)
    Dominant,           // cheaper and more effective
    Dominated,          // dearer and less effective
    CostsMoreGainsMore, // the ICER is the price of what is gained
    CostsLessGainsLess, // money saved at a loss of health
};

// The standing of a row whose incremental cost is cost and whose gain is gained.
TReferenceStanding ReferenceStanding(double cost, double gained);
// Russian (UTF-8) and English words for a standing.
const char* ReferenceStandingCaption(TReferenceStanding standing);
const char* ReferenceStandingName(TReferenceStanding standing);

// Against a reference scenario.
struct TIncrementalOutcomes {
    double IncrementalCost = 0; // billion roubles: the row's programme cost minus the reference's
    double DeathsAverted = 0;   // people
    double LifeYearsGained = 0; // years, discounted
    double DalysAverted = 0;
    // Roubles per DALY averted; empty unless DALYs are averted. Negative
    // when the row dominates the reference (DalyStanding says so).
    std::optional<double> IcerPerDaly;
    // Million roubles per death averted; empty unless deaths are averted.
    std::optional<double> IcerPerDeath;
    TReferenceStanding DalyStanding = TReferenceStanding::Same;  // by cost and DALYs averted
    TReferenceStanding DeathStanding = TReferenceStanding::Same; // by cost and deaths averted
    double NetMonetaryBenefit = 0;  // billion roubles at the WTP: WTP x DALYs averted - incremental cost
    double GdpGained = 0;           // billion roubles of GDP present value
    double BudgetBalanceGained = 0; // percentage points of GDP, last month
    // Roubles of GDP gained per rouble of extra programme cost; empty unless
    // the row costs more than the reference.
    std::optional<double> GdpPerRouble;
};

TIncrementalOutcomes CompareOutcomes(const THealthOutcomes& row, const THealthOutcomes& reference, double wtp);

// Where a scenario stands among the others.
enum class TFrontierStatus {
    Frontier,           // no other scenario or mix of two does better
    Dominated,          // another costs no more and averts no fewer DALYs (one of them strictly)
    ExtendedlyDominated // a mix of two scenarios on the frontier costs less for the same DALYs
};

struct TFrontierEntry {
    TFrontierStatus Status = TFrontierStatus::Frontier;
    // On the frontier: roubles per DALY averted against the next cheaper
    // scenario on the frontier; empty for the cheapest.
    std::optional<double> Icer;
};

// The efficiency frontier of the scenarios given as (cost, DALYs): sort by
// cost, drop the dominated, then drop, one at a time, the scenario whose ICER
// against the one before exceeds that of the one after it, until the ICERs
// rise along the frontier. Equal scenarios share the status of the first of
// them. One entry per scenario in the order given.
std::vector<TFrontierEntry> EfficiencyFrontier(std::span<const THealthOutcomes> scenarios);

// Russian (UTF-8) and English names of a status.
const char* FrontierStatusCaption(TFrontierStatus status);
const char* FrontierStatusName(TFrontierStatus status);

// The columns of the cost-effectiveness table, in order: the row's own
// outcomes, then those against the reference.
enum class TCeaColumn {
    ProgrammeCost,
    Deaths,
    LifeYearsLost,
    YearsDisabled,
    Dalys,
    IncrementalCost,
    DeathsAverted,
    LifeYearsGained,
    DalysAverted,
    IcerPerDaly,
    IcerPerDeath,
    Standing, // against the reference by DALYs, in words: what a negative ICER means
    Status,
    FrontierIcer,
    NetMonetaryBenefit,
    GdpGained,
    BudgetBalanceGained,
    GdpPerRouble,
};
inline constexpr std::size_t CeaOwnColumnCount = 5;
inline constexpr std::size_t CeaColumnCount = 18;

struct TCeaColumnInfo {
    TCeaColumn Column;
    const char* Title;   // English, for CSV and the workbook
    const char* Caption; // Russian (UTF-8), for the window and the report
    const char* Unit;    // English
    const char* UnitRu;  // Russian (UTF-8)
};
extern const std::array<TCeaColumnInfo, CeaColumnCount> CeaColumns;

// The table of a set of scenarios: each one's outcomes, and, with a
// reference, each one against it and the frontier over all of them.
struct TCeaTable {
    std::vector<THealthOutcomes> Outcomes;
    std::optional<std::size_t> Reference;
    std::vector<TIncrementalOutcomes> Incremental; // with a reference: one per scenario
    std::vector<TFrontierEntry> Frontier;          // with a reference: one per scenario
    double Wtp = 0;
};

// included[i] false leaves scenario i out of the frontier (a failed run);
// its entries are then meaningless. reference must be an included scenario.
TCeaTable MakeCeaTable(std::vector<THealthOutcomes> outcomes, std::optional<std::size_t> reference,
                       const std::vector<bool>& included, double wtp);

// The value of a column for row i; empty for the columns against the reference
// without one, for an ICER that is not defined, and for the columns of words
// (CeaTextColumn). The ICERs are the exact ratios, negative ones included: the
// files keep them so; the window and the report show CeaIcerWords instead.
std::optional<double> CeaValue(TCeaColumn column, const TCeaTable& table, std::size_t i);
// Whether a column holds words (Status, Standing) rather than numbers.
bool CeaTextColumn(TCeaColumn column);
// The words of a text column for row i (English or Russian), empty without a
// reference: the frontier status for Status, the standing by DALYs for Standing.
std::string CeaText(TCeaColumn column, const TCeaTable& table, std::size_t i, bool russian);
// The status column's text for row i (English or Russian), empty without a reference.
std::string CeaStatusText(const TCeaTable& table, std::size_t i, bool russian);
// What an ICER cell (IcerPerDaly by DALYs, IcerPerDeath by deaths) says
// instead of its number where people read it: the words of a row that
// dominates the reference or is dominated by it; empty otherwise, and for any
// other column.
std::optional<std::string> CeaIcerWords(TCeaColumn column, const TCeaTable& table, std::size_t i, bool russian);

// The definitions as lines of text (Russian, UTF-8), for the program and the report.
// figure writes each number of the settings (the rates in percent); without it
// the numbers are exact ("0.274", "200000"), as the exported files keep them.
std::vector<std::string> HealthEconomicsDefinitions(const THealthEconomicsSettings& settings,
                                                    const std::function<std::string(double)>& figure = {});

// The draws of a probabilistic analysis in which every scenario's run
// completed, as the workbook and the batch runner write them.
struct TPsaDraws {
    std::size_t Scenarios = 0;
    std::vector<std::string> Parameters;   // the sampled parameters' names
    std::vector<std::uint64_t> Draws;      // the draws' numbers, ascending
    std::vector<double> Values;            // Values[k * Parameters.size() + r]: parameter r in draw Draws[k]
    std::vector<THealthOutcomes> Outcomes; // Outcomes[k * Scenarios + s]
};
