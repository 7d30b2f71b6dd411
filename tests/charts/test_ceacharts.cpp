// The charts of the decision under uncertainty on a recording canvas: each
// draw where the geometry puts it, the acceptability curves on a 0-1 axis with
// their sentence, the tool tips, the EVPPI bars largest first, and the images.
#include <gtest/gtest.h>

#include <QColor>
#include <QStringList>

#include "charts/ceacharts.h"
#include "charts/tornado.h"
#include "recording_canvas.h"

namespace {

// Two scenarios over four draws: B averts 3, 0.5, 2 and -0.5 DALYs for 1
// billion roubles more than A in each.
TDecisionAnalysis FourDraws()
{
    TPsaDraws psa;
    psa.Scenarios = 2;
    psa.Parameters = {"TransmissionIdu", "TaxRate"};
    psa.Draws = {0, 1, 2, 3};
    psa.Values = {1, 1, 3, 2, 2, 2.5, 4, 1.5};
    const double dalysB[] = {7, 9.5, 8, 10.5};
    for (double d : dalysB) {
        THealthOutcomes a, b;
        a.Dalys = 10;
        b.ProgrammeCost = 1;
        b.Dalys = d;
        psa.Outcomes.push_back(a);
        psa.Outcomes.push_back(b);
    }
    THealthEconomicsSettings settings;
    settings.Wtp = 1e9;
    settings.WtpFrom = 0;
    settings.WtpTo = 1e9;
    settings.WtpSteps = 3;
    return AnalyseDecision(psa, 0, settings);
}

const std::vector<QString> Names = {QStringLiteral("A"), QStringLiteral("B")};

} // namespace

TEST(CeaCharts, PlaneDrawsEveryDrawWhereTheGeometrySays)
{
    const TXyChart chart = CostEffectivenessPlane(FourDraws(), Names);
    TRecordingCanvas canvas(600, 400);
    DrawXyChart(TChartBox{canvas, 600, 400, 600, 400}, chart);
    TRecordingCanvas measure(4, 4);
    const TXyGeometry g = MeasureXyChart(measure, 600, 400, chart);
    EXPECT_LE(g.XMin, -0.5);
    EXPECT_GE(g.XMax, 3);
    EXPECT_LE(g.YMin, 0);
    EXPECT_GE(g.YMax, 1);
    const QColor colour = LineColours[0];
    for (const TXyPoint p : {TXyPoint{3, 1}, TXyPoint{0.5, 1}, TXyPoint{2, 1}, TXyPoint{-0.5, 1}}) {
        const auto dots = canvas.Select([&](const TDrawOp& op) {
            return op.Kind == TOpKind::Rectangle && op.X0 == g.X(p.X) - 1 && op.Y0 == g.Y(p.Y) - 1 &&
                   op.State.BrushColor == colour;
        });
        EXPECT_EQ(dots.size(), 1u) << p.X;
        const std::optional<QString> tip = XyToolTip(g, chart, g.X(p.X) + 2, g.Y(p.Y));
        ASSERT_TRUE(tip) << p.X;
        EXPECT_TRUE(tip->startsWith(QStringLiteral("B: "))) << tip->toStdString();
    }
    EXPECT_FALSE(XyToolTip(g, chart, g.L + 1, g.T + 1));
    EXPECT_EQ(canvas.TextsEqual(QString::fromUtf8("Плоскость затраты-эффективность")).size(), 1u);
    // The WTP line of 1 billion roubles a DALY: cost = DALYs, drawn in black.
    const auto wtpLine = canvas.Select([&](const TDrawOp& op) {
        return op.Kind == TOpKind::Line && op.State.PenColor == clBlack && std::abs(op.X1 - g.X(1)) <= 15;
    });
    EXPECT_FALSE(wtpLine.empty());
}

// Draws that differ in the tenth digit of millions of DALYs (every scenario
// averts the same deaths; only costs move) still get an axis whose ticks
// read apart, not six copies of one number.
TEST(CeaCharts, AnAxisOfNearlyEqualValuesHasTicksThatReadApart)
{
    TXyChart chart;
    chart.Series.push_back({{{6764038.7029258, -1.0}, {6764038.7029261, -1.2}}, LineColours[0], QString()});
    TRecordingCanvas measure(4, 4);
    const TXyGeometry g = MeasureXyChart(measure, 600, 400, chart);
    ASSERT_GE(g.XTicks.size(), 2u);
    QStringList labels;
    for (const double tick : g.XTicks)
        labels << TickLabel(tick, g.XTicks);
    labels.removeDuplicates();
    EXPECT_EQ(static_cast<std::size_t>(labels.size()), g.XTicks.size()) << labels.join(' ').toStdString();
    EXPECT_LE(g.XMin, 6764038.7029258);
    EXPECT_GE(g.XMax, 6764038.7029261);
}

TEST(CeaCharts, AcceptabilityCurvesAndTheirSentence)
{
    const TDecisionAnalysis analysis = FourDraws();
    const TXyChart chart = AcceptabilityChart(analysis, Names);
    TRecordingCanvas canvas(600, 400);
    DrawXyChart(TChartBox{canvas, 600, 400, 600, 400}, chart);
    EXPECT_EQ(canvas.TextsEqual(QString::fromUtf8("доля выборок, в которых сценарий даёт наибольшую чистую выгоду"))
                  .size(),
              1u);
    TRecordingCanvas measure(4, 4);
    const TXyGeometry g = MeasureXyChart(measure, 600, 400, chart);
    EXPECT_EQ(g.YMin, 0);
    EXPECT_EQ(g.YMax, 1);
    // At WTP 0 A is best in every draw; at 1e9 each is best in half of them.
    const auto segment = [&](QColor colour, double x0, double y0, double x1, double y1) {
        return canvas
            .Select([&](const TDrawOp& op) {
                return op.Kind == TOpKind::Line && op.State.PenColor == colour && op.X0 == g.X(x0) &&
                       op.Y0 == g.Y(y0) && op.X1 == g.X(x1) && op.Y1 == g.Y(y1);
            })
            .size();
    };
    // At 5e8 B is best in draw 0 alone (draw 2 ties, and a tie goes to A).
    EXPECT_EQ(analysis.Curves.Acceptability[1][1], 0.25);
    EXPECT_EQ(segment(LineColours[0], 0, 1, 5e8, analysis.Curves.Acceptability[0][1]), 1u);
    EXPECT_EQ(segment(LineColours[1], 5e8, analysis.Curves.Acceptability[1][1], 1e9, 0.5), 1u);
}

