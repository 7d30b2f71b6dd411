// The read-out on the charts: the tool tip of a chart tells the month under the
// mouse and the value of each line there, laid out as the drawing lays it out.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QToolTip>
#include <cmath>
#include <vector>

#include "charts/catalogue.h"
#include "charts/readout.h"
#include "recording_canvas.h"
#include "test_palette_fixture.h"

namespace {

std::vector<double> Linear(double first, double step, int count)
{
    std::vector<double> v;
    for (int i = 0; i < count; ++i)
        v.push_back(first + step * i);
    return v;
}

void SetSeries(TSeries& series, const std::vector<double>& values)
{
    series.Resize(static_cast<std::uint32_t>(values.size()), 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        series[static_cast<std::uint32_t>(i)] = values[i];
}

// Where the plot of a chart lies and where its months fall, from the drawing's
// formulas: T = TH_t + 7, B = H - 3 TH_s - 4, L = width of M + 6, R = W - 3,
// X = (R - L) / N, month i at L + ceil(i X).
struct TExpectedPlot {
    int T, B, L, R;
    double X;
    int MonthX(int i) const { return L + static_cast<int>(std::ceil(i * X)); }
};

TExpectedPlot ExpectedPlot(QSize box, int smallFontSize, const QString& sample, int n)
{
    const TFontMeasure title{QStringLiteral("Tahoma"), 10};
    const TFontMeasure small{QStringLiteral("Arial Narrow"), smallFontSize};
    TExpectedPlot p{};
    p.T = title.Height() + 7;
    p.B = box.height() - 3 * small.Height() - 4;
    p.L = small.Width(sample) + 6;
    p.R = box.width() - 3;
    p.X = (p.R - p.L) / double(n);
    return p;
}

} // namespace

// The chart window with GDP level (chart 1) over 24 months from December 2008:
// the preset run rises from 10 by 1 a month, the user-defined run from 20 by 2.
class ReadoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TModelWorkspace& ws = window.Form().Workspace();
        ws.StartMonth = 12;
        ws.StartYear = 2008;
        SetSeries(ws.ScenarioRun.GdpLevel, Linear(10, 1, 24));
        SetSeries(ws.UserRun.GdpLevel, Linear(20, 2, 24));
        window.Form().AttachPaintHandlers();
        ASSERT_TRUE(window.Show());
        ASSERT_TRUE(window.Chart(1)->isVisible());
    }
    TModelWorkspace& Workspace() { return window.Form().Workspace(); }
    QSize BoxSize() { return window.Chart(1)->size(); }
    QString At(QPoint p) { return window.Form().ChartReadoutAt(1, p); }

    TPaletteWindow window;
};

TEST_F(ReadoutTest, OneSeriesChartGivesTheMonthAndTheValue)
{
    // Range 23 gives the sample "23.001" in the small font of the one-series chart.
    const TExpectedPlot p = ExpectedPlot(BoxSize(), 7, QStringLiteral("23.001"), 24);
    const int y = (p.T + p.B) / 2;
    const struct {
        int Month;
        double Offset; // in months, from that month's point
        const char* Text;
    } cases[] =
        {
            {0, 0, "XII 2008\n10.00"},   {1, 0, "I 2009\n11.00"},  {5, 0.4, "V 2009\n15.00"},
            {5, 0.6, "VI 2009\n16.00"},  {13, 0, "I 2010\n23.00"}, {23, 0, "XI 2010\n33.00"},
            {23, 0.9, "XI 2010\n33.00"}, // beyond the last point, still in the plot
        };
    for (const auto& c : cases) {
        const QPoint point(p.MonthX(c.Month) + static_cast<int>(c.Offset * p.X), y);
        EXPECT_EQ(At(point), c.Text) << c.Month << " + " << c.Offset;
    }
    // The edges of the plot area.
    EXPECT_EQ(At({p.L, p.T}), "XII 2008\n10.00");
    EXPECT_EQ(At({p.R, p.B}), "XI 2010\n33.00");
    for (QPoint outside : {QPoint(p.L - 1, y), QPoint(p.R + 1, y), QPoint(p.MonthX(3), p.T - 1),
                           QPoint(p.MonthX(3), p.B + 1), QPoint(2, 2)})
        EXPECT_EQ(At(outside), "") << outside.x() << ", " << outside.y();
}

TEST_F(ReadoutTest, CompareChartLabelsBothLinesLikeTheLegend)
{
    Workspace().CompareMode = 1;
    // Common maximum 66 gives the sample "66.001" in the compare chart's small font.
    const TExpectedPlot p = ExpectedPlot(BoxSize(), 9, QStringLiteral("66.001"), 24);
    const int y = (p.T + p.B) / 2;
    EXPECT_EQ(At({p.MonthX(3), y}), "III 2009\npreset: 13.00\nuser-defined: 26.00");
    EXPECT_EQ(At({p.MonthX(0), y}), "XII 2008\npreset: 10.00\nuser-defined: 20.00");
    EXPECT_EQ(At({p.L - 1, y}), "");

    // A user-defined run shorter than the preset run has no value past its end.
    SetSeries(Workspace().UserRun.GdpLevel, Linear(20, 2, 12));
    const TExpectedPlot q = ExpectedPlot(BoxSize(), 9, QStringLiteral("33.001"), 24);
    EXPECT_EQ(At({q.MonthX(11), y}), "XI 2009\npreset: 21.00\nuser-defined: 42.00");
    EXPECT_EQ(At({q.MonthX(12), y}), "XII 2009\npreset: 22.00");
}

