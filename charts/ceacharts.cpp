/*
 * Builds and draws the charts of a decision analysis on the chart canvas: x-y charts, whose series
 * are dots or broken lines with an optional line through the origin, and horizontal bar charts.
 * Each kind has a Measure routine that derives the plot area, axis ends and ticks from the fonts
 * and the data. Its Draw routine calls that same routine before painting, so a caller that
 * measures with the same canvas and size gets the geometry that XyToolTip and BarAt need to match
 * the picture. The builders turn a TDecisionAnalysis into these chart values, and RenderChartImage
 * runs any drawing on a white image. Measuring sets fonts on the canvas, so it changes canvas
 * state.
 */
#include "charts/ceacharts.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "charts/chartpaint.h"
#include "charts/figures.h"
#include "charts/qpaintercanvas.h"
#include "charts/tornado.h"
#include "model/parameters.h"

namespace {

const QString TextFontName = QStringLiteral("Arial Narrow");
constexpr int TextFontSize = 9;
constexpr int Gap = 4;
constexpr int Ticks = 5; // value labels on each axis

void SetTextFont(TChartCanvas& c)
{
    c.SetFontStyle(TFontStyle::Regular);
    c.SetFontName(TextFontName);
    c.SetFontSize(TextFontSize);
}

int TitleHeight(TChartCanvas& c, const QString& title)
{
    // Same face and size as DrawTitleBand's title font, plus that band's 4 pixels of padding, so
    // the band's height is known before anything is drawn.
    c.SetFontName(QStringLiteral("Tahoma"));
    c.SetFontSize(10);
    c.SetFontStyle(TFontStyle::Regular);
    return c.TextHeight(title) + 4;
}

// Axis ends that hold [low, high] with a little room, never of zero width.
void Padded(double& low, double& high)
{
    // A spread below a millionth of the values' size cannot be read off tick
    // labels of at most six decimals: the axis is drawn as for one value.
    if (!(high - low > 1e-6 * std::max(std::abs(low), std::abs(high)))) {
        // The negated test also catches NaN. Example: low = high = 5 gives middle 5 and half 0.5,
        // so the axis is [4.5, 5.5]; two zeros give [-1, 1].
        low = high = (low + high) / 2;
        const double half = low == 0 ? 1 : std::abs(low) * 0.1;
        low -= half;
        high += half;
        return;
    }
    // Ordinary case, 5 % on each side: [0, 100] becomes [-5, 105].
    const double room = (high - low) * 0.05;
    low -= room;
    high += room;
}

// A value in a tool tip or beside a bar.
QString Number(double x, const QLocale& locale) { return ReportFigure(x, locale); }

// A plot area of at least 10 pixels each way.
template <class TGeometry>
void KeepRoom(TGeometry& g)
{
    g.R = std::max(g.R, g.L + 10);
    g.B = std::max(g.B, g.T + 10);
}

// White ground and the title band; returns the height of a line of text, the
// text font set.
int StartChart(const TChartBox& box, const QString& title)
{
    // Paints over the whole box, so it must come after measuring and before any other drawing.
    TChartCanvas& c = box.Canvas;
    c.SetBrushColor(clWhite);
    c.SetPenColor(clWhite);
    c.Rectangle(0, 0, box.Width, box.Height);
    DrawTitleBand(c, box.Width, title, true);
    // DrawTitleBand may leave the bold title font set; the regular text font is restored before
    // the returned line height is measured.
    SetTextFont(c);
    return c.TextHeight(QStringLiteral("O"));
}

// text cut to fit width, with an ellipsis.
QString Fitted(TChartCanvas& c, QString text, int width)
{
    if (c.TextWidth(text) <= width)
        return text;
    // Drops one character at a time until text plus ellipsis fits. If not even the ellipsis fits,
    // only the ellipsis is returned.
    while (!text.isEmpty() && c.TextWidth(text + QStringLiteral("…")) > width)
        text.chop(1);
    return text + QStringLiteral("…");
}

// Draws the series' names in their colours from (x, y) across.
void DrawLegend(TChartCanvas& c, int x, int y, int right, const std::vector<TXySeries>& series)
{
    SetTextFont(c);
    c.SetBrushColor(clWhite);
    for (const TXySeries& s : series) {
        if (s.Name.isEmpty())
            continue;
        const int width = c.TextWidth(s.Name);
        // Stops at the first entry that would pass right; later, shorter names are not tried.
        if (x + 14 + width > right)
            break;
        c.SetBrushColor(s.Colour);
        c.SetPenColor(s.Colour);
        c.Rectangle(x, y + 3, x + 10, y + 11);
        c.SetBrushColor(clWhite);
        c.SetFontColor(clBlack);
        c.TextOut(x + 13, y, s.Name);
        // Moves past the 10-pixel swatch, a 3-pixel gap, the name and three Gaps of spacing.
        x += 13 + width + 3 * Gap;
    }
}

} // namespace