TEST(CeaCharts, EvppiBarsLargestFirst)
{
    const TBarChart chart = EvppiChart(FourDraws());
    ASSERT_EQ(chart.Bars.size(), 2u);
    // Transmission among drug users decides alone (0.5 billion roubles); the tax rate tells nothing.
    EXPECT_DOUBLE_EQ(chart.Bars[0].second, 0.5);
    EXPECT_EQ(chart.Bars[1].second, 0);
    EXPECT_NE(chart.Bars[0].first, QStringLiteral("TransmissionIdu")); // the row's caption in the program
    TRecordingCanvas canvas(500, 300);
    DrawBarChart(TChartBox{canvas, 500, 300, 500, 300}, chart);
    TRecordingCanvas measure(4, 4);
    const TBarGeometry g = MeasureBarChart(measure, 500, 300, chart);
    const auto bars = canvas.Select(
        [&](const TDrawOp& op) { return op.Kind == TOpKind::Rectangle && op.State.BrushColor == TornadoLowColour; });
    ASSERT_EQ(bars.size(), 1u); // a bar of 0 has no width
    EXPECT_EQ(bars[0].X0, g.L);
    EXPECT_EQ(bars[0].X1, g.R);
    EXPECT_EQ(BarAt(g, chart, g.L + 5, g.T + 1), std::optional<std::size_t>(0));
    EXPECT_EQ(BarAt(g, chart, g.L + 5, g.T + g.RowHeight + 1), std::optional<std::size_t>(1));
    EXPECT_FALSE(BarAt(g, chart, g.L + 5, g.T - 2));
    EXPECT_TRUE(BarToolTip(chart, 0).contains(chart.Bars[0].first));
}

TEST(CeaCharts, ImagesAreDrawn)
{
    const TDecisionAnalysis analysis = FourDraws();
    const TXyChart evpi = EvpiChart(analysis);
    const QImage image = RenderChartImage([&](const TChartBox& box) { DrawXyChart(box, evpi); }, QSize(400, 300));
    ASSERT_EQ(image.size(), QSize(400, 300));
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            blue += (image.pixel(x, y) & 0xffffff) == (LineColours[0].rgb() & 0xffffff);
    EXPECT_GT(blue, 50);
    EXPECT_TRUE(RenderChartImage([](const TChartBox&) {}, QSize()).isNull());
}

// The report's figures are Russian whatever the machine's locale: the ticks,
// the WTP note and the bar values of charts made for it read "200 000 000"
// (narrow no-break spaces) and "0,2", as the report's text does, not
// "200,000,000" and "0.2" of an English machine.
TEST(CeaCharts, FiguresFollowTheLocaleTheChartsAreMadeFor)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const TDecisionAnalysis analysis = FourDraws();
    const QString space(QChar(0x202F));
    const auto draw = [](TRecordingCanvas& canvas, const TXyChart& chart) {
        DrawXyChart(TChartBox{canvas, 600, 400, 600, 400}, chart);
    };
    // The acceptability's WTP axis from 0 to 1e9 in steps of 2e8, its shares from 0 to 1 in steps of 0.2.
    TRecordingCanvas acceptability(600, 400);
    draw(acceptability, AcceptabilityChart(analysis, Names, russian));
    for (const QString& label : {QStringLiteral("200") + space + QStringLiteral("000") + space + QStringLiteral("000"),
                                 QStringLiteral("1") + space + QStringLiteral("000") + space + QStringLiteral("000") +
                                     space + QStringLiteral("000"),
                                 QStringLiteral("0,2"), QStringLiteral("1,0")})
        EXPECT_EQ(acceptability.TextsEqual(label).size(), 1u) << label.toStdString();
    EXPECT_TRUE(acceptability.TextsEqual(QStringLiteral("200,000,000")).empty());
    EXPECT_TRUE(acceptability.TextsEqual(QStringLiteral("0.2")).empty());
    const TXyChart plane = CostEffectivenessPlane(analysis, Names, russian);
    EXPECT_TRUE(plane.Note.contains(QStringLiteral("WTP = 1") + space + QStringLiteral("000") + space +
                                    QStringLiteral("000") + space + QStringLiteral("000 ")))
        << plane.Note.toStdString();
    // Transmission among drug users is worth 0.5 billion roubles.
    const TBarChart evppi = EvppiChart(analysis, russian);
    TRecordingCanvas bars(500, 300);
    DrawBarChart(TChartBox{bars, 500, 300, 500, 300}, evppi);
    EXPECT_FALSE(bars.TextsEqual(QStringLiteral("0,5")).empty());
    EXPECT_TRUE(BarToolTip(evppi, 0).contains(QStringLiteral(": 0,5 ")));
    // Made for the window, the same chart takes the machine's separator.
    TRecordingCanvas window(600, 400);
    draw(window, AcceptabilityChart(analysis, Names));
    EXPECT_EQ(window.TextsEqual(QStringLiteral("0.2")).size(), 1u);
    QLocale::setDefault(saved);
}