TEST_F(ReadoutTest, ToolTipEventShowsTheReadOutAndChangesNothing)
{
    TPaintBox* box = window.Chart(1);
    const TExpectedPlot p = ExpectedPlot(BoxSize(), 7, QStringLiteral("23.001"), 24);
    const QImage before = box->grab().toImage();
    const std::set<int> checked = window.Checked();

    const QPoint inside(p.MonthX(1), (p.T + p.B) / 2);
    QHelpEvent tip(QEvent::ToolTip, inside, box->mapToGlobal(inside));
    QApplication::sendEvent(box, &tip);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "I 2009\n11.00");

    const QPoint outside(p.L - 2, (p.T + p.B) / 2);
    QHelpEvent none(QEvent::ToolTip, outside, box->mapToGlobal(outside));
    QApplication::sendEvent(box, &none);
    EXPECT_FALSE(none.isAccepted());

    EXPECT_EQ(box->grab().toImage(), before);
    EXPECT_EQ(window.Checked(), checked);
    // A click still selects the chart alone.
    window.ClickChart(1);
    EXPECT_EQ(window.Checked(), std::set<int>({1}));
    QToolTip::hideText();
}

TEST(Readout, NoneBeforeTheChartsAreRequestedNorOnAHiddenChart)
{
    TPaletteWindow window;
    TModelWorkspace& ws = window.Form().Workspace();
    ws.StartMonth = 4;
    ws.StartYear = 2003;
    ASSERT_TRUE(window.Show());
    const QPoint middle = window.Chart(1)->rect().center();
    EXPECT_EQ(window.Form().ChartReadoutAt(1, middle), "") << "no paint handlers yet: nothing is drawn";
    window.Form().AttachPaintHandlers();
    EXPECT_TRUE(window.Form().ChartReadoutAt(1, middle).endsWith("\n1.00")) << "600 months of 1.0 at start-up";
    ASSERT_FALSE(window.Chart(7)->isVisible());
    EXPECT_EQ(window.Form().ChartReadoutAt(7, middle), "");
}

TEST(Readout, MonthNamesCrossTheYear)
{
    EXPECT_EQ(ReadoutMonth(12, 2008, 0), "XII 2008");
    EXPECT_EQ(ReadoutMonth(12, 2008, 1), "I 2009");
    EXPECT_EQ(ReadoutMonth(1, 2003, 11), "XII 2003");
    EXPECT_EQ(ReadoutMonth(1, 2003, 12), "I 2004");
    EXPECT_EQ(ReadoutMonth(4, 2003, 599), "III 2053"); // 49 years and 11 months after April 2003
}

// The geometry the read-out measures is the one the drawing draws with: every
// vertex of the data lines sits at MonthX of its month and inside the plot.
TEST(Readout, MeasuredGeometryIsTheDrawnGeometry)
{
    const std::vector<double> a = Linear(-3, 0.7, 37);
    const std::vector<double> b = Linear(40, -1.3, 37);
    for (bool compare : {false, true}) {
        constexpr int W = 333, H = 211;
        TRecordingCanvas drawn(W, H);
        const TChartBox box{drawn, W, H, 600, 400};
        const TChartSettings settings{7, 2004, true};
        const QString title = QStringLiteral("Title");
        if (compare)
            DrawCompareChart(title, box, settings, a, b, clBlue, clRed);
        else
            DrawChart(title, box, settings, a, clBlack);

        TRecordingCanvas measuring(4, 4);
        const TChartGeometry g =
            MeasureChartGeometry(measuring, W, H, title, compare, a, compare ? b : std::vector<double>{});
        ASSERT_EQ(g.N, a.size());
        const QColor first = compare ? clBlue : clBlack;
        const auto line = drawn.Select([&](const TDrawOp& op) {
            return op.Kind == TOpKind::Line && op.State.PenWidth == 2 && op.State.PenColor == first;
        });
        ASSERT_EQ(line.size(), a.size() - 1) << compare;
        EXPECT_EQ(line[0].X0, g.MonthX(0));
        EXPECT_EQ(line[0].Y0, static_cast<int>(g.B - (a[0] - g.Min) * g.S));
        for (std::size_t i = 1; i < a.size(); ++i) {
            EXPECT_EQ(line[i - 1].X1, g.MonthX(i)) << compare << " month " << i;
            EXPECT_EQ(line[i - 1].Y1, static_cast<int>(g.B - (a[i] - g.Min) * g.S)) << compare << " month " << i;
            EXPECT_TRUE(g.InPlot(line[i - 1].X1, line[i - 1].Y1)) << compare << " month " << i;
        }
        // Each drawn point reads out as its own month.
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(g.NearestMonth(g.MonthX(i)), i) << compare;
    }
}
