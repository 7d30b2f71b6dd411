/*
 * Turns a completed run's monthly series into one scenario's discounted programme cost, deaths,
 * life-years lost, years lived with disability and DALYs, then compares scenarios with a reference
 * and with each other. HealthOutcomes fills a THealthOutcomes record per run, and CompareOutcomes
 * sets each against the reference. EfficiencyFrontier ranks the included scenarios by cost and
 * DALYs, and MakeCeaTable gathers both results into a TCeaTable. CeaValue, CeaText and
 * CeaIcerWords read that table one cell at a time. No state is kept between calls beyond the
 * constant column table CeaColumns.
 */
#include "model/healtheconomics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "model/resultsio.h"

namespace {

// HivDeaths is in hundreds of thousands of people per month, HivInfected in
// millions of people.
constexpr double PeoplePerDeathUnit = 1e5;
// Multiplying by these turns the run's units into people: a HivInfected value of 0.5 is 500000
// people.
constexpr double PeoplePerInfectedUnit = 1e6;
constexpr double MonthsPerYear = 12;
// HivTreatmentCost is in trillion roubles, the prevention budget in billions.
constexpr double BillionPerTrillion = 1000;
// Costs are summed in billions; ICERs per DALY are in roubles and per death in millions, hence
// these two factors.
constexpr double RoublesPerBillion = 1e9;
constexpr double MillionPerBillion = 1000;

// Error messages write a setting in the same FormatRoundTrip form the result files use.
std::string Number(double value) { return FormatRoundTrip(value); }

} // namespace

std::string CheckHealthEconomicsSettings(const THealthEconomicsSettings& s)
{
    // Both bounds are inclusive, and isfinite turns away NaN and infinities before the
    // comparisons.
    const auto within = [](double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; };
    if (!within(s.CostDiscountRate, -0.99, 1))
        return "The discount rate of costs must lie between -0.99 and 1 a year, not " + Number(s.CostDiscountRate) +
               ".";
    if (!within(s.HealthDiscountRate, -0.99, 1))
        return "The discount rate of health must lie between -0.99 and 1 a year, not " + Number(s.HealthDiscountRate) +
               ".";
    if (!within(s.LifeExpectancyIdu, 0, 150))
        return "The life expectancy of drug users must lie between 0 and 150 years, not " +
               Number(s.LifeExpectancyIdu) + ".";
    if (!within(s.LifeExpectancyOther, 0, 150))
        return "The life expectancy of others must lie between 0 and 150 years, not " + Number(s.LifeExpectancyOther) +
               ".";
    if (!within(s.DisabilityUntreated, 0, 1))
        return "The disability weight without treatment must lie between 0 and 1, not " +
               Number(s.DisabilityUntreated) + ".";
    if (!within(s.DisabilityTreated, 0, 1))
        return "The disability weight on treatment must lie between 0 and 1, not " + Number(s.DisabilityTreated) + ".";
    // Caps both WTP values and the grid ends at a finite bound, so WTP times DALYs stays well
    // within double range.
    const double big = 1e15;
    if (!within(s.Wtp, 0, big))
        return "The willingness to pay must be a number of roubles per DALY from 0, not " + Number(s.Wtp) + ".";
    if (!within(s.WtpFrom, 0, big) || !within(s.WtpTo, 0, big) || s.WtpFrom > s.WtpTo)
        return "The WTP grid must run from a number of roubles from 0 to one no smaller, not from " +
               Number(s.WtpFrom) + " to " + Number(s.WtpTo) + ".";
    // A single step is allowed only for a one-value grid: 0 to 0 in 1 step passes, 0 to 1000000 in
    // 1 step is refused.
    if (s.WtpSteps < 1 || s.WtpSteps > 1000 || (s.WtpSteps == 1 && s.WtpFrom != s.WtpTo))
        return "The WTP grid must have 2 to 1000 steps (1 when it is a single value), not " +
               std::to_string(s.WtpSteps) + ".";
    // An empty string is the only sign of usable settings.
    return {};
}

