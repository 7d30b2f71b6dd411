// The chart of many runs on the recording canvas: every line on the scale of
// the common minimum and maximum, each in its colour, and a legend entry per
// line that wraps onto a new row when the width is used up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "charts/chartdraw.h"
#include "recording_canvas.h"

namespace {

const TFontMeasure TitleFont{QStringLiteral("Tahoma"), 10};
const TFontMeasure SmallFont{QStringLiteral("Arial Narrow"), 9};
const TFontMeasure LegendFont{QStringLiteral("Tahoma"), 8};
const QString Title = QStringLiteral("Смерти от ВИЧ");

auto DataLine(QColor colour)
{
    return [colour](const TDrawOp& op) {
        return op.Kind == TOpKind::Line && op.State.PenColor == colour && op.State.PenWidth == 2;
    };
}

} // namespace

TEST(DrawMultiChart, EveryLineOnTheCommonScale)
{
    constexpr int W = 400, H = 240;
    // The lowest value (-1) is in the second line, the highest (5) in the third.
    const std::vector<std::vector<double>> values = {{1, 2, 3, 2}, {-1, 0, 1, 0}, {0, 5, 1, 2}};
    std::vector<TChartLine> lines;
    for (std::size_t i = 0; i < values.size(); ++i)
        lines.push_back({values[i], LineColours[i], QStringLiteral("run %1").arg(i + 1)});
    TRecordingCanvas c(W, H);
    DrawMultiChart(Title, TChartBox{c, W, H, W, H}, {4, 2002, true}, lines);

    // The geometry of the drawing rules: label sample of the maximum, range 6.
    const int small = SmallFont.Height();
    const int T = TitleFont.Height(Title) + 7;
    const int B = H - 3 * small - 4;
    const int L = SmallFont.Width(QStringLiteral("5.001")) + 6;
    const double S = (B - T) / 6.0;
    const double X = (W - 3 - L) / 4.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto drawn = c.Select(DataLine(LineColours[i]));
        // Three segments of data, then the legend stroke.
        ASSERT_EQ(drawn.size(), 4u) << i;
        for (std::size_t m = 1; m < 4; ++m) {
            EXPECT_EQ(drawn[m - 1].X1, L + static_cast<int>(std::ceil(m * X))) << i << " " << m;
            EXPECT_EQ(drawn[m - 1].Y1, static_cast<int>(B - (values[i][m] + 1) * S)) << i << " " << m;
        }
    }
    EXPECT_EQ(c.Select(DataLine(LineColours[1]))[0].Y0, B);      // the minimum sits on the bottom level
    EXPECT_NEAR(c.Select(DataLine(LineColours[2]))[0].Y1, T, 1); // the maximum on the top one

    // The legend: each name once, in its line's colour, left to right in one row.
    int previousX = -1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto name = c.TextsEqual(QStringLiteral("run %1").arg(i + 1));
        ASSERT_EQ(name.size(), 1u);
        EXPECT_EQ(name[0].State.FontColor, LineColours[i]);
        EXPECT_EQ(name[0].Y0, T + 2);
        EXPECT_GT(name[0].X0, previousX);
        previousX = name[0].X0;
    }
}

TEST(DrawMultiChart, LegendWrapsAndEightColoursDiffer)
{
    constexpr int W = 220, H = 200;
    const std::vector<double> flat(12, 1.0);
    std::vector<TChartLine> lines;
    for (std::size_t i = 0; i < LineColours.size(); ++i)
        lines.push_back({flat, LineColours[i], QStringLiteral("Сценарий %1").arg(i + 1)});
    TRecordingCanvas c(W, H);
    DrawMultiChart(Title, TChartBox{c, W, H, W, H}, {1, 2010, false}, lines);

    const int row = LegendFont.Height(QStringLiteral("0"));
    int rows = 0, lastY = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = c.TextsEqual(lines[i].Name);
        ASSERT_EQ(name.size(), 1u);
        EXPECT_LE(name[0].X0 + LegendFont.Width(lines[i].Name), W - 3) << i; // inside the plot
        if (name[0].Y0 != lastY) {
            if (lastY >= 0) {
                EXPECT_EQ(name[0].Y0, lastY + row);
            }
            ++rows;
            lastY = name[0].Y0;
        }
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(LineColours[i], LineColours[j]);
    }
    EXPECT_GT(rows, 1);
}
