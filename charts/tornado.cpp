/*
 * Turns a one-way sensitivity result into a tornado chart, lays it out, draws it and answers hit
 * tests and tool tips on it. MeasureTornado is the single source of the layout: DrawTornado
 * recomputes it on its own canvas, and TornadoHitAt takes a geometry the caller got from
 * MeasureTornado for the same chart and size, so the pixels drawn and the pixels hit agree. Bars
 * in the chart and boxes in the geometry share their indices, and each bar keeps its row index in
 * the sensitivity result.
 */
#include "charts/tornado.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "charts/ceacharts.h"
#include "charts/chartpaint.h"
#include "charts/qpaintercanvas.h"
#include "model/parameters.h"

// Bars follow the index order SensitivityOrder returns. Each bar stores its row index in Row, so a
// bar that is hit can be traced back to its TSensitivityRow. The title gives the base outcome only
// when the base run completed.
TTornadoChart TornadoChartOf(const TSensitivityResult& result)
{
    TTornadoChart chart;
    chart.Outcome = result.Outcome;
    chart.HasBase = result.Base.Completed;
    chart.Base = result.Base.Outcome;
    chart.Title = OutcomeCaption(result.Outcome) + QStringLiteral(": ") +
                  (chart.HasBase ? QStringLiteral("базовое значение ") + FormatChartValue(chart.Base)
                                 : QStringLiteral("базовый расчет не выполнен"));
    for (const std::size_t i : SensitivityOrder(result.Rows)) {
        const TSensitivityRow& row = result.Rows[i];
        TTornadoBar bar;
        bar.Row = i;
        bar.Caption = RangeCaption(row.Moved());
        bar.LowValue = row.Low.Value;
        bar.HighValue = row.High.Value;
        bar.OutcomeLow = row.Low.Outcome;
        bar.OutcomeHigh = row.High.Outcome;
        bar.Failed = row.Failed;
        bar.Message = QString::fromStdString(row.Message);
        chart.Bars.push_back(bar);
    }
    return chart;
}

namespace {

const QString TextFontName = QStringLiteral("Arial Narrow");
constexpr int TextFontSize = 9;
constexpr int Gap = 4; // pixels between a text and what it labels

void SetTextFont(TChartCanvas& c)
{
    c.SetFontStyle(TFontStyle::Regular);
    c.SetFontName(TextFontName);
    c.SetFontSize(TextFontSize);
}

QString FailedText() { return QStringLiteral("расчет не выполнен"); }

// A parameter's value at a bar's end: four significant digits, as typed values read.
QString ParamValueText(double value) { return QLocale().toString(value, 'g', 4); }

// A caption cut to at most width pixels, ending in "..." when cut.
QString Elided(TChartCanvas& c, const QString& text, int width)
{
    // Chops one character at a time until text plus "..." fits. If even "..." alone is too wide,
    // the loop empties the text and "..." is returned, still wider than width.
    if (c.TextWidth(text) <= width)
        return text;
    QString cut = text;
    while (!cut.isEmpty() && c.TextWidth(cut + QStringLiteral("...")) > width)
        cut.chop(1);
    return cut + QStringLiteral("...");
}

// A pixel from a real coordinate, clamped to where a canvas can draw.
int Pixel(double x)
{
    // NaN becomes 0. Clamping to ±1e6 before lround keeps the int cast in range: infinity becomes
    // 1000000.
    if (std::isnan(x))
        return 0;
    return static_cast<int>(std::lround(std::clamp(x, -1e6, 1e6)));
}

// The bar's end nearer the base is drawn over the farther one when both lie
// on the same side; their order from the outside in.
bool LowIsOuter(const TTornadoGeometry& g, const TTornadoBarBox& box)
{
    // On a tie the low end counts as outer, so it is painted first and the high end lies over it.
    return std::abs(box.LowX - g.BaseX) >= std::abs(box.HighX - g.BaseX);
}

} // namespace

// Linear map from outcome to pixel: with L = 100, Min = 0 and S = 2, the value 50 lands at x =
// 200.
int TTornadoGeometry::X(double value) const { return Pixel(L + (value - Min) * S); }