std::vector<double> AxisTicks(double low, double high)
{
    std::vector<double> ticks;
    // A non-finite or empty interval gives a single tick at low.
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low))
        return {low};
    // Example: low -5, high 105 gives rough 22 and power 10. The factors 1 and 2 give steps below
    // 22, so the step is 5 × 10 = 50.
    const double rough = (high - low) / Ticks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    // Continuing the example: k starts at ceil(-0.1) = 0, giving ticks 0, 50 and 100. The
    // tolerance keeps a tick equal to high despite rounding, and at most 20 ticks are made.
    for (double k = std::ceil(low / step); k * step <= high + step * 1e-9 && ticks.size() < 20; ++k)
        ticks.push_back(std::abs(k) < 1e-9 ? 0.0 : k * step);
    return ticks;
}

QString TickLabel(double value, const std::vector<double>& ticks, const QLocale& locale)
{
    const double step = ticks.size() >= 2 ? ticks[1] - ticks[0] : std::abs(value);
    // Decimals are -floor(log10(step)), clamped to 0..6: step 0.2 gives 1, 0.05 gives 2, and 50
    // gives 0. The 1e-9 keeps a step just below a power of ten on the right side. With one tick,
    // the value's own size stands in for the step.
    const int decimals = step > 0 ? std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6) : 0;
    return FixedFigure(value, decimals, locale);
}

// Linear map, XMin to L and XMax to R, rounded to the nearest pixel.
int TXyGeometry::X(double x) const { return L + static_cast<int>(std::lround((x - XMin) / (XMax - XMin) * (R - L))); }

// Flipped: YMin lands on B and YMax on T.
int TXyGeometry::Y(double y) const { return B - static_cast<int>(std::lround((y - YMin) / (YMax - YMin) * (B - T))); }

