/*
 * Turns a point on a chart into the read-out text shown on hover. ChartReadout rebuilds the
 * chart's content from the workspace. It measures the layout with a canvas over a scratch image,
 * in the same starting state a paint uses, so the plot area matches the drawn one. It then hands
 * that geometry to ReadoutText, which picks the month nearest the point and writes the month, the
 * line values and any band values. ReadoutMonth writes the month label.
 */
#include "charts/readout.h"

#include <QImage>
#include <QPainter>
#include <QStringList>

#include "charts/catalogue.h"
#include "charts/chartpaint.h"
#include "charts/qpaintercanvas.h"

QString ReadoutMonth(int startMonth, int startYear, std::size_t i)
{
    // Widened to long long, so that startMonth + i cannot overflow int for a large index.
    const long long counter = static_cast<long long>(startMonth) + static_cast<long long>(i);
    // For example, startMonth 11 and startYear 2008: i = 1 gives counter 12, year 2008 and numeral
    // index 0; i = 2 gives counter 13, year 2009 and numeral index 1.
    const long long year = startYear + (counter - 1) / 12; // startMonth is 1..12, so counter >= 1
    return MonthNumeral(static_cast<int>(counter % 12)) + QLatin1Char(' ') + QString::number(year);
}

QString ReadoutText(const TChartGeometry& geometry, bool compare, int startMonth, int startYear,
                    std::span<const double> a, std::span<const double> b, QPoint p, std::span<const TQuantiles> bands)
{
    // Nothing is drawn when the chart has no points, and a point outside the plot gets no
    // read-out.
    if (geometry.N == 0 || !geometry.InPlot(p.x(), p.y()))
        return {};
    const std::size_t i = geometry.NearestMonth(p.x());
    QStringList lines{ReadoutMonth(startMonth, startYear, i)};
    if (!compare) {
        lines << FormatChartValue(a[i]);
    } else {
        lines << PresetLineLabel + QStringLiteral(": ") + FormatChartValue(a[i]);
        // The second series can be shorter than the first; a month past its end gets no
        // user-defined line.
        if (i < b.size())
            lines << UserLineLabel + QStringLiteral(": ") + FormatChartValue(b[i]);
    }
    // Band lines appear only for months the bands cover, so an empty span adds nothing.
    if (i < bands.size()) {
        const TQuantiles& q = bands[i];
        const auto band = [](const QString& label, double low, double high) {
            return label + QStringLiteral(": ") + FormatChartValue(low) + QStringLiteral(" - ") +
                   FormatChartValue(high);
        };
        lines << MedianLabel + QStringLiteral(": ") + FormatChartValue(q.P50) << band(MiddleBandLabel, q.P25, q.P75)
              << band(WideBandLabel, q.P5, q.P95);
    }
    return lines.join(QLatin1Char('\n'));
}

QString ChartReadout(int n, const TModelWorkspace& workspace, QSize boxSize, QPoint p,
                     std::span<const TQuantiles> bands)
{
    RegisterChartFonts();
    const TChartContent content = ChartContent(n, workspace);
    // Texts are measured as a paint measures them: a canvas in the paint box's
    // starting state, here over a one-pixel image since nothing is drawn.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    TChartGeometry geometry;
    {
        // The canvas lives in its own block: its destructor restores the painter's state before
        // painter.end() is called.
        TQPainterCanvas canvas(painter, TCanvasState());
        geometry = MeasureChartGeometry(canvas, boxSize.width(), boxSize.height(), content.Title, content.Compare,
                                        content.A, content.B, bands);
    }
    painter.end();
    return ReadoutText(geometry, content.Compare, workspace.StartMonth, workspace.StartYear, content.A, content.B, p,
                       bands);
}
