// The pairs plot drawn on the recording canvas: one mark per draw in every
// cell below the diagonal, inside the cell, rising with a positive
// correlation and falling with a negative one; the diagonal's names and
// histograms; values that are not finite and empty inputs left out.
#include <gtest/gtest.h>

#include <cmath>

#include "charts/pairsplot.h"
#include "recording_canvas.h"

namespace {

const QRect Box(10, 20, 300, 300);

// Draw r: A = r, B = 2 r (rises with A), C = -r (falls with A).
std::vector<std::vector<double>> Draws(int count)
{
    std::vector<std::vector<double>> draws;
    for (int r = 0; r < count; ++r)
        draws.push_back({double(r), 2.0 * r, -double(r)});
    return draws;
}

std::vector<TDrawOp> Marks(const TRecordingCanvas& canvas, const QRect& cell)
{
    return canvas.Select([&](const TDrawOp& op) {
        return op.Kind == TOpKind::Rectangle && op.X1 - op.X0 == PairsPlotMark && op.Y1 - op.Y0 == PairsPlotMark &&
               cell.contains(op.X0, op.Y0) && cell.contains(op.X1 - 1, op.Y1 - 1);
    });
}

TEST(PairsPlot, OneMarkPerDrawInEachCellAndTheSlopeOfTheCorrelation)
{
    TRecordingCanvas canvas(330, 340);
    DrawPairsPlot(canvas, Box, {"A", "B", "C"}, Draws(50));
    const auto rising = Marks(canvas, PairsPlotCell(Box, 3, 1, 0));
    const auto falling = Marks(canvas, PairsPlotCell(Box, 3, 2, 0));
    const auto across = Marks(canvas, PairsPlotCell(Box, 3, 2, 1));
    ASSERT_EQ(rising.size(), 50u);
    ASSERT_EQ(falling.size(), 50u);
    ASSERT_EQ(across.size(), 50u);
    for (std::size_t r = 1; r < 50; ++r) {
        EXPECT_GT(rising[r].X0, rising[r - 1].X0 - 1);
        EXPECT_LE(rising[r].Y0, rising[r - 1].Y0) << r; // up the screen
        EXPECT_GE(falling[r].Y0, falling[r - 1].Y0) << r;
    }
    // The ends of each scale reach the ends of the cell (two pixels inside its frame).
    const QRect cell = PairsPlotCell(Box, 3, 1, 0);
    EXPECT_EQ(rising.front().X0, cell.left() + 2);
    EXPECT_EQ(rising.back().X1, cell.right() + 1 - 2);
    EXPECT_EQ(rising.back().Y0, cell.top() + 2);
    // Nothing above the diagonal.
    EXPECT_TRUE(Marks(canvas, PairsPlotCell(Box, 3, 0, 1)).empty());
    for (const char* name : {"A", "B", "C"})
        EXPECT_EQ(canvas.TextsEqual(name).size(), 1u) << name;
}

TEST(PairsPlot, HistogramsCountEveryDraw)
{
    TRecordingCanvas canvas(330, 340);
    // A: 30 draws at 0, 10 at 1: the first bar three times the last.
    std::vector<std::vector<double>> draws(30, {0.0});
    draws.insert(draws.end(), 10, {1.0});
    DrawPairsPlot(canvas, Box, {"A"}, draws);
    const QRect cell = PairsPlotCell(Box, 1, 0, 0);
    const auto bars =
        canvas.Select([&](const TDrawOp& op) { return op.Kind == TOpKind::Rectangle && cell.contains(op.X0, op.Y0); });
    ASSERT_EQ(bars.size(), 2u);
    const int first = bars[0].Y1 - bars[0].Y0, last = bars[1].Y1 - bars[1].Y0;
    EXPECT_NEAR(double(first) / last, 3.0, 0.05);
    EXPECT_EQ(bars[0].Y1, bars[1].Y1);
}

TEST(PairsPlot, LeavesOutWhatIsNotANumberAndDrawsNothingForNoDraws)
{
    TRecordingCanvas canvas(330, 340);
    std::vector<std::vector<double>> draws = Draws(10);
    draws[3][1] = std::nan("");
    draws[4][0] = INFINITY;
    DrawPairsPlot(canvas, Box, {"A", "B", "C"}, draws);
    EXPECT_EQ(Marks(canvas, PairsPlotCell(Box, 3, 1, 0)).size(), 8u);
    EXPECT_EQ(Marks(canvas, PairsPlotCell(Box, 3, 2, 0)).size(), 9u);

    TRecordingCanvas empty(330, 340);
    DrawPairsPlot(empty, Box, {"A", "B"}, {});
    DrawPairsPlot(empty, Box, {}, Draws(5));
    EXPECT_TRUE(empty.Ops().empty());
}

} // namespace
