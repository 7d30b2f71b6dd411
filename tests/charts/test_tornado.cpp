// The tornado chart on the recording canvas: bar lengths in proportion to the
// swings, the low and high parts on the right sides of the base in their
// colours, the parameter values at the ends, the bars in rank order with the
// failed rows last, and the bar under the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "charts/tornado.h"
#include "recording_canvas.h"

namespace {

constexpr int W = 720;
constexpr int H = 420;

TTornadoBar Bar(const char* caption, double lowValue, double highValue, double outcomeLow, double outcomeHigh,
                bool failed = false)
{
    TTornadoBar bar;
    bar.Caption = QString::fromUtf8(caption);
    bar.LowValue = lowValue;
    bar.HighValue = highValue;
    bar.OutcomeLow = outcomeLow;
    bar.OutcomeHigh = outcomeHigh;
    bar.Failed = failed;
    return bar;
}

// Base 10: swings 10, -5 (the low end above the base), 2 and 2 with the low
// end on the base, and a failed row.
TTornadoChart Chart()
{
    TTornadoChart chart;
    chart.Title = QStringLiteral("Проба");
    chart.HasBase = true;
    chart.Base = 10;
    chart.Bars = {Bar("Первый", 1, 2, 6, 16), Bar("Второй", 30, 40, 12, 7),
                  Bar("Третий", 0.5, 0.7500000000000001, 9, 11), Bar("Четвертый", 5, 6, 10, 12),
                  Bar("Пятый", 7, 8, 0, 0, true)};
    return chart;
}

struct TBarDrawn {
    int Left = 1 << 30, Right = -(1 << 30);
    std::vector<TDrawOp> Low, High; // the rectangles of each colour
};

// The bar rectangles grouped by their top edge, top to bottom (the legend's
// swatches sit below every bar and are left out by taking bars.size() groups).
std::vector<TBarDrawn> BarsDrawn(const TRecordingCanvas& canvas, std::size_t bars)
{
    std::map<int, TBarDrawn> byTop;
    for (const TDrawOp& op : canvas.Select([](const TDrawOp& op) { return op.Kind == TOpKind::Rectangle; })) {
        const bool low = op.State.BrushColor == TornadoLowColour;
        if (!low && op.State.BrushColor != TornadoHighColour)
            continue;
        TBarDrawn& bar = byTop[op.Y0];
        (low ? bar.Low : bar.High).push_back(op);
        bar.Left = std::min(bar.Left, op.X0);
        bar.Right = std::max(bar.Right, op.X1);
    }
    std::vector<TBarDrawn> out;
    for (const auto& [top, bar] : byTop)
        if (out.size() < bars)
            out.push_back(bar);
    return out;
}

// x of the base line: the black vertical line down the plot.
int BaseLineX(const TRecordingCanvas& canvas)
{
    const auto lines = canvas.Select([](const TDrawOp& op) {
        return op.Kind == TOpKind::Line && op.State.PenColor == clBlack && op.X0 == op.X1 && op.Y1 - op.Y0 > 100;
    });
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? -1 : lines[0].X0;
}

// The chart drawn, with its bars as recorded.
class TornadoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DrawTornado(TChartBox{canvas, W, H, W, H}, chart);
        bars = BarsDrawn(canvas, 4);
        ASSERT_EQ(bars.size(), 4u) << "the failed row draws no bar";
    }

    const TTornadoChart chart = Chart();
    TRecordingCanvas canvas{W, H};
    std::vector<TBarDrawn> bars;
};

TEST_F(TornadoTest, BarLengthsAreProportionalToTheSwingsAroundTheBase)
{
    const int base = BaseLineX(canvas);

    const double swings[] = {10, 5, 2, 2};
    const double unit = (bars[0].Right - bars[0].Left) / swings[0]; // pixels per unit of outcome
    EXPECT_GT(unit, 20);
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_NEAR(bars[i].Right - bars[i].Left, swings[i] * unit, 2.0) << "bar " << i;

    // Each part runs from the base to its end's outcome: 6 and 16 of the first bar.
    EXPECT_NEAR(base - bars[0].Left, 4 * unit, 2.0);
    ASSERT_EQ(bars[0].Low.size(), 1u);
    ASSERT_EQ(bars[0].High.size(), 1u);
    EXPECT_EQ(bars[0].Low[0].X1, base);
    EXPECT_EQ(bars[0].High[0].X0, base);
    // The second bar's low end lies above the base: its low part is on the right.
    ASSERT_EQ(bars[1].Low.size(), 1u);
    ASSERT_EQ(bars[1].High.size(), 1u);
    EXPECT_EQ(bars[1].Low[0].X0, base);
    EXPECT_EQ(bars[1].High[0].X1, base);
    EXPECT_NEAR(bars[1].Low[0].X1 - base, 2 * unit, 2.0);
    // The fourth bar's low end is the base: only the high part shows.
    EXPECT_TRUE(bars[3].Low.empty());
    EXPECT_EQ(bars[3].Left, base);
}