std::vector<double> WtpGrid(const THealthEconomicsSettings& settings)
{
    // At least one value even for unchecked settings with WtpSteps 0 or below, which then give the
    // one value WtpFrom.
    const int steps = std::max(1, settings.WtpSteps);
    std::vector<double> grid(static_cast<std::size_t>(steps));
    // Evenly spaced: with the defaults (0 to 1000000, 21 steps) the step is 50000 and i = 4 gives
    // 200000.
    for (int i = 0; i < steps; ++i)
        grid[static_cast<std::size_t>(i)] =
            steps == 1 ? settings.WtpFrom
                       : settings.WtpFrom + (settings.WtpTo - settings.WtpFrom) * i / static_cast<double>(steps - 1);
    // Pins the last value to WtpTo, whatever rounding the interpolation left in it.
    if (steps > 1)
        grid.back() = settings.WtpTo;
    return grid;
}

double DiscountedLifeYears(double years, double rate)
{
    // The closed form divides by rate, so rate 0 takes the undiscounted limit, years itself.
    if (rate == 0)
        return years;
    // expm1 keeps precision when rate * years is small. Example: 30 years at 0.03 gives (1 -
    // e^-0.9) / 0.03, about 19.78 years.
    return -std::expm1(-rate * years) / rate;
}

double MonthlyDiscount(double rate, std::size_t month)
{
    // Month 0 gives 1; rate 0.03 at month 12 gives 1.0025^-12, about 0.9705.
    return std::pow(1 + rate / MonthsPerYear, -static_cast<double>(month));
}

THealthOutcomes HealthOutcomes(const TRunResults& run, const TScenarioParams& params, std::size_t months,
                               const THealthEconomicsSettings& settings)
{
    THealthOutcomes out;
    // The discounted remaining lives do not depend on the month, so they are worked out once here.
    const double lifeIdu = DiscountedLifeYears(settings.LifeExpectancyIdu, settings.HealthDiscountRate);
    const double lifeOther = DiscountedLifeYears(settings.LifeExpectancyOther, settings.HealthDiscountRate);
    // ArvCoverage is a percentage, clamped into a share. Coverage 40 gives weight 0.4 * 0.078 +
    // 0.6 * 0.274 = 0.1956 with the default weights.
    const double treated = std::clamp(params.ArvCoverage / 100, 0.0, 1.0);
    const double weight = treated * settings.DisabilityTreated + (1 - treated) * settings.DisabilityUntreated;
    // Month 0's discount factor is 1, so the prevention budget enters undiscounted.
    double cost = params.PreventionBudget; // billion roubles, spent in month 0
    double gdp = 0;
    for (std::size_t t = 0; t < months; ++t) {
        // Every series of run must hold at least months values; they are indexed directly.
        const auto m = static_cast<std::uint32_t>(t);
        const double costFactor = MonthlyDiscount(settings.CostDiscountRate, t);
        const double healthFactor = MonthlyDiscount(settings.HealthDiscountRate, t);
        // A yearly cost in trillions, divided by 12 and multiplied by 1000, gives that month's
        // cost in billions.
        cost += run.HivTreatmentCost[m] / MonthsPerYear * BillionPerTrillion * costFactor;
        // GDP is discounted at the cost rate, not the health rate.
        gdp += run.GdpLevel[m] / MonthsPerYear * BillionPerTrillion * costFactor;
        const double deaths = run.HivDeaths[m] * PeoplePerDeathUnit;
        const double progressing = run.ProgressionIdu[m] + run.ProgressionNonIdu[m];
        // With no progression in either group the share is 0, so that month's deaths all take the
        // others' life expectancy.
        const double iduShare = progressing != 0 ? run.ProgressionIdu[m] / progressing : 0.0;
        out.Deaths += deaths;
        // Deaths are summed as counted; the life-years they lose are discounted to the month of
        // death.
        out.LifeYearsLost += deaths * (iduShare * lifeIdu + (1 - iduShare) * lifeOther) * healthFactor;
        // HivInfected in millions times 1e6 / 12 gives person-years for the month. Example: 1
        // million infected at weight 0.1956 adds about 16300 years before discounting.
        out.YearsDisabled += run.HivInfected[m] * PeoplePerInfectedUnit / MonthsPerYear * weight * healthFactor;
    }
    out.ProgrammeCost = cost;
    out.GdpPresentValue = gdp;
    out.Dalys = out.LifeYearsLost + out.YearsDisabled;
    // With zero months every sum stays 0 except the cost, which is the prevention budget, and the
    // balance is 0.
    out.BudgetBalanceLast = months != 0 ? run.BudgetBalance[static_cast<std::uint32_t>(months - 1)] : 0.0;
    return out;
}