TXyGeometry MeasureXyChart(TChartCanvas& c, int width, int height, const TXyChart& chart)
{
    TXyGeometry g;
    g.W = width;
    g.H = height;
    g.TitleHeight = TitleHeight(c, chart.Title);
    SetTextFont(c);
    const int line = c.TextHeight(QStringLiteral("O"));
    // Marks the first finite point; with none, all four ends stay 0 and Padded turns them into
    // [-1, 1].
    bool any = false;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    for (const TXySeries& s : chart.Series)
        for (const TXyPoint& p : s.Points) {
            if (!std::isfinite(p.X) || !std::isfinite(p.Y))
                continue;
            xMin = any ? std::min(xMin, p.X) : p.X;
            xMax = any ? std::max(xMax, p.X) : p.X;
            yMin = any ? std::min(yMin, p.Y) : p.Y;
            yMax = any ? std::max(yMax, p.Y) : p.Y;
            any = true;
        }
    // The value axis always reaches zero, so bars of cost and the plane's origin stay in view.
    yMin = std::min(yMin, 0.0);
    yMax = std::max(yMax, 0.0);
    Padded(xMin, xMax);
    Padded(yMin, yMax);
    // Only the ends the chart fixes replace the computed ones; the others keep their padding.
    g.XMin = chart.XMin.value_or(xMin);
    g.XMax = chart.XMax.value_or(xMax);
    // Keeps X's divisor nonzero when fixed ends coincide or are reversed.
    if (!(g.XMax > g.XMin))
        g.XMax = g.XMin + 1;
    g.YMin = chart.YMin.value_or(yMin);
    g.YMax = chart.YMax.value_or(yMax);
    g.XTicks = AxisTicks(g.XMin, g.XMax);
    g.YTicks = AxisTicks(g.YMin, g.YMax);
    // The left margin is the widest value label plus two Gaps.
    int labelWidth = 0;
    for (double v : g.YTicks)
        labelWidth = std::max(labelWidth, c.TextWidth(TickLabel(v, g.YTicks, chart.Locale)));
    // Below the title: the note, the legend and the value axis' title, a line
    // each, and half a line for the top label.
    g.T = g.TitleHeight + Gap + (chart.Note.isEmpty() ? 0 : line) + 2 * line + line / 2 + 2 * Gap;
    g.L = labelWidth + 2 * Gap;
    // Leaves half the last x label's width on the right, since x labels are centred on their
    // ticks.
    g.R =
        width - 3 * Gap - (g.XTicks.empty() ? 0 : c.TextWidth(TickLabel(g.XTicks.back(), g.XTicks, chart.Locale)) / 2);
    // Room below the plot for the tick labels and the x title, a line each.
    g.B = height - 2 * line - 2 * Gap;
    KeepRoom(g);
    return g;
}