TTornadoGeometry MeasureTornado(TChartCanvas& c, int width, int height, const TTornadoChart& chart)
{
    TTornadoGeometry g;
    g.W = width;
    g.H = height;
    // The title is measured in Tahoma 10. The font then switches to the text font for the captions
    // and the end values.
    c.SetFontName(QStringLiteral("Tahoma"));
    c.SetFontSize(10);
    g.TitleHeight = c.TextHeight(chart.Title);
    SetTextFont(c);
    const int line = c.TextHeight(QStringLiteral("O"));

    // The outcome span: the base and every end of the bars that completed.
    double low = chart.HasBase ? chart.Base : std::numeric_limits<double>::infinity();
    double high = chart.HasBase ? chart.Base : -std::numeric_limits<double>::infinity();
    // The caption column is never narrower than the failed-row text.
    int captionWidth = c.TextWidth(FailedText());
    int endWidth = 0;
    for (const TTornadoBar& bar : chart.Bars) {
        captionWidth = std::max(captionWidth, c.TextWidth(bar.Caption));
        // A failed row widens the caption column but adds nothing to the outcome span or to the
        // end-value margins.
        if (bar.Failed)
            continue;
        low = std::min({low, bar.OutcomeLow, bar.OutcomeHigh});
        high = std::max({high, bar.OutcomeLow, bar.OutcomeHigh});
        endWidth =
            std::max({endWidth, c.TextWidth(ParamValueText(bar.LowValue)), c.TextWidth(ParamValueText(bar.HighValue))});
    }
    // No base and no completed bar leaves low above high; the negated test also catches NaN.
    // Either case falls back to the span 0..1.
    if (!(low <= high)) {
        low = 0;
        high = 1;
    }
    double span = high - low;
    // Example: when every value is 10, the span is 0, half is 5 and the plot runs from 5 to 15.
    // When every value is 0, the plot runs from -0.5 to 0.5. An infinite span stays infinite here,
    // and the scale check below sets S to 0.
    if (!(span > 0) || !std::isfinite(span)) { // one value: the plot is centred on it
        const double half = std::isfinite(span) && low != 0 ? std::abs(low) / 2 : 0.5;
        low -= half;
        high += half;
        span = high - low;
    }

    // The caption column is capped at two fifths of the width: 760 pixels allow at most 304 plus
    // Gap.
    g.LabelRight = Gap + std::min(captionWidth, width * 2 / 5);
    g.L = g.LabelRight + 2 * Gap + endWidth;
    // R is kept at least one pixel right of L, so a narrow box still has a plot of positive width.
    g.R = std::max(g.L + 1, width - endWidth - 2 * Gap);
    g.T = g.TitleHeight + 4 + Gap + line + Gap;         // room for the base value over the plot
    // B never rises above T, so (B - T) / rows below cannot be negative.
    g.B = std::max(g.T, height - 2 * (line + 2 * Gap)); // the axis and the legend below
    g.Min = low;
    g.S = (g.R - g.L) / span;
    // S = 0 marks a scale that cannot be drawn: X then puts every value at L, and DrawTornado
    // leaves out the axis labels.
    if (!std::isfinite(g.S) || g.S <= 0)
        g.S = 0;
    // Without a base run, the bars grow from the left edge of the plot.
    g.BaseX = chart.HasBase ? g.X(chart.Base) : g.L;
    const int rows = static_cast<int>(chart.Bars.size());
    // Rows are at most two text lines plus Gap tall and shrink to fit. Example: with a 14-pixel
    // line and Gap 4, a row is 32 pixels; 20 rows in 300 pixels get 15 each.
    g.RowHeight = rows > 0 ? std::min(2 * line + Gap, (g.B - g.T) / rows) : 0;
    // Each bar is two thirds of its row, at least one pixel thick, and centred in the row.
    const int thickness = std::max(1, g.RowHeight * 2 / 3);
    for (int i = 0; i < rows; ++i) {
        const TTornadoBar& bar = chart.Bars[static_cast<std::size_t>(i)];
        TTornadoBarBox box;
        box.Top = g.T + i * g.RowHeight + (g.RowHeight - thickness) / 2;
        box.Bottom = box.Top + thickness;
        // A failed bar has both ends at BaseX, so it has zero width and nothing to draw.
        box.LowX = bar.Failed ? g.BaseX : g.X(bar.OutcomeLow);
        box.HighX = bar.Failed ? g.BaseX : g.X(bar.OutcomeHigh);
        g.Bars.push_back(box);
    }
    return g;
}