double NetBenefit(const THealthOutcomes& outcomes, double wtp)
{
    // DALYs times roubles per DALY, divided by 1e9, gives billions. Example: 1000 DALYs at 200000
    // cost 0.2 billion. The sign makes fewer DALYs and less cost a higher benefit.
    return -(wtp * outcomes.Dalys / RoublesPerBillion) - outcomes.ProgrammeCost;
}

TReferenceStanding ReferenceStanding(double cost, double gained)
{
    // The order of the tests matters: zero and zero would also pass the Dominant test, so it is
    // caught first.
    if (cost == 0 && gained == 0)
        return TReferenceStanding::Same;
    // Covers a free gain (cost 0, gained 5) and a saving at no loss (cost -1, gained 0).
    if (cost <= 0 && gained >= 0)
        return TReferenceStanding::Dominant;
    if (cost >= 0 && gained <= 0)
        return TReferenceStanding::Dominated;
    // Only opposite signs are left here: cost 2 with gain 500 costs more and gains more, cost -2
    // with gain -500 the reverse.
    return cost > 0 ? TReferenceStanding::CostsMoreGainsMore : TReferenceStanding::CostsLessGainsLess;
}

const char* ReferenceStandingCaption(TReferenceStanding standing)
{
    switch (standing) {
    case TReferenceStanding::Same:
        return "как базовый";
    case TReferenceStanding::Dominant:
        return "доминирует: дешевле и эффективнее";
    case TReferenceStanding::Dominated:
        return "доминируется: дороже и менее эффективен";
    case TReferenceStanding::CostsMoreGainsMore:
        return "дороже и эффективнее";
    // Only CostsLessGainsLess reaches the default; the captions match ReferenceStandingName case
    // by case.
    default:
        return "дешевле и менее эффективен";
    }
}

const char* ReferenceStandingName(TReferenceStanding standing)
{
    switch (standing) {
    case TReferenceStanding::Same:
        return "same as the reference";
    case TReferenceStanding::Dominant:
        return "dominant";
    case TReferenceStanding::Dominated:
        return "dominated";
    case TReferenceStanding::CostsMoreGainsMore:
        return "costs more, gains more";
    default:
        return "costs less, gains less";
    }
}

TIncrementalOutcomes CompareOutcomes(const THealthOutcomes& row, const THealthOutcomes& reference, double wtp)
{
    TIncrementalOutcomes c;
    // Cost is the row minus the reference but gains are the reference minus the row, so positive
    // gains mean the row does better.
    c.IncrementalCost = row.ProgrammeCost - reference.ProgrammeCost;
    c.DeathsAverted = reference.Deaths - row.Deaths;
    c.LifeYearsGained = reference.LifeYearsLost - row.LifeYearsLost;
    c.DalysAverted = reference.Dalys - row.Dalys;
    // An ICER only where DALYs are averted. Example: 2 billion more for 10000 DALYs averted gives
    // 200000 roubles per DALY; a cheaper row gives a negative ICER.
    if (c.DalysAverted > 0)
        c.IcerPerDaly = c.IncrementalCost * RoublesPerBillion / c.DalysAverted;
    if (c.DeathsAverted > 0)
        c.IcerPerDeath = c.IncrementalCost * MillionPerBillion / c.DeathsAverted;
    c.DalyStanding = ReferenceStanding(c.IncrementalCost, c.DalysAverted);
    c.DeathStanding = ReferenceStanding(c.IncrementalCost, c.DeathsAverted);
    // The difference of the two net benefits is WTP times DALYs averted over 1e9, minus the
    // incremental cost.
    c.NetMonetaryBenefit = NetBenefit(row, wtp) - NetBenefit(reference, wtp);
    c.GdpGained = row.GdpPresentValue - reference.GdpPresentValue;
    c.BudgetBalanceGained = row.BudgetBalanceLast - reference.BudgetBalanceLast;
    // Both amounts are in billions, so the ratio is roubles of GDP per rouble spent; it is left
    // empty at zero or negative cost.
    if (c.IncrementalCost > 0)
        c.GdpPerRouble = c.GdpGained / c.IncrementalCost;
    return c;
}