void DrawXyChart(const TChartBox& box, const TXyChart& chart)
{
    TChartCanvas& c = box.Canvas;
    // Measured first: StartChart and the legend rely on g's TitleHeight and L.
    const TXyGeometry g = MeasureXyChart(c, box.Width, box.Height, chart);
    const int line = StartChart(box, chart.Title);
    int y = g.TitleHeight + Gap;
    c.SetBrushColor(clWhite);
    if (!chart.Note.isEmpty()) {
        c.SetFontColor(clBlack);
        c.TextOut(Gap, y, chart.Note);
        y += line;
    }
    // The legend starts at the plot's left edge, on the line under the title or note.
    DrawLegend(c, g.L, y, box.Width - Gap, chart.Series);

    // Grid, axes and labels.
    c.SetPenWidth(1);
    c.SetBrushColor(clWhite);
    c.SetFontColor(clBlack);
    c.SetPenColor(QColor(220, 220, 220));
    for (double v : g.YTicks) {
        const int py = g.Y(v);
        c.MoveTo(g.L, py);
        c.LineTo(g.R, py);
        const QString label = TickLabel(v, g.YTicks, chart.Locale);
        // Right-aligned against the plot, vertically centred on its grid line.
        c.TextOut(g.L - Gap - c.TextWidth(label), py - line / 2, label);
    }
    for (double u : g.XTicks) {
        const int px = g.X(u);
        c.MoveTo(px, g.T);
        c.LineTo(px, g.B);
        const QString label = TickLabel(u, g.XTicks, chart.Locale);
        c.TextOut(px - c.TextWidth(label) / 2, g.B + Gap, label);
    }
    c.SetPenColor(clPurple);
    // Zero axes are drawn only when zero lies strictly inside the ends.
    if (g.YMin < 0 && g.YMax > 0) {
        c.MoveTo(g.L, g.Y(0));
        c.LineTo(g.R, g.Y(0));
    }
    if (g.XMin < 0 && g.XMax > 0) {
        c.MoveTo(g.X(0), g.T);
        c.LineTo(g.X(0), g.B);
    }
    c.SetBrushColor(clPurple);
    c.FrameRect(g.L, g.T, g.R + 1, g.B + 1);
    c.SetBrushColor(clWhite);
    c.TextOut(g.L + (g.R - g.L - c.TextWidth(chart.XTitle)) / 2, g.B + Gap + line, chart.XTitle);

    // The series, clipped to the plot area.
    const auto inside = [&](const TXyPoint& p) {
        // Points beyond the ends or not finite are left out, not cut at the edge.
        return std::isfinite(p.X) && std::isfinite(p.Y) && p.X >= g.XMin && p.X <= g.XMax && p.Y >= g.YMin &&
               p.Y <= g.YMax;
    };
    for (const TXySeries& s : chart.Series) {
        c.SetPenColor(s.Colour);
        c.SetBrushColor(s.Colour);
        // Each dot is a 3 × 3 square around the point.
        if (s.Style == TXyStyle::Dots) {
            for (const TXyPoint& p : s.Points)
                if (inside(p))
                    c.Rectangle(g.X(p.X) - 1, g.Y(p.Y) - 1, g.X(p.X) + 2, g.Y(p.Y) + 2);
            continue;
        }
        c.SetPenWidth(2);
        bool drawing = false;
        for (const TXyPoint& p : s.Points) {
            // An outside point ends the current stroke, and the next inside point starts a new one
            // with MoveTo. Segments reaching outside are dropped whole, so no line crosses the
            // frame.
            if (!inside(p)) {
                drawing = false;
                continue;
            }
            if (drawing)
                c.LineTo(g.X(p.X), g.Y(p.Y));
            else
                c.MoveTo(g.X(p.X), g.Y(p.Y));
            drawing = true;
        }
        c.SetPenWidth(1);
    }
    // The line through the origin, clipped to the plot.
    if (chart.Slope && std::isfinite(*chart.Slope)) {
        const double k = *chart.Slope;
        double x0 = g.XMin, x1 = g.XMax;
        if (k != 0) {
            // The line stays inside while y = kx is between YMin and YMax, which holds for x
            // between YMin/k and YMax/k. A negative k swaps them, hence the min and max. Example:
            // k 2, Y [-10, 100], X [0, 200] gives x from 0 to 50.
            const double a = g.YMin / k, b = g.YMax / k;
            x0 = std::max(x0, std::min(a, b));
            x1 = std::min(x1, std::max(a, b));
        }
        // With k 0 the line is y = 0, drawn only if zero is on the value axis.
        if (x1 > x0 && (k != 0 || (g.YMin <= 0 && g.YMax >= 0))) {
            c.SetPenColor(clBlack);
            c.SetPenWidth(1);
            c.MoveTo(g.X(x0), g.Y(k * x0));
            c.LineTo(g.X(x1), g.Y(k * x1));
        }
    }
    // The value axis' title above its labels.
    c.SetBrushColor(clWhite);
    c.SetFontColor(clBlack);
    // Sits in the strip MeasureXyChart reserved above the plot.
    c.TextOut(Gap, g.T - line - Gap / 2, chart.YTitle);
}

std::optional<QString> XyToolTip(const TXyGeometry& g, const TXyChart& chart, int x, int y)
{
    std::optional<QString> best;
    // Squared distances below 37 count, so points up to 6 pixels away. The strict test keeps the
    // first of equally near points. Points outside the axis ends are still matched.
    int bestDistance = 6 * 6 + 1;
    for (const TXySeries& s : chart.Series)
        for (const TXyPoint& p : s.Points) {
            if (!std::isfinite(p.X) || !std::isfinite(p.Y))
                continue;
            const int dx = g.X(p.X) - x, dy = g.Y(p.Y) - y;
            if (dx * dx + dy * dy < bestDistance) {
                bestDistance = dx * dx + dy * dy;
                // Unnamed series, such as the plane's ellipses, get no name prefix.
                best = (s.Name.isEmpty() ? QString() : s.Name + QStringLiteral(": ")) + chart.XTitle +
                       QStringLiteral(" ") + Number(p.X, chart.Locale) + QStringLiteral("; ") + chart.YTitle +
                       QStringLiteral(" ") + Number(p.Y, chart.Locale);
            }
        }
    return best;
}

