/*
 * Holds the table of the ten charts and a 1-based lookup into it. Each row ties a chart number to
 * one TRunResults series through a member pointer. It also carries that chart's titles, check-box
 * caption, unit, group and rank, its check-box rectangle, file stem and three colours.
 * ChartQuantity checks that the number is in range and then indexes the array directly, so the
 * table's rows must stay in Number order.
 */
#include "model/chartquantities.h"

#include <stdexcept>
#include <string>

namespace {
// The colours every chart uses: black alone, blue (A) against red (B).
constexpr TChartRgb K = ChartRgbBlack, A = ChartRgbBlue, B = ChartRgbRed;
using enum TChartGroup;
} // namespace

// One row a chart: number, field, titles (one-series, compare), check-box
// caption, unit, group, rank, check-box place, file stem, colours.
// clang-format off
const std::array<TChartQuantity, ChartCount> ChartQuantities = {{
    {1, "GdpLevel", &TRunResults::GdpLevel,
     "Уровень ВВП (трлн. руб.)", "Уровень ВВП (трлн. руб.)", "Уровень ВВП",
     "trillion roubles", Gdp, 1, {2, 9, 95, 14}, "01-GdpLevel", K, A, B},
    {2, "EffectiveLabour", &TRunResults::EffectiveLabour,
     "Эффективная раб. сила (2002=1)", "Эффективная раб. сила (2002=1)", "Эффективная раб.сила",
     "index, month 0 = 1", None, 2, {448, 25, 137, 12}, "02-EffectiveLabour", K, A, B},
    {3, "HivInfected", &TRunResults::HivInfected,
     "Кол-во ВИЧ-инфицированных (млн.)", "Кол-во ВИЧ-инфицированных (млн.)", "Пораженность ВИЧ",
     "million people", Hiv, 3, {2, 9, 125, 14}, "03-HivInfected", K, A, B},
    {4, "BudgetBalance", &TRunResults::BudgetBalance,
     "Баланс бюджета (% ВВП)", "Баланс бюджета (% ВВП)", "Баланс бюджета",
     "% of GDP", None, 4, {448, 54, 123, 14}, "04-BudgetBalance", K, A, B},
    {5, "HivTreatmentCost", &TRunResults::HivTreatmentCost,
     "Затраты на лечение ВИЧ (трлн. руб.)", "Затраты на лечение ВИЧ (трлн. руб.)", "Гос. мед. расходы",
     "trillion roubles per year", None, 5, {448, 39, 161, 14}, "05-HivTreatmentCost", K, A, B},
    {6, "FixedCapital", &TRunResults::FixedCapital,
     "Основной капитал (трлн. руб.)", "Основной капитал (трлн. руб.)", "Основной капитал",
     "trillion roubles", Capital, 6, {4, 9, 165, 14}, "06-FixedCapital", K, A, B},
    {7, "GdpGrowth", &TRunResults::GdpGrowth,
     "Рост ВВП (%)", "Рост ВВП (%)", "Рост ВВП (%)",
     "% per year", Gdp, 1, {2, 22, 95, 14}, "07-GdpGrowth", K, A, B},
    {8, "HivDeaths", &TRunResults::HivDeaths,
     "Смертность от ВИЧ (сотни тыс.,мес.)", "Смертность от ВИЧ (сотни тыс., мес.)", "Смертность от ВИЧ",
     "hundred thousand people per month", Hiv, 3, {2, 22, 125, 14}, "08-HivDeaths", K, A, B},
    {9, "Investment", &TRunResults::Investment,
     "Капиталовложения (трлн. руб.)", "Капиталовложения (трлн. руб.)", "Капиталовложения",
     "trillion roubles", Capital, 6, {4, 22, 133, 14}, "09-Investment", K, A, B},
    {10, "Consumption", &TRunResults::Consumption,
     "Потребление (трлн. руб.)", "Потребление (трлн. руб.)", "Потребление",
     "trillion roubles", Capital, 6, {4, 36, 93, 14}, "10-Consumption", K, A, B},
}};
// clang-format on

const TChartQuantity& ChartQuantity(int n)
{
    // Chart numbers are 1-based, so 0 and 11 both throw, with messages such as "no chart 11".
    if (n < 1 || n > ChartCount)
        throw std::out_of_range("no chart " + std::to_string(n));
    // The row at index k has Number k + 1, so n - 1 finds chart n. Reordering rows would return
    // the wrong chart without any error.
    return ChartQuantities[static_cast<std::size_t>(n - 1)];
}