std::vector<TFrontierEntry> EfficiencyFrontier(std::span<const THealthOutcomes> scenarios)
{
    const std::size_t n = scenarios.size();
    std::vector<TFrontierEntry> entries(n);
    const auto cost = [&](std::size_t i) { return scenarios[i].ProgrammeCost; };
    const auto dalys = [&](std::size_t i) { return scenarios[i].Dalys; };
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Cheapest first; of equal cost, the one with the fewest DALYs first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // A strict ordering; stable_sort keeps exact ties in the order given, so the first given
        // of equal scenarios leads them.
        return cost(a) < cost(b) || (cost(a) == cost(b) && dalys(a) < dalys(b));
    });
    // The scenario each equal one follows, and the distinct ones in order.
    std::vector<std::size_t> same(n);
    // same[i] == i marks a scenario that leads its ties; a tie points at its leader.
    std::iota(same.begin(), same.end(), std::size_t{0});
    std::vector<std::size_t> frontier;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        // Exact ties sit next to each other after sorting, so comparing with the one before is
        // enough. The leader's index is copied along, so every tie points straight at its leader.
        if (k > 0 && cost(i) == cost(order[k - 1]) && dalys(i) == dalys(order[k - 1])) {
            same[i] = same[order[k - 1]];
            continue;
        }
        // Dominated: an earlier (no dearer) scenario has no more DALYs.
        bool dominated = false;
        // Any scenario before this one costs no more, so fewer or equal DALYs there dominate it.
        // Example: (cost 1, 100 DALYs) dominates (cost 2, 100 DALYs).
        for (std::size_t j = 0; j < k && !dominated; ++j)
            dominated = dalys(order[j]) <= dalys(i) && !(cost(order[j]) == cost(i) && dalys(order[j]) == dalys(i));
        if (dominated) {
            entries[i].Status = TFrontierStatus::Dominated;
            continue;
        }
        // A kept scenario has fewer DALYs than every one before it. Equal cost would have sorted
        // it after one with fewer DALYs, so the frontier's costs rise strictly and icer never
        // divides by zero.
        frontier.push_back(i);
    }
    // Along the frontier cost rises and DALYs fall strictly.
    const auto icer = [&](std::size_t from, std::size_t to) {
        return (cost(to) - cost(from)) * RoublesPerBillion / (dalys(from) - dalys(to));
    };
    // Each removal changes its neighbours' ICERs, so the scan restarts until a full pass removes
    // nothing. Example: A(0, 1000), B(5, 900), C(6, 800) give ICERs of 5e7 and 1e7, so B goes and
    // A to C is 3e7.
    for (bool removed = true; removed;) {
        removed = false;
        for (std::size_t k = 1; k + 1 < frontier.size(); ++k) {
            if (icer(frontier[k - 1], frontier[k]) > icer(frontier[k], frontier[k + 1])) {
                entries[frontier[k]].Status = TFrontierStatus::ExtendedlyDominated;
                frontier.erase(frontier.begin() + static_cast<std::ptrdiff_t>(k));
                removed = true;
                break;
            }
        }
    }
    // The cheapest frontier scenario keeps an empty ICER.
    for (std::size_t k = 1; k < frontier.size(); ++k)
        entries[frontier[k]].Icer = icer(frontier[k - 1], frontier[k]);
    // Ties take their leader's final entry; the rest keep the default status, Frontier, unless
    // marked above.
    for (std::size_t i = 0; i < n; ++i)
        if (same[i] != i)
            entries[i] = entries[same[i]];
    return entries;
}