TBarGeometry MeasureBarChart(TChartCanvas& c, int width, int height, const TBarChart& chart)
{
    TBarGeometry g;
    g.W = width;
    g.H = height;
    g.TitleHeight = TitleHeight(c, chart.Title);
    SetTextFont(c);
    const int line = c.TextHeight(QStringLiteral("O"));
    int captions = 0;
    // Only finite values raise Max. With no positive value Max is 1, so the scale never divides by
    // zero.
    g.Max = 0;
    for (const auto& [caption, value] : chart.Bars) {
        captions = std::max(captions, c.TextWidth(caption));
        if (std::isfinite(value))
            g.Max = std::max(g.Max, value);
    }
    if (!(g.Max > 0))
        g.Max = 1;
    // The caption column takes at most half the width; longer captions are cut by Fitted.
    g.L = std::min(captions + 2 * Gap, width / 2);
    // Room on the right for the largest value's label.
    g.R = width - 2 * Gap - c.TextWidth(Number(g.Max, chart.Locale));
    g.T = g.TitleHeight + Gap;
    g.B = height - 2 * line - 2 * Gap;
    KeepRoom(g);
    // Equal rows, at least 1 pixel. Example: 200 pixels and 7 bars give rows of 28, and 4 pixels
    // stay unused. With more bars than pixels, rows run past B.
    g.RowHeight = chart.Bars.empty() ? 0 : std::max(1, (g.B - g.T) / static_cast<int>(chart.Bars.size()));
    return g;
}

void DrawBarChart(const TChartBox& box, const TBarChart& chart)
{
    TChartCanvas& c = box.Canvas;
    const TBarGeometry g = MeasureBarChart(c, box.Width, box.Height, chart);
    const int line = StartChart(box, chart.Title);
    for (std::size_t i = 0; i < chart.Bars.size(); ++i) {
        const auto& [caption, value] = chart.Bars[i];
        const int top = g.T + static_cast<int>(i) * g.RowHeight;
        const int textY = top + (g.RowHeight - line) / 2;
        c.SetBrushColor(clWhite);
        c.SetFontColor(clBlack);
        const QString shown = Fitted(c, caption, g.L - 2 * Gap);
        c.TextOut(g.L - Gap - c.TextWidth(shown), textY, shown);
        // Length is proportional to value/Max, and negative values draw none. Example: Max 4,
        // value 1 and a 200-pixel plot give 50 pixels.
        const int right = g.L + static_cast<int>(std::lround(std::max(0.0, value) / g.Max * (g.R - g.L)));
        c.SetBrushColor(TornadoLowColour);
        c.SetPenColor(TornadoLowColour);
        if (right > g.L)
            c.Rectangle(g.L, top + g.RowHeight / 6, right, top + g.RowHeight - g.RowHeight / 6);
        c.SetBrushColor(clWhite);
        // The value is written just right of the bar's end, or of L when the bar is empty.
        c.TextOut(right + Gap, textY, Number(value, chart.Locale));
    }
    c.SetPenColor(clPurple);
    c.MoveTo(g.L, g.T);
    c.LineTo(g.L, g.B);
    c.LineTo(g.R, g.B);
    c.SetBrushColor(clWhite);
    c.SetFontColor(clBlack);
    // The value axis is labelled only at 0 and Max.
    c.TextOut(g.L, g.B + Gap, QStringLiteral("0"));
    c.TextOut(g.R - c.TextWidth(Number(g.Max, chart.Locale)), g.B + Gap, Number(g.Max, chart.Locale));
    c.TextOut(g.L + (g.R - g.L - c.TextWidth(chart.ValueTitle)) / 2, g.B + Gap + line, chart.ValueTitle);
}

