/*
 * Draws a small framed chart of one parameter's monthly values over the forecast on a
 * TChartCanvas. Every month starts at the parameter's constant, and ExpandPath writes the path
 * over those values when the path has knots. The vertical range spans the values and the constant,
 * and the lambdas x and y map month indices and values to pixels inside the plot. The layers go
 * down in a fixed order: frame, the two value labels, the dashed constant, the path as a two-pixel
 * line, then five-pixel squares over the path at the knots that fall inside the forecast.
 */
#include "charts/pathchart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "charts/chartdraw.h"

namespace {

const QColor PathColour(0x00, 0x00, 0xFF);
const QColor ConstantColour(0x80, 0x80, 0x80);
const QColor FrameColour(0x00, 0x00, 0x00);
const QColor Background(0xFF, 0xFF, 0xFF);

// Room left of the plot for the value labels, and around it.
constexpr int LabelRoom = 44;
constexpr int Margin = 6;
// A dash and the gap after it, in pixels.
constexpr int Dash = 4;

} // namespace

void DrawPathChart(TChartCanvas& canvas, const QRect& box, const TPathChartInput& input)
{
    canvas.SetBrushColor(Background);
    canvas.SetPenColor(FrameColour);
    canvas.SetPenWidth(1);
    canvas.Rectangle(box.left(), box.top(), box.right() + 1, box.bottom() + 1);

    // At least two points, so that x() never divides by zero: a MonthCount of 0 or 1 still draws a
    // level two-point line.
    const int n = std::max(input.MonthCount, 2);
    // Every month starts at the constant, so with no path, or a path without knots, the line lies
    // on the dashed constant.
    std::vector<double> values(static_cast<std::size_t>(n), input.Constant);
    if (input.Path && !input.Path->Knots.empty())
        ExpandPath(*input.Path, input.FirstMonth, n, values.data());
    // The range always takes in the constant, so the dashed line stays inside the plot even when
    // the whole path lies above or below it.
    double low = std::min(input.Constant, *std::min_element(values.begin(), values.end()));
    double high = std::max(input.Constant, *std::max_element(values.begin(), values.end()));
    // For example, a constant of 5 with every value at 5 gives a range of 4 to 6, and y(5) lands
    // half-way down the plot.
    if (!(high > low)) { // a flat chart: the line across the middle
        low -= 1;
        high += 1;
    }

    const QRect plot(box.left() + LabelRoom, box.top() + Margin, std::max(1, box.width() - LabelRoom - Margin),
                     std::max(1, box.height() - 2 * Margin));
    const auto x = [&](double t) {
        // Month 0 goes to the first pixel column and month n - 1 to the last. With a plot 300 wide
        // and n = 61, month 30 maps to lround(30 * 299 / 60) = lround(149.5) = 150 pixels in.
        return plot.left() + static_cast<int>(std::lround(t * (plot.width() - 1) / (n - 1)));
    };
    const auto y = [&](double v) {
        // Screen y grows downwards, so low maps to plot.bottom() and high to plot.bottom() -
        // (height - 1), the plot's top row.
        return plot.bottom() - static_cast<int>(std::lround((v - low) / (high - low) * (plot.height() - 1)));
    };

    canvas.SetFontName(QStringLiteral("Arial"));
    canvas.SetFontSize(7);
    canvas.SetFontColor(FrameColour);
    const auto text = [&](double v) {
        // ValueText, when the caller sets it, replaces the axes' FormatChartValue form.
        return input.ValueText ? input.ValueText(v) : FormatChartValue(v, input.DecimalSeparator);
    };
    const QString highText = text(high);
    const QString lowText = text(low);
    canvas.TextOut(box.left() + 2, plot.top(), highText);
    // The low label is raised by its own height, so that its bottom rests on the plot's bottom
    // edge.
    canvas.TextOut(box.left() + 2, plot.bottom() - canvas.TextHeight(lowText), lowText);

    // The constant, dashed.
    canvas.SetPenColor(ConstantColour);
    const int yc = y(input.Constant);
    // Dashes of Dash pixels, one every 2 * Dash pixels. The last dash's end is capped one past the
    // plot's right edge.
    for (int left = plot.left(); left <= plot.right(); left += 2 * Dash) {
        canvas.MoveTo(left, yc);
        canvas.LineTo(std::min(left + Dash, plot.right() + 1), yc);
    }

    // The path, and its knots inside the forecast.
    canvas.SetPenColor(PathColour);
    canvas.SetPenWidth(2);
    canvas.MoveTo(x(0), y(values[0]));
    for (int t = 1; t < n; ++t)
        canvas.LineTo(x(t), y(values[static_cast<std::size_t>(t)]));
    // The knots' squares are outlined with a one-pixel pen and filled with the path colour.
    canvas.SetPenWidth(1);
    if (input.Path) {
        canvas.SetBrushColor(PathColour);
        for (const TPathKnot& knot : input.Path->Knots) {
            // A knot's month relative to the forecast. Knots before month 0 or past the last month
            // are skipped, since they have no point on the line.
            const std::int32_t t = knot.Month - input.FirstMonth;
            if (t < 0 || t >= n)
                continue;
            const int kx = x(t), ky = y(values[static_cast<std::size_t>(t)]);
            // A square five pixels wide, centred on the knot's point on the line.
            canvas.Rectangle(kx - 2, ky - 2, kx + 3, ky + 3);
        }
    }
}