const char* FrontierStatusCaption(TFrontierStatus status)
{
    switch (status) {
    case TFrontierStatus::Frontier:
        return "на границе эффективности";
    case TFrontierStatus::Dominated:
        return "доминируется";
    default:
        return "расширенно доминируется";
    }
}

const char* FrontierStatusName(TFrontierStatus status)
{
    switch (status) {
    case TFrontierStatus::Frontier:
        return "on the frontier";
    case TFrontierStatus::Dominated:
        return "dominated";
    default:
        return "extendedly dominated";
    }
}

// One entry per TCeaColumn in the enumeration's order, each naming its column, with English and
// Russian titles and units; units are empty for the two word columns.
const std::array<TCeaColumnInfo, CeaColumnCount> CeaColumns = {{
    {TCeaColumn::ProgrammeCost, "Programme cost", "Затраты на программу", "discounted billion roubles",
     "млрд. руб., дисконт."},
    {TCeaColumn::Deaths, "Deaths", "Смерти", "people", "чел."},
    {TCeaColumn::LifeYearsLost, "Life-years lost", "Потерянные годы жизни", "discounted years", "лет, дисконт."},
    {TCeaColumn::YearsDisabled, "Years lived with disability", "Годы жизни с нетрудоспособностью", "discounted years",
     "лет, дисконт."},
    {TCeaColumn::Dalys, "DALYs", "DALY", "discounted years", "лет, дисконт."},
    {TCeaColumn::IncrementalCost, "Incremental cost", "Дополнительные затраты", "billion roubles", "млрд. руб."},
    {TCeaColumn::DeathsAverted, "Deaths averted (CEA)", "Предотвращено смертей (CEA)", "people", "чел."},
    {TCeaColumn::LifeYearsGained, "Life-years gained", "Сохранено лет жизни", "discounted years", "лет, дисконт."},
    {TCeaColumn::DalysAverted, "DALYs averted", "Предотвращено DALY", "discounted years", "лет, дисконт."},
    {TCeaColumn::IcerPerDaly, "ICER per DALY averted", "ICER на DALY", "roubles per DALY", "руб. на DALY"},
    {TCeaColumn::IcerPerDeath, "ICER per death averted", "ICER на смерть", "million roubles per death",
     "млн. руб. на смерть"},
    {TCeaColumn::Standing, "Against the reference (by DALYs)", "Против базового (по DALY)", "", ""},
    {TCeaColumn::Status, "Status", "Статус", "", ""},
    {TCeaColumn::FrontierIcer, "ICER along the frontier", "ICER по границе", "roubles per DALY", "руб. на DALY"},
    {TCeaColumn::NetMonetaryBenefit, "Net monetary benefit", "Чистая денежная выгода", "billion roubles at the WTP",
     "млрд. руб. при WTP"},
    {TCeaColumn::GdpGained, "GDP present value gained", "Прирост приведенного ВВП", "billion roubles", "млрд. руб."},
    {TCeaColumn::BudgetBalanceGained, "Budget balance gained", "Прирост баланса бюджета", "percentage points of GDP",
     "п.п. ВВП"},
    {TCeaColumn::GdpPerRouble, "GDP gained per rouble", "Прирост ВВП на рубль", "roubles per rouble", "руб. на руб."},
}};

