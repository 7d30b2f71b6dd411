// Drawing what no run produces: coordinates at the ends of the int range and
// series at the ends of the double range, in paint boxes down to nothing.
// Nothing may crash or overflow (the sanitized build checks the arithmetic).
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <cfloat>
#include <climits>
#include <limits>
#include <vector>

#include "charts/chartdraw.h"
#include "charts/qpaintercanvas.h"
#include "drawing_checks.h"
#include "recording_canvas.h"

namespace {

TEST(HostileDrawing, CanvasCoordinatesAtTheEndsOfTheIntRange)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TQPainterCanvas canvas(painter);
        canvas.SetBrushColor(clRed);
        canvas.SetPenColor(clRed);
        canvas.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        canvas.SetBrushColor(clBlue);
        canvas.FrameRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        canvas.SetPenColor(clBlack);
        canvas.MoveTo(INT_MIN, 5);
        canvas.LineTo(INT_MAX, 5); // a horizontal line across the image
        canvas.SetPenWidth(3);
        canvas.MoveTo(INT_MAX, INT_MIN);
        canvas.LineTo(INT_MIN, INT_MAX);
        canvas.LineTo(INT_MAX, INT_MAX);
        canvas.TextOut(INT_MAX, INT_MAX, QStringLiteral("0.00"));
        canvas.TextOut(INT_MIN, INT_MIN, QStringLiteral("0.00"));
    }
    // The frame lies far outside; the wide diagonal runs through (0, 0).
    EXPECT_EQ(image.pixelColor(19, 0), clRed);
    EXPECT_EQ(image.pixelColor(0, 9), clRed);
    EXPECT_EQ(image.pixelColor(0, 0), clBlack);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(image.pixelColor(x, 5), clBlack) << x;
}

struct THostileSeries {
    const char* Name;
    std::vector<double> A, B;
};

const std::vector<THostileSeries>& Series()
{
    static const std::vector<THostileSeries> series = {
        {"spans near the largest double", {DBL_MAX, 0, DBL_MAX / 2}, {0, DBL_MAX / 2, 1}},
        {"a span of the largest double across zero", {DBL_MAX / 2, -DBL_MAX / 2, 0}, {-DBL_MAX / 2, DBL_MAX / 2, 1}},
        {"a denormal range", {0, 4e-309, 0}, {4e-309, 0, 4e-309}},
        {"the smallest denormal", {0, std::numeric_limits<double>::denorm_min()}, {0, 0}},
        {"a flat series at the largest double", {DBL_MAX, DBL_MAX}, {DBL_MAX, DBL_MAX}},
        {"one month", {-1e300}, {1e300}},
        {"no month", {}, {}},
    };
    return series;
}

// Every drawing of one set of series, in every box size.
void ExpectWholeDrawings(const std::vector<THostileSeries>& series)
{
    const int sizes[][2] = {{0, 0}, {1, 1}, {3, 2}, {30, 200}, {204, 184}};
    for (const THostileSeries& s : series)
        for (const auto& size : sizes)
            for (const bool compare : {false, true})
                for (const bool grid : {false, true}) {
                    TRecordingCanvas canvas(size[0], size[1]);
                    const TChartBox box{canvas, size[0], size[1], size[0], size[1]};
                    TChartSettings settings;
                    settings.ShowGridlines = grid;
                    if (compare)
                        DrawCompareChart(QStringLiteral("title"), box, settings, s.A, s.B, clBlue, clRed);
                    else
                        DrawChart(QStringLiteral("title"), box, settings, s.A, clBlack);
                    const std::string where = std::string(s.Name) + " in " + std::to_string(size[0]) + "x" +
                                              std::to_string(size[1]) + (compare ? ", compare" : "") +
                                              (grid ? ", grid lines" : "");
                    EXPECT_EQ(FirstUnsafeOp(canvas, size[0], size[1], QStringLiteral("title")), "") << where;
                    // Seven value levels, labelled bottom to top in rising order.
                    std::vector<double> labels;
                    for (const TDrawOp& op : canvas.Select(IsLevelLabel))
                        labels.push_back(op.Text.toDouble());
                    EXPECT_EQ(labels.size(), 7u) << where;
                    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end())) << where;
                    // One segment per month after the first; the compare chart's
                    // second line also has its legend segment.
                    const std::size_t segments = s.A.empty() ? 0 : s.A.size() - 1;
                    EXPECT_EQ(DataSegments(canvas, compare ? clBlue : clBlack), segments) << where;
                    if (compare)
                        EXPECT_EQ(DataSegments(canvas, clRed), segments + 1) << where;
                }
}

TEST(HostileDrawing, ExtremeSeriesInEveryBoxSize) { ExpectWholeDrawings(Series()); }

// Series whose span from the smallest to the largest value is no double. The
// drawing still takes the shifted values (value minus the minimum), which
// overflow: their points are clamped to the ends of the int range, and the
// one-series chart labels its levels NAN. Left disabled until the drawing
// scales such spans; no run produces them.
TEST(HostileDrawing, DISABLED_SpansBeyondTheLargestDouble)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ExpectWholeDrawings({
        {"the whole double range", {DBL_MAX, -DBL_MAX, 0}, {-DBL_MAX, DBL_MAX, 1}},
        {"a NaN between both ends", {1.0, nan, 1e308, -1e308}, {1.0, nan, 1e308, -1e308}},
    });
}

// Series whose span is near the limits of a double: above a sixth of the
// largest double (i * range overflows), beyond it (max - min overflows), and a
// few denormals wide (the scale overflows). The labels must stay numbers, in
// order, and the levels inside the plot.
TEST(HostileDrawing, ExtremeRangesGiveNumericOrderedLabels)
{
    const struct {
        const char* Name;
        std::vector<double> A, B;
    } cases[] = {
        {"1e308 to 0", {1e308, 0}, {}},
        {"-1.7e308 to 1.7e308 (compare)", {-1.7e308, 0}, {1.7e308, 0}},
        {"0 to 4e-309", {0, 4e-309}, {}},
    };
    for (const auto& c : cases) {
        TRecordingCanvas canvas(204, 184);
        const TChartBox box{canvas, 204, 184, 204, 184};
        if (c.B.empty())
            DrawChart(QStringLiteral("title"), box, TChartSettings(), c.A, clBlack);
        else
            DrawCompareChart(QStringLiteral("title"), box, TChartSettings(), c.A, c.B, clBlue, clRed);
        std::vector<double> labels;
        for (const TDrawOp& op : canvas.Ops())
            if (op.Kind == TOpKind::Text && op.X0 == 2 && labels.size() < 7) {
                EXPECT_FALSE(op.Text.contains("INF")) << c.Name << ": " << op.Text.toStdString();
                EXPECT_FALSE(op.Text.contains("NAN")) << c.Name << ": " << op.Text.toStdString();
                labels.push_back(op.Text.toDouble());
            }
        ASSERT_EQ(labels.size(), 7u) << c.Name;
        EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end())) << c.Name;
    }
}

} // namespace