void DrawTornado(const TChartBox& box, const TTornadoChart& chart)
{
    TChartCanvas& c = box.Canvas;
    // The layout is measured on the same canvas the chart is drawn on, so the text widths match
    // what is painted.
    const TTornadoGeometry g = MeasureTornado(c, box.Width, box.Height, chart);
    c.SetPenWidth(1);
    c.SetBrushColor(clWhite);
    c.SetPenColor(clWhite);
    // White pen and white brush clear the whole box before anything is drawn.
    c.Rectangle(0, 0, box.Width, box.Height);
    DrawTitleBand(c, box.Width, chart.Title, true);
    SetTextFont(c);
    const int line = c.TextHeight(QStringLiteral("O"));

    c.SetBrushColor(clWhite);
    for (std::size_t i = 0; i < chart.Bars.size(); ++i) {
        const TTornadoBar& bar = chart.Bars[i];
        const TTornadoBarBox& place = g.Bars[i];
        const int textY = (place.Top + place.Bottom - line) / 2;
        c.SetFontColor(clBlack);
        // Captions are right-aligned on LabelRight and cut to the column's width less one Gap.
        const QString caption = Elided(c, bar.Caption, g.LabelRight - Gap);
        c.TextOut(g.LabelRight - c.TextWidth(caption), textY, caption);
        // A failed row shows only its caption and, in red, the failed-row text at the plot's left
        // edge: no bar and no end values.
        if (bar.Failed) {
            c.SetFontColor(clRed);
            c.TextOut(g.L, textY, FailedText());
            continue;
        }
        // The outer part first, so that a nearer end on the same side shows over it.
        const bool lowOuter = LowIsOuter(g, place);
        for (const bool low : {lowOuter, !lowOuter}) {
            const int x = low ? place.LowX : place.HighX;
            // An end that lies on the base spans no pixels, so no rectangle is drawn for it.
            if (x == g.BaseX)
                continue;
            const QColor colour = low ? TornadoLowColour : TornadoHighColour;
            c.SetBrushColor(colour);
            c.SetPenColor(colour);
            c.Rectangle(std::min(x, g.BaseX), place.Top, std::max(x, g.BaseX), place.Bottom);
        }
        c.SetBrushColor(clWhite);
        for (const bool low : {true, false}) {
            const int x = low ? place.LowX : place.HighX;
            const QString value = ParamValueText(low ? bar.LowValue : bar.HighValue);
            // Left of the base (or on it, for the low end): written to the left of the end.
            const bool leftward = x < g.BaseX || (x == g.BaseX && low);
            c.SetFontColor(low ? TornadoLowColour : TornadoHighColour);
            c.TextOut(leftward ? x - Gap - c.TextWidth(value) : x + Gap, textY, value);
        }
    }

    // The base value: a line down the plot and its value above it.
    c.SetPenColor(clBlack);
    c.SetFontColor(clBlack);
    if (chart.HasBase) {
        // The base line starts two pixels above the plot, under the base value written over it.
        c.MoveTo(g.BaseX, g.T - 2);
        c.LineTo(g.BaseX, g.B);
        const QString base = FormatChartValue(chart.Base);
        c.TextOut(g.BaseX - c.TextWidth(base) / 2, g.T - Gap - line, base);
    }
    // The outcome axis: its two ends and the middle.
    c.SetPenColor(clPurple);
    c.SetFontColor(clPurple);
    c.MoveTo(g.L, g.B);
    c.LineTo(g.R, g.B);
    // Axis labels are drawn only when the scale is usable. Each label reads the outcome back from
    // its pixel: with L = 100, R = 700, Min = 0 and S = 2, the middle tick at x = 400 reads 150.
    if (g.S > 0) {
        for (const int x : {g.L, (g.L + g.R) / 2, g.R}) {
            const QString label = FormatChartValue(g.Min + (x - g.L) / g.S);
            c.MoveTo(x, g.B);
            c.LineTo(x, g.B + Gap);
            // Clamping keeps a label inside the box, so the end labels are not cut off at the
            // edges.
            c.TextOut(std::clamp(x - c.TextWidth(label) / 2, 0, std::max(0, box.Width - c.TextWidth(label))), g.B + Gap,
                      label);
        }
    }
    // The legend of the two colours.
    int x = g.L;
    // The legend sits one text line below the axis labels.
    const int legendY = g.B + 2 * Gap + line;
    for (const bool low : {true, false}) {
        const QColor colour = low ? TornadoLowColour : TornadoHighColour;
        c.SetBrushColor(colour);
        c.SetPenColor(colour);
        c.Rectangle(x, legendY + 2, x + line - 4, legendY + line - 2);
        // The swatch is line - 4 pixels wide, and its text starts one line width after the
        // swatch's left edge.
        x += line;
        const QString text =
            low ? QStringLiteral("нижняя граница параметра") : QStringLiteral("верхняя граница параметра");
        c.SetBrushColor(clWhite);
        c.SetFontColor(clBlack);
        c.TextOut(x, legendY, text);
        x += c.TextWidth(text) + 3 * Gap;
    }
}