TCeaTable MakeCeaTable(std::vector<THealthOutcomes> outcomes, std::optional<std::size_t> reference,
                       const std::vector<bool>& included, double wtp)
{
    TCeaTable table;
    table.Outcomes = std::move(outcomes);
    table.Wtp = wtp;
    // Without a valid reference the table holds only the outcomes and WTP; Incremental and
    // Frontier stay empty, which the readers below check.
    if (!reference || *reference >= table.Outcomes.size())
        return table;
    table.Reference = reference;
    const THealthOutcomes& ref = table.Outcomes[*reference];
    std::vector<std::size_t> kept;
    std::vector<THealthOutcomes> keptOutcomes;
    for (std::size_t i = 0; i < table.Outcomes.size(); ++i) {
        // Every scenario is compared with the reference, included or not.
        table.Incremental.push_back(CompareOutcomes(table.Outcomes[i], ref, wtp));
        // An included vector shorter than the outcomes leaves the scenarios past its end out.
        if (i < included.size() && included[i]) {
            kept.push_back(i);
            keptOutcomes.push_back(table.Outcomes[i]);
        }
    }
    // Scenarios left out keep the default entry: Frontier status with no ICER.
    table.Frontier.assign(table.Outcomes.size(), TFrontierEntry{});
    const std::vector<TFrontierEntry> frontier = EfficiencyFrontier(keptOutcomes);
    for (std::size_t k = 0; k < kept.size(); ++k)
        table.Frontier[kept[k]] = frontier[k];
    return table;
}

std::optional<double> CeaValue(TCeaColumn column, const TCeaTable& table, std::size_t i)
{
    // The own columns need no reference, but i must be a valid index into Outcomes.
    const THealthOutcomes& o = table.Outcomes[i];
    switch (column) {
    case TCeaColumn::ProgrammeCost:
        return o.ProgrammeCost;
    case TCeaColumn::Deaths:
        return o.Deaths;
    case TCeaColumn::LifeYearsLost:
        return o.LifeYearsLost;
    case TCeaColumn::YearsDisabled:
        return o.YearsDisabled;
    case TCeaColumn::Dalys:
        return o.Dalys;
    default:
        break;
    }
    // Every later column depends on the reference.
    if (!table.Reference || i >= table.Incremental.size())
        return std::nullopt;
    const TIncrementalOutcomes& c = table.Incremental[i];
    switch (column) {
    case TCeaColumn::IncrementalCost:
        return c.IncrementalCost;
    case TCeaColumn::DeathsAverted:
        return c.DeathsAverted;
    case TCeaColumn::LifeYearsGained:
        return c.LifeYearsGained;
    case TCeaColumn::DalysAverted:
        return c.DalysAverted;
    case TCeaColumn::IcerPerDaly:
        return c.IcerPerDaly;
    case TCeaColumn::IcerPerDeath:
        return c.IcerPerDeath;
    case TCeaColumn::FrontierIcer:
        return table.Frontier[i].Icer;
    case TCeaColumn::NetMonetaryBenefit:
        return c.NetMonetaryBenefit;
    case TCeaColumn::GdpGained:
        return c.GdpGained;
    case TCeaColumn::BudgetBalanceGained:
        return c.BudgetBalanceGained;
    case TCeaColumn::GdpPerRouble:
        return c.GdpPerRouble;
    // Standing and Status come here, as they have no number; CeaText gives their words.
    default:
        return std::nullopt;
    }
}

bool CeaTextColumn(TCeaColumn column) { return column == TCeaColumn::Status || column == TCeaColumn::Standing; }

std::string CeaText(TCeaColumn column, const TCeaTable& table, std::size_t i, bool russian)
{
    // Both per-scenario vectors exist only with a reference, so each is bounds-checked before use.
    if (!table.Reference || i >= table.Frontier.size() || i >= table.Incremental.size())
        return {};
    if (column == TCeaColumn::Status) {
        const TFrontierStatus status = table.Frontier[i].Status;
        return russian ? FrontierStatusCaption(status) : FrontierStatusName(status);
    }
    if (column == TCeaColumn::Standing) {
        const TReferenceStanding standing = table.Incremental[i].DalyStanding;
        return russian ? ReferenceStandingCaption(standing) : ReferenceStandingName(standing);
    }
    // A numeric column has no words.
    return {};
}

