// Band charts on the recording canvas: the two shaded bands and the median
// behind the line, in the line's colour, on a value axis that spans the line
// and the bands; without bands the drawing is that of the plain charts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "charts/chartdraw.h"
#include "recording_canvas.h"

namespace {

const QString Title = QStringLiteral("Уровень ВВП (трлн. руб.)");
constexpr int W = 204;
constexpr int H = 184;
constexpr std::size_t N = 12;

std::vector<double> Line()
{
    std::vector<double> v(N);
    for (std::size_t i = 0; i < N; ++i)
        v[i] = 10 + static_cast<double>(i) * 10 / (N - 1);
    return v;
}

// Around the line: 4 below to 6 above for the outer band, 1 either side for the inner one.
std::vector<TQuantiles> Bands(const std::vector<double>& line)
{
    std::vector<TQuantiles> bands;
    for (const double v : line)
        bands.push_back({v - 4, v - 1, v + 0.5, v + 1, v + 6, v});
    return bands;
}

int Trunc(double v) { return static_cast<int>(v); }

std::vector<TDrawOp> Ops(const TRecordingCanvas& canvas, TOpKind kind)
{
    return canvas.Select([kind](const TDrawOp& op) { return op.Kind == kind; });
}

TEST(BandChart, BandsMedianAndLineOnAnAxisOverEverythingShown)
{
    const std::vector<double> line = Line();
    const std::vector<TQuantiles> bands = Bands(line);
    const QColor colour = clBlack;
    TRecordingCanvas canvas(W, H);
    const TChartBox box{canvas, W, H, W, H};
    DrawBandChart(Title, box, TChartSettings{}, line, colour, TChartBands{bands, colour});

    // From the lowest 5 % value (10 - 4) to the highest 95 % value (20 + 6).
    TRecordingCanvas measure(W, H);
    const TChartGeometry g = MeasureChartGeometry(measure, W, H, Title, false, line, {}, bands);
    EXPECT_EQ(g.Min, 6.0);
    EXPECT_EQ(g.Range, 20.0);
    EXPECT_EQ(g.N, N);
    const auto y = [&g](double value) { return Trunc(g.B - (value - 6.0) * g.S); };

    const std::vector<TDrawOp> polygons = Ops(canvas, TOpKind::Polygon);
    ASSERT_EQ(polygons.size(), 2u);
    const auto expectBand = [&](const TDrawOp& op, double low, double high, const char* which) {
        ASSERT_EQ(op.Points.size(), 2 * N) << which;
        for (std::size_t i = 0; i < N; ++i) {
            EXPECT_EQ(op.Points[i], QPoint(g.MonthX(i), y(line[i] + high))) << which << " top, month " << i;
            EXPECT_EQ(op.Points[2 * N - 1 - i], QPoint(g.MonthX(i), y(line[i] + low))) << which << " bottom " << i;
        }
        EXPECT_EQ(op.State.BrushColor.rgb(), colour.rgb()) << which;
    };
    expectBand(polygons[0], -4, 6, "5-95 %");
    expectBand(polygons[1], -1, 1, "25-75 %");
    // Light first, the middle band more strongly shaded over it.
    EXPECT_GT(polygons[0].State.BrushColor.alpha(), 0);
    EXPECT_LT(polygons[0].State.BrushColor.alpha(), polygons[1].State.BrushColor.alpha());
    EXPECT_LT(polygons[1].State.BrushColor.alpha(), 255);

    // The median as a thin line, then the line itself on top, two pixels wide.
    const std::vector<TDrawOp> lines = canvas.Select(
        [&](const TDrawOp& op) { return op.Kind == TOpKind::Line && op.State.PenColor == colour && op.X0 >= g.L; });
    ASSERT_EQ(lines.size(), 2 * (N - 1));
    for (std::size_t i = 1; i < N; ++i) {
        const TDrawOp& median = lines[i - 1];
        EXPECT_EQ(median.State.PenWidth, 1);
        EXPECT_EQ(QPoint(median.X1, median.Y1), QPoint(g.MonthX(i), y(line[i] + 0.5)));
        const TDrawOp& data = lines[N - 1 + i - 1];
        EXPECT_EQ(data.State.PenWidth, 2);
        EXPECT_EQ(QPoint(data.X1, data.Y1), QPoint(g.MonthX(i), y(line[i])));
    }
    const auto& ops = canvas.Ops();
    const auto firstPolygon =
        std::find_if(ops.begin(), ops.end(), [](const TDrawOp& op) { return op.Kind == TOpKind::Polygon; });
    const auto firstDataLine = std::find_if(ops.begin(), ops.end(), [](const TDrawOp& op) {
        return op.Kind == TOpKind::Line && op.State.PenWidth == 2 && op.State.PenColor == clBlack;
    });
    EXPECT_LT(firstPolygon - ops.begin(), firstDataLine - ops.begin());

    // The levels run from the bottom of the outer band to its top.
    EXPECT_EQ(canvas.TextsEqual(QStringLiteral("6.00")).size(), 1u);
    EXPECT_EQ(canvas.TextsEqual(QStringLiteral("26.00")).size(), 1u);
}

TEST(BandChart, ShadingDeepensTowardsTheMiddle)
{
    const std::vector<double> line = Line();
    const std::vector<TQuantiles> bands = Bands(line);
    TRecordingCanvas canvas(W, H);
    DrawBandChart(Title, TChartBox{canvas, W, H, W, H}, TChartSettings{1, 2000, false}, line, clBlue,
                  TChartBands{bands, clBlue});
    TRecordingCanvas measure(W, H);
    const TChartGeometry g = MeasureChartGeometry(measure, W, H, Title, false, line, {}, bands);
    const int x = g.MonthX(N / 2) + 2;
    const double v = line[N / 2];
    const auto yOf = [&g](double value) { return Trunc(g.B - (value - g.Min) * g.S); };
    const QImage& image = canvas.Image();
    const QColor outer = image.pixelColor(x, yOf(v + 4));   // inside 5-95 % only
    const QColor inner = image.pixelColor(x, yOf(v - 0.7)); // inside 25-75 % too
    const QColor white = image.pixelColor(x, g.T + 1);      // above the bands
    EXPECT_EQ(white, QColor(Qt::white));
    // Blue shading: blue stays full, red and green fall with depth.
    EXPECT_EQ(outer.blue(), 255);
    EXPECT_LT(outer.red(), 255);
    EXPECT_LT(inner.red(), outer.red());
    EXPECT_EQ(inner.red(), inner.green());
}

TEST(BandChart, CompareChartBandsAroundTheUserLine)
{
    const std::vector<double> a = Line();
    std::vector<double> b = a;
    for (double& v : b)
        v += 30;                                    // 40 .. 50
    const std::vector<TQuantiles> bands = Bands(b); // 36 .. 56
    TRecordingCanvas canvas(W, H);
    DrawCompareBandChart(Title, TChartBox{canvas, W, H, W, H}, TChartSettings{}, a, b, clBlue, clRed,
                         TChartBands{bands, clRed});
    TRecordingCanvas measure(W, H);
    const TChartGeometry g = MeasureChartGeometry(measure, W, H, Title, true, a, b, bands);
    EXPECT_EQ(g.Min, 10.0);
    EXPECT_EQ(g.Range, 46.0);
    const std::vector<TDrawOp> polygons = Ops(canvas, TOpKind::Polygon);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].State.BrushColor.rgb(), clRed.rgb());
    EXPECT_EQ(canvas.TextsEqual(QStringLiteral("10.00")).size(), 1u);
    EXPECT_EQ(canvas.TextsEqual(QStringLiteral("56.00")).size(), 1u);
}

