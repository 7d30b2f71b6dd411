/*
 * Draws a pairs plot of posterior draws. It first finds each parameter's range over its finite
 * values, then visits only the lower triangle of a count-by-count grid. Diagonal cells show the
 * name over a histogram, and cells below the diagonal show a scatter of square marks.
 * PairsPlotCell gives the cell rectangles, and every cell is framed.
 */
#include "charts/pairsplot.h"

#include <algorithm>
#include <cmath>

namespace {

const QColor Frame(0x80, 0x80, 0x80);
const QColor Mark(0x1f, 0x4e, 0x9a);
const QColor Bar(0x9c, 0xb7, 0xe0);

struct TScale {
    double Low = 0, High = 1;
    // The position of value in [0, 1].
    double operator()(double value) const { return High > Low ? (value - Low) / (High - Low) : 0.5; }
};

// Indexes d[k] on every draw, so each draw must hold at least k+1 values.
TScale ScaleOf(const std::vector<std::vector<double>>& draws, std::size_t k)
{
    // Starting from +inf and -inf lets the first finite value set both ends.
    TScale scale{INFINITY, -INFINITY};
    for (const std::vector<double>& d : draws)
        if (std::isfinite(d[k])) {
            scale.Low = std::min(scale.Low, d[k]);
            scale.High = std::max(scale.High, d[k]);
        }
    // With no finite value the ends stay reversed, so the default [0, 1] is used.
    if (!(scale.Low <= scale.High))
        return {0, 1};
    return scale;
}

} // namespace

QRect PairsPlotCell(const QRect& box, int count, int row, int column)
{
    // Integer division drops the remainder. For a width of 100 and count 3, cells start at 0, 33
    // and 66 and are 31 wide, leaving 2-pixel gaps.
    const int width = box.width() / count, height = box.height() / count;
    return {box.left() + column * width, box.top() + row * height, width - 2, height - 2};
}

void DrawPairsPlot(TChartCanvas& canvas, const QRect& box, const std::vector<std::string>& names,
                   const std::vector<std::vector<double>>& draws)
{
    const int count = static_cast<int>(names.size());
    // Each cell needs at least 4 pixels per side, which keeps the later size subtractions
    // sensible.
    if (count == 0 || draws.empty() || box.width() < 4 * count || box.height() < 4 * count)
        return;
    std::vector<TScale> scales;
    for (std::size_t k = 0; k < names.size(); ++k)
        scales.push_back(ScaleOf(draws, k));
    canvas.SetFontName(QStringLiteral("Tahoma"));
    canvas.SetFontSize(8);
    canvas.SetFontStyle(TFontStyle::Regular);
    canvas.SetFontColor(Qt::black);
    canvas.SetPenWidth(1);
    for (int row = 0; row < count; ++row)
        for (int column = 0; column <= row; ++column) {
            const QRect cell = PairsPlotCell(box, count, row, column);
            canvas.SetBrushColor(Frame);
            canvas.FrameRect(cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1);
            const int left = cell.left() + 2, top = cell.top() + 2;
            // The mark's side is reserved so that a mark at scale 1 still fits inside the frame.
            const int width = cell.width() - 4 - PairsPlotMark, height = cell.height() - 4 - PairsPlotMark;
            if (width <= 0 || height <= 0)
                continue;
            if (row == column) {
                // The name over a histogram of the parameter's draws.
                const std::size_t k = static_cast<std::size_t>(row);
                std::vector<int> bins(PairsPlotBins, 0);
                for (const std::vector<double>& d : draws)
                    if (std::isfinite(d[k]))
                        ++bins[static_cast<std::size_t>(
                            std::clamp(static_cast<int>(scales[k](d[k]) * PairsPlotBins), 0, PairsPlotBins - 1))];
                // The floor of 1 avoids dividing by zero when no value is finite.
                const int most = std::max(1, *std::max_element(bins.begin(), bins.end()));
                const QString name = QString::fromStdString(names[k]);
                const int textHeight = canvas.TextHeight(name);
                canvas.SetBrushColor(Qt::white);
                canvas.TextOut(left, top, name);
                // The bars fill from below the name down to the bottom edge, including the mark
                // margin.
                const int barsTop = top + textHeight, barsHeight = top + height + PairsPlotMark - barsTop;
                canvas.SetBrushColor(Bar);
                canvas.SetPenColor(Bar);
                for (int b = 0; b < PairsPlotBins && barsHeight > 0; ++b) {
                    // Both edges are computed from b, so bars meet without gaps. For example, 24
                    // pixels over 12 bins makes each bar 2 wide.
                    const int barLeft = left + b * (width + PairsPlotMark) / PairsPlotBins;
                    const int barRight = left + (b + 1) * (width + PairsPlotMark) / PairsPlotBins;
                    const int barHeight = barsHeight * bins[static_cast<std::size_t>(b)] / most;
                    if (barHeight > 0)
                        canvas.Rectangle(barLeft, barsTop + barsHeight - barHeight, barRight, barsTop + barsHeight);
                }
                continue;
            }
            // Parameter `column` across, `row` up.
            const std::size_t across = static_cast<std::size_t>(column), up = static_cast<std::size_t>(row);
            canvas.SetBrushColor(Mark);
            canvas.SetPenColor(Mark);
            for (const std::vector<double>& d : draws) {
                if (!std::isfinite(d[across]) || !std::isfinite(d[up]))
                    continue;
                const int x = left + static_cast<int>(std::lround(scales[across](d[across]) * width));
                // Subtracting from the bottom makes larger values plot higher.
                const int y = top + height - static_cast<int>(std::lround(scales[up](d[up]) * height));
                canvas.Rectangle(x, y, x + PairsPlotMark, y + PairsPlotMark);
            }
        }
}
