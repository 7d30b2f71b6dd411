#include "charts/catalogue.h"

#include <stdexcept>
#include <string>

const std::array<TChartEntry, ChartCount> ChartCatalogue = {{
    {1, "GdpLevel", &TRunResults::GdpLevel, "Уровень ВВП (трлн. руб.)", "Уровень ВВП (трлн. руб.)", "Уровень ВВП"},
    {2, "EffectiveLabour", &TRunResults::EffectiveLabour, "Эффективная раб. сила (2002=1)",
     "Эффективная раб. сила (2002=1)", "Эффективная раб.сила"},
    {3, "HivInfected", &TRunResults::HivInfected, "Кол-во ВИЧ-инфицированных (млн.)",
     "Кол-во ВИЧ-инфицированных (млн.)", "Пораженность ВИЧ"},
    {4, "BudgetBalance", &TRunResults::BudgetBalance, "Баланс бюджета (% ВВП)", "Баланс бюджета (% ВВП)",
     "Баланс бюджета"},
    {5, "HivTreatmentCost", &TRunResults::HivTreatmentCost, "Затраты на лечение ВИЧ (трлн. руб.)",
     "Затраты на лечение ВИЧ (трлн. руб.)", "Гос. мед. расходы"},
    {6, "FixedCapital", &TRunResults::FixedCapital, "Основной капитал (трлн. руб.)", "Основной капитал (трлн. руб.)",
     "Основной капитал"},
    {7, "GdpGrowth", &TRunResults::GdpGrowth, "Рост ВВП (%)", "Рост ВВП (%)", "Рост ВВП (%)"},
    {8, "HivDeaths", &TRunResults::HivDeaths, "Смертность от ВИЧ (сотни тыс.,мес.)",
     "Смертность от ВИЧ (сотни тыс., мес.)", "Смертность от ВИЧ"},
    {9, "Investment", &TRunResults::Investment, "Капиталовложения (трлн. руб.)", "Капиталовложения (трлн. руб.)",
     "Капиталовложения"},
    {10, "Consumption", &TRunResults::Consumption, "Потребление (трлн. руб.)", "Потребление (трлн. руб.)",
     "Потребление"},
}};

const TChartEntry& ChartEntry(int n)
{
    if (n < 1 || n > ChartCount)
        throw std::out_of_range("no chart " + std::to_string(n));
    return ChartCatalogue[static_cast<std::size_t>(n - 1)];
}

QString ChartTitle(const TChartEntry& entry, bool compareMode)
{
    return QString::fromUtf8(compareMode ? entry.CompareTitle : entry.Title);
}

TChartContent ChartContent(int n, const TModelWorkspace& workspace)
{
    const TChartEntry& entry = ChartEntry(n);
    TChartContent content;
    content.Compare = workspace.CompareMode != 0;
    content.Title = ChartTitle(entry, content.Compare);
    content.A = SeriesValues(workspace.ScenarioRun.*entry.Member);
    if (!content.Compare) {
        content.ColourA = clBlack;
        return content;
    }
    content.B = SeriesValues(workspace.UserRun.*entry.Member);
    content.ColourA = clBlue;
    content.ColourB = clRed;
    return content;
}

void PaintChart(int n, const TChartBox& box, const TModelWorkspace& workspace, bool showGridlines)
{
    const TChartContent content = ChartContent(n, workspace);
    const TChartSettings settings{workspace.StartMonth, workspace.StartYear, showGridlines};
    if (!content.Compare)
        DrawChart(content.Title, box, settings, content.A, content.ColourA);
    else
        DrawCompareChart(content.Title, box, settings, content.A, content.B, content.ColourA, content.ColourB);
}

void PaintBandChart(int n, const TChartBox& box, const TModelWorkspace& workspace, bool showGridlines,
                    std::span<const TQuantiles> bands)
{
    const TChartContent content = ChartContent(n, workspace);
    const TChartSettings settings{workspace.StartMonth, workspace.StartYear, showGridlines};
    if (!content.Compare)
        DrawBandChart(content.Title, box, settings, content.A, content.ColourA, {bands, content.ColourA});
    else
        DrawCompareBandChart(content.Title, box, settings, content.A, content.B, content.ColourA, content.ColourB,
                             {bands, content.ColourB});
}
