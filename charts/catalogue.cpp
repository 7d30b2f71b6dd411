/*
 * Turns a chart number and a model workspace into a chart's content, then paints it. ChartContent
 * picks the chart's quantity, its title for the mode and the scenario series; in compare mode it
 * adds the user run's series with paired colours. PaintChart and PaintBandChart draw that content,
 * the second with quantile bands. Both then overlay the user run's path knots as dotted verticals,
 * measuring the geometry from the same title, series and bands.
 */
#include "charts/catalogue.h"

#include <algorithm>
#include <vector>

namespace {

// The knots of the user-defined run's paths as thin dotted verticals across
// the plot, at the months of the forecast they fall in; nothing without paths.
void DrawKnotLines(const TChartBox& box, const TModelWorkspace& workspace, const TChartContent& content,
                   std::span<const TQuantiles> bands)
{
    // Knot lines belong to the user run, which is drawn only in compare mode.
    if (!content.Compare || workspace.UserParams.Paths.Empty())
        return;
    const std::int32_t first = CalendarMonth(workspace.StartYear, workspace.StartMonth);
    std::vector<std::size_t> months;
    for (const TParamPathEntry& entry : workspace.UserParams.Paths.Entries())
        for (const TPathKnot& knot : entry.Path.Knots) {
            // Widened to 64 bits so the difference cannot overflow; a knot 12 months before the
            // start gives -12 and is skipped, as is any at or past the user series' length.
            const std::int64_t t = std::int64_t{knot.Month} - first;
            if (t >= 0 && t < static_cast<std::int64_t>(content.B.size()))
                months.push_back(static_cast<std::size_t>(t));
        }
    if (months.empty())
        return;
    std::sort(months.begin(), months.end());
    // Several parameters with knots in one month draw a single line.
    months.erase(std::unique(months.begin(), months.end()), months.end());
    const TChartGeometry g =
        MeasureChartGeometry(box.Canvas, box.Width, box.Height, content.Title, true, content.A, content.B, bands);
    box.Canvas.SetPenColor(KnotLineColour);
    box.Canvas.SetPenWidth(1);
    for (const std::size_t t : months) {
        const int x = g.MonthX(t);
        // LineTo leaves out its end point, so each step draws one pixel, every third pixel from
        // g.T down to g.B, giving the dots.
        for (int y = g.T; y < g.B; y += 3) {
            box.Canvas.MoveTo(x, y);
            box.Canvas.LineTo(x, y + 1);
        }
    }
}

} // namespace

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
    // The member pointer selects this chart's series from the run.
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
    // No bands here, so the geometry is measured as for a plain chart.
    DrawKnotLines(box, workspace, content, {});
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
    DrawKnotLines(box, workspace, content, bands);
}