std::optional<TTornadoHit> TornadoHitAt(const TTornadoGeometry& g, const TTornadoChart& chart, int x, int y)
{
    // The loop is bounded by both sizes, so a geometry measured for another chart cannot index
    // past either vector.
    for (std::size_t i = 0; i < g.Bars.size() && i < chart.Bars.size(); ++i) {
        const TTornadoBarBox& place = g.Bars[i];
        if (chart.Bars[i].Failed || y < place.Top || y >= place.Bottom)
            continue;
        // The nearer end is drawn on top, so it is asked first.
        const bool lowOuter = LowIsOuter(g, place);
        // The nearer end is tested before the outer one, the reverse of the painting order, so a
        // click goes to the part that is seen. The ranges are half-open, like the bar boxes.
        for (const bool low : {!lowOuter, lowOuter}) {
            const int end = low ? place.LowX : place.HighX;
            if (end != g.BaseX && x >= std::min(end, g.BaseX) && x < std::max(end, g.BaseX))
                return TTornadoHit{i, low ? TTornadoEnd::Low : TTornadoEnd::High};
        }
    }
    return std::nullopt;
}

QString TornadoToolTip(const TTornadoChart& chart, std::size_t index)
{
    // An index past the bars gives an empty tip.
    if (index >= chart.Bars.size())
        return {};
    const TTornadoBar& bar = chart.Bars[index];
    if (bar.Failed)
        return bar.Caption + QStringLiteral("\n") + FailedText() + QStringLiteral(": ") + bar.Message;
    const QLocale locale;
    // The tip gives ten significant digits, where the chart writes only four.
    const auto number = [&](double x) { return locale.toString(x, 'g', 10); };
    // The swing is OutcomeHigh minus OutcomeLow, signed: it is negative when raising the parameter
    // lowers the outcome.
    return bar.Caption + QStringLiteral("\nнижняя граница: ") + number(bar.LowValue) + QStringLiteral(" → ") +
           number(bar.OutcomeLow) + QStringLiteral("\nверхняя граница: ") + number(bar.HighValue) +
           QStringLiteral(" → ") + number(bar.OutcomeHigh) + QStringLiteral("\nразмах: ") +
           number(bar.OutcomeHigh - bar.OutcomeLow);
}

QSize TornadoChartSize(std::size_t bars)
{
    constexpr int Width = 760;
    constexpr int RowPixels = 26;
    constexpr int FramePixels = 110; // title, base value, axis and legend
    // The bar count is clamped to 1..1000: no bars gives 760 × 136 pixels, and ten bars give 760 ×
    // 370.
    return {Width, FramePixels + RowPixels * static_cast<int>(std::clamp<std::size_t>(bars, 1, 1000))};
}

QImage RenderTornadoImage(const TTornadoChart& chart, QSize size)
{
    return RenderChartImage([&chart](const TChartBox& box) { DrawTornado(box, chart); }, size);
}