TEST_F(TornadoTest, EndValuesCaptionsAndTheFailedRowAreWritten)
{
    const TFontMeasure font{QStringLiteral("Arial Narrow"), 9};

    // The first bar: "1" left of its low end in the low colour, "2" right of its high end.
    const auto low = canvas.TextsEqual(QStringLiteral("1"));
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0].State.FontColor, TornadoLowColour);
    EXPECT_LE(low[0].X0 + font.Width(QStringLiteral("1")), bars[0].Left);
    EXPECT_GE(low[0].X0 + font.Width(QStringLiteral("1")), bars[0].Left - 8);
    const auto high = canvas.TextsEqual(QStringLiteral("2"));
    ASSERT_EQ(high.size(), 1u);
    EXPECT_EQ(high[0].State.FontColor, TornadoHighColour);
    EXPECT_GE(high[0].X0, bars[0].Right);
    EXPECT_LE(high[0].X0, bars[0].Right + 8);
    // The second bar's low value is written right of its end, above the base.
    const auto lowAbove = canvas.TextsEqual(QStringLiteral("30"));
    ASSERT_EQ(lowAbove.size(), 1u);
    EXPECT_GE(lowAbove[0].X0, bars[1].Right);
    // Values read as typed: four significant digits.
    EXPECT_EQ(canvas.TextsEqual(QStringLiteral("0.75")).size(), 1u);

    // Captions top to bottom in the chart's order, the failed one last with its note in red.
    std::vector<int> tops;
    for (const char* caption : {"Первый", "Второй", "Третий", "Четвертый", "Пятый"}) {
        const auto texts = canvas.TextsEqual(QString::fromUtf8(caption));
        ASSERT_EQ(texts.size(), 1u) << caption;
        tops.push_back(texts[0].Y0);
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    const auto failed = canvas.TextsEqual(QStringLiteral("расчет не выполнен"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].State.FontColor, clRed);
    EXPECT_EQ(failed[0].Y0, tops.back());
    // The title and the base value over the base line.
    EXPECT_EQ(canvas.TextsEqual(QStringLiteral("Проба")).size(), 1u);
    EXPECT_FALSE(canvas.TextsEqual(QStringLiteral("10.00")).empty());
}

TEST_F(TornadoTest, TheBarPartUnderTheMouseIsFound)
{
    TRecordingCanvas measure(4, 4);
    const TTornadoGeometry geometry = MeasureTornado(measure, W, H, chart);
    const auto centre = [](const TDrawOp& op) { return std::pair{(op.X0 + op.X1) / 2, (op.Y0 + op.Y1) / 2}; };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        for (const TDrawOp& op : bars[i].Low) {
            const auto [x, y] = centre(op);
            EXPECT_EQ(TornadoHitAt(geometry, chart, x, y), (TTornadoHit{i, TTornadoEnd::Low})) << i;
        }
        for (const TDrawOp& op : bars[i].High) {
            const auto [x, y] = centre(op);
            EXPECT_EQ(TornadoHitAt(geometry, chart, x, y), (TTornadoHit{i, TTornadoEnd::High})) << i;
        }
    }
    const int y0 = (bars[0].Low[0].Y0 + bars[0].Low[0].Y1) / 2;
    EXPECT_EQ(TornadoHitAt(geometry, chart, 2, y0), std::nullopt) << "on the caption";
    EXPECT_EQ(TornadoHitAt(geometry, chart, bars[0].Left + 1, 2), std::nullopt) << "on the title";
    const int failedY = geometry.Bars[4].Top + 1;
    EXPECT_EQ(TornadoHitAt(geometry, chart, geometry.BaseX, failedY), std::nullopt) << "on the failed row";
}

TSensitivityRow Row(std::size_t field, double low, double high, double outcomeLow, double outcomeHigh)
{
    TSensitivityRow row;
    row.Field = field;
    row.Low.Value = low;
    row.High.Value = high;
    row.Low.Outcome = outcomeLow;
    row.High.Outcome = outcomeHigh;
    row.Low.Completed = row.High.Completed = true;
    return row;
}

TEST(Tornado, TheChartOfAResultTakesTheRankOrderAndTheWindowsCaptions)
{
    TSensitivityResult result;
    result.Outcome = TOutcome::GdpLossToHiv;
    result.Base.Completed = true;
    result.Base.Outcome = 2.5;
    const std::size_t tax = ParameterIndex(*FindParameter("TaxRate"));
    const std::size_t multiplier = ParameterIndex(*FindParameter("Multiplier"));
    const std::size_t idu = ParameterIndex(*FindParameter("TransmissionIdu"));
    result.Rows = {Row(tax, 40, 50, 2.4, 2.6), Row(multiplier, 4, 8, 1, 4), Row(idu, 3, 5, 2, 3)};
    result.Rows[2].High.Completed = false;
    result.Rows[2].High.Message = "a failure";
    FinishSensitivityRows(result.Rows);

    const TTornadoChart chart = TornadoChartOf(result);
    EXPECT_EQ(chart.Title, QStringLiteral("Потери приведенной стоимости ВВП от ВИЧ: базовое значение 2.50"));
    ASSERT_EQ(chart.Bars.size(), 3u);
    EXPECT_EQ(chart.Bars[0].Row, 1u);
    EXPECT_EQ(chart.Bars[0].Caption,
              QStringLiteral("Множитель (зарегистрированные случаи ВИЧ * *множитель =реальное число ВИЧ"));
    EXPECT_EQ(chart.Bars[1].Caption, QStringLiteral("Ставка налогообложения (%)"));
    EXPECT_EQ(chart.Bars[2].Caption, QStringLiteral("Среди внутривенных наркоманов"));
    EXPECT_TRUE(chart.Bars[2].Failed);
    EXPECT_NE(chart.Bars[2].Message.indexOf(QStringLiteral("a failure")), -1);
    EXPECT_EQ(chart.Bars[0].OutcomeLow, 1.0);
    EXPECT_EQ(chart.Bars[0].HighValue, 8.0);

    const QString tip = TornadoToolTip(chart, 0);
    for (const char* part : {"4 → 1", "8 → 4", "размах: 3"})
        EXPECT_NE(tip.indexOf(QString::fromUtf8(part)), -1) << tip.toStdString();
}

TEST(Tornado, EveryParameterHasACaption)
{
    for (std::size_t field = 0; field < ScenarioParameters.size(); ++field)
        EXPECT_FALSE(ParamCaption(field).isEmpty()) << ScenarioParameters[field].Name;
}

} // namespace
