#include "charts/catalogue.h"

QString ChartTitle(const TChartQuantity& chart, bool compareMode)
{
    return QString::fromUtf8(compareMode ? chart.CompareTitle : chart.Title);
}

QColor ChartColour(TChartRgb rgb) { return QColor(QRgb(rgb)); }

TChartContent ChartContent(int n, const TModelWorkspace& workspace)
{
    const TChartQuantity& entry = ChartQuantity(n);
    TChartContent content;
    content.Compare = workspace.CompareMode != 0;
    content.Title = ChartTitle(entry, content.Compare);
    content.A = SeriesValues(workspace.ScenarioRun.*entry.Member);
    if (!content.Compare) {
        content.ColourA = ChartColour(entry.Colour);
        return content;
    }
    content.B = SeriesValues(workspace.UserRun.*entry.Member);
    content.ColourA = ChartColour(entry.ColourA);
    content.ColourB = ChartColour(entry.ColourB);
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