std::optional<std::size_t> BarAt(const TBarGeometry& g, const TBarChart& chart, int x, int y)
{
    // x is tested against the whole width, so captions and value labels count as the bar.
    if (g.RowHeight <= 0 || y < g.T || x < 0 || x > g.W)
        return std::nullopt;
    // Example: T 20 and rows of 28 put y 75 in row 1. Points below the last row give nothing.
    const auto row = static_cast<std::size_t>((y - g.T) / g.RowHeight);
    return row < chart.Bars.size() ? std::optional<std::size_t>(row) : std::nullopt;
}

QString BarToolTip(const TBarChart& chart, std::size_t bar)
{
    return chart.Bars[bar].first + QStringLiteral(": ") + Number(chart.Bars[bar].second, chart.Locale) +
           QStringLiteral(" ") + chart.ValueTitle;
}

namespace {

QString NameOf(const std::vector<QString>& names, std::size_t s)
{
    // Without a name, the scenario shows its 1-based number.
    return s < names.size() ? names[s] : QString::number(s + 1);
}

QString WtpNote(double wtp, const QLocale& locale)
{
    return QString::fromUtf8("WTP = %1 руб. на DALY").arg(ReportFigure(wtp, locale, true));
}

} // namespace

TXyChart CostEffectivenessPlane(const TDecisionAnalysis& analysis, const std::vector<QString>& names,
                                const QLocale& locale)
{
    TXyChart chart;
    chart.Locale = locale;
    chart.Title = QString::fromUtf8("Плоскость затраты-эффективность");
    chart.XTitle = QString::fromUtf8("Предотвращено DALY");
    chart.YTitle = QString::fromUtf8("Доп. затраты, млрд. руб.");
    chart.Note = QString::fromUtf8("Против «%1»; линия: %2; эллипсы: 95 %")
                     .arg(NameOf(names, analysis.Reference), WtpNote(analysis.Wtp, locale));
    // Counts only scenarios with draws, so shown scenarios take consecutive colours, and each
    // one's dots and ellipse share a colour. AcceptabilityChart colours by scenario index instead.
    std::size_t colour = 0;
    for (std::size_t s = 0; s < analysis.Plane.size(); ++s) {
        if (analysis.Plane[s].empty())
            continue;
        const QColor c = LineColours[colour++ % LineColours.size()];
        TXySeries dots{{}, c, NameOf(names, s), TXyStyle::Dots};
        for (const TPlanePoint& p : analysis.Plane[s]) {
            dots.Points.push_back({p.DalysAverted, p.IncrementalCost});
        }
        chart.Series.push_back(std::move(dots));
        // The ellipse needs two draws or more and reads Ellipses[s], so Ellipses is indexed like
        // Plane. Its series is unnamed, so it has no legend entry.
        if (analysis.Plane[s].size() >= 2) {
            TXySeries ellipse{{}, c, QString(), TXyStyle::Line};
            for (const TPlanePoint& p : EllipseOutline(analysis.Ellipses[s]))
                ellipse.Points.push_back({p.DalysAverted, p.IncrementalCost});
            chart.Series.push_back(std::move(ellipse));
        }
    }
    // The WTP line: cost (billion roubles) = WTP x DALYs averted.
    chart.Slope = analysis.Wtp / 1e9;
    return chart;
}