// Without bands (none given, or none that fall within the months) a band
// chart is the plain chart, operation for operation.
TEST(BandChart, WithoutBandsTheChartsDrawAsBefore)
{
    const std::vector<double> a = Line();
    const std::vector<double> b(a.rbegin(), a.rend());
    const auto same = [](const TRecordingCanvas& x, const TRecordingCanvas& y) {
        ASSERT_EQ(x.Ops().size(), y.Ops().size());
        for (std::size_t i = 0; i < x.Ops().size(); ++i) {
            const TDrawOp& p = x.Ops()[i];
            const TDrawOp& q = y.Ops()[i];
            EXPECT_TRUE(p.Kind == q.Kind && p.X0 == q.X0 && p.Y0 == q.Y0 && p.X1 == q.X1 && p.Y1 == q.Y1 &&
                        p.Text == q.Text && p.State.PenColor == q.State.PenColor &&
                        p.State.BrushColor == q.State.BrushColor)
                << "operation " << i;
        }
    };
    TRecordingCanvas plain(W, H), banded(W, H), compare(W, H), compareBanded(W, H);
    DrawChart(Title, TChartBox{plain, W, H, W, H}, TChartSettings{}, a, clBlack);
    DrawBandChart(Title, TChartBox{banded, W, H, W, H}, TChartSettings{}, a, clBlack, TChartBands{{}, clBlack});
    same(plain, banded);
    DrawCompareChart(Title, TChartBox{compare, W, H, W, H}, TChartSettings{}, a, b, clBlue, clRed);
    DrawCompareBandChart(Title, TChartBox{compareBanded, W, H, W, H}, TChartSettings{}, a, b, clBlue, clRed,
                         TChartBands{{}, clRed});
    same(compare, compareBanded);
}

// The bands' legend names the two bands and the median after the line's
// "user-defined", each clear of the one before, and leaves out what would run
// past the chart's right edge.
TEST(BandChart, TheBandsLegendFollowsTheLinesLegendWithinTheChart)
{
    const std::vector<double> a = Line();
    const std::vector<TQuantiles> bands = Bands(a);
    const QStringList names = {QStringLiteral("user-defined"), QString::fromUtf8("5–95 %"),
                               QString::fromUtf8("25–75 %"), QString::fromUtf8("медиана")};
    for (const int width : {600, W}) {
        SCOPED_TRACE(width);
        TRecordingCanvas canvas(width, H);
        DrawCompareBandChart(Title, TChartBox{canvas, width, H, width, H}, TChartSettings{}, a, a, clBlue, clRed,
                             TChartBands{bands, clRed});
        int end = 0, shown = 0;
        for (const QString& name : names) {
            const std::vector<TDrawOp> texts = canvas.TextsEqual(name);
            if (texts.empty())
                continue;
            ++shown;
            ASSERT_EQ(texts.size(), 1u) << name.toStdString();
            EXPECT_GT(texts[0].X0, end) << name.toStdString();
            end = texts[0].X0 + canvas.TextWidth(name);
            EXPECT_LE(end, width) << name.toStdString();
        }
        if (width == 600)
            EXPECT_EQ(shown, names.size());
        EXPECT_GE(shown, 1); // "user-defined" always
    }
    // The preset's chart alone names the bands too.
    TRecordingCanvas plain(600, H);
    DrawBandChart(Title, TChartBox{plain, 600, H, 600, H}, TChartSettings{}, a, clBlack, TChartBands{bands, clBlack});
    EXPECT_EQ(plain.TextsEqual(QString::fromUtf8("медиана")).size(), 1u);
}

} // namespace