std::string CeaStatusText(const TCeaTable& table, std::size_t i, bool russian)
{
    return CeaText(TCeaColumn::Status, table, i, russian);
}

std::optional<std::string> CeaIcerWords(TCeaColumn column, const TCeaTable& table, std::size_t i, bool russian)
{
    if (!table.Reference || i >= table.Incremental.size())
        return std::nullopt;
    const TIncrementalOutcomes& c = table.Incremental[i];
    TReferenceStanding standing;
    if (column == TCeaColumn::IcerPerDaly)
        standing = c.DalyStanding;
    else if (column == TCeaColumn::IcerPerDeath)
        standing = c.DeathStanding;
    else
        return std::nullopt;
    // Only a dominant or dominated row gets words; Same and the two mixed standings keep their
    // number or empty cell.
    if (standing != TReferenceStanding::Dominant && standing != TReferenceStanding::Dominated)
        return std::nullopt;
    return russian ? ReferenceStandingCaption(standing) : ReferenceStandingName(standing);
}

namespace {

// A whole number of roubles as its digits ("200000"), any other value exactly.
std::string WholeOrExact(double value)
{
    // Exact whole numbers below 1e15 print as plain digits ("200000") within the buffer.
    // Fractions, NaN and infinities fail this test and go to FormatRoundTrip.
    if (value == std::floor(value) && std::abs(value) < 1e15) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    return FormatRoundTrip(value);
}

} // namespace

std::vector<std::string> HealthEconomicsDefinitions(const THealthEconomicsSettings& s,
                                                    const std::function<std::string(double)>& figure)
{
    // figure may be an empty std::function, in which case numbers are written by FormatRoundTrip.
    const auto number = [&figure](double value) { return figure ? figure(value) : FormatRoundTrip(value); };
    // Rates are stored as fractions and shown multiplied by 100 with " %".
    const auto percent = [&number](double rate) { return number(rate * 100) + " %"; };
    // Seven lines in a fixed order. The WTP line uses WholeOrExact when no figure is given, so the
    // default prints as "200000".
    return {
        "Затраты на программу: лечение и уход (в месяц — двенадцатая часть годовых затрат модели) и бюджет "
        "профилактики (в первом месяце), дисконтированные по ставке " +
            percent(s.CostDiscountRate) + " в год с ежемесячным начислением от начала прогноза.",
        "Потерянные годы жизни: каждая смерть от ВИЧ отнимает оставшуюся продолжительность жизни (" +
            number(s.LifeExpectancyIdu) + " лет у потребителей наркотиков, " + number(s.LifeExpectancyOther) +
            " у остальных), дисконтированную по ставке " + percent(s.HealthDiscountRate) +
            " в год: (1 − e^(−rL))/r, с отнесением на месяц смерти.",
        "Годы жизни с нетрудоспособностью: человеко-месяцы с ВИЧ, умноженные на весовой коэффициент "
        "нетрудоспособности (" +
            number(s.DisabilityUntreated) + " без лечения, " + number(s.DisabilityTreated) +
            " на антиретровирусной терапии; Global Burden of Disease 2013, Salomon et al., 2015).",
        "DALY = потерянные годы жизни + годы жизни с нетрудоспособностью.",
        "Против базового сценария: дополнительные затраты, предотвращенные смерти и DALY, ICER = дополнительные "
        "затраты / предотвращенные DALY; граница эффективности по стандартным правилам (доминирование и "
        "расширенное доминирование). Сценарий дешевле и эффективнее базового доминирует его: вместо "
        "отрицательного ICER сказано «доминирует»; дороже и менее эффективный — «доминируется».",
        "Чистая денежная выгода = WTP × предотвращенные DALY − дополнительные затраты, WTP = " +
            (figure ? figure(s.Wtp) : WholeOrExact(s.Wtp)) + " руб. на DALY.",
        "Экономика: прирост приведенного ВВП (дисконтированного по ставке затрат) и баланса бюджета против "
        "базового сценария, прирост ВВП на рубль дополнительных затрат.",
    };
}