TXyChart AcceptabilityChart(const TDecisionAnalysis& analysis, const std::vector<QString>& names, const QLocale& locale)
{
    TXyChart chart;
    chart.Locale = locale;
    chart.Title = QString::fromUtf8("Кривые приемлемости");
    chart.XTitle = QString::fromUtf8("WTP, руб. на DALY");
    chart.YTitle = QString::fromUtf8("Доля выборок");
    chart.Note = QString::fromUtf8("доля выборок, в которых сценарий даёт наибольшую чистую выгоду");
    chart.YMin = 0;
    chart.YMax = 1;
    const TDecisionCurves& curves = analysis.Curves;
    // The x axis is fixed to the grid's first and last values, with no padding.
    if (!curves.Wtp.empty()) {
        chart.XMin = curves.Wtp.front();
        chart.XMax = curves.Wtp.back();
    }
    for (std::size_t s = 0; s < curves.Acceptability.size(); ++s) {
        // Each Acceptability row is read as long as the Wtp grid.
        TXySeries series{{}, LineColours[s % LineColours.size()], NameOf(names, s), TXyStyle::Line};
        for (std::size_t w = 0; w < curves.Wtp.size(); ++w)
            series.Points.push_back({curves.Wtp[w], curves.Acceptability[s][w]});
        chart.Series.push_back(std::move(series));
    }
    // The frontier: the scenario of the highest expected net benefit, as dots on its curve.
    TXySeries frontier{{}, clBlack, QString::fromUtf8("граница (наибольшая ожидаемая выгода)"), TXyStyle::Dots};
    // Frontier holds a scenario index per grid value, and the dot is drawn on that scenario's
    // curve.
    for (std::size_t w = 0; w < curves.Wtp.size(); ++w)
        frontier.Points.push_back({curves.Wtp[w], curves.Acceptability[curves.Frontier[w]][w]});
    chart.Series.push_back(std::move(frontier));
    return chart;
}

TXyChart EvpiChart(const TDecisionAnalysis& analysis, const QLocale& locale)
{
    TXyChart chart;
    chart.Locale = locale;
    chart.Title = QString::fromUtf8("Ожидаемая ценность полной информации (EVPI)");
    chart.XTitle = QString::fromUtf8("WTP, руб. на DALY");
    chart.YTitle = QString::fromUtf8("EVPI, млрд. руб.");
    // Only the x ends are fixed; the value axis comes from the points, zero included. Evpi is read
    // as long as Wtp.
    if (!analysis.Curves.Wtp.empty()) {
        chart.XMin = analysis.Curves.Wtp.front();
        chart.XMax = analysis.Curves.Wtp.back();
    }
    TXySeries series{{}, LineColours[0], QString::fromUtf8("EVPI за период"), TXyStyle::Line};
    for (std::size_t w = 0; w < analysis.Curves.Wtp.size(); ++w)
        series.Points.push_back({analysis.Curves.Wtp[w], analysis.Curves.Evpi[w]});
    chart.Series.push_back(std::move(series));
    return chart;
}

TBarChart EvppiChart(const TDecisionAnalysis& analysis, const QLocale& locale)
{
    TBarChart chart;
    chart.Locale = locale;
    chart.Title = QString::fromUtf8("Ценность информации о параметре (EVPPI), %1").arg(WtpNote(analysis.Wtp, locale));
    chart.ValueTitle = QString::fromUtf8("млрд. руб.");
    std::vector<std::size_t> order(analysis.Evppi.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Largest first. The stable sort keeps the parameters' order among equal values: {2, 5, 2}
    // gives the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return analysis.Evppi[a] > analysis.Evppi[b]; });
    for (std::size_t r : order) {
        // The parameter's caption when the name is found in the parameter table, else the name
        // itself.
        const TParameterInfo* parameter = FindParameter(analysis.Parameters[r]);
        chart.Bars.emplace_back(QString::fromStdString(parameter ? ParameterCaption(*parameter)
                                                                 : analysis.Parameters[r]),
                                analysis.Evppi[r]);
    }
    return chart;
}

QImage RenderChartImage(const std::function<void(const TChartBox&)>& draw, QSize size)
{
    // An empty size gives a null image without drawing.
    if (size.isEmpty())
        return QImage();
    // Fonts are registered before the drawing measures any text.
    RegisterChartFonts();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    {
        // The inner scope ends the canvas before painter.end(), so it never uses a painter that
        // has stopped.
        TQPainterCanvas canvas(painter, TCanvasState());
        // Box and window client sizes are both the image's, so the window frame lies on the
        // image's edges.
        draw(TChartBox{canvas, size.width(), size.height(), size.width(), size.height()});
    }
    painter.end();
    return image;
}
